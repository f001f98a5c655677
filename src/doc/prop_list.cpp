#include "doc/prop_list.h"

#include <cstdlib>

namespace {

prop_entry *lookup(const prop_list *list, const char *name)
{
    // Compare as stored: a longer name was cut to what the record holds.
    for (int32_t i = 0; i < list->count; ++i)
        if (std::strncmp(list->entries[i].name, name, ZARN_NAME_SIZE - 1) == 0)
            return &list->entries[i];
    return nullptr;
}

char *copy_text(const char *text)
{
    if (!text)
        text = "";
    size_t size = std::strlen(text) + 1;
    char *copy = static_cast<char *>(std::malloc(size));
    if (copy)
        std::memcpy(copy, text, size);
    return copy;
}

void release_value(prop_entry *entry)
{
    if (entry->type == PROP_STRING)
        std::free(entry->value.s);
    entry->value.s = nullptr;
}

// The entry for `name`, its old value released, or a new last entry; null
// only when memory ran out.
prop_entry *slot_for(prop_list *list, const char *name)
{
    if (prop_entry *found = lookup(list, name)) {
        release_value(found);
        return found;
    }
    // Exactly one more record per new name: lists hold a handful of entries.
    auto *grown = static_cast<prop_entry *>(
        std::realloc(list->entries, sizeof(prop_entry) * (static_cast<size_t>(list->count) + 1)));
    if (!grown)
        return nullptr;
    list->entries = grown;
    prop_entry *entry = &grown[list->count++];
    std::memset(entry, 0, sizeof *entry);
    // Names are cut to what the record holds.
    std::strncpy(entry->name, name, ZARN_NAME_SIZE - 1);
    return entry;
}

} // namespace

int prop_find(const prop_list *list, const char *name)
{
    const prop_entry *entry = lookup(list, name);
    return entry ? static_cast<int>(entry - list->entries) + 1 : 0;
}

int32_t prop_get_int(const prop_list *list, const char *name)
{
    const prop_entry *entry = lookup(list, name);
    return entry ? entry->value.i : 0;
}

float prop_get_float(const prop_list *list, const char *name)
{
    const prop_entry *entry = lookup(list, name);
    return entry ? bits_float(entry->value.bits) : 0.0f;
}

void prop_set(prop_list *list, const char *name, int32_t value, int32_t type)
{
    if (type == PROP_STRING) {
        prop_set_string(list, name, "");
        return;
    }
    if (prop_entry *entry = slot_for(list, name)) {
        entry->type = type;
        entry->value.s = nullptr; // clear the upper half of the pointer-sized word
        entry->value.i = value;
    }
}

void prop_set_float(prop_list *list, const char *name, uint32_t bits)
{
    if (prop_entry *entry = slot_for(list, name)) {
        entry->type = PROP_FLOAT;
        entry->value.s = nullptr;
        entry->value.bits = bits;
    }
}

void prop_set_string(prop_list *list, const char *name, const char *text)
{
    // Copied before the entry lets go of its old text, which may be `text` itself.
    char *copy = copy_text(text);
    if (prop_entry *entry = slot_for(list, name)) {
        entry->type = copy ? PROP_STRING : PROP_INTEGER;
        entry->value.s = copy;
    } else {
        std::free(copy);
    }
}

void prop_remove(prop_list *list, int position)
{
    if (position < 0 || position >= list->count)
        return;
    release_value(&list->entries[position]);
    std::memmove(&list->entries[position], &list->entries[position + 1],
                 sizeof(prop_entry) * static_cast<size_t>(list->count - position - 1));
    std::memset(&list->entries[list->count - 1], 0, sizeof(prop_entry));
    --list->count;
}

void prop_destroy(prop_list *list)
{
    for (int32_t i = 0; i < list->count; ++i)
        release_value(&list->entries[i]);
    std::free(list->entries);
    list->entries = nullptr;
    list->count = 0;
}

void prop_copy(const prop_list *source, prop_list *destination)
{
    if (source == destination)
        return;
    prop_destroy(destination);
    for (int32_t i = 0; i < source->count; ++i) {
        const prop_entry &e = source->entries[i];
        switch (e.type) {
        case PROP_STRING: prop_set_string(destination, e.name, e.value.s); break;
        case PROP_FLOAT: prop_set_float(destination, e.name, e.value.bits); break;
        case PROP_INTEGER:
        case PROP_BOOLEAN:
        case PROP_SPRITE_TYPE:
        case PROP_WAD_TYPE: prop_set(destination, e.name, e.value.i, e.type); break;
        default: break; // unknown types are not carried over
        }
    }
}

const char *prop_type_name(int32_t type)
{
    static const char *const names[] = {"Integer",           "Float",        "String",
                                        "Boolean",           "Quake Sprite Type",
                                        "WAD Data Type"};
    return type >= 0 && type <= 5 ? names[type] : nullptr;
}
