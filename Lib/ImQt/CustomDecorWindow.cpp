/*
 * Builds a frameless top-level window that draws its own title bar, borders and buttons, and holds
 * tabs, an optional side widget and content widgets. Mouse input on the title bar, the edge grips
 * and the tab bar is turned into moves, resizes and tab drags, and an optional owner is told of
 * them so that it can decide about snapping, tearing off and dropping. A snapped window and its
 * anchor point at each other through anchor_ and follower_, and the anchor pulls its follower
 * along whenever it moves or changes size. Tab operations that change the width measure the side
 * widget first and then move the window back, so that the side widget stays still on the screen.
 */
#include "ImQt/CustomDecorWindow.h"

#include "ImQt/CustomButton.h"
#include "ImQt/CustomTabBar.h"
#include "ImQt/ImResources.h"
#include "ImQt/QtUtils.h"
#include "LogApi/Log.h"
#include "ZamtaCore/Heap.h"
#include "ZamtaProcessApi/ZamtaRootPath.h"

#include <QApplication>
#include <QBoxLayout>
#include <QFile>
#include <QFontDatabase>
#include <QFrame>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QSizeGrip>
#include <QSplitter>
#include <QTextStream>

#include <algorithm>

static LogFacilityHandle sLog(u"CustomDecor");

namespace {

// The largest size Qt lets a widget have; setting it as the maximum lifts an earlier
// setFixedWidth.
constexpr int kMaxExtent = 16777215;

// The one copy of the text, shared by ImStyleSheet and ImForgetStyleSheet and built at the first
// call.
QString& KeptStyleSheet()
{
    static QString text;
    return text;
}

// Needs a running QApplication, because it adds application fonts and sets the application's icon.
// Later calls return at once, so each window can call it.
void RegisterFontsOnce()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    // Comes before the first use of a ":/im-ui" path below.
    ImRegisterResources();
    for (const char* font : {":/im-ui/fonts/MtBdLFRo.ttf", ":/im-ui/fonts/MtBdEp__.ttf", ":/im-ui/fonts/MtBdRo__.ttf",
                             ":/im-ui/fonts/MtMeEp__.ttf", ":/im-ui/fonts/MtMeLFRo.ttf", ":/im-ui/fonts/MtMeRo__.ttf"})
        QFontDatabase::addApplicationFont(QString::fromLatin1(font));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/im-ui/zamtaim_exe_16_trans.png")));
}

// Four images of a title button: normal, hovered, pressed, and the disabled look registered for
// the normal mode in the on state.
QIcon TitleIcon(const char* kind)
{
    const QString base = QStringLiteral(":/im-ui/title_%1_").arg(QString::fromLatin1(kind));
    QIcon icon;
    icon.addFile(base + "normal.png", QSize(), QIcon::Normal, QIcon::Off);
    icon.addFile(base + "over.png", QSize(), QIcon::Active, QIcon::Off);
    icon.addFile(base + "down.png", QSize(), QIcon::Selected, QIcon::Off);
    icon.addFile(base + "disabled.png", QSize(), QIcon::Normal, QIcon::On);
    return icon;
}

CustomButton* NewTitleButton(const char* kind, QWidget* parent)
{
    CustomButton* button = ZAMTA_NEW(CustomButton)(parent);
    // Keeps a click on a title button from taking the keyboard focus away from the chat.
    button->setFocusPolicy(Qt::NoFocus);
    const QIcon icon = TitleIcon(kind);
    button->setIcon(icon);
    // actualSize gives the image's own size, at most 30 by 30. A button without text reports its
    // icon size as its size hint, so the layout makes the button as big as its image.
    button->setIconSize(icon.actualSize(QSize(CustomButtonIconExtent, CustomButtonIconExtent)));
    return button;
}

// Made without a parent; it gets its owner when it is added to another layout or set on a widget.
QVBoxLayout* NewColumn()
{
    QVBoxLayout* layout = ZAMTA_NEW(QVBoxLayout)();
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return layout;
}

QHBoxLayout* NewRow()
{
    QHBoxLayout* layout = ZAMTA_NEW(QHBoxLayout)();
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return layout;
}

}  // namespace

// Reads the file at the first call and then answers from the kept text. An empty text counts as
// not loaded, so after a failed read the next call tries the file again. Each read is also applied
// to the whole application.
QString ImStyleSheet()
{
    QString& kept = KeptStyleSheet();
    if (kept.isEmpty()) {
        QFile file(wideToQString(ZamtaRootPath()) + QStringLiteral("/resources/im/imstylesheet.txt"));
        if (file.open(QIODevice::ReadOnly | QIODevice::Text))
            kept = QTextStream(&file).readAll();
        else
            ZLOG(sLog, 3, u"Failed to load stylesheet.  UI will be unstyled\n");
        qApp->setStyleSheet(kept);
    }
    return kept;
}

// Makes the next ImStyleSheet call read the file again. Windows already built keep the sheet their
// constructor gave them.
void ImForgetStyleSheet()
{
    KeptStyleSheet().clear();
}

// ---------------------------------------------------------------------------------------------
// Title bar

