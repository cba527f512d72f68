// The gesture engine over a 32-joint test skeleton: when gestures begin, how they loop, the base
// animation blended by the amplitude, grid blends and the weight of missing corners, blend records
// after a stop, and poses too large for it. The animations are doubles that turn each masked
// joint about z by a fixed angle per animation and record how they were asked.
#include "Emotion/EmotionGestureEngine.h"

#include "EmotionFileWriter.h"
#include "EmotionTestDoubles.h"
#include "TestLogCapture.h"

#include "Fid/Fid.h"
#include "Math/FastOri.h"
#include "Skel/Skeleton.h"
#include "Skel/SkeletonPoseEaser.h"

#include <glm/gtc/quaternion.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace {

// One line of the shared call record. Calls of different animations go into the same vector, so
// their order there is the order in which the engine mixed them. A set pose is entered with weight
// 1.0, which lets a test compare weights without looking at the blend flag.
struct PoseCall
{
    std::string animation;
    bool blend;
    double frame;
    double weight;
};

// Asset and pose source in one object: poseSource() returns the asset itself, so a reference on
// either face moves the same counter. The call vector belongs to TestAnimations and is only
// pointed to here.
class TestAnimation final : public PixAnimationAsset, public PixAnimationPoseSource
{
public:
    TestAnimation(std::string name, u32 frames, double degrees, std::vector<PoseCall>* calls)
        : name_(std::move(name)), frames_(frames), degrees_(degrees), calls_(calls)
    {
    }
    bool hasData() override { return true; }
    bool posesLoaded() override { return loaded; }
    StringId name() override { return StringId(); }
    u32 numFrames() override { return frames_; }
    u32 numNodes() override { return 32; }
    const AnimationStringAnnotationData* annotations(u32* count) override
    {
        *count = 0;
        return nullptr;
    }
    PixRovivOrientedPointSource* masterRootSource() override { return nullptr; }
    PixAnimationPoseSource* poseSource() override { return this; }
    // The three reference methods only count. Reaching zero deletes nothing, because the
    // unique_ptr in TestAnimations owns the object, and a test can still read the balance
    // afterwards.
    void releaseForCallingFid() override { --references; }
    void addRefForCallingFid() override { ++references; }
    void logStats() override {}
    void release() override { --references; }

    void* queryInterface(const StringId&, int) override { return nullptr; }
    // The step argument is ignored and the frame is only written down. The pose does not depend on
    // the frame, so a test checks timing through the record and mixing through the orientations.
    void setPose(s64, double frame, SkeletonPose* pose) override
    {
        calls_->push_back({name_, false, frame, 1.0});
        apply(pose, 1.0);
    }
    void blendPose(s64, double frame, SkeletonPose* pose, double weight) override
    {
        calls_->push_back({name_, true, frame, weight});
        apply(pose, weight);
    }
    // Does nothing and records nothing, so a pose asked for this way would show up as a missing
    // call.
    void setFullPose(s64, double, SkeletonPose*) override {}
    bool usesCallerFrame() override { return true; }

    bool loaded = true;
    // References taken less references given back; 0 means that nobody holds the animation any
    // more.
    int references = 0;

private:
    void apply(SkeletonPose* pose, double weight)
    {
        // A null mask means that every joint is turned.
        const u32* mask = pose->description->jointMask();
        FastOri mine;
        mine.setAxisAngle(Triple(0, 0, 1), degrees_);
        // The mask has 32 joints to a word: joint 31 is bit 31 of word 0, and a joint 37 would be
        // bit 5 of word 1.
        for (u32 j = 0; j < pose->numJoints; ++j)
            if (!mask || (mask[j / 32] & (1u << (j % 32)))) {
                // The joint is both the start and the destination of the blend, so its old value
                // is copied first.
                FastOri from = pose->jointOrientations[j];
                pose->jointOrientations[j].lerp(from, mine, weight);
            }
    }
    std::string name_;
    u32 frames_;
    double degrees_;
    std::vector<PoseCall>* calls_;
};

