// The moodicloud group over a fixed skeleton, recording billboards, sparkle trails and sounds: which
// cloud launches the next icon, how clouds end, where icons fly and what a click opens.
#include "Moodicon/MoodicloudGroup.h"

#include "FixedSkeletonControlPoints.h"
#include "MoodiconTestDoubles.h"
#include "RecordingMovieManager.h"
#include "RecordingSoundManager3.h"
#include "RecordingWindowSpawner.h"
#include "MemFs/MemFileSystem.h"
#include "VirtualClock.h"
#include "VirtualQueue.h"

#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "Env/PoxHashingEnvironment.h"
#include "GameKit/PixGamePiece.h"
#include "Gra/GraAssetManager.h"
#include "Zamta/InterfaceStringId.h"

#include <glm/glm.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <typeinfo>
#include <utility>

namespace {

StringIdLeaky N(const char16_t* text)
{
    return StringIdToStringIdLeaky(GetStringId(text));
}

// Keeps the ids in the order the group reports them, so a test can check both that a cloud ended
// and that it ended once.
class EndedClouds final : public PixMoodicloudGroupUser
{
public:
    void moodicloudEnded(int id) override { ended.push_back(id); }
    std::vector<int> ended;
};

// In these tests type 0 is a bubbling icon, 1 a travelling one and 2 a sound. An interval of 0
// makes a released cloud due at once, and a cloud duration of 0 limits it to a single icon, which
// many tests use to follow one icon alone.
EmotionMoodicloudData Cloud(u32 type, u32 interval, u32 cloudDuration, u32 moodiconDuration)
{
    EmotionMoodicloudData d{};
    d.type = type;
    d.textureName = N(u"heart.png");
    d.creationInterval = interval;
    d.cloudDuration = cloudDuration;
    d.moodiconDuration = moodiconDuration;
    d.width = 0.5f;
    d.height = 0.25f;
    d.billBoard = 1;
    d.launchControlPoint = N(u"mouth");
    return d;
}

class MoodicloudGroupTest : public ::testing::Test
{
protected:
    MoodicloudGroupTest()
    {
        // The billboard logs are static and outlive a test. Without clearing them, logs()[0] could
        // belong to an icon of an earlier test.
        RecordingBillboard::logs().clear();
        skeleton.add(u"mouth", Triple(1, 2, 3));
        // The recording makers go in before any launch, because a travelling cloud asks for its
        // sparkle trails while it is being launched.
        group.setEffectMakers({RecordingSparkleTrails::make, RecordingBillboard::make});
        group.setRenderRecord(&record);
        group.setSkeleton(&skeleton);
        group.setMaxMoodicons(10);
        group.setSoundManager(&sounds);
        group.setUser(&user);
    }

    // An environment with the label highlights and the movie service (when given), in the group's
    // render context; the test deletes it after the group's icons.
    PoxHashingEnvironment* withServices(PixObjectHighlighter* highlighter, PixTexMovieManager* movies)
    {
        PoxHashingEnvironment* henv = NewHashingEnvironment();
        henv->environment()->setVariable(StringId(u"labelObjectHighlights"), highlighter);
        if (movies)
            henv->environment()->setVariable(StringId(u"MovieManager"), movies);
        RenderSettingsBlock context;
        context.environment = henv->environment();
        group.setRenderContext(context);
        return henv;
    }

    // The cloud of each entry in use.
    std::vector<int> liveClouds() const
    {
        // The list follows the order of the icon table and has one entry per icon, so a cloud with
        // two live icons appears twice.
        std::vector<int> out;
        for (const MoodiconStruct& m : group.moodicons())
            if (m.inUse)
                out.push_back(m.cloud);
        return out;
    }

