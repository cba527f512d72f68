/*
 * Shows one conversation as a history pane above a 3-D view, with an animated veil that can cover
 * both. Callers hold the wrapper, which keeps the Qt window by a guarded pointer and forwards to
 * it what the conversation reports. Going Operating adds the window to the manager, makes the
 * painter and starts the typing hint; stopping undoes this, so the manager and the environment
 * must be set beforehand. View events go to the chat source's input sink or to a fallback sink,
 * while menu actions go to the controller. When the conversation ends, the history alone remains
 * on show.
 */
#include "ImQt/ImChatWindow.h"

#include "Dira/PoxSubthobMan.h"
#include "Fid/Fid.h"
#include "ImQt/ChatHistoryWidget.h"
#include "ImQt/FocusPainter.h"
#include "ImQt/ImInputDialog.h"
#include "ImQt/ImWindowManager.h"
#include "ImQt/ImUiFocusDistributor.h"
#include "ImQt/QtUiWindow.h"
#include "ImQt/WindowShadeSplitter.h"
#include "ImTransport/ImChatSourceFaces.h"
#include "LogApi/Log.h"
#include "Ren/PixRenderSystem.h"
#include "Ui/UiKeyCode.h"
#include "UiQt/UiQtGlWindow.h"
#include "UiQt/UiQtRenUiWindowPainter.h"
#include "Viewer/ViewableHelper1.h"

#include <QApplication>
#include <QCloseEvent>
#include <QSettings>
#include <QPainter>
#include <QRadialGradient>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Marks the lines the window itself writes into the history, and is left out of the participants
// menu.
constexpr u64 SystemDoid = 1;
constexpr u32 FallbackFlag = 0x20;

LogFacilityHandle sLog(u"Im");

// A null result is a normal outcome: startOperating then skips the painter setup, and hint()
// supplies the typing hint's mode.
PiRenUiWindowPainter* DefaultViewPainter()
{
    if (!UiQtGlWindowsAvailable()) {
        ZLOG(sLog, 2, u"ImChatWindow: the display gives no OpenGL windows; the 3-D view is not drawn\n");
        return nullptr;
    }
    return NewRenUiWindowPainter();
}

ImViewPainterMaker gViewPainterMaker = &DefaultViewPainter;

QString Wide(const WChar* text)
{
    return QString::fromUtf16(text != nullptr ? text : u"");
}

} // namespace

// The maker is read when a window starts operating, so a change reaches windows started later and
// not those already running. Null restores the default.
void ImSetViewPainterMaker(ImViewPainterMaker maker)
{
    gViewPainterMaker = maker != nullptr ? maker : &DefaultViewPainter;
}

// The checks run in order and the first that applies decides. With a sized view, an inactive
// window gives 1 if forced and 0 if not; an active window without chat focus gives 1 either way;
// an active, focused one gives 2 if forced and 0 if not.
int ImChatHintMode(bool hasView, bool viewHasSize, bool windowActive, bool viewOrHistoryFocused, bool forced)
{
    if (!hasView || !viewHasSize)
        return 0;
    if (!windowActive)
        return forced ? 1 : 0;
    if (!viewOrHistoryFocused)
        return 1;
    return forced ? 2 : 0;
}

