/*
 * Two modal dialogs and the functions that run them: one picks a line from a list, the other
 * drives a stepped_job from the event loop and shows its progress. The progress dialog alternates
 * between arm(), which waits for the job's descriptor or for the next turn of the loop, and
 * run_step(), which turns both triggers off, runs one step and arms again. The job is held by
 * reference and must outlive the dialog.
 */
#include "qt/scanner_widgets.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSocketNotifier>
#include <QVBoxLayout>

namespace zarn {

scanner_list_widget::scanner_list_widget(const std::vector<std::string> &labels, int selected, QWidget *parent)
    : QDialog(parent)
{
    setObjectName("select_source");
    setWindowTitle("Select Source");
    auto *layout = new QVBoxLayout(this);
    list_ = new QListWidget(this);
    list_->setObjectName("sources");
    // As large as its lines, not a default-sized box around a line or two.
    list_->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    for (const std::string &l : labels)
        list_->addItem(QString::fromStdString(l));
    // An index out of range, such as -1, selects nothing here; chosen() may then be -1, which
    // choose_scanner_modal() treats as no choice.
    if (selected >= 0 && selected < list_->count())
        list_->setCurrentRow(selected);
    layout->addWidget(list_);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(list_, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
}

int scanner_list_widget::chosen() const { return list_->currentRow(); }

scan_progress_widget::scan_progress_widget(const std::string &text, stepped_job &job, QWidget *parent)
    : QDialog(parent), job_(job)
{
    setObjectName("scan_progress");
    setWindowTitle("Zarn");
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QString::fromStdString(text), this));
    bar_ = new QProgressBar(this);
    // A range of 0 to 0 makes a busy bar without a percentage, until run_step() learns one.
    bar_->setRange(0, 0);
    layout->addWidget(bar_);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // With no interval the timer fires on each turn of the loop, after the waiting events. It
    // stays stopped until arm() starts it.
    pump_.setInterval(0);
    connect(&pump_, &QTimer::timeout, this, &scan_progress_widget::run_step);
    // The first step once the window runs its own loop.
    QTimer::singleShot(0, this, [this] { arm(); });
}

// Each step is small and the loop runs between steps, so the window and
// Cancel keep answering; with a descriptor the loop sleeps until data waits.
void scan_progress_widget::arm()
{
    // Asked again before each wait, because the answer may change between steps. If it is 5 twice
    // running, the same notifier is enabled again; if it is 5 and then -1, the timer takes over.
    int fd = job_.wait_descriptor();
    if (fd != fd_ || (fd >= 0 && !notifier_)) {
        delete notifier_;
        notifier_ = nullptr;
        fd_ = fd;
        if (fd >= 0) {
            notifier_ = new QSocketNotifier(fd, QSocketNotifier::Read, this);
            connect(notifier_, &QSocketNotifier::activated, this, &scan_progress_widget::run_step);
        }
    }
    if (notifier_) {
        pump_.stop();
        notifier_->setEnabled(true);
    } else {
        pump_.start();
    }
}

void scan_progress_widget::run_step()
{
    // Both triggers are off during the step, so a step that ran an event loop of its own would not
    // be entered a second time.
    if (notifier_)
        notifier_->setEnabled(false);
    pump_.stop();
    bool more = job_.step();
    int percent = job_.percent();
    // A negative percentage means none is known, and the bar stays as it was.
    if (percent >= 0) {
        bar_->setRange(0, 100);
        bar_->setValue(percent);
    }
    if (!more) {
        accept();
        return;
    }
    // If the dialog was hidden during the step, as Cancel does, no further step is scheduled.
    if (isVisible())
        arm();
}

std::optional<int> choose_scanner_modal(const std::vector<std::string> &labels, int selected, QWidget *parent)
{
    scanner_list_widget w(labels, selected, parent);
    if (w.exec() != QDialog::Accepted || w.chosen() < 0)
        return {};
    return w.chosen();
}

// True says that step() reported no more work, not that the job succeeded.
bool run_scan_progress_modal(const std::string &text, stepped_job &job, QWidget *parent)
{
    scan_progress_widget w(text, job, parent);
    return w.exec() == QDialog::Accepted;
}

} // namespace zarn
