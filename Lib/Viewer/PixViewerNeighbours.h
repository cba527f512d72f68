// Faces of the viewer's neighbours that are built elsewhere: the terrain renderer and the
// drawable it hands out, the uu-dob manager's and the dummy-object manager's viewer hooks, and
// the HUD renderers. The viewer skips each step whose neighbour is absent.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

class PixEnvironment;
class PixRenSceneContext;
class PixRenView;
class PixRenderer;
class TwodRenderer;
struct RenViewVolume;
struct RenderSettingsBlock;
class Triple;
struct ViewerViewParams;

// The terrain drawn under everything else for a view.
class PixTerrainDrawable
{
public:
    virtual void renderTerrain(const ViewerViewParams& view) = 0;
    // True while the terrain for this view is still loading; asking makes it load.
    virtual bool terrainBusy(const ViewerViewParams& view) = 0;
    // drawnWithHud: the world was drawn and the HUD was not skipped.
    virtual void frameEnded(bool drawnWithHud) = 0;

protected:
    ~PixTerrainDrawable() = default;
};

class PixTerrainRenderer
{
public:
    virtual void setTerrainParameter(int parameter) = 0;
    virtual void setImmediateRenderer(PixRenSceneContext* immediate) = 0;
    virtual void setRenderer(PixRenderer* renderer) = 0;
    virtual void setView(PixRenView* view) = 0;
    virtual void setEnvironment(PixEnvironment* environment) = 0;
    virtual void setRenderSettings(const RenderSettingsBlock& settings) = 0;
    virtual void setRunMode(int mode) = 0;
    // Null until started.
    virtual PixTerrainDrawable* terrainDrawable() = 0;

protected:
    ~PixTerrainRenderer() = default;
};

// The uu-dob manager's hook: told when the uu-doid set or the view override changes.
class PixViewerUuDobHook
{
public:
    virtual void onViewerChanged() = 0;

protected:
    ~PixViewerUuDobHook() = default;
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
