/*
 * Decides which typing hint a view needs, paints it with Qt and shows it through a texture. In a
 * frame prerender() has to come before render(): it picks the mode, remakes the texture after a
 * size change and loads a new picture when one is due, while render() only draws what is there.
 * imageCurrent_, sizeChanged_ and lastMode_ carry that state between frames, and the view is read
 * afresh in both steps.
 */
#include "ImQt/FocusPainter.h"

#include "ImQt/ImChatWindow.h"

#include "Fid/Fid.h"
#include "LogApi/Log.h"
#include "Ren/TwodRenderer.h"
#include "Tex/PixTexAsset.h"
#include "Tex/PurgibleTexAssetHelper.h"

#include <QFont>
#include <QPainter>
#include <QString>

#include <algorithm>
#include <cstring>

namespace {

LogFacilityHandle sLog(u"Im");

constexpr u32 RedrawPeriod = 150;
constexpr u32 RedrawFrames = 4;
// Over the other overlays of the frame.
constexpr float HintPriority = 100.0f;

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

FocusPainter::~FocusPainter()
{
    releaseRenderObjects();
}

void FocusPainter::releaseRenderObjects()
{
    if (texture_ != nullptr) {
        texture_->deleteMe();
        texture_ = nullptr;
    }
    // Made again, and the picture drawn into it, on the next frame with a hint.
    sizeChanged_ = true;
    imageCurrent_ = false;
}

void FocusPainter::makeTexture()
{
    // The old texture goes first, so without a manager or a positive size there is none, and
    // load() and render() skip their work.
    if (texture_ != nullptr) {
        texture_->deleteMe();
        texture_ = nullptr;
    }
    if (hintTexture_ == nullptr || width_ <= 0 || height_ <= 0)
        return;
    texture_ = NewPurgibleTexAssetHelper(__FILE__, __LINE__);
    texture_->setTexAssetManager(hintTexture_);
    texture_->setHeight(height_);
    texture_->setWidth(width_);
    texture_->setFormat(TextureFormat);
    texture_->setMipmaps(false);
    texture_->setRunMode(RunModeOperating);
}

void FocusPainter::load(const QImage& image)
{
    GrasterDesc* view = texture_ != nullptr ? texture_->view() : nullptr;
    if (view == nullptr || view->data == nullptr || view->bytesPerPixel != 4)
        return;
    // Raster and picture can differ in size and row stride, so the copy is clamped and done row by
    // row: a 300-pixel picture in a 256-pixel raster copies 256 * 4 = 1024 bytes a row.
    const int rows = std::min(view->height, image.height());
    const size_t bytes = static_cast<size_t>(std::min(view->width, image.width())) * 4;
    for (int y = 0; y < rows; ++y)
        std::memcpy(view->row(y), image.constScanLine(y), bytes);
    texture_->refresh();
}

void FocusPainter::prerender(const Triple&)
{
    // Qt keeps what it makes for the picture (fonts, glyphs) beyond this frame.
    FidSystemScope system;
    QImage image;
    if (preRender(readView(), &image))
        load(image);
}

void FocusPainter::render(u8*)
{
    if (!render(readView()) || texture_ == nullptr)
        return;
    PixTexAsset* asset = texture_->texAsset();
    PixRenTexture* drawable = asset != nullptr ? asset->renTexture() : nullptr;
    TwodRenderer* twod = settings_.twodRenderer;
    if (drawable == nullptr || twod == nullptr || texture_->rasterWidth() <= 0 || texture_->rasterHeight() <= 0)
        return;
    // One quad over the whole view, showing the part of the texture the picture fills.
    const float bottom = twod->aspect();
    // The 2-D renderer's colour and alpha are changed for this quad only and put back afterwards.
    // The opacity becomes 0.8 * 255 + 0.5, cut to alpha 204.
    const u32 rgb = twod->color();
    const u8 alpha = twod->alpha();
    twod->setColor(0xFFFFFF);
    twod->setAlpha(static_cast<u8>(Opacity * 255.0f + 0.5f));
    // The raster may be larger than the view: with a 300-pixel view in a 512-pixel raster the
    // quad's right edge reads at 300 / 512, about 0.59.
    twod->drawTexturedQuadPart(drawable, 0.0f, 0.0f, 0.0f, bottom, 1.0f, bottom, 1.0f, 0.0f,
                               static_cast<float>(width_) / static_cast<float>(texture_->rasterWidth()),
                               static_cast<float>(height_) / static_cast<float>(texture_->rasterHeight()), HintPriority,
                               TwodBlended);
    twod->setColor(rgb);
    twod->setAlpha(alpha);
}

bool FocusPainter::preRender(const FocusPainterView& view, QImage* image)
{
    ZLOG(sLog, 5, u"FocusPainter::prerender - forced=%s\n", forced_ ? u"1" : u"0");
    const int mode = modeFor(view, forced_);
    // lastMode_ is written only when a picture is drawn or no hint is needed, so a change of mode
    // that can't be drawn yet is noticed again on the next call.
    if (mode != lastMode_)
        imageCurrent_ = false;
    if (mode == ModeNone) {
        lastMode_ = ModeNone;
        return false;
    }
    // While the view is empty the flag stays set, so the texture is made once the view has a size.
    if (sizeChanged_ && view.width > 0 && view.height > 0) {
        width_ = view.width;
        height_ = view.height;
        sizeChanged_ = false;
        makeTexture();
        imageCurrent_ = false;
    }
    if (width_ <= 0 || height_ <= 0)
        return false;
    // A current picture is still redrawn in the first 4 of each 150 frames: frame 152 gives 2 and
    // draws, frame 160 gives 10 and doesn't. A stale one is drawn on whichever frame comes.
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
    // imageCurrent_ keeps a freshly made texture off the view until preRender has drawn a picture
    // for it.
    return modeFor(view, forced_) != ModeNone && imageCurrent_;
}
