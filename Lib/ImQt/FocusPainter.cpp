#include "ImQt/FocusPainter.h"

#include "ImQt/ImChatWindow.h"

#include "LogApi/Log.h"

#include <QFont>
#include <QPainter>
#include <QString>

namespace {

LogFacilityHandle sLog(u"Im");

constexpr u32 RedrawPeriod = 150;
constexpr u32 RedrawFrames = 4;

}  // namespace

int FocusPainter::modeFor(const FocusPainterView& view, bool forced)
{
    return ImChatHintMode(view.exists, view.width > 0 && view.height > 0, view.windowActive, view.hasFocus, forced);
}

const char16_t* FocusPainter::text(int mode)
{
    switch (mode) {
    case ModeClickToChat: return u"click here and start typing to chat";
    case ModeTypeToChat: return u"start typing to chat";
    default: return u"";
    }
}

QImage FocusPainter::hintImage(int mode, int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(QRect(QPoint(24, 42), QPoint(width - 25, height - 25)), Qt::transparent);
    painter.setPen(QColor(80, 80, 80));
    QFont font(QStringLiteral("MetaMedium Roman"));
    font.setPointSize(18);
    font.setWeight(QFont::Normal);
    painter.setFont(font);
    painter.drawText(QRect(0, 5, width, 42), Qt::AlignCenter | Qt::TextWordWrap, QString::fromUtf16(text(mode)));
    painter.end();
    return image.rgbSwapped();
}

bool FocusPainter::preRender(const FocusPainterView& view, QImage* image)
{
    ZLOG(sLog, 5, u"FocusPainter::prerender - forced=%s\n", forced_ ? u"1" : u"0");
    const int mode = modeFor(view, forced_);
    if (mode != lastMode_)
        imageCurrent_ = false;
    if (mode == ModeNone) {
        lastMode_ = ModeNone;
        return false;
    }
    if (sizeChanged_ && view.width > 0 && view.height > 0) {
        width_ = view.width;
        height_ = view.height;
        sizeChanged_ = false;
    }
    if (width_ <= 0 || height_ <= 0)
        return false;
    if (frames_ % RedrawPeriod >= RedrawFrames && imageCurrent_)
        return false;
    *image = hintImage(mode, width_, height_);
    imageCurrent_ = true;
    lastMode_ = mode;
    return true;
}

bool FocusPainter::render(const FocusPainterView& view)
{
    ZLOG(sLog, 5, u"FocusPainter::render - forced=%s\n", forced_ ? u"1" : u"0");
    return modeFor(view, forced_) != ModeNone && imageCurrent_;
}
