#include "doc/resample.h"

#include "imaging/host_api.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <numbers>
#include <vector>

using zarn::api;

namespace {

// ---- the bound image rebuilt in place ---------------------------------------

// The host table cannot name the bound image, so the result is built in the
// bound image itself rather than in a scratch image copied back: the image
// keeps its name because no other image is ever bound.

// A palette as RGBA entries plus the layout DevIL held it in, so that
// registering the entries and converting back gives the same bytes.
struct palette_copy {
    std::vector<rgba_palette> entries;
    int format = ZARN_PIXEL_RGBA;
};

palette_copy copy_palette()
{
    palette_copy copy;
    const uint8_t *bytes = api().get_palette();
    int count = api().get_palette_count();
    if (!bytes || count <= 0)
        return copy;
    copy.format = api().get_palette_format();
    int step = zarn::bytes_per_pixel(copy.format);
    bool blue_first = copy.format == ZARN_PIXEL_BGR || copy.format == ZARN_PIXEL_BGRA;
    copy.entries.resize(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        const uint8_t *p = bytes + static_cast<size_t>(i) * step;
        rgba_palette &e = copy.entries[static_cast<size_t>(i)];
        e.red = blue_first ? p[2] : p[0];
        e.green = p[1];
        e.blue = blue_first ? p[0] : p[2];
        e.alpha = step == 4 ? p[3] : 255;
    }
    return copy;
}

void restore_palette(const palette_copy &copy)
{
    if (copy.entries.empty())
        return;
    api().set_palette(copy.entries.data(), static_cast<int>(copy.entries.size()));
    if (copy.format != ZARN_PIXEL_RGBA)
        api().convert_palette(copy.format);
}

// The bound image becomes `width` × `height` in `format` holding `pixels`,
// its palette `palette`. enlarge_canvas only grows and replaces a paletted
// image's palette, so the image is first scaled down to one pixel — cheap
// with any scale filter, since DevIL filters only when it grows — then grown.
bool rebuild_bound_image(int width, int height, int format, const palette_copy &palette,
                         const uint8_t *pixels)
{
    bool same_shape = api().get_width() == width && api().get_height() == height;
    if (!same_shape) {
        if (!api().scale(1, 1) || !api().convert(format) || !api().enlarge_canvas(width, height))
            return false;
    }
    // set_data copies a whole image's bytes: only into exactly this layout.
    if (api().get_format() != format || api().get_width() != width || api().get_height() != height)
        return false;
    if (!api().set_data(pixels))
        return false;
    if (!same_shape)
        restore_palette(palette);
    return true;
}

// ---- filters ---------------------------------------------------------------

double box_kernel(double t) { return t >= -0.5 && t < 0.5 ? 1.0 : 0.0; }

double triangle_kernel(double t)
{
    t = std::fabs(t);
    return t < 1.0 ? 1.0 - t : 0.0;
}

double bell_kernel(double t)
{
    t = std::fabs(t);
    if (t < 0.5)
        return 0.75 - t * t;
    if (t < 1.5)
        return 0.5 * (t - 1.5) * (t - 1.5);
    return 0.0;
}

double bspline_kernel(double t)
{
    t = std::fabs(t);
    if (t < 1.0)
        return 0.5 * t * t * t - t * t + 2.0 / 3.0;
    if (t < 2.0)
        return (2.0 - t) * (2.0 - t) * (2.0 - t) / 6.0;
    return 0.0;
}

double sinc(double t)
{
    if (t == 0.0)
        return 1.0;
    t *= std::numbers::pi;
    return std::sin(t) / t;
}

double lanczos3_kernel(double t) { return std::fabs(t) < 3.0 ? sinc(t) * sinc(t / 3.0) : 0.0; }

double mitchell_kernel(double t)
{
    constexpr double b = 1.0 / 3.0, c = 1.0 / 3.0;
    t = std::fabs(t);
    if (t < 1.0)
        return ((12 - 9 * b - 6 * c) * t * t * t + (-18 + 12 * b + 6 * c) * t * t + (6 - 2 * b)) /
               6.0;
    if (t < 2.0)
        return ((-b - 6 * c) * t * t * t + (6 * b + 30 * c) * t * t + (-12 * b - 48 * c) * t +
                (8 * b + 24 * c)) /
               6.0;
    return 0.0;
}

struct filter {
    double (*kernel)(double);
    double support;
    // Stretch the kernel by the reduction when shrinking, so every source
    // pixel counts; plain interpolation samples only its two neighbours.
    bool widens;
};

// Codes 1 to 8; code 0 (nearest) has a path of its own.
const filter filters[] = {
    {triangle_kernel, 1.0, false}, {triangle_kernel, 1.0, false}, {box_kernel, 0.5, true},
    {triangle_kernel, 1.0, true},  {bell_kernel, 1.5, true},      {bspline_kernel, 2.0, true},
    {lanczos3_kernel, 3.0, true},  {mitchell_kernel, 2.0, true},
};

// The source pixels and normalised weights behind each output pixel of one axis.
struct axis_weights {
    std::vector<int> first;
    std::vector<int> count;
    std::vector<float> weights; // `stride` a pixel
    int stride = 0;
};

axis_weights weights_for(const filter &f, int in, int out)
{
    double scale = static_cast<double>(out) / in;
    double squeeze = f.widens && scale < 1.0 ? scale : 1.0;
    double support = f.support / squeeze;
    axis_weights w;
    w.stride = static_cast<int>(std::min<double>(in, std::ceil(2.0 * support) + 3.0));
    w.first.resize(static_cast<size_t>(out));
    w.count.resize(static_cast<size_t>(out));
    w.weights.assign(static_cast<size_t>(out) * w.stride, 0.0f);
    std::vector<double> sums(static_cast<size_t>(w.stride));
    for (int i = 0; i < out; ++i) {
        double centre = (i + 0.5) / scale - 0.5;
        int lo = static_cast<int>(std::floor(centre - support));
        int hi = static_cast<int>(std::ceil(centre + support));
        // Samples past an edge repeat the edge pixel rather than darken it.
        int first = std::clamp(lo, 0, in - 1);
        int last = std::clamp(hi, 0, in - 1);
        std::fill(sums.begin(), sums.end(), 0.0);
        double total = 0.0;
        for (int j = lo; j <= hi; ++j) {
            double k = f.kernel((j - centre) * squeeze);
            sums[static_cast<size_t>(std::clamp(j, 0, in - 1) - first)] += k;
            total += k;
        }
        w.first[static_cast<size_t>(i)] = first;
        w.count[static_cast<size_t>(i)] = last - first + 1;
        float *row = &w.weights[static_cast<size_t>(i) * w.stride];
        if (std::fabs(total) < 1e-9) {
            int nearest = std::clamp(static_cast<int>(std::lround(centre)), 0, in - 1);
            row[nearest - first] = 1.0f;
            continue;
        }
        for (int k = 0; k <= last - first; ++k)
            row[k] = static_cast<float>(sums[static_cast<size_t>(k)] / total);
    }
    return w;
}

inline void store(float value, float &out) { out = value; }
inline void store(float value, uint8_t &out)
{
    out = value <= 0.0f ? 0 : value >= 255.0f ? 255 : static_cast<uint8_t>(value + 0.5f);
}

// Each of `rows` rows, `in_width` pixels of `channels` values, becomes
// `w.first.size()` pixels wide.
template <typename In, typename Out>
void resample_rows(const In *src, int in_width, int rows, int channels, const axis_weights &w,
                   Out *dst)
{
    size_t out_width = w.first.size();
    for (int r = 0; r < rows; ++r) {
        const In *line = src + static_cast<size_t>(r) * in_width * channels;
        Out *target = dst + static_cast<size_t>(r) * out_width * channels;
        for (size_t x = 0; x < out_width; ++x) {
            float acc[4] = {0, 0, 0, 0};
            const float *weight = &w.weights[x * w.stride];
            const In *pixel = line + static_cast<size_t>(w.first[x]) * channels;
            for (int k = 0; k < w.count[x]; ++k, pixel += channels)
                for (int c = 0; c < channels; ++c)
                    acc[c] += weight[k] * static_cast<float>(pixel[c]);
            for (int c = 0; c < channels; ++c)
                store(acc[c], target[x * channels + c]);
        }
    }
}

// Rows of `row_length` values become `w.first.size()` rows; whole rows are
// summed at a time, which walks memory in order.
template <typename In, typename Out>
void resample_columns(const In *src, size_t row_length, const axis_weights &w, Out *dst)
{
    std::vector<float> acc(row_length);
    for (size_t y = 0; y < w.first.size(); ++y) {
        std::fill(acc.begin(), acc.end(), 0.0f);
        const float *weight = &w.weights[y * w.stride];
        for (int k = 0; k < w.count[y]; ++k) {
            const In *line = src + static_cast<size_t>(w.first[y] + k) * row_length;
            float f = weight[k];
            for (size_t i = 0; i < row_length; ++i)
                acc[i] += f * static_cast<float>(line[i]);
        }
        Out *target = dst + y * row_length;
        for (size_t i = 0; i < row_length; ++i)
            store(acc[i], target[i]);
    }
}

void resample_filtered(const uint8_t *src, int in_w, int in_h, int channels, const filter &f,
                       int out_w, int out_h, uint8_t *dst)
{
    axis_weights across = weights_for(f, in_w, out_w);
    axis_weights down = weights_for(f, in_h, out_h);
    size_t c = static_cast<size_t>(channels);
    // The intermediate is float so that negative lobes are not clipped twice;
    // the pass order that keeps it smaller goes first.
    size_t rows_first = static_cast<size_t>(out_w) * in_h;
    size_t columns_first = static_cast<size_t>(in_w) * out_h;
    if (rows_first <= columns_first) {
        std::vector<float> middle(rows_first * c);
        resample_rows(src, in_w, in_h, channels, across, middle.data());
        resample_columns(middle.data(), out_w * c, down, dst);
    } else {
        std::vector<float> middle(columns_first * c);
        resample_columns(src, in_w * c, down, middle.data());
        resample_rows(middle.data(), in_w, out_h, channels, across, dst);
    }
}

// Source index of each output pixel along one axis, by pixel centres.
std::vector<int> nearest_map(int in, int out)
{
    std::vector<int> map(static_cast<size_t>(out));
    for (int i = 0; i < out; ++i)
        map[static_cast<size_t>(i)] =
            static_cast<int>(std::min<long long>(in - 1, (2LL * i + 1) * in / (2LL * out)));
    return map;
}

void resample_nearest(const uint8_t *src, int in_w, int in_h, int bpp, int out_w, int out_h,
                      uint8_t *dst)
{
    std::vector<int> xs = nearest_map(in_w, out_w);
    std::vector<int> ys = nearest_map(in_h, out_h);
    size_t b = static_cast<size_t>(bpp);
    for (int y = 0; y < out_h; ++y) {
        const uint8_t *line = src + static_cast<size_t>(ys[static_cast<size_t>(y)]) * in_w * b;
        uint8_t *target = dst + static_cast<size_t>(y) * out_w * b;
        for (int x = 0; x < out_w; ++x)
            std::memcpy(target + x * b, line + xs[static_cast<size_t>(x)] * b, b);
    }
}

} // namespace

