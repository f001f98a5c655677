#include "ui/resize_dialog.h"

#include "ui/number_text.h"

#include <algorithm>

namespace zarn {
namespace {

// A frame side of 0 has no proportions: every quotient by it is 0.
double ratio(double numerator, int denominator)
{
    return denominator == 0 ? 0.0 : numerator / denominator;
}

// Triangle (4) is left out: the list offers what the labels name.
constexpr int filter_codes[] = {0, 1, 2, 3, 5, 6, 7, 8};
constexpr const char *filter_names[] = {
    "Pixel Resize", "Linear Filtering", "Bilinear Filtering", "Scale Box",
    "Scale Bell",   "Scale Bspline",    "Scale Lanczos3",     "Scale Mitchell",
};
constexpr int paletted_filter_count = 3;

} // namespace

int resize_filter_code(int position)
{
    if (position < 0 || position >= static_cast<int>(std::size(filter_codes)))
        return filter_codes[0];
    return filter_codes[position];
}

resize_dialog::resize_dialog(int width, int height, bool paletted, bool resize_all)
    : width_(width), height_(height), new_width_(width), new_height_(height),
      resize_all_(resize_all)
{
    int count = paletted ? paletted_filter_count : static_cast<int>(std::size(filter_names));
    labels_.assign(filter_names, filter_names + count);
}

std::string resize_dialog::text(resize_field f) const
{
    switch (f) {
    case resize_field::width_pixels: return std::to_string(new_width_);
    case resize_field::height_pixels: return std::to_string(new_height_);
    case resize_field::width_percent: return std::to_string(width_percent_);
    case resize_field::height_percent: return std::to_string(height_percent_);
    }
    return {};
}

void resize_dialog::set_keep_aspect(bool on)
{
    keep_aspect_ = on;
    commit(resize_field::width_pixels, std::to_string(new_width_));
}

void resize_dialog::commit(resize_field f, const std::string &text)
{
    int v = read_integer(text);
    switch (f) {
    case resize_field::width_pixels:
        new_width_ = v;
        width_percent_ = saturate_to_int32(ratio(v * 100.0, width_));
        if (keep_aspect_)
            follow_width();
        break;
    case resize_field::height_pixels:
        new_height_ = v;
        height_percent_ = saturate_to_int32(ratio(v * 100.0, height_));
        if (keep_aspect_)
            follow_height();
        break;
    case resize_field::width_percent:
        width_percent_ = v;
        new_width_ = saturate_to_int32(v * static_cast<double>(width_) * 0.01);
        if (keep_aspect_)
            follow_width();
        break;
    case resize_field::height_percent:
        height_percent_ = v;
        new_height_ = saturate_to_int32(v * static_cast<double>(height_) * 0.01);
        if (keep_aspect_)
            follow_height();
        break;
    }
}

void resize_dialog::follow_width()
{
    new_height_ = saturate_to_int32(ratio(height_, width_) * new_width_);
    height_percent_ = width_percent_;
}

void resize_dialog::follow_height()
{
    new_width_ = saturate_to_int32(ratio(width_, height_) * new_height_);
    width_percent_ = height_percent_;
}

void resize_dialog::choose_filter(int index)
{
    if (index >= 0 && index < static_cast<int>(labels_.size()))
        filter_choice_ = index;
}

int resize_dialog::filter_code() const { return resize_filter_code(filter_choice_); }

std::pair<int, int> resize_dialog::target_size(int width, int height) const
{
    if (!percent_mode_)
        return {new_width_, new_height_};
    return {saturate_to_int32(width * static_cast<double>(width_percent_) * 0.01),
            saturate_to_int32(height * static_cast<double>(height_percent_) * 0.01)};
}

} // namespace zarn
