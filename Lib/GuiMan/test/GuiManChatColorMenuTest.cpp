// The chat colour submenu over a recording menu, chat manager, balloons and call manager; the
// connection settings over a map-backed store and a recording performance-knob controller.
#include "GuiMan/GuiManChatColorMenu.h"
#include "GuiMan/GuiManNetAvCustTrampoline.h"

#include "Gui/InertGuiMenu.h"
#include "Gui/RecordingGuiCommandServices.h"
#include "MapAvCustStore.h"
#include "NarrowText.h"
#include "RecordingChatBalloons.h"
#include "TestLogCapture.h"

#include "Acc/PixAccManager.h"
#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "Perf/PerfKnobManager.h"
#include "Perf/PixPerfKnobManager.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

class MarkedMenu final : public InertGuiMenu
{
public:
    void addGuiMenuUser(PixGuiMenuUser* u) override { users.push_back(u); }
    int removeGuiMenuUser(PixGuiMenuUser* u) override { return std::erase(users, u) != 0 ? 0 : 1; }
    void setEmptyText(const StringId&) override {}
    void setMaxClientSize(int, int) override {}
    u32 addChoice(const WChar* text, int, int) override
    {
        labels.push_back(NarrowText(text));
        return ++next_;
    }
    PixGuiMenu* addSubmenu(const WChar*, u32&, bool, int, int, int) override { return nullptr; }
    void setWidgetText(u32, const WChar*) override {}
    void setWidgetAppData(u32, void*) override {}
    void* widgetAppData(u32) override { return nullptr; }
    void setTextGrayedOut(u32, bool) override {}
    int numWidgets() override { return static_cast<int>(labels.size()); }
    u32 nthWidget(int n) override { return static_cast<u32>(n) + 1; }
    void removeWidget(u32) override {}
    void reorderWidgetRelative(u32, u32) override {}
    void setWidgetMark(u32 widget, const WChar* mark) override { marks[widget] = mark != nullptr ? mark : u""; }

    // The rows marked, by number from 0.
    std::vector<int> marked() const
    {
        std::vector<int> rows;
        for (const auto& [widget, mark] : marks)
            if (!mark.empty())
                rows.push_back(static_cast<int>(widget) - 1);
        return rows;
    }

    std::vector<std::string> labels;
    std::map<u32, std::u16string> marks;
    std::vector<PixGuiMenuUser*> users;

private:
    u32 next_ = 0;
};

struct ChatManager final : PixAccManager
{
    void setChatWindowEnabled(bool, int) override {}
    int chatWindowMinPeople() override { return -1; }
    void setProfanityFilterEnabled(bool) override {}
    bool profanityFilterEnabled() override { return false; }
    void setPilotTextColor(u32 rgb) override { colour = rgb; }
    u32 pilotTextColor() override { return colour; }
    PixAccAvatarTracker* accAvatarTracker() override { return nullptr; }
    u32 colour = 0;
};

struct Knobs final : PixPerfKnobManagerController
{
    void notifyPerfKnobListeners() override {}
    void setShadowsViewable(u8) override {}
    void setTerrainResolution(s32) override {}
    void setViewScale(float) override {}
    void setVisBandwidth(s32 value) override { visBandwidth.push_back(value); }
    void setUuDobRadius(float) override {}
    void setNumLightSources(s32) override {}
    void setSkuteSkinLodDelta(s32) override {}
    void setSkuteLodDistDelta(float) override {}
    void setScreenWidth(s32) override {}
    void setScreenHeight(s32) override {}
    void setVeilSensitivityDistance(float) override {}
    void setVeilUuSensitivityDistance(float) override {}
    void setVeilReadyPercentage(float) override {}
    void setVeilUuReadyPercentage(float) override {}
    void setGammaAdjustmentActive(u8) override {}
    void setGammaValue(float) override {}
    void setDummyDiraBillboardDistScale(float) override {}
    std::vector<s32> visBandwidth;
};

