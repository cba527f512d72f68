#include "OutZamta/OutZamtaManager.h"

#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "FakeClientPreferences.h"
#include "NarrowText.h"
#include "TextSysMesgSender.h"
#include "UnicodeApi/StdlibU.h"
#include "VirtualClock.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

struct Log
{
    std::vector<std::string> events;
};

class RecordedWindow final : public PixOutZamtaBrowserWindow
{
public:
    RecordedWindow(Log* log, std::string name) : log_(log), name_(std::move(name)) {}
    void navigateTo(const WChar* url) override { log_->events.push_back("navigate " + name_ + " " + NarrowText(url)); }
    void bringToFront() override { log_->events.push_back("front " + name_); }
    void closeBrowserWindow() override { log_->events.push_back("close " + name_); }

private:
    Log* log_;
    std::string name_;
};

class RecordingMaker final : public PixOutZamtaBrowserMaker
{
public:
    explicit RecordingMaker(Log* log) : log_(log) {}
    PixOutZamtaBrowserWindow* newOutZamtaBrowserWindow(const WChar* name, const WChar* url,
                                                       const OutZamtaPositionAdvice& advice, u32 flags) override
    {
        log_->events.push_back("new " + NarrowText(name) + " " + (url != nullptr ? NarrowText(url) : "-") + " " +
                               std::to_string(advice.x) + "," + std::to_string(advice.y) + " " +
                               std::to_string(advice.width) + "x" + std::to_string(advice.height) + " flags " +
                               std::to_string(flags));
        windows_.push_back(std::make_unique<RecordedWindow>(log_, NarrowText(name)));
        return windows_.back().get();
    }

private:
    Log* log_;
    std::vector<std::unique_ptr<RecordedWindow>> windows_;
};

struct SentTexts final : TextSysMesgSender
{
    void sendSysMesg(u64, int, const WChar* text) override { texts.push_back(NarrowText(text)); }
    void sendSysMesgWithDelay(u64 target, int type, const WChar* text, double) override
    {
        sendSysMesg(target, type, text);
    }
    std::vector<std::string> texts;
};

// Five placements of kind 2 (either parent), as the call manager gives for its IM windows.
struct FivePlacements final : PixOutZamtaWindowPlacementProvider
{
    const WChar* placementWindowName() override { return name; }
    int numPlacements() override { return 5; }
    void placement(int index, OutZamtaWindowPlacement* rect, int* kind) override
    {
        *rect = {1000 + index, 29 + index, 230, 225, 0};
        *kind = 2;
    }
    const WChar* name = u"Zamta_IM";
};

class OutZamtaManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        env = NewHashingEnvironment();
        SetSysMesgSender(env->environment(), &sender);
        SetClientPreferencesManager(env->environment(), &preferences);
        manager = NewOutZamtaManager();
        manager->setEnvironment(env->environment());
        manager->setBrowserMaker(&maker);
        manager->setClock(&clock);
        manager->setViewportSize(1024, 768);
        manager->setRunMode(RunModeOperating);
    }
    void TearDown() override
    {
        manager->setRunMode(RunModeFrozen);
        manager->deleteMe();
        env->deleteMe();
    }

    PoxHashingEnvironment* env = nullptr;
    PoxOutZamtaManager* manager = nullptr;
    SentTexts sender;
    FakeClientPreferences preferences;
    VirtualClock clock;
    Log log;
    RecordingMaker maker{&log};
};

