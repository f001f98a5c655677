#include "cli/manifest.h"

#include "cli/info_json.h"
#include "cli/json_value.h"
#include "doc/animation.h"
#include "doc/prop_list.h"

#include <cinttypes>
#include <cstdlib>
#include <cstring>

namespace zarn {
namespace {

std::string where(size_t group, std::optional<size_t> frame = std::nullopt)
{
    std::string text = " (group " + std::to_string(group + 1);
    if (frame)
        text += ", frame " + std::to_string(*frame + 1);
    return text + ")";
}

bool read_props(const json_value *list, prop_list *props, const std::string &place,
                std::string &error)
{
    if (!list)
        return true;
    if (list->kind != json_value::array) {
        error = "\"props\" is not a list" + place;
        return false;
    }
    for (const json_value &entry : list->items) {
        const json_value *name = entry.find("name");
        const json_value *type = entry.find("type");
        const json_value *value = entry.find("value");
        std::optional<int32_t> type_code = type ? type->as_int32() : std::nullopt;
        if (entry.kind != json_value::object || !name || name->kind != json_value::string ||
            !type_code || !value) {
            error = "a property needs a \"name\", a whole-number \"type\" and a \"value\"" + place;
            return false;
        }
        const int32_t code = *type_code;
        if (name->text.empty() || name->text.size() >= ZARN_NAME_SIZE ||
            name->text.find('\0') != std::string::npos) {
            error = "a property's name must be 1 to 259 bytes" + place;
            return false;
        }
        const char *n = name->text.c_str();
        if (code == PROP_STRING) {
            if (value->kind != json_value::string) {
                error = "the string property \"" + name->text + "\" has no text" + place;
                return false;
            }
            prop_set_string(props, n, value->text.c_str());
        } else if (code == PROP_FLOAT) {
            // The bit pattern is exact (and the only record of a NaN); the
            // number serves a hand-edited manifest.
            const json_value *bits = entry.find("bits");
            if (bits && bits->kind == json_value::string) {
                char *end = nullptr;
                unsigned long long b = std::strtoull(bits->text.c_str(), &end, 16);
                if (end == bits->text.c_str() || *end || b > UINT32_MAX) {
                    error =
                        "the \"bits\" of \"" + name->text + "\" are not 32-bit hexadecimal" + place;
                    return false;
                }
                prop_set_float(props, n, static_cast<uint32_t>(b));
            } else if (std::optional<double> d = value->as_double()) {
                prop_set_float(props, n, float_bits(static_cast<float>(*d)));
            } else {
                error = "the number property \"" + name->text + "\" has no number" + place;
                return false;
            }
        } else {
            std::optional<int32_t> i = value->as_int32();
            if (value->kind == json_value::boolean)
                i = value->flag ? 1 : 0;
            if (!i) {
                error = "the property \"" + name->text + "\" needs a whole 32-bit number" + place;
                return false;
            }
            prop_set(props, n, *i, code);
        }
    }
    return true;
}

} // namespace

bool plain_file_name(const std::string &file)
{
    return !file.empty() && file != "." && file != ".." &&
           file.find_first_of(std::string("/\0", 2)) == std::string::npos;
}

// One group to a line and one frame to a line, so that a diff or a hand edit
// stays readable.
std::string manifest_start(const prop_list &file_props)
{
    return "{\n\"zarn_manifest\": 1,\n\"props\": " + props_json(file_props) + ",\n\"groups\": [";
}

std::string manifest_group_json(const anim_group &group, const std::vector<std::string> &files,
                                uint8_t code, bool first)
{
    std::string out = first ? "\n" : ",\n";
    out += "{\"name\": " + json_string(group.name) + ", \"props\": " + props_json(group.props);
    if (code)
        out += ", \"stored_code\": " + std::to_string(code);
    out += ", \"frames\": [";
    for (int32_t f = 0; f < group.frame_count && static_cast<size_t>(f) < files.size(); ++f) {
        out += f ? ",\n  " : "\n  ";
        out += "{\"file\": " + json_string(files[static_cast<size_t>(f)].c_str()) +
               ", \"props\": " + props_json(group.frames[f].props) + "}";
    }
    return out + "]}";
}

std::string manifest_end() { return "\n]\n}\n"; }

bool read_manifest(const std::string &text, animation *doc, std::vector<manifest_group> &groups,
                   std::string &error)
{
    std::optional<json_value> root = parse_json(text, error);
    if (!root)
        return false;
    if (root->kind != json_value::object) {
        error = "it is not a JSON object";
        return false;
    }
    const json_value *list = root->find("groups");
    if (!list || list->kind != json_value::array) {
        error = "it has no \"groups\" list";
        return false;
    }
    if (!read_props(root->find("props"), &doc->props, " (the file's properties)", error))
        return false;
    groups.clear();
    for (size_t g = 0; g < list->items.size(); ++g) {
        const json_value &entry = list->items[g];
        const json_value *name = entry.find("name");
        const json_value *frames = entry.find("frames");
        if (entry.kind != json_value::object || !name || name->kind != json_value::string ||
            !frames || frames->kind != json_value::array) {
            error = "a group needs a \"name\" and a \"frames\" list" + where(g);
            return false;
        }
        anim_group *group = anim_append_group(doc, name->text.c_str());
        if (!group) {
            error = "out of memory";
            return false;
        }
        if (!read_props(entry.find("props"), &group->props, where(g), error))
            return false;
        manifest_group read;
        if (const json_value *code = entry.find("stored_code")) {
            std::optional<int32_t> c = code->as_int32();
            if (!c || *c < 0 || *c > 255) {
                error = "\"stored_code\" must be a byte" + where(g);
                return false;
            }
            read.stored_code = static_cast<uint8_t>(*c);
        }
        group_set_frame_count(group, static_cast<int>(frames->items.size()));
        if (group->frame_count != static_cast<int>(frames->items.size())) {
            error = "out of memory";
            return false;
        }
        for (size_t f = 0; f < frames->items.size(); ++f) {
            const json_value &frame = frames->items[f];
            const json_value *file = frame.find("file");
            if (frame.kind != json_value::object || !file || file->kind != json_value::string) {
                error = "a frame needs a \"file\"" + where(g, f);
                return false;
            }
            if (!plain_file_name(file->text)) {
                error =
                    "the picture \"" + file->text + "\" is not a file of this folder" + where(g, f);
                return false;
            }
            if (!read_props(frame.find("props"), &group->frames[f].props, where(g, f), error))
                return false;
            read.frames.push_back({file->text});
        }
        groups.push_back(std::move(read));
    }
    return true;
}

} // namespace zarn
