// zarn-cli's batch commands against the same file traffic done without the
// program: 500 true-colour PNGs packed into a WAD, and a WAD of 2,000
// textures taken apart into PNGs. scripts/compare-qpakman sets the same
// commands beside the usual tool and measures the whole process's memory.
#include "bench_support.h"

#include "cli/batch_commands.h"
#include "cli/cli_commands.h"
#include "cli/info_json.h"
#include "cli/text_desktop.h"
#include "desktop/desktop.h"
#include "desktop/program_dir.h"
#include "files/plugin_loader.h"
#include "formats/byte_io.h"
#include "formats/quake/game_palette.h"

#include <png.h>

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace zarn::bench;
namespace fs = std::filesystem;

// The process as zarn-cli sets it up for a command (run_cli): its desktop and
// the plug-ins, which the dispatch asks before the built-in formats. The host
// table and the game palette are set by bench_main.
struct cli_process {
    // Nothing printed: the terminal's speed is not the subject.
    zarn::collecting_desktop desk;
    cli_process()
    {
        zarn::install_desktop(&desk);
        plugins_load(zarn::program_directory());
    }
    ~cli_process()
    {
        plugins_unload();
        zarn::install_desktop(nullptr);
    }
    cli_process(const cli_process &) = delete;
    cli_process &operator=(const cli_process &) = delete;
};

// The batch commands print each file's trouble on stderr themselves; what
// reached the desktop is added when there is any.
std::string failure(const char *command, const cli_process &process)
{
    std::string text = std::string(command) + " failed (the reasons are on stderr)";
    return process.desk.first.empty() ? text : text + ": " + process.desk.first;
}

void fresh_folder(const std::string &path)
{
    std::error_code ignored;
    fs::remove_all(path, ignored);
    fs::create_directories(path);
}

[[noreturn]] void on_png_error(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void on_png_warning(png_structp, png_const_charp) {}

// One PNG through libpng into `file` with libpng's default compression and
// filters, as every PNG writer of the program and of the usual tools does.
// `palette` null: RGB rows of width × 3 bytes; else 8-bit paletted rows with
// 256 PLTE entries and their alpha.
bool write_png(FILE *file, const uint8_t *pixels, int width, int height,
               const rgba_palette *palette)
{
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, on_png_error, on_png_warning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 palette ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (palette) {
        png_color colours[256];
        png_byte alpha[256];
        for (int i = 0; i < 256; ++i) {
            colours[i] = {palette[i].red, palette[i].green, palette[i].blue};
            alpha[i] = palette[i].alpha;
        }
        png_set_PLTE(png, info, colours, 256);
        png_set_tRNS(png, info, alpha, 256, nullptr);
    }
    png_write_info(png, info);
    const size_t row = static_cast<size_t>(width) * (palette ? 1 : 3);
    for (int y = 0; y < height; ++y)
        png_write_row(png, pixels + row * static_cast<size_t>(y));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

bool write_png_file(const std::string &path, const uint8_t *pixels, int width, int height,
                    const rgba_palette *palette)
{
    FILE *file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    bool written = write_png(file, pixels, width, height, palette);
    return std::fclose(file) == 0 && written;
}

// Decodes a PNG held in memory to RGB; false when libpng refuses it.
bool decode_png(const std::vector<uint8_t> &bytes, std::vector<uint8_t> &rgb)
{
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()))
        return false;
    image.format = PNG_FORMAT_RGB;
    rgb.resize(PNG_IMAGE_SIZE(image));
    bool read = png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr) != 0;
    png_image_free(&image);
    return read;
}

// A true-colour picture of 64 × 64 that no palette holds: crossing gradients
// with seeded noise, so nearly every pixel is a colour of its own and a
// writer's colour matching cannot get away with a few lookups.
std::vector<uint8_t> gradient_picture(int side, uint32_t seed)
{
    std::vector<uint8_t> rgb(static_cast<size_t>(side) * side * 3);
    uint32_t noise = seed * 2654435761u + 1;
    size_t at = 0;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const int base[3] = {x * 4, y * 4, (x + y) * 2 + static_cast<int>(seed % 64)};
            for (int c = 0; c < 3; ++c) {
                noise = noise * 1103515245 + 12345;
                int value = base[c] + static_cast<int>((noise >> 16) % 33) - 16;
                rgb[at++] = static_cast<uint8_t>(value < 0 ? 0 : value > 255 ? 255 : value);
            }
        }
    return rgb;
}

