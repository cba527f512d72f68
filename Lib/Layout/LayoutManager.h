// The layout manager decides where rectangular screen elements go inside a screen of known size.
// Fixed elements stay where their owners put them; relative elements ask for a placement and are
// moved clear of the elements already on the screen; transient managers are known but never block
// others. Elements are named by integer keys chosen by their owners; transient managers by
// themselves.
#pragma once

// Told the screen size when its element is added and whenever the size changes.
class PixLayoutSizeListener
{
public:
    virtual void layoutScreenSize(int width, int height) = 0;

protected:
    ~PixLayoutSizeListener() = default;
};

// Told a relative element's new position after every placement.
class PixLayoutPositionSink
{
public:
    virtual void layoutPosition(int x, int y) = 0;

protected:
    ~PixLayoutPositionSink() = default;
};

// Placements of a relative element.
enum LayoutPlacement
{
    LayoutLeft = 1,  // 0 as well
    LayoutTop = 1,   // 0 as well
    LayoutRight = 2,
    LayoutBottom = 2,
    LayoutCentred = 3,
    // Cascade and join the cascade list.
    LayoutCascade = 4,
    // Cascade without joining it.
    LayoutCascadeOnce = 5,
};

constexpr int LayoutMargin = 5;
constexpr int LayoutCascadeStart = 35;
constexpr int LayoutCascadeStep = 18;

// The layout face. An operation on an unknown key logs and changes nothing.
class PixLayoutManager
{
public:
    virtual void addFixedElement(int key, int x, int y, int width, int height, PixLayoutSizeListener* listener) = 0;
    virtual void updateFixedElement(int key, int x, int y, int width, int height) = 0;
    virtual void removeFixedElement(int key) = 0;
    // Adds an element not yet placed (at -1, -1).
    virtual void addRelativeElement(int key, int width, int height, PixLayoutSizeListener* listener,
                                    PixLayoutPositionSink* sink) = 0;
    // Stores the size, places the element (LayoutPlacement on each axis) and tells its sink.
    virtual void RelativeVPos(int key, int width, int height, int horizontal, int vertical) = 0;
    // Stores the size only.
    virtual void setRelativeElementSize(int key, int width, int height) = 0;
    // The owner moved the element itself (a null coordinate stays): the element leaves the
    // cascade and its placements are cleared.
    virtual void relativeElementPositionAdjustment(int key, const int* x, const int* y) = 0;
    virtual void removeRelativeElement(int key) = 0;
    // A transient element at (0, 0) of size 0, named and told the screen size by itself.
    virtual void addTransientManager(PixLayoutSizeListener* manager) = 0;
    virtual void removeTransientManager(PixLayoutSizeListener* manager) = 0;

protected:
    ~PixLayoutManager() = default;
};

// The manager's own face. Run modes: 1 after creation or a reset, 3 operating.
class PoxLayoutManager
{
public:
    virtual PixLayoutManager* layoutManager() = 0;
    // Tells every element's listener when the size changed.
    virtual void setScreenSize(int width, int height) = 0;
    // 3 turns mode 1 into 3; any other value forgets every element, sets the screen size to 0
    // and sets mode 1.
    virtual void setRunMode(int mode) = 0;
    virtual int runMode() = 0;
    virtual void deleteMe() = 0;

protected:
    ~PoxLayoutManager() = default;
};

PoxLayoutManager* NewLayoutManager();
