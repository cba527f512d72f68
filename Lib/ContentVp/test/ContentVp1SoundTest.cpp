// The provider's sound lists: weighted picks from up to five lists and the play calls on the
// picked sound.
#include "ContentVp/ContentVp1.h"

#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "Fid/Fid.h"
#include "Sound/PixSoundAssetManager2.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// Logs each command as text in call order, so a test can compare a whole sequence at once,
// including what must come first. The getters return fixed values and log nothing.
class RecordingSound final : public PixSoundInstance
{
public:
    explicit RecordingSound(std::u16string n) : name(std::move(n)) {}
    void releaseSound() override { calls.push_back("release"); }
    void setSoundMode(SoundMode mode) override { calls.push_back("mode " + std::to_string(mode)); }
    SoundMode soundMode() override { return SoundModeNull; }
    SoundState soundState() override { return SoundState(); }
    StringId soundName() override { return StringId(name.c_str()); }
    void set3dPosition(const Triple& p, const Triple& v) override
    {
        // Only the position's x and the velocity's y are logged, cut to whole numbers: (12, 0, 0)
        // with (0, 3, 0) gives "at 12,3".
        calls.push_back("at " + std::to_string(int(p.x())) + "," + std::to_string(int(v.y())));
    }
    // std::to_string writes six decimals, so 0.1 is logged as "0.100000"; the expected strings
    // depend on that form.
    void setVolume(double v) override { calls.push_back("volume " + std::to_string(v)); }
    double volume() override { return 0; }
    void setPitchBend(double octaves) override { calls.push_back("pitch " + std::to_string(octaves)); }
    double pitchBend() override { return 0; }
    void notifyToPlay(double a) override { calls.push_back("play " + std::to_string(a)); }
    void notifyToPlayLooping(double a) override { calls.push_back("loop " + std::to_string(a)); }
    void notifyToStop() override { calls.push_back("stop"); }
    void setSensoryImportance(s32 i) override { calls.push_back("importance " + std::to_string(i)); }
    s32 sensoryImportance() override { return 0; }
    void setAudibleRange(double r) override { calls.push_back("range " + std::to_string(r)); }
    double audibleRange() override { return 0; }

    std::u16string name;
    std::vector<std::string> calls;
};

// Owns every sound it makes until the fixture is destroyed. Releasing a sound only logs the call,
// so tests can still read its log afterwards.
class RecordingSoundAssets final : public PixSoundAssetManager2
{
public:
    PixSoundInstance* makeSoundInstance(const StringId& name) override
    {
        made.push_back(std::make_unique<RecordingSound>(name.chars()));
        return made.back().get();
    }
    PixSoundInstance* makeSoundInstance2(const StringId& name) override { return makeSoundInstance(name); }
    SoundMicId addMic() override { return SoundMicId(); }
    void setPreferredMicHint(SoundMicId) override {}
    void removeMic(SoundMicId) override {}
    void setMicVolume(SoundMicId, double) override {}
    void setMic3dPosition(SoundMicId, const Triple&, const Triple&, const FastOri&) override {}
    PixSoundMic* mic() override { return nullptr; }
    PiStreamingSoundPlayer* makeStreamingSoundPlayer(u32, SoundMode, double) override { return nullptr; }
    PiStreamingSoundRecorder* makeStreamingSoundRecorder(u32, float) override { return nullptr; }
    void set3dSoundsSuppressed(bool) override {}

    // Finds the first sound made with the name, which matters once the same list has been added
    // more than once; null if there is none.
    RecordingSound* named(const std::u16string& name)
    {
        for (auto& s : made)
            if (s->name == name)
                return s.get();
        return nullptr;
    }
    // Held by pointer so that a sound's address stays the same while the vector grows.
    std::vector<std::unique_ptr<RecordingSound>> made;
};

// Hands out the values of a list in turn.
struct ScriptedRandom
{
    std::vector<double> values;
    size_t next = 0;
    static double Draw(void* context)
    {
        auto* self = static_cast<ScriptedRandom*>(context);
        // Wraps round after the last value, so a single value repeats for ever. The list must not
        // be empty, as the remainder by 0 is undefined.
        return self->values[self->next++ % self->values.size()];
    }
};

