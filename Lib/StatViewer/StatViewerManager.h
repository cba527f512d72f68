// The statistics viewer: objects that draw live graphs of sample streams into surfaces of their
// own, at most once per redraw period; a time graph of the last seconds of every stream, or a
// stacked graph of the streams' last samples, with a legend and a grid. Colours are the drawing
// surface's 0x00BBGGRR values.
#pragma once

#include "ZamtaBase/ZamtaBase.h"
#include "ZamtaCore/RunMode.h"

#include <memory>
#include <string>
#include <vector>

class GrasterDesc;
class PoGraster;

struct StatViewerSample
{
    double time = 0.0;
    double value = 0.0;
};

class StatViewerStream
{
public:
    void addSample(double value) { addTimedSample(0.0, value); }
    void addTimedSample(double time, double value) { samples_.push_back({time, value}); }
    int sampleCount() const { return static_cast<int>(samples_.size()); }
    // Null outside the stream.
    const StatViewerSample* sample(int index) const;
    bool deleteSample(int index);
    // Removes the leading samples not later than t (all when none is later).
    void dropSamplesUntil(double t);
    // Removes leading samples until at most n remain.
    void keepLastSamples(int n);
    void setColor(u32 color) { color_ = color; }
    u32 color() const { return color_; }

private:
    u32 color_ = 0;
    std::vector<StatViewerSample> samples_;
};

// Where an object draws: a raster shown as a window.
class PixStatViewerSurface
{
public:
    virtual GrasterDesc* surfaceRaster() = 0;
    // Shows what was drawn.
    virtual void showSurface() = 0;
    virtual void releaseSurface() = 0;

protected:
    ~PixStatViewerSurface() = default;
};

struct StatViewerWindowDesc
{
    int x = 0, y = 0, width = 0, height = 0;
    // The GUI window style: 1 for window style 0, 3 for 1.
    int guiWindowStyle = 1;
    int translucency = 0;
};

// Makes the surface of a window; the default keeps it in memory.
using StatViewerSurfaceMaker = PixStatViewerSurface* (*)(const StatViewerWindowDesc& window);
void SetStatViewerSurfaceMaker(StatViewerSurfaceMaker maker);

constexpr int StatViewerTimeGraph = 0;
constexpr int StatViewerStackedGraph = 1;
constexpr int StatViewerSteps = 0;
constexpr int StatViewerBars = 1;

class StatViewerObj
{
public:
    StatViewerObj() = default;
    ~StatViewerObj();
    StatViewerObj(const StatViewerObj&) = delete;
    StatViewerObj& operator=(const StatViewerObj&) = delete;

    // 0 or 1: no window; 2: the window stays, drawing stops; 3: drawing (the window made anew).
    void setRunMode(int mode);
    int runMode() const { return runMode_; }

    void setSize(int width, int height)
    {
        width_ = width;
        height_ = height;
    }
    void setPosition(int x, int y)
    {
        x_ = x;
        y_ = y;
    }
    void setMargin(int margin) { margin_ = margin; }
    void setGraphMode(int mode) { graphMode_ = mode; }
    int graphMode() const { return graphMode_; }
    void setDrawStyle(int style) { drawStyle_ = style; }
    void setThirdSetting(int value) { third_ = value; }
    int thirdSetting() const { return third_; }
    void setWindowStyle(int style) { windowStyle_ = style; }
    void setTranslucency(int translucency) { translucency_ = translucency; }
    void setRedrawPeriod(double seconds) { redrawPeriod_ = seconds; }
    void setTimeWindow(double seconds) { timeWindow_ = seconds; }
    void setVerticalRange(double range) { range_ = range; }
    void setVerticalOffset(double offset) { offset_ = offset; }
    void setSamplesKept(int count) { samplesKept_ = count; }
    void setGridLines(int count) { gridLines_ = count; }
    // Drawn over the graph, white as transparent; kept by the caller.
    void setOverlay(const GrasterDesc* overlay) { overlay_ = overlay; }
    void setSetupReference(void* reference) { reference_ = reference; }
    void* setupReference() const { return reference_; }
    double lastRedrawTime() const { return lastRedraw_; }

    void updateStatViewer(double now);
    StatViewerStream* newStatViewerStream();
    int numStatViewerStreams() const { return static_cast<int>(streams_.size()); }
    StatViewerStream* nthStatViewerStream(int index);
    bool deleteStatViewerStream(int index);
    void addLegendValue(u32 color, double value);
    void clearLegendValues() { legend_.clear(); }

    // The surface drawn into while there is a window, else null.
    GrasterDesc* surface();
    int redrawCount() const { return redraws_; }

private:
    struct Legend
    {
        u32 color;
        double value;
        std::u16string text;
        int textWidth;
    };

    void makeWindow();
    void releaseWindow();
    void draw(double now);
    void drawTimeGraph(GrasterDesc& r, double now);
    void drawStackedGraph(GrasterDesc& r);

    int width_ = 0, height_ = 0, x_ = 0, y_ = 0, margin_ = 0;
    int graphMode_ = StatViewerTimeGraph;
    int drawStyle_ = StatViewerSteps;
    int third_ = 0;
    int windowStyle_ = 0;
    int translucency_ = 0;
    double redrawPeriod_ = 0.0;
    double timeWindow_ = 0.0;
    double range_ = 0.0;
    double offset_ = 0.0;
    int samplesKept_ = 0;
    int gridLines_ = 0;
    const GrasterDesc* overlay_ = nullptr;
    void* reference_ = nullptr;
    int runMode_ = 1;
    double lastRedraw_ = 0.0;
    int plotX_ = 0, plotY_ = 0, plotW_ = 0, plotH_ = 0;
    PixStatViewerSurface* surface_ = nullptr;
    std::vector<std::unique_ptr<StatViewerStream>> streams_;
    std::vector<Legend> legend_;
    int redraws_ = 0;
};

class StatViewerManager
{
public:
    void setReference(void* reference) { reference_ = reference; }
    void* reference() const { return reference_; }
    StatViewerObj* newStatViewer();
    bool deleteStatViewer(int index);
    StatViewerObj* nthStatViewer(int index);
    void updateStatViewers(double now);
    void deleteMe() { delete this; }

private:
    void* reference_ = nullptr;
    std::vector<std::unique_ptr<StatViewerObj>> viewers_;
};

StatViewerManager* NewStatViewerManager();
