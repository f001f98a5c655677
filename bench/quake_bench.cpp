// Loading and saving big Quake files against reading or writing the same
// bytes: a WAD2 of 2,000 mip textures and a sprite of 100 large frames.
#include "bench_support.h"

#include "doc/animation.h"
#include "formats/byte_io.h"
#include "formats/quake/quake_handlers.h"
#include "formats/sprite/sprite_handlers.h"
#include "imaging/host_api.h"

#include <IL/il.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

using namespace zarn::bench;

uint8_t pixel_at(size_t i, int seed) { return static_cast<uint8_t>((i * 7 + (i >> 6) + seed) % 255); }

} // namespace

namespace zarn::bench {

std::vector<uint8_t> make_wad(std::vector<size_t> &level_sizes, int count)
{
    constexpr int side = 64;
    zarn::byte_writer out;
    out.put("WAD2", 4);
    out.put_i32(count);
    out.put_i32(0);
    std::vector<int32_t> offsets;
    for (int t = 0; t < count; ++t) {
        offsets.push_back(static_cast<int32_t>(out.position()));
        char name[16] = {};
        std::snprintf(name, sizeof name, "tex%04d", t);
        out.put(name, 16);
        out.put_i32(side);
        out.put_i32(side);
        int32_t at = 40;
        for (int i = 0; i < 4; ++i) {
            out.put_i32(at);
            at += (side >> i) * (side >> i);
        }
        for (int i = 0; i < 4; ++i) {
            size_t n = static_cast<size_t>(side >> i) * static_cast<size_t>(side >> i);
            for (size_t p = 0; p < n; ++p)
                out.put_u8(pixel_at(p, t + i));
            level_sizes.push_back(n);
        }
    }
    int32_t directory = static_cast<int32_t>(out.position());
    for (int t = 0; t < count; ++t) {
        int32_t size = 40 + 64 * 64 + 32 * 32 + 16 * 16 + 8 * 8;
        out.put_i32(offsets[t]);
        out.put_i32(size);
        out.put_i32(size);
        out.put_u8(0x44);
        out.put_u8(0);
        out.put_i16(0);
        char name[16] = {};
        std::snprintf(name, sizeof name, "tex%04d", t);
        out.put(name, 16);
    }
    out.patch_i32(8, directory);
    return out.bytes;
}

} // namespace zarn::bench

