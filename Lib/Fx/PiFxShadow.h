// A soft blob shadow on the ground below an object: a textured square, or a grid draped over
// uneven ground, turned to the object's heading, lifted toward the camera and faded as the ground
// gets farther below.
#pragma once

#include "Math/FastOri.h"
#include "Math/Triple.h"
#include "Viewer/PixViewer.h"
#include "ZamtaCore/RunMode.h"
#include "ZamtaCore/StringId.h"

class PixEnvironment;

class PiFxShadow : public RunModeMixIn
{
public:
    // Finds the ground and the shadow's pose for the object at step t.
    virtual void update(s64 step, double size, const Triple& position, double headingDegrees) = 0;
    virtual void render() = 0;
    // False (nothing written) on level ground; else the ground's tilt applied to the shadow's
    // orientation, the centre, and whether the shadow is shown.
    virtual bool getGroundPose(Triple* position, FastOri* orientation) = 0;
    virtual void setSubviewableDesc(ViewerSubviewableDescNode* record) = 0;
    virtual void setRenderSettings(const RenderSettingsBlock& settings) = 0;
    // Takes the presence directory, the world clock and the "rovivCompass" from it.
    virtual void setEnvironment(PixEnvironment* env) = 0;
    virtual void setTexture(const StringId& name) = 0;
    virtual void setSizeFactor(double factor) = 0;
    virtual void setLift(double minimum, double maximum, double perUnitOfCameraHeight) = 0;
    // Cells per side; more than 1 drapes a grid over the ground.
    virtual void setGridCells(u32 cells) = 0;
    // The object the grid-point probes ignore.
    virtual void setIgnoredObject(u64 doid) = 0;
};

// Frozen, with the defaults.
PiFxShadow* NewFxShadow();
