// Remote HUDs and their manager over in-memory object-property subtrees, recording pages, a
// recording versioned XML service manager, fact sender, command handler, main menu and stepper.
#include "GuiMan/GuiManRemoteHud.h"
#include "GuiMan/GuiManRemoteHudMan.h"

#include "FakeOidpropNode.h"
#include "EmotionBanksRefused.h"
#include "NarrowText.h"
#include "RecordingGuiManMainMenu.h"
#include "RecordingClientLoginManager.h"
#include "RecordingCursorPreferences.h"
#include "RecordingGuiManPages.h"
#include "RecordingXmlServices.h"
#include "TestLogCapture.h"
#include "VirtualQueue.h"

#include "AppApi/PixGuiManActionFacilitator.h"
#include "Client/ClientViewportSize.h"
#include "DataWarehouse/DataWarehouseFactSender.h"
#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "GuiMan/GuiManPageFaces.h"
#include "GuiMan/PixGuiManMainMenu.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "Naming/PixAvatarDirectory.h"
#include "ScriptHook/ScriptHookContainerMixInBase.h"
#include "ScriptHook/ScriptHookTree.h"
#include "ScriptHook/test/ScriptHookTestSupport.h"
#include "Tbuf/PoPrintableTbufChain.h"
#include "TxmlSources/PoXmlElement.h"
#include "TxmlSources/XmlDocument.h"
#include "Url/PoxUrlGenerator.h"
#include "World/PixWorld.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// Several services at once; a fetch answers with the provider's document as text.
struct ChannelServices final : PixVersionedXmlServiceMan
{
    // The address of a Service doubles as the VersionedXmlCommand handle given to the caller. That
    // is why the list holds unique_ptr: growing the vector moves the pointers but not the Service
    // objects, so handles given out earlier stay valid.
    struct Service
    {
        PixVersionedXmlUser* provider;
        std::string name;
        int announcements = 0;
    };
    VersionedXmlCommand* registerCommand(PixVersionedXmlUser* p, bool versioned, const StringId& command,
                                         u64 doid) override
    {
        // A channel has to register as versioned and with doid 0. EXPECT rather than ASSERT, since
        // this method returns a value and must still hand out a handle.
        EXPECT_TRUE(versioned);
        EXPECT_EQ(doid, 0u);
        services.push_back(std::make_unique<Service>(Service{p, NarrowText(command.chars())}));
        // Unlike the size of the list, this count does not fall when a service is unregistered, so
        // a needless second registration shows up.
        ++registrations;
        return reinterpret_cast<VersionedXmlCommand*>(services.back().get());
    }
    void unregisterCommand(VersionedXmlCommand* c) override
    {
        // Erasing destroys the Service, so both the handle and a pointer obtained from find()
        // dangle afterwards. An unknown handle removes nothing.
        std::erase_if(services, [c](const auto& s) { return reinterpret_cast<VersionedXmlCommand*>(s.get()) == c; });
    }
    void onNewXmlDataAvailable(VersionedXmlCommand* c) override { ++reinterpret_cast<Service*>(c)->announcements; }
    void onRequestedXmlDataReady(VersionedXmlOpenRequest*, PoXmlDocument* document) override
    {
        // The text is taken during the call, so the answer outlives the document. A null document
        // or one without a root is recorded as an empty string.
        answers.push_back(document != nullptr && document->rootElement() != nullptr ? CompactXml(document->rootElement())
                                                                                    : "");
    }
    void onRequestedXmlDataUnavailable(VersionedXmlOpenRequest*) override { answers.push_back("unavailable"); }

    Service* find(const std::string& name)
    {
        for (auto& s : services)
            if (s->name == name)
                return s.get();
        return nullptr;
    }
    // Plays the part of a client asking for a channel's data. The provider calls back into this
    // object, the callback appends to the answers, and the newest one is returned. This relies on
    // the provider answering before requestXmlData returns.
    std::string fetch(const std::string& name)
    {
        Service* s = find(name);
        if (s == nullptr)
            return "no service";
        // The address of requestToken serves as a distinct non-null request handle. Nothing in
        // this struct looks through it.
        s->provider->requestXmlData(this, reinterpret_cast<VersionedXmlCommand*>(s),
                                    reinterpret_cast<VersionedXmlOpenRequest*>(&requestToken), 0, nullptr);
        return answers.back();
    }

    std::vector<std::unique_ptr<Service>> services;
    std::vector<std::string> answers;
    int registrations = 0;
    int requestToken = 0;
};

// Keeps what sendRegisteredFact is given; the other two ways of sending leave no trace. The three
// vectors grow together, so one index describes one fact.
struct RecordingFacts final : PixDataWarehouseFactSender
{
    void sendDataWarehouseFact(u32, u64, const float*, double, PoxHttpQuery*) override {}
    void sendDataWarehouseEvent(const DataWarehouseEvent&, u64, const float*, double) override {}
    void sendRegisteredFact(const RegisteredFactData* type, u64 doid, const float* position, double,
                            PoxHttpQuery* query) override
    {
        codes.push_back(type != nullptr ? type->factCode : 0);
        doids.push_back(doid);
        // Copied as text because the test reads it after the call, when the sender may have
        // deleted its query.
        queries.push_back(NarrowText(query->queryString()));
        // Describes the latest fact alone, and a null position counts as not zero.
        zeroPosition = position != nullptr && position[0] == 0 && position[1] == 0 && position[2] == 0;
    }
    std::vector<u32> codes;
    std::vector<u64> doids;
    std::vector<std::string> queries;
    bool zeroPosition = false;
};

