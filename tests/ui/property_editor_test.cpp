#include "ui/property_editor.h"

#include "support/scripted_desktop.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

using namespace zarn;
using zarn::testing::desktop_scope;

namespace {

property integer_entry(std::string name, int32_t value)
{
    property p;
    p.name = std::move(name);
    p.type = property_integer;
    p.value = value;
    return p;
}

property float_entry(std::string name, float value)
{
    property p;
    p.name = std::move(name);
    p.type = property_float;
    p.float_bits = std::bit_cast<uint32_t>(value);
    return p;
}

property string_entry(std::string name, std::string text)
{
    property p;
    p.name = std::move(name);
    p.type = property_string;
    p.text = std::move(text);
    return p;
}

property coded_entry(std::string name, int32_t type, int32_t value)
{
    property p;
    p.name = std::move(name);
    p.type = type;
    p.value = value;
    return p;
}

std::vector<property> three_integers()
{
    return {integer_entry("a", 1), integer_entry("b", 2), integer_entry("c", 3)};
}

TEST(property_editor, only_the_enumerated_types_have_value_items)
{
    for (int32_t type : {0, 1, 2, -1, 6, 1000})
        EXPECT_TRUE(property_value_items(type).empty()) << type;
    EXPECT_EQ(property_value_items(property_boolean).size(), 2u);
    EXPECT_EQ(property_value_items(property_sprite_type).size(), 5u);
    EXPECT_EQ(property_value_items(property_wad_type).size(), 4u);
    EXPECT_EQ(property_type_names().size(), 6u);
}

TEST(property_editor, shows_each_type_in_its_own_form)
{
    struct case_ {
        property entry;
        std::string text;
        int choice;
    };
    const case_ cases[] = {
        {integer_entry("n", -42), "-42", -1},
        {integer_entry("n", INT32_MIN), "-2147483648", -1},
        {float_entry("f", 1.5f), "1.500000", -1},
        {float_entry("f", -0.25f), "-0.250000", -1},
        {float_entry("f", 1e-7f), "0.000000", -1},
        {string_entry("s", "hello world"), "hello world", -1},
        {coded_entry("b", property_boolean, 0), "No", 0},
        {coded_entry("b", property_boolean, 1), "Yes", 1},
        {coded_entry("b", property_boolean, 7), "Yes", 1},
        {coded_entry("t", property_sprite_type, 2), "VP Parallel", 2},
        {coded_entry("t", property_sprite_type, 9), "", -1},
        {coded_entry("t", property_sprite_type, -1), "", -1},
        {coded_entry("w", property_wad_type, 3), "Raw", 3},
        {coded_entry("w", property_wad_type, 4), "", -1},
    };
    for (const case_ &c : cases) {
        SCOPED_TRACE(c.entry.name + " " + std::to_string(c.entry.value));
        // A String entry first, so each case shows its type over another one.
        property_editor e("Frame Properties", {string_entry("first", "x"), c.entry});
        e.select(1);
        EXPECT_EQ(e.selection(), 1);
        EXPECT_EQ(e.value_text(), c.text);
        EXPECT_EQ(e.value_choice(), c.choice);
        EXPECT_EQ(e.value_items(), property_value_items(c.entry.type));
        EXPECT_EQ(e.name_text(), c.entry.name);
        EXPECT_EQ(e.type_choice(), c.entry.type);
    }
}

TEST(property_editor, an_unknown_type_keeps_the_boxes_and_is_never_written)
{
    property odd = coded_entry("odd", 42, 5);
    property_editor e("t", {integer_entry("a", 7), odd});
    e.select(1);
    EXPECT_EQ(e.value_text(), "7");
    EXPECT_EQ(e.type_choice(), property_integer);
    EXPECT_EQ(e.name_text(), "odd");

    e.edit_value_text("9");
    e.accept();
    EXPECT_EQ(e.list()[1], odd);
}

// Types `text` into entry `type` and moves on, as the user would.
property committed(property entry, const std::string &text)
{
    property_editor e("t", {std::move(entry), integer_entry("next", 0)});
    e.edit_value_text(text);
    e.select(1);
    return e.list()[0];
}

TEST(property_editor, integers_read_like_atoi_and_saturate)
{
    struct case_ {
        const char *text;
        int32_t value;
    };
    const case_ cases[] = {
        {"12", 12},
        {"99999999999", INT32_MAX},
        {"-99999999999", INT32_MIN},
        {"4294967328", INT32_MAX}, // 2^32 + 32: no wrap to 32
        {"2147483647", INT32_MAX},
        {"2147483648", INT32_MAX},
        {"-2147483648", INT32_MIN},
        {"-2147483649", INT32_MIN},
        {"123456789012345678901234567890", INT32_MAX},
        {"12abc", 12},
        {" \t\n-7", -7},
        {"+15", 15},
        {"abc", 0},
        {"", 0},
        {"- 5", 0},
        {"--5", 0},
        {"0x10", 0},
        {"3.9", 3},
    };
    for (const case_ &c : cases)
        EXPECT_EQ(committed(integer_entry("n", 77), c.text).value, c.value) << '"' << c.text << '"';
}

TEST(property_editor, floats_read_like_strtod_in_the_c_locale_and_saturate)
{
    const std::string zeros(400, '0');
    struct case_ {
        std::string text;
        float value;
    };
    const case_ cases[] = {
        {"1.5", 1.5f},
        {"2,5", 2.0f},
        {"abc", 0.0f},
        {"", 0.0f},
        {"1e-7", 1e-7f},
        {"  -3.25", -3.25f},
        {"+.5", 0.5f},
        {"1.5e", 1.5f},
        {"--1", 0.0f},
        {"- 1", 0.0f},
        {"0x1.8p1", 3.0f},
        {"-0X10", -16.0f},
        {"0x", 0.0f},
        {"0xg", 0.0f},
        {"1e39", FLT_MAX},
        {"-1e39", -FLT_MAX},
        {"3.4028235e38", FLT_MAX},
        {"1e400", FLT_MAX},
        {"-1e400", -FLT_MAX},
        {"0x1p5000", FLT_MAX},
        {"inf", FLT_MAX},
        {"-Infinity", -FLT_MAX},
        {"1e-400", 0.0f},
        {"-1e-400", -0.0f},
        {"0x1p-5000", 0.0f},
        // Out of the double range only through the digits' count.
        {"1" + zeros, FLT_MAX},
        {"0." + zeros + "1", 0.0f},
        {"1" + zeros + "e-800", 0.0f},
        {"0." + zeros + "1e500", FLT_MAX},
    };
    for (const case_ &c : cases) {
        SCOPED_TRACE('"' + c.text.substr(0, 40) + '"');
        EXPECT_EQ(committed(float_entry("f", 77.0f), c.text).float_bits,
                  std::bit_cast<uint32_t>(c.value));
    }
}

TEST(property_editor, floats_agree_with_strtod_on_odd_texts)
{
    // The tests run in the C locale, so strtod itself is the oracle.
    const char *texts[] = {" \t+1.5e3x", "0x1p-3",    ".5",       "5.",  ".",     "e5",
                           "-.e1",       "0x.8",      "0xp1",     "0x.", "INF",   "infinit",
                           "nan",        "-nan",      "nan(12)",  "1e+", "1e-x",  "00012.50",
                           "1_000",      "0.1234567", "16777217", "-0",  "1e-45", "7e-46"};
    for (const char *text : texts) {
        SCOPED_TRACE(text);
        double d = std::strtod(text, nullptr);
        float expected = d > FLT_MAX ? FLT_MAX : d < -FLT_MAX ? -FLT_MAX : static_cast<float>(d);
        float got = std::bit_cast<float>(committed(float_entry("f", 77.0f), text).float_bits);
        if (std::isnan(expected))
            EXPECT_TRUE(std::isnan(got));
        else
            EXPECT_EQ(std::bit_cast<uint32_t>(got), std::bit_cast<uint32_t>(expected));
    }
}

TEST(property_editor, strings_are_stored_whole)
{
    const std::string long_text(300, 'q');
    for (const std::string &text : {std::string(), std::string(" padded "), long_text})
        EXPECT_EQ(committed(string_entry("s", "old"), text).text, text);
}

TEST(property_editor, enumerations_store_the_chosen_position)
{
    struct case_ {
        int32_t type;
        int32_t start;
        const char *typed; // null: the item is chosen from the list instead
        int choose;
        std::string text;
        int value;
    };
    const case_ cases[] = {
        {property_boolean, 0, nullptr, 1, "Yes", 1},
        {property_boolean, 1, nullptr, 0, "No", 0},
        {property_boolean, 0, "Yes", 0, "Yes", 1},
        {property_boolean, 1, "No", 0, "No", 0},
        {property_boolean, 1, "yes", 0, "yes", -1},
        {property_sprite_type, 0, "Oriented", 0, "Oriented", 3},
        {property_sprite_type, 2, "bogus", 0, "bogus", -1},
        {property_sprite_type, 2, nullptr, 4, "VP Parallel Oriented", 4},
        {property_wad_type, 1, nullptr, -1, "", -1},
        {property_wad_type, 1, nullptr, 9, "", -1},
        {property_wad_type, 0, nullptr, 3, "Raw", 3},
    };
    for (const case_ &c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + " " + (c.typed ? c.typed : std::to_string(c.choose)));
        property_editor e("t", {coded_entry("e", c.type, c.start), integer_entry("next", 0)});
        if (c.typed)
            e.edit_value_text(c.typed);
        else
            e.choose_value(c.choose);
        EXPECT_EQ(e.value_text(), c.text);
        EXPECT_EQ(e.value_choice(), c.value);
        e.select(1);
        EXPECT_EQ(e.list()[0].value, c.value);
    }
}

