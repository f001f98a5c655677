#include "formats/quake/game_palette.h"

rgba_palette *game_palette()
{
    static rgba_palette entries[256];
    return entries;
}
