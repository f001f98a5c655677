// The game palette's file, the nearest-colour rule and the pixel-block readers.
#include "doc/animation.h"
#include "formats/quake/palette.h"
#include "formats/quake/quake_handlers.h"
#include "support/images.h"
#include "support/quake_builders.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

using namespace zarn::testing;

namespace {

// Since 7 is odd, `i * 7 + 3` modulo 256 takes 256 different values before it repeats, so
// neighbouring bytes differ and a swapped channel or shifted offset shows up. Entry 0 gets red 3,
// green 10, blue 17, and entry 1 starts at 24. A size of 0 gives an empty vector.
std::vector<uint8_t> rgb_bytes(size_t size)
{
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>(i * 7 + 3);
    return bytes;
}

// An 8-bit image holding `indices` with `palette` as its palette; stays bound.
uint32_t make_indexed(int width, int height, const std::vector<uint8_t> &indices,
                      const rgba_palette *palette, int count)
{
    // set_palette takes no image id and works on the bound image, so the image has to be made
    // first. `indices` needs width * height bytes, and `count` may be below 256.
    uint32_t image = make_image(width, height, ZARN_PIXEL_INDEX, indices);
    zarn_api.set_palette(palette, count);
    return image;
}

// The duplicated colours of a palette: pairs (first index, later index).
std::vector<std::pair<int, int>> duplicates(const rgba_palette *palette)
{
    // Alpha plays no part in the comparison, so a transparent entry can pair with an opaque one of
    // the same colour.
    std::vector<std::pair<int, int>> pairs;
    for (int i = 0; i < 256; ++i)
        for (int j = i + 1; j < 256; ++j)
            if (palette[i].red == palette[j].red && palette[i].green == palette[j].green &&
                palette[i].blue == palette[j].blue) {
                pairs.emplace_back(i, j);
                // Stopping at the first match pairs each entry with its next twin only. A colour
                // at 1, 5 and 9 gives (1, 5) and (5, 9), not (1, 9).
                break;
            }
    return pairs;
}

// Remapping an image already in `palette` leaves every index where it was,
// the later one of each duplicated colour included.
void expect_duplicates_kept(const rgba_palette *palette)
{
    auto pairs = duplicates(palette);
    // Without a pair the picture would be zero pixels wide and the comparison would prove nothing.
    ASSERT_FALSE(pairs.empty());
    std::vector<uint8_t> indices;
    // Both halves of a pair go in, because nearest_colour gives ties to the lower index: a remap
    // that matched by colour alone would turn every `later` into a lower index and fail here.
    for (auto [first, later] : pairs)
        indices.insert(indices.end(), {static_cast<uint8_t>(first), static_cast<uint8_t>(later)});
    int width = static_cast<int>(indices.size());
    uint32_t image = make_indexed(width, 1, indices, palette, 256);
    remap_to_palette(palette, 256);
    EXPECT_EQ(image_bytes(), indices);
    zarn_api.delete_image(image);
}

} // namespace

TEST(palette_lmp, only_a_file_of_exactly_768_bytes_is_a_palette)
{
    temp_dir dir;
    // The expected value is what the loader returns: 256 entries of three bytes make 768, and one
    // byte less or more, or an empty file, gives 0.
    struct {
        size_t size;
        int colours;
    } cases[] = {{768, 256}, {767, 0}, {769, 0}, {0, 0}};
    for (auto c : cases) {
        SCOPED_TRACE(c.size);
        std::string file = dir.file("palette.lmp");
        write_bytes(file, rgb_bytes(c.size));
        std::array<rgba_palette, 256> palette{};
        EXPECT_EQ(palette_lmp_load(file.c_str(), palette.data()), c.colours);
    }
    // A file that can't be opened gives the same 0 as one of the wrong size.
    std::array<rgba_palette, 256> palette{};
    EXPECT_EQ(palette_lmp_load(dir.file("missing.lmp").c_str(), palette.data()), 0);
}

TEST(palette_lmp, every_entry_is_opaque_but_255_the_transparent_index)
{
    temp_dir dir;
    std::vector<uint8_t> rgb = rgb_bytes(768);
    write_bytes(dir.file("palette.lmp"), rgb);
    std::array<rgba_palette, 256> palette{};
    ASSERT_EQ(palette_lmp_load(dir.file("palette.lmp").c_str(), palette.data()), 256);
    // The file holds no alpha, so the loader derives it from the index: entry 254 is opaque, while
    // entry 255, read from bytes 765 to 767, gets alpha 0 whatever its colour.
    for (int i = 0; i < 256; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(palette[i].red, rgb[i * 3]);
        EXPECT_EQ(palette[i].green, rgb[i * 3 + 1]);
        EXPECT_EQ(palette[i].blue, rgb[i * 3 + 2]);
        EXPECT_EQ(palette[i].alpha, i == 255 ? 0 : 255);
    }
}

