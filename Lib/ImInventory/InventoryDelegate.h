// Draws the rows of every inventory tree: the item's or drawer's icon, its name wrapped 230 pixels
// wide and its status at the right, on a light band, with rounded frames for the selection and for
// drawers.
#pragma once

#include <QItemDelegate>

class InventoryDelegate final : public QItemDelegate
{
    Q_OBJECT

public:
    explicit InventoryDelegate(QObject* parent = nullptr) : QItemDelegate(parent) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;
};

// The bounding rectangle of the text laid out in lines width pixels wide, from the top.
QRect InventoryTextRect(const QString& text, const QFont& font, int width);

// Widths of the name and status columns.
constexpr int InventoryNameWidth = 230;
constexpr int InventoryStatusWidth = 100;
