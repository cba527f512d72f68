/*
 * Viewers draw their sample streams as graphs into surfaces made by the current maker. A manager
 * owns the viewers and passes one clock value to them. In run mode 3 an update that has reached
 * its due time fills the plot, draws the graph, then the legend, grid ticks and overlay, and shows
 * the surface; in other modes it only trims old samples. The plot rectangle is worked out when the
 * window is made, so size and margin must be set before run mode 3.
 */
#include "StatViewer/StatViewerManager.h"

#include "Font/FontFunctions.h"
#include "Gra/GraPixels.h"
#include "Gra/Graster.h"
#include "ZamtaCore/StringId.h"

#include <algorithm>
#include <cstdio>

namespace {

// The plot area's fill (a surface colour value).
constexpr u32 PlotFill = 0x50;
constexpr u32 White = 0xFFFFFF;
constexpr const char* LegendFont = "Tacoma";
constexpr int LegendPoints = 14;
constexpr int LegendHeight = 14;
constexpr int LegendRise = 7;
constexpr int LegendChars = 25;
// Left-aligned at the top of the text's box.
constexpr int LegendAlignment = 1;

// The raster's 0xRRGGBB of a surface colour value (0x00BBGGRR).
u32 RgbOf(u32 color)
{
    // Swaps the lowest and third bytes and drops the top one: 0x0000FF becomes 0xFF0000, and the
    // plot fill 0x50 becomes 0x500000.
    return ((color & 0xFF) << 16) | (color & 0xFF00) | ((color >> 16) & 0xFF);
}

class MemorySurface final : public PixStatViewerSurface
{
public:
    // Sizes below 1 are raised to 1, so a viewer that was given no size still gets a raster.
    explicit MemorySurface(const StatViewerWindowDesc& w)
        : raster_(NewGraster(std::max(w.width, 1), std::max(w.height, 1), GraFormatRgba, StringId(u"StatViewer")))
    {
        desc_ = raster_->desc();
        // A new window shows black until it is drawn.
        GraFill(desc_, 0x000000);
    }
    GrasterDesc* surfaceRaster() override { return &desc_; }
    void showSurface() override {}
    // Ends the raster and then this object, so the holder must drop its pointer. The interface's
    // destructor is protected, which leaves this call as the way to destroy a surface through it.
    void releaseSurface() override
    {
        raster_->deleteMe();
        delete this;
    }

private:
    PoGraster* raster_;
    GrasterDesc desc_;
};

PixStatViewerSurface* MakeMemorySurface(const StatViewerWindowDesc& window)
{
    return new MemorySurface(window);
}

StatViewerSurfaceMaker sMaker = &MakeMemorySurface;

int Clamp(int v, int lo, int hi)
{
    // The lower bound is applied last and wins when the bounds cross. An empty plot has right =
    // plotX_ - 1, and the result is then plotX_.
    return std::max(lo, std::min(v, hi));
}

}  // namespace

void SetStatViewerSurfaceMaker(StatViewerSurfaceMaker maker)
{
    // Only windows made from now on use the new maker; open ones keep their surface. Null brings
    // back the in-memory maker.
    sMaker = maker != nullptr ? maker : &MakeMemorySurface;
}

// --- Streams -------------------------------------------------------------------------------------

const StatViewerSample* StatViewerStream::sample(int index) const
{
    return index >= 0 && index < sampleCount() ? &samples_[static_cast<size_t>(index)] : nullptr;
}

bool StatViewerStream::deleteSample(int index)
{
    if (index < 0 || index >= sampleCount())
        return false;
    // Later samples move down by one index, and pointers obtained from sample() no longer hold.
    samples_.erase(samples_.begin() + index);
    return true;
}

void StatViewerStream::dropSamplesUntil(double t)
{
    // The search stops at the first later sample, so samples must be added in time order: an old
    // one behind a later one stays. Times 1 to 5 with t = 2 leave 3, 4 and 5.
    auto later = std::find_if(samples_.begin(), samples_.end(), [t](const StatViewerSample& s) { return s.time > t; });
    samples_.erase(samples_.begin(), later);
}

void StatViewerStream::keepLastSamples(int n)
{
    // A negative count would place end() - n beyond the end of the vector.
    if (n < 0)
        n = 0;
    if (sampleCount() > n)
        samples_.erase(samples_.begin(), samples_.end() - n);
}

// --- Viewer objects ------------------------------------------------------------------------------

StatViewerObj::~StatViewerObj()
{
    releaseWindow();
}

// Values other than 0 to 3 are ignored. Setting 3 again replaces the window, which takes up
// changed sizes and restarts the redraw clock.
void StatViewerObj::setRunMode(int mode)
{
    if (mode == 0 || mode == 1) {
        if (runMode_ == 2 || runMode_ == 3)
            releaseWindow();
        runMode_ = mode;
    } else if (mode == 2) {
        // Accepted only from mode 3, as modes 0 and 1 have no window to keep.
        if (runMode_ == 3)
            runMode_ = 2;
    } else if (mode == 3) {
        releaseWindow();
        makeWindow();
        runMode_ = 3;
    }
}

