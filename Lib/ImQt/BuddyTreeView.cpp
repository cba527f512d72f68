/*
 * Shows the buddy tree, turns menu choices into signals and draws the rows. A right click goes
 * through contextMenuEvent to fillContextMenu, which stores the clicked index in contextIndex_ and
 * picks actions for empty space, a folder or a buddy. The row slots then read contextIndex_, so
 * they do nothing until a menu has been filled for a row. Removing, calling, inviting and sorting
 * are left to the receivers of the signals; the view itself just hides rows and opens the rename
 * editor. The delegate measures text with TextBox in both sizeHint and paint, so both wrap at the
 * same width.
 */
#include "ImQt/BuddyTreeView.h"

#include "ImQt/ImFunctions.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QTextLayout>

namespace {

constexpr int TextWidth = 160;

// The text laid out in lines of TextWidth pixels: its bounding box at the origin.
QRectF TextBox(const QString& text, const QFont& font)
{
    QTextLayout layout(text, font);
    layout.beginLayout();
    qreal height = 0;
    qreal width = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The width has to be set first: it lays the line out, and height() and naturalTextWidth()
        // depend on that.
        line.setLineWidth(TextWidth);
        line.setPosition(QPointF(0, height));
        height += line.height();
        width = qMax(width, line.naturalTextWidth());
    }
    layout.endLayout();
    return QRectF(0, 0, width, height);
}

}  // namespace

BuddyTreeView::BuddyTreeView(QWidget* parent) : QTreeView(parent)
{
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setAnimated(true);
    remove_ = new QAction(tr("Remove"), this);
    removeNotEmpty_ = new QAction(tr("Remove (Not Empty)"), this);
    // Stays disabled and unconnected: it takes the place of Remove on folders that still have
    // children.
    removeNotEmpty_->setEnabled(false);
    call_ = new QAction(tr("Call"), this);
    sort_ = new QAction(tr("Sort"), this);
    rename_ = new QAction(tr("Rename"), this);
    viewProfile_ = new QAction(tr("View Profile"), this);
    inviteHeading_ = new QAction(tr("Invite to conversation with:"), this);
    inviteHeading_->setEnabled(false);
    addFolder_ = new QAction(tr("Add New Folder"), this);
    newBuddy_ = new QAction(tr("New Buddy..."), this);
    hideOffline_ = new QAction(tr("Hide Offline Buddies"), this);
    hideOffline_->setCheckable(true);
    hideOffline_->setChecked(false);
    connect(remove_, &QAction::triggered, this, &BuddyTreeView::remove);
    connect(call_, &QAction::triggered, this, &BuddyTreeView::call);
    connect(sort_, &QAction::triggered, this, &BuddyTreeView::sort);
    connect(rename_, &QAction::triggered, this, &BuddyTreeView::rename);
    connect(viewProfile_, &QAction::triggered, this, &BuddyTreeView::viewProfile);
    connect(addFolder_, &QAction::triggered, this, &BuddyTreeView::newFolder);
    connect(newBuddy_, &QAction::triggered, this, &BuddyTreeView::newBuddy);
    // triggered comes from a user's choice and not from setChecked, so setting the action through
    // hideOfflineAction() sends no signal.
    connect(hideOffline_, &QAction::triggered, this, &BuddyTreeView::sendHideOffline);
}

QSize BuddyTreeView::sizeHint() const
{
    return QSize(10, rowHeight(QModelIndex()));
}

void BuddyTreeView::remove()
{
    if (contextIndex_.isValid())
        emit userRemovedItem(contextIndex_);
}

void BuddyTreeView::call()
{
    if (contextIndex_.isValid())
        emit userCalled(contextIndex_);
}

void BuddyTreeView::sort()
{
    BuddyTreeModel* m = buddyModel();
    if (m == nullptr || !contextIndex_.isValid())
        return;
    BuddyTreeItem* item = m->itemFromIndex(contextIndex_);
    if (item != nullptr && item->isFolder())
        emit userSorted(contextIndex_);
}

void BuddyTreeView::rename()
{
    if (!contextIndex_.isValid() || model() == nullptr)
        return;
    // Makes the clicked row current before its editor opens; the delegate hands the finished text
    // to the model's setData.
    setCurrentIndex(contextIndex_);
    edit(contextIndex_);
}

void BuddyTreeView::viewProfile()
{
    if (contextIndex_.isValid() && model() != nullptr)
        emit userProfileViewed(contextIndex_);
}

void BuddyTreeView::newBuddy()
{
    emit userBuddyAdded();
}

void BuddyTreeView::newFolder()
{
    emit userFolderAdded();
}

void BuddyTreeView::sendHideOffline()
{
    emit userHidOfflineBuddies(hideOffline_->isChecked());
}

