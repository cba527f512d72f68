// The hoverboat's viewable as the framework's part, over recording part links and a recording
// facade: the driver's "activated" animation and the "UiAxis" and "TprAxis" control vectors reach
// the object's triggers, and the debug drawing gets the frame's renderer only in the render pass
// and the 2-D renderer the environment holds. The rider link's orientation is the body's pose.
#include "Hoverboat/HoverboatRoot.h"

#include "Env/PixEnvironment.h"
#include "Env/PoxHashingEnvironment.h"

#include "RecordingAnimalRoot.h"
#include "RecordingAnimobPartLinks.h"
#include "RecordingViewableHelper.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// A boat whose driver seat (seat 0, "driver") is ridden by the rider the test sets.
class BoatLinks final : public RecordingAnimobPartLinks
{
public:
    u32 seatCount() override { return 1; }
    std::u16string seatName(u32 seat) override { return seat == 0 ? u"driver" : u""; }
    u64 seatRider(u32 seat) override { return seat == 0 ? rider : 0; }
    const void* controlRecord() override { return &word; }

    u64 rider = 0;
    u32 word = 0;
};

struct FacadedBoat
{
    FacadedBoat()
    {
        links.simRoot = &root;
        HoverboatSharedBlock block;
        block.seats[HoverboatDriverSeat].id = 0;
        block.analysis.rollInput = 0.5;
        block.analysis.pitchTerm = 2.0;  // clamped to 1
        block.analysis.rollTerm = 0.25;
        root.setRootValueB(&block, sizeof block);
        part->setLinks(&links);
        part->setHelper(&helper);
        part->initialize();
    }
    ~FacadedBoat() { part->release(); }

    RecordingAnimalRoot root;
    BoatLinks links;
    RecordingViewableHelper helper;
    HoverVehicleViewableT<HoverboatViewable>* part = new HoverVehicleViewableT<HoverboatViewable>();
};

void ExpectVector(const Triple& v, double x, double y, double z)
{
    EXPECT_DOUBLE_EQ(v.x_, x);
    EXPECT_DOUBLE_EQ(v.y_, y);
    EXPECT_DOUBLE_EQ(v.z_, z);
}

TEST(HoverboatViewablePartTest, TheDriverActivatesTheBoatAndItsControlVectors)
{
    FacadedBoat boat;
    // Nobody aboard: no animation, the UI axis at rest, the lean from the analysis.
    boat.part->step();
    EXPECT_TRUE(boat.helper.triggers.empty());
    ASSERT_EQ(boat.helper.vectors.count(u"UiAxis"), 1u);
    ExpectVector(boat.helper.vectors[u"UiAxis"], 0.0, 0.0, 0.0);
    ASSERT_EQ(boat.helper.vectors.count(u"TprAxis"), 1u);
    ExpectVector(boat.helper.vectors[u"TprAxis"], 0.5, 1.0, -0.25);
    // A driver turning left and going forward.
    boat.links.rider = 0x77;
    boat.links.word = HoverboatForward | HoverboatLeft;
    boat.part->step();
    EXPECT_EQ(boat.helper.triggers, std::vector<std::u16string>{u"activated"});
    ExpectVector(boat.helper.vectors[u"UiAxis"], -1.0, 0.0, 1.0);
    // While it plays it is not started again; the driver leaving stops it at once.
    boat.helper.activeTriggers = {u"activated"};
    boat.part->step();
    EXPECT_EQ(boat.helper.triggers.size(), 1u);
    boat.links.rider = 0;
    boat.helper.stoppedTriggers.clear();
    boat.part->step();
    ASSERT_EQ(boat.helper.stoppedTriggers.size(), 1u);
    EXPECT_EQ(boat.helper.stoppedTriggers[0].first, u"activated");
    EXPECT_EQ(boat.helper.stoppedTriggers[0].second, 0);
}

// The view link itself, on the part links the test sets.
struct OpenViewLink final : HoverVehicleViewAdapter
{
    explicit OpenViewLink(PixAnimobPartLinks* links) { links_ = links; }
};

TEST(HoverboatViewablePartTest, TheDebugRenderersAreTheFramesInTheRenderPassAndTheEnvironments2D)
{
    PoxHashingEnvironment* store = NewHashingEnvironment();
    PixEnvironment* env = store->environment();
    RecordingAnimobPartLinks links;
    links.env = env;
    OpenViewLink link(&links);
    int frame = 0, panel = 0;
    links.renderer = reinterpret_cast<PixRenderer*>(&frame);
    EXPECT_EQ(link.debugRenderer(), nullptr);  // outside the render pass
    links.renderPass = true;
    EXPECT_EQ(link.debugRenderer(), reinterpret_cast<PixRenderer*>(&frame));
    EXPECT_EQ(link.twodRenderer(), nullptr);
    env->setVariable(StringId(u"twodRenderer"), &panel);
    EXPECT_EQ(static_cast<void*>(link.twodRenderer()), static_cast<void*>(&panel));
    EXPECT_FALSE(link.locked());
    links.locked = true;
    EXPECT_TRUE(link.locked());
    store->deleteMe();
}

// The rider link's orientation is the body's pose while the object has one, else the local frame
// at the main ball (identity without a compass).
struct OpenRiderLink final : HoverVehicleRiderAdapter
{
    explicit OpenRiderLink(PixAnimobPartLinks* links) { links_ = links; }
};

TEST(HoverboatViewablePartTest, TheRiderLinksOrientationIsTheBodysPose)
{
    RecordingAnimalRoot root;
    RecordingAnimobPartLinks links;
    links.simRoot = &root;
    OpenRiderLink link(&links);
    links.poseOrientation.setAxisAngle(Triple(0, 1, 0), 30.0);
    FastOri o = link.objectOrientation();
    EXPECT_EQ(o.y, 0.0f);  // no pose yet: the local frame
    EXPECT_EQ(o.w, 1.0f);
    links.hasPose = true;
    o = link.objectOrientation();
    EXPECT_FLOAT_EQ(o.y, static_cast<float>(std::sin(15.0 * M_PI / 180.0)));
    EXPECT_FLOAT_EQ(o.w, static_cast<float>(std::cos(15.0 * M_PI / 180.0)));
}

}  // namespace
