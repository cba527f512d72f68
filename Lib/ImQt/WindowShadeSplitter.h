// A vertical splitter whose one-pixel boundary is pulled by a small tab hanging from the top edge
// of the lower pane, like the pull of a window shade.
#pragma once

#include <QPixmap>
#include <QPoint>
#include <QSplitter>
#include <QSplitterHandle>
#include <QWidget>

class WindowShadeSplitter : public QSplitter
{
    Q_OBJECT

public:
    explicit WindowShadeSplitter(QWidget* parent = nullptr);

    // The part of the requested movement the splitter has not followed.
    int carriedOffset() const { return carried_; }

public slots:
    // Moves the boundary by delta pixels; what a pane's limit refuses is carried, so that after
    // a drag past a limit the boundary stays there until the pointer has come back as far.
    void moveSplitterByDelta(int delta);

protected:
    QSplitterHandle* createHandle() override;

private:
    int carried_ = 0;
};

class WindowShadeSplitterHandle : public QSplitterHandle
{
    Q_OBJECT

public:
    WindowShadeSplitterHandle(Qt::Orientation orientation, QSplitter* parent);
};

// The visible grip, centred at the top of its parent (the lower pane).
class WindowShadeHandle : public QWidget
{
    Q_OBJECT

public:
    explicit WindowShadeHandle(QWidget* parent = nullptr);

    // Keeps the pixmap and takes its mask as the widget's; the placement follows at the next
    // parentResized.
    void setPixmap(const QPixmap& pixmap);
    const QPixmap& pixmap() const { return pixmap_; }
    QSize sizeHint() const override;
    bool dragging() const { return dragging_; }

signals:
    void splitterMoved(int distance);

public slots:
    void parentResized(QSize size);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QPixmap pixmap_;
    bool dragging_ = false;
    QPoint last_;
};
