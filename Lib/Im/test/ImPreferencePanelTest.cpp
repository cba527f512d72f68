// The "Customize" panel on the offscreen platform: its defaults without a preferences service,
// settings and preferences written and told to the host, changes from the service followed
// without an echo, and its look.
#include "ImQt/ImPreferencePanel.h"

#include "FakeClientPreferences.h"
#include "ImGolden.h"
#include "ImQt/ImFunctions.h"
#include "ImWindowTestSupport.h"
#include "TestLogCapture.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QRadioButton>
#include <QSettings>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Drives the preference panel through its wrapper and compares what reaches the outside as plain
// lists of strings. This host notes each call it gets, and the fake service notes defaults, writes
// and registered listeners. A click travels from the control to the settings or the service and on
// to the host, while a change from the service travels the other way and must not be written back.
// The tests connect the host and the service before setting the run mode to operating, and clear
// the host's list before the part they measure.
struct Host final : PiImPreferenceHost
{
    void panelClosed() override { told.push_back("closed"); }
    void preferenceChanged(ImPreferenceOperation op, int value) override
    {
        told.push_back(std::to_string(static_cast<int>(op)) + "=" + std::to_string(value));
    }
    // In order of arrival, as "operation=value": "8=0" is the box for HideEventInfo switched off.
    std::vector<std::string> told;
};

class ImPreferencePanelTest : public ::testing::Test
{
protected:
    // A destructor's body runs before the members are destroyed, so the wrapper goes while the
    // host and the service it points to still exist.
    ~ImPreferencePanelTest() override { wrapper->deleteMe(); }
    QCheckBox* box(const char* key) { return wrapper->panel()->box(key); }
    QVariant setting(const char* key)
    {
        // Opens the settings anew on each call, so the result is what was stored and not what the
        // panel holds.
        std::unique_ptr<QSettings> s(ImNewSettings());
        return s->value(QString::fromLatin1(key));
    }

    // Declared first, so it is in place before the wrapper is made and goes away last.
    ImScratchPlace place;
    Host host;
    FakeClientPreferences prefs;
    ImPreferencePanelWrapper* wrapper = NewImPreferencePanel();
};

TEST_F(ImPreferencePanelTest, WithoutAServiceThePanelShowsTheDefaultsAndChangesNothing)
{
    wrapper->setPreferenceHost(&host);
    // The host hears three interface settings as soon as it is set: tabs on left (1) on, hide
    // offline buddies (3) off, windows as tabs (5) on. They match the rows below.
    EXPECT_EQ(host.told, (std::vector<std::string>{"1=1", "3=0", "5=1"}));
    wrapper->setRunMode(RunModeOperating);
    ImPreferencePanel* panel = wrapper->panel();
    EXPECT_EQ(panel->windowTitle(), QStringLiteral("Customize"));
    EXPECT_EQ(panel->objectName(), QStringLiteral("imPreferencePanel"));
    EXPECT_TRUE(panel->isHidden());
    struct Row
    {
        const char* key;
        const char* text;
        bool checked;
    };
    // Keys with the "ImPreferencePanel/" prefix are kept in the settings; the plain ones belong to
    // the preferences service.
    const Row rows[] = {
        {"ImPreferencePanel/tabsOnLeft", "Tabs On Left", true},
        {"ImPreferencePanel/addWidgetsAsTabs", "Create Windows as Tabs", true},
        {"ImPreferencePanel/trayOnClose", "Show Tray Icon", true},
        {"ImPreferencePanel/hideOfflineBuddies", "Hide Offline Buddies", false},
        {"AccProfanityFilter", "Use Language Filter", true},
        {"AskBeforeBuddying", "Ask Before Adding Me To Buddy List", true},
        {"HideEventInfo", "Hide Event Information Messages", true},
        {"HideEventSummons", "Hide Event Summons Messages", true},
        {"HideZoneOwnerInfo", "Hide Zone Owner Messages", true},
        {"HideZoneParticipantInfo", "Hide Zone Participation Messages", true},
        {"HideRizurizevInfo", "Hide RizurIzev Messages", true},
        {"SysMessageSoundOff", "Suppress System Message Sound", true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.key);
        ASSERT_NE(box(r.key), nullptr);
        EXPECT_EQ(box(r.key)->text().toStdString(), r.text);
        EXPECT_EQ(box(r.key)->isChecked(), r.checked);
    }
    EXPECT_EQ(panel->acceptButton(0)->text(), QStringLiteral("Only accept IMs I approve"));
    EXPECT_EQ(panel->acceptButton(1)->text(), QStringLiteral("Always accept IMs from buddies"));
    EXPECT_EQ(panel->acceptButton(2)->text(), QStringLiteral("Always accept IMs from everyone"));
    EXPECT_TRUE(panel->acceptButton(0)->isChecked());
    const QList<QGroupBox*> groups = panel->findChildren<QGroupBox*>();
    ASSERT_EQ(groups.size(), 4);
    EXPECT_EQ(groups[0]->title(), QStringLiteral("UI Settings"));
    EXPECT_EQ(groups[3]->title(), QStringLiteral("System Message Settings"));

    // A click with no service tells the host and stores nothing.
    host.told.clear();
    box("HideEventInfo")->click();
    // The box starts checked, so one click turns it off.
    EXPECT_EQ(host.told, (std::vector<std::string>{"8=0"}));
    EXPECT_TRUE(prefs.writes.empty());
}

