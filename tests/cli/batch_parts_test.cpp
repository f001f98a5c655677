// The pieces of the batch commands that need no process: file names made of
// entry names and back, the manifest's JSON, and exact colour matching.
#include "cli/file_names.h"
#include "cli/json_value.h"
#include "cli/manifest.h"
#include "doc/animation.h"
#include "doc/prop_list.h"
#include "formats/quake/exact_match.h"
#include "formats/quake/palette.h"
#include "support/sprite_builder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace zarn;

TEST(batch_names, entry_names_become_file_names_every_file_system_takes)
{
    const std::pair<std::string, std::string> cases[] = {
        {"*water", "star_water"},
        {"+0button", "plus_0button"},
        {"-x", "minu_x"},
        {"/y", "divd_y"},
        {"{grate", "{grate"},
        {"a/b\\c:d*e?f", "a_b_c_d_e_f"},
        {"\"<>|", "____"},
        {"tab\there", "tab_here"},
        {"caf\xe9", "caf_"},
        {"trail. ", "trail._"},
        {"", "_"},
        {"CON", "CON_"},
        {"lpt1.old", "lpt1.old_"},
        {"com0", "com0"},
        {"*", "star_"},
        {std::string(300, 'a'), std::string(200, 'a')},
    };
    for (const auto &[name, stem] : cases)
        EXPECT_EQ(safe_file_stem(name), stem) << name;
}

TEST(batch_names, file_names_give_back_texture_names)
{
    const std::pair<std::string, std::string> cases[] = {
        {"dir/star_water.png", "*water"},
        {"PLUS_0Button.PNG", "+0button"},
        {"minu_lit.tga", "-lit"},
        {"divd_x.png", "/x"},
        {"{Grate.png", "{grate"},
        {"star_.png", "star_"},
        {"a.b.png", "a.b"},
        {"noext", "noext"},
        {"my.dir/.hidden", ".hidden"},
    };
    for (const auto &[file, name] : cases)
        EXPECT_EQ(texture_name_of_file(file), name) << file;
}

TEST(batch_names, names_stay_unique_as_a_case_blind_file_system_sees_them)
{
    unique_file_names names({"zarn.json"});
    EXPECT_EQ(names.take("a", ".png"), "a.png");
    EXPECT_EQ(names.take("A", ".png"), "A~2.png");
    EXPECT_EQ(names.take("a", ".png"), "a~3.png");
    EXPECT_EQ(names.take("zarn", ".json"), "zarn~2.json");
}

namespace {
// A list of a few million zeros: short text, but each value costs memory.
std::string many_values()
{
    std::string text = "[0";
    for (int i = 0; i < 3200000; ++i)
        text += ",0";
    return text + "]";
}
} // namespace

TEST(batch_json, bad_text_is_refused_with_its_position)
{
    const std::pair<std::string, std::string> cases[] = {
        {"", "the text ends where a value should be at byte 1"},
        {"{\"a\": 1", "\",\" or \"}\" should be here at byte 8"},
        {"[1 2]", "\",\" or \"]\" should be here at byte 4"},
        {"\"abc", "a string is not closed"},
        {"\"\\ud800\"", "a lone surrogate"},
        {"\"\\u0000\"", "a NUL character"},
        {"{} x", "text after the end of the value"},
        {std::string(100, '[') + std::string(100, ']'), "nesting deeper than 64 levels"},
        {"-", "unexpected text"},
        {"1.", "no digits after its point"},
        {many_values(), "more than 3,145,728 values"},
    };
    for (const auto &[text, message] : cases) {
        std::string error;
        EXPECT_FALSE(parse_json(text, error)) << text;
        EXPECT_NE(error.find(message), std::string::npos) << text << ": " << error;
    }
}

TEST(batch_json, escapes_below_256_are_bytes_and_others_utf8)
{
    std::string error;
    auto v = parse_json(
        "[\"caf\\u00e9\", \"\\u20ac\", \"\\ud83d\\ude00\", \"\xc3\xa9\", 12, -3.5e2]", error);
    ASSERT_TRUE(v) << error;
    EXPECT_EQ(v->items[0].text, "caf\xe9");
    EXPECT_EQ(v->items[1].text, "\xe2\x82\xac");
    EXPECT_EQ(v->items[2].text, "\xf0\x9f\x98\x80");
    EXPECT_EQ(v->items[3].text, "\xc3\xa9");
    EXPECT_EQ(v->items[4].as_int32(), 12);
    EXPECT_EQ(v->items[5].as_int32(), std::nullopt);
    EXPECT_EQ(v->items[5].as_double(), -350.0);
}

TEST(batch_manifest, properties_and_names_come_back_exactly)
{
    scoped_animation doc;
    prop_set_float(&doc->props, "Radius", 0x7FC00001u); // a NaN only the bits can carry
    prop_set(&doc->props, "Orientation", -5, PROP_SPRITE_TYPE);
    anim_group *group = anim_append_group(doc.get(), "caf\xe9 \"q\"");
    prop_set_string(&group->props, "Note", "line\nnext\\");
    prop_set(&group->props, "Entry Type", 2, PROP_WAD_TYPE);
    group_set_frame_count(group, 2);
    prop_set_float(&group->frames[1].props, "Duration", float_bits(0.1f));
    prop_set(&group->frames[1].props, "Flag", 1, PROP_BOOLEAN);

    std::string text = manifest_start(doc->props) +
                       manifest_group_json(doc->groups[0], {"a.png", "a.1.png"}, 68, true) +
                       manifest_end();
    scoped_animation back;
    std::vector<manifest_group> groups;
    std::string error;
    ASSERT_TRUE(read_manifest(text, back.get(), groups, error)) << error;
    ASSERT_EQ(back->group_count, 1);
    EXPECT_STREQ(back->groups[0].name, "caf\xe9 \"q\"");
    EXPECT_EQ(prop_get_int(&back->props, "Radius"), static_cast<int32_t>(0x7FC00001u));
    EXPECT_EQ(prop_get_int(&back->props, "Orientation"), -5);
    EXPECT_EQ(back->props.entries[1].type, PROP_SPRITE_TYPE);
    EXPECT_STREQ(back->groups[0].props.entries[0].value.s, "line\nnext\\");
    EXPECT_EQ(back->groups[0].frame_count, 2);
    EXPECT_EQ(prop_get_float(&back->groups[0].frames[1].props, "Duration"), 0.1f);
    EXPECT_EQ(back->groups[0].frames[1].props.entries[1].type, PROP_BOOLEAN);
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0].stored_code, 68);
    EXPECT_EQ(groups[0].frames[1].file, "a.1.png");
}

