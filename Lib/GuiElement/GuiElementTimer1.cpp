/*
 * Shows a running time as text, counting up or down from a value given in a configuration string.
 * Parsing that string sets the start time, start value and direction, and starts or stops a chain
 * of delayed events. Each event computes the value afresh from the remote clock, shows it and
 * schedules the next, so late events cause no drift. Environment and event queue have to be set
 * before the configuration, because reading the clock and scheduling depend on them.
 */
#include "GuiElement/GuiElementTimer1.h"

#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "EventApi/PiEventQueue.h"
#include "GuiElement/GuiElementTextCore.h"
#include "TimeApi/PiTimeClock.h"
#include "TimeApi/TimeClock.h"
#include "UnicodeApi/StdlibU.h"
#include "World/PixWorld.h"
#include "Zamta/InterfaceStringId.h"
#include "ZamtaCore/Heap.h"
#include "ZamtaText/Name.h"

#include <climits>
#include <cmath>
#include <string>

namespace {

constexpr double RefreshInterval = 0.5;
// Turns the configured start from steps into seconds: 300 steps are 10 seconds.
constexpr double StepsPerSecond = 30.0;
// Limits what is parsed; the stored configuration keeps its full length.
constexpr size_t ConfigurationReadMax = 255;

// "start,value,direction,running" with start a run of digits and three decimal integers after.
bool ParseConfiguration(const std::string& text, u64* start, int values[3])
{
    // For "300,60,0,1" the start is 300 and the values are 60, 0 and 1.
    size_t i = 0;
    u64 steps = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9')
        steps = steps * 10 + static_cast<u64>(text[i++] - '0');
    if (i == 0)
        return false;
    for (int k = 0; k < 3; ++k) {
        if (i >= text.size() || text[i] != ',')
            return false;
        ++i;
        bool negative = false;
        if (i < text.size() && (text[i] == '-' || text[i] == '+'))
            negative = text[i++] == '-';
        const size_t digits = i;
        long long v = 0;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            // Once v has reached INT_MAX it stops growing, but the digits are still consumed so
            // that the next comma is found. The last step taken stays near 2.1e10, well within
            // long long.
            if (v < INT_MAX)
                v = v * 10 + (text[i] - '0');
            ++i;
        }
        // A sign without digits, or nothing between two commas, makes the whole string invalid.
        if (i == digits)
            return false;
        if (v > INT_MAX)
            v = INT_MAX;
        // The clamp above makes the range symmetric, from -INT_MAX to INT_MAX. Values read before
        // a failure stay written, so the caller must not use them when the result is false.
        values[k] = static_cast<int>(negative ? -v : v);
    }
    *start = steps;
    // Text after the third number is not looked at.
    return true;
}