// Each entry pairs the query text with its origin. performQuery gets no origin, so "client" is
// recorded in its place and a test can tell which of the two calls was made.
struct RecordingCommands final : PixGuiManActionFacilitator
{
    void performQuery(const PoxHttpQuery* q) override { commands.push_back({NarrowText(q->queryString()), "client"}); }
    void performQueryFrom(const PoxHttpQuery* q, const WChar* origin) override
    {
        commands.push_back({NarrowText(q->queryString()), NarrowText(origin)});
    }
    std::vector<std::pair<std::string, std::string>> commands;
};

using FixedMainMenu = RecordingGuiManMainMenu;

// The tests flip the expanded flag directly. Doing so notifies nobody, so a HUD learns of it when
// something else makes it lay itself out again.
struct FixedEmotions final : EmotionBanksRefused
{
    bool emotionsBarExpanded() override { return expanded; }
    void layOut() override {}
    bool emotionsAutoLaunch() override { return false; }
    void setEmotionsAutoLaunch(bool) override {}
    bool expanded = false;
};

// Steps happen when a test calls step(), so it can look at the state before and after a single
// one.
struct ListStepper final : PixWobStepService
{
    void addSteppable(PixWobSteppable* s) override { steppables.push_back(s); }
    void removeSteppable(PixWobSteppable* s) override { std::erase(steppables, s); }
    void step()
    {
        // Iterates over a copy because a steppable may add or remove entries while it is stepped,
        // which would invalidate iterators into the member vector. One added during a pass gets
        // its first step in the next pass.
        const std::vector<PixWobSteppable*> now = steppables;
        for (PixWobSteppable* s : now)
            s->step();
    }
    std::vector<PixWobSteppable*> steppables;
};

// Knows a single name, for doid 42, with markup characters in it so that escaping becomes visible
// in the documents. The asynchronous requests return null; the tests here use the direct lookup.
struct TableNames final : PixAvatarDirectory
{
    PixRequest* asynchronousGetName(u64, PixAvatarDirectoryUser*) override { return nullptr; }
    PixRequest* asynchronousGetDoid(const WChar*, PixAvatarDirectoryUser*) override { return nullptr; }
    const WChar* nameOfDoid(u64 doid) override { return doid == 42 ? u"Ann <&> Lee" : u"???"; }
};

// The local resource address of the tests (none: no local resource has an address).
void ConfigureResourceUrls(bool withResources = true)
{
    PoXmlDocument* doc = NewXmlDocument(__FILE__, __LINE__);
    PoPrintableTbufChain chain(__FILE__, __LINE__);
    chain.appendString(withResources ? u"<UrlConfig><UrlMappings><LocalResourceUrl>http://res.test/%s</LocalResourceUrl>"
                                       u"</UrlMappings></UrlConfig>"
                                     : u"<UrlConfig><UrlMappings></UrlMappings></UrlConfig>");
    ASSERT_TRUE(doc->readFromTbufChain(chain.getTbufChain()));
    // The generator is reached without an environment, so its configuration outlasts a single
    // test. The fixture's constructor configures it again each time, which undoes a test that left
    // it without resources.
    DefaultUrlGenerator()->configure(doc->rootElement());
    doc->release();
}

constexpr u64 kPilot = 7;
// The pilot's subtree that the manager opens at login. The entry helpers below edit the same tree
// through hudsTree().
constexpr const char16_t* kHuds = u"/p_huds/n_huds";

// Puts the fakes into one environment, where HUDs and manager find them. Tests then act from
// outside: page commands through command(), tree changes through the fake subtrees, layout through
// stepper.step() and time through vq.advance().
class RemoteHudFixture : public ::testing::Test
{
protected:
    RemoteHudFixture()
    {
        ConfigureResourceUrls();
        store = NewHashingEnvironment();
        env = store->environment();
        // Timers run on the virtual queue, so time passes when a test advances it and no test has
        // to wait.
        env->setVariable(EventQueueEnvName, vq.queue(), true);
        SetOidpropManager(env, &oidprops);
        SetClientLoginManager(env, &logins);
        SetVersionedXmlServiceMan(env, &services);
        SetDataWarehouseFactSender(env, &facts);
        SetGuiManActionFacilitator(env, &commands);
        SetGuiManCursorPreferenceManager(env, &cursors);
        SetGuiManMainMenu(env, &menu);
        SetGuiManEmotionsGui(env, &emotions);
        SetWobStepService(env, &stepper);
        SetAvatarDirectory(env, &names);
        root = NewScriptHookContainerNode();
        SetScriptHookRootNode(env, root);
        // The docking test computes its positions from this height.
        SetViewportClientAreaHeight(600);
    }
    ~RemoteHudFixture() override
    {
        // The manager and the HUDs go first, because on their way out they still unregister
        // channels, cursor requests and script nodes through the environment. The script root and
        // the store follow. The fakes are members and so outlive this whole body.
        if (man != nullptr)
            man->deleteMe();
        for (GuiManRemoteHud* h : huds)
            h->deleteMe();
        SetScriptHookRootNode(env, nullptr);
        root->releaseScriptHookNodeRef();
        store->deleteMe();
    }

