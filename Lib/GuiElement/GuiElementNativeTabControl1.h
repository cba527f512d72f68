// The native tab control element: a row of tabs, each with a text, a key and a data value; tabs
// are found and selected by key. The control shows no pages: callers place elements in its
// display area.
#pragma once

#include "GuiElement/GuiElementNativeElement.h"

class PixGuiElementTabControlUser
{
public:
    // The user selected another tab.
    virtual void onTabSelected(int key) = 0;

protected:
    ~PixGuiElementTabControlUser() = default;
};

// The operations marked live do nothing (and answer 0) until the run mode has been set to 3.
class PixGuiElementTabControl
{
public:
    virtual PiGuiElementBasicAttributes* guiElementBasicAttributes() = 0;
    virtual PiGuiElementFontAttributes* guiElementFontAttributes() = 0;
    virtual void setGuiElementTabControlUser(PixGuiElementTabControlUser* user) = 0;
    // Live; a null text makes a tab without text.
    virtual void addTab(const WChar* text, int key, int data) = 0;
    // Live; the platform tab control removes no tabs.
    virtual void removeTab(int key) = 0;
    virtual void removeAllTabs() = 0;
    virtual int tabData(int key) = 0;  // live: of the first tab with the key
    virtual int numTabs() = 0;         // live
    virtual int tabKey(int index) = 0; // live
    // Live; the platform tab control answers 0.
    virtual int selectedTabKey() = 0;
    // Selects the first tab with the key, without a notification.
    virtual void selectTab(int key) = 0;
    virtual void getDisplayArea(int* left, int* top, int* right, int* bottom) = 0;
    virtual void setTabControlRunMode(int mode) = 0;
    virtual int tabControlRunMode() = 0;

protected:
    ~PixGuiElementTabControl() = default;
};
