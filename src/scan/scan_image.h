#pragma once
// Gathers the frames a scanner sends into one 8-bit picture: grey, RGB, or
// three single-colour passes, of depth 1, 8 or 16, with or without a line
// count known in advance. Free of SANE so it can be fed anything.
#include "desktop/desktop.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zarn {

struct scan_frame_format {
    enum kind_t { grey, rgb, red, green, blue } kind = grey;
    int bytes_per_line = 0;
    int pixels_per_line = 0;
    int lines = -1; // -1: unknown until the data ends (hand scanners)
    int depth = 8;
};

class scan_assembler {
public:
    // False for a format this cannot hold (a depth other than 1, 8, 16, or a
    // line too short for its pixels); nothing is then added.
    bool begin(const scan_frame_format &format);
    void add(const uint8_t *data, size_t size);
    // Bytes of the current frame so far, against the expected total (0 when
    // the line count is unknown).
    size_t received() const { return received_; }
    size_t expected() const;
    // Opaque RGBA, top row first; empty when no whole line arrived.
    clipboard_picture picture() const;

private:
    void store_line(const uint8_t *line, int row);

    scan_frame_format format_{};
    bool open_ = false;
    int width_ = 0, height_ = 0;
    int row_ = 0;
    size_t received_ = 0;
    std::vector<uint8_t> partial_;
    std::vector<uint8_t> rgba_;
};

} // namespace zarn
