// The viewer and the fade-arrow effect as the GUI manager sees them, recording what they are told
// as lines of a shared log ("viewer ignore", "arrow in 11,22 fresh login=1", "arrow draw").
#pragma once

#include "GuiMan/GuiMan1.h"
#include "GuiMan/GuiManVeil.h"

#include <string>
#include <vector>

class RecordingGuiManViewer final : public PixGuiManViewer
{
public:
    explicit RecordingGuiManViewer(std::vector<std::string>& log) : log(log) {}
    void setIgnoreWorld(bool ignore) override { log.push_back(ignore ? "viewer ignore" : "viewer draw"); }
    void setViewPositionHold(bool hold) override { held = hold; }
    void setViewPosition(const Triple&) override { ++positions; }
    bool viewerReady() override { return ready; }

    std::vector<std::string>& log;
    bool ready = false;
    bool held = false;
    int positions = 0;
};

// The arrow starts from the given point; tests decide when it arrives, is done and how much of
// its run remains. Its current point is (5, 6).
class RecordingFadeArrow final : public PixGuiManFadeArrow
{
public:
    explicit RecordingFadeArrow(std::vector<std::string>& log) : log(log) {}
    void startArrow(int x, int y, bool intoClient, bool fresh, u64 newLogin) override
    {
        log.push_back("arrow " + std::string(intoClient ? "in" : "out") + " " + std::to_string(x) + "," +
                      std::to_string(y) + (fresh ? " fresh" : "") + " login=" + std::to_string(newLogin));
    }
    bool advance() override { return arrived; }
    bool done() override { return isDone; }
    void moveBack() override { ++movesBack; }
    void currentPoint(int* x, int* y) override
    {
        *x = 5;
        *y = 6;
    }
    double remaining() override { return left; }
    void draw() override { log.push_back("arrow draw"); }

    std::vector<std::string>& log;
    bool arrived = false;
    bool isDone = false;
    double left = 0.5;
    int movesBack = 0;
};
