#pragma once
// Why a built-in format handler returned 0. A handler that knows (the user
// answered No, the file is damaged, the system refused a read or a write)
// notes it here, and the dispatch shows that reason instead of whatever the
// next handler in line would say of the file.
#include <string>

namespace zarn {

enum class failure_kind {
    none,      // the handler declined without knowing better
    cancelled, // the user answered No: nothing more is shown
    reported,  // the handler has shown its own message already
    message,   // `text` is the message to show
};

struct handler_failure {
    failure_kind kind = failure_kind::none;
    std::string text;
};

void fail_cancelled();
void fail_reported();
void fail_message(std::string text);
// The system's text for `code` ("Error 2 Encountered: No such file or directory").
void fail_system(int code);
// A file that is damaged or not of the format, named as the file dialogs do:
// "Unable to read the file as a Quake Sprite (*.spr): REASON".
void fail_format(const char *format, const std::string &reason);
void fail_format_save(const char *format, const std::string &reason);

// Why a built-in writer leaves a Half-Life document alone.
inline constexpr const char *half_life_refusal =
    "it is a Half-Life file, which Zarn writes through its Half-Life plug-in; the plug-in is "
    "missing or could not write it (remove the file property \"Render Mode\" or \"Version\" "
    "to save it in the Quake format)";

// The failure noted since the last call, and forgets it. Kept per thread:
// a load or save runs on one thread from start to end.
handler_failure take_failure();

// The message for a file that is not a regular file (a folder, a named pipe,
// a device): empty when `mode` is a regular file's.
std::string special_file_message(const std::string &path, unsigned mode);

} // namespace zarn
