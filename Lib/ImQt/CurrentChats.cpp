/*
 * Lists the participants of conversations in a standard item model and paints each row by the
 * state of its conversation. A row carries the conversation's id and a shown flag as item data,
 * and those two roles drive sorting, colouring, hovering and removal. Adding or removing rows ends
 * in updateAfterChange, which refits the list's height and shows or hides the panel through the
 * checked state of show_. The view and the panel share the static recolour, so hovering and
 * highlightChat paint by the same rules.
 */
#include "ImQt/CurrentChats.h"

#include "ImQt/CustomButton.h"
#include "ImQt/ImFunctions.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// 0 stands for no conversation: it comes back for a null item and for an item without an id.
Cpid CpidOf(const QStandardItem* item)
{
    return item != nullptr ? item->data(ConversationIdRole).toULongLong() : 0;
}

QBrush ShownBrush(bool shown)
{
    return QBrush(ImColor(shown ? 1 : 2));
}

}  // namespace

CurrentChatView::CurrentChatView(QAbstractItemModel* model, QWidget* parent) : QListView(parent)
{
    setModel(model);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Without tracking, mouse moves would arrive only while a button is held.
    setMouseTracking(true);
    setUniformItemSizes(true);
}

QSize CurrentChatView::sizeHint() const
{
    const int rows = model() != nullptr ? model()->rowCount() : 0;
    if (rows == 0)
        return QSize(0, 0);
    // One extra pixel per row: 3 rows of 20 give 63. minimumSizeHint returns the same, so a layout
    // does not squeeze the list below its rows.
    return QSize(40, (sizeHintForRow(0) + 1) * rows);
}

void CurrentChatView::mouseMoveEvent(QMouseEvent* event)
{
    auto* m = qobject_cast<QStandardItemModel*>(model());
    if (m != nullptr) {
        const Cpid hovered = CpidOf(m->itemFromIndex(indexAt(event->position().toPoint())));
        CurrentChatsPanel::recolour(m, 0);
        // Sent between the reset and the highlight, so the hovered rows end in the highlight
        // colour even if a directly connected receiver recolours the model.
        emit hoverCpid(hovered);
        if (hovered != 0)
            CurrentChatsPanel::recolour(m, hovered);
    }
    QListView::mouseMoveEvent(event);
}

void CurrentChatView::leaveEvent(QEvent* event)
{
    if (auto* m = qobject_cast<QStandardItemModel*>(model()))
        CurrentChatsPanel::recolour(m, 0);
    emit hoverCpid(0);
    QListView::leaveEvent(event);
}