void StatViewerObj::makeWindow()
{
    StatViewerWindowDesc window;
    window.x = x_;
    window.y = y_;
    window.width = width_;
    window.height = height_;
    window.guiWindowStyle = windowStyle_ == 1 ? 3 : 1;
    window.translucency = translucency_;
    surface_ = sMaker(window);
    // A 64 x 44 window with margin 2 gives a 60 x 40 plot at (2, 2). Later size or margin changes
    // have no effect until the window is made again.
    plotX_ = margin_;
    plotY_ = margin_;
    plotW_ = width_ - 2 * margin_;
    plotH_ = height_ - 2 * margin_;
    // Due times count from 0, so the first redraw comes when the clock reaches one period.
    lastRedraw_ = 0.0;
}

void StatViewerObj::releaseWindow()
{
    if (surface_ != nullptr)
        surface_->releaseSurface();
    // Cleared so that a second call, such as the destructor's after a mode change, does nothing.
    surface_ = nullptr;
}

GrasterDesc* StatViewerObj::surface()
{
    return surface_ != nullptr ? surface_->surfaceRaster() : nullptr;
}

StatViewerStream* StatViewerObj::newStatViewerStream()
{
    // The viewer owns the stream. It is held by pointer, so the returned address stays valid when
    // more streams are added, until this stream or the viewer is deleted.
    streams_.push_back(std::make_unique<StatViewerStream>());
    return streams_.back().get();
}

StatViewerStream* StatViewerObj::nthStatViewerStream(int index)
{
    return index >= 0 && index < numStatViewerStreams() ? streams_[static_cast<size_t>(index)].get() : nullptr;
}

bool StatViewerObj::deleteStatViewerStream(int index)
{
    if (index < 0 || index >= numStatViewerStreams())
        return false;
    streams_.erase(streams_.begin() + index);
    return true;
}

void StatViewerObj::addLegendValue(u32 color, double value)
{
    // Room for 25 characters and the terminator; snprintf cuts a longer number.
    char text[LegendChars + 1];
    std::snprintf(text, sizeof text, "%.2f", value);
    Legend legend{color, value, std::u16string(text, text + std::char_traits<char>::length(text)), 0};
    int width = 0, height = 0;
    // Measured with the same font, size and alignment that draw() uses, because the legend line
    // starts where the text ends.
    FontStringWidthHeight(legend.text.c_str(), false, LegendFont, 0, LegendPoints, LegendAlignment, &width, &height);
    legend.textWidth = width;
    legend_.push_back(legend);
}

void StatViewerObj::updateStatViewer(double now)
{
    if (runMode_ != 3) {
        // Nothing else trims the streams while drawing is off, so they would grow without limit.
        // At time 10 with period 1, samples up to 9 go.
        for (auto& stream : streams_)
            stream->dropSamplesUntil(now - redrawPeriod_);
        return;
    }
    if (now < lastRedraw_ + redrawPeriod_)
        return;
    draw(now);
    // Advances by one period, not to now, so late updates don't shift the rhythm. After a long gap
    // there is one redraw per update until the due time has caught up.
    lastRedraw_ += redrawPeriod_;
}

void StatViewerObj::draw(double now)
{
    GrasterDesc* surface = this->surface();
    if (surface == nullptr)
        return;
    ++redraws_;
    GrasterDesc& r = *surface;
    GraFillRect(r, plotX_, plotY_, plotW_, plotH_, RgbOf(PlotFill));
    if (graphMode_ == StatViewerStackedGraph)
        drawStackedGraph(r);
    else
        drawTimeGraph(r, now);
    const int right = plotX_ + plotW_ - 1;
    const int bottom = plotY_ + plotH_ - 1;
    if (range_ != 0.0)
        for (const Legend& v : legend_) {
            // Rows above the plot's bottom. With height 40, range 20 and offset 10, value 0 gives
            // 0 and value 10 gives 20.
            const int h = static_cast<int>(plotH_ * (v.value - offset_ + range_ / 2) / range_);
            // The rise is half the text's height, which centres the text on its line.
            FontDrawUnAntialiasedString(&r, v.text.c_str(), plotX_, bottom - h - LegendRise, plotW_, LegendHeight,
                                        static_cast<int>(RgbOf(v.color)), 0, LegendFont, 0, LegendPoints,
                                        LegendAlignment);
            GraDrawLine(r, plotX_ + v.textWidth, bottom - h, right, bottom - h, RgbOf(v.color));
        }
    if (gridLines_ > 0) {
        const int tick = static_cast<int>(plotW_ * 0.02);
        for (int i = 0; i <= gridLines_; ++i) {
            // The count is of gaps, so 4 gives 5 ticks. Using plotH_ - 1 puts the last on the
            // bottom row: for height 40 they lie at 0, 9, 19, 29 and 39.
            const int y = plotY_ + (plotH_ - 1) * i / gridLines_;
            GraDrawLine(r, right - tick, y, right, y, White);
        }
    }
    if (overlay_ != nullptr && runMode_ == 3)
        GraBlitColorKeyed(*overlay_, r, 0, 0, White);
    surface_->showSurface();
}