TEST(palette_lmp, a_short_palette_is_saved_as_all_256_entries)
{
    temp_dir dir;
    std::array<rgba_palette, 256> palette = spaced_palette();
    // The count of 16 does not shorten the file: entries 16 to 255 are written as they stand in
    // the array. A caller must therefore pass a full array of 256 entries even for a small count.
    ASSERT_EQ(palette_lmp_save(dir.file("palette.lmp").c_str(), palette.data(), 16), 1);
    EXPECT_EQ(read_bytes(dir.file("palette.lmp")), palette_rgb(palette.data()));
}

TEST(nearest_colour, follows_the_one_matching_rule)
{
    // Entries 2 and 3 are equal to test the order among twins, and 4 and 5 lie 20 apart in red, so
    // that red 210 is exactly 10 from both and has to go to 4.
    const rgba_palette grey[] = {{10, 10, 10, 255},    {0, 0, 0, 255},   {100, 100, 100, 255},
                                 {100, 100, 100, 255}, {200, 0, 0, 255}, {220, 0, 0, 255}};
    // Entry 2 has the very colour asked for below, yet alpha 0 yields 1: a transparent request
    // looks for the first transparent entry and ignores colour. With alpha 255 the same request
    // yields 2, although that entry is itself transparent.
    const rgba_palette with_transparent[] = {{50, 50, 50, 255}, {60, 60, 60, 0}, {70, 70, 70, 0}};
    // Plain nearest matching would give (10, 0, 0) entry 1, which is 230, 240 and 240 away by
    // channel. That is far beyond twice the colour's distance of 10 from black, so the search
    // takes nothing and falls back to 0.
    const rgba_palette bright[] = {{250, 250, 250, 255}, {240, 240, 240, 255}};
    // The out-of-range case (400, -20, 0) expects 5 whether or not channels are clamped first: red
    // 220 is nearer than red 200 to both 400 and 255. Index 0 is also the answer when there are no
    // entries, or when a transparent colour finds no transparent entry, so a caller can't tell
    // these from a real match on 0.
    struct {
        const char *what;
        const rgba_palette *palette;
        int count, r, g, b, a, expected;
    } cases[] = {
        {"black always lands on 0, even where 1 is black", grey, 6, 0, 0, 0, 255, 0},
        {"an exact match", grey, 6, 200, 0, 0, 255, 4},
        {"a tie goes to the lower index", grey, 6, 210, 0, 0, 255, 4},
        {"the first of two equal entries", grey, 6, 100, 100, 100, 255, 2},
        {"nearest", grey, 6, 90, 95, 99, 255, 2},
        {"nothing nearer than twice the distance from black", bright, 2, 10, 0, 0, 255, 0},
        {"channels outside 0..255", grey, 6, 400, -20, 0, 255, 5},
        {"transparent takes the first transparent entry", with_transparent, 3, 70, 70, 70, 0, 1},
        {"transparent without a transparent entry", grey, 6, 100, 100, 100, 0, 0},
        {"entry alpha is ignored for opaque colours", with_transparent, 3, 70, 70, 70, 255, 2},
        {"no entries", grey, 0, 100, 100, 100, 255, 0},
    };
    for (auto c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(nearest_colour(c.palette, c.count, c.r, c.g, c.b, c.a), c.expected);
    }
}

TEST(nearest_colour, transparent_maps_to_255_in_a_loaded_palette)
{
    std::array<rgba_palette, 256> palette = spaced_palette();
    // With alpha 0 the colour passed in has no influence. The opaque request below shows where
    // nearest_colour and colour_rule part: colour_rule would avoid 255 for a visible colour.
    EXPECT_EQ(nearest_colour(palette.data(), 256, 36, 36, 0, 0), 255);
    // Opaque, the transparent entry is just another colour.
    EXPECT_EQ(nearest_colour(palette.data(), 256, palette[255].red, palette[255].green,
                             palette[255].blue, 255),
              255);
}

