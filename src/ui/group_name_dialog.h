#pragma once
// "Enter Group Name": the proposed text, selected whole so typing replaces
// it; OK refuses only an empty name.
#include <string>

namespace zarn {

inline constexpr const char *group_name_caption = "Enter Group Name";
inline constexpr const char *invalid_name_message = "Invalid name";

class group_name_dialog {
public:
    explicit group_name_dialog(std::string proposed) : text_(std::move(proposed)) {}

    const std::string &text() const { return text_; }
    void set_text(std::string text) { text_ = std::move(text); }
    // OK pressed: true when the dialog may close with the text as its
    // result; an empty name shows "Invalid name" and keeps it open.
    bool accept();

private:
    std::string text_;
};

} // namespace zarn
