#include "GuiMenu/GuiMenuWidgetMenuChoice1.h"

#include "Font/FontFunctions.h"
#include "Gra/GraAssetManager.h"
#include "Gra/GraImageFile.h"
#include "Gra/GraColor.h"
#include "Gra/GraPixels.h"
#include "Gra/Graster.h"
#include "Script/ScriptValue.h"
#include "Zamta/InterfaceStringId.h"
#include "ZamtaCore/Heap.h"

#include <algorithm>
#include <string>
#include <typeinfo>

namespace {

constexpr int DefaultWrapWidth = 110;
constexpr int StatusTextCapacity = 64;
constexpr int MarkCapacity = 4;
constexpr int ArrowSpace = 9;
constexpr u32 BevelShadow = 0x808080;
constexpr u32 BevelLight = 0xFFFFFF;
constexpr int IconFormat = GraFormat5551;

// A text with its wrapped form and the extent of that form.
struct WrappedText
{
    bool set = false;
    std::u16string text;
    std::u16string wrapped;
    int width = 0;
    int height = 0;

    void wrap(int attributes, int wrapWidth)
    {
        wrapped.clear();
        width = height = 0;
        if (!set)
            return;
        const int size = static_cast<int>(text.size()) * 2 + 1;
        std::u16string out(static_cast<size_t>(size), u'\0');
        FontStringWidthHeightBounded(text.c_str(), false, GuiMenuFontName, attributes, GuiMenuFontPointSize,
                                     GuiMenuFontOption, wrapWidth, &width, &height, size, out.data(), nullptr);
        wrapped.assign(out.c_str());
    }
};

// At most capacity - 1 units of text.
std::u16string Clipped(const WChar* text, int capacity)
{
    std::u16string s;
    for (int i = 0; text[i] != 0 && i < capacity - 1; ++i)
        s.push_back(text[i]);
    return s;
}

}  // namespace

StringId GuiMenuWidgetStatusControlsName()
{
    static const StringIdLeaky name =
        StringIdToStringIdLeaky(InterfaceStringIdFromTypeInfo(typeid(PixGuiMenuWidgetStatusControls)));
    return StringId(name);
}

StringId GuiMenuWidgetFlashingControlsName()
{
    static const StringIdLeaky name =
        StringIdToStringIdLeaky(InterfaceStringIdFromTypeInfo(typeid(PixGuiMenuWidgetFlashingControls)));
    return StringId(name);
}

StringId GuiMenuWidgetIconControlsName()
{
    static const StringIdLeaky name =
        StringIdToStringIdLeaky(InterfaceStringIdFromTypeInfo(typeid(PixGuiMenuWidgetIconControls)));
    return StringId(name);
}

