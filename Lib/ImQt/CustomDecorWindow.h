// The frame every messenger window lives in: a frameless window that draws its own title bar,
// buttons and border, resizes through its own edge grips, holds its content as vertical tabs and
// one docked side widget, carries a menu strip at its bottom, and reports tab drags, moves and
// tab changes to its owner, which decides where tabs and windows go.
#pragma once

#include <QIcon>
#include <QLabel>
#include <QPixmap>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QTabWidget>
#include <QWidget>

class CustomButton;
class CustomDecorWindow;
class CustomTabBar;
class CustomTabWidget;
class QAction;
class QFrame;
class QMenu;
class QMenuBar;
class QSplitter;
class QVBoxLayout;

// The face content widgets fill the window's menu strip through (handed to them by the window's
// menuManager signal, connected to their slot "menuManager(PiImMenuManager*)").
class PiImMenuManager
{
public:
    virtual QAction* addMenu(QMenu* menu) = 0;
    virtual void addAction(QAction* action) = 0;
    virtual void setBalanceText(const QString& text) = 0;

protected:
    ~PiImMenuManager() = default;
};

// The owner of decorated windows: told of tab drags, moves, the window's end and tab changes.
class PiImWindowManager
{
public:
    // A tab left its window's tab bar during a drag; grab is the press inside the tab.
    virtual void tabTornOff(QWidget* widget, int grabX, int grabY) = 0;
    // A single-tab window is being dragged by its tab; global is the cursor.
    virtual void tabDragMoved(CustomDecorWindow* window, QWidget* widget, int globalX, int globalY) = 0;
    virtual void tabDropped(QWidget* widget, int globalX, int globalY) = 0;
    // The window was moved by its title bar to (x, y).
    virtual void windowMoved(CustomDecorWindow* window, int x, int y) = 0;
    // A snapped window's title bar was dragged; (x, y) is where it would go.
    virtual void snappedWindowMoved(CustomDecorWindow* window, CustomDecorWindow* anchor, int x, int y) = 0;
    virtual void windowDestroyed(CustomDecorWindow* window) = 0;
    virtual void widgetActivated(QWidget* widget) = 0;
    virtual void widgetDeactivated(QWidget* widget) = 0;
    virtual void widgetHovered(QWidget* widget) = 0;
    virtual void rememberWindowPosition(int x, int y) = 0;

protected:
    ~PiImWindowManager() = default;
};

// The title bar: the active or inactive background stretched, the logo at the left; reports
// presses, drags and double clicks.
class CustomDecorTitleBar : public QLabel
{
    Q_OBJECT

public:
    CustomDecorTitleBar(const QPixmap& active, const QPixmap& inactive, const QPixmap& logo, QWidget* parent);

    QPoint logoPosition() const { return logoPos_; }

signals:
    void userDragged(int dx, int dy);
    void titleClicked(QPoint at, QWidget* bar);
    void titleDoubleClick();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    QPixmap active_;
    QPixmap inactive_;
    QPixmap logo_;
    QPoint logoPos_;
    QPoint last_{-1, -1};
};

// Edge codes of the eight grips, clockwise from the top-left corner.
enum CustomEdge : int
{
    CustomEdgeTopLeft = 1,
    CustomEdgeTop = 2,
    CustomEdgeTopRight = 3,
    CustomEdgeRight = 4,
    CustomEdgeBottomRight = 5,
    CustomEdgeBottom = 6,
    CustomEdgeBottomLeft = 7,
    CustomEdgeLeft = 8,
};

// One edge or corner of the frame: paints its slice of the border image and resizes the window
// when dragged, keeping the opposite corner in place.
class CustomEdgeGrip : public QWidget
{
public:
    CustomEdgeGrip(int edge, const QPixmap& slice, QWidget* parent);

    int edge() const { return edge_; }
    const QPixmap& slice() const { return slice_; }
    // The window's geometry for a drag of (dx, dy) from the press, start being the geometry at the
    // press: the size within the window's limits, the opposite corner kept.
    static QRect resizedGeometry(int edge, const QRect& start, int dx, int dy, const QWidget& window);

    bool eventFilter(QObject* watched, QEvent* event) override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    int edge_;
    QPixmap slice_;
    bool pressing_ = false;
    QPoint pressPoint_;
    QRect startGeometry_;
};

// The style sheet of the messenger's windows, read once from the installation root's
// "/resources/im/imstylesheet.txt" (again on the next call while nothing was read) and set on the
// application.
QString ImStyleSheet();
// Forgets the kept style sheet, so that the next call reads the file again.
void ImForgetStyleSheet();

class CustomDecorWindow : public QWidget, public PiImMenuManager
{
    Q_OBJECT

public:
    CustomDecorWindow(PiImWindowManager* owner, QWidget* parent = nullptr, Qt::WindowFlags flags = {});
    ~CustomDecorWindow() override;

    PiImWindowManager* owner() const { return owner_; }
    // The owner is told nothing more (an owner that goes first).
    void forgetOwner() { owner_ = nullptr; }

