// A viewer whose camera stands where the test puts it (looking along the identity orientation);
// it has no registrar and draws nothing.
#pragma once

#include "Camera/PixAnimoCam.h"
#include "RecordingViewer.h"

#include <vector>

class FixedCameraViewer final : public ViewerWithoutWorld, public PixViewerViewSource
{
public:
    void renderSettingsBlock(RenderSettingsBlock* out, ViewableDescNode*) override { *out = RenderSettingsBlock{}; }
    PixViewableRegistrar* registrar() override { return nullptr; }
    PixViewerViewSource* viewSource() override { return this; }
    void updateView(CameraView&) override {}
    void currentView(CameraView* out) override
    {
        *out = CameraView{};
        out->position = position;
        out->orientation = FastOri::identity();
    }
    // The veil the test raises, and the uu-doids told to the viewer, in order.
    bool ignoringWorld() override { return veilUp; }
    void addUuDoid(u64 doid) override { uuDoidsAdded.push_back(doid); }
    void removeUuDoid(u64 doid) override { uuDoidsRemoved.push_back(doid); }
    Triple position{0, 0, 0};
    bool veilUp = false;
    std::vector<u64> uuDoidsAdded;
    std::vector<u64> uuDoidsRemoved;
};
