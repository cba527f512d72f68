/*
 * Samples client performance on a repeating event and draws it as graphs in one translucent GUI
 * window. Entering RunModeOperating builds the window, raster, graphs and labels and queues the
 * first tick; leaving it releases them. Each tick queues the next, adds one sample to each graph
 * and, if the window is visible, redraws the raster that the picture element shows. The
 * environment and the queue must be set before that mode is entered, since build needs them to
 * find the manager and start the ticks.
 */
#include "ClientScreen/PoxClientStatsGrapher.h"

#include "Client/ClientLocalSettings.h"
#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "EventApi/PiInetStack.h"
#include "Fid/Fid.h"
#include "Gra/Graster.h"
#include "Graph/Graph1.h"
#include "GuiElement/GuiElementContainerHelper1.h"
#include "GuiElement/GuiElementFontAttributes.h"
#include "GuiElement/GuiElementPicture1.h"
#include "GuiElement/GuiElementText1.h"
#include "GuiWindow/GuiWindowFaces.h"
#include "GuiWindow/GuiWindowManager1.h"
#include "Inet/PoxInetStatsHelper.h"
#include "Viewer/PixViewer.h"
#include "ZamtaCore/StringId.h"

namespace {

constexpr const WChar* Title = u"Performance Graph";
constexpr const WChar* VisibleSetting = u"ClientStatsVisible";
constexpr int WindowX = 109;
constexpr int WindowY = 6;
constexpr u8 Translucency = 160;
constexpr u32 WindowBackground = 0xC0C0C0;
constexpr int PictureWidth = 180;
constexpr int LabelX = 3;
constexpr int LabelWidth = 97;
constexpr int LabelColour = 0xC0C0C0;
// The labels' room left of the picture once it is moved right.
constexpr int LabelRoom = 100;
constexpr u32 TraceBackground = 0x80000000;
// The ping time shown without host statistics.
constexpr double NoPing = 10.0;

// The raster's raw value (R in the low byte) of an ARGB colour.
u32 RawOf(u32 argb)
{
    // Swaps R and B and keeps A and G: 0xFFFF4000 becomes 0xFF0040FF.
    return (argb & 0xFF00FF00u) | ((argb >> 16) & 0xFF) | ((argb & 0xFF) << 16);
}

PiInetStats* MeterOf(PixEnvironment* env, const WChar* name)
{
    // The cast is unchecked, so the named variable must hold a PiInetStack or be null.
    auto* stack = static_cast<PiInetStack*>(env->variable(StringId(name)));
    return stack != nullptr ? stack->stats() : nullptr;
}

double RateOf(PiInetStats* meter)
{
    if (meter == nullptr)
        return 0.0;
    return meter->tcpInRate() + meter->udpInRate() + meter->tcpOutRate() + meter->udpOutRate();
}

}  // namespace

// One row of the table in build plus the objects made for it. graph is a raw pointer that release
// hands back with deleteMe; text stays null for a row without a label.
struct PoxClientStatsGrapher::Trace
{
    const WChar* label;
    int top;
    int height;
    u32 colour;
    bool background;
    double maximum;
    Graph1* graph = nullptr;
    PiGuiElementText* text = nullptr;
};

PoxClientStatsGrapher::PoxClientStatsGrapher() = default;

PoxClientStatsGrapher::~PoxClientStatsGrapher()
{
    release();
}

void PoxClientStatsGrapher::setRunMode(RunMode mode)
{
    // A repeated mode does nothing, so a build that returned early for want of an environment or
    // manager is tried again only after the mode has changed.
    if (mode == runMode_)
        return;
    runMode_ = mode;
    if (mode == RunModeOperating)
        build();
    else
        release();
}

