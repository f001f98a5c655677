// The dispatch with no plug-ins loaded: the built-in table and the generic
// importer and exporter.
#include "files/dispatch.h"

#include "doc/animation.h"
#include "files/plugin_loader.h"
#include "support/file_size_limit.h"
#include "support/image_files.h"
#include "support/images.h"
#include "support/quake_builders.h"
#include "support/scripted_desktop.h"
#include "support/temp_dir.h"

#include <IL/il.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

using namespace zarn::testing;

namespace {

// Gives each test an empty folder, a scripted desktop that records message boxes, and a clean
// slate of errors. DevIL's error stack and errno outlive a test, so they are cleared both before
// and after.
class dispatch : public ::testing::Test {
  protected:
    void SetUp() override
    {
        // A plug-in could add formats and change which handler answers. A failed ASSERT here keeps
        // the test body from running.
        ASSERT_EQ(plugins().plugin_count, 0);
        drain_errors();
    }
    void TearDown() override { drain_errors(); }

    static void drain_errors()
    {
        // Each call takes one error off DevIL's stack, and null means it is empty. errno is reset
        // last, so nothing these calls do to it remains.
        while (zarn_api.get_error_string()) {
        }
        errno = 0;
    }

    // What an unrelated earlier call can leave behind: a DevIL error on the
    // stack and a system error in errno.
    static void leave_stale_errors()
    {
        ilBindImage(0);
        ilLoadImage("/nonexistent/stale.png");
        // Set after the failed load, which may change errno itself. EACCES would read "Permission
        // denied", a text none of the expected messages contains, so a leak is easy to spot.
        errno = EACCES;
    }

    // A document of one 3 × 2 RGB frame.
    static void fill(animation *doc)
    {
        anim_group *group = anim_append_group(doc, "[no group]");
        group_set_frame_count(group, 1);
        // The DevIL calls below act on the bound image, so the frame's image is bound first.
        // Format and size must be settled before the data is set: 3 × 2 pixels of 3 bytes are the
        // 18 bytes supplied.
        zarn_api.bind_image(group->frames[0].image);
        zarn_api.convert(ZARN_PIXEL_RGB);
        zarn_api.enlarge_canvas(3, 2);
        zarn_api.set_data(pattern_bytes(18).data());
    }

