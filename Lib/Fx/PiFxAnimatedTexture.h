// Textured quads at a point facing the camera, each showing one cell of a texture cut into
// sequences of cells; while playing, every quad steps through its sequence and then jumps to a
// random one. A name containing ".mov" is a movie texture that animates by itself.
#pragma once

#include "Math/FastOri.h"
#include "Math/Triple.h"
#include "Viewer/PixViewer.h"
#include "ZamtaCore/RunMode.h"
#include "ZamtaCore/StringId.h"

struct TexSettings;

class PiFxAnimatedTexture : public RunModeMixIn
{
public:
    virtual void setSubviewableDesc(ViewerSubviewableDescNode* record) = 0;
    virtual void setRenderSettings(const RenderSettingsBlock& settings) = 0;
    // A new name loads the texture; new sequence counts drop the cell table.
    virtual void setAnimation(const StringId& name, u32 cellsPerRow, u32 cellsInSequences, u32 sequences,
                              const TexSettings* loadParameter) = 0;
    virtual bool isLoaded() = 0;
    virtual void setAlpha(u8 alpha) = 0;
    virtual void setFaceCameraAroundUp(bool on) = 0;
    virtual void setKeepOrientationOnScreen(bool on) = 0;
    virtual void setFaceScreen(bool on) = 0;
    virtual void setAdditive(bool on) = 0;
    virtual void setFadeWithDistance(bool on) = 0;
    virtual void setCentred(bool on) = 0;
    // Shows the texture flipped left to right.
    virtual void setMirrored(bool on) = 0;
    virtual void setNumActiveSequences(u32 count) = 0;
    virtual void play() = 0;
    virtual void stop() = 0;
    virtual void chooseRandomSequences() = 0;
    virtual bool isPlaying() = 0;
    virtual void setPosition(const Triple& position) = 0;
    virtual void setOrientation(const FastOri& ori) = 0;
    virtual void setSize(double width, double height) = 0;
    virtual void render() = 0;
    virtual void step() = 0;
};

// Frozen, with the defaults.
PiFxAnimatedTexture* NewFxAnimatedTexture();
