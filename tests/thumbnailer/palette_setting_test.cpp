// Where zarn-thumbnailer looks for the editor's settings, and the one line
// of them it reads.
#include "thumbnailer/palette_setting.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace zarn::testing {
namespace {

using thumb::game_palette_value;

// The editor's order of choice, each step giving way to the next when its
// file cannot be used.
TEST(thumbnailer_settings, the_setting_then_the_program_folders_palette_then_the_built_in_one)
{
    temp_dir config, program, palettes;
    // setenv may invalidate the pointer getenv returned, so the text is copied into kept first.
    // Afterwards old serves only to tell whether the variable was set at all.
    const char *old = std::getenv("XDG_CONFIG_HOME");
    const std::string kept = old ? old : "";
    ::setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
    std::filesystem::create_directories(config.path() / "zarn");
    // 768 bytes are 256 entries of three; only each entry's first byte is set, so all entries are
    // the same red and looking at one, such as entry 7, tells which file was used.
    auto rgb_of = [](uint8_t red) {
        std::vector<uint8_t> rgb(768, 0);
        for (size_t i = 0; i < rgb.size(); i += 3)
            rgb[i] = red;
        return rgb;
    };
    auto set_palette = [&](const std::string &file) {
        const std::string text = "[ZARN]\nGamePalette=" + file + "\n";
        write_bytes((config.path() / "zarn" / "zarn.ini").string(), {text.begin(), text.end()});
    };
    write_bytes(palettes.file("chosen.lmp"), rgb_of(10));
    write_bytes(program.file("palette.lmp"), rgb_of(20));

    // The program folder's palette exists too, so red 10 (0x0A) rather than 20 (0x14) shows that
    // the setting wins.
    set_palette(palettes.file("chosen.lmp"));
    EXPECT_EQ(thumb::find_palette(program.path().string())[7], 0xFF0A0000u);
    set_palette(palettes.file("missing.lmp"));
    EXPECT_EQ(thumb::find_palette(program.path().string())[7], 0xFF140000u);
    // This file exists but holds 700 bytes instead of 768, so a wrong size has to give way just as
    // a missing file does.
    write_bytes(palettes.file("short.lmp"), std::vector<uint8_t>(700, 1));
    set_palette(palettes.file("short.lmp"));
    EXPECT_EQ(thumb::find_palette(program.path().string())[7], 0xFF140000u);
    // The setting still names the short file, so with this one gone only the built-in palette is
    // left.
    std::filesystem::remove(program.file("palette.lmp"));
    EXPECT_EQ(thumb::find_palette(program.path().string()), thumb::builtin_palette());
    // Entry 255 is the see-through colour whichever palette it is.
    EXPECT_EQ(thumb::builtin_palette()[255] >> 24, 0u);
    EXPECT_EQ(thumb::builtin_palette()[254] >> 24, 0xFFu);

    if (old)
        ::setenv("XDG_CONFIG_HOME", kept.c_str(), 1);
    else
        ::unsetenv("XDG_CONFIG_HOME");
}

TEST(thumbnailer_settings, only_the_zarn_sections_game_palette_line_is_read)
{
    // The rows fix these rules: section and key match in any letter case, blanks and a carriage
    // return around the value are dropped, commented lines are skipped, the first of two keys
    // wins, and a header without its closing bracket opens no section.
    struct {
        const char *ini;
        const char *value;
    } cases[] = {
        {"[ZARN]\nToolbar=1\nGamePalette=/q/id1/palette.lmp\n", "/q/id1/palette.lmp"},
        {"[zarn]\r\n  gamepalette = /with space/p.lmp  \r\n", "/with space/p.lmp"},
        {"[Other]\nGamePalette=/not/this\n[ZARN]\nToolbar=0\n", ""},
        {"[ZARN]\n; "
         "GamePalette=/comment\n#GamePalette=/too\nGamePalette=/first\nGamePalette=/second",
         "/first"},
        {"GamePalette=/before/any/section\n", ""},
        {"[ZARN\nGamePalette=/broken/header\n", ""},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(game_palette_value(c.ini), c.value) << c.ini;
}

} // namespace
} // namespace zarn::testing
