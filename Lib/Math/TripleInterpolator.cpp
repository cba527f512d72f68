/*
 * Keeps the latest arrays of Triples in a ring of records ordered by step and blends them into
 * values for a requested step. Each accepted data point updates the indices, the span and the
 * record count that evaluation relies on, and a fresh start only resets these, keeping the
 * buffers.
 */
#include "Math/TripleInterpolator.h"

#include "ZamtaCore/Heap.h"

TripleInterpolator::TripleInterpolator(int count, int degree)
    : count_(count < 0 ? 0 : count), degree_(degree < 1 ? 1 : degree)
{
    ring_ = ZAMTA_NEW_TAG("TIDataRecord[degree]", DefaultNew, false) Record[degree_];
    for (int i = 0; i < degree_; ++i)
        ring_[i] = {ZAMTA_NEW_TAG("Triple[numValues]", DefaultNew, false) Triple[count_], 0, false};
    weights_ = ZAMTA_NEW_TAG("double[degree_]", DefaultNew, false) double[degree_];
}

TripleInterpolator::~TripleInterpolator()
{
    for (int i = 0; i < degree_; ++i)
        delete[] ring_[i].values;
    delete[] ring_;
    delete[] weights_;
}

void TripleInterpolator::newDataPoint(const Triple* values, int step)
{
    Record* newest = &ring_[newest_];
    if (newest->valid) {
        if (newest->step >= step)
            return;
        // The first point after a reset fills slot 0 without advancing, because that record is not
        // yet valid.
        newest_ = (newest_ + 1) % degree_;
        if (newest_ == oldest_)
            oldest_ = (oldest_ + 1) % degree_;
        newest = &ring_[newest_];
    }
    newest->step = step;
    newest->valid = true;
    for (int i = 0; i < count_; ++i)
        newest->values[i] = values[i];
    span_ = step - ring_[oldest_].step;
    // Adding degree_ keeps the left operand positive after a wrap: degree 4, oldest 2, newest 1
    // gives (4 + 1 - 2) % 4 + 1 = 4.
    inUse_ = (degree_ + newest_ - oldest_) % degree_ + 1;
}

void TripleInterpolator::freshStart()
{
    for (int i = 0; i < degree_; ++i)
        ring_[i].valid = false;
    oldest_ = newest_ = 0;
    span_ = 0;
    inUse_ = 0;
}

void TripleInterpolator::valuesAtStep(Triple* out, double step) const
{
    if (inUse_ == 0) {
        for (int v = 0; v < count_; ++v)
            out[v].clear();
        return;
    }
    const Record& first = ring_[oldest_];
    if (inUse_ == 1) {
        for (int v = 0; v < count_; ++v)
            out[v] = first.values[v];
        return;
    }
    const int k = inUse_;
    // Accepted steps strictly increase, so two records make span_ positive. Steps 10 and 14 read
    // at 11 give u = 0.25 and weights 0.75 and 0.25.
    const double u = (step - first.step) / span_;
    for (int j = 0; j < k; ++j) {
        double w = 1.0;
        for (int i = 0; i < k - 1 - j; ++i)
            w *= 1.0 - u;
        for (int i = 0; i < j; ++i)
            w *= u;
        weights_[j] = w;
    }
    for (int v = 0; v < count_; ++v) {
        Triple sum(0.0, 0.0, 0.0);
        for (int j = 0; j < k; ++j)
            sum.addScaled(ring_[(oldest_ + j) % degree_].values[v], weights_[j]);
        out[v] = sum;
    }
}
