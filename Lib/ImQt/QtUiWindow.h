// The platform UI window over a toolkit widget, for components that live in a window (the chat
// system above all): position, sizes, focus, activation, stacking, title, visibility and minimising
// go to the widget; some settings are only kept; what the toolkit window cannot do (menus, scroll
// bars, regions, MDI) is logged as not implemented and otherwise ignored.
#pragma once

#include "Ui/PiUiWindow.h"
#include "Ui/UiEvent.h"
#include "ZamtaCore/RunMode.h"

#include <string>

class QWidget;

class QtUiWindow final : public RunModeMixIn, public PiUiWindow
{
public:
    // Title units kept, the terminator included.
    static constexpr size_t TitleUnits = 1024;

    QtUiWindow() = default;
    QtUiWindow(const QtUiWindow&) = delete;
    QtUiWindow& operator=(const QtUiWindow&) = delete;

    void setWidget(QWidget* widget) { widget_ = widget; }
    QWidget* widget() const { return widget_; }
    PiUiWindow* uiWindow() { return this; }

    // RunModeMixIn: re-initialising forgets the widget.
    void clearConfiguredState() override { widget_ = nullptr; }

    // PiUiWindow
    PiUiWindow* parentUiWindow() override { return static_cast<PiUiWindow*>(parentReference_); }
    int windowX() override { return x(); }
    int windowY() override { return y(); }
    int clientWidth() override;
    int clientHeight() override;
    // False without a widget.
    bool clientToScreen(int* x, int* y) override;

