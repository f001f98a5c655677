/*
 * Turns requests, documents, palettes, progress and failure texts into little-endian byte messages
 * and back again. A reply is a magic number, a status, a 64-bit body size and then the body, so a
 * receiver checks the header with read_reply_header before choosing a body reader. Documents pass
 * through a sink or a body source piece by piece, which keeps pixels from being gathered into one
 * extra buffer. Both directions work through the imaging library's currently bound image, so each
 * frame must be bound before its pixels or palette are touched. Writers and readers must keep the
 * same field order.
 */
#include "formats/generic/decoder_stream.h"

#include "doc/animation.h"
#include "doc/prop_list.h"
#include "formats/quake/palette.h"
#include "imaging/host_api.h"

#include <IL/il.h>
#include <endian.h>

#include <algorithm>
#include <cstring>

namespace ds = decoder_stream;
using zarn::api;

namespace {

// Low half first, matching how the readers join two u32_at values: 0x100000002 goes out as 2, then
// 1.
void put_u64(zarn::byte_writer &out, uint64_t value)
{
    out.put_u32(static_cast<uint32_t>(value));
    out.put_u32(static_cast<uint32_t>(value >> 32));
}

std::vector<uint8_t> reply(uint32_t status, const zarn::byte_writer &body)
{
    zarn::byte_writer out;
    out.bytes.reserve(ds::reply_header_size + body.bytes.size());
    out.put_u32(ds::reply_magic);
    out.put_u32(status);
    put_u64(out, body.bytes.size());
    out.put(body.bytes.data(), body.bytes.size());
    return std::move(out.bytes);
}

// Needs four readable bytes; 2C 01 00 00 gives 300. The top byte is widened before its shift
// because 0x80 or more shifted by 24 would not fit a signed int.
uint32_t u32_at(const uint8_t *p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t{p[3]} << 24; }

} // namespace

std::vector<uint8_t> encode_request(const decoder_request &request)
{
    zarn::byte_writer out;
    // A longer name is cut to the limit that request_name_size enforces, so the size field and the
    // bytes after it always agree.
    const auto name_size =
        static_cast<uint32_t>(std::min<size_t>(request.name.size(), ds::max_name_size));
    out.put_u32(ds::request_magic);
    out.put_u32(request.kind);
    out.put_u32(request.gif_hack);
    out.put_u32(name_size);
    out.put(request.name.data(), name_size);
    return std::move(out.bytes);
}

// Checks only the fixed 16 bytes; the caller reads the name next, using name_size. The outputs may
// already be changed when this returns false, so use them only on true.
bool request_name_size(const uint8_t *header, decoder_request &request, uint32_t &name_size)
{
    if (u32_at(header) != ds::request_magic)
        return false;
    request.kind = u32_at(header + 4);
    request.gif_hack = u32_at(header + 8);
    name_size = u32_at(header + 12);
    return name_size <= ds::max_name_size &&
           (request.kind == ds::read_document || request.kind == ds::read_palette);
}

namespace {

// One frame as it goes out: its record's fields and where its bytes are.
struct outgoing_frame {
    int32_t width, height, format, colours;
    uint32_t duration;
    int32_t origin_x, origin_y;
    // Borrowed from the frame's image, not copied: the images must stay unchanged until the frame
    // has been sent.
    const uint8_t *palette, *pixels;
    size_t size;
};

// True means the failure message was delivered, not that a document was.
bool send_failed(const reply_sink &sink, const std::string &text)
{
    std::vector<uint8_t> bytes = failed_reply(text);
    return sink(bytes.data(), bytes.size());
}

} // namespace