    // The group holds pointers to the members above it. Declared last, it is destroyed first,
    // while they still exist.
    ViewerSubviewableDescNode record;
    FixedSkeletonControlPoints skeleton;
    RecordingSoundManager3 sounds;
    EndedClouds user;
    MoodicloudGroup group;
};

// The fixture's constructor has already handed the record to the group, so the values must be in
// place before any launch or step.
TEST_F(MoodicloudGroupTest, TheRecordIsResetForIcons)
{
    EXPECT_EQ(record.wordPair[0], 1u);
    EXPECT_EQ(record.wordPair[1], 0u);
    EXPECT_EQ(record.radius, 2.0);
}

TEST_F(MoodicloudGroupTest, TheCloudThatWaitedLongestLaunchesOneIconPerStep)
{
    ASSERT_EQ(group.launchMoodicloud(Cloud(0, 10, 100, 1000), nullptr), 0);
    ASSERT_EQ(group.launchMoodicloud(Cloud(0, 10, 100, 1000), nullptr), 1);
    // Launching only reserves the slot; the cloud has to be released separately before it makes
    // icons.
    EXPECT_FALSE(group.moodicloudReleased(0));
    group.releaseMoodicloud(0, 1);
    group.releaseMoodicloud(1, 1);
    EXPECT_TRUE(group.moodicloudReleased(1));

    // Nothing is made before a cloud has waited 10 steps; on equal waiting the lower slot wins,
    // the other cloud waits one step more; then both wait 10 from their own last icon.
    std::vector<std::pair<u64, int>> made;
    // Icons live 1000 steps here, so none disappears during the 21 steps and a larger count can
    // only mean a new icon.
    size_t seen = 0;
    for (u64 t = 1; t <= 21; ++t) {
        group.step(t);
        std::vector<int> live = liveClouds();
        ASSERT_LE(live.size(), seen + 1) << "at step " << t;
        // The new icon is attributed through the creation step: if cloud 0 did not stamp this
        // step, cloud 1 must have made it.
        if (live.size() == seen + 1)
            made.emplace_back(t, group.cloud(0).lastCreationStep == t ? 0 : 1);
        seen = live.size();
    }
    // At step 10 both have waited 10 and slot 0 wins. At step 11 cloud 1 has waited 11 and cloud 0
    // only 1. At step 20 cloud 0 has waited 10 but cloud 1 only 9, so cloud 1 follows at step 21.
    const std::vector<std::pair<u64, int>> expected{{10, 0}, {11, 1}, {20, 0}, {21, 1}};
    EXPECT_EQ(made, expected);
    EXPECT_EQ(group.cloud(0).liveMoodicons, 2);
    EXPECT_EQ(group.cloud(1).liveMoodicons, 2);
}

TEST_F(MoodicloudGroupTest, AnUnreleasedCloudWaitsAndAFullTableLaunchesNothing)
{
    // With a table of one entry, the first icon blocks every later one for as long as it lives.
    group.setMaxMoodicons(1);
    ASSERT_EQ(group.launchMoodicloud(Cloud(0, 0, 100, 1000), nullptr), 0);
    // With an interval of 0 the cloud is due already, so only the missing release holds it back.
    group.step(5);
    EXPECT_TRUE(liveClouds().empty());
    group.releaseMoodicloud(0, 5);
    group.step(6);
    // The cloud is due again at step 7, but the table is full. The creation step stays at 6, which
    // shows that the refused attempt is not counted as a launch.
    group.step(7);
    EXPECT_EQ(liveClouds().size(), 1u);
    EXPECT_EQ(group.cloud(0).lastCreationStep, 6u);
}

TEST_F(MoodicloudGroupTest, AnOverCloudMakesItsFirstIconAndEndsWhenItsIconsAreGone)
{
    // Duration 10: 9 growing and 1 fading step; the icon reports done at its 11th step.
    ASSERT_EQ(group.launchMoodicloud(Cloud(0, 0, 0, 10), nullptr), 0);
    group.releaseMoodicloud(0, 5);
    // The icon is made and takes its first step within this same call. Its 11th step is therefore
    // step 15, not step 16.
    group.step(5);
    ASSERT_EQ(liveClouds(), std::vector<int>{0});
    for (u64 t = 6; t <= 15; ++t)
        group.step(t);
    EXPECT_EQ(liveClouds().size(), 1u);
    // An icon that reports done in one step is removed in the next. The cloud then ends one step
    // after that, so the order is done at 15, dropped at 16, ended at 17.
    group.step(16);
    EXPECT_TRUE(liveClouds().empty());
    EXPECT_TRUE(user.ended.empty());
    EXPECT_TRUE(RecordingBillboard::logs()[0].deleted);
    group.step(17);
    EXPECT_EQ(user.ended, std::vector<int>{0});
    EXPECT_FALSE(group.cloud(0).active);
}

// A sound cloud uses the common data differently: the width sets the volume, 0.75 giving 0.375,
// and with uintParam 3 the sound is held until the icon's third step.
TEST_F(MoodicloudGroupTest, ASoundCloudMakesOneSoundAndIsStoppedInTheSameStep)
{
    EmotionMoodicloudData d = Cloud(2, 0, 100, 1000);
    d.textureName = N(u"");
    d.uintParam = 3;
    d.width = 0.75f;
    d.launchSoundName = N(u"ding.wav");
    ASSERT_EQ(group.launchMoodicloud(d, nullptr), 0);
    group.releaseMoodicloud(0, 1);
    group.step(1);
    // The end of a cloud does not mean that its icons are gone. Here the cloud is reported ended
    // at once, while its icon is still waiting to play.
    EXPECT_EQ(user.ended, std::vector<int>{0});
    EXPECT_EQ(liveClouds().size(), 1u);
    group.step(2);
    EXPECT_TRUE(sounds.played.empty());
    group.step(3);
    ASSERT_EQ(sounds.played.size(), 1u);
    EXPECT_EQ(sounds.played[0].name, u"Moodicon/ding.wav");
    EXPECT_DOUBLE_EQ(sounds.played[0].volume, 0.375);
    EXPECT_EQ(sounds.played[0].at.x(), 1.0);
    EXPECT_EQ(sounds.played[0].at.z(), 3.0);
    EXPECT_EQ(sounds.played[0].range, 15.0);
    // Alive while the sound plays, dropped once it has stopped; it plays once.
    group.step(4);
    EXPECT_EQ(liveClouds().size(), 1u);
    // The icon lives as long as its sound source plays. Step 5 notices that the source has stopped
    // and step 6 drops the icon, the same two-step removal as for visible icons.
    sounds.sources[0]->stopped = true;
    group.step(5);
    group.step(6);
    EXPECT_TRUE(liveClouds().empty());
    EXPECT_EQ(sounds.played.size(), 1u);
    EXPECT_TRUE(RecordingBillboard::logs().empty());
}

TEST_F(MoodicloudGroupTest, AMissingControlPointLaunchesNothing)
{
    EmotionMoodicloudData d = Cloud(0, 0, 100, 100);
    // The fixture's skeleton has only the mouth. The failed launch must not use up a slot, which
    // is why the loop below still gets the ids from 0 upwards.
    d.launchControlPoint = N(u"tail");
    EXPECT_EQ(group.launchMoodicloud(d, nullptr), -1);
    for (int i = 0; i < MoodicloudSlots; ++i)
        EXPECT_EQ(group.launchMoodicloud(Cloud(0, 0, 100, 100), nullptr), i);
    // With every slot active, a further launch is refused with the same -1 as a missing control
    // point.
    EXPECT_EQ(group.launchMoodicloud(Cloud(0, 0, 100, 100), nullptr), -1);
    // All slots are active at this point, so an id that ends nothing has to lie outside the table.
    // Such an id is ignored.
    group.stopMoodicloud(7);
    EXPECT_TRUE(user.ended.empty());
    group.stopMoodicloud(2);
    // Stopping a cloud frees its slot at once, and the next launch takes that slot while the
    // others stay occupied.
    EXPECT_EQ(group.launchMoodicloud(Cloud(0, 0, 100, 100), nullptr), 2);
}

TEST_F(MoodicloudGroupTest, TheDestinationIsInFrontOfTheHeadOrAtTheTarget)
{
    FixedSkeletonControlPoints withHead;
    withHead.add(u"mouth", Triple(1, 2, 3));
    FastOri turned;
    turned.setAxisAngle(Triple(0, 1, 0), 90.0);  // front (0, 0, -1) turns to (-1, 0, 0)
    withHead.add(u"Head", Triple(0, 5, 0), turned);
    group.setSkeleton(&withHead);
    ASSERT_EQ(group.launchMoodicloud(Cloud(1, 0, 100, 100), nullptr), 0);
    // Without a target the icon flies 0.6 along the head's front, starting from the launch point
    // and not from the head: (1, 2, 3) + 0.6 * (-1, 0, 0) = (0.4, 2, 3). The head's own position
    // (0, 5, 0) plays no part.
    const Triple& d = group.cloud(0).destination;
    EXPECT_NEAR(d.x(), 0.4, 1e-6);
    EXPECT_NEAR(d.y(), 2.0, 1e-6);
    EXPECT_NEAR(d.z(), 3.0, 1e-6);

    // The target point is looked up in the skeleton passed to the launch, not in the group's own,
    // which has no hand.
    FixedSkeletonControlPoints target;
    target.add(u"hand", Triple(7, 8, 9));
    EmotionMoodicloudData toHand = Cloud(1, 0, 100, 100);
    toHand.targetControlPoint = N(u"hand");
    ASSERT_EQ(group.launchMoodicloud(toHand, &target), 1);
    EXPECT_EQ(group.cloud(1).destination.x(), 7.0);
    EXPECT_EQ(group.cloud(1).destination.z(), 9.0);
}

TEST_F(MoodicloudGroupTest, ATravellingIconSpiralsToItsTargetWithASparkleTrail)
{
    // The size has to be set before the launch, because the trails are created there and take
    // their pool size from it.
    group.setSparkleTrailSize(3072);
    FixedSkeletonControlPoints target;
    target.add(u"hand", Triple(1, 2, 13));
    // One icon (the cloud's time is over once it has made its first): 55 travelling, 44 fading steps.
    EmotionMoodicloudData d = Cloud(1, 0, 0, 100);
    d.targetControlPoint = N(u"hand");
    ASSERT_EQ(group.launchMoodicloud(d, &target), 0);
    RecordingSparkleTrails* trails = RecordingSparkleTrails::last();
    ASSERT_NE(trails, nullptr);
    EXPECT_EQ(trails->pool, 3072u);
    group.releaseMoodicloud(0, 1);
    group.step(1);
    // The cast is valid because a cloud of type 1 makes icons of this class.
    auto* icon = static_cast<TravellingWaveMoodicon*>(group.moodicons()[0].moodicon);
    EXPECT_EQ(icon->travelSteps(), 55);
    EXPECT_EQ(icon->fadeSteps(), 44);
    ASSERT_EQ(trails->trails.size(), 1u);
    EXPECT_EQ(trails->trails[0].start.z(), 3.0);

    for (u64 t = 2; t <= 20; ++t)
        group.step(t);
    // Count 20 of 55 along (1, 2, 3) -> (1, 2, 13), up y: the spiral's side is up x forward = +x.
    const double s = 20.0 / 55.0;
    // The radius is zero at s = 0 and at s = 1, so the icon leaves exactly from the launch point
    // and lands exactly on the target, whatever its random phase.
    const double r = 0.1 * 10.0 * (0.5 - 0.5 * std::cos(2 * std::numbers::pi * s));
    const double a = 12.0 * s + icon->phase();
    const Triple& p = RecordingBillboard::logs()[0].position;
    EXPECT_NEAR(p.x(), 1.0 + r * std::sin(a), 1e-9);
    EXPECT_NEAR(p.y(), 2.0 + r * std::cos(a), 1e-9);
    EXPECT_NEAR(p.z(), 3.0 + 10.0 * s, 1e-9);
    // The trail gets the same point as the billboard, so the sparkles stay on the spiral and not
    // on the straight line.
    EXPECT_EQ(trails->trails[0].moves.back().z(), p.z());
    EXPECT_FALSE(trails->trails[0].ended);

    // Arrived at count 55; fading from 22 steps later over 22 steps; done after count 99.
    for (u64 t = 21; t <= 55; ++t)
        group.step(t);
    EXPECT_TRUE(trails->trails[0].ended);
    EXPECT_EQ(RecordingBillboard::logs()[0].position.z(), 13.0);
    // This is a copy, so it has to be read again after further steps. The log gains one alpha per
    // step, and count n is found at index n - 1.
    std::vector<int> alphas = RecordingBillboard::logs()[0].alphas;
    EXPECT_EQ(alphas.back(), 255);
    for (u64 t = 56; t <= 99; ++t)
        group.step(t);
    alphas = RecordingBillboard::logs()[0].alphas;
    ASSERT_EQ(alphas.size(), 99u);
    EXPECT_EQ(alphas[55 + 21 - 1], 255);   // count 76: 21 after arrival
    EXPECT_EQ(alphas[55 + 22 - 1], 255);   // count 77: 255 - 0
    // The fade works in whole numbers: 1 * 255 / 22 is cut to 11, leaving 244, and 22 * 255 / 22
    // is 255, leaving exactly 0.
    EXPECT_EQ(alphas[55 + 23 - 1], 244);   // count 78: 255 - 255 / 22
    EXPECT_EQ(alphas[55 + 44 - 1], 0);     // count 99: 255 - 22 * 255 / 22 = 0
    // Step 100 is the one at which the icon reports done. It is dropped at 101 and its cloud ends
    // at 102.
    group.step(100);
    group.step(101);
    EXPECT_TRUE(liveClouds().empty());
    EXPECT_TRUE(RecordingBillboard::logs()[0].deleted);
    group.step(102);
    EXPECT_EQ(user.ended, std::vector<int>{0});
}

// Each count falls back to its default on its own when truncation gives 0. For a duration of 3,
// growing is trunc(2.7) = 2 but fading is trunc(0.3) = 0, which becomes 30.
TEST(Moodicon, StepCountsFromTheIconDuration)
{
    struct Case
    {
        u32 duration;
        int bubblingGrow, bubblingFade, travel, fade;
    };
    // trunc(0.9 d), trunc(0.1 d) (0 -> 100, 30); trunc(0.55 d), trunc(0.44999999999999996 d) (0 -> 55, 44).
    const Case cases[] = {{1, 100, 30, 55, 44}, {100, 90, 10, 55, 44}, {20, 18, 2, 11, 9}, {3, 2, 30, 1, 1}};
    for (const Case& c : cases) {
        BubblingMoodicon b;
        TravellingWaveMoodicon w;
        const EmotionMoodicloudData d = Cloud(0, 0, 0, c.duration);
        b.configure(d);
        w.configure(d);
        EXPECT_EQ(b.growSteps(), c.bubblingGrow) << c.duration;
        EXPECT_EQ(b.fadeSteps(), c.bubblingFade) << c.duration;
        EXPECT_EQ(w.travelSteps(), c.travel) << c.duration;
        EXPECT_EQ(w.fadeSteps(), c.fade) << c.duration;
    }
}

TEST_F(MoodicloudGroupTest, ABubblingIconRisesAndFades)
{
    EmotionMoodicloudData d = Cloud(0, 0, 0, 20);  // one icon: 18 growing, 2 fading steps
    // The data gives bare sound names; the group's icons add the Moodicon/ folder, as they do for
    // textures.
    d.launchSoundName = N(u"pop.wav");
    d.arrivalSoundName = N(u"end.wav");
    ASSERT_EQ(group.launchMoodicloud(d, nullptr), 0);
    group.releaseMoodicloud(0, 1);
    group.step(1);
    ASSERT_FALSE(sounds.played.empty());
    EXPECT_EQ(sounds.played[0].name, u"Moodicon/pop.wav");
    EXPECT_DOUBLE_EQ(sounds.played[0].volume, 0.35);
    EXPECT_DOUBLE_EQ(sounds.played[0].at.y(), 2.1);  // 0.1 up from the mouth (no compass: up y)
    // This is a reference to the live log, so the alphas added by later steps show up in it. The
    // cloud makes one icon only, so no other billboard log is added meanwhile.
    const BillboardLog& b = RecordingBillboard::logs()[0];
    EXPECT_EQ(b.name, u"Moodicon/heart.png");
    EXPECT_EQ(b.width, 0.5);
    EXPECT_EQ(b.height, 0.25);
    EXPECT_TRUE(b.faceScreen);
    EXPECT_TRUE(b.playing);
    // The icon has already moved above its start at 2.1 in the step that launched it.
    EXPECT_GT(b.position.y(), 2.1);
    for (u64 t = 2; t <= 20; ++t)
        group.step(t);
    ASSERT_EQ(b.alphas.size(), 20u);
    EXPECT_EQ(b.alphas[16], 255);  // count 17
    EXPECT_EQ(b.alphas[17], 255);  // count 18: 255 - 0
    // With two fading steps, 1 * 255 / 2 is cut to 127 and leaves 128; the second step takes the
    // full 255.
    EXPECT_EQ(b.alphas[18], 128);  // count 19: 255 - 255 / 2
    EXPECT_EQ(b.alphas[19], 0);    // count 20
    ASSERT_EQ(sounds.played.size(), 2u);
    // The arrival sound belongs to the end of the fade and has been played by the 20th step,
    // before the icon is dropped.
    EXPECT_EQ(sounds.played[1].name, u"Moodicon/end.wav");
    group.step(21);
    group.step(22);
    EXPECT_TRUE(liveClouds().empty());
}

// Keeps the raw pointers, so a test can check that the very address that was registered is also
// the one unregistered. The icons pass 0 as the doid.
class RecordingHighlighter final : public PixObjectHighlighter
{
public:
    void registerInteractable(void* interactable, u64 doid) override
    {
        registered.push_back(interactable);
        EXPECT_EQ(doid, 0u);
    }
    void unregisterInteractable(void* interactable) override { unregistered.push_back(interactable); }
    std::vector<void*> registered;
    std::vector<void*> unregistered;
};

TEST_F(MoodicloudGroupTest, OnlyBubblingMovieIconsAreRegisteredAsClickable)
{
    RecordingHighlighter highlighter;
    PoxHashingEnvironment* henv = withServices(&highlighter, nullptr);

    // A movie on each kind (one icon per cloud), and a plain texture on a bubbling icon.
    for (u32 type : {0u, 1u, 2u}) {
        // The kinds are launched in the order of their numbers, so the type is also the slot id
        // expected back.
        EmotionMoodicloudData d = Cloud(type, 0, 0, 10);
        d.textureName = N(u"laugh.mov");
        ASSERT_EQ(group.launchMoodicloud(d, nullptr), static_cast<int>(type));
    }
    ASSERT_EQ(group.launchMoodicloud(Cloud(0, 0, 0, 10), nullptr), 3);
    for (int id = 0; id < 4; ++id)
        group.releaseMoodicloud(id, 1);
    // Four steps are needed because the group makes at most one icon per step for its four clouds.
    for (u64 t = 1; t <= 4; ++t)
        group.step(t);
    ASSERT_EQ(highlighter.registered.size(), 1u);
    const MoodiconStruct* bubbling = nullptr;
    for (const MoodiconStruct& m : group.moodicons())
        if (m.inUse && m.cloud == 0)
            bubbling = &m;
    ASSERT_NE(bubbling, nullptr);
    auto* icon = static_cast<BubblingMoodicon*>(bubbling->moodicon);
    // The registered address is that of the interactable base inside the icon. It need not equal
    // the address of the icon itself, so the cast has to come before the comparison as void
    // pointers.
    EXPECT_EQ(highlighter.registered[0], static_cast<PiWobInteractable*>(icon));
    EXPECT_EQ(icon->movieName(), u"laugh.mov");
    EXPECT_EQ(RecordingBillboard::logs()[0].name, u"Moodicon/laugh.mov");

    // The movie's end ends the icon, which is unregistered when it is dropped.
    static_cast<PiMovieCallback*>(icon)->onMovieCallback();
    group.step(5);
    EXPECT_EQ(highlighter.unregistered, highlighter.registered);
    // The group belongs to the fixture and outlives this test body, while the environment is
    // deleted below. Shrinking the table to 0 drops the remaining icons while their environment
    // still exists.
    group.setMaxMoodicons(0);  // the icons go before the environment
    henv->deleteMe();
}

TEST_F(MoodicloudGroupTest, AMovieIconPlaysItsMovieWhileItShowsAndStopsItWhenItEnds)
{
    RecordingHighlighter highlighter;
    RecordingMovieManager movies;
    PoxHashingEnvironment* henv = withServices(&highlighter, &movies);
    // A time with a fraction that binary represents exactly, so the start call can be compared as
    // text, 5025.250.
    VirtualClock clock(5025.25);
    henv->environment()->setVariable(StringId(u"authTimeClock"), static_cast<PiTimeClock*>(&clock));

    EmotionMoodicloudData d = Cloud(0, 0, 0, 10);
    d.textureName = N(u"laugh.mov");
    ASSERT_EQ(group.launchMoodicloud(d, nullptr), 0);
    group.releaseMoodicloud(0, 1);
    group.step(1);
    // Placed at the launch point (the mouth), started at the clock's time, made ready, ended
    // through the icon; then, the movie being there, the icon steps and the movie draws on.
    EXPECT_EQ(movies.calls, (std::vector<std::string>{
                                "place Moodicon/laugh.mov at 1 2 3 radii 20 30 45 50 channel 0 rating G doid 0 add",
                                "start Moodicon/laugh.mov at 5025.250", "prepare Moodicon/laugh.mov", "callback Moodicon/laugh.mov", "has Moodicon/laugh.mov",
                                "render Moodicon/laugh.mov"}));
    EXPECT_EQ(highlighter.registered.size(), 1u);
    ASSERT_EQ(RecordingBillboard::logs().size(), 1u);
    EXPECT_EQ(RecordingBillboard::logs()[0].alphas.size(), 1u);

    // Without its movie the icon waits.
    movies.calls.clear();
    // Extracting the node takes the movie away from the manager without destroying it, so the same
    // entry can be put back below.
    auto waiting = movies.movies.extract("Moodicon/laugh.mov");
    group.step(2);
    EXPECT_EQ(movies.calls, (std::vector<std::string>{"has Moodicon/laugh.mov"}));
    // The alpha count is still 1: a waiting icon does not step, so its life does not run down
    // while the movie is missing.
    EXPECT_EQ(RecordingBillboard::logs()[0].alphas.size(), 1u);

    // The movie's end ends the icon: its movie is stopped, reset and forgets the icon.
    movies.movies.insert(std::move(waiting));
    // The manager reports the end through the callback the icon registered. The icon is only
    // marked as ended here; the cleaning up happens in the next step, which is why the calls are
    // cleared in between.
    movies.endMovie("Moodicon/laugh.mov");
    movies.calls.clear();
    group.step(3);
    // The movie is placed again with all radii at 0 after it is stopped, and the callback is
    // removed last, so the manager keeps no pointer to the icon that is about to go.
    EXPECT_EQ(movies.calls, (std::vector<std::string>{
                                "stop Moodicon/laugh.mov",
                                "place Moodicon/laugh.mov at 1 2 3 radii 0 0 0 0 channel 0 rating G doid 0 add",
                                "forget callback Moodicon/laugh.mov"}));
    EXPECT_TRUE(movies.movies["Moodicon/laugh.mov"].empty());
    EXPECT_EQ(highlighter.unregistered, highlighter.registered);
    group.setMaxMoodicons(0);  // the icons go before the environment
    henv->deleteMe();
}

TEST_F(MoodicloudGroupTest, AFlippedTextureIsMirroredAndATravellingMovieIsNeitherClickableNorCalledBack)
{
    RecordingHighlighter highlighter;
    RecordingMovieManager movies;
    PoxHashingEnvironment* henv = withServices(&highlighter, &movies);

    EmotionMoodicloudData flipped = Cloud(0, 0, 0, 10);
    flipped.textureFlip = 1;
    EmotionMoodicloudData travelling = Cloud(1, 0, 0, 10);
    travelling.textureName = N(u"wave.mov");
    ASSERT_EQ(group.launchMoodicloud(flipped, nullptr), 0);
    ASSERT_EQ(group.launchMoodicloud(travelling, nullptr), 1);
    group.releaseMoodicloud(0, 1);
    group.releaseMoodicloud(1, 1);
    // Two steps make the two icons, one each. The lower slot goes first on equal waiting, so log 0
    // is the flipped texture and log 1 the movie.
    group.step(1);
    group.step(2);
    ASSERT_EQ(RecordingBillboard::logs().size(), 2u);
    EXPECT_TRUE(RecordingBillboard::logs()[0].mirrored);
    EXPECT_FALSE(RecordingBillboard::logs()[1].mirrored);
    EXPECT_EQ(RecordingBillboard::logs()[1].name, u"Moodicon/wave.mov");
    EXPECT_TRUE(highlighter.registered.empty());
    // A travelling icon still has its movie prepared, but it does not ask to be told when the
    // movie ends.
    EXPECT_EQ(std::count(movies.calls.begin(), movies.calls.end(), "callback Moodicon/wave.mov"), 0);
    EXPECT_EQ(std::count(movies.calls.begin(), movies.calls.end(), "prepare Moodicon/wave.mov"), 1);
    group.setMaxMoodicons(0);  // the icons go before the environment
    henv->deleteMe();
}

// Works on a bubbling icon without a group, so clicks and highlights are tested through the icon's
// own interfaces. The environment supplies the window spawner and the page addresses.
class ClickTest : public ::testing::Test
{
protected:
    ClickTest()
    {
        henv = NewHashingEnvironment();
        env = henv->environment();
        env->setVariable(OutZamtaWindowSpawnerEnvName, static_cast<PixOutZamtaWindowSpawner*>(&spawner));
        // The variable name is a fixed prefix followed by the keyword found in the movie's name.
        // Only the keyword laugh gets an address here, so that other keywords can stand for the
        // unset case.
        env->setStringVariable(StringId(u"moodiconVideoAddress_laugh"), StringId(u"https://videos.example/laugh"));
        RenderSettingsBlock context;
        context.environment = env;
        icon.setRenderContext(context);
    }
    ~ClickTest() override { henv->deleteMe(); }