    bool hasFocus();
    bool containsFocus() { return hasFocus(); }
    void setFocus(bool focus);
    // False; the reason is not written.
    bool mouseCaptured(int* reason);
    void setMouseCaptured(bool, bool) {}
    void setMouseCapturedByButtons(bool) {}
    bool isActive();
    void setWindowFlag(u8 value) { windowFlag_ = value; }
    u8 windowFlag() const { return windowFlag_; }
    void setWindowValue(u32 value) { windowValue_ = value; }
    u32 windowValue() const { return windowValue_; }
    void setResizable(bool resizable);
    void setFirstReference(void* object) { firstReference_ = object; }
    void* firstReference() const { return firstReference_; }
    void setSizingFlag(bool flag) { sizingFlag_ = flag; }
    bool sizingFlag() const { return sizingFlag_; }
    void setSecondReference(void* object) { secondReference_ = object; }
    void* secondReference() const { return secondReference_; }
    // A type outside 0 to 5 is logged and kept all the same.
    void setUiWindowType(int type);
    int uiWindowType() const { return uiWindowType_; }
    void setParentReference(void* object) { parentReference_ = object; }
    void* parentReference() const { return parentReference_; }
    // Operating: moves the widget; otherwise kept as pending (and never applied later).
    void setPosition(int x, int y, bool flag);
    void activate();
    void lockMdiClientRect();
    void unlockMdiClientRect();
    void setClientSize(int width, int height);
    // Operating: resizes the widget to the outer size less the frame; otherwise kept as pending.
    void setOuterSize(int width, int height);
    int outerWidth();
    int outerHeight();
    int clientOffsetX();
    int clientOffsetY();
    void setDepthCategory(s32 value) { depthCategory_ = value; }
    s32 depthCategory() const { return depthCategory_; }
    void setDepthRank(s32 value) { depthRank_ = value; }
    s32 depthRank() const { return depthRank_; }
    void raise();
    void lower();
    void setUiWindowStyle(u32 value) { uiWindowStyle_ = value; }
    u32 uiWindowStyle() const { return uiWindowStyle_; }
    void setMenuShown(s32 value) { menuShown_ = value; }
    s32 menuShown() const { return menuShown_; }
    void redrawMenu();
    // Operating: the widget's position; otherwise the pending one, or 0.
    int x();
    int y();
    // Not implemented: the outputs are the inputs.
    void getWindowRectFromClientRect(int x, int y, int width, int height, int* outX, int* outY, int* outWidth,
                                     int* outHeight);
    void convertCoordinatesFromWindowToAbsolute(int x, int y, int* outX, int* outY);
    void convertCoordinatesFromAbsoluteToWindow(int x, int y, int* outX, int* outY);
    void setHasCaption(bool caption);
    bool hasCaption() const { return hasCaption_; }
    // Keeps at most 1023 units; the widget's title gets the whole text.
    void setTitle(const std::u16string& title);
    std::u16string title() const { return title_; }
    void setMinimizeButton(bool on);
    bool minimizeButton() const { return minimizeButton_; }
    void setMaximizeButton(bool on);
    bool maximizeButton() const { return maximizeButton_; }
    void setCloseButton(bool on);
    bool closeButton() const { return closeButton_; }
    void setUiWindowBorder(bool on);
    bool uiWindowBorder() const { return uiWindowBorder_; }
    void setPreserveWindowPos(bool on);
    bool preserveWindowPos() const { return preserveWindowPos_; }
    void setPreserveWindowSize(bool on);
    bool preserveWindowSize() const { return preserveWindowSize_; }
    bool visible() const { return visible_; }
    void setVisible(bool visible);
    bool inputEnabled() const { return inputEnabled_; }
    void setInputEnabled(bool enabled);
    bool minimized() const { return minimized_; }
    void setMinimized(bool minimized);
    void setUpdateEnabled(bool enabled);
    bool isHidden() const { return false; }
    void setMinMaxRestrictions();
    void setWindowRegion();
    void addWindowRegion();
    void* uiElementHost() const { return nullptr; }
    void releaseUiWindow();
    // The toolkit window offers no file-name or folder dialogs.
    void* newFileNameRequest() { return nullptr; }
    void* newDirectoryRequest() { return nullptr; }
    void useVerticalScrollBarIfNecessary();
    void useHorizontalScrollBarIfNecessary();
    void updateVerticalExtent();
    void updateHorizontalExtent();
    int verticalScrollPos() const { return 0; }
    int horizontalScrollPos() const { return 0; }
    void setVerticalScrollPos(int position);
    void setHorizontalScrollPos(int position);
    void setIconBottomOffset(int offset);
    bool isForeground() { return isActive(); }
    // The widget's native window id, 0 without a widget.
    u64 nativeWindow();
    void refreshStandardIcon();

private:
    bool operatingWithWidget() const { return widget_ != nullptr && runMode() == RunModeOperating; }
    void notImplemented(const char16_t* operation);
    int frameWidth();
    int frameHeight();

    QWidget* widget_ = nullptr;
    int uiWindowType_ = UiWindowTypeNull;
    std::u16string title_;
    int pendingX_ = 0, pendingY_ = 0;
    bool pendingPositionSet_ = false;
    int pendingClientWidth_ = 0, pendingClientHeight_ = 0;
    bool pendingClientSizeSet_ = false;
    int pendingOuterWidth_ = 0, pendingOuterHeight_ = 0;
    bool pendingOuterSizeSet_ = false;
    bool hasCaption_ = true;
    bool sizingFlag_ = true;
    bool minimizeButton_ = false, maximizeButton_ = false, closeButton_ = false, uiWindowBorder_ = false;
    bool preserveWindowPos_ = false, preserveWindowSize_ = false, inputEnabled_ = false;
    bool visible_ = false, minimized_ = false;
    void* firstReference_ = nullptr;
    void* secondReference_ = nullptr;
    void* parentReference_ = nullptr;
    u32 windowValue_ = 0;
    u8 windowFlag_ = 0;
    u32 uiWindowStyle_ = 0;
    s32 depthCategory_ = 0, depthRank_ = 0, menuShown_ = 0;
};

// A new window, Frozen.
QtUiWindow* NewQtUiWindow();
