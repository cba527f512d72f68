// The gear translator over a briefcase holding real pobs: where each kind of pob is filed, the
// names and status shown before an item script answers, the briefcase's notices, and the
// Zamtabucks balance.
#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "GuiConstants/GuiConstantsCommonWord.h"
#include "OrganizerUi/PixOrganizerWindowHost.h"
#include "Organizer/OrganizerStorage.h"
#include "Organizer/PoxOrganizerFolder.h"
#include "Organizer/PixOrganizerInventoryAggregator.h"
#include "OrganizerUi/OrganizerGearTranslator.h"
#include "Script/PixScriptEngine.h"
#include "Script/test/ScriptEngineTestSupport.h"
#include "OrganizerUiDoubles.h"
#include "OrganizerPobShelf.h"
#include "Gui/RecordingSelectAvatarDialog.h"
#include "Pob/DeedLivePob.h"
#include "Pob/OrganizerPobFaces.h"
#include "Pob/WardrobeCategory.h"
#include "PobMessage/PixLivePob.h"
#include "TestLogCapture.h"
#include "DomainRun.h"
#include "RecordingAvManClient.h"
#include "RecordingAvManClientFactory.h"
#include "FakeOidpropNode.h"
#include "MemScriptAssets.h"
#include "MemFileSystem.h"
#include "Gra/GraAssetManager.h"
#include "Gui/SolidPng.h"
#include "Script/FidSafeScriptFactory.h"
#include "SystemScriptEnv.h"
#include "VirtualQueue.h"
#include "Font/test/FontTestFonts.h"
#include "Fid/Fid.h"
#include "AdaPages/test/DialogScene.h"
#include "GoldenImage.h"
#include "Gra/Graster.h"
#include "Ui/UiEvent.h"
#include "GuiMan/GuiManMenuHooks.h"
#include "GuiMenu/GuiMenuManager2.h"
#include "GuiMenu/test/RecordingMenuPlatform.h"
#include "Organizer/PixOrganizerFolder.h"
#include "OrganizerUi/OrganizerGearMenu.h"
#include "Parts/PiPartsManager.h"
#include "TextSysMesgSender.h"
#include "AppApi/PixClientAboutProductAssistant.h"
#include "DataDriven/DataDrivenSprintf.h"
#include "EventApi/PiEventQueue.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "Organizer/PixOutZamtaTransitionManager.h"
#include "RecordingUiSounds.h"
#include "Repo/PoxRepoMan1.h"
#include "ScriptService/PixDoidDiraMap.h"
#include "StubDira.h"
#include "AvCustResourceApi/PixAvCustResource.h"
#include "SysMesgMessage/SysMesgMessageFunctions.h"
#include "Tbuf/PoPrintableTbufChain.h"
#include "TxmlSources/XmlDocument.h"
#include "UiWin32/PixOutZamtaWindowSpawner.h"
#include "Url/PoxUrlGenerator.h"

#include "Organizer/PixOrganizerFolderLoadProgress.h"
#include "HostApi/PiWobAvatar.h"
#include "Zamta/InterfaceStringId.h"
#include "OrganizerMainMenuRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// Also spelled out as 77 in expected texts, for instance in the recall requests and their
// messages.
constexpr u64 kPilot = 77;

// The translator over doubles for the Organizer and the briefcase, with no script assets supplied.
// Tests fill the shelf, call connectServices and then declare the Organizer ready, which is when
// the pobs are loaded.
class GearTranslatorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        envStore = NewHashingEnvironment();
        env = envStore->environment();
        // Time comes from the virtual queue, so the tests decide when it passes.
        SetClusterTimeClock(env, &vq.clock);
        storage = NewOrganizerStorage();
        storage->setClock(&vq.clock);
        organizer.makeRoots(env, storage, kPilot);
        SetOrganizer(env, &organizer);
        SetPobBriefcase(env, &shelf);
        gear = NewOrganizerGearTranslator();
        gear->setEnvironment(env);
        gear->setPilotDoid(kPilot);
        // Running is not yet connected: the services are looked up in connectServices, which each
        // test calls when its shelf is prepared.
        gear->setRunMode(RunModeOperating);
    }
    void TearDown() override
    {
        // Stopping lets the translator release what it holds in the Organizer and the briefcase,
        // so it has to happen while both are still in the environment.
        gear->setRunMode(RunModeFrozen);
        gear->deleteMe();
        SetOrganizer(env, nullptr);
        SetPobBriefcase(env, nullptr);
        // The roots are folders in the storage, so they are released before the storage is
        // deleted.
        organizer.releaseRoots();
        storage->deleteMe();
        // The script engine and its factory belong to this environment and have to go before it
        // does.
        DeleteMyFidScriptEngine(env);
        DeleteDefaultScriptFactory(env);
        envStore->deleteMe();
    }
    // Fetches the view of an item that must exist. When it does not, the failure names the id and
    // the test goes on with a default view.
    OrganizerGearObjectView view(u64 id)
    {
        OrganizerGearObjectView v;
        EXPECT_TRUE(gear->objectView(id, &v)) << id;
        return v;
    }

    VirtualQueue vq;
    PoxHashingEnvironment* envStore = nullptr;
    PixEnvironment* env = nullptr;
    OrganizerStorage* storage = nullptr;
    StubOrganizer organizer;
    PobShelf shelf;
    OrganizerGearTranslator* gear = nullptr;
};

// Files one pob of each kind and compares the folders, the views and the count. It runs without
// scripts, so names and states are the ones used before or in place of a script's answer.
TEST_F(GearTranslatorTest, EachKindOfPobIsFiledInItsFolder)
{
    shelf.put(1, PobTypeDeed, 9001);
    shelf.put(2, PobTypeAvAccoutrement);
    shelf.put(3, PobTypeAvLookset, 0, u"Party look");
    shelf.put(4, PobTypeAvOutfit, 0, u"Beach");
    shelf.put(5, PobTypeGameKitExtension);
    shelf.put(6, PobTypeStoryKitPob);
    shelf.put(7, PobTypeMovieChannelPob);
    shelf.put(8, PobTypePhoto);                                          // not handled
    shelf.put(10, PobTypeStoryKitPob, 0, nullptr, PobFlagsNotVisibleInOrganizer);  // tracked, not filed
    // For this type the number is an amount and not an object. It appears as the balance and is
    // not counted among the objects.
    shelf.put(11, PobTypeZamtabucks, 1234);
    // The stored folders hold 6 already: it is not added twice.
    organizer.folders[OrganizerFolderTypeThings]->addItem(6);
    TestLogCapture capture(u"Organizer");
    gear->connectServices();
    // Ready starts the load: before this the shelf has been connected but nothing was filed.
    organizer.setReady(true);

    // Deeds are keyed by the deeded object; accoutrements go by the category their script names,
    // unknown here.
    EXPECT_EQ(organizer.filed(), "0:7 5 9001 6 10:4 2 11:3");
    // The folder is taken from the same lookup that the translator uses for an accoutrement
    // without a category, and then pinned to 10 to match the filed text above.
    const int accoutrementFolder = WardrobeCategoryForWord(nullptr);
    EXPECT_EQ(accoutrementFolder, 10);
    struct Case
    {
        // A folder of -1 stands for an item that is tracked but lies in no folder, such as the
        // hidden pob 10.
        u64 id;
        int type;
        int folder;
        std::string name, status;
    };
    // Pobs without a script are named by their kind; looksets and outfits by their own text.
    for (const Case& c : {Case{9001, OrganizerGearObjectTypePob, 0, "Unknown Paper Object", "Status Not Available"},
                          Case{2, OrganizerGearObjectTypePob, accoutrementFolder, "Unknown Paper Object",
                               "Status Not Available"},
                          Case{3, OrganizerGearObjectTypePob, 11, "Party look", "Loading..."},
                          Case{4, OrganizerGearObjectTypePob, 10, "Beach", "Loading..."},
                          Case{5, OrganizerGearObjectTypePob, 0, "Kit Add-On", "Status Not Available"},
                          Case{10, OrganizerGearObjectTypePob, -1, "Unknown Paper Object", "Status Not Available"}}) {
        // The deed is looked up by 9001, the doid of its object, and not by its poid 1.
        const OrganizerGearObjectView v = view(c.id);
        EXPECT_EQ(v.type, c.type) << c.id;
        EXPECT_EQ(v.folder, c.folder) << c.id;
        EXPECT_EQ(NarrowText(v.name), c.name) << c.id;
        EXPECT_EQ(NarrowText(v.status), c.status) << c.id;
    }
    OrganizerGearObjectView none;
    // The photo is of a kind that is not handled, so it has no entry at all, unlike the hidden
    // pob.
    EXPECT_FALSE(gear->objectView(8, &none));
    // Eight are tracked: the deed, 2 to 7, and the hidden 10. The photo and the Zamtabucks are
    // left out.
    EXPECT_EQ(gear->objectCount(), 8u);
    EXPECT_EQ(gear->balance(), 1234u);
    EXPECT_EQ(NarrowText(gear->balanceText()), "1234");
}

// Changes reach the translator in two steps: the shelf is altered and then a notice is sent. The
// shelf alone tells it nothing, so a put without its notify would have no effect.
TEST_F(GearTranslatorTest, NoticesAddChangeRemoveAndThrowOut)
{
    gear->connectServices();
    organizer.setReady(true);
    EXPECT_EQ(organizer.filed(), "");

    shelf.put(20, PobTypeStoryKitPob);
    shelf.notify(PobMessageTypeAdd, 20);
    shelf.put(21, PobTypeAvLookset, 0, u"Evening");
    shelf.notify(PobMessageTypeAdd, 21);
    EXPECT_EQ(organizer.filed(), "0:20 11:21");

    // A change that hides the pob takes it out of its folder; it stays tracked.
    shelf.put(20, PobTypeStoryKitPob, 0, nullptr, PobFlagsNotVisibleInOrganizer);
    // The pob under id 20 has been replaced by one with the hiding flag, and the notice makes the
    // translator compare again.
    shelf.notify(PobMessageTypeChange, 20);
    EXPECT_EQ(organizer.filed(), "11:21");
    EXPECT_EQ(view(20).folder, -1);
    // A renamed lookset shows its new name.
    shelf.put(21, PobTypeAvLookset, 0, u"Late evening");
    shelf.notify(PobMessageTypeChangeResources, 21);
    EXPECT_EQ(NarrowText(view(21).name), "Late evening");

    shelf.take(21);
    shelf.notify(PobMessageTypeRemove, 21);
    EXPECT_EQ(organizer.filed(), "");
    // Item 20 is still counted although it is filed nowhere; 21 is gone for good.
    EXPECT_EQ(gear->objectCount(), 1u);

    TestLogCapture capture(u"Organizer");
    // This notice concerns the whole briefcase, so its id of 0 names no item.
    shelf.notify(PobMessageTypeInvalidateCache, 0);
    EXPECT_EQ(gear->objectCount(), 0u);
    EXPECT_TRUE(capture.has(u"OrganizerGearTranslator::handlePobsGone - throwing out all pobs.  Items that are yours "
                            u"may now say \"Not yours\"\n"));
    // The next step loads them again once the briefcase is ready.
    shelf.ready = false;
    // With the briefcase not ready the step must not load. The request stays open, and a later
    // step picks it up.
    gear->step();
    EXPECT_EQ(gear->objectCount(), 0u);
    shelf.ready = true;
    gear->step();
    // One and not two, because 21 was taken off the shelf before the cache was thrown out.
    EXPECT_EQ(gear->objectCount(), 1u);
}

// The same poid 30 first names a plain item, kept under 30, and then a deed, kept under its
// object's doid 5005. The entry under the old key has to go, or the item would be listed twice.
TEST_F(GearTranslatorTest, ADeedReplacesTheEntryKeptUnderItsPoid)
{
    gear->connectServices();
    organizer.setReady(true);
    shelf.put(30, PobTypeStoryKitPob);
    shelf.notify(PobMessageTypeAdd, 30);
    EXPECT_EQ(organizer.filed(), "0:30");
    shelf.put(30, PobTypeDeed, 5005);
    shelf.notify(PobMessageTypeAdd, 30);
    EXPECT_EQ(organizer.filed(), "0:5005");
    OrganizerGearObjectView gone;
    EXPECT_FALSE(gear->objectView(30, &gone));
}

// Notices that come before the Organizer is ready are dropped without harm, since the load that
// follows reads the whole shelf. When the Organizer stops being ready, the items are let go again.
TEST_F(GearTranslatorTest, NothingHappensUntilTheOrganizerAcceptsThePilot)
{
    shelf.put(40, PobTypeStoryKitPob);
    gear->connectServices();
    shelf.notify(PobMessageTypeAdd, 40);
    EXPECT_EQ(gear->objectCount(), 0u);
    organizer.setReady(true);
    EXPECT_EQ(organizer.filed(), "0:40");
    organizer.setReady(false);
    EXPECT_EQ(gear->objectCount(), 0u);
}

// The balance is first read from the briefcase and then follows its notices. A new value goes
// three ways: into the text, into the environment and back into the briefcase's store.
TEST_F(GearTranslatorTest, TheBalanceIsFollowedAndPublished)
{
    gear->connectServices();
    // The fetching word, cut to the 31 characters the text keeps.
    GuiConstantsCommonWord fetching(u"CommonWord: Fetching Amount...");
    EXPECT_EQ(NarrowText(gear->balanceText()), NarrowText(fetching.text()).substr(0, 31));
    // Both are set before the Organizer is ready, so the load finds a known balance of 50.
    shelf.balanceKnown = true;
    shelf.stored = 50;
    organizer.setReady(true);
    EXPECT_EQ(gear->balance(), 50u);
    // The third argument carries the new amount; the id is 0 because no item is concerned.
    shelf.notify(PobMessageTypeZamtabucksBalance, 0, 75);
    EXPECT_EQ(gear->balance(), 75u);
    EXPECT_EQ(NarrowText(gear->balanceText()), "75");
    EXPECT_EQ(GetPilotZamtabucksBalance(env), 75u);
    // The double held 50, so 75 here shows that the translator stored the new value.
    EXPECT_EQ(shelf.stored, 75u);
}

// One translator serves two tabs, chosen by the argument of folderGroup: false for the wardrobe
// and true for the things. They share the pictures they load into a view.
TEST_F(GearTranslatorTest, TheTabsShowTheirRootsAndLabelItemsByName)
{
    shelf.put(50, PobTypeAvOutfit, 0, u"Sunday best");
    gear->connectServices();
    organizer.setReady(true);
    RecordingHost host;
    PixOrganizerWindowTab* wardrobe = gear->folderGroup(false);
    wardrobe->attachView(&host);
    wardrobe->activate();
    // Every wardrobe folder but the looksets.
    EXPECT_EQ(host.view.roots.size(), 7u);
    // The iterator found belongs to the caller, who releases it after use; the test does so before
    // it goes on.
    PixOrganizerFolderIterator* at = organizer.folders[OrganizerFolderTypeOutfitFavorites]->findItem(50, false);
    ASSERT_NE(at, nullptr);
    WChar text[OrganizerEntryLabelSize] = {};
    int icon = 0, selected = 0;
    // The answer is false, yet the text and both picture numbers are filled in.
    EXPECT_FALSE(wardrobe->controller()->entryLabel(at, true, text, &icon, &selected));
    EXPECT_EQ(NarrowText(text), "Sunday best");
    // The wardrobe item picture, the third loaded.
    EXPECT_EQ(host.view.icons.at(2), "organizer/ico_wardrobe_item.png organizer/ico_wardrobe_item_mask.png");
    EXPECT_EQ(icon, 13);
    EXPECT_EQ(selected, 13);
    at->release();

    PixOrganizerWindowTab* things = gear->folderGroup(true);
    RecordingHost thingsHost;
    things->attachView(&thingsHost);
    things->activate();
    ASSERT_EQ(thingsHost.view.roots.size(), 1u);
    EXPECT_EQ(thingsHost.view.roots[0], organizer.folders[OrganizerFolderTypeThings]);

    // Both tabs in one window: the pictures are loaded once for its view.
    RecordingHost window;
    wardrobe->attachView(&window);
    things->attachView(&window);
    // Three pictures and not six, although both tabs are attached to this view.
    EXPECT_EQ(window.view.icons.size(), 3u);
    // One tab let go of keeps the pictures for the other.
    things->attachView(nullptr);
    at = organizer.folders[OrganizerFolderTypeOutfitFavorites]->findItem(50, false);
    ASSERT_NE(at, nullptr);
    EXPECT_FALSE(wardrobe->controller()->entryLabel(at, true, text, &icon, &selected));
    // The number is unchanged after the other tab was detached, so the shared pictures were not
    // dropped with it.
    EXPECT_EQ(icon, 13);
    at->release();
}

// The program stops the briefcase before the Organizer and its translators.
TEST_F(GearTranslatorTest, ABriefcaseThatLeftTheEnvironmentIsNotTouchedAtStop)
{
    // Made on the heap and not taken from the fixture, so that it can be destroyed while the
    // translator is still running.
    auto* early = new PobShelf;
    SetPobBriefcase(env, early);
    gear->connectServices();
    organizer.setReady(true);
    SetPobBriefcase(env, nullptr);
    delete early;
    // Stopping has to find out from the environment that the briefcase is gone. Using a pointer
    // kept since connectServices would reach the deleted shelf.
    gear->setRunMode(RunModeFrozen);
    EXPECT_EQ(gear->objectCount(), 0u);
}

// The items' scripts run on the script engine from assets in memory.
class GearScriptTest : public ::testing::Test
{
protected:
    // Builds the source of a script that describes an item. The texts are pasted between single
    // quotes as they are, so they must not contain an apostrophe. Only poid 61 counts as worn,
    // which tests use by giving that id to an item.
    static std::string Item(const std::string& name, const std::string& category, const std::string& status)
    {
        return "return {\n"
               "  iconFunc = function(self) return 'icon.png' end,\n"
               "  nameFunc = function(self) return '" + name + "' end,\n"
               "  statusFunc = function(self) return '" + status + "' end,\n"
               "  wearingFunc = function(self) return self.poid == 61 end,\n"
               "  accoutrementType = '" + category + "',\n"
               "}\n";
    }
    void SetUp() override
    {
        // Given to the factory before any script is loaded, so that script loads complete on the
        // queue that pump advances.
        DefaultScriptFactory(scripts.env)->eventQueue = vq.queue();
        SetClusterTimeClock(scripts.env, &vq.clock);
        storage = NewOrganizerStorage();
        storage->setClock(&vq.clock);
        organizer.makeRoots(scripts.env, storage, kPilot);
        SetOrganizer(scripts.env, &organizer);
        SetPobBriefcase(scripts.env, &shelf);
        gear = NewOrganizerGearTranslator();
        gear->setEnvironment(scripts.env);
        gear->setPilotDoid(kPilot);
        gear->setRunMode(RunModeOperating);
    }
    void TearDown() override
    {
        // Several tests delete the translator themselves, before a service of their own goes away,
        // and leave null here.
        if (gear != nullptr) {
            gear->setRunMode(RunModeFrozen);
            gear->deleteMe();
        }
        SetOrganizer(scripts.env, nullptr);
        SetPobBriefcase(scripts.env, nullptr);
        organizer.releaseRoots();
        storage->deleteMe();
        DeleteMyFidScriptEngine(scripts.env);
        DeleteDefaultScriptFactory(scripts.env);
    }
    // Runs twelve rounds of events without letting time pass. One round may not be enough, because
    // handling a loaded script can post further events; timers that need time do not fire.
    void pump()
    {
        for (int i = 0; i < 12; ++i)
            vq.advance(0);
    }
    // Loads the shelf's pobs and their scripts; the aggregator the translator published.
    PixOrganizerInventoryAggregator* loadAndAggregator()
    {
        // The order matters: services connected, then ready, which starts the load, then the
        // events that bring in the scripts. Only afterwards is the aggregator read from the
        // environment.
        gear->connectServices();
        organizer.setReady(true);
        pump();
        return static_cast<PixOrganizerInventoryAggregator*>(scripts.env->variable(OrganizerInventoryAggregatorEnvName));
    }

