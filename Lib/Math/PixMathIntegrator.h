// Ordinary-differential-equation integrators behind one interface.
#pragma once

#include "ZamtaCore/RunMode.h"
#include "ZamtaBase/ZamtaBase.h"

// Implemented by callers: the rates of change of the state.
class PixMathDerivatives
{
public:
    // Given the state values at time, writes the rate of change of each value into rates.
    virtual void derivatives(double time, const double* values, double* rates) = 0;

protected:
    ~PixMathDerivatives() = default;
};

class PixMathIntegrator
{
public:
    // Reference count + 1.
    virtual void lockMe() = 0;
    // Reference count - 1; at 0 the object is deleted.
    virtual void unlockMe() = 0;
    // RunModeOperating is taken only from RunModeReboot; any other mode sets RunModeReboot.
    virtual void setRunMode(RunMode mode) = 0;
    virtual RunMode runMode() = 0;
    // Advances count doubles in values by one step of size step from time.
    virtual void integrate(double time, double step, int count, double* values, PixMathDerivatives* derivatives) = 0;

protected:
    ~PixMathIntegrator() = default;
};

// Explicit Euler with the position-velocity twist: the state is groups of three, positions in even
// groups and their velocities in the following odd group (count a multiple of 6); each velocity
// is advanced first and its position moves with the new velocity.
class ZAMTA_KERNEL_API PoxMathEulerIntegrator final : public PixMathIntegrator
{
public:
    void lockMe() override;
    void unlockMe() override;
    void setRunMode(RunMode mode) override;
    RunMode runMode() override;
    void integrate(double time, double step, int count, double* values, PixMathDerivatives* derivatives) override;

    PixMathIntegrator* pixMathIntegrator() { return this; }
    void deleteMe();

private:
    friend ZAMTA_KERNEL_API PoxMathEulerIntegrator* NewMathEulerIntegrator();
    PoxMathEulerIntegrator() = default;
    ~PoxMathEulerIntegrator() = default;

    int refCount_ = 1;
    RunMode runMode_ = RunModeReboot;
};

// Classic fourth-order Runge-Kutta; keeps its scratch between calls.
class ZAMTA_KERNEL_API PoxMathRungeKuttaIntegrator final : public PixMathIntegrator
{
public:
    void lockMe() override;
    void unlockMe() override;
    void setRunMode(RunMode mode) override;
    RunMode runMode() override;
    void integrate(double time, double step, int count, double* values, PixMathDerivatives* derivatives) override;

    PixMathIntegrator* pixMathIntegrator() { return this; }
    void deleteMe();

private:
    friend ZAMTA_KERNEL_API PoxMathRungeKuttaIntegrator* NewMathRungeKuttaIntegrator();
    PoxMathRungeKuttaIntegrator() = default;
    ~PoxMathRungeKuttaIntegrator();

    int capacity_ = 0;
    double* scratch_ = nullptr;
    int refCount_ = 1;
    RunMode runMode_ = RunModeReboot;
};

ZAMTA_KERNEL_API PoxMathEulerIntegrator* NewMathEulerIntegrator();
ZAMTA_KERNEL_API PoxMathRungeKuttaIntegrator* NewMathRungeKuttaIntegrator();