void StatViewerObj::drawTimeGraph(GrasterDesc& r, double now)
{
    if (timeWindow_ <= 0.0 || range_ == 0.0)
        return;
    const double start = now - timeWindow_;
    const int right = plotX_ + plotW_ - 1;
    const int bottom = plotY_ + plotH_ - 1;
    for (auto& stream : streams_) {
        // A sample exactly at the window's start is dropped too.
        stream->dropSamplesUntil(start);
        int px = 0, py = 0;
        for (int k = 0; k < stream->sampleCount(); ++k) {
            const StatViewerSample* s = stream->sample(k);
            // With plot x 2, width 60 and a 10 second window, a sample 5 seconds in lands at 32;
            // one at now gives 62 and is clamped to 61.
            const int x = Clamp(static_cast<int>(plotW_ * (s->time - start) / timeWindow_ + plotX_), plotX_, right);
            const int y = Clamp(static_cast<int>(plotH_ * (range_ / 2 - s->value) / range_ + plotY_), plotY_, bottom);
            // The first sample only sets the starting point, so a lone sample draws nothing.
            if (k > 0)
                GraDrawLine(r, px, py, x, y, RgbOf(stream->color()));
            px = x;
            py = y;
        }
    }
}

void StatViewerObj::drawStackedGraph(GrasterDesc& r)
{
    if (range_ == 0.0)
        return;
    const int right = plotX_ + plotW_ - 1;
    const int bottom = plotY_ + plotH_ - 1;
    for (auto& stream : streams_)
        stream->keepLastSamples(samplesKept_);
    // The streams' tops at each sample, summed from stream 0 up.
    std::vector<double> below;
    for (size_t i = 0; i < streams_.size(); ++i) {
        StatViewerStream* stream = streams_[i].get();
        const int count = stream->sampleCount();
        std::vector<double> sums(static_cast<size_t>(count));
        for (int k = 0; k < count; ++k) {
            // Samples are matched by index, not by time. Where the stream beneath is shorter, the
            // base is 0.
            const double base = static_cast<size_t>(k) < below.size() ? below[static_cast<size_t>(k)] : 0.0;
            sums[static_cast<size_t>(k)] = base + stream->sample(k)->value;
        }
        // A stream needs two samples to span the plot's width.
        if (count >= 2) {
            auto xAt = [&](int k) { return static_cast<int>(plotW_ * k / (count - 1) + plotX_); };
            auto yOf = [&](double c) {
                return Clamp(static_cast<int>(plotH_ * (range_ / 2 + offset_ - c) / range_ + plotY_), plotY_, bottom);
            };
            const u32 colour = RgbOf(stream->color());
            for (int k = 1; k < count; ++k) {
                const int x0 = Clamp(xAt(k - 1), plotX_, right), x1 = Clamp(xAt(k), plotX_, right);
                const int top = yOf(sums[static_cast<size_t>(k)]);
                if (drawStyle_ == StatViewerBars) {
                    const double baseValue =
                        static_cast<size_t>(k) < below.size() ? below[static_cast<size_t>(k)] : 0.0;
                    // The lowest stream's bars reach the plot's bottom whatever the offset; the
                    // others stand on the stream beneath.
                    const int base = i == 0 ? bottom : yOf(baseValue);
                    const int y0 = std::min(top, base), y1 = std::max(top, base);
                    // At least one column wide, so bars don't vanish when there are more samples
                    // than columns.
                    GraFillRect(r, x0, y0, std::max(x1 - x0, 1), y1 - y0 + 1, colour);
                } else {
                    // A step holds the previous level up to this sample's x, then goes straight to
                    // the new one.
                    const int previous = yOf(sums[static_cast<size_t>(k - 1)]);
                    GraDrawLine(r, x0, previous, x1, previous, colour);
                    GraDrawLine(r, x1, previous, x1, top, colour);
                }
            }
        }
        // Also done for a stream too short to draw, so the next one still stacks on its values.
        below = sums;
    }
}

// --- Manager -------------------------------------------------------------------------------------

StatViewerObj* StatViewerManager::newStatViewer()
{
    viewers_.push_back(std::make_unique<StatViewerObj>());
    StatViewerObj* made = viewers_.back().get();
    // Copied at creation: a later setReference() reaches only viewers made after it.
    made->setSetupReference(reference_);
    made->setRunMode(1);
    return made;
}

bool StatViewerManager::deleteStatViewer(int index)
{
    if (index < 0 || index >= static_cast<int>(viewers_.size()))
        return false;
    // Destroying the viewer also releases its window; later viewers move down by one index.
    viewers_.erase(viewers_.begin() + index);
    return true;
}

StatViewerObj* StatViewerManager::nthStatViewer(int index)
{
    return index >= 0 && index < static_cast<int>(viewers_.size()) ? viewers_[static_cast<size_t>(index)].get()
                                                                    : nullptr;
}

void StatViewerManager::updateStatViewers(double now)
{
    for (auto& viewer : viewers_)
        viewer->updateStatViewer(now);
}

StatViewerManager* NewStatViewerManager()
{
    return new StatViewerManager();
}
