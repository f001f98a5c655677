// File ▸ TWAIN through the scripted desktop, with a scripted scanner: what
// reaches the document, what stays as it was, and which device is used.
#include "app/command_ids.h"
#include "app/command_table.h"
#include "app/document_state.h"
#include "app/scan_commands.h"
#include "doc/animation.h"
#include "imaging/host_api.h"
#include "scan/scanner.h"
#include "support/images.h"
#include "support/quake_builders.h"
#include "support/scripted_desktop.h"
#include "support/sprite_builder.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

using namespace zarn;
using namespace zarn::testing;

namespace {

struct scripted_scanner final : scanner {
    device_list list;
    scan_result result;
    std::vector<std::string> acquired_from;
    int listings = 0;
    bool start() override { return true; }
    void stop() override {}
    device_list devices() override
    {
        ++listings;
        return list;
    }
    scan_result acquire(const std::string &device, const scan_settings &) override
    {
        acquired_from.push_back(device);
        return result;
    }
};

// The scripted desktop, plus the one window it does not script: the device
// list, answered from a queue (none: cancelled).
struct choosing_desktop final : desktop {
    explicit choosing_desktop(scripted_desktop &inner) : inner(inner) {}
    scripted_desktop &inner;
    std::deque<std::optional<int>> choices;
    std::vector<std::vector<std::string>> lists_shown;
    std::vector<int> preselected;
    void show_warning(const std::string &t) override { inner.show_warning(t); }
    bool ask_yes_no(const std::string &t) override { return inner.ask_yes_no(t); }
    std::optional<int> choose_scanner(const std::vector<std::string> &labels, int selected) override
    {
        lists_shown.push_back(labels);
        preselected.push_back(selected);
        if (choices.empty())
            return {};
        std::optional<int> c = choices.front();
        choices.pop_front();
        return c;
    }
};

clipboard_picture scanned(int width, int height)
{
    clipboard_picture p;
    p.width = width;
    p.height = height;
    p.rgba = pattern_bytes(static_cast<size_t>(width) * height * 4, 9);
    for (size_t i = 3; i < p.rgba.size(); i += 4)
        p.rgba[i] = 255;
    return p;
}

class shell_scan : public ::testing::Test {
protected:
    shell_scan()
    {
        install_scanner(&scan);
        e.twain_available = true;
        scan.list.devices = {{"a:0", "Acme", "One"}, {"b:1", "Bolt", "Two"}};
    }
    ~shell_scan() override { install_scanner(nullptr); }

    void with_a_frame()
    {
        add_indexed_group(&e.document, "G", {{4, 3}});
        refresh_group_list(e, 0);
        original = frame_bytes(e.document.groups[0].frames[0]);
    }
    // Nothing of the document, its undo or the clipboard moved.
    void expect_unchanged()
    {
        EXPECT_FALSE(e.modified);
        EXPECT_FALSE(e.undo_available);
        EXPECT_FALSE(desk->clipboard);
        ASSERT_EQ(e.document.group_count, 1);
        EXPECT_EQ(frame_bytes(e.document.groups[0].frames[0]), original);
    }

    desktop_scope desk;
    game_palette_scope palette;
    scripted_scanner scan;
    editor e;
    std::vector<uint8_t> original;
};

} // namespace

TEST_F(shell_scan, acquire_pastes_into_the_current_frame_and_undo_takes_it_back)
{
    with_a_frame();
    scan.result = {scan_result::done, "", scanned(5, 2)};
    run_command(e, cmd::scan_acquire);
    EXPECT_EQ(scan.acquired_from, std::vector<std::string>{"a:0"}) << "no choice made: the first device";
    ASSERT_TRUE(desk->clipboard) << "the scan is left on the clipboard";
    EXPECT_EQ(desk->clipboard->width, 5);
    anim_frame &f = e.document.groups[0].frames[0];
    zarn_api.bind_image(f.image);
    EXPECT_EQ(zarn_api.get_width(), 5);
    EXPECT_EQ(zarn_api.get_height(), 2);
    EXPECT_TRUE(e.modified);
    EXPECT_EQ(e.document.groups[0].frame_count, 1);

    run_command(e, cmd::edit_undo);
    EXPECT_EQ(frame_bytes(e.document.groups[0].frames[0]), original) << "the undo copy was taken after the change";
}