TEST(remap_to_palette, indices_on_duplicated_colours_are_kept)
{
    // The two copies give the pairs (0, 48) and (76, 247). Matching by colour would send 48 to 0
    // and 247 to 76, so the test passes only if equal colours keep their index.
    std::array<rgba_palette, 256> palette = spaced_palette();
    palette[48] = palette[0];   // black twice, as in the game's palette
    palette[247] = palette[76]; // a fullbright copy of a lit colour
    expect_duplicates_kept(palette.data());
}

TEST(remap_to_palette, indices_on_duplicated_colours_of_the_game_palette_are_kept)
{
    auto file = fixture("palette.lmp");
    // FAIL returns from the test, so `file` is not dereferenced when it is empty.
    if (!file)
        FAIL() << "missing test data";
    std::array<rgba_palette, 256> palette{};
    ASSERT_EQ(palette_lmp_load(file->c_str(), palette.data()), 256);
    expect_duplicates_kept(palette.data());
}

TEST(remap_to_palette, other_entries_go_through_the_colour_rule)
{
    std::array<rgba_palette, 256> target = spaced_palette();
    // Index 1 holds the target's colour 9 and index 2 the target's colour 2
    // but transparent, index 3 a colour the target lacks.
    std::array<rgba_palette, 4> own = {target[0], target[9], target[2], {40, 3, 1, 255}};
    // Only the picture's copy turns transparent, while the target's entry 2 stays opaque. Index 2
    // must therefore go to 255 and not to the entry with the same colour.
    own[2].alpha = 0;
    uint32_t image = make_indexed(4, 1, {0, 1, 2, 3}, own.data(), 4);
    remap_to_palette(target.data(), 256);
    // The expected index comes from colour_rule itself, so this checks that the remap agrees with
    // the rule, not which entry the rule picks.
    auto nearest = static_cast<uint8_t>(colour_rule(target.data(), 256).index_of(40, 3, 1, 255));
    EXPECT_EQ(image_bytes(), (std::vector<uint8_t>{0, 9, 255, nearest}));
    EXPECT_EQ(zarn_api.get_format(), ZARN_PIXEL_INDEX);
    // The picture came in with 4 entries. The remap has to install the whole target palette, or
    // the new indices 9 and 255 would point past its end.
    EXPECT_EQ(zarn_api.get_palette_count(), 256);
    zarn_api.delete_image(image);
}

// DevIL's quantiser (convert(8) of a true-colour image) would merge the game
// palette's close dark colours before they are matched; a picture drawn in
// exact game colours must still come back as those indices. The
// transparent entry's colour, shown opaque, is not a hole: it takes the
// nearest other entry.
TEST(remap_to_palette, a_picture_in_exact_game_colours_gets_their_indices)
{
    auto file = fixture("palette.lmp");
    if (!file)
        FAIL() << "missing test data";
    std::array<rgba_palette, 256> palette{};
    ASSERT_EQ(palette_lmp_load(file->c_str(), palette.data()), 256);
    // Each colour at its first index; a later duplicate shows its first.
    std::vector<uint8_t> expected(256);
    for (int k = 0; k < 256; ++k) {
        expected[k] = static_cast<uint8_t>(k);
        for (auto [first, later] : duplicates(palette.data()))
            if (later == k)
                expected[k] = static_cast<uint8_t>(first);
    }
    // This has to follow the loop, which set expected[255] to 255 or to an earlier twin. The
    // colour is passed with alpha 255, so the rule must look for a visible entry.
    const rgba_palette &hole = palette[255];
    expected[255] = static_cast<uint8_t>(
        colour_rule(palette.data(), 256).index_of(hole.red, hole.green, hole.blue, 255));
    ASSERT_NE(expected[255], 255);
    uint32_t image = palette_colour_image(palette.data());
    remap_to_palette(palette.data(), 256);
    EXPECT_EQ(image_bytes(), expected);
    zarn_api.delete_image(image);
}

