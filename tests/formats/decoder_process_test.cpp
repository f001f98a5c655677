// Pictures of common formats are read in the decoder process: what it sends
// back becomes the same document a read in this process gives, and a file
// that crashes or hangs DevIL's reader costs that process only.
#include "doc/animation.h"
#include "doc/prop_list.h"
#include "files/dispatch.h"
#include "formats/generic/decoder_client.h"
#include "formats/generic/decoder_stream.h"
#include "formats/generic/generic_image.h"
#include "formats/generic/palette_files.h"
#include "formats/handler_failure.h"
#include "support/image_files.h"
#include "support/images.h"
#include "support/scripted_desktop.h"
#include "support/temp_dir.h"

#include <IL/il.h>
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

extern char **environ;

using namespace zarn::testing;
using zarn::decoder_pid;
using zarn::stop_decoder;

namespace {

const std::string damaged = std::string(ZARN_SOURCE_DIR) + "/tests/data/damaged/";

// Living children of this process (the decoder, if one runs).
int child_processes()
{
    int count = 0;
    for (const auto &task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream children(task.path() / "children");
        std::string pid;
        while (children >> pid)
            ++count;
    }
    return count;
}

bool is_zombie(int pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const size_t end = line.rfind(')');
    return end == std::string::npos || line.substr(end + 2, 1) == "Z";
}

struct decoder_limits {
    int saved = generic_settings().decoder_seconds;
    explicit decoder_limits(int seconds) { generic_settings().decoder_seconds = seconds; }
    ~decoder_limits() { generic_settings().decoder_seconds = saved; }
};

std::string good_png(const temp_dir &dir)
{
    std::string file = dir.file("good.png");
    EXPECT_TRUE(write_image_file(file, 7, 5, ZARN_PIXEL_RGB, pattern_bytes(7 * 5 * 3)));
    return file;
}

// The pixels and properties of every frame, as a comparable record.
struct frame_record {
    int width, height, format, palette_count;
    std::vector<uint8_t> pixels, palette;
    int32_t duration, origin_x, origin_y;
    bool operator==(const frame_record &) const = default;
};

std::vector<frame_record> frames_of(animation *doc)
{
    std::vector<frame_record> frames;
    for (int g = 0; g < doc->group_count; ++g)
        for (int f = 0; f < doc->groups[g].frame_count; ++f) {
            anim_bind_frame(doc, g, f);
            frame_record r{zarn_api.get_width(),
                           zarn_api.get_height(),
                           zarn_api.get_format(),
                           0,
                           image_bytes(),
                           {},
                           0,
                           0,
                           0};
            if (r.format == ZARN_PIXEL_INDEX) {
                zarn_api.convert_palette(ZARN_PIXEL_RGBA);
                r.palette_count = zarn_api.get_palette_count();
                const uint8_t *p = zarn_api.get_palette();
                r.palette.assign(p, p + r.palette_count * 4);
            }
            const prop_list *props = &doc->groups[g].frames[f].props;
            r.duration = prop_get_int(props, prop_names::duration);
            r.origin_x = prop_get_int(props, prop_names::origin_x);
            r.origin_y = prop_get_int(props, prop_names::origin_y);
            frames.push_back(r);
        }
    return frames;
}

TEST(decoder_process, gives_the_document_a_read_in_this_process_gives)
{
    temp_dir dir;
    std::vector<gif_frame> gif_frames;
    for (uint8_t f = 0; f < 3; ++f)
        gif_frames.push_back({std::vector<uint8_t>{f, 1, 2, 3, 3, 0}, 10 + f});
    write_bytes(
        dir.file("anim.gif"),
        animated_gif(3, 2, {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}}, 3, gif_frames, 1));
    write_bytes(dir.file("upside.bmp"), bmp3_bottom_up(3, 2, pattern_bytes(18)));
    write_bytes(dir.file("upside.tga"), tga_bottom_left(3, 2, pattern_bytes(18)));
    std::vector<uint8_t> palette;
    for (int i = 0; i < 256; ++i)
        palette.insert(palette.end(),
                       {uint8_t(i), uint8_t(255 - i), 9, uint8_t(i == 255 ? 0 : 255)});
    ASSERT_TRUE(write_image_file(dir.file("indexed.png"), 4, 2, ZARN_PIXEL_INDEX,
                                 {0, 76, 247, 255, 1, 2, 3, 4}, palette));
    ASSERT_TRUE(write_image_file(dir.file("rgba.png"), 4, 3, ZARN_PIXEL_RGBA, pattern_bytes(48)));
    // Large enough for its answer to come through shared memory.
    ASSERT_TRUE(write_image_file(dir.file("large.png"), 800, 700, ZARN_PIXEL_RGB,
                                 pattern_bytes(800 * 700 * 3)));
    for (const char *name :
         {"anim.gif", "upside.bmp", "upside.tga", "indexed.png", "rgba.png", "large.png"}) {
        SCOPED_TRACE(name);
        scoped_animation here, there;
        ASSERT_EQ(generic_decode(dir.file(name).c_str(), here.get()), 1);
        ASSERT_EQ(generic_load(dir.file(name).c_str(), there.get()), 1);
        ASSERT_EQ(there->group_count, 1);
        EXPECT_STREQ(there->groups[0].name, "[no group]");
        EXPECT_EQ(frames_of(there.get()), frames_of(here.get()));
    }
    // Palettes too.
    rgba_palette here[256] = {}, there[256] = {};
    EXPECT_EQ(image_palette_load(dir.file("indexed.png").c_str(), there), 256);
    EXPECT_EQ(image_palette_decode(dir.file("indexed.png").c_str(), here), 256);
    EXPECT_EQ(std::memcmp(here, there, sizeof here), 0);
}

