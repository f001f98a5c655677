#include "desktop/program_dir.h"
#include "desktop/user_folders.h"
#include "files/plugin_folder.h"
#include "support/damaged_library.h"
#include "support/scripted_desktop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

using namespace zarn::testing;

namespace {

std::vector<std::string> slot_names()
{
    std::vector<std::string> names;
    for (int i = 0; i < plugins().plugin_count; ++i)
        names.emplace_back(plugins().slots[i].file_name);
    return names;
}

TEST(plugin_loader, folders_without_plugins_give_no_slots_and_no_message)
{
    struct folder_case {
        const char *what;
        void (*fill)(const std::filesystem::path &root);
    } cases[] = {
        {"no plugins folder", [](const std::filesystem::path &) {}},
        {"empty plugins folder",
         [](const std::filesystem::path &root) {
             std::filesystem::create_directory(root / "plugins");
         }},
        {"plugins is a file",
         [](const std::filesystem::path &root) {
             write_bytes((root / "plugins").string(), {1, 2});
         }},
        {"libraries without the .so suffix, and a folder named like one",
         [](const std::filesystem::path &root) {
             std::filesystem::create_directory(root / "plugins");
             for (const char *name : {"recorder.so.bak", "recorder.SO", "recorder", "recorder.dll"})
                 std::filesystem::copy_file(test_plugin("recorder"), root / "plugins" / name);
             std::filesystem::create_directory(root / "plugins" / "folder.so");
         }},
    };
    for (const folder_case &c : cases) {
        SCOPED_TRACE(c.what);
        temp_dir root;
        c.fill(root.path());
        desktop_scope desk;
        loaded_plugins loaded(root.path().string());
        EXPECT_EQ(loaded->plugin_count, 0);
        EXPECT_TRUE(desk->boxes.empty());
    }
}

TEST(plugin_loader, refuses_a_wrong_version_stamp_by_file_name_and_unloads_it)
{
    // The last case has the right stamp, but in the word the host does not read.
    for (const char *library : {"wrong_stamp_zero", "wrong_stamp_next", "wrong_stamp_first_word"}) {
        SCOPED_TRACE(library);
        program_folder folder;
        folder.add(test_plugin(library), "old_format.so");
        desktop_scope desk;
        loaded_plugins loaded(folder.dir());
        EXPECT_EQ(loaded->plugin_count, 0);
        EXPECT_EQ(desk->warnings(),
                  std::vector<std::string>{"Plugin old_format.so is not for this version of Zarn"});
        EXPECT_FALSE(library_loaded(folder.plugin_path("old_format.so")));
    }
}

TEST(plugin_loader, refuses_a_plugin_without_handler_record_and_unloads_it)
{
    program_folder folder;
    folder.add(test_plugin("no_api"), "half.so");
    desktop_scope desk;
    loaded_plugins loaded(folder.dir());
    EXPECT_EQ(loaded->plugin_count, 0);
    EXPECT_EQ(desk->warnings(),
              std::vector<std::string>{"Plugin half.so does not have a valid api structure"});
    EXPECT_FALSE(library_loaded(folder.plugin_path("half.so")));
}

TEST(plugin_loader, skips_files_that_are_no_plugin_without_a_message)
{
    program_folder folder;
    folder.add_bytes("text.so", "not a library\n");
    folder.add_bytes("empty.so", "");
    // Libraries for another kind of machine, and a program that is no library.
    std::vector<uint8_t> other_class = read_bytes(pam_plugin());
    other_class[EI_CLASS] = ELFCLASS32;
    write_bytes(folder.plugin_path("other_class.so"), other_class);
    std::vector<uint8_t> other_machine = read_bytes(pam_plugin());
    other_machine[offsetof(Elf64_Ehdr, e_machine)] ^= 0x40;
    write_bytes(folder.plugin_path("other_machine.so"), other_machine);
    std::vector<uint8_t> object_file = read_bytes(pam_plugin());
    object_file[offsetof(Elf64_Ehdr, e_type)] = ET_REL;
    write_bytes(folder.plugin_path("object_file.so"), object_file);
    // A library that is not one of ours: it lacks the information record.
    folder.add(test_plugin("no_info"), "foreign.so");
    // Loads only if its undefined function is left for later, which must not happen.
    folder.add(test_plugin("unresolved"), "unresolved.so");
    desktop_scope desk;
    loaded_plugins loaded(folder.dir());
    EXPECT_EQ(loaded->plugin_count, 0);
    EXPECT_TRUE(desk->boxes.empty());
    EXPECT_FALSE(library_loaded(folder.plugin_path("foreign.so")));
    EXPECT_FALSE(library_loaded(folder.plugin_path("unresolved.so")));
}

TEST(plugin_loader, records_valid_plugins_in_name_order_among_refused_ones)
{
    program_folder folder;
    folder.add(test_plugin("recorder"), "b_recorder.so");
    folder.add(test_plugin("wrong_stamp_next"), "bb_old.so");
    folder.add(pam_plugin(), "c_pam.so");
    folder.add(test_plugin("palette_only"), "a_palette.so");
    folder.add_bytes("ab_text.so", "text");
    desktop_scope desk;
    loaded_plugins loaded(folder.dir());

    EXPECT_EQ(slot_names(),
              (std::vector<std::string>{"a_palette.so", "b_recorder.so", "c_pam.so"}));
    EXPECT_EQ(desk->warnings(),
              std::vector<std::string>{"Plugin bb_old.so is not for this version of Zarn"});
    for (int i = 0; i < loaded->plugin_count; ++i) {
        const plugin_slot &slot = loaded->slots[i];
        SCOPED_TRACE(slot.file_name);
        EXPECT_EQ(static_cast<const void *>(slot.info), dlsym(slot.module, "zarn_info"));
        EXPECT_EQ(static_cast<const void *>(slot.handlers), dlsym(slot.module, "zarn_api"));
        EXPECT_EQ(slot.info->version_stamp, ZARN_VERSION_STAMP);
    }

    // A plug-in without file types is loaded all the same.
    const plugin_slot &palette = loaded->slots[0];
    EXPECT_EQ(palette.info->file_types[0].pattern, nullptr);
    EXPECT_EQ(palette.handlers->load, nullptr);
    EXPECT_NE(palette.handlers->load_palette, nullptr);

    const zarn_file_type *recorded = loaded->slots[1].info->file_types;
    EXPECT_STREQ(recorded[0].pattern, "*.rec");
    EXPECT_STREQ(recorded[0].description, "Recorded (*.rec)");
    EXPECT_STREQ(recorded[1].pattern, "*.rec2");
    EXPECT_EQ(recorded[2].pattern, nullptr);

    const plugin_slot &pam = loaded->slots[2];
    EXPECT_STREQ(pam.info->file_types[0].pattern, "*.pam");
    EXPECT_STREQ(pam.info->file_types[0].description, "Netpbm PAM (*.pam)");
    EXPECT_EQ(pam.info->file_types[1].pattern, nullptr);
    EXPECT_NE(pam.handlers->load, nullptr);
    EXPECT_NE(pam.handlers->save, nullptr);
    EXPECT_EQ(pam.handlers->load_palette, nullptr);
    EXPECT_EQ(pam.handlers->save_palette, nullptr);
}

TEST(plugin_loader, a_plugin_built_for_the_first_host_table_still_loads)
{
    program_folder folder;
    folder.add(test_plugin("old_recorder"), "old.so");
    folder.add(test_plugin("recorder"), "new.so");
    desktop_scope desk;
    loaded_plugins loaded(folder.dir());
    EXPECT_TRUE(desk->boxes.empty());
    EXPECT_EQ(slot_names(), (std::vector<std::string>{"new.so", "old.so"}));
    EXPECT_EQ(loaded->slots[0].info->version_stamp, ZARN_VERSION_STAMP);
    EXPECT_EQ(loaded->slots[1].info->version_stamp, ZARN_FIRST_VERSION_STAMP);
}

// A library the dynamic loader would crash on never reaches this process's
// loader; the ones beside it load as ever.
TEST(plugin_loader, damaged_libraries_are_skipped_with_a_message_naming_them)
{
    const std::vector<uint8_t> pam = read_bytes(pam_plugin());
    const std::string incomplete = "is damaged (not a complete shared object: ";
    struct damage_case {
        const char *what;
        std::vector<uint8_t> bytes;
        std::string message; // after "plugins/NAME "
    } cases[] = {
        {"the identification only", cut_to(pam, 7),
         incomplete + "it ends inside its ELF header) and was skipped"},
        {"the ELF header only", cut_to(pam, sizeof(Elf64_Ehdr)),
         incomplete + "its program headers lie past its end) and was skipped"},
        {"cut within its segments", cut_to(pam, loaded_end(pam) / 2),
         incomplete + "a loadable segment lies past its end) and was skipped"},
        {"the last byte missing", cut_to(pam, pam.size() - 1),
         incomplete + "its section headers lie past its end) and was skipped"},
        {"one byte of a dynamic entry changed", with_wild_string_table(pam),
         "is damaged (the loader crashed on it) and was skipped"},
        {"a constructor that crashes", read_bytes(test_plugin("crashes_loading")),
         "is damaged (the loader crashed on it) and was skipped"},
        {"a constructor that ends the process", read_bytes(test_plugin("exits_loading")),
         "is damaged (loading it ended the program) and was skipped"},
    };
    for (const damage_case &c : cases) {
        SCOPED_TRACE(c.what);
        program_folder folder;
        folder.add(test_plugin("recorder"), "a_recorder.so");
        write_bytes(folder.plugin_path("b_damaged.so"), c.bytes);
        folder.add(pam_plugin(), "c_pam.so");
        desktop_scope desk;
        loaded_plugins loaded(folder.dir());
        EXPECT_EQ(slot_names(), (std::vector<std::string>{"a_recorder.so", "c_pam.so"}));
        EXPECT_EQ(desk->warnings(), std::vector<std::string>{"plugins/b_damaged.so " + c.message});
        EXPECT_FALSE(library_loaded(folder.plugin_path("b_damaged.so")));
    }
}

// The user's own folder is checked as the program's is, and comes after it
// whichever names sort first.
TEST(plugin_loader, the_users_plugins_load_after_the_programs_own_with_the_same_checks)
{
    const std::filesystem::path user = std::filesystem::path(zarn::data_home()) / "zarn/plugins";
    std::filesystem::create_directories(user);
    std::filesystem::copy_file(test_plugin("recorder"), user / "a_users.so");
    write_bytes((user / "b_damaged.so").string(), with_wild_string_table(read_bytes(pam_plugin())));
    program_folder folder;
    folder.add(pam_plugin(), "z_own.so");
    desktop_scope desk;
    loaded_plugins loaded(folder.dir());
    EXPECT_EQ(slot_names(), (std::vector<std::string>{"z_own.so", "a_users.so"}));
    EXPECT_EQ(desk->warnings(),
              std::vector<std::string>{(user / "b_damaged.so").string() +
                                       " is damaged (the loader crashed on it) and was skipped"});
}

TEST(plugin_loader, copies_of_one_library_are_separate_plugins)
{
    program_folder folder;
    folder.add(test_plugin("recorder"), "first.so");
    folder.add(test_plugin("recorder"), "second.so");
    loaded_plugins loaded(folder.dir());
    ASSERT_EQ(loaded->plugin_count, 2);
    const plugin_slot &a = loaded->slots[0], &b = loaded->slots[1];
    EXPECT_NE(a.module, b.module);
    EXPECT_NE(a.handlers->load, b.handlers->load);
    int *result_a = plugin_variable<int>(a, "recorder_result");
    int *result_b = plugin_variable<int>(b, "recorder_result");
    ASSERT_TRUE(result_a && result_b);
    EXPECT_NE(result_a, result_b);
}

TEST(plugin_loader, refuses_the_257th_plugin_and_keeps_the_first_256)
{
    program_folder folder;
    std::vector<std::string> expected;
    for (int i = 0; i <= MAX_PLUGINS; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "p%03d.so", i);
        folder.add(test_plugin("palette_only"), name);
        if (i < MAX_PLUGINS)
            expected.emplace_back(name);
    }
    desktop_scope desk;
    loaded_plugins loaded(folder.dir());
    EXPECT_EQ(loaded->plugin_count, MAX_PLUGINS);
    EXPECT_EQ(slot_names(), expected);
    EXPECT_EQ(desk->warnings(), std::vector<std::string>{"Error Encountered: Too many plugins"});
    EXPECT_FALSE(library_loaded(folder.plugin_path("p256.so")));
    EXPECT_TRUE(library_loaded(folder.plugin_path("p255.so")));
}