// Sends the first group only, in two passes. The first checks and measures every frame, since the
// header carries the total size and a failure reply cannot follow half a document; the second
// sends. False means the sink refused bytes; a document that cannot be sent still gives true once
// its failure reply is accepted.
bool send_document_reply(const animation *doc, const reply_sink &sink)
{
    if (doc->group_count < 1 || doc->groups[0].frame_count < 1)
        return send_failed(sink, "it holds no image");
    const anim_group &group = doc->groups[0];
    std::vector<outgoing_frame> frames;
    // Starts at 4 for the frame count. One 2 x 2 RGBA frame without a palette then makes 4 +
    // frame_record_size + 16.
    uint64_t body_size = 4;
    for (int f = 0; f < group.frame_count; ++f) {
        const anim_frame &frame = group.frames[f];
        api().bind_image(frame.image);
        // get_format first: it turns layouts without a code (16-bit
        // channels, grey with alpha) into RGBA, which every reader can hold.
        const int format = api().get_format();
        const int width = api().get_width(), height = api().get_height();
        if (width < 1 || height < 1 || width > ds::max_side || height > ds::max_side)
            return send_failed(sink, "it measures " + std::to_string(width) + " x " +
                                         std::to_string(height) +
                                         " pixels, and Zarn reads sides of 1 to 16384");
        const uint8_t *pixels = api().get_data();
        const size_t size = static_cast<size_t>(width) * static_cast<size_t>(height) *
                            static_cast<size_t>(zarn::bytes_per_pixel(format));
        // The data size is compared too, so that sending `size` bytes cannot run past the end of
        // the image's buffer.
        if (!zarn::is_pixel_format(format) || !pixels ||
            static_cast<size_t>(ilGetInteger(IL_IMAGE_SIZE_OF_DATA)) < size)
            return send_failed(sink, "a frame has a pixel layout Zarn cannot hold");
        int colours = 0;
        const uint8_t *palette = nullptr;
        // Converted to RGBA so that each entry takes four bytes on the wire. If the conversion
        // fails, the frame still goes out, with a colour count of 0.
        if (format == ZARN_PIXEL_INDEX && api().convert_palette(ZARN_PIXEL_RGBA)) {
            palette = api().get_palette();
            colours = palette ? std::clamp(api().get_palette_count(), 0, 256) : 0;
        }
        frames.push_back({width, height, format, colours,
                          static_cast<uint32_t>(prop_get_int(&frame.props, prop_names::duration)),
                          prop_get_int(&frame.props, prop_names::origin_x),
                          prop_get_int(&frame.props, prop_names::origin_y), palette, pixels, size});
        body_size += ds::frame_record_size + static_cast<uint64_t>(colours) * 4 + size;
    }
    zarn::byte_writer head;
    head.put_u32(ds::reply_magic);
    head.put_u32(ds::succeeded);
    put_u64(head, body_size);
    head.put_u32(static_cast<uint32_t>(frames.size()));
    if (!sink(head.bytes.data(), head.bytes.size()))
        return false;
    for (const outgoing_frame &f : frames) {
        zarn::byte_writer record;
        record.put_i32(f.width);
        record.put_i32(f.height);
        record.put_i32(f.format);
        record.put_i32(f.colours);
        record.put_u32(f.duration);
        record.put_i32(f.origin_x);
        record.put_i32(f.origin_y);
        record.put(f.palette, static_cast<size_t>(f.colours) * 4);
        if (!sink(record.bytes.data(), record.bytes.size()) || !sink(f.pixels, f.size))
            return false;
    }
    return true;
}

// This sink never refuses, so the result is a complete message, though it may be a failure reply.
std::vector<uint8_t> document_reply(const animation *doc)
{
    std::vector<uint8_t> bytes;
    send_document_reply(doc, [&bytes](const void *data, size_t size) {
        const auto *b = static_cast<const uint8_t *>(data);
        bytes.insert(bytes.end(), b, b + size);
        return true;
    });
    return bytes;
}

// A count of 0 or less becomes a failure reply with an empty body; 300 is cut to 256.
std::vector<uint8_t> palette_reply(const rgba_palette *palette, int count)
{
    zarn::byte_writer body;
    count = std::clamp(count, 0, 256);
    body.put_u32(static_cast<uint32_t>(count));
    body.put(palette, static_cast<size_t>(count) * sizeof(rgba_palette));
    return reply(count > 0 ? ds::succeeded : ds::failed, count > 0 ? body : zarn::byte_writer{});
}

std::vector<uint8_t> failed_reply(const std::string &text)
{
    zarn::byte_writer body;
    body.put(text.data(), std::min<size_t>(text.size(), ds::max_failure_text));
    return reply(ds::failed, body);
}

std::vector<uint8_t> progress_reply(uint64_t done, uint64_t total)
{
    zarn::byte_writer body;
    put_u64(body, done);
    put_u64(body, total);
    return reply(ds::progress, body);
}

// Needs 16 bytes, which read_reply_header has confirmed through the progress size. A total of 0 is
// refused, so a caller may divide by it; done equal to total is accepted.
bool read_progress_body(const uint8_t *body, uint64_t &done, uint64_t &total)
{
    done = u32_at(body) | uint64_t{u32_at(body + 4)} << 32;
    total = u32_at(body + 8) | uint64_t{u32_at(body + 12)} << 32;
    return total > 0 && done <= total;
}

// A progress body must have its exact size, while the others need only stay within max_body_size.
// Unknown statuses are refused.
bool read_reply_header(const uint8_t *header, uint32_t &status, uint64_t &body_size)
{
    if (u32_at(header) != ds::reply_magic)
        return false;
    status = u32_at(header + 4);
    body_size = u32_at(header + 8) | uint64_t{u32_at(header + 12)} << 32;
    if (status == ds::progress)
        return body_size == ds::progress_body_size;
    return (status == ds::succeeded || status == ds::failed || status == ds::shared) &&
           body_size <= ds::max_body_size;
}