// Runs the window for its conversation: routes the view's UI events to the chat source (or the
// fallback sink), answers the invite dialog, and hands the window to the window manager.
class ImChatWindowWrapper final : public RunModeMixIn,
                                  public PiImChatWindow,
                                  public PiUiEventSink,
                                  public PiImInputDialogUser,
                                  private PixRenFrameListener
{
public:
    ImChatWindowWrapper()
    {
        window_ = new ImChatWindow(this);
        window_->view()->setHintSource([this] { return hint(); });
        viewableHelper_ = NewPoxViewableHelper1();
        focusPainter_.setViewSource([this] { return focusView(); });
    }
    ~ImChatWindowWrapper() override
    {
        // This and stopHint return at once when there is nothing left to release, so they do no
        // harm after a stop that has already done the work.
        releaseUiWindow();
        stopHint();
        focusPainter_.releaseRenderObjects();
        viewableHelper_->subthob()->releaseSubthob();
        // The window may be inside one of its own handlers: it goes when control is back.
        if (window_ != nullptr) {
            // The widget outlives the wrapper until the event loop deletes it, so its pointers
            // back to the wrapper and the controller are cleared first.
            window_->detach();
            window_->hide();
            window_->deleteLater();
        }
    }

    // PiImChatWindow
    void setRunMode(RunMode mode) override { RunModeMixIn::setRunMode(mode); }
    void deleteMe() override
    {
        if (deleting_)
            return;
        // Set before the mode changes, so that a deleteMe call made from within that change
        // returns instead of deleting twice.
        deleting_ = true;
        RunModeMixIn::setRunMode(RunModeFrozen);
        delete this;
    }
    void setWindowManager(ImWindowManager* manager) override { manager_ = manager; }
    void setEnvironment(PixEnvironment* environment) override { environment_ = environment; }
    void setPainterSubject(PixRenScenePainter* subject) override
    {
        // Kept for startOperating and passed on at once if a painter is running, so the subject
        // may be set before or after the start.
        subject_ = subject;
        if (painter_ != nullptr)
            painter_->setScenePainter(subject);
    }
    void setViewTarget(PixViewer* viewer) override
    {
        if (viewer == nullptr) {
            // Null takes the hint out of the scene; a viewer given later puts it back through
            // applyView.
            viewTarget_ = nullptr;
            stopHint();
            return;
        }
        viewTarget_ = viewer;
        applyView();
    }
    // Stored without effect of its own: applyView reads it at the next setViewTarget,
    // setHintTexture or start. Set the queue before the viewer to have the hint appear at once.
    void setViewSettings(PiEventQueue* queue) override { viewSettings_ = queue; }
    void setHintTexture(PixTexAssetManager* textures) override
    {
        focusPainter_.setHintTexture(textures);
        applyView();
    }
    PixRenderSystem* paintTarget() override { return painter_ != nullptr ? painter_->renderer() : nullptr; }
    void repaintView() override
    {
        if (painter_ != nullptr && window_ != nullptr && window_->view() != nullptr)
            painter_->repaintAll();
    }
    void setController(PiImChatWindowController* controller) override
    {
        controller_ = controller;
        if (window_ != nullptr)
            window_->setController(controller);
    }
    void setChatSource(PiImChatSource* source) override
    {
        // The source is borrowed, not owned. It gets the history's sink to write into, and the
        // history gets the source's directory of names.
        source_ = source;
        if (window_ != nullptr && source != nullptr) {
            source->setHistorySink(window_->history()->historySink());
            window_->history()->setNameDirectory(source->nameDirectory());
        }
    }
    void setFallbackEventSink(PiUiEventSink* sink) override { fallback_ = sink; }
    void setCanInvite(bool canInvite) override
    {
        // Before the window operates the value is only remembered; startOperating applies it.
        canInvite_ = canInvite;
        if (window_ != nullptr && runMode() == RunModeOperating)
            window_->applyCanInvite(canInvite);
    }
    void setInitiatorName(const char* utf8) override
    {
        if (window_ != nullptr)
            window_->setInitiatorName(QString::fromUtf8(utf8 != nullptr ? utf8 : ""));
    }
    void setTitle(const WChar* title) override
    {
        if (window_ == nullptr)
            return;
        window_->setWindowTitle(Wide(title));
        if (manager_ != nullptr)
            manager_->updateTitle(window_);
    }
    void setSelfDoid(u64 doid) override
    {
        if (window_ != nullptr)
            window_->setSelfDoid(doid);
    }
    void conversationEnded(bool ownerLeft) override
    {
        // The view goes with the splitter.
        if (uiWindow_ != nullptr)
            uiWindow_->setWidget(nullptr);
        if (window_ != nullptr)
            window_->conversationEnded(ownerLeft);
    }
    void flushPendingInput() override
    {
        if (window_ != nullptr && window_->view() != nullptr)
            window_->view()->flushPendingInput();
    }
    u32 windowId() override { return window_ != nullptr ? ImWindowId(window_) : 0; }
    void* windowWidget() override { return static_cast<QWidget*>(window_.data()); }
    void showVeil() override
    {
        if (window_ != nullptr)
            window_->showVeil();
    }
    void hideVeil() override
    {
        if (window_ != nullptr)
            window_->hideVeil();
    }
    void veilTick() override
    {
        if (window_ != nullptr)
            window_->veilTick();
    }
    PiUiFocusDistributor* uiFocusDistributor() override { return &focus_; }
    PiUiWindow* qtUiWindow() override
    {
        // Made on the first request and kept until releaseUiWindow. After conversationEnded an
        // existing one is still returned, though it no longer has a widget, while a first request
        // then gives null.
        if (uiWindow_ == nullptr) {
            if (window_ == nullptr || window_->view() == nullptr)
                return nullptr;
            uiWindow_ = NewQtUiWindow();
            uiWindow_->setWidget(window_->view());
            uiWindow_->setRunMode(RunModeOperating);
        }
        return uiWindow_->uiWindow();
    }

    // RunModeMixIn
    void startOperating() override
    {
        if (manager_ != nullptr)
            manager_->add(window_);
        // The painter draws into the 3-D view: platform setting 2, the view's window, the subject
        // when one is set, then Operating.
        painter_ = gViewPainterMaker();
        // Without a painter the window still works: history, menus and typing do not depend on it.
        if (painter_ != nullptr) {
            painter_->setEnvironment(environment_);
            painter_->setGraphicsPlatform(RenUiGraphicsPlatformDirectX);
            // The view must know its painter before the painter starts to operate, since the
            // painter draws on the view's window.
            window_->view()->setPainter(painter_);
            if (subject_ != nullptr)
                painter_->setScenePainter(subject_);
            painter_->setRunMode(RunModeOperating);
            window_->raiseHandleOverPainter();
            // The hint and the line being typed lie over each frame.
            overlaid_ = painter_->renderer();
            if (overlaid_ != nullptr)
                overlaid_->view()->addFrameListener(this, RenPhaseAfterOverlay);
        }
        // The focus painter hears of the view's size; the hint shows until the first key.
        window_->view()->addResizeListener(&focusPainter_);
        focusPainter_.setForced();
        window_->applyCanInvite(canInvite_);
        applyView();
    }
    void stopOperating() override
    {
        // After conversationEnded a painted view is held in retiredView_ and view3d_ is null, so
        // the listener is taken off through paintedView().
        if (window_ != nullptr && window_->paintedView() != nullptr)
            window_->paintedView()->removeResizeListener(&focusPainter_);
        stopHint();
        focusPainter_.releaseRenderObjects();
        if (manager_ != nullptr && window_ != nullptr)
            manager_->remove(window_);
        releaseUiWindow();
        // Comes after the hint's render objects are released, so that these go while the painter
        // still exists.
        releasePainter();
    }

    // PiUiEventSink: the view's events
    void onUiEvent(UiEvent& event) override
    {
        if (runMode() != RunModeOperating)
            return;
        // The depth tells a fresh event from one that comes back. At depth 1 it goes to the
        // source's input sink; if that sink sends it here again, it arrives at depth 2 and goes to
        // the fallback. Deeper calls are dropped, which stops an endless loop between sinks.
        ++depth_;
        if (depth_ == 1) {
            PiUiEventSink* input = source_ != nullptr ? source_->inputEventSink() : nullptr;
            if (input != nullptr) {
                if (event.type == UiEventTypeKeyDown)
                    focusPainter_.onKeyDown();
                FidGuardedCall(input, [&] { input->onUiEvent(event); });
                // Checked again because handling the event may have ended the conversation and
                // taken the view away. The update redraws the line being typed.
                if (window_ != nullptr && window_->view() != nullptr)
                    window_->view()->update();
            } else {
                // With no input sink the event is sent round once more, so that it reaches the
                // fallback branch at depth 2.
                onUiEvent(event);
            }
        } else if (depth_ == 2) {
            // A press of Delete stops here and is not handed to the fallback.
            const bool deleteKey = event.type == UiEventTypeKeyDown && static_cast<u32>(event.value0) == UiKeyCodeDelete;
            if (fallback_ != nullptr && !deleteKey) {
                // The flag is added to the caller's own event, so it is still set after the
                // return. Flags of 0x01 become 0x21.
                event.modifierFlags |= FallbackFlag;
                PiUiEventSink* sink = fallback_;
                FidGuardedCall(sink, [&] { sink->onUiEvent(event); });
            }
        }
        depth_ = 0;
    }

    // PiImInputDialogUser
    void accepted(const WChar* text, ImInputDialog* dialog) override
    {
        // Wide copies the text, so the string no longer depends on the dialog's buffer when the
        // dialog is given up.
        if (window_ != nullptr)
            window_->inviteDialogAccepted(Wide(text), dialog);
    }
    void cancelled(ImInputDialog* dialog) override
    {
        if (window_ != nullptr)
            window_->inviteDialogRejected(dialog);
    }

    ImWindowManager* manager() const { return manager_; }
    PiImChatSource* source() const { return source_; }
    // The window was closed by the user.
    void windowClosed()
    {
        if (controller_ != nullptr)
            controller_->chatWindowGone();
    }
    bool forced() const { return focusPainter_.forced(); }
    FocusPainter& focusPainter() { return focusPainter_; }
    // The focus painter is drawn in the view's scene.
    bool hintDrawn() { return viewableHelper_->subthob()->runMode() == RunModeOperating; }

private:
    // The painter stops while the view that holds its surface is still there.
    void releasePainter()
    {
        if (painter_ == nullptr)
            return;
        PiRenUiWindowPainter* painter = painter_;
        // Cleared first, so that a paintTarget or repaintView call during the teardown finds no
        // painter instead of one half stopped.
        painter_ = nullptr;
        if (overlaid_ != nullptr) {
            overlaid_->view()->removeFrameListener(this);
            overlaid_ = nullptr;
        }
        if (window_ != nullptr && window_->paintedView() != nullptr)
            window_->paintedView()->setPainter(nullptr);
        // By now the frame listener is off and the view has let go of the painter, so no frame can
        // call back into this object while the painter shuts down.
        painter->setRunMode(RunModeReboot);
        painter->deleteMe();
    }
    // PixRenFrameListener: the view's overlay over the frame drawn so far.
    void onRenderPhase(u32 phase) override
    {
        if (phase != RenPhaseAfterOverlay || window_ == nullptr || window_->view() == nullptr)
            return;
        // Qt keeps what it makes for the picture (fonts, glyphs) beyond this frame.
        FidSystemScope system;
        const QImage picture = window_->view()->overlay();
        if (!picture.isNull())
            UiQtBlendOverFrame(picture);
    }
    // The hint is drawn by the viewer of the view's scene once it and the queue are known: the
    // viewable helper registers the focus painter with it and hands it its render settings.
    void applyView()
    {
        // Does nothing until the window operates and both viewer and queue are known, so the
        // setters can call it in any order. The hintDrawn test keeps the hint from being
        // registered twice.
        if (runMode() != RunModeOperating || viewTarget_ == nullptr || viewSettings_ == nullptr || hintDrawn())
            return;
        viewableHelper_->setViewer(viewTarget_);
        viewableHelper_->setEventQueue(viewSettings_);
        viewableHelper_->setName(u"ImChatWindow");
        viewableHelper_->setViewable(&focusPainter_);
        viewableHelper_->setNumSubviewables(1);
        // The viewer, queue and viewable must be in place before the helper operates, and its
        // render settings are read afterwards.
        viewableHelper_->subthob()->setRunMode(RunModeOperating);
        viewableHelper_->setSubviewableEnabled(0, 1);
        RenderSettingsBlock settings;
        viewableHelper_->renderSettings(&settings);
        focusPainter_.setRenderSettings(settings);
        // Drops render objects made under earlier settings, so that they are not drawn with the
        // new ones.
        focusPainter_.releaseRenderObjects();
    }
    void stopHint()
    {
        if (!hintDrawn())
            return;
        // The painter's settings and objects are cleared while the helper still operates. Once the
        // helper has stopped, hintDrawn() is false and hint() works out the mode itself.
        focusPainter_.setRenderSettings(RenderSettingsBlock{});
        focusPainter_.releaseRenderObjects();
        viewableHelper_->subthob()->setRunMode(RunModeReboot);
    }
    FocusPainterView focusView() const
    {
        // Without a view the default value is returned, with none of the fields below filled in.
        FocusPainterView v;
        RenWidget* view = window_ != nullptr ? window_->view() : nullptr;
        if (view == nullptr)
            return v;
        v.exists = true;
        v.width = view->width();
        v.height = view->height();
        v.windowActive = window_->isActiveWindow();
        v.hasFocus = window_->hasChatFocus();
        return v;
    }
    void releaseUiWindow()
    {
        if (uiWindow_ == nullptr)
            return;
        QtUiWindow* w = uiWindow_;
        // Cleared before the object is frozen and deleted, so that a call coming back in finds
        // none.
        uiWindow_ = nullptr;
        w->setRunMode(RunModeFrozen);
        w->deleteMe();
    }
    RenWidgetHint hint()
    {
        // When the focus painter already draws the hint in the scene, the mode keeps its default,
        // so that the view does not draw a second one. The typed line is filled in either way.
        RenWidgetHint h;
        RenWidget* view = window_ != nullptr ? window_->view() : nullptr;
        // A painted view's hint is the focus painter's, drawn in its scene.
        if (painter_ == nullptr || !hintDrawn())
            h.mode = ImChatHintMode(view != nullptr, view != nullptr && !view->size().isEmpty(),
                                    window_->isActiveWindow(), window_->hasChatFocus(), focusPainter_.forced());
        if (source_ != nullptr)
            h.typedLine = QString::fromStdU16String(source_->typedLine());
        return h;
    }

    // Becomes null by itself if Qt destroys the window first, hence the null checks throughout
    // this class.
    QPointer<ImChatWindow> window_;
    // This pointer and the three below are borrowed: the wrapper never deletes them, so they must
    // stay valid while they are set.
    ImWindowManager* manager_ = nullptr;
    PiImChatWindowController* controller_ = nullptr;
    PiImChatSource* source_ = nullptr;
    PiUiEventSink* fallback_ = nullptr;
    QtUiWindow* uiWindow_ = nullptr;
    PixEnvironment* environment_ = nullptr;
    PixRenScenePainter* subject_ = nullptr;
    // Owned from startOperating until releasePainter; null also when the display has no OpenGL
    // windows.
    PiRenUiWindowPainter* painter_ = nullptr;
    // The painter's render target, which draws the overlay into each frame.
    PixRenderSystem* overlaid_ = nullptr;
    ImUiFocusDistributor focus_{this, this};
    // The typing hint and the helper that registers it with the scene's viewer.
    FocusPainter focusPainter_;
    PoxViewableHelper1* viewableHelper_ = nullptr;
    PixViewer* viewTarget_ = nullptr;
    PiEventQueue* viewSettings_ = nullptr;
    bool canInvite_ = false;
    bool deleting_ = false;
    // The nesting level of onUiEvent; 0 between events.
    int depth_ = 0;
};

