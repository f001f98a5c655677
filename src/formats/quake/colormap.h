#pragma once
// Quake's lighting table (colormap.lmp): for each of 64 light levels, the
// palette entry that shows each of the 256 entries at that level.
#include <zarn/plugin.h>

#include <cstdint>
#include <string>
#include <vector>

inline constexpr int colormap_levels = 64;
inline constexpr int default_fullbrights = 32;
inline constexpr float default_light_range = 2.0f;

// 0..256 entries at the palette's end stay unlit.
bool valid_fullbright_count(int count);
inline constexpr const char *invalid_fullbrights_text = "Invalid number of fullbrights, must be 0 - 256";

// The 16385 bytes of the table: 64 rows of 256 indices, brightest first, then
// the fullbright count's low byte. `palette` has 256 entries.
std::vector<uint8_t> build_colormap(const rgba_palette *palette, int fullbright_count, float light_range);
// Builds and writes the table; false (after a message) when the file cannot be written.
bool write_colormap(const std::string &file_name, const rgba_palette *palette, int fullbright_count,
                    float light_range);
