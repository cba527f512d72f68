// The satellite camera with the camera's own advisor manager: the permission check before the view
// opens and while it is open, the height at a zoom, the zoom sounds, the listeners, the pilot's
// avatar going away, and the script's tweaker.
#include "SatCam/SatCam1.h"

#include "Camera/CameraUserAdvisableManager.h"
#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "MemFs/MemFileSystem.h"
#include "ObjectInOwnDomain.h"
#include "Perm/PermMan.h"
#include "RecordingDoidDiraMap.h"
#include "RecordingLabelSwitches.h"
#include "RecordingPilotAvatar.h"
#include "RecordingSoundDriver.h"
#include "RecordingSoundManager3.h"
#include "Script/FidSafeScriptFactory.h"
#include "Script/PixScriptEngine.h"
#include "Sound/SoundManager3.h"
#include "ScriptedZsAvInfoManager.h"
#include "TestLogCapture.h"
#include "VirtualClock.h"
#include "VirtualQueue.h"
#include "VorbisFixture.h"
#include "World/PixWorld.h"
#include "Zamta/InterfaceStringId.h"
#include "ZamtaCore/Fatal.h"
#include "ZoneDouble.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// The fixture's avatar and the pilot set on the camera share this doid. The fault test uses 902
// for its own avatar, so that the camera sees a change of pilot.
constexpr u64 kPilot = 901;

// Holds the one steppable the camera registers, so that a test drives time by hand; a second
// registration would replace the first.
struct Steps final : PixWobStepService
{
    void addSteppable(PixWobSteppable* s) override { steppable = s; }
    void removeSteppable(PixWobSteppable* s) override
    {
        // Removing a steppable that is not the current one leaves the current one registered.
        if (steppable == s)
            steppable = nullptr;
    }
    PixWobSteppable* steppable = nullptr;
};

struct Perm final : PixPermMan
{
    // Records each question as the action followed by the binding names, such as "SatCamAllowed av
    // zone", and leaves the binding values unchecked.
    ScriptValue checkPerm(const WChar* action, const Triple&, int count, const PermissionBinding* bindings,
                          const ScriptValue& fallback, bool) override
    {
        std::string line;
        for (const WChar* p = action; *p; ++p)
            line.push_back(static_cast<char>(*p));
        for (int i = 0; i < count; ++i)
            line += std::string(" ") + bindings[i].name;
        asked.push_back(line);
        // A nil answer hands the caller's fallback back; 1 allows and 0 bars.
        return answer.isNil() ? fallback : answer;
    }
    ScriptValue answer = ScriptValue(1);
    std::vector<std::string> asked;
};

struct Listener final : PixSatCamNotify
{
    void onSatCamStateChanged(bool on, bool allowed, double zoom) override
    {
        // std::to_string writes six decimals, so a closed camera at zoom 0 without permission is
        // heard as "off barred 0.000000".
        heard.push_back(std::string(on ? "on" : "off") + (allowed ? " allowed " : " barred ") + std::to_string(zoom));
    }
    std::vector<std::string> heard;
};

// Counts what it is told (allocating nothing, for a domain that ends under it).
struct CountingListener final : PixSatCamNotify
{
    void onSatCamStateChanged(bool, bool, double) override { ++told; }
    int told = 0;
};

// Faults when told, once faults is set.
struct FaultingListener final : PixSatCamNotify
{
    void onSatCamStateChanged(bool, bool, double) override
    {
        // The fault comes before the count, so told holds the calls that ran to their end.
        if (faults)
            RaiseAccessFault();
        ++told;
    }
    bool faults = false;
    int told = 0;
};

// The camera's default view, so that the manager has one to hand the camera back to.
struct DefaultView final : PixCameraAdvisor
{
    void startControllingCamera(PixCameraAdvisable*, int) override { ++starts; }
    void stopControllingCamera(PixCameraAdvisable*, int) override {}
    const WChar* cameraViewName(int) override { return u"Default"; }
    int starts = 0;
};