    // Declared before the queue and the assets, because the assets are built from this environment
    // and from the queue; members are made in the order written and destroyed in reverse.
    SystemScriptEnv scripts;
    VirtualQueue vq;
    MemScriptAssets assets{scripts.env, vq.queue()};
    OrganizerStorage* storage = nullptr;
    StubOrganizer organizer;
    PobShelf shelf;
    OrganizerGearTranslator* gear = nullptr;
};

// Two good scripts and six that fail in different ways. A bad script must not cost the item its
// place: it is filed under the things with the unknown name and status.
TEST_F(GearScriptTest, ScriptsNameDescribeAndFileTheItemsAndBadOnesShowAsUnknown)
{
    assets.put(u"Av/shirt.zs", Item("Blue Shirt", "tops", "In stock"));
    assets.put(u"Av/lamp.zs", Item("Desk Lamp", "", "Switched off"));
    assets.put(u"Av/broken.zs", "return {\n");
    assets.put(u"Av/number.zs", "return 5\n");
    // This one loads and returns a table, and fails only when the name is asked for.
    assets.put(u"Av/failing.zs", "return { nameFunc = function(self) error('no') end, iconFunc = function() end }\n");
    shelf.put(61, PobTypeAvAccoutrement, 0, u"Av/shirt.zs");
    shelf.put(62, PobTypeStoryKitPob, 0, u"Av/lamp.zs");
    shelf.put(63, PobTypeStoryKitPob, 0, u"Av/broken.zs");
    shelf.put(64, PobTypeStoryKitPob, 0, u"Av/number.zs");
    shelf.put(65, PobTypeStoryKitPob, 0, u"Av/failing.zs");
    // A path that climbs out of the folder and an absolute one are refused before anything is
    // loaded, each with its own log line. The missing script below has an acceptable name and
    // fails at the load.
    shelf.put(66, PobTypeStoryKitPob, 0, u"Av/../../secret.zs");
    shelf.put(67, PobTypeStoryKitPob, 0, u"/etc/passwd");
    shelf.put(68, PobTypeStoryKitPob, 0, u"Av/missing.zs");
    TestLogCapture capture(u"Organizer");
    gear->connectServices();
    organizer.setReady(true);
    // The scripts are read through the queue, so before this the items would show no script text
    // yet.
    pump();

    struct Case
    {
        u64 id;
        int folder;
        std::string name, status;
        bool wearing;
    };
    for (const Case& c : {Case{61, OrganizerFolderTypeTops, "Blue Shirt", "In stock", true},
                          Case{62, OrganizerFolderTypeThings, "Desk Lamp", "Switched off", false},
                          Case{63, OrganizerFolderTypeThings, "Unknown Paper Object", "Status Not Available", false},
                          Case{64, OrganizerFolderTypeThings, "Unknown Paper Object", "Status Not Available", false},
                          Case{65, OrganizerFolderTypeThings, "Unknown Paper Object", "Status Not Available", false},
                          Case{66, OrganizerFolderTypeThings, "Unknown Paper Object", "Status Not Available", false},
                          Case{67, OrganizerFolderTypeThings, "Unknown Paper Object", "Status Not Available", false},
                          Case{68, OrganizerFolderTypeThings, "Unknown Paper Object", "Status Not Available",
                               false}}) {
        OrganizerGearObjectView v;
        ASSERT_TRUE(gear->objectView(c.id, &v)) << c.id;
        EXPECT_EQ(v.folder, c.folder) << c.id;
        EXPECT_EQ(NarrowText(v.name), c.name) << c.id;
        EXPECT_EQ(NarrowText(v.status), c.status) << c.id;
        // True for 61 alone, by the rule built into Item.
        EXPECT_EQ(v.wearing, c.wearing) << c.id;
    }
    EXPECT_EQ(Tree(organizer.folders[OrganizerFolderTypeTops]), "61");
    EXPECT_TRUE(capture.has(u"OrganizerGearObject::loadScript - refused the script name Av/../../secret.zs (poid 66)\n"));
    EXPECT_TRUE(capture.has(u"OrganizerGearObject::loadScript - refused the script name /etc/passwd (poid 67)\n"));
    // The rest of the line is the script engine's own wording, so just the beginning is matched.
    // One hit shows that the broken script was run once and not tried again.
    EXPECT_EQ(capture.count(u"Error executing script Av/broken.zs, ScriptExecutionErrorCode: 0, error: "), 1);
}

// Looksets and outfits are described by the four shared scripts, chosen by type and productsPid;
// they keep their own text as name.
TEST_F(GearScriptTest, LooksetsAndOutfitsAreReadFromTheirSharedScript)
{
    // The shared files as this test reads them: zs5 for a lookset put without a products id, zs4
    // for a lookset with 4, zs1 for an outfit with 1 and zs2 for an outfit with 2.
    assets.put(u"Av/ft0/zs5.zs", Item("ignored", "", "Saved look"));
    assets.put(u"Av/mt0/zs4.zs", Item("ignored", "", "His look"));
    assets.put(u"Av/mt0/zs1.zs", Item("ignored", "", "His outfit"));
    // "Av/ft0/zs2.zs" is missing.
    shelf.put(71, PobTypeAvLookset, 0, u"Party look");
    shelf.put(72, PobTypeAvLookset, 0, u"Gym");
    shelf.pobs.at(72)->setProductsPid(4);
    shelf.put(73, PobTypeAvOutfit, 0, u"Beach");
    shelf.pobs.at(73)->setProductsPid(1);
    shelf.put(74, PobTypeAvOutfit, 0, u"Gala");
    shelf.pobs.at(74)->setProductsPid(2);
    TestLogCapture capture(u"Organizer");
    gear->connectServices();
    organizer.setReady(true);
    pump();
    struct Case
    {
        u64 id;
        std::string name, status;
    };
    // The names are those given on the shelf and not the word "ignored" from the scripts. Item 74
    // has no script to read, which leaves its status unavailable.
    for (const Case& c : {Case{71, "Party look", "Saved look"}, Case{72, "Gym", "His look"},
                          Case{73, "Beach", "His outfit"}, Case{74, "Gala", "Status Not Available"}}) {
        OrganizerGearObjectView v;
        ASSERT_TRUE(gear->objectView(c.id, &v)) << c.id;
        EXPECT_EQ(NarrowText(v.name), c.name) << c.id;
        EXPECT_EQ(NarrowText(v.status), c.status) << c.id;
    }
    EXPECT_TRUE(capture.has(u"OrganizerGearScriptHandler::loadScript( Av/ft0/zs2.zs )\n"));

    // One that arrives after its shared script is read at once.
    shelf.put(75, PobTypeAvLookset, 0, u"Late");
    // No pump follows. The status is there right away because the shared script was kept from the
    // earlier load.
    shelf.notify(PobMessageTypeAdd, 75);
    OrganizerGearObjectView late;
    ASSERT_TRUE(gear->objectView(75, &late));
    EXPECT_EQ(NarrowText(late.status), "Saved look");
}

// Items other than wearables show the picture their script names, from the graphic asset
// manager; a picture shown by two items stays while one of them does.
TEST_F(GearScriptTest, ItemsShowThePictureTheirScriptNames)
{
    MemFileSystem pictures;
    // The script says "icon.png" and the file lies under "/resources/", so the asset manager is
    // expected to add the folder.
    pictures.putFile(u"/resources/icon.png", SolidPng(16, 16, 0, 0, 255));
    PoGraAssetManager* graphics = NewGraAssetManager();
    graphics->setEventQueue(vq.queue());
    graphics->setFileSystem(&pictures);
    graphics->setName(u"GearTest");
    // Started after its queue, files and name are set.
    graphics->setRunMode(RunModeOperating);
    SetGraAssetManager(scripts.env, graphics->manager());
    assets.put(u"Av/lamp.zs", Item("Desk Lamp", "", "On"));
    assets.put(u"Av/shirt.zs", Item("Blue Shirt", "tops", "In stock"));
    // Gives a picture name that climbs out of the resource folder. The item keeps its place and
    // its name but shows no picture.
    assets.put(u"Av/sneaky.zs", "return { iconFunc = function(self) return '../../etc/x.png' end,\n"
                                 "  nameFunc = function(self) return 'Sneaky' end }\n");
    shelf.put(61, PobTypeStoryKitPob, 0, u"Av/lamp.zs");
    shelf.put(62, PobTypeStoryKitPob, 0, u"Av/lamp.zs");
    shelf.put(63, PobTypeAvAccoutrement, 0, u"Av/shirt.zs");
    shelf.put(64, PobTypeStoryKitPob, 0, u"Av/sneaky.zs");
    TestLogCapture capture(u"Organizer");
    loadAndAggregator();

    struct Case
    {
        u64 id;
        std::string icon;
        bool loaded;
    };
    // Item 63 is a wearable: its script names a picture, and still none is taken over. Items 61
    // and 62 share one script and so one picture.
    for (const Case& c : {Case{61, "icon.png", true}, Case{62, "icon.png", true}, Case{63, "", false},
                          Case{64, "", false}}) {
        OrganizerGearObjectView v;
        ASSERT_TRUE(gear->objectView(c.id, &v)) << c.id;
        EXPECT_EQ(NarrowText(v.icon), c.icon) << c.id;
        EXPECT_EQ(v.iconLoaded, c.loaded) << c.id;
    }
    EXPECT_TRUE(capture.has(u"OrganizerGearObject - refused the icon name ../../etc/x.png (id 64)\n"));

    // Takes away one of the two users of the picture. The other must keep it loaded, so the
    // picture may not be freed with the first.
    shelf.take(61);
    shelf.notify(PobMessageTypeRemove, 61);
    OrganizerGearObjectView left;
    ASSERT_TRUE(gear->objectView(62, &left));
    EXPECT_TRUE(left.iconLoaded);

    // The translator goes before the graphic asset manager, because its items still hold pictures
    // from it. The null tells TearDown that the work is done.
    gear->setRunMode(RunModeFrozen);
    gear->deleteMe();
    gear = nullptr;
    SetGraAssetManager(scripts.env, nullptr);
    graphics->deleteMe();
}

// The "My Things" list is owner-drawn, 36 pixels an entry: the item's picture centred at the left,
// its name and 14 pixels lower its status, in Tahoma 11; white on dark blue when selected with the
// focus, on light grey without it, black on white otherwise; a sub-folder shows its name alone.
class EntryPicture
{
public:
    // Room for the given number of rows, 36 pixels high, with four bytes a pixel, so several
    // entries can be compared as one picture.
    EntryPicture(int width, int rows) : width_(width), rgba_(static_cast<size_t>(width) * rows * 36 * 4) {}
    // Draws the entry into a 1-5-5-5 raster as the list does and puts it in the given row.
    void draw(PixOrganizerEntryRenderer* renderer, PixOrganizerFolderIterator* entry, u32 flags, int row)
    {
        // Taken from the renderer and expected to be 36; the rows of the collected picture are
        // spaced by that number.
        const int height = renderer->entryHeight();
        std::vector<u8> pixels(static_cast<size_t>(width_) * height * 2, 0);
        GrasterDesc raster;
        raster.width = width_;
        raster.height = height;
        raster.setFormat(GraFormat1555);
        // Two bytes a pixel and no padding at the end of a line, matching how the bytes are read
        // back below.
        raster.stride = width_ * 2;
        raster.dataSize = static_cast<int>(pixels.size());
        raster.data = pixels.data();
        renderer->drawEntry(&raster, entry, flags);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width_; ++x) {
                // Puts the 16-bit pixel together from its low byte and its high byte.
                const u16 p = static_cast<u16>(pixels[(y * width_ + x) * 2] | (pixels[(y * width_ + x) * 2 + 1] << 8));
                u8* out = &rgba_[((static_cast<size_t>(row) * 36 + y) * width_ + x) * 4];
                for (int c = 0; c < 3; ++c) {
                    // Red sits in bits 10 to 14, green in 5 to 9 and blue in 0 to 4, so the shift
                    // is 10, 5 and 0 for c of 0, 1 and 2.
                    const u8 v = static_cast<u8>((p >> (10 - 5 * c)) & 31);
                    // Widens five bits to eight by repeating the upper bits at the bottom, so 31
                    // becomes 255 and not 248. The green of 160 in the test picture is kept as 20
                    // and comes back as 165, which is the 0xA5 expected later.
                    out[c] = static_cast<u8>((v << 3) | (v >> 2));
                }
                // The sixteenth bit of the raster is ignored; the collected picture is fully
                // opaque.
                out[3] = 255;
            }
    }
    // The pixel's red, green and blue as 0xRRGGBB.
    u32 at(int x, int y) const
    {
        const u8* p = &rgba_[(static_cast<size_t>(y) * width_ + x) * 4];
        // The bytes are cast before shifting, so the arithmetic is unsigned.
        return (u32(p[0]) << 16) | (u32(p[1]) << 8) | p[2];
    }
    const std::vector<u8>& rgba() const { return rgba_; }

private:
    int width_;
    std::vector<u8> rgba_;
};

TEST_F(GearScriptTest, TheThingsListDrawsEachEntryWithItsPictureNameAndStatus)
{
    // Fixes the fonts, so that the drawn text can be compared with a stored picture.
    PinTestFonts();
    MemFileSystem pictures;
    // A green square with a red dot in its middle; the other picture is all blue.
    std::vector<u8> rgb;
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 24; ++x) {
            // The dot covers columns and rows 10 to 13, four by four pixels.
            const bool dot = x >= 10 && x < 14 && y >= 10 && y < 14;
            rgb.insert(rgb.end(), {static_cast<u8>(dot ? 255 : 0), static_cast<u8>(dot ? 0 : 160), 0});
        }
    pictures.putFile(u"/resources/icon.png", PixelsPng(24, 24, PNG_FORMAT_RGB, rgb));
    pictures.putFile(u"/resources/other.png", SolidPng(24, 24, 0, 0, 255));
    PoGraAssetManager* graphics = NewGraAssetManager();
    graphics->setEventQueue(vq.queue());
    graphics->setFileSystem(&pictures);
    graphics->setName(u"GearTest");
    graphics->setRunMode(RunModeOperating);
    SetGraAssetManager(scripts.env, graphics->manager());
    // The two scripts differ in their picture alone, so any difference between the drawings comes
    // from the picture.
    auto lampScript = [](const char* picture) {
        return std::string("return { iconFunc = function(self) return '") + picture + "' end,\n"
               "  nameFunc = function(self) return 'Desk Lamp' end,\n"
               "  statusFunc = function(self) return 'Switched on' end }\n";
    };
    assets.put(u"Av/lamp.zs", lampScript("icon.png"));
    assets.put(u"Av/fake.zs", lampScript("other.png"));
    shelf.put(65, PobTypeStoryKitPob, 0, u"Av/lamp.zs");
    shelf.put(66, PobTypeStoryKitPob, 0, u"Av/fake.zs");
    loadAndAggregator();
    // A second round of events, so that the pictures named by the scripts are loaded before
    // anything is drawn.
    pump();

    RecordingHost host;
    PixOrganizerWindowTab* things = gear->folderGroup(true);
    things->attachView(&host);
    things->activate();
    EXPECT_NE(std::find(host.view.log.begin(), host.view.log.end(), "listMode second"), host.view.log.end());
    // Handed to the view when the tab is activated. The test then calls it the way the list would.
    PixOrganizerEntryRenderer* renderer = host.view.renderer;
    ASSERT_NE(renderer, nullptr);
    EXPECT_EQ(renderer->entryHeight(), 36);

    PixOrganizerFolder* root = organizer.folders[OrganizerFolderTypeThings];
    PixOrganizerFolderIterator* lamp = root->findItem(65, true);
    PixOrganizerFolderIterator* fake = root->findItem(66, true);
    ASSERT_NE(lamp, nullptr);
    ASSERT_NE(fake, nullptr);
    PixOrganizerFolderIterator* last = root->lastChild();
    // Adds an empty folder behind the last entry. It has no script and no picture, which gives the
    // row that shows a name alone.
    PixOrganizerFolder* box = root->newFolder(last);
    last->release();
    box->setName(u"Boxes");
    PixOrganizerFolderIterator* boxEntry = box->selfIterator();

    // The three states drawn: plain, selected in a window without the focus, and selected with it.
    // Each combination includes the flag for the name.
    const u32 name = UiListViewDrawItemFlagsDrawItemName;
    const u32 selected = name | UiListViewDrawItemFlagsItemSelected;
    const u32 focused = selected | UiListViewDrawItemFlagsWindowHasFocus;
    EntryPicture drawn(154, 4);
    drawn.draw(renderer, lamp, name, 0);
    drawn.draw(renderer, lamp, focused, 1);
    drawn.draw(renderer, lamp, selected, 2);
    drawn.draw(renderer, boxEntry, name, 3);
    // An empty answer means that the picture matches the stored one.
    EXPECT_EQ(CompareWithGolden(drawn.rgba(), 154, 4 * 36, "organizer-things-entries"), "");

    // The papers (as the list's 5 bits a channel keep them) and the picture: 24 pixels high,
    // centred in the 36 of the entry (rows 6 to 29), 2 from the left, its red dot at 12 to 15 across.
    struct Case
    {
        int x, y;
        u32 rgb;
    };
    // Row n starts at height n times 36. The picture begins 2 pixels from the left, so its dot
    // lies at columns 12 to 15, and 6 from the top, so the dot lies at rows 16 to 19. Columns 1
    // and 26 and rows 5 and 30 are just outside and must show the paper.
    for (const Case& c : {Case{150, 1, 0xFFFFFF}, Case{150, 36 + 1, 0x08216B}, Case{150, 72 + 1, 0xC6C6C6},
                          Case{150, 108 + 1, 0xFFFFFF}, Case{12, 18, 0xFF0000}, Case{3, 6, 0x00A500},
                          Case{3, 29, 0x00A500}, Case{3, 5, 0xFFFFFF}, Case{3, 30, 0xFFFFFF},
                          Case{1, 18, 0xFFFFFF}, Case{26, 18, 0xFFFFFF},
                          Case{12, 36 + 18, 0xFF0000}, Case{12, 108 + 18, 0xFFFFFF}})
        EXPECT_EQ(drawn.at(c.x, c.y), c.rgb) << c.x << "," << c.y;
    // Ink: black text on white and light grey, white text on the dark blue.
    auto inked = [&](int row, u32 ink) {
        // Counts the pixels of one colour from column 38 on, to the right of the picture, so that
        // neither the picture nor its border is taken for text.
        int n = 0;
        for (int y = row * 36; y < row * 36 + 36; ++y)
            for (int x = 38; x < 154; ++x)
                n += drawn.at(x, y) == ink ? 1 : 0;
        return n;
    };
    // A low limit: it shows that text is there in the right colour without depending on exact
    // letter shapes.
    EXPECT_GT(inked(0, 0x000000), 40);
    EXPECT_GT(inked(1, 0xFFFFFF), 40);
    EXPECT_GT(inked(2, 0x000000), 40);

    // The same texts with another picture are not the golden; nor is the entry being edited,
    // whose name is left to the editor.
    if (std::getenv("ZAMTA_UPDATE_GOLDENS") != nullptr) {
        things->attachView(nullptr);
        boxEntry->release();
        lamp->release();
        fake->release();
        gear->setRunMode(RunModeFrozen);
        gear->deleteMe();
        gear = nullptr;
        SetGraAssetManager(scripts.env, nullptr);
        graphics->deleteMe();
        return;
    }
    EntryPicture wrong(154, 4);
    // Only this row differs from the right picture; the three others are drawn as before.
    wrong.draw(renderer, fake, name, 0);
    wrong.draw(renderer, lamp, focused, 1);
    wrong.draw(renderer, lamp, selected, 2);
    wrong.draw(renderer, boxEntry, name, 3);
    EXPECT_EQ(wrong.at(12, 18), 0x0000FFu);
    // Proves that the comparison notices one wrong picture in one row, so a match above means
    // something.
    EXPECT_NE(CompareWithGolden(wrong.rgba(), 154, 4 * 36, "organizer-things-entries"), "");
    EntryPicture editing(154, 4);
    // Without the flag for the name the renderer leaves the name out.
    editing.draw(renderer, lamp, 0, 0);
    editing.draw(renderer, lamp, focused, 1);
    editing.draw(renderer, lamp, selected, 2);
    editing.draw(renderer, boxEntry, name, 3);
    EXPECT_NE(CompareWithGolden(editing.rgba(), 154, 4 * 36, "organizer-things-entries"), "");

    // The view is detached and the iterators are released while the translator and the folders
    // still exist. The translator then goes before the asset manager, whose pictures it holds.
    things->attachView(nullptr);
    boxEntry->release();
    lamp->release();
    fake->release();
    gear->setRunMode(RunModeFrozen);
    gear->deleteMe();
    gear = nullptr;
    SetGraAssetManager(scripts.env, nullptr);
    graphics->deleteMe();
}