CustomDecorTitleBar::CustomDecorTitleBar(const QPixmap& active, const QPixmap& inactive, const QPixmap& logo,
                                         QWidget* parent)
    : QLabel(parent), active_(active), inactive_(inactive), logo_(logo),
      logoPos_(0, (active.height() - logo.height()) / 2)
{
    setObjectName(QStringLiteral("titleMiddle"));
    // The pixmap gives the label its size hint; the drawing itself is done by paintEvent, which
    // does not call the label's own.
    setPixmap(active_);
    setScaledContents(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

// The background is stretched over the bar, while the logo keeps its own size at the left edge.
// Its place was worked out from the active image: a bar 30 high and a logo 20 high put it at y =
// 5.
void CustomDecorTitleBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.drawPixmap(rect(), isActiveWindow() ? active_ : inactive_);
    painter.drawPixmap(logoPos_, logo_);
}

void CustomDecorTitleBar::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        // Global coordinates, because the window moves along with the pointer and a position
        // within the bar would hardly change during a drag.
        last_ = event->globalPosition().toPoint();
        emit titleClicked(event->position().toPoint(), this);
    } else {
        // Both coordinates below zero mean that no drag is on, so moves with another button held
        // are ignored.
        last_ = QPoint(-1, -1);
    }
}

void CustomDecorTitleBar::mouseMoveEvent(QMouseEvent* event)
{
    if (last_.x() < 0 && last_.y() < 0)
        return;
    const QPoint global = event->globalPosition().toPoint();
    emit userDragged(global.x() - last_.x(), global.y() - last_.y());
    last_ = global;
}

void CustomDecorTitleBar::mouseReleaseEvent(QMouseEvent*)
{
    last_.setX(-1);
}

void CustomDecorTitleBar::mouseDoubleClickEvent(QMouseEvent*)
{
    emit titleDoubleClick();
}

// ---------------------------------------------------------------------------------------------
// Edge grips

CustomEdgeGrip::CustomEdgeGrip(int edge, const QPixmap& slice, QWidget* parent)
    : QWidget(parent), edge_(edge), slice_(slice)
{
    setObjectName(QStringLiteral("CustomEdgeGrip"));
    // Each cursor shows the direction in which the edge can be pulled; opposite edges share one.
    switch (edge) {
    case CustomEdgeTopLeft:
    case CustomEdgeBottomRight:
        setCursor(Qt::SizeFDiagCursor);
        break;
    case CustomEdgeTop:
    case CustomEdgeBottom:
        setCursor(Qt::SizeVerCursor);
        break;
    case CustomEdgeTopRight:
    case CustomEdgeBottomLeft:
        setCursor(Qt::SizeBDiagCursor);
        break;
    case CustomEdgeRight:
    case CustomEdgeLeft:
        setCursor(Qt::SizeHorCursor);
        break;
    default:
        setCursor(Qt::SizeAllCursor);
        break;
    }
    // Side slices may stretch along their edge and keep their thickness, while corners are fixed
    // at the size of their image.
    setMinimumSize(slice.size());
    if (edge == CustomEdgeTop || edge == CustomEdgeBottom)
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    else if (edge == CustomEdgeLeft || edge == CustomEdgeRight)
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    else
        setFixedSize(slice.size());
    if (parent != nullptr)
        parent->window()->installEventFilter(this);
}

// Installed on the window that held the parent when the grip was made. A maximised or full-screen
// window has no edge to pull, so the grips go away with that state. Returning false lets the
// window handle the event as well.
bool CustomEdgeGrip::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::WindowStateChange && watched == window()) {
        const Qt::WindowStates state = window()->windowState();
        setVisible(!(state & (Qt::WindowMaximized | Qt::WindowFullScreen)));
    }
    return false;
}

// Ends a resize on release of a button before the normal handling, so the next press starts from a
// fresh point.
bool CustomEdgeGrip::event(QEvent* event)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        pressing_ = false;
        pressPoint_ = QPoint();
    }
    return QWidget::event(event);
}

void CustomEdgeGrip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // A side can be longer than its slice, so the slice is repeated; a corner has exactly its
    // image's size and needs it once.
    if (edge_ == CustomEdgeLeft || edge_ == CustomEdgeRight || edge_ == CustomEdgeTop || edge_ == CustomEdgeBottom)
        painter.drawTiledPixmap(rect(), slice_);
    else
        painter.drawPixmap(0, 0, slice_);
}

void CustomEdgeGrip::mousePressEvent(QMouseEvent* event)
{
    pressing_ = true;
    pressPoint_ = event->globalPosition().toPoint();
    // Every move is computed from this geometry and the press point, not from the last step, so
    // limits hit on the way do not add up to an offset between pointer and edge.
    startGeometry_ = window()->geometry();
}

void CustomEdgeGrip::mouseMoveEvent(QMouseEvent* event)
{
    if (!pressing_ || !(event->buttons() & Qt::LeftButton))
        return;
    const QPoint delta = event->globalPosition().toPoint() - pressPoint_;
    window()->setGeometry(resizedGeometry(edge_, startGeometry_, delta.x(), delta.y(), *window()));
}

