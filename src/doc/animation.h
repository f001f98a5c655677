#pragma once
// The document: groups of frames, each frame one image in the imaging library
// plus its properties. Plain records from the SDK, handled by free functions;
// callers check indexes first.
#include <zarn/plugin.h>

inline constexpr const char *no_group_name = "[no group]";

void anim_clear(animation *doc);
void anim_destroy(animation *doc);
// Valid until the group array next grows.
anim_group *anim_append_group(animation *doc, const char *name);
void group_set_frame_count(anim_group *group, int count);
int group_append_frame(anim_group *group);
void group_delete_frame(anim_group *group, int index);
// Corrects the shell's current position, as deleting moves groups.
void anim_delete_group(animation *doc, int index, int *cur_group, int *cur_frame);
int anim_swap_groups(animation *doc, int a, int b);
void anim_bind_frame(const animation *doc, int group, int frame);
void group_append_copies(anim_group *destination, const anim_group *source);
void anim_copy_group(const animation *source, int group, animation *destination);
void anim_copy(const animation *source, animation *destination);

// Owns an animation for the length of a scope (tests, zarn-cli, scratch documents).
struct scoped_animation {
    animation doc{};
    scoped_animation() = default;
    scoped_animation(const scoped_animation &) = delete;
    scoped_animation &operator=(const scoped_animation &) = delete;
    ~scoped_animation();
    animation *operator->() { return &doc; }
    animation *get() { return &doc; }
};
