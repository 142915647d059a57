#include "db/NamedParams.h"

#include <algorithm>

namespace zelta::db {
namespace {

bool isNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '$' || c == '#';
}

bool isIdentChar(char c) {
    return isNameChar(c) || static_cast<unsigned char>(c) >= 0x80;
}

bool isTagStart(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || static_cast<unsigned char>(c) >= 0x80;
}

// Length of a dollar-quote opening tag at s[i] ("$$" or "$tag$"), 0 if none.
size_t dollarTag(std::string_view s, size_t i) {
    if (i > 0 && isIdentChar(s[i - 1])) return 0; // part of an identifier such as a$b
    size_t j = i + 1;
    if (j < s.size() && s[j] == '$') return 2;
    if (j >= s.size() || !isTagStart(s[j])) return 0;
    while (j < s.size() && (isTagStart(s[j]) || (s[j] >= '0' && s[j] <= '9'))) ++j;
    return (j < s.size() && s[j] == '$') ? j - i + 1 : 0;
}

} // namespace

std::string upperAscii(std::string_view s) {
    std::string r(s);
    for (char &c : r)
        if (c >= 'a' && c <= 'z') c = char(c - 32);
    return r;
}

ParsedSql parseNamedParams(std::string_view s) {
    ParsedSql out;
    out.sql.reserve(s.size() + 8);
    std::vector<std::string> upperNames;
    size_t i = 0;
    const size_t n = s.size();
    auto copyUntil = [&](size_t end) {
        out.sql.append(s.substr(i, end - i));
        i = end;
    };
    while (i < n) {
        const char c = s[i];
        if (c == '\'') {
            // E'...' strings take backslash escapes.
            const bool escapes = i > 0 && (s[i - 1] == 'e' || s[i - 1] == 'E') && (i < 2 || !isIdentChar(s[i - 2]));
            size_t j = i + 1;
            while (j < n) {
                if (escapes && s[j] == '\\') { j += 2; continue; }
                if (s[j] == '\'') {
                    if (j + 1 < n && s[j + 1] == '\'') { j += 2; continue; }
                    ++j;
                    break;
                }
                ++j;
            }
            copyUntil(std::min(j, n));
        } else if (c == '"') {
            size_t j = i + 1;
            while (j < n) {
                if (s[j] == '"') {
                    if (j + 1 < n && s[j + 1] == '"') { j += 2; continue; }
                    ++j;
                    break;
                }
                ++j;
            }
            copyUntil(std::min(j, n));
        } else if (c == '-' && i + 1 < n && s[i + 1] == '-') {
            const size_t nl = s.find('\n', i);
            copyUntil(nl == std::string_view::npos ? n : nl);
        } else if (c == '/' && i + 1 < n && s[i + 1] == '*') {
            // Block comments nest in PostgreSQL.
            size_t j = i + 2;
            int depth = 1;
            while (j < n && depth > 0) {
                if (s[j] == '/' && j + 1 < n && s[j + 1] == '*') { ++depth; j += 2; }
                else if (s[j] == '*' && j + 1 < n && s[j + 1] == '/') { --depth; j += 2; }
                else ++j;
            }
            copyUntil(std::min(j, n));
        } else if (c == '$') {
            const size_t tagLen = dollarTag(s, i);
            if (tagLen == 0) {
                copyUntil(i + 1);
                continue;
            }
            const std::string_view tag = s.substr(i, tagLen);
            const size_t close = s.find(tag, i + tagLen);
            copyUntil(close == std::string_view::npos ? n : close + tagLen);
        } else if (c == ':') {
            const bool afterColon = i > 0 && s[i - 1] == ':';
            const bool nameFollows = i + 1 < n && isNameChar(s[i + 1]);
            if (afterColon || !nameFollows) {
                copyUntil(i + 1);
                continue;
            }
            size_t j = i + 1;
            while (j < n && isNameChar(s[j])) ++j;
            const std::string_view name = s.substr(i + 1, j - i - 1);
            const std::string up = upperAscii(name);
            auto it = std::find(upperNames.begin(), upperNames.end(), up);
            size_t index;
            if (it == upperNames.end()) {
                upperNames.push_back(up);
                out.names.emplace_back(name);
                index = upperNames.size();
            } else {
                index = size_t(it - upperNames.begin()) + 1;
            }
            out.sql += '$';
            out.sql += std::to_string(index);
            i = j;
        } else {
            // Copy a run of ordinary characters at once.
            size_t j = i + 1;
            while (j < n && s[j] != '\'' && s[j] != '"' && s[j] != '-' && s[j] != '/' && s[j] != '$' && s[j] != ':') ++j;
            copyUntil(j);
        }
    }
    return out;
}

} // namespace zelta::db
