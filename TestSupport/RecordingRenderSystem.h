// A render system over a recording core in its own environment, made operating.
#pragma once

#include "Env/PoxHashingEnvironment.h"
#include "Fid/Fid.h"
#include "Ren/RenderSystem.h"

#include "RecordingRenderCore.h"

// Building one yields a running render system whose drawing ends up as text in core. The
// environment has to exist before the control is given it, and the run mode is switched last, once
// platform and viewport are set.
struct RecordingRenderSystem
{
    RecordingRenderSystem()
    {
        FidEnableFidsInThread();
        henv = NewHashingEnvironment();
        control = NewRenderSystem();
        control->setEnvironment(henv->environment());
        system = static_cast<RenderSystem*>(control->renderSystem());
        system->setPlatform(&platform);
        system->setViewport(0, 0, 640, 480);
        control->setRunMode(RunModeOperating);
    }
    ~RecordingRenderSystem()
    {
        // The control goes before the environment it was given; core and platform are members, so
        // they outlast both.
        control->deleteMe();
        henv->deleteMe();
    }
    RecordingRenderSystem(const RecordingRenderSystem&) = delete;
    RecordingRenderSystem& operator=(const RecordingRenderSystem&) = delete;

    RecordingRenderCore core;
    RecordingPlatform platform{&core};
    PoxHashingEnvironment* henv = nullptr;
    PixRenderSystemControl* control = nullptr;
    RenderSystem* system = nullptr;
};
