// A force-feedback manager for tests: the constant effects it makes record their settings in order,
// count their starts and note their release; it makes no other kind of effect.
#pragma once

#include "ForceFeedback/PiForceFeedback.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

class RecordingForceFeedbackConstant final : public PiForceFeedbackConstant
{
public:
    void setLevel1(double v) override { calls.push_back({"level", v}); }
    void setPolarValue(double v) override { calls.push_back({"polarValue", v}); }
    void setPairX(double v) override { calls.push_back({"pairX", v}); }
    void setPairY(double v) override { calls.push_back({"pairY", v}); }
    void setTimeValue(double v) override { calls.push_back({"time", v}); }
    void setPolar(bool polar) override { calls.push_back({"polar", polar ? 1.0 : 0.0}); }
    void changeParameters() override {}
    void start() override { ++starts; }
    void stop() override {}
    bool isIdle() override { return true; }
    void deleteMe() override { deleted = true; }
    // Like the device's effects: made in Reboot, downloaded by going operating.
    void setRunMode(RunMode mode) override
    {
        calls.push_back({"runMode", static_cast<double>(mode)});
        mode_ = mode;
    }
    RunMode runMode() override { return mode_; }

    std::vector<std::pair<std::string, double>> calls;
    int starts = 0;
    bool deleted = false;

private:
    RunMode mode_ = RunModeReboot;
};

class RecordingForceFeedbackManager final : public PiForceFeedbackManager
{
public:
    void setDriver(PiForceFeedbackDriver*) override {}
    PiForceFeedbackDriver* driver() override { return nullptr; }
    PiForceFeedbackSpring* newSpring() override { return nullptr; }
    PiForceFeedbackAsset* newAsset() override { return nullptr; }
    PiForceFeedbackRamp* newRamp() override { return nullptr; }
    PiForceFeedbackPeriodic* newPeriodic() override { return nullptr; }
    PiForceFeedbackConstant* newConstant() override
    {
        constants.push_back(std::make_unique<RecordingForceFeedbackConstant>());
        return constants.back().get();
    }
    PiForceFeedbackDamper* newDamper() override { return nullptr; }
    void deleteMe() override {}
    void setRunMode(RunMode) override {}
    RunMode runMode() override { return RunModeOperating; }

    std::vector<std::unique_ptr<RecordingForceFeedbackConstant>> constants;
};