// The item keeps its poid and gets another script. The change notice makes the translator read the
// new script, whose category moves the item from one wardrobe folder to the other.
TEST_F(GearScriptTest, AChangedItemIsReadAgainAndMayMoveToAnotherCategory)
{
    assets.put(u"Av/shirt.zs", Item("Blue Shirt", "tops", "In stock"));
    assets.put(u"Av/shoes.zs", Item("Red Shoes", "footwear", "New"));
    shelf.put(71, PobTypeAvAccoutrement, 0, u"Av/shirt.zs");
    gear->connectServices();
    organizer.setReady(true);
    pump();
    EXPECT_EQ(Tree(organizer.folders[OrganizerFolderTypeTops]), "71");
    shelf.put(71, PobTypeAvAccoutrement, 0, u"Av/shoes.zs");
    shelf.notify(PobMessageTypeChange, 71);
    pump();
    // The old folder has to be empty, or the item would be filed twice.
    EXPECT_EQ(Tree(organizer.folders[OrganizerFolderTypeTops]), "");
    EXPECT_EQ(Tree(organizer.folders[OrganizerFolderTypeFootwear]), "71");
    OrganizerGearObjectView v;
    ASSERT_TRUE(gear->objectView(71, &v));
    EXPECT_EQ(NarrowText(v.name), "Red Shoes");
}

// An answered script request is let go: the engine then holds only the loads under way, so a
// later load does not walk every item read before it.
TEST_F(GearScriptTest, AnAnsweredScriptRequestIsLetGo)
{
    assets.put(u"Av/lamp.zs", Item("Desk Lamp", "", "Switched off"));
    for (u64 poid : {72, 73, 74})
        shelf.put(poid, PobTypeStoryKitPob, 0, u"Av/lamp.zs");
    gear->connectServices();
    organizer.setReady(true);
    pump();
    // Started after the first load, so the three original requests leave no lines in it.
    TestLogCapture capture(u"LuaEngine1");
    shelf.put(73, PobTypeStoryKitPob, 0, u"Av/lamp.zs");
    shelf.notify(PobMessageTypeChange, 73);
    pump();
    std::vector<std::string> held;
    for (const TestLogCapture::Line& l : capture.lines) {
        const std::string text = NarrowText(l.message.c_str());
        // The searched text is 11 characters long, and the number stands between it and the next
        // comma. Lines without it are skipped.
        const size_t at = text.find(" numUsers: ");
        if (text.rfind("LuaEngine1::onScriptAssetLoaded(", 0) == 0 && at != std::string::npos)
            held.push_back(text.substr(at + 11, text.find(',', at) - at - 11));
    }
    EXPECT_EQ(held, (std::vector<std::string>{"1"})) << "the one read again, not the three read before";
    OrganizerGearObjectView v;
    ASSERT_TRUE(gear->objectView(73, &v));
    EXPECT_EQ(NarrowText(v.name), "Desk Lamp");
}

// The aggregator the translator publishes runs an item's menu action through its script.
TEST_F(GearScriptTest, TheAggregatorRunsAnItemsMenuActionThroughItsScript)
{
    // The script adds the chosen item and the poid to a global, so the test can read back what was
    // run and in which order.
    assets.put(u"Av/radio.zs", "chosen = ''\n"
                               "return {\n"
                               "  iconFunc = function(self) return 'radio.png' end,\n"
                               "  nameFunc = function(self) return 'Radio' end,\n"
                               "  buildMenuFunc = function(self)\n"
                               "    return { {name='Play'}, {name='Stop', disabled=1}, {name='Rest', disabled=0},\n"
                               "             {name='Tune', enabledBehavior=0} } end,\n"
                               "  onMenuItemSelected = function(t, self, item)\n"
                               "    chosen = chosen .. item.name .. ' ' .. self.poid .. ';' end,\n"
                               "}\n");
    shelf.put(81, PobTypeStoryKitPob, 0, u"Av/radio.zs");
    PixOrganizerInventoryAggregator* items = loadAndAggregator();
    ASSERT_NE(items, nullptr);

    TestLogCapture capture(u"Organizer");
    // A result of 0 means that the action was accepted and 1 that it was not, be it greyed,
    // unknown to the item, or asked of an item that does not exist.
    struct Case
    {
        u64 id;
        const WChar* action;
        int result;
    };
    // "disabled" greys only when it is a non-zero number; "enabledBehavior" 0 greys.
    for (const Case& c : {Case{81, u"Play", 0}, Case{81, u"Stop", 1}, Case{81, u"Dance", 1}, Case{99, u"Play", 1},
                          Case{81, u"Rest", 0}, Case{81, u"Tune", 1}, Case{81, u"Play", 0}})
        EXPECT_EQ(items->applyActivePobMenuAction(c.id, StringId(c.action)), c.result) << NarrowText(c.action);
    // The chosen item ran once per accepted call, with the item's own self table.
    PixScriptEngine* engine = MyFidScriptEngineIfExists(scripts.env);
    ASSERT_NE(engine, nullptr);
    const ScriptValue chosen = engine->getGlobal("chosen");
    ASSERT_TRUE(chosen.isString());
    // The accepted calls are Play, Rest and Play again. The refused ones in between must leave no
    // trace, which shows that a greyed item does not reach the script.
    EXPECT_EQ(NarrowText(static_cast<const WChar*>(chosen)), "Play 81;Rest 81;Play 81;");
    EXPECT_TRUE(capture.has(u"tag=2bf5f19d No gear item found for poid 99\n", 2));

    // No address is configured for an auction in this test, so the log line is what shows that the
    // call arrived.
    items->handleAuction(81);
    EXPECT_TRUE(capture.has(u"tag=14c16f0d OrganizerGearTranslator::handleAuction - GenerateUrlWithDoid returned NULL.\n"));

    gear->setRunMode(RunModeFrozen);
    gear->deleteMe();
    gear = nullptr;
    // The translator takes its aggregator out of the environment when it goes, so nobody can find
    // a pointer to a deleted object there.
    EXPECT_EQ(scripts.env->variable(OrganizerInventoryAggregatorEnvName), nullptr);
}

// Scripts reach the aggregator through its package: a remote's menu item plays the radio.
TEST_F(GearScriptTest, AScriptCallsTheAggregator)
{
    ExpectPackageFiled("PiOrganizerInventoryAggregator", 1);
    assets.put(u"Av/radio.zs", "played = 0\n"
                               "return {\n"
                               "  iconFunc = function(self) return 'radio.png' end,\n"
                               "  nameFunc = function(self) return 'Radio' end,\n"
                               "  buildMenuFunc = function(self) return { {name='Play'} } end,\n"
                               "  onMenuItemSelected = function(t, self, item) played = played + 1 end,\n"
                               "}\n");
    // The call answers two values, the result and the action's text, of which the first line takes
    // both. Inside the joined text a call gives just its first value.
    assets.put(u"Av/remote.zs", "answers = ''\n"
                                "return {\n"
                                "  iconFunc = function(self) return 'remote.png' end,\n"
                                "  nameFunc = function(self) return 'Remote' end,\n"
                                "  buildMenuFunc = function(self) return { {name='Radio on'} } end,\n"
                                "  onMenuItemSelected = function(t, self, item)\n"
                                "    local result, action = self.aggregator:applyActivePobMenuAction(91, 'Play')\n"
                                "    answers = answers .. result .. action ..\n"
                                "      self.aggregator:applyActivePobMenuAction(91, 'Rewind') ..\n"
                                "      InventoryFilterTypeOutfitsOnly end,\n"
                                "}\n");
    shelf.put(91, PobTypeStoryKitPob, 0, u"Av/radio.zs");
    shelf.put(92, PobTypeStoryKitPob, 0, u"Av/remote.zs");
    PixOrganizerInventoryAggregator* items = loadAndAggregator();
    ASSERT_NE(items, nullptr);
    EXPECT_EQ(items->applyActivePobMenuAction(92, StringId(u"Radio on")), 0);
    PixScriptEngine* engine = MyFidScriptEngineIfExists(scripts.env);
    ASSERT_NE(engine, nullptr);
    // Once, for Play. The unknown Rewind did not reach the radio's script.
    EXPECT_EQ(static_cast<double>(engine->getGlobal("played")), 1.0);
    const ScriptValue answers = engine->getGlobal("answers");
    ASSERT_TRUE(answers.isString());
    // The menu action answers its result and the action's text.
    EXPECT_EQ(NarrowText(static_cast<const WChar*>(answers)), "0Play14");
}

// The tabs' tool buttons: Sort, Return or Discard by the selection, Shop; and their commands.
TEST_F(GearTranslatorTest, TheThingsTabButtonsFollowTheSelection)
{
    // Three items for three states of the first bottom button: no return price gives Discard, a
    // return price gives Return, and the no-return flag gives a greyed Discard.
    shelf.put(100, PobTypeStoryKitPob);                                    // no return price: Discard
    shelf.put(101, PobTypeStoryKitPob);
    shelf.pobs[101]->setReturnPriceGridsId(7);
    shelf.put(102, PobTypeStoryKitPob, 0, nullptr, PobFlagsNoReturn);
    gear->connectServices();
    organizer.setReady(true);
    RecordingHost host;
    PixOrganizerWindowTab* things = gear->folderGroup(true);
    things->attachView(&host);
    things->activate();
    EXPECT_EQ(host.top[0].text(), NarrowText(GuiConstantsCommonWord(u"CommonWord: Sort").text()));
    // The widths are pinned together with the texts, for the Sort button here and for the Shop
    // button below.
    EXPECT_EQ(host.top[0].width(), 32);
    EXPECT_TRUE(host.top[0].shown());
    EXPECT_EQ(host.bottom[1].width(), 42);
    EXPECT_TRUE(host.bottom[0].shown());
    EXPECT_FALSE(host.bottom[0].enabled()) << "nothing selected";
    EXPECT_FALSE(host.bottom[2].shown());
    // "My Things" shows the owner-drawn list.
    EXPECT_EQ(host.view.log, Lines({"resumed", "listMode second", "crossRootDrops", "maxDepth", "addRootFolder"}));
    ASSERT_EQ(host.view.roots.size(), 1u);

    const std::string discard = NarrowText(GuiConstantsCommonWord(u"CommonWord: Discard").text());
    const std::string giveBack = NarrowText(GuiConstantsCommonWord(u"CommonWord: Return").text());
    struct Case
    {
        u64 id;
        bool enabled;
        std::string label;
    };
    for (const Case& c : {Case{100, true, discard}, Case{101, true, giveBack}, Case{102, false, discard}}) {
        IteratorList one;
        one.items.push_back(organizer.folders[OrganizerFolderTypeThings]->findItem(c.id, false));
        // The buttons are worked out from the list passed here, so no selection in the view is
        // needed for this part.
        things->controller()->selectionChanged(&one);
        EXPECT_EQ(host.bottom[0].enabled(), c.enabled) << c.id;
        EXPECT_EQ(host.bottom[0].text(), c.label) << c.id;
    }

    TestLogCapture capture(u"Organizer");
    // Command 0 is the first top button. Bottom buttons are numbered from OrganizerBottomButton,
    // so adding 1 reaches Shop.
    things->command(0);
    EXPECT_EQ(host.view.log.back(), "sortList");
    things->command(OrganizerBottomButton + 1);
    EXPECT_TRUE(capture.has(u"tag=7a7b9598 OrganizerGearTranslator::shopClicked - GenerateGenericUrl returned NULL.\n"));
}

}  // namespace

// The aggregator's actions by id: give and trade open the avatar picker for the item, Return
// only for an item the pilot owns.
TEST_F(GearTranslatorTest, TheAggregatorGivesTradesAndReturnsByItemId)
{
    RecordingSelectAvatarDialogMaker pickers;
    env->setVariable(GuiManSelectAvatarDialogMakerEnvName(), static_cast<PixGuiManSelectAvatarDialogMaker*>(&pickers),
                     true);
    shelf.put(6, PobTypeStoryKitPob);
    shelf.put(7, PobTypeStoryKitPob);
    shelf.pobs.at(6)->setOwner(kPilot);
    gear->connectServices();
    organizer.setReady(true);
    auto* items =
        static_cast<PixOrganizerInventoryAggregator*>(env->variable(OrganizerInventoryAggregatorEnvName));
    ASSERT_NE(items, nullptr);

    items->handleGive(6);
    ASSERT_NE(pickers.current, nullptr);
    EXPECT_EQ(pickers.made, 1);
    // Closing the picker ends the first transfer. Without it the trade below would be refused,
    // since one transfer may run at a time.
    pickers.user->notifyDialogTerminated();
    items->handleTrade(7);
    EXPECT_EQ(pickers.made, 2);
    pickers.user->notifyDialogTerminated();
    items->handleGive(99);  // no such item
    // An unknown id makes no picker.
    EXPECT_EQ(pickers.made, 2);

    TestLogCapture capture(u"Organizer");
    // The item is not the pilot's, so the return stops at a log line before any address is made.
    items->handleReturn(7);
    EXPECT_TRUE(capture.has(u"OrganizerGearTranslator::returnClicked -- for Oid: 7 - a non pStructValid object  -- "
                            u"they shouldn't have had this option in the first place.\n"));
    // The pilot's own item gets further, up to the address, which is not configured in this test.
    // The different log line shows that the owner check was passed.
    items->handleReturn(6);
    EXPECT_TRUE(capture.has(u"tag=b72b04b2 OrganizerGearTranslator::returnOid - GenerateReturnUrl returned NULL.\n"));
    env->setVariable(GuiManSelectAvatarDialogMakerEnvName(), nullptr, true);
}

namespace {

std::string Word(const WChar* key)
{
    return NarrowText(GuiConstantsCommonWord(key).text());
}

// The entries of a menu, "(grey)" after a greyed one.
std::vector<std::string> Entries(PixGuiMenu* menu)
{
    // Lists the entries by position, so a comparison also checks their order.
    std::vector<std::string> out;
    for (int i = 0; i < menu->numWidgets(); ++i) {
        const u32 id = menu->nthWidget(i);
        out.push_back(NarrowText(menu->widgetText(id)) + (menu->textGrayedOut(id) ? " (grey)" : ""));
    }
    return out;
}

// Finds an entry by its exact text. With two entries of the same text the first one is returned,
// and 0 means that there is none.
u32 EntryNamed(PixGuiMenu* menu, const std::string& text)
{
    for (int i = 0; i < menu->numWidgets(); ++i)
        if (NarrowText(menu->widgetText(menu->nthWidget(i))) == text)
            return menu->nthWidget(i);
    return 0;
}

// Plain system messages as their text; data-driven ones as "<name> <target> <arguments>".
struct Messages final : TextSysMesgSender
{
    void sendSysMesg(u64, int, const WChar* text) override { texts.push_back(NarrowText(text)); }
    void sendSysMesgWithDelay(u64, int, const WChar* text, double) override { texts.push_back(NarrowText(text)); }
    DataDrivenFormatter* messageBodyFormatter(_dataDrivenSysMesgHandle* handle) override
    {
        // Made here and deleted in sendDataDrivenSysMesg, so a formatter that is asked for has to
        // be sent.
        return new DataDrivenFormatter(DataDrivenSprintfHandleFromPortableHandle(handle->bodyHandle));
    }
    void sendDataDrivenSysMesg(_dataDrivenSysMesgHandle* handle, DataDrivenFormatter* f, u64 target, u64, int) override
    {
        std::string line = NarrowText(handle->shortName.chars()) + " " + std::to_string(target);
        const PoxHttpQuery& q = f->namedArgs();
        for (u32 i = 0; i < q.numKeys(); ++i)
            line += " " + NarrowText(q.nthKey(i)) + "=" + NarrowText(q.value(q.nthKey(i)));
        dataDriven.push_back(line);
        f->deleteMe();
    }
    std::vector<std::string> texts, dataDriven;
};

// Vehicle parts by poid: which can be used, which are installed; records install and removal.
// The organizer asks about the car the pilot sits in (vehicle doid 0).
struct RecordingParts final : PiPartsManager
{
    u32 installedPartCount(u64) override { return static_cast<u32>(installed.size()); }
    bool hasPart(u64 poid, u64, u64) override { return installed.count(poid) != 0; }
    // Whether a part can be used is independent of whether it is installed; a test sets that up by
    // hand. A vehicle other than 0 gets no for an answer.
    bool canAttachPart(u64 poid, u64, u64 vehicle) override { return vehicle == 0 && usable.count(poid) != 0; }
    bool isPartInstalled(u64 poid, u64, u64 vehicle) override { return vehicle == 0 && installed.count(poid) != 0; }
    s32 attachPart(u64 poid, u64, u64 vehicle) override
    {
        log.push_back("install " + std::to_string(poid) + " on " + std::to_string(vehicle));
        installed.insert(poid);
        return 0;
    }
    s32 detachPart(u64 poid, u64, u64 vehicle) override
    {
        log.push_back("uninstall " + std::to_string(poid) + " on " + std::to_string(vehicle));
        installed.erase(poid);
        return 0;
    }
    bool offerPrepareForSale(u64) override { return false; }
    std::set<u64> usable, installed;
    std::vector<std::string> log;
};

// Adds a real menu manager over a recording platform to the script fixture, with one popup that
// the tests fill with item entries.
class GearMenuTest : public GearScriptTest
{
protected:
    void SetUp() override
    {
        // The base comes first, because the environment that receives the message sender has to be
        // set up by then.
        GearScriptTest::SetUp();
        FidEnableFidsInThread();
        PinTestFonts();
        menus = NewGuiMenuManager2();
        menus->setPlatform(&platform);
        menus->setRunMode(RunModeOperating);
        menu = menus->menuManager()->newGuiMenuPopup();
        SetSysMesgSender(scripts.env, &messages);
    }
    void TearDown() override
    {
        // The menus go while the translator still runs, since the base's TearDown stops it
        // afterwards. The translator therefore has to cope with menus that disappear under it.
        menu->releaseMenu();
        menus->deleteMe();
        SetSysMesgSender(scripts.env, nullptr);
        GearScriptTest::TearDown();
    }
    // The number 7 among the entries is not a table and must simply be skipped. Stop is greyed by
    // its disabled field and Tune by its behaviour; Share has the id 201, which matters for links.
    static constexpr const char* kRadio = "chosen = ''\n"
                                          "return {\n"
                                          "  iconFunc = function(self) return 'radio.png' end,\n"
                                          "  nameFunc = function(self) return 'Radio' end,\n"
                                          "  statusFunc = function(self) return 'Playing' end,\n"
                                          "  buildMenuFunc = function(self)\n"
                                          "    return { {name='Play'}, {name='Stop', disabled=1}, 7,\n"
                                          "             {name='Tune', enabledBehavior=0}, {name='Share', id=201} } end,\n"
                                          "  onMenuItemSelected = function(t, self, item)\n"
                                          "    chosen = chosen .. item.name .. ' ' .. self.poid .. ';' end,\n"
                                          "}\n";
    std::string chosen()
    {
        // Needs an engine that already exists, so it is to be called after the scripts have been
        // loaded. A "?" means that the global is missing or not a text.
        const ScriptValue v = MyFidScriptEngineIfExists(scripts.env)->getGlobal("chosen");
        return v.isString() ? NarrowText(static_cast<const WChar*>(v)) : "?";
    }

