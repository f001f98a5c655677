#include "formats/quake/quake_handlers.h"

// The Quake texture formats are not read or written yet: each handler
// declines, so the dispatch goes on to the generic importer and exporter.
int wad_load(const char *, animation *) { return 0; }
int wad_save(const char *, animation *) { return 0; }
int lmp_load(const char *, animation *) { return 0; }
int lmp_save(const char *, animation *) { return 0; }
int mip_load(const char *, animation *) { return 0; }
int mip_save(const char *, animation *) { return 0; }
int palette_lmp_load(const char *, rgba_palette *) { return 0; }
int palette_lmp_save(const char *, const rgba_palette *, int) { return 0; }
