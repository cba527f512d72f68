// A viewer that takes viewable helpers' registrations and hands their render settings a renderer
// and a buffer factory of the test's choice (null unless set); it keeps the last registered
// viewable and description.
#pragma once

#include "Viewer/PixViewer.h"

// Acts as viewer and registrar at once, so a helper that asks the viewer for its registrar gets
// this same object back. addViewable remembers the latest viewable and description, through which
// the test can drive the viewable, and removeViewable forgets them. Render settings are reset to
// defaults on each request before the two test pointers go in.
class RegisteringViewer final : public PixViewer, public PixViewableRegistrar
{
public:
    void renderSettingsBlock(RenderSettingsBlock* out, ViewableDescNode*) override
    {
        *out = RenderSettingsBlock{};
        out->rendererHandle = renderer;
        out->vertexBufferFactory = vertexBufferFactory;
    }
    void* soundManager() override { return nullptr; }
    PixCameraAdvisable* advisableView() override { return nullptr; }
    PixViewerViewSource* viewSource() override { return nullptr; }
    PixViewerStats* stats() override { return nullptr; }
    bool ignoringWorld() override { return false; }
    void addUuDoid(u64) override {}
    void removeUuDoid(u64) override {}
    void setIgnoringWorld(bool) override {}
    u8 ignoringWorldRaw() override { return 0; }
    bool readyToLift() override { return true; }
    void setViewOverride(bool) override {}
    bool viewOverride() override { return false; }
    void setOverridePosition(const Triple&) override {}
    PixViewableRegistrar* registrar() override { return this; }
    bool skipsPhysEnvBlend() override { return false; }
    void addViewable(PixViewable* object, ViewableDesc* d, ViewableDescNode** outNode,
                     PixRenSceneContext** outRenderer) override
    {
        // Removal does not lower this count, so it tells how often registration happened, not what
        // is registered now.
        ++registrations;
        viewable = object;
        desc = d;
        *outNode = reinterpret_cast<ViewableDescNode*>(&nodeCell);
        *outRenderer = nullptr;
    }
    // The node is not compared: after two registrations, removing either one clears the record of
    // the latest.
    void removeViewable(ViewableDescNode*) override
    {
        viewable = nullptr;
        desc = nullptr;
    }

    PixRenderer* renderer = nullptr;
    PixRenVbufFactory* vertexBufferFactory = nullptr;
    PixViewable* viewable = nullptr;
    ViewableDesc* desc = nullptr;
    int registrations = 0;
    // Only its address matters, as a non-null node handle shared by all registrations. It must not
    // be dereferenced as a ViewableDescNode.
    int nodeCell = 0;
};
