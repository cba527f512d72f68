#include "UiQt/UiQtNativeWindow.h"

#include "Fid/Fid.h"

#include "UiQt/UiQtApplication.h"
#include "UiQt/UiQtIcon.h"
#include "UiQt/UiQtKeys.h"
#include "UiQt/UiQtNativeControls.h"
#include "UiQt/UiQtPointer.h"
#include "UiWin32/Win32FrameMetrics.h"
#include "UiWin32/Win32Messages.h"
#include "UiWin32/Win32UiManager.h"
#include "UiWin32/Win32WindowStyles.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEnterEvent>
#include <QMimeData>
#include <QUrl>
#include <QFocusEvent>
#include <QHideEvent>
#include <QAction>
#include <QKeyEvent>
#include <QMenu>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QWindow>
#include <QMenuBar>
#include <QLayout>
#include <QPointer>
#include <QMouseEvent>
#include <QMoveEvent>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QTimerEvent>
#include <QWheelEvent>
#include <QWidget>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

class QtNativeWindow;
class QtNativeMenu;

// The modifiers of the key event being turned into messages: the keyboard state the messages see
// (asking the window system instead costs a round trip to the X server for each key).
int gKeyEventDepth = 0;
Qt::KeyboardModifiers gKeyEventModifiers;

class KeyEventScope
{
public:
    explicit KeyEventScope(const QKeyEvent& e)
    {
        Qt::KeyboardModifiers m = e.modifiers();
        // A modifier key's own event: down from its press, up from its release.
        Qt::KeyboardModifier own = Qt::NoModifier;
        if (e.key() == Qt::Key_Shift)
            own = Qt::ShiftModifier;
        else if (e.key() == Qt::Key_Control)
            own = Qt::ControlModifier;
        else if (e.key() == Qt::Key_Alt)
            own = Qt::AltModifier;
        if (own != Qt::NoModifier)
            m = e.type() == QEvent::KeyPress ? (m | own) : (m & ~own);
        saved_ = gKeyEventModifiers;
        gKeyEventModifiers = m;
        ++gKeyEventDepth;
    }
    ~KeyEventScope()
    {
        --gKeyEventDepth;
        gKeyEventModifiers = saved_;
    }
    KeyEventScope(const KeyEventScope&) = delete;
    KeyEventScope& operator=(const KeyEventScope&) = delete;

private:
    Qt::KeyboardModifiers saved_;
};

Qt::KeyboardModifiers CurrentModifiers()
{
    return gKeyEventDepth > 0 ? gKeyEventModifiers : QGuiApplication::queryKeyboardModifiers();
}
QtNativeWindow* gCapture = nullptr;
// The live native windows by widget (the focus lookup walks widgets to them).
std::map<QWidget*, QtNativeWindow*>& LiveWindows()
{
    static auto* windows = new std::map<QWidget*, QtNativeWindow*>;
    return *windows;
}

u32 MkFlags(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers)
{
    u32 flags = 0;
    if (buttons & Qt::LeftButton)
        flags |= Win32MkLButton;
    if (buttons & Qt::RightButton)
        flags |= Win32MkRButton;
    if (modifiers & Qt::ShiftModifier)
        flags |= Win32MkShift;
    if (modifiers & Qt::ControlModifier)
        flags |= Win32MkControl;
    return flags;
}

s64 PointOf(const QPointF& p)
{
    return Win32PointLParam(static_cast<int>(p.x()), static_cast<int>(p.y()));
}

// The widget: each Qt event becomes the message the window layer handles.
class QtWindowWidget final : public QWidget
{
public:
    QtWindowWidget(QtNativeWindow* owner, QWidget* parent) : QWidget(parent), owner_(owner)
    {
        setMouseTracking(true);
        setFocusPolicy(Qt::StrongFocus);
        setAttribute(Qt::WA_OpaquePaintEvent);
        setAcceptDrops(true);
    }
    void forget() { owner_ = nullptr; }

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override { button(e, 0); }
    void mouseDoubleClickEvent(QMouseEvent* e) override { button(e, 2); }
    void mouseReleaseEvent(QMouseEvent* e) override { button(e, 1); }
    void mouseMoveEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void paintEvent(QPaintEvent*) override;
    void focusInEvent(QFocusEvent*) override;
    void focusOutEvent(QFocusEvent*) override;
    void closeEvent(QCloseEvent* e) override;
    void enterEvent(QEnterEvent*) override;
    void timerEvent(QTimerEvent* e) override;
    void hideEvent(QHideEvent*) override { loseCapture(); }
    void dragEnterEvent(QDragEnterEvent* e) override
    {
        if (e->mimeData()->hasUrls())
            e->acceptProposedAction();
    }
    void dropEvent(QDropEvent* e) override;
    void moveEvent(QMoveEvent*) override { sendMove(); }
    // An MDI child's sub-window frame moves it; the area restacks it (an activated child is
    // raised over its siblings).
    bool eventFilter(QObject* object, QEvent* e) override
    {
        if (e->type() == QEvent::Move && object != this)
            sendMove();
        if (e->type() == QEvent::ZOrderChange && object != this)
            send(Win32Msg::WindowPosChanged, Win32SwpNoSize | Win32SwpNoMove, 0);
        return false;
    }
    void resizeEvent(QResizeEvent* e) override;
    void changeEvent(QEvent* e) override
    {
        if (e->type() == QEvent::WindowStateChange && e->spontaneous() && owner_ != nullptr)
            askOutsideStateChange(static_cast<QWindowStateChangeEvent*>(e)->oldState());
        if (e->type() == QEvent::ActivationChange) {
            if (!isActiveWindow())
                loseCapture();
            send(Win32Msg::Activate, isActiveWindow() ? 1 : 0, 0);
        }
        QWidget::changeEvent(e);
    }

private:
    // 0 down, 1 up, 2 double click.
    void button(QMouseEvent* e, int what);
    s64 send(u32 message, u64 wParam, s64 lParam);
    void sendChar(u64 character, s64 lParam);
    void sendMove();
    void askOutsideStateChange(Qt::WindowStates old);
    void fitMdiClient();
    s64 clientPoint(const QPointF& p) const;
    // A hidden or deactivated window loses the capture the way the system takes it away.
    void loseCapture();

    QtNativeWindow* owner_;
};

