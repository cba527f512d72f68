// Chat props on a model written by the model writer: seats per layout node, the seat map for 2 to
// 7 members with height offsets over a floor, the nearest or the last place, the last member
// emptied when the others left, the conversation state, the areas and the conversation flag.
#include "Experience/ExperienceSomModel.h"
#include "Som/Som1.h"

#include "ChatPropModel.h"
#include "ExpectTriple.h"
#include "ExperienceRig.h"
#include "RovivTestTesters.h"
#include "SomLoadRig.h"

#include <gtest/gtest.h>

#include <cmath>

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
        models.files.putFile(u"/Resources/chat.model", ChatPropModel(true));
        som = models.manager->somFactory()->makeSom(GetStringId(u"chat.model"));
        models.settle();
        ASSERT_TRUE(som->isLoaded());
        floor.offset = 0.0;
        space.shapes.push_back(&floor);
        for (ExperienceCopy* c : {&two.sob, &two.clone}) {
            c->services.presences = &space;
            c->framework->setServices(c->services);
            c->framework->setRootPosition(Triple(0, 1.0, 0));  // a metre above the floor
            c->framework->setModelSource(&model);
        }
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

    f->setEnabled(false);
    EXPECT_EQ(f->conversationState(), 0);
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

}  // namespace
