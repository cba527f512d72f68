// The megaphone: the group event of a copy, the owner check at the call server, the group kept in
// the configuration, and the call properties (the megaphone script's name, the set text slots).
#include "Obstacle/Obstacle.h"

#include "DataWarehouse/DataWarehouseFactSender.h"
#include "Edprop/EdpropValue.h"
#include "Env/EnvAccessors.h"
#include "Group/PoxGroupManager.h"
#include "TxmlSources/PoXmlElement.h"

#include "FakeGroup.h"
#include "NarrowText.h"
#include "ObstacleFactLines.h"
#include "ObstacleRecordFixtures.h"
#include "ObstacleRecordingClient.h"
#include "ObstacleRig.h"
#include "TestLogCapture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Plays the services around a megaphone and answers them by hand: a client factory for the call
// server, a fact collector and, for the later tests, a group manager. A nonzero group id arrives
// as an event or a property write and starts an owner check; the configuration takes the id once
// that check is answered with 1. A running obstacle then asks the group manager for the bound
// group in its step, and the group's callbacks lead to a new request or to unbinding. Answers are
// delivered by direct calls, so each test fixes the order of events itself.
constexpr u64 kDoid = 123;
constexpr u64 kOwner = 900;
constexpr u64 kGroup = 5555;

using Facts = ObstacleFactLines;

// A single custom obstacle in megaphone mode with a known owner. The rig has no host, so tests
// step the obstacle directly. The facts and clients are declared before the rig and therefore
// outlive it, which matters because its environment holds pointers to both.
struct MegaphoneFixture : testing::Test
{
    MegaphoneFixture() : rig(nullptr, kDoid, ObstacleSob)
    {
        rig.env->environment()->setVariable(GetStringId(u"avManClientFactory"),
                                            static_cast<PoxAvManClientFactory*>(&clients));
        SetDataWarehouseFactSender(rig.env->environment(), &facts);
        rig.connect();
        ObstacleDasp s = Arm(0);
        // The owner check sends this id as potentialdoid, so it has to be known before a group is
        // named.
        s.dStatic.ownerDoid = kOwner;
        EXPECT_TRUE(rig.receive(s));
        ObstacleDasp c = Arm(42);
        c.config.groupStatus = 1;
        c.config.singleCustom.inMegaphoneMode = 1;
        c.config.singleCustom.scale = 1.0;
        EXPECT_TRUE(rig.receive(c));
        rig.obstacle->step();
    }
    // Marshals a group event and hands it to the obstacle's sink as if it had arrived from a copy.
    // The sink must return true even where the obstacle then ignores the group.
    void groupEvent(u64 group)
    {
        ObstacleDeve d{};
        d.code = 21;
        d.megaphoneGroupId = group;
        u8 bytes[64];
        const unsigned n = ObstacleDeveMarshal(d, bytes, sizeof bytes);
        PoTbuf* t = ObstacleRigTbuf(std::vector<u8>(bytes, bytes + n));
        ASSERT_TRUE(rig.obstacle->deveSink()->takeDeve(777, t, 0, n));
    }
    // Delivers the call server's reply to the client's user at once: an answer element with one
    // Result child, "1" for yes and "0" for no. The tree is deleted straight after the callback,
    // so nothing may hold on to it.
    void answer(RecordingClient* c, const WChar* result)
    {
        PoXmlElement* root = NewXmlElement();
        root->setTag(u"answer");
        NewXmlElement(root, u"Result", u"%s", result);
        c->user->onAvManClientXmlUserResult(c, root);
        root->deleteMe();
    }
    // Joins the call properties as key=value pairs in the order the query holds them, so a test
    // can check names, values and order with one comparison.
    std::u16string props()
    {
        PoxHttpQuery q;
        rig.obstacle->megaphoneCallProps(&q);
        std::u16string out;
        for (u32 i = 0; i < q.numKeys(); ++i)
            out += (i ? u"&" : u"") + std::u16string(q.nthKey(i)) + u"=" + q.value(q.nthKey(i));
        return out;
    }

    // Writes the group id through the property interface, the other way in besides the event. The
    // result reports whether the write was accepted, which comes before the owner check is
    // answered.
    EdpropSetResult writeGroup(u64 group)
    {
        EdpropValue v;
        v.type = EdpropTypeDoid;
        v.doid = group;
        return rig.obstacle->editableObject()->setEdpropValue(137, v);
    }

