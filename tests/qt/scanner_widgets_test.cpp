// The scanner's windows over the main window, offscreen: the device list,
// and the progress window that steps a job from its own event loop.
#include "app/editor.h"
#include "qt/main_window.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace zarn::testing {
namespace {

struct scanner_windows : ::testing::Test {
    editor e;
    main_window window{e};

    static QDialog *open_dialog() { return qobject_cast<QDialog *>(QApplication::activeModalWidget()); }
    static void press(QDialog *d, QDialogButtonBox::StandardButton which)
    {
        ASSERT_NE(d, nullptr);
        auto *box = d->findChild<QDialogButtonBox *>();
        ASSERT_NE(box, nullptr);
        box->button(which)->click();
    }
};

// Reads a pipe that the test fills from the window's loop; a step without
// data waiting is counted, since the window should wait for the descriptor.
struct pipe_job final : stepped_job {
    int fds[2] = {-1, -1};
    int empty_steps = 0;
    std::string got;
    pipe_job()
    {
        EXPECT_EQ(pipe(fds), 0);
        fcntl(fds[0], F_SETFL, O_NONBLOCK);
    }
    ~pipe_job() override
    {
        close(fds[0]);
        close(fds[1]);
    }
    int wait_descriptor() const override { return fds[0]; }
    bool step() override
    {
        char c[8];
        ssize_t n = read(fds[0], c, sizeof c);
        if (n <= 0) {
            // Failsafe: a window that spins must not spin forever.
            return ++empty_steps < 100000;
        }
        got.append(c, static_cast<size_t>(n));
        // The rest arrives later, from the loop: until then nothing waits.
        if (got == "ab")
            QTimer::singleShot(0, [this] {
                QTimer::singleShot(0, [this] { EXPECT_EQ(write(fds[1], "c", 1), 1); });
            });
        return got.size() < 3;
    }
};

// Never ends by itself; after some steps the user presses Cancel, which
// must be answered while the steps go on.
struct endless_job final : stepped_job {
    int steps = 0;
    int steps_at_click = -1;
    bool step() override
    {
        if (++steps == 20) {
            steps_at_click = steps;
            QTimer::singleShot(0, [] { scanner_windows::press(scanner_windows::open_dialog(), QDialogButtonBox::Cancel); });
        }
        return steps < 1000000;
    }
};

} // namespace

TEST_F(scanner_windows, the_progress_window_waits_on_the_descriptor_and_ends_with_the_job)
{
    pipe_job job;
    QTimer::singleShot(0, [&] {
        ASSERT_NE(open_dialog(), nullptr);
        EXPECT_EQ(write(job.fds[1], "ab", 2), 2);
    });
    EXPECT_TRUE(window.run_cancellable("Scanning...", job));
    EXPECT_EQ(job.got, "abc");
    EXPECT_EQ(job.empty_steps, 0) << "a step ran with no data waiting";
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(scanner_windows, cancel_is_answered_while_the_job_steps_and_stops_it)
{
    endless_job job;
    EXPECT_FALSE(window.run_cancellable("Scanning...", job));
    EXPECT_EQ(job.steps_at_click, 20);
    EXPECT_LT(job.steps, 1000) << "the steps went on after Cancel";
}

TEST_F(scanner_windows, the_device_list_preselects_and_returns_the_choice)
{
    QTimer::singleShot(0, [] {
        QDialog *d = open_dialog();
        ASSERT_NE(d, nullptr);
        auto *list = d->findChild<QListWidget *>("sources");
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->count(), 2);
        EXPECT_EQ(list->currentRow(), 1);
        EXPECT_EQ(list->item(0)->text(), "Noname frontend-tester (test:0)");
        list->setCurrentRow(0);
        press(d, QDialogButtonBox::Ok);
    });
    EXPECT_EQ(window.choose_scanner({"Noname frontend-tester (test:0)", "Noname frontend-tester (test:1)"}, 1), 0);

    QTimer::singleShot(0, [] { press(open_dialog(), QDialogButtonBox::Cancel); });
    EXPECT_EQ(window.choose_scanner({"a (a)"}, 0), std::nullopt);
}

} // namespace zarn::testing