TEST(plugin_loader, unload_releases_every_library_and_allows_loading_again)
{
    program_folder folder;
    folder.add(test_plugin("recorder"), "one.so");
    folder.add(pam_plugin(), "two.so");
    plugins_load(folder.dir());
    ASSERT_EQ(plugins().plugin_count, 2);
    plugins_unload();
    EXPECT_EQ(plugins().plugin_count, 0);
    EXPECT_FALSE(library_loaded(folder.plugin_path("one.so")));
    EXPECT_FALSE(library_loaded(folder.plugin_path("two.so")));

    loaded_plugins again(folder.dir());
    EXPECT_EQ(again->plugin_count, 2);
}

TEST(plugin_loader, an_unknown_program_folder_loads_nothing)
{
    desktop_scope desk;
    loaded_plugins loaded("");
    EXPECT_EQ(loaded->plugin_count, 0);
    EXPECT_TRUE(desk->boxes.empty());
}

TEST(plugin_loader, the_build_tree_ships_only_real_plugins)
{
    desktop_scope desk;
    loaded_plugins loaded(ZARN_BUILD_DIR);
    EXPECT_TRUE(desk->boxes.empty());
    std::vector<std::string> names = slot_names();
    EXPECT_NE(std::find(names.begin(), names.end(), "pam.so"), names.end());
    for (const std::string &test_only : list_dir(ZARN_TEST_PLUGIN_DIR))
        EXPECT_EQ(std::find(names.begin(), names.end(), test_only), names.end()) << test_only;
}

TEST(program_directory, is_the_folder_of_the_running_executable)
{
    std::string dir = zarn::program_directory();
    ASSERT_FALSE(dir.empty());
    EXPECT_NE(dir.back(), '/');
    EXPECT_EQ(std::filesystem::path(dir), std::filesystem::canonical(ZARN_BUILD_DIR));
}

} // namespace
