#pragma once
// The editor's state: the one open document with its undo history, the
// current position, the view, the settings and the file worker. One record,
// created by the program (and by each test), handed to every command.
#include "app/file_worker.h"
#include "app/paint_state.h"
#include "app/settings.h"
#include "app/tool_session.h"
#include "app/undo_history.h"
#include "desktop/desktop.h"

#include <zarn/plugin.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zarn {

struct editor {
    animation document{};
    undo_history history;
    // The edit a command (or a gesture of the window) is making: what its
    // undo step is called, and whether it has recorded that step yet, since
    // one command is one step however often it records.
    struct edit_in_progress {
        bool active = false;
        bool recorded = false;
        std::string name;
    } current_edit;
    // Loads of dropped files and imports go here first.
    animation scratch{};
    // What the worker is loading, and the copy it is saving: never the
    // document itself, which the window thread keeps showing meanwhile.
    animation loading{};
    animation saving{};

    bool modified = false;
    // Counts edits, undos and documents opened or cleared, for the panels.
    uint64_t revision = 0;
    // While an opened document replaces the old one the panels wait, so
    // they never show (and a dock never hides for) the empty one between,
    // and the refreshes on the way reuse the picture built for the frame:
    // a large picture is built once, not once a refresh.
    int document_settling = 0;
    // Whether Undo has a step: the history's answer, kept here for the
    // readers that ask only that.
    bool undo_available = false;
    int32_t cur_group = 0;
    int32_t cur_frame = 0;
    // The frames picked in the frame strip, ascending, and the group, frame
    // and revision they were picked at: an edit, another group or another
    // current frame makes them stale.
    std::vector<int> frame_selection;
    int32_t frame_selection_group = -1;
    int32_t frame_selection_frame = -1;
    uint64_t frame_selection_revision = 0;
    std::string doc_file_name;

    float zoom = 1.0f;
    bool alpha_view = false;
    bool origin_mode = false;
    bool toolbar_visible = true;
    bool statusbar_visible = true;
    bool twain_available = false;
    // The scanner Select Source chose for this run; empty: the first found.
    std::string scan_device;
    bool playing = false;
    paint_state paint;
    // What the tool in hand is doing: a stroke under way, the selection.
    tool_session tools;
    // "Resize all Frames In Group", kept from one Resize to the next.
    bool resize_all_frames = false;
    // The colour map's file name chosen last in this run, offered again.
    std::string colormap_file_name;
    // A preview rebuild asked for while busy, done when the worker ends.
    bool refresh_pending = false;
    // The picture last shown, which the pointer's readout reads.
    // A stroke patches it in place where it painted (preview_patch).
    std::shared_ptr<preview_picture> shown_picture;
    // The revision, group and frame `shown_picture` was built for.
    uint64_t shown_revision = 0;
    int32_t shown_group = -1, shown_frame = -1;
    // Applied to the preview's copy of the current frame while a filter is
    // being tried; it acts on the bound image.
    std::function<void()> preview_filter;

    std::string program_dir;
    // Where zarn.ini is read at start and written at exit; empty: nowhere.
    std::string settings_path;
    settings config;
    ini_text settings_file;

    file_worker worker;

    editor() = default;
    editor(const editor &) = delete;
    editor &operator=(const editor &) = delete;
    ~editor();

    bool busy() const { return worker.busy(); }
};

// The current group and frame by the one rule every command, refresh and
// tick uses: an index out of range counts as none.
anim_group *current_group(editor &e);
anim_frame *current_frame(editor &e);
bool group_ok(const editor &e);
bool frame_ok(const editor &e);
bool several_frames(const editor &e);
bool several_groups(const editor &e);
// A command that works on the current frame: there is one, and no worker runs.
bool frame_guard(const editor &e);
// Whether `doc` has a first group holding a frame (what an import takes).
bool has_first_frame(const animation &doc);
// Whether any group of `doc` holds a frame (what a save can write).
bool document_has_frame(const animation &doc);

} // namespace zarn