TEST(read_sized_pixels, accepts_sides_from_1_to_16384)
{
    // The other side is 1 in the cases at the limit, so the blocks stay small: what is tested is
    // the limit on each side, not one on the area.
    struct {
        int32_t width, height;
        bool refused;
    } cases[] = {{16384, 1, false}, {1, 16384, false}, {16385, 1, true}, {1, 16385, true},
                 {0, 10, true},     {-1, 10, true},    {10, 0, true},    {10, -1, true}};
    for (auto c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height);
        // A refused size needs no pixel data, and skipping the product matters: size_t(-1) * 10
        // would wrap to a huge count.
        size_t pixels = c.refused ? 0 : size_t(c.width) * size_t(c.height);
        std::vector<uint8_t> file = lump_file(c.width, c.height, pattern_bytes(pixels));
        zarn::byte_reader in(file);
        scoped_animation doc;
        anim_group *group = anim_append_group(doc.get(), "g");
        // The group needs a frame before the address of frames[0] can be handed to the reader.
        group_set_frame_count(group, 1);
        bool refused = false;
        EXPECT_EQ(read_sized_pixels(in, &group->frames[0], &refused), !c.refused);
        EXPECT_EQ(refused, c.refused);
        // A refusal leaves the reader just behind the two 4-byte sides, with no pixel consumed. An
        // accepted block is read up to the last byte of the file.
        EXPECT_EQ(in.position(), c.refused ? 8u : file.size());
        if (!c.refused) {
            // The size getters and image_bytes work on the bound image, so the frame's image is
            // bound first.
            zarn_api.bind_image(group->frames[0].image);
            EXPECT_EQ(zarn_api.get_width(), c.width);
            EXPECT_EQ(zarn_api.get_height(), c.height);
            EXPECT_EQ(image_bytes(), pattern_bytes(pixels));
        }
    }
}

TEST(read_sized_pixels, a_block_past_the_end_is_not_read)
{
    // 4 x 4 needs 16 bytes and only 15 follow the sides, which are themselves valid.
    std::vector<uint8_t> file = lump_file(4, 4, pattern_bytes(15));
    zarn::byte_reader in(file);
    scoped_animation doc;
    anim_group *group = anim_append_group(doc.get(), "g");
    group_set_frame_count(group, 1);
    // Starting from true shows that the reader clears the flag itself. A false return with
    // `refused` false means missing data, while true is kept for sides out of range.
    bool refused = true;
    EXPECT_FALSE(read_sized_pixels(in, &group->frames[0], &refused));
    EXPECT_FALSE(refused);
}

// A mip texture saved from one picture builds its smaller levels anew, but
// level 0 is the picture itself: its indices on duplicated colours stay put.
TEST(remap_to_palette, a_rebuilt_mip_chain_keeps_level_0_indices)
{
    auto file = fixture("palette.lmp");
    if (!file)
        FAIL() << "missing test data";
    std::array<rgba_palette, 256> palette{};
    ASSERT_EQ(palette_lmp_load(file->c_str(), palette.data()), 256);
    // mip_save is given no palette, so the override has to be in place before the save.
    game_palette_override game(palette.data());
    auto pairs = duplicates(palette.data());
    ASSERT_FALSE(pairs.empty());
    std::vector<uint8_t> indices(16 * 16);
    // Even pixels take the later index of the first pair and odd pixels that of the last. Both are
    // indices that matching by colour would lower, so a rematched level 0 can't equal `indices`.
    for (size_t i = 0; i < indices.size(); ++i)
        indices[i] = static_cast<uint8_t>(i % 2 ? pairs.back().second : pairs.front().second);

    temp_dir dir;
    scoped_animation doc;
    anim_group *group = anim_append_group(doc.get(), "wall");
    group_set_frame_count(group, 1);
    // The frame already owns an image from group_set_frame_count. It is deleted before its id is
    // overwritten, as nothing would refer to it afterwards.
    zarn_api.delete_image(group->frames[0].image);
    group->frames[0].image = make_indexed(16, 16, indices, palette.data(), 256);
    ASSERT_EQ(mip_save(dir.file("wall.mip").c_str(), doc.get()), 1);
    std::vector<uint8_t> bytes = read_bytes(dir.file("wall.mip"));
    // Guards the iterators below: level 0 is read from offset 40 and takes 16 * 16 = 256 bytes, so
    // at least 296 are needed.
    ASSERT_GE(bytes.size(), 40u + indices.size());
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 40, bytes.begin() + 40 + 256), indices);
    // Saving must not alter the document either, so its own picture is bound again and compared
    // with the indices it started with.
    anim_bind_frame(doc.get(), 0, 0);
    EXPECT_EQ(image_bytes(), indices);
}

