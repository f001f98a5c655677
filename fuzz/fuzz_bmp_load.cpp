// Reader of the bitmaps with the larger info headers, on the input's bytes
// as the decoder process runs it.
#include "fuzz_support.h"

#include "doc/animation.h"
#include "formats/generic/bmp_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    zarn::fuzz::setup();
    scoped_animation doc;
    bmp_modern_read(data, size, doc.get());
    return 0;
}
