// The editor and archives: a document opened from inside a PAK or PK3 (by
// name, or through the Open dialog and the archive browser) is read-only
// there, and the Game Folder setting takes the game palette from the game's
// own PAKs.
#include "app/command_ids.h"
#include "app/command_table.h"
#include "app/file_operations.h"
#include "app/startup.h"
#include "files/game_palette_file.h"
#include "formats/quake/game_palette.h"
#include "support/archive_builders.h"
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

namespace fs = std::filesystem;

// Each test gets its own directory holding one small PAK with a sprite and a palette, and an
// editor driven by queued dialog answers. `pak` and `sprite` are built from members above them, so
// `dir` has to be declared before `pak`, and `pak` before `sprite`.
class shell_archive : public ::testing::Test {
  protected:
    void SetUp() override
    {
        e.program_dir = dir.path().string();
        write_bytes(pak, build_pak({{"progs/s_explod.spr", fixture_bytes("s_explod.spr")},
                                    {"gfx/palette.lmp", fixture_bytes("palette.lmp")}}));
    }
    // A fatal assertion leaves only the function it stands in, so a failure here is recorded but
    // the calling test carries on with its next line.
    void wait() { ASSERT_TRUE(desk->wait_for_worker(e)); }

    desktop_scope desk;
    game_palette_scope palette;
    temp_dir dir;
    editor e;
    const std::string pak = dir.file("pak0.pak");
    // An entry is named by the archive's path, a slash and its name inside, as if the archive were
    // a folder.
    const std::string sprite = pak + "/progs/s_explod.spr";
};

TEST_F(shell_archive, the_open_dialog_browses_into_an_archive_and_opens_the_entry_chosen)
{
    // Both answers are queued before the command runs: the first is the file dialog's, the second
    // the archive browser's.
    desk->open_answers.push_back(pak);
    desk->archive_answers.push_back("progs/s_explod.spr");
    ASSERT_TRUE(open_document(e));
    wait();
    ASSERT_EQ(desk->archive_browsers.size(), 1u);
    EXPECT_EQ(desk->archive_browsers[0].first, pak);
    // The browser is offered the entries in the order they were packed, each with its size; 768 is
    // 256 colours of three bytes.
    EXPECT_EQ(
        desk->archive_browsers[0].second,
        (std::vector<archive_item>{{"progs/s_explod.spr", fixture_bytes("s_explod.spr").size()},
                                   {"gfx/palette.lmp", 768}}));
    EXPECT_EQ(e.doc_file_name, sprite);
    EXPECT_GT(e.document.group_count, 0);
    // The dialog offers archives beside the pictures.
    ASSERT_FALSE(desk->last_filters.empty());
    EXPECT_NE(desk->last_filters.front().patterns.find("*.pak;*.pk3;"), std::string::npos);

    // A cancelled browser opens nothing.
    desk->open_answers.push_back(pak);
    // Only the file dialog has an answer queued this time, so the browser returns no entry. The
    // call fails before any worker starts, and the sprite opened above stays the current document.
    EXPECT_FALSE(open_document(e));
    EXPECT_FALSE(e.busy());
    EXPECT_EQ(e.doc_file_name, sprite);
}

TEST_F(shell_archive, an_archive_dropped_on_the_window_opens_its_browser)
{
    desk->archive_answers.push_back("progs/s_explod.spr");
    // No file dialog answer is needed, since the dropped path takes its place; only the browser's
    // choice is queued.
    drop_files(e, {pak});
    wait();
    ASSERT_EQ(desk->archive_browsers.size(), 1u);
    EXPECT_EQ(e.doc_file_name, sprite);
}

TEST_F(shell_archive, a_damaged_archive_is_named_and_no_browser_opens)
{
    std::vector<uint8_t> bytes = read_bytes(pak);
    // Spoils the first byte of the signature and leaves the rest intact, so the refusal can only
    // come from the check of the beginning.
    bytes[0] = 'X';
    write_bytes(pak, bytes);
    desk->open_answers.push_back(pak);
    EXPECT_FALSE(open_document(e));
    EXPECT_TRUE(desk->archive_browsers.empty());
    EXPECT_EQ(desk->warnings(), (std::vector<std::string>{
                                    "Unable to read " + pak +
                                    ": it is not a PAK archive (it does not begin with PACK)"}));
}

TEST_F(shell_archive, save_of_a_document_from_an_archive_asks_for_a_name_outside_it)
{
    window_ready(e, sprite); // as from the command line
    wait();
    ASSERT_EQ(e.doc_file_name, sprite);
    // Taken before either save, to show at the end that neither the refused one nor the successful
    // one altered the archive.
    const std::vector<uint8_t> before = read_bytes(pak);

    // Save asks, as Save As would; a name inside the archive is refused.
    desk->save_answers.push_back(pak + "/progs/copy.spr");
    // The refusal comes after the dialog but before a worker starts, so there is nothing to wait
    // for and the document keeps its name.
    EXPECT_FALSE(save_document(e, false));
    EXPECT_EQ(desk->save_dialogs, 1);
    EXPECT_FALSE(e.busy());
    EXPECT_EQ(desk->warnings().back(),
              "Unable to save " + pak + "/progs/copy.spr: it lies inside the archive " + pak +
                  ", which Zarn does not write into; choose a name outside it");
    EXPECT_EQ(e.doc_file_name, sprite);

    const std::string outside = dir.file("s_explod.spr");
    desk->save_answers.push_back(outside);
    // Passing false asks for a plain save, yet the dialog appears again, because the document's
    // name still lies inside the archive.
    ASSERT_TRUE(save_document(e, false));
    wait();
    // Counts both dialogs, the refused one included.
    EXPECT_EQ(desk->save_dialogs, 2);
    EXPECT_EQ(e.doc_file_name, outside);
    // An unedited sprite is written back byte for byte.
    EXPECT_EQ(read_bytes(outside), fixture_bytes("s_explod.spr"));
    EXPECT_EQ(read_bytes(pak), before);
}

