// Recording stand-ins for the viewer's debugging hot-key targets: the statistics graph display and
// the screen grabber. Each call is appended to the shared log as one word.
#pragma once

#include "Viewer/PixViewerNeighbours.h"

#include <string>
#include <vector>

class RecordingStatsGraph final : public PixViewerStatsGraph
{
public:
    explicit RecordingStatsGraph(std::vector<std::string>* log) : log_(log) {}
    bool shown() override { return shown_; }
    void setShown(bool shown) override
    {
        shown_ = shown;
        log_->push_back(shown ? "graph shown" : "graph hidden");
    }

private:
    std::vector<std::string>* log_;
    bool shown_ = false;
};

class RecordingViewerScreenGrabber final : public PixViewerScreenGrabber
{
public:
    explicit RecordingViewerScreenGrabber(std::vector<std::string>* log) : log_(log) {}
    void switchOff() override
    {
        running_ = false;
        log_->push_back("grabber off");
    }
    bool running() override { return running_; }
    void start(int mode) override
    {
        running_ = true;
        log_->push_back("grabber start " + std::to_string(mode));
    }
    void stop() override
    {
        running_ = false;
        log_->push_back("grabber stop");
    }
    void reset() override { log_->push_back("grabber reset"); }

private:
    std::vector<std::string>* log_;
    bool running_ = false;
};
