// The hoverpack's viewable as the framework's part, over recording part links with sounds: its
// display state is the root's carrying role, so that a pack carried in gear falls silent but for
// the lock, while a free one keeps idling.
#include "Hoverpack/HoverpackRoot.h"

#include "RecordingAnimalRoot.h"
#include "RecordingAnimobPartLinks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Part links whose configured sounds are the nine of the hoverpack, each recording its volume
// and whether it plays.
class SoundingLinks final : public RecordingAnimobPartLinks
{
public:
    struct Sound
    {
        std::u16string name;
        double volume = 0.0;
        bool playing = false;
    };
    SoundingLinks()
    {
        for (const char16_t* name : HoverpackSoundNames) sounds.push_back({name});
    }
    Sound& sound(const std::u16string& name)
    {
        for (Sound& s : sounds)
            if (s.name == name) return s;
        ADD_FAILURE() << "no sound";
        return sounds[0];
    }
    AnimobSound* findSound(const std::u16string& name) override
    {
        for (Sound& s : sounds)
            if (s.name == name) return reinterpret_cast<AnimobSound*>(&s);
        return nullptr;
    }
    void setSoundVolume(AnimobSound* s, double volume) override { of(s)->volume = volume; }
    double soundVolume(AnimobSound* s) override { return of(s)->volume; }
    void setSoundPlaying(AnimobSound* s, bool on) override { of(s)->playing = on; }
    bool isSoundPlaying(AnimobSound* s) override { return of(s)->playing; }

    std::vector<Sound> sounds;

private:
    static Sound* of(AnimobSound* s) { return reinterpret_cast<Sound*>(s); }
};

TEST(HoverpackViewablePartTest, CarriedInGearItFallsSilentButForTheLock)
{
    for (const u32 role : {1u, 2u}) {
        SCOPED_TRACE(role);
        RecordingAnimalRoot root;
        SoundingLinks links;
        links.simRoot = &root;
        links.carryRole = role;
        auto* part = new HoverVehicleViewableT<HoverpackViewable>();
        part->setLinks(&links);
        part->initialize();
        for (const char16_t* name : {u"idle", u"lock", u"engine"}) {
            links.sound(name).playing = true;
            links.sound(name).volume = 0.3;
        }
        part->step();
        EXPECT_EQ(links.sound(u"idle").playing, role == 1);
        EXPECT_EQ(links.sound(u"engine").playing, role == 1);
        EXPECT_TRUE(links.sound(u"lock").playing);
        part->release();
    }
}

}  // namespace