class SatCamTest : public ::testing::Test
{
protected:
    // The services go into the environment before the camera is made and given that environment.
    // The camera's own setters then run in the order its header shows, with the run mode last.
    void SetUp() override
    {
        FidEnableFidsInThread();
        env = NewHashingEnvironment();
        PixEnvironment* e = env->environment();
        cameras = NewCameraUserAdvisableManager(&clock);
        cameras->setEnvironment(e);
        cameras->setRunMode(RunModeOperating);
        cameras->setDefaultCameraAdvisor(&defaultView);
        SetWobStepService(e, &steps);
        // SetUp runs after construction, so this virtual call reaches a derived fixture's sound
        // service.
        SetSoundManager3(e, soundService(e));
        SetLabelManager(e, &labels);
        e->setVariable(DoidDiraMapEnvName, static_cast<PixDoidDiraMap*>(&map));
        e->setVariable(PermManEnvName, static_cast<PixPermMan*>(&perm));
        e->setVariable(ZoneManEnvName, static_cast<PixZoneMan*>(&zones));
        e->setVariable(ZsAvInfoManEnvName, static_cast<PixZsAvInfoManager*>(&avInfo));
        cam = NewSatCam1();
        cam->setEnvironment(e);
        cam->setCameraAdvisorManager(cameras->advisorManager());
        cam->setPilotDoid(kPilot);
        cam->setRunMode(RunModeOperating);
        // A face of the camera, not an object of its own: TearDown deletes cam and leaves sat
        // alone.
        sat = cam->satCam();
        // Asked by the name objects answer their avatar face to.
        EXPECT_EQ(map.registrations.back()->name, InterfaceStringIdFromTypeInfo(typeid(PiWobAvatar)).chars());
        // The camera has its avatar once the map answers for the doid, so a test that changes the
        // pilot and wants the view open has to answer again.
        map.answer(kPilot, static_cast<PiWobAvatar*>(&avatar));
    }
    void TearDown() override
    {
        // The camera goes first, while the sounds, the advisor manager and the environment it was
        // given still exist. The environment goes last, because the script factory is found
        // through it.
        cam->deleteMe();
        releaseSoundService();
        cameras->deleteMe();
        // Deleting an engine that was not made raises an access fault, and only the tweaker test
        // makes one here.
        if (MyFidScriptEngineIfExists(env->environment()) != nullptr)
            DeleteMyFidScriptEngine(env->environment());
        DeleteDefaultScriptFactory(env->environment());
        env->deleteMe();
    }
    // The sound service the camera finds in its environment.
    virtual PixSoundManager3* soundService(PixEnvironment*) { return &sounds; }
    virtual void releaseSoundService() {}
    void step(int n = 1)
    {
        // Needs the camera to be registered with the step service, which the first test asserts.
        for (int i = 0; i < n; ++i)
            steps.steppable->step();
    }
    // Looks for the whole resource name and gives null when no source has it.
    RecordingSoundManager3::Source* sound(const char16_t* name)
    {
        for (auto& s : sounds.sources)
            if (s->name == name)
                return s.get();
        return nullptr;
    }
    double height()
    {
        // The camera's height is the up part of the requested distance; the back part is not
        // looked at.
        double up = 0, back = 0;
        cameras->requestedUpBackDistance(up, back);
        return up;
    }

    // The doubles are members, so they are destroyed after TearDown has deleted the camera that
    // was given their addresses.
    VirtualClock clock{1000.0};
    PoxHashingEnvironment* env = nullptr;
    PixCameraUserAdvisableManager* cameras = nullptr;
    DefaultView defaultView;
    Steps steps;
    RecordingSoundManager3 sounds;
    RecordingLabelSwitches labels;
    RecordingDoidDiraMap map;
    Perm perm;
    ZoneManDouble zones;
    ScriptedZsAvInfoManager avInfo;
    RecordingPilotAvatar avatar{kPilot};
    PoxSatCam1* cam = nullptr;
    PixSatCam* sat = nullptr;
};

