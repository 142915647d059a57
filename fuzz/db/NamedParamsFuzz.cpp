// Any text must parse without a fault, and every marker it reports must be
// a plain name that appears as ":name" in the input.
#include "db/NamedParams.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string_view in(reinterpret_cast<const char *>(data), size);
    const auto r = zelta::db::parseNamedParams(in);
    for (const auto &n : r.names) {
        if (n.empty()) std::abort();
        if (in.find(":" + n) == std::string_view::npos) std::abort();
    }
    if (r.names.empty() && r.sql != in) std::abort(); // nothing replaced, nothing changed
    return 0;
}