namespace {

// The frame's image made `width` × `height` of `format`, top row first; its
// pixel buffer, exactly `size` bytes, or null.
// One allocation of the final size, filled from the socket: the frame's
// pixels are copied once on their way in.
uint8_t *prepared_image(anim_frame &frame, int format, int width, int height, size_t size)
{
    api().bind_image(frame.image);
    api().set_origin_upper_left();
    const auto bytes = static_cast<ILubyte>(zarn::bytes_per_pixel(format));
    // Null data allocates the buffer without filling it. Its size must match exactly because the
    // caller reads `size` bytes straight into it.
    if (!ilTexImage(static_cast<ILuint>(width), static_cast<ILuint>(height), 1, bytes,
                    static_cast<ILenum>(zarn::devil_format_of(format)), IL_UNSIGNED_BYTE,
                    nullptr) ||
        static_cast<size_t>(ilGetInteger(IL_IMAGE_SIZE_OF_DATA)) != size)
        return nullptr;
    // ilTexImage sets the image up anew, so the row order is set again afterwards.
    api().set_origin_upper_left();
    return api().get_data();
}

// Reads in the order the sender wrote: record, palette, pixels. A false return can leave the frame
// half filled; read_document_body then discards the whole document.
bool read_frame(body_source &body, anim_frame &frame)
{
    uint8_t record[ds::frame_record_size];
    if (!body.read(record, sizeof record))
        return false;
    zarn::byte_reader fields(record, sizeof record);
    int32_t width = 0, height = 0, format = 0, colours = 0, origin_x = 0, origin_y = 0;
    uint32_t duration = 0;
    fields.read_i32(width);
    fields.read_i32(height);
    fields.read_i32(format);
    fields.read_i32(colours);
    fields.read_u32(duration);
    fields.read_i32(origin_x);
    fields.read_i32(origin_y);
    if (width < 1 || height < 1 || width > ds::max_side || height > ds::max_side ||
        !zarn::is_pixel_format(format) || colours < 0 || colours > 256)
        return false;
    // A short record can claim 16384 x 16384 RGBA pixels, 1 GiB, so this figure is held against
    // the bytes left.
    const size_t size = static_cast<size_t>(width) * static_cast<size_t>(height) *
                        static_cast<size_t>(zarn::bytes_per_pixel(format));
    // Checked before the image is made: the body must still hold it all.
    if (static_cast<uint64_t>(colours) * 4 + size > body.remaining())
        return false;
    // Held here because the palette arrives before the pixels, when the image has not yet been
    // rebuilt.
    rgba_palette palette[256];
    if (!body.read(palette, static_cast<size_t>(colours) * 4))
        return false;
    uint8_t *pixels = prepared_image(frame, format, width, height, size);
    if (!pixels || !body.read(pixels, size))
        return false;
    // Relies on prepared_image having left this frame's image bound.
    if (colours > 0)
        api().set_palette(palette, colours);
    prop_set_float(&frame.props, prop_names::duration, duration);
    prop_set(&frame.props, prop_names::origin_x, origin_x, PROP_INTEGER);
    prop_set(&frame.props, prop_names::origin_y, origin_y, PROP_INTEGER);
    return true;
}

} // namespace

// The body must be used up exactly: leftover bytes fail the read just as missing ones do.
bool read_document_body(body_source &body, animation *doc)
{
    uint32_t count = 0;
    bool ok = body.read(&count, 4);
    count = le32toh(count);
    // Bounds the count by the bytes left before any frames are made: a count of 1000 with 100
    // bytes remaining stops here.
    ok = ok && count >= 1 && count <= ds::max_frames &&
         uint64_t{count} * ds::frame_record_size <= body.remaining();
    anim_group *group = ok ? anim_append_group(doc, no_group_name) : nullptr;
    if (group) {
        group_set_frame_count(group, static_cast<int>(count));
        // The count is read back, so the loop never indexes frames that were not made.
        ok = group->frame_count == static_cast<int>(count);
        for (uint32_t f = 0; ok && f < count; ++f)
            ok = read_frame(body, group->frames[f]);
    }
    if (!group || !ok || body.remaining() != 0) {
        // Frames already read are released first, then the document is reset, so the caller gets
        // an empty one on failure.
        anim_destroy(doc);
        anim_clear(doc);
        return false;
    }
    return true;
}

bool read_document_body(zarn::byte_reader &body, animation *doc)
{
    memory_source source(body);
    return read_document_body(source, doc);
}

// `palette` needs room for 256 entries. It is written only after every check has passed, so a
// return of 0 leaves it untouched.
int read_palette_body(zarn::byte_reader &body, rgba_palette *palette)
{
    uint32_t count = 0;
    if (!body.read_u32(count) || count < 1 || count > 256)
        return 0;
    const uint8_t *entries = body.take(count * sizeof(rgba_palette));
    if (!entries || body.remaining() != 0)
        return 0;
    std::memcpy(palette, entries, count * sizeof(rgba_palette));
    return static_cast<int>(count);
}

std::string read_failed_body(zarn::byte_reader &body)
{
    const size_t size = std::min<size_t>(body.remaining(), ds::max_failure_text);
    const uint8_t *text = body.take(size);
    std::string shown(reinterpret_cast<const char *>(text), text ? size : 0);
    // Control characters become spaces, so a line break cannot split the message. The unsigned
    // cast keeps UTF-8 bytes of 0x80 and above, which a signed char would make negative and blank
    // out.
    for (char &c : shown)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = ' ';
    return shown;
}
