#include "formats/replacing_file.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

using namespace zarn::testing;
using zarn::replacing_file;

namespace {

const std::vector<uint8_t> old_bytes = {'o', 'l', 'd', '\n'};
const std::vector<uint8_t> new_bytes = {'n', 'e', 'w', ' ', 'b', 'y', 't', 'e', 's'};

mode_t mode_of(const std::string &path)
{
    struct stat st {};
    stat(path.c_str(), &st);
    return st.st_mode & 07777;
}

TEST(replacing_file, commit_replaces_the_target_and_leaves_nothing_else)
{
    temp_dir dir;
    const std::string target = dir.file("data.bin");
    write_bytes(target, old_bytes);
    {
        replacing_file file(target);
        ASSERT_TRUE(file.ok());
        ASSERT_TRUE(file.write(new_bytes.data(), 4));
        ASSERT_TRUE(file.write(new_bytes.data() + 4, new_bytes.size() - 4));
        // Until the commit the old file is what a reader sees.
        EXPECT_EQ(read_bytes(target), old_bytes);
        EXPECT_TRUE(file.commit());
    }
    EXPECT_EQ(read_bytes(target), new_bytes);
    EXPECT_EQ(list_dir(dir.path()), std::vector<std::string>{"data.bin"});
}

// The replaced file is held past the rename and closed on a thread of its
// own, so that freeing it does not hold up the save: once that thread has
// let go of it, nothing of this process still has it open, and the file is
// gone from the file system (no link, no descriptor).
TEST(replacing_file, the_replaced_file_is_let_go_after_the_save)
{
    temp_dir dir;
    const std::string target = dir.file("data.bin");
    write_bytes(target, old_bytes);
    struct stat old_file {};
    ASSERT_EQ(::stat(target.c_str(), &old_file), 0);
    for (int round = 0; round < 3; ++round)
        ASSERT_TRUE(zarn::write_file_replacing(target, new_bytes.data(), new_bytes.size()));
    zarn::wait_for_replaced_files();
    EXPECT_EQ(read_bytes(target), new_bytes);
    int still_open = 0;
    for (const auto &fd : std::filesystem::directory_iterator("/proc/self/fd")) {
        struct stat held {};
        if (::stat(fd.path().c_str(), &held) == 0 && held.st_dev == old_file.st_dev &&
            held.st_ino == old_file.st_ino)
            ++still_open;
    }
    EXPECT_EQ(still_open, 0);
}

TEST(replacing_file, an_uncommitted_file_leaves_the_target_as_it_was)
{
    temp_dir dir;
    const std::string target = dir.file("data.bin");
    write_bytes(target, old_bytes);
    {
        replacing_file dropped(target);
        ASSERT_TRUE(dropped.write(new_bytes.data(), new_bytes.size()));
    }
    {
        replacing_file abandoned(target);
        ASSERT_TRUE(abandoned.write(new_bytes.data(), new_bytes.size()));
        abandoned.abandon();
        EXPECT_FALSE(abandoned.commit());
    }
    EXPECT_EQ(read_bytes(target), old_bytes);
    EXPECT_EQ(list_dir(dir.path()), std::vector<std::string>{"data.bin"});
}

// Turns unnamed temporary files off for the scope, as on a file system
// without them.
struct named_temporaries_only {
    named_temporaries_only() { zarn::allow_unnamed_temporaries(false); }
    ~named_temporaries_only() { zarn::allow_unnamed_temporaries(true); }
};

TEST(replacing_file, the_temporary_file_is_unnamed_or_hidden_beside_the_target)
{
    temp_dir dir;
    const std::string target = dir.file("picture.png");
    struct {
        bool keep_extension, unnamed_allowed;
        const char *suffix; // null: no name in the folder while writing
    } cases[] = {
        {false, true, nullptr}, {true, true, ".png"}, {true, false, ".png"}, {false, false, ""}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.keep_extension << c.unnamed_allowed);
        zarn::allow_unnamed_temporaries(c.unnamed_allowed);
        replacing_file file(target, c.keep_extension);
        zarn::allow_unnamed_temporaries(true);
        ASSERT_TRUE(file.ok());
        ASSERT_TRUE(file.write(new_bytes.data(), new_bytes.size()));
        ASSERT_EQ(std::fflush(file.stream()), 0);
        const std::filesystem::path temp = file.temp_path();
        // Another writer reaches the file by this path either way.
        EXPECT_EQ(read_bytes(temp), new_bytes);
        if (!c.suffix) {
            EXPECT_TRUE(list_dir(dir.path()).empty());
            continue;
        }
        EXPECT_EQ(temp.parent_path(), dir.path());
        const std::string name = temp.filename().string();
        EXPECT_EQ(name.rfind(".picture.png.", 0), 0u) << name;
        EXPECT_EQ(name.size(), std::string(".picture.png.XXXXXX").size() + std::strlen(c.suffix))
            << name;
        EXPECT_TRUE(name.ends_with(c.suffix)) << name;
        EXPECT_EQ(list_dir(dir.path()), std::vector<std::string>{name});
    }
    EXPECT_TRUE(list_dir(dir.path()).empty());
}

