// A viewer for tests that draws nothing: its registrar keeps the viewables registered with it (in
// the order they came) and counts the removals; the render settings carry no renderer.
#pragma once

#include "Viewer/PixViewer.h"

#include <algorithm>
#include <vector>

class RecordingViewer final : public PixViewer, public PixViewableRegistrar
{
public:
    void renderSettingsBlock(RenderSettingsBlock* out, ViewableDescNode*) override { *out = RenderSettingsBlock{}; }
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

    // --- PixViewableRegistrar: each registration's node is its entry ---
    void addViewable(PixViewable* object, ViewableDesc* desc, ViewableDescNode** outNode,
                     PixRenSceneContext** outRenderer) override
    {
        entries.push_back(new Entry{object, desc});
        *outNode = reinterpret_cast<ViewableDescNode*>(entries.back());
        *outRenderer = nullptr;
    }
    void removeViewable(ViewableDescNode* node) override
    {
        auto* entry = reinterpret_cast<Entry*>(node);
        auto it = std::find(entries.begin(), entries.end(), entry);
        if (it == entries.end())
            return;
        delete entry;
        entries.erase(it);
        ++removed;
    }
    ~RecordingViewer()
    {
        for (Entry* e : entries)
            delete e;
    }

    struct Entry
    {
        PixViewable* viewable;
        ViewableDesc* desc;
    };
    std::vector<Entry*> entries;
    int removed = 0;
};