class GuiElementTimer1 final : public GuiElementTextCore,
                               public PiGuiElementTimer,
                               public PoGuiElementTimer1,
                               public PiEventHandler
{
public:
    explicit GuiElementTimer1(PiGuiElementContainer* container) : GuiElementTextCore(container)
    {
        // Replaces the offset of 0 that the base constructor has just set.
        widgit_->setTextOffset(2, 0, 0);
    }

    // --- PoGuiElementTimer1
    void setUiFocusDistributor(PiUiFocusDistributor* d) override { setFocusDistributor(d); }
    void setParentWidgitListener(PoGraContainerWidgit* parent) override { setParent(parent); }
    void setEnvironment(PixEnvironment* environment) override
    {
        environment_ = environment;
        // Looked up once, when the environment is set; without an environment there is no clock
        // and the time counts as 0.
        remoteClock_ = environment != nullptr
                           ? static_cast<PiTimeClock*>(environment->variable(GetStringId(u"timeRemoteClock"), nullptr))
                           : nullptr;
    }
    void setEventQueue(PiEventQueue* queue) override { queue_ = queue; }
    PiGuiElementUiWidgitAttributes* guiElementUiWidgitAttributes() override { return this; }
    PiGuiElementTimer* guiElementTimer() override { return this; }

    // --- PiGuiElementTimer
    PiGuiElementBasicAttributes* guiElementBasicAttributes() override { return this; }
    PiGuiElementFontAttributes* guiElementFontAttributes() override { return this; }
    void setXmlElement(const PoXmlElement* element) override { applyXml(element); }
    void setConfigurationString(const WChar* configuration) override;
    const WChar* configurationString() override { return hasConfiguration_ ? configuration_.c_str() : nullptr; }
    void setDraggable(bool draggable) override { design_.setResizable(draggable, false, focus_); }
    void setInteractable(bool interactable) override { interactable_ = interactable; }
    void getRenderedDimensionsOfText(int* width, int* height) override { renderedDimensions(width, height); }
    int runMode() override { return runMode_; }
    void setRunMode(int mode) override { changeRunMode(mode); }

    // --- PiEventHandler
    void onEvent(unsigned) override
    {
        FidInnerScope entry(this);
        // An event may still arrive after the timer has stopped; it then ends the chain by not
        // scheduling another.
        if (!running_) {
            event_ = -1;
            return;
        }
        const double now = remoteClock_ != nullptr ? remoteClock_->time() : 0;
        // With start time 10, start value 60, direction -1 and the clock at 25, this is (25 - 10)
        // * -1 + 60 = 45.
        show((now - startTime_) * direction_ + startValue_);
        schedule();
    }
    Name name() override { return Name(u"GuiElementTimer"); }

private:
    const WChar* className() override { return u"GuiElementTimer1"; }
    StringId mainFaceName() override
    {
        static const StringIdLeaky name =
            StringIdToStringIdLeaky(InterfaceStringIdFromTypeInfo(typeid(PiGuiElementTimer)));
        return StringId(name);
    }
    void* mainFace() override { return static_cast<PiGuiElementTimer*>(this); }
    // A refresh changes the text without any user event, so the redraw has to be asked for here.
    void afterLayout() override { redraw(); }
    // A stop leaves a scheduled refresh in the queue; it finds the timer not running.
    void onStop() override
    {
        configuration_.clear();
        hasConfiguration_ = false;
        startTime_ = startValue_ = 0;
        direction_ = 1;
        running_ = false;
        event_ = -1;
        // stop() has set the offset to 0 by the time this runs, so the timer's own is put back.
        widgit_->setTextOffset(2, 0, 0);
    }
    void beforeDelete() override { cancel(); }

    void schedule()
    {
        // -1 stands for no scheduled event, also when there is no queue. The field is wider than
        // the unsigned id that cancel() passes back, which keeps -1 apart from real ids.
        event_ = queue_ != nullptr ? static_cast<long long>(queue_->addEventWithDelay(this, RefreshInterval)) : -1;
    }
    void cancel()
    {
        if (event_ >= 0 && queue_ != nullptr)
            queue_->removeEvent(static_cast<unsigned>(event_));
        event_ = -1;
    }

    // Shows a number of seconds; the text is laid out again only when it changed.
    void show(double seconds)
    {
        WChar text[32];
        GuiElementTimerText(seconds, text);
        const WChar* current = buffers_.text();
        // Fractions are cut off, so 45.2 and 45.7 give the same text and the second causes no
        // layout or redraw. The null check comes first because a string view must not be built
        // from null.
        if (current != nullptr && std::u16string_view(current) == std::u16string_view(text))
            return;
        setText(text);
    }

    PixEnvironment* environment_ = nullptr;
    PiTimeClock* remoteClock_ = nullptr;
    PiEventQueue* queue_ = nullptr;
    std::u16string configuration_;
    // Makes configurationString() return null until a non-empty string has been given, and again
    // after a stop.
    bool hasConfiguration_ = false;
    long long event_ = -1;
    // In seconds on the remote clock's scale, as it is subtracted from that clock's time.
    double startTime_ = 0;
    double startValue_ = 0;
    int direction_ = 1;
    bool running_ = false;
};