// Owns the animations and the one call record they share. Of the lookups only animationAsset()
// finds anything; the others return null.
class TestAnimations final : public PixAnimationAssetManager
{
public:
    PixAnimationAsset* findAnimationAsset(const WChar*) override { return nullptr; }
    // Hands out a counted reference, as the caller is expected to release what it gets. An unknown
    // name returns null and changes no count.
    PixAnimationAsset* animationAsset(const WChar* name) override
    {
        auto it = assets.find(EmotionTestUtf8(name));
        if (it == assets.end())
            return nullptr;
        ++it->second->references;
        return it->second.get();
    }
    PixAnimationAsset* userFidAnimationAsset(const WChar*) override { return nullptr; }
    void describe(WChar* text) override { text[0] = 0; }
    PixAnimationAsset* findAnimationAssetById(const StringId&, bool) override { return nullptr; }
    PixAnimationAsset* lookupAsset(const StringId&) override { return nullptr; }

    // Adding a name again destroys the animation that had it, so nothing may still hold the old
    // one by then.
    void add(const std::string& name, u32 frames, double degrees)
    {
        assets[name] = std::make_unique<TestAnimation>(name, frames, degrees, &calls);
    }
    std::map<std::string, std::unique_ptr<TestAnimation>> assets;
    std::vector<PoseCall> calls;
};

// What a test wants to vary in a gesture. The defaults give a plain gesture that begins at once,
// does not loop, plays at full amplitude and has no blend windows.
struct GestureSpec
{
    std::u16string name;
    std::u16string base;
    u32 type = 0;
    // Start frame, loop start and loop length. {0, 5, 20} loops over frames 5 to 24, while a
    // length of 0 plays straight through.
    EmotionTimingData timing{0, 0, 0};
    float amplitude = 1.0f;
    u32 startBlend = 0;
    u32 endBlend = 0;
    u32 rows1 = 0, rows2 = 0;
    std::vector<std::u16string> grid;
};

// Builds the bytes of an emotion file with a single group that holds a single gesture. The counts
// given to group() have to agree with the records written after it.
std::vector<u8> GestureEmotion(const GestureSpec& g)
{
    EmotionFileWriter w;
    w.header(6).groups(1).group(u"g", 0, 1, 0);
    EmotionGestureData d{};
    d.gestureName = EmotionTestName(g.name);
    d.baseGestureName = EmotionTestName(g.base);
    d.type = g.type;
    d.timingData = g.timing;
    d.subSkeletonBitField = 0xFFFFFFFFull;
    // Both ends of the amplitude range get the same value, so whatever the engine picks between
    // them is exactly this number and a test can expect a fixed weight.
    d.minAmplitudeMult = g.amplitude;
    d.maxAmplitudeMult = g.amplitude;
    d.startBlendTime = g.startBlend;
    d.endBlendTime = g.endBlend;
    w.put(d, EmotionGestureDataMarshal);
    // The grid's rows and names come right after the gesture record and are written for the grid
    // type only.
    if (g.type == EmotionGestureTypeGrid)
        w.grid(2, g.rows1, g.rows2, g.grid);
    return w.bytes;
}

