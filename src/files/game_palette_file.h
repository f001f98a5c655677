#pragma once
// Filling the game palette from the user's file at start-up.

// Reads `file_name` through the palette dispatch into game_palette() and
// gives it the game's rule, whatever kind of file it came from: entries 0-254
// opaque, entry 255 the transparent colour. False, and the palette all black,
// when nothing could read the file (the dispatch has said why).
bool load_game_palette(const char *file_name);