// Works out the size first, limits it, and then places the rectangle so that the side opposite the
// pulled edge stays put. Pulling the left edge of a window at x 100 and width 300 by -20 gives
// width 320; the right side stays and x becomes 80.
QRect CustomEdgeGrip::resizedGeometry(int edge, const QRect& start, int dx, int dy, const QWidget& window)
{
    int w = start.width();
    int h = start.height();
    switch (edge) {
    case CustomEdgeTopLeft: w -= dx; h -= dy; break;
    case CustomEdgeTop: h -= dy; break;
    case CustomEdgeTopRight: w += dx; h -= dy; break;
    case CustomEdgeRight: w += dx; break;
    case CustomEdgeBottomRight: w += dx; h += dy; break;
    case CustomEdgeBottom: h += dy; break;
    case CustomEdgeBottomLeft: w -= dx; h += dy; break;
    case CustomEdgeLeft: w -= dx; break;
    default: break;
    }
    const QSize hint = window.minimumSizeHint();
    // The larger of the minimum size and the size hint is the lower limit; the maximum is applied
    // last and wins if the two conflict.
    w = std::min(std::max({w, window.minimumWidth(), hint.width()}), window.maximumWidth());
    h = std::min(std::max({h, window.minimumHeight(), hint.height()}), window.maximumHeight());
    // Placing comes after limiting. With a minimum width of 310, pulling that same left edge by
    // +50 gives 310, not 250, and x stops at 90; moving the corner by dx itself would push the
    // whole window to the right.
    QRect result(start.topLeft(), QSize(w, h));
    switch (edge) {
    case CustomEdgeTopLeft:
    case CustomEdgeTop:
        result.moveBottomRight(start.bottomRight());
        break;
    case CustomEdgeTopRight:
        result.moveBottomLeft(start.bottomLeft());
        break;
    case CustomEdgeBottomLeft:
    case CustomEdgeLeft:
        result.moveTopRight(start.topRight());
        break;
    default:
        break;
    }
    return result;
}

// ---------------------------------------------------------------------------------------------
// The window