TEST_F(SatCamTest, TheViewOpensOnlyAfterAnAllowedCheckAndClosesWhenPermissionGoes)
{
    ASSERT_NE(steps.steppable, nullptr);
    // One source for each of the up, down, small up and small down sounds, made during set-up
    // before any view opens.
    EXPECT_EQ(sounds.sources.size(), 4u);
    EXPECT_EQ(sound(u"SatCam/satcam_up.ogg")->vol, 0.35);
    // Before the first check (31 steps) the camera is not allowed.
    sat->setActive(true);
    EXPECT_FALSE(sat->active());
    // The check falls on step 31 (SatCamCheckPeriod): 30 steps ask nothing, and one more asks
    // exactly once.
    step(30);
    EXPECT_TRUE(perm.asked.empty());
    step();
    EXPECT_EQ(perm.asked, std::vector<std::string>{"SatCamAllowed av zone"});
    EXPECT_TRUE(sat->allowedToUse());
    EXPECT_EQ(avInfo.asked, std::vector<u64>{kPilot});
    // The earlier request was refused for want of a check, so the test asks again now that the
    // camera is allowed.
    sat->setActive(true);
    EXPECT_TRUE(sat->active());
    EXPECT_EQ(labels.log, "srL");
    // The zone withdraws the permission: the next check closes the view.
    perm.answer = ScriptValue(0);
    // The withdrawn permission shows at step 62, the second check. The label log then gains the
    // letters of the opening again, in the other case.
    step(31);
    EXPECT_FALSE(sat->active());
    EXPECT_FALSE(sat->allowedToUse());
    EXPECT_EQ(labels.log, "srLSRl");
    // The default view has been started twice by now: the camera went back to it when the
    // satellite view closed.
    EXPECT_EQ(defaultView.starts, 2);
}

TEST_F(SatCamTest, HeightFollowsTheZoomAndZoomSoundsBendTheirPitch)
{
    step(31);
    sat->setActive(true);
    sat->setZoom(0.5);
    // The height is read after a step, in which the camera places its view for the new zoom.
    step();
    // 100 + 0.5^2 * (16,000,000 - 100)
    EXPECT_DOUBLE_EQ(height(), 4000075.0);
    // This is the opening sound. Zooming while the view is open plays the small sounds, which the
    // cases below count.
    EXPECT_EQ(sound(u"SatCam/satcam_up.ogg")->plays, 1);
    struct Case
    {
        double from, to;
        const char16_t* sound;
        double bend;
    };
    // The same distance of 0.4 bends the up sound to 0.55 and the down sound to 0.6. The third
    // case asks for a zoom above 1 and expects a bend of 1.0.
    const Case cases[] = {
        {0.2, 0.6, u"SatCam/satcam_up_mini.ogg", 0.55},
        {0.6, 0.2, u"SatCam/satcam_down_mini.ogg", 0.6},
        {0.2, 2.0, u"SatCam/satcam_up_mini.ogg", 1.0},
    };
    for (const Case& c : cases) {
        sat->setZoom(c.from);
        step();
        RecordingSoundManager3::Source* s = sound(c.sound);
        // Counted only after the move to the starting zoom, which can play a sound itself: the
        // first case begins by going from 0.5 down to 0.2.
        const int before = s->plays;
        sat->setZoom(c.to);
        step();
        EXPECT_EQ(s->plays, before + 1) << c.from << " to " << c.to;
        EXPECT_DOUBLE_EQ(s->bend, c.bend) << c.from << " to " << c.to;
    }
    // An unchanged zoom plays nothing.
    const size_t played = sounds.played.size();
    step();
    EXPECT_EQ(sounds.played.size(), played);
}

TEST_F(SatCamTest, ClosingPlaysTheDownSoundUnlessItIsStillPlaying)
{
    step(31);
    RecordingSoundManager3::Source* down = sound(u"SatCam/satcam_down.ogg");
    sat->setActive(true);
    sat->setActive(false);
    EXPECT_EQ(down->plays, 1);
    sat->setActive(true);
    sat->setActive(false);
    // The recording source counts as playing until stop() is called, so the second close finds the
    // down sound still busy and does not start it again.
    EXPECT_EQ(down->plays, 1);
    down->stop();
    sat->setActive(true);
    sat->setActive(false);
    EXPECT_EQ(down->plays, 2);
}