// A menu: a QMenu whose actions carry the command id in their data. Menu bars showing it are
// refilled after each change. A chosen item, and a pop-up opening or closing, are told to the
// windows that show the menu at the top of its tree.
class QtNativeMenu final : public PiUiNativeMenu
{
public:
    QtNativeMenu();
    QMenu* menu() const { return menu_; }
    void show(QMenuBar* bar, QtNativeWindow* window);
    void deleteMe() override;
    void insertItem(int position, const UiNativeMenuItem& item) override;
    void modifyItem(int position, const WChar* text, u32 commandId, PiUiNativeMenu* subMenu) override;
    void setItemState(int position, bool checked, bool grayed) override;
    void removeItem(int position) override;
    int itemCount() override { return static_cast<int>(menu_->actions().size()); }

private:
    ~QtNativeMenu() = default;
    QAction* actionAt(int position);
    void adopt(PiUiNativeMenu* subMenu);
    void refresh();
    // Sends the message to the windows showing the root menu.
    void tell(u32 message, u64 wParam);

    QMenu* menu_;
    QtNativeMenu* parent_ = nullptr;
    std::vector<QPointer<QMenuBar>> bars_;
    std::vector<QtNativeWindow*> windows_;
};

// The frame and caption of a child window: the window manager draws only top-level frames. A
// widget of the parent behind the child's own, following it (place, size, visibility, stacking,
// title) and gone with it. Edges and caption height are those of the frame table.
class ChildFrame final : public QWidget
{
public:
    ChildFrame(QWidget* client, int edge, bool caption)
        : QWidget(client->parentWidget()), client_(client), edge_(edge), caption_(caption)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        client->installEventFilter(this);
        QObject::connect(client, &QObject::destroyed, this, [this] { deleteLater(); });
        follow();
    }
    void setFrame(int edge, bool caption)
    {
        edge_ = edge;
        caption_ = caption;
        follow();
    }
    void follow()
    {
        const int top = edge_ + (caption_ ? Win32FrameMetrics::caption : 0);
        setGeometry(client_->geometry().adjusted(-edge_, -top, edge_, edge_));
        setVisible(client_->isVisibleTo(parentWidget()) && (edge_ > 0 || caption_));
        stackUnder(client_);
        update();
    }

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        switch (e->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::ZOrderChange:
        case QEvent::WindowTitleChange:
            follow();
            break;
        default:
            break;
        }
        return false;
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), QColor(0xD4, 0xD0, 0xC8));
        p.setPen(QColor(0x40, 0x40, 0x40));
        p.drawRect(rect().adjusted(0, 0, -1, -1));
        if (!caption_)
            return;
        const QRect bar(edge_, edge_, width() - 2 * edge_, Win32FrameMetrics::caption);
        p.fillRect(bar, QColor(0x0A, 0x24, 0x6A));
        p.setPen(Qt::white);
        p.drawText(bar.adjusted(3, 0, -3, 0), Qt::AlignVCenter | Qt::AlignLeft, client_->windowTitle());
    }

private:
    QWidget* client_;
    int edge_;
    bool caption_;
};

