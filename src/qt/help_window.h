#pragma once
// The editor's help viewer. Linux has no HTML Help viewer to hand zarn.chm
// to, so the file is read with libchm and shown in a browser of our own:
// pages, stylesheets, images and relative links all come out of the open
// file. One help window per process, owned by the window that asked for it.
#include "desktop/desktop.h"

#include <QTextBrowser>
#include <QUrl>
#include <QWidget>

#include <memory>
#include <string>

class QTreeWidget;

namespace zarn {

class chm_archive;

// A QTextBrowser whose resources are the objects of one open CHM file,
// addressed as "chm:/page.htm". Links that leave the file (http, mailto) go
// to the desktop's browser instead.
class help_browser : public QTextBrowser {
    Q_OBJECT
  public:
    explicit help_browser(QWidget *parent = nullptr);
    ~help_browser() override;

    // Takes the file; the one open before is closed.
    void set_archive(std::unique_ptr<chm_archive> archive);
    const chm_archive *archive() const { return archive_.get(); }

    QVariant loadResource(int type, const QUrl &name) override;

  protected:
    void doSetSource(const QUrl &name, QTextDocument::ResourceType type) override;

  private:
    std::unique_ptr<chm_archive> archive_;
};

class help_window : public QWidget {
    Q_OBJECT
  public:
    explicit help_window(QWidget *owner);

    // Shows `topic` of `archive`, which replaces (and closes) the file shown
    // before.
    void show_topic(std::unique_ptr<chm_archive> archive, const std::string &topic);
    help_browser *browser() const { return browser_; }

  private:
    void fill_contents();
    void follow_source(const QUrl &url);

    help_browser *browser_;
    QTreeWidget *contents_;
    QUrl home_;
};

// The URL of an object of the open help file: "aboutzarn.htm" gives
// "chm:/aboutzarn.htm" (a fragment after '#' is kept).
QUrl help_url(const std::string &topic);

// Opens `chm_file` at `topic` in the help window, creating it over `owner`
// the first time and raising it afterwards. A file that cannot be opened or
// lacks the topic leaves the window as it was and gives opened = false, a
// negative code and the reason. Window thread only.
help_result show_help_window(QWidget *owner, const std::string &chm_file, const std::string &topic);

} // namespace zarn