namespace {

class MenuChoice final : public RunModeMixIn,
                         public GuiMenuWidgetMenuChoice1,
                         public PixGuiMenuWidget,
                         public PixGuiMenuWidgetStatusControls,
                         public PixGuiMenuWidgetFlashingControls,
                         public PixGuiMenuWidgetIconControls,
                         public PiGraAssetUser
{
public:
    MenuChoice() { reset(); }
    ~MenuChoice() override { releaseResources(); }

    // Run mode.
    void setRunMode(RunMode mode) override { RunModeMixIn::setRunMode(mode); }
    RunMode runMode() override { return RunModeMixIn::runMode(); }
    void stopOperating() override { releaseResources(); }
    void clearConfiguredState() override { reset(); }
    void releaseResources() override
    {
        releaseAsset();
        releaseIcon();
        text_.wrapped.clear();
        status_.wrapped.clear();
        mark_.wrapped.clear();
    }

    // Main interface.
    void setText(const WChar* text) override
    {
        text_.set = text != nullptr;
        text_.text = text != nullptr ? std::u16string(text) : std::u16string();
        text_.wrap(0, wrapWidth_);
        drawn_ = false;
        resize();
    }
    void setTextColor(int rgb) override { textColor_ = static_cast<u32>(rgb); }
    void setBackgroundColor(int rgb) override { backgroundColor_ = static_cast<u32>(rgb); }
    void setWrapWidth(int width) override
    {
        wrapWidth_ = width;
        rewrap();
        resize();
    }
    void setFixedWidth(int width) override
    {
        fixedWidth_ = true;
        width_ = width;
        drawn_ = false;
    }
    void setFixedHeight(int height) override
    {
        fixedHeight_ = true;
        height_ = height;
        drawn_ = false;
    }
    void setButtonStyle(bool on) override
    {
        buttonStyle_ = on;
        if (on)
            alignment_ = GuiMenuWidgetAlignmentCenter;
        resize();
    }
    void setMinWidth(int width) override
    {
        minWidth_ = width;
        if (width > width_ && !fixedWidth_)
            width_ = width;
    }
    void setSelectable(bool on) override
    {
        selectable_ = on;
        if (!on)
            selected_ = false;
    }
    void setSelectedTextColor(int rgb) override { selectedTextColor_ = static_cast<u32>(rgb); }
    void setSelectedBackgroundColor(int rgb) override { selectedBackgroundColor_ = static_cast<u32>(rgb); }
    void setGrayedTextColor(int rgb) override { grayedTextColor_ = static_cast<u32>(rgb); }
    void setShowSubmenuArrow(bool on) override
    {
        showArrow_ = on;
        resize();
    }
    void setBarStyle(bool on) override
    {
        barStyle_ = on;
        resize();
    }
    PixGuiMenuWidget* menuWidget() override { return this; }

    // PixGuiMenuWidget
    bool isSelectable() override { return selectable_; }
    void setSelected(bool selected) override
    {
        selected_ = selected;
        if (!selected)
            pressed_ = false;
    }
    bool isSelected() override { return selected_; }
    void setPressed(bool pressed) override { pressed_ = pressed; }
    bool isPressed() override { return pressed_; }
    void setSubmenu(PixGuiMenu* submenu) override
    {
        submenu_ = submenu;
        resize();
    }
    PixGuiMenu* submenu() override { return submenu_; }
    const WChar* text() override { return text_.set ? text_.text.c_str() : nullptr; }
    void setMark(const WChar* mark) override
    {
        mark_.set = mark != nullptr;
        mark_.text = mark != nullptr ? Clipped(mark, MarkCapacity) : std::u16string();
        mark_.wrap(0, wrapWidth_);
        drawn_ = false;
        resize();
    }
    const WChar* mark() override { return mark_.text.c_str(); }
    void setTextGrayedOut(bool grayed) override
    {
        grayed_ = grayed;
        drawn_ = false;
    }
    bool textGrayedOut() override { return grayed_; }
    int alignment() override { return alignment_; }
    void setAlignment(int alignment) override { alignment_ = alignment; }
    int preferredWidth() override { return preferredWidth_; }
    int preferredHeight() override { return preferredHeight_; }
    int effectiveWidth() override { return std::max(preferredWidth_, minWidth_); }
    void iconArea(int* width, int* height) override
    {
        *width = width_ - 3;
        *height = height_ - 3;
    }
    void setWidth(int width) override { setFixedWidth(width); }
    void setHeight(int height) override { setFixedHeight(height); }
    int width() override { return width_; }
    int height() override { return height_; }
    void setPosition(int x, int y) override
    {
        x_ = x;
        y_ = y;
        positionSet_ = true;
        drawn_ = false;
    }
    int x() override { return x_; }
    int y() override { return y_; }
    bool isButtonStyle() override { return buttonStyle_; }
    bool needsRedraw() override
    {
        return !(drawn_ && drawnSelected_ == selected_ && drawnPressed_ == pressed_ && drawnFlash_ == flashOn_);
    }
    bool reservedFlag() override { return false; }
    void draw(GrasterDesc* raster, PiGraAsset* decoration) override;
    void markDrawn() override { drawn_ = true; }
    void reservedOperation() override {}
    void deleteMe() override { RunModeMixIn::deleteMe(); }
    void setAppData(int data) override { appData_ = data; }
    int appData() override { return appData_; }
    void setScriptValue(const ScriptValue& value) override { scriptValue_ = value; }
    void scriptValue(ScriptValue* out) override { *out = scriptValue_; }
    PixGuiMenuWidget* id() override { return this; }
    bool containsPoint(int x, int y) override
    {
        return x_ < x && x < x_ + width_ && y_ < y && y < y_ + height_;
    }
    void* controls(StringId name) override
    {
        if (name == GuiMenuWidgetFlashingControlsName())
            return static_cast<PixGuiMenuWidgetFlashingControls*>(this);
        if (name == GuiMenuWidgetIconControlsName())
            return static_cast<PixGuiMenuWidgetIconControls*>(this);
        if (name == GuiMenuWidgetStatusControlsName())
            return static_cast<PixGuiMenuWidgetStatusControls*>(this);
        return nullptr;
    }
    void setUserInt1(int value) override { userInt1_ = value; }
    int userInt1() override { return userInt1_; }
    void setUserInt2(int value) override { userInt2_ = value; }
    int userInt2() override { return userInt2_; }
    void setUserFlag1(bool value) override { userFlag1_ = value; }
    bool userFlag1() override { return userFlag1_; }
    void setUserFlag2(bool value) override { userFlag2_ = value; }
    bool userFlag2() override { return userFlag2_; }
    void setUserPair(int a, int b) override
    {
        pairA_ = a;
        pairB_ = b;
    }
    void userPair(int* a, int* b) override
    {
        *a = pairA_;
        *b = pairB_;
    }

    // Status controls.
    bool setStatusText(const WChar* text) override
    {
        if (text == nullptr) {
            if (status_.set)
                drawn_ = false;
            status_.set = false;
            status_.text.clear();
            wrapStatus();
            resize();
            return !drawn_;
        }
        const std::u16string wanted = text[0] == 0 ? std::u16string(u" ") : Clipped(text, StatusTextCapacity);
        if (status_.set && status_.text == wanted)
            return false;
        status_.set = true;
        status_.text = wanted;
        drawn_ = false;
        wrapStatus();
        resize();
        return true;
    }
    const WChar* statusText() override { return status_.set ? status_.text.c_str() : nullptr; }

    // Flashing controls.
    void setFlashingPeriod(s64 period) override { flashingPeriod_ = period; }
    s64 flashingPeriod() override { return flashingPeriod_; }
    void setFlashColor(int rgb) override { flashColor_ = static_cast<u32>(rgb); }
    void setFlashOn(bool on) override { flashOn_ = on; }
    bool flashOn() override { return flashOn_; }

    // Icon controls.
    void setIconName(const WChar* name, PiGraAssetManager* manager, GraAssetBlockDesc* block) override
    {
        // The manager's assets are found by file name and format alone; the block only groups them.
        static_cast<void>(block);
        releaseAsset();
        releaseIcon();
        drawn_ = false;
        if (name == nullptr || name[0] == 0 || manager == nullptr) {
            resize();
            return;
        }
        StringId file;
        GraAssetFileName(file, StringId(name));
        asset_ = manager->getAsset(file, IconFormat, 0, StringId(u"GuiMenuWidgetMenuChoice1"));
        if (asset_ == nullptr) {
            resize();
            return;
        }
        assetUser_ = asset_->addUser(this);
        if (asset_->status() == 1)
            takeAssetRaster();
        resize();
    }
    void setIcon(const GrasterDesc* icon) override
    {
        releaseIcon();
        if (icon != nullptr)
            icon_ = NewGrasterCopy(*icon, StringId(u"GuiMenuWidgetMenuChoice1"));
        drawn_ = false;
        resize();
    }
    const GrasterDesc* iconGrasterDesc() override { return icon_ != nullptr ? &icon_->desc() : nullptr; }
    void setIconVisible(bool visible) override
    {
        iconVisible_ = visible;
        if (icon_ != nullptr)
            drawn_ = false;
    }
    void setIconGrayedOut(bool grayed) override
    {
        iconGrayed_ = grayed;
        if (icon_ != nullptr && iconVisible_)
            drawn_ = false;
    }
    bool iconGrayedOut() override { return iconGrayed_; }

    // PiGraAssetUser
    void onGraAssetPurged(PiGraAsset*) override {}
    void onGraAssetReady(PiGraAsset* asset) override
    {
        if (asset != asset_)
            return;
        takeAssetRaster();
        resize();
    }
    void onGraAssetChanged(PiGraAsset*) override {}

private:
    void reset()
    {
        releaseResources();
        text_ = WrappedText();
        status_ = WrappedText();
        mark_ = WrappedText();
        mark_.set = false;
        wrapWidth_ = DefaultWrapWidth;
        textColor_ = backgroundColor_ = selectedTextColor_ = selectedBackgroundColor_ = grayedTextColor_ =
            flashColor_ = 0;
        buttonStyle_ = selectable_ = selected_ = pressed_ = barStyle_ = grayed_ = flashOn_ = false;
        showArrow_ = true;
        alignment_ = GuiMenuWidgetAlignmentLJustified;
        submenu_ = nullptr;
        x_ = y_ = 0;
        positionSet_ = false;
        preferredWidth_ = preferredHeight_ = width_ = height_ = minWidth_ = 0;
        fixedWidth_ = fixedHeight_ = false;
        iconVisible_ = true;
        iconGrayed_ = false;
        flashingPeriod_ = 0;
        appData_ = 0;
        scriptValue_ = ScriptValue();
        drawn_ = drawnSelected_ = drawnPressed_ = drawnFlash_ = false;
        userInt1_ = userInt2_ = pairA_ = pairB_ = 0;
        userFlag1_ = userFlag2_ = false;
        resize();
    }

    void rewrap()
    {
        text_.wrap(0, wrapWidth_);
        wrapStatus();
        mark_.wrap(0, wrapWidth_);
    }
    // The status line is measured 2 pixels wider than its text.
    void wrapStatus()
    {
        status_.wrap(2, wrapWidth_);
        if (status_.set)
            status_.width += 2;
    }

    void resize()
    {
        const bool wide = buttonStyle_ || barStyle_;
        const int a = wide ? 15 : 10;
        const int b = wide ? 5 : 10;
        const int statusWidth = status_.set ? status_.width : 0;
        int w = a + text_.width;
        if (status_.set)
            w = std::max(w, a + 20 + statusWidth);
        if (submenu_ != nullptr && showArrow_)
            w += ArrowSpace;
        if (!mark_.text.empty())
            w += mark_.width + 5;
        if (icon_ != nullptr)
            w += icon_->desc().width + 5;
        int h = b + text_.height;
        if (status_.set)
            h += status_.height;
        if (icon_ != nullptr)
            h = std::max(h, b + icon_->desc().height);
        preferredWidth_ = w;
        preferredHeight_ = h;
        if (!fixedWidth_)
            width_ = w;
        if (!fixedHeight_)
            height_ = h;
    }

    void takeAssetRaster()
    {
        if (asset_ == nullptr || asset_->status() != 1)
            return;
        releaseIcon();
        icon_ = NewGrasterCopy(asset_->grasterDesc(), StringId(u"GuiMenuWidgetMenuChoice1"));
        drawn_ = false;
        releaseAsset();
    }
    void releaseAsset()
    {
        if (asset_ == nullptr)
            return;
        PiGraAsset* asset = asset_;
        asset_ = nullptr;
        if (assetUser_ != nullptr)
            asset->removeUser(assetUser_);
        assetUser_ = nullptr;
        asset->releaseRef();
    }
    void releaseIcon()
    {
        if (icon_ != nullptr)
            icon_->deleteMe();
        icon_ = nullptr;
    }

    WrappedText text_;
    WrappedText status_;
    WrappedText mark_;
    int wrapWidth_ = DefaultWrapWidth;
    u32 textColor_ = 0, backgroundColor_ = 0, selectedTextColor_ = 0, selectedBackgroundColor_ = 0,
        grayedTextColor_ = 0, flashColor_ = 0;
    bool buttonStyle_ = false, selectable_ = false, selected_ = false, pressed_ = false, barStyle_ = false,
         grayed_ = false, flashOn_ = false, showArrow_ = true;
    int alignment_ = GuiMenuWidgetAlignmentLJustified;
    PixGuiMenu* submenu_ = nullptr;
    int x_ = 0, y_ = 0;
    bool positionSet_ = false;
    int preferredWidth_ = 0, preferredHeight_ = 0, width_ = 0, height_ = 0, minWidth_ = 0;
    bool fixedWidth_ = false, fixedHeight_ = false;
    PoGraster* icon_ = nullptr;
    bool iconVisible_ = true, iconGrayed_ = false;
    PiGraAsset* asset_ = nullptr;
    GraAssetUserRecord* assetUser_ = nullptr;
    s64 flashingPeriod_ = 0;
    int appData_ = 0;
    ScriptValue scriptValue_;
    bool drawn_ = false, drawnSelected_ = false, drawnPressed_ = false, drawnFlash_ = false;
    int userInt1_ = 0, userInt2_ = 0, pairA_ = 0, pairB_ = 0;
    bool userFlag1_ = false, userFlag2_ = false;
};

void MenuChoice::draw(GrasterDesc* raster, PiGraAsset* decoration)
{
    drawnSelected_ = selected_;
    drawnPressed_ = pressed_;
    drawnFlash_ = flashOn_;
    drawn_ = true;
    if (raster == nullptr)
        return;
    GrasterDesc& r = *raster;
    const int w = r.width;
    const int h = r.height;

    u32 background = backgroundColor_;
    u32 text = textColor_;
    if (selected_) {
        background = selectedBackgroundColor_;
        text = barStyle_ ? textColor_ : selectedTextColor_;
    }
    if (grayed_)
        text = grayedTextColor_;
    if (flashOn_) {
        background = flashColor_;
        text = selectedTextColor_;
    }
    const bool wide = buttonStyle_ || barStyle_;
    int x = wide ? 7 : 6;
    int y = wide ? 4 : 5;

    GraFillRect(r, 0, 0, w, h, background);
    if ((buttonStyle_ && !grayed_) || barStyle_) {
        const bool pressedForm = pressed_ || (barStyle_ && selected_);
        if (pressedForm) {
            GraFillRect(r, 0, 0, w, 1, BevelShadow);
            GraFillRect(r, 1, 1, w - 2, 1, BevelShadow);
            GraFillRect(r, 0, 0, 1, h, BevelShadow);
            GraFillRect(r, 1, 1, 1, h - 2, BevelShadow);
            GraFillRect(r, 0, h - 1, w, 1, BevelLight);
            GraFillRect(r, w - 1, 0, 1, h, BevelLight);
            GraFillRect(r, 2, 2, w - 3, h - 3, background);
            ++x;
            ++y;
        } else {
            GraFillRect(r, 0, 0, w, 1, BevelLight);
            GraFillRect(r, 0, 0, 1, h, BevelLight);
            GraFillRect(r, 0, h - 1, w, 1, BevelShadow);
            GraFillRect(r, w - 1, 0, 1, h, BevelShadow);
            GraFillRect(r, 1, h - 2, w - 2, 1, BevelShadow);
            GraFillRect(r, w - 2, 1, 1, h - 2, BevelShadow);
        }
    }

    if (icon_ != nullptr && iconVisible_) {
        const GrasterDesc& icon = icon_->desc();
        int ix = 1;
        if (alignment_ == GuiMenuWidgetAlignmentCenter)
            ix = (w - icon.width) / 2;
        else if (text_.set && !buttonStyle_)
            ix += 6;
        const int iy = (h - icon.height) / 2;
        if (iconGrayed_) {
            const u32 grey = GraScaleRgb(background, 0.75);
            if (icon.format == GraFormat5551 && r.bytesPerPixel == 2) {
                for (int j = 0; j < icon.height; ++j)
                    for (int i = 0; i < icon.width; ++i)
                        if ((GraLoad16(icon.pixel(i, j)) & 1) != 0)
                            GraFillRect(r, ix + i, iy + j, 1, 1, grey);
            } else {
                GraFillRect(r, ix, iy, icon.width, icon.height, grey);
            }
        } else if (icon.format == GraFormat1555) {
            GraBlit(icon, r, ix, iy);
        } else {
            GraBlitTransparent(icon, r, ix, iy);
        }
        x += icon.width + 5;
    }

    if (text_.set && !text_.wrapped.empty()) {
        int tx = x;
        if (alignment_ == GuiMenuWidgetAlignmentCenter)
            tx = std::max(x, (w - text_.width) / 2);
        FontDrawUnAntialiasedString(&r, text_.wrapped.c_str(), tx, y, w - tx, h - y, static_cast<int>(text),
                                    static_cast<int>(GuiMenuTextKey), GuiMenuFontName, 0, GuiMenuFontPointSize,
                                    GuiMenuFontOption);
    }
    if (status_.set && !status_.wrapped.empty())
        FontDrawUnAntialiasedString(&r, status_.wrapped.c_str(), x + 20, y + text_.height, w - x - 20,
                                    h - y - text_.height, static_cast<int>(text), static_cast<int>(GuiMenuTextKey),
                                    GuiMenuFontName, 2, GuiMenuFontPointSize, GuiMenuFontOption);
    int arrowSpace = 0;
    if (submenu_ != nullptr && showArrow_) {
        GraFillPolygon(r, w - 9, h / 2 - 4, w - 9, h / 2 + 4, w - 5, h / 2, text);
        arrowSpace = ArrowSpace;
    }
    if (!mark_.text.empty() && !mark_.wrapped.empty()) {
        const int mx = w - mark_.width - arrowSpace - 5;
        FontDrawUnAntialiasedString(&r, mark_.wrapped.c_str(), mx, y, w - mx, h - y, static_cast<int>(text),
                                    static_cast<int>(GuiMenuTextKey), GuiMenuFontName, 0, GuiMenuFontPointSize,
                                    GuiMenuFontOption);
    }
    if (decoration != nullptr && decoration->status() == 1) {
        const GrasterDesc& picture = decoration->grasterDesc();
        GraBlit(picture, r, w - picture.width - 2, 2);
    }
}

}  // namespace

GuiMenuWidgetMenuChoice1* NewGuiMenuWidgetMenuChoice1()
{
    return ZAMTA_NEW(MenuChoice)();
}
