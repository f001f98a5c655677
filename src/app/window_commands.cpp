#include "app/window_commands.h"

#include "app/command_ids.h"
#include "app/document_state.h"
#include "app/file_operations.h"
#include "app/panels.h"
#include "app/paint_tools.h"
#include "app/preview.h"
#include "app/startup.h"
#include "desktop/desktop.h"
#include "desktop/program_paths.h"
#include "doc/prop_list.h"
#include "ui/preview_geometry.h"

#include <cmath>

namespace zarn {

void command_new(editor &e)
{
    if (!discard_document(e))
        return;
    update_title(e);
    update_menus(e);
}

void command_open(editor &e) { open_document(e); }

void command_save(editor &e) { save_document(e, false); }

void command_save_as(editor &e) { save_document(e, true); }

void command_exit(editor &e) { quit_application(e); }

void command_undo(editor &e) { undo_last_edit(e); }

void command_redo(editor &e) { redo_last_edit(e); }

namespace {

// Navigation: only with a current frame.
template <typename Step> void navigate(editor &e, Step step)
{
    if (!frame_ok(e))
        return;
    int count = e.document.groups[e.cur_group].frame_count;
    e.cur_frame = step(e.cur_frame, count);
    preview_refresh(e);
    refresh_frame_slider(e);
}

void stop_playback(editor &e)
{
    bool was_playing = e.playing;
    e.playing = false;
    current_desktop().stop_timer();
    // Play and Stop swap their enabling.
    if (was_playing)
        update_menus(e);
}

void start_interval(editor &e)
{
    anim_frame *frame = current_frame(e);
    float duration = frame ? prop_get_float(&frame->props, "Duration") : 0.0f;
    e.playing = true;
    current_desktop().start_timer(frame_interval_ms(duration));
}

// The scroll positions are the preview's to keep: it holds the point at the
// centre of its view where it is, which only it can place.
void after_zoom(editor &e)
{
    update_title(e);
    preview_refresh(e);
}

} // namespace

void command_first(editor &e)
{
    navigate(e, [](int, int) { return 0; });
}

void command_previous(editor &e)
{
    navigate(e, [](int frame, int) { return frame > 0 ? frame - 1 : 0; });
}

void command_next(editor &e)
{
    navigate(e, [](int frame, int count) { return frame + 1 < count ? frame + 1 : count - 1; });
}

void command_end(editor &e)
{
    navigate(e, [](int, int count) { return count - 1; });
}

int frame_interval_ms(float duration)
{
    double ms = std::trunc(static_cast<double>(duration) * 1000.0);
    if (!(ms > 0.0))
        return 100;
    // A day is long enough for any frame, and fits any timer.
    constexpr double longest = 24.0 * 60 * 60 * 1000;
    return static_cast<int>(ms < longest ? ms : longest);
}

void command_play(editor &e)
{
    if (!several_frames(e) || e.playing)
        return;
    start_interval(e);
    update_menus(e);
}

void command_stop(editor &e) { stop_playback(e); }

void command_play_stop(editor &e)
{
    if (e.playing)
        command_stop(e);
    else
        command_play(e);
}

void timer_tick(editor &e)
{
    if (!e.playing)
        return;
    // A question or dialog is open: the frame it is about must not move
    // under it; playback resumes when it closes.
    if (current_desktop().modal_open())
        return;
    if (e.busy() || !several_frames(e)) {
        stop_playback(e);
        return;
    }
    int count = e.document.groups[e.cur_group].frame_count;
    e.cur_frame = (e.cur_frame + 1) % count;
    start_interval(e);
    preview_refresh(e);
    refresh_frame_slider(e);
}

void command_zoom_in(editor &e)
{
    e.zoom = zoom_in(e.zoom);
    after_zoom(e);
}

void command_zoom_out(editor &e)
{
    e.zoom = zoom_out(e.zoom);
    after_zoom(e);
}

void command_zoom_100(editor &e)
{
    e.zoom = 1.0f;
    after_zoom(e);
}

void command_fit_in_window(editor &e)
{
    if (!frame_ok(e))
        return;
    e.zoom = fitting_zoom(e);
    after_zoom(e);
}

void command_status_bar(editor &e)
{
    e.statusbar_visible = !e.statusbar_visible;
    current_desktop().set_command_checked(cmd::view_status_bar, e.statusbar_visible);
    layout_main_window(e);
}

void command_tool_bar(editor &e)
{
    e.toolbar_visible = !e.toolbar_visible;
    current_desktop().set_command_checked(cmd::view_tool_bar, e.toolbar_visible);
    layout_main_window(e);
}

void command_alpha_view(editor &e)
{
    e.alpha_view = !e.alpha_view;
    current_desktop().set_command_checked(cmd::view_alpha, e.alpha_view);
    preview_refresh(e);
}

// Both are kept in the settings themselves, so they outlive the run.
void command_transparency_grid(editor &e)
{
    e.config.transparency_grid = e.config.transparency_grid ? 0 : 1;
    current_desktop().set_command_checked(cmd::view_transparency_grid, e.config.transparency_grid);
    preview_refresh(e);
}

void command_pixel_grid(editor &e)
{
    e.config.pixel_grid = e.config.pixel_grid ? 0 : 1;
    current_desktop().set_command_checked(cmd::view_pixel_grid, e.config.pixel_grid);
    current_desktop().set_pixel_grid(e.config.pixel_grid);
}

void command_onion_skin(editor &e)
{
    e.config.onion_skin = e.config.onion_skin ? 0 : 1;
    current_desktop().set_command_checked(cmd::view_onion_skin, e.config.onion_skin);
    preview_refresh(e);
}

namespace {

// A panel's check item: its setting flips, and the panels follow.
void toggle_panel(editor &e, int32_t &setting, int command)
{
    setting = setting ? 0 : 1;
    current_desktop().set_command_checked(command, setting);
    panels_refresh(e);
}

} // namespace

void command_frames_panel(editor &e) { toggle_panel(e, e.config.frames_panel, cmd::view_frames_panel); }

void command_browser_panel(editor &e) { toggle_panel(e, e.config.browser_panel, cmd::view_browser_panel); }

void command_palette_panel(editor &e) { toggle_panel(e, e.config.palette_panel, cmd::view_palette_panel); }

void command_origin_mode(editor &e)
{
    // Placing the origin puts the painting tool down.
    if (!e.origin_mode && e.paint.tool != paint_tool::none)
        choose_tool(e, e.paint.tool);
    preview_set_origin_mode(e, !e.origin_mode);
}

void command_help(editor &e)
{
    help_result r = current_desktop().show_help(help_file(e.program_dir), "aboutzarn.htm");
    if (!r.opened && r.code < 0 && !r.description.empty())
        current_desktop().show_warning(
            format_text("ERROR %08X\n%s", static_cast<unsigned>(r.code), r.description.c_str()));
}

std::string about_text()
{
    return std::string("Zarn\nVersion ") + ZARN_VERSION + "\n\nBy\tthe Zarn developers";
}

void command_about(editor &) { current_desktop().show_about(about_text()); }

void slider_moved(editor &e, int position)
{
    if (e.busy())
        return;
    e.cur_frame = position;
    if (!group_ok(e)) {
        e.cur_group = 0;
        e.cur_frame = 0;
    } else if (position < 0 || position >= e.document.groups[e.cur_group].frame_count) {
        e.cur_frame = 0;
    }
    preview_refresh(e);
}

void group_selected(editor &e, int index)
{
    if (e.busy())
        return;
    e.cur_group = index < 0 ? 0 : index;
    refresh_frame_slider(e);
    preview_refresh(e);
    update_menus(e);
}

bool quit_application(editor &e)
{
    if (e.busy()) {
        current_desktop().show_warning(busy_message);
        return false;
    }
    if (!discard_document(e))
        return false;
    shut_down(e);
    return true;
}

} // namespace zarn
