// The cameras an experience's controller places, and its camera sequences played one entry per
// step into the viewer's camera.
#include "FakeSlotGeometry.h"
#include "ExperienceTestEnvironment.h"
#include "RecordingCameraAdvisable.h"
#include "RecordingCameraAdvisors.h"
#include "TestLogCapture.h"

#include "Experience/ExperienceCameras.h"

#include <gtest/gtest.h>

namespace {

using Entry = ExperienceCameras::Entry;

// Compares axis by axis. The tests pass the looser 1e-6 where a turned root orientation enters the
// result.
void ExpectNear(const Triple& got, const Triple& want, double tolerance = 1e-9)
{
    EXPECT_NEAR(got.x(), want.x(), tolerance);
    EXPECT_NEAR(got.y(), want.y(), tolerance);
    EXPECT_NEAR(got.z(), want.z(), tolerance);
}

class ExperienceCamerasTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        geometry.manager = &advisors;
        // The viewer has handed the camera over.
        cameras.startControllingCamera(&view, 0);
    }
    // Moves the step counter and the clock on before the cameras step, because delays are counted
    // in steps while a dolly's speed limit depends on the elapsed time, here 1/30 s.
    void step(int n = 1)
    {
        for (int i = 0; i < n; ++i) {
            ++geometry.step;
            geometry.time += 1.0 / 30.0;
            cameras.step();
        }
    }
    // The pending entries as pairs of kind and value, up to the first End. It reads from the start
    // of the array and takes no account of sequenceIndex.
    std::vector<std::pair<int, u64>> entries() const
    {
        std::vector<std::pair<int, u64>> out;
        for (const Entry& e : cameras.sequence()) {
            if (e.kind == ExperienceCameras::End)
                break;
            out.push_back({e.kind, e.value});
        }
        return out;
    }

    FakeSlotGeometry geometry;
    RecordingCameraAdvisors advisors;
    RecordingCameraAdvisable view;
    // Declared last because it takes the geometry's address when constructed, and so that it is
    // destroyed before the geometry, the advisors and the view it works with.
    ExperienceCameras cameras{&geometry};
};