    Facts facts;
    Clients clients;
    ObstacleRig rig;
};

TEST_F(MegaphoneFixture, OwnerCheckThenTheGroupAndTheCallProperties)
{
    groupEvent(kGroup);
    ASSERT_EQ(clients.clients.size(), 1u);
    RecordingClient* check = clients.last();
    EXPECT_EQ(check->service, u"CallServer");
    EXPECT_EQ(check->command, u"checkconversationowner");
    EXPECT_EQ(check->target, kGroup);
    EXPECT_TRUE(check->started);
    u64 v = 0;
    ASSERT_TRUE(check->query.numericValue(u"groupid", &v));
    EXPECT_EQ(v, kGroup);
    ASSERT_TRUE(check->query.numericValue(u"potentialdoid", &v));
    EXPECT_EQ(v, kOwner);
    // Until the answer arrives the group is merely pending.
    EXPECT_EQ(rig.obstacle->pendingMegaphoneGroup(), kGroup);

    // A yes has three effects: the id goes into the configuration, the configuration is marked for
    // sending, and a second request passes the call properties to the server.
    answer(check, u"1");
    EXPECT_EQ(rig.obstacle->warehouse().config.singleCustom.megaphoneGroupId, kGroup);
    EXPECT_TRUE(rig.obstacle->warehouse().configSendPending);
    ASSERT_EQ(clients.clients.size(), 2u);
    RecordingClient* set = clients.last();
    EXPECT_EQ(set->command, u"setcallprops");
    EXPECT_EQ(set->target, kGroup);
    ASSERT_TRUE(set->query.numericValue(u"groupid", &v));
    EXPECT_EQ(v, kGroup);
    // The callpropstring value is itself a query string inside the outer query, so it is parsed a
    // second time. Case sensitivity is set before parsing because the property names have mixed
    // case.
    PoxHttpQuery inner;
    inner.setCaseSensitive(true);
    inner.setQueryString(set->query.value(u"callpropstring"));
    EXPECT_EQ(std::u16string(inner.value(u"megaphoneDoidForEdit")), u"123");
    // No script record has been received here, so the name is the one used for a megaphone without
    // a script.
    EXPECT_EQ(std::u16string(inner.value(u"megaphoneScript")), u"signs/NoSignMegaphone_meg.zs");

    // Group 0 leaves the group.
    groupEvent(0);
    // Leaving needs no owner check: the id is already 0 when the event call returns, with no
    // answer given.
    EXPECT_EQ(rig.obstacle->warehouse().config.singleCustom.megaphoneGroupId, 0u);
}

TEST_F(MegaphoneFixture, AnOwnerCheckThatFailsKeepsThePreviousGroup)
{
    TestLogCapture log(u"Obstacle");
    groupEvent(kGroup);
    groupEvent(kGroup + 1);  // replaces the first check
    EXPECT_TRUE(clients.clients[0]->cancelled);
    // Answers the second check, for group 5556; the first has been cancelled.
    answer(clients.last(), u"0");
    EXPECT_EQ(log.count(u"123 - Obstacle owner is not megaphone group owner.\n"), 1);
    EXPECT_EQ(rig.obstacle->pendingMegaphoneGroup(), 0u);
    EXPECT_EQ(rig.obstacle->warehouse().config.singleCustom.megaphoneGroupId, 0u);
    // The two clients are the two owner checks; a yes would have added a third for the call
    // properties.
    EXPECT_EQ(clients.clients.size(), 2u);  // no call properties
}

TEST_F(MegaphoneFixture, OnlyASingleCustomModelTakesTheEvent)
{
    ObstacleDasp c = Arm(42);
    // Status 2 makes this a group model, where the fixture used 1 for a single custom one. No step
    // runs before the event, so the refusal must work from the configuration as received.
    c.config.groupStatus = 2;
    ASSERT_TRUE(rig.receive(c));
    groupEvent(kGroup);
    EXPECT_TRUE(clients.clients.empty());
    EXPECT_EQ(rig.obstacle->pendingMegaphoneGroup(), 0u);
}

