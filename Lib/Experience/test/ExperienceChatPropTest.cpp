// Chat props on a model written by the model writer: seats per layout node, the seat map for 2 to
// 7 members with height offsets over a floor, the nearest or the last place, the last member
// emptied when the others left, the conversation state, the areas and the conversation flag.
#include "Experience/ExperienceSomModel.h"
#include "AppApi/PixGuiManCursorPreferences.h"
#include "Env/EnvAccessors.h"
#include "Editor/PixEditableObject.h"
#include "GuiConstants/GuiConstantsCommonWord.h"
#include "HostApi/PiWobAvatar.h"
#include "HostApi/PixActivityFlagPositioner.h"
#include "HostApi/PixWobPositionAdjustmentAdvisor.h"
#include "Roviv/RovivSingleBall.h"
#include "Som/Som1.h"
#include "World/PixWobPresenceDirectory.h"
#include "Zamta/InterfaceStringId.h"

#include "ChatPropScene.h"
#include "ExpectTriple.h"
#include "ExperienceRig.h"
#include "ExperienceTestEnvironment.h"
#include "NarrowText.h"
#include "RovivTestTesters.h"
#include "SomLoadRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace {

// The wire form of a height offset: code = trunc((o + 3) x 127 / 6 + 0.5), o = code x 6 / 127 - 3.
double WireHeight(double offset)
{
    const double code = std::trunc((offset + 3.0) * 127.0 / 6.0 + 0.5);
    return code * 6.0 / 127.0 - 3.0;
}

class ExperienceChatPropTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        som = LoadChatPropSom(models);
        ASSERT_TRUE(som->isLoaded());
        floor.offset = 0.0;
        space.shapes.push_back(&floor);
        PlaceChatPropCopies(two, space, &model);
        two.sob.framework->setAutoChatGroup(true);
        two.sob.framework->setScriptFileName(u"exp/chat.lua");
        two.steps(5);
        for (u64 who = 0x100; who < 0x108; ++who)
            two.world.addAvatar(who, u"guest");
    }
    void TearDown() override
    {
        for (ExperienceCopy* c : {&two.sob, &two.clone})
            c->framework->setModelSource(nullptr);
        som->releaseSom();
    }

    void join(int slot, u64 who) { two.sob.framework->setWarehouseSlot(slot, who, static_cast<u64>(two.now() + 1)); }
    // The written model in both copies, three steps on.
    void useModel()
    {
        model = ExperienceSomModel(som);
        for (ExperienceCopy* c : {&two.sob, &two.clone})
            c->framework->setModelSource(&model);
        two.steps(3);
    }

    SomLoadRig models;
    PixSom* som = nullptr;
    ExperienceSomModel model{nullptr};
    RovivTestPlane floor;
    RovivTestDirectory space;
    ExperienceTwoCopies two;
};

TEST_F(ExperienceChatPropTest, SeatsFollowTheLayoutNodesAndTheMapGrowsWithTheMembers)
{
    model = ExperienceSomModel(som);
    for (ExperienceCopy* c : {&two.sob, &two.clone})
        c->framework->setModelSource(&model);
    two.steps(3);
    // "slot1p00" to "slot7p06": seven seats.
    EXPECT_EQ(two.sob.framework->numSlots(), 7);
    EXPECT_EQ(two.clone.framework->numSlots(), 7);
    EXPECT_TRUE(two.clone.framework->warehouse().isAutoChatGroup);

    for (int members = 1; members <= 7; ++members) {
        join(members - 1, 0x100 + members);
        two.steps(4);
        const ExperienceSlotMap& map = two.clone.framework->warehouse().slotMap;
        ASSERT_EQ(map.inUse, static_cast<u32>(members));
        for (int j = 0; j < members; ++j) {
            // Nobody says where it stands: every joiner takes the last place.
            EXPECT_EQ(map.modelToSlot[j], static_cast<u32>(j)) << members;
            // No participant height: the node's own height in the model, less its height above the
            // floor (a probing ball of radius 1 a metre up touches at once).
            const double nodeY = members == 2 && j == 1 ? 0.6 : 0.0;
            const double above = 1.0 + nodeY - 1.0 - 0.001;
            EXPECT_NEAR(map.heightOffset[j], WireHeight(nodeY - above), 1e-12) << members << " " << j;
        }
        // The controls see the places.
        EXPECT_EQ(two.clone.framework->experienceControls()->modelIndexesInUse(), members);
        EXPECT_EQ(two.clone.framework->experienceControls()->slotIdFromModelIndex(members - 1), members - 1);
        EXPECT_EQ(two.clone.framework->experienceControls()->slotIdFromModelIndex(members), -1);
        EXPECT_EQ(two.clone.framework->experienceControls()->modelIndexFromSlotId(members - 1), members - 1);
    }
    // Each seat sits at its place of the seven-member layout, raised by its height offset.
    two.steps(15);
    const std::vector<ChatPropPlace> places = ChatPropPlaces(true);
    for (const ChatPropPlace& p : places) {
        if (p.name != u"slot7p03")
            continue;
        const ExperienceSlot* s = two.clone.framework->slot(3);
        // The model file keeps single precision.
        EXPECT_NEAR(s->worldPosition().x(), p.position.x(), 1e-3);
        EXPECT_NEAR(s->worldPosition().z(), p.position.z(), 1e-3);
        EXPECT_NEAR(s->worldPosition().y(), 1.0 + s->heightOffset(), 1e-3);
    }
}

