// Mip texture reader: any bytes, any length.
#include "fuzz_support.h"

#include "doc/animation.h"
#include "formats/quake/quake_handlers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    zarn::fuzz::setup();
    std::string path = zarn::fuzz::input_file(data, size, "input.mip");
    scoped_animation doc;
    mip_load(path.c_str(), doc.get());
    return 0;
}
