// The archive browser's tree: an archive's flat names as folders and files.
#include "ui/archive_browser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace zarn;

namespace {

// "name/" for a folder, then its contents indented, files by their names.
void describe(const archive_folder &folder, const std::vector<archive_item> &items,
              const std::string &indent, std::string &out)
{
    // Writes subfolders before files and keeps the order it finds, so a wrong order in the tree
    // shows in the text. Each level indents by two more spaces.
    for (const archive_folder &f : folder.folders) {
        out += indent + f.name + "/\n";
        describe(f, items, indent + "  ", out);
    }
    // A folder stores positions in `items`, not names, so this must be the same list the tree was
    // built from.
    for (size_t i : folder.files)
        out += indent + archive_leaf_name(items[i].name) + "\n";
}

TEST(archive_browser, names_become_folders_sorted_with_folders_first)
{
    // The names are out of order on purpose, and the last one has a leading and a doubled slash,
    // which must not create folders without a name.
    const std::vector<archive_item> items = {
        {"progs/s_explod.spr", 1}, {"gfx/palette.lmp", 2},      {"default.cfg", 3},
        {"progs/armor.mdl", 4},    {"gfx/menu/qplaque.lmp", 5}, {"/rooted//odd.txt", 6},
    };
    std::string out;
    describe(archive_tree(items), items, "", out);
    EXPECT_EQ(out, "gfx/\n"
                   "  menu/\n"
                   "    qplaque.lmp\n"
                   "  palette.lmp\n"
                   "progs/\n"
                   "  armor.mdl\n"
                   "  s_explod.spr\n"
                   "rooted/\n"
                   "  odd.txt\n"
                   "default.cfg\n");
}

TEST(archive_browser, sizes_read_in_groups_of_three_digits)
{
    // Only 1 takes the singular. Digits are grouped from the right, so 24732 becomes 24 732.
    EXPECT_EQ(archive_size_text(0), "0 bytes");
    EXPECT_EQ(archive_size_text(1), "1 byte");
    EXPECT_EQ(archive_size_text(768), "768 bytes");
    EXPECT_EQ(archive_size_text(24732), "24 732 bytes");
    EXPECT_EQ(archive_size_text(1234567), "1 234 567 bytes");
}

} // namespace
