#pragma once
// WAD2 texture archives: one group per picture entry, its kind kept in the
// group property "Entry Type" so that a save writes it back the same way.
// wad_load and wad_save are declared with the other handlers.
#include <zarn/plugin.h>

#include <cstddef>
#include <cstdint>
#include <vector>

// wad_header: magic "WAD2", entry_count, dir_offset.
namespace wad_layout {
inline constexpr char magic[4] = {'W', 'A', 'D', '2'};
inline constexpr size_t entry_count_at = 4;
inline constexpr size_t dir_offset_at = 8;
inline constexpr size_t header_size = 12;

// wad_dir_entry: data_offset, stored_size, full_size, entry_type,
// compression, padding[2], name[16].
inline constexpr size_t data_offset_at = 0;
inline constexpr size_t stored_size_at = 4;
inline constexpr size_t full_size_at = 8;
inline constexpr size_t entry_type_at = 12;
inline constexpr size_t compression_at = 13;
inline constexpr size_t padding_at = 14;
inline constexpr size_t name_at = 16;
inline constexpr size_t entry_size = 32;
// Texture archives hold hundreds of entries, a few thousand at most; the
// bound keeps a small hostile directory (32 bytes an entry, each becoming an
// image) from growing into a document of millions of images.
inline constexpr int32_t max_entries = 65536;
} // namespace wad_layout

// Directory type codes, characters in the file.
namespace wad_code {
inline constexpr uint8_t palette = 0x40; // '@': 256 RGB triples
inline constexpr uint8_t lump = 0x42;    // 'B'
inline constexpr uint8_t miptex = 0x44;  // 'D'
inline constexpr uint8_t raw = 0x45;     // 'E'
// "Entry Type" holds the code less this.
inline constexpr uint8_t entry_type_base = lump;
} // namespace wad_code

// Values of "Entry Type" (a PROP_WAD_TYPE group property).
enum wad_entry_type : int32_t {
    wad_entry_lump = 0,
    wad_entry_half_life_mip = 1, // listed with sizes 0, never read or written
    wad_entry_miptex = 2,
    wad_entry_raw = 3
};

// The console font is stored as type 'D' though it is a headerless 128 × 128
// block; the engine finds it by this exact name.
inline constexpr const char *conchars_name = "CONCHARS";
inline constexpr int conchars_side = 128;
// The only sizes a raw 'E' entry is known to come in.
inline constexpr int32_t raw_small_size = 128 * 128;
inline constexpr int32_t raw_screen_size = 320 * 200;

inline constexpr const char *wad_width_question =
    "Do you really want to save a wad that will crash GLQuake? (width must be a multiple of 4)";

// A save writes the code that "Entry Type" names, so the console font that
// the game's own gfx.wad stores as 'D' goes out as 'E'. A batch that must
// give back the same bytes keeps the codes it read (wad_archive::entry_code)
// and hands them to this: wad_save, except that a group whose entry in
// `codes` is the code it was read from keeps it where only the letter
// differs (the console font).
int wad_save_with_codes(const char *file_name, animation *doc, const std::vector<uint8_t> &codes);

// A WAD2 file read whole with its directory checked, whose entries can be
// loaded a few at a time: taking a large archive apart then holds one
// entry's pictures at once, not the whole archive's. wad_load is this over
// every entry.
class wad_archive {
  public:
    // False, the reason noted for the dispatch's report, when the file is
    // not a WAD2 archive this reader takes.
    bool open(const char *file_name);
    int32_t entry_count() const { return entry_count_; }
    // Appends the groups of entries first..last-1, in the archive's palette.
    void load_entries(int32_t first, int32_t last, animation *doc);
    uint8_t entry_code(int32_t entry) const;
    // Whether loading the entry appends a group (pictures do; palettes and
    // unknown kinds do not).
    bool makes_group(int32_t entry) const;

  private:
    std::vector<uint8_t> bytes_;
    int32_t entry_count_ = 0;
    size_t dir_offset_ = 0;
    rgba_palette palette_[256] = {};
    bool own_palette_ = false;
    size_t pixels_taken_ = 0;
};
