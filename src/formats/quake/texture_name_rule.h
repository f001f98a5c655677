/*
 * The rule that gives a WAD entry or a mip texture a name a map can use, in
 * plain C against the SDK records alone: the program's writers and the
 * Half-Life plug-in's are built from this one source, so that a picture
 * saved as either archive is named alike.
 */
#ifndef ZARN_TEXTURE_NAME_RULE_H
#define ZARN_TEXTURE_NAME_RULE_H

#include <zarn/plugin.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The name a reader gives a picture that had none; it names no texture. */
#define ZARN_NO_GROUP_NAME "[no group]"
/* A made name's most characters: 16 bytes with the game's terminator. */
#define ZARN_MADE_NAME_LIMIT 15

/* Whether `name` goes into the 16-byte name field as it is (a longer one is
 * cut to the field, as the game's own tools do). */
int zarn_is_texture_name(const char *name);
/* Into `made` (ZARN_MADE_NAME_LIMIT + 1 bytes): the texture name of a group
 * called `name` in `file_name`, made when it is none already: the group
 * ZARN_NO_GROUP_NAME takes the file's stem, then lower case, what a map
 * cannot spell as '_', cut to the limit; "unnamed" when nothing is left. */
void zarn_make_texture_name(const char *name, const char *file_name, char *made);
/* Every group of `doc` whose name is no texture name renamed to a made one,
 * no two names alike ignoring case (a later duplicate gets "_2", "_3" …).
 * 0 when out of memory, some names perhaps not yet made. */
int zarn_give_texture_names(animation *doc, const char *file_name);

#ifdef __cplusplus
}
#endif

#endif
