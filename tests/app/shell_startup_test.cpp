#include "app/command_ids.h"
#include "app/command_table.h"
#include "app/document_state.h"
#include "app/file_operations.h"
#include "app/startup.h"
#include "app/window_commands.h"
#include "desktop/user_folders.h"
#include "files/dispatch.h"
#include "formats/generic/generic_image.h"
#include "formats/quake/game_palette.h"
#include "imaging/host_api.h"
#include "support/environment.h"
#include "support/images.h"
#include "support/quake_builders.h"
#include "support/scripted_desktop.h"
#include "support/sprite_builder.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace zarn;
using namespace zarn::testing;

namespace {

// The 24 keys of section ZARN.
std::vector<std::string> all_keys()
{
    std::vector<std::string> keys = {
        "Toolbar",       "Statusbar",           "GifHack", "JpegQuality", "RleCompress",
        "PaletteGlobal", "PaletteMaintainIndex"};
    for (int i = 1; i <= 16; ++i)
        keys.push_back("Color" + std::to_string(i));
    keys.push_back("ClearColor");
    return keys;
}

std::string as_ini(const settings &s)
{
    ini_text text;
    settings_into(s, text);
    return text.text();
}

std::string file_text(const std::string &path)
{
    std::vector<uint8_t> bytes = read_bytes(path);
    return {bytes.begin(), bytes.end()};
}

// Start-up changes process-wide state (DevIL's options and clear colour, the
// GIF setting, the game palette); every test puts it back.
class shell_startup : public ::testing::Test {
  protected:
    void SetUp() override
    {
        jpeg_quality_ = zarn_api.get_option(ZARN_OPTION_JPEG_QUALITY);
        rle_ = zarn_api.get_option(ZARN_OPTION_BMP_RLE);
        gif_hack_ = generic_settings().gif_hack;
        // A palette.lmp of its own beside the "executable".
        write_bytes(dir_.file("palette.lmp"), palette_rgb(beside_.data()));
    }
    void TearDown() override
    {
        zarn_api.set_option(ZARN_OPTION_JPEG_QUALITY, jpeg_quality_);
        zarn_api.set_option(ZARN_OPTION_BMP_RLE, rle_);
        zarn_api.clear_colour(0.0f, 0.0f, 0.0f, 0.0f);
        generic_settings().gif_hack = gif_hack_;
    }

    void start(const std::string &ini)
    {
        if (!ini.empty())
            write_bytes(beside_ini(), std::vector<uint8_t>(ini.begin(), ini.end()));
        ASSERT_TRUE(start_up(e_, dir_.path().string()));
        window_ready(e_, "");
    }
    // A zarn.ini beside the "executable" (the portable layout) is the one
    // used; without it, the one in the user's config folder.
    std::string beside_ini() const { return dir_.file("zarn.ini"); }
    std::string ini_path() const { return e_.settings_path; }
    // A palette.lmp of these colours at `name` in the program folder.
    std::string write_palette(const std::string &name, const std::array<rgba_palette, 256> &colours)
    {
        write_bytes(dir_.file(name), palette_rgb(colours.data()));
        return dir_.file(name);
    }

    const std::array<rgba_palette, 256> beside_ = spaced_palette();
    desktop_scope desk_;
    game_palette_scope palette_;
    temp_dir dir_;
    editor e_;