// Joins an emotion instance to the gesture engine without an expression player. A test starts an
// emotion, then alternates one step of the instance with one request for the pose, and reads the
// calls, the joints and the skeleton's blend records.
class EmotionGestureEngineTest : public ::testing::Test
{
protected:
    EmotionGestureEngineTest()
    {
        FidEnableFidsInThread();
        skeleton = NewSkeleton();
        std::vector<SkeletonJointTemplate> joints(32);
        for (int j = 0; j < 32; ++j) {
            const std::string n = "joint" + std::to_string(j);
            // The copy does not bring a terminator, so the next line writes it. The longest name,
            // "joint31", needs eight characters with it.
            std::copy(n.begin(), n.end(), joints[j].name);
            joints[j].name[n.size()] = 0;
            // The joints form one chain: joint 0 gets parent -1 and each other joint hangs from
            // the one before it.
            joints[j].parent = j - 1;
            joints[j].localPosition = Triple(0, 0.1, 0);
        }
        skeleton->setJoints(joints.data(), 32);
        engine.setAnimationAssetManager(&animations);
        instance.setEmotionAssetManager(&assets);
        instance.setAssetNameProvider(&names);
        instance.setPartPlayers(nullptr, &engine);
        source = engine.gestureLayer(&instance);
        for (FastOri& o : orientations)
            o.setIdentity();
        pose.position = Triple(0, 0, 0);
        pose.orientation.setIdentity();
        pose.numJoints = 32;
        // The pose borrows the fixture's array, so reading orientations[] shows what the engine
        // wrote.
        pose.jointOrientations = orientations;
        pose.hasJointPositions = false;
        pose.jointPositions = nullptr;
        pose.rootJointPosition = Triple(0, 0, 0);
        // The joint mask and the blend records are reached through the skeleton's parameters, so
        // the skeleton must live as long as the pose is used.
        pose.description = skeleton->animationParams();
    }
    ~EmotionGestureEngineTest() override
    {
        // Stops whatever still plays while the skeleton, the animations and the engine are all
        // there; only then is the skeleton released.
        instance.emotionCommandForAll(4, 7, true);
        skeleton->release();
    }
    // Puts the gesture into "e.emotion" and starts it by the name "e". Parts 2 selects the gesture
    // part alone. The two blend parameters matter to grid gestures.
    void start(const GestureSpec& g, float p0 = 0.0f, float p1 = 0.0f)
    {
        assets.add("e.emotion", GestureEmotion(g));
        EmotionStartInfo i;
        i.emotionName = StringId(u"e");
        i.parts = 2;
        i.blendParameters[0] = p0;
        i.blendParameters[1] = p1;
        instance.emotionCommand(i);
    }
    // One world step and the skeleton's pose of it.
    void stepAndPose()
    {
        // The counter is raised first, so the first step is 1; an emotion started before it has
        // clock 0 in that step.
        instance.step(++step);
        // The animations blend from what the joints already hold, so the turn of the previous step
        // would carry over without this reset.
        for (FastOri& o : orientations)
            o.setIdentity();
        // After this the record describes the current step alone.
        animations.calls.clear();
        // The frame passed is always 0.0. The frames that the animations see come from the event's
        // clock, not from here.
        source->setPose(static_cast<s64>(step), 0.0, &pose);
    }

    u64 step = 0;
    TestAnimations animations;
    MemoryEmotionAssets assets;
    EmotionTestNames names;
    EmotionGestureEngine engine;
    // Declared after the engine, the assets and the animations it uses, so it is destroyed before
    // them.
    EmotionInstance instance;
    PixAnimationPoseSource* source = nullptr;
    PixSkeleton* skeleton = nullptr;
    FastOri orientations[32];
    SkeletonPose pose{};
};

TEST_F(EmotionGestureEngineTest, AGestureBeginsAtItsStartFrame)
{
    animations.add("wave", 30, 40);
    GestureSpec g;
    g.name = u"wave";
    g.timing = {10, 0, 0};
    start(g);
    // Clocks 0 to 9 lie before the start frame 10. The engine must ask for nothing then and leave
    // the joints as they were.
    for (int i = 0; i < 10; ++i) {
        stepAndPose();
        EXPECT_TRUE(animations.calls.empty()) << i;
        EXPECT_EQ(orientations[5].w, 1.0f);
    }
    stepAndPose();
    ASSERT_EQ(animations.calls.size(), 1u);
    // At clock 10 the animation starts from its own frame 0: its frame is the clock less the start
    // frame.
    EXPECT_EQ(animations.calls[0].frame, 0.0);
    // A quaternion holds the half angle, so 40 degrees about z gives z = sin 20 degrees, about
    // 0.342.
    EXPECT_NEAR(orientations[5].z, std::sin(20.0 * M_PI / 180.0), 1e-6);
}

// A gesture's animation is named in its emotion's library, the start record's skeleton.
TEST_F(EmotionGestureEngineTest, AGesturesAnimationIsNamedInItsEmotionsLibrary)
{
    animations.add("wave", 30, 40);
    GestureSpec g;
    g.name = u"wave";
    assets.add("e.emotion", GestureEmotion(g));
    // start() leaves the skeleton's name unset, so this test fills in the record itself.
    EmotionStartInfo i;
    i.emotionName = StringId(u"e");
    i.skeletonName = StringId(u"hp");
    i.parts = 2;
    instance.emotionCommand(i);
    stepAndPose();
    EXPECT_EQ(names.libraries, (std::vector<std::string>{"hp", "hp"}));  // the emotion, its gesture
    ASSERT_EQ(animations.calls.size(), 1u);
}