ImChatWindow::ImChatWindow(ImChatWindowWrapper* wrapper) : QWidget(nullptr), wrapper_(wrapper)
{
    setObjectName(QStringLiteral("ImChatWindow"));
    setMinimumSize(400, 400);
    auto* main = new QVBoxLayout(this);
    splitter_ = new WindowShadeSplitter(this);
    splitter_->setOrientation(Qt::Vertical);
    // The panes are resized when the handle is let go, not at each mouse move, which spares the
    // 3-D view a stream of resizes.
    splitter_->setOpaqueResize(false);
    history_ = new ChatHistoryWidget(splitter_);
    view3d_ = new RenWidget(splitter_);
    splitter_->addWidget(history_);
    splitter_->addWidget(view3d_);
    view3d_->setMinimumSize(400, 300);
    view3d_->setFocus(Qt::OtherFocusReason);
    view3d_->setUiEventSink(wrapper_);
    // Index 1 is the view: the history can be folded away, the view cannot.
    splitter_->setCollapsible(1, false);
    // The history's events pass through the view first, so the view can act on keys typed while
    // the history has the focus.
    history_->installEventFilter(view3d_);
    connect(history_, &ChatHistoryWidget::messageAdded, this, &ImChatWindow::messageAddedToHistory);
    auto* handle = new WindowShadeHandle(view3d_);
    shadeHandle_ = handle;
    handle->setPixmap(QPixmap(QStringLiteral(":/im-ui/shade_handle_short.png")));
    connect(handle, &WindowShadeHandle::splitterMoved, splitter_.data(), &WindowShadeSplitter::moveSplitterByDelta);
    connect(view3d_.data(), &RenWidget::resized, handle, &WindowShadeHandle::parentResized);

    leaveAction_ = new QAction(tr("Leave Chat"), this);
    connect(leaveAction_, &QAction::triggered, this, &ImChatWindow::leaveChat);
    participantsMenu_ = new QMenu(tr("Participants"), this);
    connect(participantsMenu_, &QMenu::aboutToShow, this, &ImChatWindow::prepareParticipantsMenu);
    // Stored only.
    filtered_ = QSettings().value(QStringLiteral("ImChatWindow/filtered"), true).toBool();
    inviteAction_ = new QAction(tr("Invite by type in. (Only chat initiator can invite)"), this);
    // Stays disabled until applyCanInvite(true).
    inviteAction_->setEnabled(false);
    connect(inviteAction_, &QAction::triggered, this, &ImChatWindow::groupChatTypeIn);
    chatMenu_ = new QMenu(tr("&Chat"), this);
    chatMenu_->addAction(leaveAction_);
    chatMenu_->addMenu(participantsMenu_);
    groupChatMenu_ = new QMenu(tr("Group Chat"), this);
    groupChatMenu_->addAction(inviteAction_);

    stack_ = new QStackedLayout;
    stack_->addWidget(splitter_);
    veilPixmap_ = QPixmap(QStringLiteral(":/im-ui/veil_logo.png"));
    veil_ = new ChatVeil;
    if (veilPixmap_.isNull())
        veil_->setText(QStringLiteral("Veil Image not Found"));
    else
        veil_->setPixmap(veilPixmap_);
    veil_->hide();
    QSizePolicy veilPolicy(QSizePolicy::MinimumExpanding, QSizePolicy::MinimumExpanding);
    veilPolicy.setHeightForWidth(true);
    veil_->setSizePolicy(veilPolicy);
    veil_->setMinimumSize(400, 300);
    veil_->setAlignment(Qt::AlignCenter);
    stack_->addWidget(veil_);
    main->setContentsMargins(0, 0, 0, 0);
    main->addLayout(stack_);
}

