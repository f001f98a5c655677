#pragma once
// Every command of the main window as one record: where it sits in the menu
// bar, its text and key, when it is enabled, and what runs it. The window
// system builds its menus, toolbar and shortcuts from this table.
#include "app/editor.h"

#include <span>

namespace zarn {

// `has_frame`: the document holds a frame, whatever group is on screen.
enum class enable_rule {
    always,
    frame_ok,
    has_frame,
    group_ok,
    several_groups,
    several_frames,
    stopped, // several frames, and no playback running
    playing,
    undo,
    redo,
    twain
};

struct command {
    int id;           // 0: a separator in `menu`
    const char *menu; // "&File", "&File/TWAIN": menu and submenu titles; null: toolbar only
    const char *text; // the item's text: '&' before the mnemonic, "&&" for '&', "\t" before the key text
    const char *key;  // the shortcut ("Ctrl+N", "Del", "Ctrl++"), null when none
    enable_rule rule;
    bool checkable;
    // Null: the command belongs to work not done yet and does nothing.
    void (*run)(editor &);
    // Enabled while a file operation runs: the commands that neither read
    // nor change the document (the view, help, Exit with its refusal).
    bool while_busy = false;
    // A second shortcut for the same command, null when none.
    const char *second_key = nullptr;
};

std::span<const command> command_table();
const command *find_command(int id);
bool command_enabled(const editor &e, const command &c);
// Runs command `id` if it exists, is enabled and has a handler.
void run_command(editor &e, int id);

// The toolbar, left to right; id 0 is a separator. `icon` is a
// freedesktop icon name, or null when none fits.
struct toolbar_entry {
    int id;
    const char *icon;
    const char *tip;
};
std::span<const toolbar_entry> toolbar_entries();

} // namespace zarn
