// The native button of a window: push button, check box, group box or static label, drawn by the
// system or by itself in its own colours (owner-drawn) with raised and sunken edges.
#pragma once

#include "UiWin32/PixUiWin32Control.h"
#include "Gra/Graster.h"
#include "UiWin32/Win32UiManager.h"

#include <string>
#include <vector>

class PiUiNativeButton;
class PiUiNativePainter;

class PixUiButtonUser
{
public:
    virtual void onButtonClicked(int id) = 0;
    virtual void onButtonFocus(int id, bool gained) = 0;

protected:
    ~PixUiButtonUser() = default;
};

class PixUiButton : public virtual PixUiControlGeometry
{
public:
    virtual void setButtonUser(PixUiButtonUser* user, int id) = 0;
    // At most 31 units are kept.
    virtual void setButtonText(const WChar* text) = 0;
    virtual const WChar* buttonText() = 0;
    virtual void setButtonFlag(bool flag) = 0;
    // Private copies of the rasters, drawn centred on an owner-drawn face instead of the text
    // (the disabled one while greyed); either may be null.
    virtual void setButtonImages(const GrasterDesc* normal, const GrasterDesc* disabled) = 0;
    // Makes the button owner-drawn in these colours (0xRRGGBB).
    virtual void setButtonColours(u32 highlight, u32 light, u32 shadow, u32 darkShadow) = 0;
    // The colour an owner-drawn face is filled with (0xRRGGBB); before the run mode is set.
    virtual void setButtonFaceColour(u32 face) = 0;
    // The text shown while the pointer rests on the button (null: none).
    virtual void setToolTipText(const WChar* text) = 0;
    virtual void setEnabled(bool enabled) = 0;
    virtual bool enabled() = 0;
    virtual void releaseButton() = 0;
    // Before the run mode is set only.
    virtual void setStaticLabel(bool label) = 0;
    virtual void setGroupBox(bool group) = 0;
    virtual void setCheckBox(bool check) = 0;
    virtual void setChecked(bool checked) = 0;
    virtual bool checked() = 0;
    virtual void setFocus(bool focus) = 0;
    // At most 31 characters are kept.
    virtual void setFontName(const char* name) = 0;
    virtual void setFontStyle(int bits) = 0;
    virtual void setFontHeight(int height) = 0;
    virtual void applyFont() = 0;
    // Creates the button's window.
    virtual void setButtonRunMode(RunMode mode) = 0;
    virtual RunMode buttonRunMode() = 0;
    virtual PixUiControlPlacement* controlPlacement() = 0;
    virtual PixUiWin32Control* win32ControlFace() = 0;

protected:
    ~PixUiButton() = default;
};

// The edges of an owner-drawn face: two pixels, raised or sunken.
struct Win32ButtonEdgeColours
{
    u32 highlight;
    u32 light;
    u32 shadow;
    u32 darkShadow;
};
void Win32DrawButtonEdge(PiUiNativePainter* painter, const UiNativeRect& rect, const Win32ButtonEdgeColours& colours,
                         bool sunken);

class Win32UiButton final : public Win32UiControl, public PixUiButton, public PiUiAcceleratorSink
{
public:
    static Win32UiControl* make();

    static constexpr int TextCapacity = 32;
    static constexpr int FontNameCapacity = 32;

    void* publicFace() override { return static_cast<PixUiButton*>(this); }
    void setControlId(int id) override;

    // PixUiButton
    void setButtonUser(PixUiButtonUser* user, int id) override;
    void setButtonText(const WChar* text) override;
    const WChar* buttonText() override { return text_; }
    void setButtonFlag(bool flag) override { flag_ = flag; }
    void setButtonImages(const GrasterDesc* normal, const GrasterDesc* disabled) override;
    void setButtonColours(u32 highlight, u32 light, u32 shadow, u32 darkShadow) override;
    void setButtonFaceColour(u32 face) override { faceColour_ = face; }
    void setToolTipText(const WChar* text) override;
    void setEnabled(bool enabled) override;
    bool enabled() override { return enabled_; }
    void releaseButton() override { deleteMe(); }
    void setStaticLabel(bool label) override;
    void setGroupBox(bool group) override;
    void setCheckBox(bool check) override;
    void setChecked(bool checked) override;
    bool checked() override;
    void setFocus(bool focus) override;
    void setFontName(const char* name) override;
    void setFontStyle(int bits) override { fontStyle_ = bits; }
    void setFontHeight(int height) override { fontHeight_ = height; }
    void applyFont() override;
    void setButtonRunMode(RunMode mode) override;
    RunMode buttonRunMode() override { return controlRunMode_; }
    PixUiControlPlacement* controlPlacement() override { return this; }
    PixUiWin32Control* win32ControlFace() override { return this; }

    // PixUiWin32Control
    void onCommand(u64 wParam, s64 lParam) override;
    bool onWin32DrawItem(UiNativeDrawItem* item) override;

    // PiUiAcceleratorSink: the button takes no keys.
    bool preTranslate(u32, u64, s64) override { return false; }

    // What the button was made with (for its owner's checks).
    u32 windowStyle() const { return style_; }
    const char* fontName() const { return fontName_; }
    int fontStyle() const { return fontStyle_; }
    int fontHeight() const { return fontHeight_; }
    bool ownerDrawn() const { return ownerDrawn_; }
    u32 faceColour() const { return faceColour_; }
    Win32ButtonEdgeColours edgeColours() const { return {highlight_, light_, shadow_, darkShadow_}; }

protected:
    void stopOperating() override;
    void clearConfiguredState() override;

private:
    // A kept copy of an image raster, 16 bits per pixel.
    struct Image
    {
        GrasterDesc desc;
        std::vector<u8> pixels;
        void copyFrom(const GrasterDesc* source);
        bool empty() const { return pixels.empty(); }
    };
    Win32UiButton() = default;
    ~Win32UiButton() override = default;
    PiUiNativeButton* button();

    RunMode controlRunMode_ = RunModeFrozen;
    PixUiButtonUser* user_ = nullptr;
    bool enabled_ = true;
    char fontName_[FontNameCapacity] = {};
    int fontStyle_ = 1;
    int fontHeight_ = 11;
    u32 textColour_ = 0x000000;
    u32 faceColour_ = 0x77CCDD;
    u32 highlight_ = 0xFFFFFF;
    u32 light_ = 0xBBE6EE;
    u32 shadow_ = 0x5C868F;
    u32 darkShadow_ = 0x404040;
    bool ownerDrawn_ = false;
    u32 font_ = 0;
    bool focusWanted_ = false;
    bool checkedWanted_ = false;
    bool flag_ = false;
    bool checkBox_ = false;
    bool groupBox_ = false;
    bool staticLabel_ = false;
    WChar text_[TextCapacity] = {};
    std::u16string toolTip_;
    Image normalImage_;
    Image disabledImage_;
    bool imagesSet_ = false;
    u32 style_ = 0;
};
