// The viewable's sounds through the program's sound manager over the sample driver, mixed into a
// memory sink, with the listener at or near the board: a new board's looping idle engine is heard,
// fades over its three idle seconds, then cools down by the cool-down factor each drawn frame until
// it is stopped and the mix is silent; a rider's engine carries 100 m, the idle one 35 m; mounting
// and leaving each sound their cue once.
#include "Hovercraft/HovercraftRoot.h"

#include "Sound/SoundManager3.h"
#include "SoundDriver/MemorySoundOutput.h"
#include "SoundDriver/MilesSoundDriver.h"
#include "SoundDriver/test/SoundTestSupport.h"
#include "TimeApi/PiTimeClock.h"
#include "TimeApi/TimeClock.h"

#include "HoverVehicleProductRig.h"
#include "MemFileSystem.h"
#include "StillDefaultClock.h"
#include "VirtualQueue.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

constexpr u64 kBoard = 0x42;
const Triple kBoardAt(500, 3000, 200);

const char* const kSoundingBoard =
    "return { object = { productName = 'Hovercraft', appearance = { modelName = 'board.som' } },"
    " seats = { driver = { driver = 1 } },"
    " balls = { root = { mass = 2.0, radius = 0.3 },"
    "           frontBall = { mass = 1.0, radius = 0.2, offset = { 0, 0, -0.8 } },"
    "           rearBall = { mass = 1.0, radius = 0.2, offset = { 0, 0, 0.8 } } },"
    " Sounds3d = { engine = { soundName = 'engine.wav', looping = 1, radius = 40 },"
    "              engineStartUp = { soundName = 'start.wav' }, engineShutDown = { soundName = 'stop.wav' } } }";

class HovercraftSoundSinkTest : public ::testing::Test
{
protected:
    using Copy = HoverVehicleCopy<HovercraftAnimob>;

    HovercraftSoundSinkTest()
    {
        FidEnableFidsInThread();
        PlatformDefaultTimeClock()->setTime(1000.0);
        for (PixEnvironment* environment : {envs.sob(), envs.clone()}) {
            SetViewer(environment, &viewer);
            environment->setVariable(GetStringId(u"somAssetManager"), static_cast<PixSomFactory*>(&models));
        }
        // A square wave a second long at 22,050 Hz, at half of full scale.
        std::vector<s16> square(22050);
        for (size_t i = 0; i < square.size(); ++i)
            square[i] = (i / 25) % 2 == 0 ? 16000 : -16000;
        fs.putFile(u"/Resources/hc/engine.wav", soundtest::Wave16(1, 22050, square));
        // The cues: a tenth of a second each.
        square.resize(2205);
        fs.putFile(u"/Resources/hc/start.wav", soundtest::Wave16(1, 22050, square));
        fs.putFile(u"/Resources/hc/stop.wav", soundtest::Wave16(1, 22050, square));
        driver->setRunMode(RunModeOperating);
        manager = NewSoundManager3(driver->sampleDriver(), vq.queue(), &fs, envs.sob());
        sob = std::make_unique<Copy>(&host, envs.sob(), 1, kBoard, u"Hovercraft", kSoundingBoard);
        clone = std::make_unique<Copy>(&host, envs.clone(), 2, kBoard, u"Hovercraft", kSoundingBoard);
        // Sound files are named relative to the configuration file's folder.
        EXPECT_TRUE(sob->copy.object->root()->setAconfFileName(u"hc/test.aconf"));
        HoverVehicleOperate(host, *sob, *clone);
    }
    ~HovercraftSoundSinkTest() override
    {
        sob->copy.object->dira()->setRunMode(RunModeFrozen);
        clone->copy.object->dira()->setRunMode(RunModeFrozen);
        sob.reset();
        clone.reset();
        for (PixEnvironment* environment : {envs.sob(), envs.clone()}) SetViewer(environment, nullptr);
        manager->deleteMe();
        driver->setRunMode(RunModeFrozen);
        driver->deleteMe();
    }

    // One drawn frame of the source of truth's board, then the sound manager's and the driver's
    // steps (as the program's sound service runs them) and a thirtieth of a second of the mix;
    // the loudest mixed sample and the voices playing are kept.
    void frame(double seconds)
    {
        PlatformDefaultTimeClock()->setTime(seconds);
        host.step();
        for (auto& model : models.made) model->becomeReady();
        u8 visible = 1;
        if (AnimobViewable1* v = sob->copy.object->viewable()) v->render(&visible);
        manager->setListenerPosition(listener);
        vq.advance(1.0 / 30.0);
        manager->step();
        driver->sampleDriver()->step();
        int playing = 0;
        for (u32 i = 0; i < driver->sampleDriver()->numPlayers(); ++i)
            playing += driver->sampleDriver()->player(i)->playState() != SoundPlayStateStopped ? 1 : 0;
        voices.push_back(playing);
        peaks.push_back(soundtest::Peak(sink->mixFrames(1470)));
    }