class QtNativeWindow final : public PiUiNativeWindow
{
public:
    QtNativeWindow(const char* className, UiWindowType kind, QtNativeWindow* parent, PiUiNativeWindowHandler* handler)
        : className_(className), kind_(kind), parent_(parent), handler_(handler)
    {
        // An MDI child lives in its frame's MDI client as a QMdiSubWindow; an MDI frame holds one.
        const bool mdiChild = parent != nullptr && parent->mdiArea_ != nullptr &&
                              std::strcmp(className, "ZamtaMdiSubWindowClass") == 0;
        widget_ = new QtWindowWidget(this, parent != nullptr && !mdiChild ? parent->widget_ : nullptr);
        UiQtSetWindowClassName(widget_, className);
        if (mdiChild) {
            sub_ = parent->mdiArea_->addSubWindow(widget_);
            sub_->setAttribute(Qt::WA_DeleteOnClose, false);
            sub_->installEventFilter(widget_);
        }
        if (std::strcmp(className, "ZamtaTopLevelMdiWindowClass") == 0) {
            mdiArea_ = new QMdiArea(widget_);
            fitMdiClient();
            mdiArea_->show();
        }
    }
    QMdiArea* mdiArea() const { return mdiArea_; }
    // A child window drawn by the toolkit lies under every native sibling (the OpenGL viewport's
    // window, which its container embeds) whatever the stacking order; a native one stacks among
    // them.
    void becomeNativeOverNativeSiblings()
    {
        QWidget* parent = widget_->parentWidget();
        if (sub_ != nullptr || parent == nullptr || widget_->testAttribute(Qt::WA_NativeWindow))
            return;
        bool overNative = false;
        for (QObject* child : parent->children()) {
            auto* sibling = qobject_cast<QWidget*>(child);
            if (sibling != nullptr && sibling != widget_ &&
                (sibling->testAttribute(Qt::WA_NativeWindow) || sibling->inherits("QWindowContainer")))
                overNative = true;
        }
        if (!overNative)
            return;
        // The siblings become native too; a container's own window would then cover the window it
        // embeds, so it goes to the bottom.
        widget_->setAttribute(Qt::WA_NativeWindow);
        for (QObject* child : parent->children())
            if (child->inherits("QWindowContainer")) {
                static_cast<QWidget*>(child)->winId();
                if (QWindow* own = static_cast<QWidget*>(child)->windowHandle())
                    own->lower();
            }
    }
    // A top-level window's menu bar takes the row above the client area, inside the widget: the
    // client area starts this far down.
    int row() const { return bar_ != nullptr && widget_->isWindow() ? Win32FrameMetrics::menuBar : 0; }
    // The window's own scroll bars take a column at the right and a row at the bottom of the widget.
    int barRight() const { return scrollShown_[1] ? Win32FrameMetrics::scrollBar : 0; }
    int barBottom() const { return scrollShown_[0] ? Win32FrameMetrics::scrollBar : 0; }
    // The parent's row, for a child widget placed in the parent's client coordinates.
    int parentRow() const { return parent_ != nullptr && sub_ == nullptr ? parent_->row() : 0; }
    // A point in the widget as client coordinates.
    s64 clientPoint(const QPointF& p) const
    {
        return Win32PointLParam(static_cast<int>(p.x()), static_cast<int>(p.y()) - row());
    }
    // The MDI client follows the frame's client area unless it is placed.
    void fitMdiClient()
    {
        if (bar_ != nullptr)
            bar_->setGeometry(0, 0, widget_->width(), row());
        const int w = widget_->width();
        const int h = widget_->height();
        if (scrollBars_[1] != nullptr)
            scrollBars_[1]->setGeometry(w - barRight(), row(), barRight(), h - row() - barBottom());
        if (scrollBars_[0] != nullptr)
            scrollBars_[0]->setGeometry(0, h - barBottom(), w - barRight(), barBottom());
        if (mdiArea_ != nullptr && !mdiPlaced_)
            mdiArea_->setGeometry(widget_->rect().adjusted(0, row(), -barRight(), -barBottom()));
    }
    // Shows or hides a scroll bar; the client area stays where it is.
    void showScrollBar(bool vertical, bool show)
    {
        if (scrollShown_[vertical] == show)
            return;
        const UiNativeRect client = nativeRect();
        scrollShown_[vertical] = show;
        if (show && scrollBars_[vertical] == nullptr)
            makeScrollBar(vertical);
        if (scrollBars_[vertical] != nullptr)
            scrollBars_[vertical]->setVisible(show);
        setGeometry(client.left, client.top, client.right - client.left, client.bottom - client.top);
        fitMdiClient();
    }
    void makeScrollBar(bool vertical)
    {
        auto* bar = new QScrollBar(vertical ? Qt::Vertical : Qt::Horizontal, widget_);
        bar->setSingleStep(1);
        // The user's scrolling becomes the scroll message; the window sets the bar's new place.
        QObject::connect(bar, &QAbstractSlider::actionTriggered, bar, [this, bar, vertical](int action) {
            u32 code;
            switch (action) {
            case QAbstractSlider::SliderSingleStepSub: code = Win32SbLineUp; break;
            case QAbstractSlider::SliderSingleStepAdd: code = Win32SbLineDown; break;
            case QAbstractSlider::SliderPageStepSub: code = Win32SbPageUp; break;
            case QAbstractSlider::SliderPageStepAdd: code = Win32SbPageDown; break;
            case QAbstractSlider::SliderToMinimum: code = Win32SbTop; break;
            case QAbstractSlider::SliderToMaximum: code = Win32SbBottom; break;
            case QAbstractSlider::SliderMove: code = Win32SbThumbTrack; break;
            default: return;
            }
            const u64 wParam = (static_cast<u64>(static_cast<u16>(bar->sliderPosition())) << 16) | code;
            if (handler_ != nullptr)
                handler_->onNativeMessage(this, vertical ? Win32Msg::VScroll : Win32Msg::HScroll, wParam, 0);
        });
        scrollBars_[vertical] = bar;
    }
    QScrollBar* scrollBar(bool vertical) const { return scrollBars_[vertical]; }
    // What sits in the parent: the sub-window frame of an MDI child, else the widget.
    QWidget* placed() const { return sub_ != nullptr ? static_cast<QWidget*>(sub_) : widget_; }
    // The sub-window's frame and caption around the client widget: its own contents margins (the
    // frame it draws) and its layout's.
    QMargins subMargins() const
    {
        if (sub_ == nullptr)
            return QMargins();
        const QMargins own = sub_->contentsMargins();
        return sub_->layout() != nullptr ? own + sub_->layout()->contentsMargins() : own;
    }
    QWidget* widget() const { return widget_; }
    PiUiNativeWindowHandler* handler() override { return handler_; }
    std::map<int, u32>& timers() { return timers_; }

