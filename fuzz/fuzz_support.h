#pragma once
// What every fuzz target shares: DevIL set up once, a silent desktop, and the
// input handed to a reader that opens files by name. The bytes stay in memory
// (a memfd); the name the reader expects is a link to it, so the readers run
// unchanged without a file on disk being written for every input.
#include <cstddef>
#include <cstdint>
#include <string>

namespace zarn::fuzz {

// Initialises DevIL on first use.
void setup();
// Puts the input where `name` in this process's private folder leads; returns
// that path. Each call replaces the previous input, whatever its name.
std::string input_file(const uint8_t *data, size_t size, const char *name);

} // namespace zarn::fuzz
