// An install of the build, moved to another prefix after it was made, still
// finds its decoder and plug-ins: everything is reached from the running
// executable, never from where it was installed.
#include "cli/run_cli.h"
#include "support/image_files.h"
#include "support/images.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

using namespace zarn::testing;

namespace {

namespace fs = std::filesystem;

// A PNG's width and height, from its IHDR chunk.
bool png_size(const std::string &file, int &width, int &height)
{
    const std::vector<uint8_t> bytes = read_bytes(file);
    static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (bytes.size() < 24 || !std::equal(signature, signature + 8, bytes.begin()) ||
        !std::equal(bytes.begin() + 12, bytes.begin() + 16, "IHDR"))
        return false;
    auto be32 = [&bytes](size_t at) {
        return int(bytes[at]) << 24 | int(bytes[at + 1]) << 16 | int(bytes[at + 2]) << 8 |
               int(bytes[at + 3]);
    };
    width = be32(16);
    height = be32(20);
    return true;
}

// An install writes the build folder's install_manifest.txt; the one of the
// user's own install, which an uninstall reads, is put back.
class manifest_kept {
  public:
    manifest_kept()
        : had_(fs::exists(path_)), bytes_(had_ ? read_bytes(path_) : std::vector<uint8_t>{})
    {
    }
    ~manifest_kept()
    {
        if (had_)
            write_bytes(path_, bytes_);
        else
            fs::remove(path_);
    }
    manifest_kept(const manifest_kept &) = delete;
    manifest_kept &operator=(const manifest_kept &) = delete;

  private:
    const std::string path_ = std::string(ZARN_BUILD_DIR) + "/install_manifest.txt";
    bool had_;
    std::vector<uint8_t> bytes_;
};

TEST(install, a_moved_prefix_reads_a_png_through_its_decoder_and_a_wad3_through_its_plugin)
{
    temp_dir root;
    manifest_kept manifest;
    const std::string stage = root.file("stage");
    cli_result installed =
        run_program("/usr/bin/env", {"DESTDIR=" + stage, ZARN_CMAKE_COMMAND, "--install",
                                     ZARN_BUILD_DIR, "--prefix", "/opt/zarn"});
    ASSERT_EQ(installed.exit_code, 0) << installed.err;
    const fs::path prefix = root.path() / "elsewhere";
    fs::rename(fs::path(stage) / "opt" / "zarn", prefix);

    for (const char *file :
         {"bin/zarn", "bin/zarn-cli", "libexec/zarn/zarn-decode", "lib/zarn/plugins/halflife.so",
          "lib/zarn/plugins/pam.so", "share/zarn/zarn.chm", "share/applications/zarn.desktop",
          "share/mime/packages/zarn.xml", "share/icons/hicolor/16x16/apps/zarn.png",
          "share/icons/hicolor/256x256/apps/zarn.png", "share/icons/hicolor/scalable/apps/zarn.svg",
          "share/man/man1/zarn.1.gz", "share/man/man1/zarn-cli.1.gz",
          "share/bash-completion/completions/zarn-cli"})
        EXPECT_TRUE(fs::is_regular_file(prefix / file)) << file;
    // Nothing of the program folder's layout came along into bin/.
    EXPECT_FALSE(fs::exists(prefix / "bin" / "zarn-decode"));
    EXPECT_FALSE(fs::exists(prefix / "bin" / "plugins"));
    EXPECT_FALSE(fs::exists(prefix / "bin" / "zarn.chm"));

    const std::string cli = (prefix / "bin" / "zarn-cli").string();
    const std::string png = root.file("seven.png");
    ASSERT_TRUE(write_image_file(png, 7, 5, ZARN_PIXEL_RGB, pattern_bytes(7 * 5 * 3)));
    cli_result picture = run_program(cli, {"info", png});
    ASSERT_EQ(picture.exit_code, 0) << picture.err;
    EXPECT_NE(picture.out.find("\"width\":7,\"height\":5"), std::string::npos) << picture.out;
    EXPECT_EQ(picture.err, "");

    cli_result wad3 =
        run_program(cli, {"info", std::string(ZARN_SOURCE_DIR) + "/tests/data/halflife/decal.wad"});
    ASSERT_EQ(wad3.exit_code, 0) << wad3.err;
    EXPECT_NE(wad3.out.find("{\"name\":\"Version\",\"type\":0,\"value\":3}"), std::string::npos)
        << wad3.out;
    EXPECT_NE(wad3.out.find("\"name\":\"LOGO\""), std::string::npos) << wad3.out;

    // The moved thumbnailer and its entry: a sprite and a WAD, at most the size asked.
    EXPECT_TRUE(fs::is_regular_file(prefix / "share/thumbnailers/zarn.thumbnailer"));
    const std::string thumbnailer = (prefix / "bin" / "zarn-thumbnailer").string();
    for (const char *input : {"/tests/data/quake/s_explod.spr", "/tests/data/quake/gfx.wad"}) {
        SCOPED_TRACE(input);
        const std::string out = root.file("thumbnail.png");
        cli_result made =
            run_program(thumbnailer, {"-s", "128", std::string(ZARN_SOURCE_DIR) + input, out});
        ASSERT_EQ(made.exit_code, 0) << made.err;
        int width = 0, height = 0;
        ASSERT_TRUE(png_size(out, width, height));
        EXPECT_GT(width, 0);
        EXPECT_LE(std::max(width, height), 128);
        fs::remove(out);
    }
}

} // namespace