ImChatWindow::~ImChatWindow()
{
    delete inviteDialog_;
}

bool ImChatWindow::hasChatFocus() const
{
    // Either pane counts. The view is tested for null because conversationEnded clears it, while
    // the history stays for the window's life.
    return (view3d_ != nullptr && view3d_->hasFocus()) || history_->hasFocus();
}

void ImChatWindow::raiseHandleOverPainter()
{
    if (shadeHandle_ == nullptr)
        return;
    // A plain child widget would be hidden beneath the surface the painter draws on. As a native
    // window of its own, the handle can be raised above it.
    shadeHandle_->setAttribute(Qt::WA_NativeWindow);
    shadeHandle_->raise();
}

QWidget* ImChatWindow::currentPage() const
{
    return stack_->currentWidget();
}

void ImChatWindow::showVeil()
{
    // hideVeil clears the label, so the picture has to be set again each time.
    if (!veilPixmap_.isNull())
        veil_->setPixmap(veilPixmap_);
    stack_->setCurrentWidget(veil_);
}

void ImChatWindow::hideVeil()
{
    veil_->clear();
    if (splitter_ != nullptr)
        stack_->setCurrentWidget(splitter_);
}

void ImChatWindow::veilTick()
{
    veil_->tick();
}

// Builds a darker ring that travels outward, 120 ticks to a cycle. At t = 10 grey 71 lies at
// 10/120 and 40/120, and grey 100 at 0, 5/120 and 45/120: a band 30 ticks wide with edges of 5. At
// t = 100 the far edge wraps round to 10/120 and the band re-enters at the centre.
std::vector<std::pair<double, int>> ChatVeil::stops(int t)
{
    constexpr int Period = 120;
    constexpr int GreyA = 71;
    constexpr int GreyB = 100;
    // The remainder keeps the sign of k, so t = 3 would put the stop for t - 5 at -2/120, which a
    // gradient does not accept.
    const auto at = [](int k) { return static_cast<double>(k % Period) / Period; };
    std::vector<std::pair<double, int>> out;
    out.push_back({at(t), GreyA});
    out.push_back({at(t + 30), GreyA});
    // Order matters here: at t = 0 this stop has the same position as the first one and, being set
    // later, replaces its colour.
    out.push_back({0.0, GreyB});
    // A stop below 0 is left out.
    if (t - 5 >= 0)
        out.push_back({at(t - 5), GreyB});
    out.push_back({at(t + 35), GreyB});
    return out;
}

