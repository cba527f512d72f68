// The script sound faces' packages on the real engine over recording faces: what a script passes
// reaches the faces as they take it, and results come back in their script forms.
#include "Script/test/ScriptEngineTestSupport.h"

#include "Sound/PixSoundAssetManager2.h"

#include <string>

namespace {

// Stores the last arguments of the setters and counts releases and stops, so a test can compare
// what a script passed with what arrived. The getters return the stored values, apart from the
// state and the name, which are fixed.
class RecordingInstance final : public PixSoundInstance
{
public:
    void releaseSound() override { ++released; }
    void setSoundMode(SoundMode m) override { mode = m; }
    SoundMode soundMode() override { return mode; }
    SoundState soundState() override { return SoundStateLooping; }
    // The accented letter shows how a name outside ASCII is handed to a script.
    StringId soundName() override { return StringId(u"b\u00e9ll.wav"); }
    void set3dPosition(const Triple& p, const Triple& v) override
    {
        position = p;
        velocity = v;
    }
    void setVolume(double v) override { volume_ = v; }
    double volume() override { return volume_; }
    void setPitchBend(double b) override { bend = b; }
    double pitchBend() override { return bend; }
    void notifyToPlay(double t) override { played = t; }
    void notifyToPlayLooping(double t) override { looped = t; }
    void notifyToStop() override { ++stopped; }
    void setSensoryImportance(s32 i) override { importance = i; }
    s32 sensoryImportance() override { return importance; }
    void setAudibleRange(double r) override { range = r; }
    double audibleRange() override { return range; }

    // Counts rather than flags, so that a call made twice by a binding would show.
    int released = 0, stopped = 0;
    SoundMode mode = SoundModeNull;
    Triple position{0, 0, 0}, velocity{0, 0, 0};
    // The play times start at -1, so a request for time 0 can be told from no request.
    double volume_ = 0, bend = 0, played = -1, looped = -1, range = 0;
    s32 importance = 0;
};

// Stands in for both the asset manager and its microphone, so mic() can answer the object itself.
// Both instance makers hand out the one member instance, which the fixture owns; a script never
// has to free it.
class RecordingAssets final : public PixSoundAssetManager2, public PixSoundMic
{
public:
    PixSoundInstance* makeSoundInstance(const StringId& name) override
    {
        madeName = name;
        return &instance;
    }
    PixSoundInstance* makeSoundInstance2(const StringId& name) override { return makeSoundInstance(name); }
    // Differs from the 0 that the recorded ids start with, so a test sees whether the id really
    // came back.
    SoundMicId addMic() override { return 77; }
    void setPreferredMicHint(SoundMicId mic) override { hinted = mic; }
    void removeMic(SoundMicId mic) override { removed = mic; }
    void setMicVolume(SoundMicId mic, double volume) override
    {
        volumeMic = mic;
        micVolume = volume;
    }
    void setMic3dPosition(SoundMicId mic, const Triple& position, const Triple&, const FastOri& orientation) override
    {
        placedMic = mic;
        micPosition = position;
        micOrientation = orientation;
    }
    PixSoundMic* mic() override { return this; }
    PiStreamingSoundPlayer* makeStreamingSoundPlayer(u32 format, SoundMode mode, double startDelay) override
    {
        playerFormat = format;
        playerMode = mode;
        playerDelay = startDelay;
        // Null makes the binding show its answer for a missing stream, here and in the recorder
        // maker below.
        return nullptr;
    }
    PiStreamingSoundRecorder* makeStreamingSoundRecorder(u32 format, float gain) override
    {
        recorderFormat = format;
        recorderGain = gain;
        return nullptr;
    }
    // The parameter hides the member, hence this->. The member starts at -1, which tells a call
    // with false from no call at all.
    void set3dSoundsSuppressed(bool suppressed) override { this->suppressed = suppressed ? 1 : 0; }
    void micState(SoundMicState*) override {}

