// zarn-cli on PAK and PK3 archives: list, and every reading command given
// ARCHIVE/NAME, against the same files read from disk.
#include "cli/run_cli.h"
#include "support/archive_builders.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace zarn::testing;

namespace {

const std::string fixtures = ZARN_FIXTURES_DIR;

class cli_archive : public ::testing::Test {
  protected:
    void SetUp() override
    {
        files = {{"progs/s_explod.spr", fixture_bytes("s_explod.spr")},
                 {"gfx/palette.lmp", fixture_bytes("palette.lmp")},
                 {"gfx/qplaque.lmp", fixture_bytes("qplaque.lmp")}};
        write_bytes(pak, build_pak(files));
        write_pk3(pk3, files);
    }

    temp_dir dir;
    archive_files files;
    const std::string pak = dir.file("pak0.pak");
    const std::string pk3 = dir.file("mod.pk3");
};

TEST_F(cli_archive, list_prints_each_entry_with_its_size)
{
    for (const std::string &archive : {pak, pk3}) {
        cli_result r = run_cli({"list", archive});
        ASSERT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(r.out, "progs/s_explod.spr\t" + std::to_string(files[0].second.size()) +
                             "\ngfx/palette.lmp\t768\ngfx/qplaque.lmp\t" +
                             std::to_string(files[2].second.size()) + "\n");
        cli_result folder = run_cli({"list", "--json", archive + "/gfx"});
        ASSERT_EQ(folder.exit_code, 0) << folder.err;
        EXPECT_EQ(folder.out, "[{\"name\":\"gfx/palette.lmp\",\"size\":768},{\"name\":\"gfx/"
                              "qplaque.lmp\",\"size\":" +
                                  std::to_string(files[2].second.size()) + "}]\n");
    }
    cli_result none = run_cli({"list", pak + "/maps"});
    EXPECT_EQ(none.exit_code, 1);
    EXPECT_NE(none.err.find("holds no folder maps"), std::string::npos) << none.err;
}

TEST_F(cli_archive, info_palette_and_convert_read_entries_as_they_read_files)
{
    const cli_result on_disk = run_cli({"info", fixtures + "/s_explod.spr"});
    ASSERT_EQ(on_disk.exit_code, 0);
    run_cli({"palette", fixtures + "/palette.lmp", dir.file("disk.pal")});
    run_cli({"convert", fixtures + "/qplaque.lmp", dir.file("disk.png")});
    for (const std::string &archive : {pak, pk3}) {
        cli_result info = run_cli({"info", archive + "/progs/s_explod.spr"});
        ASSERT_EQ(info.exit_code, 0) << info.err;
        EXPECT_EQ(info.out, on_disk.out);

        cli_result palette = run_cli({"palette", archive + "/gfx/palette.lmp", dir.file("x.pal")});
        ASSERT_EQ(palette.exit_code, 0) << palette.err;
        EXPECT_EQ(read_bytes(dir.file("x.pal")), read_bytes(dir.file("disk.pal")));

        cli_result convert = run_cli({"--palette", archive + "/gfx/palette.lmp", "convert",
                                      archive + "/gfx/qplaque.lmp", dir.file("x.png")});
        ASSERT_EQ(convert.exit_code, 0) << convert.err;
        EXPECT_EQ(read_bytes(dir.file("x.png")), read_bytes(dir.file("disk.png")));

        const std::string out = dir.file("frames");
        std::filesystem::remove_all(out);
        cli_result extract = run_cli({"extract", archive + "/progs/s_explod.spr", out});
        ASSERT_EQ(extract.exit_code, 0) << extract.err;
        EXPECT_TRUE(std::filesystem::exists(out + "/zarn.json"));
    }
}

TEST_F(cli_archive, a_damaged_archive_a_missing_entry_and_a_write_inside_get_clear_messages)
{
    std::vector<uint8_t> damaged = build_pak(files);
    put_i32(damaged, pak_entry_at(damaged, 0) + 60, 0x7FFFFFF0);
    const std::string bad = dir.file("pak1.pak");
    write_bytes(bad, damaged);
    struct failing {
        std::vector<std::string> args;
        std::string said;
    };
    const failing cases[] = {
        {{"list", bad},
         "Unable to read " + bad +
             ": the PAK archive is damaged: entry 1 (progs/s_explod.spr) lies past the end of "
             "the file"},
        {{"info", bad + "/gfx/palette.lmp"},
         "Unable to read " + bad +
             "/gfx/palette.lmp: the PAK "
             "archive is damaged: entry 1"},
        {{"info", pak + "/progs/missing.spr"},
         "Unable to read " + pak + "/progs/missing.spr: " + pak + " holds no progs/missing.spr"},
        {{"--palette", bad + "/gfx/palette.lmp", "info", fixtures + "/s_explod.spr"},
         "Unable to load the game palette " + bad + "/gfx/palette.lmp (the PAK archive is damaged"},
        {{"convert", fixtures + "/qplaque.lmp", pak + "/gfx/new.png"},
         "Unable to save " + pak + "/gfx/new.png: it lies inside the archive " + pak +
             ", which Zarn does not write into"},
        {{"palette", fixtures + "/palette.lmp", pak + "/gfx/new.pal"},
         "Unable to save " + pak + "/gfx/new.pal: it lies inside the archive"},
        {{"list", fixtures + "/palette.lmp"},
         "Unable to read " + fixtures + "/palette.lmp: it is not a PAK archive"},
    };
    for (const failing &c : cases) {
        cli_result r = run_cli_bounded(60, c.args);
        EXPECT_EQ(r.exit_code, 1) << c.args[0] << " " << c.args[1];
        EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
    }
    EXPECT_EQ(read_bytes(pak), build_pak(files)); // nothing written into it
}

} // namespace
