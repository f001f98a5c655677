/*
 * Prepares the process the benchmarks run in and gives them a scratch folder. main fills the host
 * table and the game palette before any benchmark runs, then runs those the command line selects
 * and deletes the folder. A failed write aborts at once, which leaves the folder behind.
 */
#include "bench_support.h"

#include "formats/quake/game_palette.h"
#include "imaging/host_api.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace zarn::bench {

std::string temp_folder()
{
    static const std::string path = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "zarn-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        return pattern;
    }();
    return path;
}

void write_file(const std::string &path, const std::vector<uint8_t> &bytes)
{
    FILE *file = std::fopen(path.c_str(), "wb");
    if (!file || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size() || std::fclose(file))
        std::abort();
}

// A file that cannot be opened comes back as empty bytes, not an abort.
std::vector<uint8_t> read_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace zarn::bench

int main(int argc, char **argv)
{
    zarn_api.init();
    // A palette of distinct colours with a transparent last entry, like the game's.
    rgba_palette *palette = game_palette();
    // 37 is odd, so red alone takes each byte value once as the cast wraps: entry 7 gives 259,
    // stored as 3.
    for (int i = 0; i < 256; ++i)
        palette[i] = {static_cast<uint8_t>(i * 37), static_cast<uint8_t>(i * 91 + 11),
                      static_cast<uint8_t>(i * 13 + 101), static_cast<uint8_t>(i == 255 ? 0 : 255)};
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ignored;
    std::filesystem::remove_all(zarn::bench::temp_folder(), ignored);
    zarn_api.shutdown();
    return 0;
}
