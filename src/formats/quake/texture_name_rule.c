#include "formats/quake/texture_name_rule.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static int map_spells(unsigned char c) { return c > 0x20 && c < 0x7F; }

static unsigned char fold(unsigned char c)
{
    return c >= 'A' && c <= 'Z' ? (unsigned char)(c - 'A' + 'a') : c;
}

int zarn_is_texture_name(const char *name)
{
    if (!name || !*name || strcmp(name, ZARN_NO_GROUP_NAME) == 0)
        return 0;
    for (const char *c = name; *c; ++c)
        if (!map_spells((unsigned char)*c))
            return 0;
    return 1;
}

void zarn_make_texture_name(const char *name, const char *file_name, char *made)
{
    const char *from = name ? name : "";
    size_t length = strlen(from);
    if (strcmp(from, ZARN_NO_GROUP_NAME) == 0) {
        /* The file's stem: its last part less the extension, a leading dot
         * being part of the name. */
        from = file_name ? file_name : "";
        const char *slash = strrchr(from, '/');
        if (slash)
            from = slash + 1;
        const char *dot = strrchr(from, '.');
        length = dot && dot > from ? (size_t)(dot - from) : strlen(from);
    }
    if (length > ZARN_MADE_NAME_LIMIT)
        length = ZARN_MADE_NAME_LIMIT;
    for (size_t i = 0; i < length; ++i) {
        unsigned char c = fold((unsigned char)from[i]);
        made[i] = map_spells(c) ? (char)c : '_';
    }
    made[length] = '\0';
    if (length == 0)
        strcpy(made, "unnamed");
}

/* ---- names taken, ignoring case ------------------------------------------ */

typedef struct name_set {
    const char **slots;
    size_t mask;
} name_set;

static size_t folded_hash(const char *name)
{
    size_t hash = 14695981039346656037u;
    for (const char *c = name; *c; ++c)
        hash = (hash ^ fold((unsigned char)*c)) * 1099511628211u;
    return hash;
}

static int same_folded(const char *a, const char *b)
{
    for (; *a && *b; ++a, ++b)
        if (fold((unsigned char)*a) != fold((unsigned char)*b))
            return 0;
    return *a == *b;
}

/* The slot holding `name`, or the empty one it would go into. */
static const char **slot_of(const name_set *set, const char *name)
{
    size_t at = folded_hash(name) & set->mask;
    while (set->slots[at] && !same_folded(set->slots[at], name))
        at = (at + 1) & set->mask;
    return &set->slots[at];
}

int zarn_give_texture_names(animation *doc, const char *file_name)
{
    if (!doc->groups || doc->group_count <= 0)
        return 1;
    /* At least twice the names the set can come to hold keeps it sparse. */
    size_t capacity = 16;
    while (capacity < 2 * (size_t)doc->group_count)
        capacity *= 2;
    name_set taken = {calloc(capacity, sizeof(const char *)), capacity - 1};
    if (!taken.slots)
        return 0;
    /* Names kept as they are claim theirs first: only made names move aside. */
    for (int32_t g = 0; g < doc->group_count; ++g)
        if (zarn_is_texture_name(doc->groups[g].name))
            *slot_of(&taken, doc->groups[g].name) = doc->groups[g].name;
    int result = 1;
    /* Runs of one made name (a folder of "Group 0"s) go on counting from the
     * last suffix rather than trying every one before it again. */
    char last_base[ZARN_MADE_NAME_LIMIT + 1] = "";
    int last_n = 0;
    for (int32_t g = 0; g < doc->group_count && result; ++g) {
        anim_group *group = &doc->groups[g];
        if (zarn_is_texture_name(group->name))
            continue;
        char base[ZARN_MADE_NAME_LIMIT + 1], name[ZARN_MADE_NAME_LIMIT + 1];
        zarn_make_texture_name(group->name, file_name, base);
        strcpy(name, base);
        int n = strcmp(base, last_base) == 0 && last_n >= 2 ? last_n + 1 : 2;
        if (n > 2 || *slot_of(&taken, name)) {
            for (;; ++n) {
                char tail[16];
                int tail_length = snprintf(tail, sizeof tail, "_%d", n);
                size_t keep = strlen(base);
                if (keep > (size_t)(ZARN_MADE_NAME_LIMIT - tail_length))
                    keep = (size_t)(ZARN_MADE_NAME_LIMIT - tail_length);
                memcpy(name, base, keep);
                strcpy(name + keep, tail);
                if (!*slot_of(&taken, name))
                    break;
            }
            last_n = n;
        } else {
            last_n = 0;
        }
        strcpy(last_base, base);
        char *copy = malloc(strlen(name) + 1);
        if (!copy) {
            result = 0;
            break;
        }
        strcpy(copy, name);
        free(group->name);
        group->name = copy;
        *slot_of(&taken, copy) = copy;
    }
    free(taken.slots);
    return result;
}
