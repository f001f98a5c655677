#include "formats/archive/zip_archive.h"

#include "formats/archive/pak_archive.h"

#include <zip.h>

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

namespace zarn {
namespace {

std::string zip_reason(zip_error_t *error)
{
    std::string text = zip_error_strerror(error);
    zip_error_fini(error);
    return text;
}

class zip_archive final : public archive {
  public:
    zip_archive(zip_t *zip, std::vector<archive_entry> entries, std::vector<zip_uint64_t> indices)
        : zip_(zip), entries_(std::move(entries)), indices_(std::move(indices))
    {
    }
    ~zip_archive() override { zip_discard(zip_); }
    zip_archive(const zip_archive &) = delete;
    zip_archive &operator=(const zip_archive &) = delete;

    const std::vector<archive_entry> &entries() const override { return entries_; }

    bool read(size_t index, std::vector<uint8_t> &bytes, std::string &why) override
    {
        bytes.clear();
        if (index >= entries_.size()) {
            why = "the archive has no such entry";
            return false;
        }
        const archive_entry &entry = entries_[index];
        // The directory's size is what is allowed: a stream that inflates
        // past it (a zip bomb, or damage) is cut off one byte later.
        if (entry.size > max_archive_entry_size) {
            why = entry.name + " is larger (" + std::to_string(entry.size) +
                  " bytes) than any file Zarn reads from an archive";
            return false;
        }
        try {
            bytes.resize(static_cast<size_t>(entry.size));
        } catch (const std::bad_alloc &) {
            why = std::strerror(ENOMEM);
            return false;
        }
        zip_file_t *file = zip_fopen_index(zip_, indices_[index], 0);
        if (!file) {
            why = std::string("the archive's entry could not be opened: ") + zip_strerror(zip_);
            bytes.clear();
            return false;
        }
        size_t done = 0;
        bool ok = true;
        while (ok && done < bytes.size()) {
            const zip_int64_t got = zip_fread(file, bytes.data() + done, bytes.size() - done);
            if (got <= 0)
                ok = false;
            else
                done += static_cast<size_t>(got);
        }
        uint8_t more = 0;
        // Reading on to the end is also what makes libzip check the CRC.
        const zip_int64_t after = ok ? zip_fread(file, &more, 1) : 0;
        if (!ok || after != 0) {
            zip_error_t *error = zip_file_get_error(file);
            const bool failed = zip_error_code_zip(error) != ZIP_ER_OK;
            if (failed)
                why = std::string("the archive is damaged: ") + zip_error_strerror(error);
            else
                why = "the archive is damaged: " + entry.name +
                      (after > 0 ? " holds more than its size in the directory"
                                 : " ends before its size in the directory");
            zip_fclose(file);
            bytes.clear();
            return false;
        }
        zip_fclose(file);
        return true;
    }

  private:
    zip_t *zip_;
    std::vector<archive_entry> entries_;
    std::vector<zip_uint64_t> indices_;
};

} // namespace

std::unique_ptr<archive> open_zip(int fd, std::string &why)
{
    int code = 0;
    zip_t *zip = zip_fdopen(fd, 0, &code);
    if (!zip) {
        ::close(fd);
        zip_error_t error;
        zip_error_init_with_code(&error, code);
        why = "it is not a zip (PK3) archive Zarn can read: " + zip_reason(&error);
        return nullptr;
    }
    const zip_int64_t count = zip_get_num_entries(zip, 0);
    if (count < 0 || static_cast<uint64_t>(count) > pak_layout::max_entries) {
        zip_discard(zip);
        why = "the archive is damaged: its directory claims " + std::to_string(count) + " entries";
        return nullptr;
    }
    std::vector<archive_entry> entries;
    std::vector<zip_uint64_t> indices;
    try {
        for (zip_int64_t i = 0; i < count; ++i) {
            zip_stat_t st;
            zip_stat_init(&st);
            if (zip_stat_index(zip, static_cast<zip_uint64_t>(i), 0, &st) != 0 ||
                !(st.valid & ZIP_STAT_NAME) || !(st.valid & ZIP_STAT_SIZE) || !st.name)
                continue;
            std::string name = st.name;
            // Folders are only their names' prefixes here.
            if (name.empty() || name.back() == '/')
                continue;
            entries.push_back({std::move(name), st.size});
            indices.push_back(static_cast<zip_uint64_t>(i));
        }
    } catch (const std::bad_alloc &) {
        zip_discard(zip);
        why = std::strerror(ENOMEM);
        return nullptr;
    }
    return std::make_unique<zip_archive>(zip, std::move(entries), std::move(indices));
}

} // namespace zarn
