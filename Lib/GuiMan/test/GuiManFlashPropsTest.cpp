// The Flash property table: its bounds, its listeners and its synchronisation with the pilot's
// property subtree.
#include "GuiMan/GuiManFlashProps.h"

#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "Env/PoxHashingEnvironment.h"
#include "Fid/Fid.h"
#include "LocalServices.h"
#include "LoopbackOidpropServer.h"
#include "OidpropOverMemoryChannel.h"
#include "MemoryChannelEnd.h"
#include "NarrowText.h"
#include "Oidprop/PoxOVPClient.h"
#include "Oidprop/PoxOidpropDb.h"
#include "FakeFlashRuntime.h"
#include "TestLogCapture.h"
#include "UiWin32/Win32UiFlashMovie.h"
#include "VirtualQueue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct PropListener final : PixGuiManFlashPropListener
{
    void onFlashPropChanged(GuiManFlashPropEntry* entry, const StringId& value) override
    {
        heard.push_back(NarrowText(entry->name.chars()) + "=" + (value.isNull() ? "" : NarrowText(value.chars())));
    }
    std::vector<std::string> heard;
};

StringId Id(const std::string& s)
{
    return StringId(std::u16string(s.begin(), s.end()).c_str());
}

TEST(FlashProps, ListenersHearChangesAndAnExistingValueAtOnce)
{
    GuiManFlashProps props;
    PropListener a, b;
    props.addFlashPropListener(&a, Id("hud"), Id("1"));
    props.setFlashProp(Id("hud"), Id("2"));
    EXPECT_TRUE(props.find(Id("hud"))->pending);
    props.addFlashPropListener(&b, Id("hud"), Id("1"));
    props.setFlashProp(Id("hud"), Id("2"));
    props.setFlashProp(Id("other"), Id("x"));
    EXPECT_EQ(a.heard, (std::vector<std::string>{"hud=2"}));
    EXPECT_EQ(b.heard, (std::vector<std::string>{"hud=2"}));
    props.removeFlashPropListener(&a);
    props.removeFlashPropListener(&b);
    EXPECT_EQ(props.find(Id("hud")), nullptr);
}

TEST(FlashProps, TheTwentyFirstNameAndTheEleventhListenerAreRefused)
{
    GuiManFlashProps props;
    std::vector<PropListener> listeners(11);
    for (int i = 0; i < 20; ++i)
        props.addFlashPropListener(&listeners[0], Id("p" + std::to_string(i)), Id("v"));
    props.addFlashPropListener(&listeners[0], Id("p20"), Id("v"));
    EXPECT_EQ(props.find(Id("p20")), nullptr);
    EXPECT_NE(props.find(Id("p19")), nullptr);
    for (int i = 1; i < 11; ++i)
        props.addFlashPropListener(&listeners[i], Id("p0"), Id("v"));
    props.setFlashProp(Id("p0"), Id("w"));
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(listeners[i].heard.size(), 1u) << i;
    EXPECT_TRUE(listeners[10].heard.empty());
    // A freed name makes room for another.
    props.removeFlashPropListener(&listeners[0]);
    props.addFlashPropListener(&listeners[0], Id("p20"), Id("v"));
    EXPECT_NE(props.find(Id("p20")), nullptr);
}

TEST(FlashProps, LongValuesAreCutTo1024UnitsWithALogLine)
{
    GuiManFlashProps props;
    PropListener a;
    props.addFlashPropListener(&a, Id("hud"), Id(""));
    TestLogCapture log(u"GuiMan");
    props.setFlashProp(Id("hud"), Id(std::string(5000, 'x')));
    ASSERT_EQ(a.heard.size(), 1u);
    EXPECT_EQ(a.heard[0], "hud=" + std::string(1024, 'x'));
    EXPECT_TRUE(log.has(u"Flash property value cut to 1024 units\n", 2));
    props.setFlashProp(Id("hud"), Id(std::string(1024, 'y')));
    EXPECT_EQ(a.heard.back(), "hud=" + std::string(1024, 'y'));
    EXPECT_EQ(log.lines.size(), 1u);
}

