// The inventory widget manager over the organizer's real storage, a briefcase of pobs, scripts run
// by the real script engine from memory, and the loopback world's services.
#include "InventoryTestSupport.h"

#include "AvManFakes.h"
#include "Env/EnvAccessors.h"
#include "ImInventory/FakeInventoryPilot.h"
#include "ImInventory/InventoryDelegate.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "Inet/InetAddr.h"
#include "Organizer/OrganizerStorage.h"
#include "PobMessage/PobMessageFunctions.h"
#include "Script/PixScriptEngine.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Copies the first column into a standard string, so that it can be compared with u"" literals and
// printed by the test library.
std::u16string Text(QTreeWidgetItem* item)
{
    const QString t = item->text(0);
    return std::u16string(reinterpret_cast<const char16_t*>(t.utf16()), static_cast<size_t>(t.size()));
}

// A script table for an item of the category word.
std::string ItemScript(const std::string& name, const std::string& category, const std::string& icon = "shirt")
{
    // The arguments are pasted between single quotes without escaping, so they must hold no quote
    // or backslash. The accoutrementType word decides the tree: in these tests "hair" lands in
    // type 4, "tops" in type 6 and "outfit" in type 10.
    return "return {\n"
           "  iconFunc = function(self) return '" + icon + "' end,\n"
           "  nameFunc = function(self) return '" + name + "' end,\n"
           "  statusFunc = function(self) return 'In stock' end,\n"
           "  wearingFunc = function(self) return nil end,\n"
           "  buildMenuFunc = function(self) return { {name='Put on'}, {name='Take off'}, {name='Dance'} } end,\n"
           "  accoutrementType = '" + category + "',\n"
           "}\n";
}

// Stores a folder tree under the code: entries in the organizer's stored form.
void StoreTree(FakeKeyTable& table, const std::u16string& code,
               const std::vector<std::tuple<u64, u64, u64, std::u16string>>& entries)
{
    // (node id, next, child or item, name: empty for an item)
    for (const auto& [node, next, child, name] : entries)
        table.values[OrganizerEntryKey(code.c_str(), node)] = OrganizerEntryValue(next, child, 0.0, name.c_str());
}

// Leaves the world unconnected on purpose. Tests fill the store and the briefcase first and then
// call connect, or set the session, store and builder one by one to watch the steps.
class ManagerTest : public ::testing::Test
{
protected:
    ManagerWorld w;
};

