/*
 * Packs picture files into one texture archive or one sprite. The operands are expanded to a flat
 * list of paths, each picture is loaded in turn and copied into a single document, and that
 * document is saved at the end only if no failure was recorded. An archive gets one group per
 * picture, a sprite one group for all frames. Where the game palette is needed and a picture is
 * not in it yet, its pixels are queued and matched after the loop, so both matches must come
 * before the save. Size and palette queries go to the image bound last, so a bind has to precede
 * them.
 */
#include "cli/batch_commands.h"

#include "cli/batch_support.h"
#include "cli/file_names.h"
#include "cli/manifest.h"
#include "desktop/system_error.h"
#include "doc/animation.h"
#include "doc/frame_image.h"
#include "doc/prop_list.h"
#include "files/dispatch.h"
#include "formats/file_stem.h"
#include "formats/quake/game_palette.h"
#include "formats/quake/mip_lump.h"
#include "formats/quake/palette.h"
#include "formats/quake/wad.h"
#include "imaging/host_api.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>

namespace zarn {
namespace {

// Whether the game palette is the one a frame's indices already refer to,
// so that they can be kept as they are.
bool uses_game_palette()
{
    // The count is tested so that the loop below stays inside the palette, and the conversion
    // makes its entries readable as rgba_palette. The conversion acts on the bound image itself,
    // even when the answer turns out to be no.
    if (api().get_format() != ZARN_PIXEL_INDEX || api().get_palette_count() < 256 ||
        !api().convert_palette(ZARN_PIXEL_RGBA))
        return false;
    const auto *own = reinterpret_cast<const rgba_palette *>(api().get_palette());
    const rgba_palette *game = game_palette();
    if (!own)
        return false;
    // Alpha is left out of the comparison. One differing entry is enough for a no, even if no
    // pixel uses it.
    for (int i = 0; i < 256; ++i)
        if (own[i].red != game[i].red || own[i].green != game[i].green ||
            own[i].blue != game[i].blue)
            return false;
    return true;
}

// The extensions some reader takes, from the format table and the plug-ins.
std::vector<std::string> readable_extensions()
{
    std::vector<std::string> found;
    char *filter = format_filter(FORMAT_LOAD);
    // Without a filter the list is empty: folders then yield nothing, while files named directly
    // are still taken.
    if (!filter)
        return found;
    // "Supported", then its combined list: patterns like "*.png;*.bmp".
    const char *combined = filter + std::strlen(filter) + 1;
    // Copied before the free, since `combined` points into the filter's own memory.
    std::string list = combined;
    std::free(filter);
    size_t at = 0;
    // For "*.png;*.bmp" the first round finds ";" at 5, takes "*.png" and goes on at 6; the second
    // finds none, takes the rest and sets `at` to 11, the list's size, which ends the loop.
    while (at < list.size()) {
        size_t end = list.find(';', at);
        std::string pattern =
            list.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (pattern.size() > 2 && pattern[0] == '*' && pattern[1] == '.')
            found.push_back(extension_of(pattern));
        at = end == std::string::npos ? list.size() : end + 1;
    }
    return found;
}

// Every picture an operand names: a file as it is, a folder's pictures in
// name order (not its manifest, not hidden files).
bool collect_pictures(batch &work, const std::vector<std::string> &inputs,
                      std::vector<std::string> &files)
{
    // Only what is found inside a folder is held to these extensions; a file named as an operand
    // is passed on whatever it is called.
    std::vector<std::string> extensions = readable_extensions();
    bool fine = true;
    for (const std::string &input : inputs) {
        struct stat info;
        if (::stat(input.c_str(), &info) != 0) {
            // A bad operand is recorded and the rest are still gone through, so one run can report
            // several.
            work.fail(input, system_error_text(errno));
            fine = false;
            continue;
        }
        if (!S_ISDIR(info.st_mode)) {
            files.push_back(input);
            continue;
        }
        DIR *folder = ::opendir(input.c_str());
        if (!folder) {
            work.fail(input, system_error_text(errno));
            fine = false;
            continue;
        }
        std::vector<std::string> names;
        while (dirent *e = ::readdir(folder)) {
            std::string name = e->d_name;
            if (name.empty() || name[0] == '.' || name == manifest_name)
                continue;
            std::string path = input + "/" + name;
            // stat follows links, so a link to a regular file counts; a subfolder is skipped, not
            // descended into.
            if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
                continue;
            std::string ext = extension_of(name);
            if (std::find(extensions.begin(), extensions.end(), ext) != extensions.end())
                names.push_back(path);
        }
        ::closedir(folder);
        // readdir gives no order to rely on. Sorting is by character, so "10.png" comes before
        // "2.png", and it is done per folder, which keeps the operands in the order given.
        std::sort(names.begin(), names.end());
        files.insert(files.end(), names.begin(), names.end());
    }
    return fine;
}

constexpr size_t texture_name_limit = 15; // 16 bytes with the game's terminator
constexpr int first_fullbright = 224, last_fullbright = 254;

bool wants_fullbrights(const std::string &file)
{
    std::string name = texture_name_of_file(file);
    return name.size() >= 4 && name.compare(name.size() - 4, 4, "_fbr") == 0;
}

colour_rule wad_rule(bool fullbrights)
{
    bool allowed[256];
    // Without fullbrights, 224 to 254 are barred, which leaves 0 to 223 and 255: 225 colours to
    // match against.
    for (int i = 0; i < 256; ++i)
        allowed[i] = fullbrights || i < first_fullbright || i > last_fullbright;
    return colour_rule(game_palette(), 256, allowed);
}

// One picture into a texture group: kept indices where it is already in the
// game palette, else four levels scaled in true colour and matched exactly.
void add_texture(anim_group *group, uint32_t source, bool see_through,
                 std::vector<pending_match> &pending)
{
    group_set_frame_count(group, 1);
    copy_into(group->frames[0], source);
    prop_set(&group->props, prop_names::entry_type, wad_entry_miptex, PROP_WAD_TYPE);
    api().bind_image(group->frames[0].image);
    if (uses_game_palette())
        return; // the writer makes its levels and keeps these indices
    group_make_mip_chain(group, miptex_layout::level_count - 1);
    // The count is read after the chain is made, so the smaller levels are queued along with the
    // picture.
    for (int i = 0; i < group->frame_count; ++i)
        pending.push_back(take_pixels(group->frames[i].image,
                                      see_through ? alpha_use::see_through : alpha_use::ignored));
}

// One picture into a Half-Life texture: the plug-in's writer makes its levels
// and its own palette of 256 colours from it as it is.
void add_half_life_texture(anim_group *group, uint32_t source)
{
    group_set_frame_count(group, 1);
    copy_into(group->frames[0], source);
    prop_set(&group->props, prop_names::entry_type, wad_entry_half_life_mip, PROP_WAD_TYPE);
}

} // namespace

int run_pack(const std::string &out, const std::vector<std::string> &inputs,
             const batch_options &options)
{
    batch work(options);
    std::string ext = extension_of(out);
    // ".wad3" is enough by itself; a plain ".wad" needs the option. `wad` is true for both kinds,
    // so they share the naming rules below.
    bool half_life = ext == ".wad3" || (ext == ".wad" && options.halflife);
    bool wad = ext == ".wad" || half_life;
    if (!wad && ext != ".spr" && ext != ".spr32") {
        work.fail(out,
                  "pack writes a texture archive (.wad) or a sprite (.spr, .spr32), or a Half-Life "
                  "archive (.wad3)");
        return 1;
    }
    if (options.halflife && !half_life) {
        work.fail(out, "--halflife packs into a .wad");
        return 1;
    }
    std::vector<std::string> files;
    // The result can be dropped because failures are also counted in `work`, which is checked
    // before matching. An empty list gets its own message only when no operand has failed already.
    collect_pictures(work, inputs, files);
    if (files.empty() && !work.failed)
        work.fail(out, "no pictures to pack");

    scoped_animation doc;
    anim_group *frames = nullptr;
    // What the Half-Life plug-in takes a .wad for: one read from a WAD3.
    if (half_life)
        prop_set(&doc->props, prop_names::version, prop_names::wad3_version, PROP_INTEGER);
    if (!wad) {
        // This pointer is used throughout the loop; the sprite branch appends frames to it but no
        // further group to the document.
        frames =
            anim_append_group(doc.get(), options.duration ? file_stem(out).c_str() : no_group_name);
        if (!frames) {
            work.fail(out, system_error_text(ENOMEM));
            return 1;
        }
        // Facing the viewer, as the game's own sprites of flames and lights do.
        prop_set(&doc->props, prop_names::orientation, 2, PROP_SPRITE_TYPE);
    }
    std::map<std::string, std::string> texture_files; // name → the file it came from
    // Two queues because the colours allowed differ: `plain` textures must keep off the
    // fullbrights, `bright` ones may use them.
    std::vector<pending_match> plain, bright;
    for (size_t i = 0; i < files.size(); ++i) {
        const std::string &file = files[i];
        work.step(i, files.size(), file);
        scoped_animation picture;
        if (!load_file(work, file, picture.get()))
            continue;
        int first = 0;
        if (!first_frame(picture.get(), first)) {
            work.fail(file, "it holds no picture");
            continue;
        }
        if (wad) {
            std::string name = texture_name_of_file(file);
            if (name.size() > texture_name_limit) {
                std::string cut = name.substr(0, texture_name_limit);
                work.warn(file, "the texture name \"" + name + "\" is cut to \"" + cut + "\"");
                name = cut;
            }
            // Names are compared after the cut, so two 16-character names that differ only in the
            // last character collide. emplace leaves the earlier entry alone, so at->second is the
            // file that took the name first.
            auto [at, fresh] = texture_files.emplace(name, file);
            if (!fresh) {
                work.fail(file,
                          "its texture name \"" + name + "\" is already taken by " + at->second);
                continue;
            }
            anim_group *group = anim_append_group(doc.get(), name.c_str());
            if (!group) {
                work.fail(file, system_error_text(ENOMEM));
                return 1;
            }
            if (half_life) {
                add_half_life_texture(group, picture->groups[first].frames[0].image);
                continue;
            }
            // The suffix is looked for in the uncut name, so "_fbr" still counts when the cut has
            // removed it.
            bool fullbright = options.fullbrights || wants_fullbrights(file);
            add_texture(group, picture->groups[first].frames[0].image, name[0] == '{',
                        fullbright ? bright : plain);
            continue;
        }
        // Every frame of every picture, in order: an animated GIF brings all of its.
        for (int g = first; g < picture->group_count; ++g)
            for (int f = 0; f < picture->groups[g].frame_count; ++f) {
                if (group_append_frame(frames) < 0) {
                    work.fail(file, system_error_text(ENOMEM));
                    return 1;
                }
                anim_frame &frame = frames->frames[frames->frame_count - 1];
                copy_into(frame, picture->groups[g].frames[f].image);
                api().bind_image(frame.image);
                // Integer halves put the origin at the middle: a frame 33 wide gets 16.
                prop_set(&frame.props, prop_names::origin_x, api().get_width() / 2, PROP_INTEGER);
                prop_set(&frame.props, prop_names::origin_y, api().get_height() / 2, PROP_INTEGER);
                if (options.duration)
                    prop_set_float(&frame.props, prop_names::duration,
                                   float_bits(static_cast<float>(*options.duration)));
                // Frames for .spr32 are never queued and keep their own colours.
                if (ext == ".spr" && !uses_game_palette())
                    plain.push_back(take_pixels(frame.image, alpha_use::see_through));
            }
    }
    // Tested before the matching, so a run that cannot be written does not spend time on it.
    if (work.failed) {
        work.warn(out, "not written: " + std::to_string(work.failed) +
                           (work.failed == 1 ? " file" : " files") + " could not be packed");
        return 1;
    }
    // Sprites may use all 256 colours, textures here only those outside the fullbright range. For
    // a Half-Life archive both queues are empty.
    match_and_store(plain, wad ? wad_rule(false) : colour_rule(game_palette(), 256));
    match_and_store(bright, wad_rule(true));

    work.attempt(out, "it could not be written",
                 [&] { return format_save(out.c_str(), doc.get()) != 0; });
    return work.exit_code();
}

} // namespace zarn
