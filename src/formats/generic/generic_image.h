#pragma once
// Documents through DevIL's own readers and writers: every format the table
// does not handle with a reader of its own, and the dispatch's last resort.
#include <zarn/plugin.h>

#include <cstddef>
#include <cstdint>

// Settings of the generic importer, set by the shell from zarn.ini.
struct generic_options {
    int gif_hack = 1; // "GifHack": fill transparent pixels of multi-image paletted files
    // The decoder process: how long a read of an ordinary picture may take
    // (it grows with the file's size) and how much memory the process may use.
    int decoder_seconds = 5;
    uint64_t decoder_memory = uint64_t{4} << 30;
    // How often a long read says how far it has come, in milliseconds.
    int decoder_progress_ms = 100;
};
generic_options &generic_settings();

// Told, while DevIL reads a picture from memory, how far into it the reader
// has come (the furthest byte it asked for) and the picture's size. The
// decoder process sets one to report a long read's progress; none is set
// elsewhere. Called on the reading thread, often: it must be cheap.
using read_progress_fn = void (*)(size_t done, size_t total);
void set_read_progress(read_progress_fn report);

// The handler of the format table: the file is read in the decoder process
// (decoder_client.h), so a reader that crashes or hangs on a damaged file
// costs that process, not the program.
int generic_load(const char *file_name, animation *doc);
int generic_save(const char *file_name, animation *doc);

// What the decoder process does with a file, here in this process: Zarn's
// own readers first (paletted PNG, BMP v4/v5), then DevIL's. `file_name`
// picks DevIL's reader by its extension, as ilLoadImage would.
int generic_decode(const char *file_name, animation *doc);
int generic_decode_memory(const uint8_t *data, size_t size, const char *file_name, animation *doc);
// Loads a file's bytes into the bound DevIL image with the reader the name's
// extension picks (or, for an extension DevIL does not know, the content).
bool devil_load_memory(const uint8_t *data, size_t size, const char *file_name);

// Each pixel of `current` equal to its palette's transparent index takes the
// index of `previous` at the same position.
void gif_fill_transparent(uint32_t previous, uint32_t current, int pixel_count);
// First palette entry of the bound image whose alpha is 0, or -1.
int find_transparent_index();
