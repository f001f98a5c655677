/*
 * Half-Life's texture archives (WAD3) and sprites, read and written through
 * the SDK alone. The host asks this plug-in before its own readers for every
 * file, so each reader takes only what is unmistakably Half-Life's and leaves
 * every Quake file (WAD2, Quake sprites of any version) to the program.
 */
#define ZARN_PLUGIN 1
#include <zarn/plugin.h>

#include "hl_formats.h"
#include "hl_io.h"

static int halflife_load(const char *file_name, animation *doc)
{
    uint8_t head[64];
    long got = file_name && doc ? hl_read_head(file_name, head, sizeof head) : -1;
    if (got <= 0)
        return 0;
    if (hl_wad3_magic(head, (size_t)got))
        return hl_wad3_load(file_name, doc);
    if (hl_sprite_header(head, (size_t)got))
        return hl_sprite_load(file_name, doc);
    return 0;
}

static int halflife_save(const char *file_name, animation *doc)
{
    if (!file_name || !doc)
        return 0;
    if (hl_wad3_wanted(file_name, doc))
        return hl_wad3_save(file_name, doc);
    if (hl_sprite_wanted(file_name, doc))
        return hl_sprite_save(file_name, doc);
    return 0;
}

ZARN_PLUGIN_EXPORT const zarn_plugin_info zarn_info = {0,
                                                       ZARN_VERSION_STAMP,
                                                       0,
                                                       {{"*.wad", "Half-Life WAD3 (*.wad)"},
                                                        {"*.wad3", "Half-Life WAD3 (*.wad3)"},
                                                        {"*.spr", "Half-Life Sprite (*.spr)"},
                                                        {NULL, NULL}}};

ZARN_PLUGIN_EXPORT const zarn_handlers zarn_api = {halflife_load, halflife_save, NULL, NULL};
