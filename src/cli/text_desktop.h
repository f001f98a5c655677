#pragma once
// zarn-cli's desktop: every box is a line on stderr, questions are answered
// by --yes (else No) and say which answer they got.
#include "desktop/desktop.h"

namespace zarn {

class text_desktop final : public desktop {
  public:
    explicit text_desktop(bool answer_yes) : answer_yes_(answer_yes) {}
    void show_warning(const std::string &text) override;
    bool ask_yes_no(const std::string &text) override;
    void set_progress(int done, int total) override;

  private:
    bool answer_yes_;
};

// Keeps the first warning and shows nothing; questions get No. For a step
// whose messages are wanted as one line about it, or not at all (a
// benchmark must not time the terminal).
class collecting_desktop final : public desktop {
  public:
    std::string first;
    void show_warning(const std::string &text) override
    {
        if (first.empty())
            first = text;
    }
    bool ask_yes_no(const std::string &) override { return false; }
    void set_progress(int, int) override {}
};

} // namespace zarn