    // A HUD of the public tree (555, "/p_pub") and the pilot's private tree "/p_priv".
    GuiManRemoteHud* startHud(u64 owner = 1234, const char16_t* id = u"radio")
    {
        // Every setting is made before the run mode changes to operating, since that is the point
        // at which the HUD requests its trees and opens its window.
        GuiManRemoteHud* hud = NewGuiManRemoteHud();
        hud->setEnvironment(env);
        hud->setPageMaker(&pages);
        hud->setFlashMovie(StringId(u"http://res.test/huds/radio.swf"));
        hud->setPublicTree(555, StringId(u"/p_pub"));
        hud->setPrivateTree(kPilot, StringId(u"/p_priv"));
        hud->setHudOwnerOid(owner);
        hud->setHudId(StringId(id));
        hud->setDocked(true);
        hud->setAuthDoid(kPilot);
        hud->setRunMode(RunModeOperating);
        // Remembered so that the destructor deletes whatever HUD a test does not stop itself.
        huds.push_back(hud);
        return hud;
    }
    void stopHud(GuiManRemoteHud* hud)
    {
        // Taken off the list before the delete, otherwise the destructor would delete the HUD a
        // second time.
        std::erase(huds, hud);
        hud->deleteMe();
    }
    // These accessors return the subtrees that the HUDs and the manager open, so nodes added
    // before the start are the data they first read.
    FakeOidpropSubtree& publicTree() { return oidprops.subtree(555, u"/p_pub"); }
    FakeOidpropSubtree& privateTree() { return oidprops.subtree(kPilot, u"/p_priv"); }
    FakeOidpropSubtree& hudsTree() { return oidprops.subtree(kPilot, kHuds); }

    // Acts as the movie in the page would when it sends a command. Without a page argument the
    // newest page is used, so with several HUDs open the page must be named. Some page has to
    // exist, because its user is called directly.
    void command(const char16_t* name, const char16_t* query, RecordingGuiManPage* page = nullptr)
    {
        page = page != nullptr ? page : pages.last();
        PoxHttpQuery* q = NewHttpQuery();
        q->setQueryString(query);
        page->user->onPageCommand(page, StringId(name), q);
        // The query ends with the call, so a receiver that wants to keep something from it must
        // copy it.
        q->deleteMe();
    }

    // A complete entry: movie value, public locator and "n_valid".
    void addEntry(const char16_t* name, const WChar* movie, bool valid = true)
    {
        FakeOidpropNode* entry = hudsTree().root.add(name, movie);
        // The locator is a doid, a colon and a path: 555:/p_pub makes the HUD open the tree that
        // publicTree() returns.
        entry->add(u"public", u"555:/p_pub");
        if (valid)
            entry->addSubtree(u"n_valid");
    }
    // The server adds or removes a child subtree below the entry and tells the users.
    void childSubtree(const char16_t* entry, const char16_t* child, bool added)
    {
        FakeOidpropNode* node = hudsTree().root.find(entry);
        // ASSERT leaves this helper alone, not the calling test, which carries on with the failure
        // recorded.
        ASSERT_NE(node, nullptr);
        if (added)
            node->addSubtree(child);
        else
            node->children.erase(child);
        // Paths given to the users are relative to the subtree, for example 1234_radio/n_valid.
        const StringId path((std::u16string(entry) + u"/" + child).c_str());
        // The list is copied because a callback may drop a user from it. The tree has already been
        // changed by now, so a user that reads it inside the callback sees the new state.
        const std::vector<PixOidpropSubtreeUser*> users = hudsTree().users;
        for (PixOidpropSubtreeUser* u : users) {
            if (added)
                u->onChildSubtreeAdded(&hudsTree(), path);
            else
                u->onChildSubtreeRemoved(&hudsTree(), path);
        }
    }
    void removeEntry(const char16_t* name)
    {
        // The node is erased before anyone is told, so a manager that looks for the next entry to
        // show no longer finds this one.
        hudsTree().root.children.erase(name);
        const std::vector<PixOidpropSubtreeUser*> users = hudsTree().users;
        for (PixOidpropSubtreeUser* u : users)
            u->onChildSubtreeRemoved(&hudsTree(), StringId(name));
    }
    // Starting is not enough to show a HUD: the tests follow it with logins.tell(), which gives
    // the manager the pilot whose tree it opens. Call it once per test, since the destructor
    // deletes just the one manager kept in man.
    void startManager()
    {
        man = NewGuiManRemoteHudMan();
        man->setEnvironment(env);
        man->setPageMaker(&pages);
        man->setRunMode(RunModeOperating);
    }

    VirtualQueue vq;
    FakeOidpropManager oidprops;
    RecordingClientLoginManager logins;
    ChannelServices services;
    RecordingFacts facts;
    RecordingCommands commands;
    RecordingCursorPreferences cursors;
    FixedMainMenu menu;
    FixedEmotions emotions;
    ListStepper stepper;
    TableNames names;
    RecordingGuiManPageMaker pages;
    PoxHashingEnvironment* store;
    // Obtained from the store and gone with it, so it is not deleted separately.
    PixEnvironment* env;
    ScriptHookContainerMixInBase* root;
    // Holds the HUDs made by startHud(). Those the manager creates belong to the manager and are
    // not listed here.
    std::vector<GuiManRemoteHud*> huds;
    GuiManRemoteHudMan* man = nullptr;
};