    RecordingMenuPlatform platform;
    GuiMenuManager2* menus = nullptr;
    PixGuiMenu* menu = nullptr;
    Messages messages;
};

// Follows one item from its entry through a change of its flags and a choice to its removal, using
// the same submenu throughout.
TEST_F(GearMenuTest, AnItemsSubmenuHoldsItsScriptItemsAndTheCommandsItsFlagsAllow)
{
    assets.put(u"Av/radio.zs", kRadio);
    shelf.put(81, PobTypeStoryKitPob, 0, u"Av/radio.zs", PobFlagsIsInvolvedInTransfer | PobFlagsNoTrade);
    auto& radio = shelf.pobs.at(81);
    radio->setOwner(kPilot);
    loadAndAggregator();
    PixOrganizerFolderTranslator* translator = gear->folderTranslator();

    // An entry id of 0 stands for no entry, so it can be compared directly.
    EXPECT_EQ(translator->addMenuEntry(99, menu, 0), 0u) << "no such item";
    const u32 entry = translator->addMenuEntry(81, menu, 0);
    ASSERT_NE(entry, 0u);
    EXPECT_EQ(NarrowText(menu->widgetText(entry)), "Radio");
    EXPECT_EQ(NarrowText(menu->widgetStatusText(entry)), "Playing");
    PixGuiMenu* submenu = menu->submenu(entry);
    ASSERT_NE(submenu, nullptr);
    // In a transfer: Auction, Discard (no return price) and Give greyed, Lend enabled; no Trade.
    EXPECT_EQ(Entries(submenu),
              (std::vector<std::string>{"Play", "Stop (grey)", "Tune (grey)", "Share",
                                        Word(u"CommonWord: Auction") + " (grey)",
                                        Word(u"CommonWord: Discard") + " (grey)",
                                        Word(u"CommonWord: Give") + " (grey)", Word(u"CommonWord: Lend")}));

    // The transfer is over and the item has a return price: the same entries, enabled, Trade back.
    radio->setFlags(0);
    radio->setReturnPriceGridsId(3);
    // The pob was altered in place, and the translator learns of it through this notice. The
    // submenu is brought up to date when it is opened below.
    shelf.notify(PobMessageTypeChange, 81);
    pump();
    // Remembered to prove that the entries are updated where they are. Replacing them would change
    // the ids under an open menu.
    const u32 play = submenu->nthWidget(0);
    translator->itemSubmenuOpening(81, submenu, menu, entry);
    EXPECT_EQ(submenu->nthWidget(0), play) << "kept, not made again";
    EXPECT_EQ(Entries(submenu),
              (std::vector<std::string>{"Play", "Stop (grey)", "Tune (grey)", "Share", Word(u"CommonWord: Auction"),
                                        Word(u"CommonWord: Return"), Word(u"CommonWord: Give"),
                                        Word(u"CommonWord: Trade"), Word(u"CommonWord: Lend")}));

    // A chosen script item runs once through the item's script; a fixed command does its action.
    auto* user = dynamic_cast<PixGuiMenuUser*>(translator);
    ASSERT_NE(user, nullptr);
    user->activateChoice(submenu, play);
    EXPECT_EQ(chosen(), "Play 81;");
    TestLogCapture capture(u"Organizer");
    user->activateChoice(submenu, EntryNamed(submenu, Word(u"CommonWord: Lend")));
    // This fixture has no avatar picker, so the log line is what shows that a lend was begun for
    // the item.
    EXPECT_EQ(capture.count(u"no avatar picker for Radio"), 1);
    user->activateChoice(submenu, EntryNamed(submenu, Word(u"CommonWord: Auction")));
    EXPECT_EQ(capture.count(u"handleAuction - GenerateUrlWithDoid returned NULL"), 1);
    // Unchanged, so the fixed commands did not run the item's script.
    EXPECT_EQ(chosen(), "Play 81;");

    // The item goes: its entry leaves the menu.
    shelf.take(81);
    shelf.notify(PobMessageTypeRemove, 81);
    EXPECT_EQ(menu->numWidgets(), 0);
}

// A refresh goes through the folder from the front and stops at the first item without a script
// table. Marking an entry with the text "stale" shows whether the refresh got as far as that
// entry.
TEST_F(GearMenuTest, OpeningTheMenuRefreshesItsEntriesInOrderUntilOneCannotBeBuilt)
{
    assets.put(u"Av/radio.zs", kRadio);
    assets.put(u"Av/broken.zs", "return {\n");
    shelf.put(81, PobTypeStoryKitPob, 0, u"Av/radio.zs");
    shelf.put(83, PobTypeStoryKitPob, 0, u"Av/radio.zs");
    shelf.put(85, PobTypeStoryKitPob, 0, u"Av/broken.zs");
    loadAndAggregator();
    PixOrganizerFolderTranslator* translator = gear->folderTranslator();
    PixOrganizerFolder* things = organizer.folders[OrganizerFolderTypeThings];
    std::vector<u64> order;
    // Walks the folder with an iterator until no record is left. The iterator is then released.
    PixOrganizerFolderIterator* it = things->firstChild();
    for (const OrganizerFolderRecord* r = it->record(); r != nullptr; r = it->next())
        order.push_back(r->id);
    it->release();
    ASSERT_EQ(order, (std::vector<u64>{85, 83, 81}));  // newest first
    const u32 broken = translator->addMenuEntry(85, menu, 0);
    const u32 radio = translator->addMenuEntry(83, menu, broken);
    const u32 other = translator->addMenuEntry(81, menu, radio);
    // The broken script gave no table, so the entry keeps its waiting text.
    EXPECT_EQ(NarrowText(menu->widgetStatusText(broken)), "Loading...") << "no script table";

    // The item without a script table stops the refresh: the entries after it stay as they are.
    menu->setWidgetText(radio, u"stale");
    translator->menuOpened(things, menu);
    EXPECT_EQ(NarrowText(menu->widgetText(radio)), "stale");

    // That entry leaves the menu (its submenu goes with it): it is forgotten and the rest refreshed.
    menu->removeWidget(broken);
    menu->setWidgetText(other, u"stale");
    translator->menuOpened(things, menu);
    EXPECT_EQ(NarrowText(menu->widgetText(radio)), "Radio");
    EXPECT_EQ(NarrowText(menu->widgetText(other)), "Radio");
    TestLogCapture capture(u"Organizer");
    EXPECT_NE(translator->addMenuEntry(85, menu, 0), 0u);
    // Item 85 was forgotten together with its entry, so adding it is nothing unusual. Item 83
    // still has its entry, so adding it again is logged, though a new entry is made all the same.
    EXPECT_FALSE(capture.contains(u"Add menu item assert hit"));
    EXPECT_NE(translator->addMenuEntry(83, menu, 0), 0u);
    EXPECT_TRUE(capture.has(u"Add menu item assert hit - item seems to have been previously set.\n"));
}

// The link uses the same script as the radio, so the missing Share comes from its kind and not
// from the script.
TEST_F(GearMenuTest, ALinkNeverOffersItem201AndTheMenusGoAway)
{
    assets.put(u"Av/radio.zs", kRadio);
    shelf.put(82, PobTypeLinkPob, 0, u"Av/radio.zs");
    loadAndAggregator();
    OrganizerGearObjectView v;
    ASSERT_TRUE(gear->objectView(82, &v));
    ASSERT_EQ(v.type, OrganizerGearObjectTypeLinkPob);
    const u32 entry = gear->folderTranslator()->addMenuEntry(82, menu, 0);
    ASSERT_NE(entry, 0u);
    PixGuiMenu* submenu = menu->submenu(entry);
    EXPECT_EQ(Entries(submenu),
              (std::vector<std::string>{"Play", "Stop (grey)", "Tune (grey)", Word(u"CommonWord: Discard"),
                                        Word(u"CommonWord: Give"), Word(u"CommonWord: Trade"),
                                        Word(u"CommonWord: Lend")}));
    // The menu is destroyed under the translator: nothing is touched afterwards.
    menu->removeWidget(entry);
    gear->folderTranslator()->itemSubmenuOpening(82, nullptr, menu, entry);
    dynamic_cast<PixOrganizerInventoryAggregator*>(gear->folderTranslator())->updateMenuItems();
}

namespace {

// The live object of an item: its name and status, the keys of what it holds, the one entry whose
// "Play" it greys, its own menu that greys "Tune", and the aggregator it was given.
class LiveItem final : public PixLivePob,
                       public PixOrganizerActivatablePob,
                       public PixOrganizerActivatableItem,
                      public PixOrganizerPobMenu,
                      public PixOrganizerBundle
{
public:
    void setPobHostContext(PobHostContext) override {}
    void init(PiPob*, PixEnvironment*, PixScheduler*, PixOidpropManager*, PixTaskRequestAdapter*,
              PixPobDirectory*) override
    {
    }
    PixTaskRequest* newStartOperatingRequest() override { return nullptr; }
    PixTaskRequest* newStopOperatingRequest() override { return nullptr; }
    bool isReady() override { return true; }
    // Hands out the interface asked for by name. Each base class lies at its own address inside
    // the object, so the cast has to be made here, before the pointer loses its type.
    void* getInterface(const StringId& name, int) override
    {
        const std::u16string n = name.chars();
        if (n == u"PixOrganizerActivatablePob") return static_cast<PixOrganizerActivatablePob*>(this);
        if (n == u"PixOrganizerActivatableItem") return static_cast<PixOrganizerActivatableItem*>(this);
        if (n == u"PixOrganizerBundle") return static_cast<PixOrganizerBundle*>(this);
        // An unknown name gives null. The menu is not among the names; it is reached through
        // organizerMenu.
        return nullptr;
    }
    PixLivePob* addReference() override
    {
        // The count starts at 1 for the test that made the object. Another reference is taken for
        // the pob, so the object survives the pob and can be examined afterwards.
        ++references;
        return this;
    }
    void dropReference() override
    {
        if (--references == 0) delete this;
    }

    // An empty text leaves the item with the name from its script; the same goes for the status.
    const WChar* displayName() override { return name.c_str(); }
    const WChar* secondText() override { return status.c_str(); }
    const WChar* thirdText() override { return u""; }
    void setOrganizerValue(u64) override {}

    const WChar* iconName() override { return nullptr; }
    PixOrganizerPobMenu* organizerMenu() override { return this; }
    // Set to the aggregator when the item is taken up and back to null when it is let go, which
    // tests read as proof that the object is no longer called.
    void setActivatablePobListener(PixOrganizerInventoryAggregator* l) override { listener = l; }
    u64 poid() override { return 0; }
    // 1 greys the menu item and 0 leaves it as it is.
    int menuItemFlag(const ScriptValue& item) override { return Named(item) == "Tune" ? 1 : 0; }
    void* owningObject() override { return this; }

    struct Iterator final : PixOrganizerBundleIterator
    {
        explicit Iterator(LiveItem* b) : bag(b) {}
        // Moves on while there is an entry. The end is marked by an advance made when none is
        // left, so after the last entry hasEntry turns false one step before isDone turns true.
        void advance() override
        {
            if (hasEntry()) ++at;
            else done = true;
        }
        bool hasEntry() override { return at < bag->contents.size(); }
        bool isDone() override { return done; }
        u64 doid() override { return hasEntry() ? bag->contents[at] : 0; }
        int menuItemFlag(const ScriptValue& item) override
        {
            // The answer depends on where the iterator stands, so it is for the current content
            // alone: with greysPlayOf at 83, Play of 81 stays enabled.
            return hasEntry() && bag->contents[at] == bag->greysPlayOf && Named(item) == "Play" ? 1 : 0;
        }
        void deleteMe() override { delete this; }
        LiveItem* bag;
        size_t at = 0;
        bool done = false;
    };
    PixOrganizerBundleIterator* newIterator() override { return new Iterator(this); }

    static std::string Named(const ScriptValue& item)
    {
        // Anything that is not a table, or has no text as its name, gives an empty string and so
        // matches none of the names compared with it.
        if (!item.isTable()) return "";
        const ScriptValue name = item.get(ScriptValue("name"));
        return name.isString() ? NarrowText(static_cast<const WChar*>(name)) : "";
    }

    int references = 1;
    std::u16string name, status;
    std::vector<u64> contents;
    u64 greysPlayOf = 0;
    PixOrganizerInventoryAggregator* listener = nullptr;
};

// The first n entries (all when fewer).
std::vector<std::string> Leading(std::vector<std::string> entries, size_t n)
{
    // Cuts the list to the entries of interest. Taking the smaller size keeps a short list from
    // being padded with empty texts.
    entries.resize(std::min(n, entries.size()));
    return entries;
}

std::vector<u64> FolderIds(PixOrganizerFolder* folder)
{
    std::vector<u64> ids;
    PixOrganizerFolderIterator* it = folder->firstChild();
    for (const OrganizerFolderRecord* r = it->record(); r != nullptr; r = it->next())
        ids.push_back(r->id);
    it->release();
    // Sorted, so comparisons say what lies in a folder and not in which order.
    std::sort(ids.begin(), ids.end());
    return ids;
}

}  // namespace

// The bag lists its contents by id. They leave the folder for the bag's submenu when its entry is
// made, and return when the bag stops listing them or goes away.
TEST_F(GearMenuTest, ABundlesContentsMoveIntoItsSubmenuAndBackWhenItGoes)
{
    assets.put(u"Av/radio.zs", kRadio);
    assets.put(u"Av/bag.zs", "return { nameFunc = function(self) return 'Bag' end,\n"
                             "  buildMenuFunc = function(self) return { {name='Tune'}, {name='Open'} } end }\n");
    auto* bag = new LiveItem;
    // The unknown id in the middle must be passed over with a log line and must not stop the 83
    // behind it.
    bag->contents = {81, 9000, 83};  // 9000: nothing in the briefcase
    bag->greysPlayOf = 83;
    shelf.put(90, PobTypeStoryKitPob, 0, u"Av/bag.zs");
    // The pob gets a reference of its own. The test keeps the first one and gives it up in the
    // last line.
    shelf.pobs.at(90)->setLivePob(bag->addReference());
    shelf.put(81, PobTypeStoryKitPob, 0, u"Av/radio.zs");
    shelf.put(83, PobTypeStoryKitPob, 0, u"Av/radio.zs");
    shelf.put(85, PobTypeStoryKitPob, 0, u"Av/radio.zs");
    PixOrganizerInventoryAggregator* aggregator = loadAndAggregator();
    ASSERT_NE(aggregator, nullptr);
    EXPECT_EQ(bag->listener, aggregator) << "the live object tells the aggregator of its changes";
    PixOrganizerFolder* things = organizer.folders[OrganizerFolderTypeThings];

    PixOrganizerFolderTranslator* translator = gear->folderTranslator();
    TestLogCapture capture(u"Organizer");
    const u32 entry = translator->addMenuEntry(90, menu, 0);
    ASSERT_NE(entry, 0u);
    PixGuiMenu* submenu = menu->submenu(entry);
    ASSERT_NE(submenu, nullptr);
    // The contents first, in the bundle's order; then the bag's own items, "Tune" greyed by its
    // live object's menu.
    EXPECT_EQ(Leading(Entries(submenu), 4), (std::vector<std::string>{"Radio", "Radio", "Tune (grey)", "Open"}));
    EXPECT_TRUE(capture.has(
        u"OrganizerGearTranslator::updateMenuItemSubmenuPob - could not find contained object 9000\n"));
    EXPECT_EQ(FolderIds(things), (std::vector<u64>{85, 90})) << "the contents left the folder";

    // Each content's submenu: the bundle greys "Play" of its second entry only.
    PixGuiMenu* first = submenu->submenu(submenu->nthWidget(0));
    PixGuiMenu* second = submenu->submenu(submenu->nthWidget(1));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // Both contents run the same script, so the difference in Play comes from the bundle's
    // iterator.
    EXPECT_EQ(Entries(first).front(), "Play");
    EXPECT_EQ(Entries(second).front(), "Play (grey)");
    // Opening it again keeps one entry of each content.
    translator->itemSubmenuOpening(90, submenu, menu, entry);
    // The search gives the first Radio, and the list below has exactly two before the bag's own
    // items, so opening again did not add the contents twice.
    EXPECT_EQ(EntryNamed(submenu, "Radio"), submenu->nthWidget(0));
    EXPECT_EQ(Leading(Entries(submenu), 3), (std::vector<std::string>{"Radio", "Radio", "Tune (grey)"}));
    // A change of a content does not file it again.
    shelf.notify(PobMessageTypeChange, 81);
    pump();
    EXPECT_EQ(FolderIds(things), (std::vector<u64>{85, 90}));

    // A content the bundle no longer lists goes back to its folder.
    bag->contents = {81};
    translator->itemSubmenuOpening(90, submenu, menu, entry);
    EXPECT_EQ(FolderIds(things), (std::vector<u64>{83, 85, 90}));
    EXPECT_EQ(Leading(Entries(submenu), 2), (std::vector<std::string>{"Radio", "Tune (grey)"}));

    // The bundle goes: what it held is filed again, and its live object hears no more.
    shelf.take(90);
    // By now the bag holds just 81, and that one must come back. 83 has been in its folder since
    // the step before.
    shelf.notify(PobMessageTypeRemove, 90);
    pump();
    EXPECT_EQ(menu->numWidgets(), 0);
    EXPECT_EQ(FolderIds(things), (std::vector<u64>{81, 83, 85}));
    // The object is still alive through the test's own reference, so this can be read, and it
    // shows that the translator took itself off.
    EXPECT_EQ(bag->listener, nullptr);
    const u32 again = translator->addMenuEntry(81, menu, 0);
    EXPECT_NE(again, 0u) << "a former content has its own entry again";
    bag->dropReference();
}

// The Organizer's own "My Things" menu: contents listed before their bundle leave the menu for
// the bundle's submenu while the menu is being filled.
TEST_F(GearMenuTest, TheThingsMenuMovesABundlesContentsIntoItsSubmenuAsItFills)
{
    // Here the folder itself fills the menu, which makes it a harder case: entries are taken out
    // of a menu that is still being filled.
    assets.put(u"Av/radio.zs", kRadio);
    assets.put(u"Av/bag.zs", "return { nameFunc = function(self) return 'Bag' end,\n"
                             "  buildMenuFunc = function(self) return {} end }\n");
    auto* bag = new LiveItem;
    bag->contents = {81, 83};
    // The folder lists the newest first, so the two radios come before the bag and already have
    // entries when the bag claims them.
    shelf.put(90, PobTypeStoryKitPob, 0, u"Av/bag.zs");  // the oldest: last in the folder
    shelf.pobs.at(90)->setLivePob(bag->addReference());
    shelf.put(81, PobTypeStoryKitPob, 0, u"Av/radio.zs");
    shelf.put(83, PobTypeStoryKitPob, 0, u"Av/radio.zs");
    PoxOrganizerFolder* things = OrganizerFolderFromFace(organizer.folders[OrganizerFolderTypeThings]);
    ASSERT_NE(things, nullptr);
    // The folder asks this translator for the entries of its items, so it has to be set before the
    // menu is attached.
    things->setTranslator(gear->folderTranslator());
    loadAndAggregator();

    PixGuiMenu* popup = menus->menuManager()->newGuiMenuPopup();
    organizer.folders[OrganizerFolderTypeThings]->attachMenu(popup, nullptr, 0);
    EXPECT_EQ(Entries(popup), std::vector<std::string>{"Bag"});
    ASSERT_EQ(popup->numWidgets(), 1);
    PixGuiMenu* inside = popup->submenu(popup->nthWidget(0));
    ASSERT_NE(inside, nullptr);
    EXPECT_EQ(Leading(Entries(inside), 2), (std::vector<std::string>{"Radio", "Radio"}));
    // The radios left the folder as well as the menu.
    EXPECT_EQ(FolderIds(organizer.folders[OrganizerFolderTypeThings]), std::vector<u64>{90});

    // Taken apart from the outside in: the menu first, then the folder's link to the translator,
    // then the translator. The test's reference to the bag goes last, since stopping may still
    // call the live object.
    organizer.folders[OrganizerFolderTypeThings]->detachMenu();
    popup->releaseMenu();
    things->setTranslator(nullptr);
    gear->setRunMode(RunModeFrozen);
    gear->deleteMe();
    gear = nullptr;
    bag->dropReference();
}

// Two items with the same script, one whose live object gives texts and one whose live object
// gives empty ones.
TEST_F(GearMenuTest, ALiveItemsNameAndStatusComeBeforeItsScriptsAndFollowItsChanges)
{
    assets.put(u"Av/radio.zs", kRadio);
    auto* live = new LiveItem;
    live->name = u"Treasure Hunt";
    live->status = u"Running";
    shelf.put(91, PobTypeStoryKitPob, 0, u"Av/radio.zs");
    shelf.pobs.at(91)->setLivePob(live->addReference());
    auto* quiet = new LiveItem;  // gives empty texts
    shelf.put(92, PobTypeStoryKitPob, 0, u"Av/radio.zs");
    shelf.pobs.at(92)->setLivePob(quiet->addReference());
    loadAndAggregator();
    auto shown = [this](u64 id) {
        OrganizerGearObjectView v;
        EXPECT_TRUE(gear->objectView(id, &v));
        return NarrowText(v.name) + " / " + NarrowText(v.status);
    };
    EXPECT_EQ(shown(91), "Treasure Hunt / Running");
    EXPECT_EQ(shown(92), "Radio / Playing") << "empty texts leave the script's";

    // The live item tells the aggregator of a change from its own domain: its texts are read
    // again, and what the translator keeps outlives the domain.
    live->status = u"Editing";
    ASSERT_NE(live->listener, nullptr);
    DomainRun story;
    // The change is reported from inside a separate domain that ends on the next line. The text is
    // compared after that, so anything still kept in that domain would show up here.
    story([&] { live->listener->notifyActivatablePobChanged(shelf.pob(91)); });
    story.end();
    pump();
    EXPECT_EQ(shown(91), "Treasure Hunt / Editing");
    const u32 entry = gear->folderTranslator()->addMenuEntry(91, menu, 0);
    EXPECT_EQ(NarrowText(menu->widgetText(entry)), "Treasure Hunt");
    EXPECT_EQ(NarrowText(menu->widgetStatusText(entry)), "Editing");
    gear->setRunMode(RunModeFrozen);
    // Stopping detaches the live object's listener, even though the item was not removed.
    EXPECT_EQ(live->listener, nullptr);
    live->dropReference();
    quiet->dropReference();
}

// A link is named after the document it names once that document's properties have loaded; a
// failed load is asked again after 5 s, then 10 s.
TEST_F(GearMenuTest, ALinkTakesTheNameOfItsDocumentWhenItsPropertiesLoad)
{
    assets.put(u"Av/radio.zs", kRadio);
    // The queue in the environment is exchanged for the virtual one, so the waits before asking
    // again follow the test's clock. The old value is put back at the end.
    void* priorQueue = scripts.env->variable(EventQueueEnvName);
    scripts.env->setVariable(EventQueueEnvName, vq.queue(), true);
    FakeOidpropManager oidprops;
    oidprops.subtree(4242, u"/p_ZamtaDoc").change(u"Name", u"Garden Plans");
    SetOidpropManager(scripts.env, &oidprops);
    auto name = [this](u64 id) {
        OrganizerGearObjectView v;
        EXPECT_TRUE(gear->objectView(id, &v));
        return NarrowText(v.name);
    };
    TestLogCapture capture(u"Organizer");

    shelf.put(82, PobTypeLinkPob, 4242, u"Av/radio.zs");
    loadAndAggregator();
    // One request, for the document's doid 4242 and not for the link's own poid 82.
    EXPECT_EQ(oidprops.made, (std::vector<std::pair<u64, std::u16string>>{{4242, u"/p_ZamtaDoc"}}));
    EXPECT_EQ(name(82), "Link to Garden Plans");
    const u32 entry = gear->folderTranslator()->addMenuEntry(82, menu, 0);
    EXPECT_EQ(NarrowText(menu->widgetText(entry)), "Link to Garden Plans");

    // The document's properties fail to load: the script's name until they do.
    oidprops.failing.insert(u"/p_ZamtaDoc");
    shelf.put(84, PobTypeLinkPob, 4343, u"Av/radio.zs");
    shelf.notify(PobMessageTypeAdd, 84);
    pump();
    // The words "Link to" stand in front of the script's name as well, so the fallback is still
    // recognisable as a link.
    EXPECT_EQ(name(84), "Link to Radio");
    EXPECT_EQ(capture.count(u"Failed to load oidprops for oid (4343): subtree not found\n"), 1);
    const int asked = oidprops.starts;
    // The waits are enclosed from both sides. Nothing happens at 4.9 s, the second try has been
    // made at 5.1 s. A further 9.8 s is short of ten seconds after that try, and 0.3 s more goes
    // beyond them.
    vq.advance(4.9);
    EXPECT_EQ(oidprops.starts, asked);
    vq.advance(0.2);
    EXPECT_EQ(oidprops.starts, asked + 1) << "asked again after 5 s";
    oidprops.failing.clear();
    // The properties are supplied before the third try, so that try succeeds and the name changes
    // with it.
    oidprops.subtree(4343, u"/p_ZamtaDoc").change(u"Name", u"Sketches");
    vq.advance(9.8);
    EXPECT_EQ(name(84), "Link to Radio");
    vq.advance(0.3);
    EXPECT_EQ(oidprops.starts, asked + 2) << "then after 10 s";
    EXPECT_EQ(name(84), "Link to Sketches");

    // Without a property manager the link keeps its script's name, with a log line.
    SetOidpropManager(scripts.env, nullptr);
    shelf.put(86, PobTypeLinkPob, 4444, u"Av/radio.zs");
    shelf.notify(PobMessageTypeAdd, 86);
    pump();
    EXPECT_EQ(name(86), "Link to Radio");
    EXPECT_TRUE(capture.has(u"Failed to load oidprops for oid (4444) - newGetOrMakeSubtreeRequest returned NULL\n"));

    // Deleted here, because the property manager is a local that would otherwise be gone before
    // TearDown stops the translator.
    gear->setRunMode(RunModeFrozen);
    gear->deleteMe();
    gear = nullptr;
    scripts.env->setVariable(EventQueueEnvName, priorQueue, true);
}

// The balance has an entry of its own. Its submenu is filled by the translator, and its choices
// take the same way as those of an item.
TEST_F(GearMenuTest, TheZamtabucksEntryShowsTheBalanceAndOffersItsFourChoices)
{
    loadAndAggregator();
    u32 widget = 0;
    PixGuiMenu* submenu = menu->addSubmenu(u"", widget);
    ASSERT_NE(submenu, nullptr);
    PixGuiManZamtabucksMenuFiller* filler = gear->zamtabucksMenuFiller();
    // Sets the entry's text and status in the parent menu as well as the choices in the submenu,
    // which is why it is given both menus and the entry's id.
    filler->fillZamtabucksMenu(submenu, menu, widget);
    EXPECT_EQ(NarrowText(menu->widgetText(widget)), "Zamtabucks");
    EXPECT_EQ(NarrowText(menu->widgetStatusText(widget)), NarrowText(gear->balanceText()));
    EXPECT_EQ(Entries(submenu), (std::vector<std::string>{Word(u"CommonWord: Buy"), Word(u"CommonWord: Give"),
                                                          Word(u"CommonWord: Trade"), Word(u"CommonWord: About")}));
    // Give asks for an amount in the amount dialog; a second transfer while it waits is refused
    // with its message.
    DialogScene dialogs;
    SetGuiWindowManager(scripts.env, dialogs.manager());
    auto* user = dynamic_cast<PixGuiMenuUser*>(gear->folderTranslator());
    user->activateChoice(submenu, EntryNamed(submenu, Word(u"CommonWord: Give")));
    EXPECT_TRUE(messages.texts.empty());
    ASSERT_EQ(dialogs.windows.size(), 1u);
    EXPECT_NE(NarrowText(DialogScene::basic(dialogs.windows[0])->titleBarText()).find("Giving Zamtabucks"),
              std::string::npos);
    // The first transfer is still waiting for its amount, so this one is refused and no second
    // dialog opens.
    user->activateChoice(submenu, EntryNamed(submenu, Word(u"CommonWord: Trade")));
    EXPECT_EQ(messages.texts, (std::vector<std::string>{"You can only have 1 transfer request at a time\n"}));
    EXPECT_EQ(dialogs.windows.size(), 1u);

    // Stopping removes the entry and closes the dialog.
    gear->setRunMode(RunModeFrozen);
    EXPECT_EQ(menu->numWidgets(), 0);
    EXPECT_EQ(dialogs.removed.size(), 1u);
    SetGuiWindowManager(scripts.env, nullptr);
}

// Covers the label that shows the progress of fetching, and then the button for vehicle parts,
// whose text and visibility follow the selected item.
TEST_F(GearTranslatorTest, TheUseButtonInstallsAndRemovesAVehiclePart)
{
    RecordingParts parts;
    SetPartsManager(env, &parts);
    shelf.put(110, PobTypeCustomPartPob, 0, nullptr, PobFlagsIsPart);
    shelf.put(111, PobTypeCustomPartPob, 0, nullptr, PobFlagsIsPart);  // neither usable nor installed
    shelf.put(112, PobTypeStoryKitPob);                                // not a part
    // Item 112 is in the usable set although it lacks the part flag, so its missing button below
    // is due to the flag and not to the manager's answer.
    parts.usable = {110, 111, 112};
    parts.usable.erase(111);
    RecordingHost host;
    PixOrganizerWindowTab* things = gear->folderGroup(true);
    things->attachView(&host);
    // Until the items are loaded the folder view says it is fetching them.
    gear->connectServices();
    things->activate();
    // Connected but not ready, so nothing has been loaded.
    EXPECT_EQ(gear->fetchPercent(), 0);
    EXPECT_TRUE(host.top[3].shown());
    EXPECT_EQ(host.top[3].width(), 92);
    EXPECT_TRUE(host.top[3].text().ends_with("Fetching... 0")) << host.top[3].text();
    organizer.setReady(true);
    EXPECT_EQ(gear->fetchPercent(), 100);
    EXPECT_FALSE(host.top[3].shown()) << "fetched: the label goes";
    things->activate();
    // Activating the tab again must not bring the label back.
    EXPECT_FALSE(host.top[3].shown());

    struct Case
    {
        u64 id;
        bool shown;
    };
    for (const Case& c : {Case{110, true}, Case{111, false}, Case{112, false}}) {
        IteratorList one;
        one.items.push_back(organizer.folders[OrganizerFolderTypeThings]->findItem(c.id, false));
        things->controller()->selectionChanged(&one);
        EXPECT_EQ(host.bottom[2].shown(), c.shown) << c.id;
        EXPECT_EQ(host.bottom[2].enabled(), c.shown) << c.id;
    }
    IteratorList one;
    one.items.push_back(organizer.folders[OrganizerFolderTypeThings]->findItem(110, false));
    things->controller()->selectionChanged(&one);
    EXPECT_EQ(host.bottom[2].text(), "Use");
    // The command acts on the selection of the view, while the label follows the list passed to
    // selectionChanged. Both have to name item 110.
    host.view.selection.items.push_back(organizer.folders[OrganizerFolderTypeThings]->findItem(110, false));
    things->command(OrganizerBottomButton + 2);
    // After installing, the manager reports the part as installed, so the same button now offers
    // to remove it. The second press then takes the other way.
    EXPECT_EQ(host.bottom[2].text(), "Remove");
    things->command(OrganizerBottomButton + 2);
    EXPECT_EQ(host.bottom[2].text(), "Use");
    EXPECT_EQ(parts.log, (std::vector<std::string>{"install 110 on 0", "uninstall 110 on 0"}));
    env->setVariable(PartsManagerEnvName, nullptr, true);
}


// A repossession manager whose requests the test ends, oldest first.
struct RecordingRepoMan final : PoxRepoMan1
{
    struct Request final : PixRequest
    {
        // Keeps the requester, through which finish reports the end of the request.
        Request(RecordingRepoMan* m, PixRepoManRequester* r) : owner(m), requester(r) {}
        void startRequest() override { started = true; }
        void cancelRequest() override
        {
            // A request that is cancelled removes itself from the open list and deletes itself, so
            // the caller must not use it afterwards.
            ++owner->cancelled;
            std::erase(owner->open, this);
            delete this;
        }
        RecordingRepoMan* owner;
        PixRepoManRequester* requester;
        bool started = false;
    };
    void setClientFactory(PoxAvManClientFactory*) override {}
    void setOwnerValue(u64) override {}
    void setRunMode(RunMode) override {}
    RunMode runMode() override { return RunModeOperating; }
    void deleteMe() override {}
    PixRequest* newRepositionRequest(u64 requester, u64 doid, int position, PixRepoManRequester* r) override
    {
        // Written as requester, object, position: "77 5005 1" is the pilot asking for object 5005.
        asked.push_back(std::to_string(requester) + " " + std::to_string(doid) + " " + std::to_string(position));
        open.push_back(new Request(this, r));
        return open.back();
    }
    // Ends the oldest open request; false when none is open and started.
    bool finish(bool succeeded, const WChar* text = u"")
    {
        // Answers false for a request that was made but not started, so the assertions on finish
        // also check that the translator started it.
        if (open.empty() || !open.front()->started)
            return false;
        Request* q = open.front();
        // Taken off the list before the requester is told, because the answer may lead to new
        // requests. The request is deleted after the answer, so it is valid during it.
        open.erase(open.begin());
        if (succeeded)
            q->requester->onRepoManSuccess(q);
        else
            q->requester->onRepoManError(q, text);
        delete q;
        return true;
    }
    std::vector<std::string> asked;
    std::vector<Request*> open;
    int cancelled = 0;
};

// A world object with the name it is given.
struct NamedDira final : StubDira
{
    // Makes the name anew from the current text, so a test can rename an object that is already
    // up.
    Name name() override { return Name(text.c_str()); }
    std::u16string text;
};

// The world's objects by doid: which are up, and the watches waiting for one to come up.
struct WorldObjects final : PixDoidDiraMap
{
    // Waits for one object. Once started it answers at once if the object is up, and otherwise
    // when comeUp is called for its doid.
    struct Watch final : PixRequest
    {
        Watch(WorldObjects* m, u64 d, PixDoidDiraMapRequester* r) : owner(m), doid(d), requester(r) {}
        void startRequest() override
        {
            // Set before the answer, since the requester may cancel, and so delete, the watch
            // while it is being told.
            started = true;
            if (owner->up.count(doid) != 0)
                requester->onDoidInterface(doid, static_cast<PiDira*>(&owner->up[doid]));
        }
        void cancelRequest() override
        {
            // Removes the watch from the list and then destroys it. comeUp has to allow for this
            // while it goes through the list.
            std::erase(owner->watches, this);
            delete this;
        }
        WorldObjects* owner;
        u64 doid;
        PixDoidDiraMapRequester* requester;
        bool started = false;
    };
    PixRequest* interfaceOf(u64 doid, const StringId&, PixDoidDiraMapRequester* r) override
    {
        watches.push_back(new Watch(this, doid, r));
        return watches.back();
    }
    PixRequest* interfaceOf(u64 doid, const StringId& name, int, PixDoidDiraMapRequester* r) override
    {
        return interfaceOf(doid, name, r);
    }
    bool addListener(PixDoidDiraMapListener*) override { return true; }
    void removeListener(PixDoidDiraMapListener*) override {}
    void* interfaceOfDoid(u64 doid, const StringId&, int) override
    {
        return up.count(doid) != 0 ? static_cast<PiDira*>(&up[doid]) : nullptr;
    }
    // The object comes up: the started watches on it are told.
    void comeUp(u64 doid, const std::u16string& name = u"")
    {
        // Also renames an object that is already up, because the map entry is reused.
        up[doid].text = name;
        // Goes by index, since an iterator would become invalid when a watch cancels itself during
        // the call.
        for (size_t i = 0; i < watches.size(); ++i) {
            Watch* w = watches[i];
            if (w->doid == doid && w->started)
                w->requester->onDoidInterface(doid, static_cast<PiDira*>(&up[doid]));
            // If the watch removed itself, its place has been taken by the next one, so the index
            // steps back to visit that one too. At index 0 the unsigned value wraps round and the
            // loop's increment brings it back to 0.
            if (i < watches.size() && watches[i] != w)
                --i;  // it was cancelled while answering
        }
    }
    ~WorldObjects()
    {
        // Frees the watches that were not cancelled.
        for (Watch* w : watches)
            delete w;
    }
    // A map keeps its elements in place when others are added, so pointers handed out stay valid
    // until the object itself is erased.
    std::map<u64, NamedDira> up;
    std::vector<Watch*> watches;
};

// Adds the recall side to the menu fixture: a repossession manager and a world, which a test
// switches on when it needs them. Two items are loaded, and the script of the second one hides
// Repossess.
class GearRecallTest : public GearMenuTest
{
protected:
    void SetUp() override
    {
        GearMenuTest::SetUp();
        priorQueue = scripts.env->variable(EventQueueEnvName);
        // The delay before the waiting message is measured on this queue, so it follows the test's
        // clock.
        scripts.env->setVariable(EventQueueEnvName, vq.queue(), true);
        assets.put(u"Av/radio.zs", kRadio);
        assets.put(u"Av/fixed.zs", "return { nameFunc = function(self) return 'Anchor' end,\n"
                                   "  iconFunc = function(self) return 'anchor.png' end,\n"
                                   "  statusFunc = function(self) return 'Down' end,\n"
                                   "  buildMenuFunc = function(self) return {} end,\n"
                                   "  repossesVisibleOverrideFunc = function() return false end }\n");
        // Poid 81 and the object's doid 5005 differ on purpose: a recall has to name the object.
        shelf.put(81, PobTypeStoryKitPob, 5005, u"Av/radio.zs");
        shelf.put(82, PobTypeStoryKitPob, 5006, u"Av/fixed.zs");
        shelf.pobs.at(81)->setOwner(kPilot);
        loadAndAggregator();
    }
    void TearDown() override
    {
        // The services leave the environment first, then the translator is stopped while repo and
        // world still exist, so it can cancel requests and watches it holds. The null makes the
        // base fixture skip its own deletion.
        SetRepoMan(scripts.env, nullptr);
        scripts.env->setVariable(DoidDiraMapEnvName, nullptr, true);
        if (gear != nullptr) {
            gear->setRunMode(RunModeFrozen);
            gear->deleteMe();
            gear = nullptr;
        }
        scripts.env->setVariable(EventQueueEnvName, priorQueue, true);
        GearMenuTest::TearDown();
    }
    void useRepoMan() { SetRepoMan(scripts.env, &repo); }
    void useWorld() { scripts.env->setVariable(DoidDiraMapEnvName, static_cast<PixDoidDiraMap*>(&world), true); }
    // The item's submenu, built afresh.
    PixGuiMenu* submenuOf(u64 id)
    {
        // The old entry is removed first. Adding an item that still has one would be logged as
        // unusual.
        menu->removeAllWidgets();
        const u32 entry = gear->folderTranslator()->addMenuEntry(id, menu, 0);
        return entry != 0 ? menu->submenu(entry) : nullptr;
    }
    void choose(PixGuiMenu* submenu, const std::string& word)
    {
        const u32 w = EntryNamed(submenu, word);
        // A word that is not in the submenu stops here with its name, and no choice is sent with
        // an id of 0.
        ASSERT_NE(w, 0u) << word;
        dynamic_cast<PixGuiMenuUser*>(gear->folderTranslator())->activateChoice(submenu, w);
    }