TEST_F(MegaphoneFixture, CallPropertiesNameTheScriptAndTheSetSlots)
{
    ObstacleDasp script = Arm(46);
    script.signScript.filename = Leaky(u"signs/board.zs");
    // The record code carries the slot number: 54 is slot 4, which appears as tslot4, and 59 is
    // slot 9.
    ObstacleDasp slot4 = Arm(54);
    slot4.textSlot.text = Leaky(u"a");
    ObstacleDasp slot9 = Arm(59);
    slot9.textSlot.text = Leaky(u"");
    for (const ObstacleDasp& r : {script, slot4, slot9})
        ASSERT_TRUE(rig.receive(r));
    // The script name gets _meg before its extension: signs/board.zs becomes signs/board_meg.zs.
    // Slot 9 does not appear.
    EXPECT_EQ(props(), u"megaphoneDoidForEdit=123&megaphoneScript=signs/board_meg.zs&tslot4=a");

    // The texts are built in 32-character buffers: 31 characters survive.
    script.signScript.filename = Leaky(u"signs/a_very_long_megaphone_script_name.zs");
    ASSERT_TRUE(rig.receive(script));
    const std::u16string p = props();
    // The 31 characters are signs/ (6), a_very_long_ (12), megaphone_ (10) and scr (3), so both
    // the _meg suffix and the extension are cut off. The closing & belongs to the next property
    // and proves that the name ends there.
    EXPECT_NE(p.find(u"megaphoneScript=signs/a_very_long_megaphone_scr&"), std::u16string::npos) << NarrowText(p.c_str());
}

TEST_F(MegaphoneFixture, WritingTheGroupIdAsksTheCallServerAsTheSystem)
{
    // Ok means that the check has been started, not that the group is bound.
    ASSERT_EQ(writeGroup(kGroup), EdpropSetResultOk);
    ASSERT_EQ(clients.clients.size(), 1u);
    RecordingClient* check = clients.last();
    EXPECT_EQ(check->command, u"checkconversationowner");
    EXPECT_EQ(check->auth, 1u);
    EXPECT_EQ(check->target, kGroup);
    // Bound only once the call server answers that the owner owns the group: then fact 272.
    EXPECT_EQ(rig.obstacle->warehouse().config.singleCustom.megaphoneGroupId, 0u);
    EXPECT_TRUE(facts.lines.empty());
    answer(check, u"1");
    EXPECT_EQ(rig.obstacle->warehouse().config.singleCustom.megaphoneGroupId, kGroup);
    // The fact names the megaphone by its own id, 123, and the conversation by the group id, 5555.
    EXPECT_EQ(facts.lines, (std::vector<std::string>{
                               "272 0 (0.000000,0.000000,0.000000) megaphonedoid=123 conversationgid=5555"}));
    // 0 unbinds at once, without a request.
    const size_t made = clients.clients.size();
    // The request count is taken just before this write, since the yes above may have added
    // requests of its own.
    ASSERT_EQ(writeGroup(0), EdpropSetResultOk);
    EXPECT_EQ(clients.clients.size(), made);
    EXPECT_EQ(rig.obstacle->warehouse().config.singleCustom.megaphoneGroupId, 0u);
}

TEST_F(MegaphoneFixture, AGroupModelRefusesAGroupIdAndAsksNothing)
{
    ObstacleDasp c = Arm(42);
    c.config.groupStatus = 2;
    ASSERT_TRUE(rig.receive(c));
    // Unlike the event, which is dropped without a word to its sender, the property write reports
    // the refusal to its caller.
    EXPECT_EQ(writeGroup(kGroup), EdpropSetResultUnusableValue);
    EXPECT_TRUE(clients.clients.empty());
}

TEST_F(MegaphoneFixture, AnOwnerCheckAnsweredNoSendsNoFact)
{
    TestLogCapture log(u"Obstacle");
    // The write still succeeds; the later no shows up in the log line and in the missing fact, not
    // in this result.
    ASSERT_EQ(writeGroup(kGroup), EdpropSetResultOk);
    answer(clients.last(), u"0");
    EXPECT_TRUE(facts.lines.empty());
    EXPECT_EQ(rig.obstacle->warehouse().config.singleCustom.megaphoneGroupId, 0u);
    EXPECT_EQ(log.count(u"123 - Obstacle owner is not megaphone group owner.\n"), 1);
}

