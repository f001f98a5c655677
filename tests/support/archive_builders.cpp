#include "support/archive_builders.h"

#include "support/temp_dir.h"

#include <zip.h>

#include <cstring>
#include <stdexcept>

namespace zarn::testing {

void put_i32(std::vector<uint8_t> &bytes, size_t at, int32_t value)
{
    const auto v = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

std::vector<uint8_t> build_pak(const archive_files &files)
{
    std::vector<uint8_t> out = {'P', 'A', 'C', 'K', 0, 0, 0, 0, 0, 0, 0, 0};
    std::vector<std::pair<size_t, size_t>> places;
    for (const auto &[name, bytes] : files) {
        places.emplace_back(out.size(), bytes.size());
        out.insert(out.end(), bytes.begin(), bytes.end());
    }
    const size_t directory = out.size();
    for (size_t i = 0; i < files.size(); ++i) {
        std::vector<uint8_t> entry(64, 0);
        std::memcpy(entry.data(), files[i].first.data(),
                    std::min<size_t>(files[i].first.size(), 56));
        put_i32(entry, 56, static_cast<int32_t>(places[i].first));
        put_i32(entry, 60, static_cast<int32_t>(places[i].second));
        out.insert(out.end(), entry.begin(), entry.end());
    }
    put_i32(out, 4, static_cast<int32_t>(directory));
    put_i32(out, 8, static_cast<int32_t>(files.size() * 64));
    return out;
}

size_t pak_entry_at(const std::vector<uint8_t> &pak, size_t index)
{
    const uint32_t directory = pak[4] | pak[5] << 8 | pak[6] << 16 | uint32_t(pak[7]) << 24;
    return directory + 64 * index;
}

void write_pk3(const std::string &path, const archive_files &files)
{
    int error = 0;
    zip_t *zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!zip)
        throw std::runtime_error("libzip could not make " + path);
    for (const auto &[name, bytes] : files) {
        zip_source_t *source = zip_source_buffer(zip, bytes.data(), bytes.size(), 0);
        if (!source || zip_file_add(zip, name.c_str(), source, ZIP_FL_OVERWRITE) < 0) {
            zip_source_free(source);
            zip_discard(zip);
            throw std::runtime_error("libzip could not add " + name);
        }
    }
    // The buffers are read here, while `files` still holds them.
    if (zip_close(zip) != 0) {
        zip_discard(zip);
        throw std::runtime_error("libzip could not write " + path);
    }
}

std::vector<uint8_t> fixture_bytes(const std::string &name)
{
    return read_bytes(std::string(ZARN_FIXTURES_DIR) + "/" + name);
}

} // namespace zarn::testing
