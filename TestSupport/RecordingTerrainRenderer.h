// A terrain renderer and drawable that record what the viewer asks of them, as lines of text, and
// answer "still settling" for as many prepare calls as the test says.
#pragma once

#include "Viewer/PixViewer.h"
#include "Viewer/PixViewerNeighbours.h"

#include <string>
#include <vector>

// One object plays both roles: drawable and terrainRenderer each return it, so calls made through
// either interface land in the same list in the order they came. Views, settings and client data
// are also kept, latest value only, while other pointers are logged and not stored. A test sets
// busyAnswers before the viewer starts preparing.
class RecordingTerrainRenderer final : public PixTerrainRenderer, public PixTerrainDrawable
{
public:
    // --- PixTerrainRenderer ---
    void setClientData(void* data) override
    {
        clientData = data;
        log("setClientData");
    }
    void* getClientData() override { return clientData; }
    void setView(PixRenView* view) override { log(view != nullptr ? "setView" : "setView null"); }
    void setRenderer(PixRenSceneContext* renderer) override
    {
        log(renderer != nullptr ? "setRenderer" : "setRenderer null");
    }
    void setClientData2(void* data) override
    {
        clientData2 = data;
        log("setClientData2");
    }
    void setEnvironment(PixEnvironment* environment) override
    {
        log(environment != nullptr ? "setEnvironment" : "setEnvironment null");
    }
    void setRenderContext(const RenderSettingsBlock& context) override
    {
        settings = context;
        log("setRenderContext");
    }
    // to_string promotes the u8 to int, so the line carries a number such as "setWaterOn 1" and
    // not a raw character.
    void setWaterOn(u8 on) override { log("setWaterOn " + std::to_string(on)); }
    PixTerrainDrawable* drawable() override { return this; }
    void startOperating() override { log("startOperating"); }
    void stopOperating() override { log("stopOperating"); }
    void setTerrainDb(PixTerrainDb*) override { log("setTerrainDb"); }
    PixTerrainRenderer* terrainRenderer() override { return this; }

    // --- PixTerrainDrawable ---
    void draw(const ViewerViewParams& view) override
    {
        // Shared with prepare, so it holds the view of whichever of the two was called last.
        lastView = view;
        log("draw");
    }
    bool prepare(const ViewerViewParams& view) override
    {
        lastView = view;
        log("prepare");
        // True means still busy. With busyAnswers at 2 the answers are true, true, then false from
        // there on; at 0 the first call already answers false.
        if (busyAnswers > 0) {
            --busyAnswers;
            return true;
        }
        return false;
    }
    void setSunVisible(bool visible) override { log(std::string("setSunVisible ") + (visible ? "1" : "0")); }
    void releaseAll() override { log("releaseAll"); }

    void log(const std::string& line) { calls.push_back(line); }

    std::vector<std::string> calls;
    int busyAnswers = 0;
    ViewerViewParams lastView;
    RenderSettingsBlock settings;
    void* clientData = nullptr;
    void* clientData2 = nullptr;
};
