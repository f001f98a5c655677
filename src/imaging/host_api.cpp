#include "imaging/host_api.h"

#include "imaging/devil_errors.h"

#include <IL/il.h>
#include <IL/ilu.h>

namespace {

// Every image in the program keeps its top row first; DevIL's default is the
// file's own row order, which is bottom-up for BMP and TGA.
void register_upper_left() { ilRegisterOrigin(IL_ORIGIN_UPPER_LEFT); }

int host_init()
{
    ilInit();
    iluInit();
    ilEnable(IL_ORIGIN_SET);
    ilOriginFunc(IL_ORIGIN_UPPER_LEFT);
    return 1;
}

void host_shutdown() { ilShutDown(); }

// Plug-ins show what this returns to the user: Zarn's words, never DevIL's.
const char *host_get_error_string() { return zarn::devil_error_words(zarn::take_devil_error()); }

int host_get_width() { return ilGetInteger(IL_IMAGE_WIDTH); }
int host_get_height() { return ilGetInteger(IL_IMAGE_HEIGHT); }

} // namespace

uint32_t zarn::bound_image() { return static_cast<uint32_t>(ilGetInteger(IL_CUR_IMAGE)); }

unsigned zarn::devil_format_of(int code)
{
    switch (code) {
    case ZARN_PIXEL_INDEX: return IL_COLOUR_INDEX;
    case ZARN_PIXEL_LUMINANCE: return IL_LUMINANCE;
    case ZARN_PIXEL_RGB: return IL_RGB;
    case ZARN_PIXEL_BGR: return IL_BGR;
    case ZARN_PIXEL_BGRA: return IL_BGRA;
    default: return IL_RGBA;
    }
}