void ChatVeil::paintEvent(QPaintEvent* event)
{
    {
        // The inner block ends this painter before QLabel opens its own, as a widget can have one
        // active painter at a time. The label's picture then lies over the gradient.
        QPainter painter(this);
        const QRectF r = rect();
        const QPointF centre = r.center();
        // The radius is half the width plus half the height, so it reaches past the corners: 400
        // by 300 gives 350, while a corner is 250 away.
        QRadialGradient gradient(centre, (centre - r.topLeft()).manhattanLength());
        for (const auto& [position, grey] : stops(tick_))
            gradient.setColorAt(position, QColor(grey, grey, grey));
        painter.fillRect(r, gradient);
    }
    QLabel::paintEvent(event);
}

void ImChatWindow::applyCanInvite(bool canInvite)
{
    canInvite_ = canInvite;
    if (canInvite) {
        inviteAction_->setEnabled(true);
        inviteAction_->setText(tr("Invite by type in."));
    } else if (hasInitiatorName_) {
        inviteAction_->setText(QStringLiteral("Invite by type in. (Only ") + initiatorName_ +
                               QStringLiteral(" can invite)"));
    }
}

void ImChatWindow::setInitiatorName(const QString& name)
{
    initiatorName_ = name;
    // Kept apart from the name, so that an empty name still counts as given.
    hasInitiatorName_ = true;
    if (!canInvite_ && !ended_)
        inviteAction_->setText(QStringLiteral("Invite by type in. (Only ") + name + QStringLiteral(" can invite)"));
}

