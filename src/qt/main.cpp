// zarn: the editor.
#include "app/startup.h"
#include "app/window_text.h"
#include "desktop/program_dir.h"
#include "qt/main_window.h"

#include <QApplication>
#include <QTimer>
#include <clocale>
#include <csignal>
#include <filesystem>

int main(int argc, char **argv)
{
    // Past a file-size limit a write should fail with its reason, which the
    // save reports, not end the program on the spot.
    std::signal(SIGXFSZ, SIG_IGN);
    QApplication application(argc, argv);
    // Qt sets the locale from the environment; numbers in messages and
    // files are written with '.'.
    std::setlocale(LC_NUMERIC, "C");

    // What Qt left of the command line is one file name.
    std::vector<std::string> arguments(argv + 1, argv + argc);
    std::string file = zarn::command_line_path(zarn::joined_arguments(arguments));
    if (!file.empty()) {
        std::error_code error;
        std::filesystem::path absolute = std::filesystem::absolute(file, error);
        if (!error)
            file = absolute.string();
    }

    zarn::editor editor;
    zarn::main_window window(editor);
    if (!zarn::start_up(editor, zarn::program_directory()))
        return 1;
    window.make_room_for_panels();
    window.show();
    QTimer::singleShot(0, &window, [&] { zarn::window_ready(editor, file); });
    application.exec();
    zarn::release(editor);
    return 0;
}
