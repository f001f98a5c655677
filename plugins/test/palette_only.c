/* A valid plug-in without file types whose one handler loads palettes: it
 * must still be asked first by every palette load. Each call is recorded in
 * exported variables the tests read through the loaded module. */
#define ZARN_PLUGIN 1
#include <zarn/plugin.h>

#include <string.h>

ZARN_PLUGIN_EXPORT int palette_only_calls;
ZARN_PLUGIN_EXPORT char palette_only_last_name[ZARN_NAME_SIZE];

static int load_palette(const char *file_name, rgba_palette *palette)
{
    ++palette_only_calls;
    strncpy(palette_only_last_name, file_name, sizeof palette_only_last_name - 1);
    palette[0].red = 12;
    palette[0].green = 34;
    palette[0].blue = 56;
    palette[0].alpha = 255;
    return 1;
}

ZARN_PLUGIN_EXPORT const zarn_plugin_info zarn_info = {0, ZARN_VERSION_STAMP, 0, {{0, 0}}};
ZARN_PLUGIN_EXPORT const zarn_handlers zarn_api = {0, 0, load_palette, 0};