// ---- Names and movie values ----

TEST(RemoteHudNames, OwnerAndIdComeFromTheEntryName)
{
    struct Case
    {
        const char16_t* name;
        u64 owner;
        const char* id;
        bool logged;
    };
    // The name is split at its first underscore: 1234_radio_two gives owner 1234 and id radio_two.
    // Without an underscore the whole name is the owner and the id is empty. An owner part that is
    // empty or not decimal gives 0 and a log line, while the id is still kept.
    const Case cases[] = {
        {u"1234_radio", 1234, "radio", false},
        {u"1234", 1234, "", false},
        {u"1234_radio_two", 1234, "radio_two", false},
        {u"x12_radio", 0, "radio", true},
        {u"_radio", 0, "radio", true},
    };
    for (const Case& c : cases) {
        // A new capture for each case keeps the message of an earlier row from counting for a
        // later one.
        TestLogCapture log(u"GuiMan");
        const GuiManRemoteHudName split = GuiManRemoteHudSplitName(StringId(c.name));
        EXPECT_EQ(split.owner, c.owner) << NarrowText(c.name);
        EXPECT_EQ(NarrowText(split.id.chars()), c.id) << NarrowText(c.name);
        EXPECT_EQ(log.contains(std::string("has no decimal owner")), c.logged) << NarrowText(c.name);
    }
}