// DevIL's quantiser, used for pictures of many colours, drops alpha; their
// transparent pixels must still land on the transparent entry, as they do for
// pictures of few colours.
TEST(remap_to_palette, transparent_pixels_find_the_transparent_entry_however_many_colours)
{
    std::array<rgba_palette, 256> target{};
    // Red equals the index, so no two entries share a colour and a match can't be blurred by
    // duplicates.
    for (int i = 0; i < 256; ++i)
        target[i] = {static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i), static_cast<uint8_t>(i / 2), 255};
    target[255].alpha = 0;
    // One count lies below the 256 colours a palette can hold and the other above, so that both
    // ways of converting are run.
    for (int colours : {100, 1000}) {
        SCOPED_TRACE(colours);
        std::vector<uint8_t> rgba;
        for (int i = 0; i < 32 * 32; ++i) {
            // The casts wrap, yet the 1000 colours stay distinct: 44 and 300 share red 44 and blue
            // 132, but their greens are 11 and 75. Only the first 16 pixels, half of the top row,
            // have alpha 0.
            int c = i % colours;
            rgba.insert(rgba.end(), {static_cast<uint8_t>(c), static_cast<uint8_t>(c >> 2),
                                     static_cast<uint8_t>(c * 3), static_cast<uint8_t>(i < 16 ? 0 : 255)});
        }
        uint32_t image = make_image(32, 32, ZARN_PIXEL_RGBA, rgba);
        remap_to_palette(target.data(), 256);
        std::vector<uint8_t> indices = image_bytes();
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(indices[i], 255) << i;
        // Pixel 16 is the first opaque one, so this catches a remap that sends everything to the
        // transparent entry.
        EXPECT_NE(indices[16], 255);
        zarn_api.delete_image(image);
    }
}

namespace {

// The nearest entry to the colour among all but the transparent 255.
int nearest_but_255(const rgba_palette *palette, int r, int g, int b)
{
    // The mask leaves 255 out while the palette is still passed with all 256 entries, so the
    // result is a normal palette index that needs no adjusting.
    bool allowed[256];
    for (int i = 0; i < 256; ++i)
        allowed[i] = i != 255;
    return nearest_allowed_colour(palette, 256, allowed, r, g, b, 255);
}

} // namespace

TEST(colour_rule, a_see_through_pixel_takes_the_transparent_entry_and_no_other_does)
{
    std::array<rgba_palette, 256> palette = spaced_palette();
    // A copy without any transparent entry, for the cases where the rule has nothing to protect
    // and 255 may be taken like the rest.
    std::array<rgba_palette, 256> opaque = palette;
    opaque[255].alpha = 255;
    const rgba_palette hole = {palette[255].red, palette[255].green, palette[255].blue, 255};
    const rgba_palette other = palette[9];
    int beside_hole = nearest_but_255(palette.data(), hole.red, hole.green, hole.blue);
    // If this were 255, the cases below could not tell a hole from a visible match.
    ASSERT_NE(beside_hole, 255);
    // Alpha 127 is the last see-through value and 128 the first visible one. In the `opaque`
    // palette that limit no longer counts: alpha 127 yields 255 because the colour matches
    // exactly, and only alpha 0 falls back to 0, as in nearest_colour.
    struct {
        const char *what;
        const rgba_palette *palette;
        rgba_palette colour;
        int expected;
    } cases[] = {
        {"opaque, the transparent entry's own colour", palette.data(), hole, beside_hole},
        {"alpha 0", palette.data(), {hole.red, hole.green, hole.blue, 0}, 255},
        {"alpha 25", palette.data(), {other.red, other.green, other.blue, 25}, 255},
        {"alpha 127", palette.data(), {other.red, other.green, other.blue, 127}, 255},
        {"alpha 128", palette.data(), {hole.red, hole.green, hole.blue, 128}, beside_hole},
        {"alpha 128, another colour", palette.data(), {other.red, other.green, other.blue, 128}, 9},
        {"opaque, another colour", palette.data(), other, 9},
        {"no transparent entry, opaque", opaque.data(), hole, 255},
        {"no transparent entry, alpha 127",
         opaque.data(),
         {hole.red, hole.green, hole.blue, 127},
         255},
        {"no transparent entry, alpha 0", opaque.data(), {hole.red, hole.green, hole.blue, 0}, 0},
    };
    for (auto c : cases) {
        SCOPED_TRACE(c.what);
        const rgba_palette &e = c.colour;
        EXPECT_EQ(colour_rule(c.palette, 256).index_of(e.red, e.green, e.blue, e.alpha),
                  c.expected);
    }
}