TEST_F(EmotionGestureEngineTest, LoopsRunFromTheLoopStartUntilFinishing)
{
    animations.add("wave", 30, 10);
    GestureSpec g;
    g.name = u"wave";
    g.timing = {0, 5, 20};
    start(g);
    std::vector<double> frames;
    for (int i = 0; i < 46; ++i) {
        stepAndPose();
        ASSERT_EQ(animations.calls.size(), 1u) << i;
        frames.push_back(animations.calls[0].frame);
    }
    // The first pass runs through the part before the loop and the loop itself, frames 0 to 24,
    // and turns back at 5 + 20 = 25.
    for (int i = 0; i < 25; ++i)
        EXPECT_EQ(frames[i], i) << i;
    // The second pass covers the loop alone: step 25 shows frame 5 and step 44 shows frame 24.
    for (int i = 25; i < 45; ++i)
        EXPECT_EQ(frames[i], 5 + (i - 25)) << i;
    EXPECT_EQ(frames[45], 5);
    // Finishing stops the loop: the gesture runs on past frame 24 until its last frame (29) is
    // reached, and the emotion ends.
    instance.emotionCommandForAll(3, 7, true);
    double last = 0;
    int steps = 0;
    // The last frame seen was 5, so 23 steps show frames 6 to 28 and the 24th frees the slot
    // without asking for a pose. The limit of 100 ends the test if the loop never stops.
    while (instance.slot(0)->state != EmotionEventFree && steps < 100) {
        stepAndPose();
        ++steps;
        // The step that ends the emotion makes no call, so the last real frame has to be kept from
        // the step before.
        if (!animations.calls.empty())
            last = animations.calls.back().frame;
    }
    EXPECT_EQ(last, 28.0);
    EXPECT_EQ(steps, 24);
}

TEST_F(EmotionGestureEngineTest, AmplitudeBlendsFromTheBaseAnimation)
{
    animations.add("raise", 30, 80);
    animations.add("rest", 30, 0);
    GestureSpec g;
    g.name = u"raise";
    g.base = u"rest";
    g.amplitude = 0.25f;
    start(g);
    stepAndPose();
    ASSERT_EQ(animations.calls.size(), 2u);
    // The base is set before the gesture is blended over it; the other way round the set pose
    // would wipe the gesture out.
    EXPECT_EQ(animations.calls[0].animation, "rest");
    EXPECT_FALSE(animations.calls[0].blend);
    EXPECT_EQ(animations.calls[1].animation, "raise");
    EXPECT_TRUE(animations.calls[1].blend);
    EXPECT_FLOAT_EQ(animations.calls[1].weight, 0.25);
    // glm: the normalised linear blend of identity and 80 degrees about z, a quarter of the way.
    const glm::dquat rest(1, 0, 0, 0);
    // The blend before normalising has w = 0.75 + 0.25 cos 40 = 0.9415 and z = 0.25 sin 40 =
    // 0.1607, which gives z of about 0.1682. A constant-speed turn would give sin 10 = 0.1736, so
    // the tolerance tells the two apart.
    const glm::dquat raised = glm::angleAxis(glm::radians(80.0), glm::dvec3(0, 0, 1));
    const glm::dquat want = glm::normalize(0.75 * rest + 0.25 * raised);
    EXPECT_NEAR(orientations[7].x, want.x, 1e-6);
    EXPECT_NEAR(orientations[7].y, want.y, 1e-6);
    EXPECT_NEAR(orientations[7].z, want.z, 1e-6);
    EXPECT_NEAR(orientations[7].w, want.w, 1e-6);
}