// Movies share properties through the environment's property manager: a movie that registered
// one gets the value another movie sets as its Flash variable.
TEST(FlashProps, MoviesRegisteredForAPropertyGetItsValueAsAVariable)
{
    GuiManFlashProps props;
    PoxHashingEnvironment* hashing = NewHashingEnvironment();
    SetGuiManFlashPropMan(hashing->environment(), &props);
    VirtualQueue queue;
    FakeFlashRuntime runtimeA{2, 2}, runtimeB{2, 2};
    auto* a = new Win32UiFlashMovie(&runtimeA, nullptr, queue.queue(), nullptr);
    Win32UiFlashMovie b(&runtimeB, nullptr, queue.queue(), nullptr);
    for (Win32UiFlashMovie* movie : {a, &b}) {
        movie->setEnvironment(hashing->environment());
        movie->loadMovie(u"hud.swf");
    }
    using Variable = std::pair<std::u16string, std::u16string>;
    a->onFsCommand(u"registerFlashProp", u"var=hudMode&val=small");
    EXPECT_NE(props.find(Id("hudMode")), nullptr);
    const size_t before = runtimeA.variables.size();
    b.onFsCommand(u"setFlashProp", u"var=hudMode&val=large");
    ASSERT_EQ(runtimeA.variables.size(), before + 1);
    EXPECT_EQ(runtimeA.variables.back(), (Variable{u"hudMode", u"large"}));
    // A movie registering later gets the current value at once; without "val" nothing happens.
    b.onFsCommand(u"registerFlashProp", u"var=hudMode&val=small");
    EXPECT_EQ(runtimeB.variables.back(), (Variable{u"hudMode", u"large"}));
    b.onFsCommand(u"setFlashProp", u"var=hudMode");
    EXPECT_EQ(props.find(Id("hudMode"))->value, Id("large"));

    // A movie that goes away leaves the table; the last one frees the name.
    delete a;
    b.onFsCommand(u"setFlashProp", u"var=hudMode&val=medium");
    EXPECT_EQ(runtimeA.variables.size(), before + 1);
    EXPECT_EQ(runtimeB.variables.back(), (Variable{u"hudMode", u"medium"}));
    b.setEnvironment(nullptr);
    EXPECT_EQ(props.find(Id("hudMode")), nullptr);
    hashing->deleteMe();
}

} // namespace

// The table against the pilot's "/p_FlashProps" subtree on the loopback property server: a
// property database and its subscription client on a channel joined in memory, updates through
// the service-request client.
class FlashPropsSync : public ::testing::Test
{
protected:
    static constexpr u64 kPilot = 42;
    static constexpr u64 kOther = 43;

    FlashPropsSync()
    {
        SetOidpropManager(props_.env, props_.manager());
        props.setEnvironment(props_.env);
    }
    ~FlashPropsSync() override
    {
        props.release();
        SetOidpropManager(props_.env, nullptr);
    }
    void settle()
    {
        for (int i = 0; i < 20; ++i)
            props_.local.vq.advance(0.1);
    }
    // The pilot's subtree loaded with the listener on "hud" (default "1").
    bool loadedWith(PropListener* listener)
    {
        props.setPilotDoid(kPilot);
        props.addFlashPropListener(listener, Id("hud"), Id("1"));
        settle();
        return props.subtreeLoaded();
    }
    static bool HasLineStarting(const TestLogCapture& log, const std::u16string& start)
    {
        for (const auto& line : log.lines)
            if (line.message.rfind(start, 0) == 0)
                return true;
        return false;
    }
    std::string stored(u64 oid, const std::u16string& path)
    {
        auto& values = server.oids[oid][u"/p_FlashProps"].values;
        auto it = values.find(path);
        return it == values.end() || !it->second.text ? "<none>" : NarrowText(it->second.text->c_str());
    }

    OidpropOverMemoryChannel props_{{kPilot, kOther}, kPilot};
    LoopbackOidpropServer& server = props_.server;
    GuiManFlashProps props;
};