void ImChatWindow::detach()
{
    // From here on the handlers that need the wrapper or the controller find null and do nothing,
    // while the window waits to be deleted.
    wrapper_ = nullptr;
    controller_ = nullptr;
    if (view3d_ != nullptr)
        view3d_->setUiEventSink(nullptr);
}

void ImChatWindow::conversationEnded(bool ownerLeft)
{
    ended_ = true;
    inviteAction_->setEnabled(false);
    inviteAction_->setText(tr("Invite by type in. (Conversation has ended)"));
    // Adding the history to the stack takes it out of the splitter, so it survives the splitter's
    // deletion below.
    stack_->addWidget(history_);
    stack_->setCurrentWidget(history_);
    // A painted view holds its painter's surface, which the painter still draws on until it stops:
    // the view leaves the splitter, hidden, and goes with the window.
    if (view3d_ != nullptr && view3d_->painter() != nullptr) {
        retiredView_ = view3d_;
        view3d_->hide();
        // The new parent keeps the view from being deleted with the splitter. A view without a
        // painter is left in the splitter and goes with it.
        view3d_->setParent(this);
    }
    if (splitter_ != nullptr) {
        stack_->removeWidget(splitter_);
        splitter_->deleteLater();
    }
    // Cleared now, although the splitter is deleted later, so that code running in between already
    // sees the view as gone.
    splitter_ = nullptr;
    view3d_ = nullptr;
    const char16_t* line = ownerLeft ? u"The owner of the conversation has left causing the conversation to end."
                                     : u"All other participants have left the conversation.";
    // Goes in through the same sink as chat messages, so the closing line is shown as one more
    // entry.
    history_->historySink()->messageReceived(SystemDoid, line);
}

