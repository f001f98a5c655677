#pragma once
// Quake sprite files made from a short description, byte by byte, so a test
// shows its input. Counts and sizes are written as given, true or not, so a
// test can also describe a broken file.
#include "formats/byte_io.h"
#include "support/image_files.h"

#include <zarn/plugin.h>

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace zarn::testing {

struct sprite_frame_desc {
    int32_t origin_x = 0; // as stored: "Origin X" negated
    int32_t origin_y = 0;
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> pixels; // written as they stand
};

struct sprite_entry_desc {
    int32_t type = 0;             // 0 a single frame (frames[0]), else a group
    std::optional<int32_t> count; // a group's stored frame count; default frames.size()
    std::vector<float> intervals; // a group's, written as they stand
    std::vector<sprite_frame_desc> frames;
};

struct sprite_desc {
    int32_t version = 1;
    int32_t orientation = 0;
    float radius = 0.0f;
    std::optional<int32_t> max_width;   // default: the widest frame
    std::optional<int32_t> max_height;  // default: the tallest frame
    std::optional<int32_t> entry_count; // default: entries.size()
    float beamlength = 0.0f;
    int32_t sync_type = 0;
    std::vector<rgb> palette;             // the version-2 block (written for version 2 only)
    std::optional<int16_t> palette_count; // default palette.size()
    std::vector<sprite_entry_desc> entries;
};

std::vector<uint8_t> build_sprite(const sprite_desc &desc);
// The widest and the tallest frame, which the header records by default.
std::pair<int32_t, int32_t> largest_frame(const std::vector<sprite_entry_desc> &entries);
// The entries as every sprite version lays them out after its header and
// palette: type, a group's count and intervals, then the frame records.
void put_sprite_entries(zarn::byte_writer &out, const std::vector<sprite_entry_desc> &entries);

// A frame of patterned pixels, `bytes_per_pixel` (1, or 4 for version 32)
// bytes each.
sprite_frame_desc sprite_frame(int32_t width, int32_t height, int32_t origin_x = 0,
                               int32_t origin_y = 0, uint8_t seed = 1, int bytes_per_pixel = 1);
sprite_entry_desc single_entry(sprite_frame_desc frame);
sprite_entry_desc group_entry(std::vector<float> intervals, std::vector<sprite_frame_desc> frames);

// A palette whose 256 colours all differ, with entry 255 transparent as in a
// loaded palette.lmp.
std::vector<rgba_palette> distinct_palette();

// Installs distinct_palette() as the game palette for the life of the
// object and puts the old one back after.
class game_palette_scope {
  public:
    game_palette_scope();
    ~game_palette_scope();
    game_palette_scope(const game_palette_scope &) = delete;
    game_palette_scope &operator=(const game_palette_scope &) = delete;

  private:
    rgba_palette saved_[256];
};

} // namespace zarn::testing
