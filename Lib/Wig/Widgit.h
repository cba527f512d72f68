// The widgit faces: what every widgit offers, what it asks of its container, vertical scrolling
// and borders, the free hit-test and colour functions, and the colour conversion all widgit
// setters share.
#pragma once

#include "Gra/Graster.h"
#include "Ui/UiEvent.h"
#include "ZamtaCore/RunMode.h"

class PiWidgitContainer;
class PiWidgitBorder;

using WidgitRect = GraPointRect;

// Widgits have states 0 to 9, borders sides 0 to 3, containers children 0 to 4,095.
constexpr int WidgitNumStateSlots = 10;
constexpr int WidgitMaxChildren = 4096;
constexpr int WidgitNumSides = 4;

// The stored pixel of a 0xRRGGBB colour: red in the low byte, alpha 0xFF (0x123456 becomes
// 0xFF563412; 0xFFFFFF becomes 0xFFFFFFFF, that is -1, "no key").
inline int WidgitPixelFromRgb(int rgb)
{
    const u32 c = static_cast<u32>(rgb);
    return static_cast<int>(0xFF000000u | ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu));
}
// The 0xRRGGBB colour of a stored pixel (alpha dropped).
inline u32 WidgitRgbFromPixel(int pixel)
{
    const u32 p = static_cast<u32>(pixel);
    return ((p & 0xFFu) << 16) | (p & 0xFF00u) | ((p >> 16) & 0xFFu);
}

class PiWidgit
{
public:
    virtual void render(GrasterDesc* raster, WidgitRect* clip, int flag) = 0;
    virtual int width() = 0;
    virtual int height() = 0;
    virtual int numStates() = 0;
    virtual void setState(int state) = 0;
    virtual int state() = 0;
    virtual int numChildren() = 0;
    virtual PiWidgit* child(int index) = 0;
    virtual void childPosition(int index, int* x, int* y) = 0;
    virtual PiWidgitContainer* container() = 0;
    virtual PiUiEventSink* uiEventSink() = 0;
    virtual void setVisible(bool visible) = 0;
    virtual bool visible() = 0;
    virtual void* owner() = 0;
    virtual void setBorder(PiWidgitBorder* border) = 0;
    virtual PiWidgitBorder* border() = 0;
    virtual void onAncestorMoved() = 0;

protected:
    ~PiWidgit() = default;
};

class PiWidgitContainer
{
public:
    virtual void invalidateRect(PiWidgit* child, WidgitRect* rect) = 0;
    virtual void invalidateWidgit(PiWidgit* child) = 0;
    virtual int widthOf(PiWidgit* child) = 0;
    virtual int heightOf(PiWidgit* child) = 0;
    virtual void widgitToRoot(PiWidgit* child, int x, int y, int* rootX, int* rootY) = 0;
    virtual void rootToWidgit(PiWidgit* child, int rootX, int rootY, int* x, int* y) = 0;
    virtual void onWidgitChanged(PiWidgit* child) = 0;

protected:
    ~PiWidgitContainer() = default;
};

class PiWidgitScrollable
{
public:
    virtual int extentAbove() = 0;
    virtual int extentBelow() = 0;
    virtual int viewHeight() = 0;
    virtual int viewWidth() = 0;
    virtual void setScrollPosition(int position, int state, bool redraw) = 0;
    virtual int scrollPosition(int state) = 0;

protected:
    ~PiWidgitScrollable() = default;
};

class PiWidgitBorder
{
public:
    virtual void draw(PiWidgit* widgit, GrasterDesc* raster, WidgitRect* clip, int flag) = 0;
    virtual int innerWidth() = 0;
    virtual int innerHeight() = 0;
    virtual int leftInset() = 0;
    virtual int rightInset() = 0;
    virtual int topInset() = 0;
    virtual int bottomInset() = 0;
    virtual void setHeight(int height) = 0;
    virtual void setWidth(int width) = 0;

protected:
    ~PiWidgitBorder() = default;
};

// True when 0 <= x < width and 0 <= y < height of the widgit as its container reports them.
bool WidgitPointInside(PiWidgit* widgit, int x, int y);
// The root point converted through the widgit's container, then WidgitPointInside.
bool WidgitContainsRootPoint(PiWidgit* widgit, int rootX, int rootY);
// Mouse position changes and button events whose position lies in the widgit; never an event
// flagged UiModifierFlagsClickedIn.
bool WidgitHitByUiEvent(PiWidgit* widgit, const UiEvent& event);
// -1 above the widgit, 1 below it, else 0.
int WidgitVerticalSideOfRootPoint(PiWidgit* widgit, int rootX, int rootY);
int WidgitVerticalSideOfUiEvent(PiWidgit* widgit, const UiEvent& event);
// Six shades of a 0xRRGGBB colour, darkest first: a quarter, a half and three quarters of each
// channel, the colour, then a third and two thirds of the way to white.
void WidgitBevelShades(int rgb, int shades[6]);
// The first steps of drawing a widgit of width by height: clips the clip to the raster (false when
// nothing is left), fills it with the margin pixel 0x8040E0 when the raster reaches past the
// widgit, lets the border draw, and gives the content area inside the border's insets (clipped to
// the raster, never negative).
bool WidgitBeginRender(PiWidgit* widgit, GrasterDesc& raster, const WidgitRect& clipIn, int width, int height,
                       PiWidgitBorder* border, int flag, WidgitRect& clip, WidgitRect& content);
// The position of a mouse position change (4) or button event (7, 8); false for other types.
bool WidgitUiEventPosition(const UiEvent& event, int* x, int* y);