TEST(replacing_file, without_unnamed_files_a_save_still_replaces_and_leaves_nothing_else)
{
    temp_dir dir;
    const std::string target = dir.file("data.bin");
    write_bytes(target, old_bytes);
    chmod(target.c_str(), 0640);
    named_temporaries_only scope;
    ASSERT_TRUE(zarn::write_file_replacing(target, new_bytes.data(), new_bytes.size()));
    EXPECT_EQ(read_bytes(target), new_bytes);
    EXPECT_EQ(mode_of(target), 0640u);
    EXPECT_EQ(list_dir(dir.path()), std::vector<std::string>{"data.bin"});
}

TEST(replacing_file, a_file_written_by_another_writer_is_committed_too)
{
    // DevIL writes the temporary file by its name; the commit must not
    // truncate or overwrite what it wrote.
    temp_dir dir;
    const std::string target = dir.file("image.tga");
    replacing_file file(target, true);
    ASSERT_TRUE(file.ok());
    write_bytes(file.temp_path(), new_bytes);
    ASSERT_TRUE(file.commit());
    EXPECT_EQ(read_bytes(target), new_bytes);
    EXPECT_EQ(list_dir(dir.path()), std::vector<std::string>{"image.tga"});
}

TEST(replacing_file, permissions_are_the_old_files_or_those_of_a_new_file)
{
    temp_dir dir;
    const std::string existing = dir.file("existing.bin");
    write_bytes(existing, old_bytes);
    chmod(existing.c_str(), 0640);
    ASSERT_TRUE(zarn::write_file_replacing(existing, new_bytes.data(), new_bytes.size()));
    EXPECT_EQ(mode_of(existing), 0640u);

    const mode_t saved = umask(027);
    const bool written =
        zarn::write_file_replacing(dir.file("new.bin"), new_bytes.data(), new_bytes.size());
    umask(saved);
    ASSERT_TRUE(written);
    // What open(…, 0666) gives, not mkstemp's private 0600.
    EXPECT_EQ(mode_of(dir.file("new.bin")), 0640u);
}

TEST(replacing_file, a_target_it_cannot_replace_fails_and_leaves_no_trace)
{
    temp_dir dir;
    std::filesystem::create_directory(dir.path() / "folder");
    write_bytes(dir.file("folder/inside"), old_bytes);
    const std::vector<std::string> before = list_dir(dir.path());

    struct {
        const char *name;
        int expected_errno;
    } cases[] = {{"missing/file.bin", ENOENT}, {"folder", EISDIR}};
    for (const auto &c : cases) {
        errno = 0;
        EXPECT_FALSE(
            zarn::write_file_replacing(dir.file(c.name), new_bytes.data(), new_bytes.size()))
            << c.name;
        // The reason survives the clean-up, for the failure report.
        EXPECT_EQ(errno, c.expected_errno) << c.name;
        EXPECT_EQ(list_dir(dir.path()), before) << c.name;
    }
    EXPECT_EQ(read_bytes(dir.file("folder/inside")), old_bytes);
}

TEST(replacing_file, a_write_that_fails_only_when_flushed_is_a_failure)
{
    // A file-size limit makes the buffered bytes fail at fflush/fclose, after
    // every write() call has succeeded: the commit must notice.
    temp_dir dir;
    const std::string target = dir.file("big.bin");
    write_bytes(target, old_bytes);
    const std::vector<uint8_t> big(3000, 'x');

    struct rlimit saved_limit;
    getrlimit(RLIMIT_FSIZE, &saved_limit);
    struct rlimit limit = saved_limit;
    limit.rlim_cur = 1000;
    auto saved_handler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    bool committed;
    {
        replacing_file file(target);
        const bool written = file.write(big.data(), big.size());
        committed = written && file.commit();
    }
    setrlimit(RLIMIT_FSIZE, &saved_limit);
    std::signal(SIGXFSZ, saved_handler);

    EXPECT_FALSE(committed);
    EXPECT_EQ(read_bytes(target), old_bytes);
    EXPECT_EQ(list_dir(dir.path()), std::vector<std::string>{"big.bin"});
}

TEST(replacing_file, saving_through_a_link_replaces_the_file_it_names)
{
    temp_dir dir;
    write_bytes(dir.file("real.bin"), old_bytes);
    std::filesystem::create_symlink("real.bin", dir.path() / "link.bin");
    ASSERT_TRUE(
        zarn::write_file_replacing(dir.file("link.bin"), new_bytes.data(), new_bytes.size()));
    EXPECT_TRUE(std::filesystem::is_symlink(dir.path() / "link.bin"));
    EXPECT_EQ(read_bytes(dir.file("real.bin")), new_bytes);
    EXPECT_EQ(list_dir(dir.path()), (std::vector<std::string>{"link.bin", "real.bin"}));
}

