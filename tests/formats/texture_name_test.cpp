// The names WAD entries and mip textures are written under.
#include "formats/quake/texture_name.h"

#include "doc/animation.h"
#include "support/images.h"
#include "support/quake_builders.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace zarn;
using namespace zarn::testing;

namespace {

TEST(texture_name, names_a_map_can_use_stay_and_others_are_made_so)
{
    const struct {
        const char *name, *expected;
    } cases[] = {
        {"+0basebtn", "+0basebtn"},
        {"*water1", "*water1"},
        {"{grate", "{grate"},
        {"CONCHARS", "CONCHARS"},
        {"[no group]", "s_explod"},
        {"Group 0", "group_0"},
        {"", "unnamed"},
        {"flame\tbright", "flame_bright"},
        {"a very long name indeed", "a_very_long_nam"},
        {"ABCDEFGHIJKLMNOPQ", "ABCDEFGHIJKLMNOPQ"}, // cut to the field when written
    };
    for (const auto &c : cases)
        EXPECT_EQ(texture_name_for(c.name, "/maps/s_explod.wad"), c.expected) << c.name;
}

TEST(texture_name, made_names_never_take_one_already_there)
{
    scoped_animation doc;
    for (const char *name : {"Group 0", "group_0", "Group 0", "[no group]"})
        add_indexed_group(doc.get(), name, {{16, 16}});
    give_texture_names(doc.get(), "flames.wad");
    std::vector<std::string> names;
    for (int g = 0; g < doc->group_count; ++g)
        names.emplace_back(doc->groups[g].name);
    EXPECT_EQ(names, (std::vector<std::string>{"group_0_2", "group_0", "group_0_3", "flames"}));
}

TEST(texture_name, a_run_of_one_made_name_counts_on_past_names_already_there)
{
    scoped_animation doc;
    // "x_y_3" is there of itself; a long made name is cut to leave room for
    // its suffix.
    for (const char *name :
         {"x_y_3", "X Y", "X Y", "[no group]", "X Y", "Another Long Name", "Another Long Name"})
        add_indexed_group(doc.get(), name, {{16, 16}});
    give_texture_names(doc.get(), "maps/X Y.wad");
    std::vector<std::string> names;
    for (int g = 0; g < doc->group_count; ++g)
        names.emplace_back(doc->groups[g].name);
    EXPECT_EQ(names, (std::vector<std::string>{"x_y_3", "x_y", "x_y_2", "x_y_4", "x_y_5",
                                               "another_long_na", "another_long__2"}));
}

} // namespace
