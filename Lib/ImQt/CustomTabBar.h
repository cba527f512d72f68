// The vertical tabs of a messenger window: painted in the messenger's palette with rotated
// titles and a close icon per tab; tabs that want attention blink (alerts) until they are seen or
// 150 alert ticks pass, then stay amber. Presses, drags and releases on the tabs are reported to
// the window, which decides where dragged tabs go.
#pragma once

#include <QIcon>
#include <QPoint>
#include <QSet>
#include <QTabBar>
#include <QTabWidget>

#include <vector>

class CustomTabWidget;

// The alert ticks an alert lasts before it expires.
constexpr unsigned CustomTabAlertLife = 150;

struct AlertInfo
{
    QWidget* widget;
    unsigned time;
};

class CustomTabBar : public QTabBar
{
    Q_OBJECT

public:
    explicit CustomTabBar(QWidget* parent = nullptr);
    ~CustomTabBar() override;

    void setTabWidget(CustomTabWidget* tabWidget) { tabWidget_ = tabWidget; }
    CustomTabWidget* tabWidget() const { return tabWidget_; }

    // Raises or renews the alert of a tab's widget (not the current one's).
    void addAlert(QWidget* widget, unsigned time);
    // Advances the alert clock; at most one alert older than its life expires per call.
    void setAlertTime(unsigned time);
    unsigned alertTime() const { return alertTime_; }
    bool hasAlert(QWidget* widget) const;
    bool isExpired(QWidget* widget) const { return expired_.contains(widget); }
    int alertCount() const { return static_cast<int>(alerts_.size()); }

    void setHighlightIndex(int index);
    int highlightIndex() const { return highlight_; }
    int hoverIndex() const { return hover_; }
    void setSingleTabDragging(bool allowed) { singleTabDragging_ = allowed; }
    bool singleTabDragging() const { return singleTabDragging_; }
    void setAdoptDrag(bool adopt) { adoptDrag_ = adopt; }

    // The colour a tab is painted in, and the blinking colour at the current alert clock.
    QColor tabColour(int index) const;
    QColor alertColour() const;
    QRect closeIconRect(int index) const;

    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    void closeTab(int index);
    void tabClicked(int index, QPoint global);
    void tabDragged(int index, QPoint global);
    void tabHovered(int index);
    void tabReleased(int index, QPoint global);

public slots:
    void cancelAlert(int index);

protected:
    QSize tabSizeHint(int index) const override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void tabInserted(int index) override;

private:
    QWidget* widgetAt(int index) const;
    bool dragAllowed() const { return singleTabDragging_ || count() > 1; }
    bool westSide() const;

    std::vector<AlertInfo*> alerts_;
    QSet<QWidget*> expired_;
    unsigned alertTime_ = 0;
    bool singleTabDragging_ = true;
    bool closePressed_ = false;
    int pressed_ = -1;
    int highlight_ = -1;
    int hover_ = -1;
    QPoint pressPoint_;
    bool adoptDrag_ = false;
    QIcon closeIcon_;
    CustomTabWidget* tabWidget_ = nullptr;
};

class CustomTabWidget : public QTabWidget
{
    Q_OBJECT

public:
    // Installs the bar and watches the window's key presses.
    CustomTabWidget(CustomTabBar* tabBar, QWidget* window);
    ~CustomTabWidget() override;

    CustomTabBar* customTabBar() const { return bar_; }
    QSize minimumSizeHint() const override;
    bool eventFilter(QObject* watched, QEvent* event) override;

public slots:
    // Closes the tab's widget; the tab widget hides when no tab is left.
    void closeTab(int index);

protected:
    void tabInserted(int index) override;

private:
    CustomTabBar* bar_;
};
