/* The right stamp but no handler record. */
#define ZARN_PLUGIN 1
#include <zarn/plugin.h>

ZARN_PLUGIN_EXPORT const zarn_plugin_info zarn_info = {0, ZARN_VERSION_STAMP, 0, {{0, 0}}};