class ChatColorMenuTest : public ::testing::Test
{
protected:
    ChatColorMenuTest()
    {
        store = NewHashingEnvironment();
        env = store->environment();
        env->setVariable(AccManagerEnvName, static_cast<PixAccManager*>(&chat), true);
        env->setVariable(AccChatBalloonsEnvName, static_cast<PixAccChatBalloons*>(&balloons), true);
        SetCallManager(env, &calls);
    }
    ~ChatColorMenuTest() override { store->deleteMe(); }

    PoxHashingEnvironment* store;
    PixEnvironment* env;
    ChatManager chat;
    RecordingChatBalloons balloons;
    GuiCommandLog log;
    RecordingCalls calls{log};
    MarkedMenu menu;
};

TEST_F(ChatColorMenuTest, TheTableHoldsSeventeenColoursInOrder)
{
    EXPECT_EQ(GuiManChatColorValue(GuiManChatColors[0]), 0u);
    EXPECT_EQ(GuiManChatColorValue(GuiManChatColors[1]), 0xcc9900u);
    EXPECT_EQ(GuiManChatColorValue(GuiManChatColors[8]), 0x990033u);
    EXPECT_EQ(GuiManChatColorValue(GuiManChatColors[10]), 0x004080u);
    EXPECT_EQ(GuiManChatColorValue(GuiManChatColors[16]), 0x0080ffu);
}

TEST_F(ChatColorMenuTest, FillingMarksThePilotsColour)
{
    chat.colour = 0xcc9900;
    GuiManChatColorMenu colours(env);
    colours.fillChatColorMenu(&menu);
    ASSERT_EQ(menu.labels.size(), 17u);
    EXPECT_EQ(menu.users, std::vector<PixGuiMenuUser*>{&colours});
    EXPECT_EQ(menu.marked(), std::vector<int>{1});
    EXPECT_TRUE(menu.marks[2] == u"\u221a");
}

TEST_F(ChatColorMenuTest, AColourInNoRowMarksNothingAndSaysSo)
{
    chat.colour = 0x123456;
    TestLogCapture log(u"GuiMan");
    GuiManChatColorMenu colours(env);
    colours.fillChatColorMenu(&menu);
    EXPECT_TRUE(menu.marked().empty());
    EXPECT_TRUE(log.has(u"::fixMarkInColorPickerSubmenu - pilot text color does not match an entry in the table!\n", 3));
}

TEST_F(ChatColorMenuTest, AChoiceGoesToTheBalloonsAndCallsAndMovesTheMark)
{
    GuiManChatColorMenu colours(env);
    colours.fillChatColorMenu(&menu);
    EXPECT_EQ(menu.marked(), std::vector<int>{0});
    colours.activateChoice(&menu, 10);
    EXPECT_EQ(balloons.pilotColor, 0x008080u);
    EXPECT_EQ(calls.chatColor, 0x008080u);
    EXPECT_EQ(menu.marked(), std::vector<int>{9});
    // A widget of no colour changes nothing.
    colours.activateChoice(&menu, 99);
    EXPECT_EQ(calls.chatColor, 0x008080u);
    colours.onMenuDestroyed(&menu);
    EXPECT_TRUE(menu.users.empty());
    colours.activateChoice(&menu, 2);
    EXPECT_EQ(calls.chatColor, 0x008080u);
}

class ConnectionSettingsTest : public ::testing::Test
{
protected:
    ConnectionSettingsTest()
    {
        store = NewHashingEnvironment();
        env = store->environment();
        SetAvCustManager(env, &avcust);
        SetPerfKnobManagerController(env, &knobs);
    }
    ~ConnectionSettingsTest() override { store->deleteMe(); }
    u64 downloadRate() { return env->integerVariable(GetStringId(u"DownloadTfsBandwidthMax"), 0); }

