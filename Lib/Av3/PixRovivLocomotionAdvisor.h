// A locomotion controller's advice to an avatar: a 96-byte request per step with the facing it
// wants, request flags and a turn strength.
#pragma once

#include "Math/FastOri.h"
#include "ZamtaBase/ZamtaBase.h"

enum RovivLocomotionRequestFlag : u32
{
    // Turn toward the facing.
    RovivLocomotionTurn = 0x2,
};

struct RovivLocomotionRequest
{
    FastOri facing{0, 0, 0, 1};
    u32 flags = 0;
    u32 turnStrength = 0;  // 1 to 3
    u8 reserved[72] = {};
};
static_assert(sizeof(RovivLocomotionRequest) == 96);

class PixRovivLocomotionAdvisor
{
public:
    // The controller's step notice.
    virtual void locomotionStep(s64 step) = 0;
    // Fills the request for the step.
    virtual void locomotionRequestAt(s64 step, RovivLocomotionRequest* request) = 0;

protected:
    ~PixRovivLocomotionAdvisor() = default;
};
