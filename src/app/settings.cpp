#include "app/settings.h"

#include "formats/byte_io.h"
#include "formats/replacing_file.h"
#include "formats/text_line.h"

#include <strings.h>

#include <algorithm>

namespace zarn {
namespace {

// The section a "[name]" line opens, if it is one.
std::optional<std::string_view> section_of(std::string_view line)
{
    line = trimmed(line);
    if (line.size() < 2 || line.front() != '[')
        return std::nullopt;
    const size_t end = line.find(']');
    if (end == std::string_view::npos)
        return std::nullopt;
    return trimmed(line.substr(1, end - 1));
}

// The key of a "key=value" line (comments and other lines have none).
std::optional<std::string_view> key_of(std::string_view line, std::string_view *value = nullptr)
{
    const std::string_view t = trimmed(line);
    if (t.empty() || t.front() == ';' || t.front() == '#' || t.front() == '[')
        return std::nullopt;
    const size_t equals = t.find('=');
    if (equals == std::string_view::npos)
        return std::nullopt;
    if (value)
        *value = trimmed(t.substr(equals + 1));
    return trimmed(t.substr(0, equals));
}

constexpr const char *colour_keys[16] = {
    "Color1", "Color2",  "Color3",  "Color4",  "Color5",  "Color6",  "Color7",  "Color8",
    "Color9", "Color10", "Color11", "Color12", "Color13", "Color14", "Color15", "Color16"};

int32_t read_key(const ini_text &ini, const char *key, int32_t fallback)
{
    std::optional<std::string> text = ini.value(settings_section, key);
    return text ? leading_digits_value(*text) : fallback;
}

} // namespace

ini_text::ini_text(std::string_view text)
{
    while (!text.empty()) {
        const size_t end = text.find('\n');
        lines_.emplace_back(text.substr(0, end));
        if (!lines_.back().empty() && lines_.back().back() == '\r')
            lines_.back().pop_back();
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    }
}

std::optional<std::string> ini_text::value(std::string_view section, std::string_view key) const
{
    bool inside = false;
    for (const std::string &line : lines_) {
        if (auto opened = section_of(line)) {
            inside = same_name(*opened, section);
            continue;
        }
        std::string_view value;
        if (inside)
            if (auto name = key_of(line, &value); name && same_name(*name, key))
                return std::string(value);
    }
    return std::nullopt;
}

void ini_text::set(std::string_view section, std::string_view key, std::string_view value)
{
    const std::string line = std::string(key) + "=" + std::string(value);
    bool inside = false;
    std::optional<size_t> section_end; // after the last line of the section
    for (size_t i = 0; i < lines_.size(); ++i) {
        if (auto opened = section_of(lines_[i])) {
            inside = same_name(*opened, section);
            if (inside)
                section_end = i + 1;
            continue;
        }
        if (!inside)
            continue;
        if (auto name = key_of(lines_[i]); name && same_name(*name, key)) {
            lines_[i] = line;
            return;
        }
        // Blank lines at a section's end belong before the next section.
        if (!trimmed(lines_[i]).empty())
            section_end = i + 1;
    }
    if (!section_end) {
        if (!lines_.empty() && !trimmed(lines_.back()).empty())
            lines_.emplace_back();
        std::string header(1, '[');
        header += section;
        lines_.push_back(header + ']');
        section_end = lines_.size();
    }
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(*section_end), line);
}

std::string ini_text::text() const
{
    std::string out;
    for (const std::string &line : lines_)
        out += line + "\n";
    return out;
}

int32_t leading_digits_value(std::string_view value)
{
    int64_t number = 0;
    for (char c : value) {
        if (c < '0' || c > '9')
            break;
        number = std::min<int64_t>(number * 10 + (c - '0'), INT32_MAX);
    }
    return static_cast<int32_t>(number);
}