// The asset manager is a member and so outlives the provider, which TearDown frees; release calls
// made on the way out still reach live sounds.
class ContentVp1SoundTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FidEnableFidsInThread();
        store = NewHashingEnvironment();
        env = store->environment();
        env->setVariable(SoundAssetManagerEnvName, static_cast<PixSoundAssetManager2*>(&assets), true);
        cvp = NewContentVp1();
        cvp->setEnvironment(env);
        cvp->setRunMode(3);
        // This face has no deleteMe of its own; TearDown frees only the provider.
        sound = cvp->soundFace();
    }
    void TearDown() override
    {
        cvp->deleteMe();
        store->deleteMe();
    }

    PoxHashingEnvironment* store = nullptr;
    PixEnvironment* env = nullptr;
    RecordingSoundAssets assets;
    ContentVp1* cvp = nullptr;
    PixCvpSound* sound = nullptr;
};

// Entry 0 holds two sounds with weights 1 and 3, entry 3 holds one, and 1 and 2 are left as gaps.
// The ids are therefore 0, 1 and 3 x 256 = 768.
const CvpSingleSoundInstance Door[] = {
    {0, 1, u"door_open", 0.5, 40.0},
    {0, 3, u"door_creak", 0.25, 30.0},
    {3, 2, u"door_shut", 1.0, 20.0},
};

CvpSoundListDesc DoorList()
{
    CvpSoundListDesc d;
    d.playArgument = 0.75;
    // Multiplies into the volume of each play, together with the sound's own volume and the
    // caller's.
    d.volume = 0.8;
    d.count = 3;
    // The description only points at the sounds; Door has static storage, so the pointer stays
    // valid after the return.
    d.instances = Door;
    return d;
}

TEST_F(ContentVp1SoundTest, AListHasAnEntryUpToItsHighestIndexAndMakesItsSounds)
{
    ASSERT_EQ(sound->addSoundList(DoorList()), 0);
    ASSERT_EQ(assets.made.size(), 3u);
    // Made as positioned sounds at full volume with their ranges.
    EXPECT_EQ(assets.named(u"door_creak")->calls,
              (std::vector<std::string>{"mode 1", "volume 1.000000", "range 30.000000"}));
    // The low part of an id counts within its entry: 1 is the second sound of entry 0, and 768 the
    // first of entry 3.
    EXPECT_EQ(sound->soundInstance(0, 0 * 256 + 1), assets.named(u"door_creak"));
    EXPECT_EQ(sound->soundInstance(0, 3 * 256 + 0), assets.named(u"door_shut"));
    // Entries 1 and 2 are empty; there is no entry 4.
    for (int entry : {1, 2, 4}) {
        EXPECT_EQ(sound->soundInstance(0, entry * 256), nullptr) << entry;
        EXPECT_EQ(cvp->pickSound(0, entry), -1) << entry;
    }
    // Entry 0 has instances 0 and 1 only, so 2 is just past its end.
    EXPECT_EQ(sound->soundInstance(0, 0 * 256 + 2), nullptr);
    EXPECT_EQ(sound->soundInstance(1, 0), nullptr);
    // -1 is what a failed play returns, so that result can be passed back in and names no sound.
    EXPECT_EQ(sound->soundInstance(0, -1), nullptr);
}

TEST_F(ContentVp1SoundTest, ASixthListIsRefused)
{
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ(sound->addSoundList(DoorList()), 0) << i;
    const size_t made = assets.made.size();
    // The 5 reports the refusal and is not the new list's index; the valid indexes stay 0 to 4.
    EXPECT_EQ(sound->addSoundList(DoorList()), 5);
    // The refusal comes before any sound is made, so nothing is left over to release.
    EXPECT_EQ(assets.made.size(), made);
    EXPECT_EQ(sound->soundInstance(5, 0), nullptr);
    EXPECT_NE(sound->soundInstance(4, 0), nullptr);
}

TEST_F(ContentVp1SoundTest, WithoutASoundAssetManagerNothingIsMadeOrPlayed)
{
    ContentVp1* bare = NewContentVp1();
    PoxHashingEnvironment* empty = NewHashingEnvironment();
    bare->setEnvironment(empty->environment());
    bare->setRunMode(3);
    EXPECT_EQ(bare->soundFace()->addSoundList(DoorList()), 5);
    EXPECT_EQ(bare->pickSound(0, 0), -1);
    EXPECT_EQ(bare->soundFace()->playSound(0, 0, 1.0, 0.0, false, 1), -1);
    bare->deleteMe();
    empty->deleteMe();
}

