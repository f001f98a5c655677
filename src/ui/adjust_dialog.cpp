#include "ui/adjust_dialog.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <string_view>
#include <system_error>

namespace zarn {
namespace {

bool is_blank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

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

// What atoi reads, saturated at 32 bits instead of wrapping.
int parse_integer(std::string_view s)
{
    s = skip_blanks(s);
    bool negative = take_sign(s);
    // Past 2^32 the result saturates whatever follows.
    int64_t magnitude = 0;
    for (char c : s) {
        if (!is_digit(c))
            break;
        magnitude = std::min<int64_t>(magnitude * 10 + (c - '0'), int64_t{1} << 32);
    }
    return static_cast<int>(
        std::clamp<int64_t>(negative ? -magnitude : magnitude, INT_MIN, INT_MAX));
}

// from_chars reports an out-of-range number without its direction: it is
// beyond 1e308 or below 1e-308, and the place of its leading digit plus its
// exponent tells which.
bool beyond_largest(std::string_view number)
{
    long long order = 0;
    bool leading_seen = false, point_seen = false;
    size_t i = 0;
    for (; i < number.size(); ++i) {
        char c = number[i];
        if (c == '.') {
            point_seen = true;
            continue;
        }
        if (!is_digit(c))
            break;
        leading_seen = leading_seen || c != '0';
        if (!point_seen && leading_seen)
            ++order;
        else if (point_seen && !leading_seen)
            --order;
    }
    long long exponent = 0;
    if (i < number.size()) {
        std::string_view rest = number.substr(i + 1); // past the 'e'
        bool negative = take_sign(rest);
        for (char c : rest)
            exponent = std::min(exponent * 10 + (c - '0'), 1'000'000'000LL);
        if (negative)
            exponent = -exponent;
    }
    return order + exponent > 0;
}

// What atof reads of a decimal number in the C locale, whatever the
// process locale is; "inf" and "nan" included.
double parse_double(std::string_view s)
{
    s = skip_blanks(s);
    bool negative = take_sign(s);
    // from_chars would take a second sign that atof refuses.
    if (!s.empty() && (s.front() == '+' || s.front() == '-'))
        return 0.0;
    double value = 0.0;
    auto [end, error] =
        std::from_chars(s.data(), s.data() + s.size(), value, std::chars_format::general);
    if (error == std::errc::invalid_argument)
        return 0.0;
    if (error == std::errc::result_out_of_range)
        value = beyond_largest(std::string_view(s.data(), end - s.data())) ? HUGE_VAL : 0.0;
    return negative ? -value : value;
}

// Truncated toward zero; a NaN is 0 and whatever lies beyond int is its end.
int saturate(double d)
{
    if (std::isnan(d))
        return 0;
    if (d >= static_cast<double>(INT_MAX))
        return INT_MAX;
    if (d <= static_cast<double>(INT_MIN))
        return INT_MIN;
    return static_cast<int>(d);
}

} // namespace

adjust_dialog::adjust_dialog(std::string title, int minimum, int maximum, int scale, int start,
                             bool has_filter)
    : title_(std::move(title)), minimum_(minimum), maximum_(maximum), scale_(scale), value_(start),
      has_filter_(has_filter)
{
    show_value();
}

int adjust_dialog::slider_position() const
{
    // Not std::clamp: a caller's reversed range must not be undefined.
    return std::min(std::max(value_, minimum_), maximum_);
}

void adjust_dialog::slider_moved(int position)
{
    value_ = std::min(std::max(position, minimum_), maximum_);
    show_value();
    refresh();
}

void adjust_dialog::preview()
{
    commit();
    refresh();
}

void adjust_dialog::accept()
{
    commit();
    refresh();
}

float adjust_dialog::quotient() const
{
    return static_cast<float>(static_cast<double>(value_) / scale_);
}

void adjust_dialog::commit()
{
    int typed = scale_ == 1 ? parse_integer(text_) : saturate(parse_double(text_) * scale_);
    value_ = std::min(std::max(typed, minimum_), maximum_);
    // Shown again, so the box reads what is now in force ("0.5" as "0.50").
    show_value();
}

void adjust_dialog::show_value()
{
    if (scale_ == 1) {
        text_ = std::to_string(value_);
        return;
    }
    // "%.2f" without the process locale's decimal point.
    char buffer[32]; // an int ÷ scale has at most ten digits before the point
    auto result = std::to_chars(buffer, buffer + sizeof buffer,
                                static_cast<double>(value_) / scale_, std::chars_format::fixed, 2);
    text_.assign(buffer, result.ptr);
}

void adjust_dialog::refresh()
{
    if (has_filter_ && refresh_preview)
        refresh_preview();
}

} // namespace zarn
