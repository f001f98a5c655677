#include "decode/sandbox.h"

#include "support/image_files.h"
#include "support/images.h"
#include "support/temp_dir.h"

#include <IL/il.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

using namespace zarn::testing;

namespace {

constexpr uint64_t generous_limit = uint64_t{4} << 30;

void say(int out, const std::string &key, const std::string &value)
{
    const std::string line = key + "=" + value + "\n";
    [[maybe_unused]] ssize_t n = ::write(out, line.data(), line.size());
}

struct child_run {
    std::map<std::string, std::string> said; // key=value lines the child wrote
    std::string text;                        // everything it wrote, as written
    int status = 0;                          // as waitpid() gives it
    bool exited_cleanly() const { return WIFEXITED(status) && WEXITSTATUS(status) == 0; }
};

// Runs `body` in a forked child that has entered the sandbox; what the child
// writes to its `out` (and, with `with_stderr`, to stderr) comes back.
// `parent` runs in the test process meanwhile.
child_run run_sandboxed(uint64_t memory_limit, const std::function<void(int out)> &body,
                        const std::function<void()> &parent = {}, bool with_stderr = false)
{
    int report[2];
    EXPECT_EQ(::pipe(report), 0);
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(report[0]);
        if (with_stderr)
            ::dup2(report[1], STDERR_FILENO);
        std::string why;
        if (!zarn::enter_decoder_sandbox(memory_limit, &why)) {
            say(report[1], "sandbox", why);
            ::_exit(3);
        }
        body(report[1]);
        // _exit: the leak checker of instrumented builds needs calls the
        // sandbox refuses, and the decoder leaves the same way.
        ::_exit(0);
    }
    ::close(report[1]);
    child_run run;
    if (parent)
        parent();
    char buffer[4096];
    ssize_t got;
    while ((got = ::read(report[0], buffer, sizeof buffer)) > 0 || (got < 0 && errno == EINTR))
        if (got > 0)
            run.text.append(buffer, static_cast<size_t>(got));
    ::close(report[0]);
    ::waitpid(pid, &run.status, 0);
    size_t start = 0;
    for (size_t end; (end = run.text.find('\n', start)) != std::string::npos; start = end + 1) {
        const std::string line = run.text.substr(start, end - start);
        const size_t equals = line.find('=');
        if (equals != std::string::npos)
            run.said[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return run;
}

std::string outcome(long result)
{
    return result == -1 ? std::strerror(errno) : "allowed (" + std::to_string(result) + ")";
}

TEST(sandbox, refuses_files_sockets_processes_and_executable_memory)
{
    temp_dir dir;
    const std::string kept = dir.file("kept");
    write_bytes(kept, {1, 2, 3});
    const std::string moved = dir.file("moved"), made = dir.file("made"), folder = dir.file("new");
    const pid_t test_process = ::getpid();

    struct attempt {
        const char *name;
        std::function<long()> call;
    };
    const std::vector<attempt> attempts = {
        {"open", [] { return long{::open("/etc/passwd", O_RDONLY)}; }},
        {"raw open", [] { return ::syscall(SYS_open, "/etc/passwd", O_RDONLY); }},
        {"openat", [] { return long{::openat(AT_FDCWD, "/etc/passwd", O_RDONLY)}; }},
        {"creat", [&] { return ::syscall(SYS_creat, made.c_str(), 0600); }},
        {"stat of a path",
         [] {
             struct stat info;
             return long{::stat("/etc/passwd", &info)};
         }},
        {"unix socket", [] { return long{::socket(AF_UNIX, SOCK_STREAM, 0)}; }},
        {"inet socket", [] { return long{::socket(AF_INET, SOCK_STREAM, 0)}; }},
        {"execve",
         [] {
             char *const argv[] = {const_cast<char *>("/bin/true"), nullptr};
             return long{::execve("/bin/true", argv, environ)};
         }},
        {"fork",
         [] {
             const pid_t pid = ::fork();
             if (pid == 0)
                 ::_exit(0);
             return long{pid};
         }},
        {"ptrace", [] { return ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr); }},
        {"kill another process", [&] { return long{::kill(test_process, 0)}; }},
        {"tgkill another process",
         [&] { return ::syscall(SYS_tgkill, test_process, test_process, 0); }},
        {"unlink", [&] { return long{::unlink(kept.c_str())}; }},
        {"rename", [&] { return long{::rename(kept.c_str(), moved.c_str())}; }},
        {"mkdir", [&] { return long{::mkdir(folder.c_str(), 0700)}; }},
        {"chmod", [&] { return long{::chmod(kept.c_str(), 0)}; }},
        {"raise a limit",
         [] {
             const rlimit core{RLIM_INFINITY, RLIM_INFINITY};
             return long{::setrlimit(RLIMIT_CORE, &core)};
         }},
        {"memfd that cannot be sealed", [] { return long{::memfd_create("m", MFD_CLOEXEC)}; }},
        {"memfd left to children", [] { return long{::memfd_create("m", MFD_ALLOW_SEALING)}; }},
        {"seal against further seals",
         [] {
             const int file = ::memfd_create("m", MFD_CLOEXEC | MFD_ALLOW_SEALING);
             return file < 0 ? 0L : long{::fcntl(file, F_ADD_SEALS, F_SEAL_SEAL)};
         }},
        {"change a descriptor's flags", [] { return long{::fcntl(0, F_SETFL, O_NONBLOCK)}; }},
        {"executable mapping",
         [] {
             void *p =
                 ::mmap(nullptr, 4096, PROT_READ | PROT_EXEC, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
             return p == MAP_FAILED ? -1L : 0L;
         }},
        {"make memory executable",
         [] {
             void *p =
                 ::mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
             return p == MAP_FAILED ? 0L : long{::mprotect(p, 4096, PROT_READ | PROT_EXEC)};
         }},
    };

    const child_run run = run_sandboxed(generous_limit, [&](int out) {
        for (const attempt &a : attempts)
            say(out, a.name, outcome(a.call()));
        say(out, "alive", "yes");
    });

    ASSERT_TRUE(run.exited_cleanly()) << run.text;
    EXPECT_EQ(run.said.at("alive"), "yes");
    for (const attempt &a : attempts)
        EXPECT_EQ(run.said.at(a.name), std::strerror(EPERM)) << a.name;
    EXPECT_TRUE(std::filesystem::exists(kept));
    EXPECT_FALSE(std::filesystem::exists(moved));
    EXPECT_FALSE(std::filesystem::exists(made));
    EXPECT_FALSE(std::filesystem::exists(folder));
    EXPECT_TRUE(std::filesystem::status(kept).permissions() != std::filesystem::perms::none);
}

// What the decoder's loop does: a request on a pipe or socket, the file's
// descriptor beside it, memory for the pixels, an answer written back.
TEST(sandbox, keeps_pipes_passed_files_memory_and_the_cxx_runtime)
{
    temp_dir dir;
    const std::string picture = dir.file("picture.bin");
    write_bytes(picture, {'p', 'i', 'x', 'e', 'l', 's'});
    int request[2], channel[2];
    ASSERT_EQ(::pipe(request), 0);
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, channel), 0);
    ASSERT_EQ(::write(request[1], "request", 7), 7);
    ::close(request[1]);

