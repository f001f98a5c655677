#pragma once
// Handlers of the Quake sprite formats (.spr versions 1 and 2, .spr32).
#include <zarn/plugin.h>

int spr_load(const char *file_name, animation *doc);
int spr_save(const char *file_name, animation *doc);
int spr32_load(const char *file_name, animation *doc);
int spr32_save(const char *file_name, animation *doc);