CustomDecorWindow::CustomDecorWindow(PiImWindowManager* owner, QWidget* parent, Qt::WindowFlags flags)
    : QWidget(parent, flags), owner_(owner)
{
    // Runs before the style sheet is set and the images are loaded, as both may use what it
    // registers.
    RegisterFontsOnce();
    setObjectName(QStringLiteral("customDecorWindow"));
    setWindowTitle(QStringLiteral("ZamtaIM"));
    // Closing the window deletes it, so code holding a pointer must let go of it in
    // windowDestroyed.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowIcon(QIcon(QStringLiteral(":/im-ui/zamtaim_exe_16_trans.png")));
    setStyleSheet(ImStyleSheet());
    // Has to come before the grips are made: the flag makes this a window of its own even with a
    // parent, and each grip installs its event filter on parent->window().
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);

    QHBoxLayout* outer = NewRow();
    QVBoxLayout* middle = NewColumn();
    splitter_ = ZAMTA_NEW(QSplitter)(Qt::Horizontal);
    splitter_->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::MinimumExpanding);
    // The user can narrow the tabs or the side widget down to the minimum, but cannot drag either
    // of them away entirely.
    splitter_->setChildrenCollapsible(false);
    splitter_->setHandleWidth(4);
    tabBar_ = ZAMTA_NEW(CustomTabBar)();
    tabWidget_ = ZAMTA_NEW(CustomTabWidget)(tabBar_, this);
    tabWidget_->setTabPosition(QTabWidget::West);
    tabWidget_->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::MinimumExpanding);
    // Stays hidden until the first tab arrives, so a window with just a side widget shows no empty
    // tab area.
    tabWidget_->hide();
    connect(tabWidget_, &QTabWidget::currentChanged, this, &CustomDecorWindow::tabChanged);
    connect(tabBar_, &CustomTabBar::tabClicked, this, &CustomDecorWindow::tabSelected);
    connect(tabBar_, &CustomTabBar::tabDragged, this, &CustomDecorWindow::tabDragged);
    connect(tabBar_, &CustomTabBar::tabReleased, this, &CustomDecorWindow::tabReleased);
    connect(tabBar_, &CustomTabBar::tabHovered, this, &CustomDecorWindow::tabHovered);

    QHBoxLayout* titleRow = NewRow();
    titleBar_ = ZAMTA_NEW(CustomDecorTitleBar)(QPixmap(QStringLiteral(":/im-ui/titlebar_background.png")),
                                              QPixmap(QStringLiteral(":/im-ui/titlebar_background_disabled.png")),
                                              QPixmap(QStringLiteral(":/im-ui/ZamtaIM_TitleBar_Logo.png")), this);

    menuFrame_ = ZAMTA_NEW(QFrame)(this);
    menuFrame_->setObjectName(QStringLiteral("decorMenuBackground"));
    menuFrame_->setFrameStyle(QFrame::StyledPanel | QFrame::Plain);
    menuFrame_->setMinimumHeight(30);
    menuFrame_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);

    close_ = NewTitleButton("close", titleBar_);
    minimize_ = NewTitleButton("minimize", titleBar_);
    maximize_ = NewTitleButton("maximize", titleBar_);

    menuBar_ = ZAMTA_NEW(QMenuBar)(menuFrame_);
    menuBar_->setObjectName(QStringLiteral("decorMenuBar"));
    menuBar_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    balance_ = ZAMTA_NEW(QLabel)(menuFrame_);
    balance_->setObjectName(QStringLiteral("decorZamtabucksLabel"));
    balance_->setTextFormat(Qt::PlainText);
    balance_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);

    const QPixmap border(QStringLiteral(":/im-ui/border.png"));
    const int W = border.width();
    const int H = border.height();
    // The room both borders take together. The left slices are 2 pixels wide and the right ones W
    // - 28, which adds up to W - 26; an image 30 pixels wide gives 2 + 2 = 4. The height works the
    // same way.
    frame_ = QSize(W - 26, H - 26);
    // Slices of the border image, corners inclusive.
    auto slice = [&](int left, int top, int right, int bottom) {
        return border.copy(QRect(QPoint(left, top), QPoint(right, bottom)));
    };
    // Clockwise from the top left, in the order of the edge constants, because the loop below
    // takes the rectangle at edge - 1. A constant moved to another place would give a grip the
    // wrong image.
    const QRect rects[8] = {
        {QPoint(0, 0), QPoint(1, 1)},           {QPoint(3, 0), QPoint(W - 27, 1)},
        {QPoint(28, 0), QPoint(W - 1, 1)},      {QPoint(28, 3), QPoint(W - 1, H - 27)},
        {QPoint(28, 28), QPoint(W - 1, H - 1)}, {QPoint(3, 28), QPoint(W - 27, H - 1)},
        {QPoint(0, 28), QPoint(1, H - 1)},      {QPoint(0, 3), QPoint(1, H - 27)},
    };
    for (int edge = CustomEdgeTopLeft; edge <= CustomEdgeLeft; ++edge) {
        const QRect& r = rects[edge - 1];
        grips_[edge - 1] = ZAMTA_NEW(CustomEdgeGrip)(edge, slice(r.left(), r.top(), r.right(), r.bottom()), this);
    }

    QVBoxLayout* leftColumn = NewColumn();
    QVBoxLayout* rightColumn = NewColumn();
    content_ = NewColumn();
    QHBoxLayout* buttons = ZAMTA_NEW(QHBoxLayout)(titleBar_);
    buttons->setContentsMargins(3, 3, 3, 3);
    buttons->setSpacing(2);
    // The stretch takes the free width and pushes the buttons to the right end of the title bar.
    buttons->addStretch();
    buttons->addWidget(minimize_);
    buttons->addWidget(maximize_);
    buttons->addWidget(close_);
    splitter_->addWidget(tabWidget_);
    QHBoxLayout* body = NewRow();
    QSizeGrip* sizeGrip = ZAMTA_NEW(QSizeGrip)(menuFrame_);
    QHBoxLayout* menuRow = ZAMTA_NEW(QHBoxLayout)(menuFrame_);
    menuRow->setContentsMargins(1, 1, 1, 1);
    menuRow->setSpacing(0);
    // The menu bar takes the spare width; the balance and the size grip keep their own at the
    // right.
    menuRow->addWidget(menuBar_, 1, Qt::AlignVCenter);
    menuRow->addWidget(balance_, 0, Qt::AlignRight | Qt::AlignVCenter);
    menuRow->addWidget(sizeGrip, 0, Qt::AlignBottom);

    connect(titleBar_, &CustomDecorTitleBar::userDragged, this, &CustomDecorWindow::titleMovedBy);
    connect(titleBar_, &CustomDecorTitleBar::titleClicked, this, &CustomDecorWindow::titleClicked);
    connect(titleBar_, &CustomDecorTitleBar::titleDoubleClick, this, &CustomDecorWindow::switchMaximized);
    connect(minimize_, &QAbstractButton::clicked, this, &QWidget::showMinimized);
    connect(maximize_, &QAbstractButton::clicked, this, &CustomDecorWindow::switchMaximized);
    connect(close_, &QAbstractButton::clicked, this, &QWidget::close);

    // The window is a row of three columns: the left grips, then the middle with title, splitter,
    // content and menu between the top and bottom grips, then the right grips.
    for (int edge : {CustomEdgeTopLeft, CustomEdgeLeft, CustomEdgeBottomLeft})
        leftColumn->addWidget(grip(edge));
    for (int edge : {CustomEdgeTopRight, CustomEdgeRight, CustomEdgeBottomRight})
        rightColumn->addWidget(grip(edge));
    titleRow->addWidget(titleBar_);
    body->addWidget(splitter_);
    middle->addWidget(grip(CustomEdgeTop));
    middle->addLayout(titleRow);
    middle->addLayout(body);
    middle->addLayout(content_);
    middle->addWidget(menuFrame_);
    middle->addWidget(grip(CustomEdgeBottom));
    outer->addLayout(leftColumn);
    outer->addLayout(middle);
    outer->addLayout(rightColumn);
    // Setting the outer layout gives the widgets placed in it, also through nested layouts, this
    // window as parent, which then owns them.
    setLayout(outer);
}

// Takes the window out of everything that points at it before the base class deletes the children.
// Tabs still in the window are children and go with it, while content widgets are handed back.
CustomDecorWindow::~CustomDecorWindow()
{
    if (side_ != nullptr)
        side_->close();
    if (owner_ != nullptr)
        owner_->windowDestroyed(this);
    // The preview is a window without a parent, so nothing else would delete it.
    delete preview_;
    preview_ = nullptr;
    // The anchor may have taken another follower since, and that link must stay.
    if (anchor_ != nullptr && anchor_->follower_ == this)
        anchor_->follower_ = nullptr;
    if (follower_ != nullptr)
        follower_->unsnap();
    // Content widgets are detached so that they live on without this window. takeAt hands the
    // layout item to the caller, so the item is deleted here while its widget is not.
    while (content_->count() > 0) {
        QLayoutItem* item = content_->takeAt(0);
        if (QWidget* widget = item->widget())
            widget->setParent(nullptr);
        delete item;
    }
}

