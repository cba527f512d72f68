// What the dog's viewable part asks of its animated object beyond the common viewable facade and the
// pose services: the dog's tuning, the supporting contact, and stopping every attachment.
#pragma once

#include "Math/Triple.h"
#include "ZamtaBase/ZamtaBase.h"
#include "ZamtaCore/StringId.h"

class PixAv3Gaze;
struct DogTuning;
struct RovivContactSlot;

class PixDogViewableHost
{
public:
    // The record the simulator filled from the dog's configuration; owned by the animated object.
    virtual const DogTuning* productConfig() = 0;
    // The locomotion's supporting contact, null when the dog has none.
    virtual const RovivContactSlot* supportContact() = 0;
    virtual void stopAllAttachments() = 0;
    // The gaze of an object found in the object directory by doid; null when it has none.
    virtual PixAv3Gaze* gazeOf(u64 doid) = 0;

protected:
    ~PixDogViewableHost() = default;
};

// Where a thrown treat is aimed, offered to objects that find the dog's viewable part by name.
class PixTreatSinkViewable
{
public:
    virtual void* getInterface(const StringId& name, s32 index) = 0;
    // 0 with the target written; 1 when the dog takes no treat now.
    virtual int treatTarget(s64 throwStep, s64 nowStep, Triple* out) = 0;
    virtual s64 getStepNumber() = 0;

protected:
    ~PixTreatSinkViewable() = default;
};
