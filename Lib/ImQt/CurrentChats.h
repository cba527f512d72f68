// The current chats above the buddy list: one row per participant of each conversation, the rows
// of one conversation kept together as one block, coloured by whether its chat window is shown,
// highlighted while hovered; the panel shows with its first row and hides with its last.
#pragma once

#include "ImQt/BuddyTreeView.h"

#include <QListView>
#include <QStandardItemModel>
#include <QWidget>

#include <vector>

class CustomButton;
class QAction;
class QLabel;

class CurrentChatView : public QListView
{
    Q_OBJECT

public:
    CurrentChatView(QAbstractItemModel* model, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

signals:
    void hoverCpid(Cpid cpid);

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
};

// The panel's widgets and model, and the window's operations on them.
class CurrentChatsPanel : public QWidget
{
    Q_OBJECT

public:
    // delegate: the window's row delegate (shared with the buddy tree).
    CurrentChatsPanel(BuddyDelegate* delegate, QWidget* parent = nullptr);

    QStandardItemModel* model() const { return model_; }
    CurrentChatView* list() const { return list_; }
    QWidget* header() const { return header_; }
    QLabel* title() const { return title_; }
    QLabel* spacer() const { return spacer_; }
    CustomButton* arrow() const { return arrow_; }
    CustomButton* closeButton() const { return close_; }
    // "Show Current Chats".
    QAction* showAction() const { return show_; }

    void addChatParticipant(Cpid cpid, const QString& name);
    void removeChatParticipant(Cpid cpid, const QString& name);
    void removeChat(Cpid cpid);
    void setChatShown(Cpid cpid);
    void setChatHidden(Cpid cpid);
    void highlightChat(Cpid cpid);
    // Every row back to its shown (1) or hidden (2) colour, the rows of cpid (when not 0) in colour 4.
    static void recolour(QStandardItemModel* model, Cpid highlighted);

signals:
    void chatChosen(Cpid cpid);

public slots:
    void chatSelected(QModelIndex index);
    void changeCurrentChatsDisplay();
    void hideCurrentChatsDisplay();
    void showCurrentChatsDisplay();
    void currentChatsViewReverse();

private:
    void updateAfterChange();
    void setArrowIcon(bool open);

    QStandardItemModel* model_;
    QWidget* header_;
    CustomButton* arrow_;
    QLabel* title_;
    CustomButton* close_;
    CurrentChatView* list_;
    QLabel* spacer_;
    QAction* show_;
    std::vector<Cpid> shown_;
};
