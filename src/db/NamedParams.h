#pragma once
// Turns SQL text with named markers (:name, as the module's statements are
// written) into PostgreSQL's positional form ($1, $2...). Markers inside
// string literals, quoted identifiers, dollar-quoted bodies and comments are
// left alone, and so are "::" casts and ":=" assignments. A name used more
// than once binds once. Names compare without regard to (ASCII) case.
#include <string>
#include <string_view>
#include <vector>

namespace zelta::db {

struct ParsedSql {
    std::string sql;                 // with $n in place of each marker
    std::vector<std::string> names;  // in order of first use, as first written
};

ParsedSql parseNamedParams(std::string_view sql);

// ASCII upper-case, the form names are compared in.
std::string upperAscii(std::string_view s);

} // namespace zelta::db
