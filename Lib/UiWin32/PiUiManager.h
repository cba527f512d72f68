// The platform UI manager as the rest of the program sees it: windows, menus, the mouse capture
// and cursor, desktop sounds, cookies, screen metrics and the login-data sinks.
#pragma once

#include "Ui/PiUiWindow.h"
#include "Ui/UiEvent.h"
#include "ZamtaCore/RunMode.h"

#include <string>

class PiTimeClock;
class PiUiDynamicDataSink;
class PiUiMouseCaptureListener;
class PixUiImageList;
class PixUiMenuResource;

class PiUiManager
{
public:
    virtual void setRunMode(RunMode mode) = 0;
    virtual RunMode runMode() const = 0;
    // A new window, or null when 100 exist.
    virtual PiUiWindow* newUiPlatformWindow() = 0;
    virtual bool canCreateUiWindow() const = 0;
    // A new menu resource, Operating.
    virtual PixUiMenuResource* menuResource() = 0;
    // A new image list, Operating; released with releaseUiImageList.
    virtual PixUiImageList* imageListResource() = 0;
    virtual void forwardUiEventToFocus(UiEvent& event, PiUiWindow* source) = 0;
    // The window of this process under the event's position, with the position in its client
    // coordinates; null (with the screen position) when the point is not on one of ours.
    virtual PiUiWindow* uiWindowAtEventPoint(const UiEvent& event, int* x, int* y) = 0;
    virtual void noteTextPair(const WChar* first, const WChar* second) = 0;
    virtual void resetInputIdleTime() = 0;
    virtual void setApplicationFlag(int flag) = 0;
    virtual int applicationFlag() = 0;
    virtual void setTimeClock(PiTimeClock* clock) = 0;
    virtual void setApplicationValueA(int value) = 0;
    virtual void setApplicationValueB(int value) = 0;
    // The button's state now (the right one when right is true).
    virtual bool isMouseButtonDown(bool right) = 0;
    virtual PiUiWindow* captureUiWindow() = 0;
    virtual void pollKeyboard() = 0;
    virtual void addMouseCaptureListener(PiUiMouseCaptureListener* listener) = 0;
    virtual void removeMouseCaptureListener(PiUiMouseCaptureListener* listener) = 0;
    virtual void setCursorPos(int x, int y) = 0;
    virtual void getCursorPos(int* x, int* y) = 0;
    virtual int screenWidth() = 0;
    virtual int screenHeight() = 0;
    // Sets a cookie for an http or https URL in the program's browser profile; false when refused.
    virtual bool setInternetCookie(const WChar* cookie, const WChar* url) = 0;
    virtual void playDesktopSound(s32 soundId) = 0;
    virtual void setDynamicDataSink(PiUiDynamicDataSink* sink, const WChar* key) = 0;
    virtual PiUiWindow* activeUiWindow() = 0;
    // The caption height less 18 pixels.
    virtual int captionHeightAdjustment() = 0;

protected:
    ~PiUiManager() = default;
};

// Where cookies go: the embedded browser's profile store. Without one, cookies are refused.
class PiUiCookieStore
{
public:
    // url is http or https; both texts are Latin-1 of at most 1,023 bytes. False when refused.
    virtual bool setCookie(const std::string& url, const std::string& cookie) = 0;

protected:
    ~PiUiCookieStore() = default;
};
// Installs the store (kept, not copied); null removes it.
void Win32SetUiCookieStore(PiUiCookieStore* store);

// Plays desktop sound files asynchronously; failures are logged, never shown.
class PiUiSoundPlayer
{
public:
    virtual void playSoundFile(const char* fileName) = 0;

protected:
    ~PiUiSoundPlayer() = default;
};
// Installs the player (kept, not copied); null removes it.
void Win32SetUiSoundPlayer(PiUiSoundPlayer* player);

// The process's UI manager, made on first use and never destroyed.
PiUiManager* PlatformDefaultUiManager();
