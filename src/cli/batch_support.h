#pragma once
// What the batch commands share: the desktop that names the file a warning is
// about, the count of failed files, loading a picture with its damage named,
// and true-colour frames matched to the game palette all at once.
#include "cli/batch_commands.h"
#include "cli/progress_line.h"
#include "desktop/desktop.h"
#include "formats/quake/palette.h"

#include <zarn/plugin.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zarn {

// While one file is worked on, every warning a handler gives names it (once:
// the dispatch's own messages name it already), and the progress line makes
// room for it; questions still go to the user.
class file_desktop final : public desktop {
  public:
    file_desktop(desktop &outer, progress_line &progress) : outer_(outer), progress_(progress) {}
    std::string file;
    std::string staged; // a path the messages name as `file`
    int warnings = 0;

    void show_warning(const std::string &text) override;
    bool ask_yes_no(const std::string &text) override;
    void set_progress(int, int) override {}

  private:
    desktop &outer_;
    progress_line &progress_;
};

// One batch: its desktop, its progress line and how many files failed.
class batch {
  public:
    explicit batch(const batch_options &options);
    ~batch();
    batch(const batch &) = delete;
    batch &operator=(const batch &) = delete;

    // What the next warnings are about.
    void about(const std::string &file) { desk_.file = file; }
    void step(size_t done, size_t total, const std::string &what)
    {
        progress_.show(done, total, what);
    }
    // A failure the handlers did not explain (or one of the batch's own).
    void fail(const std::string &file, const std::string &why);
    // Runs a load or save of `file`. A failure counts once: with the reason
    // the handlers gave through the desktop, else with `fallback`.
    template <typename operation>
    bool attempt(const std::string &file, const char *fallback, operation &&op)
    {
        about(file);
        int before = desk_.warnings;
        if (op())
            return true;
        if (desk_.warnings == before)
            fail(file, fallback);
        else
            ++failed;
        return false;
    }
    // The same for a write of `file` made at `staged` first: its messages
    // name `file`.
    template <typename operation>
    bool attempt_staged(const std::string &file, const std::string &staged, const char *fallback,
                        operation &&op)
    {
        desk_.staged = staged;
        bool done = attempt(file, fallback, op);
        desk_.staged.clear();
        return done;
    }
    void warn(const std::string &file, const std::string &text);
    int exit_code() const { return failed ? 1 : 0; }

    int failed = 0;

  private:
    desktop &outer_;
    progress_line progress_;
    file_desktop desk_;
};

// Whether `file` is a regular file that begins with `magic`.
bool starts_with_magic(const std::string &file, const char (&magic)[4]);

// The name's last extension in lower case, with its dot; empty if none.
std::string extension_of(const std::string &path);

// Entries loaded blank count as a failure of the batch: what it writes of
// them is not what the file held.
void count_damage(batch &work, const std::string &file, const std::vector<std::string> &names);

// Loads `file` into the empty `doc`, naming it in any failure. Damaged
// parts loaded blank are named and counted as failed, but the document is
// there: true.
bool load_file(batch &work, const std::string &file, animation *doc);

// The first group holding a frame.
bool first_frame(const animation *doc, int &group);

// Copies the bound image into a frame's image.
void copy_into(anim_frame &frame, uint32_t source);

// What becomes of a true-colour picture's alpha.
enum class alpha_use {
    see_through, // the colour rule decides which pixels are see-through
    ignored      // the target has no see-through pixels: every pixel shows
};

// True-colour frames waiting for their indices, matched all at once.
struct pending_match {
    uint32_t image;
    int width, height;
    std::vector<uint8_t> rgba, indices;
};

pending_match take_pixels(uint32_t image, alpha_use use);
void match_and_store(std::vector<pending_match> &pending, const colour_rule &rule);

} // namespace zarn
