#pragma once
// What every fuzz target shares: DevIL set up once, a silent desktop, and the
// input handed to a reader as a real file under the name the reader expects.
#include <cstddef>
#include <cstdint>
#include <string>

namespace zarn::fuzz {

// Initialises DevIL on first use.
void setup();
// Writes the input to `name` in this process's private folder; returns the path.
std::string input_file(const uint8_t *data, size_t size, const char *name);

} // namespace zarn::fuzz
