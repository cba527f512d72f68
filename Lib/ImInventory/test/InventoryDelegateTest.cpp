// The row painting: band, inset background, frames and their roundness, drawers shifted left, and
// the text layouts, checked pixel by pixel on images drawn offscreen.
#include "InventoryTestSupport.h"

#include "ImInventory/InventoryDelegate.h"
#include "ImInventory/InventoryTree.h"
#include "ImQt/ImFunctions.h"

#include <QPainter>
#include <QStandardItemModel>
#include <QStyleOptionViewItem>

#include <gtest/gtest.h>

namespace {

// Paints single rows with InventoryDelegate into a white offscreen image and compares chosen
// pixels with the expected colours. The fixture's paint() builds a model row from role values and
// calls the delegate directly, so no view takes part. For corners, reference() lets Qt draw the
// expected frame and cornerMismatches() counts the pixels where the two images disagree. Size
// hints, the second column and the editor's geometry are checked by calling the delegate without
// that helper. GoogleTest builds a new fixture for each test, so every test starts with an empty
// model.
const QColor Band(240, 240, 240);
const QColor Selected(210, 210, 210);
const QColor Frame(195, 195, 195);
// Differs from the other three colours, so a pixel in it proves that the row's own BackgroundRole
// brush was used.
const QColor Marker(200, 30, 30);

class DelegateTest : public ::testing::Test
{
protected:
    DelegateTest()
    {
        // Pixmaps, fonts and the editor widget in the test bodies need the application object, so
        // it is fetched before any body runs.
        InventoryTestApp();
        model.setColumnCount(1);
    }
    // A row of the kind, painted into an image 400 x 60 with the option's rectangle r.
    QImage paint(bool folder, bool selected, const QRect& r, const QString& name = QString(),
                 const QString& status = QString())
    {
        auto* row = new QStandardItem();
        row->setData(folder ? 1 : 0, InventoryRoleIsFolder);
        row->setData(QBrush(Marker), Qt::BackgroundRole);
        // A null string leaves the role unset, which gives the colour tests a row without text; an
        // empty but non-null string would be stored.
        if (!name.isNull())
            row->setData(name, Qt::DisplayRole);
        if (!status.isNull())
            row->setData(status, InventoryRoleStatus);
        // The model takes ownership here, and only now does row->index() give a valid index to
        // paint.
        model.appendRow(row);
        QImage image(400, 60, QImage::Format_ARGB32);
        // A new QImage has uninitialised pixels; without the fill, the checks for untouched white
        // areas would mean nothing.
        image.fill(Qt::white);
        QPainter painter(&image);
        QStyleOptionViewItem option;
        option.rect = r;
        option.state = QStyle::State_Enabled | (selected ? QStyle::State_Selected : QStyle::StateFlag(0));
        option.font = QFont(QStringLiteral("DejaVu Sans"), 9);
        delegate.paint(&painter, option, row->index());
        painter.end();
        return image;
    }
    // The frame of a rounded rectangle as Qt draws it, for comparing corners.
    static QImage reference(const QRect& inset, qreal rx, qreal ry)
    {
        QImage image(400, 60, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        // A new QPainter has shape antialiasing off, so the outline carries the exact Frame colour
        // and can be compared for equality.
        painter.setPen(Frame);
        painter.drawRoundedRect(inset, rx, ry);
        return image;
    }
    // Pixels of the frame colour in the corner square, compared with a reference frame.
    static int cornerMismatches(const QImage& a, const QImage& reference, const QPoint& corner)
    {
        int n = 0;
        // Callers pass a point 2 pixels outside the inset's corner: for an inset at (2, 12) the
        // square covers x 0..11 and y 10..21.
        for (int y = corner.y(); y < corner.y() + 12; ++y)
            for (int x = corner.x(); x < corner.x() + 12; ++x)
                n += (a.pixelColor(x, y) == Frame) != (reference.pixelColor(x, y) == Frame) ? 1 : 0;
        return n;
    }

    QStandardItemModel model;
    InventoryDelegate delegate;
};

TEST_F(DelegateTest, PaletteColours)
{
    EXPECT_EQ(ImColor(11), Selected);
    EXPECT_EQ(ImColor(13), Band);
    EXPECT_EQ(ImColor(14), Frame);
}

TEST_F(DelegateTest, ItemUnselected)
{
    // QRect::right() is left + width - 1, here 339, so the brush must end at x 337 and the band
    // show again at 338.
    const QRect r(40, 10, 300, 40);
    const QImage image = paint(false, false, r);
    // The band from x = 0, the role-8 brush inside the 2-pixel inset, no frame.
    EXPECT_EQ(image.pixelColor(0, 30), Band);
    EXPECT_EQ(image.pixelColor(1, 30), Band);
    EXPECT_EQ(image.pixelColor(2, 30), Marker);
    EXPECT_EQ(image.pixelColor(r.right() - 2, 30), Marker);
    EXPECT_EQ(image.pixelColor(r.right() - 1, 30), Band);
    EXPECT_EQ(image.pixelColor(100, 11), Band);
    EXPECT_EQ(image.pixelColor(100, 12), Marker);
    EXPECT_EQ(image.pixelColor(100, 9), Qt::white) << "nothing outside the row";
}

TEST_F(DelegateTest, ItemSelectedHasTheSelectionColourAndARoundedFrame)
{
    const QRect r(40, 10, 300, 40);
    const QImage image = paint(false, true, r);
    // The width 339 - 3 = 336 makes the inset span x 2..337, the columns the brush fills in an
    // unselected row.
    const QRect inset(2, 12, r.right() - 3, r.height() - 4);
    EXPECT_EQ(image.pixelColor(1, 30), Band);
    EXPECT_EQ(image.pixelColor(2, 30), Frame);
    EXPECT_EQ(image.pixelColor(10, 30), Selected);
    EXPECT_EQ(image.pixelColor(100, 12), Frame);
    EXPECT_EQ(cornerMismatches(image, reference(inset, 5, 5), QPoint(0, 10)), 0);
    // The drawer's 4 by 10 roundness must not match, which shows that the corner comparison can
    // tell the two shapes apart.
    EXPECT_GT(cornerMismatches(image, reference(inset, 4, 10), QPoint(0, 10)), 0);
}

TEST_F(DelegateTest, DrawerReachesTwentyPixelsFurtherLeftWithAFrameAlways)
{
    const QRect r(40, 10, 300, 40);
    for (bool selected : {false, true}) {
        const QImage image = paint(true, selected, r);
        // For this rectangle 40 - 20 + 2 = 22: the band runs from 0 to 21 and the frame stands at
        // 22.
        const int left = r.left() - 20 + 2;
        const QRect inset(left, 12, r.right() - 2 - left, r.height() - 4);
        EXPECT_EQ(image.pixelColor(0, 30), Band) << selected;
        EXPECT_EQ(image.pixelColor(left - 1, 30), Band) << selected;
        EXPECT_EQ(image.pixelColor(left, 30), Frame) << selected;
        EXPECT_EQ(image.pixelColor(left + 3, 30), selected ? Selected : Marker);
        EXPECT_EQ(cornerMismatches(image, reference(inset, 4, 10), QPoint(left - 2, 10)), 0) << selected;
        EXPECT_GT(cornerMismatches(image, reference(inset, 5, 5), QPoint(left - 2, 10)), 0) << selected;
    }
}

TEST_F(DelegateTest, NameWrapsAt230PixelsAndStatusSitsRight)
{
    const QFont font(QStringLiteral("DejaVu Sans"), 9);
    const QString longName = QStringLiteral("A very long name of an owned item that cannot fit into one line at all");
    const QRect wrapped = InventoryTextRect(longName, font, InventoryNameWidth);
    const QRect one = InventoryTextRect(QStringLiteral("Hat"), font, InventoryNameWidth);
    EXPECT_LE(wrapped.width(), 230);
    EXPECT_GE(wrapped.height(), 2 * one.height() - 1);
    // The same five words must become taller in the narrower box, so the width argument really
    // decides where lines break.
    EXPECT_GT(InventoryTextRect(QStringLiteral("Hat Hat Hat Hat Hat"), font, 40).height(),
              InventoryTextRect(QStringLiteral("Hat Hat Hat Hat Hat"), font, 100).height());

    const QRect r(40, 0, 340, 40);
    const QImage image = paint(false, false, r, QString(), QStringLiteral("Worn"));
    // Status text right-aligned into a box whose right edge is 4 pixels inside the inset.
    const int insetRight = r.right() - 2;
    // Stays -1 when no text is drawn, which then fails the lower bound below.
    int rightmost = -1;
    // The brush has red 200, the band 240 and the background 255, so only dark text falls under
    // 120. With x in the outer loop, the last hit is the rightmost column.
    for (int x = 0; x < 400; ++x)
        for (int y = 0; y < 40; ++y)
            if (image.pixelColor(x, y).red() < 120)
                rightmost = x;
    EXPECT_LE(rightmost, insetRight - 4);
    // The inset ends at 377, so the last dark column must lie in 365..373; the 8 pixels allow for
    // pale edge pixels and spacing of the last letter.
    EXPECT_GE(rightmost, insetRight - 4 - 8);
}

TEST_F(DelegateTest, SizeHints)
{
    QStyleOptionViewItem option;
    option.font = QFont(QStringLiteral("DejaVu Sans"), 9);
    auto* fixed = new QStandardItem();
    fixed->setData(QSize(77, 33), Qt::SizeHintRole);
    model.appendRow(fixed);
    // A size hint stored in the model is returned as it is, with no padding added.
    EXPECT_EQ(delegate.sizeHint(option, fixed->index()), QSize(77, 33));

    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    auto* item = new QStandardItem();
    item->setData(QIcon(pixmap), Qt::DecorationRole);
    item->setData(QStringLiteral("Hat"), Qt::DisplayRole);
    model.appendRow(item);
    const QRect text = InventoryTextRect(QStringLiteral("Hat"), option.font, InventoryNameWidth);
    // The width is the larger of icon and text, not their sum; the 4 extra pixels go to the height
    // alone.
    EXPECT_EQ(delegate.sizeHint(option, item->index()),
              QSize(std::max(32, text.width()), std::max(32, text.height()) + 4));

    auto* empty = new QStandardItem();
    model.appendRow(empty);
    // With neither icon nor text, only the 4 added pixels remain.
    EXPECT_EQ(delegate.sizeHint(option, empty->index()).height(), 4);
}

TEST_F(DelegateTest, OnlyTheFirstColumnIsPainted)
{
    model.setColumnCount(2);
    auto* first = new QStandardItem(QStringLiteral("Hat"));
    auto* second = new QStandardItem();
    model.appendRow({first, second});
    QImage image(400, 60, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    QStyleOptionViewItem option;
    // The cell starts at x 200, so the pixel at x 10 lies in the first column's area and the one
    // at 250 in the cell itself.
    option.rect = QRect(200, 10, 100, 40);
    delegate.paint(&painter, option, second->index());
    painter.end();
    EXPECT_EQ(image.pixelColor(10, 30), QColor(Qt::white)) << "the second column's band would cover the first";
    EXPECT_EQ(image.pixelColor(250, 30), QColor(Qt::white));
}

TEST_F(DelegateTest, EditorSpansTheRowFromTheLeftEdge)
{
    QWidget editor;
    QStyleOptionViewItem option;
    option.rect = QRect(60, 20, 200, 30);
    delegate.updateEditorGeometry(&editor, option, QModelIndex());
    // The right edge stays where it was while the left one moves to 0, so the width becomes 60 +
    // 200 = 260.
    EXPECT_EQ(editor.geometry(), QRect(0, 20, 260, 30));
    // There is nothing to compare; the test passes when a null editor is tolerated without a
    // crash.
    delegate.updateEditorGeometry(nullptr, option, QModelIndex());
}

}  // namespace
