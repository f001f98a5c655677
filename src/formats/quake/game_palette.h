#pragma once
// The game's palette (palette.lmp of the user's game), process-wide: every
// Quake reader colours its indices with it and every writer maps to it.
#include <zarn/plugin.h>

rgba_palette *game_palette(); // 256 entries
