#include "app/command_table.h"

#include "app/command_ids.h"
#include "app/clipboard_commands.h"
#include "app/document_state.h"
#include "app/frame_commands.h"
#include "app/frame_strip.h"
#include "app/image_commands.h"
#include "app/paint_tools.h"
#include "app/palette_commands.h"
#include "app/palette_panel.h"
#include "app/panels.h"
#include "app/group_commands.h"
#include "app/property_commands.h"
#include "app/scan_commands.h"
#include "app/window_commands.h"

#include <iterator>

namespace zarn {
namespace {

using r = enable_rule;

constexpr const char *file = "&File";
constexpr const char *twain = "&File/TWAIN";
constexpr const char *edit = "&Edit";
constexpr const char *view = "&View";
constexpr const char *image = "&Image";
constexpr const char *depth = "&Image/Change Color &Depth";
constexpr const char *filters = "&Image/&Filters";
constexpr const char *groups = "&Groups";
constexpr const char *arrange = "&Groups/A&rrange";
constexpr const char *animation_menu = "&Animation";
constexpr const char *propagate = "&Animation/Propa&gate Frame Properties";
constexpr const char *tools = "&Tools";
constexpr const char *help = "&Help";

// In menu order; every item has its handler.
const command commands[] = {
    {cmd::file_new, file, "&New\tCtrl+N", "Ctrl+N", r::always, false, command_new},
    {cmd::file_open, file, "&Open...\tCtrl+O", "Ctrl+O", r::always, false, command_open},
    {cmd::file_close, file, "&Close", nullptr, r::always, false, command_new},
    {0, file, nullptr, nullptr, r::always, false, nullptr},
    {cmd::scan_acquire, twain, "&Acquire", nullptr, r::twain, false, command_scan_acquire},
    {cmd::scan_select_source, twain, "&Select Source...", nullptr, r::twain, false,
     command_scan_select_source, true},
    {0, file, nullptr, nullptr, r::always, false, nullptr},
    {cmd::file_save, file, "&Save\tCtrl+S", "Ctrl+S", r::has_frame, false, command_save},
    {cmd::file_save_as, file, "Save &As...", nullptr, r::has_frame, false, command_save_as},
    {0, file, nullptr, nullptr, r::always, false, nullptr},
    {cmd::file_properties, file, "File &Properties", nullptr, r::always, false,
     command_file_properties},
    {cmd::file_game_palette, file, "&Game Palette...", nullptr, r::always, false,
     command_game_palette},
    {cmd::file_game_folder, file, "Game &Folder...", nullptr, r::always, false,
     command_game_folder},
    {0, file, nullptr, nullptr, r::always, false, nullptr},
    {cmd::file_exit, file, "E&xit", nullptr, r::always, false, command_exit, true},

    {cmd::edit_undo, edit, "Undo\tCtrl+Z", "Ctrl+Z", r::undo, false, command_undo},
    {cmd::edit_redo, edit, "Redo\tCtrl+Y", "Ctrl+Y", r::redo, false, command_redo, false,
     "Ctrl+Shift+Z"},
    {0, edit, nullptr, nullptr, r::always, false, nullptr},
    {cmd::edit_cut, edit, "Cu&t\tCtrl+X", "Ctrl+X", r::frame_ok, false, command_cut},
    {cmd::edit_copy, edit, "&Copy\tCtrl+C", "Ctrl+C", r::frame_ok, false, command_copy},
    {cmd::edit_paste, edit, "&Paste To Current Frame\tCtrl+V", "Ctrl+V", r::frame_ok, false,
     command_paste},
    {cmd::edit_paste_new_frame, edit, "Paste As &New Frame\tCtrl+Shift+V", "Ctrl+Shift+V",
     r::always, false, command_paste_new_frame},
    {0, edit, nullptr, nullptr, r::always, false, nullptr},
    {cmd::edit_paste_alpha, edit, "Paste Into &Alpha Channel", nullptr, r::frame_ok, false,
     command_paste_alpha},
    {cmd::edit_copy_alpha, edit, "Copy Alpha Channel", nullptr, r::frame_ok, false, command_copy_alpha},

    {cmd::view_status_bar, view, "Status &Bar", nullptr, r::always, true, command_status_bar, true},
    {cmd::view_tool_bar, view, "&Tool Bar", nullptr, r::always, true, command_tool_bar, true},
    {0, view, nullptr, nullptr, r::always, false, nullptr},
    {cmd::view_alpha, view, "&Alpha Channel", nullptr, r::always, true, command_alpha_view, true},
    {cmd::view_transparency_grid, view, "T&ransparency Grid", nullptr, r::always, true, command_transparency_grid, true},
    {cmd::view_pixel_grid, view, "&Pixel Grid\tCtrl+'", "Ctrl+'", r::always, true, command_pixel_grid, true},
    {cmd::view_onion_skin, view, "O&nion Skin", nullptr, r::always, true, command_onion_skin, true},
    {cmd::view_frames_panel, view, "Fra&mes", nullptr, r::always, true, command_frames_panel, true},
    {cmd::view_browser_panel, view, "Bro&wser", nullptr, r::always, true, command_browser_panel, true},
    {cmd::view_palette_panel, view, "Pa&lette", nullptr, r::always, true, command_palette_panel, true},
    {0, view, nullptr, nullptr, r::always, false, nullptr},
    {cmd::view_zoom_in, view, "Zoom &In\tCtrl++", "Ctrl++", r::frame_ok, false, command_zoom_in, true},
    {cmd::view_zoom_out, view, "Zoom &Out\tCtrl+-", "Ctrl+-", r::frame_ok, false, command_zoom_out, true},
    {cmd::view_zoom_100, view, "&Zoom 100%", nullptr, r::frame_ok, false, command_zoom_100, true},
    {cmd::view_fit_in_window, view, "&Fit in Window\tCtrl+0", "Ctrl+0", r::frame_ok, false, command_fit_in_window, true},
    {cmd::view_actual_size, view, "Act&ual Size\tCtrl+1", "Ctrl+1", r::frame_ok, false, command_zoom_100, true},
    {0, view, nullptr, nullptr, r::always, false, nullptr},
    {cmd::view_image_info, view, "&Image Information", nullptr, r::frame_ok, false,
     command_image_information},

    {cmd::image_edit_palette, image, "Edit &Palette...", nullptr, r::always, false, command_edit_palette},
    {cmd::depth_paletted, depth, "8 bit paletted", nullptr, r::frame_ok, false, command_depth_paletted},
    {cmd::depth_grayscale, depth, "8 bit grayscale", nullptr, r::frame_ok, false, command_depth_grayscale},
    {cmd::depth_rgb, depth, "24 bit RGB", nullptr, r::frame_ok, false, command_depth_rgb},
    {cmd::depth_rgba, depth, "32 bit RGBA", nullptr, r::frame_ok, false, command_depth_rgba},
    {0, image, nullptr, nullptr, r::always, false, nullptr},
    {cmd::image_import_alpha, image, "&Import Alpha Channel", nullptr, r::frame_ok, false, command_import_alpha},
    {cmd::image_export_alpha, image, "&Export Alpha Channel", nullptr, r::frame_ok, false, command_export_alpha},
    {0, image, nullptr, nullptr, r::always, false, nullptr},
    {cmd::filter_contrast, filters, "Adjust &Contrast", nullptr, r::frame_ok, false, command_contrast},
    {cmd::filter_alienify, filters, "Alienify", nullptr, r::frame_ok, false, command_alienify},
    {cmd::filter_blur_average, filters, "Blur (Average)", nullptr, r::frame_ok, false, command_blur_average},
    {cmd::filter_blur_gaussian, filters, "Blur (Gaussian)", nullptr, r::frame_ok, false, command_blur_gaussian},
    {cmd::filter_edge_detect, filters, "Edge Detect", nullptr, r::frame_ok, false, command_edge_detect},
    {cmd::filter_emboss, filters, "Emboss", nullptr, r::frame_ok, false, command_emboss},
    {cmd::filter_negative, filters, "Negative Image", nullptr, r::frame_ok, false, command_negative},
    {cmd::filter_noisify, filters, "Noisify", nullptr, r::frame_ok, false, command_noisify},
    {cmd::filter_pixelize, filters, "Pixelize", nullptr, r::frame_ok, false, command_pixelize},
    {cmd::filter_sharpen, filters, "Sharpen", nullptr, r::frame_ok, false, command_sharpen},
    {cmd::image_gamma, image, "Gamma &Correction", nullptr, r::frame_ok, false, command_gamma},
    {0, image, nullptr, nullptr, r::always, false, nullptr},
    {cmd::image_resize, image, "Resize...", nullptr, r::frame_ok, false, command_resize},
    {cmd::image_rotate, image, "&Rotate..", nullptr, r::frame_ok, false, command_rotate},
    {cmd::image_flip, image, "F&lip", nullptr, r::frame_ok, false, command_flip},
    {cmd::image_mirror, image, "&Mirror", nullptr, r::frame_ok, false, command_mirror},

    {cmd::group_rename, groups, "&Rename", nullptr, r::group_ok, false, command_group_rename},
    {cmd::group_add, groups, "&Add", nullptr, r::always, false, command_group_add},
    {cmd::group_duplicate, groups, "D&uplicate", nullptr, r::group_ok, false,
     command_group_duplicate},
    {cmd::group_delete, groups, "&Delete", nullptr, r::group_ok, false, command_group_delete},
    {0, groups, nullptr, nullptr, r::always, false, nullptr},
    {cmd::group_move_up, arrange, "Move &Up", nullptr, r::several_groups, false,
     command_group_move_up},
    {cmd::group_move_down, arrange, "Move &Down", nullptr, r::several_groups, false,
     command_group_move_down},
    {0, groups, nullptr, nullptr, r::always, false, nullptr},
    {cmd::group_properties, groups, "Group &Properties", nullptr, r::group_ok, false,
     command_group_properties},

    {cmd::frame_properties, animation_menu, "Frame &Properties", nullptr, r::frame_ok, false,
     command_frame_properties},
    {cmd::propagate_to_group, propagate, "To Rest of &Group", nullptr, r::several_frames, false,
     command_propagate_to_group},
    {cmd::propagate_to_animation, propagate, "To Entire &Animation", nullptr, r::several_frames,
     false, command_propagate_to_animation},
    {0, animation_menu, nullptr, nullptr, r::always, false, nullptr},
    {cmd::frame_delete, animation_menu, "&Delete Frame\tDel", "Del", r::frame_ok, false,
     command_frame_delete},
    {cmd::frame_import_append, animation_menu, "Import && &Append Frame(s)", nullptr, r::always,
     false, command_frame_import_append},
    {cmd::frame_import_replace, animation_menu, "Import && &Replace Frame", nullptr, r::frame_ok,
     false, command_frame_import_replace},
    {cmd::frame_duplicate, animation_menu, "D&uplicate Frame", nullptr, r::frame_ok, false,
     command_frame_duplicate},
    {cmd::frame_insert_blank, animation_menu, "Insert &Blank Frame", nullptr, r::frame_ok, false,
     command_frame_insert_blank},
    {cmd::frame_export, animation_menu, "E&xport Frame", nullptr, r::frame_ok, false,
     command_frame_export},
    {0, animation_menu, nullptr, nullptr, r::always, false, nullptr},
    {cmd::frame_first, animation_menu, "&First\tHome", "Home", r::several_frames, false,
     command_first},
    {cmd::frame_previous, animation_menu, "Pre&vious\tLeft Arrow", "Left", r::several_frames, false,
     command_previous},
    {cmd::frame_play, animation_menu, "P&lay\tSpace", nullptr, r::stopped, false, command_play},
    {cmd::frame_stop, animation_menu, "&Stop\tSpace", nullptr, r::playing, false, command_stop},
    {cmd::frame_play_stop, nullptr, "Play or Stop", "Space", r::several_frames, false,
     command_play_stop},
    {cmd::frame_next, animation_menu, "&Next\tRight Arrow", "Right", r::several_frames, false,
     command_next},
    {cmd::frame_end, animation_menu, "&End\tEnd", "End", r::several_frames, false, command_end},

    {cmd::tool_pencil, tools, "&Pencil\tB", "B", r::always, true, command_tool_pencil},
    {cmd::tool_eraser, tools, "&Eraser\tE", "E", r::always, true, command_tool_eraser},
    {cmd::tool_eyedropper, tools, "E&yedropper\tI", "I", r::always, true, command_tool_eyedropper},
    {cmd::tool_fill, tools, "&Fill\tG", "G", r::always, true, command_tool_fill},
    {cmd::tool_line, tools, "&Line\tL", "L", r::always, true, command_tool_line},
    {cmd::tool_rectangle, tools, "&Rectangle\tU", "U", r::always, true, command_tool_rectangle},
    {cmd::tool_select, tools, "Rectangle &Select\tM", "M", r::always, true, command_tool_select},
    {0, tools, nullptr, nullptr, r::always, false, nullptr},
    {cmd::tool_larger_brush, tools, "Lar&ger Brush\t]", "]", r::always, false, command_larger_brush},
    {cmd::tool_smaller_brush, tools, "S&maller Brush\t[", "[", r::always, false,
     command_smaller_brush},
    {0, tools, nullptr, nullptr, r::always, false, nullptr},
    {cmd::tool_commit, tools, "&Drop Pasted Pixels\tEnter", "Return", r::frame_ok, false,
     command_tool_commit, false, "Enter"},
    {cmd::tool_cancel, tools, "&Cancel Selection or Tool\tEsc", "Esc", r::always, false,
     command_tool_cancel},

    {cmd::help_contents, help, "&Contents\tF1", "F1", r::always, false, command_help, true},
    {0, help, nullptr, nullptr, r::always, false, nullptr},
    {cmd::help_about, help, "&About", nullptr, r::always, false, command_about, true},

    {cmd::origin_mode, nullptr, "Origin placing", nullptr, r::frame_ok, true, command_origin_mode},
    {cmd::palette_swap_colours, nullptr, "Swap Colors", "X", r::always, false, command_swap_colours},
};

const toolbar_entry toolbar[] = {
    {cmd::file_open, "document-open", "Open"},
    {cmd::file_save, "document-save", "Save"},
    {cmd::file_properties, "document-properties", "File Properties"},
    {0, nullptr, nullptr},
    {cmd::edit_undo, "edit-undo", "Undo"},
    {0, nullptr, nullptr},
    {cmd::view_zoom_in, "zoom-in", "Zoom In"},
    {cmd::view_zoom_out, "zoom-out", "Zoom Out"},
    {0, nullptr, nullptr},
    {cmd::origin_mode, nullptr, "Place Origin"},
    {0, nullptr, nullptr},
    {cmd::frame_first, "go-first", "First Frame"},
    {cmd::frame_previous, "go-previous", "Previous Frame"},
    {cmd::frame_play, "media-playback-start", "Play"},
    {cmd::frame_stop, "media-playback-stop", "Stop"},
    {cmd::frame_next, "go-next", "Next Frame"},
    {cmd::frame_end, "go-last", "Last Frame"},
    {0, nullptr, nullptr},
    {cmd::frame_import_append, "list-add", "Import & Append Frame(s)"},
    {cmd::frame_delete, "edit-delete", "Delete Frame"},
    {cmd::frame_properties, nullptr, "Frame Properties"},
    // Newer buttons come last, so the ones before keep their places (scripts
    // that drive the editor click them there); in the classic 760-pixel
    // window these wait behind the bar's overflow arrow.
    {0, nullptr, nullptr},
    {cmd::edit_redo, "edit-redo", "Redo"},
    {0, nullptr, nullptr},
    {cmd::tool_pencil, nullptr, "Pencil (B)"},
    {cmd::tool_eraser, nullptr, "Eraser (E)"},
    {cmd::tool_eyedropper, nullptr, "Eyedropper (I)"},
    {cmd::tool_fill, nullptr, "Fill (G)"},
    {cmd::tool_line, nullptr, "Line (L)"},
    {cmd::tool_rectangle, nullptr, "Rectangle (U): Shift square, Ctrl filled"},
    {cmd::tool_select, nullptr, "Rectangle Select (M)"},
};

} // namespace

std::span<const command> command_table() { return commands; }

std::span<const toolbar_entry> toolbar_entries() { return toolbar; }

const command *find_command(int id)
{
    for (const command &c : commands)
        if (c.id == id)
            return &c;
    return nullptr;
}

bool command_enabled(const editor &e, const command &c)
{
    // The one rule for a running file operation: the worker owns the document.
    if (e.busy() && !c.while_busy)
        return false;
    switch (c.rule) {
    case r::always: return true;
    case r::frame_ok: return frame_ok(e);
    case r::has_frame: return document_has_frame(e.document);
    case r::group_ok: return group_ok(e);
    case r::several_groups: return several_groups(e);
    case r::several_frames: return several_frames(e);
    case r::stopped: return several_frames(e) && !e.playing;
    case r::playing: return e.playing;
    case r::undo: return e.history.can_undo();
    case r::redo: return e.history.can_redo();
    case r::twain: return e.twain_available;
    }
    return false;
}

void run_command(editor &e, int id)
{
    const command *c = find_command(id);
    if (c && c->run && command_enabled(e, *c)) {
        // The edit it makes is named after it: "Undo Flip".
        edit_scope edit(e, edit_name_of(c->text));
        c->run(e);
        // Some edits refresh nothing themselves (a property propagated).
        panels_refresh(e);
    }
}

} // namespace zarn
