#pragma once
// A document's property list as the Property Editor edits it, and back.
#include "ui/property_editor.h"

#include <zarn/plugin.h>

#include <vector>

namespace zarn {

std::vector<property> properties_of(const prop_list &list);
// Replaces the whole list with `values`, in their order.
void assign_properties(prop_list &list, const std::vector<property> &values);

} // namespace zarn
