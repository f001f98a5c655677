// The undo history through the scripted desktop: edits undone and redone,
// the names the menu gives them, its limits, the star at the saved state,
// images given back byte for byte, and what a step costs.
#include "app/command_ids.h"
#include "app/command_table.h"
#include "app/document_state.h"
#include "app/file_operations.h"
#include "app/preview.h"
#include "app/undo_history.h"
#include "app/window_commands.h"
#include "doc/animation.h"
#include "doc/prop_list.h"
#include "formats/quake/game_palette.h"
#include "imaging/host_api.h"
#include "support/images.h"
#include "support/quake_builders.h"
#include "support/scripted_desktop.h"
#include "support/scripted_dialogs.h"
#include "support/sprite_builder.h"
#include "support/temp_dir.h"

#include <IL/il.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace zarn;
using namespace zarn::testing;

namespace {

// Everything of a document a user could see changed, as text.
std::string describe(const animation &doc)
{
    std::string text;
    auto props = [&text](const prop_list &list) {
        for (int i = 0; i < list.count; ++i)
            text += std::string(" ") + list.entries[i].name + "=" +
                    std::to_string(list.entries[i].value.i);
    };
    props(doc.props);
    for (int g = 0; g < doc.group_count; ++g) {
        text += std::string("\n[") + doc.groups[g].name + "]";
        props(doc.groups[g].props);
        for (int f = 0; f < doc.groups[g].frame_count; ++f) {
            side2 size = frame_size(doc.groups[g].frames[f]);
            std::vector<uint8_t> bytes = frame_bytes(doc.groups[g].frames[f]);
            uint32_t sum = 0;
            for (uint8_t b : bytes)
                sum = sum * 31 + b;
            text += "\n  " + std::to_string(size.width) + "x" + std::to_string(size.height) + " #" +
                    std::to_string(sum);
            props(doc.groups[g].frames[f].props);
        }
    }
    return text;
}

class shell_history : public ::testing::Test {
  public:
    void show()
    {
        refresh_group_list(e, e.cur_group);
        preview_refresh(e);
        update_menus(e);
    }
    void run(int id) { run_command(e, id); }
    bool enabled(int id) { return desk->enabled.at(id); }
    std::string undo_text() { return desk->texts.at(cmd::edit_undo); }
    std::string redo_text() { return desk->texts.at(cmd::edit_redo); }
    void rename_to(const std::string &name)
    {
        dialogs->group_name = answer_name(name);
        run(cmd::group_rename);
    }
    void save_as(const std::string &path)
    {
        desk->save_answers.push_back(path);
        ASSERT_TRUE(save_document(e, true));
        ASSERT_TRUE(desk->wait_for_worker(e));
    }

