// Reader of the bitmaps with the larger info headers, through the file as the
// generic loader calls it, so the head read before the whole file is covered.
#include "fuzz_support.h"

#include "doc/animation.h"
#include "formats/generic/bmp_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    zarn::fuzz::setup();
    std::string path = zarn::fuzz::input_file(data, size, "input.bmp");
    scoped_animation doc;
    bmp_modern_load(path.c_str(), doc.get());
    return 0;
}
