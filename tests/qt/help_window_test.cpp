// The help window over the zarn.chm the build compiled, offscreen.
#include "qt/help_window.h"
#include "support/temp_dir.h"

#include <QApplication>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The build must define ZARN_BUILD_DIR as a string literal, because it is joined to the file name
// by literal concatenation.
const std::string built_chm = ZARN_BUILD_DIR "/zarn.chm";
const fs::path help_sources = fs::path(ZARN_SOURCE_DIR) / "res" / "help";

// Qt lists hidden top-level widgets as well, so a window that has been closed but not yet deleted
// is still counted. Tests that close one deliver the deferred deletion before they count.
std::vector<QWidget *> help_windows()
{
    std::vector<QWidget *> found;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("help_window"))
            found.push_back(w);
    return found;
}

// Gives null both when there is no help window and when there is more than one, so a second window
// shows up as a failure instead of one being picked at random.
QTextBrowser *only_browser()
{
    std::vector<QWidget *> windows = help_windows();
    if (windows.size() != 1)
        return nullptr;
    return windows[0]->findChild<QTextBrowser *>(QStringLiteral("help_browser"));
}

// How many of this process's descriptors have `file` open.
int descriptors_on(const std::string &file)
{
    // The entries in /proc/self/fd point to resolved paths, so the name must be resolved too
    // before they can match. The call throws if the file does not exist.
    const fs::path target = fs::canonical(file);
    int count = 0;
    for (const fs::directory_entry &fd : fs::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        // With an error code the call does not throw, so a descriptor whose link cannot be read is
        // skipped and the count goes on.
        const fs::path link = fs::read_symlink(fd.path(), error);
        if (!error && link == target)
            ++count;
    }
    return count;
}

// The link whose href is `href` on the page shown, as a cursor on its first
// character; null cursor when the page has none.
QTextCursor link_cursor(QTextBrowser *browser, const QString &href)
{
    for (QTextBlock block = browser->document()->begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (fragment.charFormat().isAnchor() && fragment.charFormat().anchorHref() == href) {
                QTextCursor cursor(browser->document());
                // Setting the position without keeping the anchor gives a caret with no selection,
                // which the click test can use to measure where the link is drawn.
                cursor.setPosition(fragment.position());
                return cursor;
            }
        }
    return {};
}

// Every href on the page shown.
std::vector<QString> links_on_page(QTextBrowser *browser)
{
    std::vector<QString> links;
    for (QTextBlock block = browser->document()->begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isAnchor()) {
                const QString href = it.fragment().charFormat().anchorHref();
                // A named anchor counts as an anchor too but has no href, so it is left out. A
                // link split into several fragments is listed once for each; the page walk copes
                // with such repeats.
                if (!href.isEmpty())
                    links.push_back(href);
            }
    return links;
}

// The point is in the target's own coordinates. On release the list of held buttons is empty, as
// the left one has just gone up. sendEvent delivers at once, so both handlers have run when this
// returns.
void click(QWidget *target, QPoint at)
{
    QMouseEvent press(QEvent::MouseButtonPress, at, target->mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, target->mapToGlobal(at), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &release);
}

// Help windows are opened without a parent and reused by later calls, so one left over would carry
// its page and open file into the next test. TearDown deletes them directly, and can do so while
// looping because help_windows returns a separate list.
class help_viewer : public ::testing::Test {
  protected:
    void TearDown() override
    {
        for (QWidget *w : help_windows())
            delete w;
    }
};

TEST_F(help_viewer, opens_the_built_file_at_the_about_page_with_its_stylesheet)
{
    const zarn::help_result result = zarn::show_help_window(nullptr, built_chm, "aboutzarn.htm");
    ASSERT_TRUE(result.opened) << std::hex << result.code << " " << result.description;
    EXPECT_EQ(result.code, 0);

    std::vector<QWidget *> windows = help_windows();
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_EQ(windows[0]->windowTitle(), QStringLiteral("Zarn Help"));
    EXPECT_TRUE(windows[0]->isVisible());
    QTextBrowser *browser = only_browser();
    ASSERT_NE(browser, nullptr);
    EXPECT_EQ(browser->source(), QUrl(QStringLiteral("chm:/aboutzarn.htm")));
    EXPECT_EQ(browser->documentTitle(), QStringLiteral("About Zarn"));
    EXPECT_TRUE(browser->toPlainText().contains(QStringLiteral("Quake sprites")));

    // The heading carries the colour zarn.css gives h1: the page's relative
    // <link> was resolved and read out of the same file.
    std::ifstream css_file(help_sources / "zarn.css");
    // The expected colour is read from the stylesheet's source and not written here, so changing
    // it there and rebuilding the help file needs no change in this test.
    const QString css = QString::fromStdString(
        {std::istreambuf_iterator<char>(css_file), std::istreambuf_iterator<char>()});
    // Excluding the closing brace keeps the match inside the h1 rule. The colour must have six hex
    // digits: a short form such as #abc does not match, and the assertion below then fails.
    const QRegularExpressionMatch h1 =
        QRegularExpression(QStringLiteral(R"(\bh1\s*\{[^}]*\bcolor:\s*(#[0-9a-fA-F]{6}))"))
            .match(css);
    ASSERT_TRUE(h1.hasMatch());
    // Each block break counts as one character in the plain text, so the index of the heading is
    // also its position in the document and findBlock can take it.
    const QTextBlock heading = browser->document()->findBlock(
        static_cast<int>(browser->toPlainText().indexOf(QStringLiteral("About Zarn"))));
    EXPECT_EQ(heading.charFormat().foreground().color(), QColor(h1.captured(1)));
}

