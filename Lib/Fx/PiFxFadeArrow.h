// A white arrow with a black outline on the 2-D layer whose tip points at one node of a grid laid
// over the screen; from the first frame to the last it grows and fades out. It also plays three
// interface sounds for its owner.
#pragma once

#include "ZamtaCore/RunMode.h"

class PixSoundManager3;
class TwodRenderer;

class PiFxFadeArrow : public RunModeMixIn
{
public:
    virtual void render() = 0;
    virtual int frame() = 0;
    virtual void setFrame(int frame) = 0;
    virtual void setFrameCount(int count) = 0;
    virtual int frameCount() = 0;
    // Moves the frame by delta within 0 to frame count - 1; returns the frame plus delta before
    // the clamp.
    virtual int advanceFrame(int delta) = 0;
    virtual bool isLastFrame() = 0;
    virtual bool isFirstFrame() = 0;
    virtual void goToLastFrame() = 0;
    virtual void goToFirstFrame() = 0;
    // Sound 4100 when a or b is non-zero, else 4098.
    virtual void playStepSound(int a, int b) = 0;
    // Sound 4099.
    virtual void playShowSound() = 0;
    virtual void reservedOne() = 0;
    virtual void reservedTwo() = 0;
    virtual void setRenderer2d(TwodRenderer* renderer) = 0;
    virtual TwodRenderer* renderer2d() = 0;
    // Grid cells per screen side.
    virtual void setGridSize(int size) = 0;
    virtual int gridSize() = 0;
    // Keeps the manager's interface sound player; null or none: silent.
    virtual void setSoundManager(PixSoundManager3* manager) = 0;
    virtual PixSoundManager3* soundManager() = 0;
    virtual void setColumn(int column) = 0;
    virtual int column() = 0;
    virtual void setRow(int row) = 0;
    virtual int row() = 0;
};

// Frozen.
PiFxFadeArrow* NewFxFadeArrow();