// Null for a number outside the eight edges; setGripsShown uses the result unchecked, so it must
// be given valid edges.
CustomEdgeGrip* CustomDecorWindow::grip(int edge) const
{
    return edge >= CustomEdgeTopLeft && edge <= CustomEdgeLeft ? grips_[edge - 1] : nullptr;
}

void CustomDecorWindow::setGripsShown(std::initializer_list<int> edges, bool shown)
{
    for (int edge : edges)
        grip(edge)->setVisible(shown);
}

// Needs a widget that is not null. The side widget goes opposite the tabs: at index 0 when they
// are on the right, at 1 when they are on the left. The splitter becomes its parent, so it dies
// with the window unless takeSideWidget is called first.
void CustomDecorWindow::setSideWidget(QWidget* widget)
{
    side_ = widget;
    if (tabPosition() == QTabWidget::East)
        splitter_->insertWidget(0, widget);
    else if (tabPosition() == QTabWidget::West)
        splitter_->insertWidget(1, widget);
    widget->show();
    enforceMinimumSize();
    updateMenus();
}

// Gives the widget back without a parent, so the caller owns it from here on. Losing the parent
// also hides it. Null when there was none.
QWidget* CustomDecorWindow::takeSideWidget()
{
    QWidget* widget = side_;
    if (widget != nullptr)
        widget->setParent(nullptr);
    side_ = nullptr;
    return widget;
}

void CustomDecorWindow::addContentWidget(QWidget* widget)
{
    content_->addWidget(widget);
}

void CustomDecorWindow::removeContentWidget(QWidget* widget)
{
    content_->removeWidget(widget);
}

void CustomDecorWindow::setMenuHidden(bool hidden)
{
    menuHidden_ = hidden;
    menuFrame_->setVisible(!hidden);
}

int CustomDecorWindow::widgetCount() const
{
    return tabWidget_->count() + (side_ != nullptr ? 1 : 0);
}

// Turns a content size into a window size: 200 by 300 with a frame of 4 by 4, a menu of 30 and a
// title of 30 gives 204 by 364. The top left corner is kept.
void CustomDecorWindow::resizeForContent(QWidget*, int width, int height)
{
    const QPoint corner = pos();
    resize(width + frame_.width(), height + frame_.height() + menuFrame_->height() + titleBar_->height());
    move(corner);
}

QAction* CustomDecorWindow::addMenu(QMenu* menu)
{
    return menuBar_->addMenu(menu);
}

void CustomDecorWindow::addAction(QAction* action)
{
    menuBar_->addAction(action);
}

void CustomDecorWindow::setBalanceText(const QString& text)
{
    balance_->setText(text);
}

// Rebuilds the menu bar from nothing: the side widget and the current tab each get the chance to
// add their menus through a slot of the given signature. Receivers run in the order of connection,
// so the side widget's menus come first.
void CustomDecorWindow::updateMenus()
{
    menuBar_->clear();
    // Without this, each rebuild would connect the same widget once more and its menus would show
    // up several times.
    disconnect(this, SIGNAL(menuManager(PiImMenuManager*)), nullptr, nullptr);
    for (QWidget* widget : {side_, current_}) {
        if (widget == nullptr)
            continue;
        // The slot is optional; the check avoids a failed connect for widgets that have no menus.
        if (widget->metaObject()->indexOfSlot("menuManager(PiImMenuManager*)") >= 0)
            connect(this, SIGNAL(menuManager(PiImMenuManager*)), widget, SLOT(menuManager(PiImMenuManager*)));
    }
    emit menuManager(this);
}

// Only ever enlarges the window. A splitter that needs 320 and a frame of 4 make 324, so a window
// 300 wide grows to 324 and one 400 wide stays as it is.
void CustomDecorWindow::enforceMinimumSize()
{
    const QSize splitterMin = splitter_->minimumSizeHint().expandedTo(splitter_->minimumSize());
    const QSize minimum(frame_.width() + splitterMin.width(), frame_.height() + splitterMin.height());
    if (width() < minimum.width() || height() < minimum.height()) {
        const QPoint corner = pos();
        resize(std::max(width(), minimum.width()), std::max(height(), minimum.height()));
        move(corner);
    }
}

// ---------------------------------------------------------------------------------------------
// Moving, snapping, maximising

void CustomDecorWindow::titleClicked(QPoint at, QWidget* widget)
{
    // The grabbed point in window coordinates; titleMovedBy and unsnapToCursor subtract it from
    // the cursor position to keep that point under the cursor.
    titleOffset_ = widget->mapTo(this, at);
}

// Ignores the step it is given and works from the cursor and the grabbed point, so missed or late
// moves do not make the window drift. A snapped window is not moved here: the owner hears where it
// would go and decides, and without an owner it stays.
void CustomDecorWindow::titleMovedBy(int, int)
{
    if (isMaximized())
        return;
    const QPoint target = QCursor::pos() - titleOffset_;
    if (snapped_) {
        if (owner_ != nullptr)
            owner_->snappedWindowMoved(this, anchor_, target.x(), target.y());
        return;
    }
    move(target);
    if (owner_ != nullptr)
        owner_->windowMoved(this, x(), y());
}

