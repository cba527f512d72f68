// The prop as a registered product: the factory's values, the world making one by its type name,
// and two copies made by the real root over the loopback, each reading the same node definitions.
#include "Prop/PropRoot.h"

#include "AnimobProductRig.h"

#include "PropStaffModel.h"
#include "ShippedModelFile.h"

#include <gtest/gtest.h>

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