void BuddyTreeView::handleContextAction(QAction* action)
{
    // The menu reports every chosen action here, Call and View Profile included. Just the invite
    // entries carry data (the cpid), so the others stop at this test and are handled by their own
    // slots.
    if (action != nullptr && contextIndex_.isValid() && action->data().isValid())
        emit userInvited(contextIndex_, action->data().toULongLong());
}

void BuddyTreeView::checkBuddyVisibility(QModelIndex index)
{
    BuddyTreeModel* m = buddyModel();
    // With the filter off a status change leaves the row alone; doAllItemVisibility applies the
    // filter's state to the whole tree.
    if (!hideOffline_->isChecked() || m == nullptr)
        return;
    BuddyTreeItem* item = m->itemFromIndex(index);
    if (item == nullptr || item == m->root())
        return;
    setRowHidden(item->row(), index.parent(), item->data(BuddyStatusRole).toInt() == StatusOffline);
}

void BuddyTreeView::doAllItemVisibility()
{
    if (BuddyTreeModel* m = buddyModel())
        m->setItemVisibility(this, hideOffline_->isChecked(), QModelIndex());
}

void BuddyTreeView::fillContextMenu(QMenu* menu, const QModelIndex& index)
{
    // Stored even when invalid, so that a click on empty space clears the row of an earlier menu
    // and the row slots do nothing.
    contextIndex_ = index;
    BuddyTreeModel* m = buddyModel();
    // A stale index also gives null here and gets the empty-space menu.
    BuddyTreeItem* item = index.isValid() && m != nullptr ? m->itemFromIndex(index) : nullptr;
    if (item == nullptr) {
        menu->addAction(newBuddy_);
        menu->addAction(addFolder_);
        menu->addAction(sort_);
        menu->addAction(hideOffline_);
        return;
    }
    if (item->isFolder()) {
        menu->addAction(rename_);
        menu->addAction(sort_);
        menu->addAction(item->childCount() == 0 ? remove_ : removeNotEmpty_);
        return;
    }
    menu->addAction(call_);
    menu->addAction(viewProfile_);
    menu->addAction(remove_);
    // Made anew on each call for a buddy, so a menu should be filled once; filling it twice would
    // send an invitation twice. The connection ends with the menu.
    connect(menu, &QMenu::triggered, this, &BuddyTreeView::handleContextAction);
    if (!conversations_)
        return;
    const QString buddy = item->name();
    bool headed = false;
    // Builds each entry's text from the other members. With own name "me" and buddy "bob", the
    // members me, ann, carl give "ann, carl"; me, bob is skipped because bob is already in it, and
    // me alone is skipped because no text is left.
    for (const BuddyTreeConversation& c : conversations_()) {
        QString text;
        bool holdsBuddy = false;
        for (const std::string& member : c.members) {
            const QString name = QString::fromUtf8(member.c_str());
            if (name == buddy) {
                holdsBuddy = true;
                break;
            }
            if (!name.isEmpty() && name != ownName_)
                text += (text.isEmpty() ? QString() : QStringLiteral(", ")) + name;
        }
        if (holdsBuddy || text.isEmpty())
            continue;
        // The separator and heading wait for the first conversation that qualifies, so a menu
        // without invite entries has no empty section.
        if (!headed) {
            menu->addSeparator();
            menu->addAction(inviteHeading_);
            headed = true;
        }
        QAction* action = new QAction(text, this);
        action->setData(QVariant::fromValue<qulonglong>(c.cpid));
        // Conversations started by someone else are listed but cannot be chosen.
        action->setEnabled(QString::fromUtf8(c.originator.c_str()) == ownName_);
        menu->addAction(action);
    }
}

void BuddyTreeView::contextMenuEvent(QContextMenuEvent* event)
{
    if (model() == nullptr)
        return;
    // The menu lives for this call, but the view owns the actions, so they outlast it and can be
    // added to the next one.
    QMenu menu(this);
    fillContextMenu(&menu, indexAt(event->pos()));
    QPalette palette = menu.palette();
    palette.setBrush(QPalette::All, QPalette::Light, QBrush(Qt::transparent, Qt::SolidPattern));
    menu.setPalette(palette);
    menu.exec(event->globalPos());
}

// --- Delegate ---------------------------------------------------------------------------------

void BuddyDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    painter->save();
    painter->setFont(option.font);
    const QVariant conversation = index.data(ConversationIdRole);
    QRect work = option.rect;
    // Rows without a conversation start 14 pixels further left. Just the contents shift;
    // background and lines keep to option.rect.
    if (!conversation.isValid())
        work.setLeft(work.left() - 14);

    const QVariant decoration = index.data(Qt::DecorationRole);
    QRect decorationRect;
    QPixmap pixmap;
    QIcon icon;
    if (decoration.typeId() == QMetaType::QPixmap) {
        pixmap = decoration.value<QPixmap>();
        decorationRect = QRect(work.topLeft(), pixmap.size());
        decorationRect.moveTop(work.top() + (work.height() - pixmap.height()) / 2);
    } else if (decoration.typeId() == QMetaType::QIcon) {
        icon = decoration.value<QIcon>();
        const QSize size = icon.actualSize(work.size(), QIcon::Normal, QIcon::On);
        decorationRect = QRect(work.topLeft(), size);
        decorationRect.moveTop(work.top() + (work.height() - size.height()) / 2);
    }

    const QString text = index.data(Qt::DisplayRole).toString();
    QRectF textRect = TextBox(text, option.font);
    // right() is the last pixel inside the rectangle, hence the + 1. With the row at 20, no
    // conversation and a 16 pixel icon, the icon covers 6 to 21 and the text starts at 22, or 30
    // after the shift by 8.
    textRect.moveLeft(decorationRect.isNull() ? work.left() : decorationRect.right() + 1);
    textRect.moveTop(option.rect.top() + (option.rect.height() - textRect.height()) / 2);
    textRect.translate(8, 0);

    QBrush background;
    // Selection wins over the model's background. With neither, the brush stays NoBrush and
    // nothing is filled.
    if (option.state & QStyle::State_Selected)
        background = QBrush(ImColor(5));
    else if (index.data(Qt::BackgroundRole).canConvert<QBrush>())
        background = index.data(Qt::BackgroundRole).value<QBrush>();
    if (background.style() != Qt::NoBrush) {
        painter->setBrushOrigin(option.rect.topLeft());
        painter->fillRect(option.rect, background);
    }

    if (!pixmap.isNull())
        painter->drawPixmap(decorationRect.topLeft(), pixmap);
    else if (!icon.isNull())
        icon.paint(painter, decorationRect, Qt::AlignCenter,
                   (option.state & QStyle::State_Open) ? QIcon::Active : QIcon::Normal, QIcon::On);

    painter->drawText(textRect, text, QTextOption());

    const QModelIndex above = index.sibling(index.row() - 1, index.column());
    const QModelIndex below = index.sibling(index.row() + 1, index.column());
    // Neighbouring rows with the same valid conversation id form one block, with a line above its
    // first row and below its last. For ids 5, 5, none, the first row gets the top line, the
    // second the bottom line and the third both. A missing neighbour or id never matches.
    const auto sameBlock = [&](const QModelIndex& other) {
        const QVariant c = other.isValid() ? other.data(ConversationIdRole) : QVariant();
        return conversation.isValid() && c.isValid() && c == conversation;
    };
    if (!sameBlock(above)) {
        painter->setPen(ImColor(7));
        painter->drawLine(option.rect.topLeft(), option.rect.topRight());
    }
    if (!sameBlock(below)) {
        painter->setPen(ImColor(8));
        painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
        // The last row gets a second line one pixel below its rectangle, since no following row
        // draws its top line there.
        if (!below.isValid()) {
            painter->setPen(ImColor(7));
            painter->drawLine(option.rect.bottomLeft() + QPoint(0, 1), option.rect.bottomRight() + QPoint(0, 1));
        }
    }
    painter->restore();
}

QSize BuddyDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QVariant hint = index.data(Qt::SizeHintRole);
    // A size given by the model overrides all measuring.
    if (hint.isValid())
        return hint.toSize();
    const QVariant decoration = index.data(Qt::DecorationRole);
    QRect decorationRect;
    switch (decoration.typeId()) {
    case QMetaType::QPixmap: decorationRect = QRect(QPoint(), decoration.value<QPixmap>().size()); break;
    case QMetaType::QImage: decorationRect = QRect(QPoint(), decoration.value<QImage>().size()); break;
    case QMetaType::QColor: decorationRect = QRect(QPoint(), option.decorationSize); break;
    case QMetaType::QIcon:
    // Icons add nothing to the size, so such a row's height comes from its text alone.
    case QMetaType::UnknownType: break;
    default: decorationRect = TextBox(decoration.toString(), option.font).toAlignedRect(); break;
    }
    QRect textRect = TextBox(index.data(Qt::DisplayRole).toString(), option.font).toAlignedRect();
    textRect.setHeight(textRect.height() + 4);
    // Both rectangles start at the origin, so the union takes the larger width and the larger
    // height: a 16 x 16 pixmap and 80 x 18 text give 80 x 18.
    return decorationRect.united(textRect).size();
}

void BuddyDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex&) const
{
    QRect rect = option.rect;
    // Moves the left edge alone, so the editor covers the indentation and icon and still ends at
    // the row's right edge.
    rect.setLeft(0);
    editor->setGeometry(rect);
}
