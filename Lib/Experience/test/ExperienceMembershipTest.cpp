// Membership on two copies: joins, leaves, removes and bans decided by the source of truth alone,
// forged and out-of-range events refused, the host, and the pilot's generic data.
#include "ExperienceRig.h"

#include "RecordWireFile.h"
#include "TestLogCapture.h"

#include <gtest/gtest.h>

namespace {

// The event holds the seat, the step and the ban flag, but not who sent it. The sender is passed
// separately to the receiving call, and the source of truth compares it with the host.
ExperienceFrameworkDeve Remove(int slot, u32 step, bool ban)
{
    ExperienceFrameworkDeve e{};
    e.code = ExperienceFrameworkDeveCodeRemove;
    e.remove.slot = slot;
    e.remove.step = step;
    e.remove.ban = ban ? 1 : 0;
    return e;
}

// A leave names no avatar, so the source of truth has to compare the sender with the member it
// holds for that slot.
ExperienceFrameworkDeve Leave(int slot, u32 step)
{
    ExperienceFrameworkDeve e{};
    e.code = ExperienceFrameworkDeveCodeLeave;
    e.leave.slot = slot;
    e.leave.step = step;
    return e;
}

// A join carries a latency instead of a step, because the source of truth decides when the avatar
// sits. The avatar is named in the event and can differ from the sender, which is why the two are
// compared on arrival.
ExperienceFrameworkDeve Join(int slot, u64 who, u32 latency)
{
    ExperienceFrameworkDeve e{};
    e.code = ExperienceFrameworkDeveCodeJoin;
    e.join.slot = slot;
    e.join.who = who;
    e.join.latency = latency;
    return e;
}

// The clone's user asks for slot 2 through the seat; both copies seat it.
class ExperienceMembershipTest : public ::testing::Test
{
protected:
    // With the script loaded on both copies their controllers are installed, so the tests can read
    // the joins, leaves and data they were told of.
    void SetUp() override
    {
        two.sob.framework->setScriptFileName(u"exp/chat.lua");
        two.steps(5);
    }

    // The request goes through the clone's seat and travels as an event. Callers have to step
    // before the source of truth knows of it.
    void joinCloneUser(int slot)
    {
        two.clone.framework->slot(slot)->requestJoin(two.cloneWorld.riderOf(ExperiencePilotA));
    }