TEST_F(ExperienceCamerasTest, AFixedCamerasPlacesRelativeToWorldRootNodeAndJoint)
{
    geometry.root = Triple(1, 2, 3);
    // A turned root makes wrong axes visible: its back is the world's x and its right the world's
    // negative z.
    geometry.rootOrientation.setRightUpBackward(Triple(0, 0, -1), Triple(0, 1, 0), Triple(1, 0, 0));
    const u64 a = cameras.newFixedCamera();
    EXPECT_EQ(a, 1u);
    // A reference to the camera's record, so the checks below see later changes without fetching
    // it again.
    const auto& c = cameras.fixed(a);
    // Above the root by its up, and back from there by its back.
    ExpectNear(c.lookAt, Triple(1, 3, 3), 1e-6);
    ExpectNear(c.position, Triple(2, 3, 3), 1e-6);
    EXPECT_EQ(c.fov, 45.0);
    EXPECT_EQ(c.maxVelocity, 10.0);
    EXPECT_EQ(std::u16string(c.name.chars()), u"Unknown");

    // Two units back from the root at (1, 2, 3) lead along the world's x to (3, 2, 3). The offset
    // replaces the default position and is not added to it.
    cameras.setCameraPosOffRoot(a, 0, 0, 2);
    ExpectNear(c.position, Triple(3, 2, 3), 1e-6);
    EXPECT_EQ(c.positionPlacement.mode, ExperienceCameras::OffRoot);

    geometry.nodes[u"Rail"] = Triple(5, 5, 5);
    // The result is 5 + 1 along the world's x although the root is turned: turning the offset is
    // left to the geometry, and the fake adds it as it stands.
    cameras.setCameraPosOffModel(a, u"Rail", 1, 0, 0);
    ExpectNear(c.position, Triple(6, 5, 5));
    geometry.joints[{1, u"Head"}] = {Triple(7, 1.5, 0), FastOri::identity()};
    cameras.setCameraLookAtPosOffAvatar(a, 1, u"Head", 0, 0.1, 0);
    ExpectNear(c.lookAt, Triple(7, 1.6, 0));
    EXPECT_EQ(c.lookAtPlacement.mode, ExperienceCameras::OffAvatar);

    // A node or joint that cannot be found turns the point back into world mode where it was.
    cameras.setCameraPosOffModel(a, u"Gone", 0, 0, 0);
    EXPECT_EQ(c.positionPlacement.mode, ExperienceCameras::World);
    ExpectNear(c.position, Triple(6, 5, 5));
    // The head joint was entered for slot 1 only, so the lookup for slot 2 fails although the slot
    // number itself is in range.
    cameras.setCameraLookAtPosOffAvatar(a, 2, u"Head", 0, 0, 0);
    EXPECT_EQ(c.lookAtPlacement.mode, ExperienceCameras::World);
    ExpectNear(c.lookAt, Triple(7, 1.6, 0));

    // A world offset adds to the point.
    cameras.addCameraOffset(a, 0, 1, 0);
    ExpectNear(c.position, Triple(6, 6, 5));

    // Cut to it: the camera is placed at its point looking at its look-at.
    cameras.cutTo(a);
    // cutTo only queues an entry; the view is first touched when the step plays it.
    step();
    EXPECT_EQ(view.only("setIdealPos"), std::vector<std::string>{"setIdealPos 6.0000 6.0000 5.0000"});
    EXPECT_EQ(view.only("setIdealFocusPos"), std::vector<std::string>{"setIdealFocusPos 7.0000 1.6000 0.0000"});
    EXPECT_EQ(view.only("setCameraMode"), std::vector<std::string>{"setCameraMode 3"});
    EXPECT_EQ(view.only("cutToIdealPosOri").size(), 1u);
    for (PixCameraAdvisor* caller : view.callers)
        EXPECT_EQ(caller, static_cast<PixCameraAdvisor*>(&cameras));
}

TEST_F(ExperienceCamerasTest, InvalidIdsAndArgumentsAreLoggedAndChangeNothing)
{
    TestLogCapture log(u"Experience");
    const u64 a = cameras.newFixedCamera();
    cameras.setCameraFov(200, 30.0);
    EXPECT_TRUE(Logged(log, u"setCameraFov: undefined camera id 200"));
    // The low 32 bits of this id are 1, the id of a real camera. Cutting the id down to 32 bits
    // before the check would change that camera's fov, so it must stay at 45.
    cameras.setCameraFov((u64{1} << 32) | a, 30.0);
    EXPECT_TRUE(Logged(log, u"undefined camera id 4294967297"));
    EXPECT_EQ(cameras.fixed(a).fov, 45.0);
    cameras.setCameraMaxVelocity(5, 3.0);
    EXPECT_TRUE(Logged(log, u"setCameraMaxVelocity: undefined camera id 5")) << "not allocated";

    // Emptied so that the next match cannot be satisfied by an earlier message.
    log.lines.clear();
    // The slot count itself is the first index out of range. The position must keep its world
    // placement.
    cameras.setCameraPosOffAvatar(a, geometry.slots, u"Head", 0, 0, 0);
    EXPECT_TRUE(Logged(log, u"tag=3482f59e Bad arguments to setCameraLookAtPosOffAvatar, skipping this!"));
    EXPECT_EQ(cameras.fixed(a).positionPlacement.mode, ExperienceCameras::World);

    // Null and undefined cameras, a slot out of range and a delay of zero steps are all refused on
    // queueing, so the sequence stays empty and does not count as playing.
    cameras.cutTo(0);
    cameras.dollyTo(0);
    cameras.cutTo(145);
    cameras.winkOutAvatarInSlot(geometry.slots, true);
    cameras.delay(0);
    EXPECT_TRUE(entries().empty());
    EXPECT_FALSE(cameras.cameraSequencePlaying());
    EXPECT_EQ(cameras.newProceduralCamera(u"Fisheye"), 0u);
    EXPECT_TRUE(Logged(log, u"tag=bd5e3cd1 Unknown procedural camera: Fisheye"));
}

