#pragma once
// What the code below the window system asks of the desktop. Every layer may
// call these; the editor installs its Qt implementation, zarn-cli a text one,
// the tests a scripted one. Without any installed, warnings go nowhere and
// every question is answered No, so core code never blocks on a missing window.
//
// Threads: the file worker calls the first group (boxes, questions,
// progress) and `post`; an implementation with a window carries those calls
// to the window thread, and a question blocks its caller until it is
// answered. Everything else is called on the window thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zarn {

// One entry of a file dialog's type list: "Quake Sprite (*.spr)" and
// "*.spr", patterns separated by ';'.
struct file_filter {
    std::string description;
    std::string patterns;
    bool operator==(const file_filter &) const = default;
};

// One entry of an archive, as its browser lists it.
struct archive_item {
    std::string name; // "progs/s_explod.spr"
    uint64_t size = 0;
    bool operator==(const archive_item &) const = default;
};

// A neighbouring frame drawn faintly under the current one (onion skin):
// its ARGB pixels and where its top-left corner lands on the current frame.
struct onion_layer {
    int width = 0, height = 0;
    int offset_x = 0, offset_y = 0;
    std::vector<uint32_t> pixels;
};

// What the preview shows: the current frame made ready for the screen, top
// row first, one 0xAARRGGBB word per pixel (not premultiplied); and the
// origin it had when it was made, for the crosshair. Unless `transparency`
// is set every alpha is 0xFF and the picture is drawn opaque; with it the
// picture is drawn over a checkerboard, as the game would blend it.
//
// The readout of the pixel under the pointer reads the frame's own values
// kept here, so it never needs DevIL (which a file operation may hold): an
// indexed frame's indices and palette, else a true-colour frame's colours
// when `pixels` do not already hold them (alpha view, transparency off).
struct preview_picture {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
    int origin_x = 0, origin_y = 0;
    bool transparency = false;

    std::vector<uint8_t> indices;     // indexed frames only
    std::vector<uint32_t> palette;    // 0xAARRGGBB; indices past its end read as black
    bool palette_transparent = false; // an entry has alpha 0: its pixels are see-through
    bool game_palette = false;        // the palette is the game's: 224-254 glow
    std::vector<uint32_t> colours;    // true colour, when `pixels` are not the frame's
    bool frame_alpha = false;         // a true-colour frame with an alpha channel
    std::vector<onion_layer> onion;   // previous and next frames, with onion skin on
};

// A press, move or release of the pointer over the preview while a painting
// tool is chosen: the frame pixel under it (anywhere, even far outside the
// frame, so a stroke that leaves and re-enters it still draws), the button
// (right: the background colour) and the modifiers held.
struct pointer_event {
    int x = 0, y = 0;
    bool right = false;
    bool shift = false, ctrl = false, alt = false;
};

// The rectangle selection as the preview outlines it, in frame pixels (no
// width: none); with a floating selection, its pixels as 0xAARRGGBB words,
// width × height, drawn over the frame inside the outline.
struct preview_selection {
    int x = 0, y = 0, width = 0, height = 0;
    std::vector<uint32_t> floating;
    bool operator==(const preview_selection &) const = default;
};

// An image on its way to or from the system clipboard: RGBA, 4 bytes a
// pixel, top row first; `has_alpha` false when the alpha is all opaque.
struct clipboard_picture {
    int width = 0, height = 0;
    bool has_alpha = false;
    std::vector<uint8_t> rgba;
};

// What the frame strip and the texture browser follow. `revision` changes
// with every edit, undo and opened document: a panel that saw another one
// reads its lists again and throws its thumbnails away.
struct panel_state {
    uint64_t revision = 0;
    int group = 0, frame = 0;
    bool frames_shown = false;  // View ▸ Frames
    bool browser_shown = false; // View ▸ Browser, and the document has several groups
    bool palette_shown = false; // View ▸ Palette
    bool operator==(const panel_state &) const = default;
};

// A size in screen pixels.
struct preview_size {
    int width = 0, height = 0;
};

// The help viewer's answer: opened, or a failure code (negative) with the
// reason.
struct help_result {
    bool opened = false;
    int32_t code = 0;
    std::string description;
};

// Work the window thread does in small steps behind a modal progress
// window, so the window keeps answering (and Cancel can be pressed) while
// a device delivers its data.
class stepped_job {
public:
    virtual ~stepped_job() = default;
    // A descriptor the next step waits for until it is readable; -1: step
    // again at once.
    virtual int wait_descriptor() const { return -1; }
    // One small piece of the work; false once the job has ended, by itself
    // or by failing.
    virtual bool step() = 0;
    // 0..100; -1 when not known.
    virtual int percent() const { return -1; }
};

class desktop {
public:
    virtual ~desktop() = default;

    // ---- boxes and progress: also called from the file worker
    // A warning box captioned "Zarn".
    virtual void show_warning(const std::string &text) = 0;
    // A Yes/No question captioned "Zarn"; true only for Yes.
    virtual bool ask_yes_no(const std::string &text) = 0;
    // Progress of a long file operation: entry `done` of `total`; (0, 0) ends
    // it. The default shows "File Operation: P%" or "Ready." in the status
    // text and moves the progress bar.
    virtual void set_progress(int done, int total);
    // Runs `call` on the window thread, after what is already waiting there;
    // without a window, at once.
    virtual void post(std::function<void()> call) { call(); }

