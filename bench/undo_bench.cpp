// What a step of the undo history costs on a 2,000-texture WAD: the bytes it
// adds for a group renamed and for one 64 × 64 frame changed, and the time
// of recording it against a deep copy of the same document (what a step
// cost before the history shared its pieces).
#include "bench_support.h"

#include "app/undo_history.h"
#include "doc/animation.h"
#include "formats/quake/quake_handlers.h"
#include "imaging/host_api.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>

namespace {

using namespace zarn::bench;

// The 2,000 textures, loaded once for every benchmark of this file.
animation &wad_document()
{
    static animation doc = [] {
        std::vector<size_t> sizes;
        std::string path = temp_folder() + "/undo.wad";
        write_file(path, make_wad(sizes));
        animation loaded{};
        if (!wad_load(path.c_str(), &loaded))
            std::abort();
        return loaded;
    }();
    return doc;
}

void step_bench(benchmark::State &state, const std::function<void(animation &, int)> &edit,
                double goal_bytes)
{
    animation &doc = wad_document();
    zarn::undo_history history;
    // Every step stays: the bytes added are the step's alone.
    history.set_limits(SIZE_MAX, SIZE_MAX);
    history.record(doc, "first");
    size_t added = 0;
    int round = 0;
    ratio_timer t;
    for (auto _ : state) {
        edit(doc, round++);
        size_t before = history.memory();
        auto start = clock::now();
        history.record(doc, "edit");
        double subject = seconds_since(start);
        t.subject += subject;
        state.SetIterationTime(subject);
        added += history.memory() - before;

        start = clock::now();
        {
            scoped_animation copy;
            anim_copy(&doc, copy.get());
        }
        t.baseline += seconds_since(start);
    }
    t.report(state, 0.5);
    state.counters["step_bytes"] =
        static_cast<double>(added) / static_cast<double>(state.iterations());
    state.counters["goal_bytes"] = goal_bytes;
}

void undo_step_group_rename_2000(benchmark::State &state)
{
    step_bench(
        state,
        [](animation &doc, int round) {
            anim_group &group = doc.groups[1000];
            std::free(group.name);
            group.name = strdup(round % 2 ? "renamed" : "again");
        },
        64 * 1024);
}
BENCHMARK(undo_step_group_rename_2000)->UseManualTime()->Unit(benchmark::kMillisecond);

void undo_step_one_frame_2000(benchmark::State &state)
{
    // 64 × 64 indices: twice the frame is the goal.
    step_bench(
        state,
        [](animation &doc, int) {
            anim_bind_frame(&doc, 1000, 0);
            zarn_api.flip();
        },
        2 * 64 * 64);
}
BENCHMARK(undo_step_one_frame_2000)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
