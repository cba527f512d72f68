// The shared base of the GUI windows that live in a platform window of their own (external and
// native-control windows): it keeps the window's geometry and simple attributes, stores them until
// the platform window is shown and forwards them afterwards, and restores and saves the window's
// rectangle through a named position record. The owner embeds one and overrides the hooks.
#pragma once

#include "GuiWindow/GuiWindowFaces.h"
#include "ZamtaCore/RunMode.h"

#include <string>

class PiUiPresence;
class PoGraContainerWidgit;
class Win32UiWindow;

// The rectangle a window restores: the forced advice, else the record's, else the advice, else the
// service's default placement for the name; false when there is none. *usedDefault tells whether
// the advice was taken.
bool GuiWindowChooseRestoredRect(PixGuiWindowPositionAdvice* advice, PixGuiWindowPositionRecord* record,
                                 const WChar* name, bool forceDefault, const OutZamtaPositionAdvice& defaultAdvice,
                                 OutZamtaPositionAdvice* out, bool* usedDefault);

class GuiWindowNativeCommon : public PiGuiWindowBasicAttributes
{
public:
    // The largest size a user may drag the window to starts as the viewport's client area.
    GuiWindowNativeCommon(int viewportWidth, int viewportHeight);
    virtual ~GuiWindowNativeCommon();
    GuiWindowNativeCommon(const GuiWindowNativeCommon&) = delete;
    GuiWindowNativeCommon& operator=(const GuiWindowNativeCommon&) = delete;

    // The owner's run mode (3 while it operates).
    void setOperatingMode(int mode) { operatingMode_ = mode; }
    int operatingMode() const { return operatingMode_; }
    // The platform window the owner made when it started operating; owned from here on.
    void setPlatformWindow(Win32UiWindow* window);
    Win32UiWindow* platformWindow() const { return window_; }
    // The owner shows its platform window: stored values are applied, then the rectangle is
    // restored from the record, the advice or the default placement.
    void showPlatformWindow();
    bool shown() const { return shownMode_ == RunModeOperating; }
    // Frees the tooltip, releases the record and destroys the platform window, in that order.
    void releaseNativeCommon();

    // Not owned; the record of the current name is asked of it.
    void setPositionAdviceManager(PixGuiWindowPositionAdvice* manager) { advice_ = manager; }
    // A change while shown restores the position again.
    void setPositionRecordName(const WChar* name);
    // Null when none was set.
    StringId positionRecordName() const { return hasRecordName_ ? StringId(recordName_.c_str()) : StringId(); }
    void setDefaultPositionAdvice(const OutZamtaPositionAdvice& advice);
    void setForceDefaultPositionAdvice(bool force) { forceDefault_ = force; }
    bool usedDefaultPositionAdvice() const { return usedDefault_; }
    void restorePosition();
    void savePosition();
    void setPosition(int x, int y);

    // The UI presence under a point: the page's, else the window's own; null while the platform
    // window is missing or hidden.
    PiUiPresence* uiPresenceAt(int x, int y);

    const std::u16string& tooltipText() const { return tooltip_; }
    u32 backgroundColor() const { return backgroundColor_; }
    bool allowUserResize() const { return allowUserResize_; }
    int minimumWidth() const { return minWidth_; }
    int minimumHeight() const { return minHeight_; }
    int maximumWidth() const { return maxWidth_; }
    int maximumHeight() const { return maxHeight_; }

