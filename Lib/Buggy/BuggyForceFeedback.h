// The driver's force feedback: engine, skid and start-stop effects of the device's first kind
// (periodic) and a bump effect of its second kind (constant), made when the local user becomes the
// driver and set each drawn frame from the wheels and the engine. Value slots are the effects'
// setters in their order.
#pragma once

#include "Buggy/BuggyPresentation.h"

class PiForceFeedbackConstant;
class PiForceFeedbackManager;
class PiForceFeedbackPeriodic;

class BuggyForceFeedback
{
public:
    BuggyForceFeedback() = default;
    ~BuggyForceFeedback() { release(); }
    BuggyForceFeedback(const BuggyForceFeedback&) = delete;
    BuggyForceFeedback& operator=(const BuggyForceFeedback&) = delete;

    // Makes the five effects; when one cannot be made force feedback stays off for this driver.
    bool driverGotIn(PiForceFeedbackManager* manager);
    void release();
    bool on() const { return on_; }
    // A drawn frame; localDriver false stops the engine and skid effects.
    void frame(const BuggyFrameWheel wheels[4], u32 engineState, double revolutionRatio, bool localDriver);

private:
    PiForceFeedbackPeriodic* engine_ = nullptr;
    PiForceFeedbackPeriodic* skid_ = nullptr;
    PiForceFeedbackPeriodic* startStop_ = nullptr;
    PiForceFeedbackConstant* bump_ = nullptr;
    PiForceFeedbackConstant* spare_ = nullptr;
    bool on_ = false;
    bool engineRunning_ = false;
    bool skidRunning_ = false;
    bool bumpStarted_ = false;
};
