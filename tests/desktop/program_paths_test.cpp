// Where the programs find their parts and settings, in a program folder and
// in an install, made in temporary folders.
#include "desktop/program_paths.h"
#include "desktop/user_folders.h"
#include "support/environment.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

using namespace zarn;
using namespace zarn::testing;

namespace {

namespace fs = std::filesystem;

// Makes the parent folders first, so a case can name a file several levels down without listing
// the folders on the way. One byte of content is enough, since the tests here ask where a file is
// and whether it may be rewritten, not what it holds.
void touch(const fs::path &file)
{
    fs::create_directories(file.parent_path());
    write_bytes(file.string(), {1});
}

// One tree on disk and what must be found in it. The last four strings are relative to the root,
// because the temporary folder's own path is known only when the test runs.
struct layout_case {
    const char *what;
    std::vector<std::string> files; // made under the root; a trailing "/" a folder
    std::string program_dir, decoder, plugins, help;
};

TEST(program_paths, the_decoder_plugins_and_manual_are_found_in_either_layout)
{
    const std::vector<layout_case> cases = {
        {"program folder",
         {"zarn-decode", "plugins/", "zarn.chm"},
         "",
         "zarn-decode",
         "plugins",
         "zarn.chm"},
        {"install",
         {"bin/zarn-cli", "libexec/zarn/zarn-decode", "lib/zarn/plugins/", "share/zarn/zarn.chm"},
         "bin",
         "libexec/zarn/zarn-decode",
         "lib/zarn/plugins",
         "share/zarn/zarn.chm"},
        // What is beside the executable wins over an install around it.
        {"program folder inside an install",
         {"bin/zarn-decode", "bin/plugins/", "bin/zarn.chm", "libexec/zarn/zarn-decode",
          "lib/zarn/plugins/", "share/zarn/zarn.chm"},
         "bin",
         "bin/zarn-decode",
         "bin/plugins",
         "bin/zarn.chm"},
        // Neither: the names beside the executable, for the message.
        {"nothing", {"bin/zarn-cli"}, "bin", "bin/zarn-decode", "bin/plugins", "bin/zarn.chm"},
    };
    for (const layout_case &c : cases) {
        temp_dir root;
        for (const std::string &f : c.files)
            if (f.back() == '/')
                fs::create_directories(root.path() / f);
            else
                touch(root.path() / f);
        // The normal form of a path keeps a trailing "/", so the next line cuts one off. The
        // expectations below compare whole strings, and a stray slash in the program folder could
        // end up in the middle of a result.
        const std::string dir = (root.path() / c.program_dir).lexically_normal().string();
        const std::string program_dir = dir.back() == '/' ? dir.substr(0, dir.size() - 1) : dir;
        EXPECT_EQ(decoder_path(program_dir), (root.path() / c.decoder).string()) << c.what;
        std::vector<std::string> folders = plugin_folders(program_dir);
        // Stops the test here if the count is off, since the next line indexes the list. Two
        // entries are wanted even when no plugin folder exists: the program's own and then the
        // user's. The user's depends on the environment, so its path is left to the next test.
        ASSERT_EQ(folders.size(), 2u) << c.what;
        EXPECT_EQ(folders[0], (root.path() / c.plugins).string()) << c.what;
        EXPECT_EQ(help_file(program_dir), (root.path() / c.help).string()) << c.what;
    }
}

TEST(program_paths, the_users_plugins_come_after_the_programs_own)
{
    temp_dir root;
    {
        env_scope data("XDG_DATA_HOME", root.file("data"));
        // Nothing is made at /opt/zarn/bin, so the first entry is the name beside the executable,
        // as in the "nothing" case above.
        EXPECT_EQ(plugin_folders("/opt/zarn/bin"),
                  (std::vector<std::string>{"/opt/zarn/bin/plugins",
                                            root.file("data") + "/zarn/plugins"}));
        // Without a program folder only the user's; never "/plugins".
        EXPECT_EQ(plugin_folders(""),
                  std::vector<std::string>{root.file("data") + "/zarn/plugins"});
    }
    // The block above has closed, so its value of XDG_DATA_HOME is not nested with this one.
    // Without that variable the user's folder is derived from HOME, and back() picks it because
    // the user's entry is the last.
    env_scope data("XDG_DATA_HOME", std::nullopt);
    env_scope home("HOME", root.file("home"));
    EXPECT_EQ(plugin_folders("/opt/zarn/bin").back(),
              root.file("home") + "/.local/share/zarn/plugins");
}

struct settings_case {
    const char *what;
    // No value stands for a variable that is not set, which leaves HOME to decide.
    std::optional<std::string> xdg_config_home; // "@" stands for the root folder
    bool ini_beside;
    std::string expected; // below the root
};

TEST(program_paths, settings_live_in_the_users_config_folder_unless_a_portable_file_is_there)
{
    const std::vector<settings_case> cases = {
        {"HOME only", std::nullopt, false, "home/.config/zarn/zarn.ini"},
        {"XDG_CONFIG_HOME", "@/xdg", false, "xdg/zarn/zarn.ini"},
        // The base directory rules ignore a relative value.
        {"relative XDG_CONFIG_HOME", "xdg", false, "home/.config/zarn/zarn.ini"},
        {"a writable zarn.ini beside", "@/xdg", true, "program/zarn.ini"},
        {"a writable zarn.ini beside, HOME only", std::nullopt, true, "program/zarn.ini"},
    };
    for (const settings_case &c : cases) {
        temp_dir root;
        const std::string at = root.path().string();
        // Only home and program are made, not .config or xdg. The expected path must therefore
        // come back although neither the file nor its folder is there yet.
        fs::create_directories(root.path() / "home");
        fs::create_directories(root.path() / "program");
        if (c.ini_beside)
            touch(root.path() / "program" / "zarn.ini");
        // Works on a copy, as the case is const. With the root at /tmp/r, "@/xdg" loses its first
        // character and becomes "/tmp/r/xdg", while "xdg" is passed on unchanged and stays
        // relative.
        std::optional<std::string> xdg = c.xdg_config_home;
        if (xdg && (*xdg)[0] == '@')
            xdg = at + xdg->substr(1);
        env_scope config("XDG_CONFIG_HOME", xdg);
        env_scope home("HOME", root.file("home"));
        EXPECT_EQ(settings_location(root.file("program")), root.file(c.expected)) << c.what;
    }
}

TEST(program_paths, a_folder_named_zarn_ini_beside_is_not_a_settings_file)
{
    temp_dir root;
    // The name exists but is a directory, so a check for mere existence would pick it. The
    // expected value comes from config_home(), because this test sets no variables of its own.
    fs::create_directories(root.path() / "zarn.ini");
    EXPECT_EQ(settings_location(root.path().string()), config_home() + "/zarn/zarn.ini");
}

// The modes given to zarn.ini and to the folder that holds it. The file beside the program wins
// only if both can be written.
struct unwritable_case {
    const char *what;
    mode_t file_mode, folder_mode;
    bool beside_wins;
};

// Permissions bind root only in part, so each case runs in a child that is
// "nobody" when the tests run as root.
TEST(program_paths, a_zarn_ini_beside_that_cannot_be_rewritten_there_is_passed_over)
{
    const std::vector<unwritable_case> cases = {
        {"read-only file", 0444, 0777, false},
        // Saving makes the new file in the folder and renames it over the old.
        {"read-only folder", 0666, 0555, false},
        {"both writable", 0666, 0777, true},
    };
    for (const unwritable_case &c : cases) {
        temp_dir root;
        const fs::path program = root.path() / "program";
        fs::create_directories(program);
        // The file must be made before the modes are set, since an ordinary user cannot create
        // anything in a folder of mode 0555. The root folder gets 0755 because the child's user
        // has to pass through it to reach the program folder.
        touch(program / "zarn.ini");
        ::chmod((program / "zarn.ini").c_str(), c.file_mode);
        ::chmod(program.c_str(), c.folder_mode);
        ::chmod(root.path().c_str(), 0755);
        const std::string expected =
            c.beside_wins ? (program / "zarn.ini").string() : config_home() + "/zarn/zarn.ini";
        // The child gives up its group before its user, as it could no longer change the group
        // once it is not root. It exits with 3 if that fails, 1 for a wrong path and 0 for the
        // right one, and the path it prints to stderr helps to explain a failure. The folder's
        // mode is put back afterwards so that its content can be removed again.
        EXPECT_EXIT(
            {
                if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
                    std::_Exit(3);
                const std::string found = settings_location(program.string());
                std::fprintf(stderr, "found %s\n", found.c_str());
                std::_Exit(found == expected ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "")
            << c.what;
        ::chmod(program.c_str(), 0755);
    }
}

TEST(user_folders, private_folders_are_made_with_their_parents_for_the_user_alone)
{
    temp_dir root;
    const fs::path deep = root.path() / "a" / "b" / "c";
    ASSERT_TRUE(make_private_folders(deep.string()));
    // Looks at every level that was made, not only the deepest: a parent made with the usual 0755
    // would let others list it.
    for (const fs::path &p : {root.path() / "a", root.path() / "a" / "b", deep}) {
        struct stat st {};
        ASSERT_EQ(::stat(p.c_str(), &st), 0) << p;
        // The mask drops the file type bits that st_mode also carries.
        EXPECT_EQ(st.st_mode & 0777, 0700u) << p;
    }
    // Again: already there.
    EXPECT_TRUE(make_private_folders(deep.string()));
    // Through a file: no folder, and nothing made.
    touch(root.path() / "file");
    // "file" is a regular file, so nothing can be made below it and the call has to report that.
    EXPECT_FALSE(make_private_folders((root.path() / "file" / "x").string()));
    EXPECT_FALSE(make_private_folders(""));
}

TEST(user_folders, the_base_directories_follow_the_variables_then_home)
{
    temp_dir root;
    env_scope home("HOME", root.file("h"));
    {
        env_scope config("XDG_CONFIG_HOME", "/x/config");
        env_scope data("XDG_DATA_HOME", "/x/data");
        // The values come back as given. The test makes no such folders, so the result cannot
        // depend on their being there.
        EXPECT_EQ(config_home(), "/x/config");
        EXPECT_EQ(data_home(), "/x/data");
    }
    env_scope config("XDG_CONFIG_HOME", "");
    env_scope data("XDG_DATA_HOME", std::nullopt);
    EXPECT_EQ(config_home(), root.file("h") + "/.config");
    EXPECT_EQ(data_home(), root.file("h") + "/.local/share");
}

} // namespace
