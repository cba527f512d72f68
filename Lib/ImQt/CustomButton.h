// The messenger's flat button: its icon (30 x 30) and beside it its text, no frame; the image
// follows the pointer (hovered: Active, pressed: Selected).
#pragma once

#include <QAbstractButton>
#include <QIcon>

class QTextLayout;

// The size icon images are taken at, the gap between icon and text, and the text's line width.
constexpr int CustomButtonIconExtent = 30;
constexpr int CustomButtonTextGap = 5;
constexpr int CustomButtonLineWidth = 50;

class CustomButton : public QAbstractButton
{
    Q_OBJECT

public:
    explicit CustomButton(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    bool hovered() const { return hovered_; }
    // The state of the resting image at the last paint.
    QIcon::State iconState() const { return iconState_; }
    // The mode and state the last paint took the icon image in.
    QIcon::Mode lastPaintMode() const { return lastMode_; }
    QIcon::State lastPaintState() const { return lastState_; }

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // Lays the text out in lines of the fixed width, one below the other.
    void layOutText(QTextLayout& layout) const;

    bool hovered_ = false;
    QIcon::State iconState_ = QIcon::Off;
    QIcon::Mode lastMode_ = QIcon::Normal;
    QIcon::State lastState_ = QIcon::Off;
};