TEST_F(ExperienceChatPropTest, AJoinerTakesTheNearestPlaceUnlessTheScriptSaysOtherwise)
{
    model = ExperienceSomModel(som);
    two.sob.framework->setModelSource(&model);
    two.steps(2);
    join(0, 0x101);
    two.steps(2);
    // Place 0 of the two-member layout lies at (1.2, 0, 0): a joiner standing there takes it.
    two.world.positions[0x102] = Triple(1.2, 1.0, 0.0);
    two.world.heights[0x102] = 1.5;
    join(1, 0x102);
    two.steps(2);
    const ExperienceSlotMap& map = two.sob.framework->warehouse().slotMap;
    ASSERT_EQ(map.inUse, 2u);
    EXPECT_EQ(map.modelToSlot[0], 1u);
    EXPECT_EQ(map.modelToSlot[1], 0u);
    // Its own height, less the place's height above the floor.
    EXPECT_NEAR(map.heightOffset[0], WireHeight(1.5 - (1.0 - 1.0 - 0.001)), 1e-12);
    EXPECT_EQ(two.sob.framework->experienceControls()->modelIndexFromSlotId(1), 0);
}

TEST_F(ExperienceChatPropTest, MovingThePropRecomputesTheHeightsAtTheNextStep)
{
    model = ExperienceSomModel(som);
    two.sob.framework->setModelSource(&model);
    two.steps(2);
    join(0, 0x101);
    join(1, 0x102);
    two.steps(4);
    const double before = two.clone.framework->warehouse().slotMap.heightOffset[0];
    // Raised 1.5 more: each place stands 1.5 higher above the floor.
    two.sob.framework->setRootPosition(Triple(0, 2.5, 0));
    two.steps(4);
    EXPECT_NEAR(two.clone.framework->warehouse().slotMap.heightOffset[0], WireHeight(0.0 - (1.5 - 0.001)), 1e-12);
    EXPECT_NE(two.clone.framework->warehouse().slotMap.heightOffset[0], before);
}

TEST_F(ExperienceChatPropTest, WhenOnlyOneMemberIsLeftItLeavesToo)
{
    model = ExperienceSomModel(som);
    two.sob.framework->setModelSource(&model);
    two.steps(2);
    join(0, 0x101);
    join(1, 0x102);
    join(2, 0x103);
    two.steps(30);
    two.sob.framework->setWarehouseSlot(0, 0, static_cast<u64>(two.now() + 1));
    EXPECT_EQ(two.sob.framework->warehouse().slotMap.inUse, 2u);
    two.sob.framework->setWarehouseSlot(2, 0, static_cast<u64>(two.now() + 1));
    // The last one goes at now + the latency allowance (3) + 1.
    EXPECT_EQ(two.sob.framework->warehouse().slot[1].who, 0u);
    EXPECT_EQ(static_cast<s64>(two.sob.framework->warehouse().slot[1].step), two.now() + 3 + 1);
    EXPECT_EQ(two.sob.framework->warehouse().slotMap.inUse, 0u);
}

// The prop's chat group as its object's interface query answers it, null when it has none.
PixChatgroupProvider* GroupOf(ExperienceFramework1* f)
{
    return static_cast<PixChatgroupProvider*>(f->queryPartInterface(InterfaceStringId<PixChatgroupProvider>(), 129));
}

// Joins through the group go to the source of truth, which seats each avatar in the first free
// slot and maps it onto the layout for the members present. Two members sit at "slot2p00" (1.2,
// 0, 0) and "slot2p01" (1.2 cos 180, 0.6, 1.2 sin 180) of the model, a metre up with the root,
// each raised by its height offset: the node's height less its height above the floor (node height
// - 0.001), 0.001 on the wire: trunc(3.001 x 127 / 6 + 0.5) = 64, 64 x 6 / 127 - 3 = 3 / 127.
TEST_F(ExperienceChatPropTest, AParticipantJoiningThroughTheGroupIsSeatedAtItsPlace)
{
    useModel();
    PixChatgroupProvider* group = GroupOf(two.sob.framework);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->chatgroupDoid(), ExperienceTestDoid);
    EXPECT_EQ(NarrowText(group->chatgroupName()), "ExperienceFramework1");
    EXPECT_EQ(group->slotCount(), 7u);
    EXPECT_EQ(group->chatgroupState(), 2);
    EXPECT_EQ(group->participantCount(), 0u);
    ExperienceTestParticipant* first = two.world.participant(0x101);
    ExperienceTestParticipant* second = two.world.participant(0x102);
    group->requestJoin(first, 1);
    group->requestJoin(second, 1);
    two.steps(40);

    EXPECT_EQ(two.sob.framework->warehouse().slot[0].who, 0x101u);
    EXPECT_EQ(two.sob.framework->warehouse().slot[1].who, 0x102u);
    ASSERT_EQ(group->participantCount(), 2u);
    EXPECT_EQ(group->nthParticipant(0), first);
    EXPECT_EQ(group->nthParticipant(1), second);
    EXPECT_EQ(group->nthParticipant(2), nullptr);
    EXPECT_TRUE(group->isParticipant(second));
    EXPECT_TRUE(group->isChatgroupMember(0x101));
    EXPECT_FALSE(group->isChatgroupMember(0x103));
    // Each avatar heard which group seated it.
    EXPECT_EQ(first->provider, group);
    EXPECT_EQ(second->provider, group);

    const double lift = 3.0 / 127.0;
    struct Seat
    {
        int slot;
        double x, y, z;
    } seats[] = {{0, 1.2, 1.0 + lift, 0.0}, {1, -1.2, 1.0 + 0.6 + lift, 0.0}};
    for (ExperienceCopy* c : {&two.sob, &two.clone})
        for (const Seat& seat : seats) {
            SCOPED_TRACE(seat.slot);
            // The model file keeps single precision.
            ExpectTriple(c->framework->slot(seat.slot)->worldPosition(), seat.x, seat.y, seat.z, 1e-3);
        }
}

