#pragma once
// The JSON description `zarn-cli info` prints of a document: every property,
// and per frame its size, pixel format and hashes of its pixels and palette.
#include <zarn/plugin.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace zarn {

// 64-bit FNV-1a.
uint64_t fnv1a_64(const void *data, size_t size);
std::string json_string(const char *text);
// A property list as a JSON array; floats carry their exact bits too.
std::string props_json(const prop_list &list);
// Binds and may convert frame images (get_format, convert_palette).
std::string document_json(const animation &doc);
// One element of the document's "groups", as document_json writes it.
std::string group_json(const anim_group &group);

} // namespace zarn
