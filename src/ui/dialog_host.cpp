#include "ui/dialog_host.h"

namespace zarn {
namespace {

dialog_host none;
dialog_host *installed = &none;

} // namespace

dialog_host &current_dialogs() { return *installed; }

void install_dialogs(dialog_host *h) { installed = h ? h : &none; }

} // namespace zarn
