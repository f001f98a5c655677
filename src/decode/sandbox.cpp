#include "decode/sandbox.h"

#include <fcntl.h>
#include <seccomp.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

// Present only in builds with a sanitizer, whose runtime defines them.
extern "C" void __sanitizer_sandbox_on_notify(void *arguments) __attribute__((weak));
extern "C" void __sanitizer_symbolize_pc(void *pc, const char *format, char *out, size_t size)
    __attribute__((weak));

namespace zarn {
namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool address_sanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool address_sanitizer = true;
#else
constexpr bool address_sanitizer = false;
#endif
#else
constexpr bool address_sanitizer = false;
#endif

bool fail(std::string *why, const std::string &what, int error)
{
    if (why)
        *why = what + ": " + std::strerror(error);
    return false;
}

// Both limits, so that nothing the process runs later can raise the soft one
// again; a hard limit already lower than asked for is kept.
bool cap(int resource, uint64_t limit)
{
    rlimit now{};
    if (::getrlimit(resource, &now) != 0)
        return false;
    const rlim_t value = std::min<uint64_t>(limit, now.rlim_max);
    const rlimit capped{value, value};
    return ::setrlimit(resource, &capped) == 0;
}

// A sanitizer's report names functions and source lines only if its runtime
// has read the modules' debug information, which it does on first use and
// could not do once no file can be opened. The notification makes it keep
// the memory map it would otherwise read again from /proc.
void prepare_sanitizer_reports()
{
    __sanitizer_sandbox_on_notify(nullptr);
    if (__sanitizer_symbolize_pc) {
        char ignored[256];
        // Only a format that asks for a function and a line symbolizes.
        __sanitizer_symbolize_pc(__builtin_return_address(0), "%F %L", ignored, sizeof ignored);
    }
}

// Calls allowed with any arguments: none of them reaches anything outside the
// process but through a descriptor it already holds.
constexpr int unconditional[] = {
    SCMP_SYS(read),
    SCMP_SYS(write),
    SCMP_SYS(writev),  // glibc's fatal messages ("double free detected") go out this way
    SCMP_SYS(recvmsg), // requests, with the file's descriptor beside them
    SCMP_SYS(sendmsg),
    SCMP_SYS(lseek),
    SCMP_SYS(fstat), // the sanitizers' runtime calls it directly
    SCMP_SYS(close),
    SCMP_SYS(munmap),
    SCMP_SYS(mremap),  // realloc() of a block big enough to be a mapping of its own
    SCMP_SYS(madvise), // free() and the sanitizers' allocator give pages back
    SCMP_SYS(brk),
    SCMP_SYS(futex),           // locks in stdio, malloc and the C++ runtime's statics
    SCMP_SYS(rt_sigreturn),    // the end of any signal handler, the sanitizers' among them
    SCMP_SYS(rt_sigprocmask),  // abort() unblocks SIGABRT before raising it
    SCMP_SYS(rt_sigaction),    // abort() restores the default action if a handler returns
    SCMP_SYS(sigaltstack),     // the sanitizers' handlers of fatal signals run on one
    SCMP_SYS(restart_syscall), // the kernel resumes an interrupted call through it
    SCMP_SYS(exit),
    SCMP_SYS(exit_group),
    SCMP_SYS(getpid), // abort() names the thread to signal
    SCMP_SYS(gettid),
    SCMP_SYS(clock_gettime), // the vDSO answers, unless the clock source forces the call
    SCMP_SYS(gettimeofday),
    SCMP_SYS(sched_yield), // the sanitizers' spin locks
};

bool add_rules(scmp_filter_ctx filter, std::string *why)
{
    auto allow = [&](int call, std::initializer_list<scmp_arg_cmp> conditions = {}) {
        const int rc = seccomp_rule_add_array(filter, SCMP_ACT_ALLOW, call,
                                              static_cast<unsigned>(conditions.size()),
                                              conditions.size() ? conditions.begin() : nullptr);
        if (rc == 0)
            return true;
        char *name = seccomp_syscall_resolve_num_arch(SCMP_ARCH_NATIVE, call);
        const std::string what =
            std::string("Unable to allow the call ") + (name ? name : std::to_string(call));
        std::free(name);
        return fail(why, what, -rc);
    };
    for (int call : unconditional)
        if (!allow(call))
            return false;
    // The sanitizers test whether memory is readable by writing it to a pipe;
    // UndefinedBehaviorSanitizer does so to check a C++ object's type.
    if (__sanitizer_sandbox_on_notify && !allow(SCMP_SYS(pipe2)))
        return false;

    // Memory never becomes executable: nothing the decoder runs generates
    // code, and an exploit of a reader would need to.
    const scmp_arg_cmp no_exec = SCMP_A2(SCMP_CMP_MASKED_EQ, PROT_EXEC, 0);
    // glibc's fstat() is newfstatat(fd, "", buf, AT_EMPTY_PATH). The flag does
    // not stop a caller from naming a path instead, but a stat reads no
    // contents; the rule keeps the calls to the form the libraries use.
    const scmp_arg_cmp empty_path =
        SCMP_A3(SCMP_CMP_MASKED_EQ, AT_EMPTY_PATH, static_cast<scmp_datum_t>(AT_EMPTY_PATH));
    // abort() signals its own thread; no other process can be signalled.
    const scmp_arg_cmp own_process = SCMP_A0(SCMP_CMP_EQ, static_cast<scmp_datum_t>(::getpid()), 0);
    // glibc's getrlimit() is prlimit64(0, resource, NULL, old): the process's
    // own limits, read and never set.
    const scmp_arg_cmp this_process = SCMP_A0(SCMP_CMP_EQ, 0, 0);
    const scmp_arg_cmp no_new_limit = SCMP_A2(SCMP_CMP_EQ, 0, 0);
    // fdopen() asks for the descriptor's flags.
    const scmp_arg_cmp get_flags = SCMP_A1(SCMP_CMP_EQ, F_GETFL, 0);
    // A large answer goes out in a memfd of its own, sized and sealed for
    // good before it is sent: no name in any folder, nothing but memory.
    const scmp_arg_cmp memfd_flags = SCMP_A1(SCMP_CMP_EQ, MFD_CLOEXEC | MFD_ALLOW_SEALING, 0);
    const scmp_arg_cmp add_seals = SCMP_A1(SCMP_CMP_EQ, F_ADD_SEALS, 0);
    const scmp_arg_cmp answer_seals =
        SCMP_A2(SCMP_CMP_EQ, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE, 0);
    // ftruncate with any descriptor: the files the process holds besides its
    // memfds were opened read-only by the program and cannot be resized.
    return allow(SCMP_SYS(memfd_create), {memfd_flags}) && allow(SCMP_SYS(ftruncate)) &&
           allow(SCMP_SYS(fcntl), {add_seals, answer_seals}) && allow(SCMP_SYS(mmap), {no_exec}) &&
           allow(SCMP_SYS(mprotect), {no_exec}) && allow(SCMP_SYS(newfstatat), {empty_path}) &&
           allow(SCMP_SYS(tgkill), {own_process}) &&
           allow(SCMP_SYS(prlimit64), {this_process, no_new_limit}) &&
           allow(SCMP_SYS(fcntl), {get_flags});
}

} // namespace

bool enter_decoder_sandbox(uint64_t memory_limit, std::string *why)
{
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
        return fail(why, "Unable to give up new privileges", errno);
    if (!cap(RLIMIT_CORE, 0))
        return fail(why, "Unable to turn core dumps off", errno);
    if (!address_sanitizer && !cap(RLIMIT_AS, memory_limit))
        return fail(why, "Unable to limit the decoder's memory", errno);
    if (__sanitizer_sandbox_on_notify)
        prepare_sanitizer_reports();

    scmp_filter_ctx filter = seccomp_init(SCMP_ACT_ERRNO(EPERM));
    if (!filter)
        return fail(why, "Unable to make the system call filter", ENOMEM);
    bool done = add_rules(filter, why);
    // Every thread, should a library have started one.
    int rc = done ? seccomp_attr_set(filter, SCMP_FLTATR_CTL_TSYNC, 1) : 0;
    if (rc != 0)
        done = fail(why, "Unable to filter every thread", -rc);
    if (done && (rc = seccomp_load(filter)) != 0)
        done = fail(why, "Unable to install the system call filter", -rc);
    seccomp_release(filter);
    return done;
}

} // namespace zarn
