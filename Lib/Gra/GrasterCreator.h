// Raster creators: decode tasks made by file name that hand their raster to a requester. The
// JPEG creator decodes in time slices on an event queue.
#pragma once

#include "Gra/Graster.h"

#include <cstddef>

class GrasterCreator;
class PiEventQueue;
class PiTimeClock;

// Told when a creator's raster is ready; the raster then belongs to the requester. A creator whose
// decoding fails tells it with a null raster, so that the requester forgets the creator.
class PiGrasterRequester
{
public:
    virtual void onGrasterReady(GrasterCreator* creator, PoGraster* raster) = 0;

protected:
    ~PiGrasterRequester() = default;
};

class PiGrasterCreatorTask
{
public:
    // Runs the decoding; the creator releases itself when it has delivered its raster (or failed).
    virtual void run() = 0;

protected:
    ~PiGrasterCreatorTask() = default;
};

class GrasterCreator
{
public:
    virtual void setDataSize(size_t size) = 0;
    // Takes over a block from zamta_malloc; the creator frees it when it is released.
    virtual void setData(u8* data) = 0;
    virtual void setTargetFormat(int format) = 0;
    virtual void setRequester(PiGrasterRequester* requester) = 0;
    virtual void setAlphaThreshold(u8 threshold) = 0;
    virtual PiGrasterCreatorTask* task() = 0;
    // Releases the creator before it has delivered: cancels pending work and frees everything.
    virtual void release() = 0;

protected:
    ~GrasterCreator() = default;
};

// The creator for the name's extension ("raw", "png", "jpg", "dds"), or null.
GrasterCreator* NewGrasterCreator(const WChar* fileName);

// The JPEG creator's event queue and clock (the calling thread's default queue and the platform
// clock unless set); null when creator is not a JPEG creator.
bool GrasterCreatorSetEventQueue(GrasterCreator* creator, PiEventQueue* queue, PiTimeClock* clock);

// Seconds a JPEG slice may run and seconds between slices.
constexpr double GraJpegSliceSeconds = 0.003;
constexpr double GraJpegSliceInterval = 0.04;
