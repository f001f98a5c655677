#include "ui/adjust_dialog.h"

#include "ui/number_text.h"

#include <algorithm>
#include <charconv>

namespace zarn {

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
    // This box has always read "0x10" as 0, not 16; what users type keeps its meaning.
    int typed = scale_ == 1 ? read_integer(text_)
                            : saturate_to_int32(read_decimal(text_, hex_form::refused) * scale_);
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
