#pragma once
// The program's side of the decoder process. DevIL's readers (and libpng's)
// crash and hang on damaged files; they run in zarn-decode, a small process
// beside the executable, started on first use and reused for every later
// read. A read that crashes it, runs past its time or its memory costs that
// process: the load fails with a message and the next read starts a new one.
#include <zarn/plugin.h>

#include <cstdint>

namespace zarn {

// zarn-decode is found beside the running executable.

// Reads `file_name` in the decoder into the empty `doc`; 1 read, 0 failed
// (the reason noted for the dispatch's report, handler_failure.h).
int decoded_load(const char *file_name, animation *doc);
// The palette of a paletted picture; its count, or 0.
int decoded_palette_load(const char *file_name, rgba_palette *palette);

// Ends the decoder process, if one runs, and waits for it (at exit, and for
// tests that count processes).
void stop_decoder();
// The decoder's process id, or 0 when none runs.
int decoder_pid();
// How many decoders this process has started so far.
int decoder_starts();

} // namespace zarn