TEST_F(EmotionGestureEngineTest, GridBlends)
{
    // A case is one grid with a pair of parameters and the calls it must lead to. An empty name
    // stands for a missing corner, and an empty list of calls means that nothing may be asked.
    struct Case
    {
        const char* what;
        u32 rows1, rows2;
        std::vector<std::u16string> names;
        // Each runs from 0 to 1 along its axis. With three rows 0.75 lies at 0.75 * 2 = 1.5,
        // halfway between the second and the third.
        float p0, p1;
        // A weight is the corner's share of all corners mixed so far, itself included. Four
        // corners of 0.25 give 0.25/0.5 = 0.5, 0.25/0.75 = 1/3 and 0.25/1 = 0.25. With the fourth
        // missing, the shares 0.25, 0.375 and 0.375 give 0.375/0.625 = 0.6 and 0.375/1 = 0.375.
        std::vector<std::pair<std::string, double>> expected;  // in order; the first is set
    } cases[] = {
        {"3 x 1 at 0.75", 3, 1, {u"a", u"b", u"c"}, 0.75f, 0.0f, {{"b", 1.0}, {"c", 0.5}}},
        {"1 x 3 at 0.25", 1, 3, {u"a", u"b", u"c"}, 0.0f, 0.25f, {{"a", 1.0}, {"b", 0.5}}},
        // Parameters beyond the grid's ends count as its ends.
        {"3 x 1 at 2", 3, 1, {u"a", u"b", u"c"}, 2.0f, 0.0f, {{"c", 1.0}}},
        {"3 x 1 at -1", 3, 1, {u"a", u"b", u"c"}, -1.0f, 0.0f, {{"a", 1.0}}},
        {"2 x 2 in the middle", 2, 2, {u"a", u"b", u"c", u"d"}, 0.5f, 0.5f,
         {{"a", 1.0}, {"c", 0.5}, {"b", 1.0 / 3.0}, {"d", 0.25}}},
        // (hi1, hi2) is missing: its 0.25 goes half to (hi1, lo2) and half to (lo1, hi2).
        {"2 x 2 with a missing corner", 2, 2, {u"a", u"b", u"c", u""}, 0.5f, 0.5f,
         {{"a", 1.0}, {"c", 0.6}, {"b", 0.375}}},
        // An axis without rows holds no animation to sample.
        {"0 x 3", 0, 3, {}, 0.5f, 0.5f, {}},
        {"3 x 0", 3, 0, {}, 0.5f, 0.5f, {}},
    };
    for (const Case& c : cases) {
        for (const char* n : {"a", "b", "c", "d"})
            animations.add(n, 30, 10);
        GestureSpec g;
        g.type = EmotionGestureTypeGrid;
        g.rows1 = c.rows1;
        g.rows2 = c.rows2;
        g.grid = c.names;
        start(g, c.p0, c.p1);
        stepAndPose();
        // Asserted before the loop, which indexes the calls by the expected count.
        ASSERT_EQ(animations.calls.size(), c.expected.size()) << c.what;
        for (size_t k = 0; k < c.expected.size(); ++k) {
            EXPECT_EQ(animations.calls[k].animation, c.expected[k].first) << c.what << " " << k;
            EXPECT_EQ(animations.calls[k].blend, k > 0) << c.what << " " << k;
            EXPECT_NEAR(animations.calls[k].weight, c.expected[k].second, 1e-6) << c.what << " " << k;
        }
        // The emotion is stopped before its animations are destroyed, so that the engine holds
        // none of them when the map is cleared. It also frees the slot for the next case.
        instance.emotionCommandForAll(4, 7, true);
        animations.assets.clear();
    }
}

TEST_F(EmotionGestureEngineTest, AStopEasesEveryJointBackOverTenSteps)
{
    // At 300 frames the gesture cannot end by itself during the test, so the easing comes from the
    // stop.
    animations.add("wave", 300, 30);
    GestureSpec g;
    g.name = u"wave";
    start(g);
    stepAndPose();
    stepAndPose();
    EmotionStartInfo stop;
    stop.emotionName = StringId(u"e");
    stop.command = 4;
    instance.emotionCommand(stop);
    // The first step after the stop already uses up one of the ten, so the records count from 9
    // down to 1.
    for (u32 remaining = 9; remaining > 0; --remaining) {
        stepAndPose();
        for (int j : {0, 17, 31})
            EXPECT_EQ(*skeleton->animationParams()->blendHint(j), EmotionBlendRecord(10, remaining)) << remaining;
        EXPECT_EQ(skeleton->animationParams()->param(3), 2u);
    }
    // The record is cleared in each step, so this speaks for the last one.
    EXPECT_TRUE(animations.calls.empty());
}