// A read that goes on says how far into the file it has come, as a share
// of 1,000 that never goes back; the picture it gives is the one a read in
// this process gives, which hears nothing of the kind. (The decoder is told
// to speak at every step here; it waits a tenth of a second otherwise.)
TEST(decoder_process, a_long_read_says_how_far_it_has_come)
{
    temp_dir dir;
    std::mt19937 noise(7);
    std::vector<uint8_t> pixels(512 * 512 * 4);
    for (uint8_t &b : pixels)
        b = static_cast<uint8_t>(noise());
    ASSERT_TRUE(write_image_file(dir.file("noise.png"), 512, 512, ZARN_PIXEL_RGBA, pixels));
    ASSERT_TRUE(write_image_file(dir.file("noise.jpg"), 512, 512, ZARN_PIXEL_RGB,
                                 std::vector<uint8_t>(pixels.begin(), pixels.begin() + 512 * 512 * 3)));
    stop_decoder();
    const int saved = generic_settings().decoder_progress_ms;
    generic_settings().decoder_progress_ms = 0;
    for (const char *name : {"noise.png", "noise.jpg"}) {
        SCOPED_TRACE(name);
        desktop_scope desk;
        scoped_animation here, there;
        ASSERT_EQ(generic_load(dir.file(name).c_str(), there.get()), 1);
        ASSERT_EQ(generic_decode(dir.file(name).c_str(), here.get()), 1);
        EXPECT_EQ(frames_of(there.get()), frames_of(here.get()));
        ASSERT_GE(desk->progress.size(), 2u);
        int last = 0;
        for (const auto &[done, total] : desk->progress) {
            EXPECT_EQ(total, 1000);
            EXPECT_GT(done, last);
            EXPECT_LE(done, 1000);
            last = done;
        }
    }
    generic_settings().decoder_progress_ms = saved;
    stop_decoder();
}