TEST(RemoteHudNames, OnlyRelativeResourcePathsAreMovies)
{
    struct Case
    {
        const char16_t* value;
        bool allowed;
    };
    // Two dots are refused as a whole path segment, not as part of a name: a..b/x.swf passes,
    // huds/.. does not. A leading slash, a colon, a backslash, a control character and an empty
    // value are refused too.
    const Case cases[] = {
        {u"huds/radio.swf", true},   {u"radio.swf", true},        {u"a..b/x.swf", true},
        {u"/etc/passwd", false},     {u"http://evil.test/x.swf", false}, {u"file:x.swf", false},
        {u"huds/../../x.swf", false}, {u"..", false},             {u"huds/..", false},
        {u"huds\\..\\x.swf", false}, {u"a\u0001b.swf", false},     {u"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GuiManRemoteHudMovieValueAllowed(StringId(c.value)), c.allowed) << NarrowText(c.value);
}

// ---- Channel documents ----

std::string Merged(FakeOidpropNode* publicNode, FakeOidpropNode* privateNode, PixAvatarDirectory* names)
{
    // The element starts without a name, and the merge gives it the channel's tag. That is why the
    // expected texts begin with the radio tag.
    PoXmlElement* root = NewXmlElement();
    GuiManRemoteHudMergeTrees(u"radio", publicNode, privateNode, root, true, names);
    const std::string text = CompactXml(root);
    root->deleteMe();
    return text;
}

TEST(RemoteHudDocument, PrivateLeavesWinWhenTheyHoldAValue)
{
    FakeOidpropSubtree pub, priv;
    // Station is 1 in the public tree and 5 in the private one, so 5 wins. The private volume
    // exists but holds no value, so the public 1 stays. The expected text also fixes the order,
    // with the surviving public leaf ahead of the private one.
    pub.root.add(u"station", u"1");
    pub.root.add(u"volume", u"1");
    priv.root.add(u"station", u"5");
    priv.root.add(u"volume");
    EXPECT_EQ(Merged(&pub.root, &priv.root, nullptr), "<radio><volume>1</volume><station>5</station></radio>");
}

TEST(RemoteHudDocument, AvoidGainsTheAvatarNameOnlyForADoid)
{
    TableNames names;
    FakeOidpropSubtree with, without;
    with.root.add(u"avoid", u"42");
    without.root.add(u"avoid", u"0");
    EXPECT_EQ(Merged(&with.root, nullptr, &names), "<radio><avoid>42</avoid><avname>Ann &lt;&amp;&gt; Lee</avname></radio>");
    EXPECT_EQ(Merged(&without.root, nullptr, &names), "<radio><avoid>0</avoid></radio>");
}

TEST(RemoteHudDocument, ContainersNestUnderTheChannelTagWithTheirIndex)
{
    FakeOidpropSubtree pub, priv;
    FakeOidpropNode* song = pub.root.add(u"song1");
    song->add(u"title", u"A b");
    song->add(u"plays", u"1");
    // Inside a container the leaves merge one by one: title comes from the public tree, while
    // plays is 1 there and 9 here, so 9 wins. A container found in the private tree alone, like
    // secret below, does not appear in the result.
    priv.root.add(u"song1")->add(u"plays", u"9");
    FakeOidpropNode* only = priv.root.add(u"secret");
    only->add(u"x", u"1");
    EXPECT_EQ(Merged(&pub.root, &priv.root, nullptr),
              "<radio><radio><Index>song1</Index><title>A+b</title><plays>9</plays></radio></radio>");
}

// ---- One HUD ----

TEST_F(RemoteHudFixture, TheWindowComesWithBothTreesAndCannotBeClosedByItsPage)
{
    startHud();
    ASSERT_EQ(pages.pages.size(), 1u);
    // The page is still read after its HUD is deleted. The recording maker keeps closed pages in
    // its list and marks them closed.
    RecordingGuiManPage* page = pages.last();
    EXPECT_EQ(NarrowText(page->pluginName.c_str()), "http://res.test/huds/radio.swf");
    EXPECT_EQ(page->depthRank, 1);
    // The cursor request lives as long as the HUD: one is present after the start and none after
    // stopHud().
    ASSERT_EQ(cursors.requests.size(), 1u);
    EXPECT_EQ(cursors.requests[0].mode, 2);
    EXPECT_EQ(cursors.requests[0].priority, 4);
    TestLogCapture log(u"GuiMan");
    // False refuses the close. The page stays open until the HUD itself goes.
    EXPECT_FALSE(page->user->requestPageClose(page));
    EXPECT_TRUE(log.contains(std::string("Hud window requested to be closed. Request denied.")));
    stopHud(huds.back());
    EXPECT_TRUE(page->closed);
    EXPECT_TRUE(cursors.requests.empty());
}

TEST_F(RemoteHudFixture, AFailedTreeLeavesTheHudWithoutAWindow)
{
    // Has to be set before the start, because the HUD asks for its trees then. The public tree
    // still loads, but one tree is not enough for a window.
    oidprops.failing.insert(u"/p_priv");
    TestLogCapture log(u"GuiMan");
    startHud();
    EXPECT_EQ(pages.pages.size(), 0u);
    EXPECT_TRUE(log.contains(std::string("RemoteHudTree::onRequestError failed to get oidprop (7:/p_priv). Error(1)")));
}

TEST_F(RemoteHudFixture, ChannelsOpenOnceUpToEightAndServeTheMergedTrees)
{
    publicTree().root.add(u"radio")->add(u"station", u"1");
    privateTree().root.add(u"radio")->add(u"station", u"5");
    startHud();
    command(u"openChannel", u"channel=radio");
    // Opening the same channel again neither registers nor announces it a second time.
    command(u"openChannel", u"channel=radio");
    EXPECT_EQ(services.registrations, 1);
    ASSERT_NE(services.find("radio"), nullptr);
    EXPECT_EQ(services.find("radio")->announcements, 1);
    EXPECT_EQ(services.fetch("radio"), "<radio><station>5</station></radio>");

    // Counts from 2 because radio is already open: c2 to c8 are seven more, which makes eight.
    for (int i = 2; i <= 8; ++i)
        command(u"openChannel", (u"channel=c" + std::u16string(1, static_cast<char16_t>(u'0' + i))).c_str());
    EXPECT_EQ(services.registrations, 8);
    TestLogCapture log(u"GuiMan");
    command(u"openChannel", u"channel=ninth");
    EXPECT_EQ(services.registrations, 8);
    EXPECT_TRUE(log.has(u"Flash hud requested too many channels (more than 8).\n"));
    stopHud(huds.back());
    // Deleting the HUD unregisters all of its channels.
    EXPECT_TRUE(services.services.empty());
}

TEST_F(RemoteHudFixture, ChannelNamesAreCutAt64Units)
{
    startHud();
    const std::u16string longName(70, u'q');
    command(u"openChannel", (u"channel=" + longName).c_str());
    ASSERT_EQ(services.services.size(), 1u);
    // 70 units go in and the first 64 come out. The long name is shortened, not refused.
    EXPECT_EQ(services.services[0]->name, std::string(64, 'q'));
}

TEST_F(RemoteHudFixture, ChangesAreAnnouncedOnlyForOpenChannels)
{
    startHud();
    command(u"openChannel", u"channel=radio");
    // Opening a channel already announces it once, so the test compares with this starting count
    // instead of zero.
    const int before = services.find("radio")->announcements;
    TestLogCapture log(u"GuiMan");
    // The first part of the changed path names the channel: radio/station concerns radio. Weather,
    // changed further down in the public tree, has not been opened and is merely logged.
    privateTree().change(u"radio/station", u"6");
    EXPECT_EQ(services.find("radio")->announcements, before + 1);
    EXPECT_TRUE(log.has(u"New Private tree data available for channel: \"radio\".\n"));
    publicTree().change(u"weather/sky", u"grey");
    EXPECT_EQ(services.find("radio")->announcements, before + 1);
    EXPECT_TRUE(log.has(u"We're not interested in channel: \"weather\". Ignoring change\n"));
    EXPECT_EQ(services.fetch("radio"), "<radio><station>6</station></radio>");
}

TEST_F(RemoteHudFixture, ADockedHudSitsOnTheMainMenu)
{
    startHud();
    pages.last()->height = 100;
    // The window is placed during a step, not at the moment something changes. Here y is 600 - 25
    // - 100 + 1 = 476: the view less the menu and the window, overlapping by one unit. The same
    // overlap makes the reported height 99 instead of 100.
    stepper.step();
    EXPECT_EQ(pages.last()->x, 0);
    EXPECT_EQ(pages.last()->y, 476);
    EXPECT_EQ(menu.notifications, 1);
    EXPECT_EQ(huds.back()->hudWindowHeight(), 99);

    // Nothing moves until the menu or the window changes.
    stepper.step();
    EXPECT_EQ(pages.last()->placements, 1);
    emotions.expanded = true;
    ASSERT_EQ(menu.users.size(), 1u);
    // Flipping the flag goes unnoticed by itself. The menu's notice marks the layout as out of
    // date, and the next step moves the window up by the 22 units of the expanded bar, to 454.
    menu.users[0]->onMainMenuChanged();
    stepper.step();
    EXPECT_EQ(pages.last()->y, 476 - 22);
    pages.last()->height = 50;
    // Likewise for the height, where the page reports its new size. With 50 high and the bar still
    // expanded, y becomes 504.
    pages.last()->user->onPageResized(pages.last());
    stepper.step();
    EXPECT_EQ(pages.last()->y, 600 - 25 - 22 - 50 + 1);
}

TEST_F(RemoteHudFixture, SendEventBecomesAFactWithTheHudsFields)
{
    startHud(1234, u"radio");
    // The command key becomes a field of its own, and the remaining keys are packed together into
    // ExtraArgs.
    command(u"sendEvent", u"command=vote&song=7&note=a b");
    ASSERT_EQ(facts.queries.size(), 1u);
    EXPECT_EQ(facts.codes[0], 339u);
    EXPECT_EQ(facts.doids[0], kPilot);
    EXPECT_TRUE(facts.zeroPosition);
    // The fact is parsed back instead of being compared as text, so the order of its keys does not
    // matter.
    PoxHttpQuery sent;
    sent.setQueryString(std::u16string(facts.queries[0].begin(), facts.queries[0].end()).c_str());
    EXPECT_EQ(NarrowText(sent.value(u"authDoid")), "7");
    EXPECT_EQ(NarrowText(sent.value(u"hudid")), "radio");
    EXPECT_EQ(NarrowText(sent.value(u"hudowneroid")), "1234");
    EXPECT_EQ(NarrowText(sent.value(u"command")), "vote");
    // ExtraArgs is a query inside a query and has to be parsed a second time. Two keys remain,
    // since command was taken out.
    PoxHttpQuery extra;
    extra.setQueryString(sent.value(u"ExtraArgs"));
    EXPECT_EQ(extra.numKeys(), 2u);
    EXPECT_EQ(NarrowText(extra.value(u"song")), "7");
    EXPECT_EQ(NarrowText(extra.value(u"note")), "a b");
    EXPECT_EQ(NarrowText(GuiManRemoteHudFactType()->shortDescription.chars()), "GuiManRemoteHud:RemoteHudUi");
    EXPECT_EQ(NarrowText(GuiManRemoteHudFactType()->sampleQuery.chars()),
              "authDoid=69101&ExtraArgs=xyz&hudid=123&hudowneroid=456&command=1");
}

TEST_F(RemoteHudFixture, SendEventWithoutCommandOrWithTooMuchIsNotSent)
{
    startHud();
    TestLogCapture log(u"GuiMan");
    command(u"sendEvent", u"song=7");
    EXPECT_TRUE(log.has(u"tag=e46d0498 GuiManRemoteHud: RemoteHud ui doesn't have 'command' field, not sending\n", 2));
    // With "blob=" this makes 1,105 bytes, over the limit of 1,024. The limit covers the extra
    // arguments alone: command=vote is not counted, or the last call of this test would fail as
    // well.
    const std::u16string big(1100, u'x');
    command(u"sendEvent", (u"command=vote&blob=" + big).c_str());
    EXPECT_TRUE(facts.queries.empty());
    // Just within the limit: "blob=" and 1,019 units make 1,024 bytes.
    command(u"sendEvent", (u"command=vote&blob=" + std::u16string(1019, u'x')).c_str());
    EXPECT_EQ(facts.queries.size(), 1u);
}

TEST_F(RemoteHudFixture, ScriptsSendEventsThroughTheHudsMethod)
{
    // The hook nodes run their methods on the queue that was the default when they were made.
    PiEventQueue* previous = DefaultEventQueue();
    SetDefaultEventQueue(vq.queue());
    startHud(1234, u"radio");
    // Put back as soon as the nodes exist, so the test queue does not remain the default for later
    // tests.
    SetDefaultEventQueue(previous);
    // The lookup returns a counted reference, which the test gives back at its end.
    PixScriptHookNode* node = ScriptHookNodeAtPath(root, u"/huds/1234/radio/sendEventCommand");
    ASSERT_NE(node, nullptr);
    PixScriptHookMethod* method = node->myScriptHookMethod();
    ASSERT_NE(method, nullptr);
    EXPECT_EQ(NarrowText(method->description()), "Invokes sendEvent on the RemoteHud. Partameters vary");
    ASSERT_EQ(method->numArgs(), 1u);
    EXPECT_EQ(NarrowText(method->nthArg(0)->name.chars()), "command");
    EXPECT_FALSE(method->nthArg(0)->optional);

    struct Case
    {
        TestStringMap args;
        bool answered;
        const char* result;
    };
    Case cases[] = {
        {TestStringMap{{u"command", u"vote"}, {u"song", u"7"}}, true, "Success"},
        // The tree refuses a call without "command" before the HUD sees it.
        {TestStringMap{{u"song", u"7"}}, false, ""},
    };
    for (Case& c : cases) {
        ScriptHookMethodResult result;
        RecordingRequester requester;
        PixTaskRequest* request = method->invoke(&result, &c.args);
        request->setRequester(&requester);
        request->startRequest();
        // The method runs as an event on the queue, so nothing completes until time advances. Each
        // case must then end in exactly one of complete or error.
        vq.advance(0.01);
        EXPECT_EQ(requester.completes, c.answered ? 1 : 0);
        EXPECT_EQ(requester.errors, c.answered ? 0 : 1);
        EXPECT_EQ(NarrowText(result.value()), c.result);
    }
    // Two calls were made but one fact arrived: the refused call sent nothing.
    ASSERT_EQ(facts.queries.size(), 1u);
    PoxHttpQuery sent;
    sent.setQueryString(std::u16string(facts.queries[0].begin(), facts.queries[0].end()).c_str());
    EXPECT_EQ(NarrowText(sent.value(u"command")), "vote");
    EXPECT_EQ(NarrowText(sent.value(u"hudid")), "radio");
    EXPECT_EQ(NarrowText(sent.value(u"hudowneroid")), "1234");
    EXPECT_EQ(NarrowText(sent.value(u"ExtraArgs")), "song=7");
    node->releaseScriptHookNodeRef();
}

TEST_F(RemoteHudFixture, GuiCommandsGoToTheHandlerFromOutside)
{
    startHud();
    command(u"guiCommand", u"action=browse&url=http://example.test/");
    ASSERT_EQ(commands.commands.size(), 1u);
    // The origin shows that the HUD used performQueryFrom. The recorder would have noted "client"
    // for performQuery, so commands from a page remain distinguishable from the client's own.
    EXPECT_EQ(commands.commands[0].second, "outside");
    EXPECT_NE(commands.commands[0].first.find("action=browse"), std::string::npos);
    // Carries a query that would be accepted under guiCommand, so it is the unknown command name
    // that gets it dropped.
    command(u"somethingElse", u"action=browse");
    EXPECT_EQ(commands.commands.size(), 1u);
}

TEST_F(RemoteHudFixture, HudsArePublishedWhileAnyHudRuns)
{
    GuiManRemoteHud* first = startHud(1234, u"radio");
    GuiManRemoteHud* second = startHud(1234, u"news");
    PixScriptHookNode* node = ScriptHookNodeAtPath(root, u"/huds/1234/radio/channels");
    ASSERT_NE(node, nullptr);
    node->releaseScriptHookNodeRef();
    // The page is named because command() would otherwise pick the newest one, which belongs to
    // the second HUD.
    command(u"openChannel", u"channel=weather", pages.pages[0].get());
    PixScriptHookNode* channel = ScriptHookNodeAtPath(root, u"/huds/1234/radio/channels/weather");
    ASSERT_NE(channel, nullptr);
    ASSERT_NE(channel->myScriptHookValue(), nullptr);
    // The value joins the channel name with the doid of the pilot, here 7.
    EXPECT_EQ(NarrowText(channel->myScriptHookValue()->value()), "weather?Oid=7");
    channel->releaseScriptHookNodeRef();

    // Both HUDs share the owner node 1234. Stopping the first removes its own radio node and
    // leaves the shared part for the second.
    stopHud(first);
    node = ScriptHookNodeAtPath(root, u"/huds/1234/news/sendEventCommand");
    ASSERT_NE(node, nullptr);
    node->releaseScriptHookNodeRef();
    EXPECT_EQ(ScriptHookNodeAtPath(root, u"/huds/1234/radio"), nullptr);
    stopHud(second);
    EXPECT_EQ(ScriptHookNodeAtPath(root, u"/huds"), nullptr);

    // The huds node went away with the last HUD, so this one has to create it anew.
    startHud(99, u"x");
    node = ScriptHookNodeAtPath(root, u"/huds/99/x");
    ASSERT_NE(node, nullptr);
    node->releaseScriptHookNodeRef();
}

// ---- The manager ----

TEST_F(RemoteHudFixture, AnEntryShowsOnlyWhileItIsComplete)
{
    addEntry(u"1234_radio", u"radio.swf", false);
    startManager();
    logins.tell(kPilot, u"pilot", 0);
    EXPECT_EQ(oidprops.opened.back(), (std::pair<u64, std::u16string>{kPilot, kHuds}));
    // The entry has a movie and a public locator, but without n_valid it is not yet complete and
    // no window opens.
    EXPECT_EQ(pages.pages.size(), 0u);
    EXPECT_FALSE(man->remoteHudMan()->remoteHudShown());

    childSubtree(u"1234_radio", u"n_valid", true);
    ASSERT_EQ(pages.pages.size(), 1u);
    EXPECT_EQ(NarrowText(pages.last()->pluginName.c_str()), "http://res.test/radio.swf");
    EXPECT_EQ(GetGuiManRemoteHudMan(env), man->remoteHudMan());
    EXPECT_TRUE(man->remoteHudMan()->remoteHudShown());
    pages.last()->height = 80;
    // One less than the page's 80, the same one-unit overlap as for a docked HUD started directly.
    EXPECT_EQ(man->remoteHudMan()->remoteHudHeight(), 79);
    // The HUD's trees: the public locator's and the pilot's private one below the entry.
    EXPECT_NE(std::find(oidprops.opened.begin(), oidprops.opened.end(),
                        std::pair<u64, std::u16string>{555, u"/p_pub"}),
              oidprops.opened.end());
    // The private path is built from the tree's path, the entry's name and n_private.
    EXPECT_NE(std::find(oidprops.opened.begin(), oidprops.opened.end(),
                        std::pair<u64, std::u16string>{kPilot, u"/p_huds/n_huds/1234_radio/n_private"}),
              oidprops.opened.end());
    PixScriptHookNode* node = ScriptHookNodeAtPath(root, u"/huds/1234/radio");
    ASSERT_NE(node, nullptr);
    node->releaseScriptHookNodeRef();

    // Taking the marker away is enough to close the HUD, even though the entry itself is still
    // there.
    childSubtree(u"1234_radio", u"n_valid", false);
    EXPECT_TRUE(pages.last()->closed);
    EXPECT_FALSE(man->remoteHudMan()->remoteHudShown());
    EXPECT_EQ(man->remoteHudMan()->remoteHudHeight(), 0);
}

TEST_F(RemoteHudFixture, ASecondCompleteEntryWaitsForTheFirstToGo)
{
    addEntry(u"1_a", u"a.swf");
    addEntry(u"2_b", u"b.swf");
    startManager();
    logins.tell(kPilot, u"pilot", 0);
    ASSERT_EQ(pages.pages.size(), 1u);
    EXPECT_EQ(NarrowText(pages.last()->pluginName.c_str()), "http://res.test/a.swf");
    // One HUD shows at a time. Removing the shown entry closes its page and opens the waiting one
    // within the same notification, with no time advanced.
    removeEntry(u"1_a");
    EXPECT_TRUE(pages.pages[0]->closed);
    ASSERT_EQ(pages.pages.size(), 2u);
    EXPECT_EQ(NarrowText(pages.last()->pluginName.c_str()), "http://res.test/b.swf");
    EXPECT_FALSE(pages.last()->closed);
}

TEST_F(RemoteHudFixture, AChangedMovieRecreatesTheHudAndLogoutRemovesIt)
{
    addEntry(u"1234_radio", u"radio.swf");
    startManager();
    logins.tell(kPilot, u"pilot", 0);
    ASSERT_EQ(pages.pages.size(), 1u);
    // The movie is the entry's own value. A new one is not loaded into the open window; the page
    // is closed and a second one is opened.
    hudsTree().change(u"1234_radio", u"radio2.swf");
    EXPECT_TRUE(pages.pages[0]->closed);
    ASSERT_EQ(pages.pages.size(), 2u);
    EXPECT_EQ(NarrowText(pages.last()->pluginName.c_str()), "http://res.test/radio2.swf");
    // The same value again changes nothing.
    hudsTree().change(u"1234_radio", u"radio2.swf");
    EXPECT_EQ(pages.pages.size(), 2u);

    // A doid of 0 means logged out. The manager then removes its HUD and stops listening to the
    // pilot's tree, so its user list ends up empty.
    logins.tell(0, u"", 0);
    EXPECT_EQ(pages.open(), 0);
    EXPECT_FALSE(man->remoteHudMan()->remoteHudShown());
    EXPECT_TRUE(hudsTree().users.empty());
}

TEST_F(RemoteHudFixture, MovieValuesThatNameNoInstalledResourceAreRefused)
{
    // The three entries fail for different reasons: a scheme, parent segments and a leading slash.
    // Each is logged once, hence the count of 3.
    addEntry(u"1_a", u"http://evil.test/a.swf");
    addEntry(u"2_b", u"../../home/user/b.swf");
    addEntry(u"3_c", u"/etc/c.swf");
    TestLogCapture log(u"GuiMan");
    startManager();
    logins.tell(kPilot, u"pilot", 0);
    EXPECT_EQ(pages.pages.size(), 0u);
    EXPECT_EQ(log.count(u"is no installed resource"), 3);
    EXPECT_FALSE(man->remoteHudMan()->remoteHudShown());
    // A refused value is not retried.
    vq.advance(6.0);
    EXPECT_EQ(log.count(u"is no installed resource"), 3);
}

TEST_F(RemoteHudFixture, AMovieWithoutAnAddressIsLookedUpAgainEveryFiveSeconds)
{
    // Replaces the mapping set by the fixture's constructor. The value itself is allowed and just
    // has no address yet, which is why it is tried again instead of refused.
    ConfigureResourceUrls(false);
    addEntry(u"1234_radio", u"radio.swf");
    startManager();
    logins.tell(kPilot, u"pilot", 0);
    EXPECT_EQ(pages.pages.size(), 0u);
    vq.advance(4.9);
    EXPECT_EQ(pages.pages.size(), 0u);
    ConfigureResourceUrls(true);
    // 4.9 and 0.2 make 5.1 seconds, just past the retry, which now finds an address and opens the
    // page.
    vq.advance(0.2);
    ASSERT_EQ(pages.pages.size(), 1u);
    EXPECT_EQ(NarrowText(pages.last()->pluginName.c_str()), "http://res.test/radio.swf");
}

TEST_F(RemoteHudFixture, WithoutAnOidpropManagerTheManagerStaysEmpty)
{
    // Must come before the manager starts, as it looks for the service in the environment. The
    // login afterwards checks that a disabled manager copes with being told of a pilot.
    SetOidpropManager(env, nullptr);
    TestLogCapture log(u"GuiMan");
    startManager();
    logins.tell(kPilot, u"pilot", 0);
    EXPECT_TRUE(log.has(u"GuiManRemoteHudMan: no OidpropManager found in environment, will be disabled\n", 3));
    EXPECT_FALSE(man->remoteHudMan()->remoteHudShown());
}

} // namespace
