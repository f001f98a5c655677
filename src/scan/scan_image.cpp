/*
 * Rebuilds a picture from raw scanner bytes that arrive in pieces of any size. begin() checks a
 * frame's format and opens it, add() cuts the bytes into lines, and store_line() turns a whole
 * line into RGBA pixels. Grey and RGB frames start a fresh picture, while single-colour passes
 * each fill their own channel of one shared picture. Without a successful begin() the bytes are
 * ignored.
 */
#include "scan/scan_image.h"

#include <cstring>

namespace zarn {

bool scan_assembler::begin(const scan_frame_format &format)
{
    open_ = false;
    int channels = format.kind == scan_frame_format::rgb ? 3 : 1;
    if (format.depth != 1 && format.depth != 8 && format.depth != 16)
        return false;
    if (format.pixels_per_line <= 0 || format.bytes_per_line <= 0)
        return false;
    // Bits round up to whole bytes: 10 RGB pixels of depth 1 are 30 bits and need 4 bytes. A
    // longer line is accepted, and its padding is not read.
    long long bits = static_cast<long long>(format.pixels_per_line) * channels * format.depth;
    if ((bits + 7) / 8 > format.bytes_per_line)
        return false;
    // The three passes of one picture share its width; a pass that differs
    // cannot be laid over the others.
    bool single = format.kind == scan_frame_format::grey || format.kind == scan_frame_format::rgb;
    if (single || width_ == 0) {
        width_ = format.pixels_per_line;
        height_ = 0;
        rgba_.clear();
    } else if (format.pixels_per_line != width_) {
        return false;
    }
    format_ = format;
    open_ = true;
    // A further colour pass starts again at the top row, over the pixels already there.
    row_ = 0;
    received_ = 0;
    partial_.clear();
    return true;
}

size_t scan_assembler::expected() const
{
    if (!open_ || format_.lines < 0)
        return 0;
    return static_cast<size_t>(format_.bytes_per_line) * static_cast<size_t>(format_.lines);
}

void scan_assembler::add(const uint8_t *data, size_t size)
{
    if (!open_)
        return;
    received_ += size;
    const size_t line = static_cast<size_t>(format_.bytes_per_line);
    // With lines of 300 bytes and partial_ empty, a piece of 1000 completes three lines and leaves
    // 100 bytes for the next call. A line still unfinished when the data ends is never stored.
    while (size > 0) {
        size_t take = std::min(size, line - partial_.size());
        partial_.insert(partial_.end(), data, data + take);
        data += take;
        size -= take;
        if (partial_.size() == line) {
            // A backend that sends more lines than it announced: the
            // announced count wins for a pass over an earlier one.
            if (format_.lines < 0 || row_ < format_.lines)
                store_line(partial_.data(), row_);
            ++row_;
            partial_.clear();
        }
    }
}

void scan_assembler::store_line(const uint8_t *line, int row)
{
    if (row >= height_) {
        // Rows are added as they arrive, since the line count may be unknown. Colours start at 0,
        // so a channel whose pass has not come yet stays 0.
        rgba_.resize(static_cast<size_t>(width_) * static_cast<size_t>(row + 1) * 4, 0);
        for (int r = height_; r <= row; ++r)
            for (int x = 0; x < width_; ++x)
                rgba_[(static_cast<size_t>(r) * width_ + x) * 4 + 3] = 255;
        height_ = row + 1;
    }
    const int channels = format_.kind == scan_frame_format::rgb ? 3 : 1;
    auto sample = [&](int index) -> uint8_t {
        switch (format_.depth) {
        case 1: {
            // The leftmost pixel is the highest bit: index 10 is in byte 1, shifted right by 5.
            bool set = (line[index / 8] >> (7 - index % 8)) & 1;
            // In a grey line art frame a set bit is black; in colour it is
            // the channel at full strength.
            if (format_.kind == scan_frame_format::grey)
                return set ? 0 : 255;
            return set ? 255 : 0;
        }
        case 16: {
            uint16_t v;
            std::memcpy(&v, line + index * 2, 2); // the host's byte order
            return static_cast<uint8_t>(v >> 8);
        }
        default: return line[index];
        }
    };
    uint8_t *out = rgba_.data() + static_cast<size_t>(row) * width_ * 4;
    for (int x = 0; x < width_; ++x, out += 4) {
        switch (format_.kind) {
        case scan_frame_format::grey: out[0] = out[1] = out[2] = sample(x); break;
        case scan_frame_format::rgb:
            for (int c = 0; c < 3; ++c)
                out[c] = sample(x * channels + c);
            break;
        // Touches one channel only, so the values of the other passes stay.
        case scan_frame_format::red: out[0] = sample(x); break;
        case scan_frame_format::green: out[1] = sample(x); break;
        case scan_frame_format::blue: out[2] = sample(x); break;
        }
    }
}

clipboard_picture scan_assembler::picture() const
{
    clipboard_picture p;
    if (width_ <= 0 || height_ <= 0)
        return p;
    p.width = width_;
    p.height = height_;
    p.rgba = rgba_;
    return p;
}

} // namespace zarn
