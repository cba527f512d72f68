// The prop as a registered product: the factory's values, the world making one by its type name,
// and two copies made by the real root over the loopback, each reading the same node definitions.
#include "Prop/PropRoot.h"

#include "AnimobProductRig.h"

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

}  // namespace
