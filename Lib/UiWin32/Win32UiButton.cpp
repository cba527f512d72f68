#include "UiWin32/Win32UiButton.h"

#include "Font/FontFunctions.h"
#include "Gra/GraPixels.h"
#include "UiWin32/PiUiNativeControls.h"
#include "UiWin32/Win32Messages.h"
#include "UiWin32/Win32UiControlText.h"
#include "UiWin32/Win32UiDragImage.h"
#include "ZamtaCore/Heap.h"

#include <cstring>

namespace {
constexpr const char* kClassName = "button";

// One pixel wide lines along the rectangle's sides (right and bottom exclusive).
void Left(PiUiNativePainter* p, const UiNativeRect& r, u32 c) { p->fillRect({r.left, r.top, r.left + 1, r.bottom - 1}, c); }
void Top(PiUiNativePainter* p, const UiNativeRect& r, u32 c) { p->fillRect({r.left, r.top, r.right - 1, r.top + 1}, c); }
void Right(PiUiNativePainter* p, const UiNativeRect& r, u32 c) { p->fillRect({r.right - 1, r.top, r.right, r.bottom}, c); }
void Bottom(PiUiNativePainter* p, const UiNativeRect& r, u32 c) { p->fillRect({r.left, r.bottom - 1, r.right, r.bottom}, c); }
}  // namespace

void Win32DrawButtonEdge(PiUiNativePainter* painter, const UiNativeRect& rect, const Win32ButtonEdgeColours& colours,
                         bool sunken)
{
    // Outer ring, then the ring one pixel inside; the right and bottom lines take the corners
    // they share with the left and top ones.
    const UiNativeRect inner{rect.left + 1, rect.top + 1, rect.right - 1, rect.bottom - 1};
    const u32 outerLeftTop = sunken ? colours.darkShadow : colours.highlight;
    const u32 outerRightBottom = sunken ? colours.highlight : colours.darkShadow;
    const u32 innerLeftTop = sunken ? colours.shadow : colours.light;
    const u32 innerRightBottom = sunken ? colours.light : colours.shadow;
    Left(painter, rect, outerLeftTop);
    Top(painter, rect, outerLeftTop);
    Right(painter, rect, outerRightBottom);
    Bottom(painter, rect, outerRightBottom);
    Left(painter, inner, innerLeftTop);
    Top(painter, inner, innerLeftTop);
    Right(painter, inner, innerRightBottom);
    Bottom(painter, inner, innerRightBottom);
}

Win32UiControl* Win32UiButton::make()
{
    auto* button = ZAMTA_NEW_TAG("Win32UiButton", SystemNew, false) Win32UiButton;
    button->clearConfiguredState();
    return button;
}

void Win32UiButton::clearConfiguredState()
{
    Win32UiControl::clearConfiguredState();
    controlRunMode_ = RunModeFrozen;
    user_ = nullptr;
    enabled_ = true;
    Win32CopyControlName(fontName_, FontNameCapacity, "Microsoft Sans Serif");
    fontStyle_ = 1;
    fontHeight_ = 11;
    textColour_ = 0x000000;
    faceColour_ = 0x77CCDD;
    highlight_ = 0xFFFFFF;
    light_ = 0xBBE6EE;
    shadow_ = 0x5C868F;
    darkShadow_ = 0x404040;
    ownerDrawn_ = false;
    font_ = 0;
    focusWanted_ = checkedWanted_ = flag_ = false;
    checkBox_ = groupBox_ = staticLabel_ = false;
    text_[0] = 0;
    normalImage_.copyFrom(nullptr);
    disabledImage_.copyFrom(nullptr);
    imagesSet_ = false;
    style_ = 0;
}

PiUiNativeButton* Win32UiButton::button() { return static_cast<PiUiNativeButton*>(controlHandle()); }

void Win32UiButton::setControlId(int id)
{
    Win32UiControl::setControlId(id);
    if (button() != nullptr)
        button()->setControlId(id);
}

void Win32UiButton::setButtonUser(PixUiButtonUser* user, int id)
{
    user_ = user;
    setControlId(id);
}

