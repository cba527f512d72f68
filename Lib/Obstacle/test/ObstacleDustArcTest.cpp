// A carriable obstacle that is shown has a dust arc on render node 128: a successful pick-up or
// drop plays it from the old place to the new one, waiting 2 steps, travelling 25 and lingering 2,
// and the arc counts in the centre of the obstacle while it runs.
#include "Obstacle/Obstacle.h"

#include "Env/EnvAccessors.h"
#include "Fx/FxDustArc.h"
#include "Viewer/ViewableHelper1.h"

#include "ObstacleRecordFixtures.h"
#include "ObstacleRig.h"
#include "RecordingViewer.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

const Triple kPlace(0.0, 6000000.0, 0.0);
const Triple kFrom(0.5, 6000001.0, -2.0);
const Triple kTo(25.5, 6000001.0, 48.0);

struct ArcRig
{
    ArcRig(bool carriable, bool viewer) : rig(&host, 77, ObstacleSob)
    {
        if (viewer)
            SetViewer(rig.env->environment(), static_cast<PixViewer*>(&shown));
        rig.connect();
        host.setSob([this](s64) { rig.obstacle->step(); });
        rig.obstacle->setRunMode(RunModeOperating);
        ObstacleDasp config = ConfigEmpty();
        config.config.groupStatus = 1;
        config.config.singleCustom.scale = 1.0;
        config.config.carriable = carriable ? 1 : 0;
        EXPECT_TRUE(rig.receive(config));
        rig.obstacle->setPositionAndCarrier(kPlace, 0);
        host.step();
    }
    Obstacle* o() { return rig.obstacle; }
    FxDustArc* arc() { return static_cast<FxDustArc*>(rig.obstacle->dustArc()); }
    bool success(const Triple& from, const Triple& to) { return rig.receiveDanim(CarriableSuccessDanim(from, to)); }

    RecordingViewer shown;
    TwoCopyHost host;
    ObstacleRig rig;
};

TEST(ObstacleDustArc, OnlyACarriableObstacleThatIsShownHasOne)
{
    struct Case
    {
        const char* what;
        bool carriable;
        bool viewer;
        bool arc;
    };
    for (const Case& c : {Case{"carriable, shown", true, true, true}, Case{"not carriable", false, true, false},
                          Case{"carriable, no viewer", true, false, false}}) {
        ArcRig r(c.carriable, c.viewer);
        EXPECT_EQ(r.arc() != nullptr, c.arc) << c.what;
        if (PoxViewableHelper1* view = r.o()->viewableHelper()) {
            EXPECT_EQ(view->renderDesc(ObstacleDustArcNode)->enabled, c.arc ? 1 : 0) << c.what;
        }
        if (c.arc) {
            EXPECT_FALSE(r.arc()->isOn()) << c.what;
            // A success is shown with the arc on; without an arc it is only the owner's report.
            ASSERT_TRUE(r.success(kFrom, kTo)) << c.what;
            EXPECT_TRUE(r.arc()->isOn()) << c.what;
        } else {
            EXPECT_TRUE(r.success(kFrom, kTo)) << c.what;
        }
    }
}

TEST(ObstacleDustArc, ASuccessPlaysTheArcFromTheOldPlaceToTheNewOne)
{
    ArcRig r(true, true);
    ASSERT_NE(r.arc(), nullptr);
    ASSERT_TRUE(r.success(kFrom, kTo));
    // The arc's node stands at the new place.
    EXPECT_EQ(Triple::distance(r.o()->viewableHelper()->subviewable(ObstacleDustArcNode)->centre, kTo), 0.0);
    // Steps 1 and 2 at the start, then 25 steps of travel, 2 at the end; off at step 30.
    struct Expected
    {
        int step;
        double along;
        bool on;
    };
    int stepped = 0;
    for (const Expected& e :
         {Expected{1, 0.0, true}, Expected{2, 0.0, true}, Expected{3, 1.0 / 25, true}, Expected{14, 12.0 / 25, true},
          Expected{27, 1.0, true}, Expected{29, 1.0, true}, Expected{30, 1.0, false}}) {
        while (stepped < e.step) {
            r.host.step();
            ++stepped;
        }
        Triple want = kFrom;
        Triple d;
        d.setToDifference(kTo, kFrom);
        want.addScaled(d, e.along);
        EXPECT_NEAR(Triple::distance(r.arc()->basePoint(), want), 0.0, 1e-9) << "step " << e.step;
        EXPECT_EQ(r.arc()->isOn(), e.on) << "step " << e.step;
    }
    // It stays off and can be played again.
    r.host.step();
    EXPECT_FALSE(r.arc()->isOn());
    ASSERT_TRUE(r.success(kTo, kFrom));
    EXPECT_TRUE(r.arc()->isOn());
}

TEST(ObstacleDustArc, TheRunningArcCountsInTheObstaclesCentre)
{
    ArcRig r(true, true);
    Triple alone;
    ASSERT_EQ(r.o()->centerOfInstances(&alone), 0);
    EXPECT_NEAR(Triple::distance(alone, kPlace), 0.0, 1e-9);
    ASSERT_TRUE(r.success(kFrom, kTo));
    Triple with;
    ASSERT_EQ(r.o()->centerOfInstances(&with), 0);
    // The instance and the arc's node, at the new place.
    EXPECT_NEAR(Triple::distance(
                    with, Triple((kPlace.x() + kTo.x()) / 2, (kPlace.y() + kTo.y()) / 2, (kPlace.z() + kTo.z()) / 2)),
                0.0, 1e-9);
    for (int i = 0; i < 30; ++i)
        r.host.step();
    ASSERT_FALSE(r.arc()->isOn());
    ASSERT_EQ(r.o()->centerOfInstances(&with), 0);
    EXPECT_NEAR(Triple::distance(with, kPlace), 0.0, 1e-9);
}

TEST(ObstacleDustArc, APickUpShowsTheArcOfTheHiddenObstacle)
{
    // The viewable helper is shown while a carrier is recorded; a drop leaves it as it is.
    for (const u64 carrier : {0ull, 5000001ull}) {
        ArcRig r(true, true);
        if (carrier != 0) {
            ObstacleDasp carried = Arm(32);
            carried.carriableData.carriedByAfterTransitionStep = carrier;
            ASSERT_TRUE(r.rig.receive(carried));
        }
        PoxViewableHelper1* view = r.o()->viewableHelper();
        view->setShown(false, 0.0);
        ASSERT_TRUE(r.success(kFrom, kTo));
        EXPECT_EQ(view->shown(), carrier != 0) << carrier;
    }
}

}  // namespace