    desktop_scope desk;
    dialogs_scope dialogs;
    game_palette_scope palette;
    temp_dir dir;
    editor e;
};

TEST_F(shell_history, each_edit_is_undone_and_redone_under_its_name)
{
    const struct {
        const char *name;
        std::function<void(shell_history &)> edit;
    } cases[] = {
        {"Flip", [](shell_history &t) { t.run(cmd::image_flip); }},
        {"Rename", [](shell_history &t) { t.rename_to("renamed"); }},
        {"Delete Frame",
         [](shell_history &t) {
             t.desk->answers.push_back(true);
             t.run(cmd::frame_delete);
         }},
        {"Frame Properties",
         [](shell_history &t) {
             t.dialogs->properties = [](property_editor &d) {
                 d.edit_value_text("5");
                 d.accept();
                 return true;
             };
             t.run(cmd::frame_properties);
         }},
        {"Place Origin", [](shell_history &t) { set_frame_origin(t.e, 3, 2); }},
    };
    for (const auto &c : cases) {
        anim_destroy(&e.document);
        e.history.clear();
        add_indexed_group(&e.document, "walk", {{8, 4}, {6, 6}});
        add_indexed_group(&e.document, "run", {{4, 4}});
        prop_set(&e.document.groups[0].frames[0].props, "Origin X", 1, 0);
        e.cur_group = 0;
        e.cur_frame = 0;
        show();
        EXPECT_EQ(undo_text(), "Undo") << c.name;
        EXPECT_FALSE(enabled(cmd::edit_undo)) << c.name;
        const std::string before = describe(e.document);

        c.edit(*this);
        const std::string after = describe(e.document);
        ASSERT_NE(after, before) << c.name;
        EXPECT_EQ(undo_text(), std::string("Undo ") + c.name);
        EXPECT_EQ(redo_text(), "Redo") << c.name;
        EXPECT_FALSE(enabled(cmd::edit_redo)) << c.name;

        run(cmd::edit_undo);
        EXPECT_EQ(describe(e.document), before) << c.name;
        EXPECT_EQ(undo_text(), "Undo") << c.name;
        EXPECT_EQ(redo_text(), std::string("Redo ") + c.name);
        EXPECT_TRUE(enabled(cmd::edit_redo)) << c.name;
        EXPECT_EQ(desk->group_names, (std::vector<std::string>{"walk", "run"})) << c.name;

        run(cmd::edit_redo);
        EXPECT_EQ(describe(e.document), after) << c.name;
        EXPECT_EQ(undo_text(), std::string("Undo ") + c.name);
        EXPECT_EQ(redo_text(), "Redo") << c.name;

        // Undo again, and once more with nothing left changes nothing.
        run(cmd::edit_undo);
        run(cmd::edit_undo);
        EXPECT_EQ(describe(e.document), before) << c.name;
    }
}

TEST_F(shell_history, steps_go_back_one_by_one_and_a_new_edit_drops_the_redo_steps)
{
    add_indexed_group(&e.document, "A", {{8, 4}});
    show();
    std::vector<std::string> states = {describe(e.document)};
    for (const char *name : {"B", "C", "D"}) {
        rename_to(name);
        states.push_back(describe(e.document));
    }
    run(cmd::image_flip);
    states.push_back(describe(e.document));
    EXPECT_EQ(e.history.steps(), 4u);

    // The first Undo takes back the newest edit, each next one the edit before.
    for (size_t back = states.size() - 1; back-- > 0;) {
        run(cmd::edit_undo);
        EXPECT_EQ(describe(e.document), states[back]) << back;
    }
    EXPECT_FALSE(enabled(cmd::edit_undo));
    EXPECT_EQ(redo_text(), "Redo Rename");
    run(cmd::edit_redo);
    run(cmd::edit_redo);
    EXPECT_EQ(describe(e.document), states[2]);

    // An edit here leaves "D" and the flip behind for good.
    run(cmd::image_mirror);
    EXPECT_FALSE(enabled(cmd::edit_redo));
    EXPECT_EQ(redo_text(), "Redo");
    EXPECT_EQ(undo_text(), "Undo Mirror");
    run(cmd::edit_redo);
    EXPECT_EQ(e.document.groups[0].name, std::string("C"));
    run(cmd::edit_undo);
    EXPECT_EQ(describe(e.document), states[2]);
}

TEST_F(shell_history, undo_levels_two_keeps_the_two_newest_steps)
{
    e.config.undo_levels = 2;
    add_indexed_group(&e.document, "A", {{8, 4}});
    show();
    for (const char *name : {"B", "C", "D"})
        rename_to(name);
    EXPECT_EQ(e.history.steps(), 2u);
    run(cmd::edit_undo);
    run(cmd::edit_undo);
    EXPECT_EQ(e.document.groups[0].name, std::string("B"));
    EXPECT_FALSE(enabled(cmd::edit_undo));
    run(cmd::edit_undo);
    EXPECT_EQ(e.document.groups[0].name, std::string("B"));
    // Both come back.
    run(cmd::edit_redo);
    run(cmd::edit_redo);
    EXPECT_EQ(e.document.groups[0].name, std::string("D"));
}

TEST_F(shell_history, a_budget_smaller_than_one_step_still_keeps_the_newest)
{
    e.config.undo_memory_mb = 0;
    add_indexed_group(&e.document, "A", {{64, 64}});
    show();
    rename_to("B");
    rename_to("C");
    EXPECT_EQ(e.history.steps(), 1u);
    run(cmd::edit_undo);
    EXPECT_EQ(e.document.groups[0].name, std::string("B"));
    EXPECT_FALSE(enabled(cmd::edit_undo));
}

TEST_F(shell_history, the_star_goes_when_the_history_is_back_at_the_saved_state)
{
    add_indexed_group(&e.document, "[no group]", {{8, 4}, {8, 4}});
    show();
    const std::string path = dir.file("saved.spr");
    save_as(path);
    ASSERT_FALSE(e.modified);
    const std::string clean = "Zarn - " + path + " [100%]";
    const std::string starred = "Zarn - " + path + "* [100%]";

    run(cmd::image_flip);
    set_frame_origin(e, 2, 2);
    EXPECT_EQ(desk->title, starred);
    run(cmd::edit_undo);
    EXPECT_TRUE(e.modified);
    run(cmd::edit_undo);
    EXPECT_FALSE(e.modified);
    EXPECT_EQ(desk->title, clean);
    // Redone, the star is back; undone, it goes again.
    run(cmd::edit_redo);
    EXPECT_EQ(desk->title, starred);
    run(cmd::edit_undo);
    EXPECT_FALSE(e.modified);

    // Saved after the flip, the flipped state is the clean one.
    run(cmd::edit_redo);
    run(cmd::file_save);
    ASSERT_TRUE(desk->wait_for_worker(e));
    EXPECT_EQ(desk->title, clean);
    run(cmd::edit_undo);
    EXPECT_EQ(desk->title, starred);
    run(cmd::edit_redo);
    EXPECT_EQ(desk->title, clean);
    run(cmd::edit_redo);
    EXPECT_EQ(desk->title, starred);

    // An edit made after undoing past the save leaves the saved state behind.
    run(cmd::edit_undo);
    run(cmd::edit_undo);
    EXPECT_TRUE(e.modified);
    run(cmd::image_mirror);
    run(cmd::edit_undo);
    EXPECT_TRUE(e.modified);
    run(cmd::edit_redo);
    EXPECT_TRUE(e.modified);

    // Back at a clean state the discard question is not asked.
    run(cmd::file_save);
    ASSERT_TRUE(desk->wait_for_worker(e));
    run(cmd::image_flip);
    run(cmd::edit_undo);
    EXPECT_FALSE(e.modified);
    run(cmd::file_new);
    EXPECT_TRUE(desk->questions().empty());
    EXPECT_EQ(e.document.group_count, 0);
    EXPECT_FALSE(enabled(cmd::edit_undo));
    EXPECT_FALSE(enabled(cmd::edit_redo));
}

TEST_F(shell_history, one_command_is_one_step_however_often_it_records)
{
    add_indexed_group(&e.document, "A", {{8, 4}});
    show();
    const std::string before = describe(e.document);
    {
        edit_scope edit(e, "Two Things");
        mark_modified(e, true);
        run(cmd::image_flip);
        mark_modified(e, true);
        rename_to("B");
    }
    EXPECT_EQ(e.history.steps(), 1u);
    EXPECT_EQ(undo_text(), "Undo Two Things");
    run(cmd::edit_undo);
    EXPECT_EQ(describe(e.document), before);
}

TEST(undo_names, menu_texts_become_edit_names_and_back)
{
    const struct {
        const char *text, *name;
    } cases[] = {
        {"F&lip", "Flip"},
        {"Resize...", "Resize"},
        {"&Rotate..", "Rotate"},
        {"&Delete Frame\tDel", "Delete Frame"},
        {"Import && &Append Frame(s)", "Import & Append Frame(s)"},
        {"Blur (Gaussian)", "Blur (Gaussian)"},
        {"", ""},
        {nullptr, ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(edit_name_of(c.text), c.name) << (c.text ? c.text : "null");
    EXPECT_EQ(menu_escaped("Import & Append Frame(s)"), "Import && Append Frame(s)");
}

// ---- images given back as they were

struct raw_image {
    ILint width, height, format, type, channels, palette_type, palette_colours;
    std::vector<uint8_t> bytes, palette;
    bool operator==(const raw_image &) const = default;
};

raw_image raw_of(uint32_t image)
{
    ilBindImage(image);
    raw_image r{ilGetInteger(IL_IMAGE_WIDTH),
                ilGetInteger(IL_IMAGE_HEIGHT),
                ilGetInteger(IL_IMAGE_FORMAT),
                ilGetInteger(IL_IMAGE_TYPE),
                ilGetInteger(IL_IMAGE_CHANNELS),
                ilGetInteger(IL_PALETTE_TYPE),
                ilGetInteger(IL_PALETTE_NUM_COLS),
                {},
                {}};
    const uint8_t *data = ilGetData();
    r.bytes.assign(data, data + ilGetInteger(IL_IMAGE_SIZE_OF_DATA));
    if (r.palette_colours > 0) {
        const uint8_t *p = ilGetPalette();
        r.palette.assign(p, p + r.palette_colours * ilGetInteger(IL_PALETTE_BPP));
    }
    return r;
}

TEST_F(shell_history, every_pixel_format_and_palette_comes_back_byte_for_byte)
{
    const struct {
        const char *what;
        int format;
        ILenum palette; // for 8-bit frames: the palette's layout
        int colours;
    } cases[] = {
        {"indexed, RGBA palette", ZARN_PIXEL_INDEX, IL_PAL_RGBA32, 256},
        {"indexed, RGB palette of 16", ZARN_PIXEL_INDEX, IL_PAL_RGB24, 16},
        {"indexed, BGR palette", ZARN_PIXEL_INDEX, IL_PAL_BGR24, 256},
        {"indexed, BGRA palette", ZARN_PIXEL_INDEX, IL_PAL_BGRA32, 200},
        {"indexed, BGR32 palette", ZARN_PIXEL_INDEX, IL_PAL_BGR32, 256},
        {"luminance", ZARN_PIXEL_LUMINANCE, 0, 0},
        {"RGB", ZARN_PIXEL_RGB, 0, 0},
        {"BGR", ZARN_PIXEL_BGR, 0, 0},
        {"RGBA", ZARN_PIXEL_RGBA, 0, 0},
        {"BGRA", ZARN_PIXEL_BGRA, 0, 0},
    };
    for (const auto &c : cases) {
        anim_destroy(&e.document);
        e.history.clear();
        anim_group *group = anim_append_group(&e.document, "g");
        group_set_frame_count(group, 1);
        zarn_api.bind_image(group->frames[0].image);
        const int width = 7, height = 5;
        zarn_api.convert(c.format);
        zarn_api.enlarge_canvas(width, height);
        std::vector<uint8_t> pixels =
            pattern_bytes(static_cast<size_t>(width * height * (c.format >> 3)), 9);
        if (c.format == ZARN_PIXEL_INDEX) {
            for (uint8_t &p : pixels)
                p = static_cast<uint8_t>(p % c.colours);
            zarn_api.set_data(pixels.data());
            zarn_api.set_palette(game_palette(), c.colours);
            ASSERT_TRUE(ilConvertPal(c.palette)) << c.what;
        } else {
            zarn_api.set_data(pixels.data());
        }
        e.cur_group = 0;
        e.cur_frame = 0;
        show();
        const raw_image before = raw_of(e.document.groups[0].frames[0].image);
        ASSERT_EQ(before.palette_type,
                  c.format == ZARN_PIXEL_INDEX ? ILint(c.palette) : ILint(IL_PAL_NONE))
            << c.what;

        run(cmd::image_flip);
        const raw_image flipped = raw_of(e.document.groups[0].frames[0].image);
        ASSERT_NE(flipped.bytes, before.bytes) << c.what;
        run(cmd::edit_undo);
        EXPECT_EQ(raw_of(e.document.groups[0].frames[0].image), before) << c.what;
        run(cmd::edit_redo);
        EXPECT_EQ(raw_of(e.document.groups[0].frames[0].image), flipped) << c.what;
    }
}

// ---- what a step costs

TEST_F(shell_history, renaming_one_group_of_thousands_costs_a_few_kilobytes)
{
    for (int g = 0; g < 4000; ++g)
        add_indexed_group(&e.document, ("texture" + std::to_string(g)).c_str(), {{16, 16}});
    show();
    rename_to("first");
    // The first step holds the whole document once.
    const size_t whole = e.history.memory();
    EXPECT_GT(whole, size_t{4000} * 16 * 16);

    group_selected(e, 2500);
    rename_to("second");
    const size_t step = e.history.memory() - whole;
    EXPECT_LT(step, size_t{6} << 10) << step;
    EXPECT_EQ(e.history.steps(), 2u);

    // Painting one frame stores that frame.
    const size_t two = e.history.memory();
    group_selected(e, 100);
    run(cmd::image_flip);
    const size_t painted = e.history.memory() - two;
    EXPECT_LT(painted, 16 * 16 + (size_t{6} << 10)) << painted;

    // Undone, the steps still share what they did not change.
    run(cmd::edit_undo);
    run(cmd::edit_undo);
    EXPECT_EQ(e.document.groups[2500].name, std::string("texture2500"));
    EXPECT_LT(e.history.memory(), whole + 3 * (size_t{6} << 10) + 16 * 16);
}

} // namespace
