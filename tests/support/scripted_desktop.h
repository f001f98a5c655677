#pragma once
// The desktop of the tests: answers questions from a queue (No once it runs
// dry) and records every box and progress report.
#include "desktop/desktop.h"

#include <deque>
#include <string>
#include <utility>
#include <vector>

namespace zarn::testing {

struct scripted_desktop final : desktop {
    enum box_kind { warning, question };
    struct box {
        box_kind kind;
        std::string text;
    };

    std::deque<bool> answers;
    std::vector<box> boxes;
    std::vector<std::pair<int, int>> progress;

    void show_warning(const std::string &text) override { boxes.push_back({warning, text}); }
    bool ask_yes_no(const std::string &text) override
    {
        boxes.push_back({question, text});
        if (answers.empty())
            return false;
        bool answer = answers.front();
        answers.pop_front();
        return answer;
    }
    void set_progress(int done, int total) override { progress.emplace_back(done, total); }

    std::vector<std::string> warnings() const { return texts_of(warning); }
    std::vector<std::string> questions() const { return texts_of(question); }

    std::vector<std::string> texts_of(box_kind kind) const
    {
        std::vector<std::string> texts;
        for (const box &b : boxes)
            if (b.kind == kind)
                texts.push_back(b.text);
        return texts;
    }
};

// Installs a fresh scripted desktop for the life of the object.
class desktop_scope {
public:
    desktop_scope() { install_desktop(&desk_); }
    ~desktop_scope() { install_desktop(nullptr); }
    scripted_desktop &operator*() { return desk_; }
    scripted_desktop *operator->() { return &desk_; }

private:
    scripted_desktop desk_;
};

} // namespace zarn::testing
