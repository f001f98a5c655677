// Extract's files made in place: a free name is created exclusively, a name
// that is taken (by a link above all) is refused and left as it is, a failed
// write leaves no part of its file, an extraction that is not placed takes
// its files back, and any number of threads tells the same story in the
// manifest's order.
#include "cli/batch_commands.h"
#include "cli/staged_folder.h"
#include "support/file_size_limit.h"
#include "support/quake_builders.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <map>
#include <set>

using namespace zarn::testing;
namespace fs = std::filesystem;

namespace {

const std::vector<uint8_t> victim_bytes = {'k', 'e', 'e', 'p', '\n'};
const std::vector<uint8_t> new_bytes(3000, 'n');

std::set<std::string> entries(const fs::path &folder)
{
    std::set<std::string> names;
    for (const fs::directory_entry &e : fs::directory_iterator(folder))
        names.insert(e.path().filename().string());
    return names;
}

TEST(extract_in_place, a_free_name_is_created_and_a_taken_one_left_as_it_is)
{
    temp_dir dir;
    const std::string out = dir.file("out");
    fs::create_directory(out);
    write_bytes(dir.file("victim"), victim_bytes);
    fs::create_symlink("../victim", out + "/link.png");
    fs::create_symlink("../missing", out + "/dangling.png");
    fs::create_directory(out + "/folder.png");
    write_bytes(out + "/there.png", victim_bytes);

    struct {
        const char *name;
        bool replace;
        int kind;
        const char *why;
    } cases[] = {
        {"new.png", false, zarn::staged_folder::outcome::written, ""},
        {"link.png", false, zarn::staged_folder::outcome::refused,
         "it is there already (--force replaces it)"},
        {"dangling.png", false, zarn::staged_folder::outcome::refused,
         "it is there already (--force replaces it)"},
        {"there.png", false, zarn::staged_folder::outcome::refused,
         "it is there already (--force replaces it)"},
        {"folder.png", false, zarn::staged_folder::outcome::refused, "it is a folder"},
        {"folder.png", true, zarn::staged_folder::outcome::refused, "it is a folder"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        zarn::staged_folder folder(c.replace);
        std::string why;
        ASSERT_TRUE(folder.open(out, why)) << why;
        zarn::staged_folder::outcome done =
            folder.write(c.name, new_bytes.data(), new_bytes.size(), 0);
        EXPECT_EQ(done.kind, c.kind);
        EXPECT_EQ(done.why, c.why);
        if (c.kind == zarn::staged_folder::outcome::written) {
            EXPECT_EQ(read_bytes(out + "/" + c.name), new_bytes);
            std::string failed;
            ASSERT_TRUE(folder.place(failed, why)) << why;
        }
    }
    EXPECT_EQ(read_bytes(dir.file("victim")), victim_bytes);
    EXPECT_EQ(read_bytes(out + "/there.png"), victim_bytes);
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(out + "/link.png")));
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(out + "/dangling.png")));
    EXPECT_FALSE(fs::exists(dir.file("missing")));
    EXPECT_EQ(entries(out), (std::set<std::string>{"dangling.png", "folder.png", "link.png",
                                                   "new.png", "there.png"}));
}

TEST(extract_in_place, a_link_is_replaced_with_force_only_when_placed_and_never_written_through)
{
    temp_dir dir;
    const std::string out = dir.file("out");
    fs::create_directory(out);
    write_bytes(dir.file("victim"), victim_bytes);
    fs::create_symlink("../victim", out + "/link.png");
    {
        zarn::staged_folder folder(true);
        std::string why, failed;
        ASSERT_TRUE(folder.open(out, why)) << why;
        EXPECT_EQ(folder.write("link.png", new_bytes.data(), new_bytes.size(), 0).kind,
                  zarn::staged_folder::outcome::written);
        // Not moved in yet: the link is still there.
        EXPECT_TRUE(fs::is_symlink(fs::symlink_status(out + "/link.png")));
        ASSERT_TRUE(folder.place(failed, why)) << why;
    }
    EXPECT_FALSE(fs::is_symlink(fs::symlink_status(out + "/link.png")));
    EXPECT_EQ(read_bytes(out + "/link.png"), new_bytes);
    EXPECT_EQ(read_bytes(dir.file("victim")), victim_bytes);
    EXPECT_EQ(entries(out), (std::set<std::string>{"link.png"}));
}

TEST(extract_in_place, a_failed_write_leaves_no_part_of_its_file)
{
    temp_dir dir;
    const std::string out = dir.file("out");
    fs::create_directory(out);
    zarn::staged_folder folder(false);
    std::string why;
    ASSERT_TRUE(folder.open(out, why)) << why;
    zarn::staged_folder::outcome done;
    with_file_size_limit(1000, [&] {
        done = folder.write("big.png", new_bytes.data(), new_bytes.size(), 0);
        return true;
    });
    EXPECT_EQ(done.kind, zarn::staged_folder::outcome::failed);
    EXPECT_EQ(done.error, EFBIG);
    EXPECT_FALSE(fs::exists(fs::symlink_status(out + "/big.png")));
}

