/*
 * Holds one force-feedback driver and passes each request for a new effect to it, answering null
 * while no driver is set. Replacing a driver through setDriver deletes the old one, but leaving
 * the operating mode merely forgets it.
 */
#include "ForceFeedback/PiForceFeedback.h"
#include "ZamtaCore/Heap.h"

namespace {

class MyForceFeedbackManager final : public PiForceFeedbackManager
{
public:
    void setDriver(PiForceFeedbackDriver* driver) override
    {
        // Setting the same driver again must not delete it, hence the comparison. Passing null
        // deletes the current driver and leaves none.
        if (driver_ && driver_ != driver)
            driver_->deleteMe();
        driver_ = driver;
    }
    PiForceFeedbackDriver* driver() override { return driver_; }
    PiForceFeedbackSpring* newSpring() override { return driver_ ? driver_->newSpring() : nullptr; }
    PiForceFeedbackAsset* newAsset() override { return driver_ ? driver_->newAsset() : nullptr; }
    PiForceFeedbackRamp* newRamp() override { return driver_ ? driver_->newRamp() : nullptr; }
    PiForceFeedbackPeriodic* newPeriodic() override { return driver_ ? driver_->newPeriodic() : nullptr; }
    PiForceFeedbackConstant* newConstant() override { return driver_ ? driver_->newConstant() : nullptr; }
    PiForceFeedbackDamper* newDamper() override { return driver_ ? driver_->newDamper() : nullptr; }
    void deleteMe() override
    {
        // The reset drops the driver pointer without deleting the driver, so that object lives on
        // past the manager.
        setRunMode(RunModeReboot);
        delete this;
    }
    void setRunMode(RunMode mode) override
    {
        if (mode == RunModeOperating) {
            if (runMode_ == RunModeReboot)
                runMode_ = RunModeOperating;
            return;
        }
        driver_ = nullptr;
        runMode_ = RunModeReboot;
    }
    RunMode runMode() override { return runMode_; }

private:
    PiForceFeedbackDriver* driver_ = nullptr;
    RunMode runMode_ = RunModeReboot;
};

}  // namespace

PiForceFeedbackManager* NewForceFeedbackManager()
{
    return ZAMTA_NEW(MyForceFeedbackManager)();
}