// Does nothing while the window fills the screen, where its position is not the user's to set.
void CustomDecorWindow::moveBy(int dx, int dy)
{
    if (isMaximized() || isFullScreen())
        return;
    move(pos() + QPoint(dx, dy));
}

void CustomDecorWindow::moveBy(QPoint delta)
{
    moveBy(delta.x(), delta.y());
}

// The first column right of the window: x 100 and width 300 give 400, so the follower touches the
// edge without overlapping it.
QPoint CustomDecorWindow::followerPoint() const
{
    return QPoint(x() + width(), y());
}

void CustomDecorWindow::moveFollower()
{
    if (follower_ != nullptr)
        follower_->move(followerPoint());
}

// Covers moves made by the user and by code alike. Moving the follower triggers its own moveEvent,
// so a chain of snapped windows moves together.
void CustomDecorWindow::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    if (owner_ != nullptr)
        owner_->rememberWindowPosition(x(), y());
    moveFollower();
}

void CustomDecorWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A new width shifts the right edge, and with it the point where the follower belongs.
    moveFollower();
}

void CustomDecorWindow::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    if (owner_ != nullptr)
        owner_->rememberWindowPosition(x(), y());
}

// Ignored when already snapped or without an anchor. The left grips go because that side now
// touches the anchor, and dragging a lone tab is turned off so that it cannot pull the window
// away. The caller chooses the point; later moves of the anchor use followerPoint.
void CustomDecorWindow::snapTo(QPoint point, CustomDecorWindow* anchor)
{
    if (snapped_ || anchor == nullptr)
        return;
    setGripsShown({CustomEdgeTopLeft, CustomEdgeLeft, CustomEdgeBottomLeft}, false);
    anchor->follower_ = this;
    anchor_ = anchor;
    move(point);
    snapped_ = true;
    tabBar_->setSingleTabDragging(false);
}

// Frees the window during a title drag and puts the grabbed point back under the cursor. The
// anchor's link is cleared if it still points here; otherwise the next move of the anchor would
// drag this window along.
void CustomDecorWindow::unsnapToCursor()
{
    if (!snapped_)
        return;
    setGripsShown({CustomEdgeTopLeft, CustomEdgeLeft, CustomEdgeBottomLeft}, true);
    snapped_ = false;
    tabBar_->setSingleTabDragging(true);
    move(QCursor::pos() - titleOffset_);
    if (anchor_ != nullptr && anchor_->follower_ == this)
        anchor_->follower_ = nullptr;
    anchor_ = nullptr;
}

// For the anchor's destructor: leaves the window where it is and does not touch the anchor, which
// is going away.
void CustomDecorWindow::unsnap()
{
    snapped_ = false;
    anchor_ = nullptr;
    tabBar_->setSingleTabDragging(true);
    setGripsShown({CustomEdgeTopLeft, CustomEdgeLeft, CustomEdgeBottomLeft}, true);
}

// The image shows what the next click will do, so a maximised window gets the "unmaximize" one.
void CustomDecorWindow::setMaximizeImages(bool maximized)
{
    const QIcon icon = TitleIcon(maximized ? "unmaximize" : "maximize");
    maximize_->setIcon(icon);
}

void CustomDecorWindow::switchMaximized()
{
    if (isMaximized()) {
        setMaximizeImages(false);
        showNormal();
    } else {
        setMaximizeImages(true);
        showMaximized();
    }
}

// ---------------------------------------------------------------------------------------------
// Tabs

void CustomDecorWindow::setTabPosition(QTabWidget::TabPosition position)
{
    tabWidget_->setTabPosition(position);
    if (position == QTabWidget::West) {
        // insertWidget moves a widget that is already in the splitter. Stretch factors belong to
        // positions, so they are set after the move: the tabs take the extra width and the side
        // widget keeps its own.
        splitter_->insertWidget(0, tabWidget_);
        splitter_->setStretchFactor(0, 1);
        splitter_->setStretchFactor(1, 0);
    } else if (position == QTabWidget::East) {
        splitter_->insertWidget(1, tabWidget_);
        splitter_->setStretchFactor(1, 1);
        splitter_->setStretchFactor(0, 0);
    }
}

QTabWidget::TabPosition CustomDecorWindow::tabPosition() const
{
    return tabWidget_->tabPosition();
}

int CustomDecorWindow::tabCount() const
{
    return tabWidget_->count();
}

QWidget* CustomDecorWindow::currentTabWidget() const
{
    return tabWidget_->currentWidget();
}

