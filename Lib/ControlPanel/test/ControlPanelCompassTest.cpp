// The compass over recording services: the heading table, an update every tenth step or at once
// after a change, the privilege check with the administrator's exception, the missing address,
// and closing with the helper tag that the next opening removes.
#include "ControlPanel/ControlPanelCompass.h"

#include "FakeClientPreferences.h"
#include "NarrowText.h"
#include "TestLogCapture.h"
#include "TextSysMesgSender.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(CompassHeading, MinusTheHeadingBroughtIntoTheCircle)
{
    // Results lie above -180 and go up to 180: 200 gives -200 + 360 = 160, and both 180 and -180
    // give 180. Fractions are cut toward zero, so 179.9 gives -179 and -720.5 gives 0.
    const struct
    {
        double degrees;
        int sent;
    } cases[] = {{90.0, -90}, {-190.0, -170}, {200.0, 160}, {0.0, 0}, {-180.0, 180}, {180.0, -180 + 360},
                 {179.9, -179}, {-720.5, 0}, {540.0, 180}, {45.7, -45}};
    for (const auto& c : cases)
        EXPECT_EQ(CompassHeading(c.degrees), c.sent) << c.degrees;
}

// The defaults describe a logged-in user with the privilege who is no administrator, so a test
// changes just the field it is about.
struct Avatar final : PixControlPanelCompassAvatar
{
    u64 doid() override { return id; }
    bool headingDegrees(double* degrees) override
    {
        *degrees = heading;
        return true;
    }
    bool isAdministrator() override { return administrator; }
    bool hasCompassPrivilege() override { return privilege; }
    u64 id = 4242;
    double heading = 90.0;
    bool administrator = false;
    bool privilege = true;
};

// One object plays the window and three of the services. createPluginWindow returns the object
// itself and deleteWindow only counts, so the records stay readable after the compass has closed
// its window.
struct Windows final : PixControlPanelPluginWindows, PixControlPanelPluginWindow, PixControlPanelUrls,
                       PixControlPanelHelperTags
{
    PixControlPanelPluginWindow* createPluginWindow(int, const WChar*, PixControlPanelPluginWindowUser* who,
                                                    const ControlPanelPluginPlacement&, const WChar* n) override
    {
        ++made;
        // Kept so that a test can play the window's close by calling the user directly.
        user = who;
        name = NarrowText(n);
        return this;
    }
    void sendToMovie(const WChar* query) override { sent.push_back(NarrowText(query)); }
    void deleteWindow() override { ++deleted; }
    // Another name gets an empty address, which keeps the compass hidden, so the tests that open
    // it also check the name it asks for.
    std::u16string urlFor(const WChar* n) override { return NarrowText(n) == "CompassFlashUrl" ? address : u""; }
    s32 showHelperTag(const WChar* text) override
    {
        tags.push_back(NarrowText(text));
        // A fixed id that differs from the compass's -1 for no tag; the closing test expects it
        // back in removed.
        return 7;
    }
    void removeHelperTag(s32 id) override { removed.push_back(id); }

    std::u16string address = u"http://127.0.0.1/compass.swf";
    int made = 0;
    int deleted = 0;
    std::string name;
    PixControlPanelPluginWindowUser* user = nullptr;
    std::vector<std::string> sent;
    std::vector<std::string> tags;
    std::vector<s32> removed;
};

struct Messages final : TextSysMesgSender
{
    void sendSysMesg(u64 target, int, const WChar* text) override
    {
        // The target goes in front of the text, so one comparison checks both who is told and
        // what.
        lines.push_back(std::to_string(target) + " " + NarrowText(text));
    }
    void sendSysMesgWithDelay(u64, int, const WChar*, double) override {}
    std::vector<std::string> lines;
};

struct CompassFixture : ::testing::Test
{
    // No avatar is set here; each test passes its own state of the avatar through
    // onOwnObjectChanged.
    CompassFixture()
    {
        ControlPanelCompassServices services;
        services.preferences = &prefs;
        services.windows = &windows;
        services.urls = &windows;
        services.helperTags = &windows;
        services.messages = &messages;
        compass.setServices(services);
        compass.setRunMode(RunModeOperating);
    }
    void steps(int n)
    {
        for (int i = 0; i < n; ++i)
            compass.onWorldStep();
    }

    FakeClientPreferences prefs;
    Windows windows;
    Messages messages;
    Avatar avatar;
    // Declared last, so it is destroyed first, while the services it was given pointers to still
    // exist.
    ControlPanelCompass compass;
};

