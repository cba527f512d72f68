// The seats: join and leave timing on both copies, a rider object lost for more than 5 s, a
// control loss, and the seat requests' acceptance rules.
#include "ExperienceRig.h"
#include "RovivTestTesters.h"

#include "GuiMenuApi/PixGuiManNotifierSource.h"
#include "Roviv/RovivContact.h"
#include "World/PixWobPresenceDirectory.h"
#include "Zamta/InterfaceStringId.h"

#include <gtest/gtest.h>

namespace {

// Runs the same experience as a source of truth and a clone and checks when their seats fill,
// empty and refuse riders. A test writes an avatar and a start step into a slot on the source of
// truth, then steps the rig so that both copies act on it. The results are read from the
// controllers' logs, the slots and the warehouse. Seat changes are timed in steps, while the limit
// for a lost rider object is driven by a separate clock in seconds, which the tests move by hand.
class ExperienceSlotTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        two.sob.framework->setScriptFileName(u"exp/chat.lua");
        two.steps(5);
    }

    // The source of truth seats the avatar from step on.
    void seat(int slot, u64 who, s64 step) { two.sob.framework->setWarehouseSlot(slot, who, static_cast<u64>(step)); }

    ExperienceTwoCopies two;
};

TEST_F(ExperienceSlotTest, StartJoinJoinAndLeaveComeAtTheSameStepsOnBothCopies)
{
    // Ten steps of lead leave room for startJoin, which comes two steps before the join step. With
    // now at 100, the join step is 110, startJoin is logged at 108, and join at 110 plus
    // JoinBlurSteps.
    const s64 joinStep = two.now() + 10;
    seat(0, ExperiencePilotB, joinStep);
    two.steps(40);
    EXPECT_EQ(two.sob.controller.only("startJoin"), std::vector<std::string>{"startJoin 0 178 pilot @" + std::to_string(joinStep - 2)});
    // The step is the same on both copies; just the tag differs, "pilot" on the source of truth
    // and "other" on the clone for the same avatar.
    EXPECT_EQ(two.clone.controller.only("startJoin"), std::vector<std::string>{"startJoin 0 178 other @" + std::to_string(joinStep - 2)});
    EXPECT_EQ(two.sob.controller.only("join"), std::vector<std::string>{"join 0 178 pilot @" + std::to_string(joinStep + ExperienceSlot::JoinBlurSteps)});
    EXPECT_EQ(two.clone.controller.only("join"), std::vector<std::string>{"join 0 178 other @" + std::to_string(joinStep + ExperienceSlot::JoinBlurSteps)});

    // The seat holds the rider's placement and parts 1 and 3 from the join step, open-ended.
    ExperienceTestRider* onSob = two.world.rider(ExperiencePilotB);
    for (int n = 0; n < 3; ++n) {
        ASSERT_NE(two.sob.framework->slot(0)->dinRequest(n), nullptr) << n;
        EXPECT_EQ(two.sob.framework->slot(0)->dinRequest(n)->desc().start, static_cast<u64>(joinStep));
        // An end of 0 means the request has no end yet; the leave below fills it in.
        EXPECT_EQ(two.sob.framework->slot(0)->dinRequest(n)->desc().end, 0u);
        EXPECT_EQ(two.sob.framework->slot(0)->dinRequest(n)->desc().priority, 2);
        // Request n is held by the rider's helper n, and one live request there rules out a
        // duplicate from the join.
        EXPECT_EQ(onSob->helpers[n].liveRequestCount(), 1u);
    }

    const s64 leaveStep = two.now() + 10;
    seat(0, 0, leaveStep);
    two.steps(20);
    EXPECT_EQ(two.sob.controller.only("leave").size(), 1u);
    EXPECT_EQ(two.clone.controller.only("leave").size(), 1u);
    // The requests end at the leave step and go once it lies behind the state window.
    for (int n = 0; n < 3; ++n)
        EXPECT_EQ(two.sob.framework->slot(0)->dinRequest(n)->desc().end, static_cast<u64>(leaveStep));
    // At this point the leave step lies 10 steps back and the requests still exist. After 25 more
    // it lies 35 back, and both the requests and the rider are gone.
    two.steps(25);
    EXPECT_EQ(two.sob.framework->slot(0)->riderDoid(), 0u);
    EXPECT_EQ(two.clone.framework->slot(0)->riderDoid(), 0u);
    EXPECT_EQ(two.sob.framework->slot(0)->dinRequest(0), nullptr);
}