TEST(colour_rule, without_a_transparent_entry_it_is_the_nearest_colour)
{
    std::array<rgba_palette, 256> palette = spaced_palette();
    palette[255].alpha = 255;
    colour_rule rule(palette.data(), 256);
    // The alphas stand on both sides of the limit of 128 and at both ends. Steps of 17 take c from
    // 0 to 255 exactly, 16 colours for each alpha.
    for (int alpha : {0, 1, 25, 127, 128, 255})
        for (int c = 0; c < 256; c += 17) {
            SCOPED_TRACE(::testing::Message() << c << " alpha " << alpha);
            EXPECT_EQ(rule.index_of(c, 255 - c, c / 2, alpha),
                      nearest_colour(palette.data(), 256, c, 255 - c, c / 2, alpha));
        }
}

TEST(colour_rule, entries_left_out_are_never_taken_but_see_through_still_is)
{
    std::array<rgba_palette, 256> palette = spaced_palette();
    bool allowed[256];
    // Entry 9 is barred but 255 is not, so asking for 9's exact colour must settle for another
    // entry when opaque and still reach 255 at alpha 0.
    for (int i = 0; i < 256; ++i)
        allowed[i] = i != 9;
    colour_rule rule(palette.data(), 256, allowed);
    EXPECT_NE(rule.index_of(palette[9].red, palette[9].green, palette[9].blue, 255), 9);
    EXPECT_EQ(rule.index_of(palette[9].red, palette[9].green, palette[9].blue, 0), 255);
}

// The game's own palette: a dark red that lies nearest its transparent
// entry (159, 91, 83) came out as a hole.
TEST(colour_rule, a_visible_colour_near_the_game_palettes_transparent_entry_is_no_hole)
{
    auto file = fixture("palette.lmp");
    // Without the fixture this test is skipped, whereas the earlier tests on the same file fail.
    if (!file)
        GTEST_SKIP() << "no fixtures";
    std::array<rgba_palette, 256> palette{};
    ASSERT_EQ(palette_lmp_load(file->c_str(), palette.data()), 256);
    // Shows that the colour is a real test of the rule: it differs from the transparent entry by
    // 31, 32 and 2, and plain nearest matching does pick 255. If it didn't, the checks below would
    // pass without the rule doing anything.
    ASSERT_EQ(nearest_colour(palette.data(), 256, 190, 59, 85, 255), 255);
    int index = colour_rule(palette.data(), 256).index_of(190, 59, 85, 255);
    EXPECT_NE(index, 255);
    EXPECT_EQ(index, nearest_but_255(palette.data(), 190, 59, 85));
}

// Few colours or many, with alpha or without, a true-colour picture goes
// into the palette pixel by pixel by the rule.
TEST(remap_to_palette, true_colour_pixels_follow_the_colour_rule)
{
    std::array<rgba_palette, 256> target = spaced_palette();
    colour_rule rule(target.data(), 256);
    const rgba_palette hole = target[255];
    const uint8_t alphas[] = {0, 25, 127, 128, 255};
    for (int colours : {8, 1000})
        for (int format : {ZARN_PIXEL_RGBA, ZARN_PIXEL_RGB}) {
            SCOPED_TRACE(::testing::Message() << colours << " colours, format " << format);
            // Bytes per pixel, which also tells below whether the picture carries alpha at all.
            int step = format == ZARN_PIXEL_RGBA ? 4 : 3;
            std::vector<uint8_t> pixels;
            std::vector<int> expected;
            for (int i = 0; i < 32 * 32; ++i) {
                // The first five show the transparent entry's colour.
                bool first = i < 5;
                auto r = static_cast<uint8_t>(first ? hole.red : (i % colours) * 7);
                auto g = static_cast<uint8_t>(first ? hole.green : (i % colours) >> 2);
                auto b = static_cast<uint8_t>(first ? hole.blue : (i % colours) * 3);
                // Past the first five, every third pixel gets alpha 100, which is see-through:
                // pixel 6 is a hole in the RGBA picture, pixel 7 is not.
                uint8_t a = first ? alphas[i] : i % 3 ? 255 : 100;
                pixels.insert(pixels.end(), {r, g, b});
                if (step == 4)
                    pixels.push_back(a);
                // An RGB picture has no alpha to store, so its pixels are expected as fully
                // opaque, whatever `a` was worked out to be.
                expected.push_back(rule.index_of(r, g, b, step == 4 ? a : 255));
            }
            uint32_t image = make_image(32, 32, format, pixels);
            remap_to_palette(target.data(), 256);
            ASSERT_EQ(zarn_api.get_format(), ZARN_PIXEL_INDEX);
            EXPECT_EQ(zarn_api.get_palette_count(), 256);
            std::vector<uint8_t> indices = image_bytes();
            ASSERT_EQ(indices.size(), expected.size());
            // ASSERT stops at the first wrong pixel instead of reporting up to 1024 of them.
            for (size_t i = 0; i < indices.size(); ++i)
                ASSERT_EQ(indices[i], expected[i]) << i;
            // In RGBA the alphas 0, 25 and 127 must give 255 while 128 and 255 must not. In RGB
            // none of the five may, since all are opaque there.
            for (int i = 0; i < 5; ++i)
                EXPECT_EQ(indices[i] == 255, step == 4 && alphas[i] < see_through_alpha) << i;
            zarn_api.delete_image(image);
        }
}