void PoxClientStatsGrapher::build()
{
    if (environment_ == nullptr)
        return;
    PiGuiWindowManager* manager = GetGuiWindowManager(environment_);
    if (manager == nullptr)
        return;
    viewer_ = GetViewer(environment_);
    stackMeter_ = MeterOf(environment_, u"inetStack");
    routerMeter_ = MeterOf(environment_, u"win32VisClientRouterInetStack");
    host_ = static_cast<PixClientStatsHostSource*>(environment_->variable(HostStatsEnvName));

    FidSystemScope system;
    standard_ = manager->createNewGuiWindowStandard();
    PiGuiWindow* window = standard_->myGuiWindow();
    PiGuiWindowBasicAttributes* basic = window->guiWindowBasicAttributes();
    basic->setTitleBarText(Title);
    basic->setBorder(false);
    basic->setGuiWindowStyle(1);
    basic->setWidth(ClientStatsWidth);
    basic->setHeight(ClientStatsHeight);
    basic->setGuiWindowTranslucency(Translucency);
    basic->setGuiWindowBackgroundColor(WindowBackground);
    standard_->setWindowPositionWrtParent(WindowX, WindowY);
    raster_ = NewGraster(ClientStatsWidth, ClientStatsHeight, GraFormatRgba, StringId(u"ClientStatsGrapher"));
    picture_ = window->guiElementConstructor()->createNewPictureElement();
    picture_->setInteractable(false);
    picture_->guiElementBasicAttributes()->setPosition(0, 0);
    picture_->guiElementBasicAttributes()->setWidth(PictureWidth);
    picture_->guiElementBasicAttributes()->setHeight(ClientStatsHeight);
    picture_->setPictureGraster(&raster_->desc());
    picture_->setRunMode(RunModeOperating);

    const Trace table[ClientStatsTraceCount] = {
        {u"Framerate (freezes)", 40, 20, 0xFFFF4000, true, 32.0},
        {nullptr, 41, 18, 0xFF0040FF, false, 6.0},
        {u"Bandwidth (loss)", 0, 20, 0xFF40FF00, true, 36000.0},
        {nullptr, 1, 18, 0xFF4000FF, false, 10.0},
        {u"Ping time", 20, 20, 0xFFE0E000, true, 1.2},
    };
    for (const Trace& row : table) {
        auto trace = std::make_unique<Trace>(row);
        trace->graph = NewGraph1();
        trace->graph->setForegroundColor(RawOf(trace->colour));
        if (trace->background)
            trace->graph->setBackgroundColor(TraceBackground);
        trace->graph->setRange(0.0, trace->maximum);
        trace->graph->setSampleCount(ClientStatsWidth);
        if (trace->label != nullptr) {
            trace->text = window->guiElementConstructor()->createNewTextElement();
            trace->text->setTextValue(trace->label);
            trace->text->guiElementFontAttributes()->setFontColor(LabelColour);
            trace->text->guiElementBasicAttributes()->setPosition(LabelX, trace->top);
            trace->text->guiElementBasicAttributes()->setWidth(LabelWidth);
            trace->text->setRunMode(RunModeOperating);
        }
        traces_.push_back(std::move(trace));
    }
    last_.assign(traces_.size(), 0.0);
    standard_->setGuiWindowStandardRunMode(RunModeOperating);
    if (queue_ != nullptr)
        tick_ = queue_->addEventWithDelay(this, ClientStatsTick);
    SetClientStatsGrapher(environment_, this);
    visible_ = true;
    show(false);
    // The labels stand left of the picture; the window grows by their room and keeps its right edge.
    picture_->guiElementBasicAttributes()->setPosition(LabelRoom, 0);
    basic->setWidth(ClientStatsWidth + LabelRoom);
    // The picture now starts 100 into a window at 9, and 9 + 100 = 109, so it stays where it was
    // on the parent while the left edge moves out.
    standard_->setWindowPositionWrtParent(WindowX - LabelRoom, WindowY);
}

void PoxClientStatsGrapher::release()
{
    // A tick left in the queue would call onEvent on an object that is gone or has no window.
    if (tick_ != EventIdNull && queue_ != nullptr)
        queue_->removeEvent(tick_);
    tick_ = EventIdNull;
    if (environment_ != nullptr &&
        GetClientStatsGrapher(environment_) == this)
        SetClientStatsGrapher(environment_, nullptr);
    for (auto& trace : traces_)
        trace->graph->deleteMe();
    traces_.clear();
    picture_ = nullptr;
    if (standard_ != nullptr) {
        // Cleared first, so a call back into this object during the release finds no window.
        PiGuiWindowStandard* standard = standard_;
        standard_ = nullptr;
        standard->releaseGuiWindowStandard();
    }
    // After the window, since its picture element shows this raster.
    if (raster_ != nullptr)
        raster_->deleteMe();
    raster_ = nullptr;
    visible_ = false;
}