// The user's own leave through the group frees its slot, which the next joiner takes; a leave for
// someone without a place sends nothing.
TEST_F(ExperienceChatPropTest, ALeaveThroughTheGroupFreesTheSlot)
{
    useModel();
    PixChatgroupProvider* group = GroupOf(two.sob.framework);
    ASSERT_NE(group, nullptr);
    for (u64 who : {ExperiencePilotB, u64{0x101}, u64{0x102}})
        group->requestJoin(two.world.participant(who), 1);
    two.steps(40);
    ASSERT_EQ(group->participantCount(), 3u);
    ASSERT_EQ(two.sob.framework->warehouse().slot[0].who, ExperiencePilotB);

    const size_t sent = two.sob.link.events.size();
    group->requestLeave(two.world.participant(0x103));
    EXPECT_EQ(two.sob.link.events.size(), sent);
    group->requestLeave(two.world.participant(ExperiencePilotB));
    two.steps(40);
    EXPECT_EQ(two.sob.framework->warehouse().slot[0].who, 0u);
    EXPECT_EQ(group->participantCount(), 2u);
    EXPECT_FALSE(group->isChatgroupMember(ExperiencePilotB));
    EXPECT_FALSE(group->isParticipant(two.world.participant(ExperiencePilotB)));
    EXPECT_EQ(two.clone.framework->slot(0)->occupant(), 0u);

    group->requestJoin(two.world.participant(0x103), 1);
    two.steps(40);
    EXPECT_EQ(two.sob.framework->warehouse().slot[0].who, 0x103u);
    EXPECT_EQ(group->participantCount(), 3u);
}

// Seven slots take seven avatars; the eighth is refused and hears of no group.
TEST_F(ExperienceChatPropTest, AJoinBeyondTheSlotsIsRefused)
{
    useModel();
    PixChatgroupProvider* group = GroupOf(two.sob.framework);
    ASSERT_NE(group, nullptr);
    for (u64 who = 0x100; who < 0x108; ++who)
        group->requestJoin(two.world.participant(who), 1);
    two.steps(40);
    EXPECT_EQ(group->participantCount(), 7u);
    for (u64 who = 0x100; who < 0x107; ++who)
        EXPECT_TRUE(group->isChatgroupMember(who)) << who;
    EXPECT_FALSE(group->isChatgroupMember(0x107));
    EXPECT_EQ(two.world.participant(0x107)->provider, nullptr);
    EXPECT_EQ(group->chatgroupState(), 5);
}

// Only a chat prop has a chat group.
TEST(ExperienceChatgroupTest, AnExperienceThatIsNoChatPropHasNoGroup)
{
    ExperienceTwoCopies two;
    two.steps(3);
    EXPECT_EQ(GroupOf(two.sob.framework), nullptr);
    EXPECT_EQ(GroupOf(two.clone.framework), nullptr);
}

class JoinUser final : public PiWobAvatar
{
public:
    explicit JoinUser(u64 doid) : doid_(doid) {}
    u64 doid() override { return doid_; }

private:
    u64 doid_;
};

template <class Face>
Face* FaceOf(ExperienceFramework1* f, s32 part)
{
    return static_cast<Face*>(f->queryPartInterface(InterfaceStringId<Face>(), part));
}