bool image_resample(int width, int height, int filter_code)
{
    if (width < 1 || height < 1 || width > largest_side || height > largest_side ||
        filter_code < 0 || filter_code > 8)
        return false;
    // Format first: asking it may convert the image and move its data.
    int format = api().get_format();
    if (!zarn::is_pixel_format(format))
        return false;
    int bpp = zarn::bytes_per_pixel(format);
    if (static_cast<long long>(width) * height * bpp > largest_image_bytes)
        return false;
    int in_w = api().get_width(), in_h = api().get_height();
    const uint8_t *src = api().get_data();
    if (!src || in_w < 1 || in_h < 1)
        return false;
    try {
        std::vector<uint8_t> out(static_cast<size_t>(width) * height * bpp);
        // A palette index names a colour; a weighted mean of two indices does not.
        if (filter_code == 0 || format == ZARN_PIXEL_INDEX)
            resample_nearest(src, in_w, in_h, bpp, width, height, out.data());
        else
            resample_filtered(src, in_w, in_h, bpp, filters[filter_code - 1], width, height,
                              out.data());
        return rebuild_bound_image(width, height, format, copy_palette(), out.data());
    } catch (const std::bad_alloc &) {
        return false;
    }
}

bool image_rotate_quarters(int turns)
{
    turns = ((turns % 4) + 4) % 4;
    if (turns == 0)
        return true;
    int format = api().get_format();
    if (!zarn::is_pixel_format(format))
        return false;
    size_t bpp = static_cast<size_t>(zarn::bytes_per_pixel(format));
    int w = api().get_width(), h = api().get_height();
    const uint8_t *src = api().get_data();
    if (!src || w < 1 || h < 1)
        return false;
    int out_w = turns == 2 ? w : h, out_h = turns == 2 ? h : w;
    try {
        std::vector<uint8_t> out(static_cast<size_t>(w) * h * bpp);
        // Clockwise with the top row first, as DevIL turns a square image by +90°.
        for (int y = 0; y < out_h; ++y)
            for (int x = 0; x < out_w; ++x) {
                int sx, sy;
                switch (turns) {
                case 1: sx = y, sy = h - 1 - x; break;
                case 2: sx = w - 1 - x, sy = h - 1 - y; break;
                default: sx = w - 1 - y, sy = x; break;
                }
                std::memcpy(&out[(static_cast<size_t>(y) * out_w + x) * bpp],
                            src + (static_cast<size_t>(sy) * w + sx) * bpp, bpp);
            }
        return rebuild_bound_image(out_w, out_h, format, copy_palette(), out.data());
    } catch (const std::bad_alloc &) {
        return false;
    }
}