TEST_F(ContentVp1SoundTest, PicksFollowTheWeights)
{
    ASSERT_EQ(sound->addSoundList(DoorList()), 0);
    // Weights 1 and 3: r = trunc(x * 4) + 1, and the first sound takes r = 1 only.
    ScriptedRandom scripted{{0.0, 0.2499, 0.25, 0.5, 0.9999}};
    cvp->setRandomSource(&ScriptedRandom::Draw, &scripted);
    std::vector<int> picks;
    for (int i = 0; i < 5; ++i)
        picks.push_back(cvp->pickSound(0, 0));
    EXPECT_EQ(picks, (std::vector<int>{0, 0, 1, 1, 1}));
    // With a single sound in the entry, any draw picks instance 0.
    EXPECT_EQ(cvp->pickSound(0, 3), 3 * 256);

    // Over many seeded draws about a quarter name the first sound.
    std::mt19937 generator(1234);
    // The seed fixes the generator's numbers, but their mapping to doubles may differ between
    // standard libraries, so the check below is a range and not an exact count.
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    struct Seeded
    {
        std::mt19937* g;
        std::uniform_real_distribution<double>* u;
        static double Draw(void* c)
        {
            auto* s = static_cast<Seeded*>(c);
            return (*s->u)(*s->g);
        }
    } seeded{&generator, &uniform};
    cvp->setRandomSource(&Seeded::Draw, &seeded);
    int first = 0;
    for (int i = 0; i < 8000; ++i)
        first += cvp->pickSound(0, 0) == 0;
    // The expected count is 8000 / 4 = 2000 with a standard deviation of about 39, so the limits
    // lie some five deviations away.
    EXPECT_GT(first, 1800);
    EXPECT_LT(first, 2200);
}

TEST_F(ContentVp1SoundTest, PlayingSetsThePickedSoundUpAndStartsIt)
{
    ASSERT_EQ(sound->addSoundList(DoorList()), 0);
    // 0.9 x 4 = 3.6 gives r = 4, past the first sound's weight of 1, so each play picks the creak,
    // id 1.
    ScriptedRandom scripted{{0.9}};
    cvp->setRandomSource(&ScriptedRandom::Draw, &scripted);
    RecordingSound* creak = assets.named(u"door_creak");
    // Drops the calls logged when the list was added, leaving only those of the play.
    creak->calls.clear();
    // The sound is stopped before it is set up again, and started last, once volume, pitch and
    // importance are in place. A play without a position uses mode 2; the 0.75 is the list's
    // playArgument.
    EXPECT_EQ(sound->playSound(0, 0, 0.5, 0.25, false, 7), 1);
    // Instance volume 0.25 x list volume 0.8 x 0.5.
    EXPECT_EQ(creak->calls, (std::vector<std::string>{"stop", "mode 2", "volume 0.100000", "pitch 0.250000",
                                                      "importance 7", "play 0.750000"}));
    creak->calls.clear();
    // The positioned play switches the same sound to mode 1 and places it before setting the
    // volume, 0.25 x 0.8 x 1.0 = 0.2. The loop flag selects the looping start.
    EXPECT_EQ(sound->playSoundAt(0, 0, Triple(12, 0, 0), Triple(0, 3, 0), 1.0, 0.0, true, 2), 1);
    EXPECT_EQ(creak->calls, (std::vector<std::string>{"stop", "mode 1", "at 12,3", "volume 0.200000",
                                                      "pitch 0.000000", "importance 2", "loop 0.750000"}));
    creak->calls.clear();
    sound->stopSound(0, 1);
    EXPECT_EQ(creak->calls, (std::vector<std::string>{"stop"}));
    // An entry without sounds and a list never added both answer -1.
    EXPECT_EQ(sound->playSound(0, 2, 1.0, 0.0, false, 0), -1);
    EXPECT_EQ(sound->playSound(3, 0, 1.0, 0.0, false, 0), -1);
}

TEST_F(ContentVp1SoundTest, LeavingOperatingForgetsTheLists)
{
    ASSERT_EQ(sound->addSoundList(DoorList()), 0);
    // Any mode other than 3 drops the lists; nothing has to remove them one by one.
    cvp->setRunMode(1);
    EXPECT_EQ(sound->soundInstance(0, 0), nullptr);
    for (auto& s : assets.made)
        EXPECT_EQ(s->calls.back(), "release");
    // Leaving mode 3 also cleared the environment, so it must be given again before the sound
    // asset manager can be found.
    cvp->setEnvironment(env);
    cvp->setRunMode(3);
    EXPECT_EQ(sound->addSoundList(DoorList()), 0);
    // The new list is number 0 again, so numbering restarts after the reset.
    EXPECT_NE(sound->soundInstance(0, 0), nullptr);
}

}  // namespace
