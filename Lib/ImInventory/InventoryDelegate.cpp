/*
 * Paints and measures inventory rows and places the rename editor over them. paint() first works
 * out the icon, name and status rectangles, the name's from the icon's, and then draws band,
 * background, frame, icon and texts in that order, so later layers cover earlier ones.
 * InventoryTextRect() supplies the wrapped text size to both paint() and sizeHint(), which keeps
 * the height a row asks for in step with the height its name is drawn in.
 */
#include "ImInventory/InventoryDelegate.h"

#include "ImInventory/InventoryTree.h"
#include "ImQt/ImFunctions.h"

#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QTextLayout>
#include <QWidget>

QRect InventoryTextRect(const QString& text, const QFont& font, int width)
{
    // The loop ends when createLine() has no text left and returns an invalid line. A line must
    // get its width before its height is read, because setLineWidth() does the wrapping.
    QTextLayout layout(text, font);
    layout.beginLayout();
    qreal y = 0;
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout.endLayout();
    return layout.boundingRect().toRect();
}

void InventoryDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // Column 0 holds everything; the second column's band would paint over the first.
    if (index.column() != 0)
        return;
    const QRect r = option.rect;
    const QStyle::State state = option.state;
    painter->save();
    painter->setFont(option.font);
    const bool folder = index.data(InventoryRoleIsFolder).toBool();

    // A drawer's frame starts 20 pixels left of the cell, where its icon also goes, and so follows
    // the indentation; an item's starts at the left edge however deep the item is.
    QRect row = r;
    if (folder)
        row.setLeft(r.left() - 20);
    else
        row.setLeft(0);
    const QRect inset = row.adjusted(2, 2, -2, -2);

    const QVariant decoration = index.data(Qt::DecorationRole);
    QIcon icon;
    QRect iconRect;
    if (decoration.typeId() == QMetaType::QIcon) {
        icon = qvariant_cast<QIcon>(decoration);
        const QSize s(r.width() + 20, r.height());
        const int h = icon.pixmap(s).height();
        // Centres the icon vertically: in a row 40 high, a pixmap 32 high gets the offset (40 - 32
        // + 1) / 2 = 4.
        iconRect = QRect(QPoint(r.left() - 20, r.top() + (r.height() - h + 1) / 2), icon.actualSize(s));
        iconRect.translate(2, 0);
    }

    const QVariant display = index.data(Qt::DisplayRole);
    QRect nameRect;
    QString name;
    if (display.isValid()) {
        name = display.toString();
        nameRect = InventoryTextRect(name, option.font, InventoryNameWidth);
        // Without an icon iconRect is null and its right() is -1, so after the shift by 8 below
        // the name starts at x = 7.
        nameRect.moveLeft(iconRect.right());
        nameRect.moveTop(r.top());
        if (r.height() / 2 > nameRect.height() / 2)
            nameRect.translate(0, r.height() / 2 - nameRect.height() / 2);
        nameRect.translate(8, 0);
    }

    const QVariant statusValue = index.data(InventoryRoleStatus);
    QRect statusRect;
    QString status;
    if (statusValue.isValid()) {
        status = statusValue.toString();
        statusRect = InventoryTextRect(status, option.font, InventoryStatusWidth);
        statusRect.moveTopRight(inset.topRight());
        statusRect.translate(-4, 6);
    }

    // The band also fills the 2 pixel margin that inset leaves around the background and the
    // frame.
    QRect band = r;
    band.setLeft(0);
    const QPoint origin = painter->brushOrigin();
    painter->setBrushOrigin(band.topLeft());
    painter->fillRect(band, QBrush(ImColor(13)));
    painter->setBrushOrigin(origin);

    QBrush background;
    if (state & QStyle::State_Selected) {
        background = QBrush(ImColor(11));
    } else {
        const QVariant brush = index.data(Qt::BackgroundRole);
        if (brush.typeId() == QMetaType::QBrush)
            background = qvariant_cast<QBrush>(brush);
    }
    if (background.style() != Qt::NoBrush) {
        painter->setBrushOrigin(inset.topLeft());
        painter->fillRect(inset, background);
        painter->setBrushOrigin(origin);
    }

    if (state & QStyle::State_Selected) {
        painter->setPen(ImColor(14));
        if (!folder)
            painter->drawRoundedRect(inset, 5, 5);
    }
    if (folder) {
        painter->setPen(ImColor(14));
        painter->drawRoundedRect(inset, 4, 10);
    }

    // An open row uses the Active mode, under which InventoryFolderIcon() registers the open
    // arrow.
    if (!icon.isNull())
        icon.paint(painter, iconRect, Qt::AlignCenter, (state & QStyle::State_Open) ? QIcon::Active : QIcon::Normal,
                   QIcon::On);

    painter->setPen(Qt::black);
    if (!name.isNull())
        painter->drawText(QRectF(nameRect), name, QTextOption());
    if (!status.isNull())
        painter->drawText(statusRect, Qt::AlignRight, status);
    painter->restore();
}

namespace {

// Gives the size of one data value as a rectangle at the origin, so that sizeHint() can unite two
// of them; an invalid value gives an empty one.
QRect RectOf(const QVariant& value, const QStyleOptionViewItem& option)
{
    if (!value.isValid())
        return QRect();
    switch (value.typeId()) {
    case QMetaType::QPixmap:
        return QRect(QPoint(0, 0), qvariant_cast<QPixmap>(value).size());
    case QMetaType::QColor:
        return QRect(QPoint(0, 0), option.decorationSize);
    case QMetaType::QIcon: {
        const QIcon icon = qvariant_cast<QIcon>(value);
        const QSize actual = icon.actualSize(QSize(50, 50));
        return QRect(QPoint(0, 0), icon.pixmap(actual).size());
    }
    case QMetaType::QImage:
        return QRect(QPoint(0, 0), qvariant_cast<QImage>(value).size());
    default: {
        QRect text = InventoryTextRect(value.toString(), option.font, InventoryNameWidth);
        text.moveTopLeft(QPoint(0, 0));
        return text;
    }
    }
}

}  // namespace

QSize InventoryDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QVariant hint = index.data(Qt::SizeHintRole);
    if (hint.isValid())
        return hint.toSize();
    QRect decoration = RectOf(index.data(Qt::DecorationRole), option);
    QRect display = RectOf(index.data(Qt::DisplayRole), option);
    // Both rectangles start at the origin, so the union takes the larger width and height, not the
    // sums: a 32 x 32 icon and a 100 x 16 name give 100 x 36, the 4 extra pixels included.
    decoration.adjust(0, 0, 0, 4);
    display.adjust(0, 0, 0, 4);
    return decoration.united(display).size();
}

void InventoryDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                             const QModelIndex&) const
{
    if (editor == nullptr)
        return;
    QRect r = option.rect;
    r.setLeft(0);
    editor->setGeometry(r);
}