    void deleteMe() override
    {
        if (gCapture == this) {
            widget_->releaseMouse();
            gCapture = nullptr;
        }
        handler_ = nullptr;
        // The menu shown here stops telling this window at once.
        delete bar_;
        LiveWindows().erase(widget_);
        widget_->forget();
        widget_->hide();
        if (sub_ != nullptr) {
            sub_->removeEventFilter(widget_);
            sub_->hide();
            if (parent_ != nullptr && parent_->mdiArea_ != nullptr)
                parent_->mdiArea_->removeSubWindow(widget_);
            sub_->deleteLater();
        }
        widget_->deleteLater();
        delete this;
    }
    const char* className() override { return className_; }
    UiWindowType kind() override { return kind_; }
    PiUiNativeWindow* parent() override { return parent_; }
    void setGeometry(int x, int y, int width, int height) override
    {
        // Like SetWindowPos: the window layer may adjust the placement before it is applied.
        const UiNativeWindowPos pos = Win32AskWindowPosChanging(this, nativeRect(), x, y, width, height);
        x = pos.x;
        y = pos.y;
        width = pos.width;
        height = pos.height;
        if (sub_ != nullptr) {
            const QMargins m = subMargins();
            sub_->setGeometry(x - m.left(), y - m.top(), width + m.left() + m.right(), height + m.top() + m.bottom());
            return;
        }
        widget_->setGeometry(x, y - row() + parentRow(), width + barRight(), height + row() + barBottom());
    }
    UiNativeRect nativeRect() override
    {
        QRect g = widget_->geometry();
        if (sub_ != nullptr)
            g = sub_->geometry().marginsRemoved(subMargins());
        g.adjust(0, row() - parentRow(), -barRight(), -parentRow() - barBottom());
        return {g.left(), g.top(), g.left() + g.width(), g.top() + g.height()};
    }
    // A minimise or maximise the window manager made is asked afterwards as the system command
    // (0 when the change is neither); meanwhile the window answers for its earlier state.
    u32 beginOutsideStateChange(Qt::WindowStates old)
    {
        const Qt::WindowStates now = placed()->windowState();
        u32 command = 0;
        if ((now & Qt::WindowMinimized) && !(old & Qt::WindowMinimized))
            command = Win32ScMinimize;
        else if ((now & Qt::WindowMaximized) && !(old & Qt::WindowMaximized))
            command = Win32ScMaximize;
        asking_ = command != 0;
        askedFrom_ = old;
        stateTaken_ = false;
        return command;
    }
    // Whether the window took the new state; a window that did not goes back to the earlier one.
    void endOutsideStateChange()
    {
        if (!asking_)
            return;
        asking_ = false;
        if (!stateTaken_)
            placed()->setWindowState(askedFrom_);
    }
    void setMinimized(bool minimized, int iconX, int iconY) override
    {
        if (minimized)
            stateTaken_ = true;
        QWidget* w = placed();
        if (!minimized) {
            w->showNormal();
            return;
        }
        w->showMinimized();
        if (sub_ != nullptr && iconX != -1)
            sub_->move(iconX, iconY - sub_->height());
    }
    bool isMinimized() override
    {
        return asking_ ? (askedFrom_ & Qt::WindowMinimized) != 0 : placed()->isMinimized();
    }
    void setSizeLimits(int minWidth, int minHeight, int maxWidth, int maxHeight) override
    {
        widget_->setMinimumSize(minWidth, minHeight);
        widget_->setMaximumSize(maxWidth > 0 ? maxWidth : QWIDGETSIZE_MAX, maxHeight > 0 ? maxHeight : QWIDGETSIZE_MAX);
    }
    void setMdiClientRect(const UiNativeRect* rect) override
    {
        if (mdiArea_ == nullptr)
            return;
        mdiPlaced_ = rect != nullptr;
        if (rect != nullptr)
            mdiArea_->setGeometry(rect->left, rect->top + row(), rect->right - rect->left, rect->bottom - rect->top);
        else
            fitMdiClient();
    }
    bool mdiClientSize(int* width, int* height) override
    {
        if (mdiArea_ == nullptr)
            return false;
        *width = mdiArea_->viewport()->width();
        *height = mdiArea_->viewport()->height();
        return true;
    }
    UiNativeRect clientRect() override
    {
        return {0, 0, widget_->width() - barRight(), widget_->height() - row() - barBottom()};
    }
    bool clientToScreen(int* x, int* y) override
    {
        const QPoint p = widget_->mapToGlobal(QPoint(*x, *y + row()));
        *x = p.x();
        *y = p.y();
        return true;
    }
    bool screenToClient(int* x, int* y) override
    {
        const QPoint p = widget_->mapFromGlobal(QPoint(*x, *y));
        *x = p.x();
        *y = p.y() - row();
        return true;
    }
    void setVisible(bool visible) override
    {
        if (sub_ != nullptr)
            widget_->setVisible(visible);
        if (visible)
            becomeNativeOverNativeSiblings();
        placed()->setVisible(visible);
    }
    void raise() override
    {
        becomeNativeOverNativeSiblings();
        placed()->raise();
    }
    void lower() override { placed()->lower(); }
    void placeBelow(PiUiNativeWindow* sibling) override
    {
        QWidget* own = placed();
        own->stackUnder(static_cast<QtNativeWindow*>(sibling)->placed());
        // The toolkit restacks only its own drawing: the native windows above this one in the new
        // order are raised again, lowest first, so the window system's order follows.
        QWidget* parent = own->parentWidget();
        if (parent == nullptr || own->internalWinId() == 0)
            return;
        const QObjectList& children = parent->children();
        for (qsizetype i = children.indexOf(own) + 1; i < children.size(); ++i) {
            auto* above = qobject_cast<QWidget*>(children.at(i));
            if (above != nullptr && !above->isWindow() && above->internalWinId() != 0 && above->windowHandle() != nullptr)
                above->windowHandle()->raise();
        }
    }
    void siblingsTopDown(std::vector<PiUiNativeWindow*>* out) override
    {
        out->clear();
        if (sub_ != nullptr && parent_ != nullptr && parent_->mdiArea_ != nullptr) {
            const QList<QMdiSubWindow*> subs = parent_->mdiArea_->subWindowList(QMdiArea::StackingOrder);
            for (auto it = subs.rbegin(); it != subs.rend(); ++it) {
                auto found = LiveWindows().find((*it)->widget());
                if (found != LiveWindows().end())
                    out->push_back(found->second);
            }
            return;
        }
        QWidget* parent = widget_->parentWidget();
        if (parent == nullptr) {
            out->push_back(this);
            return;
        }
        // A parent's children are listed bottom first.
        const QObjectList& children = parent->children();
        for (auto it = children.rbegin(); it != children.rend(); ++it) {
            auto found = LiveWindows().find(qobject_cast<QWidget*>(*it));
            if (found != LiveWindows().end())
                out->push_back(found->second);
        }
    }
    bool frameExtents(UiNativeRect* insets) override
    {
        if (!widget_->isWindow() || !widget_->isVisible())
            return false;
        const QRect inner = widget_->geometry();
        const QRect outer = widget_->frameGeometry();
        if (inner == outer)
            return false;
        *insets = {inner.left() - outer.left(), inner.top() - outer.top() + row(),
                   outer.right() - inner.right() + barRight(), outer.bottom() - inner.bottom() + barBottom()};
        return true;
    }
    void setStyle(u32 style, u32 exStyle, bool topmost) override
    {
        widget_->setEnabled((style & 0x08000000u) == 0);
        showScrollBar(true, (style & 0x00200000u) != 0);
        showScrollBar(false, (style & 0x00100000u) != 0);
        if (sub_ != nullptr) {
            frameSubWindow(style);
            return;
        }
        if (!widget_->isWindow()) {
            frameChild(style);
            return;
        }
        // Window flags from the style: the caption and its buttons, a frame or none, on top.
        Qt::WindowFlags flags = Qt::Window | Qt::CustomizeWindowHint;
        const bool caption = (style & 0x00C00000u) == 0x00C00000u;
        if (caption)
            flags |= Qt::WindowTitleHint;
        if (style & 0x00080000u)
            flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
        if (style & 0x00020000u)
            flags |= Qt::WindowMinimizeButtonHint;
        if (style & 0x00010000u)
            flags |= Qt::WindowMaximizeButtonHint;
        if (!caption && (style & (0x00800000u | 0x00040000u)) == 0)
            flags |= Qt::FramelessWindowHint;
        if (exStyle & 0x80u)
            flags |= Qt::Tool;
        if (topmost)
            flags |= Qt::WindowStaysOnTopHint;
        if (flags == widget_->windowFlags())
            return;
        // A window already made keeps its type: its new flags go to the window system as they
        // are, as a style change on Windows, without hiding it (changing a widget's flags hides the window,
        // which gives up the input focus; without a window manager no one gives it back, and the
        // program stays inactive). A new type needs a new window: it is shown again as it was.
        QWindow* handle = widget_->windowHandle();
        if (handle != nullptr && widget_->testAttribute(Qt::WA_WState_Created) &&
            (flags & Qt::WindowType_Mask) == (widget_->windowFlags() & Qt::WindowType_Mask)) {
            widget_->overrideWindowFlags(flags);
            handle->setFlags(flags);
            return;
        }
        const bool shown = widget_->isVisible();
        widget_->setWindowFlags(flags);
        if (shown)
            widget_->show();
    }
    void setRegion(const UiNativeRect& r, int ellipseWidth, int ellipseHeight, bool add) override
    {
        QPainterPath path;
        path.addRoundedRect(QRectF(r.left, r.top, r.right - r.left, r.bottom - r.top), ellipseWidth / 2.0,
                            ellipseHeight / 2.0);
        QRegion region(path.toFillPolygon().toPolygon());
        if (add && !widget_->mask().isEmpty())
            region = widget_->mask().united(region);
        widget_->setMask(region);
    }
    void bringToForeground() override
    {
        widget_->activateWindow();
        widget_->window()->raise();
    }
    bool monitorName(std::string* name) override
    {
        // The screen holding most of the window; the primary one for a window not yet placed.
        QScreen* screen = widget_->screen();
        if (screen == nullptr)
            screen = QGuiApplication::primaryScreen();
        if (screen == nullptr)
            return false;
        *name = screen->name().toStdString();
        return true;
    }
    // An MDI child's sub-window draws its caption and buttons as the style asks; without a caption
    // it has no frame at all. The client area stays where it was.
    void frameSubWindow(u32 style)
    {
        Qt::WindowFlags flags = Qt::SubWindow;
        if ((style & Ws::Caption) == Ws::Caption) {
            flags |= Qt::WindowTitleHint;
            if (style & Ws::SysMenu)
                flags |= Qt::WindowSystemMenuHint;
            if (style & Ws::MinimizeBox)
                flags |= Qt::WindowMinimizeButtonHint;
            if (style & Ws::MaximizeBox)
                flags |= Qt::WindowMaximizeButtonHint;
        } else {
            flags |= Qt::FramelessWindowHint;
        }
        if (flags == sub_->windowFlags())
            return;
        const UiNativeRect client = nativeRect();
        const bool shown = sub_->isVisible();
        sub_->setWindowFlags(flags);
        if (shown)
            sub_->show();
        const QMargins m = subMargins();
        sub_->setGeometry(client.left - m.left(), client.top - m.top(), client.right - client.left + m.left() + m.right(),
                          client.bottom - client.top + m.top() + m.bottom());
    }
    // A child window's frame and caption, drawn behind it.
    void frameChild(u32 style)
    {
        const UiNativeRect insets = Win32FrameInsets(style & ~(Ws::VScroll | Ws::HScroll), false);
        const bool caption = (style & Ws::Caption) == Ws::Caption;
        if (frame_ != nullptr)
            frame_->setFrame(insets.left, caption);
        else if (insets.left > 0 || caption)
            frame_ = new ChildFrame(widget_, insets.left, caption);
    }
    void setTitle(const WChar* title) override
    {
        widget_->setWindowTitle(title != nullptr ? QString::fromUtf16(title) : QString());
    }
    void setCapture() override
    {
        QtNativeWindow* previous = gCapture;
        gCapture = this;
        widget_->grabMouse();
        if (previous != nullptr && previous != this && previous->handler_ != nullptr)
            previous->handler_->onNativeMessage(previous, Win32Msg::CaptureChanged, 0, 0);
    }
    void releaseCapture() override
    {
        if (gCapture != this)
            return;
        widget_->releaseMouse();
        gCapture = nullptr;
        if (handler_ != nullptr)
            handler_->onNativeMessage(this, Win32Msg::CaptureChanged, 0, 0);
    }
    bool hasCapture() override { return gCapture == this; }
    void setFocus() override { widget_->setFocus(Qt::OtherFocusReason); }
    bool hasFocus() override { return widget_->hasFocus(); }
    // The bars themselves are not drawn yet; the contents move.
    // Windows' range 0 .. maximum with a page of page units: the thumb moves over 0 .. maximum -
    // page + 1.
    void setScrollBar(bool vertical, int maximum, int page, int position) override
    {
        if (scrollBars_[vertical] == nullptr)
            makeScrollBar(vertical);
        QScrollBar* bar = scrollBars_[vertical];
        const QSignalBlocker quiet(bar);
        bar->setRange(0, std::max(0, maximum - std::max(page, 1) + 1));
        bar->setPageStep(std::max(page, 1));
        bar->setValue(position);
    }
    void scrollContents(int dx, int dy) override
    {
        widget_->scroll(dx, dy, widget_->rect().adjusted(0, row(), -barRight(), -barBottom()));
    }
    void startTimer(u32 id, u32 milliseconds) override
    {
        killTimer(id);
        timers_[widget_->startTimer(static_cast<int>(milliseconds))] = id;
    }
    void killTimer(u32 id) override
    {
        for (auto it = timers_.begin(); it != timers_.end(); ++it) {
            if (it->second == id) {
                widget_->killTimer(it->first);
                timers_.erase(it);
                return;
            }
        }
    }
    void setIcons(void* big, void* small) override
    {
        QIcon icon = UiQtIconFromHandle(big);
        if (small != nullptr)
            icon.addPixmap(QPixmap::fromImage(UiQtIconImage(small)));
        widget_->setWindowIcon(icon);
    }
    void setMenu(PiUiNativeMenu* menu) override
    {
        // The client area stays where it is; the menu row is added above it or taken away.
        const UiNativeRect client = nativeRect();
        delete bar_;
        bar_ = nullptr;
        if (menu != nullptr) {
            bar_ = new QMenuBar(widget_);
            static_cast<QtNativeMenu*>(menu)->show(bar_, this);
            bar_->show();
        }
        setGeometry(client.left, client.top, client.right - client.left, client.bottom - client.top);
        fitMdiClient();
    }
    QMenuBar* menuBar() const { return bar_; }
    s64 defaultProc(u32 message, u64 wParam, s64 lParam) override
    {
        if (message == Win32Msg::WindowPosChanging) {
            Win32DefaultWindowPosChanging(this, reinterpret_cast<UiNativeWindowPos*>(lParam));
        } else if (message == Win32Msg::SysCommand) {
            switch (static_cast<u32>(wParam) & 0xFFF0) {
            case Win32ScClose:
                return handler_ != nullptr ? handler_->onNativeMessage(this, Win32Msg::Close, 0, 0) : 0;
            case Win32ScMinimize:
                setMinimized(true, -1, -1);
                break;
            case Win32ScMaximize:
                stateTaken_ = true;
                placed()->showMaximized();
                break;
            case Win32ScRestore:
                placed()->showNormal();
                break;
            default:
                break;
            }
        }
        return 0;
    }
    void updateNow() override { widget_->repaint(); }

private:
    ~QtNativeWindow() = default;