// The framework's own part (its part id or -1) always answers the "Join" interaction and the
// position advice; the presence and the chat group only a chat prop; another part id nothing.
TEST(ExperienceChatgroupTest, TheFrameworksPartAnswersItsFacesByKind)
{
    ExperienceTwoCopies two;
    two.steps(3);
    ExperienceFramework1* f = two.clone.framework;
    for (s32 part : {129, -1}) {
        SCOPED_TRACE(part);
        EXPECT_NE(FaceOf<PiWobInteractable>(f, part), nullptr);
        EXPECT_NE(FaceOf<PixWobPositionAdjustmentAdvisor>(f, part), nullptr);
        EXPECT_EQ(FaceOf<PiWobPresence>(f, part), nullptr);
        EXPECT_EQ(FaceOf<PixChatgroupProvider>(f, part), nullptr);
    }
    EXPECT_EQ(FaceOf<PiWobInteractable>(f, 128), nullptr);
    EXPECT_EQ(FaceOf<PixWobPositionAdjustmentAdvisor>(f, 0), nullptr);
    // Outside a conversation nothing is blocked.
    EXPECT_FALSE(FaceOf<PixWobPositionAdjustmentAdvisor>(f, -1)->isPositionBlocked(Triple(0, 0, 0), 10.0));

    f->setAutoChatGroup(true);
    two.steps(3);
    ASSERT_TRUE(f->isAutoChatGroup());
    for (s32 part : {129, -1}) {
        SCOPED_TRACE(part);
        EXPECT_EQ(FaceOf<PiWobPresence>(f, part), f->propPresence());
        EXPECT_EQ(FaceOf<PixChatgroupProvider>(f, part), f->chatgroupProvider());
    }
    EXPECT_EQ(FaceOf<PiWobPresence>(f, 131), nullptr);
}

// The prop's one interaction is "Join", offered while some slot takes the avatar's rider; run, it
// asks the source of truth to seat the avatar, which takes the first free slot. Its title is slot
// 0's title, its approach point the prop centre lowered by 0.1 (offered) or 0.2.
TEST_F(ExperienceChatPropTest, TheJoinInteractionSeatsTheAvatarThroughTheSourceOfTruth)
{
    useModel();
    ExperienceFramework1* f = two.clone.framework;
    PiWobInteractable* join = FaceOf<PiWobInteractable>(f, 129);
    ASSERT_NE(join, nullptr);
    JoinUser guest(0x101);
    JoinUser stranger(0x999);  // no avatar object
    bool shown = false;
    EXPECT_EQ(join->numInteractions(&guest), 1);
    // The shared GUI word, in whatever wording the static data gives.
    EXPECT_EQ(join->interaction(0, &guest, &shown), GuiConstantsCommonWordJoin.stringId());
    EXPECT_TRUE(shown);
    EXPECT_EQ(join->defaultInteraction(&guest), 0);
    join->interaction(0, &stranger, &shown);
    EXPECT_FALSE(shown);
    EXPECT_EQ(join->defaultInteraction(&stranger), -1);
    EXPECT_TRUE(join->interaction(1, &guest, &shown).isNull());
    EXPECT_FALSE(shown);
    EXPECT_EQ(NarrowText(join->highlightTitle(0, &guest).chars()), "Chat Group");

    const size_t sent = two.clone.link.events.size();
    EXPECT_FALSE(join->executeNthInteraction(1, &guest));
    EXPECT_EQ(two.clone.link.events.size(), sent);
    EXPECT_TRUE(join->executeNamedInteraction(GuiConstantsCommonWordJoin.stringId(), &guest));
    ASSERT_EQ(two.clone.link.events.size(), sent + 1);
    two.steps(40);
    EXPECT_EQ(two.sob.framework->warehouse().slot[0].who, 0x101u);
    EXPECT_EQ(f->slot(0)->occupant(), 0x101u);
    // Seated, the guest is taken by no other slot.
    join->interaction(0, &guest, &shown);
    EXPECT_FALSE(shown);

    // Seated in a conversation, the prop has its centre.
    Triple centre;
    double radius = 0.0;
    ASSERT_EQ(f->conversationCentre(&centre, &radius), 0);
    JoinUser other(0x102);
    EXPECT_EQ(join->defaultInteraction(&other), 0);
    Triple point;
    ASSERT_TRUE(join->highlightAnchor(0, nullptr, &point));
    ExpectTriple(point, centre.x(), centre.y() - 0.1, centre.z(), 1e-9);
    ASSERT_TRUE(join->highlightAnchor(1, nullptr, &point));
    ExpectTriple(point, centre.x(), centre.y() - 0.2, centre.z(), 1e-9);
    EXPECT_FALSE(join->highlightAnchor(2, nullptr, &point));

    // Not operating, nobody is offered the join.
    f->setRunMode(RunModeFrozen);
    join->interaction(0, &other, &shown);
    EXPECT_FALSE(shown);
}

TEST_F(ExperienceChatPropTest, ConversationStateCentreAndAreas)
{
    ExperienceFramework1* f = two.clone.framework;
    f->setModelSource(nullptr);
    EXPECT_EQ(f->conversationState(), 0);  // no model
    model = ExperienceSomModel(som);
    for (ExperienceCopy* c : {&two.sob, &two.clone})
        c->framework->setModelSource(&model);
    two.steps(2);
    EXPECT_EQ(f->conversationState(), 1);
    EXPECT_EQ(two.sob.framework->conversationState(), 2);
    Triple centre;
    double radius = 0.0;
    EXPECT_EQ(f->conversationCentre(&centre, &radius), 1);
    EXPECT_FALSE(f->isPositionBlocked(Triple(0, 1, 0), 0.0));

    join(0, 0x101);
    two.steps(30);
    EXPECT_EQ(f->conversationState(), 3);
    ASSERT_EQ(f->conversationCentre(&centre, &radius), 0);
    // The nodes span x from -1.7 x cos(...) to 1.7 and z likewise; the box centre lies near the
    // root, half its diagonal plus 0.01 is the radius.
    EXPECT_NEAR(centre.y(), 1.0 + 0.3, 1e-3);
    EXPECT_GT(radius, 1.7);
    ASSERT_EQ(f->noPropArea(&centre, &radius), 0);
    EXPECT_NEAR(radius, 2.0, 1e-3);
    ExpectTriple(centre, 0, 1, 0, 1e-3);
    // The no-stand area: 0.5 around the centre node.
    EXPECT_TRUE(f->isPositionBlocked(Triple(0.4, 1.0, 0.0), 0.0));
    EXPECT_FALSE(f->isPositionBlocked(Triple(0.6, 1.0, 0.0), 0.0));
    EXPECT_TRUE(f->isPositionBlocked(Triple(0.6, 1.0, 0.0), 0.2));
    // The same advice through the prop's face.
    PixWobPositionAdjustmentAdvisor* advisor = static_cast<PixWobPositionAdjustmentAdvisor*>(
        f->queryPartInterface(InterfaceStringId<PixWobPositionAdjustmentAdvisor>(), -1));
    ASSERT_NE(advisor, nullptr);
    EXPECT_TRUE(advisor->isPositionBlocked(Triple(0.4, 1.0, 0.0), 0.0));
    EXPECT_FALSE(advisor->isPositionBlocked(Triple(0.6, 1.0, 0.0), 0.0));

    f->setEnabled(false);
    EXPECT_EQ(f->conversationState(), 0);
}

// A presence directory that keeps what is registered with it.
class RecordingSpace final : public RovivTestDirectory
{
public:
    WobPresenceNode* addPresence(PiWobPresence* presence) override
    {
        registered = presence;
        ++adds;
        return reinterpret_cast<WobPresenceNode*>(&node);
    }
    void updatePresence(WobPresenceNode* n, const Triple& position, double r) override
    {
        EXPECT_EQ(n, reinterpret_cast<WobPresenceNode*>(&node));
        centre = position;
        radius = r;
        ++updates;
    }
    void removePresence(WobPresenceNode* n) override
    {
        EXPECT_EQ(n, reinterpret_cast<WobPresenceNode*>(&node));
        registered = nullptr;
        ++removals;
    }

    int node = 0;
    PiWobPresence* registered = nullptr;
    int adds = 0;
    int updates = 0;
    int removals = 0;
    Triple centre;
    double radius = 0.0;
};

// The clone's space records presences; it outlives the clone's registration.
class ExperiencePresenceTest : public ExperienceChatPropTest
{
protected:
    void SetUp() override
    {
        ExperienceChatPropTest::SetUp();
        registry.shapes = space.shapes;
        two.clone.services.presences = &registry;
        two.clone.framework->setServices(two.clone.services);
    }
    void TearDown() override
    {
        // Disabled, the clone withdraws its presence at its next step.
        two.clone.framework->setEnabled(false);
        two.steps(1);
        EXPECT_FALSE(two.clone.framework->presenceRegistered());
        ExperienceChatPropTest::TearDown();
    }

    RecordingSpace registry;
};

TEST_F(ExperiencePresenceTest, ThePropsPresenceIsRegisteredWhileAConversationGoesOn)
{
    ExperienceFramework1* f = two.clone.framework;
    two.steps(2);
    EXPECT_EQ(f->conversationState(), 1);
    EXPECT_EQ(registry.adds, 0);

    join(0, 0x101);
    two.steps(30);
    ASSERT_GE(f->conversationState(), 3);
    ASSERT_LE(f->conversationState(), 5);
    ASSERT_EQ(registry.registered, f->propPresence());
    EXPECT_EQ(registry.adds, 1);
    Triple centre;
    double radius = 0.0;
    ASSERT_EQ(f->conversationCentre(&centre, &radius), 0);
    ExpectTriple(registry.centre, centre.x(), centre.y(), centre.z(), 1e-9);
    EXPECT_DOUBLE_EQ(registry.radius, radius);
    // The presence answers for the experience: its doid, the centre, the radius plus 0.35.
    PiWobPresence* p = f->propPresence();
    EXPECT_EQ(p->presenceDoid(), ExperienceTestDoid);
    Triple at;
    double r = 0.0;
    EXPECT_EQ(p->presencePositionAt(0, &at, &r), 0);
    ExpectTriple(at, centre.x(), centre.y(), centre.z(), 1e-9);
    EXPECT_NEAR(r, radius + 0.35, 1e-12);
    // A still prop is not updated again.
    const int updates = registry.updates;
    two.steps(3);
    EXPECT_EQ(registry.updates, updates);
    // Moved, it is.
    f->setRootPosition(Triple(2, 1.0, 0));
    two.steps(1);
    EXPECT_EQ(registry.updates, updates + 1);
    EXPECT_NEAR(registry.centre.x(), centre.x() + 2.0, 1e-9);

    // The conversation over, the presence is withdrawn.
    join(0, 0);
    two.steps(30);
    EXPECT_EQ(f->conversationState(), 1);
    EXPECT_EQ(registry.removals, 1);
    EXPECT_EQ(registry.registered, nullptr);
    EXPECT_FALSE(f->presenceRegistered());
}

