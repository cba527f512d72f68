/*
 * Runs DogAttachmentVoice against a fake set of attachments that writes down each radius, volume,
 * pitch and active flag it is given. A test has to call load() first, because the sounds are
 * looked up there and the handles are known only afterwards. The volume test needs no voice, since
 * DogSoundVolume works from the tuning alone.
 */
#include "Dog/DogAttachmentVoice.h"
#include "Dog/DogTuning.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

class RecordingAttachments final : public PixDogAttachments
{
public:
    u64 findAttachment(const char16_t* name) override
    {
        const std::u16string n(name);
        if (n == u"humSound")
            return 0;  // not configured
        // Handles count up from 100 in lookup order, so none of them equals the 0 that stands for
        // a missing sound.
        const u64 h = 100 + names.size();
        names.emplace(n, h);
        return h;
    }
    void placeAttachment(u64 h, double radius) override { radii[h] = radius; }
    void setHandleVolume(u64 h, double v) override { volumes.push_back({h, v}); }
    void setHandlePitch(u64 h, double p) override { pitches.push_back({h, p}); }
    void setAttachmentActive(u64 h, bool on) override { active[h] = on; }
    // A handle that was never set reads as false, because operator[] inserts a false entry.
    bool isAttachmentActive(u64 h) override { return active[h]; }
    double randomUnit() override { return 0.25; }

    std::map<std::u16string, u64> names;
    std::map<u64, double> radii;
    std::vector<std::pair<u64, double>> volumes, pitches;
    std::map<u64, bool> active;
};

struct Voiced
{
    RecordingAttachments attachments;
    DogTuning tuning;
    bool stepping = true;
    // The voice gets the addresses of the three members above, so they are declared first and
    // outlive it, and a later change to stepping reaches it without another call.
    DogAttachmentVoice voice{&attachments, &tuning, &stepping};

    // at() throws for a name that was not looked up, so this works only after load().
    u64 handle(const char16_t* name) { return attachments.names.at(name); }
};

TEST(DogAttachmentVoice, SoundsArePlacedWithTheirGroupsRadii)
{
    Voiced v;
    v.tuning.soundRadiusScalar = 2;
    v.voice.load();
    struct Row
    {
        const char16_t* name;
        double radius;
    };
    for (const Row& r : {Row{u"bark2Sound", 100}, Row{u"growl5Sound", 100}, Row{u"whine9Sound", 100},
                         Row{u"footFall1Sound", 80}, Row{u"pantSound", 90}, Row{u"biteSound", 90},
                         Row{u"breedChangeSound", 30}, Row{u"noPoseSound", 30}, Row{u"scratchSound", 40}})
        EXPECT_EQ(v.attachments.radii.at(v.handle(r.name)), r.radius);
    EXPECT_EQ(v.attachments.radii.size(), 28u);  // hum is not configured
    EXPECT_FALSE(v.voice.exists(DogSoundHum));
    EXPECT_TRUE(v.voice.exists(DogSoundBark1));
}

TEST(DogAttachmentVoice, VolumesMultiplyKeyGroupAndMaster)
{
    DogTuning t;
    t.dogSoundMasterScalar = 0.5;
    // The three factors multiply: 0.2 x 1.4 x 0.5 = 0.14.
    EXPECT_DOUBLE_EQ(DogSoundVolume(t, DogSoundBark2), 0.2 * 1.4 * 0.5);
    EXPECT_DOUBLE_EQ(DogSoundVolume(t, DogSoundFootFall4), 0.032 * 1.0 * 0.5);
    EXPECT_DOUBLE_EQ(DogSoundVolume(t, DogSoundGrowl3), 0.2 * 1.0 * 0.5);
    EXPECT_DOUBLE_EQ(DogSoundVolume(t, DogSoundWhine7), 0.08 * 1.0 * 0.5);
    EXPECT_DOUBLE_EQ(DogSoundVolume(t, DogSoundBite), 0.59 * 0.5);
    EXPECT_DOUBLE_EQ(DogSoundVolume(t, DogSoundNoPose), 0.12 * 0.5);
}

TEST(DogAttachmentVoice, PlaysOnlyWhileSteppingAndCapsTheVolume)
{
    Voiced v;
    v.voice.load();
    const u64 bite = v.handle(u"biteSound");
    v.voice.play(DogSoundBite, 3.0, 0.4);  // 0.59 x 3 >= 1
    ASSERT_EQ(v.attachments.volumes.size(), 1u);
    // 0.59 x 3 = 1.77 is cut to 0.99.
    EXPECT_EQ(v.attachments.volumes[0].second, 0.99);
    EXPECT_EQ(v.attachments.pitches[0].second, 0.4);
    EXPECT_TRUE(v.voice.isPlaying(DogSoundBite));
    v.voice.play(DogSoundBark1, 0.0, 0.0);  // no volume: nothing
    EXPECT_EQ(v.attachments.volumes.size(), 1u);

    v.stepping = false;
    v.voice.stop(DogSoundBite);
    v.voice.play(DogSoundBark1, 1.0, 0.0);
    // While not stepping, stop() is ignored as well as play(), so the bite is still active.
    EXPECT_TRUE(v.attachments.active[bite]);
    EXPECT_EQ(v.attachments.volumes.size(), 1u);
    v.stepping = true;
    v.voice.stop(DogSoundBite);
    EXPECT_FALSE(v.voice.isPlaying(DogSoundBite));
    v.voice.play(DogSoundHum, 1.0, 0.0);  // not configured
    EXPECT_EQ(v.attachments.volumes.size(), 1u);
}

}  // namespace