    StillDefaultClock still;
    TwoCopyHost host{2};
    TwoCopyEnvironments envs{host};
    RecordingViewer viewer;
    RecordingSomFactory models;
    VirtualQueue vq;
    MemFileSystem fs;
    MemorySoundOutput* sink = new MemorySoundOutput;  // the driver's
    PoxMilesSoundDriver* driver = NewMilesSoundDriver(sink);
    PoxSoundManager3* manager = nullptr;
    std::unique_ptr<Copy> sob, clone;
    Triple listener = kBoardAt;
    std::vector<int> peaks, voices;
};

TEST_F(HovercraftSoundSinkTest, TheIdleEngineFadesThenCoolsDownToSilenceInTheMix)
{
    // The board is made and its idle engine starts at 1000 s: the fade's factor is 1 until the
    // clock moves.
    for (int i = 0; i < 20; ++i) frame(1000.0);
    // The fade: a frame every half second multiplies the volume by 1 - k/6.
    for (int k = 1; k <= 5; ++k) frame(1000.0 + 0.5 * k);
    // From 1003 s on: the cool-down, times 0.9 a frame.
    for (int c = 0; c < 260; ++c) frame(1003.0 + c / 30.0);
    ASSERT_EQ(peaks.size(), 285u);
    const int heard = peaks[19];
    EXPECT_GT(heard, 200);  // the square wave at 0.075 of its level and more
    EXPECT_EQ(voices[19], 1);
    // Each fade frame's mix lies between the volume before its factor and after it (the mixer
    // moves a voice's gain across the frame it changes in), one sample step either way.
    double level = heard;
    for (int k = 1; k <= 5; ++k) {
        const double before = level;
        level *= 1.0 - k / 6.0;
        EXPECT_GE(peaks[19 + k], level - 1.0) << k;
        EXPECT_LE(peaks[19 + k], before + 1.0) << k;
        EXPECT_EQ(voices[19 + k], 1) << k;
    }
    // 0.075 * 120/7776 = 0.0011574 at 1003 s; the 199th cool-down frame finds it below 1e-12 and
    // stops it: the voice plays through cool-down frame 198 and the mix is silent from then on.
    for (int c = 0; c < 199; ++c) ASSERT_EQ(voices[25 + c], 1) << c;
    for (int c = 199; c < 260; ++c) {
        ASSERT_EQ(voices[25 + c], 0) << c;
        ASSERT_EQ(peaks[25 + c], 0) << c;
    }
}

TEST_F(HovercraftSoundSinkTest, ARidersEngineCarriesAHundredMetresAndTheIdleOneThirtyFive)
{
    listener = Triple(kBoardAt.x() + 50.0, kBoardAt.y(), kBoardAt.z());  // 50 m off
    for (int i = 0; i < 20; ++i) frame(1000.0);
    EXPECT_EQ(peaks.back(), 0);  // idle: range 35
    constexpr u64 kRider = 0x700;
    const s64 seated = host.clock().currentStepNumber + 1;
    for (Copy* c : {sob.get(), clone.get()}) c->seat(seated, kRider);
    for (int i = 0; i < 10; ++i) frame(1000.0);
    EXPECT_GT(peaks.back(), 0);  // ridden: range 100
    const s64 left = host.clock().currentStepNumber + 1;
    for (Copy* c : {sob.get(), clone.get()}) c->seat(left, 0);
    for (int i = 0; i < 10; ++i) frame(1000.0);
    EXPECT_EQ(peaks.back(), 0);  // idle again: back to 35
    // Beside the board the idle engine is heard again, at its idle volume.
    listener = kBoardAt;
    frame(1000.0);
    EXPECT_GT(peaks.back(), 200);
}

TEST_F(HovercraftSoundSinkTest, MountingAndLeavingEachSoundTheirCueOnceBesideTheEngine)
{
    for (int i = 0; i < 20; ++i) frame(1000.0);
    EXPECT_EQ(voices.back(), 1);  // the idle engine alone
    constexpr u64 kRider = 0x700;
    auto cueFrames = [&](int from) {
        int n = 0;
        for (size_t i = static_cast<size_t>(from); i < voices.size(); ++i) n += voices[i] == 2 ? 1 : 0;
        return n;
    };
    const s64 seated = host.clock().currentStepNumber + 1;
    for (Copy* c : {sob.get(), clone.get()}) c->seat(seated, kRider);
    for (int i = 0; i < 20; ++i) frame(1000.0);
    // The start-up cue plays beside the engine for its tenth of a second (three frames or four),
    // then ends by itself.
    const int mounted = cueFrames(20);
    EXPECT_GE(mounted, 3);
    EXPECT_LE(mounted, 4);
    EXPECT_EQ(voices.back(), 1);
    const s64 left = host.clock().currentStepNumber + 1;
    for (Copy* c : {sob.get(), clone.get()}) c->seat(left, 0);
    for (int i = 0; i < 20; ++i) frame(1000.0);
    const int dismounted = cueFrames(40);
    EXPECT_GE(dismounted, 3);
    EXPECT_LE(dismounted, 4);
    EXPECT_EQ(voices.back(), 1);
}

}  // namespace