TEST(OutZamtaUrl, OnlyWebAddressesAndTheBlankPageAreAllowed)
{
    const struct
    {
        const WChar* url;
        bool allowed;
    } cases[] = {
        {u"http://example.com/a", true},
        {u"HTTPS://example.com/", true},
        {u"about:blank", true},
        {u"javascript:alert(1)", false},
        {u"JavaScript:alert(1)", false},
        {u"file:///etc/passwd", false},
        {u"data:text/html,<b>x</b>", false},
        {u"about:config", false},
        {u"httpx://example.com", false},
        {u"", false},
        {nullptr, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OutZamtaUrlAllowed(c.url), c.allowed) << (c.url != nullptr ? NarrowText(c.url) : "null");
}

TEST(OutZamtaPlacement, DefaultPlacementsOfA1024By768Viewport)
{
    OutZamtaPositionAdvice a;
    EXPECT_TRUE(OutZamtaDefaultWindowPlacement(u"Zamta_Farp", 1024, 768, &a));
    EXPECT_EQ(a.x, 350);
    EXPECT_EQ(a.y, 252);
    EXPECT_EQ(a.width, 324);
    EXPECT_EQ(a.height, 203);
    EXPECT_TRUE(a.clientDimensions);
    EXPECT_TRUE(OutZamtaDefaultWindowPlacement(u"Zamta_browser7", 1024, 768, &a));
    EXPECT_EQ(a.x, 85);
    EXPECT_EQ(a.y, 40);
    EXPECT_EQ(a.width, 854);
    EXPECT_EQ(a.height, 618);
    EXPECT_FALSE(OutZamtaDefaultWindowPlacement(u"Zamta_People", 1024, 768, &a));
    EXPECT_EQ(a.x, 142);
    EXPECT_EQ(a.y, 40);
    EXPECT_EQ(a.width, 740);
    EXPECT_EQ(a.height, 397);
    EXPECT_FALSE(OutZamtaDefaultWindowPlacement(nullptr, 1024, 768, &a));
    EXPECT_TRUE(OutZamtaDefaultWindowPlacement(u"Zamta_ChangeMe", 1024, 768, &a));
    EXPECT_EQ(a.x, 810);
    EXPECT_EQ(a.y, 100);
}

TEST_F(OutZamtaManagerTest, PublishesItsSpawnerAndPositionAdviceWhileOperating)
{
    PixEnvironment* e = env->environment();
    EXPECT_EQ(e->variable(OutZamtaWindowSpawnerEnvName), static_cast<void*>(manager->windowSpawner()));
    EXPECT_EQ(e->variable(StringId(u"outZamtaPositionAdviceManager")), static_cast<void*>(manager->positionAdvice()));
    manager->setRunMode(RunModeFrozen);
    EXPECT_EQ(e->variable(OutZamtaWindowSpawnerEnvName), nullptr);
    manager->setRunMode(RunModeOperating);
}

TEST_F(OutZamtaManagerTest, NoWindowOpensBeforeThePilotsSettingsAreLoaded)
{
    manager->windowSpawner()->createOrReuseOutZamtaWindow(u"Zamta_Help", u"http://h/help", true);
    EXPECT_TRUE(log.events.empty());
    manager->loadPilotSpecificSettings();
    clock.step(2.0);
    manager->windowSpawner()->createOrReuseOutZamtaWindow(u"Zamta_Help", u"http://h/help", true);
    ASSERT_EQ(log.events.size(), 2u);
    EXPECT_EQ(log.events[0], "new Zamta_Help http://h/help 142,40 740x397 flags 8");
    EXPECT_EQ(log.events[1], "front Zamta_Help");
}

TEST_F(OutZamtaManagerTest, AScriptAddressIsRefusedAndNoWindowOpens)
{
    manager->loadPilotSpecificSettings();
    manager->windowSpawner()->spawnWindow(u"javascript:alert(document.cookie)", u"Zamta_SystemMessage", true);
    manager->windowSpawner()->createOrReuseOutZamtaWindow(u"Zamta_Help", u"file:///etc/passwd", false);
    manager->windowSpawner()->spawnBrowser(u"javascript:alert(1)");
    EXPECT_TRUE(log.events.empty());
    EXPECT_EQ(manager->numOutZamtaWindows(), 0);
    manager->windowSpawner()->spawnWindow(u"http://h/page.html", u"Zamta_SystemMessage", true);
    ASSERT_FALSE(log.events.empty());
    EXPECT_EQ(log.events[0], "new Zamta_SystemMessage http://h/page.html 142,40 740x397 flags 8");
}

TEST_F(OutZamtaManagerTest, ARepeatWithinTwoSecondsIsIgnoredAndALaterOneReusesTheWindow)
{
    manager->loadPilotSpecificSettings();
    PixOutZamtaWindowSpawner* spawner = manager->windowSpawner();
    spawner->createOrReuseOutZamtaWindow(u"Zamta_Map", u"http://h/map", false);
    clock.step(1.9);
    spawner->createOrReuseOutZamtaWindow(u"Zamta_Map", u"http://h/map", false);
    EXPECT_EQ(manager->numOutZamtaWindows(), 1);
    ASSERT_EQ(log.events.size(), 2u);
    EXPECT_EQ(log.events[0], "new Zamta_Map http://h/map 142,40 740x397 flags 2");
    clock.step(2.0);
    spawner->createOrReuseOutZamtaWindow(u"Zamta_Map", u"http://h/map", false);
    EXPECT_EQ(manager->numOutZamtaWindows(), 1);
    ASSERT_EQ(log.events.size(), 4u);
    EXPECT_EQ(log.events[2], "navigate Zamta_Map http://h/map");
    EXPECT_EQ(log.events[3], "front Zamta_Map");
}

TEST_F(OutZamtaManagerTest, TheEleventhWindowIsRefusedWithTheMessage)
{
    manager->loadPilotSpecificSettings();
    for (int i = 0; i < 11; ++i) {
        WChar name[32] = {};
        SnprintfU(name, 32, u"Zamta_W%d", i);
        manager->windowSpawner()->createOrReuseOutZamtaWindow(name, u"http://h/", true);
    }
    EXPECT_EQ(manager->numOutZamtaWindows(), 10);
    ASSERT_EQ(sender.texts.size(), 1u);
    EXPECT_NE(sender.texts[0].find("Sorry, there is a maximum of 10 browsers."), std::string::npos) << sender.texts[0];
    manager->closeAllOutZamtaWindows();
    EXPECT_EQ(manager->numOutZamtaWindows(), 0);
    EXPECT_EQ(log.events.back(), "close Zamta_W9");
}

TEST_F(OutZamtaManagerTest, ANewBrowserTakesTheFirstFreeNumber)
{
    manager->loadPilotSpecificSettings();
    PixOutZamtaWindowSpawner* spawner = manager->windowSpawner();
    spawner->createOrReuseOutZamtaWindow(u"Zamta_browser0", u"http://h/0", true);
    spawner->createOrReuseOutZamtaWindow(u"Zamta_browser2", u"http://h/2", true);
    log.events.clear();
    spawner->spawnBrowser(u"http://h/new");
    ASSERT_FALSE(log.events.empty());
    EXPECT_EQ(log.events[0], "new Zamta_browser1 http://h/new 85,40 854x618 flags 8");
    EXPECT_TRUE(manager->hasOutZamtaWindow(u"Zamta_browser1"));
}

TEST_F(OutZamtaManagerTest, PlacementProvidersGiveTheFirstRecordsOfTheirName)
{
    manager->loadPilotSpecificSettings();
    FivePlacements provider;
    const u32 id = manager->placementRegistry()->registerPlacementProvider(&provider);
    EXPECT_NE(id, 0u);
    PixGuiWindowPositionAdvice* advice = manager->positionAdvice();
    std::vector<PixGuiWindowPositionRecord*> taken;
    for (int i = 0; i < 5; ++i) {
        PixGuiWindowPositionRecord* record = advice->positionRecord(u"Zamta_IM");
        ASSERT_NE(record, nullptr);
        OutZamtaPositionAdvice rect;
        ASSERT_TRUE(record->readPosition(rect)) << i;
        EXPECT_EQ(rect.x, 1000 + i);
        EXPECT_EQ(rect.y, 29 + i);
        EXPECT_EQ(rect.width, 230);
        EXPECT_EQ(rect.height, 225);
        taken.push_back(record);
    }
    // A sixth window of the name gets a record of its own, without a position yet.
    PixGuiWindowPositionRecord* sixth = advice->positionRecord(u"Zamta_IM");
    ASSERT_NE(sixth, nullptr);
    OutZamtaPositionAdvice rect;
    EXPECT_FALSE(sixth->readPosition(rect));
    // A released record is given again with the position its window left.
    taken[1]->writePosition({5, 6, 230, 225, true});
    taken[1]->release();
    PixGuiWindowPositionRecord* again = advice->positionRecord(u"Zamta_IM");
    EXPECT_EQ(again, taken[1]);
    ASSERT_TRUE(again->readPosition(rect));
    EXPECT_EQ(rect.x, 5);
    // Names without the prefix have no records.
    EXPECT_EQ(advice->positionRecord(u"IM"), nullptr);
    EXPECT_EQ(advice->positionRecord(nullptr), nullptr);
    manager->placementRegistry()->unregisterPlacementProvider(id);
}

TEST_F(OutZamtaManagerTest, ProvidersAreAppliedAgainWhenThePilotsSettingsLoad)
{
    FivePlacements provider;
    const u32 id = manager->placementRegistry()->registerPlacementProvider(&provider);
    manager->loadPilotSpecificSettings();
    PixGuiWindowPositionRecord* record = manager->positionAdvice()->positionRecord(u"Zamta_IM");
    ASSERT_NE(record, nullptr);
    OutZamtaPositionAdvice rect;
    ASSERT_TRUE(record->readPosition(rect));
    EXPECT_EQ(rect.x, 1000);
    manager->placementRegistry()->unregisterPlacementProvider(id);
    manager->unloadPilotSpecificSettings();
    manager->loadPilotSpecificSettings();
    record = manager->positionAdvice()->positionRecord(u"Zamta_IM");
    ASSERT_NE(record, nullptr);
    EXPECT_FALSE(record->readPosition(rect));
}

TEST_F(OutZamtaManagerTest, DefaultPlacementsKeepTheViewportOfTheirFirstUse)
{
    OutZamtaPositionAdvice rect;
    EXPECT_TRUE(manager->positionAdvice()->defaultPlacement(u"Zamta_Farp", rect));
    EXPECT_EQ(rect.x, 350);
    manager->setViewportSize(800, 600);
    EXPECT_TRUE(manager->positionAdvice()->defaultPlacement(u"Zamta_Farp", rect));
    EXPECT_EQ(rect.x, 350);
}

TEST_F(OutZamtaManagerTest, AWindowOfTheOtherParentTypeIsNotReused)
{
    manager->loadPilotSpecificSettings();
    preferences.setIntegerPreference(StringId(u"LaunchBrowsersInZamta"), 0);
    manager->windowSpawner()->createOrReuseOutZamtaWindow(u"Zamta_Help", u"http://h/a", true);
    preferences.setIntegerPreference(StringId(u"LaunchBrowsersInZamta"), 1);
    clock.step(3.0);
    manager->windowSpawner()->createOrReuseOutZamtaWindow(u"Zamta_Help", u"http://h/a", true);
    EXPECT_EQ(manager->numOutZamtaWindows(), 2);
}

} // namespace