TEST(batch_manifest, a_manifest_that_does_not_fit_is_refused_with_where)
{
    const std::pair<std::string, std::string> cases[] = {
        {"[]", "it is not a JSON object"},
        {"{}", "it has no \"groups\" list"},
        {R"({"groups":[{"frames":[]}]})",
         "a group needs a \"name\" and a \"frames\" list (group 1)"},
        {R"({"groups":[{"name":"a","frames":[{}]}]})",
         "a frame needs a \"file\" (group 1, frame 1)"},
        {R"({"groups":[{"name":"a","frames":[{"file":"../x.png"}]}]})",
         "the picture \"../x.png\" is not a file of this folder (group 1, frame 1)"},
        {R"({"groups":[{"name":"a","frames":[{"file":".."}]}]})", "is not a file of this folder"},
        {R"({"props":[{"name":"n","type":0,"value":4294967296}],"groups":[]})",
         "needs a whole 32-bit number (the file's properties)"},
        {R"({"props":[{"name":"s","type":2,"value":3}],"groups":[]})", "has no text"},
        {R"({"groups":[{"name":"a","stored_code":300,"frames":[]}]})", "must be a byte"},
    };
    for (const auto &[text, message] : cases) {
        scoped_animation doc;
        std::vector<manifest_group> groups;
        std::string error;
        EXPECT_FALSE(read_manifest(text, doc.get(), groups, error)) << text;
        EXPECT_NE(error.find(message), std::string::npos) << text << ": " << error;
    }
}

TEST(batch_matching, every_pixel_gets_the_index_of_the_colour_rule_on_any_number_of_threads)
{
    std::vector<rgba_palette> palette = zarn::testing::distinct_palette();
    std::mt19937 random(7);
    std::vector<std::vector<uint8_t>> pictures(6, std::vector<uint8_t>(300000 * 4));
    for (auto &picture : pictures)
        for (size_t i = 0; i < picture.size(); ++i)
            picture[i] = static_cast<uint8_t>(random());

    // The cells several threads build are kept for the next match to the
    // same palette: a match to other entries between two of the same must
    // not be served the cells of the other.
    bool narrow[256], all[256];
    for (int i = 0; i < 256; ++i) {
        narrow[i] = i < 224 || i > 254;
        all[i] = true;
    }
    for (const bool *allowed : {narrow, all, narrow}) {
        colour_rule rule(palette.data(), 256, allowed);
        std::vector<std::vector<uint8_t>> indices(pictures.size());
        std::vector<match_job> jobs;
        for (size_t p = 0; p < pictures.size(); ++p) {
            indices[p].resize(pictures[p].size() / 4);
            jobs.push_back({pictures[p].data(), indices[p].size(), indices[p].data()});
        }
        match_exactly(jobs, rule, 3);

        for (size_t p = 0; p < pictures.size(); ++p)
            for (size_t i = 0; i < indices[p].size(); i += 97) {
                const uint8_t *c = &pictures[p][i * 4];
                ASSERT_EQ(indices[p][i], rule.index_of(c[0], c[1], c[2], c[3]));
                if (allowed == narrow) {
                    ASSERT_TRUE(c[3] < see_through_alpha
                                    ? indices[p][i] == 255
                                    : indices[p][i] < 224 && indices[p][i] != 255);
                }
            }
    }
}

// A pixel of exactly the transparent entry's colour is the case that punched
// holes: visible, it must find another entry.
TEST(batch_matching, alpha_below_half_is_see_through_and_nothing_else_is)
{
    std::vector<rgba_palette> palette = zarn::testing::distinct_palette();
    const rgba_palette hole = palette[255];
    const struct {
        uint8_t alpha;
        bool see_through;
    } cases[] = {{0, true}, {25, true}, {127, true}, {128, false}, {255, false}};
    std::vector<uint8_t> rgba;
    for (auto c : cases)
        rgba.insert(rgba.end(), {hole.red, hole.green, hole.blue, c.alpha});
    std::vector<uint8_t> indices(std::size(cases));
    match_exactly({{rgba.data(), indices.size(), indices.data()}},
                  colour_rule(palette.data(), 256));
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(int{cases[i].alpha});
        if (cases[i].see_through)
            EXPECT_EQ(indices[i], 255);
        else
            EXPECT_NE(indices[i], 255);
    }

    // Without a transparent entry nothing changes: the nearest colour, and
    // only alpha 0 falls back to index 0.
    palette[255].alpha = 255;
    match_exactly({{rgba.data(), indices.size(), indices.data()}},
                  colour_rule(palette.data(), 256));
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(indices[i], nearest_colour(palette.data(), 256, hole.red, hole.green, hole.blue,
                                             cases[i].alpha))
            << int{cases[i].alpha};
}
