// The Qt font of a font handle: the handle's family, a cell no taller than the handle's size and
// close to it, no anti-aliasing.
#include "UiQt/UiQtFont.h"

#include "Fid/Fid.h"
#include "Font/FontFunctions.h"

#include <QApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <gtest/gtest.h>

#include "OffscreenApp.h"

namespace {

TEST(UiQtFont, AHandleGetsItsFamilyAtTheSameCellHeight)
{
    EnsureOffscreenApp();
    for (int size : {12, 16, 24}) {
        SCOPED_TRACE(size);
        const PlatformSpecificFontHandle h = FontPlatformSpecificFontHandle("Arial", FontAttributesBold, size);
        ASSERT_NE(h, 0u);
        const QFont font = UiQtFontForHandle(h);
        EXPECT_EQ(QFontInfo(font).family(), QStringLiteral("Liberation Sans"));
        EXPECT_TRUE(font.bold());
        EXPECT_EQ(font.styleStrategy() & QFont::NoAntialias, QFont::NoAntialias);
        const int height = QFontMetrics(font).height();
        EXPECT_LE(height, size);
        EXPECT_GE(height, size - 2);
        FontReleasePlatformSpecificFontHandle(h);
    }
    EXPECT_EQ(UiQtFontForHandle(0xFFFFFF), QFont());
}

} // namespace
