// The Property Editor's logic: what the value box shows for each type, what
// a changed box stores, and that nothing the user did not change is ever
// rewritten.
#include "support/scripted_desktop.h"
#include "ui/property_editor.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>

using namespace zarn;
using namespace zarn::testing;

namespace {

uint32_t bits(float f)
{
    uint32_t b;
    std::memcpy(&b, &f, sizeof b);
    return b;
}

property integer(const char *name, int32_t v) { return {name, property_integer, v, 0, ""}; }
property floating(const char *name, float f) { return {name, property_float, 0, bits(f), ""}; }
property text(const char *name, std::string t) { return {name, property_string, 0, 0, std::move(t)}; }
property enumerated(const char *name, int32_t type, int32_t v) { return {name, type, v, 0, ""}; }

TEST(property_editor, the_value_box_follows_the_type)
{
    const struct {
        property p;
        std::string shown;
        int choice;
        size_t items;
    } cases[] = {
        {integer("i", -12), "-12", -1, 0},
        {floating("f", 1.5f), "1.500000", -1, 0},
        {text("s", "hello"), "hello", -1, 0},
        {enumerated("b", property_boolean, 7), "Yes", 1, 2},
        {enumerated("b", property_boolean, 0), "No", 0, 2},
        {enumerated("o", property_sprite_type, 2), "VP Parallel", 2, 5},
        {enumerated("o", property_sprite_type, 9), "", -1, 5},
        {enumerated("w", property_wad_type, 1), "Half Life Mip", 1, 4},
    };
    for (const auto &c : cases) {
        property_editor d("t", {c.p});
        EXPECT_EQ(d.selection(), 0);
        EXPECT_EQ(d.value_text(), c.shown) << c.p.name;
        EXPECT_EQ(d.value_choice(), c.choice) << c.p.name;
        EXPECT_EQ(d.value_items().size(), c.items) << c.p.name;
        EXPECT_EQ(d.type_choice(), c.p.type);
    }
}

TEST(property_editor, a_changed_box_stores_by_the_type)
{
    const struct {
        property p;
        std::string typed;
        property stored;
    } cases[] = {
        {integer("i", 1), "  -42xyz", integer("i", -42)},
        {integer("i", 1), "99999999999", integer("i", INT32_MAX)},
        {integer("i", 1), "4294967328", integer("i", INT32_MAX)},
        {integer("i", 1), "-99999999999", integer("i", INT32_MIN)},
        {integer("i", 1), "abc", integer("i", 0)},
        {floating("f", 1.0f), "2,5", floating("f", 2.0f)},
        {floating("f", 1.0f), "1e-7", floating("f", 1e-7f)},
        {floating("f", 1.0f), "1e300", floating("f", FLT_MAX)},
        {floating("f", 1.0f), "-1e999", floating("f", -FLT_MAX)},
        {floating("f", 1.0f), "x", floating("f", 0.0f)},
        {text("s", "a"), std::string(300, 'z'), text("s", std::string(300, 'z'))},
        {enumerated("b", property_boolean, 0), "Yes", enumerated("b", property_boolean, 1)},
        {enumerated("o", property_sprite_type, 0), "Oriented", enumerated("o", property_sprite_type, 3)},
        {enumerated("o", property_sprite_type, 0), "sideways", enumerated("o", property_sprite_type, -1)},
    };
    for (const auto &c : cases) {
        property_editor d("t", {c.p, integer("next", 0)});
        d.edit_value_text(c.typed);
        d.select(1);
        EXPECT_EQ(d.list()[0], c.stored) << c.typed;
    }
}

TEST(property_editor, clicking_through_untouched_entries_rewrites_nothing)
{
    const std::vector<property> list{floating("tiny", 1e-7f), floating("digits", 0.1234567f),
                                     text("long", std::string(300, 'q')),
                                     enumerated("odd", property_sprite_type, 9), integer("plain", 3)};
    property_editor d("t", list);
    for (int round = 0; round < 2; ++round)
        for (int i = static_cast<int>(list.size()) - 1; i >= -1; --i)
            d.select(i);
    d.accept();
    EXPECT_EQ(d.list(), list);
}

TEST(property_editor, a_change_counts_once_the_selection_moves_or_ok_is_pressed)
{
    property_editor moved("t", {integer("a", 1), integer("b", 2)});
    moved.edit_value_text("10");
    moved.select(1);
    EXPECT_EQ(moved.list()[0].value, 10);
    // Typed into b, then the box reloaded from a again without a change.
    moved.edit_value_text("20");
    moved.select(0);
    moved.select(1);
    EXPECT_EQ(moved.list()[1].value, 20);

    property_editor pending("t", {integer("a", 1)});
    pending.edit_value_text("10");
    EXPECT_EQ(pending.list()[0].value, 1); // Cancel would now throw it away
    pending.accept();
    EXPECT_EQ(pending.list()[0].value, 10);

    property_editor chosen("t", {enumerated("b", property_boolean, 1), integer("x", 0)});
    chosen.choose_value(0);
    chosen.accept();
    EXPECT_EQ(chosen.list()[0].value, 0);
}

TEST(property_editor, add_refuses_an_existing_name_and_keeps_the_first_entry_selected)
{
    desktop_scope desk;
    property_editor d("t", {integer("Origin X", 4)});
    d.set_advanced(true);

    d.set_name_text("Origin X");
    d.choose_type(property_float);
    d.add();
    EXPECT_EQ(desk->warnings(), (std::vector<std::string>{duplicate_field_message}));
    EXPECT_EQ(d.list().size(), 1u);

    for (const char *name : {"origin x", ""}) {
        d.set_name_text(name);
        d.choose_type(property_string);
        d.add();
    }
    ASSERT_EQ(d.names(), (std::vector<std::string>{"Origin X", "origin x", ""}));
    EXPECT_EQ(d.list()[2], text("", ""));
    EXPECT_EQ(d.selection(), 0);
    EXPECT_EQ(d.value_text(), "4");

    d.choose_type(-1);
    d.set_name_text("none");
    d.add();
    EXPECT_EQ(d.list().size(), 3u);
}

TEST(property_editor, remove_asks_and_drops_only_the_selected_entry)
{
    desktop_scope desk;
    property_editor empty("t", {});
    EXPECT_TRUE(empty.names().empty());
    EXPECT_EQ(empty.value_text(), "");
    empty.remove();
    EXPECT_TRUE(desk->questions().empty());

    property_editor d("t", {integer("a", 1), integer("b", 2), integer("c", 3)});
    d.select(2);
    d.edit_value_text("30");
    desk->answers = {false, true};
    d.remove(); // No: the list stays, the typed value is committed by the refresh
    EXPECT_EQ(desk->questions(), (std::vector<std::string>{remove_field_question}));
    EXPECT_EQ(d.list(), (std::vector<property>{integer("a", 1), integer("b", 2), integer("c", 30)}));
    EXPECT_EQ(d.selection(), 0);

    d.select(2);
    d.edit_value_text("99");
    d.remove(); // Yes: the entry and its typed value go
    EXPECT_EQ(d.list(), (std::vector<property>{integer("a", 1), integer("b", 2)}));
    EXPECT_EQ(d.selection(), 0);
}

} // namespace
