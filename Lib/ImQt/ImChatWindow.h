// One window per conversation: the history above the view the user types into, a "&Chat" menu
// (leave, the participants and "Add as buddy") and a "Group Chat" menu (invite by name).
#pragma once

#include "ImQt/ImChatWindowFaces.h"
#include "ImQt/RenWidget.h"

#include <QAction>
#include <QLabel>
#include <QPixmap>
#include <QMenu>
#include <QPointer>
#include <QWidget>

#include <utility>
#include <vector>

class ChatHistoryWidget;
class ImChatWindowWrapper;
class PiRenUiWindowPainter;
class ImInputDialog;
class QStackedLayout;
class WindowShadeSplitter;

// Makes the painter of a chat window's 3-D view (Frozen), or null when the view cannot be drawn:
// the view then paints itself flat and the chat is text only. Null restores the default, the
// renderer's window painter wherever the display gives windows OpenGL contexts.
using ImViewPainterMaker = PiRenUiWindowPainter* (*)();
void ImSetViewPainterMaker(ImViewPainterMaker maker);

// The hint's mode for a window: 0 none, 1 "click here and start typing to chat", 2 "start typing
// to chat". forced: no key pressed yet since the start.
int ImChatHintMode(bool hasView, bool viewHasSize, bool windowActive, bool viewOrHistoryFocused, bool forced);

// The veil that stands in for the 3-D view while it is not ready: the logo over a grey radial
// gradient whose rings move outward with each tick.
class ChatVeil : public QLabel
{
public:
    using QLabel::QLabel;
    void tick()
    {
        ++tick_;
        update();
    }
    int ticks() const { return tick_; }
    // The gradient's stops for a tick: (position, grey level), in the order they are added.
    static std::vector<std::pair<double, int>> stops(int tick);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int tick_ = 0;
};

class ImChatWindow : public QWidget
{
    Q_OBJECT

public:
    explicit ImChatWindow(ImChatWindowWrapper* wrapper);
    ~ImChatWindow() override;

    virtual void setSelfDoid(u64 doid) { selfDoid_ = doid; }
    void setController(PiImChatWindowController* controller) { controller_ = controller; }
    void applyCanInvite(bool canInvite);
    void setInitiatorName(const QString& name);
    void conversationEnded(bool ownerLeft);
    // The wrapper is going: the window no longer calls it or the conversation.
    void detach();

    ChatHistoryWidget* history() const { return history_; }
    RenWidget* view() const { return view3d_; }
    // The view a painter draws: the 3-D view, or after the conversation ended the hidden view kept
    // for its painter's surface.
    RenWidget* paintedView() const { return view3d_ != nullptr ? view3d_.data() : retiredView_.data(); }
    // The splitter's handle on the view's top edge.
    QWidget* shadeHandle() const { return shadeHandle_; }
    // A painter's surface covers the view: the handle becomes a window of its own above it.
    void raiseHandleOverPainter();
    QMenu* chatMenu() const { return chatMenu_; }
    QMenu* groupChatMenu() const { return groupChatMenu_; }
    QMenu* participantsMenu() const { return participantsMenu_; }
    QAction* inviteAction() const { return inviteAction_; }
    QAction* leaveAction() const { return leaveAction_; }
    bool filtered() const { return filtered_; }
    ImInputDialog* inviteDialog() const { return inviteDialog_; }
    // The 3-D view or the history has the keyboard focus.
    bool hasChatFocus() const;
    // The veil in place of the 3-D view, the view again, and one step of the veil's animation.
    void showVeil();
    void hideVeil();
    void veilTick();
    ChatVeil* veil() const { return veil_; }
    QWidget* currentPage() const;

    // The invite dialog's answers (through the wrapper).
    void inviteDialogAccepted(const QString& text, ImInputDialog* dialog);
    void inviteDialogRejected(ImInputDialog* dialog);

public slots:
    void messageAddedToHistory();
    void addBuddy(QAction* action);
    void leaveChat();
    void prepareParticipantsMenu();
    void groupChatTypeIn();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void endInviteDialog(ImInputDialog* dialog);

    ImChatWindowWrapper* wrapper_;
    PiImChatWindowController* controller_ = nullptr;
    QPointer<WindowShadeSplitter> splitter_;
    ChatHistoryWidget* history_;
    QPointer<RenWidget> view3d_;
    QPointer<RenWidget> retiredView_;
    QPointer<QWidget> shadeHandle_;
    bool canInvite_ = false;
    bool filtered_ = true;
    u64 selfDoid_ = 0;
    QMenu* groupChatMenu_;
    QMenu* chatMenu_;
    QMenu* participantsMenu_;
    QAction* leaveAction_;
    QAction* inviteAction_;
    QStackedLayout* stack_;
    QPixmap veilPixmap_;
    ChatVeil* veil_;
    QString initiatorName_;
    bool hasInitiatorName_ = false;
    bool ended_ = false;
    ImInputDialog* inviteDialog_ = nullptr;
};
