// The archive readers: PAK (our own) and PK3 (libzip), what they list and
// read, how a damaged one is refused, and names that lead into them.
#include "formats/archive/archive.h"
#include "formats/archive/archive_path.h"
#include "formats/archive/pak_archive.h"
#include "support/archive_builders.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

using namespace zarn;
using namespace zarn::testing;

namespace {

std::vector<uint8_t> text_bytes(const std::string &text) { return {text.begin(), text.end()}; }

const archive_files small_files = {
    {"gfx/palette.lmp", std::vector<uint8_t>(768, 7)},
    {"progs/s_explod.spr", text_bytes("IDSP and the rest")},
    {"readme.txt", {}},
};

std::vector<std::string> names_of(const archive &a)
{
    std::vector<std::string> names;
    for (const archive_entry &e : a.entries())
        names.push_back(e.name + ":" + std::to_string(e.size));
    return names;
}

const std::vector<std::string> small_listing = {"gfx/palette.lmp:768", "progs/s_explod.spr:17",
                                                "readme.txt:0"};

// Each entry read back as it went in, and the names found without regard
// to case.
void expect_small_files(archive &a)
{
    EXPECT_EQ(names_of(a), small_listing);
    for (size_t i = 0; i < small_files.size(); ++i) {
        std::vector<uint8_t> bytes;
        std::string why;
        ASSERT_TRUE(a.read(i, bytes, why)) << why;
        EXPECT_EQ(bytes, small_files[i].second) << small_files[i].first;
    }
    EXPECT_EQ(a.find("progs/s_explod.spr"), 1);
    EXPECT_EQ(a.find("PROGS/S_Explod.SPR"), 1);
    EXPECT_EQ(a.find("progs/s_light.spr"), -1);
}

TEST(pak_archive, lists_and_reads_every_entry)
{
    temp_dir dir;
    write_bytes(dir.file("pak0.pak"), build_pak(small_files));
    std::string why;
    std::unique_ptr<archive> a = open_archive(dir.file("pak0.pak"), why);
    ASSERT_TRUE(a) << why;
    expect_small_files(*a);
}

TEST(zip_archive, a_pk3_lists_its_files_without_folders_and_reads_them)
{
    temp_dir dir;
    archive_files files = small_files;
    write_pk3(dir.file("mod.pk3"), files);
    std::string why;
    std::unique_ptr<archive> a = open_archive(dir.file("mod.pk3"), why);
    ASSERT_TRUE(a) << why;
    expect_small_files(*a);
}

// A zip entry is read only as far as its directory says: a stream that
// inflates past it, or a size beyond the cap, is refused, never allocated.
TEST(zip_archive, an_entry_larger_than_it_says_or_than_the_cap_is_refused)
{
    temp_dir dir;
    const std::string pk3 = dir.file("bomb.pk3");
    write_pk3(pk3, {{"maps/big.bsp", std::vector<uint8_t>(100000, 0)}});
    std::vector<uint8_t> zip = read_bytes(pk3);
    // The central directory's uncompressed size (at 24 in its header).
    auto patch_size = [&](uint32_t size) {
        std::vector<uint8_t> out = zip;
        for (size_t at = 0; at + 46 <= out.size(); ++at)
            if (out[at] == 'P' && out[at + 1] == 'K' && out[at + 2] == 1 && out[at + 3] == 2)
                put_i32(out, at + 24, static_cast<int32_t>(size));
        return out;
    };
    struct bad {
        const char *label;
        uint32_t claimed;
        const char *reason;
    };
    for (const bad &b : {bad{"inflates past its size", 1000, "holds more than its size"},
                         bad{"claims beyond the cap", 0xFFFFFFF0u, "larger (4294967280 bytes)"}}) {
        write_bytes(pk3, patch_size(b.claimed));
        std::string why;
        std::unique_ptr<archive> a = open_archive(pk3, why);
        ASSERT_TRUE(a) << b.label << ": " << why;
        ASSERT_EQ(a->entries().size(), 1u);
        std::vector<uint8_t> bytes;
        EXPECT_FALSE(a->read(0, bytes, why)) << b.label;
        EXPECT_NE(why.find(b.reason), std::string::npos) << b.label << ": " << why;
        EXPECT_TRUE(bytes.empty());
    }
}

TEST(pak_archive, a_damaged_pak_is_refused_with_what_is_wrong)
{
    const std::vector<uint8_t> good = build_pak(small_files);
    const size_t second = pak_entry_at(good, 1);
    struct damage {
        const char *label;
        std::function<void(std::vector<uint8_t> &)> apply;
        const char *reason;
    };
    const damage cases[] = {
        {"bad magic", [](auto &b) { b[0] = 'Q'; },
         "it is not a PAK archive (it does not begin with PACK)"},
        {"too short for a header", [](auto &b) { b.resize(8); }, "not a PAK archive"},
        {"directory past the end", [](auto &b) { put_i32(b, 4, static_cast<int32_t>(b.size())); },
         "the PAK archive is damaged: its directory lies past the end of the file"},
        {"negative directory", [](auto &b) { put_i32(b, 8, -64); },
         "its directory lies past the end of the file"},
        {"a part of an entry", [](auto &b) { put_i32(b, 8, 64 * 3 - 10); },
         "its directory's length is not a whole number of entries"},
        {"entry past the end",
         [&](auto &b) { put_i32(b, second + 56, static_cast<int32_t>(b.size())); },
         "entry 2 (progs/s_explod.spr) lies past the end of the file"},
        {"huge size", [&](auto &b) { put_i32(b, second + 60, 0x7FFFFFFF); },
         "entry 2 (progs/s_explod.spr) lies past the end of the file"},
        {"negative offset", [&](auto &b) { put_i32(b, second + 56, -4); },
         "entry 2 (progs/s_explod.spr) lies past the end of the file"},
        {"unterminated name", [&](auto &b) { std::fill_n(b.begin() + second, 56, 'a'); },
         "entry 2: its name is not ended within its 56 bytes"},
        {"empty name", [&](auto &b) { b[second] = 0; }, "entry 2: its name is empty"},
        {"control character", [&](auto &b) { b[second + 2] = '\n'; },
         "entry 2: its name holds a control character"},
    };
    for (const damage &d : cases) {
        std::vector<uint8_t> bytes = good;
        d.apply(bytes);
        std::string why;
        std::unique_ptr<archive> a = open_pak(memory_source_of(bytes.data(), bytes.size()), why);
        EXPECT_FALSE(a) << d.label;
        EXPECT_NE(why.find(d.reason), std::string::npos) << d.label << ": " << why;
    }
}

TEST(archive_path, a_name_leads_into_an_archive_only_through_an_archive_file)
{
    temp_dir dir;
    write_bytes(dir.file("pak0.pak"), build_pak(small_files));
    write_bytes(dir.file("MOD.PK3"), {});
    write_bytes(dir.file("notes.txt"), {});
    std::filesystem::create_directory(dir.path() / "folder.pak");
    struct name_case {
        std::string path;
        std::optional<std::pair<std::string, std::string>> expect;
    };
    const name_case cases[] = {
        {dir.file("pak0.pak/gfx/palette.lmp"), std::pair{dir.file("pak0.pak"), "gfx/palette.lmp"}},
        {dir.file("pak0.pak//gfx/./palette.lmp"),
         std::pair{dir.file("pak0.pak"), "gfx/palette.lmp"}},
        {dir.file("MOD.PK3/a.spr"), std::pair{dir.file("MOD.PK3"), "a.spr"}},
        {dir.file("pak0.pak"), std::nullopt},
        {dir.file("notes.txt/a.spr"), std::nullopt},
        {dir.file("folder.pak/a.spr"), std::nullopt},
        {dir.file("missing.pak/a.spr"), std::nullopt},
    };
    for (const name_case &c : cases) {
        std::optional<archive_location> where = locate_in_archive(c.path);
        ASSERT_EQ(where.has_value(), c.expect.has_value()) << c.path;
        if (where) {
            EXPECT_EQ(where->archive, c.expect->first);
            EXPECT_EQ(where->inner, c.expect->second);
        }
    }
}

TEST(archive_path, an_entry_opens_as_a_sealed_file_in_memory)
{
    temp_dir dir;
    write_bytes(dir.file("pak0.pak"), build_pak(small_files));
    const std::string name = dir.file("pak0.pak/progs/s_explod.spr");
    for (int round = 0; round < 2; ++round) { // the second from what is held
        const int fd = open_input(name.c_str());
        ASSERT_GE(fd, 0) << std::strerror(errno);
        struct stat info;
        ASSERT_EQ(::fstat(fd, &info), 0);
        EXPECT_TRUE(S_ISREG(info.st_mode));
        EXPECT_EQ(info.st_size, 17);
        char text[32] = {};
        EXPECT_EQ(::read(fd, text, sizeof text), 17);
        EXPECT_STREQ(text, "IDSP and the rest");
        EXPECT_EQ(::fcntl(fd, F_GET_SEALS) & F_SEAL_WRITE, F_SEAL_WRITE);
        ::close(fd);
    }
    struct stat info;
    ASSERT_EQ(stat_input(name.c_str(), &info), 0);
    EXPECT_EQ(info.st_size, 17);
    EXPECT_EQ(stat_input(dir.file("pak0.pak/progs/other.spr").c_str(), &info), -1);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(archive_entry_problem(dir.file("pak0.pak/progs/other.spr")),
              dir.file("pak0.pak") + " holds no progs/other.spr");
    EXPECT_EQ(archive_entry_problem(name), "");

    // A changed archive is read again, not answered from what was held.
    archive_files changed = small_files;
    changed[1].second = text_bytes("IDSP, changed, and longer");
    write_bytes(dir.file("pak0.pak"), build_pak(changed));
    ASSERT_EQ(stat_input(name.c_str(), &info), 0);
    EXPECT_EQ(info.st_size, 25);
}

} // namespace