TEST(extract_in_place, files_not_placed_are_taken_back_and_the_folder_is_as_it_was)
{
    temp_dir dir;
    const std::string out = dir.file("out");
    fs::create_directory(out);
    write_bytes(out + "/mine.png", victim_bytes);
    {
        zarn::staged_folder folder(true);
        std::string why;
        ASSERT_TRUE(folder.open(out, why)) << why;
        for (const char *name : {"a.png", "b.png", "mine.png"})
            ASSERT_EQ(folder.write(name, new_bytes.data(), new_bytes.size(), 0).kind,
                      zarn::staged_folder::outcome::written);
    }
    EXPECT_EQ(entries(out), (std::set<std::string>{"mine.png"}));
    EXPECT_EQ(read_bytes(out + "/mine.png"), victim_bytes);
}

// What an extraction printed and left: its messages with the folder's path
// taken out, and every file's bytes.
struct extracted {
    int exit_code = -1;
    std::string messages;
    std::map<std::string, std::vector<uint8_t>> files; // links by their target
};

extracted extract_with(const std::string &wad, const std::string &out, unsigned threads, bool force)
{
    zarn::batch_options options;
    options.threads = threads;
    options.force = force;
    extracted got;
    ::testing::internal::CaptureStderr();
    got.exit_code = zarn::run_extract(wad, out, options);
    got.messages = ::testing::internal::GetCapturedStderr();
    for (size_t at = got.messages.find(out); at != std::string::npos;
         at = got.messages.find(out, at))
        got.messages.replace(at, out.size(), "OUT");
    if (fs::exists(out))
        for (const fs::directory_entry &e : fs::directory_iterator(out)) {
            const std::string name = e.path().filename().string();
            if (fs::is_symlink(e.symlink_status()))
                got.files[name] = {'-', '>'};
            else if (e.is_regular_file())
                got.files[name] = read_bytes(e.path().string());
            else
                got.files[name] = {'/'};
        }
    return got;
}

std::vector<uint8_t> many_textures(int count)
{
    wad_desc wad;
    for (int t = 0; t < count; ++t) {
        std::vector<uint8_t> levels(mip_levels_size(16, 16));
        for (size_t i = 0; i < levels.size(); ++i)
            levels[i] = static_cast<uint8_t>((i * 3 + static_cast<size_t>(t) * 11) % 255);
        wad.entries.push_back({0x44, "tex" + std::to_string(t),
                               mip_file({"tex" + std::to_string(t), 16, 16, levels})});
    }
    return wad_file(wad);
}

TEST(extract_in_place, any_number_of_threads_writes_and_tells_the_same_in_manifest_order)
{
    temp_dir dir;
    const std::string wad = dir.file("many.wad");
    write_bytes(wad, many_textures(40));
    write_bytes(dir.file("victim"), victim_bytes);

    // Names taken early, in the middle and at the end, by a link, a folder
    // and a file: each refused in turn and the rest only looked through.
    auto prepare = [&](const std::string &out, bool hostile) {
        fs::create_directory(out);
        if (!hostile)
            return;
        fs::create_symlink("../victim", out + "/tex3.2.png");
        fs::create_directory(out + "/tex17.png");
        write_bytes(out + "/tex39.1.png", victim_bytes);
    };
    for (bool hostile : {false, true})
        for (bool force : {false, true}) {
            SCOPED_TRACE(std::string(hostile ? "hostile" : "clean") + (force ? " forced" : ""));
            std::vector<extracted> runs;
            for (unsigned threads : {1u, 2u, 4u}) {
                const std::string out = dir.file("out" + std::to_string(hostile) +
                                                 std::to_string(force) + std::to_string(threads));
                prepare(out, hostile);
                runs.push_back(extract_with(wad, out, threads, force));
            }
            const extracted &one = runs.front();
            if (!hostile) {
                EXPECT_EQ(one.exit_code, 0);
                EXPECT_EQ(one.messages, "");
                EXPECT_EQ(one.files.size(), 40u * 4 + 1); // every level and the manifest
            } else {
                EXPECT_EQ(one.exit_code, 1);
                EXPECT_NE(one.messages.find("OUT/tex17.png: it is a folder"), std::string::npos);
                if (!force) {
                    EXPECT_NE(one.messages.find("OUT/tex3.2.png: it is there already"),
                              std::string::npos);
                }
                EXPECT_EQ(one.files.size(), 3u); // as it was
            }
            for (const extracted &run : runs) {
                EXPECT_EQ(run.exit_code, one.exit_code);
                EXPECT_EQ(run.messages, one.messages);
                EXPECT_EQ(run.files, one.files);
            }
        }
    EXPECT_EQ(read_bytes(dir.file("victim")), victim_bytes);
}

TEST(extract_in_place, a_failed_write_is_told_once_whatever_was_written_ahead_of_it)
{
    temp_dir dir;
    const std::string wad = dir.file("many.wad");
    write_bytes(wad, many_textures(40));
    std::vector<extracted> runs;
    for (unsigned threads : {1u, 4u}) {
        const std::string out = dir.file("out" + std::to_string(threads));
        // The largest level's PNG does not fit, the smaller ones do: files
        // written ahead of the failure, and failing ahead of it, are many.
        with_file_size_limit(200, [&] {
            runs.push_back(extract_with(wad, out, threads, false));
            return true;
        });
    }
    EXPECT_EQ(runs[0].exit_code, 1);
    EXPECT_EQ(runs[0].messages, "zarn-cli: Unable to save OUT/tex0.png: File too large\n");
    EXPECT_TRUE(runs[0].files.empty());
    EXPECT_EQ(runs[1].exit_code, runs[0].exit_code);
    EXPECT_EQ(runs[1].messages, runs[0].messages);
    EXPECT_EQ(runs[1].files, runs[0].files);
}

} // namespace
