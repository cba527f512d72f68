// The chat window's view widgets: UiEventSourceWidget turns Qt's mouse and key events and the
// text an input method commits into the system's UI events for a sink, and can take the keys
// typed into other widgets as their event filter; RenWidget is the view a window painter draws (without one it paints itself flat,
// with the typing hint and the line being typed) and tells the painter and resize listeners of its size.
#pragma once

#include "ImQt/QtUtils.h"
#include "Ui/UiEvent.h"

#include <QImage>
#include <QSize>
#include <QWidget>

#include <functional>
#include <vector>

class PiRenUiWindowPainter;
class QInputMethodEvent;
class QPainter;
class QKeyEvent;
class QMouseEvent;

class UiEventSourceWidget : public QWidget
{
    Q_OBJECT

public:
    explicit UiEventSourceWidget(QWidget* parent = nullptr, Qt::WindowFlags flags = {});

    void setUiEventSink(PiUiEventSink* sink) { converter_.setSink(sink); }
    PiUiEventSink* uiEventSink() const { return converter_.sink(); }
    // After input since the last call: one event of kind 19 to the sink.
    void flushPendingInput();

    bool eventFilter(QObject* watched, QEvent* event) override;
    // The text an input method is composing, not yet committed.
    QString preeditText() const { return preedit_; }
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    // Where the typed line is drawn.
    QRect typingArea() const { return rect().adjusted(24, 42, -25, -25); }

private:
    UiEventSender converter_;
    bool inputSeen_ = false;
    QString preedit_;
};

class PiRenResizeListener
{
public:
    virtual void onResize(s32 width, s32 height) = 0;

protected:
    ~PiRenResizeListener() = default;
};

// What the view shows while no painter draws: the hint's mode (0 none, 1 "click here and start
// typing to chat", 2 "start typing to chat") and the line being typed.
struct RenWidgetHint
{
    int mode = 0;
    QString typedLine;
};

class RenWidget : public UiEventSourceWidget
{
    Q_OBJECT

public:
    explicit RenWidget(QWidget* parent = nullptr);

    // Not owned; the painter draws into this widget (its window handle). Null: the widget paints
    // itself.
    void setPainter(PiRenUiWindowPainter* painter);
    PiRenUiWindowPainter* painter() const { return painter_; }
    void addResizeListener(PiRenResizeListener* listener) { listeners_.push_back(listener); }
    // 0 when removed, else the number of listeners (nothing removed).
    s32 removeResizeListener(PiRenResizeListener* listener);
    void setHintSource(std::function<RenWidgetHint()> source) { hint_ = std::move(source); }

    // The hint's text for a mode ("" for 0), its font, and the rectangle its wrapped lines take:
    // clear of the widgets laid over the view's top edge.
    static QString HintText(int mode);
    QFont hintFont() const;
    QRect hintTextRect(const QString& text, const QFont& font) const;
    // What the view shows over its picture, the hint and the line being typed, on a transparent
    // picture of the view's size; null when it shows neither.
    QImage overlay() const;

signals:
    void resized(QSize size);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    // Draws the hint and the line being typed; false when there is neither.
    bool paintOverlay(QPainter& p) const;

private:
    std::vector<PiRenResizeListener*> listeners_;
    std::function<RenWidgetHint()> hint_;
    PiRenUiWindowPainter* painter_ = nullptr;
};