    const child_run run = run_sandboxed(
        generous_limit,
        [&](int out) {
            ::close(channel[0]);
            char text[16] = {};
            say(out, "pipe", ::read(request[0], text, sizeof text) == 7 ? text : "unread");

            const size_t size = size_t{100} << 20;
            auto *block = static_cast<unsigned char *>(std::malloc(size));
            if (block) {
                std::memset(block, 0x5a, size);
                say(out, "100 MB", block[size - 1] == 0x5a ? "used" : "wrong");
                std::free(block);
            }

            int file = -1;
            char byte;
            iovec part{&byte, 1};
            char control[CMSG_SPACE(sizeof(int))] = {};
            msghdr message{};
            message.msg_iov = &part;
            message.msg_iovlen = 1;
            message.msg_control = control;
            message.msg_controllen = sizeof control;
            if (::recvmsg(channel[1], &message, MSG_CMSG_CLOEXEC) == 1) {
                const cmsghdr *c = CMSG_FIRSTHDR(&message);
                if (c && c->cmsg_type == SCM_RIGHTS)
                    std::memcpy(&file, CMSG_DATA(c), sizeof file);
            }
            struct stat info {};
            std::string content(6, '\0');
            if (file >= 0 && ::fstat(file, &info) == 0 && ::lseek(file, 0, SEEK_SET) == 0 &&
                ::read(file, content.data(), content.size()) == 6)
                say(out, "passed file", std::to_string(info.st_size) + " " + content);
            // The decoder maps a big file rather than copy it.
            if (void *map = ::mmap(nullptr, 6, PROT_READ, MAP_PRIVATE, file, 0);
                map != MAP_FAILED) {
                say(out, "mapped file", std::string(static_cast<const char *>(map), 6));
                ::munmap(map, 6);
            }
            // A large answer goes out in sealed shared memory.
            const int shared = ::memfd_create("answer", MFD_CLOEXEC | MFD_ALLOW_SEALING);
            void *shared_map = MAP_FAILED;
            if (shared >= 0 && ::ftruncate(shared, 4096) == 0)
                shared_map = ::mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, shared, 0);
            if (shared_map != MAP_FAILED) {
                std::memcpy(shared_map, "answer", 6);
                ::munmap(shared_map, 4096);
                say(out, "sealed memory",
                    outcome(
                        ::fcntl(shared, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE)));
            }
            // fdopen asks the descriptor's flags first.
            if (FILE *stream = ::fdopen(file, "rb")) {
                std::rewind(stream);
                say(out, "fdopen", std::fgetc(stream) == 'p' ? "read" : "unread");
                std::fclose(stream);
            }

            // The unwinder, and under UndefinedBehaviorSanitizer its check
            // of the caught object's type.
            try {
                throw std::runtime_error("thrown");
            } catch (const std::exception &e) {
                say(out, "exception", e.what());
            }
            rlimit core{};
            ::getrlimit(RLIMIT_CORE, &core);
            say(out, "core limit",
                std::to_string(core.rlim_cur) + " " + std::to_string(core.rlim_max));
        },
        [&] {
            ::close(channel[1]);
            const int file = ::open(picture.c_str(), O_RDONLY);
            char byte = 'r';
            iovec part{&byte, 1};
            char control[CMSG_SPACE(sizeof(int))] = {};
            msghdr message{};
            message.msg_iov = &part;
            message.msg_iovlen = 1;
            message.msg_control = control;
            message.msg_controllen = sizeof control;
            cmsghdr *c = CMSG_FIRSTHDR(&message);
            c->cmsg_level = SOL_SOCKET;
            c->cmsg_type = SCM_RIGHTS;
            c->cmsg_len = CMSG_LEN(sizeof(int));
            std::memcpy(CMSG_DATA(c), &file, sizeof file);
            EXPECT_EQ(::sendmsg(channel[0], &message, 0), 1);
            ::close(file);
            ::close(channel[0]);
        });
    ::close(request[0]);

    ASSERT_TRUE(run.exited_cleanly()) << run.text;
    const std::map<std::string, std::string> expected = {
        {"pipe", "request"},         {"100 MB", "used"},
        {"passed file", "6 pixels"}, {"mapped file", "pixels"},
        {"fdopen", "read"},          {"exception", "thrown"},
        {"core limit", "0 0"},       {"sealed memory", "allowed (0)"},
    };
    EXPECT_EQ(run.said, expected) << run.text;
}

