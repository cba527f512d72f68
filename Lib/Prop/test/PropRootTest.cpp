// The prop as a registered product: the factory's values, the world making one by its type name,
// and two copies made by the real root over the loopback, each reading the same node definitions.
#include "Prop/PropRoot.h"

#include "Animob/AnimobViewable1.h"
#include "Env/EnvAccessors.h"
#include "Som/LoadedSkeletonAsset.h"
#include "Som/SomDasp.h"

#include "AnimobCarryingAvatar.h"
#include "AnimobProductRig.h"
#include "RecordingSom.h"
#include "RecordingViewer.h"
#include "RecordingWobUiEvents.h"

#include "PropStaffModel.h"
#include "ShippedModelFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

namespace {

TEST(PropRootTest, TheFactoryIsRegisteredWithTheProductsValues)
{
    AnimobExpectFactory<PropAnimobF>(u"Prop", 491520u, u"prop/prop.aconf");
}

TEST(PropRootTest, TheWorldMakesOneByItsTypeNameAboveTheLowWaterMark) { AnimobExpectWorldMakesAboveLowWater(u"Prop"); }

// The bound pairs "joint>point" the copy's simulator kept.
std::set<std::u16string> Nodes(AnimobProductCopy<PropAnimob>& c)
{
    u32 length = 0;
    const void* kept = c.copy.object->simulatorRoot()->productConfig(&length);
    std::set<std::u16string> out;
    if (kept == nullptr || length != sizeof(PropNodeDefs)) return out;
    for (const PropNodeDef& d : static_cast<const PropNodeDefs*>(kept)->nodes)
        if (d.valid) out.insert(std::u16string(d.modelJoint.chars()) + u">" + d.controlPoint.chars());
    return out;
}

TEST(PropRootTest, BothCopiesReadTheNodeDefinitions)
{
    AnimobProductPair<PropAnimob> props(
        u"Prop", "return { object = { productName = 'Prop' },"
                 " balls = { root = { mass = 0.3, radius = 0.1 } },"
                 " appKeys = { nodeDefs = { grip = { modelJoint = 'handle', controlPoint = 'RightHand' },"
                 "                          tip = { modelJoint = 'end', controlPoint = 'LeftHand' } } } }");
    props.start();
    const std::set<std::u16string> expected{u"handle>RightHand", u"end>LeftHand"};
    EXPECT_EQ(Nodes(props.sob), expected);
    EXPECT_EQ(Nodes(props.clone), expected);
}

// In the hand of the client's own pilot the prop, a tool, engages the pilot's UI event manager
// with its key table; the source of truth, on another host, does not; put down, it lets go.
TEST(PropRootTest, InTheHandOfTheClientsPilotThePropTakesThePilotsInput)
{
    constexpr u64 kHolder = 7;
    AnimobCarryingAvatar holder(kHolder);
    RecordingWobUiEventManager events;
    holder.uiEvents = &events;
    AnimobProductPair<PropAnimob> props(u"Prop", "return { object = { productName = 'Prop' },"
                                                 " balls = { root = { mass = 0.3, radius = 0.1 } } }");
    holder.offerIn(props.envs.sob());
    holder.offerIn(props.envs.clone());
    props.envs.sob()->setIntegerVariable(StringId(u"localHostAddr"), 0x99, true);
    props.envs.clone()->setIntegerVariable(StringId(u"localHostAddr"), holder.pilotHostAddr(), true);
    props.start();
    ASSERT_NE(props.clone.copy.object->interactable()->toolUi(), nullptr);
    EXPECT_TRUE(events.registered.empty());
    AnimobCarryRequest(props, kHolder, true);
    ASSERT_EQ(AnimobCarryOf(props.clone.copy.object), (AnimobCarry{kHolder, 3}));
    ASSERT_EQ(events.tables.size(), 1u);
    EXPECT_EQ(events.registered.size(), 1u);
    EXPECT_GT(events.tables.begin()->second->count, 0);
    holder.dropAt = Triple(2.0, 6000000.0, 0.5);
    AnimobCarryRequest(props, kHolder, false);
    ASSERT_EQ(AnimobCarryOf(props.clone.copy.object), (AnimobCarry{0, 1}));
    EXPECT_TRUE(events.tables.empty());
    EXPECT_EQ(events.unregistered, events.registered);
}

// Whoever looks, the prop's menu never offers the grab helper's "Drop": its holder sees "Put Away"
// alone, and lying in the world it offers "Pick Up".
TEST(PropRootTest, ThePropsMenuNeverOffersDrop)
{
    constexpr u64 kHolder = 7;
    AnimobCarryingAvatar holder(kHolder);
    AnimobProductPair<PropAnimob> props(u"Prop", "return { object = { productName = 'Prop' },"
                                                 " balls = { root = { mass = 0.3, radius = 0.1 } } }");
    holder.offerIn(props.envs.sob());
    holder.offerIn(props.envs.clone());
    props.envs.clone()->setIntegerVariable(GetStringId(u"pilotDoid"), kHolder, true);
    props.start();
    AnimalRootObject* clone = props.clone.copy.object;
    PiWobAvatar* avatar = &holder;
    EXPECT_EQ(AnimobMenu(clone, avatar), (std::vector<std::u16string>{u"Pick Up", u"Put Away"}));
    AnimobCarryRequest(props, kHolder, true);
    ASSERT_EQ(AnimobCarryOf(clone), (AnimobCarry{kHolder, 3}));
    EXPECT_EQ(AnimobMenu(clone, avatar), std::vector<std::u16string>{u"Put Away"});
    props.envs.clone()->setIntegerVariable(GetStringId(u"pilotDoid"), 0, true);
}

// The staff's skeleton as the model loader leaves it: "grip" at the origin, "handle" above it.
struct StaffSkeletonAsset
{
    StaffSkeletonAsset()
    {
        SomSkeletonJointParentIndex parents[3] = {{0}, {0}, {1}};
        SomSkeletonJointName names[3];
        const WChar* const texts[3] = {u"master", u"grip", u"handle"};
        for (int i = 0; i < 3; ++i) names[i].name = StringIdToStringIdLeaky(GetStringId(texts[i]));
        SomTriple positions[2] = {SomTriple{0, 0, 0}, SomTriple{0, 0.5f, 0}};
        asset->setParents(2, false, parents);
        asset->setPositions(positions);
        asset->setNames(names);
    }
    ~StaffSkeletonAsset() { asset->destroy(); }
    PixLoadedSkeletonAsset* asset = NewLoadedSkeletonAsset1();
};

// An avatar picks the prop up through the grab helper before its model has loaded; once it has,
// each copy's viewable binds the staff's joints to the holder's hand points and poses them there.
TEST(PropRootTest, APropHeldBindsItsJointsToTheHoldersHandsOnBothCopies)
{
    constexpr u64 kHolder = 7;
    StaffSkeletonAsset skeleton;
    RecordingViewer viewer;
    RecordingSomFactory models;
    AnimobCarryingAvatar holder(kHolder);
    AnimobProductPair<PropAnimob> props(
        u"Prop", "return { object = { productName = 'Prop', appearance = { modelName = 'staff.som' } },"
                 " balls = { root = { mass = 0.3, radius = 0.1 } },"
                 " appKeys = { nodeDefs = { grip = { modelJoint = 'grip', controlPoint = 'RightHand' },"
                 "                          tip = { modelJoint = 'handle', controlPoint = 'LeftHand' } } } }");
    for (PixEnvironment* environment : {props.envs.sob(), props.envs.clone()}) {
        holder.offerIn(environment);
        SetViewer(environment, &viewer);
        environment->setVariable(GetStringId(u"somAssetManager"), static_cast<PixSomFactory*>(&models));
    }
    props.start();
    AnimobCarryRequest(props, kHolder, true);
    ASSERT_EQ(AnimobCarryOf(props.clone.copy.object), (AnimobCarry{kHolder, 3}));
    ASSERT_EQ(models.made.size(), 2u);
    for (auto& model : models.made) {
        model->skeletonAnswer = skeleton.asset->queryFace();
        model->becomeReady();
    }
    for (int i = 0; i < 4; ++i) {
        props.host.step();
        for (AnimobProductCopy<PropAnimob>* c : {&props.sob, &props.clone}) {
            u8 visible = 1;
            if (AnimobViewable1* v = c->copy.object->viewable()) v->render(&visible);
        }
    }
    for (AnimobProductCopy<PropAnimob>* c : {&props.sob, &props.clone}) {
        AnimobViewable1* v = c->copy.object->viewable();
        ASSERT_NE(v, nullptr);
        auto* part = static_cast<PropViewableT*>(v->productViewable());
        ASSERT_NE(part, nullptr);
        // The entries in the file's key order; each joint to its hand (RightHand 2, LeftHand 1).
        std::set<std::pair<int, int>> bound;
        for (int i = 0; i < PropNodeCount; ++i)
            if (part->viewable().binding(i).bound)
                bound.insert({part->viewable().binding(i).modelJoint, part->viewable().binding(i).controlPoint});
        const std::set<std::pair<int, int>> expected{{0, 2}, {1, 1}};
        EXPECT_EQ(bound, expected);
        // The pose hook writes the bound joints where the hands are.
        FastOri orientations[2] = {FastOri::identity(), FastOri::identity()};
        FastTriple offsets[2] = {FastTriple(0, 0, 0), FastTriple(0, 0.5f, 0)};
        float translation[3] = {0, 0, 0};
        AnimobPoseHookRecord record;
        record.jointOrientations = orientations;
        record.translation = translation;
        record.jointCount = 2;
        record.jointPositions = offsets;
        part->viewableNotice(&record);
        EXPECT_TRUE(record.jointPositionsSet);
        // In the prop's frame the tip lies from the grip as the left hand from the right: 0.6 apart.
        const double dx = offsets[1].x - offsets[0].x, dy = offsets[1].y - offsets[0].y, dz = offsets[1].z - offsets[0].z;
        EXPECT_NEAR(std::sqrt(dx * dx + dy * dy + dz * dz), 0.6, 1e-3);
    }
}

// The shipped default file names the shipped staff, which lies in the folder of the product's type
// name: its bytes are the written staff (ZAMTA_UPDATE_GOLDENS=1 writes them), whose skeleton has
// the joint "handle" that the file binds to the holder's left hand, posing the staff's grip.
TEST(PropRootTest, TheShippedFileNamesTheShippedStaff)
{
    EXPECT_EQ(ShippedModelName(ZAMTA_TEST_DATA_DIR, "prop/prop.aconf"), u"prop.model");
    std::string bytes;
    SomModelFile model;
    ExpectShippedModel(ZAMTA_TEST_DATA_DIR, "Prop/prop.model", PropStaffModel(), &bytes, &model);
    EXPECT_EQ(model.numComponents, 2u);
    ASSERT_EQ(model.numJoints, 2u);
    ASSERT_EQ(model.names.size(), 3u);
    EXPECT_EQ(std::u16string(model.names[2].name.chars()), u"handle");
    EXPECT_EQ(model.parents[2].parentIndex, 1u);  // below "grip"
    // The staff is drawn where the object is; the grip with "handle", the loaded skeleton's joint 1
    // (the joints after the file's master root).
    ASSERT_EQ(model.sources.size(), 2u);
    ASSERT_FALSE(model.sources[0].pairs.empty());
    ASSERT_FALSE(model.sources[1].pairs.empty());
    EXPECT_EQ(model.sources[0].pairs[0].desc.numJointIndexes, 0u);
    EXPECT_EQ(model.sources[1].pairs[0].desc.numJointIndexes, 1u);
    EXPECT_EQ(model.sources[1].pairs[0].desc.jointIndex[0], 1u);
}

}  // namespace