    ExperienceTwoCopies two;
};

TEST_F(ExperienceMembershipTest, AJoinSeatsTheAvatarAtTheSameStepsOnBothCopies)
{
    joinCloneUser(2);
    // The step is noted before any stepping, because the expected join step is counted from here.
    // Asked at 1000, the event arrives at 1002 and the join step is 1008.
    const s64 asked = two.now();
    two.steps(3);  // the event arrives after the loopback's latency of 2
    // The member is copied, since its step is needed again after forty more steps.
    const ExperienceSlotMember m = two.sob.framework->warehouse().slot[2];
    EXPECT_EQ(m.who, ExperiencePilotA);
    // The join step is the arrival step plus twice the sender's latency allowance (3).
    EXPECT_EQ(static_cast<s64>(m.step), asked + 2 + 6);
    two.steps(40);
    EXPECT_EQ(two.clone.framework->warehouse().slot[2].who, ExperiencePilotA);
    // The controllers hear of the join when its blur is over, that many steps after the member's
    // step, and both name the same step.
    const std::string at = "@" + std::to_string(m.step + ExperienceSlot::JoinBlurSteps);
    // The same avatar is "other" to the source of truth and "pilot" to the clone, whose user it
    // is. The pilot's slot below follows the same split.
    EXPECT_EQ(two.sob.controller.only("join"), std::vector<std::string>{"join 2 161 other " + at});
    EXPECT_EQ(two.clone.controller.only("join"), std::vector<std::string>{"join 2 161 pilot " + at});
    EXPECT_EQ(two.clone.framework->pilotSlot(), 2);
    EXPECT_EQ(two.sob.framework->pilotSlot(), -1);
    EXPECT_EQ(two.sob.framework->avInSlot(2), ExperiencePilotA);
    // The start value is neither a slot nor the -1 used for "none", so an answer that was never
    // written would show.
    int slot = -9;
    EXPECT_TRUE(two.sob.framework->slotOfAvatar(ExperiencePilotA, &slot));
    EXPECT_EQ(slot, 2);
    EXPECT_EQ(two.clone.framework->slotOfRider(ExperiencePilotA), 2);
    EXPECT_EQ(two.clone.framework->slotOfRider(0), -1);
}

TEST_F(ExperienceMembershipTest, ALeaveEmptiesTheSlotOnBothCopies)
{
    joinCloneUser(1);
    two.steps(40);
    two.clone.framework->slot(1)->requestLeave(false, false);
    // The clone empties its own seat at once, without waiting for the source of truth to agree.
    EXPECT_EQ(two.clone.framework->slot(1)->occupant(), 0u);
    two.steps(40);
    EXPECT_EQ(two.sob.framework->warehouse().slot[1].who, 0u);
    EXPECT_EQ(two.sob.controller.only("leave").size(), 1u);
    // The leave is reported with the step at which it was asked for, forty steps ago, so the
    // pilot's own controller sees no delay.
    EXPECT_EQ(two.clone.controller.only("leave"), std::vector<std::string>{"leave 1 161 pilot @" + std::to_string(two.now() - 40)});
    EXPECT_EQ(two.clone.framework->pilotSlot(), -1);
    EXPECT_EQ(two.clone.framework->avInSlot(1), 0u);
}

// The sender of a join must be the avatar it names. Otherwise one user could put another into a
// seat.
TEST_F(ExperienceMembershipTest, AForgedJoinIsDropped)
{
    TestLogCapture log(u"Experience");
    // The clone's user (A) asks to seat B.
    two.clone.framework->slot(0)->requestJoin(two.cloneWorld.riderOf(ExperiencePilotB));
    two.steps(5);
    EXPECT_EQ(two.sob.framework->warehouse().slot[0].who, 0u);
    EXPECT_TRUE(log.has(u"Dropping join deve because authDoid is 161 and who doid is 178\n"));
}

TEST_F(ExperienceMembershipTest, AJoinOfAnAvatarWithoutRiderObjectOrForAMissingSlotIsIgnored)
{
    // Sender and avatar agree in all three events, so the forgery rule does not apply. The first
    // avatar has no rider, and the other two events ask for slots beyond 0 to 3.
    two.sob.framework->receiveExperienceFrameworkDeve(0x77, Join(0, 0x77, 1));
    two.sob.framework->receiveExperienceFrameworkDeve(ExperiencePilotA, Join(4, ExperiencePilotA, 1));
    two.sob.framework->receiveExperienceFrameworkDeve(ExperiencePilotA, Join(31, ExperiencePilotA, 1));
    two.steps(1);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(two.sob.framework->warehouse().slot[i].who, 0u);
}

// A join step too far ahead is not kept. The slot is emptied, and the step is cut back to the edge
// of the window.
TEST_F(ExperienceMembershipTest, AJoinStepBeyondTheWindowEmptiesTheSlotAtTheBound)
{
    two.sob.framework->setWarehouseSlot(3, ExperiencePilotA, static_cast<u64>(two.now() + 5000));
    two.steps(1);
    // The bound counts from the step after the one taken above. Set at step 1000, the member asks
    // for 6000; at 1001 it becomes empty with step 1001 + 919 = 1920.
    const s64 bound = two.now() + 19 + 900;
    EXPECT_EQ(two.sob.framework->warehouse().slot[3].who, 0u);
    EXPECT_EQ(static_cast<s64>(two.sob.framework->warehouse().slot[3].step), bound);
}

// One host, Cyd (0xC3, 195 in the log), and one guest, Ann (161). The refusals come first, each
// for a different reason, then the ban that works, then the guest's attempt to return.
TEST_F(ExperienceMembershipTest, TheHostRemovesAndBansAndTheBannedAvatarMayNotRejoin)
{
    two.world.addAvatar(0xC3, u"Cyd");
    // No owner takes part, so the host is whoever has been seated longest.
    two.sob.ownerDoid = 0;
    two.sob.framework->setWarehouseSlot(0, 0xC3, static_cast<u64>(two.now() + 1));  // first seated: the host
    two.sob.time.step(1.0);
    two.clone.time.step(1.0);
    two.steps(2);
    joinCloneUser(2);
    two.steps(40);
    // Everything below depends on Cyd being the host, so the test stops here if that fails.
    ASSERT_EQ(two.sob.framework->calculateHostDoid(), 0xC3u);

    TestLogCapture log(u"Experience");
    // The event carries the low 12 bits of the step, and the receiver rebuilds the full one near
    // its own clock. At step 5000 the value is 5010 - 4096 = 914, which must come back as 5010.
    const u32 step = static_cast<u32>(two.now() + 10) & 0xFFF;
    two.sob.framework->receiveExperienceFrameworkDeve(0xC3, Remove(2, step, true));
    EXPECT_TRUE(log.has(u"Dropping remove deve because experienceIsHosted_ is false\n"));
    // From here on the hosting switch is no longer the reason for a refusal, so the next two
    // events test the sender and then the victim.
    two.sob.framework->setExperienceIsHosted(true);
    two.sob.framework->receiveExperienceFrameworkDeve(ExperiencePilotA, Remove(0, step, false));
    EXPECT_TRUE(log.has(u"Dropping remove deve because authDoid is 161 and calculateHostDoid() is 195\n"));
    two.sob.framework->receiveExperienceFrameworkDeve(0xC3, Remove(0, step, false));
    EXPECT_TRUE(log.has(u"Dropping remove deve because victim was same as authDoid, 195\n"));
    // A refused remove must not send anyone a message.
    EXPECT_TRUE(two.world.messages.empty());

    two.sob.framework->receiveExperienceFrameworkDeve(0xC3, Remove(2, step, true));
    EXPECT_EQ(two.sob.framework->warehouse().slot[2].who, 0u);
    EXPECT_EQ(static_cast<s64>(two.sob.framework->warehouse().slot[2].step), two.now() + 10);
    const std::u16string text = u"System Message: Cyd banned Ann from the experience.";
    ASSERT_EQ(two.world.messages.size(), 2u);
    EXPECT_EQ(two.world.messages[0], std::make_pair(u64{0xC3}, text));
    // The banned avatar is told as well, with the same text as the host.
    EXPECT_EQ(two.world.messages[1], std::make_pair(ExperiencePilotA, text));
    two.steps(40);
    EXPECT_EQ(two.clone.framework->slot(2)->occupant(), 0u);

    // The earlier messages are cleared so that the one counted below can come from the new attempt
    // alone. It goes to the banned avatar and not to the host.
    two.world.messages.clear();
    joinCloneUser(2);
    two.steps(5);
    EXPECT_EQ(two.sob.framework->warehouse().slot[2].who, 0u);
    ASSERT_EQ(two.world.messages.size(), 1u);
    EXPECT_EQ(two.world.messages[0],
              std::make_pair(ExperiencePilotA, std::u16string(u"System Message: You've been banned from the experience.")));
}

// The limit itself no longer counts as banned: at 899 seconds the avatar is still refused, at 899
// + 1 = 900 it is free.
TEST_F(ExperienceMembershipTest, ABanLastsNineHundredSeconds)
{
    ExperienceFramework1* f = two.sob.framework;
    f->addToBannedListSobOnly(0x99);
    two.sob.time.step(899.0);
    EXPECT_TRUE(f->isOnBannedListSobOnly(0x99));
    two.sob.time.step(1.0);
    TestLogCapture log(u"Experience");
    EXPECT_FALSE(f->isOnBannedListSobOnly(0x99));
    EXPECT_TRUE(log.has(u"153 is not banned\n"));
    // The first question after the end removed the entry, so the second one finds nothing and logs
    // a different line.
    EXPECT_FALSE(f->isOnBannedListSobOnly(0x99));
    EXPECT_TRUE(log.has(u"isOnBannedListSobOnly - 153 not found, not a member\n"));
}

TEST_F(ExperienceMembershipTest, TheHostIsTheSeatedOwnerElseTheLongestSeated)
{
    ExperienceFramework1* f = two.sob.framework;
    EXPECT_EQ(f->calculateHostDoid(), 0u);
    joinCloneUser(3);
    two.steps(40);
    // Five seconds pass before B sits down, so A has clearly been seated longer. B gets the lower
    // slot number, which must not matter.
    two.sob.time.step(5.0);
    f->setWarehouseSlot(1, ExperiencePilotB, static_cast<u64>(two.now() + 1));
    two.steps(30);
    EXPECT_EQ(f->calculateHostDoid(), ExperiencePilotA);  // seated earlier, whatever its slot
    f->setOwnerDoid(ExperiencePilotB);
    EXPECT_EQ(f->calculateHostDoid(), ExperiencePilotB);  // the owner, seated
    // This owner is not seated and so cannot be the host. The choice falls back to the longest
    // seated.
    f->setOwnerDoid(0x4242);
    EXPECT_EQ(f->calculateHostDoid(), ExperiencePilotA);
}

TEST_F(ExperienceMembershipTest, LeaveAndRemoveBeyondTheSlotsAreRefusedWithoutTouchingAnySlot)
{
    joinCloneUser(3);
    two.steps(40);
    // A is the one avatar seated and therefore the host, and hosting is on. That leaves the slot
    // number as the reason for each refusal.
    two.sob.framework->setExperienceIsHosted(true);
    TestLogCapture log(u"Experience");
    // A copy, not a reference: the state before the events is compared with the state after them.
    const ExperienceWarehouse before = two.sob.framework->warehouse();
    for (int slot : {4, 19, 20, 31}) {
        two.sob.framework->receiveExperienceFrameworkDeve(ExperiencePilotA, Leave(slot, 5));
        two.sob.framework->receiveExperienceFrameworkDeve(ExperiencePilotA, Remove(slot, 5, true));
    }
    // The loop runs over the whole storage and not just the four slots in use, so a stray write to
    // an unused entry would show too.
    for (int i = 0; i < ExperienceMaxSlots; ++i) {
        EXPECT_EQ(two.sob.framework->warehouse().slot[i].who, before.slot[i].who);
        EXPECT_EQ(two.sob.framework->warehouse().slot[i].step, before.slot[i].step);
    }
    EXPECT_EQ(log.count(u"refusing leave deve", 5), 4);
    EXPECT_EQ(log.count(u"refusing remove deve", 5), 4);
    EXPECT_TRUE(two.world.messages.empty());
}

// Joins that reach the source of truth in one step, before its slots see the members: the seat
// goes to the first, whose membership a second join to the same seat must not overwrite, and an
// avatar holds one seat however many it asks for.
TEST_F(ExperienceMembershipTest, JoinsInOneStepNeitherOverwriteASeatNorSeatAnAvatarTwice)
{
    // No step is taken between these three events, so the slots still look empty. The decisions
    // have to rest on the warehouse.
    two.sob.framework->receiveExperienceFrameworkDeve(ExperiencePilotA, Join(0, ExperiencePilotA, 1));
    const ExperienceSlotMember first = two.sob.framework->warehouse().slot[0];
    two.sob.framework->receiveExperienceFrameworkDeve(ExperiencePilotB, Join(0, ExperiencePilotB, 1));
    two.sob.framework->receiveExperienceFrameworkDeve(ExperiencePilotA, Join(1, ExperiencePilotA, 1));
    EXPECT_EQ(two.sob.framework->warehouse().slot[0].who, ExperiencePilotA);
    // The step is compared as well, because a changed step would move the first avatar's join even
    // if the seat kept its name.
    EXPECT_EQ(two.sob.framework->warehouse().slot[0].step, first.step);
    EXPECT_EQ(two.sob.framework->warehouse().slot[1].who, 0u);
    two.steps(40);
    EXPECT_EQ(two.sob.framework->slot(0)->occupant(), ExperiencePilotA);
    EXPECT_EQ(two.clone.framework->warehouse().slot[0].who, ExperiencePilotA);
    EXPECT_EQ(two.clone.framework->warehouse().slot[1].who, 0u);
    // The other avatar may take a free seat.
    two.sob.framework->receiveExperienceFrameworkDeve(ExperiencePilotB, Join(1, ExperiencePilotB, 1));
    EXPECT_EQ(two.sob.framework->warehouse().slot[1].who, ExperiencePilotB);
}

TEST_F(ExperienceMembershipTest, ALeaveFromAnotherAvatarIsDropped)
{
    joinCloneUser(0);
    two.steps(40);
    TestLogCapture log(u"Experience");
    // B holds no seat and asks to empty A's. The member must stay as it was.
    two.sob.framework->receiveExperienceFrameworkDeve(ExperiencePilotB, Leave(0, 5));
    EXPECT_EQ(two.sob.framework->warehouse().slot[0].who, ExperiencePilotA);
    EXPECT_TRUE(log.has(u"Dropping leave deve because authDoid is 178 and warehouse_.slot[slotId].who is 161\n"));
}

TEST_F(ExperienceMembershipTest, GenericDataUpdatesAtIndexSixOrSevenRefuseTheWholeEvent)
{
    joinCloneUser(1);
    two.steps(40);
    TestLogCapture log(u"Experience");
    ExperienceFrameworkDeve e{};
    e.code = ExperienceFrameworkDeveCodeAvatarGenericData;
    e.avatarGenericData.slot = 1;
    e.avatarGenericData.numUpdates = 2;
    // This update is valid by itself, yet it must not be stored: the bad index in the second one
    // refuses the event as a whole, and the count stays 0.
    e.avatarGenericData.update[0] = {0, 12};
    e.avatarGenericData.update[1] = {6, 40};
    two.sob.framework->receiveExperienceFrameworkDeve(ExperiencePilotA, e);
    e.avatarGenericData.update[1] = {7, 40};
    two.sob.framework->receiveExperienceFrameworkDeve(ExperiencePilotA, e);
    EXPECT_EQ(two.sob.framework->warehouse().avatarGenericData[1].count, 0u);
    EXPECT_EQ(log.count(u"refusing generic data index", 5), 2);

    // The entry with index 7 is still in the array but no longer counted, so the event is good
    // now. From B it fails on the sender; from A it stores 12 at index 0, giving a count of 1.
    e.avatarGenericData.numUpdates = 1;
    two.sob.framework->receiveExperienceFrameworkDeve(ExperiencePilotB, e);
    EXPECT_TRUE(log.has(u"ExpFW 20480 Generic Data Deve forgery: authDoid 178 != doid 161\n"));
    two.sob.framework->receiveExperienceFrameworkDeve(ExperiencePilotA, e);
    EXPECT_EQ(two.sob.framework->warehouse().avatarGenericData[1].count, 1u);
    EXPECT_EQ(two.sob.framework->warehouse().avatarGenericData[1].value[0], 12u);
}

// The value 1023 means unset. Storing 9 at index 4 fills 0 to 3 with it and makes the count 5.
TEST(ExperienceGenericListTest, StoringFillsWithUnsetAndCountsToTheLastSetValue)
{
    ExperienceGenericList list;
    list.store(4, 9);
    EXPECT_EQ(list.count, 5u);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(list.at(i), 1023u);
    EXPECT_EQ(list.at(4), 9u);
    // With index 4 unset again no set value is left, so the count drops from 5 straight to 0 and
    // not to 4.
    list.store(4, 1023);
    EXPECT_EQ(list.count, 0u);
    list.store(1, 3);
    // Index 6 is out of range and is ignored. The count of 2 comes from the value at index 1.
    list.store(6, 3);
    EXPECT_EQ(list.count, 2u);
}

TEST_F(ExperienceMembershipTest, ThePilotsGenericDataIsReportedThenSentAtMostEveryFortySteps)
{
    joinCloneUser(2);
    two.steps(40);
    // The join was sent as an event too. Clearing the list leaves the generic data as the one
    // thing counted below.
    two.clone.link.events.clear();
    PixExperienceControls* c = two.clone.framework->experienceControls();
    c->setPilotAvatarGenericData(3, 700);
    two.steps(1);
    ASSERT_FALSE(two.clone.controller.only("avData 2 161 pilot 3").empty());
    EXPECT_EQ(two.clone.controller.only("avData 2 161 pilot 3").back(), "avData 2 161 pilot 3 700");
    ASSERT_EQ(two.clone.link.events.size(), 1u);  // the first send goes at once
    two.steps(1);
    // This change comes one step after a send and has to wait. It must be kept in the meantime,
    // since nothing sets it again before the next send.
    c->setPilotAvatarGenericData(4, 5);
    two.steps(20);
    EXPECT_EQ(two.clone.link.events.size(), 1u);
    // The first value has reached the source of truth while the second is still held back on the
    // clone.
    EXPECT_EQ(two.sob.framework->warehouse().avatarGenericData[2].at(3), 700u);
    two.steps(25);  // more than 40 steps after the first send
    ASSERT_EQ(two.clone.link.events.size(), 2u);
    two.steps(10);
    EXPECT_EQ(two.sob.framework->warehouse().avatarGenericData[2].at(4), 5u);
    ASSERT_FALSE(two.sob.controller.only("avData 2 161 other 4").empty());
    EXPECT_EQ(two.sob.controller.only("avData 2 161 other 4").back(), "avData 2 161 other 4 5");
    // Sixty steps are longer than the pause between sends, so the silence cannot be put down to
    // waiting.
    two.steps(60);
    EXPECT_EQ(two.clone.link.events.size(), 2u);  // the echo matched: nothing more to send

    TestLogCapture log(u"Experience");
    // The value 1024 is one above the range and index 6 one beyond the last, which makes two log
    // lines. The 1023 below is accepted, because it is how a value is unset.
    c->setPilotAvatarGenericData(0, 1024);
    c->setPilotAvatarGenericData(6, 1);
    EXPECT_EQ(log.count(u"tag=31f675b7"), 2);
    c->setPilotAvatarGenericData(0, 1023);
    EXPECT_EQ(log.count(u"tag=31f675b7"), 2);
}

TEST_F(ExperienceMembershipTest, ExperienceGenericDataIsSetOnTheSourceOfTruthOnly)
{
    TestLogCapture log(u"Experience");
    // Three requests are refused for three reasons: the wrong copy, the index and the value. All
    // of them log the same tag, hence the count of 3.
    two.clone.framework->experienceControls()->setExperienceGenericData(0, 3);
    two.sob.framework->experienceControls()->setExperienceGenericData(6, 3);
    two.sob.framework->experienceControls()->setExperienceGenericData(0, 1024);
    EXPECT_EQ(log.count(u"tag=30dd665a Ignoring bad setExperienceGenericData request."), 3);
    two.sob.framework->experienceControls()->setExperienceGenericData(1, 44);
    two.steps(4);
    // The whole list is compared on both copies, so each controller must hear of the change
    // exactly once.
    EXPECT_EQ(two.clone.controller.only("expData"), std::vector<std::string>{"expData 1 44"});
    EXPECT_EQ(two.sob.controller.only("expData"), std::vector<std::string>{"expData 1 44"});
    EXPECT_EQ(two.clone.framework->experienceControls()->experienceGenericData(1), 44);
}

}  // namespace

