// The Half-Life plug-in's reader of sprites: any bytes, any length. Its
// load handler sees every file the program opens; the input is fed under
// the name the format has.
#include "fuzz_support.h"
#include "plugin_handlers.h"

#include "doc/animation.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    zarn::fuzz::setup();
    zarn::fuzz::plugin_handlers("halflife.so");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string path = zarn::fuzz::input_file(data, size, "input.spr");
    scoped_animation doc;
    zarn::fuzz::plugin_handlers("halflife.so").load(path.c_str(), doc.get());
    return 0;
}