    const char* className_;
    UiWindowType kind_;
    QtNativeWindow* parent_;
    bool asking_ = false;
    bool stateTaken_ = false;
    Qt::WindowStates askedFrom_;
    PiUiNativeWindowHandler* handler_;
    QtWindowWidget* widget_;
    QPointer<ChildFrame> frame_;
    QMdiArea* mdiArea_ = nullptr;
    bool mdiPlaced_ = false;
    QMdiSubWindow* sub_ = nullptr;
    QPointer<QMenuBar> bar_;
    QScrollBar* scrollBars_[2] = {};  // horizontal, vertical
    bool scrollShown_[2] = {};
    std::map<int, u32> timers_;
};

QtNativeMenu::QtNativeMenu() : menu_(new QMenu)
{
    QObject::connect(menu_, &QMenu::aboutToShow, menu_, [this] { tell(Win32Msg::EnterMenuLoop, 0); });
    QObject::connect(menu_, &QMenu::aboutToHide, menu_, [this] { tell(Win32Msg::ExitMenuLoop, 0); });
}

void QtNativeMenu::show(QMenuBar* bar, QtNativeWindow* window)
{
    bars_.push_back(bar);
    windows_.push_back(window);
    refresh();
}

void QtNativeMenu::deleteMe()
{
    for (QAction* a : menu_->actions())
        a->setMenu(nullptr);
    menu_->deleteLater();
    delete this;
}

