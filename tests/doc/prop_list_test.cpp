/*
 * Exercises the named property list: entries hold a name, a type tag and a 32-bit value or a
 * string the list owns. Each test that needs a list builds it from zero in a guard, changes it
 * through the prop_ functions, then reads it back through getters or straight from the entries
 * array. Order, string ownership and the difference between a missing name and a stored one are
 * what the checks pin down.
 */
#include "doc/prop_list.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Zero-initialising gives a valid empty list, and the destructor frees it even when an ASSERT
// leaves the test early.
struct list_guard {
    prop_list list{};
    ~list_guard() { prop_destroy(&list); }
};

TEST(prop_list, missing_names_read_as_defaults)
{
    list_guard g;
    EXPECT_EQ(prop_find(&g.list, "Origin X"), 0);
    EXPECT_EQ(prop_get_int(&g.list, "Origin X"), 0);
    EXPECT_EQ(prop_get_float(&g.list, "Duration"), 0.0f);
    prop_set(&g.list, "Origin X", 5, PROP_INTEGER);
    // Positions from prop_find are one-based, so entries[0] is 1 and 0 is left to mean not found.
    EXPECT_EQ(prop_find(&g.list, "Origin X"), 1);
    EXPECT_EQ(prop_find(&g.list, "origin x"), 0);
}

TEST(prop_list, setting_overwrites_in_place_whatever_the_type)
{
    list_guard g;
    prop_set(&g.list, "Origin X", 1, PROP_INTEGER);
    prop_set_string(&g.list, "Note", "hello");
    prop_set(&g.list, "Origin Y", 2, PROP_INTEGER);
    prop_set(&g.list, "Origin X", 7, PROP_INTEGER);
    ASSERT_EQ(g.list.count, 3);
    EXPECT_EQ(prop_get_int(&g.list, "Origin X"), 7);

    // A string replaced by another type is freed (the sanitizer build checks
    // that nothing leaks) and the entry keeps its place.
    prop_set_float(&g.list, "Note", float_bits(2.5f));
    EXPECT_EQ(prop_find(&g.list, "Note"), 2);
    EXPECT_EQ(g.list.entries[1].type, PROP_FLOAT);
    EXPECT_EQ(prop_get_float(&g.list, "Note"), 2.5f);
}

TEST(prop_list, names_differing_in_case_are_separate)
{
    list_guard g;
    prop_set(&g.list, "Radius", 1, PROP_INTEGER);
    prop_set(&g.list, "radius", 2, PROP_INTEGER);
    EXPECT_EQ(g.list.count, 2);
    EXPECT_EQ(prop_get_int(&g.list, "Radius"), 1);
}

TEST(prop_list, float_word_reads_both_ways)
{
    list_guard g;
    const uint8_t file_bytes[4] = {0x00, 0x00, 0x80, 0x3F};
    uint32_t bits;
    // On a little-endian machine these bytes form 0x3F800000, which is 1.0f as a float and
    // 1065353216 as an integer.
    std::memcpy(&bits, file_bytes, 4);
    prop_set_float(&g.list, "Duration", bits);
    EXPECT_EQ(prop_get_float(&g.list, "Duration"), 1.0f);
    EXPECT_EQ(prop_get_int(&g.list, "Duration"), 1065353216);
}

