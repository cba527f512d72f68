/*
 * Advances a state vector by one time step, either with a velocity-first Euler step or with
 * fourth-order Runge-Kutta, asking the caller's PixMathDerivatives for the rates. Both integrators
 * start with a reference count of 1 held by the creator and delete themselves when it reaches 0.
 * The run mode is only recorded; integrate does not consult it.
 */
#include "Math/PixMathIntegrator.h"

#include "LogApi/Log.h"
#include "ZamtaCore/Heap.h"

#include <memory>

static LogFacilityHandle sLog(u"Math");

static RunMode nextRunMode(RunMode current, RunMode requested)
{
    if (requested == RunModeOperating)
        return current == RunModeReboot ? RunModeOperating : current;
    return RunModeReboot;
}

PoxMathEulerIntegrator* NewMathEulerIntegrator()
{
    return ZAMTA_NEW_TAG("MathEulerIntegrator", DefaultNew, false) PoxMathEulerIntegrator();
}

void PoxMathEulerIntegrator::lockMe()
{
    ++refCount_;
}

void PoxMathEulerIntegrator::unlockMe()
{
    // The object is gone once deleteMe returns, so nothing may touch a member after this call.
    if (--refCount_ == 0)
        deleteMe();
}

void PoxMathEulerIntegrator::setRunMode(RunMode mode)
{
    runMode_ = nextRunMode(runMode_, mode);
}

RunMode PoxMathEulerIntegrator::runMode()
{
    return runMode_;
}

void PoxMathEulerIntegrator::deleteMe()
{
    runMode_ = RunModeReboot;
    delete this;
}

void PoxMathEulerIntegrator::integrate(double time, double h, int n, double* y, PixMathDerivatives* derivatives)
{
    if (n <= 0)
        return;
    if (n % 6 != 0) {
        // A position group reads the three values after it.
        ZLOG(sLog, 2, u"Euler integrator: %d values are not groups of position and velocity\n", n);
        return;
    }
    std::unique_ptr<double[]> r(ZAMTA_NEW_TAG("double[n]", DefaultNew, false) double[n]);
    derivatives->derivatives(time, y, r.get());
    // Runs downwards so that each velocity, three places above its position, is updated before the
    // position reads it. With h = 0.1, position 0, velocity 1 and acceleration 2, the velocity
    // becomes 1.2 and the position 0.12.
    for (int i = n - 1; i >= 0; --i) {
        if ((i / 3) % 2 == 1)
            y[i] += h * r[i];
        else
            y[i] += h * y[i + 3];
    }
}

PoxMathRungeKuttaIntegrator* NewMathRungeKuttaIntegrator()
{
    return ZAMTA_NEW_TAG("MathRungeKuttaIntegrator", DefaultNew, false) PoxMathRungeKuttaIntegrator();
}

PoxMathRungeKuttaIntegrator::~PoxMathRungeKuttaIntegrator()
{
    delete[] scratch_;
}

void PoxMathRungeKuttaIntegrator::lockMe()
{
    ++refCount_;
}

void PoxMathRungeKuttaIntegrator::unlockMe()
{
    if (--refCount_ == 0)
        deleteMe();
}

void PoxMathRungeKuttaIntegrator::setRunMode(RunMode mode)
{
    runMode_ = nextRunMode(runMode_, mode);
}

RunMode PoxMathRungeKuttaIntegrator::runMode()
{
    return runMode_;
}

void PoxMathRungeKuttaIntegrator::deleteMe()
{
    runMode_ = RunModeReboot;
    delete[] scratch_;
    // The destructor deletes scratch_ again, which is harmless only because it is null by then.
    scratch_ = nullptr;
    capacity_ = 0;
    delete this;
}

// The stages live in the member buffer, so the derivatives callback must not call integrate on the
// same object.
void PoxMathRungeKuttaIntegrator::integrate(double t, double h, int n, double* y, PixMathDerivatives* derivatives)
{
    if (n <= 0)
        return;
    if (n > capacity_) {
        delete[] scratch_;
        scratch_ = ZAMTA_NEW_TAG("double[ n * 4 ]", DefaultNew, false) double[static_cast<size_t>(n) * 4];
        capacity_ = n;
    }
    double* k1 = scratch_;
    double* k2 = scratch_ + n;
    double* k3 = scratch_ + 2 * n;
    double* tmp = scratch_ + 3 * n;
    const double half = h / 2.0;
    derivatives->derivatives(t, y, k1);
    for (int i = 0; i < n; ++i)
        tmp[i] = y[i] + half * k1[i];
    derivatives->derivatives(t + half, tmp, k2);
    for (int i = 0; i < n; ++i)
        tmp[i] = y[i] + half * k2[i];
    derivatives->derivatives(t + half, tmp, k3);
    for (int i = 0; i < n; ++i) {
        tmp[i] = y[i] + h * k3[i];
        // Folding k3 into k2 frees its slice for k4, so four slices of n suffice.
        k2[i] = k2[i] + k3[i];
    }
    double* k4 = k3;
    derivatives->derivatives(t + h, tmp, k4);
    // The weights are 1, 2, 2, 1 over 6. For y' = y with y = 1 and h = 1 the sum is 10.25, giving
    // 2.7083 against e = 2.7183.
    const double sixth = h * 0.16666666666666666;
    for (int i = 0; i < n; ++i)
        y[i] += sixth * (k1[i] + 2.0 * k2[i] + k4[i]);
}
