#include "formats/sprite/sprite_handlers.h"

// Sprites are not read or written yet: each handler declines, so the dispatch
// goes on to the generic importer and exporter.
int spr_load(const char *, animation *) { return 0; }
int spr_save(const char *, animation *) { return 0; }
int spr32_load(const char *, animation *) { return 0; }
int spr32_save(const char *, animation *) { return 0; }
