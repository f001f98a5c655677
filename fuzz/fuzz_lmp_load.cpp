// Lump reader: the first byte picks the name, since a name containing
// "colormap.lmp" is read as a headerless lighting table; the rest is the file.
#include "fuzz_support.h"

#include "doc/animation.h"
#include "formats/quake/quake_handlers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    zarn::fuzz::setup();
    const char *name = data[0] & 1 ? "colormap.lmp" : "input.lmp";
    std::string path = zarn::fuzz::input_file(data + 1, size - 1, name);
    scoped_animation doc;
    lmp_load(path.c_str(), doc.get());
    return 0;
}