settings settings_from(const ini_text &ini)
{
    settings s;
    s.toolbar = read_key(ini, "Toolbar", s.toolbar);
    s.statusbar = read_key(ini, "Statusbar", s.statusbar);
    s.gif_hack = read_key(ini, "GifHack", s.gif_hack);
    s.jpeg_quality = read_key(ini, "JpegQuality", s.jpeg_quality);
    s.rle_compress = read_key(ini, "RleCompress", s.rle_compress);
    s.palette_global = read_key(ini, "PaletteGlobal", s.palette_global);
    s.palette_maintain_index = read_key(ini, "PaletteMaintainIndex", s.palette_maintain_index);
    for (size_t i = 0; i < s.custom_colours.size(); ++i)
        s.custom_colours[i] = read_key(ini, colour_keys[i], s.custom_colours[i]);
    s.clear_colour = read_key(ini, "ClearColor", s.clear_colour);
    s.transparency_grid = read_key(ini, "TransparencyGrid", s.transparency_grid);
    s.pixel_grid = read_key(ini, "PixelGrid", s.pixel_grid);
    s.fit_on_open = read_key(ini, "FitOnOpen", s.fit_on_open);
    s.onion_skin = read_key(ini, "OnionSkin", s.onion_skin);
    s.frames_panel = read_key(ini, "FramesPanel", s.frames_panel);
    s.browser_panel = read_key(ini, "BrowserPanel", s.browser_panel);
    s.undo_levels = read_key(ini, "UndoLevels", s.undo_levels);
    s.undo_memory_mb = read_key(ini, "UndoMemoryMB", s.undo_memory_mb);
    s.palette_panel = read_key(ini, "PalettePanel", s.frames_panel);
    s.game_palette = ini.value(settings_section, "GamePalette").value_or("");
    s.game_folder = ini.value(settings_section, "GameFolder").value_or("");
    s.last_document_folder = ini.value(settings_section, "LastDocumentFolder").value_or("");
    s.last_palette_folder = ini.value(settings_section, "LastPaletteFolder").value_or("");
    s.last_export_folder = ini.value(settings_section, "LastExportFolder").value_or("");
    return s;
}

void settings_into(const settings &s, ini_text &ini)
{
    auto put = [&ini](const char *key, int32_t value) {
        ini.set(settings_section, key, std::to_string(value));
    };
    put("Toolbar", s.toolbar);
    put("Statusbar", s.statusbar);
    put("GifHack", s.gif_hack);
    put("JpegQuality", s.jpeg_quality);
    put("RleCompress", s.rle_compress);
    put("PaletteGlobal", s.palette_global);
    put("PaletteMaintainIndex", s.palette_maintain_index);
    for (size_t i = 0; i < s.custom_colours.size(); ++i)
        put(colour_keys[i], s.custom_colours[i]);
    put("ClearColor", s.clear_colour);
    put("TransparencyGrid", s.transparency_grid);
    put("PixelGrid", s.pixel_grid);
    put("FitOnOpen", s.fit_on_open);
    put("OnionSkin", s.onion_skin);
    put("FramesPanel", s.frames_panel);
    put("BrowserPanel", s.browser_panel);
    put("UndoLevels", s.undo_levels);
    put("UndoMemoryMB", s.undo_memory_mb);
    put("PalettePanel", s.palette_panel);
    // A user who never chose a palette gets no empty key; nor one who never
    // used a dialog of a kind.
    auto put_text = [&ini](const char *key, const std::string &value) {
        if (!value.empty() || ini.value(settings_section, key))
            ini.set(settings_section, key, value);
    };
    put_text("GamePalette", s.game_palette);
    put_text("GameFolder", s.game_folder);
    put_text("LastDocumentFolder", s.last_document_folder);
    put_text("LastPaletteFolder", s.last_palette_folder);
    put_text("LastExportFolder", s.last_export_folder);
}

settings load_settings_file(const std::string &path, ini_text &kept)
{
    std::vector<uint8_t> bytes;
    // A settings file is a few hundred bytes; one of megabytes is not one.
    if (read_whole_file(path, bytes) && bytes.size() <= (size_t{1} << 20))
        kept =
            ini_text(std::string_view(reinterpret_cast<const char *>(bytes.data()), bytes.size()));
    else
        kept = ini_text();
    return settings_from(kept);
}

bool save_settings_file(const std::string &path, const settings &values, ini_text kept)
{
    settings_into(values, kept);
    const std::string text = kept.text();
    return write_file_replacing(path, text.data(), text.size());
}

} // namespace zarn
