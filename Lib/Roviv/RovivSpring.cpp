/*
 * Computes the force of a damped spring on the two balls it joins. Each End passes its sign to the
 * shared forceAt, which reads both balls through their queries and gives zero until both are set.
 * The force is worked out for ball A and negated for ball B.
 */
#include "Roviv/RovivSpring.h"

#include "Math/MathFunc.h"

PoxRovivSpring* NewRovivSpring() { return new PoxRovivSpring(); }

PoxRovivSpring::PoxRovivSpring()
{
    end1_.spring_ = this;
    end1_.sign_ = 0;
    end2_.spring_ = this;
    end2_.sign_ = 1;
}

void PoxRovivSpring::setRunMode(RunMode mode)
{
    if (mode == RunModeOperating) {
        if (runMode_ == RunModeReboot)
            runMode_ = RunModeOperating;
        return;
    }
    ballA_ = ballB_ = nullptr;
    listener_ = nullptr;
    lastStep_ = 0;
    runMode_ = RunModeReboot;
}

void PoxRovivSpring::End::forceAtStep(Triple* force, s64 step) { *force = spring_->forceAt(sign_, step); }

Triple PoxRovivSpring::forceAt(int sign, s64 step)
{
    const s64 stepA = readOtherBack_ && sign == 1 ? step - 1 : step;
    const s64 stepB = readOtherBack_ && sign == 0 ? step - 1 : step;
    // Noted before the call, so a listener that asks for a force at this same step is not told
    // again.
    if (listener_ && step != lastStep_) {
        lastStep_ = step;
        listener_->onSpringStep(this, step);
    }
    if (!ballA_ || !ballB_)
        return Triple(0, 0, 0);
    Triple pa, va, pb, vb;
    ballA_->posVelAt(stepA, &pa, &va);
    ballB_->posVelAt(stepB, &pb, &vb);
    Triple d;
    d.setToDifference(pb, pa);
    const double length = d.length();
    double inverse;
    // Balls in one place give no direction, so the x axis is used as a unit vector.
    if (length < 1e-6) {
        d.set(1, 0, 0);
        inverse = 1.0;
    } else {
        inverse = 1.0 / length;
    }
    const double extension = length - restLength_;
    const double k = extension < 0.0 ? compressStiffness_ : stretchStiffness_;
    Triple f;
    // d is not normalised, hence inverse: rest length 2, stretch stiffness 10 and d = (3, 0, 0)
    // give 3 * 10 * 1 / 3 = 10 towards ball B.
    f.setToScaled(d, k * extension * inverse);
    Triple dv;
    dv.setToDifference(vb, va);
    f.addScaled(d, damping_ * Triple::dotProduct(d, dv) * inverse * inverse);
    const double f2 = f.lengthSquared();
    if (maxForce_ != 0.0 && f2 > maxForceSquared_)
        f.scale(maxForce_ / MathSqrt(f2));
    if (sign == 1)
        f.negate();
    return f;
}

void RovivAttachSpringToBalls(PoxRovivBallHelper* a, PoxRovivBallHelper* b, PoxRovivSpring* spring)
{
    a->addForceSource(spring->end1());
    b->addForceSource(spring->end2());
    spring->setBallA(a->posVelQuery());
    spring->setBallB(b->posVelQuery());
}