    void setSideWidget(QWidget* widget);
    QWidget* takeSideWidget();
    QWidget* sideWidget() const { return side_; }
    void addContentWidget(QWidget* widget);
    void removeContentWidget(QWidget* widget);
    void setMenuHidden(bool hidden);
    bool menuHidden() const { return menuHidden_; }
    // Tabs, plus one for a side widget.
    int widgetCount() const;
    // Keeps the top-left corner; the content area gets width x height.
    void resizeForContent(QWidget* widget, int width, int height);

    // Tabs.
    void setTabPosition(QTabWidget::TabPosition position);
    QTabWidget::TabPosition tabPosition() const;
    void addTabbedWidget(QWidget* widget);
    void removeTabbedWidget(QWidget* widget);
    int tabCount() const;
    QWidget* currentTabWidget() const;
    void setCurrentTab(QWidget* widget);
    void updateTabTitle(QWidget* widget);
    void highlightTab(QWidget* widget);
    bool hasHighlightedTab() const;
    void alertWidget(QWidget* widget, unsigned time);
    void setAlertTime(unsigned time);
    // The tab bar's width and the tab widget's height, on screen.
    QRect tabDropArea() const;
    // The bottom-left corner of the tab bar on screen.
    QPoint tabDropPoint() const;
    void showDropPreview(QPoint point);
    void hideDropPreview();
    bool dropPreviewShown() const { return preview_ != nullptr; }
    CustomTabBar* dropPreview() const { return preview_; }
    // Takes over the drag of a tab torn off the source window: this window follows the cursor.
    void continueTabDrag(CustomDecorWindow* source, int grabX, int grabY);

    // Docking to another window's top-right corner.
    void snapTo(QPoint point, CustomDecorWindow* anchor);
    void unsnapToCursor();
    void unsnap();
    bool snapped() const { return snapped_; }
    CustomDecorWindow* anchor() const { return anchor_; }
    CustomDecorWindow* follower() const { return follower_; }
    // Where a follower of this window sits: just right of its top-right corner.
    QPoint followerPoint() const;

    // The space the grips take: the border image's size minus 26 each way.
    QSize frameThickness() const { return frame_; }

    // Parts, for the owner and for checks.
    CustomTabBar* tabBar() const { return tabBar_; }
    CustomTabWidget* tabWidget() const { return tabWidget_; }
    CustomDecorTitleBar* titleBar() const { return titleBar_; }
    CustomButton* maximizeButton() const { return maximize_; }
    CustomButton* minimizeButton() const { return minimize_; }
    CustomButton* closeButton() const { return close_; }
    CustomEdgeGrip* grip(int edge) const;
    QSplitter* splitter() const { return splitter_; }
    QMenuBar* menuBar() const { return menuBar_; }
    QLabel* balanceLabel() const { return balance_; }
    QFrame* menuFrame() const { return menuFrame_; }
    QVBoxLayout* contentArea() const { return content_; }

    // PiImMenuManager
    QAction* addMenu(QMenu* menu) override;
    void addAction(QAction* action) override;
    void setBalanceText(const QString& text) override;

signals:
    void menuManager(PiImMenuManager* manager);

private slots:
    void moveBy(int dx, int dy);
    void moveBy(QPoint delta);
    void titleMovedBy(int dx, int dy);
    void titleClicked(QPoint at, QWidget* widget);
    void tabSelected(int index, QPoint global);
    void tabDragged(int index, QPoint global);
    void tabReleased(int index, QPoint global);
    void tabHovered(int index);
    void tabChanged(int index);
    void switchMaximized();

protected:
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    void enforceMinimumSize();
    void updateMenus();
    void showTabWidget();
    void moveForTab(int index, QPoint global, QPoint offset);
    void setGripsShown(std::initializer_list<int> edges, bool shown);
    void setMaximizeImages(bool maximized);
    void moveFollower();

    PiImWindowManager* owner_;
    CustomTabBar* tabBar_ = nullptr;
    CustomTabWidget* tabWidget_ = nullptr;
    CustomButton* minimize_ = nullptr;
    CustomButton* maximize_ = nullptr;
    CustomButton* close_ = nullptr;
    CustomDecorTitleBar* titleBar_ = nullptr;
    QSplitter* splitter_ = nullptr;
    // Content belongs to others: these clear themselves when it goes.
    QPointer<QWidget> side_;
    QVBoxLayout* content_ = nullptr;
    QFrame* menuFrame_ = nullptr;
    QMenuBar* menuBar_ = nullptr;
    QLabel* balance_ = nullptr;
    bool menuHidden_ = false;
    QPointer<QWidget> current_;
    QSize frame_;
    QPoint titleOffset_;
    bool snapped_ = false;
    QPointer<CustomDecorWindow> anchor_;
    QPointer<CustomDecorWindow> follower_;
    CustomEdgeGrip* grips_[8] = {};

    // Tab drags.
    QPointer<QWidget> dragWidget_;
    QPoint dragPress_;
    QPoint barOffset_;
    QPoint grabOffset_;
    CustomTabBar* preview_ = nullptr;
    QPointer<CustomDecorWindow> dragSource_;
};