TEST_F(FlashPropsSync, TheStoredValuesAreAdoptedAndLocalOnesWritten)
{
    server.fill(kPilot, u"/p_FlashProps", u"hud", u"7");
    PropListener a;
    props.addFlashPropListener(&a, Id("hud"), Id("1"));
    props.setPilotDoid(kPilot);
    settle();
    ASSERT_TRUE(props.subtreeLoaded());
    // The stored value wins over the default; the listener hears it once.
    EXPECT_EQ(a.heard, (std::vector<std::string>{"hud=7"}));
    EXPECT_EQ(stored(kPilot, u"hud"), "7");
    EXPECT_EQ(server.updateCalls, 0);

    // A new name with no stored value writes its default; a local change is written.
    PropListener b;
    props.addFlashPropListener(&b, Id("mode"), Id("walk"));
    settle();
    EXPECT_EQ(stored(kPilot, u"mode"), "walk");
    props.setFlashProp(Id("hud"), Id("9"));
    settle();
    EXPECT_EQ(stored(kPilot, u"hud"), "9");
    EXPECT_FALSE(props.find(Id("hud"))->pending);
    EXPECT_EQ(a.heard, (std::vector<std::string>{"hud=7", "hud=9"}));
    EXPECT_TRUE(b.heard.empty());

    // Another user's change reaches the listeners.
    server.change(kPilot, u"/p_FlashProps", u"mode", u"run");
    settle();
    EXPECT_EQ(b.heard, (std::vector<std::string>{"mode=run"}));
    EXPECT_EQ(NarrowText(props.find(Id("mode"))->value.chars()), "run");
}

TEST_F(FlashPropsSync, ALocalChangeDuringAnOutstandingUpdateIsSentByTheNextSynchronisation)
{
    PropListener a;
    ASSERT_TRUE(loadedWith(&a));
    const int before = server.updateCalls;

    props.setFlashProp(Id("hud"), Id("2"));
    ASSERT_TRUE(props.updateOutstanding());
    props.setFlashProp(Id("hud"), Id("3"));
    settle();
    EXPECT_FALSE(props.updateOutstanding());
    EXPECT_EQ(stored(kPilot, u"hud"), "3");
    EXPECT_EQ(server.updateCalls, before + 2);
    // The first update's echo does not overwrite the newer local value.
    EXPECT_EQ(a.heard, (std::vector<std::string>{"hud=2", "hud=3"}));
    EXPECT_EQ(NarrowText(props.find(Id("hud"))->value.chars()), "3");
}

TEST_F(FlashPropsSync, RequestErrorsAreLoggedWithTheirText)
{
    // A failed update leaves the local value to the next synchronisation.
    PropListener a;
    ASSERT_TRUE(loadedWith(&a));
    TestLogCapture log(u"GuiMan");
    server.failUpdates = 1;
    server.failCode = 3500004;
    props.setFlashProp(Id("hud"), Id("2"));
    settle();
    EXPECT_FALSE(props.updateOutstanding());
    EXPECT_EQ(stored(kPilot, u"hud"), "1");
    EXPECT_TRUE(HasLineStarting(log, u"Request error updating Flash Props: "));
    props.setFlashProp(Id("hud"), Id("4"));
    settle();
    EXPECT_EQ(stored(kPilot, u"hud"), "4");

    // A subtree the pilot may not read is dropped.
    server.oids[kOther][u"/p_FlashProps"].readable = false;
    props.setPilotDoid(kOther);
    settle();
    EXPECT_FALSE(props.subtreeLoaded());
    EXPECT_FALSE(props.loadOutstanding());
    EXPECT_TRUE(HasLineStarting(log, u"Request error loading Flash Prop subtree: "));
}

TEST_F(FlashPropsSync, APilotChangeLoadsTheNewPilotsSubtree)
{
    server.fill(kOther, u"/p_FlashProps", u"hud", u"other");
    PropListener a;
    props.addFlashPropListener(&a, Id("hud"), Id("1"));
    props.setPilotDoid(kPilot);
    settle();
    EXPECT_EQ(stored(kPilot, u"hud"), "1");
    // The new pilot's stored value is adopted; changes go to the new pilot's subtree alone.
    props.setPilotDoid(kOther);
    settle();
    ASSERT_TRUE(props.subtreeLoaded());
    EXPECT_EQ(a.heard, (std::vector<std::string>{"hud=other"}));
    props.setFlashProp(Id("hud"), Id("mine"));
    settle();
    EXPECT_EQ(stored(kOther, u"hud"), "mine");
    EXPECT_EQ(stored(kPilot, u"hud"), "1");
    // No pilot: the subtree goes and nothing is requested.
    props.setPilotDoid(0);
    EXPECT_FALSE(props.subtreeLoaded());
    EXPECT_FALSE(props.loadOutstanding());
}
