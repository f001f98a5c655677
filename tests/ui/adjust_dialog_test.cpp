/*
 * Drives the adjust dialog through its methods: typed text, slider positions, preview and OK go
 * in, and the whole-number value, shown text, slider position and quotient are checked. The value
 * is kept in scaled units, so 1250 at a scale of 1000 is shown as 1.25. make() builds a dialog
 * from one of the shared ranges, and the tables use a fresh dialog for each row, so no typing or
 * value carries over.
 */
#include "ui/adjust_dialog.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

using namespace zarn;

namespace {

// The bounds are in scaled units, not in what the user sees: 0 to 3600 at a scale of 10 is shown
// as 0.00 to 360.00. A scale of 1 shows whole numbers without decimals.
struct range {
    int minimum, maximum, scale;
};

constexpr range rotate{0, 3600, 10};
constexpr range gamma{0, 2000, 1000};
constexpr range pixelize{1, 100, 1};
constexpr range sharpen{0, 1500, 1000};
constexpr range signed_whole{-100, 100, 1};
constexpr range signed_tenths{-100, 100, 10};
// No clamp can narrow this range, so it shows whether the conversion to int itself saturates:
// 3000000 * 1000 does not fit an int.
constexpr range all_ints{INT_MIN, INT_MAX, 1000};

adjust_dialog make(range r, int start, bool has_filter = true)
{
    return adjust_dialog("Adjust Test", r.minimum, r.maximum, r.scale, start, has_filter);
}

TEST(adjust_dialog, opens_at_its_start_even_outside_the_range)
{
    // The slider has its own column because it cannot leave the range, while the value and text
    // keep the start as given: 5000 reads 500.00 with the slider at 3600.
    struct case_ {
        range r;
        int start;
        std::string text;
        int slider;
    };
    const case_ cases[] = {
        {pixelize, 0, "0", 1},
        {pixelize, 7, "7", 7},
        {rotate, 5000, "500.00", 3600},
        {gamma, 1000, "1.00", 1000},
        {sharpen, 0, "0.00", 0},
        {signed_tenths, -5, "-0.50", -5},
        {all_ints, INT_MIN, "-2147483.65", INT_MIN},
    };
    for (const case_ &c : cases) {
        adjust_dialog d = make(c.r, c.start);
        SCOPED_TRACE(c.text);
        EXPECT_EQ(d.value(), c.start);
        EXPECT_EQ(d.text(), c.text);
        EXPECT_EQ(d.slider_position(), c.slider);
    }
}

TEST(adjust_dialog, a_typed_value_is_read_saturated_then_clamped_and_shown_again)
{
    struct case_ {
        range r;
        std::string typed;
        int value;
        std::string shown;
    };
    // Text is read up to the first character that does not fit, so "1,5" is 1 and "abc" is 0. With
    // a scale of 10, "12.34" becomes 123.4, is cut to 123 and shown as 12.30. At a scale of 1 only
    // whole numbers are read, so "1e2" is 1. "4294967297" would wrap to 1, inside the range, so
    // 100 proves that it saturates.
    const case_ cases[] = {
        {rotate, "400", 3600, "360.00"},
        {rotate, "12.34", 123, "12.30"},
        {rotate, "-1", 0, "0.00"},
        {gamma, "abc", 0, "0.00"},
        {gamma, "0.5", 500, "0.50"},
        {gamma, " \t1.25xyz", 1250, "1.25"},
        {gamma, ".5", 500, "0.50"},
        {gamma, "1.", 1000, "1.00"},
        {gamma, "1e-3", 1, "0.00"},
        {gamma, "1,5", 1000, "1.00"},
        {gamma, "+0.75", 750, "0.75"},
        {gamma, "--1", 0, "0.00"},
        {gamma, "+-1", 0, "0.00"},
        {gamma, "0x10", 0, "0.00"},
        {gamma, "1e30", 2000, "2.00"},
        {gamma, "1e400", 2000, "2.00"},
        {gamma, "0.000001e400", 2000, "2.00"},
        {gamma, "1e-400", 0, "0.00"},
        {gamma, "inf", 2000, "2.00"},
        {gamma, "Infinity", 2000, "2.00"},
        {signed_tenths, "-inf", -100, "-10.00"},
        {signed_tenths, "-1e30", -100, "-10.00"},
        {signed_tenths, "nan", 0, "0.00"},
        {signed_tenths, "-nan", 0, "0.00"},
        // Truncated toward zero, not rounded down.
        {signed_tenths, "-0.19", -1, "-0.10"},
        {signed_tenths, "0.19", 1, "0.10"},
        // Beyond int, not wrapped back into it.
        {all_ints, "3000000", INT_MAX, "2147483.65"},
        {all_ints, "-3000000", INT_MIN, "-2147483.65"},
        {pixelize, "0", 1, "1"},
        {pixelize, "", 1, "1"},
        {pixelize, "55", 55, "55"},
        {pixelize, "5.9", 5, "5"},
        {pixelize, "1e2", 1, "1"},
        {signed_whole, "  -12abc", -12, "-12"},
        {signed_whole, "+7", 7, "7"},
        {signed_whole, "- 7", 0, "0"},
        {signed_whole, "4294967297", 100, "100"},
        {signed_whole, "-4294967297", -100, "-100"},
        {signed_whole, "99999999999999999999999", 100, "100"},
    };
    for (const case_ &c : cases) {
        SCOPED_TRACE(c.typed);
        // Preview and OK must treat the typed text alike, so each row runs through both.
        for (bool ok : {false, true}) {
            adjust_dialog d = make(c.r, c.r.minimum);
            d.set_text(c.typed);
            if (ok)
                d.accept();
            else
                d.preview();
            EXPECT_EQ(d.value(), c.value);
            EXPECT_EQ(d.text(), c.shown);
            EXPECT_EQ(d.slider_position(), c.value);
        }
    }
}

TEST(adjust_dialog, pixelize_opening_at_0_yields_1_on_ok)
{
    // The value stays 0 until OK reads the text again and clamps it to the minimum of 1.
    adjust_dialog d = make(pixelize, 0);
    d.accept();
    EXPECT_EQ(d.value(), 1);
    EXPECT_EQ(d.text(), "1");
}

TEST(adjust_dialog, the_slider_sets_the_value_within_the_range_and_discards_typing)
{
    struct case_ {
        range r;
        int position;
        int value;
        std::string shown;
    };
    const case_ cases[] = {
        {rotate, 905, 905, "90.50"}, {rotate, -3, 0, "0.00"},     {rotate, 4000, 3600, "360.00"},
        {pixelize, 0, 1, "1"},       {sharpen, 500, 500, "0.50"},
    };
    for (const case_ &c : cases) {
        SCOPED_TRACE(c.shown);
        adjust_dialog d = make(c.r, 0);
        // This text must leave no trace: read at any row's scale, it would give a value that the
        // row does not expect.
        d.set_text("12");
        d.slider_moved(c.position);
        EXPECT_EQ(d.value(), c.value);
        EXPECT_EQ(d.text(), c.shown);
        EXPECT_EQ(d.slider_position(), c.value);
    }
}

TEST(adjust_dialog, the_preview_is_refreshed_on_each_change_only_when_there_is_a_filter)
{
    struct case_ {
        const char *action;
        // A plain function pointer is enough, since the lambdas capture nothing.
        void (*act)(adjust_dialog &);
    };
    const case_ cases[] = {
        {"slider", [](adjust_dialog &d) { d.slider_moved(10); }},
        {"preview", [](adjust_dialog &d) { d.preview(); }},
        {"ok", [](adjust_dialog &d) { d.accept(); }},
    };
    for (const case_ &c : cases) {
        SCOPED_TRACE(c.action);
        for (bool has_filter : {true, false}) {
            adjust_dialog d = make(rotate, 0, has_filter);
            int refreshed = 0;
            d.refresh_preview = [&] { ++refreshed; };
            EXPECT_EQ(d.preview_enabled(), has_filter);
            d.set_text("5");
            // Typing alone refreshes nothing; the text counts only once an action reads it.
            EXPECT_EQ(refreshed, 0);
            c.act(d);
            EXPECT_EQ(refreshed, has_filter ? 1 : 0);
        }
        // No callback installed: nothing to call, nothing fails.
        adjust_dialog bare = make(rotate, 0);
        c.act(bare);
    }
}

TEST(adjust_dialog, the_quotient_is_the_value_over_the_scale)
{
    struct case_ {
        range r;
        int position;
        float quotient;
    };
    const case_ cases[] = {
        {sharpen, 500, 0.5f},  {rotate, 3600, 360.0f}, {rotate, 1, 0.1f},
        {gamma, 1999, 1.999f}, {pixelize, 37, 37.0f},  {signed_tenths, -55, -5.5f},
    };
    for (const case_ &c : cases) {
        adjust_dialog d = make(c.r, 0);
        d.slider_moved(c.position);
        // The floats are compared exactly, so 1999 over 1000 must be the very value of 1.999f and
        // not one close to it.
        EXPECT_EQ(d.quotient(), c.quotient) << c.position;
    }
}

} // namespace
