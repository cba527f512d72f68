// An experience's camera sequence filled to its 64 entries (63 and the end marker: cuts among
// eight fixed cameras, one-step delays and wink-outs), compacted and played one entry per step
// into the viewer's camera; beside the same number of camera calls made directly.
#include "Experience/ExperienceCameras.h"
#include "Fid/Fid.h"
#include "LogApi/Log.h"

#include "FakeSlotGeometry.h"

#include <benchmark/benchmark.h>

namespace {

// A camera that only counts what it is asked and follows its ideal position on a cut.
class CountingCamera final : public PixCameraAdvisable
{
public:
// Defines an override that drops its arguments and counts the call: COUNTED(setFovTightness,
// double) becomes setFovTightness(PixCameraAdvisor*, double). It needs at least one type after the
// name, so methods that take the advisor alone are written out by hand.
#define COUNTED(name, ...) \
    void name(PixCameraAdvisor*, __VA_ARGS__) override { ++calls; }
    PixCameraAdvisorManager* advisorManager() override { return nullptr; }
    COUNTED(setUserControlsEnabled, bool)
    COUNTED(setUserControlsDisplayed, bool)
    COUNTED(setFocusPullTightness, double)
    COUNTED(setPitchFocusTightness, double)
    COUNTED(setUserControlledPitchFocusTightness, bool)
    COUNTED(setPositionPullTightness, double)
    COUNTED(setFovTightness, double)
    COUNTED(setTightnessTightness, double)
    COUNTED(setDesiredFov, double)
    COUNTED(setDesiredOrthographicWidth, double)
    COUNTED(setDesiredProjectionType, int)
    COUNTED(setVisibilityEnsurerEnabled, bool)
    COUNTED(setMinNearDistance, double, bool)
    COUNTED(setVisibilityEnsurerMode, int)
    COUNTED(setVisibilityTightenToPos, const Triple&)
    COUNTED(setCameraMode, int)
    COUNTED(setUpBackDistance, double, double)
    COUNTED(setSubjectPos, const Triple&)
    COUNTED(setSubjectOri, const FastOri&)
    COUNTED(setUp, const Triple&)
    void setIdealPos(PixCameraAdvisor*, const Triple& p) override
    {
        // Only the ideal moves here; pos() keeps returning the old position until cutToIdealPosOri
        // copies the ideal over.
        ++calls;
        ideal = p;
    }
    void setIdealFocusPos(PixCameraAdvisor*, const Triple& p) override
    {
        ++calls;
        focus = p;
    }
    COUNTED(setMaximumVelocity, double)
    void setPos(PixCameraAdvisor*, const Triple& p) override
    {
        // Moves the camera at once but leaves the ideal alone, so a later cut goes back to the
        // last ideal position.
        ++calls;
        position = p;
    }
    COUNTED(setOri, const FastOri&)
    COUNTED(setFocusPos, const Triple&)
    COUNTED(setSubjectNonclipRadius, double)
    double subjectNonclipRadius(PixCameraAdvisor*) override { return 0.0; }
    COUNTED(jolt, double)
    COUNTED(joltAdvanced, double, double, double)
    Triple pos() override { return position; }
    // Orientation is not tracked: setOri is counted, yet this stays the identity. The getters do
    // not add to the count, so calls holds requests to the camera and not reads from it.
    FastOri ori() override { return FastOri::identity(); }
    Triple focusPos() override { return focus; }
    double fov() override { return 45.0; }
    double orthographicWidth() override { return 0.0; }
    int projectionType() override { return 0; }
    void cutToIdealPosOri(PixCameraAdvisor*) override
    {
        ++calls;
        position = ideal;
    }
    COUNTED(setAutomaticTeleportDistance, double)
    void zeroOutCameraTightnesses(PixCameraAdvisor*) override { ++calls; }
    COUNTED(setSubjectPitchThreshold, double)
    COUNTED(setSubjectPitchSpeedMax, double)
    COUNTED(setSubjectPitchSlope, double)
    COUNTED(setSubjectPitchSensitivity, double)
    COUNTED(setSubjectPosUpThreshold, double)
    COUNTED(setSubjectPosUpSpeedMax, double)
    COUNTED(setSubjectPosUpSlope, double)
    COUNTED(setSubjectPosUpSensitivity, double)
#undef COUNTED

