#include "formats/generic/generic_image.h"

#include "doc/animation.h"
#include "doc/prop_list.h"
#include "formats/byte_io.h"
#include "formats/generic/bmp_reader.h"
#include "formats/generic/devil_output.h"
#include "formats/generic/png_indexed.h"
#include "formats/handler_failure.h"
#include "formats/replacing_file.h"
#include "imaging/devil_errors.h"
#include "imaging/host_api.h"

#include <IL/il.h>
#include <IL/ilu.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <vector>

namespace {

using zarn::api;

// DevIL's loaders fix the first image's row order (IL_ORIGIN_SET), but
// nothing promises the same for every image of a chain; every frame the
// program keeps must have its top row first, whatever the file did.
void make_top_row_first()
{
    if (ilGetInteger(IL_IMAGE_ORIGIN) == IL_ORIGIN_LOWER_LEFT)
        api().flip();
    api().set_origin_upper_left();
}

// True when the bound image is a plain 8-bit paletted image of that size,
// so its data is exactly one index byte per pixel.
bool is_indexed(int width, int height)
{
    return ilGetInteger(IL_IMAGE_FORMAT) == IL_COLOUR_INDEX &&
           ilGetInteger(IL_IMAGE_TYPE) == IL_UNSIGNED_BYTE &&
           ilGetInteger(IL_IMAGE_BYTES_PER_PIXEL) == 1 && ilGetInteger(IL_IMAGE_DEPTH) == 1 &&
           api().get_width() == width && api().get_height() == height;
}

// The pixel count must not exceed the bound image's buffer.
bool holds_indices(int pixel_count)
{
    return ilGetInteger(IL_IMAGE_FORMAT) == IL_COLOUR_INDEX &&
           ilGetInteger(IL_IMAGE_BYTES_PER_PIXEL) == 1 &&
           ilGetInteger(IL_IMAGE_SIZE_OF_DATA) >= pixel_count && api().get_data() != nullptr;
}

uint8_t *copy_indices(uint32_t image, int pixel_count)
{
    api().bind_image(image);
    if (!holds_indices(pixel_count))
        return nullptr;
    auto *copy = static_cast<uint8_t *>(std::malloc(static_cast<size_t>(pixel_count)));
    if (copy)
        std::memcpy(copy, api().get_data(), static_cast<size_t>(pixel_count));
    return copy;
}

// libpng gives up on an index that has no palette entry, and DevIL 1.7.8
// then crashes in its error handler; an image whose palette is too short for
// its indices is written from a copy whose palette is filled up with black.
bool has_index_beyond_palette()
{
    if (ilGetInteger(IL_IMAGE_FORMAT) != IL_COLOUR_INDEX ||
        ilGetInteger(IL_IMAGE_BYTES_PER_PIXEL) != 1)
        return false;
    const int count = api().get_palette_count();
    const uint8_t *data = api().get_data();
    const int size = ilGetInteger(IL_IMAGE_SIZE_OF_DATA);
    if (count >= 256 || !data || size <= 0)
        return false;
    return std::any_of(data, data + size, [count](uint8_t index) { return index >= count; });
}

// DevIL 1.7.8's PCX writer, given a paletted image whose palette has four
// bytes an entry, writes a file of some 4 GiB; three bytes an entry it gets right.
bool pcx_palette_trouble(ILenum type)
{
    return type == IL_PCX && ilGetInteger(IL_IMAGE_FORMAT) == IL_COLOUR_INDEX &&
           ilGetInteger(IL_PALETTE_BPP) != 3;
}

// A copy of `source` for the writer, bound, with its palette filled up to 256
// entries and/or turned into three-byte entries; 0 when it cannot be made.
uint32_t writable_copy(uint32_t source, bool fill_palette, bool rgb_palette)
{
    const uint32_t copy = api().gen_image();
    if (!api().copy_image(source)) {
        api().delete_image(copy);
        return 0;
    }
    if (fill_palette) {
        rgba_palette full[256];
        std::fill(std::begin(full), std::end(full), rgba_palette{0, 0, 0, 255});
        api().convert_palette(ZARN_PIXEL_RGBA);
        const uint8_t *entries = api().get_palette();
        const int count = std::clamp(api().get_palette_count(), 0, 256);
        if (entries && ilGetInteger(IL_PALETTE_TYPE) == IL_PAL_RGBA32)
            std::memcpy(full, entries, static_cast<size_t>(count) * 4);
        api().set_palette(full, 256);
    }
    if (rgb_palette && !api().convert_palette(ZARN_PIXEL_RGB)) {
        api().delete_image(copy);
        return 0;
    }
    return copy;
}

void discard_loaded(ILuint loaded, animation *doc)
{
    ilDeleteImages(1, &loaded);
    anim_destroy(doc);
    anim_clear(doc);
}

} // namespace

