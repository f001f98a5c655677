#include "app/command_ids.h"
#include "app/command_table.h"
#include "app/document_state.h"
#include "app/startup.h"
#include "app/window_commands.h"
#include "formats/generic/generic_image.h"
#include "formats/quake/game_palette.h"
#include "imaging/host_api.h"
#include "support/images.h"
#include "support/quake_builders.h"
#include "support/scripted_desktop.h"
#include "support/sprite_builder.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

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
        // A palette.lmp of its own, so the start-up finds one and says nothing.
        std::array<rgba_palette, 256> colours = spaced_palette();
        write_bytes(dir_.file("palette.lmp"), palette_rgb(colours.data()));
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
            write_bytes(ini_path(), std::vector<uint8_t>(ini.begin(), ini.end()));
        ASSERT_TRUE(start_up(e_, dir_.path().string()));
        window_ready(e_, "");
    }
    std::string ini_path() const { return dir_.file("zarn.ini"); }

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
    EXPECT_EQ(desk_->status(), "Ready.");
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

} // namespace
