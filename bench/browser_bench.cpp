// The texture browser over a WAD of 20,000 textures in the real main window
// (offscreen). Opening it until the browser's first screen is painted with
// its thumbnails, against reading the same file with the load dispatch alone
// as zarn-cli info does; and scrolling the browser to its end a page at a
// time, with the longest any one step holds the window thread.
#include "bench_qt.h"
#include "bench_support.h"

#include "app/editor.h"
#include "app/file_operations.h"
#include "app/startup.h"
#include "doc/animation.h"
#include "files/dispatch.h"
#include "qt/browser_list_model.h"
#include "qt/main_window.h"
#include "qt/texture_browser_widget.h"

#include <QCoreApplication>
#include <QListView>
#include <QScrollBar>
#include <algorithm>

namespace {

using namespace zarn::bench;

const std::string &wad_20000()
{
    static const std::string path = [] {
        std::vector<size_t> sizes;
        std::string p = temp_folder() + "/browser.wad";
        write_file(p, make_wad(sizes, 20000));
        return p;
    }();
    return path;
}

struct browser_window {
    zarn::editor e;
    zarn::main_window window{e};
    zarn::texture_browser_widget *browser = nullptr;

    browser_window()
    {
        e.program_dir = temp_folder();
        window.resize(1000, 700);
        window.show();
        zarn::window_ready(e, "");
        browser = window.findChild<zarn::texture_browser_widget *>();
    }
    zarn::browser_list_model &model() const { return browser->model(); }

    void open(const std::string &path)
    {
        zarn::start_open(e, path);
        while (e.busy())
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents,
                                            50);
    }
    // Whether every row on the browser's screen shows its thumbnail; the
    // rows of a grid on screen follow each other.
    bool screen_done() const
    {
        QListView *view = browser->view();
        const QRect screen = view->viewport()->rect();
        const QModelIndex first = view->indexAt(QPoint(2, 2));
        if (!first.isValid())
            return false;
        for (int row = first.row(); row < model().rowCount(); ++row) {
            if (!view->visualRect(model().index(row)).intersects(screen))
                break;
            if (!model().thumbnail_done(row))
                return false;
        }
        return true;
    }
    // Paints until the thumbnails of the rows on screen are painted.
    void paint_screen()
    {
        for (;;) {
            QCoreApplication::processEvents();
            window.repaint();
            if (screen_done())
                return;
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents,
                                            50);
        }
    }
};

void wad_20000_browser_first_screen(benchmark::State &state)
{
    ensure_application();
    const std::string &path = wad_20000();
    browser_window w;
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
        w.open(path);
        w.paint_screen();
        double took = seconds_since(start);
        if (w.model().rowCount() != 20000)
            state.SkipWithError("the browser does not list the WAD");
        t.subject += took;
        state.SetIterationTime(took);
    }
    t.report(state, 1.5);
}
BENCHMARK(wad_20000_browser_first_screen)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

void wad_20000_browser_scroll(benchmark::State &state)
{
    ensure_application();
    browser_window w;
    w.open(wad_20000());
    w.paint_screen();
    QScrollBar *bar = w.browser->view()->verticalScrollBar();
    double longest = 0;
    int steps = 0;
    for (auto _ : state) {
        bar->setValue(0);
        w.paint_screen();
        const auto start = clock::now();
        for (int value = 0; value < bar->maximum();) {
            value = std::min(value + bar->pageStep(), bar->maximum());
            const auto step = clock::now();
            bar->setValue(value);
            w.browser->view()->viewport()->repaint();
            QCoreApplication::processEvents();
            longest = std::max(longest, seconds_since(step));
            ++steps;
        }
        state.SetIterationTime(seconds_since(start));
        w.paint_screen();
    }
    state.counters["longest_step_ms"] = longest * 1e3;
    state.counters["goal_ms"] = 16;
    state.counters["steps"] = benchmark::Counter(steps / static_cast<double>(state.iterations()));
}
BENCHMARK(wad_20000_browser_scroll)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace
