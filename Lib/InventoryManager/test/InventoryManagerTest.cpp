// The inventory manager over an in-memory "/p_inventory" subtree, a fake "inventory" service on the
// local host, a recording system-message sender and carriable objects of the test.
#include "InventoryManager/InventoryManager.h"

#include "AvManClient/PoxAvManClientFactory.h"
#include "AvManFakes.h"
#include "DataDriven/DataDrivenSprintf.h"
#include "FakeOidpropNode.h"
#include "Inet/InetAddr.h"
#include "SysMesgMessage/SysMesgMessageFunctions.h"
#include "TestLogCapture.h"
#include "TextSysMesgSender.h"
#include "VirtualQueue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr u64 kPilot = 900;

// Keeps data-driven messages in three parallel vectors: the same index in names, texts and targets
// belongs to one message. Plain text messages are dropped.
struct RecordingSender final : TextSysMesgSender
{
    void sendSysMesg(u64, int, const WChar*) override {}
    void sendSysMesgWithDelay(u64, int, const WChar*, double) override {}
    // The formatter is a heap object that sendDataDrivenSysMesg() frees below once the text has
    // been taken.
    DataDrivenFormatter* messageBodyFormatter(_dataDrivenSysMesgHandle* handle) override
    {
        return new DataDrivenFormatter(DataDrivenSprintfHandleFromPortableHandle(handle->bodyHandle));
    }
    void sendDataDrivenSysMesg(_dataDrivenSysMesgHandle* handle, DataDrivenFormatter* f, u64 target, u64, int) override
    {
        names.push_back(handle->shortName.chars());
        targets.push_back(target);
        texts.push_back(f != nullptr ? f->format().chars() : u"<none>");
        if (f != nullptr) f->deleteMe();
    }
    std::vector<std::u16string> names, texts;
    std::vector<u64> targets;
};

// Numbers its interactions by position in names, whereas the inventory text carries its own keys.
// The prefix in ran, "nth" or "named", shows which of the two calls arrived.
struct FakeInteractable final : PixPossessionInteractable
{
    u32 numInteractions(PixPossessionAvatar*) override { return static_cast<u32>(names.size()); }
    std::u16string interactionName(u32 set, u32 key, PixPossessionAvatar*, bool* found) override
    {
        *found = set == 1 && key < names.size();
        return *found ? names[key] : u"";
    }
    void executeNthInteraction(u32 key, PixPossessionAvatar* actor) override
    {
        // at() throws for a key past the end, so a wrong index fails the test instead of going
        // unseen.
        ran.push_back(u"nth " + names.at(key));
        lastActor = actor;
    }
    bool executeNamedInteraction(const StringId& name, PixPossessionAvatar* actor) override
    {
        ran.push_back(u"named " + std::u16string(name.chars()));
        lastActor = actor;
        return true;
    }
    std::vector<std::u16string> names{u"Open", u"Ride"};
    std::vector<std::u16string> ran;
    PixPossessionAvatar* lastActor = nullptr;
};

// Its values differ from those written by entry(), for example "World buggy" against "Buggy". An
// assertion can thus tell whether a possession answered from the object or from the subtree.
struct FakeCarriable final : PixPossessionCarriable
{
    explicit FakeCarriable(u64 d) : id(d) {}
    u64 doid() override { return id; }
    std::u16string name() override { return u"World buggy"; }
    std::u16string statusText() override { return u"parked"; }
    u64 ownerDoid() override { return 4242; }
    u64 presenceValue() override { return 7; }
    PixPossessionInteractable* interactable() override { return &interactions; }
    u64 id;
    FakeInteractable interactions;
};

// Keeps the listener so that a test can play the world by calling it. With no carriables to list,
// objects reach the manager only through those calls.
struct FakeAvatar final : PixPossessionAvatar
{
    void setCarriableListener(PixPossessionCarriableListener* l) override { listener = l; }
    u32 numCarriables() override { return 0; }
    PixPossessionCarriable* carriableAt(u32) override { return nullptr; }
    PixPossessionCarriableListener* listener = nullptr;
};

// Puts additions and removals into one list, so their order relative to each other can be checked
// too.
struct RecordingListener final : PixPossessionListener
{
    void onPossessionAdded(PixPossession* p) override { heard.push_back("+" + std::to_string(p->doid())); }
    void onPossessionRemoved(PixPossession* p) override { heard.push_back("-" + std::to_string(p->doid())); }
    std::vector<std::string> heard;
};

class InventoryManagerTest : public ::testing::Test
{
protected:
    // Wires the services into the factory and the manager before the run mode is raised. The pilot
    // stays unset, so a test can fill the subtree first and then call setPilotDoid().
    InventoryManagerTest()
    {
        avMan.addresses.push_back(MakeHostAddr(ParseInetAddr(u"127.0.0.1"), 0x5000));
        avMan.setAvManSessionFactory(u"inventory", &inventory);
        factory = NewAvManClientFactory();
        factory->setEventQueue(vq.queue());
        factory->setAvMan(&avMan);
        factory->setDobHomeService(&home);
        factory->setNullHostAddrIsLocal(true);
        manager = NewInventoryManager();
        manager->setEventQueue(vq.queue());
        manager->setAvManClientFactory(factory);
        manager->setOidpropManager(&oidprops);
        manager->setSysMesgSender(&sender);
        manager->addPossessionListener(&listener);
        manager->setRunMode(RunModeOperating);
        manager->setPilotAvatar(&avatar);
    }
    ~InventoryManagerTest() override
    {
        // The manager was given the factory, so it goes first. The pump runs what is still queued
        // before the factory goes too. The fakes are members and outlive both.
        manager->deleteMe();
        pump();
        factory->deleteMe();
    }
    FakeOidpropSubtree& inventoryTree() { return oidprops.subtree(kPilot, u"/p_inventory"); }
    void entry(const std::u16string& doid, const WChar* name, const WChar* interactions)
    {
        FakeOidpropNode* node = inventoryTree().root.make(doid);
        node->add(u"name", name);
        node->add(u"statusText", u"stored");
        node->add(u"iconAssetName", u"icons/buggy.png");
        node->add(u"productId", u"12");
        // Not a whole decimal number, so it gives no owner and the possession falls back to the
        // pilot.
        node->add(u"ownerDoid", u"12x");
        node->add(u"wobInteractions", interactions);
    }
    // Several rounds without moving the clock, so that events queued by other events run as well.
    void pump()
    {
        for (int i = 0; i < 8; ++i) vq.advance(0);
    }
    // nextPossession() takes no argument: the position is kept in the manager, so two walks cannot
    // be interleaved.
    std::vector<u64> walk()
    {
        std::vector<u64> out;
        for (PixPossession* p = manager->firstPossession(); p != nullptr; p = manager->nextPossession())
            out.push_back(p->doid());
        return out;
    }

    VirtualQueue vq;
    FakeAvMan avMan;
    FakeDobHome home;
    FakeAvManService inventory{u"inventory"};
    PoxAvManClientFactory* factory = nullptr;
    FakeOidpropManager oidprops;
    RecordingSender sender;
    FakeAvatar avatar;
    RecordingListener listener;
    PoxInventoryManager* manager = nullptr;
};

// The whole text must be digits and fit in 64 bits: 18446744073709551615 is read, one more is
// refused, and so are a sign, a space or a trailing letter.
TEST(ParseDecimalU64, WholeTextOnly)
{
    const struct
    {
        const WChar* text;
        bool ok;
        u64 value;
    } cases[] = {
        {u"0", true, 0},           {u"12", true, 12},   {u"18446744073709551615", true, ~u64(0)},
        {u"18446744073709551616", false, 0}, {u"", false, 0}, {nullptr, false, 0},
        {u"12x", false, 0},        {u"-1", false, 0},   {u" 1", false, 0},
    };
    for (const auto& c : cases) {
        u64 value = 99;
        EXPECT_EQ(ParseDecimalU64(c.text, &value), c.ok);
        // What a refused text leaves in value is not pinned down, so it is compared only on
        // success.
        if (c.ok) {
            EXPECT_EQ(value, c.value);
        }
    }
}