TEST_F(EmotionGestureEngineTest, TheSkeletonEasesAStoppedGestureBackToRest)
{
    animations.add("wave", 300, 30);
    GestureSpec g;
    g.name = u"wave";
    start(g);
    // Keeps the pose it eased last and blends from it, so it has to be called once after each
    // stepAndPose(), also before the stop.
    SkeletonPoseEaser easer;
    stepAndPose();
    easer.ease(&pose);
    stepAndPose();
    easer.ease(&pose);
    EXPECT_NEAR(orientations[5].z, std::sin(15.0 * M_PI / 180.0), 1e-6);
    EmotionStartInfo stop;
    stop.emotionName = StringId(u"e");
    stop.command = 4;
    instance.emotionCommand(stop);
    // Each step the rest pose turns towards the previous eased one by remaining / 10 (9, 8, ...):
    // the normalised blend of (w 1, z 0) and the previous (w, z).
    double w = std::cos(15.0 * M_PI / 180.0), z = std::sin(15.0 * M_PI / 180.0);
    // Runs down to 0, where t = 0 gives exactly w 1 and z 0. That is why the comparisons after the
    // loop need no tolerance.
    for (int remaining = 9; remaining >= 0; --remaining) {
        stepAndPose();
        easer.ease(&pose);
        const double t = remaining / 10.0;
        // For 9 remaining, bw = 0.1 + 0.9 * 0.9659 = 0.9693 and bz = 0.9 * 0.2588 = 0.2329, which
        // normalise to w 0.9723 and z 0.2337. The blend is held in its own variables because w is
        // overwritten before z is computed.
        const double bw = (1 - t) + t * w, bz = t * z;
        w = bw / std::hypot(bw, bz);
        z = bz / std::hypot(bw, bz);
        EXPECT_NEAR(orientations[5].z, z, 1e-6) << remaining;
        EXPECT_NEAR(orientations[31].w, w, 1e-6) << remaining;
    }
    EXPECT_EQ(orientations[5].z, 0.0f);
    EXPECT_EQ(orientations[5].w, 1.0f);
}

TEST_F(EmotionGestureEngineTest, BlendInAndOutWindows)
{
    // With 21 frames the last one is 20, and the window at the end is counted back from it.
    animations.add("wave", 21, 30);
    GestureSpec g;
    g.name = u"wave";
    g.startBlend = 4;
    g.endBlend = 3;
    start(g);
    stepAndPose();  // clock 0
    EXPECT_EQ(*skeleton->animationParams()->blendHint(3), EmotionBlendRecord(4, 4));
    for (int i = 0; i < 18; ++i)
        stepAndPose();  // clock 18
    // Two frames before the last: d = -2 is below the playback speed's reach.
    skeleton->animationParams()->setBlendHints(std::vector<u32>(4, ~0u).data(), 0);
    stepAndPose();  // clock 19: d = -1
    // The records were set to 0 just before this step, so a match must have been written at clock
    // 19 and cannot be left over from the window at the start.
    EXPECT_EQ(*skeleton->animationParams()->blendHint(3), EmotionBlendRecord(3, 3));
}

TEST_F(EmotionGestureEngineTest, PosesOfMoreThan128JointsAreRefused)
{
    animations.add("wave", 30, 30);
    GestureSpec g;
    g.name = u"wave";
    start(g);
    // Only the instance is stepped: stepAndPose() would also pose the 32 joints, and that good
    // call would spoil the check for an empty record.
    instance.step(++step);
    std::vector<FastOri> big(129);
    // The copy still points to the fixture's 32 orientations, so the larger array has to replace
    // them.
    SkeletonPose huge = pose;
    huge.numJoints = 129;
    huge.jointOrientations = big.data();
    TestLogCapture capture(u"Emotion");
    source->setPose(static_cast<s64>(step), 0.0, &huge);
    // The pose is refused as a whole; its first 128 joints are not played either.
    EXPECT_TRUE(animations.calls.empty());
    EXPECT_TRUE(capture.has(u"Emotion gestures: a pose of 129 joints refused.\n"));
}

TEST_F(EmotionGestureEngineTest, AnUnresolvedNamePlaysWithoutGestures)
{
    // An animation the gesture does not name. Playing it instead would show in the calls, and
    // holding on to it in its reference count.
    animations.add("wave", 30, 30);
    GestureSpec g;
    g.name = u"unknown";
    start(g);
    stepAndPose();
    EXPECT_TRUE(animations.calls.empty());
    // With no gesture to play, the emotion is over within its first step.
    EXPECT_EQ(instance.slot(0)->state, EmotionEventFree);
    EXPECT_EQ(animations.assets["wave"]->references, 0);
}

}  // namespace