// A picture decoded to RGBA: its size and a checksum of its pixels.
std::string decoded(bool loaded)
{
    if (!loaded || !ilConvertImage(IL_RGBA, IL_UNSIGNED_BYTE))
        return "not decoded";
    const auto *pixels = static_cast<const uint8_t *>(ilGetData());
    const size_t size = size_t{4} * ilGetInteger(IL_IMAGE_WIDTH) * ilGetInteger(IL_IMAGE_HEIGHT);
    uint32_t hash = 2166136261u;
    for (size_t i = 0; i < size; ++i)
        hash = (hash ^ pixels[i]) * 16777619u;
    return std::to_string(ilGetInteger(IL_IMAGE_WIDTH)) + "x" +
           std::to_string(ilGetInteger(IL_IMAGE_HEIGHT)) + " " + std::to_string(hash);
}

std::string decode_from_buffer(ILenum type, std::vector<uint8_t> bytes)
{
    const ILuint image = ilGenImage();
    ilBindImage(image);
    const bool loaded = ilLoadL(type, bytes.data(), static_cast<ILuint>(bytes.size()));
    std::string result = decoded(loaded);
    ilDeleteImage(image);
    return result;
}

std::string decode_from_stream(ILenum type, std::vector<uint8_t> bytes)
{
    FILE *stream = ::fmemopen(bytes.data(), bytes.size(), "rb");
    if (!stream)
        return std::string("fmemopen: ") + std::strerror(errno);
    const ILuint image = ilGenImage();
    ilBindImage(image);
    const bool loaded = ilLoadF(type, stream);
    std::string result = decoded(loaded);
    ilDeleteImage(image);
    std::fclose(stream);
    return result;
}