TEST(replacing_file, saving_through_a_dangling_link_creates_the_file_it_names)
{
    temp_dir dir;
    std::filesystem::create_directory(dir.path() / "sub");
    // Relative links are read from the link's folder; a chain is followed.
    std::filesystem::create_symlink("sub/real.bin", dir.path() / "link.bin");
    std::filesystem::create_symlink("../link.bin", dir.path() / "sub/chain.bin");
    for (bool unnamed : {true, false}) {
        SCOPED_TRACE(unnamed);
        std::filesystem::remove(dir.path() / "sub/real.bin");
        zarn::allow_unnamed_temporaries(unnamed);
        const bool written = zarn::write_file_replacing(dir.file("sub/chain.bin"), new_bytes.data(),
                                                        new_bytes.size());
        zarn::allow_unnamed_temporaries(true);
        ASSERT_TRUE(written);
        EXPECT_TRUE(std::filesystem::is_symlink(dir.path() / "link.bin"));
        EXPECT_TRUE(std::filesystem::is_symlink(dir.path() / "sub/chain.bin"));
        EXPECT_EQ(read_bytes(dir.file("sub/real.bin")), new_bytes);
        EXPECT_EQ(list_dir(dir.path()), (std::vector<std::string>{"link.bin", "sub"}));
        EXPECT_EQ(list_dir(dir.path() / "sub"),
                  (std::vector<std::string>{"chain.bin", "real.bin"}));
    }
}

TEST(replacing_file, a_hard_linked_target_is_replaced_by_a_new_file)
{
    temp_dir dir;
    write_bytes(dir.file("data.bin"), old_bytes);
    std::filesystem::create_hard_link(dir.path() / "data.bin", dir.path() / "other.bin");
    ASSERT_TRUE(
        zarn::write_file_replacing(dir.file("data.bin"), new_bytes.data(), new_bytes.size()));
    EXPECT_EQ(read_bytes(dir.file("data.bin")), new_bytes);
    EXPECT_EQ(read_bytes(dir.file("other.bin")), old_bytes);
}

// A save killed half-way leaves the folder as it was: the child stops,
// its bytes written but not committed, and tells the parent so before the kill.
TEST(replacing_file, a_save_killed_while_writing_leaves_only_the_old_target)
{
    temp_dir dir;
    const std::string target = dir.file("data.bin");
    write_bytes(target, old_bytes);
    int written[2];
    ASSERT_EQ(pipe(written), 0);
    const pid_t child = fork();
    if (child == 0) {
        close(written[0]);
        replacing_file file(target);
        const std::vector<uint8_t> big(8 << 20, 'x');
        const char done =
            file.write(big.data(), big.size()) && std::fflush(file.stream()) == 0 ? 'w' : 'f';
        if (::write(written[1], &done, 1) != 1)
            _exit(1);
        for (;;)
            pause();
    }
    close(written[1]);
    char done = 0;
    EXPECT_EQ(read(written[0], &done, 1), 1);
    close(written[0]);
    EXPECT_EQ(done, 'w');
    // The 8 MiB are on their way to the disk, and the folder shows none of them.
    EXPECT_EQ(list_dir(dir.path()), std::vector<std::string>{"data.bin"});
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(list_dir(dir.path()), std::vector<std::string>{"data.bin"});
    EXPECT_EQ(read_bytes(target), old_bytes);
}

} // namespace

namespace {

// Whether write_file_replacing managed to replace `target`, tried as a user
// without the root's right to write anything (the tests often run as root).
bool replaced_as_ordinary_user(const std::string &target)
{
    if (geteuid() != 0)
        return zarn::write_file_replacing(target, new_bytes.data(), new_bytes.size());
    pid_t child = fork();
    if (child == 0) {
        if (setgid(65534) != 0 || setuid(65534) != 0)
            _exit(2);
        _exit(zarn::write_file_replacing(target, new_bytes.data(), new_bytes.size()) ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(replacing_file, a_read_only_target_is_not_replaced)
{
    temp_dir dir;
    // The folder lets anyone create files, so only the file's own mode stands
    // between the save and the old bytes.
    chmod(dir.path().c_str(), 0777);
    std::string target = dir.file("locked.lmp");
    write_bytes(target, old_bytes);
    chmod(target.c_str(), 0444);
    EXPECT_FALSE(replaced_as_ordinary_user(target));
    EXPECT_EQ(read_bytes(target), old_bytes);
    EXPECT_EQ(list_dir(dir.path()), std::vector<std::string>{"locked.lmp"});

    chmod(target.c_str(), 0666);
    EXPECT_TRUE(replaced_as_ordinary_user(target));
    EXPECT_EQ(read_bytes(target), new_bytes);
}

} // namespace
