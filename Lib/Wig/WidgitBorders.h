// The six widgit borders: an outline with per-side thickness and per-state colours, four bevels of
// fixed thickness with six shades (raised, thin raised, ridge, sunken), and a raised bevel of any
// thickness derived from one colour. Sides are 0 top, 1 bottom, 2 left, 3 right.
#pragma once

#include "Wig/Widgit.h"

class PoOutlineWidgitBorder
{
public:
    virtual PiWidgitBorder* widgitBorder() = 0;
    virtual void setWidth(int width) = 0;
    virtual void setHeight(int height) = 0;
    // 0xRRGGBB colours, stored as pixels.
    virtual void setColors(int light, int mid, int dark, int state) = 0;
    // Pixel values stored unchanged.
    virtual void setPixelColors(int light, int mid, int dark, int state) = 0;
    virtual void setTopThickness(int thickness) = 0;
    virtual void setLeftThickness(int thickness) = 0;
    virtual void setRightThickness(int thickness) = 0;
    virtual void setBottomThickness(int thickness) = 0;
    virtual void setRunMode(RunMode mode) = 0;
    virtual void deleteMe() = 0;
    virtual RunMode runMode() = 0;
    virtual int leftThickness() = 0;
    virtual int topThickness() = 0;

protected:
    ~PoOutlineWidgitBorder() = default;
};

// The four bevels of fixed thickness; made Frozen, all sides enabled.
class PoWidgitBevelBorder : public RunModeMixIn
{
public:
    virtual PiWidgitBorder* widgitBorder() = 0;
    virtual void setWidth(int width) = 0;
    virtual void setHeight(int height) = 0;
    virtual void disableSide(int side) = 0;
    virtual void enableSide(int side) = 0;
    // Six 0xRRGGBB shades, darkest first (WidgitBevelShades).
    virtual void setShades(const int shades[6]) = 0;
    virtual int leftInset() = 0;
    virtual int topInset() = 0;
};

// The raised bevel of four pixels a side, with a notch on the left or right side.
class PoWidgitRaisedBorder2 : public PoWidgitBevelBorder
{
public:
    virtual void setNotch(bool enabled, int side, int start, int end) = 0;
};

class PoRaisedWidgitBorder
{
public:
    virtual PiWidgitBorder* widgitBorder() = 0;
    virtual void setWidth(int width) = 0;
    virtual void setHeight(int height) = 0;
    virtual void setThickness(int thickness) = 0;
    // The base colour; the two lights and darks are blended from it towards white and black.
    virtual void setColor(int rgb) = 0;
    virtual void setColors(int base, int light1, int light2, int dark1, int dark2) = 0;
    virtual void disableSide(int side) = 0;
    virtual void enableSide(int side) = 0;
    virtual void setNotch(bool enabled, int side, int start, int end) = 0;
    virtual void setRunMode(RunMode mode) = 0;
    virtual void deleteMe() = 0;
    virtual RunMode runMode() = 0;

protected:
    ~PoRaisedWidgitBorder() = default;
};

PoOutlineWidgitBorder* NewOutlineWidgitBorder();
PoWidgitRaisedBorder2* NewWidgitRaisedBorder2();
PoWidgitBevelBorder* NewWidgitRaisedBorder3();
PoWidgitBevelBorder* NewWidgitRidgeBorder();
PoWidgitBevelBorder* NewWidgitSunkenBorder();
PoRaisedWidgitBorder* NewRaisedWidgitBorder();
