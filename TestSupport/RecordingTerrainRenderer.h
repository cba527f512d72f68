// A terrain renderer and drawable that record what the viewer asks of them, as lines of text, and
// answer "busy" for as many busy queries as the test says.
#pragma once

#include "Viewer/PixViewer.h"
#include "Viewer/PixViewerNeighbours.h"

#include <string>
#include <vector>

class RecordingTerrainRenderer final : public PixTerrainRenderer, public PixTerrainDrawable
{
public:
    // --- PixTerrainRenderer ---
    void setTerrainParameter(int parameter) override { log("setTerrainParameter " + std::to_string(parameter)); }
    void setImmediateRenderer(PixRenSceneContext* immediate) override
    {
        log(immediate != nullptr ? "setImmediateRenderer" : "setImmediateRenderer null");
    }
    void setRenderer(PixRenderer* renderer) override { log(renderer != nullptr ? "setRenderer" : "setRenderer null"); }
    void setView(PixRenView* view) override { log(view != nullptr ? "setView" : "setView null"); }
    void setEnvironment(PixEnvironment* environment) override
    {
        log(environment != nullptr ? "setEnvironment" : "setEnvironment null");
    }
    void setRenderSettings(const RenderSettingsBlock& settings) override
    {
        this->settings = settings;
        log("setRenderSettings");
    }
    void setRunMode(int mode) override { log("setRunMode " + std::to_string(mode)); }
    PixTerrainDrawable* terrainDrawable() override { return this; }

    // --- PixTerrainDrawable ---
    void renderTerrain(const ViewerViewParams& view) override
    {
        lastView = view;
        log("renderTerrain");
    }
    bool terrainBusy(const ViewerViewParams& view) override
    {
        lastView = view;
        log("terrainBusy");
        if (busyAnswers > 0) {
            --busyAnswers;
            return true;
        }
        return false;
    }
    void frameEnded(bool drawnWithHud) override { log(std::string("frameEnded ") + (drawnWithHud ? "1" : "0")); }

    void log(const std::string& line) { calls.push_back(line); }

    std::vector<std::string> calls;
    int busyAnswers = 0;
    ViewerViewParams lastView;
    RenderSettingsBlock settings;
};
