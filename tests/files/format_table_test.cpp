#include "files/format_table.h"

#include "formats/generic/generic_image.h"
#include "formats/generic/gimp_palette.h"
#include "formats/generic/palette_files.h"
#include "formats/quake/quake_handlers.h"
#include "formats/sprite/sprite_handlers.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

std::set<int> rows_where(bool (*has)(const format_entry &))
{
    std::set<int> rows;
    for (int i = 0; i < format_table_rows; ++i)
        if (has(format_table[i]))
            rows.insert(i);
    return rows;
}

std::set<int> span(int first, int last)
{
    std::set<int> rows;
    for (int i = first; i <= last; ++i)
        rows.insert(i);
    return rows;
}

TEST(format_table, has_42_rows_and_a_null_row_after_them)
{
    for (int i = 0; i < format_table_rows; ++i) {
        EXPECT_NE(format_table[i].description, nullptr) << i;
        EXPECT_NE(format_table[i].pattern, nullptr) << i;
    }
    const format_entry &end = format_table[format_table_rows];
    EXPECT_EQ(end.description, nullptr);
    EXPECT_EQ(end.pattern, nullptr);
    EXPECT_EQ(end.load, nullptr);
    EXPECT_EQ(end.save, nullptr);
    EXPECT_EQ(end.load_palette, nullptr);
    EXPECT_EQ(end.save_palette, nullptr);
}

TEST(format_table, every_description_names_its_pattern_and_no_pattern_repeats)
{
    std::set<std::string> patterns;
    for (int i = 0; i < format_table_rows; ++i) {
        const std::string description = format_table[i].description;
        const std::string pattern = format_table[i].pattern;
        EXPECT_TRUE(description.ends_with(" (" + pattern + ")")) << i << ": " << description;
        EXPECT_TRUE(patterns.insert(pattern).second) << pattern;
        if (i != 5) {
            EXPECT_EQ(pattern.rfind("*.", 0), 0u) << pattern;
        }
    }
    // The texts users know, misspellings and all.
    EXPECT_STREQ(format_table[11].description, "Device Independant Bitmap (*.dib)");
    EXPECT_STREQ(format_table[28].description, "Phostoshop Document (*.psd)");
    EXPECT_STREQ(format_table[5].pattern, "palette.lmp");
}

TEST(format_table, the_quake_formats_come_first_with_their_own_handlers)
{
    const struct {
        zarn_load_fn load;
        zarn_save_fn save;
    } quake[] = {{spr32_load, spr32_save},
                 {spr_load, spr_save},
                 {wad_load, wad_save},
                 {lmp_load, lmp_save},
                 {mip_load, mip_save}};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(format_table[i].load, quake[i].load) << i;
        EXPECT_EQ(format_table[i].save, quake[i].save) << i;
        EXPECT_EQ(format_table[i].load_palette, nullptr) << i;
        EXPECT_EQ(format_table[i].save_palette, nullptr) << i;
    }
    EXPECT_EQ(format_table[5].load, nullptr);
    EXPECT_EQ(format_table[5].save, nullptr);
    EXPECT_EQ(format_table[5].load_palette, palette_lmp_load);
    EXPECT_EQ(format_table[5].save_palette, palette_lmp_save);
}

TEST(format_table, the_generic_handlers_stand_where_devil_can_do_the_work)
{
    EXPECT_EQ(rows_where([](const format_entry &r) { return r.load == generic_load; }),
              span(6, 37));
    EXPECT_EQ(rows_where([](const format_entry &r) { return r.save == generic_save; }),
              (std::set<int>{6, 10, 11, 13, 15, 16, 17, 24, 26, 27, 30, 32, 33, 34, 35}));
    EXPECT_EQ(
        rows_where([](const format_entry &r) { return r.load_palette == image_palette_load; }),
        (std::set<int>{6, 11, 14, 19, 24, 26}));
    EXPECT_EQ(rows_where([](const format_entry &r) { return r.load_palette == palette_file_load; }),
              span(38, 40));
    EXPECT_EQ(rows_where([](const format_entry &r) { return r.save_palette == palette_file_save; }),
              std::set<int>{40});
    EXPECT_EQ(rows_where([](const format_entry &r) { return r.load == nullptr; }),
              (std::set<int>{5, 38, 39, 40, 41}));
    EXPECT_EQ(rows_where([](const format_entry &r) { return r.load_palette == gimp_palette_load; }),
              std::set<int>{41});
    EXPECT_EQ(rows_where([](const format_entry &r) { return r.save_palette == gimp_palette_save; }),
              std::set<int>{41});
}

} // namespace