TEST_F(help_viewer, a_click_on_a_relative_link_loads_the_linked_page)
{
    ASSERT_TRUE(zarn::show_help_window(nullptr, built_chm, "aboutzarn.htm").opened);
    QTextBrowser *browser = only_browser();
    ASSERT_NE(browser, nullptr);
    // Lets the newly shown window handle its pending events, so that the positions measured below
    // belong to the page as laid out on screen.
    QApplication::processEvents();

    QTextCursor link = link_cursor(browser, QStringLiteral("file_menu.htm"));
    ASSERT_FALSE(link.isNull());
    browser->setTextCursor(link);
    // The click goes to a point in the viewport, so the link has to be scrolled into it before the
    // rectangles are taken.
    browser->ensureCursorVisible();
    QTextCursor next = link;
    next.movePosition(QTextCursor::NextCharacter);
    const QRect first = browser->cursorRect(link);
    const QRect second = browser->cursorRect(next);
    // A cursor rectangle marks the caret before a character. Halfway between the first two carets
    // lies inside the first letter of the link: with carets at 40 and 48 the click lands at 44.
    click(browser->viewport(), QPoint((first.left() + second.left()) / 2, first.center().y()));

    EXPECT_EQ(browser->source(), QUrl(QStringLiteral("chm:/file_menu.htm")));
    EXPECT_EQ(browser->documentTitle(), QStringLiteral("File menu"));
    browser->backward();
    EXPECT_EQ(browser->documentTitle(), QStringLiteral("About Zarn"));
}

TEST_F(help_viewer, calling_again_reuses_the_window_until_it_is_closed)
{
    ASSERT_TRUE(zarn::show_help_window(nullptr, built_chm, "aboutzarn.htm").opened);
    std::vector<QWidget *> windows = help_windows();
    ASSERT_EQ(windows.size(), 1u);
    QWidget *first = windows[0];

    ASSERT_TRUE(zarn::show_help_window(nullptr, built_chm, "view_menu.htm").opened);
    windows = help_windows();
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_EQ(windows[0], first);
    EXPECT_EQ(only_browser()->documentTitle(), QStringLiteral("View menu"));

    first->close();
    // close() only schedules the deletion, and no event loop is running here to carry it out.
    // Without this call the old window would still be found by the next line.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(help_windows().empty());
    ASSERT_TRUE(zarn::show_help_window(nullptr, built_chm, "aboutzarn.htm").opened);
    EXPECT_EQ(help_windows().size(), 1u);
}

TEST_F(help_viewer, keeps_one_handle_on_the_file_and_closes_it_with_the_window)
{
    zarn::testing::temp_dir dir;
    // descriptors_on tells files apart by path, so a copy with the same contents is enough to show
    // which of the two is held open.
    const std::string copy = dir.file("copy.chm");
    fs::copy_file(built_chm, copy);

    ASSERT_TRUE(zarn::show_help_window(nullptr, built_chm, "aboutzarn.htm").opened);
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(zarn::show_help_window(nullptr, built_chm, "edit_menu.htm").opened);
    // Four calls have been made by now, and the same file must not have been opened again for the
    // later three.
    EXPECT_EQ(descriptors_on(built_chm), 1);

    ASSERT_TRUE(zarn::show_help_window(nullptr, copy, "aboutzarn.htm").opened);
    // Showing another file must release the first at once, while help is still open, and not when
    // the window closes.
    EXPECT_EQ(descriptors_on(built_chm), 0);
    EXPECT_EQ(descriptors_on(copy), 1);

    help_windows().at(0)->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(descriptors_on(copy), 0);
}

struct bad_file {
    const char *name;
    std::vector<uint8_t> bytes; // written to the file unless it is "missing" or "folder"
    int32_t code;               // 0: any negative code
    const char *description;    // expected text, or a part of it
};