void Win32UiButton::setButtonText(const WChar* text)
{
    Win32CopyControlText(text_, TextCapacity, text);
    if (controlRunMode_ == RunModeOperating && button() != nullptr)
        button()->setText(text_);
}

void Win32UiButton::setToolTipText(const WChar* text)
{
    toolTip_ = text != nullptr ? text : u"";
    if (controlRunMode_ == RunModeOperating && button() != nullptr)
        button()->setToolTip(toolTip_.c_str());
}

void Win32UiButton::Image::copyFrom(const GrasterDesc* source)
{
    pixels.clear();
    desc = GrasterDesc();
    if (source == nullptr || source->data == nullptr)
        return;
    desc.width = source->width;
    desc.height = source->height;
    if (!CreateDibSectionForRaster(desc, pixels))
        return;
    if (source->format == desc.format)
        GraBlit(*source, desc, 0, 0);
    else
        GraConvert(*source, desc, 0, 0, -1);
}

void Win32UiButton::setButtonImages(const GrasterDesc* normal, const GrasterDesc* disabled)
{
    normalImage_.copyFrom(normal);
    disabledImage_.copyFrom(disabled);
    imagesSet_ = true;
    repaint();
}

void Win32UiButton::setButtonColours(u32 highlight, u32 light, u32 shadow, u32 darkShadow)
{
    highlight_ = highlight;
    light_ = light;
    shadow_ = shadow;
    darkShadow_ = darkShadow;
    ownerDrawn_ = true;
}

void Win32UiButton::setEnabled(bool enabled)
{
    if (enabled == enabled_)
        return;
    enabled_ = enabled;
    if (button() != nullptr)
        button()->setEnabled(enabled);
}

void Win32UiButton::setStaticLabel(bool label)
{
    if (button() == nullptr)
        staticLabel_ = label;
}

void Win32UiButton::setGroupBox(bool group)
{
    if (button() == nullptr)
        groupBox_ = group;
}

void Win32UiButton::setCheckBox(bool check)
{
    if (button() == nullptr)
        checkBox_ = check;
}

void Win32UiButton::setChecked(bool checked)
{
    if (controlRunMode_ == RunModeOperating && button() != nullptr)
        button()->setChecked(checked);
    else
        checkedWanted_ = checked;
}

bool Win32UiButton::checked()
{
    if (controlRunMode_ == RunModeOperating && button() != nullptr)
        return button()->checked();
    return checkedWanted_;
}

void Win32UiButton::setFocus(bool focus)
{
    if (controlRunMode_ == RunModeOperating && button() != nullptr)
        button()->setFocus(focus);
    else
        focusWanted_ = focus;
}

void Win32UiButton::setFontName(const char* name) { Win32CopyControlName(fontName_, FontNameCapacity, name); }

void Win32UiButton::applyFont()
{
    if (controlRunMode_ != RunModeOperating)
        return;
    const u32 previous = font_;
    font_ = FontPlatformSpecificFontHandle(fontName_, fontStyle_, fontHeight_);
    if (button() != nullptr)
        button()->setFont(font_);
    if (previous != 0)
        FontReleasePlatformSpecificFontHandle(previous);
}

