#pragma once
// The desktop of the tests: answers questions and file dialogs from queues
// (No and Cancel once they run dry) and records every box, progress report
// and change to the main window, so the shell can be driven without a display.
//
// Threads: the file worker calls the boxes, the progress and `post` from its
// own thread; those go through one mutex. A posted call waits in a queue
// until the test runs it on its own thread (`run_posted`, `wait_for_worker`),
// the way the window thread would. The window's own state is touched only
// by the test's thread, like a real window's.
#include "app/editor.h"
#include "desktop/desktop.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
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

    // ---- shared with the worker: read them once it has ended, or through
    // the locking accessors below
    std::deque<bool> answers;
    std::vector<box> boxes;
    std::vector<std::pair<int, int>> progress;
    std::string status_text;
    std::vector<std::string> status_history;
    int progress_position = 0;
    // Runs inside ask_yes_no, after the question is recorded and before it is
    // answered, on the asking thread: a test fires what would happen "while
    // the question is open" (a timer tick, setting `modal`).
    std::function<void(const std::string &)> while_asking;

    // ---- the window
    std::string title;
    std::vector<std::string> titles;
    std::map<int, bool> enabled;
    std::map<int, bool> checked;
    // Menu texts set from the shell (Undo and Redo name their edits).
    std::map<int, std::string> texts;
    std::vector<std::string> group_names;
    int group_selection = -1;
    int slider_maximum = 0;
    int slider_position = 0;
    bool toolbar_shown = true;
    bool statusbar_shown = true;
    int pictures_shown = 0;
    std::shared_ptr<const preview_picture> last_picture;
    float preview_zoom = 1.0f;
    preview_size view_size; // {0, 0}: unknown, as before the window is laid out
    bool origin_mode = false;
    // The painting tools: the tool the preview was told, the frame
    // rectangles it was asked to repaint (x, y, width, height), and the
    // selection it outlines (paint_changed: see `paint` below).
    int preview_tool = 0;
    std::vector<std::vector<int>> repaints;
    preview_selection selection;
    // What the frame strip and the browser were told last.
    std::optional<panel_state> panels;
    bool pixel_grid = false;
    std::string pointer_readout;
    std::optional<std::pair<int, int>> preview_origin;
    int scroll_resets = 0;
    bool timer_running = false;
    int timer_interval = 0;
    int timer_starts = 0;
    // Answers of the file dialogs; an empty queue (or nullopt / an empty
    // list) is a cancelled dialog. The counts say how often each was shown.
    std::deque<std::optional<std::string>> open_answers;
    std::deque<std::vector<std::string>> open_several_answers;
    std::deque<std::optional<std::string>> save_answers;
    // The folder dialog's and the archive browser's answers, and what the
    // browser was shown.
    std::deque<std::optional<std::string>> folder_answers;
    std::deque<std::optional<std::string>> archive_answers;
    std::vector<std::pair<std::string, std::vector<archive_item>>> archive_browsers;
    int open_dialogs = 0;
    int open_several_dialogs = 0;
    int save_dialogs = 0;
    std::vector<file_filter> last_filters;
    std::string last_dialog_folder; // the folder the last file dialog started in
    std::vector<std::pair<std::string, std::string>> help_requests; // file, topic
    help_result help_answer;
    std::vector<std::string> about_texts;
    bool modal = false;
    // The clipboard: one image slot; `clipboard_refuses` makes a put fail.
    std::optional<clipboard_picture> clipboard;
    bool clipboard_refuses = false;
    int quit_requests = 0;
    // What paint_changed reported last, and how often it did.
    struct paint_report {
        int tool = 0, brush_size = 0;
        uint32_t foreground = 0, background = 0;
        bool operator==(const paint_report &) const = default;
    };
    paint_report paint;
    int paint_reports = 0;

    ~scripted_desktop() override
    {
        // Whatever is still queued belongs to an editor that may be gone.
        std::lock_guard lock(mutex_);
        posted_.clear();
    }

    // ---- boxes, progress, post: any thread
    void show_warning(const std::string &text) override
    {
        std::lock_guard lock(mutex_);
        boxes.push_back({warning, text});
    }
    bool ask_yes_no(const std::string &text) override
    {
        std::function<void(const std::string &)> hook;
        {
            std::lock_guard lock(mutex_);
            boxes.push_back({question, text});
            hook = while_asking;
        }
        // Unlocked: the hook calls back into this desktop.
        if (hook)
            hook(text);
        std::lock_guard lock(mutex_);
        if (answers.empty())
            return false;
        bool answer = answers.front();
        answers.pop_front();
        return answer;
    }
    void set_progress(int done, int total) override
    {
        {
            std::lock_guard lock(mutex_);
            progress.emplace_back(done, total);
        }
        desktop::set_progress(done, total);
    }
    void set_status_text(const std::string &text) override
    {
        std::lock_guard lock(mutex_);
        status_text = text;
        status_history.push_back(text);
    }
    void set_progress_position(int position) override
    {
        std::lock_guard lock(mutex_);
        progress_position = position;
    }
    void post(std::function<void()> call) override
    {
        {
            std::lock_guard lock(mutex_);
            posted_.push_back(std::move(call));
        }
        arrived_.notify_all();
    }

    // ---- the window: the test's thread
    void set_title(const std::string &text) override
    {
        title = text;
        titles.push_back(text);
    }
    void set_command_enabled(int command, bool on) override { enabled[command] = on; }
    void set_command_checked(int command, bool on) override { checked[command] = on; }
    void set_command_text(int command, const std::string &text) override { texts[command] = text; }
    void set_group_list(const std::vector<std::string> &names, int selected) override
    {
        group_names = names;
        group_selection = selected;
    }
    void set_frame_slider(int maximum, int position) override
    {
        slider_maximum = maximum;
        slider_position = position;
    }
    void set_bars(bool toolbar, bool statusbar) override
    {
        toolbar_shown = toolbar;
        statusbar_shown = statusbar;
    }
    void show_preview(std::shared_ptr<const preview_picture> picture) override
    {
        ++pictures_shown;
        last_picture = std::move(picture);
    }
    void set_preview_zoom(float zoom) override { preview_zoom = zoom; }
    preview_size preview_view_size() const override { return view_size; }
    void set_origin_mode(bool on) override { origin_mode = on; }
    void set_preview_tool(int tool) override { preview_tool = tool; }
    void repaint_preview(int x, int y, int width, int height) override
    {
        repaints.push_back({x, y, width, height});
    }
    void show_selection(const preview_selection &s) override { selection = s; }
    void update_panels(const panel_state &s) override { panels = s; }
    void set_pixel_grid(bool on) override { pixel_grid = on; }
    void set_pointer_readout(const std::string &text) override { pointer_readout = text; }
    void set_preview_origin(int x, int y) override { preview_origin = std::pair{x, y}; }
    void reset_preview_scroll() override { ++scroll_resets; }
    void start_timer(int milliseconds) override
    {
        timer_running = true;
        timer_interval = milliseconds;
        ++timer_starts;
    }
    void stop_timer() override { timer_running = false; }
    std::optional<std::string> choose_open_file(const std::vector<file_filter> &filters,
                                                const std::string &folder) override
    {
        ++open_dialogs;
        last_filters = filters;
        last_dialog_folder = folder;
        return next_answer(open_answers);
    }
    std::vector<std::string> choose_open_files(const std::vector<file_filter> &filters,
                                               const std::string &folder) override
    {
        ++open_several_dialogs;
        last_filters = filters;
        last_dialog_folder = folder;
        if (open_several_answers.empty())
            return {};
        std::vector<std::string> names = std::move(open_several_answers.front());
        open_several_answers.pop_front();
        return names;
    }
    std::optional<std::string> choose_save_file(const std::vector<file_filter> &filters,
                                                const std::string &folder) override
    {
        ++save_dialogs;
        last_filters = filters;
        last_dialog_folder = folder;
        return next_answer(save_answers);
    }
    std::optional<std::string> choose_folder(const std::string &) override
    {
        return next_answer(folder_answers);
    }
    std::optional<std::string> choose_archive_entry(const std::string &archive,
                                                    const std::vector<archive_item> &entries) override
    {
        archive_browsers.emplace_back(archive, entries);
        return next_answer(archive_answers);
    }
    help_result show_help(const std::string &file, const std::string &topic) override
    {
        help_requests.emplace_back(file, topic);
        return help_answer;
    }
    void show_about(const std::string &text) override { about_texts.push_back(text); }
    bool modal_open() const override { return modal; }
    bool put_clipboard_picture(const clipboard_picture &p) override
    {
        if (clipboard_refuses)
            return false;
        clipboard = p;
        return true;
    }
    std::optional<clipboard_picture> clipboard_image() override { return clipboard; }
    void quit() override { ++quit_requests; }
    void paint_changed(int tool, int brush_size, uint32_t foreground, uint32_t background) override
    {
        paint = {tool, brush_size, foreground, background};
        ++paint_reports;
    }

    // ---- reading what the worker may still be writing
    std::vector<std::string> warnings() const { return texts_of(warning); }
    std::vector<std::string> questions() const { return texts_of(question); }
    std::vector<std::string> texts_of(box_kind kind) const
    {
        std::lock_guard lock(mutex_);
        std::vector<std::string> texts;
        for (const box &b : boxes)
            if (b.kind == kind)
                texts.push_back(b.text);
        return texts;
    }
    std::string status() const
    {
        std::lock_guard lock(mutex_);
        return status_text;
    }
    int position() const
    {
        std::lock_guard lock(mutex_);
        return progress_position;
    }
    std::vector<std::pair<int, int>> progress_reports() const
    {
        std::lock_guard lock(mutex_);
        return progress;
    }
    size_t posted_count() const
    {
        std::lock_guard lock(mutex_);
        return posted_.size();
    }

    // Runs the posted calls on this thread, in order, until none is left
    // (calls they post run too); how many ran.
    size_t run_posted()
    {
        size_t ran = 0;
        for (;;) {
            std::function<void()> call;
            {
                std::lock_guard lock(mutex_);
                if (posted_.empty())
                    return ran;
                call = std::move(posted_.front());
                posted_.pop_front();
            }
            call();
            ++ran;
        }
    }

    // What the window thread does while the worker runs: waits for posted
    // calls and runs them, until the editor is no longer busy. The limit is a
    // failsafe against a worker that never reports, not a timing; false when
    // it was reached.
    bool wait_for_worker(const editor &e, std::chrono::seconds failsafe = std::chrono::seconds(120))
    {
        const auto give_up = std::chrono::steady_clock::now() + failsafe;
        while (e.busy()) {
            {
                std::unique_lock lock(mutex_);
                if (!arrived_.wait_until(lock, give_up, [this] { return !posted_.empty(); }))
                    return false;
            }
            run_posted();
        }
        return true;
    }

  private:
    static std::optional<std::string> next_answer(std::deque<std::optional<std::string>> &queue)
    {
        if (queue.empty())
            return std::nullopt;
        std::optional<std::string> answer = std::move(queue.front());
        queue.pop_front();
        return answer;
    }

    mutable std::mutex mutex_;
    std::condition_variable arrived_;
    std::deque<std::function<void()>> posted_;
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