    void* priorQueue = nullptr;
    RecordingRepoMan repo;
    WorldObjects world;
    const std::string repossess = Word(u"CommonWord: Repossess");
    const std::string pleaseWait = "*NO DATA*: System Message: Please wait while we try to repo Radio.";
    // The name and target are followed by the single argument, in the format that Messages writes.
    const std::string recalled = "OrganizerGearRepositionSuccess 77 retrievedobjectname=Radio";
    const std::string notRecalled = "OrganizerGearRepositionFailure 77 retrievedobjectname=Radio";
};

// Repossess shows with a repossession manager, unless the item's script hides it.
TEST_F(GearRecallTest, RepossessShowsWithAManagerUnlessTheScriptHidesIt)
{
    // The submenu is built before and after the manager is set, so the difference comes from the
    // manager.
    EXPECT_EQ(EntryNamed(submenuOf(81), repossess), 0u) << "no manager";
    useRepoMan();
    EXPECT_NE(EntryNamed(submenuOf(81), repossess), 0u);
    PixGuiMenu* anchor = submenuOf(82);
    ASSERT_NE(EntryNamed(anchor, Word(u"CommonWord: Give")), 0u) << "its script is read";
    EXPECT_EQ(EntryNamed(anchor, repossess), 0u) << "repossesVisibleOverrideFunc answers false";
}

// A recall asks for the object at the pilot; its failure and its success are told, the success
// once the object is back in the world, with "Please wait" after two seconds without it.
TEST_F(GearRecallTest, ARecallIsAskedForAndItsEndTold)
{
    useRepoMan();
    PixGuiMenu* radio = submenuOf(81);
    TestLogCapture capture(u"Organizer");

    choose(radio, repossess);
    EXPECT_EQ(repo.asked, (std::vector<std::string>{"77 5005 1"}));
    // The reason given here is for the log; the message to the pilot carries only the name of the
    // object.
    ASSERT_TRUE(repo.finish(false, u"it is too far"));
    EXPECT_EQ(messages.dataDriven, (std::vector<std::string>{notRecalled}));
    EXPECT_TRUE(capture.has(u"Could not recall the object: it is too far\n"));

    // Succeeded, but the object is not in the world yet: "Please wait" after 2 seconds, then
    // the success when it turns up.
    useWorld();
    // Emptied so that the comparison below sees this recall alone.
    messages.dataDriven.clear();
    choose(radio, repossess);
    ASSERT_TRUE(repo.finish(true));
    EXPECT_TRUE(messages.texts.empty());
    // 1.9 s is just short of the two seconds and 2.1 s just past them, so the message can only
    // come from the wait itself.
    vq.advance(1.9);
    EXPECT_TRUE(messages.texts.empty());
    vq.advance(0.2);
    EXPECT_EQ(messages.texts, (std::vector<std::string>{pleaseWait}));
    // The manager's success is not yet reported to the pilot, because the object has not been
    // seen.
    EXPECT_TRUE(messages.dataDriven.empty());
    ASSERT_EQ(world.watches.size(), 1u);
    // Starts the end of the recall: the watch is told, the success is sent and the watch is
    // dropped.
    world.comeUp(5005);
    EXPECT_EQ(messages.dataDriven, (std::vector<std::string>{recalled}));
    EXPECT_TRUE(capture.has(u"Object recalled successfully.\n"));
    EXPECT_TRUE(world.watches.empty()) << "the watch ends with the recall";

    // The object is already there: the success at once, no waiting.
    messages.texts.clear();
    messages.dataDriven.clear();
    choose(radio, repossess);
    // The object came up in the second part and is still there, so the watch answers as soon as it
    // is started.
    ASSERT_TRUE(repo.finish(true));
    EXPECT_EQ(messages.dataDriven, (std::vector<std::string>{recalled}));
    // Longer than the two seconds, which shows that no waiting message was left on the queue.
    vq.advance(3.0);
    EXPECT_TRUE(messages.texts.empty());
}

// A recalled lot is picked up from its zone once it is back; other recalled items ask nothing.
TEST_F(GearRecallTest, ARecalledLotIsPickedUpFromItsZone)
{
    // The lot is a deed flagged as real estate whose script calls it a document. Once it is back,
    // a request goes to the service; the plain radio, recalled afterwards, sends none.
    RecordingAvManClientFactory<RecordingClient> requests;
    SetAvManClientFactory(scripts.env, &requests);
    assets.put(u"Av/lot.zs", "return { nameFunc = function(self) return 'Lot' end,\n"
                             "  deprecatedDeedTypeFunc = function(self) return 'zamtadoc' end,\n"
                             "  buildMenuFunc = function(self) return {} end }\n");
    shelf.put(120, PobTypeDeed, 7120, u"Av/lot.zs", PobFlagsIsRealEstate);
    shelf.pobs.at(120)->setOwner(kPilot);
    // The fixture has already loaded its items, so the deed is announced as a new one.
    shelf.notify(PobMessageTypeAdd, 120);
    pump();
    useRepoMan();
    useWorld();

    // Looked up by 7120, the doid of its object, as deeds are.
    PixGuiMenu* lot = submenuOf(7120);
    ASSERT_NE(lot, nullptr);
    choose(lot, repossess);
    ASSERT_TRUE(repo.finish(true));
    EXPECT_TRUE(requests.clients.empty()) << "not before the lot is back";
    // The request has to wait for this. It is addressed to the lot's zone, which is not there
    // before.
    world.comeUp(7120);
    ASSERT_EQ(requests.clients.size(), 1u);
    RecordingClient* c = requests.last();
    EXPECT_TRUE(c->started);
    EXPECT_EQ(c->service, u"RealEstate");
    EXPECT_EQ(c->command, u"realestatetrampoline");
    EXPECT_EQ(c->target, 7120u);
    std::string pairs;
    for (u32 i = 0; i < c->query.numKeys(); ++i)
        pairs += (i == 0 ? "" : "&") + NarrowText(c->query.nthKey(i)) + "=" + NarrowText(c->query.value(c->query.nthKey(i)));
    // The arguments in the order in which they were added, with the zone and the pilot as its
    // owner.
    EXPECT_EQ(pairs, "commandname=pickuplot&zonedoid=7120&ownerdoid=77");

    choose(submenuOf(81), repossess);
    ASSERT_TRUE(repo.finish(true));
    world.comeUp(5005);
    // Still the one request made for the lot.
    EXPECT_EQ(requests.clients.size(), 1u);
    SetAvManClientFactory(scripts.env, nullptr);
}

// The first request is finished while its object is missing and the second request is still open.
// In that case the message comes without the two seconds of waiting.
TEST_F(GearRecallTest, SeveralRecallsOutTellTheUserToWaitAtOnce)
{
    useRepoMan();
    useWorld();
    PixGuiMenu* radio = submenuOf(81);
    choose(radio, repossess);
    choose(radio, repossess);
    EXPECT_EQ(repo.asked.size(), 2u);
    ASSERT_TRUE(repo.finish(true));
    EXPECT_EQ(messages.texts, (std::vector<std::string>{pleaseWait}));
    vq.advance(3.0);
    // The wait that a single recall would have set must not add a second message.
    EXPECT_EQ(messages.texts.size(), 1u) << "no timer as well";
    // Recalls still out when the translator goes are cancelled without a report.
    gear->setRunMode(RunModeFrozen);
    gear->deleteMe();
    gear = nullptr;
    // One and not two, because the first request had already ended. Its watch was still waiting
    // and is gone as well.
    EXPECT_EQ(repo.cancelled, 1);
    EXPECT_TRUE(repo.open.empty());
    EXPECT_TRUE(world.watches.empty());
}

// The Organizer's stored folders as the name cache sees them: a loaded key table.
struct StoredFolders final : PixAvCustResource, PixAvCustKeyTable
{
    void setName(const WChar*) override {}
    void setUser(PixAvCustResourceUser*) override {}
    void load(int) override {}
    PixAvCustKeyTable* keyTable() override { return this; }
    PixRequest* save() override { return nullptr; }
    void release() override {}
    int count() override { return static_cast<int>(values.size()); }
    // Finds the key by its position in the map's order, and gives null for a position past the
    // end.
    const WChar* key(int index) override
    {
        for (const auto& [k, v] : values)
            if (index-- == 0)
                return k.c_str();
        return nullptr;
    }
    const WChar* value(const WChar* key) override
    {
        auto it = values.find(key);
        // The text belongs to the map entry, so it is valid until that entry is changed or
        // removed.
        return it != values.end() ? it->second.c_str() : nullptr;
    }
    void setValue(const WChar* key, const WChar* value) override
    {
        // Counts removals as well as new values, so an unnecessary write of either kind would
        // raise the number.
        ++writes;
        if (value != nullptr)
            values[key] = value;
        else
            values.erase(key);
    }
    void markRead(const WChar*, bool) override {}
    bool wasRead(const WChar*) override { return false; }

