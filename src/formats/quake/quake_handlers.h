#pragma once
// Handlers of the Quake texture and palette formats (WAD2, lumps, mip
// textures, palette.lmp).
#include <zarn/plugin.h>

int wad_load(const char *file_name, animation *doc);
int wad_save(const char *file_name, animation *doc);
int lmp_load(const char *file_name, animation *doc);
int lmp_save(const char *file_name, animation *doc);
int mip_load(const char *file_name, animation *doc);
int mip_save(const char *file_name, animation *doc);
int palette_lmp_load(const char *file_name, rgba_palette *palette);
int palette_lmp_save(const char *file_name, const rgba_palette *entries, int count);
