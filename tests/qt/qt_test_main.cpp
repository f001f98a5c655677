// The widget tests: one QApplication for the run, on the offscreen platform
// unless the caller chose another, and DevIL initialised as the editor does.
#include "imaging/host_api.h"
#include "support/environment.h"

#include <QApplication>
#include <clocale>
#include <cstdlib>
#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::testing::InitGoogleTest(&argc, argv);
    zarn::testing::private_user_folders::install();
    QApplication application(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    if (!zarn_api.init())
        return 1;
    int result = RUN_ALL_TESTS();
    zarn_api.shutdown();
    return result;
}
