#pragma once
// The editor's settings: section "ZARN" of zarn.ini (where: settings_location).
// The file is the user's too: it is read whole and written back whole, every
// other section, key and comment line kept as it was.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zarn {

// INI text as lines, so a rewrite changes only the values it sets. Section
// and key names match without regard to case, as INI readers do.
class ini_text {
  public:
    explicit ini_text(std::string_view text = {});
    std::optional<std::string> value(std::string_view section, std::string_view key) const;
    // Replaces the key's value where it stands, or adds the key at the end of
    // its section (the section at the end of the file if there is none).
    void set(std::string_view section, std::string_view key, std::string_view value);
    std::string text() const;

  private:
    std::vector<std::string> lines_;
};

// A value's leading decimal digits as a number, saturated at INT32_MAX
// (digits beyond it do not wrap back into range); 0 when it does not start
// with a digit.
int32_t leading_digits_value(std::string_view value);

struct settings {
    int32_t toolbar = 1;
    int32_t statusbar = 1;
    int32_t gif_hack = 1;
    int32_t jpeg_quality = 99;
    int32_t rle_compress = 0;
    int32_t palette_global = 1;
    int32_t palette_maintain_index = 0;
    std::array<int32_t, 16> custom_colours{
        0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF,
        0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF}; // 0x00BBGGRR
    int32_t clear_colour = 0xFF00FF;                                           // 0x00BBGGRR
    // The view's checkerboard under transparent pixels and its pixel grid.
    int32_t transparency_grid = 1;
    int32_t pixel_grid = 1;
    // An opened file shows at the zoom that fits it in the view; 0: at 100 %.
    int32_t fit_on_open = 1;
    // The previous and next frames drawn faintly under the current one.
    int32_t onion_skin = 0;
    // The frame strip and, for a document of several groups, the texture
    // browser, docked beside the preview.
    int32_t frames_panel = 1;
    int32_t browser_panel = 1;
    // The undo history: at most this many steps, within this many MiB (the
    // oldest go first; the newest step always stays).
    int32_t undo_levels = 100;
    int32_t undo_memory_mb = 512;
    // The palette panel the painting colours are picked in. A zarn.ini
    // without the key gives it FramesPanel's value, so a file written to
    // switch the panels off (as scripts that drive the editor do) keeps it
    // off too.
    int32_t palette_panel = 1;
    // The game palette file File ▸ Game Palette chose; empty: none chosen.
    std::string game_palette;
    // The game (a folder holding id1) or mod folder File ▸ Game Folder chose,
    // whose gfx/palette.lmp is the game palette when no file was chosen.
    std::string game_folder;
    // Where the file dialogs of each kind last ended, so each starts there
    // again: documents (open, save, import), palettes, exported frames.
    // Empty: no dialog of that kind has been used.
    std::string last_document_folder;
    std::string last_palette_folder;
    std::string last_export_folder;
};

inline constexpr const char *settings_section = "ZARN";

// The settings in `ini`: the default for every key it lacks.
settings settings_from(const ini_text &ini);
// Writes all 33 numeric keys into `ini`, in their order, then GamePalette
// and GameFolder, each when one was chosen or the file already has the key.
void settings_into(const settings &values, ini_text &ini);

// zarn.ini read from `path` (all defaults when it is missing or unreadable),
// and written back there through a temporary file, so a failed write leaves
// the old file; false when it could not be written.
settings load_settings_file(const std::string &path, ini_text &kept);
bool save_settings_file(const std::string &path, const settings &values, ini_text kept);

} // namespace zarn