// Reads entries from the subtree and then changes it live. It covers good, repeated and malformed
// interaction texts, a node name that is no doid, and the events sent for each change.
TEST_F(InventoryManagerTest, PossessionsComeFromTheInventorySubtree)
{
    entry(u"501", u"Buggy", u"1:Open,2:Ride");
    entry(u"502", u"Kite", u"1:Fly,1:Again");
    entry(u"503", u"Lamp", u"x:Light");
    inventoryTree().root.make(u"notadoid")->add(u"name", u"Odd");
    // Must exist before the pilot is set: the entries are read inside setPilotDoid(), with no pump
    // in between.
    TestLogCapture log(u"InventoryManager");
    manager->setPilotDoid(kPilot);
    EXPECT_EQ(log.count(u"InventoryManager::updatePossessionsTable: error, possession \"notadoid\" is not a doid, skipping\n", 3), 1);
    // The bad node is skipped alone; the three entries beside it still load.
    EXPECT_EQ(walk(), (std::vector<u64>{501, 502, 503}));
    EXPECT_EQ(listener.heard, (std::vector<std::string>{"+501", "+502", "+503"}));

    PixPossession* buggy = manager->possession(501);
    ASSERT_NE(buggy, nullptr);
    EXPECT_EQ(buggy->name(), u"Buggy");
    EXPECT_EQ(buggy->statusText(), u"stored");
    EXPECT_EQ(buggy->iconAssetName(), u"icons/buggy.png");
    EXPECT_EQ(buggy->productId(), 12u);
    EXPECT_EQ(buggy->ownerDoid(), kPilot) << "not in the world: the pilot owns it";
    EXPECT_EQ(buggy->presenceValue(), 1u);
    EXPECT_EQ(buggy->numInteractions(&avatar), 3u) << "keys 1 and 2: the highest key plus one";
    bool found = false;
    EXPECT_EQ(buggy->interactionName(1, 2, &avatar, &found), u"Ride");
    EXPECT_TRUE(found);
    // Key 0 lies within the count of 3 but has no pair, so a caller walking by count must check
    // found.
    EXPECT_EQ(buggy->interactionName(1, 0, &avatar, &found), u"");
    EXPECT_FALSE(found);
    EXPECT_EQ(buggy->interactionName(0, 2, &avatar, &found), u"");
    EXPECT_FALSE(found) << "only set 1 is known without the object";
    // "1:Fly,1:Again" stops at the second item. The highest key stays 1, which makes the count 2.
    EXPECT_EQ(manager->possession(502)->numInteractions(&avatar), 2u) << "a repeated key keeps the first pair";
    // The first item is already bad, so no pair is kept, yet the possession itself exists.
    EXPECT_EQ(manager->possession(503)->numInteractions(&avatar), 0u);
    EXPECT_EQ(log.count(u"unable to parse interactions \"x:Light\", for possession 503"), 1);

    // A cleared node takes the possession away; a changed one is read again.
    inventoryTree().root.children.erase(u"502");
    // The node was erased above; this call announces it with a null value, and the manager then
    // drops the possession.
    inventoryTree().change(u"502", nullptr);
    EXPECT_EQ(manager->possession(502), nullptr);
    EXPECT_EQ(listener.heard.back(), "-502");
    EXPECT_EQ(walk(), (std::vector<u64>{501, 503}));
    inventoryTree().change(u"501/name", u"Red buggy");
    EXPECT_EQ(manager->possession(501)->name(), u"Red buggy");
    // The first part of the path must be a doid. This one is logged and changes nothing.
    inventoryTree().change(u"bad/name", u"x");
    EXPECT_EQ(log.count(u"possession \"bad/name\" is not a doid, ignoring", 3), 1);
}

