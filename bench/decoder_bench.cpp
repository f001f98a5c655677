// Reading pictures through the decoder process against reading them in this
// process with the same code: 500 small PNGs (what batch work does), and one
// picture of 4096 × 4096.
#include "bench_support.h"

#include "doc/animation.h"
#include "formats/generic/decoder_client.h"
#include "formats/generic/generic_image.h"
#include "imaging/host_api.h"

#include <IL/il.h>

#include <cstdio>

namespace {

using namespace zarn::bench;

// Saved with DevIL's writer: a true-colour picture of a pattern, so the
// decoder's DevIL path (not the paletted-PNG reader) is measured.
std::string write_png(const std::string &name, int side, int seed)
{
    std::vector<uint8_t> rgb(static_cast<size_t>(side) * side * 3);
    for (size_t i = 0; i < rgb.size(); ++i)
        rgb[i] = static_cast<uint8_t>((i * 7 + (i >> 9) * 3 + seed) & 0xFF);
    uint32_t image = zarn_api.gen_image();
    zarn_api.convert(ZARN_PIXEL_RGB);
    zarn_api.enlarge_canvas(side, side);
    zarn_api.set_data(rgb.data());
    std::string path = temp_folder() + "/" + name;
    ilEnable(IL_FILE_OVERWRITE);
    ilSave(IL_PNG, path.c_str());
    zarn_api.delete_image(image);
    return path;
}

using load_fn = int (*)(const char *, animation *);

double load_all(const std::vector<std::string> &files, load_fn load, benchmark::State &state)
{
    auto start = clock::now();
    for (const std::string &file : files) {
        scoped_animation doc;
        if (!load(file.c_str(), doc.get()))
            state.SkipWithError("load failed");
    }
    return seconds_since(start);
}

void compare(benchmark::State &state, const std::vector<std::string> &files)
{
    // The decoder is started before timing: a batch pays its start once.
    {
        scoped_animation warm;
        generic_load(files[0].c_str(), warm.get());
    }
    ratio_timer t;
    for (auto _ : state) {
        double subject = load_all(files, generic_load, state);
        t.subject += subject;
        state.SetIterationTime(subject);
        t.baseline += load_all(files, generic_decode, state);
    }
    t.report(state, 1.3);
}

void decoder_500_small_pngs(benchmark::State &state)
{
    static std::vector<std::string> files = [] {
        std::vector<std::string> made;
        for (int i = 0; i < 500; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "small%03d.png", i);
            made.push_back(write_png(name, 64, i));
        }
        return made;
    }();
    compare(state, files);
}
BENCHMARK(decoder_500_small_pngs)->UseManualTime()->Unit(benchmark::kMillisecond);

void decoder_one_4096_png(benchmark::State &state)
{
    static std::vector<std::string> files = {write_png("large.png", 4096, 1)};
    compare(state, files);
}
BENCHMARK(decoder_one_4096_png)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
