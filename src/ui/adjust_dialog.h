#pragma once
// "Adjust": one integer value in a range, shown divided by a scale (two
// decimals unless the scale is 1), set by a slider or typed into a box.
// While it is open the caller's filter is tried on the preview each time
// the value changes; OK is reported so the caller applies it once.
#include <functional>
#include <string>

namespace zarn {

class adjust_dialog {
public:
    // `has_filter` false: a plain value dialog, Preview disabled.
    adjust_dialog(std::string title, int minimum, int maximum, int scale, int start, bool has_filter);

    const std::string &title() const { return title_; }
    int minimum() const { return minimum_; }
    int maximum() const { return maximum_; }
    int scale() const { return scale_; }
    // The value in slider units; the slider shows it clamped to the range,
    // the box shows `text()`.
    int value() const { return value_; }
    int slider_position() const;
    const std::string &text() const { return text_; }
    bool preview_enabled() const { return has_filter_; }

    // The user moved the slider to `position`: the value and the box follow,
    // and the preview is refreshed.
    void slider_moved(int position);
    // The user typed into the box (nothing happens until a commit).
    void set_text(std::string text) { text_ = std::move(text); }
    // Preview pressed: the box is committed, then the preview refreshed.
    void preview();
    // OK pressed: the box is committed (and the preview refreshed); the
    // dialog then closes with OK.
    void accept();

    // What a refresh of the preview does; set by the caller.
    std::function<void()> refresh_preview;

    // The filter's argument: value ÷ scale in double, as a float.
    float quotient() const;

private:
    void commit();
    void show_value();
    void refresh();

    std::string title_;
    int minimum_, maximum_, scale_;
    int value_;
    std::string text_;
    bool has_filter_;
};

} // namespace zarn