TEST_F(CompassFixture, OnWithAUserItOpensAtOnceAndSendsTheHeadingEveryTenthStep)
{
    // The default is already there before the first step, from the fixture's set-up alone.
    EXPECT_EQ(prefs.defaults.at("Compass"), "0");
    compass.onOwnObjectChanged(&avatar);
    steps(1);
    EXPECT_FALSE(compass.shown());
    prefs.change("Compass", "1");
    // The changed preference makes the very next step an update, without waiting for the tenth.
    steps(1);
    ASSERT_TRUE(compass.shown());
    EXPECT_EQ(windows.name, "Zamta_CompassWindow");
    EXPECT_EQ(windows.sent, (std::vector<std::string>{"Zamta_AvHeading=-90"}));
    avatar.heading = -190.0;
    // A new heading alone does not hasten an update: nine steps send nothing and the tenth sends
    // 190 - 360 = -170.
    steps(9);
    EXPECT_EQ(windows.sent.size(), 1u);
    steps(1);
    EXPECT_EQ(windows.sent.back(), "Zamta_AvHeading=-170");
    EXPECT_EQ(compass.lastHeading(), -170);
    // Off: the window goes at the next update.
    prefs.change("Compass", "0");
    steps(1);
    EXPECT_FALSE(compass.shown());
    EXPECT_EQ(windows.deleted, 1);
    // Closing also forgets the heading that was last sent.
    EXPECT_EQ(compass.lastHeading(), CompassNoHeading);
}

TEST_F(CompassFixture, WithoutThePrivilegeThePreferenceGoesOffOnceWithAMessageButAnAdministratorKeepsIt)
{
    avatar.privilege = false;
    compass.onOwnObjectChanged(&avatar);
    prefs.change("Compass", "1");
    steps(1);
    // The compass itself writes the preference back, so the refusal is not repeated at later
    // updates.
    EXPECT_EQ(prefs.values.at("Compass"), "0");
    EXPECT_EQ(messages.lines, (std::vector<std::string>{"4242 You do not have the compass privilege"}));

    // The privilege is still missing here, so only the administrator's exception can keep the
    // compass open. The message count stays at the one from the first refusal.
    avatar.administrator = true;
    prefs.change("Compass", "1");
    steps(1);
    EXPECT_EQ(prefs.values.at("Compass"), "1");
    EXPECT_EQ(messages.lines.size(), 1u);
    EXPECT_TRUE(compass.shown());
}

TEST_F(CompassFixture, AMissingAddressKeepsItHiddenAndLogsAtEveryUpdate)
{
    // The capture has to exist before the step that logs.
    TestLogCapture log(u"ControlPanel");
    windows.address.clear();
    compass.onOwnObjectChanged(&avatar);
    prefs.change("Compass", "1");
    steps(1);
    EXPECT_FALSE(compass.shown());
    EXPECT_TRUE(log.has(u"Could not find the compass Flash piece\n"));
}

TEST_F(CompassFixture, ClosingTurnsThePreferenceOffAndTheTagGoesWhenItReopens)
{
    compass.onOwnObjectChanged(&avatar);
    prefs.change("Compass", "1");
    steps(1);
    ASSERT_TRUE(compass.shown());
    // Plays the close coming from the window. The preference, the tag and the hidden state are
    // checked without another step, so they must change within this call.
    windows.user->onWindowClosed();
    EXPECT_FALSE(compass.shown());
    EXPECT_FALSE(compass.enabled());
    EXPECT_EQ(prefs.values.at("Compass"), "0");
    EXPECT_EQ(windows.tags, (std::vector<std::string>{"To bring back the compass, use Places->Compass."}));
    EXPECT_EQ(compass.helperTag(), 7);
    prefs.change("Compass", "1");
    steps(1);
    EXPECT_TRUE(compass.shown());
    EXPECT_EQ(windows.removed, (std::vector<s32>{7}));
    EXPECT_EQ(compass.helperTag(), -1);
}

TEST_F(CompassFixture, NobodyLoggedInKeepsItClosed)
{
    // An id of 0 counts as nobody even though an avatar object is present; the null avatar below
    // is the second case. Ten steps cover a regular update as well as the immediate one.
    avatar.id = 0;
    compass.onOwnObjectChanged(&avatar);
    prefs.change("Compass", "1");
    steps(10);
    EXPECT_FALSE(compass.shown());
    compass.onOwnObjectChanged(nullptr);
    steps(10);
    EXPECT_FALSE(compass.shown());
}

}  // namespace
