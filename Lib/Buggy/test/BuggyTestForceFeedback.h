// A force-feedback device whose periodic effects record their value slots, starts and deletion,
// and whose constant effects are the recording ones.
#pragma once

#include "RecordingForceFeedback.h"

#include <memory>
#include <vector>

// Hands out fake effects that keep what was last written to them, for a test to read back. The
// manager owns each effect it makes, and engine(), skid() and startStop() tell them apart by
// creation order alone. An effect's deleteMe() only sets a flag, so its record stays readable
// while the manager lives.
struct BuggyTestPeriodic final : PiForceFeedbackPeriodic
{
    void setLevel1(double v) override { slots[0] = v; }
    void setValue2(double v) override { slots[1] = v; }
    void setValue3(double v) override { slots[2] = v; }
    void setPairX(double v) override { slots[3] = v; }
    void setPairY(double v) override { slots[4] = v; }
    void setLevel2(double v) override { slots[5] = v; }
    void setValue4(double v) override { slots[6] = v; }
    void changeParameters() override { ++updates; }
    void start() override
    {
        ++starts;
        running = true;
    }
    // Counted in starts too, so a test can't tell it from a plain start.
    void startEndless() override { start(); }
    void stop() override { running = false; }
    bool isIdle() override { return !running; }
    void deleteMe() override { deleted = true; }
    void setRunMode(RunMode m) override { mode = m; }
    RunMode runMode() override { return mode; }

    // -9 marks a slot not yet written. The order is that of the setters above: setLevel2 lands in
    // slots[5].
    double slots[7] = {-9, -9, -9, -9, -9, -9, -9};
    int starts = 0, updates = 0;
    bool running = false, deleted = false;
    RunMode mode = RunModeReboot;
};

struct BuggyTestForceFeedback final : PiForceFeedbackManager
{
    void setDriver(PiForceFeedbackDriver*) override {}
    PiForceFeedbackDriver* driver() override { return nullptr; }
    PiForceFeedbackSpring* newSpring() override { return nullptr; }
    PiForceFeedbackAsset* newAsset() override { return nullptr; }
    PiForceFeedbackRamp* newRamp() override { return nullptr; }
    PiForceFeedbackPeriodic* newPeriodic() override
    {
        // Each effect is its own heap object, so pointers given out earlier survive the vector's
        // growth.
        periodics.push_back(std::make_unique<BuggyTestPeriodic>());
        return periodics.back().get();
    }
    PiForceFeedbackConstant* newConstant() override { return constants.newConstant(); }
    PiForceFeedbackDamper* newDamper() override { return nullptr; }
    void deleteMe() override {}
    void setRunMode(RunMode) override {}
    RunMode runMode() override { return RunModeOperating; }

    // Needs the effects made first: startStop() is valid only after three newPeriodic() calls.
    BuggyTestPeriodic& engine() { return *periodics[0]; }
    BuggyTestPeriodic& skid() { return *periodics[1]; }
    BuggyTestPeriodic& startStop() { return *periodics[2]; }
    std::vector<std::unique_ptr<BuggyTestPeriodic>> periodics;
    RecordingForceFeedbackManager constants;
};
