#pragma once
// Handlers of the Quake texture and palette formats (WAD2, lumps, mip
// textures, palette.lmp).
#include "formats/quake/mip_lump.h"
#include "formats/quake/palette.h"
#include "formats/quake/wad.h"

#include <zarn/plugin.h>

int wad_load(const char *file_name, animation *doc);
int wad_save(const char *file_name, animation *doc);
int lmp_load(const char *file_name, animation *doc);
int lmp_save(const char *file_name, animation *doc);
int mip_load(const char *file_name, animation *doc);
int mip_save(const char *file_name, animation *doc);
