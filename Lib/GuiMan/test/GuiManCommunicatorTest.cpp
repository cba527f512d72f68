// The communicator over recording pages and services, a real buddy folder of the organizer, an
// avatar tracker, groups and who's-online doubles.
#include "GuiMan/GuiManCommunicator.h"

#include "AvatarTrackerRecords.h"
#include "CommunicatorDoubles.h"
#include "DataDrivenRow.h"
#include "FakeClientPreferences.h"
#include "NarrowText.h"
#include "RecordingGuiManMainMenu.h"
#include "RecordingGuiManPages.h"
#include "RecordingXmlServices.h"
#include "TestLogCapture.h"
#include "VirtualQueue.h"

#include "AppApi/PixGuiManActionFacilitator.h"
#include "AvCust/PixAvCustManager.h"
#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "GuiConstants/GuiConstantsCommonWord.h"
#include "GuiMan/GuiManPageFaces.h"
#include "GuiMan/GuiManVeil.h"
#include "GuiMan/PixGuiManMainMenu.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "Naming/PixAvatarDirectory.h"
#include "Organizer/OrganizerStorage.h"
#include "Organizer/PixOrganizer.h"
#include "Organizer/PoxOrganizerFolder.h"
#include "Tbuf/PoPrintableTbufChain.h"
#include "TxmlSources/XmlDocument.h"
#include "Url/PoxUrlGenerator.h"
#include "WhosOnlineClient/PixWhosOnlineClient.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr u64 kPilot = 7;

struct Veil final : PixGuiManVeilManager
{
    PixGuiManVeilRequest* newVeilRequest() override { return nullptr; }
    bool veilActive() override { return active; }
    void extendVeil(double) override {}
    void fadeWhenViewerReady() override {}
    bool active = false;
};

using Menu = RecordingGuiManMainMenu;

// Preferences that tell their listeners of every write at once, as the client's manager does.
struct TellingPreferences final : PixClientPreferencesManager
{
    void setPreference(const StringId& name, const StringId& value) override
    {
        inner.change(NarrowText(name.chars()), value.isNull() ? "" : NarrowText(value.chars()));
    }
    void setIntegerPreference(const StringId& name, int value) override
    {
        inner.change(NarrowText(name.chars()), std::to_string(value));
    }
    u32 integerPreference(const StringId& name) override { return inner.integerPreference(name); }
    StringId preference(const StringId& name) override { return inner.preference(name); }
    void setPreferenceDefault(const StringId& name, const StringId& value) override
    {
        inner.setPreferenceDefault(name, value);
    }
    void setIntegerPreferenceDefault(const StringId& name, int value) override
    {
        inner.setIntegerPreferenceDefault(name, value);
    }
    void addClientPreferencesNotify(PixClientPreferencesNotify* n) override { inner.addClientPreferencesNotify(n); }
    void removeClientPreferencesNotify(PixClientPreferencesNotify* n) override
    {
        inner.removeClientPreferencesNotify(n);
    }
    bool preferencesLoaded() override { return inner.preferencesLoaded(); }
    FakeClientPreferences inner;
};

struct Commands final : PixGuiManActionFacilitator
{
    void performQuery(const PoxHttpQuery* q) override { commands.push_back(NarrowText(q->queryString()) + " client"); }
    void performQueryFrom(const PoxHttpQuery* q, const WChar* origin) override
    {
        commands.push_back(NarrowText(q->queryString()) + " " + NarrowText(origin));
    }
    std::vector<std::string> commands;
};

void ConfigureUrls()
{
    PoXmlDocument* doc = NewXmlDocument(__FILE__, __LINE__);
    PoPrintableTbufChain chain(__FILE__, __LINE__);
    chain.appendString(u"<UrlConfig><UrlMappings><Communicator>http://res.test/Communicator.html</Communicator>"
                       u"</UrlMappings></UrlConfig>");
    ASSERT_TRUE(doc->readFromTbufChain(chain.getTbufChain()));
    DefaultUrlGenerator()->configure(doc->rootElement());
    doc->release();
}