TEST_F(ExperienceCamerasTest, The129thFixedCameraReusesTheLastRecordAndSaysSo)
{
    for (u64 i = 1; i <= 128; ++i)
        ASSERT_EQ(cameras.newFixedCamera(), i);
    // The name marks the old record: it must be back to "Unknown" once the 129th request has taken
    // over id 128.
    cameras.setCameraName(128, u"Old");
    TestLogCapture log(u"Experience");
    EXPECT_EQ(cameras.newFixedCamera(), 128u);
    EXPECT_TRUE(Logged(log, u"tag=3c5c3787 Script allocated too many cameras! Last camera overwritten."));
    EXPECT_EQ(std::u16string(cameras.fixed(128).name.chars()), u"Unknown");
    // With a place free again, the freed id is handed out and the last record is left alone.
    cameras.releaseCamera(5);
    EXPECT_EQ(cameras.newFixedCamera(), 5u);
}

TEST_F(ExperienceCamerasTest, ASequencePlaysOneEntryPerStep)
{
    const u64 a = cameras.newFixedCamera();
    const u64 b = cameras.newFixedCamera();
    cameras.cutTo(a);
    cameras.delay(2);
    cameras.winkOutAvatarInSlot(1, true);
    cameras.winkOutAvatarInSlot(1, false);
    cameras.cutTo(b);
    EXPECT_TRUE(cameras.cameraSequencePlaying());
    // The base camera follows a cut as soon as it is queued, before any step has played.
    EXPECT_EQ(cameras.baseCamera(), b);

    struct After
    {
        u64 active;
        size_t winks;
        bool playing;
    };
    // One row per step: the cut to a, two steps of delay, wink out, wink in, the cut to b. The
    // last step also ends the sequence, which brings four more wink calls, hence 6.
    const After expected[] = {{a, 0, true}, {a, 0, true}, {a, 0, true}, {a, 1, true}, {a, 2, true}, {b, 6, false}};
    for (const After& e : expected) {
        step();
        EXPECT_EQ(cameras.activeCamera(), e.active) << geometry.step;
        EXPECT_EQ(geometry.winks.size(), e.winks) << geometry.step;
        EXPECT_EQ(cameras.cameraSequencePlaying(), e.playing) << geometry.step;
    }
    EXPECT_EQ(geometry.winks[0], "1 out");
    EXPECT_EQ(geometry.winks[1], "1 in");
    // The pilot's avatar hears once that a sequence runs, once that it ended.
    EXPECT_EQ(geometry.sequenceNotices, (std::vector<bool>{true, false}));
    EXPECT_EQ(view.only("cutToIdealPosOri").size(), 2u);
    // The view was taken once, at the advisors' priority 2.
    ASSERT_EQ(advisors.advisors.size(), 1u);
    EXPECT_EQ(advisors.advisors[0].priority, 2);
    EXPECT_EQ(advisors.advisors[0].views, 1);
}

// A speed limit and the setPos calls expected from the first two steps of the dolly under it.
struct DollyCase
{
    double maxVelocity;
    std::vector<std::string> firstMoves;
};

