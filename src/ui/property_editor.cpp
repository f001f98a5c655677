#include "ui/property_editor.h"

#include "desktop/desktop.h"
#include "ui/number_text.h"

#include <algorithm>
#include <bit>
#include <cfloat>
#include <charconv>
#include <utility>

namespace zarn {

namespace {

// The file format keeps a name in a 260-byte field with its terminating zero.
constexpr size_t max_name_bytes = 259;

// The file holds a 32-bit float, and an infinity there is no use to the game.
uint32_t float_bits_of(double d)
{
    float f = d > FLT_MAX ? FLT_MAX : d < -FLT_MAX ? -FLT_MAX : static_cast<float>(d);
    return std::bit_cast<uint32_t>(f);
}

// "%f" without the process locale's decimal point.
std::string fixed_text(uint32_t bits)
{
    char text[64]; // FLT_MAX has 39 digits before the point
    auto result =
        std::to_chars(text, text + sizeof text, static_cast<double>(std::bit_cast<float>(bits)),
                      std::chars_format::fixed, 6);
    return std::string(text, result.ptr);
}

bool is_known_type(int32_t type) { return type >= property_integer && type <= property_wad_type; }

bool is_enumerated(int32_t type)
{
    return type == property_boolean || type == property_sprite_type || type == property_wad_type;
}

} // namespace

const std::vector<std::string> &property_type_names()
{
    static const std::vector<std::string> names{
        "Integer", "Float", "String", "Boolean", "Quake Sprite Type", "WAD Data Type"};
    return names;
}

const std::vector<std::string> &property_value_items(int32_t type)
{
    static const std::vector<std::string> none;
    static const std::vector<std::string> boolean{"No", "Yes"};
    static const std::vector<std::string> sprite_types{
        "VP Parallel Upright", "Facing Upright", "VP Parallel", "Oriented", "VP Parallel Oriented"};
    static const std::vector<std::string> wad_types{"Quake Lmp", "Half Life Mip", "Quake Mip Tex",
                                                    "Raw"};
    switch (type) {
    case property_boolean: return boolean;
    case property_sprite_type: return sprite_types;
    case property_wad_type: return wad_types;
    default: return none;
    }
}

property_editor::property_editor(std::string title, std::vector<property> list)
    : title_(std::move(title)), list_(std::move(list))
{
    refresh();
}

std::vector<std::string> property_editor::names() const
{
    std::vector<std::string> names;
    names.reserve(list_.size());
    for (const property &p : list_)
        names.push_back(p.name);
    return names;
}

void property_editor::edit_value_text(std::string text)
{
    value_text_ = std::move(text);
    value_changed_ = true;
    auto found = std::find(value_items_.begin(), value_items_.end(), value_text_);
    value_choice_ =
        found == value_items_.end() ? -1 : static_cast<int>(found - value_items_.begin());
}

void property_editor::choose_value(int index)
{
    // An index past the list would be stored as a value no item stands for.
    bool valid = index >= 0 && static_cast<size_t>(index) < value_items_.size();
    value_choice_ = valid ? index : -1;
    value_text_ = valid ? value_items_[index] : std::string();
    value_changed_ = true;
}

void property_editor::select(int index)
{
    commit();
    load(index);
}

void property_editor::add()
{
    // Longer names would not fit the file's name field.
    std::string name = name_text_.substr(0, max_name_bytes);
    bool taken =
        std::any_of(list_.begin(), list_.end(), [&](const property &p) { return p.name == name; });
    if (taken) {
        current_desktop().show_warning(duplicate_field_message);
        return;
    }
    if (is_known_type(type_choice_)) {
        property entry;
        entry.name = std::move(name);
        entry.type = type_choice_;
        list_.push_back(std::move(entry));
    }
    refresh();
}

void property_editor::remove()
{
    if (selection_ >= 0 && current_desktop().ask_yes_no(remove_field_question)) {
        list_.erase(list_.begin() + selection_);
        selection_ = -1;
    }
    refresh();
}

void property_editor::accept() { select(selection_); }

void property_editor::commit()
{
    if (selection_ < 0 || static_cast<size_t>(selection_) >= list_.size() || !value_changed_)
        return;
    property &entry = list_[selection_];
    switch (entry.type) {
    case property_integer: entry.value = read_integer(value_text_); break;
    case property_float: entry.float_bits = float_bits_of(read_decimal(value_text_)); break;
    case property_string: entry.text = value_text_; break;
    case property_boolean:
    case property_sprite_type:
    case property_wad_type: entry.value = value_choice_; break;
    default: break;
    }
}

void property_editor::load(int index)
{
    value_changed_ = false;
    if (index < 0 || static_cast<size_t>(index) >= list_.size()) {
        // Remembering an index past the list would let a later commit write
        // outside it.
        selection_ = -1;
        value_items_.clear();
        value_text_.clear();
        value_choice_ = -1;
        return;
    }
    selection_ = index;
    const property &entry = list_[index];
    if (is_known_type(entry.type))
        type_choice_ = entry.type;
    name_text_ = entry.name;
    if (is_enumerated(entry.type)) {
        value_items_ = property_value_items(entry.type);
        int count = static_cast<int>(value_items_.size());
        if (entry.type == property_boolean)
            value_choice_ = entry.value != 0 ? 1 : 0;
        else
            value_choice_ = entry.value >= 0 && entry.value < count ? entry.value : -1;
        value_text_ = value_choice_ >= 0 ? value_items_[value_choice_] : std::string();
        return;
    }
    switch (entry.type) {
    case property_integer: value_text_ = std::to_string(entry.value); break;
    case property_float: value_text_ = fixed_text(entry.float_bits); break;
    case property_string: value_text_ = entry.text; break;
    default: return; // a code this program does not know keeps the box as it was
    }
    value_items_.clear();
    value_choice_ = -1;
}

void property_editor::refresh() { select(list_.empty() ? -1 : 0); }

} // namespace zarn
