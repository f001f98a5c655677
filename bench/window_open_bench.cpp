// Opening a WAD of 2,000 textures in the real main window (offscreen) until
// its first texture is on screen, against reading the same file with the
// load dispatch alone, as zarn-cli info does: the window may add little to
// what the reading costs.
#include "bench_qt.h"
#include "bench_support.h"

#include "app/editor.h"
#include "app/document_state.h"
#include "app/file_operations.h"
#include "app/preview.h"
#include "app/startup.h"
#include "doc/animation.h"
#include "files/dispatch.h"
#include "formats/generic/decoder_client.h"
#include "qt/main_window.h"

#include <QCoreApplication>
#include <png.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

namespace {

using namespace zarn::bench;

// The main window, offscreen, as it starts with no file.
struct shown_window {
    zarn::editor e;
    zarn::main_window window{e};

    shown_window()
    {
        e.program_dir = temp_folder();
        window.resize(800, 600);
        window.show();
        zarn::window_ready(e, "");
    }

    // Opens `path` as the user's Open does, until it is on screen.
    void open(const std::string &path)
    {
        zarn::start_open(e, path);
        while (e.busy())
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
        window.repaint();
    }
};

// The time of reading `path` with the load dispatch alone, as zarn-cli info does.
double load_alone(const std::string &path, benchmark::State &state)
{
    const auto start = clock::now();
    animation doc{};
    if (!format_load(path.c_str(), &doc))
        state.SkipWithError("the file did not load");
    anim_destroy(&doc);
    return seconds_since(start);
}

void wad_2000_open_in_window(benchmark::State &state)
{
    ensure_application();
    std::vector<size_t> sizes;
    static const std::string path = [&] {
        std::string p = temp_folder() + "/window.wad";
        write_file(p, make_wad(sizes));
        return p;
    }();
    shown_window w;
    ratio_timer t;
    for (auto _ : state) {
        t.baseline += load_alone(path, state);
        const auto start = clock::now();
        // Until the first texture is painted.
        w.open(path);
        double took = seconds_since(start);
        t.subject += took;
        state.SetIterationTime(took);
    }
    t.report(state, 1.5);
}
BENCHMARK(wad_2000_open_in_window)->UseManualTime()->Unit(benchmark::kMillisecond);

// A process's memory figure from /proc (VmHWM, VmRSS …) in bytes; 0 if unknown.
uint64_t status_bytes(int pid, const char *field)
{
    std::ifstream status("/proc/" + (pid ? std::to_string(pid) : std::string("self")) + "/status");
    std::string line;
    const std::string key = std::string(field) + ":";
    while (std::getline(status, line))
        if (line.compare(0, key.size(), key) == 0)
            return std::stoull(line.substr(key.size())) * 1024;
    return 0;
}

// Starts the peak (VmHWM) afresh at what the process holds now.
void reset_peak(int pid)
{
    std::ofstream("/proc/" + (pid ? std::to_string(pid) : std::string("self")) + "/clear_refs") << "5";
}

// An 8,000 × 8,000 RGBA photograph-like picture: smooth gradients with some
// noise, so that it compresses as real art does rather than to nothing.
const std::string &big_png()
{
    static const std::string path = [] {
        const int side = 8000;
        std::vector<uint8_t> pixels(size_t{side} * side * 4);
        uint32_t noise = 1;
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) {
                noise = noise * 1664525u + 1013904223u;
                uint8_t *p = &pixels[(size_t{static_cast<size_t>(y)} * side + x) * 4];
                p[0] = static_cast<uint8_t>(x * 255 / side + (noise >> 29));
                p[1] = static_cast<uint8_t>(y * 255 / side);
                p[2] = static_cast<uint8_t>((x + y) / 64);
                p[3] = static_cast<uint8_t>(255 - (noise >> 30));
            }
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        image.width = side;
        image.height = side;
        image.format = PNG_FORMAT_RGBA;
        std::string p = temp_folder() + "/big.png";
        if (!png_image_write_to_file(&image, p.c_str(), 0, pixels.data(), 0, nullptr))
            p.clear();
        return p;
    }();
    return path;
}

// Opening an 8,000 × 8,000 PNG in the real window until it is on screen,
// against reading it as zarn-cli info does. Also reported: the window
// process's and the decoder's peaks during the open, as multiples of the
// decoded picture (256 MB as RGBA); the window's goal is 2.
void png_8000_open_in_window(benchmark::State &state)
{
    ensure_application();
    const std::string &path = big_png();
    if (path.empty()) {
        state.SkipWithError("the picture could not be written");
        return;
    }
    const double picture = 8000.0 * 8000.0 * 4.0;
    shown_window w;
    ratio_timer t;
    double window_peak = 0, decoder_peak = 0;
    for (auto _ : state) {
        t.baseline += load_alone(path, state);
        // The document of the last round goes first, as a new window has none.
        zarn::clear_document(w.e);
        zarn::preview_refresh(w.e);
        const uint64_t before = status_bytes(0, "VmRSS");
        reset_peak(0);
        if (const int decoder = zarn::decoder_pid())
            reset_peak(decoder);
        const auto start = clock::now();
        w.open(path);
        double took = seconds_since(start);
        t.subject += took;
        state.SetIterationTime(took);
        window_peak = std::max(window_peak, (status_bytes(0, "VmHWM") - before) / picture);
        if (const int decoder = zarn::decoder_pid())
            decoder_peak = std::max(decoder_peak, status_bytes(decoder, "VmHWM") / picture);
    }
    t.report(state, 1.2);
    state.counters["window_peak"] = window_peak;
    state.counters["decoder_peak"] = decoder_peak;
    state.counters["peak_goal"] = 2;
}
BENCHMARK(png_8000_open_in_window)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