// A paletted picture's own entries, as a PNG's tRNS chunk gives them alpha:
// below half they are see-through; a visible entry keeps an index whose
// target entry has its colour, unless that entry is the transparent one.
TEST(remap_to_palette, own_palette_entries_follow_the_colour_rule)
{
    std::array<rgba_palette, 256> target = spaced_palette();
    std::array<rgba_palette, 256> own = target;
    own[255].alpha = 255; // the transparent entry's colour, shown
    own[10].alpha = 25;
    own[11].alpha = 127;
    own[12].alpha = 128;
    own[13].alpha = 0;
    own[14] = {40, 3, 1, 255}; // a colour the target lacks
    const rgba_palette hole = target[255];
    colour_rule rule(target.data(), 256);
    auto beside_hole = static_cast<uint8_t>(rule.index_of(hole.red, hole.green, hole.blue, 255));
    auto nearest = static_cast<uint8_t>(rule.index_of(40, 3, 1, 255));
    // Traced through: 255 is shown, so it moves to the nearest visible entry; 10, 11 and 13 are
    // below half and go to 255; 12, at 128, is visible and stays; 14 is matched by colour; 9 and 0
    // keep their places.
    uint32_t image = make_indexed(8, 1, {255, 10, 11, 12, 13, 14, 9, 0}, own.data(), 256);
    remap_to_palette(target.data(), 256);
    EXPECT_NE(beside_hole, 255);
    EXPECT_EQ(image_bytes(), (std::vector<uint8_t>{beside_hole, 255, 255, 12, 255, nearest, 9, 0}));
    zarn_api.delete_image(image);

    // Already in the target, its transparent pixels stay where they are.
    image = make_indexed(3, 1, {255, 9, 0}, target.data(), 256);
    remap_to_palette(target.data(), 256);
    EXPECT_EQ(image_bytes(), (std::vector<uint8_t>{255, 9, 0}));
    zarn_api.delete_image(image);
}

// A picture that has the target palette as its own still follows the rule
// where the palette itself holds more than one see-through entry: such
// pixels all go to the first transparent one, also when saved again.
TEST(remap_to_palette, see_through_entries_of_the_target_itself_meet_on_its_hole)
{
    // spaced_palette already has 255 transparent, so with 20 and 30 changed three entries are
    // see-through. Entry 20 is the first of them, and pixels on 255 and 30 both move there.
    std::array<rgba_palette, 256> target = spaced_palette();
    target[20].alpha = 0;
    target[30].alpha = 100;
    // Each pass builds a new picture from the same indices, so the second would reveal a first
    // remap that had changed `target`.
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        uint32_t image = make_indexed(5, 1, {255, 20, 30, 9, 0}, target.data(), 256);
        remap_to_palette(target.data(), 256);
        EXPECT_EQ(image_bytes(), (std::vector<uint8_t>{20, 20, 20, 9, 0}));
        zarn_api.delete_image(image);
    }
    // Without them, nothing moves.
    target[20].alpha = target[30].alpha = 255;
    // Now 255 is again the only transparent entry, hence also the first, and its pixels stay on
    // it.
    uint32_t image = make_indexed(5, 1, {255, 20, 30, 9, 0}, target.data(), 256);
    remap_to_palette(target.data(), 256);
    EXPECT_EQ(image_bytes(), (std::vector<uint8_t>{255, 20, 30, 9, 0}));
    zarn_api.delete_image(image);
}
