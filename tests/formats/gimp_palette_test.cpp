#include "formats/generic/gimp_palette.h"

#include "cli/run_cli.h"
#include "files/dispatch.h"
#include "formats/handler_failure.h"
#include "support/quake_builders.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

using namespace zarn::testing;

namespace {

std::vector<uint8_t> text_bytes(const std::string &text) { return {text.begin(), text.end()}; }

std::string file_text(const std::string &file)
{
    std::vector<uint8_t> bytes = read_bytes(file);
    return {bytes.begin(), bytes.end()};
}

size_t line_count(const std::string &text) { return std::count(text.begin(), text.end(), '\n'); }

TEST(gimp_palette, a_saved_palette_reads_back_with_a_header_gimp_knows)
{
    temp_dir dir;
    const std::array<rgba_palette, 256> colours = spaced_palette();
    const std::string file = dir.file("spaced ramp.gpl");
    ASSERT_EQ(format_save_palette(file.c_str(), colours.data(), 256), 1);
    const std::string text = file_text(file);
    EXPECT_EQ(text.rfind("GIMP Palette\nName: spaced ramp\nColumns: 16\n", 0), 0u) << text;
    EXPECT_EQ(line_count(text), 4u + 256u);
    EXPECT_NE(text.find("\n  0   0   0\tIndex 0\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\tIndex 255\n"), std::string::npos);

    rgba_palette read[256];
    std::memset(read, 0xA5, sizeof read);
    ASSERT_EQ(format_load_palette(file.c_str(), read), 256);
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(read[i].red, colours[i].red) << i;
        EXPECT_EQ(read[i].green, colours[i].green) << i;
        EXPECT_EQ(read[i].blue, colours[i].blue) << i;
        EXPECT_EQ(read[i].alpha, 255) << i; // a .gpl has no transparency
    }
}

TEST(gimp_palette, a_file_as_gimp_and_other_programs_write_it)
{
    const std::string text = "\xEF\xBB\xBFGIMP Palette\r\n"
                             "Name: Quake-ish browns\r\n"
                             "Columns: 8\r\n"
                             "#\r\n"
                             "# Made by hand, then by GIMP\r\n"
                             "  0   0   0\tBlack\r\n"
                             "\r\n"
                             "143  91  59\tBrown (dark)\r\n"
                             "  255 255 255 \r\n"
                             "#12 12 12 a commented-out colour\r\n"
                             "7 8 9 Untitled 2";
    rgba_palette read[256];
    std::memset(read, 0xA5, sizeof read);
    std::string reason;
    ASSERT_EQ(gimp_palette_parse(reinterpret_cast<const uint8_t *>(text.data()), text.size(), read,
                                 reason),
              4)
        << reason;
    const uint8_t expected[4][3] = {{0, 0, 0}, {143, 91, 59}, {255, 255, 255}, {7, 8, 9}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(read[i].red, expected[i][0]) << i;
        EXPECT_EQ(read[i].green, expected[i][1]) << i;
        EXPECT_EQ(read[i].blue, expected[i][2]) << i;
        EXPECT_EQ(read[i].alpha, 255) << i;
    }
    EXPECT_EQ(read[4].red, 0xA5); // nothing past the file's colours
}

TEST(gimp_palette, more_than_256_colours_give_the_first_256)
{
    std::string text = "GIMP Palette\nName: Named Colors\n";
    for (int i = 0; i < 600; ++i)
        text += std::to_string(i % 256) + " " + std::to_string(i / 256) + " 0 colour\n";
    // What lies past the 256th colour is not read at all.
    text += "damaged\n";
    rgba_palette read[256];
    std::string reason;
    ASSERT_EQ(gimp_palette_parse(reinterpret_cast<const uint8_t *>(text.data()), text.size(), read,
                                 reason),
              256);
    EXPECT_EQ(read[255].red, 255);
    EXPECT_EQ(read[255].green, 0);
}

TEST(gimp_palette, damaged_files_are_refused_with_the_line_and_the_palette_kept)
{
    const struct {
        const char *name;
        std::string text;
        const char *said;
    } cases[] = {
        {"empty", "", "it is empty"},
        {"no_header", "0 0 0 Black\n", "does not begin with \"GIMP Palette\""},
        {"jasc", "JASC-PAL\n0100\n1\n0 0 0\n", "does not begin with \"GIMP Palette\""},
        {"no_colours", "GIMP Palette\nName: x\n# none\n", "it holds no colour"},
        {"two_numbers", "GIMP Palette\n1 2 3\n4 5\n", "line 3 is not a colour"},
        {"too_bright", "GIMP Palette\n256 0 0\n", "line 2 is not a colour"},
        {"negative", "GIMP Palette\n-1 0 0\n", "line 2 is not a colour"},
        {"words", "GIMP Palette\nName: x\nred green blue\n", "line 3 is not a colour"},
        {"glued", "GIMP Palette\n12abc 0 0\n", "line 2 is not a colour"},
        {"huge_number", "GIMP Palette\n99999999999999999999 0 0\n", "line 2 is not a colour"},
    };
    temp_dir dir;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        rgba_palette read[256];
        std::memset(read, 0xA5, sizeof read);
        std::string reason;
        EXPECT_EQ(gimp_palette_parse(reinterpret_cast<const uint8_t *>(c.text.data()),
                                     c.text.size(), read, reason),
                  0);
        EXPECT_NE(reason.find(c.said), std::string::npos) << reason;
        EXPECT_EQ(read[0].red, 0xA5);
        // Through the handler the reason reaches the dispatch's report.
        const std::string file = dir.file(std::string(c.name) + ".gpl");
        write_bytes(file, text_bytes(c.text));
        zarn::take_failure();
        EXPECT_EQ(gimp_palette_load(file.c_str(), read), 0);
        const zarn::handler_failure noted = zarn::take_failure();
        EXPECT_EQ(noted.format, "GIMP Palette (*.gpl)");
        EXPECT_NE(noted.reason.find(c.said), std::string::npos) << noted.reason;
        EXPECT_EQ(read[0].red, 0xA5);
    }
}

TEST(gimp_palette, zarn_cli_converts_to_and_from_gpl)
{
    temp_dir dir;
    std::optional<std::string> lmp = fixture("palette.lmp");
    ASSERT_TRUE(lmp);
    const std::string gpl = dir.file("quake.gpl"), back = dir.file("palette.lmp");
    cli_result to = run_cli({"palette", *lmp, gpl});
    ASSERT_EQ(to.exit_code, 0) << to.err;
    EXPECT_EQ(file_text(gpl).rfind("GIMP Palette\nName: quake\nColumns: 16\n", 0), 0u);
    cli_result from = run_cli({"palette", gpl, back});
    ASSERT_EQ(from.exit_code, 0) << from.err;
    EXPECT_EQ(read_bytes(back), read_bytes(*lmp));

    const std::string damaged = dir.file("damaged.gpl");
    write_bytes(damaged, text_bytes("GIMP Palette\n1 2 x\n"));
    cli_result refused = run_cli({"palette", damaged, dir.file("out.pal")});
    EXPECT_NE(refused.exit_code, 0);
    EXPECT_NE(refused.err.find("line 2"), std::string::npos) << refused.err;
    EXPECT_FALSE(std::filesystem::exists(dir.file("out.pal")));
}

} // namespace