generic_options &generic_settings()
{
    static generic_options options;
    return options;
}

int find_transparent_index()
{
    const uint8_t *palette = api().get_palette();
    const int count = api().get_palette_count();
    // The entries are read as 4 bytes each; a 3-byte palette has no alpha to
    // find, and reading it as 4-byte entries would run past its end.
    if (!palette || count <= 0 || ilGetInteger(IL_PALETTE_BPP) != 4)
        return -1;
    for (int i = 0; i < count; ++i)
        if (palette[i * 4 + 3] == 0)
            return i;
    return -1;
}

void gif_fill_transparent(uint32_t previous, uint32_t current, int pixel_count)
{
    if (pixel_count <= 0)
        return;
    api().bind_image(current);
    const int transparent = find_transparent_index();
    if (transparent < 0)
        return;
    uint8_t *before = copy_indices(previous, pixel_count);
    uint8_t *now = copy_indices(current, pixel_count);
    if (before && now) {
        for (int i = 0; i < pixel_count; ++i)
            if (now[i] == transparent)
                now[i] = before[i];
        // copy_indices left `current` bound. set_data copies the whole
        // image, which holds exactly pixel_count bytes when the importer
        // calls this; anything larger is written back only in part.
        if (ilGetInteger(IL_IMAGE_SIZE_OF_DATA) == pixel_count)
            api().set_data(now);
        else
            std::memcpy(api().get_data(), now, static_cast<size_t>(pixel_count));
    }
    std::free(before);
    std::free(now);
}

namespace {

// Readers of our own go first for what DevIL gets wrong: paletted PNGs (their
// indices and transparency) and the BMP headers it refuses. Each looks at a
// few header bytes and leaves other files to DevIL. 1 read, 0 not theirs, -1
// theirs but damaged (the reason noted).
int own_readers_read(const uint8_t *data, size_t size, animation *doc)
{
    int read = png_indexed_read(data, size, doc);
    if (read < 0) {
        zarn::fail_reason("it is a damaged PNG picture");
        return -1;
    }
    if (read == 0)
        read = bmp_modern_read(data, size, doc);
    if (read < 0) {
        zarn::fail_reason(
            "it is a damaged BMP picture, or its pixels are stored in a way Zarn cannot read");
        return -1;
    }
    return read;
}

bool has_extension(const char *file_name)
{
    const char *slash = file_name ? std::strrchr(file_name, '/') : nullptr;
    const char *base = slash ? slash + 1 : file_name;
    return base && std::strchr(base, '.') != nullptr;
}

} // namespace

namespace {

read_progress_fn read_progress = nullptr;

// The bytes DevIL reads through the file callbacks instead of as a lump, so
// that each read says how far it has come.
struct watched_bytes {
    const uint8_t *data = nullptr;
    size_t size = 0, at = 0, furthest = 0;

