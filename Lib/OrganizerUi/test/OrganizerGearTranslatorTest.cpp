// The gear translator over a briefcase holding real pobs: where each kind of pob is filed, the
// names and status shown before an item script answers, the briefcase's notices, and the
// Zamtabucks balance.
#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "GuiConstants/GuiConstantsCommonWord.h"
#include "Organizer/OrganizerStorage.h"
#include "Organizer/PoxOrganizerFolder.h"
#include "OrganizerUi/OrganizerGearTranslator.h"
#include "OrganizerUiDoubles.h"
#include "OrganizerPobShelf.h"
#include "Pob/WardrobeCategory.h"
#include "TestLogCapture.h"
#include "VirtualQueue.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

constexpr u64 kPilot = 77;

class GearTranslatorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        envStore = NewHashingEnvironment();
        env = envStore->environment();
        SetClusterTimeClock(env, &vq.clock);
        storage = NewOrganizerStorage();
        storage->setClock(&vq.clock);
        for (int kind = 0; kind < OrganizerFolderTypeCount; ++kind) {
            PoxOrganizerFolder* f = NewOrganizerRootFolder();
            f->setEnvironment(env);
            f->setStorage(storage->storageFace());
            f->setRunMode(RunModeOperating);
            organizer.folders[kind] = f->folderFace();
        }
        organizer.pilot = kPilot;
        SetOrganizer(env, &organizer);
        SetPobBriefcase(env, &shelf);
        gear = NewOrganizerGearTranslator();
        gear->setEnvironment(env);
        gear->setPilotDoid(kPilot);
        gear->setRunMode(RunModeOperating);
    }
    void TearDown() override
    {
        gear->setRunMode(RunModeFrozen);
        gear->deleteMe();
        SetOrganizer(env, nullptr);
        SetPobBriefcase(env, nullptr);
        for (auto& [kind, folder] : organizer.folders)
            folder->release();
        storage->deleteMe();
        envStore->deleteMe();
    }
    // "id@kind" for every filed item, in kind order.
    std::string filed()
    {
        std::string out;
        for (auto& [kind, folder] : organizer.folders) {
            const std::string items = Tree(folder);
            if (!items.empty())
                out += (out.empty() ? "" : " ") + std::to_string(kind) + ":" + items;
        }
        return out;
    }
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
    shelf.put(11, PobTypeZamtabucks, 1234);
    TestLogCapture capture(u"Organizer");
    gear->connectServices();
    organizer.setReady(true);

    // Deeds are keyed by the deeded object; accoutrements go by the category their script names,
    // unknown here.
    EXPECT_EQ(filed(), "0:7 6 5 9001 10:4 2 11:3");
    const int accoutrementFolder = WardrobeCategoryForWord(nullptr);
    EXPECT_EQ(accoutrementFolder, 10);
    struct Case
    {
        u64 id;
        int type;
        int folder;
        std::string name;
    };
    for (const Case& c : {Case{9001, OrganizerGearObjectTypePob, 0, "Unknown Paper Object"},
                          Case{2, OrganizerGearObjectTypePob, accoutrementFolder, "Unknown Paper Object"},
                          Case{3, OrganizerGearObjectTypePob, 11, "Party look"},
                          Case{4, OrganizerGearObjectTypePob, 10, "Beach"},
                          Case{5, OrganizerGearObjectTypePob, 0, "Kit Add-On"},
                          Case{10, OrganizerGearObjectTypePob, -1, "Unknown Paper Object"}}) {
        const OrganizerGearObjectView v = view(c.id);
        EXPECT_EQ(v.type, c.type) << c.id;
        EXPECT_EQ(v.folder, c.folder) << c.id;
        EXPECT_EQ(NarrowText(v.name), c.name) << c.id;
        EXPECT_EQ(NarrowText(v.status), "Loading...") << c.id;
    }
    OrganizerGearObjectView none;
    EXPECT_FALSE(gear->objectView(8, &none));
    EXPECT_EQ(gear->objectCount(), 8u);
    EXPECT_EQ(gear->balance(), 1234u);
    EXPECT_EQ(NarrowText(gear->balanceText()), "1234");
}