// Each kept file crashes or hangs DevIL's reader; each load fails with a
// message naming the file, and the next read works with a new decoder.
TEST(decoder_process, a_reader_that_crashes_or_hangs_costs_only_its_process)
{
    decoder_limits limits(1);
    temp_dir dir;
    const std::string good = good_png(dir);
    desktop_scope desk;
    struct {
        const char *name;
        const char *what;
    } cases[] = {
        // Where a damaged heap takes the reader (a fault, or glibc's abort)
        // may change from run to run; that it crashed may not.
        {"crash_segv.dds", "its reader crashed ("},
        {"crash_abort.sgi", "its reader crashed ("},
        {"crash_segv.sgi", "its reader crashed ("},
        {"crash_abort.pnm", "its reader crashed ("},
        {"hang.png", "its reader stopped responding and was stopped after 1 seconds;"},
        {"hang_ancillary.png", "its reader stopped responding and was stopped after 1 seconds;"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = damaged + c.name;
        desk->boxes.clear();
        scoped_animation doc;
#if defined(__SANITIZE_ADDRESS__)
        // The sanitizers catch the reader's faults themselves (and abort), or
        // their allocator lets the read go through: one message, or none.
        const bool loaded = format_load(file.c_str(), doc.get()) == 1;
        EXPECT_EQ(desk->warnings().size(), loaded ? 0u : 1u);
        EXPECT_LE(child_processes(), 1);
#else
        EXPECT_EQ(format_load(file.c_str(), doc.get()), 0);
        EXPECT_EQ(doc->group_count, 0);
        ASSERT_EQ(desk->warnings().size(), 1u);
        const std::string said = desk->warnings()[0];
        EXPECT_EQ(said.rfind("Unable to read " + file + ": " + c.what, 0), 0u) << said;
        EXPECT_TRUE(said.ends_with("; the file is probably damaged")) << said;
        EXPECT_EQ(decoder_pid(), 0);
        EXPECT_EQ(child_processes(), 0);
#endif

        scoped_animation next;
        EXPECT_EQ(format_load(good.c_str(), next.get()), 1);
        EXPECT_EQ(child_processes(), 1);
    }
}

// One decoder serves a whole batch; a file that hangs it costs its time
// limit once even where several palette rows would ask the same reader.
TEST(decoder_process, is_started_once_for_many_reads_and_asked_once_a_file)
{
    decoder_limits limits(1);
    temp_dir dir;
    const std::string good = good_png(dir);
    stop_decoder();
    const int before = zarn::decoder_starts();
    for (int i = 0; i < 50; ++i) {
        scoped_animation doc;
        ASSERT_EQ(generic_load(good.c_str(), doc.get()), 1);
    }
    EXPECT_EQ(zarn::decoder_starts(), before + 1);

    desktop_scope desk;
    rgba_palette palette[256];
    EXPECT_EQ(format_load_palette((damaged + "hang.png").c_str(), palette), 0);
    // The running decoder took it and was stopped; none was started again.
    EXPECT_EQ(zarn::decoder_starts(), before + 1);
    EXPECT_EQ(decoder_pid(), 0);
    ASSERT_EQ(desk->warnings().size(), 1u);
    EXPECT_NE(desk->warnings()[0].find("its reader stopped responding"), std::string::npos);
}

TEST(decoder_process, a_read_past_its_memory_limit_fails_and_the_next_one_works)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer cannot run under an address-space limit";
#endif
    temp_dir dir;
    const std::string good = good_png(dir), big = dir.file("big.tga");
    ASSERT_TRUE(write_image_file(big, 4096, 4096, ZARN_PIXEL_RGBA,
                                 std::vector<uint8_t>(4096 * 4096 * 4, 7)));
    stop_decoder();
    const uint64_t saved = generic_settings().decoder_memory;
    generic_settings().decoder_memory = uint64_t{48} << 20;
    desktop_scope desk;
    scoped_animation doc;
    EXPECT_EQ(format_load(big.c_str(), doc.get()), 0);
    generic_settings().decoder_memory = saved;
    ASSERT_EQ(desk->warnings().size(), 1u);
    const std::string said = desk->warnings()[0];
    EXPECT_EQ(said.rfind("Unable to read " + big + ": its reader ", 0), 0u) << said;
    EXPECT_TRUE(said.ends_with("; the file is probably damaged")) << said;
    stop_decoder();
    scoped_animation next;
    EXPECT_EQ(format_load(good.c_str(), next.get()), 1);
}