    std::map<std::u16string, std::u16string> values;
    int writes = 0;
};

// An item whose object is in the world shows that object's own name; a pob that asks for it
// keeps the name in the Organizer's store under "n" and its poid, and shows the kept one while
// its object is away.
TEST_F(GearScriptTest, AnItemShowsItsWorldObjectsNameAndKeepsItWhenItsPobAsks)
{
    WorldObjects world;
    StoredFolders stored;
    organizer.resource = &stored;
    scripts.env->setVariable(DoidDiraMapEnvName, static_cast<PixDoidDiraMap*>(&world), true);
    assets.put(u"Av/radio.zs", Item("Radio", "", "Playing"));
    world.comeUp(9001, u"Sunny Villa");
    // The name is made of white space alone, which must count as no name.
    world.comeUp(9002, u"  \t ");
    world.comeUp(9003, u"Boat House");
    // Stored under "n" and the poid, so this one belongs to item 93. The one for 97 is there to
    // show that it is not read without the flag.
    stored.values[u"n93"] = u"Old Villa";
    stored.values[u"n95"] = u"Old Boat";
    stored.values[u"n97"] = u"Kept Away";
    struct Case
    {
        u64 poid, doid, flags;
        std::string name;
        const char16_t* kept;  // the store's entry afterwards, null for none
    };
    // The flag makes the item keep its object's name in the store and read it from there.
    const u64 cache = PobFlagsCacheDiraName;
    const Case cases[] = {
        {91, 9001, cache, "Sunny Villa", u"Sunny Villa"},  // the world's name, kept
        {92, 9001, 0, "Sunny Villa", nullptr},             // shown, not kept
        {93, 9002, cache, "Old Villa", u"Old Villa"},      // only spaces: the kept name
        {94, 9100, cache, "Radio", nullptr},               // nothing in the world, nothing kept
        {95, 9003, cache, "Boat House", u"Boat House"},    // a new name replaces the kept one
        {96, 0, cache, "Radio", nullptr},                  // no object of its own
        {97, 9100, 0, "Radio", u"Kept Away"},              // a pob that does not ask reads nothing
    };
    for (const Case& c : cases)
        shelf.put(c.poid, PobTypeStoryKitPob, c.doid, u"Av/radio.zs", c.flags);
    gear->connectServices();
    organizer.setReady(true);
    pump();
    for (const Case& c : cases) {
        OrganizerGearObjectView v;
        ASSERT_TRUE(gear->objectView(c.poid, &v)) << c.poid;
        EXPECT_EQ(NarrowText(v.name), c.name) << c.poid;
        std::u16string key = u"n";
        // Widens the digits one by one, so 93 gives the key "n93".
        for (char digit : std::to_string(c.poid))
            key += static_cast<char16_t>(digit);
        EXPECT_EQ(stored.values.count(key) != 0, c.kept != nullptr) << c.poid;
        if (c.kept != nullptr && stored.values.count(key) != 0)
            EXPECT_EQ(NarrowText(stored.values[key].c_str()), NarrowText(c.kept)) << c.poid;
    }
    // Written for 91, which had nothing kept, and for 95, whose name changed. 93 and 97 had
    // entries that stay as they were.
    EXPECT_EQ(stored.writes, 2) << "only new names are written";

    // The boat leaves the world; read again, the item keeps the name it was last seen with.
    world.up.erase(9003);
    // The pob is put again and reported as changed, so the name is worked out anew with the object
    // gone. It comes from the store, where the first load had put it.
    shelf.put(95, PobTypeStoryKitPob, 9003, u"Av/radio.zs", cache);
    shelf.notify(PobMessageTypeChange, 95);
    pump();
    OrganizerGearObjectView v;
    ASSERT_TRUE(gear->objectView(95, &v));
    EXPECT_EQ(NarrowText(v.name), "Boat House");
    // Both locals are taken out of reach before they are destroyed, since the translator goes on
    // until TearDown.
    scripts.env->setVariable(DoidDiraMapEnvName, nullptr, true);
    organizer.resource = nullptr;
}

// The generator is shared by the tests in this program. Other tests expect that no address can be
// made, so whoever configures pages here puts an empty configuration back afterwards.
void ConfigurePages(const char16_t* text)
{
    PoXmlDocument* doc = NewXmlDocument(__FILE__, __LINE__);
    PoPrintableTbufChain chain(__FILE__, __LINE__);
    chain.appendString(text);
    ASSERT_TRUE(doc->readFromTbufChain(chain.getTbufChain()));
    DefaultUrlGenerator()->configure(doc->rootElement());
    doc->release();
}

// Browser windows: plain, and reused by an id.
struct Windows final : PixOutZamtaWindowSpawner
{
    // The double writes down window and address. Windows that are reused by an id are written as
    // "name#id", so the two kinds can be told apart.
    void spawnWindow(const WChar* url, const WChar* window, bool) override
    {
        calls.push_back(NarrowText(window) + " " + NarrowText(url));
    }
    void spawnBrowser(const WChar*) override {}
    void createOrReuseOutZamtaWindow(const WChar* target, const WChar* url, bool) override
    {
        calls.push_back(NarrowText(target) + " " + NarrowText(url));
    }
    void createOrReuseOutZamtaWindowWithId(const WChar* id, const WChar* name, const WChar* url, bool) override
    {
        calls.push_back(NarrowText(name) + "#" + NarrowText(id) + " " + NarrowText(url));
    }
    std::vector<std::string> calls;
};

// Each state asked of it, after the state it was in when asked.
struct ClientStates final : PixOutZamtaTransitionManager
{
    u32 outZamtaClientState() override
    {
        // Counted because the page code is expected to look at the current state once for each
        // page it opens.
        ++reads;
        return state;
    }
    void requestSetOutZamtaClientState(u32 s) override { asked.push_back(s); }
    bool clientIdle() override { return false; }
    u32 state = 2;
    int reads = 0;
    std::vector<u32> asked;
};

// Notes which kind of page was asked for and for which id, where the test needs the id.
struct AboutPages final : PixClientAboutProductAssistant
{
    void displayInfoAboutPoid(u64 poid) override { shown.push_back("poid " + std::to_string(poid)); }
    void displayInfoAboutDoid(u64 doid) override { shown.push_back("doid " + std::to_string(doid)); }
    void displayInfoAboutEditable(PixEditableObject*) override { shown.push_back("editable"); }
    void displayInfoAboutItem(PixClientAboutItem*) override { shown.push_back("item"); }
    void displayHelpForProduct(u64) override { shown.push_back("product"); }
    void displayHelpTopic(u64) override { shown.push_back("topic"); }
    std::vector<std::string> shown;
};

// Buy, Configure, Teleport to and About: the page or action each opens, the dialog sound and the
// client state for the pages of their own.
TEST_F(GearMenuTest, BuyConfigureTeleportAndAboutOpenTheirPagesOrPlaces)
{
    // The placeholders take the id as an unsigned 64-bit number. The same help mapping serves the
    // topics for Zamtabucks and for looksets.
    ConfigurePages(u"<UrlConfig><UrlMappings>"
                   u"<BuyZamtabucksUrl>Base/bank</BuyZamtabucksUrl>"
                   u"<PortaZoneDetailsUrl>Base/zone?z=%llu</PortaZoneDetailsUrl>"
                   u"<HelpForTopic>Base/help?t=%llu</HelpForTopic>"
                   u"</UrlMappings><UrlVars><Base>http://www.example.test</Base></UrlVars></UrlConfig>");
    Windows windows;
    ClientStates states;
    UiSoundManager sounds;
    RecordingFavoritePlaces places;
    AboutPages about;
    // Teleport to and Configure show as Repossess would, which needs a repossession manager.
    RecordingRepoMan repo;
    PixEnvironment* e = scripts.env;
    // Set before the items are loaded, together with the other services the commands look for.
    SetRepoMan(e, &repo);
    e->setVariable(OutZamtaWindowSpawnerEnvName, static_cast<PixOutZamtaWindowSpawner*>(&windows), true);
    e->setVariable(OutZamtaTransitionManagerEnvName, static_cast<PixOutZamtaTransitionManager*>(&states), true);
    e->setVariable(PlacesManagerEnvName, static_cast<PixPlacesManager*>(&places), true);
    SetSoundManager3(e, &sounds);
    SetClientAboutProductAssistant(e, &about);
    assets.put(u"Av/radio.zs", kRadio);
    // Both zones carry the flags, so the difference between them below comes from the owner alone.
    const u64 zoneFlags = PobFlagsCanTeleportTo | PobFlagsCanBeConfigured;
    shelf.put(81, PobTypeStoryKitPob, 6006, u"Av/radio.zs", zoneFlags);
    shelf.put(83, PobTypeStoryKitPob, 6008, u"Av/radio.zs", zoneFlags);  // someone else's
    shelf.put(84, PobTypeAvLookset);
    shelf.pobs.at(81)->setOwner(kPilot);
    shelf.pobs.at(83)->setOwner(kPilot + 1);
    loadAndAggregator();
    auto* user = dynamic_cast<PixGuiMenuUser*>(gear->folderTranslator());
    auto* items = dynamic_cast<PixOrganizerInventoryAggregator*>(gear->folderTranslator());

    // The Zamtabucks entry's Buy: the bank's page with the dialog sound, the state kept first.
    u32 widget = 0;
    PixGuiMenu* bucks = menu->addSubmenu(u"", widget);
    gear->zamtabucksMenuFiller()->fillZamtabucksMenu(bucks, menu, widget);
    user->activateChoice(bucks, EntryNamed(bucks, Word(u"CommonWord: Buy")));
    EXPECT_EQ(windows.calls, (std::vector<std::string>{"Zamta_Banker http://www.example.test/bank"}));
    EXPECT_EQ(sounds.sounds.generic, (std::vector<std::string>{"0 1.000000 0.000000"}));
    // The state in force is read once, before the new one is asked for.
    EXPECT_EQ(states.reads, 1);
    EXPECT_EQ(states.asked, std::vector<u32>{1});
    // About Zamtabucks: help topic 70, no sound.
    user->activateChoice(bucks, EntryNamed(bucks, Word(u"CommonWord: About")));
    EXPECT_EQ(windows.calls.back(), "Zamta_Help http://www.example.test/help?t=70");
    // Still the one sound from the page before, as help opens silently.
    EXPECT_EQ(sounds.sounds.generic.size(), 1u);

    // The pilot's zone: Configure opens its page in the window kept for that zone; Teleport to
    // goes there.
    windows.calls.clear();
    const u32 entry = gear->folderTranslator()->addMenuEntry(81, menu, 0);
    PixGuiMenu* zone = menu->submenu(entry);
    ASSERT_NE(zone, nullptr);
    user->activateChoice(zone, EntryNamed(zone, "Configure"));
    // The zone is named by its object's doid, both in the address and in the id of the window, so
    // the same zone gets the same window again.
    EXPECT_EQ(windows.calls, (std::vector<std::string>{"Zamta_Zone#6006 http://www.example.test/zone?z=6006"}));
    EXPECT_EQ(sounds.sounds.generic.size(), 2u);
    EXPECT_EQ(states.reads, 2);
    EXPECT_EQ(states.asked.back(), 1u);
    user->activateChoice(zone, EntryNamed(zone, "Teleport to"));
    // Teleporting goes to the places manager and opens no page.
    EXPECT_EQ(places.log, (Lines{"gotoDoid 6006"}));

    // Someone else's zone offers neither; asked by id, nothing happens.
    const u32 other = gear->folderTranslator()->addMenuEntry(83, menu, 0);
    // A missing entry is found as 0. The owner of this zone is kPilot + 1.
    EXPECT_EQ(EntryNamed(menu->submenu(other), "Configure"), 0u);
    EXPECT_EQ(EntryNamed(menu->submenu(other), "Teleport to"), 0u);

    // About: an item's page from the about-product assistant; a lookset's is help topic 86.
    windows.calls.clear();
    // The first goes to the assistant by poid, the second has a fixed help topic, and the third
    // does nothing, so one line is expected in each of the two records.
    items->handleAbout(81);
    items->handleAbout(84);
    items->handleAbout(99);  // no such item
    EXPECT_EQ(about.shown, (std::vector<std::string>{"poid 81"}));
    EXPECT_EQ(windows.calls, (std::vector<std::string>{"Zamta_Help http://www.example.test/help?t=86"}));

    // The doubles are locals and the environment holds plain pointers to them, so they are taken
    // out before they are destroyed.
    e->setVariable(OutZamtaWindowSpawnerEnvName, nullptr, true);
    e->setVariable(OutZamtaTransitionManagerEnvName, nullptr, true);
    e->setVariable(PlacesManagerEnvName, nullptr, true);
    SetRepoMan(e, nullptr);
    SetSoundManager3(e, nullptr);
    SetClientAboutProductAssistant(e, nullptr);
    ConfigurePages(u"<UrlConfig><UrlMappings></UrlMappings><UrlVars></UrlVars></UrlConfig>");
}

}  // namespace