TEST(property_editor, clicking_through_without_editing_changes_no_byte)
{
    const std::vector<property> list{
        float_entry("tiny", 1e-7f),
        float_entry("digits", 0.1234567f),
        float_entry("negative zero", -0.0f),
        float_entry("largest", FLT_MAX),
        string_entry("long", std::string(300, 'z')),
        coded_entry("sprite", property_sprite_type, 9),
        coded_entry("wad", property_wad_type, -3),
        coded_entry("flag", property_boolean, 5),
        integer_entry("least", INT32_MIN),
        coded_entry("odd", 42, 1),
    };
    property_editor e("t", list);
    for (int round = 0; round < 2; ++round)
        for (int i = 0; i < static_cast<int>(list.size()); ++i)
            e.select(i);
    e.select(-1);
    e.select(0);
    e.accept();
    EXPECT_EQ(e.list(), list);
}

TEST(property_editor, an_edit_is_kept_when_another_entry_is_selected)
{
    property_editor e("t", three_integers());
    e.edit_value_text("10");
    e.select(1);
    EXPECT_EQ(e.list()[0].value, 10);
    EXPECT_EQ(e.value_text(), "2");

    // Shown again and left alone, the entry is not parsed a second time.
    e.select(0);
    EXPECT_EQ(e.value_text(), "10");
    e.edit_value_text("11");
    e.select(-1);
    EXPECT_EQ(e.list()[0].value, 11);
    EXPECT_EQ(e.selection(), -1);
    EXPECT_EQ(e.value_text(), "");
}