TEST_F(ExperienceCamerasTest, ADollyEasesTowardItsCameraNoFasterThanItsVelocityAndArrives)
{
    const DollyCase cases[] = {
        // Pull 0.05 then 0.075 of what is left of the 10 units (rate 0.5 toward 0.1).
        {100.0, {"setPos 0.5000 1.0000 1.0000", "setPos 1.2125 1.0000 1.0000"}},
        // At 10 units per second a 1/30 s step moves at most a third of a unit.
        {10.0, {"setPos 0.3333 1.0000 1.0000", "setPos 0.6667 1.0000 1.0000"}},
    };
    for (const DollyCase& c : cases) {
        // New cameras for each case, so that ids, pull and sequence start afresh and the recorded
        // moves belong to one speed limit.
        ExperienceCameras cams(&geometry);
        RecordingCameraAdvisable camera;
        cams.startControllingCamera(&camera, 0);
        const u64 a = cams.newFixedCamera();
        const u64 b = cams.newFixedCamera();
        // Position and look-at are shifted alike, so the dolly runs purely along x, from (0, 1, 1)
        // to (10, 1, 1), and the viewing direction stays the same.
        cams.addCameraOffset(b, 10, 0, 0);
        cams.addCameraLookAtOffset(b, 10, 0, 0);
        cams.setCameraTightnessTightness(b, 0.5);
        cams.setCameraMaxVelocity(b, c.maxVelocity);
        cams.cutTo(a);
        cams.dollyTo(b);
        auto stepOnce = [&] {
            ++geometry.step;
            geometry.time += 1.0 / 30.0;
            cams.step();
        };
        // The first step plays the cut; the two after it are the dolly steps whose moves are
        // compared.
        stepOnce();
        ExpectNear(camera.position, Triple(0, 1, 1));
        stepOnce();
        stepOnce();
        EXPECT_EQ(camera.only("setPos "), c.firstMoves) << c.maxVelocity;
        // Each step closes half the gap to 0.1: 0, 0.05, 0.075. Without the limit that moves 10 x
        // 0.05 = 0.5 and then 9.5 x 0.075 = 0.7125, which makes 1.2125. The speed limit shortens
        // the move but not the pull, so both cases end at the same value.
        EXPECT_NEAR(cams.positionPull(), 0.075, 1e-12);
        int steps = 0;
        // The bound keeps a dolly that never arrives from hanging the test.
        while (cams.cameraSequencePlaying() && steps < 2000) {
            stepOnce();
            ++steps;
        }
        EXPECT_FALSE(cams.cameraSequencePlaying());
        // Arrival means coming within DollyArrival of the target, not reaching it exactly.
        EXPECT_LE(Triple::distance(camera.position, Triple(10, 1, 1)), ExperienceCameras::DollyArrival);
        EXPECT_EQ(cams.activeCamera(), b);
        // The dolly state is cleared with the sequence.
        EXPECT_EQ(cams.positionPull(), 0.0);
    }
}

