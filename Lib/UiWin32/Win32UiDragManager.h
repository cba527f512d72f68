// Drag and drop of items between the program's native controls: the picture that follows the
// pointer, the control under it and whether it takes the items, the pointer's look, the drop.
// Controls take part as drag sources (where items come from) and drag sinks (where they go).
#pragma once

#include "UiWin32/PiUiNativeControls.h"
#include "ZamtaCore/RunMode.h"

class PixUiWin32Control;

// A drop description is the source owner's own object; the drag manager only passes it on.
using UiDropDescription = void*;

// Hiding and showing the drag picture, nested: it shows again at the outermost show.
class PixUiDragImageDisplay
{
public:
    virtual void showDragImage(bool show) = 0;

protected:
    ~PixUiDragImageDisplay() = default;
};

// describeDrop asks the source's owner about a drop on the sink's item: a tree view sink passes
// the drop position (UiTreeViewDropPosition*) and the drop actions, a list view sink the drop
// actions and whether the drop goes onto the item.
class PixUiDragSource
{
public:
    virtual PixUiDragImageDisplay* dragImageFace() = 0;
    virtual UiDropDescription describeDrop(u64 targetItem, int second, int third) = 0;
    virtual void dragFinished(int result) = 0;

protected:
    ~PixUiDragSource() = default;
};

// Coordinates are the sink control's client coordinates; flag holds the drop actions on offer
// (UiDropAction*), and an answer with bit 0 set accepts.
class PixUiDragSink
{
public:
    virtual PixUiWin32Control* dropControl() = 0;
    virtual int dragEnter(PixUiDragSource* source, int x, int y, int flag) = 0;
    virtual int dragOver(int x, int y, int flag) = 0;
    virtual void dragLeave() = 0;
    virtual int drop(PixUiDragSource* source, int flag, int x, int y) = 0;

protected:
    ~PixUiDragSink() = default;
};

class Win32UiDragManager final : public RunModeMixIn, public PixUiDragImageDisplay
{
public:
    // Made Frozen with cleared fields; the owner gives it its desktop and sets its run mode.
    static Win32UiDragManager* make(PiUiNativeDesktop* desktop);

    PixUiDragImageDisplay* dragImageFace() { return this; }
    // Starts a drag out of the source control (start point in its client coordinates).
    void beginDrag(PixUiWin32Control* sourceControl, PixUiDragSource* source, UiNativeDragPicture picture, int hotX,
                   int hotY, int startX, int startY);
    // Ends it, dropping at the point (the source control's client coordinates) when drop is set.
    void endDrag(bool drop, int x, int y);
    void dragMove(int x, int y);
    // The control's drag sink (null removes it).
    void registerDropTarget(PiUiNativeControl* window, PixUiDragSink* sink);

    void showDragImage(bool show) override;

    // A sink going away is forgotten by the drag running over it (one drag runs at a time).
    static void SinkGone(PixUiDragSink* sink);

    bool dragging() const { return sourceControl_ != nullptr; }
    int hideCount() const { return hideCount_; }
    PixUiDragSink* currentSink() const { return sink_; }

protected:
    void clearConfiguredState() override;

private:
    Win32UiDragManager() = default;
    ~Win32UiDragManager() override;
    bool toScreen(int* x, int* y);
    void dropImage();

    PiUiNativeDesktop* desktop_ = nullptr;
    PiUiNativeDragImage* image_ = nullptr;
    PixUiDragSink* sink_ = nullptr;
    PixUiWin32Control* sourceControl_ = nullptr;
    PixUiDragSource* source_ = nullptr;
    int hideCount_ = 0;
};
