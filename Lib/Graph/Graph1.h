// A scrolling bar graph of the most recent samples of one value, drawn into a raster: one column
// per sample, oldest on the left, the newest in the last column, bars rising from the bottom row.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

class GrasterDesc;

class Graph1
{
public:
    Graph1() = default;
    ~Graph1();
    Graph1(const Graph1&) = delete;
    Graph1& operator=(const Graph1&) = delete;

    // Colours are pixel values of the target raster (written as its fill routine writes them).
    void setForegroundColor(u32 color) { foreground_ = color; }
    void setBackgroundColor(u32 color)
    {
        background_ = color;
        hasBackground_ = true;
    }
    void setRange(double minimum, double maximum)
    {
        minimum_ = minimum;
        maximum_ = maximum;
    }
    // The ring's size: set (at least 1) before the first sample; later changes are ignored.
    void setSampleCount(u32 count);
    // The first sample makes the ring, every slot at the minimum.
    void addSample(double value);
    // Before the first sample there is nothing to show: only the background is drawn.
    void draw(GrasterDesc* target) const;

    void deleteMe();

private:
    u32 foreground_ = 0xFFFFFFFF;
    u32 background_ = 0;
    bool hasBackground_ = false;
    double minimum_ = 0.0;
    double maximum_ = 1.0;
    double* samples_ = nullptr;
    u32 sampleCount_ = 0;
    u32 position_ = 0;
};

Graph1* NewGraph1();
