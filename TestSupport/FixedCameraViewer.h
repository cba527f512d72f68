// A viewer whose camera stands where the test puts it (looking along the identity orientation);
// it has no registrar and draws nothing.
#pragma once

#include "Camera/PixAnimoCam.h"
#include "RecordingViewer.h"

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
    Triple position{0, 0, 0};
};