TEST(InventoryFolderTypes, NamesAndCodes)
{
    struct Case
    {
        int type;
        const WChar* first;
        const WChar* second;
        const WChar* code;
    };
    const Case cases[] = {
        {0, u"My Things", u"My Things", u"g"},
        {1, u"My Buddies", u"My Buddies", u"b"},
        {2, u"My Ignores", u"My Ignores", u"i"},
        {3, u"My Favorite Places", u"My Favorite Places", u"p"},
        {4, u"Hair Styles", u"Hair Styles", u"s04"},
        {5, u"Cosmetics", u"Grooming", u"s05"},
        {6, u"Tops", u"Tops", u"s06"},
        {7, u"Bottoms", u"Bottoms", u"s07"},
        {8, u"Footwear", u"Footwear", u"s08"},
        {9, u"Accessories", u"Extras", u"s09"},
        {10, u"Outfit Favorites", u"Outfit Favorites", u"s10"},
        {11, u"Looksets", u"Looksets", u"s11"},
        {12, u"Watched People", u"Watched People", u"w"},
        {13, u"???", u"???", u"s13"},
        {42, u"???", u"???", u"s42"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(std::u16string(ImInventoryFolderName(c.type, true)), c.first) << c.type;
        EXPECT_EQ(std::u16string(ImInventoryFolderName(c.type, false)), c.second) << c.type;
        EXPECT_EQ(ImInventoryFolderCode(c.type), c.code) << c.type;
    }
}

TEST_F(ManagerTest, TreesOnlyForTheirTypes)
{
    w.connect();
    // These types have a folder name but no tree here, or are no folder type at all, so the answer
    // is null.
    for (int type : {1, 2, 3, 12, 13, -1})
        EXPECT_EQ(w.face()->createInventoryTree(type), nullptr) << type;
    InventoryTree* gear = w.face()->createInventoryTree(0);
    ASSERT_NE(gear, nullptr);
    // Asking again returns the existing tree, so callers may ask without checking first.
    EXPECT_EQ(w.face()->createInventoryTree(0), gear);
    EXPECT_EQ(w.face()->inventoryTree(0), gear);
    EXPECT_EQ(w.face()->inventoryTree(4), nullptr);
    EXPECT_EQ(w.face()->folderTypeOfTree(gear), 0);
    EXPECT_EQ(w.face()->folderTypeOfTree(nullptr), 13);
    // A tree the manager did not make gets 13, the same answer as null, so 13 works as "no folder
    // type".
    QTreeWidget foreign;
    EXPECT_EQ(w.face()->folderTypeOfTree(&foreign), 13);
    EXPECT_EQ(gear->columnCount(), 2);
    EXPECT_EQ(gear->iconSize(), QSize(36, 36));
    EXPECT_TRUE(gear->isHeaderHidden());
    EXPECT_EQ(gear->headerItem()->text(0), QStringLiteral("Item"));
    // The trees do not own the delegate: its parent is the manager, so it must not be deleted
    // along with a tree.
    EXPECT_EQ(gear->itemDelegate(), w.manager->delegate());
    EXPECT_EQ(w.manager->delegate()->parent(), w.manager);
}

TEST_F(ManagerTest, CastsToItsFaces)
{
    // Starting from a plain QObject pointer makes both casts depend on the interfaces declared to
    // Qt, not on the C++ base classes the compiler can see.
    QObject* object = w.manager;
    EXPECT_EQ(qobject_cast<PiImInventoryWidgetManager*>(object), w.face());
    EXPECT_EQ(qobject_cast<PoImInventoryWidgetManager*>(object), w.config);
}

TEST_F(ManagerTest, ReadyOnceStoreBuilderAndResourceAreSet)
{
    // Created before the calls whose log lines it counts.
    LogLines log;
    w.config->setZamtaImSession(&w.session);  // no resource yet
    EXPECT_NE(w.manager->avCustResourceDelayEventId(), ImInventoryNoEvent);
    EXPECT_EQ(log.count(u"ImInventoryWidgetManager::setZamtaImSession avCustResourceDelayEventId_ "), 1);
    w.config->setFolderTreeStore(w.storage->storageFace());
    w.config->setFolderTreeBuilder(w.builder->builderFace());
    EXPECT_EQ(w.user.ready, 0);

    // The two steps bracket the delay: nothing happens at 0.29, and the event has fired by 0.31.
    // With the resource still missing, the try is scheduled again.
    w.vq.advance(0.29);
    EXPECT_EQ(w.user.ready, 0);
    w.vq.advance(0.02);  // still none: tried again
    EXPECT_EQ(log.count(u"ImInventoryWidgetManager::onEvent id "), 1);
    EXPECT_NE(w.manager->avCustResourceDelayEventId(), ImInventoryNoEvent);
    EXPECT_EQ(w.user.ready, 0);

    // Setting the resource tells nobody; the manager finds it when the next retry fires.
    w.session.resource = &w.resource;
    w.vq.advance(0.31);
    EXPECT_EQ(w.user.ready, 1);
    // The fired id is "none" again, like the other retries' ids (not 0, a possible live id).
    EXPECT_EQ(w.manager->avCustResourceDelayEventId(), ImInventoryNoEvent);
    // Several delays' worth of time shows that the retry has stopped and the users are not told
    // twice.
    w.vq.advance(1.0);
    EXPECT_EQ(w.user.ready, 1);
}

TEST_F(ManagerTest, GearLoadRetriesUntilTheBriefcaseIsReadyThenDropsEntriesWithoutPobs)
{
    LogLines log;
    // The root's first child is node 1, the drawer "Hats", followed by node 4 with item 8001.
    // Inside the drawer are node 2 with 7001 and node 3 with 9999, which has no pob. So the top
    // level has two rows.
    StoreTree(w.resource.table, u"g",
              {{0, 0, 1, u"My Things"}, {1, 4, 2, u"Hats"}, {2, 3, 7001, u""}, {3, 0, 9999, u""}, {4, 0, 8001, u""}});
    // The store can be read but the briefcase cannot, so the saved rows appear at once with a
    // "Loading..." text.
    w.briefcase.ready = false;
    w.briefcase.add(7001, 8, u"", 0x200);
    w.briefcase.add(8001, 9);
    w.briefcase.add(8002, 13);
    w.briefcase.add(8003, 2, u"", 0, 55);  // a deed: listed by its object id
    w.resource.table.values[u"n7001"] = u"Red &amp; Blue";
    w.connect();
    InventoryTree* gear = w.face()->createInventoryTree(0);
    EXPECT_TRUE(gear->loaded());
    // Pending are the stored items 7001, 9999 and 8001. Drawers do not count, and 8002 and 8003
    // are not known until the briefcase is read.
    EXPECT_EQ(w.manager->pendingGearCount(), 3u);
    EXPECT_EQ(log.count(u"ImInventoryWidgetManager::loadGearFromBriefcase briefcaseGearDelayEventId_ "), 1);
    ASSERT_EQ(gear->topLevelItemCount(), 2);
    EXPECT_EQ(gear->topLevelItem(0)->text(0), QStringLiteral("Hats"));
    EXPECT_EQ(Text(ItemOf(gear, 7001)), u"Loading...");

    w.vq.advance(0.3);
    // The first line comes from creating the tree, the second from the retry that still found the
    // briefcase unready.
    EXPECT_EQ(log.count(u"ImInventoryWidgetManager::loadGearFromBriefcase briefcaseGearDelayEventId_ "), 2);
    w.briefcase.ready = true;
    w.vq.advance(0.3);
    EXPECT_EQ(w.manager->briefcaseGearDelayEventId(), ImInventoryNoEvent);
    EXPECT_EQ(w.manager->pendingGearCount(), 0u);
    // Only now can the entry be dropped: while the briefcase was not ready, a missing pob could
    // not be told from one not loaded yet.
    EXPECT_EQ(ItemOf(gear, 9999), nullptr) << "a saved entry without a pob leaves";
    ASSERT_NE(ItemOf(gear, 7001), nullptr);
    EXPECT_EQ(ItemOf(gear, 7001)->parent(), gear->topLevelItem(0)) << "stays in its drawer";
    EXPECT_EQ(Text(ItemOf(gear, 7001)), u"Red & Blue");
    EXPECT_EQ(Text(ItemOf(gear, 8001)), u"Kit Add-On");
    EXPECT_EQ(Text(ItemOf(gear, 8002)), u"Unknown Paper Object");
    // The deed is found under 55, its object id, and not under its pob id 8003.
    EXPECT_EQ(Text(ItemOf(gear, 55)), u"Unknown Paper Object");
    EXPECT_EQ(ItemOf(gear, 8003), nullptr);
    QTreeWidgetItem* item = ItemOf(gear, 8001);
    EXPECT_FALSE(item->data(0, InventoryRoleWorn).toBool());
    EXPECT_TRUE(item->data(0, InventoryRoleUnwearable).toBool());
    EXPECT_EQ(item->data(0, InventoryRoleFolderType).toInt(), 0);
    EXPECT_EQ(item->data(0, InventoryRoleLoaded).toInt(), 1);
    EXPECT_TRUE(w.manager->sinkRegistered());
    EXPECT_EQ(w.briefcase.source.sinks.size(), 1u);
    EXPECT_GT(w.session.saves, 0);

    // The new items are stored and the removed entry's is gone.
    int stored = 0;
    // The key's first letter is the folder code, so this counts the gear entries and skips others,
    // such as the stored name under "n7001".
    for (const auto& [key, value] : w.resource.table.values)
        stored += key.compare(0, 1, u"g") == 0 ? 1 : 0;
    EXPECT_EQ(stored, 1 + 1 + 4) << "root, drawer and four items";
    // Node 3 held the item 9999.
    EXPECT_EQ(w.resource.table.values.count(OrganizerEntryKey(u"g", 3)), 0u);
}

TEST_F(ManagerTest, GearNameWithoutTheFlagOrWithAnEmptyStoredNameFallsBack)
{
    // Each pob lacks one of the two things a stored name needs, the 0x200 flag or a text that is
    // not empty. Both then get the name that goes with their pob type.
    w.briefcase.add(7001, 8, u"", 0);      // flag clear: the stored name is not used
    w.briefcase.add(7002, 8, u"", 0x200);  // flag set, empty stored name
    w.resource.table.values[u"n7001"] = u"Stored";
    w.resource.table.values[u"n7002"] = u"";
    w.connect();
    InventoryTree* gear = w.face()->createInventoryTree(0);
    EXPECT_EQ(Text(ItemOf(gear, 7001)), u"Unknown Paper Object");
    EXPECT_EQ(Text(ItemOf(gear, 7002)), u"Unknown Paper Object");
}

class WardrobeTest : public ManagerTest
{
protected:
    // Fills the assets, briefcase and store, creates the trees of types 4 to 11 and runs the load.
    // Gender 0 means the avatar's gender is never set, which leaves the wardrobe waiting.
    void loadWardrobe(int gender)
    {
        w.assets.put(u"Av/shirt.zs", ItemScript("Blue &lt;b&gt;Shirt&lt;/b&gt;", "tops", "ChangeMe/Icons/Shirt.bmp"));
        w.assets.put(u"Av/hair.zs", ItemScript("Curls", "hair"));
        // The table is never closed, so this script fails to run; it stands for an item with a
        // broken script.
        w.assets.put(u"Av/broken.zs", "return {\n");
        // Pob 6001 is added without a script path, so its name "Party" can come only from one of
        // these two scripts.
        w.assets.put(u"Av/ft0/zs2.zs", ItemScript("Party", "outfit"));
        w.assets.put(u"Av/mt0/zs1.zs", ItemScript("Party", "outfit"));
        w.briefcase.add(5001, 5, u"Av/shirt.zs");
        w.briefcase.add(5002, 5, u"Av/hair.zs");
        w.briefcase.add(5003, 5, u"Av/broken.zs");
        w.briefcase.add(6001, 1002);
        w.briefcase.add(6002, 1001, u"Look one");
        // 9998 is stored but has no pob, so it must disappear once the wardrobe has loaded.
        StoreTree(w.resource.table, u"s06", {{0, 0, 1, u"Tops"}, {1, 0, 9998, u""}});
        w.connect();
        // Creating a tree loads its stored entries, so the store has to be filled before this
        // loop.
        for (int type = 4; type <= 11; ++type)
            w.face()->createInventoryTree(type);
        if (gender != 0)
            w.face()->setAvatarGender(gender);
        // Lets a waiting retry fire; the pump then lets the script requests it started come back
        // with results.
        w.vq.advance(0.3);
        w.pump();
    }
};

TEST_F(WardrobeTest, WaitsForTheGenderThenFillsTheTreesFromScriptResults)
{
    LogLines log;
    loadWardrobe(0);
    EXPECT_TRUE(w.manager->wardrobeLoaded());
    // The briefcase is ready here, so the missing gender alone causes the repeated tries.
    EXPECT_GE(log.count(u"ImInventoryWidgetManager::loadWardrobeFromBriefcase briefcaseGearDelayEventId_ "), 2);
    EXPECT_EQ(w.face()->inventoryTree(6)->topLevelItemCount(), 1) << "only the stored entry, still loading";
    // The one pending item is 9998. The briefcase items are not counted before the gender is
    // known.
    EXPECT_EQ(w.manager->pendingWardrobeCount(), 1u);

    w.face()->setAvatarGender(1);
    w.vq.advance(0.3);
    w.pump();
    EXPECT_EQ(w.manager->wardrobeDelayEventId(), ImInventoryNoEvent);
    EXPECT_EQ(w.manager->pendingWardrobeCount(), 0u);
    InventoryTree* tops = w.face()->inventoryTree(6);
    EXPECT_EQ(ItemOf(tops, 9998), nullptr);
    QTreeWidgetItem* shirt = ItemOf(tops, 5001);
    ASSERT_NE(shirt, nullptr);
    // Entities unescaped once; the text is shown as it is, markup and all.
    EXPECT_EQ(Text(shirt), u"Blue <b>Shirt</b>");
    // The status is the text returned by the script's statusFunc.
    EXPECT_EQ(shirt->data(0, InventoryRoleStatus).toString(), QStringLiteral("In stock"));
    EXPECT_EQ(shirt->data(0, InventoryRoleFolderType).toInt(), 6);
    EXPECT_EQ(shirt->data(0, InventoryRoleLoaded).toInt(), 1);
    EXPECT_EQ(tops->indexOfTopLevelItem(shirt), 0) << "new items go to the top";
    ASSERT_NE(ItemOf(w.face()->inventoryTree(4), 5002), nullptr);
    EXPECT_EQ(Text(ItemOf(w.face()->inventoryTree(4), 5002)), u"Curls");
    // One line for the broken script. Its request is dropped like the successful ones, so nothing
    // stays behind in the count.
    EXPECT_EQ(log.count(u"Error executing script "), 1);
    EXPECT_EQ(w.manager->scriptRequestCount(), 0u);
    for (int type = 4; type <= 11; ++type)
        EXPECT_EQ(ItemOf(w.face()->inventoryTree(type), 5003), nullptr) << "a failed script gives no item";
    QTreeWidgetItem* outfit = ItemOf(w.face()->inventoryTree(10), 6001);
    ASSERT_NE(outfit, nullptr);
    EXPECT_EQ(Text(outfit), u"Party");
    EXPECT_EQ(outfit->data(0, InventoryRoleStatus).toString(), QString()) << "favourites show no status";
    QTreeWidgetItem* look = ItemOf(w.face()->inventoryTree(11), 6002);
    ASSERT_NE(look, nullptr);
    EXPECT_EQ(Text(look), u"Look one");
    // The script's value is kept after the row is filled; putting on and taking off depend on it.
    EXPECT_TRUE(w.manager->hasScriptValue(5001));
}

TEST_F(WardrobeTest, MaleOutfitScriptAndIconPath)
{
    loadWardrobe(2);
    ASSERT_NE(ItemOf(w.face()->inventoryTree(10), 6001), nullptr);
    auto* shirt = static_cast<InventoryWidgetItem*>(ItemOf(w.face()->inventoryTree(6), 5001));
    ASSERT_NE(shirt, nullptr);
    // The script gave "ChangeMe/Icons/Shirt.bmp". The path is put in lower case, "icons" becomes
    // "iconspng", ".bmp" becomes ".png", and "/resources/" goes in front.
    EXPECT_EQ(shirt->iconPath(), u"/resources/changeme/iconspng/shirt.png");
}

TEST_F(WardrobeTest, ToggleSendsPutOnOrTakeOffToTheUsers)
{
    loadWardrobe(1);
    InventoryTree* tops = w.face()->inventoryTree(6);
    QTreeWidgetItem* shirt = ItemOf(tops, 5001);
    ASSERT_NE(shirt, nullptr);
    // The choice depends on the row's worn flag, which is still false, so the action is "putOn".
    w.manager->toggleItem(shirt, 0);
    ASSERT_EQ(w.user.actions.size(), 1u);
    EXPECT_EQ(w.user.actions[0].action, u"putOn");
    EXPECT_EQ(w.user.actions[0].poid, 5001u);

    // The flag is set by hand, because the substitute pilot wears nothing.
    shirt->setData(0, InventoryRoleWorn, true);
    w.manager->toggleItem(shirt, 0);
    EXPECT_EQ(w.user.actions.back().action, u"takeOff");

    QTreeWidgetItem* outfit = ItemOf(w.face()->inventoryTree(10), 6001);
    outfit->setData(0, InventoryRoleWorn, true);
    w.manager->toggleItem(outfit, 0);
    EXPECT_EQ(w.user.actions.back().action, u"putOn") << "a favourite is always put on again";

    w.manager->putOnItem(shirt);
    EXPECT_EQ(w.user.actions.back().action, u"putOn");
    w.manager->takeOffItem(shirt);
    EXPECT_EQ(w.user.actions.back().action, u"takeOff");

    // An item without a script value does nothing.
    const size_t before = w.user.actions.size();
    // The look's name came from the briefcase and no script was run for it, so there is no value
    // to act on.
    QTreeWidgetItem* look = ItemOf(w.face()->inventoryTree(11), 6002);
    w.manager->toggleItem(look, 0);
    w.manager->takeOffItem(look);
    EXPECT_EQ(w.user.actions.size(), before);
}

TEST_F(WardrobeTest, RemovingAWornItemTakesItOffAndReloadsThePilot)
{
    loadWardrobe(1);
    InventoryTree* tops = w.face()->inventoryTree(6);
    ItemOf(tops, 5001)->setData(0, InventoryRoleWorn, true);
    PobMessage removed;
    removed.type = PobMessageTypeRemove;
    removed.poid = 5001;
    removed.pobType = 5;
    // Delivers the message through the sink the manager registered, as the briefcase would; at()
    // throws if no sink was registered.
    w.briefcase.source.sinks.at(0)->onPobNotification(&removed, false);
    // A worn item must first be taken off through the users; the pilot's properties are then
    // requested again for 4242, the id that the outfit queries also send as avoid.
    ASSERT_EQ(w.user.actions.size(), 1u);
    EXPECT_EQ(w.user.actions[0].action, u"takeOff");
    ASSERT_EQ(w.edprops.calls.size(), 1u);
    EXPECT_EQ(w.edprops.calls[0], (std::pair<u64, s64>(4242, -1)));
    EXPECT_EQ(ItemOf(tops, 5001), nullptr);

    // An unworn one just leaves.
    PobMessage hair = removed;
    hair.poid = 5002;
    w.briefcase.source.sinks.at(0)->onPobNotification(&hair, false);
    EXPECT_EQ(ItemOf(w.face()->inventoryTree(4), 5002), nullptr);
    EXPECT_EQ(w.user.actions.size(), 1u);
    EXPECT_EQ(w.edprops.calls.size(), 1u);
}

TEST_F(WardrobeTest, AddedPobArrivesThroughTheNotification)
{
    loadWardrobe(1);
    // The pob has to be in the briefcase before the notification, since the message sets no script
    // path. The row appears only after the pump has let the script finish.
    w.briefcase.add(5010, 5, u"Av/hair.zs");
    PobMessage added;
    added.type = PobMessageTypeAdd;
    added.poid = 5010;
    added.pobType = 5;
    w.briefcase.source.sinks.at(0)->onPobNotification(&added, false);
    w.pump();
    EXPECT_NE(ItemOf(w.face()->inventoryTree(4), 5010), nullptr);
}

TEST_F(WardrobeTest, WornSetOfTheSubstitutePilotIsEmpty)
{
    loadWardrobe(1);
    std::unordered_set<u64> worn;
    w.manager->addWornPoidsToSet(&worn);
    EXPECT_TRUE(worn.empty());
}

TEST_F(ManagerTest, ScriptPathsFromDataMustStayRelative)
{
    LogLines log;
    // One path is absolute; the other starts in a relative folder and then climbs above it. Each
    // is refused with its own log line.
    w.briefcase.add(5101, 5, u"/etc/passwd");
    w.briefcase.add(5102, 5, u"Av/../../x.zs");
    w.connect();
    w.face()->setAvatarGender(1);
    for (int type = 4; type <= 10; ++type)
        w.face()->createInventoryTree(type);
    w.pump();
    EXPECT_EQ(log.count(u"ImInventoryWidgetManager: script path refused: "), 2);
    EXPECT_EQ(w.manager->scriptRequestCount(), 0u);
}

// The loopback world's "ChangeMe" and "pobman" services behind the environment's client factory.
class OutfitTest : public WardrobeTest
{
protected:
    // The base fixture is built first, so the world's queue and script environment exist here. All
    // the wiring is done before a test connects the manager.
    OutfitTest()
    {
        avMan.addresses.push_back(MakeHostAddr(ParseInetAddr(u"127.0.0.1"), 0x5000));
        avMan.setAvManSessionFactory(u"ChangeMe", &changeMe);
        avMan.setAvManSessionFactory(u"pobman", &pobman);
        factory = NewAvManClientFactory();
        factory->setEventQueue(w.vq.queue());
        factory->setAvMan(&avMan);
        factory->setDobHomeService(&home);
        factory->setNullHostAddrIsLocal(true);
        // The factory is passed on only through this environment variable, looked up by its string
        // id.
        w.scripts.env->setVariable(GetStringId(u"AvManClientFactory"), factory);
    }
    // The factory is a raw pointer and is released here, before the fake services it points to and
    // the world's queue are destroyed.
    ~OutfitTest() override { factory->deleteMe(); }

    FakeAvMan avMan;
    FakeDobHome home;
    FakeAvManService changeMe{u"ChangeMe"};
    FakeAvManService pobman{u"pobman"};
    PoxAvManClientFactory* factory = nullptr;
};

TEST_F(OutfitTest, SaveWithNothingWornSendsAnEmptyPoidList)
{
    loadWardrobe(1);
    w.face()->saveOutfit(u"Beach");
    w.pump();
    ASSERT_EQ(changeMe.calls.size(), 1u);
    EXPECT_EQ(changeMe.calls[0].command, u"BuyConfigureNewOutfit");
    PoxHttpQuery query;
    query.setQueryString(changeMe.calls[0].query.c_str());
    // The four keys must also come in this order. The poid key is sent even when nothing is worn,
    // with an empty value.
    ASSERT_EQ(query.numKeys(), 4u);
    const WChar* const keys[] = {u"avoid", u"name", u"homedoid", u"poid"};
    const WChar* const values[] = {u"4242", u"Beach", u"4242", u""};
    for (u32 i = 0; i < 4; ++i) {
        EXPECT_EQ(std::u16string(query.nthKey(i)), keys[i]);
        const WChar* v = query.value(keys[i]);
        // A missing value may come back as null, and a string cannot be built from null, so null
        // is treated as empty.
        EXPECT_EQ(std::u16string(v != nullptr ? v : u""), values[i]) << i;
    }
    EXPECT_EQ(w.manager->outfitRequestCount(), 0u) << "answered: dropped";
}

TEST_F(OutfitTest, RenameOnlyWhenTheNameChangedAndDelete)
{
    loadWardrobe(1);
    QTreeWidgetItem* outfit = ItemOf(w.face()->inventoryTree(10), 6001);
    ASSERT_NE(outfit, nullptr);
    // The row still shows the name from the script, so there is no change to send.
    w.manager->renameOutfit(outfit);
    w.pump();
    EXPECT_TRUE(changeMe.calls.empty()) << "same name: nothing sent";
    // Editing the row's text alone sends nothing. renameOutfit compares it with the name it had
    // before and sends both, as name and oldname.
    outfit->setText(0, QStringLiteral("Gala"));
    w.manager->renameOutfit(outfit);
    w.pump();
    ASSERT_EQ(changeMe.calls.size(), 1u);
    EXPECT_EQ(changeMe.calls[0].command, u"RenameOutfit");
    EXPECT_EQ(changeMe.calls[0].query, u"homedoid=4242&avoid=4242&poid=6001&name=Gala&oldname=Party");

    w.manager->deleteOutfit(outfit);
    w.pump();
    // Deleting goes to the "pobman" service, while saving and renaming go to "ChangeMe".
    ASSERT_EQ(pobman.calls.size(), 1u);
    EXPECT_EQ(pobman.calls[0].command, u"deletepob");
    EXPECT_EQ(pobman.calls[0].query, u"poid=6001");
}

TEST_F(OutfitTest, FailedRequestIsLoggedAndKept)
{
    LogLines log;
    loadWardrobe(1);
    // Makes the service answer with an error. The request then stays counted, unlike an answered
    // one, which is dropped.
    pobman.errorText = u"no such pob";
    QTreeWidgetItem* outfit = ItemOf(w.face()->inventoryTree(10), 6001);
    w.manager->deleteOutfit(outfit);
    w.pump();
    EXPECT_EQ(log.count(u"::onAvMapClientXmlUserResult: failed to deal with outfit request: "), 1);
    EXPECT_EQ(w.manager->outfitRequestCount(), 1u);
}

TEST_F(ManagerTest, SetPilotHandsTheHelperTheSubstituteWhenNone)
{
    // Passing null is allowed and selects the substitute pilot.
    w.face()->setPilot(nullptr);
    ASSERT_NE(w.manager->fakePilot(), nullptr);
    // The substitute is the helper's pilot from the start: its skeleton name is the default.
    EdpropValue v;
    // Property 0 holds the skeleton's file name, read here through the same editable object that
    // any pilot offers.
    ASSERT_TRUE(w.manager->fakePilot()->editableObject()->getEdpropValue(0, &v));
    EXPECT_EQ(std::u16string(v.filename.chars()), u"ft0");
}

TEST_F(ManagerTest, CreateFolderAddsAStoredDrawer)
{
    w.connect();
    InventoryTree* gear = w.face()->createInventoryTree(0);
    w.face()->createFolder(gear);
    ASSERT_EQ(gear->topLevelItemCount(), 1);
    QTreeWidgetItem* drawer = gear->topLevelItem(0);
    EXPECT_EQ(drawer->type(), InventoryFolderItemType);
    EXPECT_EQ(drawer->text(0), QStringLiteral("New Drawer"));
    const u64 id = drawer->data(0, InventoryRoleEntryId).toULongLong();
    // Node id 0 belongs to the root entry, so a new drawer with that id would overwrite the root.
    EXPECT_NE(id, 0u);
    const std::u16string key = OrganizerEntryKey(u"g", id);
    // The entry is in the table right after createFolder; no separate save is needed.
    ASSERT_EQ(w.resource.table.values.count(key), 1u);
    EXPECT_EQ(OrganizerParseEntry(w.resource.table.values[key].c_str()).name, std::u16string(u"New Drawer"));
    w.face()->createFolder(nullptr);  // no tree: nothing
    EXPECT_EQ(gear->topLevelItemCount(), 1);
}

TEST_F(ManagerTest, FailedFolderLoadNamesTheRootAfterItsType)
{
    // No stored root: the load fails, and the tree still counts as loaded.
    w.connect();
    // Type 5 has no stored entries, and no gender is set. The root takes the folder name for a
    // true flag, "Cosmetics" and not "Grooming"; type 9 likewise gives "Accessories" and not
    // "Extras".
    InventoryTree* cosmetics = w.face()->createInventoryTree(5);
    EXPECT_TRUE(cosmetics->loaded());
    EXPECT_EQ(cosmetics->rootFolder()->item()->text(0), QStringLiteral("Cosmetics"));
    InventoryTree* accessories = w.face()->createInventoryTree(9);
    EXPECT_EQ(accessories->rootFolder()->item()->text(0), QStringLiteral("Accessories"));
}

}  // namespace