    void moved()
    {
        if (at > furthest) {
            furthest = at;
            read_progress(furthest, size);
        }
    }
};

watched_bytes &watched(ILHANDLE handle) { return *static_cast<watched_bytes *>(handle); }

ILHANDLE ILAPIENTRY watched_open(ILconst_string) { return nullptr; }
void ILAPIENTRY watched_close(ILHANDLE) {}
ILboolean ILAPIENTRY watched_eof(ILHANDLE handle)
{
    const watched_bytes &w = watched(handle);
    return w.at >= w.size ? IL_TRUE : IL_FALSE;
}
ILint ILAPIENTRY watched_getc(ILHANDLE handle)
{
    watched_bytes &w = watched(handle);
    if (w.at >= w.size)
        return IL_EOF;
    const ILint c = w.data[w.at++];
    w.moved();
    return c;
}
ILint ILAPIENTRY watched_read(void *out, ILuint size, ILuint count, ILHANDLE handle)
{
    watched_bytes &w = watched(handle);
    if (size == 0)
        return 0;
    const size_t whole = std::min<size_t>(count, (w.size - w.at) / size);
    std::memcpy(out, w.data + w.at, whole * size);
    w.at += whole * size;
    w.moved();
    return static_cast<ILint>(whole);
}
ILint ILAPIENTRY watched_seek(ILHANDLE handle, ILint offset, ILint origin)
{
    watched_bytes &w = watched(handle);
    const int64_t base = origin == IL_SEEK_SET   ? 0
                         : origin == IL_SEEK_CUR ? static_cast<int64_t>(w.at)
                         : origin == IL_SEEK_END ? static_cast<int64_t>(w.size)
                                                 : -1;
    const int64_t to = base + offset;
    // As fseek: a place before the start is refused; past the end reads nothing.
    if (base < 0 || to < 0)
        return -1;
    w.at = std::min(static_cast<size_t>(to), w.size);
    return 0;
}
ILint ILAPIENTRY watched_tell(ILHANDLE handle) { return static_cast<ILint>(watched(handle).at); }

// DevIL's lump reader, or its file reader over the same bytes when someone
// wants to hear how far it has come. Only for the readers that read the
// same whichever way the bytes come, and whose pictures grow large enough
// to take a while: PNG and JPEG. (Some others, SGI's among them, check a
// lump's bounds in ways they do not check a file's.)
bool devil_load_bytes(ILenum type, const uint8_t *data, size_t size)
{
    const bool watchable = type == IL_PNG || type == IL_JPG;
    if (!read_progress || !watchable || size > 0x7FFFFFFFu)
        return ilLoadL(type, data, static_cast<ILuint>(size)) == IL_TRUE;
    watched_bytes bytes{data, size};
    ilSetRead(watched_open, watched_close, watched_eof, watched_getc, watched_read, watched_seek,
              watched_tell);
    const bool loaded = ilLoadF(type, &bytes) == IL_TRUE;
    ilResetRead();
    return loaded;
}

} // namespace

void set_read_progress(read_progress_fn report) { read_progress = report; }

bool devil_load_memory(const uint8_t *data, size_t size, const char *file_name)
{
    if (size > 0xFFFFFFFFu) {
        zarn::fail_system(EFBIG);
        return false;
    }
    if (size == 0) {
        zarn::fail_reason("it is empty");
        return false;
    }
    ILenum type = zarn::devil_type_of(file_name);
    // An extension DevIL does not know: it tells the kind from the content.
    if (type == 0)
        type = ilDetermineTypeL(data, static_cast<ILuint>(size));
    if (type == IL_TYPE_UNKNOWN) {
        zarn::fail_reason(has_extension(file_name)
                              ? "no format is known for this extension, and its contents are "
                                "not a picture Zarn knows"
                              : "the file name has no extension, and its contents are not a "
                                "picture Zarn knows");
        return false;
    }
    if (devil_load_bytes(type, data, size))
        return true;
    zarn::fail_devil(zarn::take_devil_error(), type, false);
    return false;
}

int generic_decode(const char *file_name, animation *doc)
{
    std::vector<uint8_t> bytes;
    if (!zarn::read_input_file(file_name, bytes))
        return 0;
    return generic_decode_memory(bytes.data(), bytes.size(), file_name, doc);
}

