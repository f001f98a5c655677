/*
 * Runs the palette editor on one frame or all of them, writes colormap files, and sets the game
 * palette from a file or a game folder. command_edit_palette lends the dialog its load, save and
 * colormap actions, then writes the accepted colours through apply_palette_to_bound. The zarn_api
 * palette calls work on whichever image is bound, so an image must be bound before its palette is
 * read or changed. The two game commands change the settings only after their file or folder has
 * passed its check.
 */
#include "app/palette_commands.h"

#include "app/document_state.h"
#include "app/file_dialogs.h"
#include "app/file_operations.h"
#include "app/preview.h"
#include "app/startup.h"
#include "desktop/desktop.h"
#include "doc/animation.h"
#include "files/dispatch.h"
#include "files/game_palette_file.h"
#include "formats/quake/colormap.h"
#include "formats/quake/palette.h"
#include "imaging/host_api.h"
#include "ui/colormap_dialog.h"
#include "ui/dialog_host.h"
#include "ui/palette_editor.h"

#include <algorithm>
#include <vector>

namespace zarn {

// Gives the bound image these colours, or returns false if it has no palette. With `keep_indexes`
// the pixels keep their numbers and take whatever colour now stands there; without it the image
// goes through remap_to_palette. Either way the palette ends in the format it had before.
bool apply_palette_to_bound(const rgba_palette *entries, int count, bool keep_indexes)
{
    if (!zarn_api.get_palette())
        return false;
    // Read before the palette is replaced, for convert_palette at the end.
    int format = zarn_api.get_palette_format();
    if (keep_indexes) {
        // Indices past the palette's end would make DevIL read past it.
        int highest = -1;
        if (zarn_api.get_format() == ZARN_PIXEL_INDEX) {
            const uint8_t *pixels = zarn_api.get_data();
            size_t size = size_t(zarn_api.get_width()) * size_t(zarn_api.get_height());
            if (pixels && size > 0)
                highest = *std::max_element(pixels, pixels + size);
        }
        std::vector<rgba_palette> palette(entries, entries + count);
        // Pads with opaque black up to the highest index in use: 16 colours with index 40 in the
        // pixels make 41 entries, while with 9 as the highest they stay 16.
        palette.resize(std::max(count, highest + 1), rgba_palette{0, 0, 0, 255});
        zarn_api.set_palette(palette.data(), static_cast<int>(palette.size()));
    } else {
        remap_to_palette(entries, count);
    }
    zarn_api.convert_palette(format);
    return true;
}

namespace {

// The caller must have checked frame_ok, as the current frame is bound unconditionally. A frame
// without a palette is passed on as null with zero count and format.
void load_frame_palette(editor &e, palette_editor &pal)
{
    anim_bind_frame(&e.document, e.cur_group, e.cur_frame);
    const uint8_t *entries = zarn_api.get_palette();
    pal.load_frame(entries, entries ? zarn_api.get_palette_count() : 0,
                   entries ? zarn_api.get_palette_format() : 0);
}

} // namespace

// Asks for the options first and the file second. Cancelling either, or an empty file name, writes
// nothing and leaves the remembered name as it was.
void generate_colormap_file(editor &e, const rgba_palette *palette)
{
    colormap_dialog dialog;
    if (!current_dialogs().run(dialog))
        return;
    // The run's last choice is offered again.
    colormap_file_choice file{e.colormap_file_name};
    if (!current_dialogs().run(file) || file.file_name.empty())
        return;
    e.colormap_file_name = file.file_name;
    write_colormap(file.file_name, palette, dialog.fullbright_count(), dialog.light_range());
}

void command_edit_palette(editor &e)
{
    palette_editor pal(e.config.palette_global != 0, e.config.palette_maintain_index != 0,
                       &e.config.custom_colours);
    if (frame_ok(e))
        load_frame_palette(e, pal);
    // The three actions refer to `e` and run while the dialog is open. A cancelled file dialog
    // returns 0 and leaves the buffer untouched.
    pal.load_palette = [&e](rgba_palette *buffer) {
        std::optional<std::string> name =
            ask_open_file(e.config, folder_kind::palettes, FORMAT_LOAD_PALETTE);
        if (!name)
            return 0;
        return format_load_palette(name->c_str(), buffer);
    };
    pal.save_palette = [&e](const rgba_palette *entries, int count) {
        std::optional<std::string> name =
            ask_save_file(e.config, folder_kind::palettes, FORMAT_SAVE_PALETTE);
        if (name)
            format_save_palette(name->c_str(), entries, count);
    };
    pal.generate_colormap = [&e](const rgba_palette *palette) { generate_colormap_file(e, palette); };

    bool ok = current_dialogs().run(pal);
    // The options live for the run and are kept in the settings.
    e.config.palette_global = pal.apply_to_all_frames() ? 1 : 0;
    // Both options are stored before the result is looked at, so they are kept even when the
    // dialog is cancelled.
    e.config.palette_maintain_index = pal.maintain_indexes() ? 1 : 0;
    if (!ok || !group_ok(e) || !pal.accept()) {
        preview_refresh(e);
        return;
    }
    // The images are collected before any is changed, so the document is marked only if at least
    // one of them has a palette.
    std::vector<uint32_t> targets;
    if (pal.apply_to_all_frames()) {
        for (int g = 0; g < e.document.group_count; ++g)
            for (int f = 0; f < e.document.groups[g].frame_count; ++f)
                targets.push_back(e.document.groups[g].frames[f].image);
    } else if (frame_ok(e)) {
        targets.push_back(current_frame(e)->image);
    }
    // Frames without a palette are skipped; with none to change, nothing is marked.
    std::erase_if(targets, [](uint32_t image) {
        zarn_api.bind_image(image);
        return zarn_api.get_palette() == nullptr;
    });
    if (!targets.empty()) {
        mark_modified(e, true);
        for (uint32_t image : targets) {
            // Needed again, because the check above went through all the images and left the last
            // one bound.
            zarn_api.bind_image(image);
            apply_palette_to_bound(pal.colours(), pal.count(), pal.maintain_indexes());
        }
    }
    preview_refresh(e);
}

void command_game_palette(editor &e)
{
    std::optional<std::string> name =
        ask_open_file(e.config, folder_kind::palettes, FORMAT_LOAD_PALETTE);
    if (!name)
        return;
    std::string reason;
    // On failure the setting keeps its earlier file and the user sees the reason.
    if (!load_game_palette(*name, reason)) {
        current_desktop().show_warning(reason);
        return;
    }
    // zarn.ini holds one line a key: a name with a line break in it would
    // come back as another key. It is used now, just not kept.
    if (name->find_first_of("\r\n") == std::string::npos)
        e.config.game_palette = *name;
    preview_refresh(e);
    if (!frame_ok(e))
        current_desktop().set_status_text(game_palette_text());
}

void command_game_folder(editor &e)
{
    std::optional<std::string> folder = current_desktop().choose_folder("Game Folder");
    if (!folder || folder->empty())
        return;
    // Looked at before anything is changed: a folder without a palette leaves both the setting and
    // the palette in use alone.
    if (first_present(game_folder_palettes(*folder)).empty()) {
        current_desktop().show_warning(
            *folder + " is no game folder Zarn knows: it holds neither id1 with a pak0.pak "
                      "nor, as a mod folder, a pak0.pak or gfx/palette.lmp of its own");
        return;
    }
    // As with the palette file: used now, kept only if it fits on its line.
    settings chosen = e.config;
    // The search below runs on this copy, so the new folder counts even when its name cannot be
    // kept in e.config.
    chosen.game_folder = *folder;
    if (folder->find_first_of("\r\n") == std::string::npos)
        e.config.game_folder = *folder;
    // A palette file the user chose still comes first.
    find_game_palette(game_palette_candidates(chosen, e.program_dir));
    preview_refresh(e);
    if (!frame_ok(e))
        current_desktop().set_status_text(game_palette_text());
}

} // namespace zarn
