// Darkplaces sprite32 reader: any bytes, any length.
#include "fuzz_support.h"

#include "doc/animation.h"
#include "formats/sprite/sprite_handlers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    zarn::fuzz::setup();
    std::string path = zarn::fuzz::input_file(data, size, "input.spr32");
    scoped_animation doc;
    spr32_load(path.c_str(), doc.get());
    return 0;
}