// The hosting object as the framework's user: an editable object whose position and heading are
// edprops among others.
class EditableOwner final : public PixSubthobUser, public PixEditableObject
{
public:
    EditableOwner()
    {
        const WChar* names[3] = {u"objectName", u"posOrDel", u"heading"};
        for (int i = 0; i < 3; ++i)
            descs[i].editableId = names[i];
        descs[0].type = EdpropTypeString;
        descs[1].type = EdpropTypePosOrDel;
        descs[2].type = EdpropTypeFloatRange;
    }
    void* queryInterface(const StringId& name, s32 index) override
    {
        return index <= 0 && name == InterfaceStringId<PixEditableObject>() ? static_cast<PixEditableObject*>(this)
                                                                            : nullptr;
    }
    WChar* kindText(WChar* buffer) override { return buffer; }
    u64 doid() override { return 0; }
    void* getInterface(const StringId&, int) override { return nullptr; }
    RunMode runMode() override { return RunModeOperating; }
    const WChar* name() override { return u"Owner"; }
    u32 numEdprops() override { return 3; }
    const EdpropTypeDesc* edpropTypeDescs() override { return descs; }
    bool getEdpropValue(u32, EdpropValue*) override { return false; }
    EdpropSetResult setEdpropValue(u32 index, const EdpropValue& value) override
    {
        sets.emplace_back(index, value);
        return EdpropSetResultOk;
    }
    u32 numChildren() override { return 0; }
    PixEditableObject* child(u32) override { return nullptr; }
    const WChar* childDescription(u32) override { return u""; }
    const WChar* childEditableName(u32) override { return u""; }
    void resetToDefaults(EdpropPosOrDel*) override {}
    bool defaultEdpropValue(u32, EdpropValue*) override { return false; }
    int objectWord() override { return 0; }

    EdpropTypeDesc descs[3];
    std::vector<std::pair<u32, EdpropValue>> sets;
};

// A world whose compass frame at every point is turned 30 degrees about the up axis.
class TurnedCompass final : public PixRovivCompass
{
public:
    Triple* upAt(Triple* out, const Triple&, s64) override
    {
        *out = Triple(0, 1, 0);
        return out;
    }
    void orientationAt(const Triple&, FastOri* out) override { out->setHpr(30.0, 0.0, 0.0); }
};

TEST_F(ExperienceChatPropTest, PlacingTheOwnerSetsItsPositionAndItsHeadingAgainstTheCompass)
{
    ExperienceFramework1* f = two.sob.framework;
    // Without a user there is nobody to place.
    EXPECT_FALSE(f->placeOwner(Triple(1, 2, 3), FastOri::identity()));
    TurnedCompass compass;
    two.sob.services.compass = &compass;
    f->setServices(two.sob.services);
    EditableOwner owner;
    f->subthob()->setUser(&owner);
    FastOri turned;
    turned.setHpr(80.0, 0.0, 0.0);
    ASSERT_TRUE(f->placeOwner(Triple(4, 5, 6), turned));
    ASSERT_EQ(owner.sets.size(), 2u);
    EXPECT_EQ(owner.sets[0].first, 1u);
    EXPECT_EQ(owner.sets[0].second.type, EdpropTypePosOrDel);
    EXPECT_EQ(owner.sets[0].second.posOrDel.posMode, 0);
    ExpectTriple(owner.sets[0].second.posOrDel.position, 4, 5, 6, 0.0);
    EXPECT_EQ(owner.sets[1].first, 2u);
    EXPECT_EQ(owner.sets[1].second.type, EdpropTypeFloatRange);
    // 80 degrees in the world is 50 against the compass frame turned by 30.
    EXPECT_NEAR(owner.sets[1].second.floatRange, 50.0, 1e-3);
    f->subthob()->setUser(nullptr);
}

// Asked of a seat, the activity flag over the group stands where the prop's conversation flag
// does: at "slot2p00" offset by (0, -1, -2) in the prop's frame, heading 180, without globals.
TEST_F(ExperienceChatPropTest, TheSeatsPlaceTheActivityFlagAtTheConversationFlag)
{
    model = ExperienceSomModel(som);
    two.sob.framework->setModelSource(&model);
    two.steps(3);
    auto* positioner = static_cast<PixActivityFlagPositioner*>(
        two.sob.framework->slot(1)->queryInterface(InterfaceStringId<PixActivityFlagPositioner>(), 0));
    ASSERT_NE(positioner, nullptr);
    EXPECT_EQ(two.sob.framework->slot(1)->queryInterface(InterfaceStringId<PixActivityFlagPositioner>(), 1), nullptr);
    Triple at;
    double heading = 0.0;
    ASSERT_TRUE(positioner->activityFlagPose(&at, &heading));
    EXPECT_NEAR(at.x(), 1.2, 1e-3);
    EXPECT_NEAR(at.y(), 0.0, 1e-3);
    EXPECT_NEAR(at.z(), -2.0, 1e-3);
    EXPECT_EQ(heading, 180.0);
}