  private:
    int jpeg_quality_ = 0, rle_ = 0, gif_hack_ = 0;
};

TEST_F(shell_startup, a_file_hiding_the_status_bar_hides_it_and_leaves_the_rest_default)
{
    start("[ZARN]\nStatusbar=0\n");

    EXPECT_FALSE(desk_->statusbar_shown);
    EXPECT_TRUE(desk_->toolbar_shown);
    EXPECT_FALSE(desk_->checked.at(cmd::view_status_bar));
    EXPECT_TRUE(desk_->checked.at(cmd::view_tool_bar));
    EXPECT_FALSE(desk_->checked.at(cmd::view_alpha));
    settings expected;
    expected.statusbar = 0;
    EXPECT_EQ(as_ini(e_.config), as_ini(expected));
    EXPECT_EQ(desk_->status(), "Game palette: " + dir_.file("palette.lmp"));
    EXPECT_TRUE(desk_->boxes.empty());

    // Nothing was changed, so nothing is asked on the way out.
    EXPECT_TRUE(quit_application(e_));
    EXPECT_TRUE(desk_->questions().empty());
    EXPECT_EQ(desk_->quit_requests, 1);
    ini_text written(file_text(ini_path()));
    for (const std::string &key : all_keys())
        EXPECT_TRUE(written.value(settings_section, key)) << key;
    EXPECT_EQ(written.value(settings_section, "Statusbar"), "0");
    EXPECT_EQ(written.value(settings_section, "Toolbar"), "1");
    ini_text reread;
    EXPECT_EQ(as_ini(load_settings_file(ini_path(), reread)), as_ini(expected));
}

TEST_F(shell_startup, the_view_toggles_are_what_the_next_start_finds)
{
    start("");
    run_command(e_, cmd::view_tool_bar);
    EXPECT_FALSE(desk_->toolbar_shown);
    EXPECT_FALSE(desk_->checked.at(cmd::view_tool_bar));
    ASSERT_TRUE(quit_application(e_));

    ini_text written(file_text(ini_path()));
    EXPECT_EQ(written.value(settings_section, "Toolbar"), "0");
    EXPECT_EQ(written.value(settings_section, "Statusbar"), "1");
}

// The JPEG quality and the clear colour go to DevIL at start-up; the quality
// comes back from DevIL at the end.
TEST_F(shell_startup, jpeg_quality_and_clear_colour_reach_devil)
{
    start("[ZARN]\nJpegQuality=75\nClearColor=255\n");
    EXPECT_EQ(zarn_api.get_option(ZARN_OPTION_JPEG_QUALITY), 75);

    // Enlarging a canvas fills the new pixels with the clear colour:
    // 0x0000FF is red, with alpha 0.
    uint32_t image = make_image(1, 1, ZARN_PIXEL_RGBA, {9, 9, 9, 9});
    ASSERT_TRUE(zarn_api.enlarge_canvas(2, 1));
    std::vector<uint8_t> pixels = image_bytes();
    zarn_api.delete_image(image);
    ASSERT_EQ(pixels.size(), 8u);
    EXPECT_EQ(std::vector<uint8_t>(pixels.begin() + 4, pixels.end()),
              (std::vector<uint8_t>{255, 0, 0, 0}));

    ASSERT_TRUE(quit_application(e_));
    ini_text written(file_text(ini_path()));
    EXPECT_EQ(written.value(settings_section, "JpegQuality"), "75");
    EXPECT_EQ(written.value(settings_section, "ClearColor"), "255");
}

TEST_F(shell_startup, declining_the_question_on_exit_keeps_the_document_and_writes_nothing)
{
    const std::string before = "; the user's own\n[ZARN]\nStatusbar=1\n";
    start(before);
    add_indexed_group(&e_.document, "g", {{8, 4}});
    mark_modified(e_, true);

    EXPECT_FALSE(quit_application(e_));
    EXPECT_EQ(desk_->questions(), std::vector<std::string>{discard_question});
    EXPECT_EQ(desk_->quit_requests, 0);
    EXPECT_EQ(file_text(ini_path()), before);
    EXPECT_EQ(e_.document.group_count, 1);
    EXPECT_TRUE(e_.modified);
    EXPECT_TRUE(e_.undo_available);

    // Yes ends it.
    desk_->answers.push_back(true);
    EXPECT_TRUE(quit_application(e_));
    EXPECT_EQ(desk_->quit_requests, 1);
    EXPECT_NE(file_text(ini_path()), before);
}

TEST_F(shell_startup, with_home_an_empty_folder_the_settings_are_kept_in_its_config_folder)
{
    temp_dir home;
    env_scope home_variable("HOME", home.path().string());
    env_scope config_variable("XDG_CONFIG_HOME", std::nullopt);
    const std::string expected = home.file(".config/zarn/zarn.ini");
    start("");
    EXPECT_EQ(e_.settings_path, expected);
    run_command(e_, cmd::view_tool_bar);
    ASSERT_TRUE(quit_application(e_));

    ini_text written(file_text(expected));
    EXPECT_EQ(written.value(settings_section, "Toolbar"), "0");
    for (const std::string &key : all_keys())
        EXPECT_TRUE(written.value(settings_section, key)) << key;
    // The folder the editor made is the user's alone; nothing went beside
    // the executable.
    struct stat st {};
    ASSERT_EQ(::stat(home.file(".config/zarn").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_FALSE(std::filesystem::exists(beside_ini()));

    editor next;
    ASSERT_TRUE(start_up(next, dir_.path().string()));
    EXPECT_FALSE(next.toolbar_visible);
}

TEST_F(shell_startup, a_zarn_ini_beside_the_executable_wins_over_the_users_own)
{
    const std::string users = config_home() + "/zarn/zarn.ini";
    ASSERT_TRUE(make_private_folders(config_home() + "/zarn"));
    const std::string theirs = "[ZARN]\nToolbar=0\n";
    write_bytes(users, std::vector<uint8_t>(theirs.begin(), theirs.end()));

    start("[ZARN]\nStatusbar=0\n");
    EXPECT_EQ(e_.settings_path, beside_ini());
    EXPECT_TRUE(desk_->toolbar_shown);
    EXPECT_FALSE(desk_->statusbar_shown);
    run_command(e_, cmd::view_status_bar);
    ASSERT_TRUE(quit_application(e_));

    EXPECT_EQ(ini_text(file_text(beside_ini())).value(settings_section, "Statusbar"), "1");
    EXPECT_EQ(file_text(users), theirs);
}

std::array<rgba_palette, 256> reversed_palette()
{
    std::array<rgba_palette, 256> colours;
    for (int i = 0; i < 256; ++i)
        colours[i] = {uint8_t(255 - i), uint8_t(i), uint8_t(i / 3), 255};
    return colours;
}

// Entry i of the game palette, as red, green, blue.
std::array<uint8_t, 3> game_rgb(int i)
{
    return {game_palette()[i].red, game_palette()[i].green, game_palette()[i].blue};
}

TEST_F(shell_startup, without_a_palette_file_the_built_in_one_is_used_without_a_word)
{
    std::filesystem::remove(dir_.file("palette.lmp"));
    start("");
    EXPECT_TRUE(desk_->boxes.empty());
    EXPECT_EQ(desk_->status(), "Game palette: built-in (LibreQuake)");
    std::vector<uint8_t> librequake = read_bytes(*fixture("palette.lmp"));
    for (int i : {0, 15, 254})
        EXPECT_EQ(game_rgb(i), (std::array<uint8_t, 3>{librequake[3 * i], librequake[3 * i + 1],
                                                       librequake[3 * i + 2]}))
            << i;
}

TEST_F(shell_startup, the_game_palette_setting_comes_before_the_file_beside_the_executable)
{
    const std::string chosen = write_palette("chosen.lmp", reversed_palette());
    start("[ZARN]\nGamePalette=" + chosen + "\n");
    EXPECT_TRUE(desk_->boxes.empty());
    EXPECT_EQ(desk_->status(), "Game palette: " + chosen);
    EXPECT_EQ(game_rgb(0), (std::array<uint8_t, 3>{255, 0, 0}));
    EXPECT_EQ(e_.config.game_palette, chosen);

    // A setting whose file has gone leaves the search to the next place.
    std::filesystem::remove(chosen);
    editor again;
    ASSERT_TRUE(start_up(again, dir_.path().string()));
    window_ready(again, "");
    EXPECT_TRUE(desk_->boxes.empty());
    EXPECT_EQ(desk_->status(), "Game palette: " + dir_.file("palette.lmp"));
    EXPECT_EQ(again.config.game_palette, chosen);
}

TEST_F(shell_startup, a_palette_file_that_cannot_be_used_is_named_once)
{
    write_bytes(dir_.file("palette.lmp"), std::vector<uint8_t>(767, 1));
    start("");
    std::vector<std::string> warnings = desk_->warnings();
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find(dir_.file("palette.lmp")), std::string::npos) << warnings[0];
    EXPECT_NE(warnings[0].find("768 bytes"), std::string::npos) << warnings[0];
    EXPECT_EQ(desk_->status(), "Game palette: built-in (LibreQuake)");
}

TEST_F(shell_startup, file_game_palette_loads_the_chosen_file_and_keeps_it_for_the_next_start)
{
    start("");
    const std::string chosen = write_palette("chosen.lmp", reversed_palette());
    desk_->open_answers.push_back(chosen);
    run_command(e_, cmd::file_game_palette);
    EXPECT_EQ(desk_->open_dialogs, 1);
    EXPECT_EQ(desk_->last_filters, dialog_filters(FORMAT_LOAD_PALETTE));
    EXPECT_TRUE(desk_->boxes.empty());
    EXPECT_EQ(game_rgb(0), (std::array<uint8_t, 3>{255, 0, 0}));
    EXPECT_EQ(game_palette()[255].alpha, 0);
    EXPECT_EQ(desk_->status(), "Game palette: " + chosen);

    // One that cannot be used is named with the reason; nothing changes.
    write_bytes(dir_.file("bad.lmp"), std::vector<uint8_t>(5, 1));
    desk_->open_answers.push_back(dir_.file("bad.lmp"));
    run_command(e_, cmd::file_game_palette);
    std::vector<std::string> warnings = desk_->warnings();
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find(dir_.file("bad.lmp")), std::string::npos) << warnings[0];
    EXPECT_NE(warnings[0].find("768 bytes"), std::string::npos) << warnings[0];
    EXPECT_EQ(game_rgb(0), (std::array<uint8_t, 3>{255, 0, 0}));
    EXPECT_EQ(e_.config.game_palette, chosen);

    // Cancelled: nothing at all.
    run_command(e_, cmd::file_game_palette);
    EXPECT_EQ(desk_->open_dialogs, 3);
    EXPECT_EQ(e_.config.game_palette, chosen);

    ASSERT_TRUE(quit_application(e_));
    ini_text written(file_text(ini_path()));
    EXPECT_EQ(written.value(settings_section, "GamePalette"), chosen);

    editor next;
    ASSERT_TRUE(start_up(next, dir_.path().string()));
    window_ready(next, "");
    EXPECT_EQ(desk_->status(), "Game palette: " + chosen);
}

// Loading a palette while a file is read would change the colours under the
// worker's feet.
TEST_F(shell_startup, file_game_palette_waits_for_the_file_operation)
{
    start("");
    const command *c = find_command(cmd::file_game_palette);
    ASSERT_TRUE(c);
    EXPECT_TRUE(command_enabled(e_, *c));
    write_bytes(dir_.file("pic.lmp"), lump_file(2, 2, {1, 2, 3, 4}));
    start_open(e_, dir_.file("pic.lmp"));
    ASSERT_TRUE(e_.busy());
    EXPECT_FALSE(command_enabled(e_, *c));
    run_command(e_, cmd::file_game_palette);
    EXPECT_EQ(desk_->open_dialogs, 0);
    ASSERT_TRUE(desk_->wait_for_worker(e_));
    EXPECT_TRUE(command_enabled(e_, *c));
}

} // namespace