TEST_F(ExperienceSlotTest, ARiderObjectLostForMoreThanFiveSecondsIsRemoved)
{
    seat(1, ExperiencePilotA, two.now() + 2);
    two.steps(30);
    ASSERT_EQ(two.sob.framework->avInSlot(1), ExperiencePilotA);
    // The object is moved out, not destroyed, so it can no longer be found in the world but
    // pointers to it stay valid during the test. The erase is needed as well, because the move
    // leaves a null entry under the key.
    auto gone = std::move(two.world.riders[ExperiencePilotA]);
    two.world.riders.erase(ExperiencePilotA);
    // This step lets the framework notice the loss before the clock is moved, so the five seconds
    // count from here.
    two.steps(1);
    EXPECT_EQ(two.sob.framework->warehouse().slot[1].who, ExperiencePilotA);
    two.sob.time.step(4.9);
    two.steps(1);
    EXPECT_EQ(two.sob.framework->warehouse().slot[1].who, ExperiencePilotA);
    // Brings the time moved by hand to 4.9 + 0.2 = 5.1 seconds, just past the limit.
    two.sob.time.step(0.2);
    two.steps(1);
    EXPECT_EQ(two.sob.framework->warehouse().slot[1].who, 0u);
    // The slot is emptied at the current step, not at the step where the object was lost.
    EXPECT_EQ(static_cast<s64>(two.sob.framework->warehouse().slot[1].step), two.now());
}

TEST_F(ExperienceSlotTest, ARiderObjectBackInTimeRejoinsQuietly)
{
    seat(1, ExperiencePilotA, two.now() + 2);
    two.steps(30);
    auto gone = std::move(two.world.riders[ExperiencePilotA]);
    two.world.riders.erase(ExperiencePilotA);
    two.steps(1);
    // It comes back as a new object.
    two.world.riders[ExperiencePilotA] = std::make_unique<ExperienceTestRider>(ExperiencePilotA, two.world.now);
    two.steps(30);
    EXPECT_EQ(two.sob.framework->avInSlot(1), ExperiencePilotA);
    // The counts cover both arrivals: the new object goes through startJoin again, but the
    // controller is not told of a second join.
    EXPECT_EQ(two.sob.controller.only("join").size(), 1u);
    EXPECT_EQ(two.sob.controller.only("startJoin").size(), 2u);
}

TEST_F(ExperienceSlotTest, AControlLossEmptiesTheSlotAtItsStep)
{
    seat(2, ExperiencePilotA, two.now() + 2);
    two.steps(30);
    const u64 lost = static_cast<u64>(two.now() + 3);
    // Both copies are told of the loss with the same step, so the clone need not wait for the
    // source of truth to empty its slot.
    two.sob.framework->slot(2)->loseControlAt(lost);
    two.clone.framework->slot(2)->loseControlAt(lost);
    two.steps(1);
    // One step has run, so the loss still lies two steps ahead, yet the occupant already reads 0
    // and occupantStep tells when that takes effect.
    EXPECT_EQ(two.clone.framework->slot(2)->occupant(), 0u);
    EXPECT_EQ(two.clone.framework->slot(2)->occupantStep(), lost);
    EXPECT_EQ(two.sob.framework->warehouse().slot[2].who, 0u);
    EXPECT_EQ(two.sob.framework->warehouse().slot[2].step, lost);
    two.steps(10);
    // Later steps must leave the clone's warehouse with the step of the loss, not with a newer
    // one.
    EXPECT_EQ(two.clone.framework->warehouse().slot[2].step, lost);
}

TEST_F(ExperienceSlotTest, ASeatAcceptsOnlyAFreeSlotAndAnAvatarSeatedNowhereElse)
{
    ExperienceFramework1* f = two.sob.framework;
    PiWobRider* a = two.world.riderOf(ExperiencePilotA);
    EXPECT_TRUE(f->slot(0)->acceptsRider(two.now(), a));
    seat(0, ExperiencePilotA, two.now() + 2);
    // After one step the seat's start is still a step ahead, but the slot already counts as taken
    // and Ann as seated, as the refusals below show.
    two.steps(1);
    EXPECT_FALSE(f->slot(0)->acceptsRider(two.now(), two.world.riderOf(ExperiencePilotB)));
    EXPECT_FALSE(f->slot(1)->acceptsRider(two.now(), a));
    EXPECT_TRUE(f->slot(1)->acceptsRider(two.now(), two.world.riderOf(ExperiencePilotB)));
    f->setEnabled(false);
    f->setEnabled(true);
    // A null rider is refused, also right after the experience has been switched off and on.
    EXPECT_FALSE(f->slot(3)->acceptsRider(two.now(), nullptr));
}