// The group service: get-group requests kept for the test to answer.
class Groups final : public PixGroupManager
{
public:
    // Remembers who asked and for what, and whether the request was started or cancelled. It never
    // completes by itself: the test calls the requester.
    struct Asked final : PixRequest
    {
        void startRequest() override { started = true; }
        void cancelRequest() override { cancelled = true; }
        u64 id = 0;
        PixGroupManagerRequester* requester = nullptr;
        bool started = false, cancelled = false;
    };
    PixRequest* createGroup(const WChar*, const WChar*, const GroupSettings&, PixGroupManagerRequester*) override
    {
        return nullptr;
    }
    PixTaskRequest* getGroupTaskByName(const WChar*, u64, PixGroup**) override { return nullptr; }
    PixRequest* getGroupByName(const WChar*, u64, PixGroupManagerRequester*) override { return nullptr; }
    PixTaskRequest* getGroupTaskById(u64, PixGroup**) override { return nullptr; }
    // The one lookup the tests rely on; the others return null. The list owns each request and
    // holds it by pointer, so the address handed out stays valid as the list grows and after the
    // request is completed or cancelled.
    PixRequest* getGroupById(u64 id, PixGroupManagerRequester* requester) override
    {
        asked.push_back(std::make_unique<Asked>());
        asked.back()->id = id;
        asked.back()->requester = requester;
        return asked.back().get();
    }
    PixGroup* findGroupByName(const WChar*, u64) override { return nullptr; }
    PixGroup* findGroupById(u64) override { return nullptr; }
    PixRequest* removeGroup(u64, PixGroupManagerRequester*) override { return nullptr; }
    void scriptGroup(ScriptValue*, const WChar*, u64, PixScriptEngine*) override {}
    std::vector<std::unique_ptr<Asked>> asked;
};

// Continues the fixture up to a bound megaphone whose group has been requested but not delivered.
// Tests start with exactly one entry in the list of requests and finish it as they need.
struct BoundMegaphone : MegaphoneFixture
{
    BoundMegaphone()
    {
        // The base constructor has already connected the rig; the manager need only be present
        // before the step below, which asks for the group.
        SetGroupManager(rig.env->environment(), &groups);
        rig.obstacle->setRunMode(RunModeOperating);
        groupEvent(kGroup);
        answer(clients.last(), u"1");
        rig.obstacle->step();
    }
    ~BoundMegaphone() override
    {
        // The group and the manager belong to this class and are destroyed before the rig in the
        // base class. The obstacle may still refer to both, so it is deleted here while they
        // exist, and the rig's pointer is cleared so that it does not refer to a deleted obstacle.
        rig.obstacle->deleteMe();
        rig.obstacle = nullptr;
    }
    FakeGroup group;
    Groups groups;
};

TEST_F(BoundMegaphone, TheGroupIsObtainedAndListenedTo)
{
    EXPECT_EQ(rig.obstacle->megaphoneGroupRequester()->requesterName(), StringId(u"Obstacle"));
    ASSERT_EQ(groups.asked.size(), 1u);
    EXPECT_EQ(groups.asked[0]->id, kGroup);
    EXPECT_TRUE(groups.asked[0]->started);
    // One request at a time.
    rig.obstacle->step();
    EXPECT_EQ(groups.asked.size(), 1u);
    // Delivers the group by hand. The obstacle must then hold it, forget the request and register
    // itself as the group's user.
    groups.asked[0]->requester->onGetGroupComplete(groups.asked[0].get(), &group);
    EXPECT_EQ(rig.obstacle->megaphoneGroup(), &group);
    EXPECT_EQ(rig.obstacle->megaphoneGroupRequest(), nullptr);
    EXPECT_EQ(group.user, rig.obstacle->megaphoneGroupUser());
    // With the group in hand, a further step asks for nothing.
    rig.obstacle->step();
    EXPECT_EQ(groups.asked.size(), 1u);
}

