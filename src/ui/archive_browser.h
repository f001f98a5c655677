#pragma once
// The archive browser's logic: an archive's flat list of entry names shown
// as folders holding folders and files, as a file dialog shows a disk.
#include "desktop/desktop.h"

#include <cstdint>
#include <string>
#include <vector>

namespace zarn {

struct archive_folder {
    std::string name;                    // this folder's own name; empty for the archive itself
    std::vector<archive_folder> folders; // by name
    // Indices into the item list the tree was made from, by name.
    std::vector<size_t> files;
};

// The tree of `items`' names: "gfx/palette.lmp" is the file palette.lmp in
// the folder gfx. Empty parts of a name ("a//b", a leading "/") are skipped.
archive_folder archive_tree(const std::vector<archive_item> &items);

// The last part of an entry's name, as its folder lists it.
std::string archive_leaf_name(const std::string &name);

// "12 345 bytes" and the like, for the size column.
std::string archive_size_text(uint64_t size);

} // namespace zarn
