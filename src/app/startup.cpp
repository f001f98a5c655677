#include "app/startup.h"

#include "app/command_ids.h"
#include "app/document_state.h"
#include "app/file_operations.h"
#include "app/preview.h"
#include "desktop/desktop.h"
#include "desktop/program_paths.h"
#include "desktop/user_folders.h"
#include "doc/animation.h"
#include "files/game_palette_file.h"
#include "files/plugin_loader.h"
#include "formats/generic/generic_image.h"
#include "imaging/host_api.h"
#include "scan/scanner.h"

namespace zarn {

void apply_settings(editor &e)
{
    const settings &s = e.config;
    e.toolbar_visible = s.toolbar != 0;
    e.statusbar_visible = s.statusbar != 0;
    generic_settings().gif_hack = s.gif_hack;
    uint32_t c = static_cast<uint32_t>(s.clear_colour);
    zarn_api.clear_colour((c & 0xFF) / 255.0f, ((c >> 8) & 0xFF) / 255.0f,
                          ((c >> 16) & 0xFF) / 255.0f, 0.0f);
    zarn_api.set_option(1, s.jpeg_quality);
    zarn_api.set_option(0, s.rle_compress);
}

bool start_up(editor &e, const std::string &program_dir)
{
    e.program_dir = program_dir;
    plugins_load(program_dir);
    if (!zarn_api.init())
        return false;
    // Without a known program folder there is no zarn.ini: defaults, and
    // nothing written at exit (never a stray file at the root). The place is
    // chosen once, so the file read is the file written.
    e.settings_path = program_dir.empty() ? std::string() : settings_location(program_dir);
    if (!e.settings_path.empty())
        e.config = load_settings_file(e.settings_path, e.settings_file);
    apply_settings(e);
    anim_clear(&e.document);
    e.twain_available = current_scanner().start();
    e.doc_file_name.clear();
    // The user's choice, then the one beside the executable, then the
    // built-in one; no folder, no file beside it.
    find_game_palette(
        {e.config.game_palette, program_dir.empty() ? "" : program_dir + "/palette.lmp"});
    return true;
}

void window_ready(editor &e, const std::string &command_line_file)
{
    desktop &d = current_desktop();
    d.set_command_checked(cmd::view_tool_bar, e.toolbar_visible);
    d.set_command_checked(cmd::view_status_bar, e.statusbar_visible);
    d.set_command_checked(cmd::view_alpha, e.alpha_view);
    d.set_command_checked(cmd::origin_mode, e.origin_mode);
    d.set_title("Zarn");
    anim_destroy(&e.document);
    // The empty document the window opens with counts as saved: undoing
    // back to it clears the star.
    e.history.clear();
    preview_refresh(e);
    layout_main_window(e);
    refresh_group_list(e, 0);
    // Which palette the pictures will be coloured with, until a frame is shown.
    d.set_status_text(game_palette_text());
    if (!command_line_file.empty())
        start_open(e, command_line_file);
    update_menus(e);
}

void shut_down(editor &e)
{
    e.config.toolbar = e.toolbar_visible;
    e.config.statusbar = e.statusbar_visible;
    e.config.gif_hack = generic_settings().gif_hack;
    e.config.jpeg_quality = zarn_api.get_option(1);
    e.config.rle_compress = zarn_api.get_option(0);
    if (!e.settings_path.empty()) {
        // The first run of an install has no ~/.config/zarn yet.
        const std::string folder = e.settings_path.substr(0, e.settings_path.rfind('/'));
        if (make_private_folders(folder))
            save_settings_file(e.settings_path, e.config, e.settings_file);
    }
    current_desktop().quit();
}

void release(editor &e)
{
    e.worker.wait();
    anim_destroy(&e.document);
    e.history.clear();
    anim_destroy(&e.scratch);
    current_scanner().stop();
    zarn_api.shutdown();
    plugins_unload();
}

} // namespace zarn