    RecordingInstance instance;
    StringId madeName;
    SoundMicId hinted = 0, removed = 0, volumeMic = 0, placedMic = 0;
    double micVolume = 0, playerDelay = 0;
    Triple micPosition{0, 0, 0};
    FastOri micOrientation{0, 0, 0, 1};
    u32 playerFormat = 0, recorderFormat = 0;
    SoundMode playerMode = SoundModeNull;
    float recorderGain = 0;
    int suppressed = -1;
};

class SoundBindings : public SharedStatesFixture
{
protected:
    void SetUp() override
    {
        // The base set-up comes first because the next line needs its script system.
        SharedStatesFixture::SetUp();
        // The object has two bases, so the cast picks the address of the one that the tag names;
        // scripts then reach it as the global M.
        system->setGlobalUserType("M", static_cast<PixSoundAssetManager2*>(&assets), "PixSoundAssetManager2");
    }
    RecordingAssets assets;
};

// Needs no fixture. Closing a package must take away both its class table and its cast function.
TEST(SoundPackages, AreFiledAtLevelOneAndTheirClosesRemoveTheirGlobals)
{
    ExpectPackageFiled("PiSoundAssetManager2", 1);
    ExpectPackageFiled("PiSoundInstance", 1);
    ExpectCloseRemoves("PiSoundAssetManager2", {"PixSoundAssetManager2", "castToPixSoundAssetManager2"});
    ExpectCloseRemoves("PiSoundInstance", {"PixSoundInstance", "castToPixSoundInstance"});
}

TEST_F(SoundBindings, AnInstanceIsMadeByNameAndTheNameComesBack)
{
    // The binding answers two values: the instance, and the name that was passed in.
    RunOk(system, "S, N = M:makeSoundInstance('bell.wav')");
    EXPECT_EQ(assets.madeName, StringId(u"bell.wav"));
    EXPECT_EQ(Eval(system, "N"), "bell.wav");
    EXPECT_EQ(Eval(system, "tolua.type(S)"), "PixSoundInstance");
    const std::string error = ErrorOf(system, "M:makeSoundInstance(3, 4)");
    // rfind with start 0 can match only at the very beginning, so this is a prefix test: the
    // message may go on after the function's name, and on failure the whole of it is printed.
    EXPECT_EQ(0u, error.rfind("error in function 'makeSoundInstance'. in func "
                              "toluaI_PiSoundAssetManager2_PixSoundAssetManager2_makeSoundInstance00",
                              0))
        << error;
}

TEST_F(SoundBindings, MicrophoneIdsAreOpaqueValuesHandedBack)
{
    // The id goes through a script variable and back into three different calls, each of which
    // records it in a field of its own.
    RunOk(system, "I = M:addMic(); M:setPreferredMicHint(I); M:removeMic(I); M:setMicVolume(I, 0.25)");
    // The id carries its own type tag instead of being a number, which is why the call with a
    // plain 0 below must fail.
    EXPECT_EQ(Eval(system, "tolua.type(I)"), "SoundMicId");
    EXPECT_EQ(assets.hinted, 77u);
    EXPECT_EQ(assets.removed, 77u);
    EXPECT_EQ(assets.volumeMic, 77u);
    EXPECT_EQ(assets.micVolume, 0.25);
    // A plain number is no microphone id.
    EXPECT_NE(ErrorOf(system, "M:removeMic(0)"), "");
    EXPECT_EQ(Eval(system, "tolua.type(M:mic())"), "PixSoundMic");
}

TEST_F(SoundBindings, StreamMakersTruncateTheirIntegersAndAnswerNilForNone)
{
    // The fractions are chosen so that rounding would show: 67.9 and 1.7 must arrive as 67 and 1,
    // not as 68 and 2.
    RunOk(system, "P = M:makeStreamingSoundPlayer(67.9, 1.7, 0.125); R = M:makeStreamingSoundRecorder(2.2, 0.3)");
    EXPECT_EQ(assets.playerFormat, 67u);
    EXPECT_EQ(assets.playerMode, SoundMode3d);
    EXPECT_EQ(assets.playerDelay, 0.125);
    EXPECT_EQ(assets.recorderFormat, 2u);
    // The script's number is narrowed to float on the way, so it is compared with 0.3f; the double
    // 0.3 would not be equal.
    EXPECT_EQ(assets.recorderGain, 0.3f);
    EXPECT_EQ(Eval(system, "P"), "nil");
    EXPECT_EQ(Eval(system, "R"), "nil");
    // The flag follows script truth: the number 1 arrives as true and nil as false.
    RunOk(system, "M:set3dSoundsSuppressed(1)");
    EXPECT_EQ(assets.suppressed, 1);
    RunOk(system, "M:set3dSoundsSuppressed(nil)");
    EXPECT_EQ(assets.suppressed, 0);
}

TEST_F(SoundBindings, TheInstancesOperationsReachIt)
{
    RecordingInstance& sound = assets.instance;
    RunOk(system, "S = M:makeSoundInstance('bell.wav')");
    // 2.9 must become mode 2 and 3.99 importance 3, again by truncation, while volume, pitch bend,
    // times and range keep their fractions.
    RunOk(system, "S:setSoundMode(2.9); S:setVolume(0.5); S:setPitchBend(-1.5); S:notifyToPlay(3); "
                  "S:notifyToPlayLooping(4); S:notifyToStop(); S:setSensoryImportance(3.99); S:setAudibleRange(12.5)");
    EXPECT_EQ(sound.mode, SoundModeDirect);
    EXPECT_EQ(sound.volume_, 0.5);
    EXPECT_EQ(sound.bend, -1.5);
    EXPECT_EQ(sound.played, 3.0);
    EXPECT_EQ(sound.looped, 4.0);
    EXPECT_EQ(sound.stopped, 1);
    EXPECT_EQ(sound.importance, 3);
    EXPECT_EQ(sound.range, 12.5);
    EXPECT_EQ(Eval(system, "S:soundMode()"), "2");
    // The recording instance answers the looping state whatever was called before, and the script
    // sees it as the number 3.
    EXPECT_EQ(Eval(system, "S:soundState()"), "3");
    // The name comes back in UTF-8: U+00E9 becomes the two bytes C3 A9.
    EXPECT_EQ(Eval(system, "S:soundName()"), "b\xc3\xa9ll.wav");
    EXPECT_EQ(Eval(system, "S:volume()"), "0.5");
    EXPECT_EQ(Eval(system, "S:pitchBend()"), "-1.5");
    EXPECT_EQ(Eval(system, "S:sensoryImportance()"), "3");
    EXPECT_EQ(Eval(system, "S:audibleRange()"), "12.5");
    // Only counted by the recording instance, so S still points at a live object and can be used
    // in the cast below.
    RunOk(system, "S:releaseSound()");
    EXPECT_EQ(sound.released, 1);
    // The casts change the type tag without checking what the object really is: a manager becomes
    // an instance here and an instance a manager below. The results are only asked for their type,
    // since calling a method through them would use the wrong class.
    RunOk(system, "X = castToPixSoundInstance(M)");
    EXPECT_EQ(Eval(system, "tolua.type(X)"), "PixSoundInstance");
    RunOk(system, "Y = castToPixSoundAssetManager2(S)");
    EXPECT_EQ(Eval(system, "tolua.type(Y)"), "PixSoundAssetManager2");
}

TEST_F(SoundBindings, PositionsAndOrientationsPassByAddress)
{
    Triple position(1, 2, 3), velocity(0, -4, 0);
    FastOri orientation;
    orientation.setHpr(90, 0, 0);
    // The globals hold the addresses of these locals, so scripts may use them only while this
    // test's body runs.
    system->setGlobalUserType("P", &position, "Triple");
    system->setGlobalUserType("V", &velocity, "Triple");
    system->setGlobalUserType("O", &orientation, "Ori");
    // The instance gets P as position and V as velocity, the microphone the other way round, so
    // exchanged arguments would show: the microphone's y must be V's -4.
    RunOk(system, "S = M:makeSoundInstance('bell.wav'); S:set3dPosition(P, V); M:setMic3dPosition(M:addMic(), V, P, O)");
    EXPECT_EQ(assets.instance.position.z(), 3.0);
    EXPECT_EQ(assets.instance.velocity.y(), -4.0);
    EXPECT_EQ(assets.placedMic, 77u);
    EXPECT_EQ(assets.micPosition.y(), -4.0);
    EXPECT_TRUE(FastOri::equal(assets.micOrientation, orientation));
    // Each record must bear its tag.
    EXPECT_NE(ErrorOf(system, "S:set3dPosition(O, V)"), "");
    // The first three arguments are right and only the last is a Triple in place of an Ori, so the
    // error has to come from the orientation's tag.
    EXPECT_NE(ErrorOf(system, "M:setMic3dPosition(M:addMic(), V, P, P)"), "");
}

} // namespace
