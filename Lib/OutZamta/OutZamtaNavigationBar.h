// The strip along the top of a browser window: the buttons Back, Forward, Stop, Refresh and Home
// and, with an address box, the address picture and an edit box showing the current address.
// Button clicks go to the window's browser.
//
//     PoxOutZamtaNavigationBar* bar = NewOutZamtaNavigationBar();
//     bar->setBrowserElement(browser); bar->setGuiWindow(window); bar->setAddressBox(true, url);
//     bar->setRunMode(RunModeOperating);
//     bar->layout(window->clientWidth());
//     ...
//     bar->deleteMe();
#pragma once

#include "ZamtaBase/ZamtaBase.h"
#include "ZamtaCore/RunMode.h"

class PixUiBrowser;
class PixUiEditBoxUser;
class Win32UiWindow;

constexpr int OutZamtaNavigationBarHeight = 26;
constexpr const char* OutZamtaAddressBoxElementId = "OZUrl";
constexpr int OutZamtaNavigationBarUrlLength = 1024;

struct OutZamtaRect
{
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// The places of the bar's parts for a bar of that width: the five buttons, then (with an address
// box) the address picture and the edit box, at least 100 wide.
struct OutZamtaNavigationBarLayout
{
    OutZamtaRect panel;
    OutZamtaRect buttons[5];
    OutZamtaRect picture;
    OutZamtaRect editBox;
};
OutZamtaNavigationBarLayout OutZamtaLayOutNavigationBar(int width, bool addressBox);

// The bar's parts are made when it starts operating (from the window, browser and address-box
// setting given before) and released when it stops.
class PoxOutZamtaNavigationBar : public RunModeMixIn
{
public:
    // With an address box a non-null url (cut to 1023 units) is the box's first text.
    virtual void setAddressBox(bool hasAddressBox, const WChar* url) = 0;
    virtual void setBrowserElement(PixUiBrowser* browser) = 0;
    // The window the bar's parts are made in.
    virtual void setGuiWindow(Win32UiWindow* window) = 0;
    // Hears the address box (text entered, focus lost, ...).
    virtual void setAddressBoxUser(PixUiEditBoxUser* user) = 0;
    virtual void layout(int width) = 0;
    // Shown in the address box once there is one.
    virtual void setAddressText(const WChar* url) = 0;
    // OutZamtaAddressBoxElementId with an address box, else null.
    virtual const char* addressBoxElementId() = 0;
    virtual void setForwardState(bool available) = 0;
    virtual void setBackState(bool available) = 0;

    // What the bar shows: the address box's text (null without a box) and width with its frame
    // (-1 without one), and whether Back and Forward can be pressed.
    virtual const WChar* addressText() = 0;
    virtual int addressBoxWidth() = 0;
    virtual bool backUsable() = 0;
    virtual bool forwardUsable() = 0;
};

// Frozen, with one reference (the creator's, dropped by deleteMe).
PoxOutZamtaNavigationBar* NewOutZamtaNavigationBar();