TEST(decoder_process, a_decoder_killed_from_outside_is_survived)
{
    decoder_limits limits(3);
    temp_dir dir;
    const std::string good = good_png(dir);
    {
        scoped_animation doc;
        ASSERT_EQ(generic_load(good.c_str(), doc.get()), 1);
    }
    // Killed while idle: the next read starts a new one.
    const int idle = decoder_pid();
    ASSERT_GT(idle, 0);
    kill(idle, SIGKILL);
    while (!is_zombie(idle))
        std::this_thread::yield();
    {
        scoped_animation doc;
        EXPECT_EQ(generic_load(good.c_str(), doc.get()), 1);
    }
    // Killed in the middle of a read (of a file that would hang it).
    int result = -1;
    zarn::handler_failure why; // noted on the reading thread
    std::thread reading([&] {
        scoped_animation doc;
        zarn::take_failure();
        result = generic_load((damaged + "hang.png").c_str(), doc.get());
        why = zarn::take_failure();
    });
    while (decoder_pid() == 0)
        std::this_thread::yield();
    kill(decoder_pid(), SIGKILL);
    reading.join();
    EXPECT_EQ(result, 0);
    EXPECT_NE(why.reason.find("the file is probably damaged"), std::string::npos) << why.reason;
    scoped_animation doc;
    EXPECT_EQ(generic_load(good.c_str(), doc.get()), 1);
    EXPECT_LE(child_processes(), 1);
    stop_decoder();
    EXPECT_EQ(child_processes(), 0);
}

// Damaged copies made the way a careless transfer or a bad disk makes them:
// bytes changed, the file cut short, bytes inserted. Whatever each does to
// DevIL, every load ends with a document or with one message, one decoder at
// most is left alive, and none after it is stopped.
TEST(decoder_process, damaged_copies_of_every_kind_never_take_the_program_down)
{
    decoder_limits limits(1);
    temp_dir dir;
    std::vector<std::pair<std::string, std::vector<uint8_t>>> originals;
    for (const char *name : {"p.png", "p.tga", "p.dds", "p.sgi", "p.bmp"}) {
        ASSERT_TRUE(
            write_image_file(dir.file(name), 24, 16, ZARN_PIXEL_RGB, pattern_bytes(24 * 16 * 3)))
            << name;
        originals.emplace_back(name, read_bytes(dir.file(name)));
    }
    std::vector<gif_frame> frames = {{pattern_bytes(24 * 16), 10}, {pattern_bytes(24 * 16, 5), 10}};
    for (auto &f : frames)
        for (auto &i : f.indices)
            i &= 3;
    originals.emplace_back(
        "p.gif", animated_gif(24, 16, {{0, 0, 0}, {9, 9, 9}, {80, 0, 0}, {0, 0, 80}}, 2, frames));

    std::mt19937 random(20261221);
    desktop_scope desk;
    int loaded = 0, refused = 0;
    for (const auto &[name, bytes] : originals)
        for (int copy = 0; copy < 60; ++copy) {
            std::vector<uint8_t> changed = bytes;
            switch (random() % 3) {
            case 0:
                for (unsigned n = 1 + random() % 8; n > 0; --n)
                    changed[random() % changed.size()] = static_cast<uint8_t>(random());
                break;
            case 1: changed.resize(1 + random() % (changed.size() - 1)); break;
            default: {
                std::vector<uint8_t> extra(1 + random() % 16);
                for (auto &b : extra)
                    b = static_cast<uint8_t>(random());
                changed.insert(changed.begin() + static_cast<long>(random() % changed.size()),
                               extra.begin(), extra.end());
            }
            }
            const std::string file = dir.file("damaged-" + name);
            write_bytes(file, changed);
            desk->boxes.clear();
            scoped_animation doc;
            if (format_load(file.c_str(), doc.get())) {
                ++loaded;
                EXPECT_TRUE(desk->boxes.empty()) << name << " " << copy;
            } else {
                ++refused;
                EXPECT_EQ(doc->group_count, 0);
                EXPECT_EQ(desk->warnings().size(), 1u) << name << " " << copy;
            }
            ASSERT_LE(child_processes(), 1);
        }
    EXPECT_GT(refused, 0);
    EXPECT_GT(loaded, 0);
    stop_decoder();
    EXPECT_EQ(child_processes(), 0);
}