    temp_dir dir;
    desktop_scope desk;
};

TEST(pattern_match, compares_the_suffixes_from_the_last_dot)
{
    // Only the text from the last dot onward is compared, so "palette.lmp" accepts any .lmp file.
    // A pattern or name without a dot matches nothing, which is why "*" rejects "a.png".
    struct {
        const char *pattern, *name;
        int expected;
    } cases[] = {
        {"*.png", "/pictures/a.png", 1},
        {"*.png", "A.PNG", 0}, // case counts
        {"*.png", "a.png.bak", 0},
        {"*.png", "png", 0},
        {"*.png", "a.", 0},
        {"*.spr", "a.spr32", 0},
        {"*.spr32", "a.spr", 0},
        {"palette.lmp", "/id1/gfx/colormap.lmp", 1},
        // A "." in a folder's name makes the rest of the path the suffix.
        {"*.png", "/pictures.png/file", 0},
        {"*.d/file", "/x.d/file", 1},
        {"*", "a.png", 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(pattern_match(c.pattern, c.name), c.expected) << c.pattern << " / " << c.name;
}

TEST_F(dispatch, report_error_names_the_file_and_shows_devil_first_then_the_system_error)
{
    // With no error pending the function returns 0 and stays silent, so callers may ask without
    // knowing whether anything failed.
    EXPECT_EQ(report_error("/x/a.png", false), 0);
    EXPECT_TRUE(desk->boxes.empty());

    errno = ENOENT;
    EXPECT_EQ(report_error("/x/a.png", false), 1);
    errno = 4242; // no text for it
    EXPECT_EQ(report_error("/x/a.wad", true), 1);
    // DevIL's code, in words that name the format of the name's extension.
    const std::string text = dir.file("text.png");
    write_bytes(text, {'t', 'e', 'x', 't', '\n'});
    ilLoadImage(text.c_str());
    // Set on purpose to show the order of preference: DevIL has a reason of its own for this file,
    // so the system error must not be shown.
    errno = EACCES;
    EXPECT_EQ(report_error(text.c_str(), false), 1);
    // DevIL could not open it: the system says why.
    ilLoadImage("/nonexistent/picture.png");
    errno = ENOENT;
    EXPECT_EQ(report_error("/nonexistent/picture.png", false), 1);

    const std::vector<std::string> expected = {
        "Unable to read /x/a.png: No such file or directory",
        "Unable to save /x/a.wad: an unknown system error (4242)",
        "Unable to read " + text + ": it is not a PNG picture",
        "Unable to read /nonexistent/picture.png: No such file or directory",
    };
    // Four messages for five calls, in call order, since the first call had nothing to report.
    EXPECT_EQ(desk->warnings(), expected);
}

TEST_F(dispatch, a_png_in_capitals_loads_through_the_generic_importer)
{
    // No row matches ".PNG"; the generic importer still reads it.
    const std::string file = dir.file("PICTURE.PNG");
    ASSERT_TRUE(write_image_file(file, 3, 2, ZARN_PIXEL_RGB, pattern_bytes(18)));
    scoped_animation doc;
    EXPECT_EQ(format_load(file.c_str(), doc.get()), 1);
    EXPECT_EQ(doc->group_count, 1);
    EXPECT_TRUE(desk->boxes.empty());
}

// The load succeeds with blanks in place of the entries it could not read;
// the caller learns which, and only for the load it made last.
TEST_F(dispatch, entries_loaded_blank_are_reported_after_the_load)
{
    // The good entry is stored in both files, so the files differ only in the damaged entries
    // around it. Those two are damaged through different fields.
    std::vector<uint8_t> lump = lump_file(4, 2, pattern_bytes(8));
    const std::string damaged = dir.file("damaged.wad"), sound = dir.file("sound.wad");
    write_bytes(damaged, wad_file({{{0x42, "+0basebtn", lump, 100000},
                                    {0x42, "good", lump},
                                    {0x42, "wall", lump, {}, 100000}}}));
    write_bytes(sound, wad_file({{{0x42, "good", lump}}}));

    // A note made before the load must not turn up in its report.
    zarn::note_damaged_part("left over from before");
    scoped_animation doc;
    ASSERT_EQ(format_load(damaged.c_str(), doc.get()), 1);
    // The damaged entries keep their places as groups, so the count is still 3.
    EXPECT_EQ(doc->group_count, 3);
    EXPECT_EQ(last_load_damage(), (std::vector<std::string>{"+0basebtn", "wall"}));
    EXPECT_TRUE(desk->boxes.empty()); // the caller says it, once, in its own way

    // Another thread's load (the editor's worker) has its own report.
    std::vector<std::string> on_worker;
    // The worker loads an undamaged file, so it would see an empty report of its own even while
    // this thread still holds two names.
    std::thread worker([&] {
        scoped_animation other;
        format_load(sound.c_str(), other.get());
        on_worker = last_load_damage();
    });
    // Joining first guarantees the worker has finished writing on_worker before it is read.
    worker.join();
    EXPECT_TRUE(on_worker.empty());
    // The worker's clean load must not have cleared this thread's report.
    EXPECT_EQ(last_load_damage().size(), 2u);

    scoped_animation again;
    ASSERT_EQ(format_load(sound.c_str(), again.get()), 1);
    EXPECT_TRUE(last_load_damage().empty());
    // Loads the damaged file again so there is a report to clear; the failed load below must then
    // empty it, just as a successful one does.
    ASSERT_EQ(format_load(damaged.c_str(), again.get()), 1);
    scoped_animation none;
    EXPECT_EQ(format_load(dir.file("missing.wad").c_str(), none.get()), 0);
    EXPECT_TRUE(last_load_damage().empty());
}

TEST_F(dispatch, a_failed_load_reports_once_and_only_its_own_error)
{
    // The stale EACCES must give way to the error this load meets, a missing file.
    leave_stale_errors();
    scoped_animation doc;
    EXPECT_EQ(format_load(dir.file("missing.png").c_str(), doc.get()), 0);
    EXPECT_EQ(doc->group_count, 0);
    // Asserted before the element is read, as indexing an empty list would be undefined.
    ASSERT_EQ(desk->warnings().size(), 1u);
    EXPECT_EQ(desk->warnings()[0],
              "Unable to read " + dir.file("missing.png") + ": No such file or directory");
}

TEST_F(dispatch, stale_errors_are_never_the_reason)
{
    // Neither DevIL's stack nor errno from before may be shown in place of
    // what this save found.
    scoped_animation empty;
    // The empty document is found out before any file is written, so neither DevIL nor the system
    // has anything of its own to say, and whatever they held from before must stay hidden.
    leave_stale_errors();
    EXPECT_EQ(format_save(dir.file("out.png").c_str(), empty.get()), 0);
    EXPECT_EQ(desk->warnings(), std::vector<std::string>{"Unable to save " + dir.file("out.png") +
                                                         ": the document has no picture to save"});

    // Forgets the first message so the next check sees only the one from saving the palette.
    desk->boxes.clear();
    // The colours do not matter, since the save is refused because of the file's suffix.
    const rgba_palette entries[256] = {};
    leave_stale_errors();
    EXPECT_EQ(format_save_palette(dir.file("colours.act").c_str(), entries, 256), 0);
    EXPECT_EQ(desk->warnings(),
              std::vector<std::string>{"Unable to save " + dir.file("colours.act") +
                                       ": Zarn cannot write palettes in this format"});
    // Neither refused save may leave a file behind, not even an empty one.
    EXPECT_TRUE(list_dir(dir.path()).empty());
}

// Every failure names the file and says, in Zarn's words, what went wrong;
// DevIL's sentences never reach the user.
TEST_F(dispatch, failures_name_the_file_and_the_reason)
{
    write_bytes(dir.file("text.png"), {'j', 'u', 's', 't', ' ', 't', 'e', 'x', 't', '\n'});
    write_bytes(dir.file("text.foo"), {'j', 'u', 's', 't', ' ', 't', 'e', 'x', 't', '\n'});
    write_bytes(dir.file("empty.png"), {});
    // A folder whose name looks like a picture passes the suffix check, so the failure has to come
    // from opening it.
    std::filesystem::create_directory(dir.path() / "folder.png");
    // Relative to the folder: a "." in its path is no extension either.
    std::filesystem::create_directory(dir.path() / "pictures.d");

    struct {
        bool saving;
        std::string file;
        // Applied around the save alone, so the rest of the test can still write files.
        rlim_t size_limit; // 0: none
        std::string reason;
    } cases[] = {
        {false, dir.file("missing.png"), 0, "No such file or directory"},
        {false, dir.file("text.png"), 0, "it is not a PNG picture"},
        {false, dir.file("empty.png"), 0, "it is empty"},
        {false, dir.file("folder.png"), 0, "Is a directory"},
        {false, dir.file("text.foo"), 0,
         "no format is known for this extension, and its contents are not a picture Zarn knows"},
        {true, dir.file("pictures.d/no_extension"), 0,
         "the file name has no extension \xE2\x80\x94 add one such as .png"},
        {true, dir.file("out.foo"), 0, "no format is known for this extension"},
        {true, dir.file("out.gif"), 0,
         "Zarn reads Graphic Interchange Format (*.gif) files but cannot write them"},
        {true, dir.file("missing/out.png"), 0, "No such file or directory"},
        {true, dir.file("folder.png"), 0, "Is a directory"},
        // A full disk, as the file-size limit makes it.
        {true, dir.file("full.tga"), 16, "File too large"},
        {true, dir.file("full.wad"), 16, "File too large"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        // The desktop is shared by all cases, so its boxes are emptied to leave exactly one
        // expected message per case.
        desk->boxes.clear();
        desk->answers = {true}; // a 3-wide picture in a WAD is asked about
        scoped_animation doc;
        int result;
        if (c.saving) {
            fill(doc.get());
            // Wrapped so that the same call can run with or without the limit. A TGA header alone
            // takes 18 bytes, so a limit of 16 stops the write before the file is complete.
            auto save = [&] { return format_save(c.file.c_str(), doc.get()) != 0; };
            result =
                c.size_limit ? zarn::testing::with_file_size_limit(c.size_limit, save) : save();
        } else {
            result = format_load(c.file.c_str(), doc.get());
        }
        EXPECT_EQ(result, 0);
        EXPECT_EQ(desk->warnings(),
                  std::vector<std::string>{(c.saving ? "Unable to save " : "Unable to read ") +
                                           c.file + ": " + c.reason});
    }
    // Only the entries made at the top may remain: no partial full.tga or full.wad, no leftover
    // temporary file, and no "missing" folder created on the way.
    EXPECT_EQ(list_dir(dir.path()),
              (std::vector<std::string>{"empty.png", "folder.png", "pictures.d", "text.foo",
                                        "text.png"}));
    // A failed save onto a folder must not leave a file inside it either.
    EXPECT_TRUE(std::filesystem::is_empty(dir.path() / "folder.png"));
    EXPECT_TRUE(std::filesystem::is_empty(dir.path() / "pictures.d"));
}

TEST_F(dispatch, a_png_save_goes_through_the_generic_exporter)
{
    scoped_animation doc;
    fill(doc.get());
    // The suffix here is written in small letters, and the file is loaded again to show that the
    // exporter wrote something the importer accepts.
    EXPECT_EQ(format_save(dir.file("out.png").c_str(), doc.get()), 1);
    EXPECT_TRUE(desk->boxes.empty());
    scoped_animation back;
    EXPECT_EQ(format_load(dir.file("out.png").c_str(), back.get()), 1);
}

TEST_F(dispatch, palettes_are_read_by_the_first_row_that_can)
{
    // 768 bytes of any name are palette.lmp's layout, tried before anything
    // else; a .pal goes to the palette-file reader; an indexed image gives
    // its own palette.
    std::vector<uint8_t> lmp(768);
    // Three bytes per entry, so entry n is the grey n, n, n. All three files agree that entry 1
    // has red 1, which lets one check serve them all.
    for (size_t i = 0; i < lmp.size(); ++i)
        lmp[i] = static_cast<uint8_t>(i / 3);
    // Named as a PNG although it holds raw palette bytes, to show that the contents are tried
    // before the suffix counts.
    write_bytes(dir.file("colours.png"), lmp);
    std::vector<rgb> sixteen;
    for (uint8_t i = 0; i < 16; ++i)
        sixteen.push_back({i, i, i});
    const std::string jasc = jasc_palette(sixteen);
    write_bytes(dir.file("colours.pal"), {jasc.begin(), jasc.end()});
    std::vector<uint8_t> palette;
    // The palette holds four entries of four bytes, and the 2 by 2 image uses each index once.
    for (uint8_t i = 0; i < 4; ++i)
        palette.insert(palette.end(), {i, i, i, 255});
    ASSERT_TRUE(
        write_image_file(dir.file("indexed.bmp"), 2, 2, ZARN_PIXEL_INDEX, {0, 1, 2, 3}, palette));

    struct {
        const char *name;
        int colours;
    } cases[] = {{"colours.png", 256}, {"colours.pal", 16}, {"indexed.bmp", 4}};
    for (const auto &c : cases) {
        rgba_palette buffer[256] = {};
        // The return value is the number of colours read, with 0 kept for failure.
        EXPECT_EQ(format_load_palette(dir.file(c.name).c_str(), buffer), c.colours) << c.name;
        EXPECT_EQ(buffer[1].red, 1) << c.name;
    }
    EXPECT_TRUE(desk->boxes.empty());

    // After every reader has been tried on a missing file, a single message must come out, not one
    // per reader.
    rgba_palette buffer[256] = {};
    EXPECT_EQ(format_load_palette(dir.file("missing.pal").c_str(), buffer), 0);
    EXPECT_EQ(desk->warnings(),
              std::vector<std::string>{"Unable to read " + dir.file("missing.pal") +
                                       ": No such file or directory"});
}

TEST_F(dispatch, palettes_are_saved_by_the_row_of_their_suffix)
{
    rgba_palette entries[256];
    for (int i = 0; i < 256; ++i)
        entries[i] = {static_cast<uint8_t>(i), 0, static_cast<uint8_t>(255 - i), 255};
    // Every name ending in .lmp is palette.lmp's layout, not only palette.lmp.
    EXPECT_EQ(format_save_palette(dir.file("other.lmp").c_str(), entries, 256), 1);
    // 256 colours of three bytes each; alpha is not stored.
    EXPECT_EQ(read_bytes(dir.file("other.lmp")).size(), 768u);
    EXPECT_EQ(format_save_palette(dir.file("other.pal").c_str(), entries, 256), 1);
    rgba_palette back[256] = {};
    EXPECT_EQ(format_load_palette(dir.file("other.pal").c_str(), back), 256);
    // Red rises while blue falls, so entry 200 holds 200 and 55, and swapped channels or reversed
    // order would be noticed.
    EXPECT_EQ(back[200].red, 200);
    EXPECT_EQ(back[200].blue, 55);
    EXPECT_TRUE(desk->boxes.empty());
}

// The filter buffer taken apart: "Supported", the pattern list, the pairs,
// the "All Files" pair, and nothing but the final NUL after it.
struct parsed_filter {
    std::string first, patterns;
    std::vector<std::pair<std::string, std::string>> pairs;
    // Stays false when the closing "All Files" pair is never found.
    bool well_ended = false;
};

parsed_filter parse_filter(const char *buffer)
{
    parsed_filter f;
    const char *p = buffer;
    // Reads one NUL-terminated string and steps past its NUL. Capturing p by reference is what
    // moves the position forward from call to call.
    auto next = [&p] {
        std::string s = p;
        p += s.size() + 1;
        return s;
    };
    f.first = next();
    f.patterns = next();
    // The bound ends the loop if the closing pair never turns up among the strings.
    for (int guard = 0; guard < 1000; ++guard) {
        std::string description = next();
        std::string pattern = next();
        if (description == "All Files(*.*)" && pattern == "*.*") {
            // After the last pair one more NUL must follow directly, which closes the list.
            f.well_ended = *p == '\0';
            break;
        }
        f.pairs.emplace_back(description, pattern);
    }
    return f;
}

// Owns the buffer format_filter returns, which the caller must release with free. Doing it in the
// destructor covers tests that an ASSERT ends early.
struct filter_buffer {
    char *text;
    explicit filter_buffer(int kind) : text(format_filter(kind)) {}
    ~filter_buffer() { std::free(text); }
};

std::string joined(const std::vector<std::pair<std::string, std::string>> &pairs)
{
    std::string list;
    // Every pattern gets a semicolon, the last one included, as in the buffer:
    // "palette.lmp;*.pal;*.gpl;" for saving palettes.
    for (const auto &p : pairs)
        list += p.second + ";";
    return list;
}

TEST(format_filter, palette_kinds_list_exactly_their_rows)
{
    ASSERT_EQ(plugins().plugin_count, 0);
    // Order counts: the rows must come out in this sequence, with the reader for palette.lmp
    // first.
    const std::vector<std::pair<std::string, std::string>> load_palette = {
        {"Quake Palette (palette.lmp)", "palette.lmp"},
        {"Windows or OS/2 Bitmap (*.bmp)", "*.bmp"},
        {"Device Independant Bitmap (*.dib)", "*.dib"},
        {"Graphic Interchange Format (*.gif)", "*.gif"},
        {"Amiga Interleaved Bitmap Format (*.lbm)", "*.lbm"},
        {"PC Paintbrush Bitmap Graphic (*.pcx)", "*.pcx"},
        {"Portable Network Graphic (*.png)", "*.png"},
        {"Photoshop Color Table (*.act)", "*.act"},
        {"Autodesk Color Palette (*.col)", "*.col"},
        {"Dr. Halo / Jasc Palette (*.pal)", "*.pal"},
        {"GIMP Palette (*.gpl)", "*.gpl"},
    };
    const std::vector<std::pair<std::string, std::string>> save_palette = {
        {"Quake Palette (palette.lmp)", "palette.lmp"},
        {"Dr. Halo / Jasc Palette (*.pal)", "*.pal"},
        {"GIMP Palette (*.gpl)", "*.gpl"},
    };
    struct {
        int kind;
        const std::vector<std::pair<std::string, std::string>> &pairs;
    } cases[] = {{FORMAT_LOAD_PALETTE, load_palette}, {FORMAT_SAVE_PALETTE, save_palette}};
    for (const auto &c : cases) {
        filter_buffer buffer(c.kind);
        // Checked first because the parser reads the text without testing for null.
        ASSERT_NE(buffer.text, nullptr);
        parsed_filter f = parse_filter(buffer.text);
        EXPECT_EQ(f.first, "Supported");
        EXPECT_EQ(f.patterns, joined(c.pairs)) << c.kind;
        EXPECT_EQ(f.pairs, c.pairs) << c.kind;
        EXPECT_TRUE(f.well_ended);
    }
}

TEST(format_filter, document_kinds_list_the_rows_with_that_handler)
{
    ASSERT_EQ(plugins().plugin_count, 0);
    filter_buffer open(FORMAT_LOAD);
    parsed_filter load = parse_filter(open.text);
    // Searching backwards from position 0 can only match at the very start, so this tests the
    // prefix.
    EXPECT_EQ(load.patterns.rfind("*.spr32;*.spr;*.wad;*.lmp;*.mip;*.bmp;*.cut;", 0), 0u)
        << load.patterns;
    EXPECT_EQ(load.pairs.size(), 5u + 32u); // rows 0-4 and 6-37
    EXPECT_EQ(load.patterns, joined(load.pairs));
    EXPECT_TRUE(load.well_ended);

    filter_buffer save(FORMAT_SAVE);
    parsed_filter saving = parse_filter(save.text);
    EXPECT_EQ(saving.patterns,
              "*.spr32;*.spr;*.wad;*.lmp;*.mip;*.bmp;*.dds;*.dib;*.icb;*.jpg;*.jpe;"
              "*.jpeg;*.pcx;*.png;*.pnm;*.raw;*.tga;*.tif;*.vda;*.vst;");
    // The pattern list and the pairs are separate parts of the buffer, so they are checked to name
    // the same suffixes in the same order.
    EXPECT_EQ(saving.patterns, joined(saving.pairs));
    EXPECT_TRUE(saving.well_ended);
}

TEST(format_filter, an_unknown_kind_offers_only_all_files)
{
    for (int kind : {-1, 4, 1000}) {
        filter_buffer buffer(kind);
        ASSERT_NE(buffer.text, nullptr);
        // The empty string after "Supported" is the pattern list with no rows in it. sizeof also
        // counts the NUL the compiler appends, so the closing double NUL is compared too, and
        // memcmp is needed because a string comparison would stop at the first NUL.
        static const char expected[] = "Supported\0\0All Files(*.*)\0*.*\0";
        EXPECT_EQ(std::memcmp(buffer.text, expected, sizeof expected), 0) << kind;
    }
}

} // namespace
