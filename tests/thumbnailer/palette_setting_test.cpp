// Where zarn-thumbnailer looks for the editor's settings, and the one line
// of them it reads.
#include "thumbnailer/palette_setting.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace zarn::testing {
namespace {

using thumb::game_palette_value;
using thumb::settings_file;

TEST(thumbnailer_settings, a_writable_ini_beside_the_program_wins_else_the_config_folder)
{
    temp_dir program;
    EXPECT_EQ(settings_file(program.path().string(), "/cfg", "/home/u"), "/cfg/zarn/zarn.ini");
    EXPECT_EQ(settings_file(program.path().string(), nullptr, "/home/u"),
              "/home/u/.config/zarn/zarn.ini");
    // The base directory specification ignores a relative value.
    EXPECT_EQ(settings_file("", "relative", "/home/u"), "/home/u/.config/zarn/zarn.ini");
    EXPECT_EQ(settings_file("", "", nullptr), "");

    write_bytes(program.file("zarn.ini"), {});
    EXPECT_EQ(settings_file(program.path().string(), "/cfg", "/home/u"), program.file("zarn.ini"));
    // Read-only (an installed copy's folder): not the portable layout. Root
    // may write anything, so the check is only meaningful for others.
    ::chmod(program.file("zarn.ini").c_str(), 0444);
    if (::geteuid() != 0) {
        EXPECT_EQ(settings_file(program.path().string(), "/cfg", "/home/u"), "/cfg/zarn/zarn.ini");
    }
}

TEST(thumbnailer_settings, only_the_zarn_sections_game_palette_line_is_read)
{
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