// Adds a tab without disturbing the widths the user sees. Unless the window is maximised, the side
// widget and existing tabs are pinned at their present width, showTabWidget sizes the window
// around them, and the pins are taken off at the end. Making the tab current also runs tabChanged,
// which tells the owner and rebuilds the menus.
void CustomDecorWindow::addTabbedWidget(QWidget* widget)
{
    const bool maximized = isMaximized();
    int sideMinimum = 0;
    if (!maximized) {
        if (side_ != nullptr) {
            // Remembered because setFixedWidth overwrites the minimum; it is put back after the
            // resize.
            sideMinimum = side_->minimumWidth();
            side_->setFixedWidth(side_->width());
        }
        if (tabWidget_->count() > 0)
            tabWidget_->setMinimumWidth(tabWidget_->width());
    }
    tabWidget_->setCurrentIndex(tabWidget_->addTab(widget, widget->windowTitle()));
    if (!maximized) {
        // A minimum width above 0 means there were tabs before. If they now need more room, the
        // side widget is widened by the splitter handle first: 200 becomes 204 with a handle of 4.
        if (side_ != nullptr && tabWidget_->minimumWidth() > 0 &&
            tabWidget_->sizeHint().width() > tabWidget_->minimumWidth())
            side_->setFixedWidth(side_->width() + splitter_->handleWidth());
        showTabWidget();
    }
    tabWidget_->show();
    if (widget->focusPolicy() != Qt::NoFocus)
        widget->setFocus(Qt::OtherFocusReason);
    enforceMinimumSize();
    if (side_ != nullptr) {
        side_->setMinimumWidth(maximized ? 0 : sideMinimum);
        // Undoes the upper half of setFixedWidth, so the splitter can resize the side widget
        // again.
        side_->setMaximumSize(kMaxExtent, kMaxExtent);
    }
    tabWidget_->setMinimumWidth(0);
}

// Shows the tab area and grows the window by it while the side widget keeps its place on the
// screen. The side widget's global corner is taken before and after the change, and the window
// moves by the difference.
void CustomDecorWindow::showTabWidget()
{
    int sideWidth = 0;
    QPoint corner;
    if (side_ != nullptr) {
        sideWidth = side_->width();
        corner = side_->mapToGlobal(QPoint(0, 0));
        // Same test as in addTabbedWidget, where the side widget was widened by the handle; with
        // the tabs on the left its corner moves left by that amount.
        if (tabWidget_->minimumWidth() > 0 && tabWidget_->sizeHint().width() > tabWidget_->minimumWidth() &&
            tabPosition() == QTabWidget::West)
            corner.rx() -= splitter_->handleWidth();
        ZLOG(sLog, 4, u"showTabWidget start - x: %d y: %d\n", corner.x(), corner.y());
    }
    tabWidget_->show();
    // Showing and resizing merely schedule a layout pass. activate runs it now, so the sizes and
    // positions read afterwards are the new ones.
    layout()->activate();
    if (side_ != nullptr) {
        const int tabWidth = tabWidget_->sizeHint().width();
        resize(frame_.width() + tabWidth + sideWidth, height());
        // setSizes goes by splitter position, so the order follows the side the tabs are on.
        if (tabPosition() == QTabWidget::West)
            splitter_->setSizes({tabWidth, sideWidth});
        else
            splitter_->setSizes({sideWidth, tabWidth});
        layout()->activate();
        // If the side widget stood at x 502 and the new layout puts it at 906, the window moves by
        // -404 and the side widget is back at 502.
        move(pos() + (corner - side_->mapToGlobal(QPoint(0, 0))));
        layout()->activate();
        const QPoint now = side_->mapToGlobal(QPoint(0, 0));
        ZLOG(sLog, 4, u"showTabWidget start - x: %d y: %d\n", now.x(), now.y());
    }
}

// Takes the tab out without deleting the widget. When the last tab leaves a window with a side
// widget, the tab area is hidden and the window shrinks to the side widget, which again keeps its
// place on the screen.
void CustomDecorWindow::removeTabbedWidget(QWidget* widget)
{
    // Measured before the tab goes, while the side widget still has its old width: a frame of 4, a
    // handle of 4 and a side of 200 give 208.
    const int width = side_ != nullptr ? frame_.width() + splitter_->handleWidth() + side_->width() : 0;
    const int index = tabWidget_->indexOf(widget);
    if (index >= 0)
        tabWidget_->removeTab(index);
    if (tabWidget_->count() == 0 && side_ != nullptr) {
        const QPoint corner = side_->mapToGlobal(QPoint(0, 0));
        tabWidget_->hide();
        layout()->activate();
        if (!isMaximized()) {
            resize(width, height());
            layout()->activate();
            move(pos() + (corner - side_->mapToGlobal(QPoint(0, 0))));
        }
    }
    // Removing the current tab has usually run tabChanged already, which moved current_ on; this
    // covers the case where it still names the removed widget, so updateMenus does not ask it for
    // menus.
    if (current_ == widget)
        current_ = nullptr;
    updateMenus();
}

void CustomDecorWindow::setCurrentTab(QWidget* widget)
{
    const int index = tabWidget_->indexOf(widget);
    if (index >= 0)
        tabWidget_->setCurrentIndex(index);
}

void CustomDecorWindow::updateTabTitle(QWidget* widget)
{
    const int index = tabWidget_->indexOf(widget);
    if (index >= 0)
        tabWidget_->setTabText(index, widget->windowTitle());
}

void CustomDecorWindow::highlightTab(QWidget* widget)
{
    // -1 clears the highlight; it results from a null widget and from one that has no tab here.
    tabBar_->setHighlightIndex(widget != nullptr ? tabWidget_->indexOf(widget) : -1);
}

bool CustomDecorWindow::hasHighlightedTab() const
{
    return tabBar_->highlightIndex() >= 0;
}

void CustomDecorWindow::alertWidget(QWidget* widget, unsigned time)
{
    tabBar_->addAlert(widget, time);
}

void CustomDecorWindow::setAlertTime(unsigned time)
{
    tabBar_->setAlertTime(time);
}

