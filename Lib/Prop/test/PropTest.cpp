// The prop: node definitions from the configuration, joints bound against a skeleton double of
// the holder, bound joints placed in the prop's frame where the holder's control points are, and
// the hidden action entry.
#include "Prop/Prop.h"

#include "Animob/AnimobProductParts.h"

#include "ExpectTriple.h"
#include "FixedSkeletonControlPoints.h"
#include "ScriptConfigTable.h"
#include "ScriptedSimulatorHelper.h"
#include "ShippedAconfKeys.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

std::u16string Text(StringIdLeaky n) { return n.isNull() ? u"<null>" : std::u16string(n.chars()); }

class PropSimulatorTest : public ::testing::Test
{
protected:
    PropSimulatorTest() { sim.setHelper(&helper); }
    ~PropSimulatorTest() override { helper.config = ScriptValue(); }
    const PropNodeDefs& start(const std::string& config)
    {
        helper.config = script.make(config);
        sim.preinitialize();
        sim.initialize();
        EXPECT_NE(sim.nodeDefs(), nullptr);
        return *sim.nodeDefs();
    }
    ScriptConfigTable script;
    ScriptedSimulatorHelper helper;
    PropSimulator sim;
};

struct Link final : PixPropLink
{
    const PropNodeDefs* nodeDefs() override { return &defs; }
    s32 modelJointIndex(const StringIdLeaky& name) override
    {
        const auto it = joints.find(Text(name));
        return it == joints.end() ? -1 : it->second;
    }
    PixSkeletonControlPoints* holderSkeleton() override { return held ? &skeleton : nullptr; }
    Triple position() override { return at; }
    FastOri orientation() override { return ori; }
    void hideEntry(u32 index) override { hidden.push_back(index); }
    bool startBackgroundEffect() override
    {
        ++effectStarts;
        return hasEffect;
    }
    void stepEffects() override { ++effectSteps; }

    PropNodeDefs defs;
    std::map<std::u16string, s32> joints{{u"grip", 2}, {u"tip", 0}};
    FixedSkeletonControlPoints skeleton;
    bool held = true;
    Triple at{0, 0, 0};
    FastOri ori = FastOri::identity();
    std::vector<u32> hidden;
    bool hasEffect = true;
    int effectStarts = 0;
    int effectSteps = 0;
};

PropNodeDef Node(const char16_t* joint, const char16_t* point)
{
    PropNodeDef d;
    d.valid = 1;
    d.modelJoint = StringIdToStringIdLeaky(GetStringId(joint));
    d.controlPoint = StringIdToStringIdLeaky(GetStringId(point));
    return d;
}

// The framework's pose hook record over a model of four joints: orientations relative to the
// parent, every joint's offset from its parent, and the root joint's translation.
struct Pose
{
    FastOri orientations[4] = {FastOri::identity(), FastOri::identity(), FastOri::identity(), FastOri::identity()};
    FastTriple positions[4] = {FastTriple(0, 0, 0), FastTriple(0, 0, 0), FastTriple(0, 0, 0), FastTriple(0, 0, 0)};
    float translation[3] = {7.0f, 8.0f, 9.0f};
    AnimobPoseHookRecord record()
    {
        AnimobPoseHookRecord r;
        r.jointOrientations = orientations;
        r.translation = translation;
        r.jointCount = 4;
        r.jointPositions = positions;
        return r;
    }
};

}  // namespace

TEST_F(PropSimulatorTest, NodeDefinitionsFromTheConfiguration)
{
    const PropNodeDefs& d = start("{ nodeDefs = { left = { modelJoint = 'grip', controlPoint = 'LeftHand' } } }");
    EXPECT_EQ(helper.steppingModes, std::vector<u32>{2});
    EXPECT_EQ(helper.physicsModes, std::vector<u32>{1});
    EXPECT_TRUE(d.nodes[0].valid);
    EXPECT_EQ(Text(d.nodes[0].modelJoint), u"grip");
    EXPECT_EQ(Text(d.nodes[0].controlPoint), u"LeftHand");
    for (int i = 1; i < PropNodeCount; ++i)
        EXPECT_FALSE(d.nodes[i].valid);
    EXPECT_FALSE(start("{}").nodes[0].valid);
    EXPECT_FALSE(start("{ nodeDefs = 4 }").nodes[0].valid);
}

TEST_F(PropSimulatorTest, AtMostTenEntriesAndABadOneKeepsItsPlace)
{
    std::string config = "{ nodeDefs = { ";
    for (int i = 0; i < 12; ++i)
        config += "n" + std::to_string(i) + " = { modelJoint = 'j" + std::to_string(i) + "', controlPoint = " +
                  (i == 3 ? std::string("5") : "'c" + std::to_string(i) + "'") + " }, ";
    config += "} }";
    const PropNodeDefs& d = start(config);
    std::set<std::u16string> joints;
    int valid = 0;
    for (const PropNodeDef& n : d.nodes)
        if (n.valid) {
            ++valid;
            joints.insert(Text(n.modelJoint));
        }
    // Ten places walked; the entry with a number for its control point stays invalid when walked.
    EXPECT_TRUE(valid == 10 || valid == 9);
    EXPECT_EQ(joints.size(), static_cast<size_t>(valid));
    EXPECT_EQ(joints.count(u"j3"), 0u);
}