TEST_F(ExperienceSlotTest, ALeaveRequestIsResentNoSoonerThanFortyStepsLater)
{
    seat(3, ExperiencePilotA, two.now() + 2);
    two.steps(30);
    two.clone.link.events.clear();
    ExperienceSlot* s = two.clone.framework->slot(3);
    s->requestLeave(false, false);
    // A second request in the same step sends nothing, so the link holds one event.
    s->requestLeave(false, false);
    EXPECT_EQ(two.clone.link.events.size(), 1u);
    // Moves the step number directly, without running any steps, so a new event can come only from
    // the request below. A gap of exactly 40 is already enough.
    two.host.clock().currentStepNumber += 40;
    s->requestLeave(false, false);
    EXPECT_EQ(two.clone.link.events.size(), 2u);
}

// A space that keeps the presences registered with it, by node.
class SeatSpace final : public RovivTestDirectory
{
public:
    WobPresenceNode* addPresence(PiWobPresence* presence) override
    {
        nodes.push_back(std::make_unique<int>(0));
        // The address serves purely as a unique key and is never read through. The ints stay in
        // nodes until the space goes, so a removed node's address cannot come back for a later
        // presence.
        WobPresenceNode* node = reinterpret_cast<WobPresenceNode*>(nodes.back().get());
        entries[node] = {presence, Triple(0, 0, 0), 0.0};
        return node;
    }
    void updatePresence(WobPresenceNode* node, const Triple& position, double radius) override
    {
        // An unknown node ends the call here; otherwise the map's index operator would quietly
        // create an entry for it.
        ASSERT_EQ(entries.count(node), 1u);
        entries[node].position = position;
        entries[node].radius = radius;
    }
    void removePresence(WobPresenceNode* node) override
    {
        // erase returns 0 for a node that is not registered, so removing a presence twice fails
        // the test.
        EXPECT_EQ(entries.erase(node), 1u);
        ++removals;
    }
    struct Entry
    {
        PiWobPresence* presence;
        Triple position;
        double radius;
    };
    std::vector<std::unique_ptr<int>> nodes;
    std::map<WobPresenceNode*, Entry> entries;
    int removals = 0;
};

// The query's untyped result is cast straight back to Face, with no pointer adjustment. It must
// therefore already point at that very base, which is why the menu checks below cast the menu to
// the face before comparing.
template <class Face>
Face* Asked(PiWobPresence* p, s32 index)
{
    return static_cast<Face*>(p->presenceQueryInterface(InterfaceStringId<Face>(), index));
}

