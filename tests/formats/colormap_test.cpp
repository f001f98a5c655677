// The lighting table built from a palette: each lit entry scaled per level
// and matched back to the palette, fullbright entries left as they are.
#include "formats/quake/colormap.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <vector>

namespace {

// A few colours whose matches can be worked out by hand; every other entry
// is black, so it always matches entry 0 (black is never nearer than the
// first black). Entry 224 lies among the fullbrights of a count of 32.
std::array<rgba_palette, 256> made_palette()
{
    std::array<rgba_palette, 256> p{};
    for (rgba_palette &e : p)
        e = {0, 0, 0, 255};
    p[1] = {100, 0, 0, 255};
    p[2] = {200, 0, 0, 255};
    p[3] = {102, 0, 0, 255};
    p[4] = {0, 60, 200, 255};
    p[5] = {0, 99, 255, 255};
    p[6] = {0, 120, 235, 255};
    p[7] = {10, 20, 30, 0};
    p[8] = {90, 90, 90, 0};
    p[9] = {100, 0, 0, 255}; // the colour of entry 1 again
    p[10] = {0, 80, 0, 255};
    p[11] = {101, 0, 0, 255};
    p[224] = {0, 160, 0, 255};
    return p;
}

uint8_t at(const std::vector<uint8_t> &table, int level, int entry)
{
    return table[static_cast<size_t>(level) * 256 + static_cast<size_t>(entry)];
}

// Scales worked out from k = 1/63 as a float (0.0158730168, a hair above
// 1/63) and s = float(range - level * range * k):
//   range 2: level 0 -> 2 exactly, 31 -> 1.0158730, 48 -> 0.4761904,
//            63 -> -1.15e-7 (a hair below 0: every channel rounds to 0);
//   range 1: level 0 -> 1 exactly;
//   range 1.5: level 42 -> 0.49999994, where an exact 1/63 (or the sum
//            done in floats) would give 0.5.
// Each channel becomes trunc(c * s + 0.5), then the nearest entry wins:
// strictly nearer than twice the colour's distance from black (so entry 0
// when nothing is), the first of equals, an exact match at once; an
// entry's own alpha plays no part, a transparent colour takes entry 7, the
// first transparent one. The squared distances below decide each case.
TEST(colormap, lit_entries_are_scaled_and_matched_back_to_the_palette)
{
    std::array<rgba_palette, 256> palette = made_palette();
    struct {
        const char *why;
        float range;
        int level, entry, expected;
    } cases[] = {
        {"100 doubled is 200, exactly entry 2", 2, 0, 1, 2},
        {"400: entry 2 at 200^2, nearer than entry 1 at 300^2", 2, 0, 2, 2},
        {"204: entry 2 at 16", 2, 0, 3, 2},
        // With 400 clamped to 255 entry 6 would win (20^2 = 400 against 21^2 = 441).
        {"(0,120,400): entry 5 at 21^2+145^2 = 21466, entry 6 at 165^2 = 27225", 2, 0, 4, 5},
        {"(0,160,0) is exactly entry 224: fullbrights are matched like any entry", 2, 0, 10, 224},
        {"transparent takes the first transparent entry", 2, 0, 7, 7},
        {"a later transparent entry too", 2, 0, 8, 7},
        // Truncated instead, 101 would tie entries 1 and 3 at 1 and take 1.
        {"100 x 1.0159 = 101.59 rounds to 102, exactly entry 3", 2, 31, 1, 3},
        {"203.17 rounds to 203: entry 2 at 9", 2, 31, 2, 2},
        {"103.62 rounds to 104: entry 3 at 4, entry 1 at 16", 2, 31, 3, 3},
        {"(0,60.95,203.17) rounds to (0,61,203): entry 4 at 1+9", 2, 31, 4, 4},
        {"(0,81.27,0) rounds to (0,81,0): entry 10 at 1", 2, 31, 10, 10},
        {"transparent at every level", 2, 31, 8, 7},
        {"47.62 rounds to 48: black at 2304 beats entry 1 at 52^2 = 2704", 2, 48, 1, 0},
        {"95.24 rounds to 95: entry 1 at 25", 2, 48, 2, 1},
        {"every channel 0: black", 2, 63, 1, 0},
        {"black even from the brightest", 2, 63, 5, 0},
        {"transparent even in the darkest row", 2, 63, 7, 7},
        // 101 x 0.49999994 + 0.5 = 50.999994; at exactly 0.5 it would be 51,
        // where entry 1 (49^2 = 2401) is nearer than black (2601).
        {"a hair below a half: 50, where black and entry 1 tie at 2500", 1.5f, 42, 11, 0},
        {"a scale of 1 matches each colour to itself", 1, 0, 4, 4},
        {"or to the first entry of that colour", 1, 0, 9, 1},
        {"black filler stays 0", 2, 0, 100, 0},
    };
    std::map<float, std::vector<uint8_t>> tables;
    for (float range : {1.0f, 1.5f, 2.0f}) {
        tables[range] = build_colormap(palette.data(), 32, range);
        ASSERT_EQ(tables[range].size(), 16385u);
    }
    for (auto c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(at(tables.at(c.range), c.level, c.entry), c.expected);
    }
}

TEST(colormap, fullbrights_keep_their_index_in_every_row_and_their_count_ends_the_table)
{
    std::array<rgba_palette, 256> palette = made_palette();
    struct {
        int fullbrights;
        uint8_t last_byte;
    } cases[] = {{0, 0}, {1, 1}, {32, 32}, {255, 255}, {256, 0}};
    for (auto c : cases) {
        SCOPED_TRACE(c.fullbrights);
        std::vector<uint8_t> table = build_colormap(palette.data(), c.fullbrights, 2);
        ASSERT_EQ(table.size(), 16385u);
        EXPECT_EQ(table.back(), c.last_byte);
        int first_fullbright = 256 - c.fullbrights;
        for (int level = 0; level < colormap_levels; ++level) {
            // Black fillers: lit, they match entry 0.
            for (int entry : {12, 100, 223, 225, 254, 255})
                ASSERT_EQ(at(table, level, entry), entry >= first_fullbright ? entry : 0)
                    << "level " << level << " entry " << entry;
        }
        // Lit, entry 1 doubles onto entry 2 and fades to black; fullbright, it stays itself.
        bool lit = 1 < first_fullbright;
        EXPECT_EQ(at(table, 0, 1), lit ? 2 : 1);
        EXPECT_EQ(at(table, 63, 1), lit ? 0 : 1);
    }
}

} // namespace