namespace {

int host_convert(int code)
{
    return ilConvertImage(zarn::devil_format_of(code), IL_UNSIGNED_BYTE) ? 1 : 0;
}

int host_get_format()
{
    ILint format = ilGetInteger(IL_IMAGE_FORMAT);
    ILint type = ilGetInteger(IL_IMAGE_TYPE);
    if (type == IL_UNSIGNED_BYTE) {
        switch (format) {
        case IL_COLOUR_INDEX: return ZARN_PIXEL_INDEX;
        case IL_LUMINANCE: return ZARN_PIXEL_LUMINANCE;
        case IL_RGB: return ZARN_PIXEL_RGB;
        case IL_BGR: return ZARN_PIXEL_BGR;
        case IL_BGRA: return ZARN_PIXEL_BGRA;
        case IL_RGBA: return ZARN_PIXEL_RGBA;
        default: break;
        }
    }
    // Whatever else it is, make the reported code describe get_data's bytes.
    host_convert(ZARN_PIXEL_RGBA);
    return ZARN_PIXEL_RGBA;
}

int host_get_palette_count() { return ilGetInteger(IL_PALETTE_NUM_COLS); }

int host_get_palette_format()
{
    switch (ilGetInteger(IL_PALETTE_TYPE)) {
    case IL_PAL_RGB24: return ZARN_PIXEL_RGB;
    case IL_PAL_BGR24: return ZARN_PIXEL_BGR;
    case IL_PAL_BGR32:
    case IL_PAL_BGRA32: return ZARN_PIXEL_BGRA;
    default: return ZARN_PIXEL_RGBA;
    }
}

unsigned host_colours_used() { return iluColoursUsed(); }
uint8_t *host_get_palette() { return ilGetPalette(); }

void host_clear_colour(float r, float g, float b, float a) { ilClearColour(r, g, b, a); }

uint32_t host_gen_image()
{
    ILuint name = iluGenImage();
    register_upper_left();
    return name;
}

int host_copy_image(uint32_t source) { return ilCopyImage(source) ? 1 : 0; }
void host_delete_image(uint32_t image) { iluDeleteImage(image); }
void host_bind_image(uint32_t image) { ilBindImage(image); }

int host_convert_palette(int code)
{
    switch (code) {
    case ZARN_PIXEL_RGB: return ilConvertPal(IL_PAL_RGB24) ? 1 : 0;
    case ZARN_PIXEL_BGR: return ilConvertPal(IL_PAL_BGR24) ? 1 : 0;
    case ZARN_PIXEL_RGBA: return ilConvertPal(IL_PAL_RGBA32) ? 1 : 0;
    case ZARN_PIXEL_BGRA: return ilConvertPal(IL_PAL_BGRA32) ? 1 : 0;
    default: return 0;
    }
}

void host_set_palette(const rgba_palette *entries, int count)
{
    if (!entries || count <= 0)
        return;
    ilRegisterPal(const_cast<rgba_palette *>(entries), static_cast<ILuint>(count) * 4,
                  IL_PAL_RGBA32);
}

uint8_t *host_get_data() { return ilGetData(); }

int host_set_data(const void *pixels)
{
    return pixels && ilSetData(const_cast<void *>(pixels)) ? 1 : 0;
}

int host_enlarge_canvas(int width, int height)
{
    if (width <= 0 || height <= 0)
        return 0;
    return iluEnlargeCanvas(width, height, 1) ? 1 : 0;
}

void host_set_scale_filter(int code)
{
    static const ILenum filters[] = {ILU_NEAREST,       ILU_LINEAR,         ILU_BILINEAR,
                                     ILU_SCALE_BOX,     ILU_SCALE_TRIANGLE, ILU_SCALE_BELL,
                                     ILU_SCALE_BSPLINE, ILU_SCALE_LANCZOS3, ILU_SCALE_MITCHELL};
    if (code >= 0 && code <= 8)
        iluImageParameter(ILU_FILTER, filters[code]);
}

int host_scale(int width, int height)
{
    if (width < 0 || height < 0)
        return 0;
    return iluScale(width, height, 1) ? 1 : 0;
}

int host_get_option(int key)
{
    switch (key) {
    case ZARN_OPTION_BMP_RLE: return ilGetInteger(IL_BMP_RLE);
    case ZARN_OPTION_JPEG_QUALITY: return ilGetInteger(IL_JPG_QUALITY);
    default: return 0;
    }
}

void host_set_option(int key, int value)
{
    switch (key) {
    case ZARN_OPTION_BMP_RLE: ilSetInteger(IL_BMP_RLE, value); break;
    case ZARN_OPTION_JPEG_QUALITY: ilSetInteger(IL_JPG_QUALITY, value); break;
    default: break;
    }
}

int host_rotate(float degrees) { return iluRotate(degrees) ? 1 : 0; }
int host_contrast(float factor) { return iluContrast(factor) ? 1 : 0; }
int host_blur_average(unsigned n) { return iluBlurAvg(n) ? 1 : 0; }
int host_blur_gaussian(unsigned n) { return iluBlurGaussian(n) ? 1 : 0; }
int host_noisify(float tolerance) { return iluNoisify(tolerance) ? 1 : 0; }
int host_pixelize(unsigned size) { return iluPixelize(size) ? 1 : 0; }
int host_sharpen(float factor) { return iluSharpen(factor, 1) ? 1 : 0; }
int host_gamma_correct(float gamma) { return iluGammaCorrect(gamma) ? 1 : 0; }
int host_flip() { return iluFlipImage() ? 1 : 0; }
int host_mirror() { return iluMirror() ? 1 : 0; }
int host_alienify() { return iluAlienify() ? 1 : 0; }
int host_edge_detect() { return iluEdgeDetectS() ? 1 : 0; }
int host_emboss() { return iluEmboss() ? 1 : 0; }
int host_negative() { return iluNegative() ? 1 : 0; }

// Set once at start-up, before any plug-in runs; read-only afterwards.
zarn::host_file_services file_services;

void host_fail_reason(const char *reason)
{
    if (file_services.fail_reason && reason && *reason)
        file_services.fail_reason(reason);
}

int host_write_file(const char *file_name, const void *data, size_t size)
{
    if (!file_services.write_file || !file_name || (!data && size > 0))
        return 0;
    return file_services.write_file(file_name, data, size);
}

} // namespace

bool zarn::set_indexed_image(int width, int height, const uint8_t *indices,
                             const rgba_palette *palette, int count)
{
    if (width <= 0 || height <= 0 || !indices)
        return false;
    if (!ilTexImage(static_cast<ILuint>(width), static_cast<ILuint>(height), 1, 1, IL_COLOUR_INDEX,
                    IL_UNSIGNED_BYTE, const_cast<uint8_t *>(indices)))
        return false;
    register_upper_left();
    host_set_palette(palette, count);
    return true;
}

extern "C" const zarn_host_api zarn_api = {
    host_init,
    host_shutdown,
    register_upper_left,
    host_get_error_string,
    host_get_width,
    host_get_height,
    host_get_format,
    host_get_palette_count,
    host_get_palette_format,
    host_colours_used,
    host_get_palette,
    host_clear_colour,
    host_gen_image,
    host_copy_image,
    host_delete_image,
    host_bind_image,
    host_convert,
    host_convert_palette,
    host_set_palette,
    host_get_data,
    host_set_data,
    host_enlarge_canvas,
    host_set_scale_filter,
    host_scale,
    host_get_option,
    host_set_option,
    host_rotate,
    host_contrast,
    host_blur_average,
    host_blur_gaussian,
    host_noisify,
    host_pixelize,
    host_sharpen,
    host_gamma_correct,
    host_flip,
    host_mirror,
    host_alienify,
    host_edge_detect,
    host_emboss,
    host_negative,
    host_fail_reason,
    host_write_file,
};

void zarn::install_host_file_services(const host_file_services &services)
{
    file_services = services;
}
