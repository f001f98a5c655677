/*
 * Checks the operations that edit a document of groups and frames in memory: appending, deleting,
 * swapping and copying. The build helper marks each frame with its group and frame number, both as
 * a pixel value and as properties, so a test can tell afterwards which frame ended up where.
 * Pixels are reached through the image that is bound at the time, so a frame has to be bound
 * before its data is read or written. Image names are noted before a deletion and then looked up
 * in DevIL, which shows whether the images were really freed.
 */
#include "doc/animation.h"
#include "doc/prop_list.h"
#include "support/images.h"

#include <IL/il.h>
#include <gtest/gtest.h>

using namespace zarn::testing;

namespace {

// DevIL can hand out a freed name again, so ask before any new image is made.
bool image_exists(uint32_t name) { return ilIsImage(name) == IL_TRUE; }

// A document of groups named g0, g1, … with the given frame counts; every
// frame is a 1×1 grey image whose value tells group and frame apart.
void build(animation *doc, std::initializer_list<int> frame_counts)
{
    int g = 0;
    for (int count : frame_counts) {
        std::string name = "g" + std::to_string(g);
        anim_group *group = anim_append_group(doc, name.c_str());
        group_set_frame_count(group, count);
        prop_set(&group->props, "Group", g, PROP_INTEGER);
        for (int f = 0; f < count; ++f) {
            anim_bind_frame(doc, g, f);
            zarn_api.convert(ZARN_PIXEL_LUMINANCE);
            // Group 1, frame 2 gives 1 * 16 + 2 = 18. The values stay distinct up to 16 frames a
            // group and 16 groups, after which they would no longer fit a byte. The image has to
            // be converted to grey first, so that set_data takes just this one byte for the single
            // pixel.
            uint8_t value = static_cast<uint8_t>(g * 16 + f);
            zarn_api.set_data(&value);
            prop_set(&doc->groups[g].frames[f].props, "Frame", f, PROP_INTEGER);
        }
        ++g;
    }
}

// Leaves the frame it read bound, so a test that writes pixels afterwards must bind its own frame
// again.
uint8_t pixel(const animation *doc, int g, int f)
{
    anim_bind_frame(doc, g, f);
    return zarn_api.get_data()[0];
}

TEST(animation, append_group_copies_the_name)
{
    scoped_animation doc;
    std::string name = "walk";
    anim_group *group = anim_append_group(doc.get(), name.c_str());
    name[0] = 't';
    EXPECT_STREQ(group->name, "walk");
    EXPECT_EQ(group->frame_count, 0);
    EXPECT_EQ(group->frames, nullptr);
}

TEST(animation, frames_own_their_images)
{
    scoped_animation doc;
    build(doc.get(), {3});
    anim_group *group = &doc->groups[0];
    // Both names are noted before the deletion, because the later frame moves down into slot 0.
    uint32_t first = group->frames[0].image;
    uint32_t second = group->frames[1].image;
    group_delete_frame(group, 0);
    EXPECT_FALSE(image_exists(first));
    ASSERT_EQ(group->frame_count, 2);
    EXPECT_EQ(group->frames[0].image, second);
    // The old frame 1 had the value 0 * 16 + 1, and it kept its pixels when it moved.
    EXPECT_EQ(pixel(doc.get(), 0, 0), 1);

    // Setting the count to 0 leaves frames null, so the names could not be read afterwards.
    uint32_t remaining[] = {group->frames[0].image, group->frames[1].image};
    group_set_frame_count(group, 0);
    for (uint32_t image : remaining)
        EXPECT_FALSE(image_exists(image));
    EXPECT_EQ(group->frame_count, 0);
    EXPECT_EQ(group->frames, nullptr);
}

TEST(animation, deleting_the_last_frame_keeps_the_group)
{
    scoped_animation doc;
    build(doc.get(), {1});
    group_delete_frame(&doc->groups[0], 0);
    ASSERT_EQ(doc->group_count, 1);
    EXPECT_EQ(doc->groups[0].frame_count, 0);
    EXPECT_EQ(doc->groups[0].frames, nullptr);
    EXPECT_EQ(group_append_frame(&doc->groups[0]), 0);
}

TEST(animation, deleting_a_group_corrects_the_position)
{
    // The position is a pair of indices and does not follow the group it named. With frame counts
    // 2, 4, 1, deleting group 0 leaves 4, 1: position (1, 3) now names the group with one frame,
    // so the frame goes back to 0. Deleting group 2 leaves 2, 4, where (1, 2) is still valid.
    struct {
        int delete_index;
        int cur_group, cur_frame;
        int want_group, want_frame;
    } cases[] = {
        {0, 2, 0, 0, 0}, // ran past the end: back to the first group
        {0, 1, 0, 1, 0}, // now names what was group 2
        {2, 1, 2, 1, 2}, // frame still valid in the group it names
        {0, 1, 3, 1, 0}, // the new group 1 (was 2) has only 1 frame
    };
    for (auto c : cases) {
        scoped_animation doc;
        build(doc.get(), {2, 4, 1});
        int g = c.cur_group, f = c.cur_frame;
        anim_delete_group(doc.get(), c.delete_index, &g, &f);
        EXPECT_EQ(doc->group_count, 2);
        EXPECT_EQ(g, c.want_group) << c.delete_index << " " << c.cur_group;
        EXPECT_EQ(f, c.want_frame) << c.delete_index << " " << c.cur_group;
    }
}

TEST(animation, deleting_the_only_group_empties_the_document)
{
    scoped_animation doc;
    build(doc.get(), {2});
    int g = 0, f = 1;
    // The position becomes (0, 0) although no group is left, so callers must look at group_count
    // before they use it.
    anim_delete_group(doc.get(), 0, &g, &f);
    EXPECT_EQ(doc->groups, nullptr);
    EXPECT_EQ(doc->group_count, 0);
    EXPECT_EQ(g, 0);
    EXPECT_EQ(f, 0);
}

TEST(animation, swap_moves_whole_groups)
{
    scoped_animation doc;
    build(doc.get(), {1, 2});
    // Swapping a group with itself returns 0 and changes nothing; a swap that takes place returns
    // 1.
    EXPECT_EQ(anim_swap_groups(doc.get(), 0, 0), 0);
    EXPECT_STREQ(doc->groups[0].name, "g0");
    EXPECT_EQ(anim_swap_groups(doc.get(), 0, 1), 1);
    EXPECT_STREQ(doc->groups[0].name, "g1");
    EXPECT_EQ(doc->groups[0].frame_count, 2);
    EXPECT_EQ(prop_get_int(&doc->groups[0].props, "Group"), 1);
    // Group 1 is now the former g0, whose only frame has the value 0.
    EXPECT_EQ(pixel(doc.get(), 1, 0), 0);
}

TEST(animation, copying_a_group_onto_the_same_document_is_independent)
{
    scoped_animation doc;
    build(doc.get(), {2, 3});
    anim_copy_group(doc.get(), 1, doc.get());
    ASSERT_EQ(doc->group_count, 3);
    // The reference is taken after the copy was appended, and no group is added while it is in
    // use.
    anim_group &copy = doc->groups[2];
    EXPECT_STREQ(copy.name, "g1");
    ASSERT_EQ(copy.frame_count, 3);
    EXPECT_NE(copy.frames[0].image, doc->groups[1].frames[0].image);
    EXPECT_EQ(pixel(doc.get(), 2, 2), 18);

    // Changes both the pixel and a property of the copy. The original must still show 16 and 0,
    // which would fail if the two shared an image or a property list.
    anim_bind_frame(doc.get(), 2, 0);
    uint8_t changed = 99;
    zarn_api.set_data(&changed);
    prop_set(&copy.frames[0].props, "Frame", 42, PROP_INTEGER);
    EXPECT_EQ(pixel(doc.get(), 1, 0), 16);
    EXPECT_EQ(prop_get_int(&doc->groups[1].frames[0].props, "Frame"), 0);
}

TEST(animation, append_copies_adds_every_frame_in_order)
{
    scoped_animation doc;
    build(doc.get(), {1, 2});
    group_append_copies(&doc->groups[0], &doc->groups[1]);
    ASSERT_EQ(doc->groups[0].frame_count, 3);
    EXPECT_EQ(pixel(doc.get(), 0, 1), 16);
    EXPECT_EQ(pixel(doc.get(), 0, 2), 17);
    EXPECT_EQ(prop_get_int(&doc->groups[0].frames[2].props, "Frame"), 1);

    // Doubling a group onto itself.
    group_append_copies(&doc->groups[1], &doc->groups[1]);
    // Source and target are the same list here, so the number of frames to copy must be settled
    // before the list grows. The values become 16, 17, 16, 17.
    EXPECT_EQ(doc->groups[1].frame_count, 4);
    EXPECT_EQ(pixel(doc.get(), 1, 3), 17);
}

TEST(animation, copy_survives_the_source)
{
    scoped_animation copy;
    {
        scoped_animation doc;
        // The empty group in the middle must be copied too, or the last group would move to index
        // 1.
        build(doc.get(), {2, 0, 1});
        prop_set(&doc->props, "Synchronous", 1, PROP_BOOLEAN);
        prop_set_string(&doc->groups[2].frames[0].props, "Note", "keep");
        anim_copy(doc.get(), copy.get());
    }
    ASSERT_EQ(copy->group_count, 3);
    EXPECT_EQ(copy->groups[1].frame_count, 0);
    EXPECT_EQ(copy->groups[1].frames, nullptr);
    EXPECT_EQ(prop_get_int(&copy->props, "Synchronous"), 1);
    EXPECT_EQ(copy->props.entries[0].type, PROP_BOOLEAN);
    // Entry 0 is the "Frame" property set by build, so the note comes second.
    EXPECT_STREQ(copy->groups[2].frames[0].props.entries[1].value.s, "keep");
    EXPECT_EQ(pixel(copy.get(), 2, 0), 32);
    EXPECT_EQ(pixel(copy.get(), 0, 1), 1);
}

TEST(animation, destroy_frees_every_image)
{
    std::vector<uint32_t> images;
    {
        scoped_animation doc;
        build(doc.get(), {2, 3});
        // The names must be collected while the document still exists.
        for (int g = 0; g < 2; ++g)
            for (int f = 0; f < doc->groups[g].frame_count; ++f)
                images.push_back(doc->groups[g].frames[f].image);
    }
    for (uint32_t image : images)
        EXPECT_FALSE(image_exists(image));
}

} // namespace