void QtNativeMenu::adopt(PiUiNativeMenu* subMenu)
{
    if (subMenu != nullptr)
        static_cast<QtNativeMenu*>(subMenu)->parent_ = this;
}

void QtNativeMenu::insertItem(int position, const UiNativeMenuItem& item)
{
    auto* action = new QAction(QString::fromUtf16(item.text), menu_);
    action->setData(static_cast<uint>(item.commandId));
    action->setSeparator(item.separator);
    action->setCheckable(item.checked || item.radio);
    action->setChecked(item.checked);
    action->setEnabled(!item.grayed);
    if (item.subMenu != nullptr)
        action->setMenu(static_cast<QtNativeMenu*>(item.subMenu)->menu());
    adopt(item.subMenu);
    // A chosen item is a menu command: its id in the low word, 0 in the high word.
    QObject::connect(action, &QAction::triggered, action,
                     [this, action] { tell(Win32Msg::Command, action->data().toUInt() & 0xFFFF); });
    const QList<QAction*> actions = menu_->actions();
    menu_->insertAction(position >= 0 && position < actions.size() ? actions[position] : nullptr, action);
    refresh();
}

void QtNativeMenu::modifyItem(int position, const WChar* text, u32 commandId, PiUiNativeMenu* subMenu)
{
    QAction* a = actionAt(position);
    if (a == nullptr)
        return;
    a->setText(QString::fromUtf16(text));
    a->setData(static_cast<uint>(commandId));
    a->setMenu(subMenu != nullptr ? static_cast<QtNativeMenu*>(subMenu)->menu() : nullptr);
    adopt(subMenu);
    refresh();
}

void QtNativeMenu::setItemState(int position, bool checked, bool grayed)
{
    if (QAction* a = actionAt(position)) {
        if (checked)
            a->setCheckable(true);
        a->setChecked(checked);
        a->setEnabled(!grayed);
    }
}

void QtNativeMenu::removeItem(int position)
{
    if (QAction* a = actionAt(position)) {
        menu_->removeAction(a);
        a->setMenu(nullptr);
        delete a;
        refresh();
    }
}

QAction* QtNativeMenu::actionAt(int position)
{
    const QList<QAction*> actions = menu_->actions();
    return position >= 0 && position < actions.size() ? actions[position] : nullptr;
}

void QtNativeMenu::refresh()
{
    for (auto it = bars_.begin(); it != bars_.end();) {
        if (it->isNull()) {
            windows_.erase(windows_.begin() + (it - bars_.begin()));
            it = bars_.erase(it);
            continue;
        }
        (*it)->clear();
        (*it)->addActions(menu_->actions());
        ++it;
    }
}

void QtNativeMenu::tell(u32 message, u64 wParam)
{
    QtNativeMenu* root = this;
    while (root->parent_ != nullptr)
        root = root->parent_;
    for (size_t i = 0; i < root->bars_.size(); ++i) {
        QtNativeWindow* window = root->windows_[i];
        // The bar lives as long as its window shows this menu.
        if (!root->bars_[i].isNull() && window->handler() != nullptr)
            window->handler()->onNativeMessage(window, message, wParam, 0);
    }
}

s64 QtWindowWidget::send(u32 message, u64 wParam, s64 lParam)
{
    if (owner_ == nullptr || owner_->handler() == nullptr)
        return 0;
    return owner_->handler()->onNativeMessage(owner_, message, wParam, lParam);
}

void QtWindowWidget::keyPressEvent(QKeyEvent* e)
{
    const KeyEventScope modifiers(*e);
    const UiNativeKeyMessage m = UiQtKeyMessage(*e);
    QtNativeWindow* owner = owner_;
    // A key without a virtual key (text from an input method or a synthesised event) gives only
    // its characters.
    if (m.message != 0 && m.wParam != 0)
        send(m.message, m.wParam, m.lParam);
    if (owner_ != owner)
        return;
    // One WM_CHAR per UTF-16 unit; Control with a letter gives 1 to 26.
    const int key = e->key();
    if ((e->modifiers() & Qt::ControlModifier) && key >= Qt::Key_A && key <= Qt::Key_Z) {
        sendChar(static_cast<u64>(key - Qt::Key_A + 1), m.lParam);
        return;
    }
    const QString text = e->text();
    for (qsizetype i = 0; i < text.size() && owner_ == owner; ++i)
        sendChar(text.at(i).unicode(), m.lParam);
}

void QtWindowWidget::sendChar(u64 character, s64 lParam)
{
    // Characters are offered to the pre-translation one by one, as the key was.
    if (owner_ != nullptr && Win32PreTranslateMessage(owner_, Win32Msg::Char, character, lParam))
        return;
    send(Win32Msg::Char, character, lParam);
}