TEST(PropViewableTest, BindsOnlyJointsAndControlPointsThatExist)
{
    Link link;
    link.defs.nodes[0] = Node(u"grip", u"RightHand");
    link.defs.nodes[1] = Node(u"missing", u"RightHand");
    link.defs.nodes[2] = Node(u"tip", u"Tail");
    link.defs.nodes[3] = Node(u"tip", u"LeftHand");
    link.skeleton.add(u"LeftHand", Triple(0, 1, 0));
    link.skeleton.add(u"RightHand", Triple(0, 1, 1));
    PropViewable v(&link);
    v.initialize();
    EXPECT_TRUE(v.binding(0).bound);
    EXPECT_EQ(v.binding(0).modelJoint, 2);
    EXPECT_EQ(v.binding(0).controlPoint, 1);
    EXPECT_FALSE(v.binding(1).bound);
    EXPECT_FALSE(v.binding(2).bound);
    EXPECT_TRUE(v.binding(3).bound);
    // Nobody holding it: nothing bound.
    link.held = false;
    v.initialize();
    EXPECT_FALSE(v.binding(0).bound);
}

TEST(PropViewableTest, ABoundJointFollowsTheHandInThePropsFrame)
{
    Link link;
    link.defs.nodes[0] = Node(u"grip", u"RightHand");
    link.at = Triple(10, 2, -4);
    link.ori.setHpr(90, 20, 0);
    FastOri handOri;
    handOri.setHpr(30, -10, 5);
    const int hand = link.skeleton.add(u"RightHand", Triple(10.5, 3, -4.25), handOri);
    PropViewable v(&link);
    v.initialize();
    for (const Triple& handAt : {Triple(10.5, 3, -4.25), Triple(9, 2.5, -3)}) {
        link.skeleton.points[hand].position = handAt;  // the avatar moves its hand
        Pose pose;
        AnimobPoseHookRecord record = pose.record();
        v.viewableNotice(&record);
        EXPECT_TRUE(record.jointPositionsSet);
        // Back in the world frame the joint is at the hand, with the hand's orientation.
        Triple world;
        FastOri::apply(Triple(pose.positions[2].x, pose.positions[2].y, pose.positions[2].z), link.ori, &world);
        world.add(link.at);
        ExpectTriple(world, handAt.x(), handAt.y(), handAt.z(), 1e-5);
        FastOri worldOri;
        FastOri::apply(pose.orientations[2], link.ori, &worldOri);
        const float dot = worldOri.x * handOri.x + worldOri.y * handOri.y + worldOri.z * handOri.z + worldOri.w * handOri.w;
        EXPECT_NEAR(std::abs(dot), 1.0f, 1e-5f);
        // Unbound joints keep the animation's pose, and the root joint its translation.
        EXPECT_EQ(pose.positions[0].x, 0.0f);
        EXPECT_EQ(pose.positions[3].z, 0.0f);
        EXPECT_EQ(pose.orientations[1].w, 1.0f);
        EXPECT_EQ(pose.translation[0], 7.0f);
        EXPECT_EQ(pose.translation[2], 9.0f);
    }
    // Without a holder at pose time the pose is left alone.
    link.held = false;
    Pose pose;
    AnimobPoseHookRecord record = pose.record();
    v.viewableNotice(&record);
    EXPECT_FALSE(record.jointPositionsSet);
    EXPECT_EQ(pose.positions[2].x, 0.0f);
}

// A model with fewer joints than the bound index, or a skeleton that gives no joint offsets: the
// orientation is still written where there is room, nothing past the record's arrays.
TEST(PropViewableTest, TheHookWritesOnlyWithinTheRecordsJoints)
{
    Link link;
    link.defs.nodes[0] = Node(u"grip", u"RightHand");
    link.defs.nodes[1] = Node(u"tip", u"RightHand");
    link.skeleton.add(u"RightHand", Triple(0, 1, 0));
    PropViewable v(&link);
    v.initialize();
    FastOri one[1] = {FastOri::identity()};
    float translation[3] = {1.0f, 2.0f, 3.0f};
    AnimobPoseHookRecord record;
    record.jointOrientations = one;
    record.translation = translation;
    record.jointCount = 1;  // "grip" (2) lies past it, "tip" (0) within
    v.viewableNotice(&record);
    EXPECT_FALSE(record.jointPositionsSet);
    EXPECT_EQ(translation[1], 2.0f);
}

TEST(PropInteractableTest, HidesEntryThirteen)
{
    Link link;
    PropInteractable part(&link);
    part.updateInteractions();
    EXPECT_EQ(link.hidden, std::vector<u32>{13});
}

TEST(PropViewableTest, TheBackgroundEffectStartsWithTheViewableAndIsStepped)
{
    for (bool defined : {true, false}) {
        Link link;
        link.hasEffect = defined;
        PropViewable v(&link);
        v.initialize();
        v.step();
        v.step();
        EXPECT_EQ(link.effectStarts, 1);
        EXPECT_EQ(link.effectSteps, defined ? 2 : 0);
    }
}

TEST(PropShippedFile, HandleFollowsTheLeftHand)
{
    ShippedAconfKeys file;  // outlives the helper's values from its engine
    const ScriptValue keys = file.appKeys(ZAMTA_TEST_DATA_DIR, "prop/prop.aconf");
    ASSERT_TRUE(keys.isTable());
    ScriptedSimulatorHelper helper;
    helper.config = keys;
    PropSimulator sim;
    sim.setHelper(&helper);
    sim.preinitialize();
    sim.initialize();
    ASSERT_NE(sim.nodeDefs(), nullptr);
    EXPECT_TRUE(sim.nodeDefs()->nodes[0].valid);
    EXPECT_EQ(Text(sim.nodeDefs()->nodes[0].modelJoint), u"handle");
    EXPECT_EQ(Text(sim.nodeDefs()->nodes[0].controlPoint), u"LeftHand");
    helper.config = ScriptValue();
}
