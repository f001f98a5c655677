// Pictures through the main window's clipboard: offscreen, the clipboard is
// the process's own; on a real X server (scripts/test starts one and sets
// ZARN_X11_CLIPBOARD=1) they travel to and from xclip as PNG files.
#include "app/editor.h"
#include "qt/main_window.h"
#include "support/temp_dir.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <cstdlib>
#include <gtest/gtest.h>

namespace zarn::testing {
namespace {

// Four pixels a row, two rows: alpha from clear to opaque, colours that would
// not survive premultiplying (a clear pixel keeps its colour).
clipboard_picture translucent_picture()
{
    clipboard_picture p;
    p.width = 4;
    p.height = 2;
    p.has_alpha = true;
    p.rgba = {200, 10, 30, 0,   1,  2,  3,  1,   90,  180, 45, 128, 255, 255, 255, 254,
              0,   0,  0,  255, 17, 34, 51, 255, 250, 128, 6,  77,  64,  32,  16,  255};
    return p;
}

struct clipboard_fixture : ::testing::Test {
    editor e;
    std::unique_ptr<main_window> window = std::make_unique<main_window>(e);
};

TEST_F(clipboard_fixture, a_picture_comes_back_as_it_was_put_and_an_all_opaque_alpha_is_none)
{
    clipboard_picture put = translucent_picture();
    ASSERT_TRUE(window->put_clipboard_picture(put));
    std::optional<clipboard_picture> got = window->clipboard_image();
    ASSERT_TRUE(got);
    EXPECT_EQ(got->width, 4);
    EXPECT_EQ(got->height, 2);
    EXPECT_TRUE(got->has_alpha);
    EXPECT_EQ(got->rgba, put.rgba);

    // Declared opaque: whatever alpha the bytes carried, none comes back.
    put.has_alpha = false;
    ASSERT_TRUE(window->put_clipboard_picture(put));
    got = window->clipboard_image();
    ASSERT_TRUE(got);
    EXPECT_FALSE(got->has_alpha);
    for (size_t i = 0; i < put.rgba.size(); ++i)
        EXPECT_EQ(got->rgba[i], i % 4 == 3 ? 255 : put.rgba[i]) << "byte " << i;

    // An alpha channel that is opaque everywhere (as in most PNGs other
    // programs copy) counts as none.
    put.has_alpha = true;
    for (size_t i = 3; i < put.rgba.size(); i += 4)
        put.rgba[i] = 255;
    ASSERT_TRUE(window->put_clipboard_picture(put));
    got = window->clipboard_image();
    ASSERT_TRUE(got);
    EXPECT_FALSE(got->has_alpha);
    EXPECT_EQ(got->rgba, put.rgba);
}

TEST_F(clipboard_fixture, text_or_an_image_too_wide_is_no_picture)
{
    QGuiApplication::clipboard()->setText("not a picture");
    EXPECT_FALSE(window->clipboard_image());

    QImage wide(32769, 1, QImage::Format_RGB32);
    wide.fill(Qt::red);
    QGuiApplication::clipboard()->setImage(wide);
    EXPECT_FALSE(window->clipboard_image());
}

// ---- with another program, on a real X server

using x11_clipboard = clipboard_fixture;

bool x11_wanted()
{
    const char *on = std::getenv("ZARN_X11_CLIPBOARD");
    return on && std::string(on) == "1" && QGuiApplication::platformName() == "xcb";
}

// A tool that ends by itself (convert, xclip putting); the event loop need
// not run meanwhile.
void run_tool(const QString &program, const QStringList &arguments)
{
    QProcess p;
    p.start(program, arguments);
    ASSERT_TRUE(p.waitForFinished(30000))
        << program.toStdString() << ": " << p.errorString().toStdString();
    ASSERT_EQ(p.exitStatus(), QProcess::NormalExit);
    ASSERT_EQ(p.exitCode(), 0) << program.toStdString() << ": "
                               << p.readAllStandardError().toStdString();
}

TEST_F(x11_clipboard, a_png_copied_by_xclip_arrives_with_its_alpha)
{
    if (!x11_wanted())
        GTEST_SKIP() << "needs QT_QPA_PLATFORM=xcb and ZARN_X11_CLIPBOARD=1";
    // ImageMagick writes the PNG, so Qt reads a file it did not make.
    temp_dir dir;
    clipboard_picture expected = translucent_picture();
    write_bytes(dir.file("picture.rgba"), expected.rgba);
    ASSERT_NO_FATAL_FAILURE(
        run_tool("convert", {"-size", "4x2", "-depth", "8",
                             QString::fromStdString("rgba:" + dir.file("picture.rgba")),
                             QString::fromStdString("PNG32:" + dir.file("picture.png"))}));
    // xclip returns at once and leaves a copy of itself serving the clipboard.
    ASSERT_NO_FATAL_FAILURE(run_tool("xclip", {"-selection", "clipboard", "-t", "image/png", "-i",
                                               QString::fromStdString(dir.file("picture.png"))}));

    // The change of owner reaches Qt through its event loop; the deadline
    // only keeps a broken clipboard from hanging the run.
    std::optional<clipboard_picture> got;
    QDeadlineTimer failsafe(20000);
    while (!(got = window->clipboard_image()) && !failsafe.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    ASSERT_TRUE(got) << "no image on the clipboard after xclip put one there";
    EXPECT_EQ(got->width, 4);
    EXPECT_EQ(got->height, 2);
    EXPECT_TRUE(got->has_alpha);
    EXPECT_EQ(got->rgba, expected.rgba);
}

TEST_F(x11_clipboard, xclip_reads_what_the_editor_copied_as_a_png)
{
    if (!x11_wanted())
        GTEST_SKIP() << "needs QT_QPA_PLATFORM=xcb and ZARN_X11_CLIPBOARD=1";
    clipboard_picture put = translucent_picture();
    ASSERT_TRUE(window->put_clipboard_picture(put));

    // The clipboard lives in this process: it answers xclip only while the
    // event loop runs, so xclip runs beside it, never waited on.
    QProcess xclip;
    xclip.start("xclip", {"-o", "-selection", "clipboard", "-t", "image/png"});
    QDeadlineTimer failsafe(20000);
    while (xclip.state() != QProcess::NotRunning && !failsafe.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    if (xclip.state() != QProcess::NotRunning) {
        xclip.kill();
        xclip.waitForFinished(5000);
        FAIL() << "xclip got no answer from the editor's clipboard";
    }
    ASSERT_EQ(xclip.exitCode(), 0) << xclip.readAllStandardError().toStdString();

    QImage png = QImage::fromData(xclip.readAllStandardOutput(), "PNG");
    ASSERT_FALSE(png.isNull()) << "xclip's output is not a PNG";
    ASSERT_EQ(png.size(), QSize(4, 2));
    ASSERT_TRUE(png.hasAlphaChannel());
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) {
            const uint8_t *p = &put.rgba[size_t(y * 4 + x) * 4];
            EXPECT_EQ(png.pixel(x, y), qRgba(p[0], p[1], p[2], p[3])) << "pixel " << x << "," << y;
        }
}

} // namespace
} // namespace zarn::testing
