#pragma once
// Handles of DevIL images by name: image_ref owns one (and deletes it),
// image_view looks at one it does not own, such as a frame's. Every call
// binds the image it asks about and binds back whichever image was bound
// before, so a caller never finds another image bound behind its back; DevIL
// is reached only through the host table (and only from the thread that owns
// DevIL, as everywhere).
#include "doc/pixel_buffer.h"

#include <zarn/plugin.h>

#include <cstdint>

// A palette read out of an image, whatever layout DevIL keeps it in (RGB,
// BGR, RGBA or BGRA entries): RGBA entries, alpha 255 where the layout has
// none. Count 0 for an image without a palette; at most 256 entries.
struct image_palette {
    rgba_palette entries[256] = {};
    int count = 0;
};

// Name 0 stands for no image: it is DevIL's default image, never one the
// program made, so a handle of it reads as empty and deletes nothing.
class image_view {
  public:
    image_view() = default;
    explicit image_view(uint32_t id) : id_(id) {}

    uint32_t id() const { return id_; }
    explicit operator bool() const { return id_ != 0; }

    int width() const;
    int height() const;
    // A ZARN_PIXEL_* code; as the host's get_format, an image of samples
    // other than bytes (never one the program made) becomes RGBA bytes.
    int format() const;
    image_palette palette() const;

    // The image's own bytes, top row first, for reading and writing in place.
    // The pointer stays valid until the image's size or format changes (or
    // its palette is replaced, for the palette) or the image is deleted;
    // binding other images does not move it. Empty for name 0 or an image
    // DevIL has no data for.
    pixel_buffer pixels() const;

  private:
    uint32_t id_ = 0;
};

class image_ref {
  public:
    image_ref() = default;
    // Takes ownership of `id`.
    explicit image_ref(uint32_t id) : id_(id) {}
    ~image_ref() { reset(); }

    image_ref(image_ref &&other) noexcept : id_(other.release()) {}
    image_ref &operator=(image_ref &&other) noexcept
    {
        if (this != &other)
            reset(other.release());
        return *this;
    }
    image_ref(const image_ref &) = delete;
    image_ref &operator=(const image_ref &) = delete;

    // A new image of width × height pixels of `format`, every byte 0; an
    // empty handle when DevIL could not make it.
    static image_ref create(int width, int height, int format);
    // A new image holding a copy of `source`; empty when the copy failed.
    static image_ref copy_of(uint32_t source);

    uint32_t id() const { return id_; }
    explicit operator bool() const { return id_ != 0; }
    image_view view() const { return image_view(id_); }

    // Hands the name back (to a frame, say): the handle no longer deletes it.
    uint32_t release()
    {
        const uint32_t id = id_;
        id_ = 0;
        return id;
    }
    // Deletes the image held, if any, and holds `id` instead.
    void reset(uint32_t id = 0);

    // Converts the image to `format` (a ZARN_PIXEL_* code), as the host's
    // convert does; what pixels() gave before no longer holds. Meant for the
    // handle's own copies: a frame keeps the format it was read in.
    bool convert(int format);

    int width() const { return view().width(); }
    int height() const { return view().height(); }
    int format() const { return view().format(); }
    image_palette palette() const { return view().palette(); }
    pixel_buffer pixels() const { return view().pixels(); }

  private:
    uint32_t id_ = 0;
};