TEST_F(ExperienceCamerasTest, CompactingDropsDollyLoopsOfFixedAndProceduralCameras)
{
    for (int i = 0; i < 3; ++i)
        cameras.newFixedCamera();
    const u64 p = cameras.newProceduralCamera(u"Intimate");
    const u64 q = cameras.newProceduralCamera(u"avatarhead");
    // Procedural ids follow the 128 fixed ones, so one number tells both kinds of camera apart.
    ASSERT_EQ(p, 129u);
    ASSERT_EQ(q, 130u);
    using V = std::vector<std::pair<int, u64>>;
    const int Cut = ExperienceCameras::Cut;
    const int Dolly = ExperienceCameras::Dolly;
    const int Delay = ExperienceCameras::Delay;
    struct Case
    {
        V given;
        V compacted;
    };
    // When a dolly goes to a camera that an earlier dolly already went to, everything after the
    // earlier one, up to and including the repeat, is dropped. In the third case the delay inside
    // the loop goes too, and the dolly to 3 behind it stays. Repeated cuts are left alone.
    const Case cases[] = {
        {{{Cut, 1}, {Dolly, 2}, {Dolly, 3}, {Dolly, 2}}, {{Cut, 1}, {Dolly, 2}}},
        {{{Dolly, p}, {Dolly, q}, {Dolly, p}}, {{Dolly, p}}},
        {{{Cut, 1}, {Dolly, p}, {Dolly, 2}, {Delay, 4}, {Dolly, p}, {Dolly, 3}}, {{Cut, 1}, {Dolly, p}, {Dolly, 3}}},
        {{{Dolly, 2}, {Dolly, 3}, {Dolly, 2}, {Dolly, 3}}, {{Dolly, 2}, {Dolly, 3}}},
        {{{Cut, 2}, {Cut, 2}, {Dolly, 1}}, {{Cut, 2}, {Cut, 2}, {Dolly, 1}}},
    };
    for (const Case& c : cases) {
        // Begins from an empty sequence; otherwise the entries of the previous case would stand
        // before those of this one.
        cameras.beginTempCameraSequence();
        for (const auto& [kind, value] : c.given) {
            if (kind == Cut)
                cameras.cutTo(value);
            else if (kind == Dolly)
                cameras.dollyTo(value);
            else
                cameras.delay(static_cast<s64>(value));
        }
        // Compaction happens here and not while entries are queued.
        cameras.beginCameraSequence();
        EXPECT_EQ(entries(), c.compacted);
        EXPECT_EQ(cameras.sequenceIndex(), 0);
    }

    // What has played is dropped.
    cameras.clearCameraSequence();
    cameras.beginCameraSequence();
    cameras.cutTo(1);
    cameras.delay(5);
    // Plays the cut, so that the next beginning finds one entry behind the index and one still
    // ahead of it.
    step();
    cameras.beginCameraSequence();
    EXPECT_EQ(entries(), (V{{Delay, 5}}));
}

TEST_F(ExperienceCamerasTest, AFullSequenceRefusesAnotherEntry)
{
    // Fills all places but the last, which End needs. The values start at 1 because a delay of 0
    // is refused, and they differ so that the order can be checked.
    for (int i = 0; i < ExperienceCameras::SequenceLength - 1; ++i)
        cameras.delay(i + 1);
    TestLogCapture log(u"Experience");
    cameras.delay(1000);
    EXPECT_TRUE(Logged(log, u"camera sequence full"));
    EXPECT_EQ(entries().size(), 63u);
    // Still 63, so the refused delay of 1000 did not overwrite the last entry.
    EXPECT_EQ(cameras.sequence()[62].value, 63u);
    EXPECT_EQ(cameras.sequence()[63].kind, ExperienceCameras::End);
}

TEST_F(ExperienceCamerasTest, AnEntryAfterTheControllerWasCalledBeginsANewSequenceFirst)
{
    const u64 a = cameras.newFixedCamera();
    cameras.cutTo(a);
    cameras.dollyTo(a);
    cameras.dollyTo(a);
    // With the mark set, the next queued entry first compacts the sequence as beginCameraSequence
    // does. The cut to a survives because only dollies form loops.
    cameras.markReevaluation();
    cameras.delay(3);
    // The loop was removed before the delay went in; the mark stays.
    EXPECT_EQ(entries(), (std::vector<std::pair<int, u64>>{{ExperienceCameras::Cut, a}, {ExperienceCameras::Dolly, a}, {ExperienceCameras::Delay, 3}}));
    EXPECT_TRUE(cameras.reevaluation());

    // A temporary sequence leaves the base camera alone.
    const u64 b = cameras.newFixedCamera();
    cameras.beginTempCameraSequence();
    cameras.cutTo(b);
    EXPECT_EQ(cameras.baseCamera(), a);
}

