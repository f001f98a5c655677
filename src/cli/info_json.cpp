#include "cli/info_json.h"

#include "doc/prop_list.h"
#include "imaging/host_api.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace zarn {
namespace {

std::string hex64(uint64_t value)
{
    char text[17];
    std::snprintf(text, sizeof text, "%016" PRIx64, value);
    return text;
}

// Length of the valid UTF-8 sequence starting at `s`, 0 if it is not one
// (overlong forms, surrogates and code points past U+10FFFF are not).
size_t utf8_sequence(const unsigned char *s, size_t left)
{
    unsigned char c = s[0];
    size_t n = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
    if (n == 0 || n > left)
        return 0;
    for (size_t i = 1; i < n; ++i)
        if ((s[i] & 0xC0) != 0x80)
            return 0;
    unsigned char second = s[1];
    if ((c == 0xE0 && second < 0xA0) || (c == 0xED && second > 0x9F) ||
        (c == 0xF0 && second < 0x90) || (c == 0xF4 && second > 0x8F))
        return 0;
    return n;
}

std::string property_json(const prop_entry &e)
{
    std::string out = "{\"name\":" + json_string(e.name) + ",\"type\":" + std::to_string(e.type) +
                      ",\"value\":";
    char text[64];
    switch (e.type) {
    case PROP_STRING: out += json_string(e.value.s); break;
    case PROP_FLOAT: {
        float f = bits_float(e.value.bits);
        if (std::isfinite(f)) {
            std::snprintf(text, sizeof text, "%.9g", static_cast<double>(f));
            out += text;
        } else {
            out += "null"; // JSON has no infinities or NaN; the bits still tell
        }
        std::snprintf(text, sizeof text, ",\"bits\":\"0x%08" PRIx32 "\"", e.value.bits);
        out += text;
        break;
    }
    default: out += std::to_string(e.value.i); break;
    }
    return out + "}";
}

} // namespace

std::string props_json(const prop_list &list)
{
    std::string out = "[";
    for (int32_t i = 0; i < list.count; ++i) {
        if (i)
            out += ",";
        out += property_json(list.entries[i]);
    }
    return out + "]";
}

namespace {

std::string frame_json(const anim_frame &frame)
{
    api().bind_image(frame.image);
    int width = api().get_width();
    int height = api().get_height();
    int format = api().get_format(); // first: it may convert the image
    const uint8_t *data = api().get_data();
    size_t size = static_cast<size_t>(width) * static_cast<size_t>(height) *
                  static_cast<size_t>(bytes_per_pixel(format));
    int palette_count = api().get_palette_count();
    std::string palette = "null";
    if (palette_count > 0 && api().convert_palette(ZARN_PIXEL_RGBA)) {
        palette_count = api().get_palette_count();
        if (const uint8_t *entries = api().get_palette())
            palette = '"' + hex64(fnv1a_64(entries, static_cast<size_t>(palette_count) * 4)) + '"';
    }
    return "{\"width\":" + std::to_string(width) + ",\"height\":" + std::to_string(height) +
           ",\"format\":" + std::to_string(format) +
           ",\"palette_count\":" + std::to_string(palette_count) +
           ",\"props\":" + props_json(frame.props) + ",\"pixels\":\"" +
           hex64(fnv1a_64(data, data ? size : 0)) + "\",\"palette\":" + palette + "}";
}

} // namespace

uint64_t fnv1a_64(const void *data, size_t size)
{
    uint64_t hash = 0xcbf29ce484222325ull;
    const auto *bytes = static_cast<const unsigned char *>(data);
    for (size_t i = 0; i < size; ++i) {
        hash ^= bytes[i];
        hash *= 0x100000001b3ull;
    }
    return hash;
}

std::string json_string(const char *text)
{
    if (!text)
        return "null";
    std::string out = "\"";
    const auto *s = reinterpret_cast<const unsigned char *>(text);
    size_t left = std::strlen(text);
    char escape[8];
    while (left > 0) {
        unsigned char c = *s;
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            std::snprintf(escape, sizeof escape, "\\u%04x", c);
            out += escape;
        } else if (c >= 0x80) {
            // Names from game files are often Latin-1, not UTF-8: keep valid
            // UTF-8 as it is and read any other byte as its Latin-1 letter.
            if (size_t n = utf8_sequence(s, left)) {
                out.append(reinterpret_cast<const char *>(s), n);
                s += n;
                left -= n;
                continue;
            }
            std::snprintf(escape, sizeof escape, "\\u%04x", c);
            out += escape;
        } else {
            out += static_cast<char>(c);
        }
        ++s;
        --left;
    }
    return out + "\"";
}

std::string group_json(const anim_group &group)
{
    std::string out = "{\"name\":" + json_string(group.name) +
                      ",\"props\":" + props_json(group.props) + ",\"frames\":[";
    for (int32_t f = 0; f < group.frame_count; ++f) {
        if (f)
            out += ",";
        out += frame_json(group.frames[f]);
    }
    return out + "]}";
}

std::string document_json(const animation &doc)
{
    std::string out = "{\"props\":" + props_json(doc.props) + ",\"groups\":[";
    for (int32_t g = 0; g < doc.group_count; ++g) {
        if (g)
            out += ",";
        out += group_json(doc.groups[g]);
    }
    return out + "]}";
}

} // namespace zarn