// pic000.png … pic499.png, written once per run of the benchmarks.
const std::vector<std::string> &pack_inputs(const std::string &folder)
{
    static const std::vector<std::string> files = [&] {
        fresh_folder(folder);
        std::vector<std::string> made;
        for (uint32_t i = 0; i < 500; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "/pic%03u.png", i);
            std::vector<uint8_t> rgb = gradient_picture(64, i);
            made.push_back(folder + name);
            if (!write_png_file(made.back(), rgb.data(), 64, 64, nullptr))
                std::abort();
        }
        return made;
    }();
    return files;
}

// What packing cannot do without: read each picture's bytes and decode them
// to pixels, then write a file as large as the WAD. Pack adds only its own
// work to this (the decoder process's round trips, matching every pixel of
// four levels to the palette, shrinking the levels, the WAD's layout), so
// the ratio is the cost of that work over the unavoidable file traffic.
void baseline_pack(const std::vector<std::string> &files, const std::vector<uint8_t> &wad_sized,
                   const std::string &out, benchmark::State &state)
{
    std::vector<uint8_t> rgb;
    for (const std::string &file : files) {
        std::vector<uint8_t> bytes;
        if (!zarn::read_whole_file(file, bytes) || !decode_png(bytes, rgb))
            state.SkipWithError("baseline decode failed");
        benchmark::DoNotOptimize(rgb.data());
    }
    write_file(out, wad_sized);
}

void batch_pack_500_pngs_to_wad(benchmark::State &state)
{
    cli_process process;
    const std::string inputs = temp_folder() + "/pack-inputs";
    const std::vector<std::string> &files = pack_inputs(inputs);
    const std::string out = temp_folder() + "/packed.wad", plain = temp_folder() + "/plain.wad";
    zarn::batch_options options;
    std::vector<uint8_t> wad_sized;
    ratio_timer t;
    for (auto _ : state) {
        std::error_code ignored;
        fs::remove(out, ignored); // a new file each time: no question, no replacing
        auto start = clock::now();
        int result = zarn::run_pack(out, {inputs}, options);
        double subject = seconds_since(start);
        if (result != 0) {
            state.SkipWithError(failure("pack", process).c_str());
            break;
        }
        t.subject += subject;
        state.SetIterationTime(subject);
        if (wad_sized.empty())
            wad_sized.assign(fs::file_size(out), 0x5a);
        start = clock::now();
        baseline_pack(files, wad_sized, plain, state);
        t.baseline += seconds_since(start);
    }
    // The goal is half the usual tool's time, which only the script
    // can measure. Against this floor the program's own work may take twice
    // what decoding and the file traffic take: the one step of it that is
    // costly by nature is matching each pixel of the four levels to the
    // palette (no entry holds these colours), which the usual tool must do
    // as well; past three times the floor, time goes to what neither
    // decoding nor matching needs.
    t.report(state, 3.0);
    state.counters["pictures"] = static_cast<double>(files.size());
}
// Several passes (a pack's takes a fifth of a second, an extract's a
// second), so that one slow flush of the file system does not decide.
BENCHMARK(batch_pack_500_pngs_to_wad)->UseManualTime()->MinTime(1.0)->Unit(benchmark::kMillisecond);

// What extract left in its folder, in name order: the size of each PNG's
// picture (from its header) or, for anything else (the manifest), the file's
// size, so the baseline writes the same files.
struct extracted_file {
    std::string name;
    int width = 0, height = 0; // 0: not a PNG
    uintmax_t size = 0;
};

uint32_t big_endian_u32(const uint8_t *b)
{
    return static_cast<uint32_t>(b[0]) << 24 | static_cast<uint32_t>(b[1]) << 16 |
           static_cast<uint32_t>(b[2]) << 8 | b[3];
}

