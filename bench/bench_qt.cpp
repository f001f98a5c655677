/*
 * Builds the QApplication in a static initialiser, so later calls change nothing.
 */
#include "bench_qt.h"

#include <QApplication>

namespace zarn::bench {

void ensure_application()
{
    static QApplication *application = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        // QApplication keeps references to argc and argv, so both must outlive this lambda.
        static int argc = 1;
        static char name[] = "zarn_bench";
        static char *argv[] = {name, nullptr};
        return new QApplication(argc, argv);
    }();
    (void)application;
}

} // namespace zarn::bench