void ImChatWindow::messageAddedToHistory()
{
    // A duration of 0 keeps the taskbar entry flashing until the window is activated; an active
    // window is not affected.
    QApplication::alert(this, 0);
}

void ImChatWindow::addBuddy(QAction* action)
{
    if (controller_ == nullptr || action == nullptr)
        return;
    const QString name = action->data().toString();
    // The local string keeps the buffer alive for the length of this call and no longer.
    controller_->addBuddy(reinterpret_cast<const WChar*>(name.utf16()));
}

void ImChatWindow::leaveChat()
{
    if (controller_ != nullptr)
        controller_->leaveChat();
}

void ImChatWindow::prepareParticipantsMenu()
{
    // The menu is rebuilt each time it opens, so it shows who is there now. Without a controller
    // it stays empty.
    participantsMenu_->clear();
    if (controller_ == nullptr)
        return;
    QStringList present, absent;
    for (const ImChatParticipantEntry& p : controller_->chatParticipants()) {
        // Leaves out entries without an id, the system's own and the user's.
        if (p.doid == 0 || p.doid == SystemDoid || p.doid == selfDoid_)
            continue;
        const QString name = QString::fromStdU16String(p.name);
        if (p.present)
            present << name;
        else
            absent << name + QStringLiteral(" (left chat)");
    }
    // The groups are sorted apart and the present come first: Zed and Amy present with Bob gone
    // gives Amy, Zed, "Bob (left chat)".
    present.sort();
    absent.sort();
    for (const QString& entry : present + absent) {
        QMenu* sub = participantsMenu_->addMenu(entry);
        QAction* add = sub->addAction(tr("Add as buddy"));
        add->setData(entry);
        connect(sub, &QMenu::triggered, this, &ImChatWindow::addBuddy);
    }
}