namespace {

// Fetches one named record from the shared text file of expected bytes, so that the sent bytes are
// compared with data this test does not produce itself.
std::vector<u8> WireCase(const std::string& name)
{
    return RecordWire(std::string(ZAMTA_TEST_DATA_DIR) + "/ExperienceWire.txt", name);
}

TEST(ExperienceWireTest, StateAndEventsGoOutUnderTheHostsCodeAsTheIndependentPackerWritesThem)
{
    ExperienceTwoCopies two;
    // The eight bytes of the avatar's number all differ, so a swapped or missing byte changes the
    // result.
    two.sob.framework->setWarehouseSlot(0, 0x0102030405060708ull, 77);
    two.sob.link.states.clear();
    two.steps(1);
    const std::vector<u8> slot0 = WireCase("obstacleSlot0");
    // Other states may go out in the same step. One of them has to match the record byte for byte.
    bool sent = false;
    for (const std::vector<u8>& s : two.sob.link.states)
        sent = sent || s == slot0;
    EXPECT_TRUE(sent);

    // The clock is set by hand because the leave carries a step, and the recorded bytes hold for
    // one fixed time.
    two.host.clock().currentStepNumber = 5000;
    two.host.clock().uiLead = 10;
    two.clone.framework->setWarehouseSlot(2, ExperiencePilotA, 4990);  // the clone's own view
    // The clone's own member is fed back as if it had arrived from the source of truth. The step
    // after it lets the slot take the avatar, so that there is someone to leave.
    two.clone.framework->daspSink(two.clone.framework->warehouse().record(ExperienceCodeSlot + 2));
    two.clone.framework->step();
    two.clone.link.events.clear();
    two.clone.framework->slot(2)->requestLeave(false, false);
    ASSERT_EQ(two.clone.link.events.size(), 1u);
    EXPECT_EQ(two.clone.link.events[0], WireCase("obstacleLeave"));
}

}  // namespace
