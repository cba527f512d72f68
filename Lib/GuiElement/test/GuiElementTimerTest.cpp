// The timer element: its configuration string, the refresh every half second on a virtual clock,
// the shown forms of a time, and no layout when the shown text is unchanged.
#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "Fid/Fid.h"
#include "Gui/FakeFocusDistributor.h"
#include "Gui/GridFontModule.h"
#include "Gui/RecordingWidgitContainer.h"
#include "GuiElement/GuiElementTimer1.h"
#include "TestLogCapture.h"
#include "VirtualQueue.h"
#include "World/PixWorld.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

std::u16string Text(const WChar* t) { return t != nullptr ? std::u16string(t) : u"(null)"; }

// Forwards to a virtual queue and keeps the ids of the events still pending.
class CountingQueue final : public PiEventQueue, public PiEventHandler
{
public:
    explicit CountingQueue(VirtualQueue& vq) : vq_(vq) {}
    PiTimeClock* timeClock() override { return vq_.queue()->timeClock(); }
    void setIdleTimeDepreciation(double) override {}
    unsigned addEvent(PiEventHandler* h, double t) override { return vq_.queue()->addEvent(h, t); }
    Result addEventThreadSafe(PiEventHandler* h, double t, const StringId& n, unsigned* id) override
    {
        return vq_.queue()->addEventThreadSafe(h, t, n, id);
    }
    unsigned addEventWithDelay(PiEventHandler* h, double delay) override
    {
        ++added;
        handler_ = h;
        const unsigned id = vq_.queue()->addEventWithDelay(this, delay);
        pending.insert(id);
        return id;
    }
    unsigned addRescheduledCurrentEventAtInterval(double i) override
    {
        return vq_.queue()->addRescheduledCurrentEventAtInterval(i);
    }
    bool isEmpty() override { return vq_.queue()->isEmpty(); }
    void removeEvent(unsigned id) override
    {
        pending.erase(id);
        vq_.queue()->removeEvent(id);
    }
    void removeAllEvents() override { vq_.queue()->removeAllEvents(); }
    void onEvent(unsigned id) override
    {
        pending.erase(id);
        handler_->onEvent(id);
    }
    Name name() override { return Name(u"CountingQueue"); }

    std::set<unsigned> pending;
    int added = 0;

private:
    VirtualQueue& vq_;
    PiEventHandler* handler_ = nullptr;
};

// The grid font, remembering the text of the last layout.
class LayoutRecorder final : public PiWidgitFont
{
public:
    explicit LayoutRecorder(GridFontModule& grid) : grid_(grid) { previous_ = WidgitSetFont(this); }
    ~LayoutRecorder() { WidgitSetFont(previous_); }
    void stringWidthHeight(const WChar* t, bool a, const char* f, int at, int p, int s, int* w, int* h) override
    {
        grid_.stringWidthHeight(t, a, f, at, p, s, w, h);
    }
    void xmlWidthHeightBounded(const WChar* t, bool a, const char* f, int at, int p, int s, int l, int* w,
                               int* h) override
    {
        grid_.xmlWidthHeightBounded(t, a, f, at, p, s, l, w, h);
    }
    void drawUnAntialiasedString(GrasterDesc* r, int x, int y, int w, int h, const WChar* t, int c, const char* f,
                                 int at, int p, int k, int s) override
    {
        grid_.drawUnAntialiasedString(r, x, y, w, h, t, c, f, at, p, k, s);
    }
    void drawString(GrasterDesc* r, int x, int y, int w, int h, const WChar* t, int c, const char* f, int at, int p,
                    int s) override
    {
        grid_.drawString(r, x, y, w, h, t, c, f, at, p, s);
    }
    void drawXml(GrasterDesc* r, int x, int y, int w, int h, const WChar* t, int c, const char* f, int at, int p,
                 int s) override
    {
        grid_.drawXml(r, x, y, w, h, t, c, f, at, p, s);
    }
    void stringWidthHeightBounded(const WChar* t, bool a, const char* f, int at, int p, int o, int l, WChar* d,
                                  int ds, int* w, int* h) override
    {
        laidOut = t;
        grid_.stringWidthHeightBounded(t, a, f, at, p, o, l, d, ds, w, h);
    }
    void elementWidthHeightBounded(const PoXmlElement* e, bool a, const char* st, const char* f, int at, int p, int o,
                                   int l, int* w, int* h) override
    {
        grid_.elementWidthHeightBounded(e, a, st, f, at, p, o, l, w, h);
    }
    void drawElement(GrasterDesc* r, int x, int y, int w, int h, const PoXmlElement* e, int c, const char* f, int at,
                     int p, int o) override
    {
        grid_.drawElement(r, x, y, w, h, e, c, f, at, p, o);
    }
    std::u16string laidOut;

private:
    GridFontModule& grid_;
    PiWidgitFont* previous_ = nullptr;
};