    PoxHashingEnvironment* store;
    PixEnvironment* env;
    MapAvCustStore avcust;
    Knobs knobs;
};

TEST_F(ConnectionSettingsTest, TheMenuSupportMakesTheseSettings)
{
    EXPECT_EQ(GetGuiManConnectionSettingsFactory(), &NewGuiManNetAvCustTrampoline);
}

TEST_F(ConnectionSettingsTest, CableDslIsAppliedAndSaved)
{
    PixGuiManConnectionSettings* net = NewGuiManNetAvCustTrampoline(env, u"Net.conf");
    EXPECT_EQ(avcust.name, "Net.conf");
    EXPECT_TRUE(avcust.running);
    avcust.ready();
    net->setTcpBandwidth(32000);
    net->setVisBandwidthCap(20000);
    EXPECT_EQ(downloadRate(), 32000u);
    EXPECT_EQ(knobs.visBandwidth.back(), 20000);
    EXPECT_EQ(avcust.values["TcpBw"], "32000");
    EXPECT_EQ(avcust.saves, 1);
    EXPECT_EQ(net->tcpBandwidth(), 32000);
    net->release();
    EXPECT_EQ(avcust.deleted, 1);
}

TEST_F(ConnectionSettingsTest, AStoredRateSetsTheRateAndTheCapOfItsRowAtLoad)
{
    avcust.values["TcpBw"] = "20000";
    PixGuiManConnectionSettings* net = NewGuiManNetAvCustTrampoline(env, u"Net.conf");
    avcust.ready();
    EXPECT_EQ(net->tcpBandwidth(), 20000);
    EXPECT_EQ(downloadRate(), 20000u);
    // The first row at or above 20000 is Cable/DSL, whose cap is 20000.
    ASSERT_FALSE(knobs.visBandwidth.empty());
    EXPECT_EQ(knobs.visBandwidth.back(), 20000);
    EXPECT_EQ(avcust.saves, 0);
    net->release();
}

TEST_F(ConnectionSettingsTest, AChoiceBeforeTheLoadIsWrittenWhenTheStoreArrives)
{
    avcust.values["TcpBw"] = "150000";
    PixGuiManConnectionSettings* net = NewGuiManNetAvCustTrampoline(env, u"Net.conf");
    net->setTcpBandwidth(8000);
    EXPECT_EQ(downloadRate(), 8000u);
    EXPECT_EQ(avcust.saves, 0);
    avcust.ready();
    EXPECT_EQ(avcust.values["TcpBw"], "8000");
    EXPECT_EQ(avcust.saves, 1);
    EXPECT_EQ(net->tcpBandwidth(), 8000);
    EXPECT_EQ(knobs.visBandwidth.back(), 6000);
    net->release();
}

TEST_F(ConnectionSettingsTest, WithoutAStoreRatesStillReachTheEnvironment)
{
    SetAvCustManager(env, nullptr);
    TestLogCapture log(u"GuiMan");
    PixGuiManConnectionSettings* net = NewGuiManNetAvCustTrampoline(env, u"Net.conf");
    EXPECT_TRUE(log.has(u"tag=7843e4a8 Cannot create AvCustResource for Connection settings\n", 2));
    net->setTcpBandwidth(1000);
    EXPECT_EQ(downloadRate(), 1000u);
    net->release();
}

TEST_F(ConnectionSettingsTest, AFailedSaveIsLogged)
{
    PixGuiManConnectionSettings* net = NewGuiManNetAvCustTrampoline(env, u"Net.conf");
    avcust.ready();
    avcust.failSaves = true;
    TestLogCapture log(u"GuiMan");
    net->setTcpBandwidth(150000);
    EXPECT_TRUE(log.contains(std::string("tag=9318f58c NetAvCustTrampoline::onAvCustResourceSaveFailure(): 0x")));
    net->release();
    EXPECT_EQ(avcust.deleted, 1);
}

} // namespace