// Each seat stands in the experience's space at its node, radius 1.35, with a presence of its own
// (the experience's doid, the seat's part id, radius 0.5 when asked for an avatar) that answers
// the seat's faces by the id asked; the seat takes riders through the source of truth and goes
// from the space with its slot.
TEST_F(ExperienceSlotTest, EachSeatStandsInTheSpaceWithItsPresenceAndItsSeat)
{
    SeatSpace space;
    two.sob.services.presences = &space;
    two.sob.framework->setServices(two.sob.services);
    for (int i = 0; i < 4; ++i) {
        const std::string digits = std::to_string(i);
        // Seat i gets the node "slot0" plus its digit at x = i + 1, so "slot02" stands at x = 3.
        two.sob.model.place(u"slot0" + std::u16string(digits.begin(), digits.end()), 10 + i, Triple(i + 1.0, 0, 0));
    }
    two.sob.framework->setModelSource(&two.sob.model);
    two.steps(2);
    ASSERT_EQ(space.entries.size(), 4u);
    for (const auto& [node, entry] : space.entries) {
        PiWobPresence* p = entry.presence;
        // The part id is 130 plus the slot number, so part 131 belongs to slot 1. The range check
        // comes before the subtraction is used as a slot index.
        const u8 part = p->presenceKind();
        ASSERT_GE(part, 130);
        ASSERT_LE(part, 133);
        ExperienceSlot* s = two.sob.framework->slot(part - 130);
        EXPECT_EQ(p, s->presence());
        EXPECT_EQ(p->presenceDoid(), ExperienceTestDoid);
        EXPECT_EQ(entry.radius, 1.35);
        // From x = slot + 1 and slot = part - 130 follows x = part - 129: part 132 stands at 3.
        EXPECT_NEAR(entry.position.x(), part - 129.0, 1e-9);
        EXPECT_NEAR(entry.position.y(), 0.0, 1e-9);
        EXPECT_NEAR(entry.position.z(), 0.0, 1e-9);
    }
    ExperienceSlot* s = two.sob.framework->slot(1);
    PiWobPresence* p = s->presence();
    Triple at;
    double radius = 0.0;
    EXPECT_EQ(p->presencePositionAt(ExperiencePilotA, &at, &radius), 0);
    EXPECT_NEAR(at.x(), 2.0, 1e-9);
    EXPECT_EQ(radius, 0.5);
    // A result of 0 means answered; without an avatar id the presence gives 1 for both position
    // and orientation.
    EXPECT_EQ(p->presencePositionAt(0, &at, &radius), 1);
    FastOri o;
    EXPECT_EQ(p->presenceOrientationAt(ExperiencePilotA, &o), 0);
    EXPECT_EQ(p->presenceOrientationAt(0, &o), 1);

    // The faces by the id asked.
    EXPECT_EQ(Asked<PiWobPresence>(p, 131), p);
    EXPECT_EQ(Asked<PiWobPresence>(p, 0), nullptr);
    EXPECT_EQ(Asked<PiWobSeat>(p, -1), s->seat());
    EXPECT_EQ(Asked<PiWobSeat>(p, 0), s->seat());
    EXPECT_EQ(Asked<PiWobSeat>(p, 5), nullptr);
    EXPECT_EQ(Asked<PiWobInteractable>(p, 77), static_cast<PiWobInteractable*>(s->menu()));
    EXPECT_EQ(Asked<PixGuiManNotifierSource>(p, 0), static_cast<PixGuiManNotifierSource*>(s->menu()));
    EXPECT_EQ(Asked<PixGuiManNotifierSource>(p, 1), nullptr);
    // The seat's own cylinder; the prop's testers stay the prop's.
    EXPECT_EQ(Asked<PixRovivCollTester>(p, 0), s->collTester());
    EXPECT_EQ(Asked<PixRovivCollTester>(p, 1), nullptr);
    EXPECT_EQ(two.sob.framework->queryPartInterface(InterfaceStringId<PiWobPresence>(), 131), p);

    // The seat: its tuning values, a join through the source of truth, its rider once seated.
    PiWobSeat* seat = s->seat();
    EXPECT_EQ(seat->seatValue0(), 0.5);
    EXPECT_EQ(seat->seatValue1(), 0.5);
    EXPECT_EQ(seat->seatValue2(), 0.01);
    EXPECT_EQ(seat->seatValue3(), 0.01);
    EXPECT_EQ(seat->seatValue4(), 0.01);
    EXPECT_EQ(seat->seatKind(), 1u);
    PiWobRider* bob = two.world.riderOf(ExperiencePilotB);
    // Bob may get on while the seat is free; the same test refuses Ann at the end, once Bob sits
    // there.
    EXPECT_TRUE(seat->menuGetOnTest(two.now(), bob));
    EXPECT_EQ(seat->localRider(), nullptr);
    seat->getOn(bob, 0);
    EXPECT_EQ(s->occupant(), 0u);  // nothing changes before the source of truth answers
    two.steps(40);
    EXPECT_EQ(s->occupant(), ExperiencePilotB);
    EXPECT_EQ(seat->localRider(), bob);
    EXPECT_FALSE(seat->menuGetOnTest(two.now(), two.world.riderOf(ExperiencePilotA)));

    two.sob.framework->setEnabled(false);
    // Disabling the experience takes all four presences out of the space, each through its own
    // node.
    EXPECT_EQ(space.removals, 4);
    EXPECT_TRUE(space.entries.empty());
    // The space is local to this test and the rig outlives it, so the pointer is cleared and the
    // services are handed over again before it goes.
    two.sob.services.presences = nullptr;
    two.sob.framework->setServices(two.sob.services);
}

}  // namespace