    // PiGuiWindowBasicAttributes
    void setTooltipText(const WChar* text) override;
    void setMinimized(bool minimized) override;
    bool minimized() override;
    const WChar* windowText() override { return titleBarText(); }
    void setWidth(int width) override;
    int width() override { return width_; }
    void setHeight(int height) override;
    int height() override { return height_; }
    int unminimizedWidth() override { return savedWidth_; }
    int unminimizedHeight() override { return savedHeight_; }
    int insetWidth() override;
    int insetHeight() override;
    int windowWidthForInsetWidth(int width) override;
    int windowHeightForInsetHeight(int height) override;
    void windowPositionWrtParent(int& x, int& y) override;
    void setWindowPositionWrtParent(int x, int y) override { setPosition(x, y); }
    void setGuiWindowVisible(bool visible) override;
    bool guiWindowVisible() override;
    void setGuiWindowStyle(int) override {}
    void setGuiWindowTranslucency(u8) override {}
    void setGuiWindowBackgroundColor(u32 rgb) override;
    void setGuiWindowTransparentBackground(bool) override {}
    void setGuiWindowBackgroundFileName(const WChar* name) override { setBackgroundFileNameHook(name); }
    void setGuiWindowBackgroundGraster(const GrasterDesc* raster) override { setBackgroundGrasterHook(raster); }
    void setAllowUserResize(bool allow) override;
    void setUserResizableLimits(int minWidth, int minHeight, int maxWidth, int maxHeight) override;
    void setRotateAngle(double) override {}
    void setRedrawSuppressed(bool suppressed) override { redrawSuppressed_ = suppressed; }
    bool redrawSuppressed() override { return redrawSuppressed_; }
    void makeTopMost() override;
    void setRenderedWindowDepthRank(int) override {}
    int renderedWindowDepthRank() override { return 5; }
    void setTitleBar(bool on) override;
    bool titleBar() override;
    void setTitleBarText(const WChar* text) override;
    const WChar* titleBarText() override;
    void setMinimizeButton(bool on) override;
    bool minimizeButton() override;
    void setMaximizeButton(bool on) override;
    bool maximizeButton() override;
    void setCloseButton(bool on) override;
    bool closeButton() override;
    void setBorder(bool on) override;
    void setBorderColor(u32) override {}

protected:
    // Hooks the owner provides.
    virtual void onPositionRecordNotify() {}
    // After the visible flag changed a shown window.
    virtual void onVisibilityChanged() {}
    // May move a candidate rectangle before it is applied.
    virtual void constrainPosition(OutZamtaPositionAdvice& /*rect*/) {}
    // Shows or hides the platform window by the visible flag.
    virtual void applyVisible();
    // Moves and sizes the platform window, then saves the position record.
    virtual void applyGeometry();
    // The page's UI presence under a point; null when there is none.
    virtual PiUiPresence* pagePresenceAt(int /*x*/, int /*y*/) { return nullptr; }
    virtual PiUiPresence* ownUiPresence() { return nullptr; }
    // The whole page when region is null.
    virtual void invalidatePage(const WidgitRect* /*region*/) {}
    virtual PoGraContainerWidgit* pageWidgit() { return nullptr; }
    // Takes the background colour.
    virtual PoGraContainerWidgit* pageBodyWidgit() { return nullptr; }
    virtual void setBackgroundFileNameHook(const WChar* /*name*/) {}
    virtual void setBackgroundGrasterHook(const GrasterDesc* /*raster*/) {}

    // What the platform window reports, kept as the size and position written to the record.
    void setSavedSize(int width, int height)
    {
        savedWidth_ = width;
        savedHeight_ = height;
    }
    void setSavedPosition(int x, int y)
    {
        savedX_ = x;
        savedY_ = y;
    }

    int x_ = 15, y_ = 35;
    int width_ = 260, height_ = 410;

private:
    void restoreIfMinimized();
    void applyLimits();

    int operatingMode_ = RunModeReboot;
    int shownMode_ = RunModeReboot;
    int savedX_ = 15, savedY_ = 35;
    int savedWidth_ = 260, savedHeight_ = 410;
    Win32UiWindow* window_ = nullptr;
    PixGuiWindowPositionAdvice* advice_ = nullptr;
    PixGuiWindowPositionRecord* record_ = nullptr;
    std::u16string recordName_;
    bool hasRecordName_ = false;
    bool forceDefault_ = false;
    bool usedDefault_ = false;
    OutZamtaPositionAdvice defaultAdvice_;
    std::u16string tooltip_;
    bool visible_ = true;
    bool minimizedWhileHidden_ = false;
    u32 backgroundColor_ = 0x00FFFFFF;
    bool allowUserResize_ = false;
    bool redrawSuppressed_ = false;
    bool makeTopMostPending_ = false;
    bool limitsSet_ = false;
    int minWidth_ = 50, minHeight_ = 50;
    int maxWidth_ = 0, maxHeight_ = 0;
};
