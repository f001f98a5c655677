// The PAK reader: any bytes as an archive, every entry it lists read back.
#include "fuzz_support.h"

#include "formats/archive/pak_archive.h"

#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    zarn::fuzz::setup();
    std::string why;
    std::unique_ptr<zarn::archive> pak = zarn::open_pak(zarn::memory_source_of(data, size), why);
    if (!pak)
        return 0;
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < pak->entries().size(); ++i)
        pak->read(i, bytes, why);
    pak->find("gfx/palette.lmp");
    return 0;
}
