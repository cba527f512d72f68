// The "Performance Graph" window: five scrolling traces of the client's health sampled twice a
// second (frame rate with freezes, network bandwidth with packet loss, ping time), drawn into one
// 80 x 60 picture. Its visibility is kept in the local setting "ClientStatsVisible".
#pragma once

#include "EventApi/PiEventQueue.h"
#include "ZamtaBase/ZamtaBase.h"
#include "ZamtaCore/RunMode.h"

#include <memory>
#include <vector>

class ClientLocalSettings;
class Graph1;
class PiGuiElementPicture;
class PiGuiElementText;
class PiGuiWindowManager;
class PiGuiWindowStandard;
class PiInetStats;
class PixEnvironment;
class PixViewer;
class PoGraster;

// What the host statistics give the graph.
struct ClientStatsHostSnapshot
{
    double pingSeconds = 0.0;
    u32 lostPackets = 0;
};

// The host statistics ("hostStats"): false when there is no snapshot.
class PixClientStatsHostSource
{
public:
    virtual bool hostStatsSnapshot(ClientStatsHostSnapshot* out) = 0;

protected:
    ~PixClientStatsHostSource() = default;
};

class PixClientStatsVisibility
{
public:
    virtual bool isClientStatsVisible() = 0;
    virtual void setClientStatsVisible(bool visible) = 0;

protected:
    ~PixClientStatsVisibility() = default;
};

constexpr int ClientStatsWidth = 80;
constexpr int ClientStatsHeight = 60;
constexpr double ClientStatsTick = 0.5;
constexpr int ClientStatsTraceCount = 5;

class PoxClientStatsGrapher final : public PixClientStatsVisibility, private PiEventHandler
{
public:
    PoxClientStatsGrapher();
    ~PoxClientStatsGrapher();
    PoxClientStatsGrapher(const PoxClientStatsGrapher&) = delete;
    PoxClientStatsGrapher& operator=(const PoxClientStatsGrapher&) = delete;

    // The environment's services: the GUI window manager, the viewer, the network stacks'
    // meters ("inetStack", "win32VisClientRouterInetStack") and the host statistics ("hostStats").
    void setEnvironment(PixEnvironment* environment) { environment_ = environment; }
    void setEventQueue(PiEventQueue* queue) { queue_ = queue; }
    // Shows the graph when "ClientStatsVisible" is non-zero; hides it otherwise (also without).
    void setLocalSettings(ClientLocalSettings* settings);
    void noteFreeze() { ++freezes_; }
    void setRunMode(RunMode mode);
    RunMode runMode() const { return runMode_; }

    // PixClientStatsVisibility
    bool isClientStatsVisible() override;
    void setClientStatsVisible(bool visible) override;

    // State, for inspection.
    PiGuiWindowStandard* standardWindow() { return standard_; }
    PoGraster* raster() { return raster_; }
    // The last sample of each trace, in order.
    const std::vector<double>& lastSamples() const { return last_; }

private:
    struct Trace;

    void build();
    void release();
    void show(bool visible);
    void sample();
    void redraw();
    void onEvent(unsigned id) override;
    Name name() override;

    PixEnvironment* environment_ = nullptr;
    PiEventQueue* queue_ = nullptr;
    ClientLocalSettings* settings_ = nullptr;
    RunMode runMode_ = RunModeFrozen;
    PiGuiWindowStandard* standard_ = nullptr;
    PiGuiElementPicture* picture_ = nullptr;
    PoGraster* raster_ = nullptr;
    PixViewer* viewer_ = nullptr;
    PiInetStats* stackMeter_ = nullptr;
    PiInetStats* routerMeter_ = nullptr;
    PixClientStatsHostSource* host_ = nullptr;
    std::vector<std::unique_ptr<Trace>> traces_;
    std::vector<double> last_;
    u32 freezes_ = 0;
    u32 lostPackets_ = 0;
    bool haveLost_ = false;
    bool visible_ = false;
    unsigned tick_ = EventIdNull;
};
