#include "files/dispatch.h"

#include "desktop/desktop.h"
#include "desktop/system_error.h"
#include "doc/animation.h"
#include "files/format_table.h"
#include "files/plugin_loader.h"
#include "formats/archive/archive.h"
#include "formats/archive/archive_path.h"
#include "formats/generic/generic_image.h"
#include "formats/handler_failure.h"
#include "formats/load_damage.h"
#include "imaging/devil_errors.h"
#include "imaging/host_api.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

// DevIL's error stack is short; the bound only guards the loop.
constexpr int max_stale_errors = 256;
// A plug-in's file-type list ends with a null pattern; one that forgot the
// end must not walk through the rest of its memory unchecked for long.
constexpr int max_plugin_file_types = 1024;

void warn(const std::string &text) { zarn::current_desktop().show_warning(text); }

// errno and DevIL's error stack both keep whatever an earlier, unrelated call
// left there; a failure report must speak only of this operation.
void begin_operation()
{
    for (int i = 0; i < max_stale_errors && zarn::api().get_error_string(); ++i) {
    }
    zarn::take_failure();
    zarn::clear_system_error();
}

// What the built-in handlers said of a file, for the one report at the end.
struct attempt {
    zarn::handler_failure first;  // the first handler that knew why
    bool claimed = false;         // a table row took the name as its own
    const char *format = nullptr; // the description of the first such row

    // Takes what the handler that just failed noted.
    void note()
    {
        zarn::handler_failure f = zarn::take_failure();
        if (first.kind == zarn::failure_kind::none)
            first = std::move(f);
    }
    bool cancelled() const { return first.kind == zarn::failure_kind::cancelled; }
    // Shows the noted reason; false when there was none to show.
    bool report(const char *file_name, bool saving) const
    {
        switch (first.kind) {
        case zarn::failure_kind::reason: warn(first.message(file_name, saving)); return true;
        case zarn::failure_kind::cancelled:
        case zarn::failure_kind::reported: return true;
        case zarn::failure_kind::none: return false;
        }
        return false;
    }
};

// Built-in handlers are C++ and may run out of memory on a huge picture; that
// is a failed load or save with its reason, never the end of the program.
template <typename call> int guarded(call &&f)
{
    try {
        return f();
    } catch (const std::bad_alloc &) {
        zarn::fail_system(ENOMEM);
        return 0;
    }
}

// Refuses, before any reader tries, what no reader can read: a folder, a
// named pipe or a device (opening a pipe would wait for ever).
bool refuse_special(const char *file_name)
{
    struct stat info;
    if (::stat(file_name, &info) != 0 || S_ISREG(info.st_mode))
        return false;
    warn(zarn::failure_message(file_name, false, zarn::special_file_reason(info.st_mode)));
    return true;
}

// Refuses a file that is not there or may not be read, in the system's words.
bool refuse_unreadable(const char *file_name)
{
    if (::access(file_name, R_OK) == 0)
        return false;
    warn(zarn::failure_message(file_name, false, zarn::system_error_reason(errno)));
    return true;
}

// The name's last part has no "." (a "." in a folder's name is no extension).
bool lacks_extension(const char *file_name)
{
    const char *slash = std::strrchr(file_name, '/');
    return std::strchr(slash ? slash + 1 : file_name, '.') == nullptr;
}

// An entry of an archive is read from memory like a file; one that cannot
// be had is refused here, in the archive's words. True: `file_name` leads
// into an archive (`refused` says whether it was refused).
bool in_archive(const char *file_name, bool &refused)
{
    refused = false;
    if (!zarn::locate_in_archive(file_name))
        return false;
    std::string why = zarn::archive_entry_problem(file_name);
    if (!why.empty()) {
        warn(zarn::failure_message(file_name, false, why));
        refused = true;
    }
    return true;
}

// Archives are read, never written: a name inside one is refused before any
// writer could take it for a folder's.
bool refuse_archive_target(const char *file_name)
{
    std::optional<zarn::archive_location> where = zarn::locate_in_archive(file_name);
    if (!where)
        return false;
    warn(zarn::failure_message(file_name, true, zarn::archive_save_refusal(*where)));
    return true;
}

bool is_empty(const animation *doc) { return doc->group_count == 0 && doc->props.count == 0; }

