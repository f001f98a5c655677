// Paletted PNG reader on the input's bytes, as the decoder process runs it;
// the palette reader takes the same bytes.
#include "fuzz_support.h"

#include "doc/animation.h"
#include "formats/generic/png_indexed.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    zarn::fuzz::setup();
    scoped_animation doc;
    png_indexed_read(data, size, doc.get());
    rgba_palette palette[256];
    png_palette_read(data, size, palette);
    return 0;
}
