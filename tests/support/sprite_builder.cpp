#include "support/sprite_builder.h"

#include "formats/byte_io.h"
#include "formats/quake/game_palette.h"
#include "support/images.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace zarn::testing {
namespace {

void put_float(byte_writer &out, float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    out.put_u32(bits);
}

void put_frame(byte_writer &out, const sprite_frame_desc &frame)
{
    out.put_i32(frame.origin_x);
    out.put_i32(frame.origin_y);
    out.put_i32(frame.width);
    out.put_i32(frame.height);
    out.put(frame.pixels.data(), frame.pixels.size());
}

} // namespace

void put_sprite_entries(byte_writer &out, const std::vector<sprite_entry_desc> &entries)
{
    for (const sprite_entry_desc &entry : entries) {
        out.put_i32(entry.type);
        if (entry.type == 0) {
            if (!entry.frames.empty())
                put_frame(out, entry.frames[0]);
            continue;
        }
        out.put_i32(entry.count.value_or(static_cast<int32_t>(entry.frames.size())));
        for (float interval : entry.intervals)
            put_float(out, interval);
        for (const sprite_frame_desc &frame : entry.frames)
            put_frame(out, frame);
    }
}

std::pair<int32_t, int32_t> largest_frame(const std::vector<sprite_entry_desc> &entries)
{
    int32_t widest = 0, tallest = 0;
    for (const sprite_entry_desc &entry : entries)
        for (const sprite_frame_desc &frame : entry.frames) {
            widest = std::max(widest, frame.width);
            tallest = std::max(tallest, frame.height);
        }
    return {widest, tallest};
}

std::vector<uint8_t> build_sprite(const sprite_desc &desc)
{
    auto [widest, tallest] = largest_frame(desc.entries);

    byte_writer out;
    out.put("IDSP", 4);
    out.put_i32(desc.version);
    out.put_i32(desc.orientation);
    put_float(out, desc.radius);
    out.put_i32(desc.max_width.value_or(widest));
    out.put_i32(desc.max_height.value_or(tallest));
    out.put_i32(desc.entry_count.value_or(static_cast<int32_t>(desc.entries.size())));
    put_float(out, desc.beamlength);
    out.put_i32(desc.sync_type);
    if (desc.version == 2) {
        out.put_i16(desc.palette_count.value_or(static_cast<int16_t>(desc.palette.size())));
        for (const rgb &c : desc.palette) {
            out.put_u8(c.r);
            out.put_u8(c.g);
            out.put_u8(c.b);
        }
    }
    put_sprite_entries(out, desc.entries);
    return out.bytes;
}

sprite_frame_desc sprite_frame(int32_t width, int32_t height, int32_t origin_x, int32_t origin_y,
                               uint8_t seed, int bytes_per_pixel)
{
    size_t size = static_cast<size_t>(std::max(width, 0)) *
                  static_cast<size_t>(std::max(height, 0)) * static_cast<size_t>(bytes_per_pixel);
    return {origin_x, origin_y, width, height, pattern_bytes(size, seed)};
}

sprite_entry_desc single_entry(sprite_frame_desc frame)
{
    return {0, std::nullopt, {}, {std::move(frame)}};
}

sprite_entry_desc group_entry(std::vector<float> intervals, std::vector<sprite_frame_desc> frames)
{
    return {1, std::nullopt, std::move(intervals), std::move(frames)};
}

std::vector<rgba_palette> distinct_palette()
{
    std::vector<rgba_palette> palette(256);
    for (int i = 0; i < 256; ++i)
        palette[i] = {static_cast<uint8_t>(i), static_cast<uint8_t>((i * 97) & 0xff),
                      static_cast<uint8_t>(255 - i), 255};
    palette[255].alpha = 0;
    return palette;
}

game_palette_scope::game_palette_scope()
{
    std::memcpy(saved_, game_palette(), sizeof saved_);
    std::vector<rgba_palette> palette = distinct_palette();
    std::memcpy(game_palette(), palette.data(), sizeof saved_);
}

game_palette_scope::~game_palette_scope() { std::memcpy(game_palette(), saved_, sizeof saved_); }

} // namespace zarn::testing
