// The pull-down menu that opens over a world object: the manager hands out the menu being filled,
// providers add their options to it, and the menu's user hears the option chosen.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

class PixPullDownMenuUser
{
public:
    virtual void onPullDownMenuSelect(int option) = 0;

protected:
    ~PixPullDownMenuUser() = default;
};

class PixPullDownMenu
{
public:
    virtual void place(u64 doid, int x, int y) = 0;
    virtual void setPullDownMenuUser(PixPullDownMenuUser* user) = 0;
    virtual void addOption(const WChar* text, int option, bool isDefault) = 0;
    virtual void setColor(u32 rgb) = 0;
    // Appearance values, given as the provider received them.
    virtual void setTextAppearance(int value) = 0;
    virtual void setHighlightAppearance(int value) = 0;
    virtual void setBorderAppearance(int value) = 0;
    virtual void setShadowAppearance(int value) = 0;
    virtual void finish(int value) = 0;

protected:
    ~PixPullDownMenu() = default;
};

class PixPullDownMenuManager
{
public:
    // The menu being filled for the object that was clicked, or null.
    virtual PixPullDownMenu* menuBeingFilled() = 0;

protected:
    ~PixPullDownMenuManager() = default;
};

// A part that adds its options to the menu over a world object.
class PixWobPullDownMenuProvider
{
public:
    virtual void addPullDownMenuOptions(u64 doid, int x, int y, int appearance1, int appearance2) = 0;

protected:
    ~PixWobPullDownMenuProvider() = default;
};