TEST(prop_list, copy_is_deep_ordered_and_skips_unknown_types)
{
    list_guard a, b;
    prop_set_string(&a.list, "Name", "torch");
    prop_set(&a.list, "Synchronous", 1, PROP_BOOLEAN);
    prop_set_float(&a.list, "Radius", float_bits(12.5f));
    prop_set(&a.list, "Entry Type", 2, PROP_WAD_TYPE);
    // Type 17 is not a known type, so only four of the five entries reach the copy.
    prop_set(&a.list, "Odd", 9, 17);
    // The destination starts non-empty to show that copying replaces its contents instead of
    // appending.
    prop_set(&b.list, "Stale", 1, PROP_INTEGER);

    prop_copy(&a.list, &b.list);
    ASSERT_EQ(b.list.count, 4);
    const char *order[] = {"Name", "Synchronous", "Radius", "Entry Type"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_STREQ(b.list.entries[i].name, order[i]);
        EXPECT_EQ(b.list.entries[i].type, a.list.entries[i].type);
    }
    EXPECT_NE(b.list.entries[0].value.s, a.list.entries[0].value.s);
    // Freeing the source first proves the copied text is its own. The guard destroys this list
    // again, so prop_destroy must accept a list it has already emptied.
    prop_destroy(&a.list);
    EXPECT_STREQ(b.list.entries[0].value.s, "torch");
    EXPECT_EQ(prop_get_int(&b.list, "Synchronous"), 1);
}

TEST(prop_list, copy_onto_itself_changes_nothing)
{
    list_guard g;
    prop_set_string(&g.list, "Name", "x");
    // Emptying the destination before reading the source would lose everything here, since both
    // are one list.
    prop_copy(&g.list, &g.list);
    ASSERT_EQ(g.list.count, 1);
    EXPECT_STREQ(g.list.entries[0].value.s, "x");
}

TEST(prop_list, remove_keeps_order_and_empties_cleanly)
{
    list_guard g;
    prop_set(&g.list, "A", 1, PROP_INTEGER);
    prop_set_string(&g.list, "B", "b");
    prop_set(&g.list, "C", 3, PROP_INTEGER);
    // Removal takes a zero-based index, unlike the position prop_find returns: 1 is "B".
    prop_remove(&g.list, 1);
    ASSERT_EQ(g.list.count, 2);
    EXPECT_STREQ(g.list.entries[1].name, "C");
    prop_remove(&g.list, 0);
    prop_remove(&g.list, 0);
    EXPECT_EQ(g.list.count, 0);
    EXPECT_EQ(prop_find(&g.list, "C"), 0);
    prop_set(&g.list, "D", 4, PROP_INTEGER);
    EXPECT_EQ(prop_find(&g.list, "D"), 1);
}

TEST(prop_list, long_names_are_cut_and_still_found)
{
    list_guard g;
    std::string name(300, 'n');
    prop_set(&g.list, name.c_str(), 1, PROP_INTEGER);
    // Lookup has to cut the name to 259 characters too, or this second set would add an entry.
    prop_set(&g.list, name.c_str(), 2, PROP_INTEGER);
    ASSERT_EQ(g.list.count, 1);
    EXPECT_EQ(std::strlen(g.list.entries[0].name), 259u);
    EXPECT_EQ(prop_get_int(&g.list, name.c_str()), 2);
}

TEST(prop_list, string_through_plain_set_owns_an_empty_text)
{
    list_guard g;
    // The number must not be kept as a text pointer, because destroying the list frees the text of
    // string entries.
    prop_set(&g.list, "Text", 1234, PROP_STRING);
    ASSERT_EQ(g.list.entries[0].type, PROP_STRING);
    EXPECT_STREQ(g.list.entries[0].value.s, "");
}

TEST(prop_list, a_string_set_from_its_own_text)
{
    list_guard g;
    prop_set_string(&g.list, "Name", "torch");
    // The new text lies inside the entry being replaced, so it must be copied before the old text
    // is freed.
    prop_set_string(&g.list, "Name", g.list.entries[0].value.s);
    EXPECT_STREQ(g.list.entries[0].value.s, "torch");
}

TEST(prop_list, type_names)
{
    EXPECT_STREQ(prop_type_name(0), "Integer");
    EXPECT_STREQ(prop_type_name(4), "Quake Sprite Type");
    EXPECT_STREQ(prop_type_name(5), "WAD Data Type");
    EXPECT_EQ(prop_type_name(6), nullptr);
}

} // namespace