class TimerElement : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FidEnableFidsInThread();
        store = NewHashingEnvironment();
        remote.setTime(30);
        store->environment()->setVariable(GetStringId(u"timeRemoteClock"), &remote);
        helper = NewGuiElementContainerHelper1();
        helper->setParentWidgitListener(&root);
        helper->setUiFocusDistributor(&focus);
        helper->setEventQueue(&queue);
        helper->setRunMode(RunModeOperating);
        timer = helper->guiElementContainerHelper()->guiElementConstructor()->createNewTimerElement(
            store->environment());
        ASSERT_NE(timer, nullptr);
    }
    void TearDown() override
    {
        helper->deleteMe();
        store->deleteMe();
    }
    // The text last laid out, which the widgit then draws.
    std::u16string shown() { return font.laidOut; }

    GridFontModule grid;
    LayoutRecorder font{grid};
    VirtualQueue vq;
    CountingQueue queue{vq};
    VirtualClock remote;
    PoxHashingEnvironment* store = nullptr;
    RecordingWidgitContainer root;
    FakeFocusDistributor focus;
    PoGuiElementContainerHelper1* helper = nullptr;
    PiGuiElementTimer* timer = nullptr;
};

TEST(GuiElementTimerText, FormsOfATime)
{
    struct Case
    {
        double seconds;
        std::u16string text;
    } cases[] = {
        {0, u" 0:00"},     {59, u" 0:59"},        {59.9, u" 0:59"},           {60, u" 1:00"},
        {65, u" 1:05"},    {3600, u" 1:00:00"},   {3725, u" 1:02:05"},        {-5, u" 0:00"},
        {-0.5, u" 0:00"},  {36000, u"10:00:00"},  {1e15, u"2147483647:46:40"},
    };
    for (const Case& c : cases) {
        WChar out[32];
        GuiElementTimerText(c.seconds, out);
        EXPECT_EQ(Text(out), c.text) << c.seconds;
    }
}

TEST_F(TimerElement, ConfigurationStrings)
{
    TestLogCapture log;
    timer->setConfigurationString(u"0,90,-1,1");
    EXPECT_EQ(Text(timer->configurationString()), u"0,90,-1,1");
    EXPECT_EQ(log.count(u"", 3), 5);
    EXPECT_TRUE(log.contains(u"GuiElementTimer config string: 0,90,-1,1\n", 3));
    EXPECT_TRUE(log.contains(u"tmpStartTimeSteps (DerArev time (steps)) == 0\n", 3));
    EXPECT_TRUE(log.contains(u"TimeRemoteClock (Zivoz time (seconds)) == 30.000000\n", 3));
    EXPECT_EQ(queue.pending.size(), 1u);

    EXPECT_EQ(shown(), u" 1:30");
    // At 30 s the clock counting down from 90 shows a minute.
    vq.advance(0.5);
    EXPECT_EQ(shown(), u" 1:00");
    EXPECT_EQ(queue.pending.size(), 1u);
    for (const WChar* refused : {u"12,5", u"12;5,1,1", u",5,1,1", u"12,a,1,1"}) {
        log.clear();
        timer->setConfigurationString(refused);
        EXPECT_EQ(Text(timer->configurationString()), Text(refused));
        EXPECT_TRUE(log.contains(u"GuiElementTimer: invalid configuration string: " + Text(refused) + u"\n", 3));
    }
    // The refused strings left the running timer in force.
    EXPECT_EQ(queue.pending.size(), 1u);
    timer->setConfigurationString(u"0,0,1,0");
    EXPECT_TRUE(queue.pending.empty());
    vq.advance(5);
    EXPECT_TRUE(queue.pending.empty());
}

