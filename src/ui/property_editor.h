#pragma once
// The Property Editor's logic: one list of named, typed values shown as a
// list of names, the selected entry's value in one value box whose form
// follows its type, and in advanced mode adding and removing entries.
//
// It works on its own copy of the list: the caller takes `list()` after OK
// and records the edit only when it differs; Cancel leaves the caller's list
// as it was. A value box is committed only when the user changed it since it
// was shown, so clicking through the entries never rewrites a value.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace zarn {

// The type codes of a property.
enum property_type : int32_t {
    property_integer = 0,
    property_float = 1,
    property_string = 2,
    property_boolean = 3,
    property_sprite_type = 4,
    property_wad_type = 5,
};

struct property {
    std::string name;
    int32_t type = property_integer;
    int32_t value = 0;       // Integer, Boolean and the two enumerations
    uint32_t float_bits = 0; // Float: the 32-bit float's bit pattern
    std::string text;        // String
    bool operator==(const property &) const = default;
};

inline constexpr const char *property_editor_caption = "Property Editor";
inline constexpr const char *duplicate_field_message = "A field with this name already exists, remove it first.";
inline constexpr const char *remove_field_question = "Are you sure you want to remove this field?";

// The type box's items, by type code: "Integer" … "WAD Data Type".
const std::vector<std::string> &property_type_names();
// The value list of an enumerated type ("No", "Yes" for Boolean; the sprite
// and WAD types); empty for Integer, Float, String and unknown codes.
const std::vector<std::string> &property_value_items(int32_t type);

class property_editor {
public:
    property_editor(std::string title, std::vector<property> list);

    const std::string &title() const { return title_; }
    const std::vector<property> &list() const { return list_; }
    // The names in list order.
    std::vector<std::string> names() const;
    // The entry the value box shows; -1 for none.
    int selection() const { return selection_; }

    // The value box as shown: its list (empty for the free-text types), its
    // text, and the item chosen in the list (-1 for none).
    const std::vector<std::string> &value_items() const { return value_items_; }
    const std::string &value_text() const { return value_text_; }
    int value_choice() const { return value_choice_; }
    // The user typed into the value box. For an enumerated type the item
    // whose text equals it counts as chosen, else none.
    void edit_value_text(std::string text);
    // The user chose item `index` of the value box's list (-1: none).
    void choose_value(int index);

    // The advanced part: the name box and the type box show the selected
    // entry's name and type, and give the name and type of an entry to add.
    bool advanced() const { return advanced_; }
    void set_advanced(bool on) { advanced_ = on; }
    const std::string &name_text() const { return name_text_; }
    void set_name_text(std::string text) { name_text_ = std::move(text); }
    int type_choice() const { return type_choice_; } // -1: none
    void choose_type(int type) { type_choice_ = type; }

    // The name list's selection moved to `index` (-1: none): the value box
    // is committed to the entry it showed if the user changed it, then shows
    // entry `index`.
    void select(int index);
    // Add: refuses a name the list already has (exact case) with the
    // warning; otherwise appends an entry of the chosen type with a zero
    // value ("" for String), and shows the list again from its first entry.
    void add();
    // Remove: asks the question when an entry is selected; on Yes removes
    // it (its shown value is dropped). Shows the list again from its first
    // entry whatever the answer.
    void remove();
    // OK: commits the value box if the user changed it.
    void accept();

private:
    void commit();
    void load(int index);
    void refresh();

    std::string title_;
    std::vector<property> list_;
    int selection_ = -1;
    std::vector<std::string> value_items_;
    std::string value_text_;
    int value_choice_ = -1;
    bool value_changed_ = false;
    bool advanced_ = false;
    std::string name_text_;
    int type_choice_ = property_integer;
};

} // namespace zarn