TEST_F(ImPreferencePanelTest, SettingsAndPreferencesAreWrittenAndToldToTheHost)
{
    wrapper->setPreferenceHost(&host);
    wrapper->setPreferences(&prefs);
    // Handing over the service is enough to register the defaults; the run mode has not been set
    // yet.
    EXPECT_EQ(prefs.defaults["ImCallAutoAccept"], "0");
    EXPECT_EQ(prefs.defaults["AskBeforeBuddying"], "1");
    wrapper->setRunMode(RunModeOperating);
    host.told.clear();

    box("ImPreferencePanel/tabsOnLeft")->click();
    EXPECT_EQ(setting("ImPreferencePanel/tabsOnLeft").toBool(), false);
    // A missing key also reads as false, so only this line proves that the value was stored.
    EXPECT_TRUE(setting("ImPreferencePanel/tabsOnLeft").isValid());
    box("ImPreferencePanel/hideOfflineBuddies")->click();
    EXPECT_EQ(setting("ImPreferencePanel/hideOfflineBuddies").toBool(), true);
    box("ImPreferencePanel/trayOnClose")->click();
    box("ImPreferencePanel/addWidgetsAsTabs")->click();
    // With the service connected this box starts unchecked, unlike in the test without one, so a
    // single click writes 1.
    box("HideEventSummons")->click();
    box("SysMessageSoundOff")->click();
    box("AccProfanityFilter")->click();
    wrapper->panel()->acceptButton(2)->click();
    // The buttons run from 0 to 2, so 3 is out of range: it adds nothing to either list and the
    // choice stays at 2.
    wrapper->panel()->setCallAutoAccept(3);
    EXPECT_EQ(host.told, (std::vector<std::string>{"1=0", "3=1", "2=0", "5=0", "9=1", "13=1", "4=1", "7=2"}));
    // The four interface settings clicked above are absent, since they never go to the service.
    EXPECT_EQ(prefs.writes, (std::vector<std::string>{"HideEventSummons=1", "SysMessageSoundOff=1",
                                                       "AccProfanityFilter=1", "ImCallAutoAccept=2"}));
    EXPECT_EQ(wrapper->callAutoAccept(), 2);
    EXPECT_TRUE(wrapper->hideEventSummons());
    EXPECT_TRUE(wrapper->hideOfflineBuddies());

    // The wrapper's own hide-offline switch goes through the box like a click, once.
    host.told.clear();
    // Already on from the click above, so the host hears nothing; only the real change to false is
    // told.
    wrapper->setHideOfflineBuddies(true);
    EXPECT_TRUE(host.told.empty());
    wrapper->setHideOfflineBuddies(false);
    EXPECT_EQ(host.told, (std::vector<std::string>{"3=0"}));
}

TEST_F(ImPreferencePanelTest, ChangesFromTheServiceSetTheControlsWithoutEchoingBack)
{
    TestLogCapture log(u"Im");
    wrapper->setPreferenceHost(&host);
    wrapper->setPreferences(&prefs);
    // Set before the panel starts operating, so these are read as starting values and do not
    // arrive as changes.
    prefs.setIntegers({{"HideEventInfo", 1}, {"HideZoneOwnerInfo", 1}});
    wrapper->setRunMode(RunModeOperating);
    EXPECT_TRUE(box("HideEventInfo")->isChecked());
    EXPECT_FALSE(box("HideEventSummons")->isChecked());
    host.told.clear();

    prefs.change("HideEventInfo", "0");
    EXPECT_FALSE(box("HideEventInfo")->isChecked());
    prefs.change("HideEventSummons", "1");
    EXPECT_TRUE(box("HideEventSummons")->isChecked());
    prefs.change("ImCallAutoAccept", "1");
    EXPECT_TRUE(wrapper->panel()->acceptButton(1)->isChecked());
    prefs.change("SomethingElse", "1");
    prefs.change("HideZoneOwnerInfo", "1");
    // Two of the five changes are told. The accept choice moves its button without a call to the
    // host, the unknown key is ignored, and HideZoneOwnerInfo was already 1.
    EXPECT_EQ(host.told, (std::vector<std::string>{"8=0", "9=1"}));
    EXPECT_TRUE(prefs.writes.empty());
    EXPECT_TRUE(log.has(u"ImPrefPanel::onPrefChanged - HideEventInfo = 0, reason 2\n", 4));

    // Stopping leaves the service.
    wrapper->setRunMode(RunModeFrozen);
    // The panel has taken its listener back, so later changes no longer reach it.
    EXPECT_TRUE(prefs.notifies.empty());
}

TEST_F(ImPreferencePanelTest, ClosingTellsTheHost)
{
    wrapper->setPreferenceHost(&host);
    wrapper->setRunMode(RunModeOperating);
    // Drops the values told at start, so the list shows that closing is told exactly once.
    host.told.clear();
    wrapper->panel()->show();
    wrapper->panel()->close();
    EXPECT_EQ(host.told, (std::vector<std::string>{"closed"}));
}

TEST_F(ImPreferencePanelTest, ThePanelLooksAsTheGoldenShows)
{
    wrapper->setRunMode(RunModeOperating);
    // Font and size are fixed because both change the picture. The panel is drawn with no host or
    // service, hence with its default values, and an empty result means a match.
    wrapper->panel()->setFont(GoldenFont());
    wrapper->panel()->resize(320, 480);
    EXPECT_EQ(CompareWithGolden(wrapper->panel()->grab().toImage(), "preference_panel"), "");
}

}  // namespace
