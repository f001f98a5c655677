#include "ui/number_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <system_error>

namespace zarn {

namespace {

bool is_blank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_hex_digit(char c)
{
    return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

std::string_view skip_blanks(std::string_view s)
{
    while (!s.empty() && is_blank(s.front()))
        s.remove_prefix(1);
    return s;
}

// Takes a leading '+' or '-'; true for '-'.
bool take_sign(std::string_view &s)
{
    if (s.empty() || (s.front() != '+' && s.front() != '-'))
        return false;
    bool negative = s.front() == '-';
    s.remove_prefix(1);
    return negative;
}

// from_chars leaves an out-of-range result unset without saying which way it
// went. Such a number is either beyond 1e308 or below 1e-308, so the place of
// its leading digit plus its exponent, roughly, decides.
bool beyond_largest(std::string_view number, bool hex)
{
    const long long digit_weight = hex ? 4 : 1; // hex exponents count bits
    long long order = 0;
    bool leading_seen = false, point_seen = false;
    size_t i = 0;
    for (; i < number.size(); ++i) {
        char c = number[i];
        if (c == '.') {
            point_seen = true;
            continue;
        }
        if (!(hex ? is_hex_digit(c) : is_digit(c)))
            break;
        leading_seen = leading_seen || c != '0';
        if (!point_seen && leading_seen)
            order += digit_weight;
        else if (point_seen && !leading_seen)
            order -= digit_weight;
    }
    long long exponent = 0;
    if (i < number.size()) {
        std::string_view rest = number.substr(i + 1); // past 'e' or 'p'
        bool negative = take_sign(rest);
        for (char c : rest)
            exponent = std::min(exponent * 10 + (c - '0'), 1'000'000'000LL);
        if (negative)
            exponent = -exponent;
    }
    return order + exponent > 0;
}

} // namespace

int32_t read_integer(std::string_view text)
{
    text = skip_blanks(text);
    bool negative = take_sign(text);
    // Growing past 2^32 tells nothing more: the result saturates either way.
    int64_t magnitude = 0;
    for (char c : text) {
        if (!is_digit(c))
            break;
        magnitude = std::min<int64_t>(magnitude * 10 + (c - '0'), int64_t{1} << 32);
    }
    return static_cast<int32_t>(
        std::clamp<int64_t>(negative ? -magnitude : magnitude, INT32_MIN, INT32_MAX));
}

double read_decimal(std::string_view text, hex_form hex_allowed)
{
    std::string_view s = skip_blanks(text);
    bool negative = take_sign(s);
    // from_chars would take a second sign that strtod refuses.
    if (!s.empty() && (s.front() == '+' || s.front() == '-'))
        return 0.0;
    bool hex = false;
    // Refused, the prefix needs no step of its own: from_chars stops at the 'x'.
    if (hex_allowed == hex_form::read && s.size() >= 2 && s[0] == '0' &&
        (s[1] == 'x' || s[1] == 'X')) {
        std::string_view digits = s.substr(2);
        bool has_digits =
            !digits.empty() && (is_hex_digit(digits[0]) ||
                                (digits[0] == '.' && digits.size() > 1 && is_hex_digit(digits[1])));
        // A bare "0x" is the number 0 followed by text.
        if (!has_digits)
            return negative ? -0.0 : 0.0;
        // from_chars reads hexadecimal without its prefix.
        s = digits;
        hex = true;
    }
    double value = 0.0;
    auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value,
                                        hex ? std::chars_format::hex : std::chars_format::general);
    if (error == std::errc::invalid_argument)
        return 0.0;
    if (error == std::errc::result_out_of_range)
        value = beyond_largest(std::string_view(s.data(), end - s.data()), hex) ? HUGE_VAL : 0.0;
    // Negation rather than a product, so a NaN keeps the sign it was given.
    return negative ? -value : value;
}

int32_t saturate_to_int32(double d)
{
    if (std::isnan(d))
        return 0;
    if (d >= static_cast<double>(INT32_MAX))
        return INT32_MAX;
    if (d <= static_cast<double>(INT32_MIN))
        return INT32_MIN;
    return static_cast<int32_t>(d);
}

} // namespace zarn