// A handler that declines may have filled part of the document first; the
// next one is promised an empty document. What it found damaged goes too.
void drop_leftovers(animation *doc, bool was_empty)
{
    zarn::take_damaged_parts();
    if (was_empty && !is_empty(doc)) {
        anim_destroy(doc);
        anim_clear(doc);
    }
}

thread_local std::vector<std::string> load_damage; // of the last format_load

// A handler read the document: what it found damaged is the load's report.
int loaded()
{
    load_damage = zarn::take_damaged_parts();
    return 1;
}

int plugin_count() { return std::clamp(plugins().plugin_count, 0, MAX_PLUGINS); }

// Calls a plug-in's handler with nothing noted before it, and takes what it
// noted (through the host table's fail_reason or write_file) if it failed.
template <typename call> int ask_plugin(call &&f, zarn::handler_failure &said)
{
    zarn::take_failure();
    const int result = f();
    said = zarn::take_failure();
    if (result)
        said = {};
    return result;
}

const zarn_handlers *plugin_handlers(int i) { return plugins().slots[i].handlers; }

bool has_kind(zarn_load_fn load, zarn_save_fn save, zarn_load_palette_fn load_palette,
              zarn_save_palette_fn save_palette, int kind)
{
    switch (kind) {
    case FORMAT_LOAD: return load != nullptr;
    case FORMAT_SAVE: return save != nullptr;
    case FORMAT_LOAD_PALETTE: return load_palette != nullptr;
    case FORMAT_SAVE_PALETTE: return save_palette != nullptr;
    default: return false;
    }
}

bool plugin_has_kind(int i, int kind)
{
    const zarn_handlers *h = plugin_handlers(i);
    return h && plugins().slots[i].info &&
           has_kind(h->load, h->save, h->load_palette, h->save_palette, kind);
}

bool row_has_kind(const format_entry &row, int kind)
{
    return row.pattern && has_kind(row.load, row.save, row.load_palette, row.save_palette, kind);
}

template <typename visit> void for_each_plugin_type(int i, visit &&f)
{
    const zarn_file_type *types = plugins().slots[i].info->file_types;
    for (int t = 0; t < max_plugin_file_types && types[t].pattern; ++t)
        f(types[t].pattern, types[t].description ? types[t].description : "");
}

void append_string(std::string &out, const char *text)
{
    out += text;
    out += '\0';
}

} // namespace

int pattern_match(const char *pattern, const char *file_name)
{
    if (!pattern || !file_name)
        return 0;
    const char *name_suffix = std::strrchr(file_name, '.');
    const char *pattern_suffix = std::strrchr(pattern, '.');
    if (!name_suffix || !pattern_suffix)
        return 0;
    return std::strcmp(name_suffix, pattern_suffix) == 0 ? 1 : 0;
}

namespace {

// The reason report_error would give now, taking it off DevIL's stack; empty
// when nothing is pending. DevIL's code is read with the reader or writer
// the name's extension picks, so that it can name the format; where DevIL
// only says the system refused, the system's error says why.
std::string take_pending_reason(const char *file_name, bool saving)
{
    // Taken first: nothing below may disturb it.
    const int code = zarn::last_system_error();
    const unsigned devil = zarn::take_devil_error();
    if (devil && !(code && zarn::devil_error_is_the_systems(devil)))
        return zarn::devil_error_reason(devil, zarn::devil_type_of(file_name),
                                        saving ? zarn::devil_act::writing
                                               : zarn::devil_act::reading);
    if (code == 0)
        return {};
    return zarn::system_error_reason(code);
}

} // namespace

int report_error(const char *file_name, bool saving)
{
    std::string reason = take_pending_reason(file_name, saving);
    if (reason.empty())
        return 0;
    warn(zarn::failure_message(file_name ? file_name : "", saving, reason));
    return 1;
}

