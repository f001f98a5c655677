// Without an icon theme (as on a bare build machine) every toolbar button must
// still show a picture, and the program must still have its icon.
#include "app/command_table.h"
#include "qt/toolbar_icons.h"

#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <gtest/gtest.h>

namespace {

bool has_visible_pixel(const QPixmap &pixmap)
{
    const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) != 0)
                return true;
    return false;
}

struct theme_override {
    explicit theme_override(const QString &name) : saved(QIcon::themeName())
    {
        QIcon::setThemeName(name);
    }
    ~theme_override() { QIcon::setThemeName(saved); }
    QString saved;
};

} // namespace

// The toolbar's own table, with its theme names, so a button added later
// without a drawn glyph fails here too.
TEST(toolbar_icons, every_toolbar_button_is_drawn_without_an_icon_theme)
{
    theme_override no_theme(QStringLiteral("zarn-no-such-theme"));
    int buttons = 0;
    for (const zarn::toolbar_entry &t : zarn::toolbar_entries()) {
        if (t.id == 0)
            continue;
        ++buttons;
        SCOPED_TRACE(t.tip);
        const QIcon icon = zarn::toolbar_icon(t.id, t.icon);
        ASSERT_FALSE(icon.isNull());
        const QPixmap normal = icon.pixmap(QSize(22, 22));
        EXPECT_EQ(normal.size(), QSize(22, 22));
        EXPECT_TRUE(has_visible_pixel(normal));
        // A disabled button must still show its glyph, only greyed.
        const QPixmap disabled = icon.pixmap(QSize(22, 22), QIcon::Disabled);
        EXPECT_TRUE(has_visible_pixel(disabled));
        EXPECT_NE(normal.toImage(), disabled.toImage());
    }
    EXPECT_GT(buttons, 0);
}

TEST(toolbar_icons, the_application_icon_is_drawn)
{
    const QIcon icon = zarn::application_icon();
    ASSERT_FALSE(icon.isNull());
    for (int size : {16, 48, 256}) {
        SCOPED_TRACE(size);
        const QPixmap pixmap = icon.pixmap(QSize(size, size));
        EXPECT_EQ(pixmap.size(), QSize(size, size));
        EXPECT_TRUE(has_visible_pixel(pixmap));
    }
}