TEST(property_editor, an_edit_reaches_the_list_only_on_accept_when_nothing_else_is_selected)
{
    property_editor e("t", three_integers());
    e.edit_value_text("10");
    EXPECT_EQ(e.list(), three_integers());
    e.accept();
    EXPECT_EQ(e.list()[0].value, 10);
    EXPECT_EQ(e.selection(), 0);
}

TEST(property_editor, an_empty_list_shows_nothing_and_asks_nothing)
{
    desktop_scope desk;
    property_editor e("File Properties", {});
    EXPECT_TRUE(e.names().empty());
    EXPECT_EQ(e.selection(), -1);
    EXPECT_EQ(e.value_text(), "");
    EXPECT_TRUE(e.value_items().empty());
    EXPECT_EQ(e.value_choice(), -1);
    EXPECT_EQ(e.type_choice(), property_integer);
    EXPECT_FALSE(e.advanced());

    e.edit_value_text("5");
    e.remove();
    e.accept();
    EXPECT_TRUE(desk->questions().empty());
    EXPECT_TRUE(e.list().empty());
}

TEST(property_editor, a_selection_past_the_list_selects_nothing)
{
    property_editor e("t", three_integers());
    e.select(3);
    EXPECT_EQ(e.selection(), -1);
    e.edit_value_text("9");
    e.accept();
    EXPECT_EQ(e.list(), three_integers());
}

TEST(property_editor, add_refuses_a_name_of_the_same_case_only)
{
    desktop_scope desk;
    property_editor e("t", {integer_entry("Speed", 4)});
    e.edit_value_text("5");
    e.set_name_text("Speed");
    e.choose_type(property_float);
    e.add();
    EXPECT_EQ(desk->warnings(), std::vector<std::string>{duplicate_field_message});
    // Refused, it touched nothing: not even the changed value box.
    EXPECT_EQ(e.list(), std::vector<property>{integer_entry("Speed", 4)});
    EXPECT_EQ(e.value_text(), "5");

    e.set_name_text("speed");
    e.add();
    EXPECT_EQ(desk->warnings().size(), 1u);
    EXPECT_EQ(e.names(), (std::vector<std::string>{"Speed", "speed"}));
    EXPECT_EQ(e.list()[0].value, 5);
    EXPECT_EQ(e.list()[1], float_entry("speed", 0.0f));
}

TEST(property_editor, add_appends_a_zero_value_of_the_chosen_type)
{
    desktop_scope desk;
    for (int32_t type = property_integer; type <= property_wad_type; ++type) {
        SCOPED_TRACE(type);
        property_editor e("t", {});
        e.set_name_text("new");
        e.choose_type(type);
        e.add();
        property expected;
        expected.name = "new";
        expected.type = type;
        EXPECT_EQ(e.list(), std::vector<property>{expected});
        EXPECT_EQ(e.selection(), 0);
    }
    EXPECT_TRUE(desk->warnings().empty());
}

