// palette.lmp reader: any bytes, any length.
#include "fuzz_support.h"

#include "formats/quake/palette.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    zarn::fuzz::setup();
    std::string path = zarn::fuzz::input_file(data, size, "palette.lmp");
    rgba_palette palette[256];
    palette_lmp_load(path.c_str(), palette);
    return 0;
}