class CommunicatorTest : public ::testing::Test
{
protected:
    CommunicatorTest()
    {
        ConfigureUrls();
        LoadDataDrivenRow(GuiManCommunicatorBuddiesWord().handle()->portableId, u"My Buddies - Online");
        store = NewHashingEnvironment();
        env = store->environment();
        env->setVariable(EventQueueEnvName, vq.queue(), true);
        env->setVariable(StringId(u"avatarTracker"), static_cast<PixAccAvatarTracker*>(&tracker), true);
        env->setVariable(AvCustGroupsEnvName, static_cast<PixAvCustGroups*>(&groups), true);
        env->setVariable(WhosOnlineClientEnvName, static_cast<PixWhosOnlineClient*>(&online), true);
        SetVersionedXmlServiceMan(env, &xml);
        SetGuiManActionFacilitator(env, &commands);
        SetClientPreferencesManager(env, &prefs);
        SetAvatarDirectory(env, &names);
        SetOrganizer(env, &organizer);
        SetGuiManVeilManager(env, &veil);
        storage = NewOrganizerStorage();
        storage->setClock(&vq.clock);
        root = NewOrganizerRootFolder();
        root->setEnvironment(env);
        root->setStorage(storage->storageFace());
        root->setRunMode(RunModeOperating);
        organizer.buddies = root->folderFace();
        communicator = NewGuiManCommunicator();
        communicator->setEnvironment(env);
        communicator->setMainMenu(&menu);
        communicator->setPageMaker(&pages);
        communicator->setRunMode(RunModeOperating);
    }
    ~CommunicatorTest() override
    {
        communicator->deleteMe();
        organizer.buddies->release();
        storage->deleteMe();
        store->deleteMe();
    }
    void nearby(u64 doid, const char16_t* name)
    {
        tracker.place(doid, 5.0, 0.5f);
        AccAvatarInfo& r = tracker.records[doid];
        std::char_traits<char16_t>::copy(r.accNameOrUnknown, name, std::char_traits<char16_t>::length(name) + 1);
        r.accName = r.accNameOrUnknown;
        r.isPilot = doid == kPilot;
    }
    void open()
    {
        prefs.values["Communicator"] = "1";
        communicator->setPilotDoid(kPilot);
        ASSERT_NE(pages.last(), nullptr);
    }

    VirtualQueue vq;
    AvatarTrackerRecords tracker;
    CommunicatorGroups groups;
    CommunicatorOnline online;
    CommunicatorNames names;
    CommunicatorOrganizer organizer;
    Veil veil;
    Menu menu;
    Commands commands;
    RecordingXmlServices xml;
    FakeClientPreferences prefs;
    RecordingGuiManPageMaker pages;
    PoxHashingEnvironment* store;
    PixEnvironment* env;
    OrganizerStorage* storage;
    PoxOrganizerFolder* root;
    GuiManCommunicator* communicator;
};

TEST_F(CommunicatorTest, TheWindowWaitsForAPilotAndTheVeil)
{
    EXPECT_EQ(xml.name, "communicatorData");
    EXPECT_EQ(prefs.defaults["Communicator"], "0");
    prefs.change("Communicator", "1");
    communicator->step();
    EXPECT_EQ(pages.pages.size(), 0u);
    veil.active = true;
    communicator->setPilotDoid(kPilot);
    EXPECT_EQ(pages.pages.size(), 0u);
    veil.active = false;
    communicator->step();
    ASSERT_EQ(pages.pages.size(), 1u);
    RecordingGuiManPage* page = pages.last();
    EXPECT_EQ(NarrowText(page->pluginName.c_str()), "http://res.test/Communicator.html");
    EXPECT_EQ(page->x, -6);
    EXPECT_EQ(page->y, 112);
    EXPECT_EQ(page->width, 200);
    EXPECT_EQ(page->height, 200);
    EXPECT_EQ(NarrowText(page->windowName.c_str()), "Zamta_Communicator");
    EXPECT_TRUE(page->keepOnScreen);
    EXPECT_EQ(page->displayMode, 4);
    EXPECT_EQ(menu.relayouts, 1);
    prefs.change("Communicator", "0");
    EXPECT_TRUE(page->closed);
}

TEST_F(CommunicatorTest, ThePagesCloseBoxTurnsThePreferenceOff)
{
    open();
    RecordingGuiManPage* page = pages.last();
    EXPECT_FALSE(page->user->requestPageClose(page));
    EXPECT_EQ(prefs.integerPreference(StringId(u"Communicator")), 0u);
    communicator->step();
    EXPECT_TRUE(page->closed);
    communicator->step();
    EXPECT_EQ(pages.pages.size(), 1u);
}