namespace {

// "My Things" answers how far the owned items are fetched for the translator (0 until they are
// loaded, then 100), and the main menu's "Fetching..." row follows it until it goes.
TEST_F(GearTranslatorTest, TheMainMenusFetchingRowFollowsTheThingsFolderAndGoesOnceLoaded)
{
    // The translator is set on the concrete folder, while the progress is asked for through the
    // public face of the same folder.
    PoxOrganizerFolder* things = OrganizerFolderFromFace(organizer.folders[OrganizerFolderTypeThings]);
    ASSERT_NE(things, nullptr);
    things->setTranslator(gear->folderTranslator());
    gear->connectServices();
    auto* progress = static_cast<PixOrganizerFolderLoadProgress*>(
        organizer.folders[OrganizerFolderTypeThings]->getInterface(StringId(OrganizerFolderLoadProgressName), 1));
    ASSERT_NE(progress, nullptr);
    EXPECT_EQ(progress->loadPercentage(), 0);
    // Other folders, and other names or later versions, answer nothing.
    EXPECT_EQ(organizer.folders[OrganizerFolderTypeFavoritePlaces]->getInterface(
                  StringId(OrganizerFolderLoadProgressName), 1),
              nullptr);
    // The version is part of the question: version 1 is answered and 2 is not.
    EXPECT_EQ(organizer.folders[OrganizerFolderTypeThings]->getInterface(StringId(OrganizerFolderLoadProgressName), 2),
              nullptr);
    // Returns an empty text when every step went well and otherwise the step that failed and what
    // was shown. The menu rig is a local of this function, so it is gone before the folder loses
    // its translator.
    const auto scenario = [&]() -> std::string {
        OrganizerMainMenuRig menu(env);
        if (menu.text(110) != "Fetching...")
            return "before opening: " + menu.text(110);
        menu.open(108);
        // Opening the menu makes the row read the percentage; before that it shows its plain text.
        if (menu.text(110) != "Fetching... 0")
            return "opened: " + menu.text(110);
        menu.step();
        if (menu.text(110) != "Fetching... 0")
            return "a step later: " + menu.text(110);
        organizer.setReady(true);
        if (progress->loadPercentage() != 100)
            return "ready at " + std::to_string(progress->loadPercentage());
        // The row is checked after a further step, which is when the menu looks at the progress
        // again.
        menu.step();
        if (menu.widget(110) != 0u)
            return "the row stays once loaded";
        return "";
    };
    EXPECT_EQ(scenario(), "");
    // The folder must not keep a pointer to the translator, which is deleted in TearDown.
    things->setTranslator(nullptr);
}

// A deed's script may make it a document or a vending machine. A document is named by its
// properties; whether it may be returned or auctioned follows its links and its once-only rule,
// and one that cannot be returned is discarded, its return page asking for copies.
TEST_F(GearMenuTest, ADeedsScriptMakesItADocumentOrAVendingMachine)
{
    ConfigurePages(u"<UrlConfig><UrlMappings><ReturnIt>Base/return?p=%llu&amp;n=%s</ReturnIt></UrlMappings>"
                   u"<UrlVars><Base>http://www.example.test</Base></UrlVars></UrlConfig>");
    Windows windows;
    scripts.env->setVariable(OutZamtaWindowSpawnerEnvName, static_cast<PixOutZamtaWindowSpawner*>(&windows), true);
    FakeOidpropManager oidprops;
    SetOidpropManager(scripts.env, &oidprops);
    // Builds the script for a deed with three links in total. The first argument decides what the
    // deed is taken for and the second whether it follows the rule of being editable once.
    auto document = [](const char* kind, int once) {
        return "return { nameFunc = function(self) return 'Paper' end,\n"
               "  deprecatedDeedTypeFunc = function(self) return '" + std::string(kind) + "' end,\n"
               "  hasLinksFunc = function(self) return 1 end,\n"
               "  totalLinksFunc = function(self) return 3 end,\n"
               "  editableOnceFunc = function(self) return " + std::to_string(once) + " end,\n"
               "  buildMenuFunc = function(self) return {} end }\n";
    };
    assets.put(u"Av/doc.zs", document("zamtadoc", 0));
    assets.put(u"Av/once.zs", document("zamtadoc", 1));
    assets.put(u"Av/vend.zs", document("vendingmachine", 0));
    assets.put(u"Av/odd.zs", document("scroll", 0));
    // Deeds: keyed by the deeded object's doid; a document's properties are those of its poid.
    struct Deed { u64 poid, doid; const WChar* script; const WChar* linksRemain; };
    const Deed deeds[] = {{101, 7101, u"Av/doc.zs", u"3"}, {102, 7102, u"Av/doc.zs", u"2"},
                          {103, 7103, u"Av/once.zs", u"3"}, {104, 7104, u"Av/vend.zs", nullptr},
                          {105, 7105, u"Av/odd.zs", nullptr}};
    for (const Deed& d : deeds) {
        shelf.put(d.poid, PobTypeDeed, d.doid, d.script);
        shelf.pobs.at(d.poid)->setOwner(kPilot);
        // Given to each of the five deeds, so where Discard appears below it is because of the
        // document's rules and not for want of a return price.
        shelf.pobs.at(d.poid)->setReturnPriceGridsId(9);
        if (d.linksRemain != nullptr) {
            // Properties are filed under the poid 101 to 103, while the items themselves are
            // looked up by doid 7101 to 7105.
            oidprops.subtree(d.poid, u"/p_ZamtaDoc").change(u"LinksRemain", d.linksRemain);
            oidprops.subtree(d.poid, u"/p_ZamtaDoc").change(u"Name", u"Diary");
        }
    }
    TestLogCapture capture(u"Organizer");
    loadAndAggregator();
    auto kind = [this](u64 id) {
        OrganizerGearObjectView v;
        EXPECT_TRUE(gear->objectView(id, &v));
        return v.type;
    };
    EXPECT_EQ(kind(7101), OrganizerGearObjectTypeZamtaDoc);
    EXPECT_EQ(kind(7102), OrganizerGearObjectTypeZamtaDoc);
    EXPECT_EQ(kind(7103), OrganizerGearObjectTypeZamtaDoc);
    EXPECT_EQ(kind(7104), OrganizerGearObjectTypeVendingMachine);
    // The word in the script is unknown. It is logged with the script's name and the poid, and the
    // item stays an ordinary pob.
    EXPECT_EQ(kind(7105), OrganizerGearObjectTypePob) << "an unknown word leaves the deed as it is";
    EXPECT_TRUE(capture.has(u"OrganizerGearTranslator::onGetAndExecuteScriptComplete - the zamtascript: Av/odd.zs read "
                            u"in for Poid: 105 has an invalid return type for the 'deprecatedDeedTypeFunc'.  This "
                            u"zamtascript file needs to be fixed!\n"));
    EXPECT_EQ(FolderIds(organizer.folders[OrganizerFolderTypeThings]),
              (std::vector<u64>{7101, 7102, 7103, 7104, 7105}));
    OrganizerGearObjectView diary;
    ASSERT_TRUE(gear->objectView(7101, &diary));
    // The script calls it "Paper", so the name must have come from the properties.
    EXPECT_EQ(NarrowText(diary.name), "Diary") << "the document's own name";

    auto commands = [this](u64 id) {
        // Starts with an empty menu, so the item gets a new entry and the list holds that item's
        // commands alone.
        menu->removeAllWidgets();
        const u32 entry = gear->folderTranslator()->addMenuEntry(id, menu, 0);
        return entry != 0 ? Entries(menu->submenu(entry)) : std::vector<std::string>{"no entry"};
    };
    const std::string give = Word(u"CommonWord: Give"), trade = Word(u"CommonWord: Trade"),
                      lend = Word(u"CommonWord: Lend"), auction = Word(u"CommonWord: Auction"),
                      returns = Word(u"CommonWord: Return"), discard = Word(u"CommonWord: Discard");
    // All links remain: returnable and auctionable.
    EXPECT_EQ(commands(7101), (std::vector<std::string>{auction, returns, give, trade, lend}));
    // A link is out: neither.
    EXPECT_EQ(commands(7102), (std::vector<std::string>{discard, give, trade, lend}));
    // Edited once: still auctionable, but no longer returnable.
    EXPECT_EQ(commands(7103), (std::vector<std::string>{auction, discard, give, trade, lend}));
    // A vending machine has the commands of a pob.
    EXPECT_EQ(commands(7104), (std::vector<std::string>{auction, returns, give, trade, lend}));

    // The Things tab's Return button reads the same for the selected document.
    RecordingHost host;
    PixOrganizerWindowTab* tab = gear->folderGroup(true);
    tab->attachView(&host);
    tab->activate();
    // The same three documents as above, now through the button of the tab, which must come to the
    // same decision as the menu.
    for (const auto& [id, label] : {std::pair<u64, std::string>{7101, returns}, {7102, discard}, {7103, discard}}) {
        IteratorList one;
        one.items.push_back(organizer.folders[OrganizerFolderTypeThings]->findItem(id, false));
        tab->controller()->selectionChanged(&one);
        EXPECT_TRUE(host.bottom[0].enabled()) << id;
        EXPECT_EQ(host.bottom[0].text(), label) << id;
    }
    tab->deactivate();
    tab->attachView(nullptr);

    // The return page of a document asks for copies when it cannot be returned.
    auto* items = dynamic_cast<PixOrganizerInventoryAggregator*>(gear->folderTranslator());
    items->handleReturn(7101);
    items->handleReturn(7103);
    // The page is asked for by poid and the document's name. For 7103, which cannot be returned,
    // the address gets "copies=1" added.
    EXPECT_EQ(windows.calls, (std::vector<std::string>{"Zamta_Return_It_Grid http://www.example.test/return?p=101&n=Diary",
                                                       "Zamta_Return_It_Grid http://www.example.test/return?p=103&n=Diary&copies=1"}));

    gear->setRunMode(RunModeFrozen);
    gear->deleteMe();
    gear = nullptr;
    SetOidpropManager(scripts.env, nullptr);
    scripts.env->setVariable(OutZamtaWindowSpawnerEnvName, nullptr, true);
    ConfigurePages(u"<UrlConfig><UrlMappings></UrlMappings><UrlVars></UrlVars></UrlConfig>");
}


// The pilot's avatar and the items' objects in the world, each found by its own interface name.
struct AvatarAndObjects final : PixDoidDiraMap
{
    struct Pilot final : PiWobAvatar
    {
        u64 doid() override { return kPilot; }
    };
    // Watches are not supported here and get null. What the translator finds, it finds by asking
    // directly.
    PixRequest* interfaceOf(u64, const StringId&, PixDoidDiraMapRequester*) override { return nullptr; }
    PixRequest* interfaceOf(u64, const StringId&, int, PixDoidDiraMapRequester*) override { return nullptr; }
    bool addListener(PixDoidDiraMapListener*) override { return true; }
    void removeListener(PixDoidDiraMapListener*) override {}
    void* interfaceOfDoid(u64 doid, const StringId& name, int) override
    {
        // An object is handed out only under the interface it was asked for by name: the avatar
        // for the pilot's id while pilotUp is set, other objects as a plain dira. A request for
        // anything else gets null.
        if (name == InterfaceStringIdFromTypeInfo(typeid(PiWobAvatar)))
            return doid == kPilot && pilotUp ? static_cast<PiWobAvatar*>(&pilot) : nullptr;
        if (name == InterfaceStringIdFromTypeInfo(typeid(PiDira)) && up.count(doid) != 0)
            return static_cast<PiDira*>(&up[doid]);
        return nullptr;
    }
    Pilot pilot;
    bool pilotUp = true;
    std::map<u64, NamedDira> up;
};

// The item scripts run on the translator's engine, and every call gets the object's self table
// with the keys its kind has: links name their document as poid, documents tell whether they were
// edited, vending machines their doid.
TEST_F(GearMenuTest, ItemScriptsRunOnTheTranslatorsEngineWithTheSelfTableOfTheirKind)
{
    void* priorQueue = scripts.env->variable(EventQueueEnvName);
    scripts.env->setVariable(EventQueueEnvName, vq.queue(), true);
    FakeOidpropManager oidprops;
    SetOidpropManager(scripts.env, &oidprops);
    AvatarAndObjects world;
    scripts.env->setVariable(DoidDiraMapEnvName, static_cast<PixDoidDiraMap*>(&world), true);
    RecordingAvManClientFactory<RecordingClient> clients;
    SetAvManClientFactory(scripts.env, &clients);
    // Goes through a fixed list of keys, so the order does not depend on how the table is stored.
    // Numbers are written with their value and other things by name only. The two tables are kept
    // if they exist, because this part runs again for each script and would otherwise empty them.
    const std::string describe =
        "keys = { 'avatar', 'env', 'poid', 'details', 'link', 'inGear', 'editedAtLeastOnce', 'uniqueId', 'doid',\n"
        "         'piPob', 'aggregator', 'avManClientFactory' }\n"
        "function describe(self)\n"
        "  local text = ''\n"
        "  for i = 1, getn(keys) do\n"
        "    local v = self[keys[i]]\n"
        "    if type(v) == 'number' then text = text .. keys[i] .. '=' .. v .. ' '\n"
        "    elseif v then text = text .. keys[i] .. ' ' end\n"
        "  end\n"
        "  return text\n"
        "end\n"
        "named = named or {}\n"
        "built = built or {}\n";
    // A link gives its document's number as poid, so its own number is found under link. Filing
    // the text under link first and poid second keeps the entries apart.
    auto script = [&](const char* kind) {
        return describe + "return { nameFunc = function(self) named[self.link or self.poid] = describe(self) return 'Thing' end,\n"
                          "  iconFunc = function(self) return 'thing.png' end,\n"
                          "  deprecatedDeedTypeFunc = function(self) return '" + kind + "' end,\n"
                          "  buildMenuFunc = function(self) built[self.link or self.poid] = describe(self) return {} end }\n";
    };
    assets.put(u"Av/thing.zs", describe + "return { nameFunc = function(self) named[self.poid] = describe(self) return 'Thing' end,\n"
                                          "  iconFunc = function(self) return 'thing.png' end,\n"
                                          "  buildMenuFunc = function(self) built[self.link or self.poid] = describe(self) return {} end }\n");
    assets.put(u"Av/doc.zs", script("zamtadoc"));
    assets.put(u"Av/vend.zs", script("vendingmachine"));
    shelf.put(81, PobTypeStoryKitPob, 5005, u"Av/thing.zs");
    shelf.put(82, PobTypeLinkPob, 4242, u"Av/thing.zs");
    // Documents: edited and up, not edited and up, and one whose object is not up; a vending machine.
    struct Deed
    {
        u64 poid, doid;
        const WChar* script;
        const WChar* edited;
        bool up;
    };
    for (const Deed& d : {Deed{101, 7101, u"Av/doc.zs", u"1", true}, Deed{102, 7102, u"Av/doc.zs", u"0", true},
                          Deed{103, 7103, u"Av/doc.zs", u"0", false}, Deed{104, 7104, u"Av/vend.zs", nullptr, false}}) {
        shelf.put(d.poid, PobTypeDeed, d.doid, d.script);
        if (d.edited != nullptr)
            oidprops.subtree(d.poid, u"/p_ZamtaDoc").change(u"Edited", d.edited);
        // Naming the key creates an object in the map, and that is enough for it to count as up.
        if (d.up)
            world.up[d.doid];
    }
    loadAndAggregator();
    PixScriptEngine* engine = MyFidScriptEngineIfExists(scripts.env);
    ASSERT_NE(engine, nullptr);
    const ScriptValue label = engine->getGlobal("ScriptEngineLabel");
    ASSERT_TRUE(label.isString());
    // The label is set on the engine the translator uses, so finding it shows that the item
    // scripts ran there and not on some other engine.
    EXPECT_EQ(NarrowText(static_cast<const WChar*>(label)), "OrganizerGearMenuMan1 pob ScriptEngine");
    EXPECT_TRUE(engine->getGlobal("env").isUserData());

    // Set after the load and before the menus are built. The unique id in the tables below is this
    // time without its fraction, 4321.
    vq.clock.setTime(4321.75);
    for (u64 id : {81, 82, 7101, 7102, 7103, 7104}) {
        // Making the entry calls the script's function for the menu, which writes the text into
        // "built". The text in "named" comes from the earlier reading.
        menu->removeAllWidgets();
        EXPECT_NE(gear->folderTranslator()->addMenuEntry(id, menu, 0), 0u) << id;
    }
    const auto seen = [&](const char* table, u64 key) {
        // A "?" means that the script did not write anything for this key.
        const ScriptValue v = engine->getTableValue(engine->getGlobal(table), ScriptValue(key));
        return v.isString() ? NarrowText(static_cast<const WChar*>(v)) : "?";
    };
    const std::string common = "avatar env ";
    const std::string last = "piPob aggregator avManClientFactory ";
    struct Case
    {
        u64 key;
        std::string keys;
    };
    // The link shows its document as poid 4242 and itself as link 82. Document 102 is up and
    // unedited and so lacks the key for edited; 103 is just as unedited, but its object is not up
    // and the key is there.
    for (const Case& c :
         {Case{81, common + "poid=81 details=5005 " + last},
          Case{82, common + "poid=4242 link=82 inGear=1 editedAtLeastOnce=1 uniqueId=4321 " + last},
          Case{101, common + "poid=101 details=7101 editedAtLeastOnce=1 uniqueId=4321 " + last},
          Case{102, common + "poid=102 details=7102 uniqueId=4321 " + last},
          Case{103, common + "poid=103 details=7103 editedAtLeastOnce=1 uniqueId=4321 " + last},
          Case{104, common + "poid=104 details=7104 doid=7104 " + last}})
        EXPECT_EQ(seen("built", c.key), c.keys) << c.key;
    // The read that names the item passes the same table.
    EXPECT_EQ(seen("named", 81), common + "poid=81 details=5005 " + last);

    // Without an avatar up or a client factory those keys are absent.
    scripts.env->setVariable(DoidDiraMapEnvName, nullptr, true);
    // The entry is made again so that the script writes a new text. Only the map was taken away
    // and the client factory is still set, so "avatar" is the one key that disappears.
    menu->removeAllWidgets();
    gear->folderTranslator()->addMenuEntry(81, menu, 0);
    EXPECT_EQ(seen("built", 81), "env poid=81 details=5005 " + last);

    // The properties and the client factory are locals here, so the translator is deleted before
    // they go.
    gear->setRunMode(RunModeFrozen);
    gear->deleteMe();
    gear = nullptr;
    SetAvManClientFactory(scripts.env, nullptr);
    SetOidpropManager(scripts.env, nullptr);
    scripts.env->setVariable(EventQueueEnvName, priorQueue, true);
}


// A document that hands out links offers Give a copy with the links that remain while its object
// is up and it was edited; one that is up and was never edited can be returned whatever its links.
TEST_F(GearMenuTest, ADocumentOffersGiveACopyWhileItsObjectIsUpAndWasEdited)
{
    FakeOidpropManager oidprops;
    SetOidpropManager(scripts.env, &oidprops);
    AvatarAndObjects world;
    scripts.env->setVariable(DoidDiraMapEnvName, static_cast<PixDoidDiraMap*>(&world), true);
    // The argument decides whether the document hands out links at all; the total is three in both
    // scripts.
    auto document = [](int links) {
        return "return { nameFunc = function(self) return 'Map' end,\n"
               "  deprecatedDeedTypeFunc = function(self) return 'zamtadoc' end,\n"
               "  hasLinksFunc = function(self) return " + std::to_string(links) + " end,\n"
               "  totalLinksFunc = function(self) return 3 end,\n"
               "  buildMenuFunc = function(self) return {} end }\n";
    };
    assets.put(u"Av/links.zs", document(1));
    assets.put(u"Av/nolinks.zs", document(0));
    struct Doc
    {
        u64 poid, doid;
        const WChar* script;
        const WChar* edited;
        const WChar* linksRemain;
        bool up;
    };
    // The columns that matter are edited, links remaining and up. Documents 201 and 204 differ in
    // nothing but whether the object is up.
    const Doc docs[] = {{201, 7201, u"Av/links.zs", u"1", u"2", true}, {202, 7202, u"Av/links.zs", u"1", u"0", true},
                        {203, 7203, u"Av/links.zs", u"0", u"1", true}, {204, 7204, u"Av/links.zs", u"1", u"2", false},
                        {205, 7205, u"Av/nolinks.zs", u"1", u"2", true}};
    for (const Doc& d : docs) {
        shelf.put(d.poid, PobTypeDeed, d.doid, d.script);
        // All five have a return price, so Return or Discard is decided by the document's rules.
        shelf.pobs.at(d.poid)->setReturnPriceGridsId(9);
        oidprops.subtree(d.poid, u"/p_ZamtaDoc").change(u"Edited", d.edited);
        oidprops.subtree(d.poid, u"/p_ZamtaDoc").change(u"LinksRemain", d.linksRemain);
        if (d.up)
            world.up[d.doid];
    }
    loadAndAggregator();
    auto submenuOf = [this](u64 id) {
        menu->removeAllWidgets();
        const u32 entry = gear->folderTranslator()->addMenuEntry(id, menu, 0);
        return entry != 0 ? menu->submenu(entry) : nullptr;
    };
    const std::string copy = Word(u"CommonWord: Give A Copy"), returns = Word(u"CommonWord: Return"),
                      discard = Word(u"CommonWord: Discard"), give = Word(u"CommonWord: Give"),
                      trade = Word(u"CommonWord: Trade"), lend = Word(u"CommonWord: Lend"),
                      auction = Word(u"CommonWord: Auction");
    struct Case
    {
        u64 id;
        std::vector<std::string> entries;
    };
    // The number in brackets is the count of links that remain, and with none left the entry stays
    // but is greyed. 7204 is edited like 7201, but its object is not up, so no copy is offered.
    // 7205 hands out no links, so its remaining count does not matter.
    for (const Case& c : {
             Case{7201, {copy + " (2)", discard, give, trade, lend}},
             Case{7202, {copy + " (0) (grey)", discard, give, trade, lend}},
             // Up and never edited: returnable and auctionable although a link is out.
             Case{7203, {auction, returns, give, trade, lend}},
             Case{7204, {discard, give, trade, lend}},
             Case{7205, {auction, returns, give, trade, lend}},
         }) {
        PixGuiMenu* submenu = submenuOf(c.id);
        ASSERT_NE(submenu, nullptr) << c.id;
        EXPECT_EQ(Entries(submenu), c.entries) << c.id;
    }

    // Choosing it starts a lend of the document, which asks for an avatar.
    PixGuiMenu* submenu = submenuOf(7201);
    TestLogCapture capture(u"Organizer");
    // The text of the entry includes the number, so it has to be searched for with it.
    dynamic_cast<PixGuiMenuUser*>(gear->folderTranslator())->activateChoice(submenu, EntryNamed(submenu, copy + " (2)"));
    // A lend gets as far as looking for the picker, which this fixture does not have, and the line
    // names the document.
    EXPECT_EQ(capture.count(u"no avatar picker for Map"), 1);

    gear->setRunMode(RunModeFrozen);
    gear->deleteMe();
    gear = nullptr;
    scripts.env->setVariable(DoidDiraMapEnvName, nullptr, true);
    SetOidpropManager(scripts.env, nullptr);
}


// While the pilot's avatar is up, every 31st step looks for the items' world objects: an item
// whose object came up shows its name, in the list and in its menu entry, and its script's name
// again once the object has gone.
TEST_F(GearMenuTest, ItemsFollowTheirWorldObjectsComingAndGoingEvery31Steps)
{
    // Starts without any objects, so both items are named by their script at first.
    AvatarAndObjects world;
    scripts.env->setVariable(DoidDiraMapEnvName, static_cast<PixDoidDiraMap*>(&world), true);
    assets.put(u"Av/radio.zs", kRadio);
    shelf.put(91, PobTypeStoryKitPob, 9001, u"Av/radio.zs");
    shelf.put(92, PobTypeStoryKitPob, 9002, u"Av/radio.zs");
    loadAndAggregator();
    const u32 entry = gear->folderTranslator()->addMenuEntry(91, menu, 0);
    ASSERT_NE(entry, 0u);
    auto name = [this](u64 id) {
        OrganizerGearObjectView v;
        EXPECT_TRUE(gear->objectView(id, &v));
        return NarrowText(v.name);
    };
    // Steps until the item's name is the one given, at most 40.
    auto stepsUntil = [&](u64 id, const std::string& wanted) {
        // Looks before the first step, so an item that already has the name needs 0 steps.
        // Reaching 40 means that the name did not appear.
        int steps = 0;
        while (name(id) != wanted && steps < 40) {
            gear->step();
            ++steps;
        }
        return steps;
    };
    EXPECT_EQ(name(91), "Radio");
    world.up[9001].text = u"Sunny Villa";
    // At most 31, because the steps since the last look are not known at this point.
    EXPECT_LE(stepsUntil(91, "Sunny Villa"), 31);
    EXPECT_EQ(name(91), "Sunny Villa");
    // The entry in the menu changed as well, without the menu being opened again.
    EXPECT_EQ(NarrowText(menu->widgetText(entry)), "Sunny Villa");
    EXPECT_EQ(name(92), "Radio") << "its object is not up";

    world.up.erase(9001);
    // Exactly 31 this time: the look that brought the name was the last step taken, so the count
    // starts from there.
    EXPECT_EQ(stepsUntil(91, "Radio"), 31);
    EXPECT_EQ(NarrowText(menu->widgetText(entry)), "Radio");

    // Without the pilot's avatar nothing is looked for.
    world.pilotUp = false;
    world.up[9002].text = u"Boat House";
    // The object is up, but the loop runs to its limit. 40 steps are more than one full round, so
    // a look would have been due.
    EXPECT_EQ(stepsUntil(92, "Boat House"), 40);
    world.pilotUp = true;
    // Once the avatar is back the object is found within one round, so the looking was just
    // suspended.
    EXPECT_LE(stepsUntil(92, "Boat House"), 31);

    gear->setRunMode(RunModeFrozen);
    gear->deleteMe();
    gear = nullptr;
    scripts.env->setVariable(DoidDiraMapEnvName, nullptr, true);
}


// A script's OrganizerGearObjectType names the object's kind, which decides where it is filed; an
// unknown word leaves it untyped, filed by its pob type, with three log lines.
TEST_F(GearMenuTest, TheScriptsObjectTypeDecidesTheKindAndAnUnknownOneLeavesItUntyped)
{
    // The scripts differ only in the type they name. They also give a category of tops, which lets
    // the test see whether the folder follows the type or the category.
    auto typed = [](const std::string& word) {
        return "return { nameFunc = function(self) return 'Hat' end,\n"
               "  iconFunc = function(self) return 'hat.png' end,\n"
               "  accoutrementType = 'tops',\n" +
               (word.empty() ? std::string() : "  OrganizerGearObjectType = function(self) return '" + word + "' end,\n") +
               "  buildMenuFunc = function(self) return {} end }\n";
    };
    assets.put(u"Av/doc.zs", typed("OrganizerGearObjectTypeZamtaDoc"));
    assets.put(u"Av/dira.zs", typed("OrganizerGearObjectTypeStandardDira"));
    assets.put(u"Av/bogus.zs", typed("Bogus"));
    assets.put(u"Av/pob.zs", typed("OrganizerGearObjectTypePob"));
    assets.put(u"Av/plain.zs", typed(""));
    struct Case
    {
        u64 poid, pobType;
        const WChar* script;
        int type, folder;
    };
    // Item 72 is an accoutrement with the category tops, yet it goes to the things because its
    // script calls it a dira. Item 73 has an invalid word, and there the pob type and the category
    // decide.
    const Case cases[] = {
        {71, PobTypeStoryKitPob, u"Av/doc.zs", OrganizerGearObjectTypeZamtaDoc, OrganizerFolderTypeThings},
        {72, PobTypeAvAccoutrement, u"Av/dira.zs", OrganizerGearObjectTypeStandardDira, OrganizerFolderTypeThings},
        {73, PobTypeAvAccoutrement, u"Av/bogus.zs", OrganizerGearObjectTypeNone, OrganizerFolderTypeTops},
        {74, PobTypeAvAccoutrement, u"Av/pob.zs", OrganizerGearObjectTypePob, OrganizerFolderTypeTops},
        {75, PobTypeStoryKitPob, u"Av/plain.zs", OrganizerGearObjectTypePob, OrganizerFolderTypeThings},
    };
    for (const Case& c : cases)
        shelf.put(c.poid, c.pobType, 0, c.script);
    TestLogCapture capture(u"Organizer");
    loadAndAggregator();
    for (const Case& c : cases) {
        OrganizerGearObjectView v;
        ASSERT_TRUE(gear->objectView(c.poid, &v)) << c.poid;
        EXPECT_EQ(v.type, c.type) << c.poid;
        EXPECT_EQ(v.folder, c.folder) << c.poid;
    }
    std::vector<u64> tops = FolderIds(organizer.folders[OrganizerFolderTypeTops]);
    std::sort(tops.begin(), tops.end());
    EXPECT_EQ(tops, (std::vector<u64>{73, 74})) << "each filed once";
    // Once, for the bogus script; the script without a type is not an error.
    EXPECT_EQ(capture.count(u"OrganizerGearTranslator::attemptReadScript - error with zamtascript for\n"), 1);
    EXPECT_TRUE(capture.has(u"   Pob: 73, Zevuruvazod Url: Av/bogus.zs.\n"));
    EXPECT_TRUE(capture.has(u"   The OrganizerGearObjectType is 'Bogus' which is invalid\n"));

    // A link its script calls a pob loses the keys of a link from its self table.
    assets.put(u"Av/unlinked.zs", "return { OrganizerGearObjectType = function(self) return 'OrganizerGearObjectTypePob' end,\n"
                                  "  nameFunc = function(self) kept = (self.inGear or '-') .. ' ' .. (self.link or '-') ..\n"
                                  "    ' ' .. (self.editedAtLeastOnce or '-') .. ' ' .. self.poid return 'Note' end,\n"
                                  "  iconFunc = function(self) return 'note.png' end }\n");
    shelf.put(76, PobTypeLinkPob, 4646, u"Av/unlinked.zs");
    shelf.notify(PobMessageTypeAdd, 76);
    pump();
    OrganizerGearObjectView v;
    ASSERT_TRUE(gear->objectView(76, &v));
    EXPECT_EQ(v.type, OrganizerGearObjectTypePob);
    const ScriptValue kept = MyFidScriptEngineIfExists(scripts.env)->getGlobal("kept");
    ASSERT_TRUE(kept.isString());
    EXPECT_EQ(NarrowText(static_cast<const WChar*>(kept)), "- - - 76");
}

// Script items with enabledBehavior 2 are greyed while the item is worn or its unwearableFunc
// says it cannot be worn now; 3 while it is not worn.
TEST_F(GearMenuTest, BehaviorTwoGreysAnItemThatIsWornOrCannotBeWorn)
{
    assets.put(u"Av/coat.zs", "return { nameFunc = function(self) return 'Coat' end,\n"
                              "  iconFunc = function(self) return 'coat.png' end,\n"
                              "  accoutrementType = 'tops',\n"
                              "  wearingFunc = function(self) return self.poid == 61 end,\n"
                              "  unwearableFunc = function(self) return self.poid == 62 end,\n"
                              "  buildMenuFunc = function(self) return { {name='Wear', enabledBehavior=2},\n"
                              "                                          {name='Take off', enabledBehavior=3} } end }\n");
    for (u64 poid : {61, 62, 63})
        shelf.put(poid, PobTypeAvAccoutrement, 0, u"Av/coat.zs");
    loadAndAggregator();
    auto items = [this](u64 id) {
        menu->removeAllWidgets();
        const u32 entry = gear->folderTranslator()->addMenuEntry(id, menu, 0);
        std::vector<std::string> entries = entry != 0 ? Entries(menu->submenu(entry)) : std::vector<std::string>{};
        // Keeps the script's two items and drops the fixed commands behind them.
        entries.resize(std::min<size_t>(entries.size(), 2));
        return entries;
    };
    EXPECT_EQ(items(61), (std::vector<std::string>{"Wear (grey)", "Take off"})) << "worn";
    // Greyed for two reasons: Wear because the item cannot be worn, Take off because it is not
    // being worn. For 63 only the second applies.
    EXPECT_EQ(items(62), (std::vector<std::string>{"Wear (grey)", "Take off (grey)"})) << "cannot be worn now";
    EXPECT_EQ(items(63), (std::vector<std::string>{"Wear", "Take off (grey)"}));
}

}  // namespace
