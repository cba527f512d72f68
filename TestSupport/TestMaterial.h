// A material that names its draw mode, counts its holds, releases and configurations, and sets
// the renderer's draw mode when configuring it.
#pragma once

#include "Ren/PixMaterial.h"
#include "Ren/PixRenderer.h"

class TestMaterial final : public PixMaterial
{
public:
    explicit TestMaterial(int mode) : mode_(mode) {}
    int drawMode() override { return mode_; }
    void configureRenderer(PixRenderer* renderer) override
    {
        ++configured;
        renderer->setDrawMode(mode_);
    }
    void holdMaterial() override { ++holds; }
    void releaseMaterial() override { ++releases; }

    int configured = 0;
    int holds = 0;
    int releases = 0;

private:
    int mode_;
};
