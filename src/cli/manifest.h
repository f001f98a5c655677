#pragma once
// zarn.json: what a folder of extracted pictures cannot hold of the document
// they came from — the file's properties, each group's name and properties,
// and each frame's picture file and properties, in document order.
#include <zarn/plugin.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zarn {

inline constexpr const char *manifest_name = "zarn.json";
// A manifest past this is not one zarn-cli wrote (65,536 groups of a few
// frames take a few megabytes).
inline constexpr size_t max_manifest_size = size_t{64} << 20;

struct manifest_frame {
    std::string file; // a plain name inside the folder
};

struct manifest_group {
    std::vector<manifest_frame> frames;
    // The WAD2 directory code the group was read from, where a save would
    // write another (see wad_save_with_codes); 0 when there is none.
    uint8_t stored_code = 0;
};

// The manifest's text in three pieces, so that a document taken apart a
// group at a time never has to be whole: the start with the file's
// properties, one piece per group (its frames' pictures are `files`; `code`
// is 0 or the stored code to keep), and the end.
std::string manifest_start(const prop_list &file_props);
std::string manifest_group_json(const anim_group &group, const std::vector<std::string> &files,
                                uint8_t code, bool first);
std::string manifest_end();

// Reads a manifest's text into `doc` (properties, groups and frames, the
// frames' images still blank) and `groups`; on failure sets `error` and
// leaves `doc` for the caller to destroy.
bool read_manifest(const std::string &text, animation *doc, std::vector<manifest_group> &groups,
                   std::string &error);

// Whether `file` names a file right inside the folder: not empty, no "/",
// not "." or "..". A manifest is outside input; its names must not reach
// elsewhere.
bool plain_file_name(const std::string &file);

} // namespace zarn