    // ---- the main window; without one these do nothing
    virtual void set_title(const std::string &) {}
    virtual void set_status_text(const std::string &) {}
    virtual void set_progress_position(int) {}
    virtual void set_command_enabled(int /*command*/, bool) {}
    virtual void set_command_checked(int /*command*/, bool) {}
    // A menu item's text as the command table writes it ('&' before the
    // mnemonic, "&&" for '&'), without its key: the item keeps its own.
    virtual void set_command_text(int /*command*/, const std::string & /*text*/) {}
    // Refills the group selector and selects `selected` (-1: none) without
    // reporting it as the user's choice.
    virtual void set_group_list(const std::vector<std::string> &, int /*selected*/) {}
    // The frame slider's range 0 .. maximum (-1 when the group is empty) and
    // position, again without reporting it.
    virtual void set_frame_slider(int /*maximum*/, int /*position*/) {}
    virtual void set_bars(bool /*toolbar*/, bool /*statusbar*/) {}
    // Null: no frame to show, the workspace colour only.
    virtual void show_preview(std::shared_ptr<const preview_picture>) {}
    // The display scale; the cached picture follows at once, even while busy.
    virtual void set_preview_zoom(float) {}
    // The room the preview has for a frame, without scroll bars, in screen
    // pixels; {0, 0} while unknown.
    virtual preview_size preview_view_size() const { return {}; }
    // The pixel grid lines, drawn from 800 % up, on or off.
    virtual void set_pixel_grid(bool) {}
    // The pixel under the pointer, shown in the status bar in place of the
    // status text; empty: the status text back.
    virtual void set_pointer_readout(const std::string &) {}
    // The document, its current group or frame, or the panels' check items
    // changed; never called while a file operation runs.
    virtual void update_panels(const panel_state &) {}
    // The tool, brush size or painting colours changed (the palette panel
    // and the Tools items follow); `tool` is a paint_tool, `colours` the
    // foreground and background as the current frame shows them (0xAARRGGBB).
    virtual void paint_changed(int /*tool*/, int /*brush_size*/, uint32_t /*foreground*/,
                               uint32_t /*background*/) {}
    // The tool chosen (a paint_tool; 0: none): the preview sends the
    // pointer's presses, moves and releases to it and shows a cross cursor.
    virtual void set_preview_tool(int /*tool*/) {}
    // The picture shown changed in place within this rectangle of frame
    // pixels (a stroke): only that part is drawn again.
    virtual void repaint_preview(int /*x*/, int /*y*/, int /*width*/, int /*height*/) {}
    virtual void show_selection(const preview_selection &) {}
    // Crosshair, cross cursor and origin clicks on or off.
    virtual void set_origin_mode(bool) {}
    // The current frame's origin moved: the crosshair follows without a rebuild.
    virtual void set_preview_origin(int /*x*/, int /*y*/) {}
    virtual void reset_preview_scroll() {}
    // The playback timer: one tick after `milliseconds`, until stopped or
    // started again.
    virtual void start_timer(int /*milliseconds*/) {}
    virtual void stop_timer() {}
    // File dialogs; the first filter is preselected. They start in `folder`
    // (empty: where the desktop would start them). None or empty: cancelled.
    virtual std::optional<std::string> choose_open_file(const std::vector<file_filter> &,
                                                        const std::string & /*folder*/)
    {
        return {};
    }
    virtual std::vector<std::string> choose_open_files(const std::vector<file_filter> &,
                                                       const std::string & /*folder*/)
    {
        return {};
    }
    // Asks before overwriting an existing file.
    virtual std::optional<std::string> choose_save_file(const std::vector<file_filter> &,
                                                        const std::string & /*folder*/)
    {
        return {};
    }
    // A folder dialog titled `title`. None or empty: cancelled.
    virtual std::optional<std::string> choose_folder(const std::string & /*title*/) { return {}; }
    // The archive `archive`'s entries shown as folders and files: the name of
    // the entry chosen (one of `entries`), none when cancelled.
    virtual std::optional<std::string> choose_archive_entry(const std::string & /*archive*/,
                                                            const std::vector<archive_item> &)
    {
        return {};
    }
    virtual help_result show_help(const std::string & /*file*/, const std::string & /*topic*/) { return {}; }
    virtual void show_about(const std::string &) {}
    // The system clipboard. Put: true only when the image reached it. Get:
    // none when the clipboard holds no image.
    virtual bool put_clipboard_picture(const clipboard_picture &) { return false; }
    virtual std::optional<clipboard_picture> clipboard_image() { return {}; }
    // The scanner's two windows. A small modal list of devices with
    // `selected` preselected: the index chosen, none when cancelled.
    virtual std::optional<int> choose_scanner(const std::vector<std::string> & /*labels*/, int /*selected*/)
    {
        return {};
    }
    // A modal window showing `text`, the job's progress and Cancel, open
    // while the job's steps run from the event loop: true when the job
    // ended by itself, false when Cancel closed the window first. Without
    // a window the steps simply run to the end.
    virtual bool run_cancellable(const std::string & /*text*/, stepped_job &job)
    {
        while (job.step()) {
        }
        return true;
    }
    // True while a modal window (box, file dialog, any dialog) is open:
    // playback and dropped files hold until it closes.
    virtual bool modal_open() const { return false; }
    // Ends the event loop; the program then exits.
    virtual void quit() {}
};

// The installed implementation; never null.
desktop &current_desktop();
// Installs `d` (not owned); null restores the silent default.
void install_desktop(desktop *d);

// "File Operation: P%" with P = done × 100 ÷ total, or "Ready." when total is 0.
std::string progress_text(int done, int total);
int progress_percent(int done, int total);

} // namespace zarn
