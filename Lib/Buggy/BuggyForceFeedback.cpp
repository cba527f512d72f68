/*
 * Turns wheel contact and engine state into start, stop and parameter calls on five device
 * effects. driverGotIn() makes them all or none, frame() drives them, and release() deletes them.
 * The engine and skid effects run continuously, so a flag for each remembers whether it was
 * started and calls go out on changes; the bump and start-stop effects are triggered and have no
 * stop call here. frame() does nothing until driverGotIn() has succeeded.
 */
#include "Buggy/BuggyForceFeedback.h"

#include "ForceFeedback/PiForceFeedback.h"

namespace {

void SetSlots(PiForceFeedbackPeriodic* e, const double (&v)[7])
{
    e->setLevel1(v[0]);
    e->setValue2(v[1]);
    e->setValue3(v[2]);
    e->setPairX(v[3]);
    e->setPairY(v[4]);
    e->setLevel2(v[5]);
    e->setValue4(v[6]);
}

// Leaves the last two slots, level 2 and value 4, as they were.
void SetFirstFive(PiForceFeedbackPeriodic* e, double a, double b, double c, double d, double f)
{
    e->setLevel1(a);
    e->setValue2(b);
    e->setValue3(c);
    e->setPairX(d);
    e->setPairY(f);
}

// Slots 0, 2, 3 and 4 of the second kind.
void SetConstant(PiForceFeedbackConstant* e, double s0, double s2, double s3, double s4)
{
    e->setLevel1(s0);
    e->setPairX(s2);
    e->setPairY(s3);
    e->setTimeValue(s4);
}

double Map(double x, double y0, double y1)
{
    const double t = x < 0.0 ? 0.0 : (x > 1.0 ? 1.0 : x);
    return y0 + (y1 - y0) * t;
}

}  // namespace

bool BuggyForceFeedback::driverGotIn(PiForceFeedbackManager* manager)
{
    // Drops the effects of an earlier driver first, so a repeated call does not leak them.
    release();
    if (manager == nullptr)
        return false;
    engine_ = manager->newPeriodic();
    skid_ = manager->newPeriodic();
    bump_ = manager->newConstant();
    spare_ = manager->newConstant();
    startStop_ = manager->newPeriodic();
    // One missing effect gives up the whole set, because frame() uses the pointers without
    // checking them.
    if (engine_ == nullptr || skid_ == nullptr || bump_ == nullptr || spare_ == nullptr || startStop_ == nullptr) {
        release();
        return false;
    }
    SetSlots(engine_, {0.4, 0.5, 1, 0, 1, 0, 0});
    SetSlots(skid_, {0.4, 0.1, 1, 0, 1, 0, 0});
    SetConstant(bump_, 0.7, 1, 0, 0.5);
    SetConstant(spare_, 1.0, 1, 0, 0.6);
    SetFirstFive(startStop_, 1.0, 1.5, 5.5, 1.0, 0);
    engine_->setRunMode(RunModeOperating);
    skid_->setRunMode(RunModeOperating);
    bump_->setRunMode(RunModeOperating);
    spare_->setRunMode(RunModeOperating);
    startStop_->setRunMode(RunModeOperating);
    on_ = true;
    return true;
}

void BuggyForceFeedback::release()
{
    // Iterates over the addresses of the members so that each is nulled after deletion; this makes
    // a second call, or one after a partial creation, harmless.
    for (PiForceFeedbackPeriodic** e : {&engine_, &skid_, &startStop_})
        if (*e != nullptr) {
            (*e)->deleteMe();
            *e = nullptr;
        }
    for (PiForceFeedbackConstant** e : {&bump_, &spare_})
        if (*e != nullptr) {
            (*e)->deleteMe();
            *e = nullptr;
        }
    on_ = engineRunning_ = skidRunning_ = bumpStarted_ = false;
}

void BuggyForceFeedback::frame(const BuggyFrameWheel wheels[4], u32 engineState, double revolutionRatio,
                               bool localDriver)
{
    if (!on_)
        return;
    if (!localDriver) {
        if (engineRunning_)
            engine_->stop();
        if (skidRunning_)
            skid_->stop();
        // With the flags cleared, the effects are started again once the driver is local.
        engineRunning_ = skidRunning_ = false;
        return;
    }
    const BuggyFeedbackChoice c = BuggyChooseFeedback(wheels, engineState == 2);
    // No flag holds this back: the bump is started on every frame that asks for it.
    if (c.triggerBump) {
        bumpStarted_ = true;
        bump_->start();
    }
    if (c.skidOn && !skidRunning_) {
        skid_->start();
        skidRunning_ = true;
    } else if (!c.skidOn && skidRunning_) {
        skid_->stop();
        skidRunning_ = false;
    }
    if (c.engineOn) {
        if (!engineRunning_) {
            engine_->start();
            engineRunning_ = true;
        }
        bool anyTouch = false;
        for (int i = 0; i < 4; ++i)
            anyTouch = anyTouch || wheels[i].touches;
        // On the ground the values follow the ratio: 0.5 gives 0.74 and 0.475. With all four
        // wheels in the air they are fixed at 1.0 and 0.25, whatever the ratio.
        engine_->setLevel1(anyTouch ? Map(revolutionRatio, 0.5, 0.98) : 1.0);
        engine_->setValue2(anyTouch ? Map(revolutionRatio, 0.65, 0.3) : 0.25);
        engine_->changeParameters();
    } else if (engineRunning_) {
        engine_->stop();
        engineRunning_ = false;
    }
    // 0 is ignition and 3 the run-down; each sets its own parameters before the start, and the
    // other states leave this effect alone.
    if (engineState == 0 || engineState == 3) {
        if (engineState == 0)
            SetFirstFive(startStop_, 0.8, 1.5, 5.5, 1.0, 0);
        else
            SetFirstFive(startStop_, 0.65, 0.7, 3.5, 1.0, 0);
        startStop_->changeParameters();
        startStop_->start();
    }
}