int format_load(const char *file_name, animation *doc)
{
    begin_operation();
    load_damage.clear();
    zarn::take_damaged_parts();
    bool refused = false;
    if (!file_name || refuse_special(file_name))
        return 0;
    const bool entry = in_archive(file_name, refused);
    if (refused)
        return 0;
    const bool was_empty = is_empty(doc);
    // A plug-in that said why it could not read the file has the first word,
    // but a built-in reader may still read it.
    attempt tried;
    for (int i = 0; i < plugin_count(); ++i) {
        const zarn_handlers *h = plugin_handlers(i);
        if (!h || !h->load)
            continue;
        zarn::handler_failure said;
        if (ask_plugin([&] { return h->load(file_name, doc); }, said))
            return loaded();
        drop_leftovers(doc, was_empty);
        if (tried.first.kind == zarn::failure_kind::none)
            tried.first = std::move(said);
    }
    // Plug-ins may read names that are no file; nothing built in can.
    if (!entry && refuse_unreadable(file_name))
        return 0;
    for (const format_entry *row = format_table; row->description; ++row) {
        if (!row->load || !pattern_match(row->pattern, file_name))
            continue;
        tried.claimed = true;
        zarn::take_failure();
        if (guarded([&] { return row->load(file_name, doc); }))
            return loaded();
        drop_leftovers(doc, was_empty);
        tried.note();
    }
    // DevIL's readers are the last resort for names no row knows; after a
    // row of its own has failed, its error would only hide the real reason.
    if (!tried.claimed) {
        if (guarded([&] { return generic_load(file_name, doc); }))
            return loaded();
        drop_leftovers(doc, was_empty);
        tried.note();
    }
    if (!tried.report(file_name, false) && !report_error(file_name, false))
        warn(zarn::failure_message(file_name, false, "it is not a file Zarn can read"));
    return 0;
}

std::vector<std::string> last_load_damage() { return load_damage; }

int format_save(const char *file_name, animation *doc)
{
    begin_operation();
    if (!file_name) {
        warn("Unable to save: no file name was given");
        return 0;
    }
    if (refuse_archive_target(file_name))
        return 0;
    if (lacks_extension(file_name)) {
        warn(zarn::failure_message(file_name, true,
                                   "the file name has no extension — add one such as .png"));
        return 0;
    }
    // A plug-in that said why it failed took the file as its own: no other
    // writer may save it in some other format instead.
    for (int i = 0; i < plugin_count(); ++i) {
        const zarn_handlers *h = plugin_handlers(i);
        if (!h || !h->save)
            continue;
        attempt said;
        if (ask_plugin([&] { return h->save(file_name, doc); }, said.first))
            return 1;
        if (said.report(file_name, true))
            return 0;
    }
    attempt tried;
    bool writable = false; // some row of the name has a writer
    for (const format_entry *row = format_table; row->description; ++row) {
        if (!(row->load || row->save) || !pattern_match(row->pattern, file_name))
            continue;
        if (!tried.claimed)
            tried.format = row->description;
        tried.claimed = true;
        if (!row->save)
            continue;
        writable = true;
        zarn::take_failure();
        if (guarded([&] { return row->save(file_name, doc); }))
            return 1;
        tried.note();
        // The user's No ends the save; no other writer may ask again.
        if (tried.cancelled())
            return 0;
    }
    if (!tried.claimed) {
        zarn::take_failure();
        if (guarded([&] { return generic_save(file_name, doc); }))
            return 1;
        tried.note();
    }
    if (tried.report(file_name, true))
        return 0;
    // A type that is read but never written (.gif, .ico …): DevIL's error for
    // it would speak of enumerants.
    if (tried.claimed && !writable)
        warn(zarn::failure_message(file_name, true,
                                   std::string("Zarn reads ") + tried.format +
                                       " files but cannot write them"));
    else if (!report_error(file_name, true))
        warn(zarn::failure_message(file_name, true, "no writer of Zarn's could save it"));
    return 0;
}