void Win32UiButton::setButtonRunMode(RunMode mode)
{
    controlRunMode_ = mode;
    // The owner sets the mode once; a further call makes no second window.
    if (button() != nullptr)
        return;
    u32 style = 0;
    if (checkBox_)
        style |= Win32ControlStyle::BsCheckBox;
    if (groupBox_) {
        if (ownerDrawn_) {
            style |= Win32ControlStyle::Disabled | Win32ControlStyle::ClipSiblings;
            enabled_ = false;
        } else {
            style |= Win32ControlStyle::BsGroupBox | Win32ControlStyle::ClipSiblings;
        }
    }
    if (staticLabel_) {
        style |= Win32ControlStyle::Disabled | Win32ControlStyle::ClipSiblings;
        enabled_ = false;
    }
    if (ownerDrawn_)
        style = (style & ~Win32ControlStyle::BsTypeMask) | Win32ControlStyle::BsOwnerDraw;
    style |= Win32ControlStyle::Child;
    style_ = style;

    PiUiNativeDesktop* desktop = nativeDesktop();
    PiUiNativeButton* made = desktop != nullptr ? desktop->newNativeButton(parentHandle(), style, controlId()) : nullptr;
    if (made != nullptr) {
        noteControlWindowMade(kClassName);
        setControlHandle(made);
        int x = 0, y = 0;
        position(&x, &y);
        made->setGeometry(x, y, width(), height());
        made->setAcceleratorSink(this);
        made->setEraseColour(faceColour_);
        made->setVisible(shown());
        made->setEnabled(enabled_);
        made->setText(text_);
        if (!toolTip_.empty())
            made->setToolTip(toolTip_.c_str());
    }
    registerKeySink(this);
    applyFont();
    if (focusWanted_)
        setFocus(true);
    if (checkedWanted_)
        setChecked(true);
}

void Win32UiButton::stopOperating()
{
    leaveControlList();
    withdrawKeySink();
    releaseFont(&font_);
    destroyControlWindow(kClassName);
}

void Win32UiButton::onCommand(u64 wParam, s64)
{
    if (user_ == nullptr)
        return;
    switch (Win32HighWord(wParam)) {
    case Win32Notify::BnClicked:
        user_->onButtonClicked(controlId());
        break;
    case Win32Notify::BnSetFocus:
        user_->onButtonFocus(controlId(), true);
        break;
    case Win32Notify::BnKillFocus:
        user_->onButtonFocus(controlId(), false);
        break;
    default:
        break;
    }
}

bool Win32UiButton::onWin32DrawItem(UiNativeDrawItem* item)
{
    auto* painter = static_cast<PiUiNativePainter*>(item->deviceContext);
    if (painter == nullptr)
        return true;
    const UiNativeRect r = item->rect;
    WChar text[64] = {};
    if (button() != nullptr)
        button()->text(text, 64);
    if (groupBox_) {
        const int h = fontHeight_ / 2;
        painter->fillRect(r, faceColour_);
        painter->frameRect({r.left + 1, r.top + 1 + h, r.right - 1, r.bottom - 1}, light_);
        painter->frameRect({r.left, r.top + h, r.right - 2, r.bottom - 2}, shadow_);
        painter->drawText({r.left + 6, r.top, r.right, r.top + fontHeight_}, text, textColour_,
                          Win32DtSingleLine | Win32DtVCenter, true, faceColour_);
        return true;
    }
    painter->fillRect(r, faceColour_);
    if (!staticLabel_)
        Win32DrawButtonEdge(painter, r, edgeColours(), (item->itemState & Win32OdsSelected) != 0);
    const bool greyed = (item->itemState & Win32OdsDisabled) != 0 && !staticLabel_;
    if (imagesSet_) {
        // A fresh bitmap of the kept copy for each drawing.
        const Image& image = greyed ? disabledImage_ : normalImage_;
        if (!image.empty()) {
            std::vector<u32> rgb(static_cast<size_t>(image.desc.width * image.desc.height));
            for (int y = 0; y < image.desc.height; ++y)
                for (int x = 0; x < image.desc.width; ++x)
                    rgb[static_cast<size_t>(y * image.desc.width + x)] = GraGetPixel(image.desc, x, y) & 0xFFFFFF;
            painter->drawImage(r.left + (r.right - r.left - image.desc.width) / 2,
                               r.top + (r.bottom - r.top - image.desc.height) / 2, image.desc.width, image.desc.height,
                               rgb.data());
        }
    } else if (font_ != 0) {
        painter->drawText(r, text, greyed ? shadow_ : textColour_, Win32DtSingleLine | Win32DtVCenter | Win32DtCenter);
    }
    if ((item->itemState & Win32OdsFocus) != 0 && !staticLabel_)
        painter->drawFocusRect({r.left + 3, r.top + 3, r.right - 3, r.bottom - 3});
    return true;
}
