// The file dialogs as the commands open them: the order of the type list,
// and the folder each kind of dialog starts in.
#include "app/command_ids.h"
#include "app/command_table.h"
#include "app/file_dialogs.h"
#include "app/file_operations.h"
#include "files/dispatch.h"
#include "files/plugin_folder.h"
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

std::vector<std::string> descriptions(const std::vector<file_filter> &filters)
{
    std::vector<std::string> names;
    for (const file_filter &f : filters)
        names.push_back(f.description);
    return names;
}

// Where `description` stands in the list; -1 when it is not there.
int place(const std::vector<file_filter> &filters, const std::string &description)
{
    for (size_t i = 0; i < filters.size(); ++i)
        if (filters[i].description == description)
            return static_cast<int>(i);
    return -1;
}

TEST(file_dialog_filters, all_pictures_first_then_the_quake_formats_and_all_files_last)
{
    ASSERT_EQ(plugins().plugin_count, 0);
    struct {
        int kind;
        const char *all;
        std::vector<std::string> quake;
    } cases[] = {
        {FORMAT_LOAD,
         "All pictures",
         {"Darkplaces Sprite (*.spr32)", "Quake Sprite (*.spr)", "Quake WAD2 (*.wad)",
          "Quake Lmp (*.lmp)", "Quake Mip (*.mip)"}},
        {FORMAT_SAVE,
         "All pictures",
         {"Darkplaces Sprite (*.spr32)", "Quake Sprite (*.spr)", "Quake WAD2 (*.wad)",
          "Quake Lmp (*.lmp)", "Quake Mip (*.mip)"}},
        {FORMAT_LOAD_PALETTE, "All palettes", {"Quake Palette (palette.lmp)"}},
        {FORMAT_SAVE_PALETTE, "All palettes", {"Quake Palette (palette.lmp)"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.kind);
        const std::vector<file_filter> filters = dialog_filters(c.kind);
        ASSERT_GE(filters.size(), c.quake.size() + 3);
        EXPECT_EQ(filters.front().description, c.all);
        const std::vector<std::string> names = descriptions(filters);
        EXPECT_EQ(std::vector<std::string>(names.begin() + 1, names.begin() + 1 + c.quake.size()),
                  c.quake);
        EXPECT_EQ(filters.back(), (file_filter{"All Files(*.*)", "*"}));
        // The first entry opens everything the others do.
        for (size_t i = 1; i + 1 < filters.size(); ++i)
            EXPECT_NE(filters.front().patterns.find(filters[i].patterns + ";"), std::string::npos)
                << filters[i].patterns;
    }
    EXPECT_GE(place(dialog_filters(FORMAT_LOAD_PALETTE), "GIMP Palette (*.gpl)"), 2);
}

TEST(file_dialog_filters, half_lifes_types_come_between_the_quake_and_the_common_formats)
{
    program_folder folder;
    folder.add(std::string(ZARN_PLUGIN_BUILD_DIR) + "/halflife.so", "halflife.so");
    loaded_plugins loaded(folder.dir());
    ASSERT_EQ(loaded->plugin_count, 1);
    for (int kind : {FORMAT_LOAD, FORMAT_SAVE}) {
        SCOPED_TRACE(kind);
        const std::vector<file_filter> filters = dialog_filters(kind);
        const int last_quake = place(filters, "Quake Mip (*.mip)");
        const int half_life = place(filters, "Half-Life WAD3 (*.wad)");
        const int first_common = place(filters, "Windows or OS/2 Bitmap (*.bmp)");
        ASSERT_GT(last_quake, 0);
        EXPECT_EQ(half_life, last_quake + 1);
        EXPECT_GT(first_common, half_life);
        EXPECT_EQ(place(filters, "Half-Life Sprite (*.spr)"), first_common - 1);
        EXPECT_EQ(filters.front().description, "All pictures");
        EXPECT_NE(filters.front().patterns.find("*.wad3;"), std::string::npos);
    }
}

class shell_file_dialogs : public ::testing::Test {
  protected:
    void SetUp() override
    {
        e.program_dir = dir.path().string();
        for (const char *sub : {"docs", "palettes", "out"})
            std::filesystem::create_directory(dir.path() / sub);
        sprite_desc desc;
        desc.entries.push_back(single_entry(sprite_frame(8, 4)));
        write_bytes(dir.file("docs/a.spr"), build_sprite(desc));
        std::optional<std::string> lmp = fixture("palette.lmp");
        ASSERT_TRUE(lmp);
        std::filesystem::copy_file(*lmp, dir.file("palettes/palette.lmp"));
    }

    void open_from_dialog(const std::string &file)
    {
        desk->open_answers.push_back(file);
        run_command(e, cmd::file_open);
        ASSERT_TRUE(desk->wait_for_worker(e));
    }

    desktop_scope desk;
    game_palette_scope palette;
    temp_dir dir;
    editor e;
};

TEST_F(shell_file_dialogs, each_kind_starts_where_its_last_dialog_ended)
{
    // Nothing remembered: the desktop chooses.
    open_from_dialog(dir.file("docs/a.spr"));
    EXPECT_EQ(desk->last_dialog_folder, "");
    EXPECT_EQ(e.config.last_document_folder, dir.file("docs"));

    desk->open_answers.push_back(dir.file("palettes/palette.lmp"));
    run_command(e, cmd::file_game_palette);
    EXPECT_EQ(desk->last_dialog_folder, "");
    EXPECT_EQ(e.config.last_palette_folder, dir.file("palettes"));

    desk->save_answers.push_back(dir.file("out/frame.spr"));
    run_command(e, cmd::frame_export);
    EXPECT_EQ(desk->save_dialogs, 1);
    EXPECT_EQ(desk->last_dialog_folder, "");
    EXPECT_TRUE(std::filesystem::exists(dir.file("out/frame.spr")));
    EXPECT_EQ(e.config.last_export_folder, dir.file("out"));

    // Each dialog again, each in its own folder; cancelled, nothing moves.
    enum { open, save, several };
    const struct {
        int command;
        const char *folder;
        int dialog;
    } again[] = {
        {cmd::file_open, "docs", open},
        {cmd::file_game_palette, "palettes", open},
        {cmd::frame_export, "out", save},
        {cmd::file_save_as, "docs", save},
        {cmd::frame_import_append, "docs", several}, // no answer: cancelled
    };
    for (const auto &c : again) {
        SCOPED_TRACE(c.command);
        if (c.dialog == save)
            desk->save_answers.push_back(std::nullopt);
        else if (c.dialog == open)
            desk->open_answers.push_back(std::nullopt);
        desk->last_dialog_folder.clear();
        run_command(e, c.command);
        EXPECT_EQ(desk->last_dialog_folder, dir.file(c.folder));
    }
    EXPECT_EQ(e.config.last_document_folder, dir.file("docs"));
    EXPECT_EQ(e.config.last_palette_folder, dir.file("palettes"));
    EXPECT_EQ(e.config.last_export_folder, dir.file("out"));
}

TEST_F(shell_file_dialogs, a_folder_that_is_gone_is_not_offered)
{
    e.config.last_document_folder = dir.file("gone");
    e.config.last_palette_folder = dir.file("docs/a.spr"); // a file, not a folder
    desk->open_answers.push_back(std::nullopt);
    run_command(e, cmd::file_open);
    EXPECT_EQ(desk->open_dialogs, 1);
    EXPECT_EQ(desk->last_dialog_folder, "");
    EXPECT_EQ(dialog_start_folder(e.config, folder_kind::palettes), "");
    // Kept as it was: the folder may come back (a drive plugged in again).
    EXPECT_EQ(e.config.last_document_folder, dir.file("gone"));
}

TEST(file_dialog_folders, the_folder_of_the_chosen_file_is_kept_one_line_only)
{
    settings s;
    remember_dialog_folder(s, folder_kind::exports, "/data/out/x.png");
    EXPECT_EQ(s.last_export_folder, "/data/out");
    remember_dialog_folder(s, folder_kind::exports, "/x.png");
    EXPECT_EQ(s.last_export_folder, "/");
    remember_dialog_folder(s, folder_kind::exports, "relative.png");
    EXPECT_EQ(s.last_export_folder, "/");
    remember_dialog_folder(s, folder_kind::exports, "/two\nlines/x.png");
    EXPECT_EQ(s.last_export_folder, "/");
    EXPECT_EQ(s.last_document_folder, "");
    EXPECT_EQ(s.last_palette_folder, "");
}

} // namespace