namespace {

// A flat version-1 sprite of 100 frames of 256 × 256.
std::vector<uint8_t> make_sprite(std::vector<size_t> &frame_sizes)
{
    constexpr int count = 100, side = 256;
    zarn::byte_writer out;
    out.put("IDSP", 4);
    out.put_i32(1);
    out.put_i32(2);
    out.put_i32(0x42000000); // radius 32.0
    out.put_i32(side);
    out.put_i32(side);
    out.put_i32(count);
    out.put_i32(0);
    out.put_i32(0);
    for (int f = 0; f < count; ++f) {
        out.put_i32(0);
        out.put_i32(-side / 2);
        out.put_i32(side / 2);
        out.put_i32(side);
        out.put_i32(side);
        size_t n = static_cast<size_t>(side) * side;
        for (size_t p = 0; p < n; ++p)
            out.put_u8(pixel_at(p, f));
        frame_sizes.push_back(n);
    }
    return out.bytes;
}

// What any reader must do at least: read the file and copy each picture out.
void baseline_load(const std::string &path, const std::vector<size_t> &sizes, size_t first_at)
{
    std::vector<uint8_t> bytes;
    zarn::read_whole_file(path, bytes);
    size_t at = first_at;
    for (size_t n : sizes) {
        auto *copy = static_cast<uint8_t *>(std::malloc(n));
        std::memcpy(copy, bytes.data() + (at + n <= bytes.size() ? at : 0), n);
        benchmark::DoNotOptimize(copy);
        std::free(copy);
        at += n;
    }
}

// What DevIL alone costs for the same pictures: one image each, made,
// sized, filled with the file's pixels and given a palette, as every reader
// must, then deleted with the document. A reader cannot go below reading the
// file and this.
void devil_alone_load(const std::string &path, const std::vector<size_t> &sizes,
                      const std::vector<size_t> &starts)
{
    static rgba_palette palette[256];
    std::vector<uint8_t> bytes;
    zarn::read_whole_file(path, bytes);
    std::vector<ILuint> images(sizes.size());
    ilGenImages(static_cast<ILsizei>(images.size()), images.data());
    for (size_t i = 0; i < sizes.size(); ++i) {
        // Square pictures: the side follows from the size.
        ILuint side = 1;
        while (size_t{side} * side < sizes[i])
            ++side;
        ilBindImage(images[i]);
        ilTexImage(side, side, 1, 1, IL_COLOUR_INDEX, IL_UNSIGNED_BYTE, nullptr);
        ilSetData(bytes.data() + starts[i]);
        ilRegisterPal(palette, sizeof palette, IL_PAL_RGBA32);
    }
    ilDeleteImages(static_cast<ILsizei>(images.size()), images.data());
}

// What DevIL alone costs to give the same pictures back: every image's
// pixels copied out of it into the file's bytes, which are then written.
void devil_alone_save(const std::string &path, animation *doc, std::vector<uint8_t> &file,
                      const std::vector<size_t> &starts)
{
    size_t next = 0;
    for (int g = 0; g < doc->group_count; ++g)
        for (int f = 0; f < doc->groups[g].frame_count && next < starts.size(); ++f, ++next) {
            ilBindImage(doc->groups[g].frames[f].image);
            ilCopyPixels(0, 0, 0, static_cast<ILuint>(ilGetInteger(IL_IMAGE_WIDTH)),
                         static_cast<ILuint>(ilGetInteger(IL_IMAGE_HEIGHT)), 1, IL_COLOUR_INDEX,
                         IL_UNSIGNED_BYTE, file.data() + starts[next]);
        }
    write_file(path, file);
}

// DevIL's work alone for pictures of `side` (the sprite's counter): one image
// each, sized, filled and given a palette, then deleted.
void devil_floor(const std::vector<size_t> &sizes, int side)
{
    static const std::vector<uint8_t> pixels(static_cast<size_t>(side) * side, 7);
    static rgba_palette palette[256];
    std::vector<uint32_t> images;
    images.reserve(sizes.size());
    for (size_t i = 0; i < sizes.size(); ++i) {
        int level_side = 1;
        while (static_cast<size_t>(level_side) * level_side < sizes[i])
            ++level_side;
        uint32_t image = zarn_api.gen_image();
        zarn_api.set_origin_upper_left();
        zarn_api.convert(ZARN_PIXEL_INDEX);
        zarn_api.enlarge_canvas(level_side, level_side);
        zarn_api.set_data(pixels.data());
        zarn_api.set_palette(palette, 256);
        images.push_back(image);
    }
    for (uint32_t image : images)
        zarn_api.delete_image(image);
}

// Where each level's pixels start in a WAD that make_wad() made.
std::vector<size_t> wad_level_starts(const std::vector<size_t> &sizes)
{
    std::vector<size_t> starts;
    size_t at = 12;
    for (size_t i = 0; i < sizes.size(); ++i) {
        if (i % 4 == 0)
            at += 40;
        starts.push_back(at);
        at += sizes[i];
    }
    return starts;
}

using load_fn = int (*)(const char *, animation *);
using save_fn = int (*)(const char *, animation *);

void load_bench(benchmark::State &state, const std::vector<uint8_t> &file, const std::vector<size_t> &sizes,
                const char *name, load_fn load, int side)
{
    double floor = 0;
    std::string path = temp_folder() + "/" + name;
    write_file(path, file);
    ratio_timer t;
    for (auto _ : state) {
        auto start = clock::now();
        {
            scoped_animation doc;
            if (!load(path.c_str(), doc.get()))
                state.SkipWithError("load failed");
        }
        double subject = seconds_since(start);
        t.subject += subject;
        state.SetIterationTime(subject);
        start = clock::now();
        baseline_load(path, sizes, 0);
        t.baseline += seconds_since(start);
        start = clock::now();
        devil_floor(sizes, side);
        floor += seconds_since(start);
    }
    t.report(state, 3.0);
    state.counters["devil_only_ms"] = benchmark::Counter(floor * 1e3 / state.iterations());
}

void save_bench(benchmark::State &state, const std::vector<uint8_t> &file, const char *name, load_fn load,
                save_fn save)
{
    std::string source = temp_folder() + "/source-" + name, target = temp_folder() + "/" + name,
                plain = temp_folder() + "/plain-" + name;
    write_file(source, file);
    scoped_animation doc;
    if (!load(source.c_str(), doc.get())) {
        state.SkipWithError("load failed");
        return;
    }
    ratio_timer t;
    for (auto _ : state) {
        auto start = clock::now();
        if (!save(target.c_str(), doc.get()))
            state.SkipWithError("save failed");
        double subject = seconds_since(start);
        t.subject += subject;
        state.SetIterationTime(subject);
        start = clock::now();
        write_file(plain, file);
        t.baseline += seconds_since(start);
    }
    t.report(state, 3.0);
}

// The WAD's pictures are many and small: DevIL's own work on each image,
// more than the bytes, sets the floor, so the baseline includes it.
void wad_2000_mips_load(benchmark::State &state)
{
    static std::vector<size_t> sizes;
    static const std::vector<uint8_t> file = make_wad(sizes);
    static const std::vector<size_t> starts = wad_level_starts(sizes);
    std::string path = temp_folder() + "/big.wad";
    write_file(path, file);
    ratio_timer t;
    for (auto _ : state) {
        auto start = clock::now();
        {
            scoped_animation doc;
            if (!wad_load(path.c_str(), doc.get()))
                state.SkipWithError("load failed");
        }
        double subject = seconds_since(start);
        t.subject += subject;
        state.SetIterationTime(subject);
        start = clock::now();
        devil_alone_load(path, sizes, starts);
        t.baseline += seconds_since(start);
    }
    t.report(state, 1.3);
}
BENCHMARK(wad_2000_mips_load)->UseManualTime()->Unit(benchmark::kMillisecond);

void wad_2000_mips_save(benchmark::State &state)
{
    std::vector<size_t> sizes;
    std::vector<uint8_t> file = make_wad(sizes);
    const std::vector<size_t> starts = wad_level_starts(sizes);
    const std::string source = temp_folder() + "/source-big.wad",
                      target = temp_folder() + "/big.wad", plain = temp_folder() + "/plain-big.wad";
    write_file(source, file);
    scoped_animation doc;
    if (!wad_load(source.c_str(), doc.get())) {
        state.SkipWithError("load failed");
        return;
    }
    ratio_timer t;
    for (auto _ : state) {
        auto start = clock::now();
        if (!wad_save(target.c_str(), doc.get()))
            state.SkipWithError("save failed");
        double subject = seconds_since(start);
        t.subject += subject;
        state.SetIterationTime(subject);
        start = clock::now();
        devil_alone_save(plain, doc.get(), file, starts);
        t.baseline += seconds_since(start);
    }
    t.report(state, 1.3);
}
BENCHMARK(wad_2000_mips_save)->UseManualTime()->Unit(benchmark::kMillisecond);

void sprite_100_frames_load(benchmark::State &state)
{
    std::vector<size_t> sizes;
    std::vector<uint8_t> file = make_sprite(sizes);
    load_bench(state, file, sizes, "big.spr", spr_load, 256);
}
BENCHMARK(sprite_100_frames_load)->UseManualTime()->Unit(benchmark::kMillisecond);

void sprite_100_frames_save(benchmark::State &state)
{
    std::vector<size_t> sizes;
    save_bench(state, make_sprite(sizes), "big.spr", spr_load, spr_save);
}
BENCHMARK(sprite_100_frames_save)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
