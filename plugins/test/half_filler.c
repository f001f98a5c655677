/* A plug-in whose load fills part of the document (a group with one 7 x 5
 * frame, a document property) and then declines, as a reader that gives up
 * halfway through a file would. It counts its loads and tells the test which
 * image it made, so the test can see the leftovers go. */
#define ZARN_PLUGIN 1
#include <zarn/plugin.h>

#include <stdlib.h>
#include <string.h>

ZARN_PLUGIN_EXPORT int half_filler_calls;
ZARN_PLUGIN_EXPORT uint32_t half_filler_image;

static void add_group(animation *doc, const zarn_host_api *host)
{
    anim_group *groups =
        (anim_group *)realloc(doc->groups, sizeof *groups * (size_t)(doc->group_count + 1));
    anim_group *group;
    if (!groups)
        return;
    doc->groups = groups;
    group = &groups[doc->group_count++];
    memset(group, 0, sizeof *group);
    group->name = (char *)malloc(sizeof "half done");
    if (group->name)
        strcpy(group->name, "half done");
    group->frames = (anim_frame *)calloc(1, sizeof *group->frames);
    if (!group->frames)
        return;
    group->frame_count = 1;
    half_filler_image = host->gen_image();
    group->frames[0].image = half_filler_image;
    host->bind_image(half_filler_image);
    host->convert(ZARN_PIXEL_RGBA);
    host->enlarge_canvas(7, 5);
}

static void add_property(animation *doc)
{
    prop_entry *entries =
        (prop_entry *)realloc(doc->props.entries, sizeof *entries * (size_t)(doc->props.count + 1));
    prop_entry *entry;
    if (!entries)
        return;
    doc->props.entries = entries;
    entry = &entries[doc->props.count++];
    memset(entry, 0, sizeof *entry);
    strcpy(entry->name, "Half Done");
    entry->type = PROP_INTEGER;
    entry->value.i = 1;
}

static int load(const char *file_name, animation *doc)
{
    const zarn_host_api *host = zarn_host();
    (void)file_name;
    ++half_filler_calls;
    if (host)
        add_group(doc, host);
    add_property(doc);
    return 0;
}

ZARN_PLUGIN_EXPORT const zarn_plugin_info zarn_info = {
    0, ZARN_VERSION_STAMP, 0, {{"*.half", "Half filled (*.half)"}, {0, 0}}};
ZARN_PLUGIN_EXPORT const zarn_handlers zarn_api = {load, 0, 0, 0};