TEST_F(ExperienceCamerasTest, EndingASequenceReportsTheCameraItEndsOn)
{
    const u64 a = cameras.newFixedCamera();
    const u64 b = cameras.newFixedCamera();
    cameras.setCameraName(b, u"Close");
    cameras.cutTo(a);
    cameras.dollyTo(b);
    // Ending reports the camera and clearing empties the sequence. Without the clearing, the
    // entries of one round would still be there in the next.
    cameras.endCameraSequence();
    cameras.clearCameraSequence();
    cameras.cutTo(a);
    cameras.endCameraSequence();
    cameras.clearCameraSequence();
    // No entry is queued this time, so the base camera is reported with type 0, neither cut nor
    // dolly. It is set to b because the cut before had made it a.
    cameras.setBaseCamera(b);
    cameras.endCameraSequence();
    const std::vector<std::pair<std::u16string, int>> expected{{u"Close", 2}, {u"Unknown", 1}, {u"Close", 0}};
    EXPECT_EQ(geometry.changes, expected);
    EXPECT_TRUE(cameras.reevaluation());
}

TEST_F(ExperienceCamerasTest, EnsuringVisibilityMovesTheCameraInFrontOfAWallAndWidensItsView)
{
    struct Case
    {
        bool ensure;
        double maxFov;
        std::string position;
        std::string fov;
    };
    // The wall stands halfway between the look-at point (0, 1, 0) and the camera (0, 1, 1):
    // 2 atan(tan(22.5 degrees) x 1 / 0.5) = 79.2785 degrees.
    const Case cases[] = {
        {false, 105.0, "setIdealPos 0.0000 1.0000 1.0000", "setDesiredFov 45.0000"},
        {true, 105.0, "setIdealPos 0.0000 1.0000 0.5000", "setDesiredFov 79.2785"},
        {true, 60.0, "setIdealPos 0.0000 1.0000 0.5000", "setDesiredFov 60.0000"},
    };
    // The hit halves the distance to the look-at point, from 1 to 0.5. Doubling the tangent of the
    // half angle keeps the same width in view there; the third case needs 79.2785 degrees but is
    // held at its maximum of 60.
    geometry.wall = true;
    geometry.wallHit = Triple(0, 1, 0.5);
    for (const Case& c : cases) {
        ExperienceCameras cams(&geometry);
        RecordingCameraAdvisable camera;
        cams.startControllingCamera(&camera, 0);
        cams.setCameraEnsureVisibility(c.ensure);
        cams.setCameraMaxFov(c.maxFov);
        cams.cutTo(cams.newFixedCamera());
        cams.step();
        EXPECT_EQ(camera.only("setIdealPos"), std::vector<std::string>{c.position});
        EXPECT_EQ(camera.only("setDesiredFov"), std::vector<std::string>{c.fov});
    }
}

TEST_F(ExperienceCamerasTest, TheViewIsGivenBackOnceThePilotIsNoLongerSeated)
{
    cameras.cutTo(cameras.newFixedCamera());
    step();
    EXPECT_TRUE(cameras.viewTaken());
    // Nothing is given back at this point; the cameras notice the empty seat on their next step
    // and then remove themselves from the advisors.
    geometry.pilot = -1;
    step();
    EXPECT_FALSE(cameras.viewTaken());
    EXPECT_EQ(advisors.removals, 1);
    EXPECT_TRUE(advisors.advisors.empty());
    EXPECT_EQ(std::u16string(cameras.cameraViewName(0)), u"Experience Framework Camera");
}

TEST_F(ExperienceCamerasTest, ResettingFreesEveryCameraAndClearsTheSequence)
{
    // One camera of each kind, since a reset has to free both the fixed and the procedural ones.
    const u64 a = cameras.newFixedCamera();
    const u64 p = cameras.newProceduralCamera(u"INTIMATE");
    cameras.cutTo(a);
    cameras.dollyTo(p);
    cameras.reset();
    EXPECT_FALSE(cameras.fixed(a).allocated);
    EXPECT_EQ(cameras.procedural(p), nullptr);
    EXPECT_FALSE(cameras.cameraSequencePlaying());
    EXPECT_EQ(cameras.baseCamera(), 0u);
    // The mark is set as well, so the first entry queued after a reset begins a new sequence.
    EXPECT_TRUE(cameras.reevaluation());
}

}  // namespace
