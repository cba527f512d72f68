// The border an element may carry around its surface: at most one of five kinds, chosen by
// scripts, whose side thicknesses shrink the element's inner area.
#pragma once

#include "Wig/Widgit.h"
#include "ZamtaCore/RunMode.h"

class PixGuiElementRaisedBorder
{
public:
    // The raised border's run mode (the thin raised one when that is installed).
    virtual void setGuiElementRaisedBorderRunMode(int mode) = 0;
    // Six 0xRRGGBB shades, darkest first, for the installed raised, thin raised, ridge or sunken
    // border.
    virtual void setBorderColors(const int colors[6]) = 0;

protected:
    ~PixGuiElementRaisedBorder() = default;
};

class PixGuiElementRidgeBorder
{
public:
    virtual void setGuiElementRidgeBorderRunMode(int mode) = 0;
    virtual void setBorderColors(const int colors[6]) = 0;

protected:
    ~PixGuiElementRidgeBorder() = default;
};

class PixGuiElementSunkenBorder
{
public:
    virtual void setGuiElementSunkenBorderRunMode(int mode) = 0;
    virtual void setBorderColors(const int colors[6]) = 0;

protected:
    ~PixGuiElementSunkenBorder() = default;
};

class PixGuiElementOutlineBorder
{
public:
    // The outline's top, left, bottom and right thickness, in that order.
    virtual void setThickness(int top, int left, int bottom, int right) = 0;
    // The outline's three 0xRRGGBB colours of state 0.
    virtual void setColor(int light, int mid, int dark) = 0;
    virtual void setGuiElementOutlineBorderRunMode(int mode) = 0;

protected:
    ~PixGuiElementOutlineBorder() = default;
};

class PixGuiElementBorderConstructor
{
public:
    // Each creating operation first removes the installed border.
    virtual PixGuiElementRaisedBorder* createNewRaisedBorder() = 0;
    virtual PixGuiElementRaisedBorder* createNewThinRaisedBorder() = 0;
    virtual PixGuiElementRidgeBorder* createNewRidgeBorder() = 0;
    virtual PixGuiElementOutlineBorder* createNewOutlineBorder() = 0;
    virtual PixGuiElementSunkenBorder* createNewSunkenBorder() = 0;
    virtual void removeBorder() = 0;

protected:
    ~PixGuiElementBorderConstructor() = default;
};

// Made Frozen; elements set it operating after giving it their surface. Stopping removes the
// border; a reboot restores the size 10 by 10 and the needs-redraw flag.
class PoGuiElementBorderConstructor : public RunModeMixIn
{
public:
    virtual PixGuiElementBorderConstructor* guiElementBorderConstructor() = 0;
    virtual void setTargetWidgit(PiWidgit* widgit) = 0;
    virtual void setSize(int width, int height) = 0;
    virtual void removeInstalledBorder() = 0;
    virtual int leftThickness() = 0;
    virtual int rightThickness() = 0;
    virtual int topThickness() = 0;
    virtual int bottomThickness() = 0;
    virtual bool needsRedraw() = 0;
    virtual void setNeedsRedraw(bool needsRedraw) = 0;
};

PoGuiElementBorderConstructor* NewGuiElementBorderConstructor();
