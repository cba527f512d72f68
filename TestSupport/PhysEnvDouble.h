// A physical environment that answers fixed values which a test sets; a new listener is told at
// once, as the real one does, and the listeners are kept for notify().
#pragma once

#include "PhysEnv/PhysEnv1.h"
#include "Math/Triple.h"
#include "ZamtaCore/StringId.h"

#include <vector>

class PhysEnvDouble final : public PixPhysEnv
{
public:
    void addListener(PixPhysEnvListener* listener) override
    {
        listeners.push_back(listener);
        listener->physEnvChanged(this);
    }
    void removeListener(PixPhysEnvListener* listener) override { std::erase(listeners, listener); }
    // Tells every listener that the values changed.
    void notify()
    {
        for (PixPhysEnvListener* l : std::vector<PixPhysEnvListener*>(listeners))
            l->physEnvChanged(this);
    }
    PhysEnvRgb fogColor() override { return fog; }
    double fogStart() override { return fogNear; }
    double fogEnd() override { return fogFar; }
    PhysEnvLight worldAmbient() override { return ambient; }
    PhysEnvLight worldDiffuse() override { return diffuse; }
    PhysEnvLight sunIntensity() override { return sun; }
    u8 customLighting() override { return 0; }
    double sunPosX() override { return sunPos.x(); }
    double sunPosY() override { return sunPos.y(); }
    double sunPosZ() override { return sunPos.z(); }
    StringId skyDomeFileName() override { return skyDome; }
    StringId sunLightFileName() override { return sunlight; }
    StringId waterFileName() override { return StringId(); }
    StringId audioControlFile() override { return StringId(); }
    StringId climateName() override { return StringId(); }
    double timeForSkyDomeRotation() override { return rotationTime; }
    u32 avatarStyle() override { return 0; }
    u32 numBlendSteps() override { return steps; }

    PhysEnvLight ambient{255, 40, 60, 80};  // master, red, green, blue
    PhysEnvLight diffuse{127, 200, 180, 160};
    PhysEnvLight sun{200, 255, 128, 64};
    Triple sunPos{1, 2, 2};
    u32 steps = 1;
    PhysEnvRgb fog{100, 120, 140};
    double fogNear = 50;
    double fogFar = 900;
    StringId skyDome;
    StringId sunlight;
    double rotationTime = 0;
    std::vector<PixPhysEnvListener*> listeners;
};

