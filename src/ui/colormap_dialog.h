#pragma once
// "Generate Colormap": the number of fullbright entries and the light range,
// typed into two boxes. OK refuses a count outside 0..256 and keeps the
// dialog open.
#include <string>

namespace zarn {

class colormap_dialog {
  public:
    const std::string &fullbright_text() const { return fullbright_text_; }
    const std::string &range_text() const { return range_text_; }
    void set_fullbright_text(std::string text) { fullbright_text_ = std::move(text); }
    void set_range_text(std::string text) { range_text_ = std::move(text); }

    // OK pressed: true when the dialog may close (the values are then read).
    bool accept();
    int fullbright_count() const { return fullbright_count_; }
    float light_range() const { return light_range_; }

  private:
    std::string fullbright_text_ = "32";
    std::string range_text_ = "2";
    int fullbright_count_ = 32;
    float light_range_ = 2.0f;
};

// The save dialog of the table: one filter "colormap.lmp" without a
// pattern; `file_name` comes in as the name chosen last in this run and goes
// out as the user's choice.
struct colormap_file_choice {
    std::string file_name;
};

// The box's leading decimal integer (optional sign, digits; none gives 0),
// read at most 259 characters deep, saturated rather than wrapped, so
// "4294967328" stays far outside any range.
long long saturated_integer(const std::string &text);

} // namespace zarn
