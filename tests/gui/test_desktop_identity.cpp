// The window on the desktop: the name task bars match to purgell.desktop, and its icon.
#include "Application.h"

#include <QApplication>
#include <QIcon>
#include <QPixmap>

#include <gtest/gtest.h>

TEST(DesktopIdentity, TheWindowNamesItsDesktopEntryAndHasItsIcon) {
    SetDesktopIdentity();
    EXPECT_EQ(QApplication::desktopFileName(), QStringLiteral("purgell")) << "the entry is purgell.desktop";
    const QIcon icon = QApplication::windowIcon();
    ASSERT_FALSE(icon.isNull()) << "the window has an icon";
    const QImage image = icon.pixmap(48, 48).toImage();
    ASSERT_FALSE(image.isNull()) << "the icon draws (Qt's SVG plug-in, libqt6svg6, is needed)";
    EXPECT_NE(image.pixelColor(24, 40).alpha(), 0) << "the icon is drawn, not blank";
}
