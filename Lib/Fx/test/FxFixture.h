// Effects over a recording renderer, a system-memory vertex buffer factory and a fixed camera,
// with reseeded random numbers.
#pragma once

#include "Camera/PixAnimoCam.h"
#include "Fid/StdFidImpl.h"
#include "Ren/RenVbuf.h"
#include "Ren/RenVbufFactory.h"
#include "Rnd/LxRandom.h"
#include "Viewer/PixViewer.h"

#include "RecordingRenderer.h"

#include <gtest/gtest.h>

class FxFixedCamera final : public PixCameraViewSource
{
public:
    Triple position{0, 0, 0};
    FastOri orientation = FastOri::identity();
    void cameraView(CameraView& view) override
    {
        view.position = position;
        view.orientation = orientation;
    }
    void cameraViewAgain(CameraView& view) override { cameraView(view); }
};

class FxFixture : public ::testing::Test
{
protected:
    FxFixture()
    {
        FidEnableFidsInThread();
        LxRandom::resetRandom12();
        factory = NewRenVbufFactory();
        settings.rendererHandle = &renderer;
        settings.vertexBufferFactory = factory->asFactory();
        settings.currentViewProvider = &camera;
    }
    ~FxFixture() override
    {
        RenFlushReleasedBuffers();
        delete factory;
    }

    PixRenVbufFactoryOwner* factory = nullptr;
    RecordingRenderer renderer;
    FxFixedCamera camera;
    RenderSettingsBlock settings;
};