CurrentChatsPanel::CurrentChatsPanel(BuddyDelegate* delegate, QWidget* parent) : QWidget(parent)
{
    model_ = new QStandardItemModel(this);
    // Sorting by id is what keeps a conversation's rows next to each other.
    model_->setSortRole(ConversationIdRole);

    header_ = new QWidget(this);
    header_->setObjectName(QStringLiteral("currentChatsBackground"));
    header_->setFixedHeight(25);
    auto* row = new QHBoxLayout(header_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    arrow_ = new CustomButton(header_);
    setArrowIcon(true);
    title_ = new QLabel(QStringLiteral("Current Chats"), header_);
    title_->setObjectName(QStringLiteral("currentChatsTitle"));
    title_->setIndent(5);
    close_ = new CustomButton(header_);
    close_->setObjectName(QStringLiteral("currentChatsClose"));
    QIcon closeIcon;
    closeIcon.addFile(QStringLiteral(":/im-ui/close_circle_normal.png"), QSize(), QIcon::Normal);
    closeIcon.addFile(QStringLiteral(":/im-ui/close_circle_over.png"), QSize(), QIcon::Active);
    closeIcon.addFile(QStringLiteral(":/im-ui/close_circle_down.png"), QSize(), QIcon::Selected);
    close_->setIcon(closeIcon);
    close_->setFixedSize(closeIcon.pixmap(30, 30, QIcon::Normal).size());
    row->addWidget(arrow_);
    row->addWidget(title_);
    row->addStretch();
    row->addWidget(close_, 0, Qt::AlignVCenter);
    row->addSpacing(3);

    list_ = new CurrentChatView(model_, this);
    list_->setObjectName(QStringLiteral("currentChatsListView"));
    // The view does not take ownership of the delegate, so the caller has to keep it alive.
    list_->setItemDelegate(delegate);
    spacer_ = new QLabel(this);
    spacer_->setObjectName(QStringLiteral("currentChatSpacer"));
    spacer_->setFrameStyle(QFrame::StyledPanel | QFrame::Plain);
    spacer_->setFixedHeight(5);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(header_);
    column->addWidget(list_);
    column->addWidget(spacer_);

    show_ = new QAction(tr("Show Current Chats"), this);
    show_->setCheckable(true);
    connect(show_, &QAction::triggered, this, &CurrentChatsPanel::changeCurrentChatsDisplay);
    connect(list_, &QListView::clicked, this, &CurrentChatsPanel::chatSelected);
    connect(close_, &QAbstractButton::clicked, this, &CurrentChatsPanel::hideCurrentChatsDisplay);
    connect(arrow_, &QAbstractButton::clicked, this, &CurrentChatsPanel::currentChatsViewReverse);
    // setChecked does not emit triggered, so each change made in code is followed by a direct call
    // to changeCurrentChatsDisplay.
    show_->setChecked(false);
    changeCurrentChatsDisplay();
}

void CurrentChatsPanel::setArrowIcon(bool open)
{
    const QString rest = open ? QStringLiteral(":/im-ui/folder_arrow_open_normal.png")
                              : QStringLiteral(":/im-ui/folder_arrow_closed_normal.png");
    const QString pressed = open ? QStringLiteral(":/im-ui/folder_arrow_pressed4.png")
                                 : QStringLiteral(":/im-ui/folder_arrow_pressed1.png");
    // CustomButton asks for Active while hovered and Selected while pressed; the resting image is
    // registered for two modes, so hovering leaves the arrow as it is.
    QIcon icon;
    icon.addFile(rest, QSize(), QIcon::Normal);
    icon.addFile(rest, QSize(), QIcon::Active);
    icon.addFile(pressed, QSize(), QIcon::Selected);
    arrow_->setIcon(icon);
}

void CurrentChatsPanel::recolour(QStandardItemModel* model, Cpid highlighted)
{
    for (int r = 0; r < model->rowCount(); ++r) {
        QStandardItem* item = model->item(r);
        // With highlighted 7, the rows of conversation 7 get colour 4 and the others return to
        // their shown or hidden colour; with 0 every row returns to it.
        if (highlighted != 0 && CpidOf(item) == highlighted)
            item->setBackground(QBrush(ImColor(4)));
        else if (highlighted == 0 || CpidOf(item) != highlighted)
            item->setBackground(ShownBrush(item->data(ConversationShownRole).toUInt() == 1));
    }
}

void CurrentChatsPanel::addChatParticipant(Cpid cpid, const QString& name)
{
    // A chat may be marked shown before its participants are added; shown_ remembers that, so a
    // new row starts in the right colour.
    const bool shown = std::find(shown_.begin(), shown_.end(), cpid) != shown_.end();
    auto* item = new QStandardItem(name);
    item->setData(QVariant::fromValue<uint>(shown ? 1u : 0u), ConversationShownRole);
    // Enabled but neither selectable nor editable: clicks still arrive, and no selection forms on
    // the row.
    item->setFlags(Qt::ItemIsEnabled);
    item->setData(QVariant::fromValue<qulonglong>(cpid), ConversationIdRole);
    item->setBackground(ShownBrush(shown));
    model_->appendRow(item);
    model_->sort(0, Qt::AscendingOrder);
    updateAfterChange();
}

void CurrentChatsPanel::removeChatParticipant(Cpid cpid, const QString& name)
{
    for (int r = 0; r < model_->rowCount(); ++r) {
        QStandardItem* item = model_->item(r);
        // Both id and name must match, since the same name can have a row in several
        // conversations. One call removes at most one row.
        if (item->data(ConversationIdRole).isValid() && CpidOf(item) == cpid && item->text() == name) {
            model_->removeRow(r);
            break;
        }
    }
    updateAfterChange();
}

void CurrentChatsPanel::removeChat(Cpid cpid)
{
    // Runs from the end because removeRow moves the later rows up by one, which would make a
    // forward loop skip a row.
    for (int r = model_->rowCount() - 1; r >= 0; --r)
        if (CpidOf(model_->item(r)) == cpid)
            model_->removeRow(r);
    updateAfterChange();
}

void CurrentChatsPanel::setChatShown(Cpid cpid)
{
    shown_.push_back(cpid);
    for (int r = 0; r < model_->rowCount(); ++r)
        if (QStandardItem* item = model_->item(r); CpidOf(item) == cpid) {
            item->setBackground(ShownBrush(true));
            item->setData(QVariant::fromValue<uint>(1u), ConversationShownRole);
        }
}

void CurrentChatsPanel::setChatHidden(Cpid cpid)
{
    auto found = std::find(shown_.begin(), shown_.end(), cpid);
    if (found != shown_.end())
        shown_.erase(found);
    for (int r = 0; r < model_->rowCount(); ++r)
        if (QStandardItem* item = model_->item(r); CpidOf(item) == cpid) {
            item->setBackground(ShownBrush(false));
            item->setData(QVariant::fromValue<uint>(0u), ConversationShownRole);
        }
}

// With cpid 0 both passes restore the plain colours, which clears the highlight.
void CurrentChatsPanel::highlightChat(Cpid cpid)
{
    recolour(model_, 0);
    recolour(model_, cpid);
}

void CurrentChatsPanel::chatSelected(QModelIndex index)
{
    if (QStandardItem* item = model_->itemFromIndex(index))
        emit chatChosen(CpidOf(item));
}

void CurrentChatsPanel::updateAfterChange()
{
    // An empty model gives height 0 and unchecks show_. While rows remain, a change also brings
    // back a panel the user had closed.
    list_->setMaximumHeight(list_->sizeHint().height());
    show_->setChecked(model_->rowCount() > 0);
    changeCurrentChatsDisplay();
}

void CurrentChatsPanel::changeCurrentChatsDisplay()
{
    const bool on = show_->isChecked();
    header_->setVisible(on);
    list_->setVisible(on);
    spacer_->setVisible(on);
}

void CurrentChatsPanel::hideCurrentChatsDisplay()
{
    show_->setChecked(false);
    changeCurrentChatsDisplay();
}

void CurrentChatsPanel::showCurrentChatsDisplay()
{
    show_->setChecked(true);
    changeCurrentChatsDisplay();
}

void CurrentChatsPanel::currentChatsViewReverse()
{
    // isHidden reads the list's own flag; isVisible would also be false while a parent is hidden.
    list_->setHidden(!list_->isHidden());
    setArrowIcon(!list_->isHidden());
}
