// info of a WAD2 archive, described an entry at a time, says what the
// description of the whole document says, byte for byte, damaged entries
// and the archive's own palette included.
#include "cli/info_json.h"
#include "cli/run_cli.h"
#include "doc/animation.h"
#include "files/dispatch.h"
#include "support/quake_builders.h"
#include "support/sprite_builder.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

using namespace zarn::testing;

namespace {

TEST(info_by_entry, a_wad_is_described_as_its_whole_document_is)
{
    temp_dir dir;
    wad_desc wad;
    wad.entries.push_back({0x40, "palette", palette_rgb(distinct_palette().data())});
    for (int t = 0; t < 6; ++t) {
        std::vector<uint8_t> levels(mip_levels_size(16, 8));
        for (size_t i = 0; i < levels.size(); ++i)
            levels[i] = static_cast<uint8_t>((i * 5 + static_cast<size_t>(t)) % 256);
        wad.entries.push_back({0x44, "tex" + std::to_string(t),
                               mip_file({"tex" + std::to_string(t), 16, 8, levels})});
    }
    wad.entries.push_back({0x42, "pic", lump_file(4, 2, std::vector<uint8_t>(8, 7))});
    // An entry whose data lies past the end: loaded blank, and named.
    wad.entries.push_back({0x42, "broken", lump_file(4, 2, std::vector<uint8_t>(8, 1)), 1 << 20});
    const std::string file = dir.file("mixed.wad");
    write_bytes(file, wad_file(wad));

    scoped_animation doc;
    ASSERT_EQ(format_load(file.c_str(), doc.get()), 1);
    const std::string whole = zarn::document_json(doc.doc) + "\n";

    cli_result info = run_cli({"info", file});
    EXPECT_EQ(info.exit_code, 0);
    EXPECT_EQ(info.out, whole);
    EXPECT_NE(info.err.find("broken"), std::string::npos);
}

} // namespace