TEST_F(CommunicatorTest, TheWindowIsNotClosedFromInsideItsOwnCloseRequest)
{
    communicator->setRunMode(RunModeFrozen);
    TellingPreferences telling;
    SetClientPreferencesManager(env, &telling);
    communicator->setRunMode(RunModeOperating);
    telling.inner.values["Communicator"] = "1";
    communicator->setPilotDoid(kPilot);
    RecordingGuiManPage* page = pages.last();
    ASSERT_NE(page, nullptr);
    EXPECT_FALSE(page->user->requestPageClose(page));
    EXPECT_FALSE(page->closed);
    communicator->step();
    EXPECT_TRUE(page->closed);
    communicator->setRunMode(RunModeFrozen);
}

TEST_F(CommunicatorTest, NearbyAndBuddiesWithTheirGroupsAndAvailability)
{
    nearby(kPilot, u"Pilot");
    nearby(20, u"Ann <3");
    nearby(21, u"Ignored buddy");
    nearby(22, u"Ignored stranger");
    groups.members[AvCustGroupTypeIgnore] = {21, 22};
    groups.members[AvCustGroupTypeBuddy] = {21, 30, 31, 40};
    online.states = {{20, 5}, {21, 2}, {30, 0}, {31, 4}, {40, 3}};
    online.types = {{20, 2}, {30, 1}, {40, 7}};
    names.names = {{30, u"Bob"}, {31, u"Offline Olga"}, {40, u"Dora"}};
    PixOrganizerFolder* buddies = organizer.buddies;
    buddies->addItem(30);
    buddies->addItem(31);
    PixOrganizerFolder* friends = buddies->newFolder(nullptr);
    friends->setName(u"Friends");
    friends->addItem(40);
    open();
    TestLogCapture log(u"GuiMan");
    const std::string data = xml.fetch();
    EXPECT_EQ(data.rfind("<CommunicatorData><Folder><Name>Nearby</Name>"
                         "<Avatar><Doid>20</Doid><Name>Ann &lt;3</Name><Avail>Away</Avail><Group>None</Group>"
                         "<ClientType>ZamtaIM</ClientType></Avatar>"
                         "<Avatar><Doid>21</Doid><Name>Ignored buddy</Name><Avail>Dnd</Avail><Group>Buddy</Group>"
                         "<ClientType>3d</ClientType></Avatar></Folder>"
                         "<Folder><Name>My Buddies - Online</Name>",
                         0),
              0u)
        << data;
    EXPECT_NE(data.find("<Avatar><Doid>30</Doid><Name>Bob</Name><Avail>Available</Avail><Group>Buddy</Group>"
                        "<ClientType>3d</ClientType></Avatar>"),
              std::string::npos)
        << data;
    EXPECT_NE(data.find("<Folder><Name>Friends</Name><Avatar><Doid>40</Doid><Name>Dora</Name><Avail>Available</Avail>"
                        "<Group>Buddy</Group><ClientType>?\?\?</ClientType></Avatar></Folder>"),
              std::string::npos)
        << data;
    EXPECT_EQ(data.find("Pilot"), std::string::npos) << data;
    EXPECT_EQ(data.find("Ignored stranger"), std::string::npos) << data;
    EXPECT_EQ(data.find("Olga"), std::string::npos) << data;
    EXPECT_TRUE(log.has(u"Discarding Doid 31 because not online nearby\n", 5));
}

TEST_F(CommunicatorTest, TheDataIsAnnouncedAfterChangesAndEveryTenSeconds)
{
    open();
    communicator->step();
    const int first = xml.announcements;
    EXPECT_EQ(first, 1);
    xml.fetch();
    communicator->step();
    EXPECT_EQ(xml.announcements, first);
    organizer.buddies->addItem(50);
    communicator->step();
    EXPECT_EQ(xml.announcements, first + 1);
    xml.fetch();
    vq.advance(9.0);
    communicator->step();
    EXPECT_EQ(xml.announcements, first + 1);
    vq.advance(1.5);
    communicator->step();
    EXPECT_EQ(xml.announcements, first + 2);
}

TEST_F(CommunicatorTest, WithoutAWindowRequestsAreDeclinedAndCommandsComeFromOutside)
{
    EXPECT_EQ(xml.fetch(), "unavailable");
    open();
    PoxHttpQuery* q = NewHttpQuery();
    q->setQueryString(u"action=im&doid=20");
    pages.last()->user->onPageCommand(pages.last(), StringId(u"guiCommand"), q);
    pages.last()->user->onPageCommand(pages.last(), StringId(u"other"), q);
    q->deleteMe();
    ASSERT_EQ(commands.commands.size(), 1u);
    EXPECT_EQ(commands.commands[0], "action=im&doid=20 outside");
}

} // namespace
