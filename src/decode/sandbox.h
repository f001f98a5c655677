#pragma once
// The limits zarn-decode puts on itself before it reads the first byte of a
// file: whatever a damaged file makes a reader do, it can only compute,
// allocate, and talk over the descriptors the process already holds.
#include <cstdint>
#include <string>

namespace zarn {

// Limits the calling process to what a decoder needs, for good: no new
// privileges (PR_SET_NO_NEW_PRIVS) and a seccomp allow-list. Every other
// system call fails with EPERM rather than killing the process, so a library
// that tries to open a locale file just gets an error. Also sets RLIMIT_CORE
// to 0 (a crashing decoder leaves no core dump) and, unless built with
// AddressSanitizer (whose shadow memory needs terabytes of address space),
// RLIMIT_AS to `memory_limit` bytes. Every thread of the process is bound.
// False, with `why`, when the limits could not be installed; the decoder must
// then refuse to run.
bool enter_decoder_sandbox(uint64_t memory_limit, std::string *why);

} // namespace zarn