std::vector<extracted_file> list_extracted(const std::string &dir)
{
    std::vector<extracted_file> found;
    for (const fs::directory_entry &entry : fs::recursive_directory_iterator(dir)) {
        if (!entry.is_regular_file())
            continue;
        extracted_file file;
        file.name = fs::relative(entry.path(), dir).string();
        file.size = entry.file_size();
        std::vector<uint8_t> head = read_file(entry.path().string());
        if (head.size() >= 24 && std::memcmp(head.data() + 1, "PNG", 3) == 0) {
            file.width = static_cast<int>(big_endian_u32(head.data() + 16));
            file.height = static_cast<int>(big_endian_u32(head.data() + 20));
        }
        found.push_back(file);
    }
    std::sort(found.begin(), found.end(),
              [](const auto &a, const auto &b) { return a.name < b.name; });
    return found;
}

// Where each level's pixels lie in make_wad's file, by level size: the
// entries' 40-byte headers, then their levels, in file order.
std::map<size_t, std::vector<size_t>> level_offsets(const std::vector<size_t> &level_sizes)
{
    std::map<size_t, std::vector<size_t>> offsets;
    size_t at = 12;
    for (size_t i = 0; i < level_sizes.size(); ++i) {
        if (i % 4 == 0)
            at += 40;
        offsets[level_sizes[i]].push_back(at);
        at += level_sizes[i];
    }
    return offsets;
}

// What extracting cannot do without: read the WAD, then for every picture
// extract wrote, encode a level of that size from the WAD's own indices as a
// paletted PNG with libpng's defaults into a file of its own, and write the
// other files (the manifest) at their size. Extract adds the WAD's parsing,
// a document for each texture, the manifest's text and its exclusive
// creation of each file.
void baseline_extract(const std::string &wad, const std::vector<extracted_file> &files,
                      const std::map<size_t, std::vector<size_t>> &levels, const std::string &dir,
                      benchmark::State &state)
{
    std::vector<uint8_t> bytes;
    if (!zarn::read_whole_file(wad, bytes))
        state.SkipWithError("baseline read failed");
    fs::create_directories(dir);
    const rgba_palette *palette = game_palette();
    std::map<size_t, size_t> taken;
    for (const extracted_file &file : files) {
        const std::string path = dir + "/" + fs::path(file.name).filename().string();
        if (file.width <= 0) {
            write_file(path, std::vector<uint8_t>(file.size, ' '));
            continue;
        }
        const size_t n = static_cast<size_t>(file.width) * static_cast<size_t>(file.height);
        auto found = levels.find(n);
        if (found == levels.end()) {
            state.SkipWithError("extract wrote a picture of a size the WAD does not hold");
            return;
        }
        const size_t at = found->second[taken[n]++ % found->second.size()];
        if (at + n > bytes.size() ||
            !write_png_file(path, bytes.data() + at, file.width, file.height, palette))
            state.SkipWithError("baseline write failed");
    }
}

// The resident memory one call adds at its peak: the high-water mark is set
// back to the present size first (Linux's clear_refs "5"), after the heap has
// handed back what earlier benchmarks left, so what this process held before
// neither hides nor inflates the call's own use. Negative when the system
// cannot reset the mark.
template <typename call_fn> double peak_added_bytes(call_fn call)
{
    auto status_kb = [](const char *field) {
        std::ifstream in("/proc/self/status");
        std::string line;
        const size_t length = std::strlen(field);
        while (std::getline(in, line))
            if (line.compare(0, length, field) == 0)
                return std::atof(line.c_str() + length + 1);
        return -1.0;
    };
    malloc_trim(0);
    const double before = status_kb("VmRSS");
    {
        std::ofstream reset("/proc/self/clear_refs");
        reset << "5";
        reset.flush();
        if (!reset || before < 0)
            return -1;
    }
    call();
    const double peak = status_kb("VmHWM");
    return peak < 0 ? -1 : (peak - before) * 1024;
}

