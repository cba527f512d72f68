// A diagnostic view: while the environment integer "showRepairs" is non-zero, each repair the
// repair source reports leaves a small sphere at its places in the scene, fading out over five
// seconds (coloured by the repair's kind).
#pragma once

#include "AppApi/PixDaspRepairSource.h"
#include "Viewer/PixViewer.h"

#include <list>

class PiTimeClock;
class PixEnvironment;
class PixRenderer;
class PoxViewableHelper1;

// The colour of a marker of a kind (first or second marker of a report); 0 for unknown kinds.
u32 DaspRepairMarkerColor(s32 kind, bool second);

class DaspRepairVisualizer final : private PixDaspRepairListener, private PixViewable
{
public:
    struct RepairInfo
    {
        DaspRepairRecord record;
        double time = 0.0;  // first drawn; 0 until then
        float fade = 1.0f;
    };

    void setEnvironment(PixEnvironment* environment) { environment_ = environment; }
    void setRepairSource(PixDaspRepairSource* source) { repairSource_ = source; }
    // The clock the markers age by (the platform's default clock unless given).
    void setClock(PiTimeClock* clock) { clock_ = clock; }
    void start();
    void stop();
    void deleteMe();

    PixDaspRepairListener* repairListener() { return this; }
    void onRepair(const DaspRepairRecord& record) override;
    // Once per frame: the markers age, and those older than five seconds go.
    void update();
    void draw(PixRenderer* renderer);

    bool shown() const { return shown_; }
    const std::list<RepairInfo>& repairs() const { return repairs_; }
    PoxViewableHelper1* viewableHelper() { return viewable_; }

private:
    ~DaspRepairVisualizer() = default;
    void setVisible(bool visible);
    // PixViewable
    void* getInterface(const StringId&, int) override { return nullptr; }
    void prerender(const Triple&) override { update(); }
    void render(u8* visible) override;
    void onShownNotified() override {}

    std::list<RepairInfo> repairs_;
    PixEnvironment* environment_ = nullptr;
    PixDaspRepairSource* repairSource_ = nullptr;
    PoxViewableHelper1* viewable_ = nullptr;
    u32 listenerId_ = 0;
    bool registered_ = false;
    bool shown_ = false;
    PiTimeClock* clock_ = nullptr;
};

DaspRepairVisualizer* NewDaspRepairVisualizer();
