// The distributor's routing table, key bindings and their release when the sink's domain ends,
// and the event generator's timelines on a virtual clock.
#include "Ui/UiDistributor.h"
#include "Ui/UiEventGenerator.h"

#include "Fid/StdFidImpl.h"
#include "VirtualQueue.h"

#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

namespace {

struct Recorder final : PiUiEventSink
{
    explicit Recorder(std::string n) : name(std::move(n)) {}
    void onUiEvent(UiEvent& e) override { events.push_back(e); }
    std::string name;
    std::vector<UiEvent> events;
};

UiEvent Event(s32 type, u32 flags = 0, s32 value0 = 0)
{
    UiEvent e;
    e.type = type;
    e.modifierFlags = flags;
    e.value0 = value0;
    return e;
}

struct Routes
{
    PoUiDistributor* d = NewUiDistributor();
    Recorder focus{"focus"}, keyboard{"keyboard"}, observer{"observer"}, binding{"binding"};
    Routes()
    {
        d->setFocusSink(&focus);
        d->setObserver(&observer);
        d->setKeyboardSink(&keyboard);
    }
    ~Routes() { d->deleteMe(); }
    // Names of the sinks the event reached.
    std::string send(UiEvent e)
    {
        Recorder* all[] = {&focus, &keyboard, &observer, &binding};
        size_t before[4];
        for (int i = 0; i < 4; ++i)
            before[i] = all[i]->events.size();
        d->uiEventSink()->onUiEvent(e);
        std::string out;
        for (int i = 0; i < 4; ++i)
            if (all[i]->events.size() > before[i])
                out += (out.empty() ? "" : "+") + all[i]->name;
        return out.empty() ? "nobody" : out;
    }
};

TEST(UiDistributor, RoutingTable)
{
    struct
    {
        s32 type;
        u32 flags;
        const char* expected;
    } cases[] = {
        {UiEventTypeKeyDown, 0, "keyboard"},
        {UiEventTypeKeyUp, 0, "keyboard"},
        {UiEventTypeCharacter, 0, "focus"},
        {UiEventTypeRightMouseButton, 0, "focus"},
        {UiEventTypeMouseWheel, 0, "focus"},
        {UiEventTypeKeypadX, 0, "focus"},
        {UiEventTypeKeypadY, 0, "focus"},
        {UiEventTypeArrowUp, 0, "focus"},
        {UiEventTypeArrowRight, 0, "focus"},
        {UiEventTypeKeypadButtonA, 0, "focus"},
        {UiEventTypeKeypadButtonB, 0, "focus"},
        {UiEventTypeLeftMouseButton, 0, "observer"},
        {UiEventTypeLeftMouseButton, UiModifierFlagsClickedIn, "focus"},
        {UiEventTypeMouseDelta, 0, "observer"},
        {UiEventTypeMouseDelta, UiModifierFlagsClickedIn, "focus"},
        {UiEventTypeAllUiProcessed, 0, "focus+observer"},
        {UiEventTypeNull, 0, "nobody"},
        {UiEventTypeMousePositionChange, 0, "nobody"},
        {UiEventTypeRepaint, 0, "nobody"},
        {UiEventTypeCloseBox, 0, "nobody"},
        {UiEventTypeMouseAppearance, 0, "nobody"},
        {UiEventTypeModifierChange, 0, "nobody"},
        {UiEventTypeDragNDrop, 0, "nobody"},
        {21, 0, "nobody"},
        {22, 0, "nobody"},
    };
    Routes s;
    for (const auto& c : cases)
        EXPECT_EQ(s.send(Event(c.type, c.flags)), c.expected) << "type " << c.type << " flags " << c.flags;
}

TEST(UiDistributor, FallbacksWhenSinksAreMissing)
{
    Routes s;
    s.d->setKeyboardSink(nullptr);
    EXPECT_EQ(s.send(Event(UiEventTypeKeyDown)), "focus");
    s.d->clearFocusSink();
    EXPECT_EQ(s.send(Event(UiEventTypeKeyDown)), "observer");
    EXPECT_EQ(s.send(Event(UiEventTypeCharacter)), "observer");
    EXPECT_EQ(s.send(Event(UiEventTypeAllUiProcessed)), "observer");
    s.d->setObserver(nullptr);
    EXPECT_EQ(s.send(Event(UiEventTypeCharacter)), "nobody");
}

TEST(UiDistributor, BindingsComeFirstOnTheirMaskedFlags)
{
    Routes s;
    s.d->addKeyBinding(65, UiModifierFlagsControl, UiModifierFlagsControl, &s.binding);
    EXPECT_EQ(s.send(Event(UiEventTypeKeyDown, UiModifierFlagsControl, 65)), "binding");
    EXPECT_EQ(s.send(Event(UiEventTypeKeyUp, UiModifierFlagsControl | UiModifierFlagsClickedIn, 65)), "binding");
    EXPECT_EQ(s.send(Event(UiEventTypeKeyDown, 0, 65)), "keyboard");
    EXPECT_EQ(s.send(Event(UiEventTypeKeyDown, UiModifierFlagsControl, 66)), "keyboard");
    // Leaving Operating clears the sinks but keeps the bindings.
    s.d->setRunMode(RunModeOperating);
    s.d->setRunMode(RunModeFrozen);
    EXPECT_EQ(s.d->focusSink(), nullptr);
    EXPECT_EQ(s.d->keyboardSink(), nullptr);
    EXPECT_EQ(s.d->observer(), nullptr);
    EXPECT_EQ(s.send(Event(UiEventTypeKeyDown, UiModifierFlagsControl, 65)), "binding");
}

struct Holder final : PiUiCaptureHolder
{
    Recorder sink{"capture"};
    int lost = 0;
    void onCaptureLost() override { ++lost; }
    PiUiEventSink* uiEventSink() override { return &sink; }
};

TEST(UiDistributor, TheCaptureHolderTakesTheMousesEvents)
{
    Routes s;
    Holder holder;
    s.d->setCaptureHolder(&holder);
    EXPECT_EQ(s.d->captureHolder(), &holder);
    // The mouse's events, clicked in or not, go to the holder; the rest as before.
    for (s32 type : {UiEventTypeMousePositionChange, UiEventTypeLeftMouseButton, UiEventTypeRightMouseButton,
                     UiEventTypeMouseDelta, UiEventTypeMouseWheel}) {
        EXPECT_EQ(s.send(Event(type)), "nobody") << type;
        EXPECT_EQ(s.send(Event(type, UiModifierFlagsClickedIn)), "nobody") << type;
    }
    EXPECT_EQ(holder.sink.events.size(), 10u);
    EXPECT_EQ(s.send(Event(UiEventTypeKeyDown)), "keyboard");
    EXPECT_EQ(s.send(Event(UiEventTypeCharacter)), "focus");
    EXPECT_EQ(s.send(Event(UiEventTypeAllUiProcessed)), "focus+observer");

    // Another holder takes over: the first is told; releasing tells nobody.
    Holder second;
    s.d->setCaptureHolder(&second);
    EXPECT_EQ(holder.lost, 1);
    s.d->setCaptureHolder(&second);
    EXPECT_EQ(holder.lost, 1);
    s.d->setCaptureHolder(nullptr);
    EXPECT_EQ(second.lost, 0);
    EXPECT_EQ(s.send(Event(UiEventTypeLeftMouseButton)), "observer");

    // Leaving Operating releases the capture.
    s.d->setCaptureHolder(&holder);
    s.d->setRunMode(RunModeOperating);
    s.d->setRunMode(RunModeFrozen);
    EXPECT_EQ(s.d->captureHolder(), nullptr);
}

TEST(UiDistributor, AThirtyThirdBindingIsIgnored)
{
    Routes s;
    Recorder others("others");
    for (int i = 0; i < PoUiDistributor::MaxKeyBindings; ++i)
        s.d->addKeyBinding(100 + i, 0, 0, &others);
    s.d->addKeyBinding(65, 0, 0, &s.binding);
    EXPECT_EQ(s.send(Event(UiEventTypeKeyDown, 0, 65)), "keyboard");
    UiEvent last = Event(UiEventTypeKeyDown, 0, 131);
    s.d->uiEventSink()->onUiEvent(last);
    EXPECT_EQ(others.events.size(), 1u);
}

struct DomainSink final : PiUiEventSink
{
    void onUiEvent(UiEvent&) override { ++count; }
    int count = 0;
};

TEST(UiDistributor, SinksAndBindingsAreFreedWhenTheirDomainEnds)
{
    FidEnableFidsInThread();
    StdFidImpl* m = FidProcessManager();
    Routes s;
    unsigned domain = 0;
    DomainSink* sink = nullptr;
    {
        FidSystemScope system;
        domain = m->newFid(0x100);
        sink = new (m->allocateIn(domain, sizeof(DomainSink))) DomainSink;
    }
    s.d->addKeyBinding(65, 0, 0, sink);
    s.d->addKeyBinding(66, 0, 0, sink);
    s.d->setFocusSink(sink);
    EXPECT_EQ(s.send(Event(UiEventTypeKeyDown, 0, 65)), "nobody"); // the domain's sink took it
    EXPECT_EQ(sink->count, 1);
    m->terminateFid(domain);
    EXPECT_EQ(s.d->focusSink(), nullptr);
    EXPECT_EQ(s.send(Event(UiEventTypeKeyDown, 0, 65)), "keyboard");
    EXPECT_EQ(s.send(Event(UiEventTypeKeyDown, 0, 66)), "keyboard");
    EXPECT_EQ(s.send(Event(UiEventTypeCharacter)), "observer");
}

struct Timeline final : PiUiEventSink
{
    explicit Timeline(VirtualClock& c) : clock(c) {}
    void onUiEvent(UiEvent& e) override { seen.push_back({clock.time() - 1000.0, e}); }
    VirtualClock& clock;
    std::vector<std::pair<double, UiEvent>> seen;
};

UiEventGenerator* Generator(VirtualQueue& q, Timeline& sink)
{
    UiEventGenerator* g = NewUiEventGenerator();
    g->setEventQueue(q.queue());
    g->setUiEventSink(&sink);
    return g;
}

TEST(UiEventGenerator, KeyPressHoldsThenReleasesWithThePulseBetween)
{
    VirtualQueue q;
    Timeline sink(q.clock);
    UiEventGenerator* g = Generator(q, sink);
    g->setRunMode(RunModeOperating);
    g->uiEventGenerator()->generateKeyPress(70, UiModifierFlagsControl, 0.5);
    ASSERT_EQ(sink.seen.size(), 1u);
    EXPECT_EQ(sink.seen[0].second.type, UiEventTypeKeyDown);
    EXPECT_EQ(sink.seen[0].second.value0, 70);
    EXPECT_EQ(sink.seen[0].second.modifierFlags, u32(UiModifierFlagsControl));
    for (int step = 0; step < 60; ++step)
        q.advance(1.0 / 60.0);
    int pulses = 0;
    double keyUp = -1, lastPulse = -1;
    for (const auto& [t, e] : sink.seen) {
        if (e.type == UiEventTypeAllUiProcessed) {
            ++pulses;
            lastPulse = t;
            EXPECT_EQ(e.modifierFlags, 0u);
        } else if (e.type == UiEventTypeKeyUp) {
            keyUp = t;
            EXPECT_EQ(e.value0, 70);
            EXPECT_EQ(e.modifierFlags, u32(UiModifierFlagsControl));
        }
    }
    EXPECT_NEAR(keyUp, 0.5, 1.0 / 60.0 + 1e-9);
    EXPECT_GE(pulses, 14); // every 1/30 s for half a second
    EXPECT_LE(pulses, 16);
    EXPECT_LE(lastPulse, keyUp + 1e-9); // the pulse stops with the release
    EXPECT_EQ(g->pendingReleases(), 0);
    g->setRunMode(RunModeFrozen);
    g->deleteMe();
}

TEST(UiEventGenerator, ClickReleasesAfterATenthWithClickedIn)
{
    VirtualQueue q;
    Timeline sink(q.clock);
    UiEventGenerator* g = Generator(q, sink);
    g->uiEventGenerator()->generateMouseClick(MouseButtonRight, UiModifierFlagsControl);
    g->uiEventGenerator()->generateMouseClick(MouseButtonLeft, 0);
    for (int step = 0; step < 20; ++step)
        q.advance(0.01);
    std::vector<std::pair<double, UiEvent>> buttons;
    for (const auto& entry : sink.seen)
        if (entry.second.type != UiEventTypeAllUiProcessed)
            buttons.push_back(entry);
    ASSERT_EQ(buttons.size(), 4u);
    EXPECT_EQ(buttons[0].second.type, UiEventTypeRightMouseButton);
    EXPECT_EQ(buttons[0].second.value0, UiButtonStateDown);
    EXPECT_EQ(buttons[0].second.modifierFlags, u32(UiModifierFlagsControl | UiModifierFlagsClickedIn));
    EXPECT_EQ(buttons[1].second.type, UiEventTypeLeftMouseButton);
    EXPECT_EQ(buttons[1].second.modifierFlags, u32(UiModifierFlagsClickedIn));
    for (int i : {2, 3}) {
        EXPECT_EQ(buttons[i].second.value0, UiButtonStateUp);
        EXPECT_NEAR(buttons[i].first, 0.1, 0.01 + 1e-9);
        EXPECT_NE(buttons[i].second.modifierFlags & UiModifierFlagsClickedIn, 0u);
    }
    // Stopping drops what is pending.
    g->uiEventGenerator()->generateKeyPress(1, 0, 5.0);
    g->setRunMode(RunModeOperating);
    g->setRunMode(RunModeFrozen);
    EXPECT_EQ(g->pendingReleases(), 0);
    const size_t count = sink.seen.size();
    q.advance(6.0);
    EXPECT_EQ(sink.seen.size(), count);
    g->deleteMe();
}

} // namespace