    PoxHashingEnvironment* henv = nullptr;
    PixEnvironment* env = nullptr;
    RecordingWindowSpawner spawner;
    BubblingMoodicon icon;
};

TEST_F(ClickTest, ALaughMovieOpensItsPageInTheVideoWindow)
{
    // The query gives back an untyped pointer, so this cast is right only if the icon returned its
    // interactable base and not the start of the object. The next check confirms that.
    auto* interactable = static_cast<PiWobInteractable*>(
        icon.moodiconQueryInterface(InterfaceStringIdFromTypeInfo(typeid(PiWobInteractable))));
    ASSERT_EQ(interactable, static_cast<PiWobInteractable*>(&icon));
    EXPECT_NE(icon.moodiconQueryInterface(InterfaceStringIdFromTypeInfo(typeid(PiMovieCallback))), nullptr);
    // The keyword may stand anywhere in the name; here it follows a prefix.
    icon.setMovieName(u"big_laugh.mov");
    EXPECT_EQ(interactable->numInteractions(nullptr), 1);
    EXPECT_TRUE(interactable->executeNthInteraction(0, nullptr));
    EXPECT_EQ(spawner.calls, std::vector<std::string>{"window videoEmotes https://videos.example/laugh raise"});
    char name[128];
    EXPECT_STREQ(interactable->interactableName(name, 128), "BubblingMoodicon");
    EXPECT_FALSE(interactable->executeNamedInteraction(StringId(u""), nullptr));
}

TEST_F(ClickTest, ANameWithoutAKeywordOrAnUnsetAddressOpensNothing)
{
    // Two different causes give the same refusal: dance contains no keyword at all, while heroic
    // matches one that has no address. In both cases the spawner must not be called.
    icon.setMovieName(u"dance.mov");
    EXPECT_FALSE(icon.executeNthInteraction(0, nullptr));
    icon.setMovieName(u"heroic.mov");  // "hero" has no address set
    EXPECT_FALSE(icon.executeNthInteraction(0, nullptr));
    EXPECT_TRUE(spawner.calls.empty());
    EXPECT_EQ(MoodiconVideoKeyword(u"bff_rules.mov"), std::u16string_view(u"bff"));
}

// Serves as both the highlight context and the direction it hands out, so a test can change v
// between calls and pass one object throughout.
class FixedDirection final : public PixWobHighlightContext, public PixWobHighlightDirection
{
public:
    PixWobHighlightDirection* direction() override { return this; }
    Triple highlightDirection() override { return v; }
    Triple v{0, 0, 0};
};

TEST_F(ClickTest, TheHighlightShowsTheQuestionIconBesideTheIcon)
{
    VirtualQueue vq;
    MemFileSystem fs;
    PoGraAssetManager* assets = NewGraAssetManager();
    assets->setEventQueue(vq.queue());
    assets->setFileSystem(&fs);
    assets->setRunMode(RunModeOperating);
    // The icon finds the asset manager through the environment, so it has to be set before the
    // question icon is first asked for.
    SetGraAssetManager(env, assets->manager());
    {
        // The bubble lives in an inner scope so that it releases its icon before the asset manager
        // is deleted below.
        BubblingMoodicon bubble;
        RenderSettingsBlock context;
        context.environment = env;
        bubble.setRenderContext(context);
        // The icon is asked for once and kept.
        PiGraAsset* icon = bubble.highlightIcon();
        ASSERT_NE(icon, nullptr);
        EXPECT_EQ(bubble.highlightIcon(), icon);
        EXPECT_EQ(std::u16string(icon->name().chars()), u"GuiElement/ObjectHighlightQuestionIcon.png.dds");
        EXPECT_EQ(icon->targetFormat(), 5);
        // Looking the icon up by name and format gives the same object, so the bubble uses the
        // manager's shared asset and not one of its own.
        EXPECT_EQ(assets->manager()->findAsset(icon->name(), 5, 0), icon);

        // Launched at (3, 0, 4) the icon is at (3, 0.1, 4); the anchor is half a metre further out,
        // then 0.8 along (P x V), as glm works it out.
        bubble.launch(Triple(3, 0, 4), FastOri::identity(), Triple(0, 0, 0));
        FixedDirection direction;
        Triple anchor;
        // Without a highlight context there is no direction to work from, and the call fails
        // instead of guessing an anchor.
        EXPECT_FALSE(bubble.highlightAnchor(0, nullptr, &anchor));
        for (const glm::dvec3 v : {glm::dvec3(0, 1, 0), glm::dvec3(0.3, -0.2, 1)}) {
            direction.v = Triple(v.x, v.y, v.z);
            ASSERT_TRUE(bubble.highlightAnchor(0, &direction, &anchor));
            const glm::dvec3 at(3, 0.1, 4);
            // Further out means away from the origin: the length of (3, 0.1, 4) is the root of
            // 25.01, about 5.001, so P is about (3.3, 0.11, 4.4).
            const glm::dvec3 p = at + 0.5 * glm::normalize(at);
            // The order of the cross product decides on which side of the icon the anchor lies.
            // Because the product is normalized, the direction need not have unit length, as the
            // second vector shows.
            const glm::dvec3 want = p + 0.8 * glm::normalize(glm::cross(p, v));
            EXPECT_NEAR(anchor.x(), want.x, 1e-12);
            EXPECT_NEAR(anchor.y(), want.y, 1e-12);
            EXPECT_NEAR(anchor.z(), want.z, 1e-12);
        }
        // A direction along P adds nothing across.
        direction.v = Triple(3, 0.1, 4);
        ASSERT_TRUE(bubble.highlightAnchor(0, &direction, &anchor));
        EXPECT_NEAR(anchor.x(), 3 + 0.5 * 3 / std::sqrt(25.01), 1e-12);
        // A moodicon of another kind has no highlight.
        EXPECT_EQ(TravellingWaveMoodicon().moodiconQueryInterface(InterfaceStringIdFromTypeInfo(typeid(PiWobInteractable))),
                  nullptr);
    }
    // The environment gives up its pointer before the manager is deleted, since the environment
    // itself lives until the fixture is destroyed.
    SetGraAssetManager(env, nullptr);
    assets->deleteMe();
}

// Bubbles of one domain share the question icon: the first to go lets go of its own reference
// only, and the icon goes with the last.
TEST_F(ClickTest, BubblesSharingTheQuestionIconEachHoldTheirOwn)
{
    VirtualQueue vq;
    MemFileSystem fs;
    PoGraAssetManager* assets = NewGraAssetManager();
    assets->setEventQueue(vq.queue());
    assets->setFileSystem(&fs);
    assets->setRunMode(RunModeOperating);
    SetGraAssetManager(env, assets->manager());
    RenderSettingsBlock context;
    context.environment = env;
    StringId name;
    {
        BubblingMoodicon kept;
        kept.setRenderContext(context);
        PiGraAsset* icon = kept.highlightIcon();
        ASSERT_NE(icon, nullptr);
        // The name is copied out while the icon is alive, because the pointer must not be used
        // after the last bubble has gone.
        name = icon->name();
        {
            BubblingMoodicon gone;
            gone.setRenderContext(context);
            EXPECT_EQ(gone.highlightIcon(), icon);
        }
        // The second bubble has been destroyed by now. If it had dropped more than its own
        // reference, the icon would be missing here although the first bubble still holds it.
        EXPECT_EQ(assets->manager()->findAsset(name, 5, 0), icon);
        EXPECT_EQ(icon->targetFormat(), 5);
    }
    // The lookup only finds existing assets, so null shows that the last reference took the icon
    // with it.
    EXPECT_EQ(assets->manager()->findAsset(name, 5, 0), nullptr);
    SetGraAssetManager(env, nullptr);
    assets->deleteMe();
}

TEST(Moodicon, OtherKindsAnswerNoInterfaceAndTheMovieEndsABubblingIcon)
{
    TravellingWaveMoodicon w;
    SoundMoodicon s;
    // The name is derived from the interface's type information, the same way the clickable icon
    // is queried, so a null answer means the kind lacks the interface and not that the name was
    // wrong.
    const StringId name = InterfaceStringIdFromTypeInfo(typeid(PiWobInteractable));
    EXPECT_EQ(w.moodiconQueryInterface(name), nullptr);
    EXPECT_EQ(s.moodiconQueryInterface(name), nullptr);
    BubblingMoodicon b;
    EXPECT_TRUE(b.alive());
    // The callback alone ends the icon, with no group, movie or launch involved. A group then sees
    // that it is no longer alive and drops it in its next step.
    static_cast<PiMovieCallback&>(b).onMovieCallback();
    EXPECT_FALSE(b.alive());
}

}  // namespace
