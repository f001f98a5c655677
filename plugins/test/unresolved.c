/* A complete plug-in that needs a function nobody provides: binding every
 * symbol at load time refuses it before any of its code could fail later. */
#define ZARN_PLUGIN 1
#include <zarn/plugin.h>

extern int zarn_test_function_nobody_defines(void);

static int load(const char *file_name, animation *doc)
{
    (void)file_name;
    (void)doc;
    return zarn_test_function_nobody_defines();
}

ZARN_PLUGIN_EXPORT const zarn_plugin_info zarn_info = {0, ZARN_VERSION_STAMP, 0, {{0, 0}}};
ZARN_PLUGIN_EXPORT const zarn_handlers zarn_api = {load, 0, 0, 0};
