#include "app/window_text.h"

#include <gtest/gtest.h>

using namespace zarn;

namespace {

TEST(window_text, the_caption_shows_name_star_and_zoom)
{
    EXPECT_EQ(title_text("", false, 1.0f), "Zarn -  [100%]"); // a new document: two blanks
    EXPECT_EQ(title_text("/maps/s_light.spr", true, 0.5f), "Zarn - /maps/s_light.spr* [50%]");
    EXPECT_EQ(title_text("a.wad", false, 0.125f), "Zarn - a.wad [12%]");
    EXPECT_EQ(title_text("a.wad", false, 0.02f), "Zarn - a.wad [1%]");
    // Names are used whole, however long.
    const std::string deep = "/" + std::string(4000, 'd') + "/x.spr";
    EXPECT_EQ(title_text(deep, false, 1.0f), "Zarn - " + deep + " [100%]");
}

TEST(window_text, a_command_line_is_one_file_name)
{
    struct {
        const char *text, *path;
    } cases[] = {
        {"\"/home/me/my sprites/flame.spr\"", "/home/me/my sprites/flame.spr"},
        {"/home/me/my sprites/flame.spr", "/home/me/my sprites/flame.spr"},
        {"\"\"quoted twice\" and more", "quoted twice"},
        {"", ""},
        {"\"\"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(command_line_path(c.text), c.path) << c.text;
    EXPECT_EQ(joined_arguments({"/home/me/my", "sprites/flame.spr"}),
              "/home/me/my sprites/flame.spr");
    EXPECT_EQ(joined_arguments({}), "");
}

} // namespace