// An index of -1, when no tab is left, gives a null widget. The owner hears of the old widget
// before the new one, and current_ changes after both calls.
void CustomDecorWindow::tabChanged(int index)
{
    QWidget* widget = tabWidget_->widget(index);
    if (widget == current_)
        return;
    if (owner_ != nullptr) {
        owner_->widgetDeactivated(current_);
        owner_->widgetActivated(widget);
    }
    current_ = widget;
    updateMenus();
}

void CustomDecorWindow::tabHovered(int index)
{
    if (owner_ != nullptr)
        owner_->widgetHovered(index >= 0 ? tabWidget_->widget(index) : nullptr);
}

// As wide as the tab bar but as high as the whole tab widget, so a tab can also be dropped below
// the last one.
QRect CustomDecorWindow::tabDropArea() const
{
    return QRect(tabBar_->mapToGlobal(QPoint(0, 0)), QSize(tabBar_->width(), tabWidget_->height()));
}

QPoint CustomDecorWindow::tabDropPoint() const
{
    return tabBar_->mapToGlobal(QPoint(0, tabBar_->height()));
}

// Places the window so that the point at offset within the tab lies at global. With global (500,
// 300), offset (10, 5) and the tab at (2, 32) in the window, the window goes to (488, 263).
void CustomDecorWindow::moveForTab(int index, QPoint global, QPoint offset)
{
    const QPoint tabCorner = tabBar_->mapTo(this, tabBar_->tabRect(index).topLeft());
    move(global - offset - tabCorner);
}

void CustomDecorWindow::tabSelected(int index, QPoint global)
{
    dragWidget_ = tabWidget_->widget(index);
    dragPress_ = global;
    barOffset_ = global - tabBar_->mapToGlobal(QPoint(0, 0));
    // During a drag taken over from another window, the grab point given to continueTabDrag counts
    // and must not be overwritten.
    if (dragSource_ == nullptr)
        grabOffset_ = global - tabBar_->mapToGlobal(tabBar_->tabRect(index).topLeft());
}

// With several tabs or a side widget the window stays, and the tab is reported as torn off once
// the pointer leaves the bar. A lone tab instead moves the whole window, unless it is snapped.
void CustomDecorWindow::tabDragged(int, QPoint global)
{
    const QPoint delta = global - dragPress_;
    if (tabWidget_->count() > 1 || side_ != nullptr) {
        if (!tabBar_->rect().contains(tabBar_->mapFromGlobal(global)) && owner_ != nullptr && dragWidget_ != nullptr)
            owner_->tabTornOff(dragWidget_, grabOffset_.x(), grabOffset_.y());
        return;
    }
    if (tabWidget_->count() != 1 || snapped_)
        return;
    moveBy(delta);
    // Each step is measured from the last one, so the reference point moves along; it also serves
    // tabReleased and hideDropPreview.
    dragPress_ = global;
    if (dragSource_ != nullptr && tabBar_->mapToGlobal(QPoint(0, 0)) != QCursor::pos() - grabOffset_)
        moveForTab(0, dragPress_, grabOffset_);
    if (owner_ != nullptr)
        owner_->tabDragMoved(this, dragWidget_, dragPress_.x(), dragPress_.y());
}

void CustomDecorWindow::tabReleased(int index, QPoint global)
{
    // Undoes the filter from continueTabDrag. The source window is used here, so it has to live
    // until the release.
    if (dragSource_ != nullptr)
        dragSource_->tabBar_->removeEventFilter(tabBar_);
    dragSource_ = nullptr;
    // A drop is reported just for a window whose one tab is the dragged one.
    if (index >= 0 && tabWidget_->widget(index) == dragWidget_ && tabWidget_->count() == 1 && dragWidget_ != nullptr) {
        dragPress_ = global;
        if (owner_ != nullptr)
            owner_->tabDropped(dragWidget_, dragPress_.x(), dragPress_.y());
    }
}

// Takes over a drag that began in the source window. Qt keeps sending the mouse to the widget
// where the button went down, so this window's tab bar listens to the source's bar through an
// event filter. Without a source the window is still placed under the cursor.
void CustomDecorWindow::continueTabDrag(CustomDecorWindow* source, int grabX, int grabY)
{
    dragSource_ = source;
    tabBar_->setAdoptDrag(true);
    if (source != nullptr)
        source->tabBar_->installEventFilter(tabBar_);
    grabOffset_ = QPoint(grabX, grabY);
    moveForTab(0, QCursor::pos(), grabOffset_);
}

// Replaces the window by a lone tab bar at the drop point, shaped for the side the tabs are on and
// carrying the first tab's title.
void CustomDecorWindow::showDropPreview(QPoint point)
{
    move(point);
    if (preview_ != nullptr)
        return;
    hide();
    preview_ = ZAMTA_NEW(CustomTabBar)();
    preview_->setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    preview_->setShape(tabPosition() == QTabWidget::East ? QTabBar::RoundedEast : QTabBar::RoundedWest);
    preview_->addTab(tabWidget_->count() > 0 ? tabWidget_->tabText(0) : QString());
    preview_->setHighlightIndex(0);
    preview_->move(point);
    preview_->show();
}

void CustomDecorWindow::hideDropPreview()
{
    if (preview_ == nullptr)
        return;
    preview_->hide();
    delete preview_;
    preview_ = nullptr;
    // Moves the hidden window back to the pointer before showing it, so it does not flash up at
    // the drop point.
    moveForTab(0, dragPress_, barOffset_);
    show();
}
