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

bool fail(std::string *why, const char *what, int error)
{
    if (why)
        *why = std::string(what) + ": " + std::strerror(error);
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

// Calls the decoder may make with any arguments: none of them reaches
// anything outside the process but through a descriptor it already holds.
constexpr int unconditional[] = {
    SCMP_SYS(read),
    SCMP_SYS(write),
    SCMP_SYS(readv), // stdio and the sanitizers' report writers
    SCMP_SYS(writev),
    SCMP_SYS(recvmsg), // requests, with the file's descriptor beside them
    SCMP_SYS(sendmsg),
    SCMP_SYS(lseek),
    SCMP_SYS(fstat), // the sanitizers' runtime calls it directly
    SCMP_SYS(close),
    SCMP_SYS(munmap),
    SCMP_SYS(mremap), // realloc of large blocks
    SCMP_SYS(madvise), // free() and the sanitizer allocator return pages this way
    SCMP_SYS(brk),
    SCMP_SYS(futex), // locks in stdio, malloc, and the C++ runtime's statics
    SCMP_SYS(rt_sigreturn),
    SCMP_SYS(rt_sigprocmask), // abort() blocks signals before it raises SIGABRT
    SCMP_SYS(rt_sigaction),
    SCMP_SYS(sigaltstack), // the sanitizers' handlers of fatal signals run on one
    SCMP_SYS(restart_syscall), // the kernel resumes an interrupted call through it
    SCMP_SYS(exit),
    SCMP_SYS(exit_group),
    SCMP_SYS(getpid), // abort() and raise() name the process to signal
    SCMP_SYS(gettid),
    SCMP_SYS(getrlimit), // the sanitizers read their limits; reading changes nothing
    SCMP_SYS(clock_gettime), // usually the vDSO, but it falls back to the call
    SCMP_SYS(gettimeofday),
    SCMP_SYS(sched_yield), // the sanitizers' spin locks
    SCMP_SYS(getrandom), // hash seeds and std::random_device
};

bool add_rules(scmp_filter_ctx filter, std::string *why)
{
    auto allow = [&](int call, std::initializer_list<scmp_arg_cmp> conditions = {}) {
        const int rc = seccomp_rule_add_array(filter, SCMP_ACT_ALLOW, call,
                                              static_cast<unsigned>(conditions.size()),
                                              conditions.size() ? conditions.begin() : nullptr);
        if (rc != 0) {
            char *name = seccomp_syscall_resolve_num_arch(SCMP_ARCH_NATIVE, call);
            const std::string what = std::string("Unable to allow the call ") +
                                     (name ? name : std::to_string(call).c_str());
            std::free(name);
            return fail(why, what.c_str(), -rc);
        }
        return true;
    };
    for (int call : unconditional)
        if (!allow(call))
            return false;

    // No memory is ever made executable: nothing the decoder runs generates
    // code, and a reader's exploit would need exactly that.
    const scmp_arg_cmp no_exec = SCMP_A2(SCMP_CMP_MASKED_EQ, PROT_EXEC, 0);
    // glibc's fstat() is newfstatat(fd, "", buf, AT_EMPTY_PATH). The flag does
    // not stop a caller from naming a path instead, but a stat reveals no
    // contents; anything else is refused to keep the calls to the one form.
    const scmp_arg_cmp empty_path =
        SCMP_A3(SCMP_CMP_MASKED_EQ, AT_EMPTY_PATH, static_cast<scmp_datum_t>(AT_EMPTY_PATH));
    // abort() signals its own thread; no other process can be signalled.
    const scmp_arg_cmp own_process = SCMP_A0(SCMP_CMP_EQ, static_cast<scmp_datum_t>(::getpid()));
    // getrlimit() of glibc is prlimit64(0, resource, NULL, old): reading the
    // process's own limits, never setting them.
    const scmp_arg_cmp this_process = SCMP_A0(SCMP_CMP_EQ, 0);
    const scmp_arg_cmp no_new_limit = SCMP_A2(SCMP_CMP_EQ, 0);
    return allow(SCMP_SYS(mmap), {no_exec}) && allow(SCMP_SYS(mprotect), {no_exec}) &&
           allow(SCMP_SYS(newfstatat), {empty_path}) && allow(SCMP_SYS(tgkill), {own_process}) &&
           allow(SCMP_SYS(prlimit64), {this_process, no_new_limit}) &&
           // fdopen() asks a descriptor's flags; nothing here duplicates one.
           allow(SCMP_SYS(fcntl), {SCMP_A1(SCMP_CMP_EQ, F_GETFL)}) &&
           allow(SCMP_SYS(fcntl), {SCMP_A1(SCMP_CMP_EQ, F_GETFD)});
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

    scmp_filter_ctx filter = seccomp_init(SCMP_ACT_ERRNO(EPERM));
    if (!filter)
        return fail(why, "Unable to make the system call filter", ENOMEM);
    bool done = add_rules(filter, why);
    if (done) {
        const int rc = seccomp_load(filter);
        if (rc != 0)
            done = fail(why, "Unable to install the system call filter", -rc);
    }
    seccomp_release(filter);
    return done;
}

} // namespace zarn