TEST(decoder_process, cannot_open_a_file_or_a_socket)
{
    const std::string program = std::string(ZARN_BUILD_DIR) + "/zarn-decode";
    temp_dir dir;
    const std::string out = dir.file("out");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    char *argv[] = {const_cast<char *>(program.c_str()), const_cast<char *>("--check-sandbox"),
                    nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const std::vector<uint8_t> printed = read_bytes(out);
    EXPECT_EQ(std::string(printed.begin(), printed.end()),
              "open: Operation not permitted\nsocket: Operation not permitted\n");
}

// What the decoder sends back is read as a file is: every count and size
// checked, nothing made of a body that does not hold together.
TEST(decoder_stream, bodies_that_do_not_hold_together_are_refused)
{
    auto body = [](std::initializer_list<int32_t> words, size_t extra_bytes) {
        zarn::byte_writer out;
        for (int32_t w : words)
            out.put_i32(w);
        out.bytes.resize(out.bytes.size() + extra_bytes, 7);
        return out.bytes;
    };
    struct {
        const char *what;
        std::vector<uint8_t> bytes;
        bool accepted;
    } cases[] = {
        {"one 2x1 RGB frame", body({1, 2, 1, 24, 0, 0, 1, 0}, 6), true},
        {"one 2x1 indexed frame, 2 colours", body({1, 2, 1, 8, 2, 0, 1, 0}, 8 + 2), true},
        {"no frames", body({0}, 0), false},
        {"more frames than records", body({3, 2, 1, 24, 0, 0, 1, 0}, 6), false},
        {"pixels cut short", body({1, 2, 1, 24, 0, 0, 1, 0}, 5), false},
        {"bytes left over", body({1, 2, 1, 24, 0, 0, 1, 0}, 7), false},
        {"a side past 16384", body({1, 16385, 1, 24, 0, 0, 1, 0}, 16385 * 3), false},
        {"a zero side", body({1, 0, 1, 24, 0, 0, 1, 0}, 0), false},
        {"an unknown pixel format", body({1, 2, 1, 16, 0, 0, 1, 0}, 4), false},
        {"257 colours", body({1, 2, 1, 8, 257, 0, 1, 0}, 257 * 4 + 2), false},
        {"a frame count of 2^31", body({INT32_MIN, 2, 1, 24, 0, 0, 1, 0}, 6), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        scoped_animation doc;
        zarn::byte_reader in(c.bytes);
        EXPECT_EQ(read_document_body(in, doc.get()), c.accepted);
        EXPECT_EQ(doc->group_count, c.accepted ? 1 : 0);
    }
    // And the reply header's own bounds.
    uint8_t header[16] = {'Z', 'D', 'R', '1', 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0};
    uint32_t status = 0;
    uint64_t size = 0;
    EXPECT_FALSE(read_reply_header(header, status, size)); // 4 GiB of body
    header[12] = 0;
    header[8] = 16;
    EXPECT_TRUE(read_reply_header(header, status, size));
    EXPECT_EQ(size, 16u);
    header[4] = 2;
    EXPECT_TRUE(read_reply_header(header, status, size)); // a body in shared memory
    EXPECT_EQ(status, decoder_stream::shared);
    // A word of progress carries its two counts and nothing else.
    header[4] = 3;
    EXPECT_TRUE(read_reply_header(header, status, size));
    EXPECT_EQ(status, decoder_stream::progress);
    header[8] = 24;
    EXPECT_FALSE(read_reply_header(header, status, size));
    header[8] = 16;
    header[4] = 4;
    EXPECT_FALSE(read_reply_header(header, status, size)); // no such status
    const std::vector<uint8_t> word = progress_reply(5, 9);
    ASSERT_EQ(word.size(), 32u);
    uint64_t done = 0, total = 0;
    EXPECT_TRUE(read_progress_body(word.data() + 16, done, total));
    EXPECT_EQ(done, 5u);
    EXPECT_EQ(total, 9u);
    // Further than the whole, or of nothing: not a count of anything.
    EXPECT_FALSE(read_progress_body(progress_reply(10, 9).data() + 16, done, total));
    EXPECT_FALSE(read_progress_body(progress_reply(0, 0).data() + 16, done, total));
}

} // namespace
