// Seating a conversation's participants at the chat prop's group: in ascending doid order, a group
// still empty on its source of truth placed between the first two and moved there first, done when
// the group holds them all.
#include "ImLocalWorld/ImChatSceneObjects.h"

#include "Acc/PixChatgroupProvider.h"
#include "Fid/Fid.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A participant that is nothing but its doid: pose, height and skeleton are refused, so seating
// has to manage with the doid alone.
struct Participant final : PixChatgroupParticipant
{
    explicit Participant(u64 d) : doid(d) {}
    u64 participantDoid() override { return doid; }
    bool participantPose(Triple*, FastOri*) override { return false; }
    bool participantHeight(double*) override { return false; }
    PixAnimatableSkeleton* participantSkeleton() override { return nullptr; }
    bool participantMayJoin() override { return true; }
    void chatgroupFull(PixChatgroupProvider*) override {}
    double participantMotion() override { return 0.0; }
    void setChatgroupProvider(PixChatgroupProvider*) override {}
    u64 doid;
};

// Every call as a line; answers as set.
struct Group final : PixChatgroupProvider
{
    int chatgroupState() override { return state; }
    bool isChatgroupMember(u64) override { return false; }
    u64 chatgroupDoid() override { return 7777; }
    const WChar* chatgroupName() override { return u"ExperienceFramework1"; }
    // The pose is written even when betweenAnswer is a refusal. A caller that ignored the answer
    // would go on to placeOwner and leave an "owner" line in the calls.
    int placeBetween(PixChatgroupParticipant* a, PixChatgroupParticipant* b, PixChatgroupPlacementChecker* checker,
                     Triple* position, FastOri* orientation) override
    {
        calls.push_back("between " + std::to_string(a->participantDoid()) + " " + std::to_string(b->participantDoid()) +
                        (checker == nullptr ? " unchecked" : " checked"));
        *position = Triple(1, 2, 3);
        *orientation = turned;
        return betweenAnswer;
    }
    int placeOwner(const Triple& position, const FastOri& orientation) override
    {
        ownerPosition = position;
        ownerOrientation = orientation;
        calls.push_back("owner");
        return ownerAnswer;
    }
    int conversationCentre(Triple*, double*) override { return 1; }
    int noPropArea(Triple*, double*) override { return 1; }
    void requestJoin(PixChatgroupParticipant* p, u32 delay) override
    {
        calls.push_back("join " + std::to_string(p->participantDoid()) + " " + std::to_string(delay));
    }
    void requestLeave(PixChatgroupParticipant*) override { calls.push_back("leave"); }
    double fullSince() override { return 0.0; }
    u32 participantCount() override { return held; }
    PixChatgroupParticipant* nthParticipant(u32) override { return nullptr; }
    bool isParticipant(PixChatgroupParticipant*) override { return false; }
    u32 slotCount() override { return 4; }

    // As the cases use it: 1 is empty on a clone, 2 is empty on its source of truth, 3 is partly
    // occupied. Only 2 leads to placing.
    int state = 2;
    // Zero is success for both answers; the refusals in the cases, 3 and 1, end the seating before
    // any join is requested.
    int betweenAnswer = 0;
    int ownerAnswer = 0;
    // Set by the test and not raised by requestJoin, so a case can request three joins and still
    // report that only two were taken.
    u32 held = 3;
    FastOri turned = FastOri::identity();
    Triple ownerPosition{0, 0, 0};
    FastOri ownerOrientation = FastOri::identity();
    std::vector<std::string> calls;
};

TEST(ImSeatChatgroup, JoinsInDoidOrderAfterPlacingAnEmptyGroupBetweenTheFirstTwo)
{
    FidEnableFidsInThread();
    using Calls = std::vector<std::string>;
    // Each line is "join", the doid and the delay. The participants are passed as 30, 4, 9 and
    // must be asked in the order 4, 9, 30, each with delay 1.
    const Calls joins = {"join 4 1", "join 9 1", "join 30 1"};
    const Calls placed = {"between 4 9 unchecked", "owner", "join 4 1", "join 9 1", "join 30 1"};
    struct Case
    {
        const char* what;
        int state;
        int between;
        int owner;
        // Measured against the three participants passed in: 3 held means seated, 2 does not,
        // although all three joins went out.
        u32 held;
        bool seated;
        Calls calls;
    } cases[] = {
        {"empty on its source of truth", 2, 0, 0, 3, true, placed},
        {"partly occupied: no placing", 3, 0, 0, 3, true, joins},
        {"empty on a clone: no placing", 1, 0, 0, 3, true, joins},
        {"not every join taken yet", 3, 0, 0, 2, false, joins},
        {"placing refused", 2, 3, 0, 3, false, {"between 4 9 unchecked"}},
        {"moving refused", 2, 0, 1, 3, false, {"between 4 9 unchecked", "owner"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Participant p30(30), p4(4), p9(9);
        Group group;
        group.state = c.state;
        group.betweenAnswer = c.between;
        group.ownerAnswer = c.owner;
        group.held = c.held;
        // A quarter turn differs from the identity that ownerOrientation starts with, so the
        // orientation checks below fail if the placement's orientation is not handed on.
        group.turned.yaw(90.0);
        EXPECT_EQ(ImSeatChatgroup(&group, {&p30, &p4, &p9}), c.seated);
        EXPECT_EQ(group.calls, c.calls);
        // This takes in the "moving refused" row, since placeOwner records its arguments before it
        // answers. The "placing refused" row never reaches placeOwner and is left out.
        if (c.state == 2 && c.between == 0) {
            // The object goes where the placement put the group.
            EXPECT_EQ(group.ownerPosition.x(), 1.0);
            EXPECT_EQ(group.ownerPosition.y(), 2.0);
            EXPECT_EQ(group.ownerPosition.z(), 3.0);
            EXPECT_FLOAT_EQ(group.ownerOrientation.w, group.turned.w);
            EXPECT_FLOAT_EQ(group.ownerOrientation.y, group.turned.y);
        }
    }
}

// Bad input is turned down before anything is asked of the group. In {&p1, nullptr} the first
// entry is usable, yet no join may be logged for it, so the whole list is checked first. The empty
// list fails even though the group claims 3 members.
TEST(ImSeatChatgroup, NoGroupOrAMissingParticipantSeatsNobody)
{
    FidEnableFidsInThread();
    Participant p1(1), p2(2);
    Group group;
    EXPECT_FALSE(ImSeatChatgroup(nullptr, {&p1, &p2}));
    EXPECT_FALSE(ImSeatChatgroup(&group, {}));
    EXPECT_FALSE(ImSeatChatgroup(&group, {&p1, nullptr}));
    EXPECT_TRUE(group.calls.empty());
}

}  // namespace
