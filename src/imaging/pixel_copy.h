#pragma once
// An image's pixels and palette held outside DevIL, byte for byte, so that
// the same image can be made again: what an undo step keeps of a frame.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace zarn {

struct pixel_copy {
    int width = 0, height = 0, depth = 0;
    // DevIL's own enums: a copy made again must be the same image, down to a
    // palette of BGR32 entries, which the host table reports as BGRA.
    unsigned format = 0, type = 0, origin = 0;
    int channels = 0, channel_bytes = 0;
    std::vector<uint8_t> pixels;
    unsigned palette_type = 0;
    // Shared: the textures of a WAD, the frames of a sprite, all have one.
    std::shared_ptr<const std::vector<uint8_t>> palette;

    // What the copy holds in memory, its palette aside.
    size_t memory() const { return sizeof *this + pixels.capacity(); }
};

// The name of the bound image.
uint32_t bound_image_name();
// The bound image, as it is; its palette is `known` when the bytes are
// the same (null: a palette of its own).
pixel_copy copy_bound_image(const std::shared_ptr<const std::vector<uint8_t>> &known = nullptr);
// Whether the bound image is `copy` again: sizes first, bytes only then.
bool bound_image_matches(const pixel_copy &copy);
// The bound image becomes `copy`; false when DevIL could not take it.
bool restore_bound_image(const pixel_copy &copy);

} // namespace zarn