    long long calls = 0;
    Triple position{0, 0, 0};
    Triple ideal{0, 0, 0};
    Triple focus{0, 0, 0};
};

// The member order matters: cameras is given the address of geometry and is destroyed first, while
// the geometry and the camera it controls still exist.
struct Scene
{
    Scene()
    {
        cameras.startControllingCamera(&camera, 0);
        // Each camera gets its own x offset, 0 to 7, so cuts between them lead to different
        // places.
        for (int i = 0; i < 8; ++i)
            cameras.addCameraOffset(cameras.newFixedCamera(), i, 0, 0);
    }
    // Fills, compacts and plays one sequence; the steps it took.
    int playOnce()
    {
        cameras.beginTempCameraSequence();
        // One entry is left for the end marker. With 63 entries, i runs from 0 to 62 and gives 16
        // cuts, 16 delays, 16 wink-outs switched on and 15 switched off.
        for (int i = 0; i < ExperienceCameras::SequenceLength - 1; ++i) {
            switch (i % 4) {
            // Targets run from 1 to 8 and wrap: i = 0 gives 1, i = 28 gives 8 and i = 32 gives 1
            // again, so the 16 cuts visit each target twice.
            case 0: cameras.cutTo(1 + static_cast<u64>(i / 4) % 8); break;
            case 1: cameras.delay(1); break;
            case 2: cameras.winkOutAvatarInSlot(1, true); break;
            default: cameras.winkOutAvatarInSlot(1, false); break;
            }
        }
        cameras.beginCameraSequence();
        int steps = 0;
        // Step number and time advance together, 1/30 s a step, before the cameras are stepped.
        // The loop has no limit of its own and relies on the sequence reporting its end.
        while (cameras.cameraSequencePlaying()) {
            ++geometry.step;
            geometry.time += 1.0 / 30.0;
            cameras.step();
            ++steps;
        }
        return steps;
    }

    FakeSlotGeometry geometry;
    CountingCamera camera;
    ExperienceCameras cameras{&geometry};
};

// Plays twice and counts only the second run, which leaves out the calls made while taking control
// of the camera and any made only the first time. The direct benchmark uses the result as its loop
// length.
long long CallsPerSequence()
{
    Scene scene;
    scene.playOnce();
    const long long before = scene.camera.calls;
    scene.playOnce();
    return scene.camera.calls - before;
}

void BM_CameraSequence64PlayedAndCompacted(benchmark::State& state)
{
    FidEnableFidsInThread();
    LogDisableAllFacilities();
    Scene scene;
    int steps = 0;
    // Filling and compacting are timed together with the playing, since playOnce does all three;
    // the scene is reused, so its construction is not.
    for (auto _ : state)
        benchmark::DoNotOptimize(steps = scene.playOnce());
    // Plain values, not divided by the iterations: the steps of the last sequence played, and the
    // camera calls of one sequence from a separate scene.
    state.counters["steps"] = steps;
    state.counters["cameraCalls"] = static_cast<double>(CallsPerSequence());
}
BENCHMARK(BM_CameraSequence64PlayedAndCompacted);

void BM_SameCameraCallsDirect(benchmark::State& state)
{
    // Counted before the timed loop, so playing the sequences for the count costs nothing in the
    // result.
    const long long n = CallsPerSequence();
    CountingCamera camera;
    PixCameraAdvisable* advisable = &camera;
    PixCameraAdvisor* advisor = nullptr;
    Triple p(1, 2, 3);
    for (auto _ : state) {
        // The camera is reached through its interface, as the sequence reaches it.
        benchmark::DoNotOptimize(advisable);
        // Matches the sequence in the number of calls, not their mix: every one is setIdealPos,
        // which counts and stores a point. The changing x gives each call a different value to
        // store.
        for (long long i = 0; i < n; ++i) {
            p.setX(static_cast<double>(i));
            advisable->setIdealPos(advisor, p);
        }
        // Makes the compiler treat the camera's fields as read here, so the stores of an iteration
        // cannot be dropped or merged with the next one's.
        benchmark::ClobberMemory();
    }
    state.counters["cameraCalls"] = static_cast<double>(n);
}
BENCHMARK(BM_SameCameraCallsDirect);

}  // namespace

BENCHMARK_MAIN();
