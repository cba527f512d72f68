// A world object's viewable helper for tests of what draws through one: its slots, enabled flags and
// shown state kept as set, the slots begun recorded, and a render settings block the test fills
// (the renderer, the vertex buffers, the view, the textures).
#pragma once

#include "Viewer/ViewableHelper1.h"

#include <string>
#include <vector>

class FixedViewableHelper final : public PoxViewableHelper1
{
public:
    PixSubthob* subthob() override { return nullptr; }
    void setName(const WChar* n) override { name = n; }
    void setNumSubviewables(unsigned count) override
    {
        nodes.assign(count, ViewerSubviewableDescNode{});
        descs.assign(count, RenderDesc{});
        enabled.assign(count, 0);
    }
    unsigned numSubviewables() override { return unsigned(nodes.size()); }
    void setViewable(PixViewable*) override {}
    void setViewer(PixViewer*) override {}
    void setEventQueue(PiEventQueue*) override {}
    void renderSettings(RenderSettingsBlock* out) override { *out = block; }
    void setSubviewableEnabled(unsigned index, int on) override
    {
        if (index < enabled.size())
            enabled[index] = on;
    }
    void beginSubviewable(unsigned index) override { slots.push_back(int(index)); }
    void endSubviewable(unsigned) override {}
    void setShown(bool on, double) override { isShown = on; }
    bool shown() override { return isShown; }
    ViewableDesc* desc() override { return &viewable; }
    ViewerSubviewableDescNode* subviewable(unsigned index) override
    {
        return index < nodes.size() ? &nodes[index] : nullptr;
    }
    RenderDesc* renderDesc(unsigned index) override { return index < descs.size() ? &descs[index] : nullptr; }
    PixRenSceneContext* renderer() override { return nullptr; }
    int currentSubviewable() override { return -1; }

    RenderSettingsBlock block;
    std::u16string name;
    std::vector<ViewerSubviewableDescNode> nodes;
    std::vector<RenderDesc> descs;
    std::vector<int> enabled;
    // Slots begun, in order; cleared by the test as it likes.
    std::vector<int> slots;
    bool isShown = true;
    ViewableDesc viewable;
};