TEST_F(GearTranslatorTest, NoticesAddChangeRemoveAndThrowOut)
{
    gear->connectServices();
    organizer.setReady(true);
    EXPECT_EQ(filed(), "");

    shelf.put(20, PobTypeStoryKitPob);
    shelf.notify(PobMessageTypeAdd, 20);
    shelf.put(21, PobTypeAvLookset, 0, u"Evening");
    shelf.notify(PobMessageTypeAdd, 21);
    EXPECT_EQ(filed(), "0:20 11:21");

    // A change that hides the pob takes it out of its folder; it stays tracked.
    shelf.put(20, PobTypeStoryKitPob, 0, nullptr, PobFlagsNotVisibleInOrganizer);
    shelf.notify(PobMessageTypeChange, 20);
    EXPECT_EQ(filed(), "11:21");
    EXPECT_EQ(view(20).folder, -1);
    // A renamed lookset shows its new name.
    shelf.put(21, PobTypeAvLookset, 0, u"Late evening");
    shelf.notify(PobMessageTypeChangeResources, 21);
    EXPECT_EQ(NarrowText(view(21).name), "Late evening");

    shelf.take(21);
    shelf.notify(PobMessageTypeRemove, 21);
    EXPECT_EQ(filed(), "");
    EXPECT_EQ(gear->objectCount(), 1u);

    TestLogCapture capture(u"Organizer");
    shelf.notify(PobMessageTypeInvalidateCache, 0);
    EXPECT_EQ(gear->objectCount(), 0u);
    EXPECT_TRUE(capture.has(u"OrganizerGearTranslator::handlePobsGone - throwing out all pobs.  Items that are yours "
                            u"may now say \"Not yours\"\n"));
    // The next step loads them again once the briefcase is ready.
    shelf.ready = false;
    gear->step();
    EXPECT_EQ(gear->objectCount(), 0u);
    shelf.ready = true;
    gear->step();
    EXPECT_EQ(gear->objectCount(), 1u);
}

TEST_F(GearTranslatorTest, ADeedReplacesTheEntryKeptUnderItsPoid)
{
    gear->connectServices();
    organizer.setReady(true);
    shelf.put(30, PobTypeStoryKitPob);
    shelf.notify(PobMessageTypeAdd, 30);
    EXPECT_EQ(filed(), "0:30");
    shelf.put(30, PobTypeDeed, 5005);
    shelf.notify(PobMessageTypeAdd, 30);
    EXPECT_EQ(filed(), "0:5005");
    OrganizerGearObjectView gone;
    EXPECT_FALSE(gear->objectView(30, &gone));
}

TEST_F(GearTranslatorTest, NothingHappensUntilTheOrganizerAcceptsThePilot)
{
    shelf.put(40, PobTypeStoryKitPob);
    gear->connectServices();
    shelf.notify(PobMessageTypeAdd, 40);
    EXPECT_EQ(gear->objectCount(), 0u);
    organizer.setReady(true);
    EXPECT_EQ(filed(), "0:40");
    organizer.setReady(false);
    EXPECT_EQ(gear->objectCount(), 0u);
}

TEST_F(GearTranslatorTest, TheBalanceIsFollowedAndPublished)
{
    gear->connectServices();
    // The fetching word, cut to the 31 characters the text keeps.
    GuiConstantsCommonWord fetching(u"CommonWord: Fetching Amount...");
    EXPECT_EQ(NarrowText(gear->balanceText()), NarrowText(fetching.text()).substr(0, 31));
    shelf.balanceKnown = true;
    shelf.stored = 50;
    organizer.setReady(true);
    EXPECT_EQ(gear->balance(), 50u);
    shelf.notify(PobMessageTypeZamtabucksBalance, 0, 75);
    EXPECT_EQ(gear->balance(), 75u);
    EXPECT_EQ(NarrowText(gear->balanceText()), "75");
    EXPECT_EQ(GetPilotZamtabucksBalance(env), 75u);
    EXPECT_EQ(shelf.stored, 75u);
}

TEST_F(GearTranslatorTest, TheTabsShowTheirRootsAndLabelItemsByName)
{
    shelf.put(50, PobTypeAvOutfit, 0, u"Sunday best");
    gear->connectServices();
    organizer.setReady(true);
    RecordingHost host;
    PixOrganizerWindowTab* wardrobe = gear->folderGroup(false);
    wardrobe->attachView(&host);
    wardrobe->activate();
    EXPECT_EQ(host.view.roots.size(), 8u);
    PixOrganizerFolderIterator* at = organizer.folders[OrganizerFolderTypeOutfitFavorites]->findItem(50, false);
    ASSERT_NE(at, nullptr);
    WChar text[OrganizerEntryLabelSize] = {};
    int icon = 0, selected = 0;
    EXPECT_FALSE(wardrobe->controller()->entryLabel(at, true, text, &icon, &selected));
    EXPECT_EQ(NarrowText(text), "Sunday best");
    at->release();

    PixOrganizerWindowTab* things = gear->folderGroup(true);
    RecordingHost thingsHost;
    things->attachView(&thingsHost);
    things->activate();
    ASSERT_EQ(thingsHost.view.roots.size(), 1u);
    EXPECT_EQ(thingsHost.view.roots[0], organizer.folders[OrganizerFolderTypeThings]);
}

// The program stops the briefcase before the Organizer and its translators.
TEST_F(GearTranslatorTest, ABriefcaseThatLeftTheEnvironmentIsNotTouchedAtStop)
{
    auto* early = new PobShelf;
    SetPobBriefcase(env, early);
    gear->connectServices();
    organizer.setReady(true);
    SetPobBriefcase(env, nullptr);
    delete early;
    gear->setRunMode(RunModeFrozen);
    EXPECT_EQ(gear->objectCount(), 0u);
}

}  // namespace
