#pragma once
// "Resize": a new size in pixels or in percent of the current frame, the
// four boxes following each other as they are committed (a box commits when
// it loses the focus, and OK first commits the box that has it), the
// aspect ratio kept on request, for the current frame or its whole group,
// with a choice of resampling filter.
#include <string>
#include <utility>
#include <vector>

namespace zarn {

enum class resize_field { width_pixels, height_pixels, width_percent, height_percent };

class resize_dialog {
public:
    // For a `width` × `height` current frame; a paletted frame offers only
    // the first three filters. `resize_all` is the user's last choice.
    resize_dialog(int width, int height, bool paletted, bool resize_all);

    // The four boxes as shown ("%i").
    std::string text(resize_field f) const;
    int new_width() const { return new_width_; }
    int new_height() const { return new_height_; }
    int width_percent() const { return width_percent_; }
    int height_percent() const { return height_percent_; }

    bool percent_mode() const { return percent_mode_; }
    void set_percent_mode(bool on) { percent_mode_ = on; }
    bool keep_aspect() const { return keep_aspect_; }
    // The aspect check box: the height then follows the width.
    void set_keep_aspect(bool on);
    bool resize_all() const { return resize_all_; }
    void set_resize_all(bool on) { resize_all_ = on; }

    // A box lost the focus with `text` in it (read as a decimal integer,
    // saturated; no digits give 0).
    void commit(resize_field f, const std::string &text);

    // The filter list: labels in order, the chosen position, and the
    // resampling code of the chosen label.
    const std::vector<std::string> &filter_labels() const { return labels_; }
    int filter_choice() const { return filter_choice_; }
    void choose_filter(int index);
    int filter_code() const;

    // The size a frame of `width` × `height` gets on OK: the boxes' pixels,
    // or in percent mode its own size times the percentages.
    std::pair<int, int> target_size(int width, int height) const;

private:
    void follow_width();
    void follow_height();

    int width_, height_;
    int new_width_, new_height_, width_percent_ = 100, height_percent_ = 100;
    bool percent_mode_ = false, keep_aspect_ = false, resize_all_;
    std::vector<std::string> labels_;
    int filter_choice_ = 0;
};

// The resampling code of each label, in list order: "Pixel Resize" 0,
// "Linear Filtering" 1, "Bilinear Filtering" 2, "Scale Box" 3, "Scale Bell"
// 5, "Scale Bspline" 6, "Scale Lanczos3" 7, "Scale Mitchell" 8.
int resize_filter_code(int position);

} // namespace zarn