// A palette whose every colour says which it is.
std::vector<uint8_t> marked_palette(uint8_t mark)
{
    std::vector<uint8_t> rgb(768);
    // The cast wraps modulo 256: with mark 2, byte 0 is 2, byte 1 is 9 and byte 37 is 261 - 256 =
    // 5. Palettes with different small marks therefore differ in every byte.
    for (size_t i = 0; i < rgb.size(); ++i)
        rgb[i] = static_cast<uint8_t>(i * 7 + mark);
    return rgb;
}

// Compares all 256 colours of the palette in force with the marked one, so a test can tell by its
// mark which file was loaded.
bool game_palette_is(uint8_t mark)
{
    const std::vector<uint8_t> rgb = marked_palette(mark);
    const rgba_palette *p = game_palette();
    for (int i = 0; i < 256; ++i)
        if (p[i].red != rgb[3 * i] || p[i].green != rgb[3 * i + 1] || p[i].blue != rgb[3 * i + 2])
            return false;
    return true;
}

TEST_F(shell_archive, the_game_folder_gives_the_palette_of_its_last_pak_below_a_chosen_file)
{
    const fs::path quake = dir.path() / "quake";
    fs::create_directories(quake / "id1" / "gfx");
    write_bytes((quake / "id1/pak0.pak").string(),
                build_pak({{"gfx/palette.lmp", marked_palette(1)}}));
    write_bytes((quake / "id1/pak1.pak").string(),
                build_pak({{"gfx/palette.lmp", marked_palette(2)}}));
    // The same folder now has three candidates, each with its own mark: pak0 has 1, pak1 has 2 and
    // the loose file has 3.
    write_bytes((quake / "id1/gfx/palette.lmp").string(), marked_palette(3));

    desk->folder_answers.push_back(quake.string());
    run_command(e, cmd::file_game_folder);
    EXPECT_EQ(e.config.game_folder, quake.string());
    // Mark 2 shows that the higher numbered PAK wins over pak0 and also over the loose file.
    EXPECT_TRUE(game_palette_is(2));
    EXPECT_EQ(game_palette_origin(), (quake / "id1/pak1.pak/gfx/palette.lmp").string());
    EXPECT_TRUE(desk->warnings().empty());

    // A mod folder: its own loose palette first, then the game's beside it.
    const fs::path mod = quake / "mymod";
    fs::create_directories(mod / "gfx");
    // The mod's own palette does not exist yet; the game's loose file closes the list, behind its
    // PAKs.
    EXPECT_EQ(game_folder_palettes(mod.string()).back(), (quake / "id1/gfx/palette.lmp").string());
    write_bytes((mod / "gfx/palette.lmp").string(), marked_palette(4));
    desk->folder_answers.push_back(mod.string());
    run_command(e, cmd::file_game_folder);
    EXPECT_TRUE(game_palette_is(4));

    // A palette file the user chose comes first, as at start-up.
    const std::string chosen = dir.file("chosen.lmp");
    write_bytes(chosen, marked_palette(5));
    e.config.game_palette = chosen;
    desk->folder_answers.push_back(quake.string());
    run_command(e, cmd::file_game_folder);
    // The folder is stored even though the palette does not change, because the chosen file with
    // mark 5 outranks it.
    EXPECT_EQ(e.config.game_folder, quake.string());
    EXPECT_TRUE(game_palette_is(5));
    e.config.game_palette.clear();
    // With the chosen file cleared, the search is run again by hand and falls back to the stored
    // folder, giving mark 2.
    find_game_palette(game_palette_candidates(e.config, e.program_dir));
    EXPECT_TRUE(game_palette_is(2));

    // A folder with no palette in it is refused and changes nothing.
    desk->folder_answers.push_back(dir.file("empty"));
    // The folder does exist when the command runs, so it is refused for lacking a palette and not
    // for being missing.
    fs::create_directory(dir.path() / "empty");
    run_command(e, cmd::file_game_folder);
    EXPECT_EQ(e.config.game_folder, quake.string());
    EXPECT_TRUE(game_palette_is(2));
    // Exactly one warning in the whole test: the earlier folder choices, the outranked one
    // included, raised none.
    ASSERT_EQ(desk->warnings().size(), 1u);
    EXPECT_NE(desk->warnings()[0].find(dir.file("empty") + " is no game folder"),
              std::string::npos);
}

} // namespace
