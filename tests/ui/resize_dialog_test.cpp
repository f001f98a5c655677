/*
 * Exercises resize_dialog without any window: each test builds a dialog from a frame size, a
 * paletted flag and a resize-all flag, feeds it typed text or settings, then reads its state back.
 * Most tests are tables of rows, with a fresh dialog built per row so that nothing carries over.
 * Pixel boxes and percentage boxes are two views of one size, so a commit to one is checked
 * through all four. The last test takes that state on to the size worked out for each frame of a
 * group.
 */
#include "ui/resize_dialog.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <utility>
#include <vector>

using namespace zarn;

namespace {

using enum resize_field;

// Members are filled by position in the tables below, pixels first and then percentages, so
// reordering them would silently change what the rows mean.
struct boxes {
    int width, height, width_percent, height_percent;
    bool operator==(const boxes &) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the same namespace as
// boxes; without it a failed comparison would print raw bytes.
void PrintTo(const boxes &b, std::ostream *os)
{
    *os << b.width << " x " << b.height << ", " << b.width_percent << "% x " << b.height_percent
        << "%";
}

boxes shown(const resize_dialog &d)
{
    return {d.new_width(), d.new_height(), d.width_percent(), d.height_percent()};
}

TEST(resize_dialog, opens_at_the_frame_size_in_pixels)
{
    for (bool all : {false, true}) {
        resize_dialog d(64, 32, false, all);
        EXPECT_EQ(shown(d), (boxes{64, 32, 100, 100}));
        EXPECT_EQ(d.text(width_pixels), "64");
        EXPECT_EQ(d.text(height_pixels), "32");
        EXPECT_EQ(d.text(width_percent), "100");
        EXPECT_EQ(d.text(height_percent), "100");
        EXPECT_FALSE(d.percent_mode());
        EXPECT_FALSE(d.keep_aspect());
        EXPECT_EQ(d.resize_all(), all);
        EXPECT_EQ(d.filter_choice(), 0);
        EXPECT_EQ(d.filter_code(), 0);
    }
}

TEST(resize_dialog, a_committed_box_moves_the_others)
{
    // width and height are the frame the dialog opens on, and the percentages in after are
    // relative to them. With a 0 x 32 frame, a height of 16 is 50%, but a width of 10 has nothing
    // to be divided by, so the height and both percentages become 0.
    struct case_ {
        int width, height;
        bool keep_aspect;
        resize_field field;
        std::string text;
        boxes after;
    };
    // Divisions drop the fraction, and with the aspect kept both percentages come from the typed
    // side. For 3 x 2 and a height of 5, the width is 5 * 3 / 2 = 7 and both percentages are 5 *
    // 100 / 2 = 250, although 7 / 3 alone would give 233. Clamping comes before the other side is
    // derived: for 1000 x 500 at a huge percentage the width stops at INT_MAX and the height is
    // half of that, 1073741823.
    const case_ cases[] = {
        {64, 32, true, width_pixels, "32", {32, 16, 50, 50}},
        {64, 32, false, width_pixels, "32", {32, 32, 50, 100}},
        {64, 32, true, height_pixels, "64", {128, 64, 200, 200}},
        {64, 32, false, height_pixels, "64", {64, 64, 100, 200}},
        {64, 32, true, width_percent, "25", {16, 8, 25, 25}},
        {64, 32, false, width_percent, "25", {16, 32, 25, 100}},
        {64, 32, true, height_percent, "50", {32, 16, 50, 50}},
        {64, 32, false, height_percent, "50", {64, 16, 100, 50}},
        {3, 2, true, height_pixels, "5", {7, 5, 250, 250}},
        {3, 2, true, width_pixels, "4", {4, 2, 133, 133}},
        {3, 2, false, width_percent, "50", {1, 2, 50, 100}},
        {64, 32, false, width_pixels, " 12px", {12, 32, 18, 100}},
        {64, 32, false, width_pixels, "abc", {0, 32, 0, 100}},
        {64, 32, false, width_pixels, "", {0, 32, 0, 100}},
        // Saturated, never wrapped, wherever the number goes.
        {64, 32, true, width_pixels, "99999999999", {INT_MAX, 1073741823, INT_MAX, INT_MAX}},
        {64, 32, false, height_pixels, "4294967297", {64, INT_MAX, 100, INT_MAX}},
        {1000, 500, true, width_percent, "99999999999", {INT_MAX, 1073741823, INT_MAX, INT_MAX}},
        {64, 1000, false, height_percent, "-99999999999", {64, INT_MIN, 100, INT_MIN}},
        {64, 32, false, width_pixels, "2147483647", {INT_MAX, 32, INT_MAX, 100}},
        {1, 1000, true, width_pixels, "3000000", {3000000, INT_MAX, 300000000, 300000000}},
        // A side of 0 has no percentages and no proportions.
        {0, 0, true, width_pixels, "10", {10, 0, 0, 0}},
        {0, 0, true, height_percent, "50", {0, 0, 50, 50}},
        {0, 32, true, height_pixels, "16", {0, 16, 50, 50}},
        {0, 32, true, width_pixels, "10", {10, 0, 0, 0}},
        {64, 0, false, height_pixels, "7", {64, 7, 100, 0}},
    };
    for (const case_ &c : cases) {
        // All rows fail on the same source lines, so the trace is what tells which row it was.
        SCOPED_TRACE(::testing::Message()
                     << c.width << " x " << c.height << " '" << c.text << "' into box "
                     << static_cast<int>(c.field) << (c.keep_aspect ? ", aspect kept" : ""));
        resize_dialog d(c.width, c.height, false, false);
        // Must come before the commit: switching it on afterwards would recompute the height from
        // the width and lose a typed height.
        d.set_keep_aspect(c.keep_aspect);
        d.commit(c.field, c.text);
        EXPECT_EQ(shown(d), c.after);
        // The box shows the number that was understood, not the text typed: " 12px" reads back as
        // "12" and an empty box as "0".
        EXPECT_EQ(d.text(width_pixels), std::to_string(c.after.width));
        EXPECT_EQ(d.text(height_percent), std::to_string(c.after.height_percent));
    }
}

TEST(resize_dialog, keeping_the_aspect_makes_the_height_follow_the_width_at_once)
{
    resize_dialog d(64, 32, false, false);
    d.commit(width_pixels, "32");
    d.commit(height_pixels, "20");
    // 20 * 100 / 32 is 62.5, cut to 62.
    EXPECT_EQ(shown(d), (boxes{32, 20, 50, 62}));
    d.set_keep_aspect(true);
    EXPECT_TRUE(d.keep_aspect());
    // The width wins and the opening proportions apply, not those of the boxes: 32 * 32 / 64 = 16
    // replaces the typed 20.
    EXPECT_EQ(shown(d), (boxes{32, 16, 50, 50}));
    // Turning it off changes nothing by itself.
    d.set_keep_aspect(false);
    EXPECT_EQ(shown(d), (boxes{32, 16, 50, 50}));
    d.commit(height_pixels, "20");
    EXPECT_EQ(shown(d), (boxes{32, 20, 50, 62}));
}

TEST(resize_dialog, a_paletted_frame_is_offered_the_first_three_filters)
{
    const std::vector<std::string> all{"Pixel Resize",   "Linear Filtering", "Bilinear Filtering",
                                       "Scale Box",      "Scale Bell",       "Scale Bspline",
                                       "Scale Lanczos3", "Scale Mitchell"};
    // Indexed by list position. The codes skip 4, so from "Scale Bell" on, position 4 with code 5,
    // the two differ and can't be used for each other.
    const int codes[] = {0, 1, 2, 3, 5, 6, 7, 8};
    struct case_ {
        bool paletted;
        size_t count;
    };
    for (case_ c : {case_{false, 8}, case_{true, 3}}) {
        SCOPED_TRACE(c.paletted ? "paletted" : "true colour");
        resize_dialog d(8, 8, c.paletted, false);
        EXPECT_EQ(d.filter_labels(), std::vector<std::string>(all.begin(), all.begin() + c.count));
        for (size_t i = 0; i < c.count; ++i) {
            d.choose_filter(static_cast<int>(i));
            EXPECT_EQ(d.filter_choice(), static_cast<int>(i));
            EXPECT_EQ(d.filter_code(), codes[i]) << all[i];
            EXPECT_EQ(resize_filter_code(static_cast<int>(i)), codes[i]) << all[i];
        }
        // A position the list does not have leaves the choice as it was.
        d.choose_filter(1);
        // The choice is first put on 1 so that a fall back to 0 would show. The count itself is
        // the first position past the end; for a paletted frame that is 3, which the full list
        // does have.
        for (int outside : {-1, static_cast<int>(c.count), 100}) {
            d.choose_filter(outside);
            EXPECT_EQ(d.filter_choice(), 1) << outside;
            EXPECT_EQ(d.filter_code(), 1) << outside;
        }
    }
}

TEST(resize_dialog, the_target_size_is_the_boxes_or_each_frame_times_the_percentages)
{
    struct case_ {
        bool percent_mode;
        std::vector<std::pair<resize_field, std::string>> typed;
        // Paired by index, so both lists need the same length; the loop below runs over frames and
        // would read past a shorter targets.
        std::vector<std::pair<int, int>> frames, targets;
    };
    // Percent mode scales each frame by itself, cutting fractions: 3 x 3 at 50% x 200% gives 1 x
    // 6. Pixel mode gives every frame the boxes' size, even when percentages were typed: 50% of
    // the 64 x 64 dialog frame is 32 x 32, and the 32 x 16 frame gets that too.
    const case_ cases[] = {
        // A group of 64 x 64 and 32 x 16, the current frame 64 x 64.
        {true,
         {{width_percent, "50"}, {height_percent, "50"}},
         {{64, 64}, {32, 16}},
         {{32, 32}, {16, 8}}},
        {false,
         {{width_percent, "50"}, {height_percent, "50"}},
         {{64, 64}, {32, 16}},
         {{32, 32}, {32, 32}}},
        {true,
         {{width_percent, "50"}, {height_percent, "200"}},
         {{64, 64}, {32, 16}, {3, 3}},
         {{32, 128}, {16, 32}, {1, 6}}},
        {false,
         {{width_pixels, "10"}, {height_pixels, "7"}},
         {{64, 64}, {1, 1}},
         {{10, 7}, {10, 7}}},
        {true, {}, {{64, 64}, {5, 9}}, {{64, 64}, {5, 9}}},
        {true, {{width_percent, "99999999999"}}, {{1000, 1000}, {0, 0}}, {{INT_MAX, 1000}, {0, 0}}},
    };
    for (const case_ &c : cases) {
        resize_dialog d(64, 64, false, false);
        for (const auto &[field, text] : c.typed)
            d.commit(field, text);
        // Set after the typing, so the mode only selects which of the values already in the boxes
        // target_size uses.
        d.set_percent_mode(c.percent_mode);
        EXPECT_EQ(d.percent_mode(), c.percent_mode);
        for (size_t i = 0; i < c.frames.size(); ++i)
            EXPECT_EQ(d.target_size(c.frames[i].first, c.frames[i].second), c.targets[i])
                << (c.percent_mode ? "percent " : "pixels ") << c.frames[i].first << " x "
                << c.frames[i].second;
    }
}

} // namespace