TEST_F(BoundMegaphone, AFailedRequestIsAskedAgainAndAPurgedGroupIsObtainedAgain)
{
    TestLogCapture log(u"Obstacle");
    ASSERT_EQ(groups.asked.size(), 1u);
    // An error clears the pending request but not the binding, which is why the next step asks
    // again.
    groups.asked[0]->requester->onGroupManagerRequestError(groups.asked[0].get(), u"busy");
    EXPECT_EQ(log.count(u"Megaphone 123 failed to get group 5555.  Will retry.\n"), 1);
    EXPECT_EQ(rig.obstacle->megaphoneGroupRequest(), nullptr);
    rig.obstacle->step();
    ASSERT_EQ(groups.asked.size(), 2u);
    groups.asked[1]->requester->onGetGroupComplete(groups.asked[1].get(), &group);
    ASSERT_NE(group.user, nullptr);
    // A stopped group is let go on both sides: the obstacle drops its pointer and the group loses
    // its user. The id stays in the configuration.
    group.user->onGroupStopped(&group, kGroup);
    EXPECT_EQ(log.count(u"Megaphone 123: group 5555 purged.  Will reget group.\n"), 1);
    EXPECT_EQ(rig.obstacle->megaphoneGroup(), nullptr);
    EXPECT_EQ(group.user, nullptr);
    // Still bound: asked for again.
    EXPECT_EQ(rig.obstacle->warehouse().config.singleCustom.megaphoneGroupId, kGroup);
    rig.obstacle->step();
    // The three requests are the one that failed, the one that delivered the group, and the one
    // made after the purge.
    EXPECT_EQ(groups.asked.size(), 3u);
}

TEST_F(BoundMegaphone, AGoneGroupUnbindsTheMegaphone)
{
    groups.asked[0]->requester->onGetGroupComplete(groups.asked[0].get(), &group);
    PixGroupUser* user = group.user;
    ASSERT_NE(user, nullptr);
    // Removal is final, unlike a stop: the id is cleared and the configuration marked for sending,
    // so the next step has no group to ask for and the count stays at 1.
    user->onGroupRemoved(&group, kGroup);
    EXPECT_EQ(rig.obstacle->megaphoneGroup(), nullptr);
    EXPECT_EQ(rig.obstacle->warehouse().config.singleCustom.megaphoneGroupId, 0u);
    EXPECT_TRUE(rig.obstacle->warehouse().configSendPending);
    rig.obstacle->step();
    EXPECT_EQ(groups.asked.size(), 1u);
    // Unbinding while a request is pending cancels it.
    groupEvent(kGroup + 1);
    answer(clients.last(), u"1");
    // The step turns the new binding to 5556 into a second group request, which is left
    // unanswered.
    rig.obstacle->step();
    ASSERT_EQ(groups.asked.size(), 2u);
    // The cancellation happens within the event itself; no step runs before the check.
    groupEvent(0);
    EXPECT_TRUE(groups.asked[1]->cancelled);
}

// A copy's call names the group; the source of truth checks its owner.
TEST(ObstacleMegaphoneTwoCopy, ACopyNamesTheGroupToTheSourceOfTruth)
{
    TwoCopyHost host;
    Clients clients;
    ObstacleRig sob(&host, kDoid, ObstacleSob);
    ObstacleRig clone(&host, kDoid, ObstacleClob);
    // The client factory goes to the source of truth alone, so the owner check seen at the end
    // must have been made there.
    sob.env->environment()->setVariable(GetStringId(u"avManClientFactory"),
                                        static_cast<PoxAvManClientFactory*>(&clients));
    for (ObstacleRig* r : {&sob, &clone})
        r->connect();
    clone.admin.user = kOwner;
    host.setSob([&](s64) { sob.obstacle->step(); });
    // Hands each event that the host carries to the source of truth, together with the requester
    // it came from.
    host.setSobReceiver([&](const TwoCopyRecord& r) { ASSERT_TRUE(sob.receiveDeve(r.requester, r.bytes)); });
    ObstacleDasp c = Arm(42);
    c.config.groupStatus = 1;
    c.config.singleCustom.inMegaphoneMode = 1;
    c.config.singleCustom.scale = 1.0;
    for (ObstacleRig* r : {&sob, &clone})
        ASSERT_TRUE(r->receive(c));
    clone.obstacle->sendMegaphoneGroupId(kGroup);
    // The clone keeps nothing pending; it has just sent one event.
    EXPECT_EQ(clone.obstacle->pendingMegaphoneGroup(), 0u);
    ASSERT_EQ(clone.admin.devesSent.size(), 1u);
    // The event travels through the host, so steps are needed before the source of truth receives
    // it and starts its check.
    for (int i = 0; i < 3; ++i)
        host.step();
    ASSERT_EQ(clients.clients.size(), 1u);
    EXPECT_EQ(clients.last()->command, u"checkconversationowner");
    EXPECT_EQ(clients.last()->target, kGroup);
}

}  // namespace
