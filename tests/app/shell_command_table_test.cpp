// The table the window builds its menus, toolbar and shortcuts from.
#include "app/command_ids.h"
#include "app/command_table.h"
#include "app/document_state.h"
#include "app/window_commands.h"
#include "doc/animation.h"
#include "support/quake_builders.h"
#include "support/scripted_desktop.h"
#include "support/sprite_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <string>
#include <vector>

using namespace zarn;
using namespace zarn::testing;

namespace {

// Every item of the main window's menus and toolbar.
// clang-format off
const std::vector<int> all_commands = {
    cmd::file_new, cmd::file_open, cmd::file_close, cmd::scan_acquire, cmd::scan_select_source,
    cmd::file_save, cmd::file_save_as, cmd::file_properties, cmd::file_game_palette,
    cmd::file_game_folder, cmd::file_exit,
    cmd::edit_undo, cmd::edit_redo, cmd::edit_cut, cmd::edit_copy, cmd::edit_paste,
    cmd::edit_paste_new_frame,
    cmd::edit_paste_alpha, cmd::edit_copy_alpha,
    cmd::view_status_bar, cmd::view_tool_bar, cmd::view_alpha, cmd::view_transparency_grid,
    cmd::view_pixel_grid, cmd::view_onion_skin, cmd::view_frames_panel, cmd::view_browser_panel,
    cmd::view_palette_panel, cmd::view_zoom_in,
    cmd::view_zoom_out, cmd::view_zoom_100, cmd::view_fit_in_window, cmd::view_actual_size,
    cmd::view_image_info,
    cmd::image_edit_palette, cmd::depth_paletted, cmd::depth_grayscale, cmd::depth_rgb,
    cmd::depth_rgba, cmd::image_import_alpha, cmd::image_export_alpha, cmd::filter_contrast,
    cmd::filter_alienify, cmd::filter_blur_average, cmd::filter_blur_gaussian,
    cmd::filter_edge_detect, cmd::filter_emboss, cmd::filter_negative, cmd::filter_noisify,
    cmd::filter_pixelize, cmd::filter_sharpen, cmd::image_gamma, cmd::image_resize,
    cmd::image_rotate, cmd::image_flip, cmd::image_mirror,
    cmd::group_rename, cmd::group_add, cmd::group_duplicate, cmd::group_delete, cmd::group_move_up,
    cmd::group_move_down, cmd::group_properties,
    cmd::frame_properties, cmd::propagate_to_group, cmd::propagate_to_animation, cmd::frame_delete,
    cmd::frame_import_append, cmd::frame_import_replace, cmd::frame_duplicate,
    cmd::frame_insert_blank, cmd::frame_export, cmd::frame_first,
    cmd::frame_previous, cmd::frame_play, cmd::frame_stop, cmd::frame_play_stop, cmd::frame_next, cmd::frame_end,
    cmd::tool_pencil, cmd::tool_eraser, cmd::tool_eyedropper, cmd::tool_fill, cmd::tool_line,
    cmd::tool_rectangle, cmd::tool_select, cmd::tool_larger_brush, cmd::tool_smaller_brush,
    cmd::tool_commit, cmd::tool_cancel,
    cmd::help_contents, cmd::help_about,
    cmd::origin_mode, cmd::palette_swap_colours,
};
// clang-format on

// A shortcut as the key it names: case ignored, modifiers in any order,
// "Del" for "Delete"; "Ctrl++" is Ctrl with the plus key.
std::string normalised_key(std::string key)
{
    // The case is folded first because the "del" test and the modifier sort below compare exact
    // characters. The lambda takes an unsigned char since tolower is undefined for negative
    // values.
    std::transform(key.begin(), key.end(), key.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    std::vector<std::string> pieces;
    size_t start = 0;
    // Splits at each '+'. For "ctrl++" the first '+' is at 4, giving "ctrl" and start 5; the next
    // is found at 5 itself, giving "+" and start 7, which is past the length 6 and ends the loop.
    while (start < key.size()) {
        size_t plus = key.find('+', start);
        // A '+' where a piece should begin cannot be a separator, so it is the key. Stepping by 2
        // also skips a separator that would follow it.
        if (plus == start) { // the plus key itself
            pieces.emplace_back("+");
            start = plus + 2;
            continue;
        }
        pieces.push_back(
            key.substr(start, plus == std::string::npos ? std::string::npos : plus - start));
        start = plus == std::string::npos ? key.size() : plus + 1;
    }
    // An empty string yields no pieces, and back() on an empty vector is undefined.
    if (pieces.empty())
        return {};
    std::string last = pieces.back();
    if (last == "del")
        last = "delete";
    // The key is taken off before the sort so that the modifiers alone are ordered: "shift+ctrl+v"
    // gives ctrl, shift and the result "ctrl+shift+=v".
    pieces.pop_back();
    std::sort(pieces.begin(), pieces.end());
    std::string out;
    for (const std::string &m : pieces)
        out += m + "+";
    // The '=' keeps the key apart from the modifiers; a key without modifiers comes out as
    // "=delete".
    return out + "=" + last;
}

TEST(shell_command_table, key_names_normalise)
{
    EXPECT_EQ(normalised_key("Ctrl+Shift+V"), normalised_key("shift+CTRL+v"));
    EXPECT_EQ(normalised_key("Del"), normalised_key("Delete"));
    EXPECT_EQ(normalised_key("Ctrl++"), "ctrl+=+");
    EXPECT_NE(normalised_key("Ctrl++"), normalised_key("Ctrl+-"));
    EXPECT_NE(normalised_key("Ctrl+V"), normalised_key("Ctrl+Shift+V"));
}

TEST(shell_command_table, no_two_shortcuts_name_the_same_key)
{
    // Maps each normalised key to the first command that claims it.
    std::map<std::string, int> owner;
    for (const command &c : command_table()) {
        // A second key only beside a first one.
        EXPECT_TRUE(c.key || !c.second_key) << c.id;
        // Both keys go through the same map, so a second key that clashes with another command's
        // first key is caught, as is a command that names one key twice.
        for (const char *key : {c.key, c.second_key}) {
            if (!key)
                continue;
            // emplace leaves an existing entry alone and points at it, so on a clash "at" still
            // holds the earlier owner for the message.
            auto [at, fresh] = owner.emplace(normalised_key(key), c.id);
            EXPECT_TRUE(fresh) << key << " of " << c.id << " is also " << at->second << "'s";
        }
    }
    // Keeps the loop from passing on a table that has lost its shortcuts: with no keys there would
    // be no clash to find.
    EXPECT_GE(owner.size(), 10u);
    // Redo answers both conventions.
    EXPECT_EQ(owner.at(normalised_key("Ctrl+Y")), cmd::edit_redo);
    // at() throws for a key that is absent, so a missing shortcut fails the test as well as a
    // wrong owner does.
    EXPECT_EQ(owner.at(normalised_key("Ctrl+Shift+Z")), cmd::edit_redo);
}

TEST(shell_command_table, every_menu_item_is_there_once)
{
    // A multiset, because a plain set would swallow the duplicates that the count below looks for.
    std::multiset<int> ids;
    for (const command &c : command_table()) {
        // Id 0 marks a separator. It may occur many times, so it is kept out of the count, and it
        // has no text to check.
        if (c.id == 0) {
            EXPECT_NE(c.menu, nullptr) << "a separator outside the menus";
            continue;
        }
        ids.insert(c.id);
        EXPECT_NE(c.text, nullptr) << c.id;
    }
    for (int id : ids)
        EXPECT_EQ(ids.count(id), 1u) << id;
    // Equality works in both directions: a listed command missing from the table fails, and so
    // does a table entry missing from the list. A new command therefore has to be added to
    // all_commands too.
    EXPECT_EQ(std::set<int>(ids.begin(), ids.end()),
              std::set<int>(all_commands.begin(), all_commands.end()));
    for (int id : all_commands)
        EXPECT_NE(find_command(id), nullptr) << id;
    for (const toolbar_entry &t : toolbar_entries()) {
        // Toolbar entries with id 0 name no command and are skipped; the others must resolve
        // through the same lookup as the menus.
        if (t.id != 0) {
            EXPECT_NE(find_command(t.id), nullptr) << t.id;
        }
    }
}

// The letter after the single '&' of a menu text, lower case; 0 when none.
char mnemonic(const char *text)
{
    // The scan ends at a tab as well as at the end of the text, so an '&' after the tab does not
    // count.
    for (const char *p = text; *p && *p != '\t'; ++p) {
        if (*p != '&')
            continue;
        // A doubled '&' is a literal ampersand. In "Import && &Append" the pair is stepped over
        // whole, and the single '&' after it yields 'a'.
        if (p[1] == '&') {
            ++p;
            continue;
        }
        // If the '&' is the last character, p[1] is the terminator and the result is 0, the same
        // as for no mnemonic.
        return static_cast<char>(std::tolower(static_cast<unsigned char>(p[1])));
    }
    return 0;
}

TEST(shell_command_table, no_two_items_of_the_animation_menu_share_a_mnemonic)
{
    EXPECT_EQ(mnemonic("Import && &Append"), 'a');
    std::map<char, std::string> owner;
    for (const command &c : command_table()) {
        // The null test must come before the std::string, which cannot be built from a null
        // pointer. The string makes this a comparison of text, not of addresses.
        if (c.id == 0 || !c.menu || std::string(c.menu) != "&Animation")
            continue;
        const char m = mnemonic(c.text);
        // An ASSERT, so that a text without a mnemonic stops the test here and does not enter the
        // map as 0, where a second one would look like a clash.
        ASSERT_NE(m, 0) << c.text;
        auto [at, fresh] = owner.emplace(m, c.text);
        EXPECT_TRUE(fresh) << c.text << " and " << at->second;
    }
    // The submenu's title counts too.
    EXPECT_EQ(owner.count('g'), 0u);
    EXPECT_EQ(owner.at('u'), "D&uplicate Frame");
    EXPECT_EQ(owner.at('b'), "Insert &Blank Frame");
}

class shell_menus : public ::testing::Test {
  protected:
    // The ids whose last recorded state is true. Tests compare the whole set, so a command that is
    // enabled by mistake shows up as well as one that is missing.
    std::set<int> enabled_ids()
    {
        std::set<int> on;
        for (const auto &[id, state] : desk->enabled)
            if (state)
                on.insert(id);
        return on;
    }

    // Members are built in this order and destroyed in reverse, so the desktop and the palette are
    // in place before the editor and outlive it.
    desktop_scope desk;
    game_palette_scope palette;
    editor e;
};

TEST_F(shell_menus, with_no_groups_only_the_commands_that_need_nothing_are_enabled)
{
    update_menus(e);
    // The map has an entry for disabled commands too. An equal size means that update_menus
    // reported a state for them all and left none unmentioned.
    EXPECT_EQ(desk->enabled.size(), all_commands.size());
    EXPECT_EQ(
        enabled_ids(),
        (std::set<int>{cmd::file_new, cmd::file_open, cmd::file_close, cmd::file_properties,
                       cmd::file_game_palette, cmd::file_game_folder, cmd::file_exit,
                       cmd::edit_paste_new_frame,
                       cmd::view_status_bar, cmd::view_tool_bar, cmd::view_alpha,
                       cmd::view_transparency_grid, cmd::view_pixel_grid, cmd::view_onion_skin,
                       cmd::view_frames_panel, cmd::view_browser_panel,
                       cmd::view_palette_panel, cmd::image_edit_palette,
                       cmd::group_add, cmd::frame_import_append, cmd::help_contents,
                       cmd::help_about, cmd::tool_pencil, cmd::tool_eraser,
                       cmd::tool_eyedropper, cmd::tool_fill, cmd::tool_line, cmd::tool_rectangle,
                       cmd::tool_select, cmd::tool_larger_brush, cmd::tool_smaller_brush,
                       cmd::tool_cancel, cmd::palette_swap_colours}));

    // A disabled command does not run from its key either.
    run_command(e, cmd::file_save);
    EXPECT_EQ(desk->save_dialogs, 0);
}

TEST_F(shell_menus, two_groups_the_current_of_one_frame)
{
    // Group 0 has one frame and group 1 has three. The refresh with index 0 makes the short one
    // current, and update_menus then works from that choice.
    add_indexed_group(&e.document, "one", {{4, 4}});
    add_indexed_group(&e.document, "three", {{4, 4}, {4, 4}, {4, 4}});
    refresh_group_list(e, 0);
    update_menus(e);
    // A copy of the states while group 0 is current; the checks after group_selected read
    // desk->enabled directly, since the switch changes it.
    const std::set<int> on = enabled_ids();
    for (int id : {cmd::group_move_up, cmd::group_move_down, cmd::file_save, cmd::file_save_as,
                   cmd::group_rename, cmd::group_delete, cmd::frame_delete, cmd::view_zoom_in,
                   cmd::origin_mode, cmd::frame_duplicate, cmd::frame_insert_blank})
        EXPECT_TRUE(on.count(id)) << id;
    for (int id :
         {cmd::frame_first, cmd::frame_previous, cmd::frame_play, cmd::frame_stop, cmd::frame_next,
          cmd::frame_end, cmd::propagate_to_group, cmd::propagate_to_animation, cmd::edit_undo,
          cmd::edit_redo, cmd::scan_acquire, cmd::scan_select_source})
        EXPECT_FALSE(on.count(id)) << id;

    // The other group has frames to step through.
    group_selected(e, 1);
    // There is no update_menus call before these checks: group_selected has to bring the menu
    // states up to date by itself.
    for (int id : {cmd::frame_first, cmd::frame_previous, cmd::frame_play, cmd::frame_play_stop,
                   cmd::frame_next, cmd::frame_end, cmd::propagate_to_group})
        EXPECT_TRUE(desk->enabled.at(id)) << id;
    // Stop only while playing.
    EXPECT_FALSE(desk->enabled.at(cmd::frame_stop));
}

} // namespace
