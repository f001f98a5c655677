#pragma once
// Batch work in one process: a document taken apart into pictures and a
// manifest, put back together from them, and folders of pictures packed into
// one WAD or sprite.
#include <optional>
#include <string>
#include <vector>

namespace zarn {

struct batch_options {
    std::string format = "png";     // extract: the pictures' extension
    std::optional<double> duration; // pack .spr: one group, each frame this long
    bool fullbrights = false;       // pack .wad: true-colour pictures may use 224..254
    bool force = false;             // extract: files already in the folder are replaced
    bool halflife = false;          // pack .wad: a Half-Life WAD3, as for .wad3
    bool progress = false;          // a progress line on stderr, updated in place
    unsigned threads = 0;           // extract: threads writing pictures; 0: as suits the machine
};

// Each returns the process's exit code: 0 when every file went through, 1
// when any failed (each named with its reason on the desktop).
int run_extract(const std::string &in, const std::string &dir, const batch_options &options);
int run_build(const std::string &dir, const std::string &out, const batch_options &options);
int run_pack(const std::string &out, const std::vector<std::string> &inputs,
             const batch_options &options);

} // namespace zarn
