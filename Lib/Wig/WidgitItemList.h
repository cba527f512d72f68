// A vertically scrolling list that makes widgits only for the items in view, linear or circular.
#pragma once

#include "Wig/Widgit.h"

class PiGraAsset;

// The creator's items: their positions, heights and widgits.
class PiWidgitItemSource
{
public:
    // y of item i's top within the whole list; tops do not decrease with the index.
    virtual int itemTop(int i) = 0;
    // The summed heights of the items after item i.
    virtual int itemHeightBelow(int i) = 0;
    virtual int itemHeight(int i) = 0;
    // The widgit that shows item i; the source keeps it.
    virtual PiWidgit* itemWidgit(int i) = 0;
    // The list no longer shows that widgit.
    virtual void releaseItemWidgit(PiWidgit* widgit) = 0;
    virtual int numItems() = 0;

protected:
    ~PiWidgitItemSource() = default;
};

class PiWidgitItemList
{
public:
    virtual PiWidgit* widgit() = 0;
    virtual void setBackgroundColor(int rgb) = 0;
    virtual void setBackgroundGraAsset(PiGraAsset* asset) = 0;
    virtual void setKeyColor(int rgb) = 0;
    virtual void setUiEventSink(PiUiEventSink* sink) = 0;
    virtual PiWidgitScrollable* widgitScrollable() = 0;
    virtual PiWidgitContainer* widgitContainer() = 0;
    virtual void setItemSource(PiWidgitItemSource* source) = 0;
    virtual PiWidgitItemSource* itemSource() = 0;
    // Notices that change nothing: the list reads the source when it rebuilds.
    virtual void itemAdded(int index) = 0;
    virtual void itemRemoved(int index) = 0;
    // Cells showing items from `from` on are dropped and made again.
    virtual void itemsChanged(int from) = 0;
    virtual void itemUpdated(int index) = 0;
    virtual void removeAllCells() = 0;
    virtual void setWidth(int width) = 0;
    virtual void setHeight(int height) = 0;
    // The item under a point of the list's coordinates, -1 for none.
    virtual int itemAt(int x, int y) = 0;
    virtual void setMaxCells(int count) = 0;
    virtual void setCircular(bool circular) = 0;
    virtual bool needsScrolling() = 0;
    virtual void setContainer(PiWidgitContainer* container) = 0;
    virtual void setOwner(void* owner) = 0;
    virtual void deleteMe() = 0;
    virtual void setRunMode(RunMode mode) = 0;
    virtual RunMode runMode() = 0;

protected:
    ~PiWidgitItemList() = default;
};

PiWidgitItemList* NewWidgitItemList();
