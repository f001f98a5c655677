// The manifest reader of `zarn-cli build`: a zarn.json is outside input that
// people edit by hand.
#include "fuzz_support.h"

#include "cli/manifest.h"
#include "doc/animation.h"

#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    zarn::fuzz::setup();
    scoped_animation doc;
    std::vector<zarn::manifest_group> groups;
    std::string error;
    zarn::read_manifest(std::string(reinterpret_cast<const char *>(data), size), doc.get(), groups,
                        error);
    return 0;
}