TEST_F(ExperienceChatPropTest, TheConversationFlagStandsOffTheTwoMemberNode)
{
    model = ExperienceSomModel(som);
    two.sob.framework->setModelSource(&model);
    two.steps(3);
    Triple at;
    double heading = 0.0;
    ASSERT_TRUE(two.sob.framework->conversationFlagPose(&at, &heading));
    // "slot2p00" at (1.2, 0, 0) on the prop one metre up, offset by (0, -1, -2); the model file
    // keeps its joints to about 1e-3.
    EXPECT_NEAR(at.x(), 1.2, 1e-3);
    EXPECT_NEAR(at.y(), 0.0, 1e-3);
    EXPECT_NEAR(at.z(), -2.0, 1e-3);
    EXPECT_EQ(heading, 180.0);
    two.sob.scripts.globals["ConversationFlagNodeOffset"] = {0, 2, 0};
    two.sob.scripts.globals["ConversationFlagHeading"] = {90};
    two.sob.scripts.texts["ConversationFlagNodeName"] = u"NOPROPRADIUS";
    ASSERT_TRUE(two.sob.framework->conversationFlagPose(&at, &heading));
    EXPECT_NEAR(at.x(), 0.0, 1e-3);
    EXPECT_NEAR(at.y(), 3.0, 1e-3);
    EXPECT_NEAR(at.z(), 2.0, 1e-3);
    EXPECT_EQ(heading, 90.0);
}

}  // namespace

