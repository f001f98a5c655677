#include "app/property_lists.h"

#include "doc/prop_list.h"

namespace zarn {

std::vector<property> properties_of(const prop_list &list)
{
    std::vector<property> values;
    for (int32_t i = 0; i < list.count; ++i) {
        const prop_entry &entry = list.entries[i];
        property p;
        p.name = entry.name;
        p.type = entry.type;
        if (entry.type == PROP_STRING)
            p.text = entry.value.s ? entry.value.s : "";
        else if (entry.type == PROP_FLOAT)
            p.float_bits = entry.value.bits;
        else
            p.value = entry.value.i;
        values.push_back(std::move(p));
    }
    return values;
}

void assign_properties(prop_list &list, const std::vector<property> &values)
{
    prop_destroy(&list);
    for (const property &p : values) {
        if (p.type == PROP_STRING)
            prop_set_string(&list, p.name.c_str(), p.text.c_str());
        else if (p.type == PROP_FLOAT)
            prop_set_float(&list, p.name.c_str(), p.float_bits);
        else
            prop_set(&list, p.name.c_str(), p.value, p.type);
    }
}

} // namespace zarn
