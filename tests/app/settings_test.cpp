#include "app/settings.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace zarn;
using namespace zarn::testing;

namespace {

TEST(settings, a_file_with_only_the_status_bar_key_gives_defaults_for_the_rest)
{
    settings s = settings_from(ini_text("[ZARN]\nStatusbar=0\n"));
    EXPECT_EQ(s.statusbar, 0);
    EXPECT_EQ(s.toolbar, 1);
    EXPECT_EQ(s.gif_hack, 1);
    EXPECT_EQ(s.jpeg_quality, 99);
    EXPECT_EQ(s.rle_compress, 0);
    EXPECT_EQ(s.palette_global, 1);
    EXPECT_EQ(s.palette_maintain_index, 0);
    EXPECT_EQ(s.custom_colours[0], 0xFFFFFF);
    EXPECT_EQ(s.custom_colours[15], 0xFFFFFF);
    EXPECT_EQ(s.clear_colour, 0xFF00FF);
    EXPECT_EQ(s.transparency_grid, 1);
    EXPECT_EQ(s.pixel_grid, 1);
    EXPECT_EQ(s.fit_on_open, 1);
    EXPECT_EQ(s.onion_skin, 0);
    EXPECT_EQ(s.undo_levels, 100);
    EXPECT_EQ(s.undo_memory_mb, 512);
    EXPECT_EQ(s.palette_panel, 1);

    // On the way out all 33 keys are written, in their order.
    ini_text out("[ZARN]\nStatusbar=0\n");
    settings_into(s, out);
    EXPECT_EQ(out.text(),
              "[ZARN]\nStatusbar=0\nToolbar=1\nGifHack=1\nJpegQuality=99\nRleCompress=0\n"
              "PaletteGlobal=1\nPaletteMaintainIndex=0\nColor1=16777215\nColor2=16777215\n"
              "Color3=16777215\nColor4=16777215\nColor5=16777215\nColor6=16777215\n"
              "Color7=16777215\nColor8=16777215\nColor9=16777215\nColor10=16777215\n"
              "Color11=16777215\nColor12=16777215\nColor13=16777215\nColor14=16777215\n"
              "Color15=16777215\nColor16=16777215\nClearColor=16711935\nTransparencyGrid=1\n"
              "PixelGrid=1\nFitOnOpen=1\nOnionSkin=0\nFramesPanel=1\nBrowserPanel=1\n"
              "UndoLevels=100\nUndoMemoryMB=512\nPalettePanel=1\n");

    // The history's two keys are read like the others.
    settings read = settings_from(ini_text("[ZARN]\nUndoLevels=2\nundomemorymb=64\n"));
    EXPECT_EQ(read.undo_levels, 2);
    EXPECT_EQ(read.undo_memory_mb, 64);
    EXPECT_EQ(settings_from(ini_text("[ZARN]\nPalettePanel=0\n")).palette_panel, 0);
    // Without its key the palette panel follows the frame strip: an ini that
    // switches the panels it knows off gets the classic window.
    EXPECT_EQ(settings_from(ini_text("[ZARN]\nFramesPanel=0\nBrowserPanel=0\n")).palette_panel, 0);
    EXPECT_EQ(settings_from(ini_text("[ZARN]\nFramesPanel=0\nPalettePanel=1\n")).palette_panel, 1);
}

// Values are read from their leading digits, as INI readers do, without
// overflowing: digits past the range saturate rather than wrap into it.
TEST(settings, values_are_their_leading_digits_saturated)
{
    struct {
        const char *text;
        int32_t value;
    } cases[] = {
        {"75", 75},
        {"75 percent", 75},
        {"0x10", 0},
        {"-5", 0},
        {"", 0},
        {"abc", 0},
        {"2147483647", INT32_MAX},
        {"99999999999", INT32_MAX},
        {"4294967328", INT32_MAX},
    };
    for (const auto &c : cases)
        EXPECT_EQ(leading_digits_value(c.text), c.value) << c.text;
}

TEST(settings, names_match_without_case_and_everything_else_is_kept)
{
    const std::string original = "; written by hand\n"
                                 "[Other]\n"
                                 "Toolbar=0\n"
                                 "\n"
                                 "[zarn]\n"
                                 "TOOLBAR = 0\n"
                                 "; the user's note\n"
                                 "Unknown=keep me\n"
                                 "\n"
                                 "[Last]\n"
                                 "x=y\n";
    ini_text ini(original);
    settings s = settings_from(ini);
    EXPECT_EQ(s.toolbar, 0); // "[zarn]" and "TOOLBAR" match; "[Other]" does not count
    s.toolbar = 1;
    settings_into(s, ini);
    const std::string text = ini.text();
    // The key is replaced where it stands; new keys go at the end of the
    // section, before the blank line that separates it from the next one.
    EXPECT_NE(text.find("[Other]\nToolbar=0\n"), std::string::npos) << text;
    EXPECT_NE(text.find("[zarn]\nToolbar=1\n; the user's note\nUnknown=keep me\nStatusbar=1\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("FitOnOpen=1\nOnionSkin=0\nFramesPanel=1\nBrowserPanel=1\n"
                        "UndoLevels=100\nUndoMemoryMB=512\nPalettePanel=1\n\n[Last]\nx=y\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.rfind("; written by hand\n", 0), 0u);
}

// The dialogs' folders follow the game palette, each written once known.
TEST(settings, the_dialog_folders_come_after_the_game_palette_once_known)
{
    settings s;
    s.game_palette = "/q/palette.lmp";
    s.last_document_folder = "/maps/my textures";
    s.last_export_folder = "/tmp/out";
    ini_text out;
    settings_into(s, out);
    const std::string text = out.text();
    EXPECT_NE(text.find("PalettePanel=1\nGamePalette=/q/palette.lmp\n"
                        "LastDocumentFolder=/maps/my textures\nLastExportFolder=/tmp/out\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("LastPaletteFolder"), std::string::npos);

    // In a fresh file the three stand in their order; in one that has the
    // others, a key known later goes after them.
    s.last_palette_folder = "/pals";
    ini_text fresh;
    settings_into(s, fresh);
    EXPECT_NE(fresh.text().find("LastDocumentFolder=/maps/my textures\nLastPaletteFolder=/pals\n"
                                "LastExportFolder=/tmp/out\n"),
              std::string::npos)
        << fresh.text();
    settings_into(s, out);
    EXPECT_NE(out.text().find("LastExportFolder=/tmp/out\nLastPaletteFolder=/pals\n"),
              std::string::npos)
        << out.text();
    const settings back = settings_from(ini_text(out.text()));
    EXPECT_EQ(back.last_document_folder, "/maps/my textures");
    EXPECT_EQ(back.last_palette_folder, "/pals");
    EXPECT_EQ(back.last_export_folder, "/tmp/out");
    EXPECT_EQ(settings_from(ini_text("[ZARN]\n")).last_document_folder, "");
}

// GamePalette is a path, blanks inside it and all; a user who never chose
// one gets no empty key, and one the file has is kept up to date.
TEST(settings, the_game_palette_is_a_path_written_once_chosen)
{
    EXPECT_EQ(settings_from(ini_text("[ZARN]\nToolbar=0\n")).game_palette, "");
    ini_text none("[ZARN]\nToolbar=0\n");
    settings_into(settings_from(none), none);
    EXPECT_FALSE(none.value(settings_section, "GamePalette"));

    ini_text ini("[ZARN]\ngamepalette = /games/My Quake/palette.lmp \nUnknown=kept\n");
    settings s = settings_from(ini);
    EXPECT_EQ(s.game_palette, "/games/My Quake/palette.lmp");
    s.game_palette = "/other/palette.lmp";
    settings_into(s, ini);
    EXPECT_EQ(ini.value(settings_section, "GamePalette"), "/other/palette.lmp");
    EXPECT_EQ(ini.value(settings_section, "Unknown"), "kept");
    EXPECT_EQ(settings_from(ini).game_palette, "/other/palette.lmp");
}

// GameFolder follows GamePalette, and like it is written only once chosen.
TEST(settings, the_game_folder_is_written_once_chosen_after_the_game_palette)
{
    ini_text none("[ZARN]\nToolbar=0\n");
    settings_into(settings_from(none), none);
    EXPECT_FALSE(none.value(settings_section, "GameFolder"));

    settings s = settings_from(none);
    s.game_palette = "/games/palette.lmp";
    s.game_folder = "/games/Quake";
    ini_text ini;
    settings_into(s, ini);
    const std::string text = ini.text();
    EXPECT_LT(text.find("PalettePanel="), text.find("GamePalette=/games/palette.lmp"));
    EXPECT_LT(text.find("GamePalette="), text.find("GameFolder=/games/Quake"));
    EXPECT_EQ(settings_from(ini_text(text)).game_folder, "/games/Quake");
}

TEST(settings, are_read_and_written_back_through_the_file)
{
    temp_dir dir;
    const std::string path = dir.file("zarn.ini");
    ini_text kept;
    settings s = load_settings_file(path, kept); // no file: defaults
    EXPECT_EQ(s.jpeg_quality, 99);
    write_bytes(path, std::vector<uint8_t>{'[', 'Z', 'A', 'R', 'N', ']', '\r', '\n',
                                           'J', 'p', 'e', 'g', 'Q', 'u', 'a',  'l',
                                           'i', 't', 'y', '=', '7', '5', '\r', '\n'});
    s = load_settings_file(path, kept);
    EXPECT_EQ(s.jpeg_quality, 75);
    ASSERT_TRUE(save_settings_file(path, s, kept));
    ini_text back;
    EXPECT_EQ(load_settings_file(path, back).jpeg_quality, 75);
    EXPECT_EQ(list_dir(dir.path()), std::vector<std::string>{"zarn.ini"}); // no temporary file left
}

} // namespace