void batch_extract_2000_textures_to_png(benchmark::State &state)
{
    cli_process process;
    std::vector<size_t> sizes;
    const std::vector<uint8_t> file = make_wad(sizes);
    const std::string wad = temp_folder() + "/extract.wad", out = temp_folder() + "/extracted",
                      plain = temp_folder() + "/extracted-plain";
    write_file(wad, file);
    const std::map<size_t, std::vector<size_t>> levels = level_offsets(sizes);
    zarn::batch_options options;
    std::vector<extracted_file> files;
    ratio_timer t;
    for (auto _ : state) {
        std::error_code ignored;
        fs::remove_all(out, ignored); // extract makes its folder
        auto start = clock::now();
        int result = zarn::run_extract(wad, out, options);
        double subject = seconds_since(start);
        if (result != 0) {
            state.SkipWithError(failure("extract", process).c_str());
            break;
        }
        t.subject += subject;
        state.SetIterationTime(subject);
        if (files.empty())
            files = list_extracted(out);
        fresh_folder(plain);
        start = clock::now();
        baseline_extract(wad, files, levels, plain, state);
        t.baseline += seconds_since(start);
    }
    // The floor is the costly part done plainly on one thread: deflating
    // every picture at libpng's default level and creating as many files
    // (8,001 here: the four levels of each texture and the manifest). Extract
    // adds parsing, the documents and the manifest, but deflates faster and
    // spreads the pictures over a few threads: it should take no longer
    // than the floor.
    t.report(state, 1.0);
    state.counters["files"] = static_cast<double>(files.size());
    // Memory: one more call, untimed. The goal (peak at most twice the WAD's
    // size) is for the whole zarn-cli process, which the script measures;
    // this is the call's own share of it, free of the benchmark's process.
    std::error_code ignored;
    fs::remove_all(out, ignored);
    double added = peak_added_bytes([&] { zarn::run_extract(wad, out, options); });
    if (added >= 0) {
        state.counters["peak_added_mb"] = added / (1024 * 1024);
        state.counters["peak_per_wad"] = added / static_cast<double>(file.size());
        state.counters["peak_goal"] = 2.0;
    }
}
BENCHMARK(batch_extract_2000_textures_to_png)
    ->UseManualTime()
    ->MinTime(3.0)
    ->Unit(benchmark::kMillisecond);

// Standard output sent to /dev/null while it lives: info's description is
// not the subject, and the benchmark's own report goes there.
struct quiet_stdout {
    int saved = -1;
    quiet_stdout()
    {
        std::fflush(stdout);
        saved = ::dup(STDOUT_FILENO);
        int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        ::dup2(null, STDOUT_FILENO);
        ::close(null);
    }
    ~quiet_stdout()
    {
        std::fflush(stdout);
        ::dup2(saved, STDOUT_FILENO);
        ::close(saved);
    }
};

// info of a WAD of about 25 MB (4,600 textures). The baseline reads the file
// and hashes every byte of it, the least a description of its pixels does.
// The goal that matters is memory: the whole zarn-cli process at most twice
// the file (the script measures that); this is the call's own share.
void batch_info_25mb_wad(benchmark::State &state)
{
    cli_process process;
    std::vector<size_t> sizes;
    const std::vector<uint8_t> file = make_wad(sizes, 4600);
    const std::string wad = temp_folder() + "/info.wad";
    write_file(wad, file);
    ratio_timer t;
    for (auto _ : state) {
        auto start = clock::now();
        int result;
        {
            quiet_stdout quiet;
            result = zarn::run_info(wad);
        }
        double subject = seconds_since(start);
        if (result != 0) {
            state.SkipWithError(failure("info", process).c_str());
            break;
        }
        t.subject += subject;
        state.SetIterationTime(subject);
        start = clock::now();
        std::vector<uint8_t> bytes;
        if (!zarn::read_whole_file(wad, bytes))
            state.SkipWithError("baseline read failed");
        benchmark::DoNotOptimize(zarn::fnv1a_64(bytes.data(), bytes.size()));
        t.baseline += seconds_since(start);
    }
    t.report(state, 4.0);
    double added = peak_added_bytes([&] {
        quiet_stdout quiet;
        zarn::run_info(wad);
    });
    if (added >= 0) {
        state.counters["peak_added_mb"] = added / (1024 * 1024);
        state.counters["peak_per_wad"] = added / static_cast<double>(file.size());
        state.counters["peak_goal"] = 2.0;
    }
}
BENCHMARK(batch_info_25mb_wad)->UseManualTime()->MinTime(1.0)->Unit(benchmark::kMillisecond);

} // namespace