// Follows one request through its life: asked twice, sent once, answered, and run when the object
// appears. Afterwards the possession speaks for the object until that leaves.
TEST_F(InventoryManagerTest, ANamedInteractionInstantiatesAndRunsWhenTheObjectComes)
{
    entry(u"501", u"Buggy", u"1:Open,2:Ride");
    manager->setPilotDoid(kPilot);
    // Holds the service's answer back until answerHeld(), so the second call below arrives while
    // the first is still pending.
    inventory.hold = true;
    PixPossession* buggy = manager->possession(501);
    ASSERT_NE(buggy, nullptr);
    EXPECT_TRUE(buggy->executeNamedInteraction(StringId(u"Ride"), &avatar));
    pump();
    EXPECT_EQ(buggy->statusText(), u"stored, working...");
    vq.advance(5);
    // Sends no second request but starts the ten seconds anew, from 5 s on the clock.
    EXPECT_TRUE(buggy->executeNamedInteraction(StringId(u"Ride"), &avatar));
    pump();
    ASSERT_EQ(inventory.calls.size(), 1u) << "one request while it is pending";
    EXPECT_EQ(inventory.calls[0].command, u"instantiatePossession");
    EXPECT_NE(inventory.calls[0].query.find(u"possession=501"), std::u16string::npos);
    EXPECT_NE(inventory.calls[0].query.find(u"doid=900"), std::u16string::npos);
    inventory.answerHeld();
    pump();

    // 9 s after the second call (the timer restarted) the object comes: the interaction runs once.
    vq.advance(9);
    ASSERT_NE(avatar.listener, nullptr);
    FakeCarriable object(501);
    // The clock is now 14 s past the first call. Had the second call not restarted the wait, the
    // interaction would have expired at 10 s and nothing would run here.
    avatar.listener->onWobCarriableAdded(&object);
    EXPECT_EQ(object.interactions.ran, (std::vector<std::u16string>{u"named Ride"}));
    EXPECT_EQ(object.interactions.lastActor, &avatar);
    // Reaches 20 s after the second call, where a wait left running would have sent its expiry
    // message.
    vq.advance(11);
    EXPECT_TRUE(sender.names.empty()) << "no expiry after the interaction ran";
    EXPECT_EQ(buggy->name(), u"World buggy");
    EXPECT_EQ(buggy->ownerDoid(), 4242u);
    EXPECT_EQ(buggy->presenceValue(), 7u);
    EXPECT_EQ(buggy->statusText(), u"parked");
    // With the object there, interactions go to it.
    buggy->executeNthInteraction(0, &avatar);
    EXPECT_EQ(object.interactions.ran.back(), u"nth Open");
    avatar.listener->onWobCarriableRemoved(&object);
    // The entry is still in the subtree, so the possession survives the object and shows its
    // stored name again.
    EXPECT_EQ(buggy->name(), u"Buggy");
}

// A key means something only in the inventory text, so the name it stands for is what gets looked
// up on the object.
TEST_F(InventoryManagerTest, AnInteractionByKeyRunsByNameLookupOnTheObject)
{
    entry(u"501", u"Buggy", u"1:Open,2:Ride");
    manager->setPilotDoid(kPilot);
    // Key 2 is "Ride" in "1:Open,2:Ride".
    manager->possession(501)->executeNthInteraction(2, &avatar);
    pump();
    ASSERT_EQ(inventory.calls.size(), 1u);
    FakeCarriable object(501);
    object.interactions.names = {u"Honk"};  // "Ride" is not offered yet
    avatar.listener->onWobCarriableAdded(&object);
    // The object has come but lacks the name, so the request waits instead of running another
    // interaction.
    EXPECT_TRUE(object.interactions.ran.empty());
    object.interactions.names = {u"Honk", u"Sit", u"Ride"};
    vq.advance(PossessionInteractionRetrySeconds);
    EXPECT_EQ(object.interactions.ran, (std::vector<std::u16string>{u"nth Ride"})) << "found at index 2 on a retry";
    // One more second shows that the retries end once the interaction has run.
    vq.advance(1);
    EXPECT_EQ(object.interactions.ran.size(), 1u);
}

