// Faces of the viewer's neighbours that are built elsewhere: the terrain renderer and the
// drawable it hands out, the uu-dob manager's and the dummy-object manager's viewer hooks, and
// the HUD renderers. The viewer skips each step whose neighbour is absent.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

class PixEnvironment;
class PixRenSceneContext;
class PixRenView;
class PixRenderer;
class PixTerrainDb;
class PixViewerViewSource;
class TwodRenderer;
struct RenViewVolume;
struct RenderSettingsBlock;
class Triple;
struct ViewerViewParams;

// The terrain drawn under everything else for a view.
class PixTerrainDrawable
{
public:
    virtual void draw(const ViewerViewParams& view) = 0;
    // Builds with a larger budget; true while the terrain for this view is still settling.
    virtual bool prepare(const ViewerViewParams& view) = 0;
    virtual void setSunVisible(bool visible) = 0;
    virtual void releaseAll() = 0;
    // Destroys the whole renderer.
    virtual ~PixTerrainDrawable() = default;
};

// Set up before startOperating; the references are not owned.
class PixTerrainRenderer
{
public:
    virtual void setClientData(void* data) = 0;
    virtual void* getClientData() = 0;
    virtual void setView(PixRenView* view) = 0;
    // The scene that brackets the terrain's drawing; its PixRenderer draws it.
    virtual void setRenderer(PixRenSceneContext* renderer) = 0;
    virtual void setClientData2(void* data) = 0;
    virtual void setEnvironment(PixEnvironment* environment) = 0;
    virtual void setRenderContext(const RenderSettingsBlock& context) = 0;
    virtual void setWaterOn(u8 on) = 0;
    virtual PixTerrainDrawable* drawable() = 0;
    virtual void startOperating() = 0;
    virtual void stopOperating() = 0;
    virtual void setTerrainDb(PixTerrainDb* db) = 0;
    virtual PixTerrainRenderer* terrainRenderer() = 0;

protected:
    ~PixTerrainRenderer() = default;
};

// The uu-dob manager's hook: told when the viewer starts ignoring the world (it has just emptied its
// uu-doid set) and when the override position is set.
class PixUuDobViewerHook
{
public:
    virtual void onViewerIgnoringWorld() = 0;

protected:
    ~PixUuDobViewerHook() = default;
};

// The entry a dummy-object hook fills for a doid label.
struct ViewerDoidLabelEntry
{
    u64 doid;
    double x;
    double y;
    double z;
};

// The dummy-object manager's hook: given the view each frame, and asked for doid labels.
class PixViewerDummyDiraHook
{
public:
    virtual void setView(const Triple& position, const RenViewVolume& volume) = 0;
    // Fills at most capacity entries within the squared distance; answers how many it filled.
    virtual int fillDoidLabels(const RenViewVolume& volume, double distanceSquared, ViewerDoidLabelEntry* out,
                               int capacity) = 0;

protected:
    ~PixViewerDummyDiraHook() = default;
};

// One of the HUD's drawing steps.
class PixViewerHudRenderer
{
public:
    virtual void renderHud(TwodRenderer* twod) = 0;

protected:
    ~PixViewerHudRenderer() = default;
};

// The label manager's drawing: the name tags over the scene, once per frame with the HUD.
// The interactable manager as the viewer sees it: told the view position each frame.
class PixViewerInteractables
{
public:
    virtual void setViewPosition(const Triple& position) = 0;

protected:
    ~PixViewerInteractables() = default;
};

class PixViewerLabels
{
public:
    virtual void renderLabels(TwodRenderer* twod, PixViewerViewSource* view) = 0;

protected:
    ~PixViewerLabels() = default;
};

// The statistics graph display, shown and hidden by a debugging hot key.
class PixViewerStatsGraph
{
public:
    virtual bool shown() = 0;
    virtual void setShown(bool shown) = 0;

protected:
    ~PixViewerStatsGraph() = default;
};

// The debugging screen grabber, which records frames drawn through the viewer's renderSceneTo.
class PixViewerScreenGrabber
{
public:
    virtual void switchOff() = 0;
    virtual bool running() = 0;
    virtual void start(int mode) = 0;
    virtual void stop() = 0;
    virtual void reset() = 0;

protected:
    ~PixViewerScreenGrabber() = default;
};
