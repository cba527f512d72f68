// Render settings over a recording renderer, a system-memory vertex buffer factory and a fixed
// camera, with fault-isolation domains on in the thread and reseeded random numbers.
#pragma once

#include "FixedCameraView.h"
#include "Fid/StdFidImpl.h"
#include "RecordingRenderer.h"
#include "Ren/RenVbuf.h"
#include "Ren/RenVbufFactory.h"
#include "Rnd/LxRandom.h"

struct RecordingRenderSettings
{
    RecordingRenderSettings()
    {
        FidEnableFidsInThread();
        LxRandom::resetRandom12();
        factory = NewRenVbufFactory();
        settings.rendererHandle = &renderer;
        settings.vertexBufferFactory = factory->asFactory();
        settings.currentViewProvider = &camera;
    }
    ~RecordingRenderSettings()
    {
        RenFlushReleasedBuffers();
        delete factory;
    }
    RecordingRenderSettings(const RecordingRenderSettings&) = delete;
    RecordingRenderSettings& operator=(const RecordingRenderSettings&) = delete;

    PixRenVbufFactoryOwner* factory = nullptr;
    RecordingRenderer renderer;
    FixedCameraView camera;
    RenderSettingsBlock settings;
};
