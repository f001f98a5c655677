#include "doc/animation.h"

#include "doc/prop_list.h"
#include "imaging/host_api.h"

#include <cstdlib>
#include <cstring>

namespace {

using zarn::api;

void destroy_frames(anim_group *group)
{
    for (int32_t i = 0; i < group->frame_count; ++i) {
        api().delete_image(group->frames[i].image);
        prop_destroy(&group->frames[i].props);
    }
    std::free(group->frames);
    group->frames = nullptr;
    group->frame_count = 0;
}

void destroy_group(anim_group *group)
{
    std::free(group->name);
    group->name = nullptr;
    destroy_frames(group);
    prop_destroy(&group->props);
}

char *copy_name(const char *name)
{
    if (!name)
        name = "";
    size_t size = std::strlen(name) + 1;
    char *copy = static_cast<char *>(std::malloc(size));
    if (copy)
        std::memcpy(copy, name, size);
    return copy;
}

} // namespace

void anim_clear(animation *doc) { std::memset(doc, 0, sizeof *doc); }

void anim_destroy(animation *doc)
{
    for (int32_t g = 0; g < doc->group_count; ++g)
        destroy_group(&doc->groups[g]);
    std::free(doc->groups);
    doc->groups = nullptr;
    doc->group_count = 0;
    prop_destroy(&doc->props);
}

anim_group *anim_append_group(animation *doc, const char *name)
{
    auto *grown = static_cast<anim_group *>(
        std::realloc(doc->groups, sizeof(anim_group) * (static_cast<size_t>(doc->group_count) + 1)));
    if (!grown)
        return nullptr;
    doc->groups = grown;
    anim_group *group = &grown[doc->group_count++];
    std::memset(group, 0, sizeof *group);
    group->name = copy_name(name);
    return group;
}

void group_set_frame_count(anim_group *group, int count)
{
    destroy_frames(group);
    if (count <= 0)
        return;
    auto *frames = static_cast<anim_frame *>(std::calloc(static_cast<size_t>(count), sizeof(anim_frame)));
    if (!frames)
        return;
    group->frames = frames;
    group->frame_count = count;
    for (int i = 0; i < count; ++i)
        frames[i].image = api().gen_image();
}

int group_append_frame(anim_group *group)
{
    auto *grown = static_cast<anim_frame *>(std::realloc(
        group->frames, sizeof(anim_frame) * (static_cast<size_t>(group->frame_count) + 1)));
    if (!grown)
        return -1;
    group->frames = grown;
    int index = group->frame_count++;
    std::memset(&grown[index], 0, sizeof(anim_frame));
    grown[index].image = api().gen_image();
    return index;
}

void group_delete_frame(anim_group *group, int index)
{
    api().delete_image(group->frames[index].image);
    prop_destroy(&group->frames[index].props);
    std::memmove(&group->frames[index], &group->frames[index + 1],
                 sizeof(anim_frame) * static_cast<size_t>(group->frame_count - index - 1));
    std::memset(&group->frames[group->frame_count - 1], 0, sizeof(anim_frame));
    if (--group->frame_count <= 0) {
        group->frame_count = 0;
        std::free(group->frames);
        group->frames = nullptr;
    }
}

void anim_delete_group(animation *doc, int index, int *cur_group, int *cur_frame)
{
    destroy_group(&doc->groups[index]);
    std::memmove(&doc->groups[index], &doc->groups[index + 1],
                 sizeof(anim_group) * static_cast<size_t>(doc->group_count - index - 1));
    std::memset(&doc->groups[doc->group_count - 1], 0, sizeof(anim_group));
    --doc->group_count;
    if (*cur_group >= doc->group_count)
        *cur_group = 0;
    int frames = doc->group_count > 0 ? doc->groups[*cur_group].frame_count : 0;
    if (*cur_frame >= frames)
        *cur_frame = 0;
    if (doc->group_count <= 0) {
        std::free(doc->groups);
        doc->groups = nullptr;
        doc->group_count = 0;
    }
}

int anim_swap_groups(animation *doc, int a, int b)
{
    if (a != b) {
        anim_group held = doc->groups[a];
        doc->groups[a] = doc->groups[b];
        doc->groups[b] = held;
    }
    return b;
}

void anim_bind_frame(const animation *doc, int group, int frame)
{
    api().bind_image(doc->groups[group].frames[frame].image);
}

void group_append_copies(anim_group *destination, const anim_group *source)
{
    // Count first: the source may be the destination itself.
    int count = source->frame_count;
    for (int i = 0; i < count; ++i) {
        int j = group_append_frame(destination);
        if (j < 0)
            return;
        api().bind_image(destination->frames[j].image);
        api().copy_image(source->frames[i].image);
        prop_copy(&source->frames[i].props, &destination->frames[j].props);
    }
}

void anim_copy_group(const animation *source, int group, animation *destination)
{
    int n = destination->group_count;
    // Appending may move the array when source and destination are one.
    if (!anim_append_group(destination, source->groups[group].name))
        return;
    const anim_group *from = &source->groups[group];
    anim_group *to = &destination->groups[n];
    group_set_frame_count(to, from->frame_count);
    prop_copy(&from->props, &to->props);
    for (int j = 0; j < to->frame_count; ++j) {
        api().bind_image(to->frames[j].image);
        api().copy_image(from->frames[j].image);
        prop_copy(&from->frames[j].props, &to->frames[j].props);
    }
}

void anim_copy(const animation *source, animation *destination)
{
    anim_clear(destination);
    prop_copy(&source->props, &destination->props);
    for (int g = 0; g < source->group_count; ++g)
        anim_copy_group(source, g, destination);
}

scoped_animation::~scoped_animation() { anim_destroy(&doc); }
