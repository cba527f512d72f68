// A damped spring between two balls. Each end is a force source that a ball adds to its helper;
// end 1 pushes ball A and end 2 ball B with the opposite force.
#pragma once

#include "Roviv/RovivBallHelper.h"
#include "ZamtaBase/ZamtaBase.h"
#include "ZamtaCore/RunMode.h"

class PoxRovivSpring;

// Told once for each new step for which a spring end is asked.
class PixRovivSpringListener
{
public:
    virtual void onSpringStep(PoxRovivSpring* spring, s64 step) = 0;

protected:
    ~PixRovivSpringListener() = default;
};

class PoxRovivSpring final
{
public:
    // One end of the spring.
    class End final : public PixRovivForceSource
    {
    public:
        void forceAtStep(Triple* force, s64 step) override;

    private:
        friend class PoxRovivSpring;
        PoxRovivSpring* spring_ = nullptr;
        int sign_ = 0; // 0: end 1, 1: end 2
    };

    // Reboot and Operating only; leaving Operating forgets the balls, the listener and the last step.
    void setRunMode(RunMode mode);
    RunMode runMode() const { return runMode_; }
    PixRovivForceSource* end1() { return &end1_; }
    PixRovivForceSource* end2() { return &end2_; }
    void setBallA(PixRovivPosVelQuery* ball) { ballA_ = ball; }
    void setBallB(PixRovivPosVelQuery* ball) { ballB_ = ball; }
    void setRestLength(double v) { restLength_ = v; }
    void setStretchStiffness(double v) { stretchStiffness_ = v; }
    void setCompressStiffness(double v) { compressStiffness_ = v; }
    void setDamping(double v) { damping_ = v; }
    void setListener(PixRovivSpringListener* l) { listener_ = l; }
    // Each end reads the other ball one step back.
    void setReadOtherBallBack(bool v) { readOtherBack_ = v; }
    // 0: no limit.
    void setMaxForce(double v)
    {
        maxForce_ = v;
        maxForceSquared_ = v * v;
    }
    s64 lastStepTold() const { return lastStep_; }
    double restLength() const { return restLength_; }
    double stretchStiffness() const { return stretchStiffness_; }
    double compressStiffness() const { return compressStiffness_; }
    double damping() const { return damping_; }
    double maxForce() const { return maxForce_; }
    void deleteMe() { delete this; }

    // The force on ball A (end 1) or on ball B (end 2, the opposite) at the step.
    Triple forceAt(int sign, s64 step);

private:
    friend PoxRovivSpring* NewRovivSpring();
    PoxRovivSpring();
    ~PoxRovivSpring() = default;

    RunMode runMode_ = RunModeReboot;
    End end1_;
    End end2_;
    bool readOtherBack_ = false;
    double restLength_ = 0.0;
    double stretchStiffness_ = 0.0;
    double compressStiffness_ = 0.0;
    double damping_ = 0.0;
    PixRovivPosVelQuery* ballA_ = nullptr;
    PixRovivPosVelQuery* ballB_ = nullptr;
    double maxForce_ = 0.0;
    double maxForceSquared_ = 0.0;
    PixRovivSpringListener* listener_ = nullptr;
    s64 lastStep_ = 0;
};

PoxRovivSpring* NewRovivSpring();

// Gives ball A the spring's end 1 and ball B its end 2 as force sources, and the spring both
// balls' states.
void RovivAttachSpringToBalls(PoxRovivBallHelper* a, PoxRovivBallHelper* b, PoxRovivSpring* spring);
