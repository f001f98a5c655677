#pragma once
// PK3 files are zip files, read through libzip.
#include "formats/archive/archive.h"

#include <memory>
#include <string>

namespace zarn {

// Takes the descriptor of an open regular file (closed on failure too);
// null with `why` when it is no zip file libzip can read.
std::unique_ptr<archive> open_zip(int fd, std::string &why);

} // namespace zarn