void QtWindowWidget::keyReleaseEvent(QKeyEvent* e)
{
    const KeyEventScope modifiers(*e);
    const UiNativeKeyMessage m = UiQtKeyMessage(*e);
    if (m.message != 0 && m.wParam != 0)
        send(m.message, m.wParam, m.lParam);
}

void QtWindowWidget::button(QMouseEvent* e, int what)
{
    const bool left = e->button() == Qt::LeftButton;
    if (!left && e->button() != Qt::RightButton)
        return;  // the middle and extra buttons are dropped
    static const u32 kLeft[] = {Win32Msg::LButtonDown, Win32Msg::LButtonUp, Win32Msg::LButtonDblClk};
    static const u32 kRight[] = {Win32Msg::RButtonDown, Win32Msg::RButtonUp, Win32Msg::RButtonDblClk};
    const u32 message = left ? kLeft[what] : kRight[what];
    // A press on a child window is told to its parent first, at the point in the parent's client.
    if (what == 0 && owner_ != nullptr) {
        auto* parent = static_cast<QtNativeWindow*>(owner_->parent());
        if (parent != nullptr && parent->handler() != nullptr) {
            const QPointF at = parent->widget()->mapFromGlobal(e->globalPosition());
            parent->handler()->onNativeMessage(parent, Win32Msg::ParentNotify, message, parent->clientPoint(at));
            if (owner_ == nullptr)
                return;
        }
    }
    send(message, MkFlags(e->buttons(), e->modifiers()), clientPoint(e->position()));
}

void QtWindowWidget::mouseMoveEvent(QMouseEvent* e)
{
    send(Win32Msg::MouseMove, MkFlags(e->buttons(), e->modifiers()), clientPoint(e->position()));
}

void QtWindowWidget::wheelEvent(QWheelEvent* e)
{
    // Like Windows: the delta in the high word of wParam, the point in screen coordinates.
    send(Win32Msg::MouseWheel, Win32WheelWParam(e->angleDelta().y(), MkFlags(e->buttons(), e->modifiers())),
         PointOf(e->globalPosition()));
}

void QtWindowWidget::loseCapture()
{
    if (owner_ == nullptr || gCapture != owner_)
        return;
    releaseMouse();
    gCapture = nullptr;
    send(Win32Msg::CaptureChanged, 0, 0);
}

// Files dropped as a text/uri-list: their local paths, one WM_DROPFILES for the drop.
// The client size below the menu row and beside the scroll bars.
void QtWindowWidget::resizeEvent(QResizeEvent* e)
{
    fitMdiClient();
    const UiNativeRect client = owner_ != nullptr ? owner_->clientRect() : UiNativeRect{};
    const u32 w = static_cast<u16>(owner_ != nullptr ? client.right : e->size().width());
    const u32 h = static_cast<u16>(owner_ != nullptr ? client.bottom : e->size().height());
    send(Win32Msg::Size, 0, static_cast<s64>((h << 16) | w));
}

s64 QtWindowWidget::clientPoint(const QPointF& p) const
{
    return owner_ != nullptr ? owner_->clientPoint(p) : PointOf(p);
}

void QtWindowWidget::sendMove()
{
    if (owner_ == nullptr)
        return;
    const UiNativeRect r = owner_->nativeRect();
    send(Win32Msg::Move, 0, Win32PointLParam(r.left, r.top));
}

void QtWindowWidget::fitMdiClient()
{
    if (owner_ != nullptr)
        owner_->fitMdiClient();
}

void QtWindowWidget::dropEvent(QDropEvent* e)
{
    std::vector<std::string> paths;
    for (const QUrl& url : e->mimeData()->urls()) {
        if (url.isLocalFile())
            paths.push_back(url.toLocalFile().toStdString());
    }
    if (paths.empty())
        return;
    e->acceptProposedAction();
    std::vector<const char*> names;
    for (const std::string& p : paths)
        names.push_back(p.c_str());
    UiNativeDropFiles drop;
    drop.paths = names.data();
    drop.count = static_cast<int>(names.size());
    send(Win32Msg::DropFiles, reinterpret_cast<u64>(&drop), 0);
}

void QtWindowWidget::paintEvent(QPaintEvent*) { send(Win32Msg::Paint, 0, 0); }
void QtWindowWidget::focusInEvent(QFocusEvent*) { send(Win32Msg::SetFocus, 0, 0); }
void QtWindowWidget::focusOutEvent(QFocusEvent*) { send(Win32Msg::KillFocus, 0, 0); }

void QtWindowWidget::closeEvent(QCloseEvent* e)
{
    // The window layer decides what a close request does. The window manager's close button is
    // the system menu's Close command; the program's own close is the close message.
    e->ignore();
    if (e->spontaneous())
        send(Win32Msg::SysCommand, Win32ScClose, 0);
    else
        send(Win32Msg::Close, 0, 0);
}

void QtWindowWidget::askOutsideStateChange(Qt::WindowStates old)
{
    const u32 command = owner_->beginOutsideStateChange(old);
    if (command == 0)
        return;
    send(Win32Msg::SysCommand, command, 0);
    if (owner_ != nullptr)
        owner_->endOutsideStateChange();
}

void QtWindowWidget::enterEvent(QEnterEvent*)
{
    // The pointer came over the client area: the window is asked for its cursor.
    send(Win32Msg::SetCursor, reinterpret_cast<u64>(owner_),
         static_cast<s64>(Win32HtClient | (Win32Msg::MouseMove << 16)));
}

void QtWindowWidget::timerEvent(QTimerEvent* e)
{
    if (owner_ == nullptr)
        return;
    auto it = owner_->timers().find(e->timerId());
    if (it != owner_->timers().end())
        send(Win32Msg::Timer, it->second, 0);
}