void ImChatWindow::groupChatTypeIn()
{
    // One invite dialog at a time, and none once the window is detached.
    if (inviteDialog_ != nullptr || wrapper_ == nullptr)
        return;
    inviteDialog_ = new ImInputDialog(wrapper_, tr("Invite to group chat"),
                                      tr("Enter the name of the buddy you are inviting."), this);
    if (wrapper_->manager() != nullptr)
        wrapper_->manager()->add(inviteDialog_);
}

void ImChatWindow::endInviteDialog(ImInputDialog* dialog)
{
    if (wrapper_ != nullptr && wrapper_->manager() != nullptr)
        wrapper_->manager()->remove(dialog);
    // Frees the slot so that groupChatTypeIn can open a new dialog.
    if (dialog == inviteDialog_)
        inviteDialog_ = nullptr;
    // The dialog may be the one calling, so it is deleted once control is back in the event loop.
    dialog->deleteLater();
}

void ImChatWindow::inviteDialogAccepted(const QString& text, ImInputDialog* dialog)
{
    // Must be worked out before endInviteDialog, which clears inviteDialog_; compared afterwards,
    // the dialog would no longer match and no invitation would go out.
    const bool ours = dialog == inviteDialog_;
    endInviteDialog(dialog);
    if (ours && controller_ != nullptr)
        controller_->invite(reinterpret_cast<const WChar*>(text.utf16()));
}

void ImChatWindow::inviteDialogRejected(ImInputDialog* dialog)
{
    endInviteDialog(dialog);
}

void ImChatWindow::closeEvent(QCloseEvent* event)
{
    // The base class handles the event first because windowClosed tells the controller, which may
    // end the wrapper in response. The window itself then still exists, as its deletion is
    // deferred.
    QWidget::closeEvent(event);
    if (wrapper_ != nullptr)
        wrapper_->windowClosed();
}

void ImChatWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Puts the keyboard back on the view at each show, so that typing works without a click.
    if (view3d_ != nullptr)
        view3d_->setFocus(Qt::OtherFocusReason);
}

// Returns null when there is no QApplication; a plain QCoreApplication does not count. The caller
// ends the object with deleteMe.
PiImChatWindow* NewImChatWindow()
{
    // Windows need the toolkit's application object.
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr)
        return nullptr;
    return new ImChatWindowWrapper();
}