// Checks both sides of the limit: silence at 9.9 s and one message at 10.1 s. The object never
// comes in time.
TEST_F(InventoryManagerTest, TheInteractionExpiresAfterTenSeconds)
{
    entry(u"501", u"Buggy", u"1:Open,2:Ride");
    manager->setPilotDoid(kPilot);
    manager->possession(501)->executeNamedInteraction(StringId(u"Ride"), &avatar);
    pump();
    vq.advance(9.9);
    EXPECT_TRUE(sender.names.empty());
    vq.advance(0.2);
    ASSERT_EQ(sender.names, (std::vector<std::u16string>{u"InventoryManagerSysMesgInteractionExpired"}));
    EXPECT_EQ(sender.targets[0], kPilot);
    EXPECT_NE(sender.texts[0].find(u"Interaction Ride on object Buggy has expired"), std::u16string::npos)
        << std::string(sender.texts[0].begin(), sender.texts[0].end());
    // Expiry drops the request, so an object that arrives afterwards has nothing waiting for it.
    FakeCarriable late(501);
    avatar.listener->onWobCarriableAdded(&late);
    vq.advance(1);
    EXPECT_TRUE(late.interactions.ran.empty()) << "the late object runs nothing";
}

// With no entry in the subtree, the object alone makes the possession, and its removal ends it.
TEST_F(InventoryManagerTest, CarriablesArePossessionsWhileInTheWorld)
{
    manager->setPilotDoid(kPilot);
    FakeCarriable object(777);
    avatar.listener->onWobCarriableAdded(&object);
    EXPECT_EQ(walk(), (std::vector<u64>{777}));
    avatar.listener->onWobCarriableRemoved(&object);
    EXPECT_TRUE(walk().empty()) << "in neither the subtree nor the world: gone";
    EXPECT_EQ(manager->possession(777), nullptr);
    EXPECT_EQ(listener.heard, (std::vector<std::string>{"+777", "-777"}));
    // Doid 0 cannot identify a possession, so the object is logged and left out of the walk.
    FakeCarriable nameless(0);
    TestLogCapture log(u"InventoryManager");
    avatar.listener->onWobCarriableAdded(&nameless);
    EXPECT_EQ(log.count(u"InventoryManager::onWobCarriableAdded: unable to determine doid of wobCarriable", 3), 1);
    EXPECT_TRUE(walk().empty());
}

// Each switch must remove the old possessions before it adds the new ones, and must give back the
// old subtree.
TEST_F(InventoryManagerTest, APilotChangeReleasesTheOldPossessionsAndLoadsTheNew)
{
    entry(u"501", u"Buggy", u"1:Open");
    // This node holds nothing but a name, which is enough for a possession.
    oidprops.subtree(901, u"/p_inventory").root.make(u"601")->add(u"name", u"Hat");
    manager->setPilotDoid(kPilot);
    manager->setPilotDoid(kPilot);
    EXPECT_EQ(oidprops.starts, 1) << "the same pilot again does nothing";
    EXPECT_EQ(walk(), (std::vector<u64>{501}));
    manager->setPilotDoid(901);
    EXPECT_EQ(inventoryTree().releases, 1);
    EXPECT_TRUE(inventoryTree().users.empty());
    EXPECT_EQ(walk(), (std::vector<u64>{601}));
    // Pilot 0 means no pilot: the possessions go and no other subtree is loaded.
    manager->setPilotDoid(0);
    EXPECT_TRUE(walk().empty());
    EXPECT_EQ(listener.heard, (std::vector<std::string>{"+501", "-501", "+601", "-601"}));
    // Fails by path, so it affects the next pilot's load whatever the doid.
    oidprops.failing.insert(u"/p_inventory");
    TestLogCapture log(u"InventoryManager");
    manager->setPilotDoid(902);
    EXPECT_EQ(log.count(u"InventoryManager::onRequestError: unable to load inventory subtree, 1, subtree not found\n"), 1);
}

}  // namespace
