#pragma once
#include <string>

namespace zarn {

// The folder of the running executable (/proc/self/exe up to its last "/"),
// without a trailing "/"; empty when it cannot be found.
std::string program_directory();

} // namespace zarn