// The camera on the program's sound manager, over a recording sample driver, with its four sounds
// as Ogg Vorbis files of different lengths (so that a voice's decoded data tells which file it is).
class SatCamSoundTest : public SatCamTest
{
protected:
    // Called from SetUp before the camera is made, so the files are in place when the camera first
    // asks for its sounds. The manager is kept for releaseSoundService to delete.
    PixSoundManager3* soundService(PixEnvironment* e) override
    {
        for (const auto& [name, frames] : Files) {
            const VorbisTone tone = MakeVorbisTone(frames);
            // EXPECT and not ASSERT, since gtest's ASSERT macros return without a value and this
            // function returns a pointer.
            EXPECT_FALSE(tone.image.empty()) << "oggenc (vorbis-tools) runs";
            // The asset manager asks for resource names in lower case.
            fs.putFile(std::u16string(u"/Resources/satcam/") + name, tone.image);
        }
        manager = NewSoundManager3(&driver, vq.queue(), &fs, e);
        // A master volume other than 1 lets the test see that both volumes are multiplied: 0.8 x
        // 0.35 = 0.28.
        manager->soundManager3()->setMasterVolume(0.8, SoundMasterVolumeGroupZaruv);
        return manager->soundManager3();
    }
    // TearDown calls this after the camera is gone; the driver, queue and file system are members
    // and outlive the manager.
    void releaseSoundService() override { manager->deleteMe(); }
    // Runs the sound manager until the files have loaded and the voices started.
    void pump()
    {
        // 40 rounds of 0.05 make two seconds of virtual time. Each round lets the queue's work run
        // first, so the manager's step can use what has been loaded.
        for (int i = 0; i < 40; ++i) {
            vq.advance(0.05);
            manager->step();
        }
    }
    // Voices started with a file of this many frames.
    std::vector<RecordingSoundPlayer*> voicesOf(u32 frames)
    {
        std::vector<RecordingSoundPlayer*> out;
        // The length is in bytes and a 16-bit mono frame takes two, so 2205 frames are found as
        // 4410. Players that were made but not started are left out.
        for (auto& p : driver.players)
            if (p->starts > 0 && p->attrs().soundSampleDataInfo.length == frames * 2)
                out.push_back(p.get());
        return out;
    }

    // At 22050 frames a second these last about 0.1, 0.15, 0.2 and 0.25 seconds. Two files of
    // equal length could not be told apart by voicesOf.
    static constexpr std::pair<const char16_t*, u32> Files[] = {
        {u"satcam_up.ogg", 2205}, {u"satcam_down.ogg", 3307}, {u"satcam_up_mini.ogg", 4410}, {u"satcam_down_mini.ogg", 5512}};
    VirtualQueue vq;
    MemFileSystem fs;
    RecordingSoundDriver driver;
    PoxSoundManager3* manager = nullptr;
};

TEST_F(SatCamSoundTest, ZoomSoundsPlayTheirVorbisFilesThroughTheSoundManager)
{
    step(31);
    sat->setActive(true);
    ASSERT_TRUE(sat->active());
    step();
    pump();
    const std::vector<RecordingSoundPlayer*> up = voicesOf(2205);
    // ASSERT, because up[0] is read next.
    ASSERT_EQ(up.size(), 1u) << "the opening sound, decoded";
    const SoundSampleAttrDesc& a = up[0]->attrs();
    EXPECT_EQ(a.soundSampleDataInfo.dataFormat, SoundSampleDataFormatPcmData);
    EXPECT_EQ(a.soundSampleDataInfo.pcmFormat, SoundPcmSampleFormat16BitMono);
    EXPECT_EQ(a.soundSampleDataInfo.sampleRate, 22050u);
    EXPECT_EQ(a.soundMode, SoundModeDirect);
    EXPECT_DOUBLE_EQ(up[0]->volume(), 0.8 * 0.35);  // master x the camera's sound volume
    // A zoom from 0.2 to 0.6 plays the small up sound bent by 0.55; back down, the small down
    // sound bent by 0.6.
    sat->setZoom(0.2);
    step();
    pump();
    sat->setZoom(0.6);
    step();
    pump();
    // The small up sound is known by its 4410 frames, and its bend belongs to the second zoom, 0.2
    // to 0.6, the same value as with the recording manager.
    const std::vector<RecordingSoundPlayer*> upMini = voicesOf(4410);
    ASSERT_EQ(upMini.size(), 1u);
    EXPECT_DOUBLE_EQ(upMini[0]->attrs().pitchBend, 0.55);
    sat->setZoom(0.2);
    step();
    pump();
    const std::vector<RecordingSoundPlayer*> downMini = voicesOf(5512);
    ASSERT_EQ(downMini.size(), 1u);
    EXPECT_DOUBLE_EQ(downMini[0]->attrs().pitchBend, 0.6);
    // Closing plays the down sound.
    sat->setActive(false);
    pump();
    EXPECT_EQ(voicesOf(3307).size(), 1u);
}

