/*
 * Stores samples in a ring and paints them as one-pixel-wide bars. After each sample, position_ is
 * the slot to be overwritten next, which is the oldest one, and draw counts back from it. The
 * range is best set before the first sample, because the unused slots are filled with the minimum
 * of that moment.
 */
#include "Graph/Graph1.h"

#include "Gra/GraPixels.h"
#include "LogApi/Log.h"
#include "ZamtaCore/Heap.h"

namespace {

LogFacilityHandle sLog(u"Graphics");

}  // namespace

Graph1::~Graph1()
{
    delete[] samples_;
}

void Graph1::deleteMe()
{
    delete this;
}

void Graph1::setSampleCount(u32 count)
{
    // The array keeps the size it was allocated with, so a larger count now would let position_
    // run past its end.
    if (samples_ != nullptr) {
        ZLOG(sLog, 2, u"Graph1::setSampleCount( %u ): the ring exists with %u samples\n", count, sampleCount_);
        return;
    }
    sampleCount_ = count;
}

void Graph1::addSample(double value)
{
    if (samples_ == nullptr) {
        if (sampleCount_ == 0) {
            ZLOG(sLog, 2, u"Graph1::addSample: no sample count set\n");
            return;
        }
        samples_ = ZAMTA_NEW_TAG("GraphSample[ samples_ ]", SystemNew, false) double[sampleCount_];
        for (u32 i = 0; i < sampleCount_; ++i)
            samples_[i] = minimum_;
        position_ = 0;
    }
    samples_[position_] = value;
    if (++position_ == sampleCount_)
        position_ = 0;
}

void Graph1::draw(GrasterDesc* target) const
{
    if (target == nullptr)
        return;
    const int width = target->width;
    const int height = target->height;
    if (samples_ == nullptr) {
        if (hasBackground_)
            GraFillRectRaw(*target, 0, 0, width, height, background_);
        return;
    }
    const double scale = height / (maximum_ - minimum_);
    int first = 0;
    u32 shown = sampleCount_;
    // With 100 columns and 80 samples, bars start at column 20. With 4 columns and 6 samples,
    // shown is 4, and a position_ of 0 starts at slot (0 + 6 - 4) % 6 = 2.
    if (width > 0 && static_cast<u32>(width) > sampleCount_) {
        first = width - static_cast<int>(sampleCount_);
        if (hasBackground_)
            GraFillRectRaw(*target, 0, 0, first, height, background_);
    } else {
        shown = width > 0 ? static_cast<u32>(width) : 0;
    }
    // The oldest shown sample: shown places behind the next write position.
    u32 index = (position_ + sampleCount_ - shown) % sampleCount_;
    for (int x = first; x < width; ++x) {
        const double v = samples_[index];
        if (++index == sampleCount_)
            index = 0;
        int g;
        // NaN (v != v) and values outside the range are settled before the cast, since converting
        // a double that does not fit an int is undefined.
        if (v < minimum_ || v != v)
            g = 0;
        else if (v >= maximum_)
            g = height;
        else
            g = static_cast<int>((v - minimum_) * scale);
        if (hasBackground_)
            GraFillRectRaw(*target, x, 0, 1, height - g, background_);
        if (g > 0)
            GraFillRectRaw(*target, x, height - g, 1, g, foreground_);
    }
}

Graph1* NewGraph1()
{
    return ZAMTA_NEW(Graph1)();
}