TEST_F(shell_scan, acquire_into_an_empty_document_makes_the_group_and_frame_undo_removes)
{
    scan.result = {scan_result::done, "", scanned(3, 3)};
    run_command(e, cmd::scan_acquire);
    ASSERT_EQ(e.document.group_count, 1);
    EXPECT_EQ(e.document.groups[0].frame_count, 1);
    run_command(e, cmd::edit_undo);
    EXPECT_EQ(e.document.group_count, 0);
}

TEST_F(shell_scan, no_device_warns_and_scans_nothing)
{
    with_a_frame();
    scan.list.devices.clear();
    run_command(e, cmd::scan_acquire);
    EXPECT_EQ(desk->warnings(), std::vector<std::string>{"No scanner found."});
    EXPECT_TRUE(scan.acquired_from.empty());
    expect_unchanged();

    scan.list.error = "Error during device I/O";
    run_command(e, cmd::scan_select_source);
    EXPECT_EQ(desk->warnings().back(), "Error during device I/O");
}

TEST_F(shell_scan, a_cancelled_or_failed_scan_changes_nothing)
{
    with_a_frame();
    scan.result = {scan_result::cancelled, "", scanned(5, 2)};
    run_command(e, cmd::scan_acquire);
    EXPECT_TRUE(desk->warnings().empty());
    expect_unchanged();

    scan.result = {scan_result::failed, "Document feeder jammed", {}};
    run_command(e, cmd::scan_acquire);
    EXPECT_EQ(desk->warnings(), std::vector<std::string>{"Document feeder jammed"});
    expect_unchanged();

    // A clipboard that will not take the scan: an older image there is not
    // pasted in its place.
    desk->clipboard = scanned(7, 7);
    desk->clipboard_refuses = true;
    scan.result = {scan_result::done, "", scanned(5, 2)};
    run_command(e, cmd::scan_acquire);
    EXPECT_FALSE(e.modified);
    EXPECT_EQ(frame_bytes(e.document.groups[0].frames[0]), original);
}

TEST_F(shell_scan, the_chosen_source_is_kept_for_the_next_acquire_and_preselected)
{
    choosing_desktop chooser(*desk);
    install_desktop(&chooser);
    chooser.choices = {1, std::nullopt};
    run_command(e, cmd::scan_select_source);
    ASSERT_EQ(chooser.lists_shown.size(), 1u);
    EXPECT_EQ(chooser.lists_shown[0], (std::vector<std::string>{"Acme One (a:0)", "Bolt Two (b:1)"}));
    EXPECT_EQ(chooser.preselected[0], 0);
    run_command(e, cmd::scan_select_source); // cancelled: the choice stays
    EXPECT_EQ(chooser.preselected[1], 1);

    scan.result = {scan_result::cancelled, "", {}};
    int listed = scan.listings;
    run_command(e, cmd::scan_acquire);
    install_desktop(&*desk);
    EXPECT_EQ(scan.acquired_from, std::vector<std::string>{"b:1"});
    EXPECT_EQ(scan.listings, listed) << "a chosen device needs no new listing";
}

TEST_F(shell_scan, both_commands_stay_off_without_a_scanner)
{
    e.twain_available = false;
    scan.result = {scan_result::done, "", scanned(2, 2)};
    run_command(e, cmd::scan_acquire);
    run_command(e, cmd::scan_select_source);
    EXPECT_EQ(scan.listings, 0);
    EXPECT_TRUE(scan.acquired_from.empty());
}
