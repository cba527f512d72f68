// The native edit box of a window: single- or multi-line text entry with read-only, password,
// scrolling and length-limit options, its own colours and font; Enter and Tab are told to its user.
#pragma once

#include "UiWin32/PixUiWin32Control.h"
#include "UiWin32/Win32ControlLook.h"
#include "UiWin32/Win32UiManager.h"

class PiUiNativeEdit;

class PixUiEditBoxUser
{
public:
    virtual void onEditBoxFocusLost() = 0;
    virtual void onStringEntered() = 0;
    virtual void onTabPressed() = 0;
    virtual void onTextChanged() = 0;

protected:
    ~PixUiEditBoxUser() = default;
};

class PixUiEditBox : public virtual PixUiControlGeometry
{
public:
    virtual void setEditBoxUser(PixUiEditBoxUser* user) = 0;
    virtual void setTextValue(const WChar* text) = 0;
    // The window's text; valid until the next call.
    virtual const WChar* textValue() = 0;
    virtual void appendText(const WChar* text) = 0;
    virtual void releaseEditBox() = 0;
    virtual void setFocus(bool focus) = 0;
    virtual void setFontName(const char* name) = 0;
    virtual void setFontStyle(int bits) = 0;
    virtual void setFontHeight(int height) = 0;
    // 1 or 4 left, 2 or 5 right, 3 or 6 centred.
    virtual void setAlignment(int alignment) = 0;
    virtual void setTextColour(u32 rgb) = 0;
    virtual void setBackgroundColour(u32 rgb) = 0;
    virtual void setEditBoxFlag(bool flag) = 0;
    virtual void setReadOnly(bool readOnly) = 0;
    virtual bool readOnly() = 0;
    // Before the run mode is set only; the style setters below only add their bit.
    virtual void setMultiLine(bool multiLine) = 0;
    virtual bool multiLine() = 0;
    virtual void setTextLimit(int limit) = 0;
    virtual int textLimit() = 0;
    virtual void setAutoVertScroll(bool on) = 0;
    virtual bool autoVertScroll() = 0;
    // Sets or clears its bit (before the run mode is set).
    virtual void setAutoHorizontalScroll(bool on) = 0;
    virtual bool autoHorizontalScroll() = 0;
    virtual void setPassword(bool on) = 0;
    virtual bool password() = 0;
    virtual void setEditBoxRunMode(RunMode mode) = 0;
    virtual RunMode editBoxRunMode() = 0;

protected:
    ~PixUiEditBox() = default;
};

class Win32UiEditBox final : public Win32UiControl, public PixUiEditBox, public PiUiAcceleratorSink
{
public:
    static Win32UiControl* make();

    static constexpr int BufferUnits = 4096;
    // What the 8-bit text buffer holds (without its terminator).
    static constexpr int NarrowUnits = 1023;

    void* publicFace() override { return static_cast<PixUiEditBox*>(this); }

    void setEditBoxUser(PixUiEditBoxUser* user) override { user_ = user; }
    void setTextValue(const WChar* text) override;
    const WChar* textValue() override;
    void appendText(const WChar* text) override;
    void releaseEditBox() override { deleteMe(); }
    void setFocus(bool focus) override;
    void setFontName(const char* name) override;
    void setFontStyle(int bits) override;
    void setFontHeight(int height) override;
    void setAlignment(int alignment) override;
    void setTextColour(u32 rgb) override;
    void setBackgroundColour(u32 rgb) override;
    void setEditBoxFlag(bool flag) override;
    void setReadOnly(bool readOnly) override;
    bool readOnly() override { return (style_ & 0x800) != 0; }
    void setMultiLine(bool multiLine) override;
    bool multiLine() override { return (style_ & 0x4) != 0; }
    void setTextLimit(int limit) override;
    int textLimit() override { return textLimit_; }
    void setAutoVertScroll(bool on) override;
    bool autoVertScroll() override { return (style_ & 0x40) != 0; }
    void setAutoHorizontalScroll(bool on) override;
    bool autoHorizontalScroll() override { return (style_ & 0x80) != 0; }
    void setPassword(bool on) override;
    bool password() override { return (style_ & 0x20) != 0; }
    void setEditBoxRunMode(RunMode mode) override;
    RunMode editBoxRunMode() override { return controlRunMode_; }

    // PixUiWin32Control
    void onCommand(u64 wParam, s64 lParam) override;
    s64 onWin32CtlColor(void* deviceContext) override;

    // PiUiAcceleratorSink: Enter and Tab of a single-line box.
    bool preTranslate(u32 message, u64 wParam, s64 lParam) override;

    u32 windowStyle() const { return createdStyle_; }
    const char* fontName() const { return look_.fontName; }

protected:
    void stopOperating() override;
    void clearConfiguredState() override;

private:
    Win32UiEditBox() = default;
    ~Win32UiEditBox() override = default;
    PiUiNativeEdit* edit();
    void repaintIfOperating();
    void addStyle(u32 bit, bool on);

    RunMode controlRunMode_ = RunModeFrozen;
    PixUiEditBoxUser* user_ = nullptr;
    bool inUpdate_ = false;
    int alignment_ = 1;
    bool flag_ = false;
    Win32ControlLook look_;
    bool focusWanted_ = false;
    u32 style_ = 0x80;
    u32 createdStyle_ = 0;
    WChar buffer_[BufferUnits] = {};
    int textLimit_ = 0;
};