void GuiElementTimer1::setConfigurationString(const WChar* configuration)
{
    FidInnerScope entry(this);
    // Null or empty changes nothing: a running timer goes on with its earlier configuration.
    if (configuration == nullptr || configuration[0] == 0)
        return;
    // Stored before parsing, so configurationString() also returns a string that turns out to be
    // invalid.
    configuration_ = configuration;
    hasConfiguration_ = true;
    ZLOG(GuiElementLog, 3, u"GuiElementTimer config string: %s\n", configuration_.c_str());
    std::string narrow;
    // A character above 0xFF becomes '?', which the parser accepts neither as digit, sign nor
    // comma.
    for (size_t i = 0; i < configuration_.size() && i < ConfigurationReadMax; ++i)
        narrow.push_back(configuration_[i] <= 0xFF ? static_cast<char>(configuration_[i]) : '?');
    u64 start = 0;
    int values[3] = {};
    // An invalid string leaves the start, the direction, the running state and the shown text as
    // they were.
    if (!ParseConfiguration(narrow, &start, values)) {
        ZLOG(GuiElementLog, 3, u"GuiElementTimer: invalid configuration string: %s\n", configuration_.c_str());
        return;
    }
    startTime_ = static_cast<double>(start) * (1.0 / StepsPerSecond);
    ZLOG(GuiElementLog, 3, u"tmpStartTimeSteps (DerArev time (steps)) == %lld\n", static_cast<long long>(start));
    // The world clock is read for the log line alone and may be absent.
    if (WobClock* world = environment_ != nullptr ? GetWobClock(environment_) : nullptr)
        ZLOG(GuiElementLog, 3, u"wobClock (ihost time (steps)) == %lld\n",
             static_cast<long long>(world->currentStepNumber));
    ZLOG(GuiElementLog, 3, u"startedAtTime (DerArev time (seconds)) == %lf\n", startTime_);
    ZLOG(GuiElementLog, 3, u"TimeRemoteClock (Zivoz time (seconds)) == %lf\n",
         remoteClock_ != nullptr ? remoteClock_->time() : 0.0);
    ZLOG(GuiElementLog, 3, u"PlatformClock (local time (seconds)) == %lf\n", PlatformDefaultTimeClock()->time());
    startValue_ = values[0];
    // Only 1 counts up; 0 and other values count down.
    direction_ = values[1] == 1 ? 1 : -1;
    const bool run = values[2] != 0;
    // A timer that runs and is to go on running keeps the event it has, so no second one is added
    // here.
    if (running_ && !run)
        cancel();
    else if (!running_ && run)
        schedule();
    running_ = values[2] == 1;
    // Shows the start value at once, without waiting for the first event; a timer that is not
    // running stays at it.
    show(startValue_);
}

bool MakeTimer(const GuiElementServices& services, GuiElementMade& made)
{
    PoGuiElementTimer1* setup = NewGuiElementTimer1(services.container);
    setup->setUiFocusDistributor(services.focus);
    setup->setParentWidgitListener(services.parent);
    // Environment and queue go in before the element is handed on, so they are there for the first
    // configuration.
    setup->setEnvironment(services.environment);
    setup->setEventQueue(services.eventQueue);
    return GuiElementMadeFrom(setup, setup->guiElementTimer(), made);
}

const bool sTimerMaker = (GuiElementSetMaker(GuiElementMakerSlot::Timer, MakeTimer), true);

}  // namespace

PoGuiElementTimer1* NewGuiElementTimer1(PiGuiElementContainer* container)
{
    return ZAMTA_NEW(GuiElementTimer1)(container);
}

// 75.9 seconds give " 1:15" and 3725 give " 1:02:05"; the hours appear only from 3600 seconds on.
// NaN and infinity show as 0.
void GuiElementTimerText(double seconds, WChar (&out)[32])
{
    // Negative values show as 0, as the refresh shows them; truncation is towards zero.
    const double t = std::isfinite(seconds) && seconds > 0 ? seconds : 0;
    // Converting a double beyond the range of u64 is undefined, so values from 1.8e19, just below
    // 2^64, become the largest u64.
    const u64 n = t >= 1.8e19 ? ~u64(0) : static_cast<u64>(t);
    const u64 hours = n / 3600;
    const int minutes = static_cast<int>((n - hours * 3600) / 60);
    const int secs = static_cast<int>(n % 60);
    // %d takes an int, and the hours of a huge value can exceed one, so they stop at INT_MAX.
    const int shownHours = hours > static_cast<u64>(INT_MAX) ? INT_MAX : static_cast<int>(hours);
    if (hours == 0)
        SnprintfU(out, 32, u"%2d:%02d", minutes, secs);
    else
        SnprintfU(out, 32, u"%2d:%02d:%02d", shownHours, minutes, secs);
}
