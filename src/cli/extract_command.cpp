#include "cli/batch_commands.h"

#include "cli/batch_support.h"
#include "cli/file_names.h"
#include "cli/job_pool.h"
#include "cli/manifest.h"
#include "cli/staged_folder.h"
#include "desktop/system_error.h"
#include "doc/animation.h"
#include "doc/prop_list.h"
#include "files/dispatch.h"
#include "formats/file_stem.h"
#include "formats/generic/png_indexed.h"
#include "formats/handler_failure.h"
#include "formats/load_damage.h"
#include "formats/quake/wad.h"
#include "imaging/host_api.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <future>
#include <memory>
#include <set>

namespace zarn {
namespace {

// The names no picture may take: the manifest's, and the input's own when
// it lies in the same folder (a sprite extracted there with --format spr
// must not overwrite itself with its first frame).
std::set<std::string> names_taken(const std::string &in, const std::string &dir)
{
    std::set<std::string> taken{manifest_name};
    size_t slash = in.find_last_of('/');
    std::string in_dir = slash == std::string::npos ? "." : in.substr(0, slash + 1);
    struct stat a, b;
    if (::stat(in_dir.c_str(), &a) == 0 && ::stat(dir.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
        a.st_ino == b.st_ino)
        taken.insert(slash == std::string::npos ? in : in.substr(slash + 1));
    return taken;
}

// Takes documents apart group by group into one folder. Paletted PNGs,
// nearly all an extraction writes, are encoded and written on the pool's
// threads from copies of their pixels; every other picture goes through the
// writers on this thread. What each file did is told in the order of the
// manifest, as if they had been written one after another: past the first
// failure, files written ahead are taken back with the rest and only a name
// that is taken is still named.
class extraction {
  public:
    extraction(batch &work, staged_folder &folder, const std::string &in, const std::string &dir,
               std::string ext, unsigned threads)
        : work_(work), folder_(folder), dir_(dir), ext_(std::move(ext)),
          source_stem_(file_stem(in)), names_(names_taken(in, dir)),
          threads_(threads ? threads : job_pool::default_threads())
    {
    }

    // Writes the group's frames as pictures and adds it to the manifest.
    void add_group(const anim_group &group, uint8_t code, size_t total_groups)
    {
        bool named = group.name && *group.name && std::strcmp(group.name, no_group_name) != 0;
        std::string base = safe_file_stem(named ? group.name : source_stem_);
        std::vector<std::string> files;
        for (int f = 0; f < group.frame_count; ++f) {
            std::string file = names_.take(f ? base + "." + std::to_string(f) : base, ext_);
            files.push_back(file);
            std::string path = dir_ + "/" + file;
            work_.step(groups_, total_groups, file);
            size_t order = order_++;
            if (whole_ && write_ahead(group.frames[f].image, file, path, order))
                continue;
            // Past the first failure nothing will be kept: the rest is only
            // looked through for names that are taken, to name them all.
            tell_all();
            std::string why;
            if (!folder_.may_take(file, why)) {
                work_.fail(path, why);
                whole_ = false;
            }
            if (!whole_)
                continue;
            // A document of one frame: every writer takes that, and the
            // picture keeps the frame's pixel format and palette.
            scoped_animation one;
            anim_group *holder = anim_append_group(one.get(), no_group_name);
            if (holder)
                group_set_frame_count(holder, 1);
            if (!holder || holder->frame_count != 1) {
                work_.fail(path, system_error_text(ENOMEM));
                whole_ = false;
                continue;
            }
            copy_into(holder->frames[0], group.frames[f].image);
            std::string staged = folder_.stage(file, order);
            if (!work_.attempt_staged(path, staged, "it could not be written",
                                      [&] { return format_save(staged.c_str(), one.get()) != 0; }))
                whole_ = false;
        }
        manifest_ += manifest_group_json(group, files, code, first_);
        first_ = false;
        ++groups_;
    }

    void start(const prop_list &file_props) { manifest_ = manifest_start(file_props); }

    // Writes the manifest and moves everything into the folder, unless a
    // file failed: then none of them is kept.
    void finish()
    {
        tell_all();
        manifest_ += manifest_end();
        std::string path = dir_ + "/" + manifest_name, why;
        if (!whole_) {
            if (!folder_.may_take(manifest_name, why))
                work_.fail(path, why);
            return;
        }
        staged_folder::outcome wrote =
            folder_.write(manifest_name, manifest_.data(), manifest_.size(), order_++);
        if (wrote.kind == staged_folder::outcome::refused)
            work_.fail(path, wrote.why);
        else if (wrote.kind == staged_folder::outcome::failed)
            work_.fail(path, system_error_text(wrote.error));
        else if (!folder_.place(path, why))
            work_.fail(path, why);
    }

  private:
    struct ahead {
        std::string path;
        std::future<staged_folder::outcome> done;
    };

    // Hands a paletted PNG to the pool; false when the picture is one for
    // the writers (another format, a plug-in's, not paletted).
    bool write_ahead(uint32_t image, const std::string &file, const std::string &path, size_t order)
    {
        if (!pool_applies(path))
            return false;
        api().bind_image(image);
        auto picture = std::make_shared<png_indexed_picture>();
        if (!png_indexed_take(*picture))
            return false;
        if (!pool_)
            pool_ = std::make_unique<job_pool>(threads_);
        staged_folder &folder = folder_;
        ahead next{path, pool_->submit([&folder, picture, file, order] {
                       std::vector<uint8_t> bytes;
                       if (!png_indexed_encode(*picture, bytes)) {
                           staged_folder::outcome none;
                           none.kind = staged_folder::outcome::failed;
                           none.error = errno;
                           return none;
                       }
                       return folder.write(file, bytes.data(), bytes.size(), order);
                   })};
        ahead_.push_back(std::move(next));
        // Enough to keep every thread busy, never the whole archive's pictures.
        while (ahead_.size() > size_t{threads_} * 8)
            tell_first();
        return true;
    }

    bool pool_applies(const std::string &path)
    {
        if (pool_checked_)
            return pool_fits_;
        pool_checked_ = true;
        pool_fits_ = extension_of(path) == ".png" && !plugin_claims(path.c_str(), FORMAT_SAVE);
        return pool_fits_;
    }

    // Tells what the oldest file written ahead did.
    void tell_first()
    {
        ahead first = std::move(ahead_.front());
        ahead_.pop_front();
        staged_folder::outcome done = first.done.get();
        if (done.kind == staged_folder::outcome::refused) {
            work_.fail(first.path, done.why);
            whole_ = false;
        } else if (done.kind == staged_folder::outcome::failed && whole_) {
            // Written ahead of a failure, a file's own failure is not told:
            // written one after another, it would not have been tried.
            if (done.error)
                work_.fail(first.path,
                           failure_message(first.path, true, system_error_reason(done.error)));
            else
                work_.fail(first.path, "it could not be written");
            whole_ = false;
        }
    }

    void tell_all()
    {
        while (!ahead_.empty())
            tell_first();
    }

    batch &work_;
    staged_folder &folder_;
    std::string dir_, ext_, source_stem_;
    unique_file_names names_;
    std::string manifest_;
    bool first_ = true;
    bool whole_ = true; // every file told so far is written
    size_t groups_ = 0;
    size_t order_ = 0; // the next file's place in the manifest's order
    unsigned threads_;
    bool pool_checked_ = false, pool_fits_ = false;
    std::deque<ahead> ahead_;        // oldest first
    std::unique_ptr<job_pool> pool_; // last: its threads end before the rest goes
};

// Refuses, before anything is made, an input no reader can read, in the
// words the other commands use: a folder, a named pipe (opening one would
// wait for a writer for ever) or a device.
bool refuse_special(batch &work, const std::string &in)
{
    struct stat info;
    if (::stat(in.c_str(), &info) != 0 || S_ISREG(info.st_mode))
        return false;
    work.fail(in, failure_message(in, false, special_file_reason(info.st_mode)));
    return true;
}

// The code a group's directory entry had, where a save would write another
// (the console font stored as 'D'); else 0.
uint8_t code_to_keep(const anim_group &group, uint8_t stored)
{
    return stored == wad_code::entry_type_base + prop_get_int(&group.props, prop_names::entry_type)
               ? 0
               : stored;
}

} // namespace

int run_extract(const std::string &in, const std::string &dir, const batch_options &options)
{
    batch work(options);
    if (refuse_special(work, in))
        return 1;
    staged_folder folder(options.force);
    std::string why;
    if (!folder.open(dir, why)) {
        work.fail(dir, why);
        return 1;
    }
    std::string ext = options.format;
    if (!ext.empty() && ext[0] != '.')
        ext = "." + ext;
    extraction out(work, folder, in, dir, ext, options.threads);

    // A WAD2 archive is taken apart an entry at a time, so that a large one
    // costs its file's size in memory and not twice that.
    wad_archive wad;
    if (starts_with_magic(in, wad_layout::magic) && wad.open(in.c_str())) {
        prop_list none{};
        out.start(none);
        size_t pictures = 0;
        for (int32_t i = 0; i < wad.entry_count(); ++i)
            pictures += wad.makes_group(i) ? 1 : 0;
        take_damaged_parts();
        std::vector<std::string> damaged;
        for (int32_t i = 0; i < wad.entry_count(); ++i) {
            if (!wad.makes_group(i))
                continue;
            scoped_animation part;
            wad.load_entries(i, i + 1, part.get());
            for (std::string &name : take_damaged_parts())
                damaged.push_back(std::move(name));
            for (int g = 0; g < part->group_count; ++g)
                out.add_group(part->groups[g], code_to_keep(part->groups[g], wad.entry_code(i)),
                              pictures);
        }
        out.finish();
        count_damage(work, in, damaged);
        return work.exit_code();
    }
    take_failure(); // the dispatch below says why, if it cannot read it either

    scoped_animation doc;
    if (!load_file(work, in, doc.get()))
        return 1;
    out.start(doc->props);
    for (int g = 0; g < doc->group_count; ++g)
        out.add_group(doc->groups[g], 0, static_cast<size_t>(doc->group_count));
    out.finish();
    return work.exit_code();
}

} // namespace zarn
