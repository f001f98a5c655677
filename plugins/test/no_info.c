/* Handlers but no information record: not a plug-in of this program at all. */
#define ZARN_PLUGIN 1
#include <zarn/plugin.h>

static int refuse(const char *file_name, animation *doc)
{
    (void)file_name;
    (void)doc;
    return 0;
}

ZARN_PLUGIN_EXPORT const zarn_handlers zarn_api = {refuse, refuse, 0, 0};
