// Snapshots of the document share the pieces an edit did not change, and
// make the document again as it was.
#include "doc/animation.h"
#include "doc/doc_state.h"
#include "doc/prop_list.h"
#include "imaging/host_api.h"
#include "support/quake_builders.h"
#include "support/sprite_builder.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace zarn;
using namespace zarn::testing;

namespace {

// Holds a document of 150 groups with two frames each and a first snapshot of it, against which
// later snapshots are compared.
class doc_state_sharing : public ::testing::Test {
  protected:
    void SetUp() override
    {
        for (int g = 0; g < 150; ++g)
            add_indexed_group(doc.get(), ("g" + std::to_string(g)).c_str(), {{4, 4}, {2, 2}});
        first = capture_document(doc.doc, nullptr);
    }
    // How many of the new snapshot's groups are the first one's own.
    size_t shared_groups(const doc_state &now)
    {
        // Compares the group objects themselves, not their content, so an equal copy does not
        // count as shared. The search covers all of the first snapshot, because deletions and
        // swaps move groups to other indices.
        size_t shared = 0;
        for (size_t i = 0; i < now.group_count; ++i)
            for (size_t j = 0; j < first->group_count; ++j)
                if (now.group(i) == first->group(j)) {
                    ++shared;
                    break;
                }
        return shared;
    }

    // Declared before the document, so it is in place before the document is filled and goes away
    // after it.
    game_palette_scope palette;
    scoped_animation doc;
    std::shared_ptr<const doc_state> first;
};

TEST_F(doc_state_sharing, an_edit_leaves_the_other_groups_shared)
{
    // Without a change the earlier snapshot itself comes back, not an equal new one.
    EXPECT_EQ(capture_document(doc.doc, first), first);

    // The shared counts fall as the edits add up: 150, then 149 without g70, 148 without g3 and
    // 147 once g0 is gone. The swap only changes the order, so it stays at 147, and the changed
    // pixel in g5 brings it to 146.
    const struct {
        const char *what;
        std::function<void(animation *)> edit;
        size_t groups, shared;
    } cases[] = {
        {"nothing", [](animation *) {}, 150, 150},
        {"rename", [](animation *d) { d->groups[70].name[0] = 'x'; }, 150, 149},
        {"property", [](animation *d) { prop_set(&d->groups[3].props, "Entry Type", 0x44, 5); },
         150, 148},
        {"delete the first",
         [](animation *d) {
             int g = 0, f = 0;
             anim_delete_group(d, 0, &g, &f);
         },
         149, 147},
        {"swap", [](animation *d) { anim_swap_groups(d, 10, 11); }, 149, 147},
        {"one frame's pixels",
         [](animation *d) {
             anim_bind_frame(d, 4, 1); // "g5", now that "g0" is gone
             zarn_api.get_data()[0] ^= 1;
         },
         149, 146},
    };
    // The edits add up; each snapshot is taken beside the first.
    for (const auto &c : cases) {
        c.edit(doc.get());
        std::shared_ptr<const doc_state> now = capture_document(doc.doc, first);
        EXPECT_EQ(now->group_count, c.groups) << c.what;
        EXPECT_EQ(shared_groups(*now), c.shared) << c.what;
        // The changed frame's group keeps its other frame's pixels.
        if (std::string(c.what) == "one frame's pixels") {
            // Index 4 here is index 5 in the first snapshot, because g0 was deleted. The untouched
            // frame must be the very same object in both.
            const group_state &changed = *now->group(4);
            EXPECT_EQ(changed.name, "g5");
            EXPECT_EQ(changed.frames[0], first->group(5)->frames[0]);
            EXPECT_NE(changed.frames[1]->pixels, first->group(5)->frames[1]->pixels);
        }

        scoped_animation back;
        ASSERT_TRUE(rebuild_document(*now, back.get())) << c.what;
        // Must hold before the loop below, which indexes the rebuilt groups by the document's
        // count.
        ASSERT_EQ(back->group_count, doc->group_count) << c.what;
        for (int g = 0; g < doc->group_count; ++g) {
            EXPECT_STREQ(back->groups[g].name, doc->groups[g].name);
            for (int f = 0; f < doc->groups[g].frame_count; ++f)
                EXPECT_EQ(frame_bytes(back->groups[g].frames[f]),
                          frame_bytes(doc->groups[g].frames[f]));
        }
    }
}

} // namespace
