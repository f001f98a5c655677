// The texture browser's side of the shell: the entries it lists for a WAD and
// the group a click in it makes current, through the scripted desktop.
#include "app/browser_panel.h"
#include "app/document_state.h"
#include "app/file_operations.h"
#include "app/panels.h"
#include "app/preview.h"
#include "support/images.h"
#include "support/quake_builders.h"
#include "support/scripted_desktop.h"
#include "support/sprite_builder.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace zarn;
using namespace zarn::testing;

namespace {

std::vector<uint8_t> mip_entry(const char *name, int width, int height)
{
    // The pixel data covers all the mip levels of the given size, not just the first.
    return mip_file({name, width, height, pattern_bytes(mip_levels_size(width, height)), {}});
}

class shell_browser : public ::testing::Test {
  protected:
    void SetUp() override
    {
        e.program_dir = dir.path().string();
        wad = dir.file("textures.wad");
        // The three entries differ in name and size, so a list in the wrong order or with swapped
        // sizes cannot pass.
        write_bytes(wad, wad_file({{{0x44, "sky1", mip_entry("sky1", 32, 16)},
                                    {0x42, "PIC", lump_file(4, 2, pattern_bytes(8))},
                                    {0x44, "SKY2", mip_entry("SKY2", 16, 16)}}}));
    }
    void open(const std::string &path)
    {
        // Opening only starts the work here; the document is ready once the worker has been waited
        // for. A failed assertion ends this helper, not the test that called it.
        start_open(e, path);
        ASSERT_TRUE(e.busy());
        ASSERT_TRUE(desk->wait_for_worker(e));
    }

    desktop_scope desk;
    game_palette_scope palette;
    temp_dir dir;
    editor e;
    std::string wad;
};

// Joins name and size text into one string, such as "PIC 4×2", so that one comparison checks both
// along with the order.
std::vector<std::string> names_of(const std::vector<browser_entry> &entries)
{
    std::vector<std::string> names;
    for (const browser_entry &b : entries)
        names.push_back(b.name + " " + browser_size_text(b));
    return names;
}

TEST_F(shell_browser, lists_every_group_with_its_first_frames_size)
{
    open(wad);
    EXPECT_EQ(names_of(browser_entries(e)),
              (std::vector<std::string>{"sky1 32\u00d716", "PIC 4\u00d72", "SKY2 16\u00d716"}));
    EXPECT_TRUE(current_panel_state(e).browser_shown);

    // A group without frames is listed, as empty.
    anim_group *g = add_indexed_group(&e.document, "blank", {});
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(names_of(browser_entries(e)).back(), "blank empty");
}

TEST_F(shell_browser, a_single_group_or_the_setting_off_hides_the_browser)
{
    // Groups are added straight to the document, with no file opened, so only their number and the
    // setting decide.
    add_indexed_group(&e.document, "only", {{8, 8}});
    EXPECT_FALSE(current_panel_state(e).browser_shown);
    add_indexed_group(&e.document, "second", {{8, 8}});
    EXPECT_TRUE(current_panel_state(e).browser_shown);
    // Two groups are still there, so the setting alone hides the panel.
    e.config.browser_panel = 0;
    EXPECT_FALSE(current_panel_state(e).browser_shown);
}

TEST_F(shell_browser, selecting_a_group_makes_it_current_and_shows_it_in_the_selector)
{
    open(wad);
    // Opening has already shown pictures, so the count is compared with this value and not with
    // zero.
    const int pictures = desk->pictures_shown;
    select_group(e, 2);
    EXPECT_EQ(e.cur_group, 2);
    EXPECT_EQ(e.cur_frame, 0);
    EXPECT_EQ(desk->group_selection, 2);
    EXPECT_EQ(desk->group_names, (std::vector<std::string>{"sky1", "PIC", "SKY2"}));
    // The maximum is the last frame's index, so four frames give 3.
    EXPECT_EQ(desk->slider_maximum, 3); // four mip levels
    EXPECT_GT(desk->pictures_shown, pictures);
    EXPECT_EQ(current_panel_state(e).group, 2);

    // Out of range: nothing changes.
    for (int wrong : {-1, 3, 1000}) {
        // With three groups the valid indices are 0 to 2; 3 is the first one past the end.
        select_group(e, wrong);
        EXPECT_EQ(e.cur_group, 2);
        EXPECT_EQ(desk->group_selection, 2);
    }
}

TEST_F(shell_browser, while_a_file_operation_runs_nothing_is_read_or_selected)
{
    open(wad);
    // Group 1 is neither the group asked for during the load nor the one a fresh document starts
    // at, so both outcomes below can be told apart.
    select_group(e, 1);
    start_open(e, wad);
    ASSERT_TRUE(e.busy());
    // The old document is not listed while the worker runs, even though its groups were shown a
    // moment before.
    EXPECT_TRUE(browser_entries(e).empty());
    select_group(e, 2);
    EXPECT_EQ(e.cur_group, 1);
    EXPECT_EQ(desk->group_selection, 1);
    ASSERT_TRUE(desk->wait_for_worker(e));
    // The opened document starts at its first group.
    EXPECT_EQ(e.cur_group, 0);
    // Once the worker is done the list is filled again, with the three entries of the reopened
    // WAD.
    EXPECT_EQ(browser_entries(e).size(), 3u);
}

} // namespace