TEST_F(SatCamTest, ListenersAreToldOnceAndAtOnce)
{
    Listener l;
    sat->addSatCamNotify(&l);
    sat->addSatCamNotify(&l);
    // Registering tells the listener the present state at once. The second registration of the
    // same listener adds neither a call nor an entry.
    EXPECT_EQ(l.heard, std::vector<std::string>{"off barred 0.000000"});
    step(31);
    sat->setActive(true);
    EXPECT_EQ(l.heard.back(), "on allowed 0.000000");
    // The listener is a local and the camera lives until TearDown, so it has to be removed before
    // the test returns.
    sat->removeSatCamNotify(&l);
    const size_t heard = l.heard.size();
    sat->setZoom(0.3);
    EXPECT_EQ(l.heard.size(), heard);
    // A listener whose domain ends is dropped; the others are still told.
    ObjectInOwnDomain<CountingListener> doomed;
    CountingListener kept;
    sat->addSatCamNotify(&kept);
    sat->addSatCamNotify(doomed.object);
    // Its one call is the one made on registering. After end() the object must not be read, so
    // only the kept listener is checked from there on.
    EXPECT_EQ(doomed.object->told, 1);
    doomed.end();
    sat->setZoom(0.4);
    // One call on registering and one for the zoom of 0.4.
    EXPECT_EQ(kept.told, 2);
    sat->removeSatCamNotify(&kept);
}

TEST_F(SatCamTest, AListenerThatFaultsEndsOnlyItsOwnDomain)
{
    TestLogCapture log(u"SatCam");
    ObjectInOwnDomain<FaultingListener> doomed;
    CountingListener kept;
    sat->addSatCamNotify(doomed.object);
    sat->addSatCamNotify(&kept);
    ASSERT_EQ(doomed.object->told, 1);
    // Taken while the domain lives. Were it the system domain, the check after the fault would
    // prove nothing, since an ended domain's address also reads as FidIdSystem.
    const unsigned domain = FidManagerFidIdFromAddress(doomed.object);
    ASSERT_NE(domain, FidIdSystem);
    // Set only after registering, because addSatCamNotify calls the listener at once and would
    // meet the fault there.
    doomed.object->faults = true;
    // The call into the listener switches domains, and a fault must still bring the thread back to
    // the one it came from.
    const unsigned active = FidActiveFidId();
    sat->setZoom(0.4);
    EXPECT_EQ(FidActiveFidId(), active);
    EXPECT_EQ(kept.told, 2);
    EXPECT_TRUE(log.has(u"SatCam1 - a listener faulted in onSatCamStateChanged; its domain has ended\n", 2));
    EXPECT_EQ(FidManagerFidIdFromAddress(doomed.object), FidIdSystem);
    // The camera goes on and no longer calls the ended listener.
    sat->setZoom(0.5);
    EXPECT_EQ(kept.told, 3);
    // Still one fault in the log after a second zoom, so the listener was dropped and not called
    // again.
    EXPECT_EQ(log.count(u"a listener faulted"), 1);
    EXPECT_DOUBLE_EQ(sat->zoom(), 0.5);
    sat->removeSatCamNotify(&kept);
}

