#pragma once
// A small JSON reader for the manifests zarn-cli writes (and people edit):
// bounded depth, every error with its byte position.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zarn {

struct json_member;

struct json_value {
    enum kind_type { null, boolean, number, string, array, object } kind = null;
    bool flag = false;
    std::string text; // a string's bytes, or a number as written
    std::vector<json_value> items;
    std::vector<json_member> members; // in file order

    // The member called `name`, or null.
    const json_value *find(const std::string &name) const;
    // A number that is a whole 32-bit value.
    std::optional<int32_t> as_int32() const;
    std::optional<double> as_double() const;
};

struct json_member {
    std::string name;
    json_value value;
};

// Parses a whole text; on failure returns nothing and sets `error`.
// "\u00XX" above 0x7F stands for the byte XX, as json_string writes a name
// that is not UTF-8; other escapes become UTF-8.
std::optional<json_value> parse_json(const std::string &text, std::string &error);

} // namespace zarn
