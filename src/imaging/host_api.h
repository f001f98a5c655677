#pragma once
// The host service table over DevIL, exported from the executables under the
// name `zarn_api` so that plug-ins share the host's image services. The host
// calls every image service through it too.
#include <zarn/plugin.h>

extern "C" __attribute__((visibility("default"))) const zarn_host_api zarn_api;

namespace zarn {

inline const zarn_host_api &api() { return zarn_api; }

// Bytes per pixel of a pixel format code.
constexpr int bytes_per_pixel(int code) { return code >> 3; }

// One of the six pixel format codes the program works with.
constexpr bool is_pixel_format(int code)
{
    return code == ZARN_PIXEL_INDEX || code == ZARN_PIXEL_LUMINANCE || code == ZARN_PIXEL_RGB ||
           code == ZARN_PIXEL_BGR || code == ZARN_PIXEL_RGBA || code == ZARN_PIXEL_BGRA;
}

// The host table's file services (slots 40 and 41) belong to the layers
// above, which note failures and own the replacing writer; they install them
// before any plug-in runs. Until then the slots refuse (write_file returns 0).
struct host_file_services {
    void (*fail_reason)(const char *reason);
    int (*write_file)(const char *file_name, const void *data, size_t size);
};
void install_host_file_services(const host_file_services &services);

// The name of the image DevIL has bound, so that code reaching another
// image's pixels can bind it back afterwards.
uint32_t bound_image();

// DevIL's format (an ILenum) for a pixel format code; RGBA for unknown codes.
unsigned devil_format_of(int code);

// Makes the bound image width × height indices with `palette`, in place of
// whatever it held. Converting a true-colour image to indices first would run
// DevIL's quantiser only for its result to be overwritten.
bool set_indexed_image(int width, int height, const uint8_t *indices, const rgba_palette *palette,
                       int count);

} // namespace zarn
