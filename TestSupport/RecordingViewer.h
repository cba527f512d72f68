// A viewer that registers viewables and records them: each gets the scene context the test hands
// it (none by default) and a render-settings block empty but for the renderer, force-feedback
// device, texture service, camera and vertex buffers the test names (none by default); the test calls a
// viewable's frame as the viewer would, and may give it a camera view.
#pragma once

#include "Viewer/PixViewer.h"

#include <algorithm>
#include <list>
#include <string>

// A viewer of no world: no sound manager, camera, view source or statistics, never veiled. A test
// viewer adds its registrar and render settings.
class ViewerWithoutWorld : public PixViewer
{
public:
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
    bool skipsPhysEnvBlend() override { return false; }

protected:
    ~ViewerWithoutWorld() = default;
};

class RecordingViewer final : public ViewerWithoutWorld, public PixViewableRegistrar
{
public:
    struct Registered
    {
        PixViewable* viewable;
        ViewableDesc* desc;
        std::string name;
    };

    void renderSettingsBlock(RenderSettingsBlock* out, ViewableDescNode*) override
    {
        *out = RenderSettingsBlock{};
        out->rendererHandle = renderer;
        out->forceFeedbackManager = forceFeedback;
        out->textureService = textureService;
        out->currentViewProvider = cameraViews;
        out->vertexBufferFactory = vertexBuffers;
    }
    PixViewableRegistrar* registrar() override { return this; }
    // The renderer the frames' settings name; none by default.
    PixRenderer* renderer = nullptr;
    // The force-feedback device the settings carry; none by default.
    void* forceFeedback = nullptr;
    // The texture asset manager and the camera the settings carry; none by default.
    void* textureService = nullptr;
    PixCameraViewSource* cameraViews = nullptr;
    // Where particle effects make their buffers; none by default.
    PixRenVbufFactory* vertexBuffers = nullptr;
    PixViewerViewSource* viewSource() override { return views; }
    // The camera's view; none by default.
    PixViewerViewSource* views = nullptr;
    PixCameraAdvisable* advisableView() override { return advisable; }
    // The camera advisors steer; none by default.
    PixCameraAdvisable* advisable = nullptr;

    void addViewable(PixViewable* object, ViewableDesc* desc, ViewableDescNode** outNode,
                     PixRenSceneContext** outRenderer) override
    {
        std::string name;
        for (const WChar* c = desc->name; *c != 0; ++c)
            name += static_cast<char>(*c);
        registered.push_back({object, desc, name});
        *outNode = reinterpret_cast<ViewableDescNode*>(&registered.back());
        *outRenderer = scene;
        ++added;
    }
    void removeViewable(ViewableDescNode* node) override
    {
        const auto at = std::find_if(registered.begin(), registered.end(), [&](const Registered& r) {
            return reinterpret_cast<const ViewableDescNode*>(&r) == node;
        });
        if (at != registered.end())
            registered.erase(at);
        ++removed;
    }

    PixRenSceneContext* scene = nullptr;
    std::list<Registered> registered;  // stable: their addresses are the nodes
    int added = 0;
    int removed = 0;
};