TEST_F(help_viewer, files_that_are_no_help_file_give_a_negative_code_and_the_reason)
{
    zarn::testing::temp_dir dir;
    // Where a code is given, it is 0x80070000 with the system error number in the low bits. ENOENT
    // is 2, which makes 0x80070002; the top bit is set, so the value is negative as a signed
    // 32-bit number.
    const std::vector<bad_file> cases = {
        {"missing", {}, static_cast<int32_t>(0x80070000u | ENOENT), std::strerror(ENOENT)},
        {"folder", {}, static_cast<int32_t>(0x80070000u | EISDIR), std::strerror(EISDIR)},
        {"empty.chm", {}, 0, "empty.chm is not a compiled help file"},
        {"page.chm", {'<', 'h', 't', 'm', 'l', '>'}, 0, "page.chm is not a compiled help file"},
        {"broken.chm",
         {'I', 'T', 'S', 'F', 3, 0, 0, 0, 0x60, 0, 0, 0, 1, 0, 0, 0},
         0,
         "broken.chm"},
    };
    fs::create_directory(dir.file("folder"));
    for (const bad_file &c : cases) {
        const std::string path = dir.file(c.name);
        // These two names describe a state of the disk and not contents: the folder was created
        // above, and the missing file must stay absent.
        if (std::string(c.name) != "missing" && std::string(c.name) != "folder")
            zarn::testing::write_bytes(path, c.bytes);
        const zarn::help_result result = zarn::show_help_window(nullptr, path, "aboutzarn.htm");
        EXPECT_FALSE(result.opened) << c.name;
        EXPECT_LT(result.code, 0) << c.name;
        if (c.code != 0) {
            EXPECT_EQ(result.code, c.code) << c.name;
        }
        // A search and not a comparison, so the message may say more than the expected text. For
        // broken.chm naming the file is enough.
        EXPECT_NE(result.description.find(c.description), std::string::npos)
            << c.name << ": " << result.description;
        // Checked within the loop, so each failed call is shown to leave no window behind before
        // the next one runs.
        EXPECT_TRUE(help_windows().empty()) << c.name;
    }
}

TEST_F(help_viewer, an_unknown_topic_is_refused_and_leaves_the_open_page)
{
    // Asked first with no window open, where a refusal must not leave an empty one, and again
    // below with a page showing, which must stay. Both refusals have to give the same code.
    const zarn::help_result alone = zarn::show_help_window(nullptr, built_chm, "no_such_page.htm");
    EXPECT_FALSE(alone.opened);
    EXPECT_LT(alone.code, 0);
    EXPECT_EQ(alone.description, "topic no_such_page.htm is not in zarn.chm");
    EXPECT_TRUE(help_windows().empty());

    ASSERT_TRUE(zarn::show_help_window(nullptr, built_chm, "groups_menu.htm").opened);
    const zarn::help_result again = zarn::show_help_window(nullptr, built_chm, "no_such_page.htm");
    EXPECT_FALSE(again.opened);
    EXPECT_EQ(again.code, alone.code);
    EXPECT_EQ(only_browser()->source(), QUrl(QStringLiteral("chm:/groups_menu.htm")));
}

// A help file is only as good as its links: every contents entry and every
// link of every page leads to a page of the file, and every page written for
// it can be reached from the about page.
TEST_F(help_viewer, contents_and_links_reach_every_page_and_no_missing_one)
{
    ASSERT_TRUE(zarn::show_help_window(nullptr, built_chm, "aboutzarn.htm").opened);
    QTextBrowser *browser = only_browser();
    ASSERT_NE(browser, nullptr);
    auto *contents =
        help_windows().at(0)->findChild<QTreeWidget *>(QStringLiteral("help_contents"));
    ASSERT_NE(contents, nullptr);
    ASSERT_GT(contents->topLevelItemCount(), 0);

    std::vector<QUrl> queue;
    // The contents entries and the about page are all starting points, so a page counts as reached
    // through either of them. Each entry keeps its address in the user role of column 0.
    for (QTreeWidgetItemIterator it(contents); *it; ++it)
        queue.push_back((*it)->data(0, Qt::UserRole).toUrl());
    queue.push_back(QUrl(QStringLiteral("chm:/aboutzarn.htm")));

    std::set<QString> visited;
    while (!queue.empty()) {
        const QUrl url = queue.back();
        queue.pop_back();
        // The fragment is cut off so that links to different places on one page count as one page.
        const QString page = url.adjusted(QUrl::RemoveFragment).path();
        // insert reports false for a page already seen. This ends the walk although pages link
        // back to each other, and it also absorbs repeated links.
        if (!visited.insert(page).second)
            continue;
        browser->setSource(url.adjusted(QUrl::RemoveFragment));
        // The links found next are resolved against the browser's current source, so the walk
        // stops here if the browser is not on the page just asked for.
        ASSERT_EQ(browser->source().path(), page);
        EXPECT_FALSE(browser->documentTitle().isEmpty()) << page.toStdString();
        EXPECT_NE(browser->documentTitle(), QStringLiteral("Page not found")) << page.toStdString();
        for (const QString &href : links_on_page(browser)) {
            // From chm:/aboutzarn.htm the href file_menu.htm becomes chm:/file_menu.htm. Targets
            // with another scheme lie outside the help file and are not followed.
            const QUrl target = browser->source().resolved(QUrl(href));
            if (target.scheme() == QLatin1String("chm"))
                queue.push_back(target);
        }
    }

    for (const fs::directory_entry &file : fs::directory_iterator(help_sources))
        if (file.path().extension() == ".htm") {
            // The visited paths come from QUrl::path and begin with a slash, so the file name
            // needs one as well to be found among them.
            const QString page =
                QStringLiteral("/") + QString::fromStdString(file.path().filename().string());
            EXPECT_TRUE(visited.count(page)) << page.toStdString() << " cannot be reached";
        }
}

} // namespace