int generic_decode_memory(const uint8_t *data, size_t size, const char *file_name, animation *doc)
{
    if (int own = own_readers_read(data, size, doc))
        return own > 0 ? 1 : 0;
    ILuint loaded = 0;
    ilGenImages(1, &loaded);
    ilBindImage(loaded);
    if (!devil_load_memory(data, size, file_name)) {
        ilDeleteImages(1, &loaded);
        return 0;
    }
    ILinfo info;
    iluGetImageInfo(&info);

    anim_group *group = anim_append_group(doc, no_group_name);
    const int frame_count = static_cast<int>(info.NumNext) + 1;
    if (!group || info.NumNext >= 0x7fffffffu) {
        discard_loaded(loaded, doc);
        return 0;
    }
    group_set_frame_count(group, frame_count);
    if (group->frame_count != frame_count) {
        discard_loaded(loaded, doc);
        return 0;
    }

    const bool fill_transparent = generic_settings().gif_hack != 0 &&
                                  info.Format == IL_COLOUR_INDEX &&
                                  (info.PalType == IL_PAL_RGBA32 || info.PalType == IL_PAL_BGRA32);
    const int width = static_cast<int>(info.Width);
    const int height = static_cast<int>(info.Height);

    for (int i = 0; i < frame_count; ++i) {
        anim_frame &frame = group->frames[i];
        ilBindImage(loaded);
        if (!ilActiveImage(static_cast<ILuint>(i))) {
            discard_loaded(loaded, doc);
            return 0;
        }
        const int duration_ms = ilGetInteger(IL_IMAGE_DURATION);
        prop_set_float(&frame.props, prop_names::duration,
                       float_bits(static_cast<float>(duration_ms * 0.001)));
        prop_set(&frame.props, prop_names::origin_x, api().get_width() >> 1, PROP_INTEGER);
        prop_set(&frame.props, prop_names::origin_y, api().get_height() >> 1, PROP_INTEGER);

        api().delete_image(frame.image);
        frame.image = ilCloneCurImage();
        if (frame.image == 0) {
            discard_loaded(loaded, doc);
            return 0;
        }
        api().bind_image(frame.image);
        make_top_row_first();

        if (i >= 1 && fill_transparent) {
            // Only frames laid out exactly like the first one: the pixel
            // count is the first image's, and must fit both buffers.
            api().bind_image(group->frames[i - 1].image);
            const bool previous_fits = is_indexed(width, height);
            api().bind_image(frame.image);
            if (previous_fits && is_indexed(width, height))
                gif_fill_transparent(group->frames[i - 1].image, frame.image, width * height);
        }
    }
    ilDeleteImages(1, &loaded);
    return 1;
}

int generic_save(const char *file_name, animation *doc)
{
    if (doc->group_count <= 0 || !doc->groups || doc->groups[0].frame_count <= 0) {
        zarn::fail_reason("the document has no picture to save");
        return 0;
    }
    anim_bind_frame(doc, 0, 0);
    const ILenum type = zarn::devil_type_of(file_name);
    // A paletted frame keeps its indices and its transparency in a PNG of
    // its own kind; DevIL would make the transparent colour opaque.
    if (type == IL_PNG && png_indexed_applies()) {
        errno = 0;
        if (png_indexed_save(file_name))
            return 1;
        if (errno)
            zarn::fail_system(errno);
        return 0;
    }
    // A type DevIL writes to a handle goes into the unnamed file, so a save
    // cut short leaves nothing. DevIL 1.7.8 writes PCX only by name, and an
    // unknown extension is refused by name (ilSaveImage's error).
    const bool by_name = type == 0 || type == IL_PCX;
    zarn::replacing_file file(file_name, by_name);
    if (!file.ok()) {
        zarn::fail_system(errno);
        return 0;
    }
    // What the writers get wrong is mended on a copy; the document's image
    // stays as it is.
    uint32_t scratch = 0;
    const bool fill_palette = has_index_beyond_palette();
    const bool rgb_palette = pcx_palette_trouble(type);
    if ((fill_palette || rgb_palette) &&
        !(scratch = writable_copy(doc->groups[0].frames[0].image, fill_palette, rgb_palette))) {
        zarn::fail_devil(zarn::take_devil_error(), type, true);
        return 0;
    }
    // Frames hold their top row first, whatever the image says of itself;
    // DevIL's writers look at the origin to store rows the way each format
    // wants them.
    api().set_origin_upper_left();
    ilEnable(IL_FILE_OVERWRITE);
    bool saved;
    int write_error = 0;
    {
        checked_devil_output output;
        // DevIL 1.7.8 picks writers by type more completely than by name:
        // ilSaveImage refuses .dib, .icb, .pnm, .vda and .vst, which it writes.
        // An extension it does not know still goes through ilSaveImage, for
        // its error.
        if (!by_name)
            saved = ilSaveF(type, file.stream()) != 0;
        else
            saved = type != 0 ? ilSave(type, file.temp_path().c_str())
                              : ilSaveImage(file.temp_path().c_str());
        // A write the system refused (a full disk) is reported in its words;
        // DevIL would call it a read error.
        if (output.failed())
            write_error = output.error();
        saved = saved && !output.failed();
    }
    if (scratch)
        api().delete_image(scratch);
    if (!saved) {
        // Taken before anything else can call DevIL.
        const unsigned devil_error = zarn::take_devil_error();
        file.abandon();
        if (write_error)
            zarn::fail_system(write_error);
        else
            zarn::fail_devil(devil_error, type, true);
        return 0;
    }
    if (file.commit())
        return 1;
    zarn::fail_system(errno);
    return 0;
}