int format_load_palette(const char *file_name, rgba_palette *palette)
{
    begin_operation();
    bool refused = false;
    if (!file_name || refuse_special(file_name))
        return 0;
    const bool entry = in_archive(file_name, refused);
    if (refused)
        return 0;
    attempt tried;
    for (int i = 0; i < plugin_count(); ++i) {
        const zarn_handlers *h = plugin_handlers(i);
        if (!h || !h->load_palette)
            continue;
        zarn::handler_failure said;
        if (int colours = ask_plugin([&] { return h->load_palette(file_name, palette); }, said))
            return colours;
        if (tried.first.kind == zarn::failure_kind::none)
            tried.first = std::move(said);
    }
    if (!entry && refuse_unreadable(file_name))
        return 0;
    // Every row is asked whatever the name: a palette can hide in any file
    // (palette.lmp is recognised by its size, not its name). A reader that
    // sits in several rows (the paletted pictures') gives the same answer
    // each time, so it is asked once: a file that hangs it costs its time
    // limit once. Only what a reader said for a row of the file's own kind is
    // a reason to show.
    std::vector<std::pair<zarn_load_palette_fn, zarn::handler_failure>> asked;
    for (const format_entry *row = format_table; row->description; ++row) {
        if (!row->load_palette)
            continue;
        auto known = std::find_if(asked.begin(), asked.end(),
                                  [row](const auto &a) { return a.first == row->load_palette; });
        if (known == asked.end()) {
            zarn::take_failure();
            if (int colours = guarded([&] { return row->load_palette(file_name, palette); }))
                return colours;
            zarn::handler_failure said = zarn::take_failure();
            if (said.kind == zarn::failure_kind::none) {
                std::string pending = take_pending_reason(file_name, false);
                if (!pending.empty()) {
                    said.kind = zarn::failure_kind::reason;
                    said.reason = pending;
                }
            }
            // Nothing of one reader's complaint may leak into the next one's.
            begin_operation();
            known = asked.insert(asked.end(), {row->load_palette, said});
        }
        if (pattern_match(row->pattern, file_name) && tried.first.kind == zarn::failure_kind::none)
            tried.first = known->second;
    }
    zarn::take_failure();
    if (!tried.report(file_name, false) && !report_error(file_name, false))
        warn(
            zarn::failure_message(file_name, false, "Zarn knows no palette in files of this kind"));
    return 0;
}

int format_save_palette(const char *file_name, const rgba_palette *entries, int count)
{
    begin_operation();
    if (!file_name) {
        warn("Unable to save: no file name was given");
        return 0;
    }
    if (refuse_archive_target(file_name))
        return 0;
    for (int i = 0; i < plugin_count(); ++i) {
        const zarn_handlers *h = plugin_handlers(i);
        if (!h || !h->save_palette)
            continue;
        attempt said;
        if (ask_plugin([&] { return h->save_palette(file_name, entries, count); }, said.first))
            return 1;
        if (said.report(file_name, true))
            return 0;
    }
    attempt tried;
    for (const format_entry *row = format_table; row->description; ++row) {
        if (!row->save_palette || !pattern_match(row->pattern, file_name))
            continue;
        tried.claimed = true;
        zarn::take_failure();
        if (guarded([&] { return row->save_palette(file_name, entries, count); }))
            return 1;
        tried.note();
    }
    if (tried.report(file_name, true))
        return 0;
    if (!tried.claimed)
        warn(zarn::failure_message(file_name, true, "Zarn cannot write palettes in this format"));
    else if (!report_error(file_name, true))
        warn(zarn::failure_message(file_name, true, "its writer could not write it"));
    return 0;
}

int plugin_claims(const char *file_name, int kind)
{
    bool claimed = false;
    for (int i = 0; i < plugin_count() && !claimed; ++i)
        if (plugin_has_kind(i, kind))
            for_each_plugin_type(i, [&](const char *pattern, const char *) {
                claimed = claimed || pattern_match(pattern, file_name);
            });
    return claimed ? 1 : 0;
}

char *format_filter(int kind)
{
    std::string patterns;
    std::string pairs;
    for (int i = 0; i < plugin_count(); ++i) {
        if (!plugin_has_kind(i, kind))
            continue;
        for_each_plugin_type(i, [&](const char *pattern, const char *description) {
            patterns += pattern;
            patterns += ';';
            append_string(pairs, description);
            append_string(pairs, pattern);
        });
    }
    for (const format_entry *row = format_table; row->description; ++row) {
        if (!row_has_kind(*row, kind))
            continue;
        patterns += row->pattern;
        patterns += ';';
        append_string(pairs, row->description);
        append_string(pairs, row->pattern);
    }

    std::string filter;
    append_string(filter, "Supported");
    append_string(filter, patterns.c_str());
    filter += pairs;
    append_string(filter, "All Files(*.*)");
    append_string(filter, "*.*");
    filter += '\0';

    char *buffer = static_cast<char *>(std::malloc(filter.size()));
    if (buffer)
        std::memcpy(buffer, filter.data(), filter.size());
    return buffer;
}