TEST(property_editor, add_without_a_type_adds_nothing_but_keeps_the_edit)
{
    property_editor e("t", three_integers());
    e.select(2);
    e.edit_value_text("30");
    e.set_name_text("d");
    e.choose_type(-1);
    e.add();
    EXPECT_EQ(e.names(), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(e.list()[2].value, 30);
}

TEST(property_editor, an_empty_name_is_a_name)
{
    desktop_scope desk;
    property_editor e("t", {});
    e.set_name_text("");
    e.choose_type(property_string);
    e.add();
    EXPECT_EQ(e.list(), std::vector<property>{string_entry("", "")});
    e.add();
    EXPECT_EQ(desk->warnings().size(), 1u);
    EXPECT_EQ(e.list().size(), 1u);
}

TEST(property_editor, a_long_name_is_cut_to_what_the_file_holds)
{
    desktop_scope desk;
    const std::string held(259, 'n');
    property_editor e("t", {integer_entry("a", 1)});
    e.set_name_text(held + "tail");
    e.add();
    ASSERT_EQ(e.list().size(), 2u);
    EXPECT_EQ(e.list()[1].name, held);

    // Cut, a longer name meets the one it was cut to.
    e.set_name_text(held + "other tail");
    e.add();
    EXPECT_EQ(desk->warnings().size(), 1u);
    EXPECT_EQ(e.list().size(), 2u);
}

TEST(property_editor, after_add_the_first_entry_is_shown_and_the_new_one_is_last)
{
    desktop_scope desk;
    property_editor e("t", three_integers());
    e.select(1);
    e.edit_value_text("20");
    e.set_name_text("d");
    e.choose_type(property_boolean);
    e.add();
    EXPECT_EQ(e.names(), (std::vector<std::string>{"a", "b", "c", "d"}));
    EXPECT_EQ(e.list()[1].value, 20);
    EXPECT_EQ(e.list()[3], coded_entry("d", property_boolean, 0));
    EXPECT_EQ(e.selection(), 0);
    EXPECT_EQ(e.value_text(), "1");
    EXPECT_EQ(e.name_text(), "a");
    EXPECT_EQ(e.type_choice(), property_integer);
}

TEST(property_editor, remove_answered_no_keeps_the_entry_and_its_edit)
{
    desktop_scope desk;
    desk->answers = {false};
    property_editor e("t", three_integers());
    e.select(1);
    e.edit_value_text("20");
    e.remove();
    EXPECT_EQ(desk->questions(), std::vector<std::string>{remove_field_question});
    EXPECT_EQ(e.names(), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(e.list()[1].value, 20);
    EXPECT_EQ(e.selection(), 0);
}

TEST(property_editor, remove_answered_yes_drops_the_entry_and_shows_the_first)
{
    struct case_ {
        int selected;
        std::vector<std::string> left;
    };
    const case_ cases[] = {
        {0, {"b", "c"}},
        {1, {"a", "c"}},
        {2, {"a", "b"}},
    };
    for (const case_ &c : cases) {
        SCOPED_TRACE(c.selected);
        desktop_scope desk;
        desk->answers = {true};
        property_editor e("t", three_integers());
        e.select(c.selected);
        e.edit_value_text("99"); // dropped with its entry
        e.remove();
        EXPECT_EQ(desk->questions().size(), 1u);
        EXPECT_EQ(e.names(), c.left);
        for (const property &p : e.list())
            EXPECT_NE(p.value, 99);
        EXPECT_EQ(e.selection(), 0);
        EXPECT_EQ(e.name_text(), c.left[0]);
        EXPECT_EQ(e.value_text(), std::to_string(e.list()[0].value));
    }
}

TEST(property_editor, removing_the_only_entry_leaves_nothing_selected)
{
    desktop_scope desk;
    desk->answers = {true, true};
    property_editor e("t", {string_entry("only", "x")});
    e.remove();
    EXPECT_TRUE(e.list().empty());
    EXPECT_EQ(e.selection(), -1);
    EXPECT_EQ(e.value_text(), "");
    e.remove();
    EXPECT_EQ(desk->questions().size(), 1u);
}

TEST(property_editor, remove_with_nothing_selected_asks_nothing)
{
    desktop_scope desk;
    property_editor e("t", three_integers());
    e.select(-1);
    e.remove();
    EXPECT_TRUE(desk->questions().empty());
    EXPECT_EQ(e.list(), three_integers());
    EXPECT_EQ(e.selection(), 0);
}

} // namespace
