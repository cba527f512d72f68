// The native tab strip of a window: tabs named by the owner's ids, drawn by the control itself
// (centred single-line text in its own font and colours); a selection by the user is told with
// the selected tab's id. The strip never takes the focus by clicking.
#pragma once

#include "UiWin32/PixUiWin32Control.h"
#include "UiWin32/Win32UiManager.h"

class PiUiNativeTabs;

class PixUiTabControlUser
{
public:
    virtual void onTabSelected(int tabId) = 0;

protected:
    ~PixUiTabControlUser() = default;
};

class PixUiTabControl : public virtual PixUiControlGeometry
{
public:
    virtual void setUiTabControlUser(PixUiTabControlUser* user) = 0;
    // At most 191 units of the text (none: an empty label).
    virtual void addTab(const WChar* text, int tabId, int tabData) = 0;
    virtual void setTabHeight(int height) = 0;
    virtual void reservedTabOperationA() = 0;
    virtual int tabData(int tabId) = 0;
    virtual int numTabs() = 0;
    virtual int nthTabId(int index) = 0;
    virtual int reservedTabOperationB() = 0;
    virtual void selectTab(int tabId) = 0;
    virtual void displayArea(int* left, int* top, int* right, int* bottom) = 0;
    virtual void releaseUiTabControl() = 0;
    virtual void setKeyboardFocus(bool focus) = 0;
    virtual void setFontName(const char* name) = 0;
    virtual void setFontAttributes(int attributes) = 0;
    virtual void setFontPointSize(int size) = 0;
    virtual void setFontAlignment(int alignment) = 0;
    virtual void setFontColor(u32 rgb) = 0;
    virtual void setFontBackgroundColor(u32 rgb) = 0;
    virtual void setFontUseAntiAliasStrings(bool on) = 0;
    virtual void setTabControlRunMode(RunMode mode) = 0;
    virtual RunMode tabControlRunMode() = 0;
    virtual PixUiControlPlacement* controlPlacement() = 0;
    virtual PixUiWin32Control* win32ControlFace() = 0;

protected:
    ~PixUiTabControl() = default;
};

class Win32UiTabControl final : public Win32UiControl, public PixUiTabControl, public PiUiAcceleratorSink
{
public:
    static Win32UiControl* make();

    static constexpr int TextUnits = 191;

    void* publicFace() override { return static_cast<PixUiTabControl*>(this); }

    void setUiTabControlUser(PixUiTabControlUser* user) override { user_ = user; }
    void addTab(const WChar* text, int tabId, int tabData) override;
    void setTabHeight(int) override {}
    void reservedTabOperationA() override {}
    int tabData(int tabId) override;
    int numTabs() override;
    int nthTabId(int index) override;
    int reservedTabOperationB() override { return 0; }
    void selectTab(int tabId) override;
    void displayArea(int* left, int* top, int* right, int* bottom) override;
    void releaseUiTabControl() override { deleteMe(); }
    void setKeyboardFocus(bool focus) override;
    void setFontName(const char* name) override;
    void setFontAttributes(int attributes) override { fontAttributes_ = attributes; }
    void setFontPointSize(int size) override { fontPointSize_ = size; }
    void setFontAlignment(int alignment) override { fontAlignment_ = alignment; }
    void setFontColor(u32 rgb) override { textColour_ = rgb; }
    void setFontBackgroundColor(u32 rgb) override { backgroundColour_ = rgb; }
    void setFontUseAntiAliasStrings(bool on) override { antiAlias_ = on; }
    void setTabControlRunMode(RunMode mode) override;
    RunMode tabControlRunMode() override { return controlRunMode_; }
    PixUiControlPlacement* controlPlacement() override { return this; }
    PixUiWin32Control* win32ControlFace() override { return this; }

    // PixUiWin32Control
    s64 onWin32Notify(UiNativeNotify* notify) override;
    bool onWin32DrawItem(UiNativeDrawItem* item) override;

    // PiUiAcceleratorSink: the strip takes no keys.
    bool preTranslate(u32, u64, s64) override { return false; }

    u32 windowStyle() const { return style_; }
    const char* fontName() const { return fontName_; }
    int fontAttributes() const { return fontAttributes_; }
    int fontPointSize() const { return fontPointSize_; }
    u32 textColour() const { return textColour_; }
    u32 backgroundColour() const { return backgroundColour_; }
    u32 disabledTextColour() const { return disabledTextColour_; }

protected:
    void stopOperating() override;
    void clearConfiguredState() override;

private:
    Win32UiTabControl() = default;
    ~Win32UiTabControl() override = default;
    PiUiNativeTabs* tabs();
    int indexOf(int tabId);

    RunMode controlRunMode_ = RunModeFrozen;
    PixUiTabControlUser* user_ = nullptr;
    char fontName_[32] = {};
    int fontAttributes_ = 1;
    int fontPointSize_ = 14;
    int fontAlignment_ = 1;
    u32 textColour_ = 0x000000;
    u32 backgroundColour_ = 0x77CCDD;
    u32 disabledTextColour_ = 0x5C868F;
    bool antiAlias_ = false;
    u32 font_ = 0;
    bool focusRequested_ = false;
    u32 style_ = 0;
};
