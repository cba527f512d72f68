// Interpolates arrays of Triples between the last few data points (a ring of degree records),
// weighting record j of k (from the oldest) by (1 - u)^(k - 1 - j) u^j.
#pragma once

#include "Math/Triple.h"

class ZAMTA_KERNEL_API TripleInterpolator
{
public:
    // count Triples per data point, degree records in the ring (at least 1).
    TripleInterpolator(int count, int degree);
    ~TripleInterpolator();
    TripleInterpolator(const TripleInterpolator&) = delete;
    TripleInterpolator& operator=(const TripleInterpolator&) = delete;

    // Ignored unless step is above the newest point's; a full ring drops its oldest point.
    void newDataPoint(const Triple* values, int step);
    void freshStart();
    // Writes count interpolated Triples (zeros before the first data point).
    void valuesAtStep(Triple* out, double step) const;
    int recordsInUse() const { return inUse_; }

private:
    struct Record
    {
        Triple* values;
        int step;
        bool valid;
    };

    int count_;
    int degree_;
    Record* ring_;
    int oldest_ = 0;
    int newest_ = 0;
    int span_ = 0;
    int inUse_ = 0;
    double* weights_;
};
