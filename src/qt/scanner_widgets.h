#pragma once
// The scanner's two windows: the device list of Select Source, and the
// progress window with Cancel that drives a scan from the event loop.
#include "desktop/desktop.h"

#include <QDialog>
#include <QTimer>

#include <optional>
#include <string>
#include <vector>

class QListWidget;
class QProgressBar;
class QSocketNotifier;

namespace zarn {

class scanner_list_widget final : public QDialog {
    Q_OBJECT
  public:
    scanner_list_widget(const std::vector<std::string> &labels, int selected, QWidget *parent);
    int chosen() const;

  private:
    QListWidget *list_;
};

// Modal; exec() yields Accepted when the job ended by itself, Rejected when
// the user cancelled (Cancel, Escape or closing the window).
class scan_progress_widget final : public QDialog {
    Q_OBJECT
  public:
    scan_progress_widget(const std::string &text, stepped_job &job, QWidget *parent);

  private:
    void run_step();
    void arm();

    stepped_job &job_;
    QProgressBar *bar_;
    QTimer pump_;
    QSocketNotifier *notifier_ = nullptr;
    int fd_ = -1;
};

std::optional<int> choose_scanner_modal(const std::vector<std::string> &labels, int selected, QWidget *parent);
bool run_scan_progress_modal(const std::string &text, stepped_job &job, QWidget *parent);

} // namespace zarn