TEST_F(SatCamTest, LosingThePilotOrItsPoseClosesTheView)
{
    step(31);
    sat->setActive(true);
    ASSERT_TRUE(sat->active());
    // The same doid changes nothing; 0 forgets the avatar and closes the view.
    cam->setPilotDoid(kPilot);
    EXPECT_TRUE(sat->active());
    cam->setPilotDoid(0);
    EXPECT_FALSE(sat->active());
    cam->setPilotDoid(kPilot);
    map.answer(kPilot, static_cast<PiWobAvatar*>(&avatar));
    // No step has run since the check at step 31, so its permission still holds when the pilot
    // comes back and the view opens without a new check.
    sat->setActive(true);
    ASSERT_TRUE(sat->active());
    // The avatar is still there but its pose is unknown; the next step finds that out and closes
    // the view, without waiting for a permission check.
    avatar.presence.known = false;
    step();
    EXPECT_FALSE(sat->active());
}

TEST_F(SatCamTest, AFaultingAvatarIsForgotten)
{
    // An avatar in a domain of its own, so that its fault can end that domain and leave the test's
    // running.
    ObjectInOwnDomain<RecordingPilotAvatar> doomed(kPilot + 1);
    cam->setPilotDoid(kPilot + 1);
    map.answer(kPilot + 1, static_cast<PiWobAvatar*>(doomed.object));
    step(31);
    sat->setActive(true);
    ASSERT_TRUE(sat->active());
    doomed.object->faults = true;
    // One step is enough: the avatar faults while the camera is stepping, and the view is closed
    // by the time the step returns.
    step();
    EXPECT_FALSE(sat->active());
    // Forgotten: the next check finds no avatar and bars the camera.
    step(31);
    EXPECT_FALSE(sat->allowedToUse());
}

TEST_F(SatCamTest, TheScriptTweakerSetsHeightsWithinBounds)
{
    // Made in the test's own domain; TearDown deletes it.
    PixScriptEngine* engine = MyFidScriptEngine(env->environment(), StringId());
    ASSERT_NE(engine, nullptr);
    struct Case
    {
        const char* script;
        double heightAtHalf;
    };
    // Zoom 0.5 gives minimum + 0.25 x (maximum - minimum), so 50 and 250 give 100. A minimum of 0,
    // or a maximum above SatCamHighestHeight, drops both heights for the defaults: keeping the 10
    // of the third case would give 4000007.5, not 4000075. A result that is no tweaker gives the
    // defaults too. The last case passes a derived tweaker's face instead of a plain table and
    // gets 120.
    const Case cases[] = {
        {"function satCamTweaker() return { minHeight = function() return 50 end, "
         "maxHeight = function() return 250 end } end",
         50 + 0.25 * 200},
        {"function satCamTweaker() return { minHeight = function() return 0 end, "
         "maxHeight = function() return 250 end } end",
         4000075.0},
        {"function satCamTweaker() return { minHeight = function() return 10 end, "
         "maxHeight = function() return 200000000 end } end",
         4000075.0},
        {"function satCamTweaker() return 12345 end", 4000075.0},
        {"T = DeriveFromPixSatCamTweaker({ minHeight = function(self) return 20 end, "
         "maxHeight = function(self) return 420 end, configureCamera = function(self, a, c) end })\n"
         "function satCamTweaker() return T.PixSatCamTweaker end",
         20 + 0.25 * 400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        // Each case takes the camera through a reboot and the whole set-up again, including the
        // map's answer, so that it does not build on the tweaker of the case before.
        cam->setRunMode(RunModeReboot);
        cam->setEnvironment(env->environment());
        cam->setCameraAdvisorManager(cameras->advisorManager());
        cam->setPilotDoid(kPilot);
        cam->setRunMode(RunModeOperating);
        map.answer(kPilot, static_cast<PiWobAvatar*>(&avatar));
        // The script runs before the view opens, so satCamTweaker is already this case's function
        // when the camera wants its heights.
        ASSERT_EQ(engine->runBuffer(c.script, static_cast<int>(std::strlen(c.script)), "tweaker"), 0);
        step(31);
        sat->setActive(true);
        ASSERT_TRUE(sat->active());
        sat->setZoom(0.5);
        step();
        EXPECT_DOUBLE_EQ(height(), c.heightAtHalf);
        sat->setActive(false);
    }
}

}  // namespace