// Call it after build: show does nothing without a window, so an earlier call would not bring back
// the stored state. A missing store, a failed read or a 0 hides the window, and nothing is written
// back.
void PoxClientStatsGrapher::setLocalSettings(ClientLocalSettings* settings)
{
    settings_ = settings;
    s64 value = 0;
    const bool shown = settings_ != nullptr && settings_->getInt64Value(VisibleSetting, &value, 0) == 0 && value != 0;
    show(shown);
}

bool PoxClientStatsGrapher::isClientStatsVisible()
{
    return standard_ != nullptr && standard_->myGuiWindow()->guiWindowBasicAttributes()->guiWindowVisible();
}

void PoxClientStatsGrapher::setClientStatsVisible(bool visible)
{
    show(visible);
    if (settings_ != nullptr) {
        settings_->setInt64Value(VisibleSetting, visible ? 1 : 0);
        settings_->flush();
    }
}

void PoxClientStatsGrapher::show(bool visible)
{
    if (standard_ == nullptr)
        return;
    const bool wasVisible = visible_;
    visible_ = visible;
    standard_->myGuiWindow()->guiWindowBasicAttributes()->setGuiWindowVisible(visible);
    // Ticks do not redraw while the window is hidden, so the raster is out of date at this point.
    if (visible && !wasVisible)
        redraw();
}

void PoxClientStatsGrapher::sample()
{
    ClientStatsHostSnapshot snapshot;
    const bool haveSnapshot = host_ != nullptr && host_->hostStatsSnapshot(&snapshot);
    u32 lost = 0;
    // The counter is a running total, so the sample is its growth: 100, then 103, gives 3. The
    // first snapshot only sets the base, and a total that falls, say to 5, gives 0 instead of a
    // wrapped u32; the next, at 7, gives 2. A tick without a snapshot keeps the base.
    if (haveSnapshot) {
        if (haveLost_ && snapshot.lostPackets > lostPackets_)
            lost = snapshot.lostPackets - lostPackets_;
        lostPackets_ = snapshot.lostPackets;
        haveLost_ = true;
    }
    // Same order as the table in build. Without a snapshot the ping counts as 10, well above that
    // trace's maximum of 1.2.
    const double values[ClientStatsTraceCount] = {
        viewer_ != nullptr && viewer_->stats() != nullptr ? viewer_->stats()->framesPerSecond() : 0.0,
        static_cast<double>(freezes_),
        RateOf(stackMeter_) + RateOf(routerMeter_),
        static_cast<double>(lost),
        haveSnapshot ? snapshot.pingSeconds : NoPing,
    };
    freezes_ = 0;
    for (size_t i = 0; i < traces_.size(); ++i) {
        traces_[i]->graph->addSample(values[i]);
        last_[i] = values[i];
    }
}

void PoxClientStatsGrapher::redraw()
{
    if (raster_ == nullptr || picture_ == nullptr)
        return;
    for (auto& trace : traces_) {
        GrasterDesc band;
        GraSubDesc(raster_->desc(), band, 0, trace->top, ClientStatsWidth, trace->height);
        trace->graph->draw(&band);
    }
    FidSystemScope system;
    picture_->setPictureGraster(&raster_->desc());
    standard_->myGuiWindow()->guiWindowBasicAttributes()->redrawGuiWindow();
}

void PoxClientStatsGrapher::onEvent(unsigned)
{
    // The fired event is spent, so the next is queued and tick_ holds the one that release has to
    // remove. Sampling goes on while the window is hidden, so the graphs have their history when
    // it is shown.
    tick_ = queue_ != nullptr ? queue_->addEventWithDelay(this, ClientStatsTick) : EventIdNull;
    sample();
    if (visible_)
        redraw();
}

Name PoxClientStatsGrapher::name()
{
    return Name(u"ClientStatsGrapher");
}