namespace {

// Answers from a list (0 once it is used up), shifting by a fixed correction.
struct Checker final : PixExperiencePlacementChecker
{
    int checkArea(const Triple& centre, double radius, Triple* correction) override
    {
        asked.push_back({centre, radius});
        *correction = shift;
        if (answers.empty())
            return 0;
        const int answer = answers.front();
        answers.erase(answers.begin());
        return answer;
    }
    std::vector<std::pair<Triple, double>> asked;
    std::vector<int> answers;
    Triple shift{0, 0, 0};
};

class ExperiencePlaceBetweenTest : public ExperienceChatPropTest
{
protected:
    void SetUp() override
    {
        ExperienceChatPropTest::SetUp();
        model = ExperienceSomModel(som);
        two.sob.framework->setModelSource(&model);
        two.steps(2);
        two.world.positions[0x101] = Triple(10, 0.4, 5);  // standing a little above the floor
        two.world.positions[0x102] = Triple(12, 0.4, 5);
    }
    Checker checker;
};

TEST_F(ExperiencePlaceBetweenTest, OnFlatGroundThePropIsPlacedWithItsTwoMemberNodeOnTheFirstAvatar)
{
    Triple at;
    FastOri o;
    ASSERT_EQ(two.sob.framework->placeBetween(0x101, 0x102, &checker, &at, &o), 0);
    // "slot2p00" lies at (1.2, 0, 0) in the model: the prop stands 1.2 short of the avatar, on the
    // floor (the model file keeps its joints to about 1e-3).
    EXPECT_NEAR(at.x(), 10 - 1.2, 1e-3);
    EXPECT_NEAR(at.y(), 0.0, 1e-3);
    EXPECT_NEAR(at.z(), 5.0, 1e-3);
    ASSERT_EQ(checker.asked.size(), 1u);
    EXPECT_NEAR(checker.asked[0].second, 2.0, 1e-3);  // the no-prop area
    // The prop itself has not moved.
    ExpectTriple(two.sob.framework->rootPosition(), 0, 1, 0, 1e-12);
}

TEST_F(ExperiencePlaceBetweenTest, ABlockedAreaIsShiftedAndAnotherRefusalPassedOn)
{
    checker.answers = {3};
    checker.shift = Triple(0, 0, 2);
    Triple at;
    FastOri o;
    ASSERT_EQ(two.sob.framework->placeBetween(0x101, 0x102, &checker, &at, &o), 0);
    EXPECT_NEAR(at.z(), 7.0, 1e-3);
    checker.answers = {7};
    EXPECT_EQ(two.sob.framework->placeBetween(0x101, 0x102, &checker, &at, &o), 7);
    // Blocked on every pass: no place.
    checker.answers = {3, 3, 3};
    EXPECT_EQ(two.sob.framework->placeBetween(0x101, 0x102, &checker, &at, &o), 3);
}

// The prop's sphere from the fixture's own node positions (the root at the origin): the centre of
// their bounding box and half its diagonal plus 0.01.
void FixturePropSphere(Triple* centre, double* radius)
{
    Triple lo(0, 0, 0), hi(0, 0, 0);
    for (const ChatPropPlace& p : ChatPropPlaces(true))
        for (int k = 0; k < 3; ++k) {
            lo.setElement(k, std::min(lo.element(k), p.position.element(k)));
            hi.setElement(k, std::max(hi.element(k), p.position.element(k)));
        }
    *centre = Triple((lo.x() + hi.x()) / 2, (lo.y() + hi.y()) / 2, (lo.z() + hi.z()) / 2);
    *radius = Triple::distance(lo, hi) / 2 + 0.01;
}

TEST_F(ExperiencePlaceBetweenTest, AWallInTheWayPushesThePropClearAlongTheGround)
{
    // A wall whose face x = 7.5 lies within the prop's radius of the centre of a prop at 8.8.
    RovivTestBox wall;
    wall.lo = Triple(5.5, -1, -5);
    wall.hi = Triple(7.5, 3, 15);
    space.shapes.push_back(&wall);
    Triple offset;
    double radius = 0.0;
    FixturePropSphere(&offset, &radius);
    const double gap = 8.8 + offset.x() - 7.5;
    ASSERT_LT(gap, radius);
    Triple at;
    FastOri o;
    ASSERT_EQ(two.sob.framework->placeBetween(0x101, 0x102, &checker, &at, &o), 0);
    // Pushed along the wall's normal by the overlap plus 0.05, still on the floor; the area is
    // judged once, after the push.
    EXPECT_NEAR(at.x(), 8.8 + radius - gap + 0.05, 2e-3);
    EXPECT_NEAR(at.y(), 0.0, 1e-3);
    EXPECT_NEAR(at.z(), 5.0, 1e-3);
    ASSERT_EQ(checker.asked.size(), 1u);
    space.shapes.pop_back();
}

TEST_F(ExperiencePlaceBetweenTest, SomethingOverheadCannotBePushedAwayFrom)
{
    // A roof over the prop, lower than its radius: its contact points straight down.
    RovivTestBox roof;
    roof.lo = Triple(0, 1.5, -5);
    roof.hi = Triple(20, 3, 15);
    space.shapes.push_back(&roof);
    Triple at;
    FastOri o;
    EXPECT_EQ(two.sob.framework->placeBetween(0x101, 0x102, &checker, &at, &o), 3);
    EXPECT_TRUE(checker.asked.empty());
    space.shapes.pop_back();
}

TEST_F(ExperiencePlaceBetweenTest, WithoutGroundWithinReachItAnswersThree)
{
    two.world.positions[0x101] = Triple(10, 6.0, 5);  // 6 above the floor
    Triple at;
    FastOri o;
    EXPECT_EQ(two.sob.framework->placeBetween(0x101, 0x102, &checker, &at, &o), 3);
    EXPECT_TRUE(checker.asked.empty());
}

TEST_F(ExperiencePlaceBetweenTest, AModelWithoutTheNoPropAreaAnswersOne)
{
    models.files.putFile(u"/Resources/bare.model", ChatPropModel(false));
    PixSom* bare = models.manager->somFactory()->makeSom(GetStringId(u"bare.model"));
    models.settle();
    ExperienceSomModel bareModel(bare);
    two.sob.framework->setModelSource(&bareModel);
    Triple at;
    FastOri o;
    EXPECT_EQ(two.sob.framework->placeBetween(0x101, 0x102, &checker, &at, &o), 1);
    two.sob.framework->setModelSource(nullptr);
    bare->releaseSom();
}

// The user's cursor in a fixed mode.
class FixedCursorMode final : public PixGuiManCursorPreferenceManager
{
public:
    void setDefaultCursorMode(int m) override { mode = m; }
    int defaultCursorMode() override { return mode; }
    void addCursorPreferenceUser(PixGuiManCursorPreferenceListener*, int, int, const WChar*) override {}
    void removeCursorPreferenceUser(PixGuiManCursorPreferenceListener*) override {}
    int cursorMode() override { return mode; }
    int mode = GuiManCursorModeAction;
};

// Joining a chat group with the cursor in action mode, the user is told that Ctrl leaves it; others
// who join, and the user in free mode, are not.
TEST_F(ExperienceChatPropTest, TheUserInActionModeIsToldHowToLeaveOnceHeHasJoined)
{
    TestEnvironment environment;
    FixedCursorMode cursor;
    SetGuiManCursorPreferenceManager(environment.env, &cursor);
    two.sob.framework->subthob()->setEnvironment(environment.env);
    useModel();
    // The registered text, read without a loaded row.
    const std::u16string told = u"*NO DATA*: System Message: Hold Ctrl to leave chat group.";
    auto toldTo = [&](u64 who) {
        return std::count(two.world.messages.begin(), two.world.messages.end(), std::make_pair(who, told));
    };
    join(0, 0x101);
    two.steps(40);
    ASSERT_EQ(two.sob.framework->slot(0)->riderDoid(), 0x101u);
    EXPECT_TRUE(two.world.messages.empty()) << "not the user";

    cursor.mode = GuiManCursorModeFree;
    join(1, ExperiencePilotB);
    two.steps(40);
    ASSERT_EQ(two.sob.framework->slot(1)->riderDoid(), ExperiencePilotB);
    EXPECT_EQ(toldTo(ExperiencePilotB), 0) << "free mode";
    two.sob.framework->setWarehouseSlot(1, 0, static_cast<u64>(two.now() + 1));
    two.steps(60);

    cursor.mode = GuiManCursorModeAction;
    two.sob.controller.events.clear();
    join(1, ExperiencePilotB);
    for (int step = 0; step < 40 && toldTo(ExperiencePilotB) == 0; ++step) {
        EXPECT_TRUE(two.sob.controller.only("join 1").empty()) << "told as the join completes";
        two.steps(1);
    }
    EXPECT_EQ(toldTo(ExperiencePilotB), 1);
    EXPECT_EQ(two.sob.controller.only("join 1").size(), 1u);
    EXPECT_EQ(two.world.messages.size(), 1u);
    SetGuiManCursorPreferenceManager(environment.env, nullptr);
    two.sob.framework->subthob()->setEnvironment(nullptr);
}

}  // namespace
