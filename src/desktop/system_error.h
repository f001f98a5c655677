#pragma once
// The calling thread's last system error and its text (errno and strerror on
// this platform).
#include <string>

namespace zarn {

int last_system_error();
void clear_system_error();
// The system's text for `code`, or empty when the system has none for it.
std::string system_error_text(int code);
// The message the program shows for a system error:
// "Error 2 Encountered: No such file or directory".
std::string system_error_message(int code);

} // namespace zarn
