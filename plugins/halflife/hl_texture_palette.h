/*
 * A mip texture's levels in its one palette. The engine and the map
 * compilers read 256 colours behind every texture, whatever its pixels use,
 * and draw index 255 of a texture whose name begins with '{' as a hole.
 */
#ifndef HL_TEXTURE_PALETTE_H
#define HL_TEXTURE_PALETTE_H

#include <zarn/plugin.h>

/* The group's four levels as indices of one palette of 256 colours, which
 * goes into `palette`. Levels that are the full size halved are kept, else
 * they are rebuilt from it first. A texture of its own palette (read from a
 * file, an 8-bit picture) keeps it, filled up with black; a true-colour one
 * gets its colours exactly when it has at most 256, else the host's
 * quantiser's. A '{' texture's transparent pixels take index 255, holding
 * their colour; one with none takes pure blue as its key, as Half-Life's
 * tools do. 0 when the group cannot be a texture. */
int hl_texture_levels(const zarn_host_api *host, anim_group *group, const char *name,
                      rgba_palette *palette);

#endif
