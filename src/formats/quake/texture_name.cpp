#include "formats/quake/texture_name.h"

#include "doc/animation.h"
#include "formats/quake/texture_name_rule.h"

#include <string_view>

namespace zarn {

static_assert(std::string_view(no_group_name) == ZARN_NO_GROUP_NAME,
              "the rule knows the readers' name for a picture without one");

bool is_texture_name(const char *name) { return zarn_is_texture_name(name) != 0; }

std::string texture_name_for(const char *name, const char *file_name)
{
    if (is_texture_name(name))
        return name;
    char made[ZARN_MADE_NAME_LIMIT + 1];
    zarn_make_texture_name(name, file_name, made);
    return made;
}

void give_texture_names(animation *doc, const char *file_name)
{
    // Out of memory, the names not yet made stay as they were: the writer
    // still cuts each to its field.
    zarn_give_texture_names(doc, file_name);
}

} // namespace zarn
