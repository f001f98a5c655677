// zarn-thumbnailer's readers and its sheet: any bytes, under any of the
// names that pick a reader (the first byte chooses), at a size the second
// byte gives.
#include "thumbnailer/palette_setting.h"
#include "thumbnailer/quake_pictures.h"
#include "thumbnailer/sheet.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const char *const names[] = {"x.spr",       "x.wad",        "x.lmp",
                                        "palette.lmp", "colormap.lmp", "x.mip"};
    if (size < 2)
        return 0;
    const std::string name = names[data[0] % (sizeof names / sizeof names[0])];
    const int side = 1 + data[1];
    std::vector<uint8_t> bytes(data + 2, data + size);
    static const zarn::thumb::palette_256 palette = zarn::thumb::builtin_palette();
    zarn::thumb::file_pictures pictures;
    std::string reason;
    if (zarn::thumb::read_pictures(bytes, name, palette, pictures, reason))
        zarn::thumb::render_thumbnail(pictures, side);
    return 0;
}