class QtDesktop final : public PiUiNativeDesktop
{
public:
    PiUiNativeWindow* newNativeWindow(const char* className, UiWindowType kind, PiUiNativeWindow* parent,
                                      PiUiNativeWindowHandler* handler) override
    {
        EnsureApplication();
        auto* window = new QtNativeWindow(className, kind, static_cast<QtNativeWindow*>(parent), handler);
        LiveWindows()[window->widget()] = window;
        return window;
    }
    PiUiNativeMenu* newNativeMenu() override
    {
        EnsureApplication();
        return new QtNativeMenu;
    }
    PiUiNativeButton* newNativeButton(PiUiNativeWindow* parent, u32 style, int id) override
    {
        return UiQtNewButton(parent, style, id);
    }
    PiUiNativeEdit* newNativeEdit(PiUiNativeWindow* parent, u32 style) override { return UiQtNewEdit(parent, style); }
    PiUiNativeSlider* newNativeSlider(PiUiNativeWindow* parent, u32 style) override
    {
        return UiQtNewSlider(parent, style);
    }
    PiUiNativeProgress* newNativeProgress(PiUiNativeWindow* parent, u32 style) override
    {
        return UiQtNewProgress(parent, style);
    }
    PiUiNativeStatus* newNativeStatus(PiUiNativeWindow* parent, u32 style) override
    {
        return UiQtNewStatus(parent, style);
    }
    PiUiNativeList* newNativeList(PiUiNativeWindow* parent, u32 style, bool combo) override
    {
        return UiQtNewList(parent, style, combo);
    }
    PiUiNativeTabs* newNativeTabs(PiUiNativeWindow* parent, u32 style) override { return UiQtNewTabs(parent, style); }
    PiUiNativeTree* newNativeTree(PiUiNativeWindow* parent, u32 style) override { return UiQtNewTree(parent, style); }
    PiUiNativeListView* newNativeListView(PiUiNativeWindow* parent, u32 style) override
    {
        return UiQtNewListView(parent, style);
    }
    PiUiNativeDragImage* newNativeDragImage(const UiNativeDragPicture& picture, int hotX, int hotY) override
    {
        return UiQtNewDragImage(picture, hotX, hotY);
    }
    void setDragCursor(UiNativeDragCursor cursor) override { UiQtSetDragCursor(cursor); }
    void* dragSinkAt(int x, int y) override { return UiQtDragSinkAt(x, y); }
    bool openFileDialog(const UiNativeFileDialog& dialog, PiUiFileDialogAnswer* answer) override
    {
        return UiQtOpenFileDialog(dialog, answer);
    }
    static void EnsureApplication()
    {
        if (QCoreApplication::instance() == nullptr) {
            FidSystemScope system;
            PlatformEnsureQtApplication();
        }
    }
    bool screenSize(int* width, int* height) override
    {
        QScreen* screen = QGuiApplication::primaryScreen();
        if (screen == nullptr)
            return false;
        *width = screen->geometry().width();
        *height = screen->geometry().height();
        return true;
    }
    PiUiNativeWindow* activeWindow() override { return windowOf(QApplication::activeWindow()); }
    PiUiNativeWindow* windowAt(int x, int y) override { return windowOf(QApplication::widgetAt(x, y)); }
    PiUiNativeWindow* captureWindow() override { return gCapture; }
    PiUiNativeWindow* focusWindow() override { return windowOf(QApplication::focusWidget()); }
    // The native window holding the widget (the widget itself or its nearest window ancestor).
    static PiUiNativeWindow* windowOf(QWidget* widget)
    {
        for (QWidget* w = widget; w != nullptr; w = w->parentWidget()) {
            auto it = LiveWindows().find(w);
            if (it != LiveWindows().end())
                return it->second;
        }
        return nullptr;
    }
    void setCursorPos(int x, int y) override { QCursor::setPos(x, y); }
    bool getCursorPos(int* x, int* y) override
    {
        const QPoint p = QCursor::pos();
        *x = p.x();
        *y = p.y();
        return true;
    }
    void showCursor(bool show) override
    {
        if (show && hidden_) {
            QApplication::restoreOverrideCursor();
            hidden_ = false;
        } else if (!show && !hidden_) {
            QApplication::setOverrideCursor(Qt::BlankCursor);
            hidden_ = true;
        }
    }
    // The pointer is kept inside the capturing window (the rectangle the window layer gives is
    // that window's).
    void clipCursor(const UiNativeRect* rect) override
    {
        UiQtPointer()->confine(rect != nullptr && gCapture != nullptr ? gCapture->widget() : nullptr);
    }
    bool keyHeld(u32 vk) override
    {
        // Only what the key needs is asked (the modifiers may take a round trip to the server).
        switch (vk) {
        case Win32VkLButton:
            return (QGuiApplication::mouseButtons() & Qt::LeftButton) != 0;
        case Win32VkRButton:
            return (QGuiApplication::mouseButtons() & Qt::RightButton) != 0;
        case Vk::Shift:
            return (CurrentModifiers() & Qt::ShiftModifier) != 0;
        case Vk::Control:
            return (CurrentModifiers() & Qt::ControlModifier) != 0;
        case Vk::Menu:
            return (CurrentModifiers() & Qt::AltModifier) != 0;
        default:
            return false;
        }
    }
    bool keyToggled(u32 vk) override { return vk == Vk::Capital && UiQtPointer()->capsLockOn(); }

private:
    bool hidden_ = false;
};

}  // namespace

PiUiNativeDesktop* UiQtNativeDesktop()
{
    static QtDesktop* desktop = new QtDesktop;
    return desktop;
}

bool UiQtPreTranslateKey(QObject* receiver, const QKeyEvent& event)
{
    auto* widget = qobject_cast<QWidget*>(receiver);
    if (widget == nullptr)
        return false;
    // Qt hands a key the focus widget ignored on to its parents: those were asked with it.
    QWidget* focus = QApplication::focusWidget();
    if (focus != nullptr && focus != widget && widget->isAncestorOf(focus))
        return false;
    if (UiQtControlPreTranslateKey(receiver, event))
        return true;
    const UiNativeKeyMessage m = UiQtKeyMessage(event);
    if (m.message == 0 || m.wParam == 0)
        return false;
    if (PiUiNativeWindow* window = QtDesktop::windowOf(widget))
        return Win32PreTranslateMessage(window, m.message, m.wParam, m.lParam);
    return false;
}

// A window of another desktop (a recording one) has no widget.
QWidget* UiQtNativeWidget(PiUiNativeWindow* window)
{
    auto* qt = dynamic_cast<QtNativeWindow*>(window);
    return qt != nullptr ? qt->widget() : nullptr;
}

int UiQtClientTop(PiUiNativeWindow* window)
{
    auto* qt = dynamic_cast<QtNativeWindow*>(window);
    return qt != nullptr ? qt->row() : 0;
}
