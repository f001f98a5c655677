// Opening a WAD of 2,000 textures in the real main window (offscreen) until
// its first texture is on screen, against reading the same file with the
// load dispatch alone, as zarn-cli info does: the window may add little to
// what the reading costs.
#include "bench_qt.h"
#include "bench_support.h"

#include "app/editor.h"
#include "app/file_operations.h"
#include "app/startup.h"
#include "doc/animation.h"
#include "files/dispatch.h"
#include "qt/main_window.h"

#include <QCoreApplication>
#include <memory>

namespace {

using namespace zarn::bench;

void wad_2000_open_in_window(benchmark::State &state)
{
    ensure_application();
    std::vector<size_t> sizes;
    static const std::string path = [&] {
        std::string p = temp_folder() + "/window.wad";
        write_file(p, make_wad(sizes));
        return p;
    }();
    zarn::editor e;
    e.program_dir = temp_folder();
    zarn::main_window window(e);
    window.resize(800, 600);
    window.show();
    zarn::window_ready(e, "");
    ratio_timer t;
    for (auto _ : state) {
        auto start = clock::now();
        {
            animation doc{};
            if (!format_load(path.c_str(), &doc))
                state.SkipWithError("the WAD did not load");
            anim_destroy(&doc);
        }
        t.baseline += seconds_since(start);

        start = clock::now();
        zarn::start_open(e, path);
        while (e.busy())
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
        // The first texture painted.
        window.repaint();
        double took = seconds_since(start);
        t.subject += took;
        state.SetIterationTime(took);
    }
    t.report(state, 1.5);
}
BENCHMARK(wad_2000_open_in_window)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