TEST(sandbox, devil_decodes_every_common_format_from_memory)
{
    temp_dir dir;
    struct format {
        const char *extension;
        ILenum type;
        std::vector<uint8_t> bytes;
    };
    std::vector<format> formats = {
        {"png", IL_PNG, {}}, {"tga", IL_TGA, {}}, {"bmp", IL_BMP, {}}, {"jpg", IL_JPG, {}},
        {"tif", IL_TIF, {}}, {"pcx", IL_PCX, {}}, {"dds", IL_DDS, {}}, {"sgi", IL_SGI, {}},
        {"psd", IL_PSD, {}}, {"ppm", IL_PNM, {}},
    };
    for (format &f : formats) {
        const std::string file = dir.file(std::string("picture.") + f.extension);
        ASSERT_TRUE(write_image_file(file, 6, 4, ZARN_PIXEL_RGB, pattern_bytes(6 * 4 * 3)))
            << f.extension;
        f.bytes = read_bytes(file);
    }
    const std::vector<rgb> palette = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    formats.push_back(
        {"gif", IL_GIF,
         animated_gif(3, 2, palette, 3, {{{0, 1, 2, 3, 2, 1}}, {{3, 3, 1, 1, 0, 0}}})});
    formats.push_back({"ico", IL_ICO, ico_bottom_up(2, 2, {pattern_bytes(2 * 2 * 4)})});

    // What each reader makes of the file here, outside the sandbox.
    std::map<std::string, std::string> expected;
    for (const format &f : formats) {
        expected[std::string(f.extension) + " buffer"] = decode_from_buffer(f.type, f.bytes);
        expected[std::string(f.extension) + " stream"] = decode_from_stream(f.type, f.bytes);
        ASSERT_NE(expected[std::string(f.extension) + " buffer"], "not decoded") << f.extension;
    }
    EXPECT_EQ(expected.at("png buffer").substr(0, 4), "6x4 ");
    EXPECT_EQ(expected.at("gif buffer").substr(0, 4), "3x2 ");

    const child_run run = run_sandboxed(generous_limit, [&](int out) {
        for (const format &f : formats) {
            say(out, std::string(f.extension) + " buffer", decode_from_buffer(f.type, f.bytes));
            say(out, std::string(f.extension) + " stream", decode_from_stream(f.type, f.bytes));
            // A damaged file takes a reader down its error paths, which must
            // end in a refusal, not a crash. Sandbox or not, DevIL's PNM reader
            // frees an image twice after a cut file, and its PNG reader never
            // returns from a PNG cut inside its image data: readers the decoder
            // process is there to contain, left out here.
            if (f.type == IL_PNG || f.type == IL_PNM)
                continue;
            decode_from_buffer(f.type, {f.bytes.begin(), f.bytes.begin() + f.bytes.size() / 2});
        }
    });

    ASSERT_TRUE(run.exited_cleanly()) << run.text;
    EXPECT_EQ(run.said, expected);
}

#if !defined(__SANITIZE_ADDRESS__)
// AddressSanitizer's shadow memory needs far more address space than any
// limit, so the sandbox sets none in such a build.
// The address space the test program already maps (its libraries, its
// threads' stacks): the limit is counted on top of it.
uint64_t mapped_now()
{
    unsigned long pages = 0;
    if (FILE *statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%lu", &pages) != 1)
            pages = 0;
        std::fclose(statm);
    }
    return uint64_t{pages} * static_cast<uint64_t>(::sysconf(_SC_PAGESIZE));
}

TEST(sandbox, memory_beyond_the_limit_is_refused)
{
    const child_run run = run_sandboxed(mapped_now() + (uint64_t{64} << 20), [](int out) {
        void *small = std::malloc(size_t{8} << 20);
        say(out, "8 MiB", small ? "allocated" : "refused");
        std::free(small);
        void *big = std::malloc(size_t{256} << 20);
        say(out, "256 MiB", big ? "allocated" : "refused");
        std::free(big);
    });

    ASSERT_TRUE(run.exited_cleanly()) << run.text;
    EXPECT_EQ(run.said.at("8 MiB"), "allocated");
    EXPECT_EQ(run.said.at("256 MiB"), "refused");
}
#endif

// A reader that fails an internal check must still end its process the way
// it would outside: abort() signals the process itself.
TEST(sandbox, abort_still_ends_the_process_with_sigabrt)
{
    const child_run run = run_sandboxed(generous_limit, [](int) { std::abort(); });

    ASSERT_TRUE(WIFSIGNALED(run.status)) << run.text;
    EXPECT_EQ(WTERMSIG(run.status), SIGABRT);
}

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer builds exist to catch a reader's memory errors; inside the
// sandbox the report must still come out.
TEST(sandbox, address_sanitizer_still_reports)
{
    const child_run run = run_sandboxed(
        generous_limit,
        [](int) {
            volatile char *block = new char[16];
            block[16] = 1;
            delete[] block;
        },
        {}, true);

    EXPECT_FALSE(run.exited_cleanly()) << run.text;
    EXPECT_NE(run.text.find("heap-buffer-overflow"), std::string::npos) << run.text;
    // The frames name their functions and source lines.
    EXPECT_NE(run.text.find("sandbox_test.cpp:"), std::string::npos) << run.text;
}
#endif

} // namespace
