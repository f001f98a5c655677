// Paletted PNG reader over the whole input as the file; the palette reader
// takes the same bytes.
#include "fuzz_support.h"

#include "doc/animation.h"
#include "formats/generic/png_indexed.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    zarn::fuzz::setup();
    std::string path = zarn::fuzz::input_file(data, size, "input.png");
    scoped_animation doc;
    png_indexed_load(path.c_str(), doc.get());
    rgba_palette palette[256];
    png_palette_load(path.c_str(), palette);
    return 0;
}