// With a world-object clock in the environment its step count is logged too, after the start.
TEST_F(TimerElement, ConfigurationLogsTheWorldClockWhenThereIsOne)
{
    struct WorldClock final : WobClock
    {
        s64 stepNumberForPosition(const Triple&, double) override { return currentStepNumber; }
    } world;
    world.currentStepNumber = 5000000000LL;
    store->environment()->setVariable(WobClockEnvName, static_cast<WobClock*>(&world));
    TestLogCapture log(u"Gui");
    timer->setConfigurationString(u"300,0,1,0");
    const std::vector<std::string> lines = log.narrowLines();
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[1], "3 tmpStartTimeSteps (DerArev time (steps)) == 300\n");
    EXPECT_EQ(lines[2], "3 wobClock (ihost time (steps)) == 5000000000\n");
    EXPECT_EQ(lines[3], "3 startedAtTime (DerArev time (seconds)) == 10.000000\n");
    store->environment()->setVariable(WobClockEnvName, nullptr);
}

TEST_F(TimerElement, RefreshesFromTheRemoteClockEveryHalfSecond)
{
    timer->setConfigurationString(u"0,90,-1,1");
    timer->setConfigurationString(u"0,90,-1,1");
    EXPECT_EQ(queue.pending.size(), 1u);  // two running strings in a row: one refresh
    int width = 0, height = 0;
    timer->getRenderedDimensionsOfText(&width, &height);
    EXPECT_EQ(width, 20);  // " 1:30" before the first refresh

    remote.setTime(30);
    vq.advance(0.5);
    EXPECT_EQ(queue.pending.size(), 1u);
    EXPECT_EQ(queue.added, 2);
    EXPECT_EQ(shown(), u" 1:00");
    remote.setTime(95);
    vq.advance(0.5);
    EXPECT_EQ(shown(), u" 0:00");
    vq.advance(0.5);
    EXPECT_EQ(queue.added, 4);
    EXPECT_EQ(queue.pending.size(), 1u);
}

TEST_F(TimerElement, SameTextIsNotLaidOutAgainAndNegativeStartsShowZero)
{
    timer->setConfigurationString(u"0,-20,1,0");
    EXPECT_EQ(shown(), u" 0:00");
    root.calls.clear();
    timer->setConfigurationString(u"0,0,1,0");  // shows " 0:00" again
    EXPECT_TRUE(root.calls.empty());
    font.laidOut.clear();
    timer->setConfigurationString(u"0,0,1,0");
    EXPECT_EQ(shown(), u"");
    timer->setConfigurationString(u"0,3725,1,0");
    EXPECT_FALSE(root.calls.empty());
    EXPECT_EQ(shown(), u" 1:02:05");
}

TEST_F(TimerElement, StopForgetsTheConfigurationAndAnOldRefreshSchedulesNothing)
{
    timer->setConfigurationString(u"0,90,1,1");
    timer->setRunMode(RunModeReboot);
    EXPECT_EQ(timer->configurationString(), nullptr);
    EXPECT_EQ(queue.pending.size(), 1u);  // not cancelled by the stop
    vq.advance(0.5);
    EXPECT_TRUE(queue.pending.empty());
}

}  // namespace
