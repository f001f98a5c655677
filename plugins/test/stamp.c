/* A plug-in whose information record carries a stamp chosen at build time;
 * with no handlers, it exists only to be refused. */
#define ZARN_PLUGIN 1
#include <zarn/plugin.h>

ZARN_PLUGIN_EXPORT const zarn_plugin_info zarn_info = {
    TEST_WORD0, TEST_STAMP, 0, {{"*.stamp", "Stamp (*.stamp)"}, {0, 0}}};
ZARN_PLUGIN_EXPORT const zarn_handlers zarn_api = {0, 0, 0, 0};
