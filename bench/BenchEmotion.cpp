// Emotions on avatars. One head's expression as runtime morphs: an emotion instance stepping a
// playing expression of 40 channels into the weights of 40 morphs (150 deltas each over 600
// vertices) and the skin applying them, beside an Eigen Map<> axpy of the same deltas with the same
// weights. Fifty avatars with three playing emotions each (a gesture on a 32-joint skeleton and an
// expression on 40 morphs per emotion): the instances stepped, their gestures posed and their morph
// weights made, beside sampling the same animations and expression channels directly with the
// animation pose functions.
#include "Animation/AnimationPose.h"
#include "Emotion/EmotionGestureEngine.h"
#include "Emotion/EmotionMorphWeights.h"
#include "Math/FastOri.h"
#include "Skel/Skeleton.h"
#include "Skute/SkuteSkinning.h"
#include "Skute/SkuteStaticSkin1.h"

#include "EmotionFileWriter.h"
#include "EmotionTestDoubles.h"
#include "PoseDataAnimation.h"
#include "Fid/Fid.h"

#include <Eigen/Dense>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <map>
#include <cmath>
#include <memory>
#include <new>
#include <random>
#include <string>
#include <vector>

namespace {

// Builds two fixtures and times four loops over them. A Head owns one emotion instance, its morph
// weights and a pair of vertex buffers, while a Crowd owns the assets that fifty Avatar objects
// borrow. In the emotion loops an instance is stepped first and its weights are then read for that
// step; the reference loops take the same deltas, animations or channels and do the arithmetic
// directly. Channels and morphs carry the same names, m0 to m39, and the emotion loops report an
// error unless 40 weights come out.
constexpr u32 kVertices = 600;
constexpr u32 kMorphs = 40;
constexpr u32 kDeltas = 150;
constexpr u32 kFrames = 300;

// HeadMorphs and FaceExpression both name their entries through this function, so a change of
// format reaches both sides. The digits are ASCII and can be widened one by one.
std::u16string MorphName(u32 m)
{
    std::u16string name = u"m";
    for (char c : std::to_string(m))
        name.push_back(static_cast<char16_t>(c));
    return name;
}

// Acts as asset and manager at once: getMorphAsset returns this object whatever id is asked for,
// and releaseAsset frees nothing because the enclosing fixture owns it.
class HeadMorphs final : public PixMorphAsset, public PixMorphAssetManager
{
public:
    HeadMorphs()
    {
        std::mt19937 rng(11);
        std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
        // Sized in full before the loop takes addresses of elements; growing either vector later
        // could move its storage and leave the pointers in data dangling. Morph m owns the 150
        // entries from m * 150, so morph 2 has 300 to 449.
        indices.resize(kMorphs * kDeltas);
        deltas.resize(kMorphs * kDeltas);
        data.resize(kMorphs);
        for (u32 m = 0; m < kMorphs; ++m) {
            names.push_back(MorphName(m));
            std::vector<u16> chosen(kVertices);
            for (u32 i = 0; i < kVertices; ++i)
                chosen[i] = static_cast<u16>(i);
            // Shuffling all 600 vertex numbers and keeping the first 150 means no morph lists a
            // vertex twice. Sorting just that prefix makes a morph's writes walk forward through
            // the vertex buffer.
            std::shuffle(chosen.begin(), chosen.end(), rng);
            std::sort(chosen.begin(), chosen.begin() + kDeltas);
            for (u32 k = 0; k < kDeltas; ++k) {
                indices[m * kDeltas + k] = chosen[k];
                // The fourth and eighth floats are zero, so a weighted delta leaves the 1 and the
                // 0 that Head stores in those places of a vertex unchanged.
                deltas[m * kDeltas + k] = {unit(rng), unit(rng), unit(rng), 0.0f, unit(rng), unit(rng), unit(rng), 0.0f};
            }
            data[m].numVertices = kDeltas;
            data[m].vertexIndices = &indices[m * kDeltas];
            data[m].deltas = &deltas[m * kDeltas];
        }
        group = std::make_unique<SkuteMorphGroupInfo>();  // value-initialised: zeros
        group->type = 4;  // weights add up
        group->numMorphs = kMorphs;
        for (u32 m = 0; m < kMorphs; ++m)
            group->indexArray[m] = m;
    }
    bool isLoaded() override { return true; }
    u32 numLods() override { return 1; }
    u32 numMorphs(u32) override { return kMorphs; }
    // The second argument is ignored because there is a single level of detail. The index is not
    // checked, so callers must keep it below 40.
    const SkuteDeltaData* morphDeltaData(u32 index, u32) override { return &data[index]; }
    const WChar* morphName(u32 index, u32) override { return names[index].c_str(); }
    const SkuteDeltaData* morphDeltaDataByName(const WChar*, u32) override { return nullptr; }
    // Compares the text and not the address, so name may come from any buffer. The result is -1
    // when no morph has that name.
    int indexOfMorph(const WChar* name, u32) override
    {
        for (u32 m = 0; m < kMorphs; ++m)
            if (names[m] == name)
                return static_cast<int>(m);
        return -1;
    }
    u32 numMorphGroups() override { return 1; }
    const SkuteMorphGroupInfo* morphGroup(u32 i) override { return i == 0 ? group.get() : nullptr; }
    void releaseAsset() override {}
    PixMorphAsset* getMorphAsset(const StringId&) override { return this; }

    std::vector<std::u16string> names;
    std::vector<u16> indices;
    std::vector<RenFlexibleVertexPn4> deltas;
    std::vector<SkuteDeltaData> data;
    std::unique_ptr<SkuteMorphGroupInfo> group;
};

class FaceExpression final : public PixExpressionAsset, public PixExpressionAssetManager
{
public:
    FaceExpression()
    {
        face.numChannels = kMorphs;
        face.channels.reset(new ExpressionChannelData[kMorphs]);
        for (u32 m = 0; m < kMorphs; ++m) {
            const std::u16string name = MorphName(m);
            std::copy(name.begin(), name.end(), face.channels[m].name);
            // The entry count and the array length must agree, since the direct sampling loop
            // derives its index limit from the count.
            face.channels[m].numEntries = kFrames;
            face.channels[m].weights.reset(new float[kFrames]);
            // Weights stay between 0 and 1, and channel m runs m frames ahead of channel 0:
            // channel 3 at frame 10 and channel 0 at frame 13 both hold 0.5 + 0.5 * sin(0.65),
            // about 0.80.
            for (u32 f = 0; f < kFrames; ++f)
                face.channels[m].weights[f] = 0.5f + 0.5f * std::sin(0.05f * static_cast<float>(f + m));
        }
    }
    bool isLoaded() override { return true; }
    const ExpressionData* expressionData() override { return &face; }
    void releaseAsset() override {}
    PixExpressionAsset* getExpressionAsset(const StringId&) override { return this; }

    ExpressionData face;
};

struct Head
{
    // The aligned allocation has to be matched when the buffers are freed, so the destructor calls
    // operator delete[] with the same 64. That call runs no destructors, which requires a
    // trivially destructible vertex type.
    Head() : base(new(std::align_val_t(64)) SkuteBaseVertex[kVertices]), out(new(std::align_val_t(64)) SkuteBaseVertex[kVertices])
    {
        FidEnableFidsInThread();
        std::mt19937 rng(3);
        std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
        for (u32 i = 0; i < kVertices; ++i)
            base[i] = {unit(rng), unit(rng), unit(rng), 1.0f, unit(rng), unit(rng), unit(rng), 0.0f};
        components[0].renderMode = SkuteAggregateSkinRenderModeMorphed;
        const std::u16string head = u"head";
        std::copy(head.begin(), head.end(), components[0].skinName);
        config.numComponents = 1;
        config.components = components;
        EmotionFileWriter w;
        w.header(6).groups(1, true).group(u"g", 1, 0, 0);
        w.expression(u"face", u"HEAD");
        // Filed under the name with its extension, while the command below asks for smile alone.
        assets.add("smile.emotion", w.bytes);
        // The skin set, managers and part players are all connected before the command, so the
        // instance has them when it starts the emotion and takes its first steps.
        weights.setSkinSet(&config);
        instance.setEmotionAssetManager(&assets);
        instance.setAssetNameProvider(&names);
        instance.setPartPlayers(&weights, nullptr);
        EmotionStartInfo info;
        info.emotionName = StringId(u"smile");
        info.parts = 1;
        instance.emotionCommand(info);
        // Brings the emotion into play before timing. The Eigen benchmark uses the weights of step
        // 30 as they are; the stepping benchmark goes on from 31.
        for (int i = 0; i < 30; ++i)
            instance.step(++step);
    }
    ~Head()
    {
        // The instance gets its last command while the weights and the skin set are still
        // connected; only then is the skin set withdrawn.
        instance.emotionCommandForAll(4, 7, true);
        weights.setSkinSet(nullptr);
        ::operator delete[](base, std::align_val_t(64));
        ::operator delete[](out, std::align_val_t(64));
    }

    SkuteBaseVertex* base;
    SkuteBaseVertex* out;
    u64 step = 0;
    MemoryEmotionAssets assets;
    EmotionTestNames names;
    HeadMorphs morphs;
    FaceExpression expressions;
    SkuteAggregateSkinComponentDesc components[1];
    SkuteAggregateSkinConfig config;
    EmotionInstance instance;
    // Declared last because it takes the addresses of three earlier members; reverse destruction
    // then removes it before any of them.
    EmotionMorphWeights weights{&instance, &morphs, &expressions};
};

void BM_EmotionExpressionIntoRuntimeMorphs40x150(benchmark::State& state)
{
    Head head;
    // Lives outside the loop so that the check afterwards can see the count of the last iteration.
    u32 count = 0;
    for (auto _ : state) {
        head.instance.step(++head.step);
        const SkuteAggregateSkinMorphInfo* list = head.weights.morphWeights(0, 0, &count);
        SkuteApplyRuntimeMorphs(head.out, head.base, kVertices, list, count);
        // Escaping the pointer and clobbering memory make the compiler treat the vertices as read,
        // so it cannot drop the writes.
        benchmark::DoNotOptimize(head.out);
        benchmark::ClobberMemory();
    }
    if (count != kMorphs)
        state.SkipWithError("the expression did not drive every morph");
}
BENCHMARK(BM_EmotionExpressionIntoRuntimeMorphs40x150)->Unit(benchmark::kMicrosecond);

void BM_EigenMapAxpyMorphs40x150(benchmark::State& state)
{
    Head head;
    u32 count = 0;
    // Weights are read once and copied, so the loop times arithmetic alone. Each copied entry
    // still points to delta data that head keeps alive.
    const SkuteAggregateSkinMorphInfo* list = head.weights.morphWeights(0, 0, &count);
    const std::vector<SkuteAggregateSkinMorphInfo> infos(list, list + count);
    for (auto _ : state) {
        // Deltas are added in place, so without a fresh copy of base the offsets would pile up
        // from one iteration to the next. The copy is part of the measured time.
        std::copy(head.base, head.base + kVertices, head.out);
        for (const SkuteAggregateSkinMorphInfo& info : infos) {
            const float w = info.weight;
            const SkuteDeltaData& d = *info.morph;
            for (u32 k = 0; k < d.numVertices; ++k) {
                // Views the vertex as eight consecutive floats from px, and the delta likewise
                // from x. Both structs must keep that layout without gaps, or the sum would mix
                // unrelated fields.
                Eigen::Map<Eigen::Matrix<float, 8, 1>> v(&head.out[d.vertexIndices[k]].px);
                v += w * Eigen::Map<const Eigen::Matrix<float, 8, 1>>(&d.deltas[k].x);
            }
        }
        benchmark::DoNotOptimize(head.out);
        benchmark::ClobberMemory();
    }
    if (count != kMorphs)
        state.SkipWithError("the expression did not drive every morph");
}
BENCHMARK(BM_EigenMapAxpyMorphs40x150)->Unit(benchmark::kMicrosecond);


// --- fifty avatars, three emotions each ---

constexpr u32 kAvatars = 50;
// Gesture and emotion names end in the single character '0' + e, so this must not exceed 10.
constexpr u32 kEmotions = 3;
constexpr u32 kJoints = 32;
constexpr u32 kGestureFrames = 300;

// A gesture animation: every joint turning a little more each frame.
std::unique_ptr<PoseDataAnimation> GestureAnimation(u32 seed)
{
    auto animation = std::make_unique<PoseDataAnimation>();
    AnimationPoseData& data = animation->data;
    data.frameCount = kGestureFrames;
    data.numNodes = kJoints;
    data.rootOffsets.assign(kGestureFrames, FastTriple(0.0f, 1.0f, 0.0f));
    for (u32 f = 0; f < kGestureFrames; ++f)
        for (u32 j = 0; j < kJoints; ++j) {
            FastOri o;
            // The x part of the axis is at least 1, so the axis never has zero length. The angle
            // grows by 0.7 a frame: joint 2 at frame 10 with seed 1 gets 10 + 7 + 20 = 37.
            o.setAxisAngle(Triple(1.0 + j, 0.5 * seed, -0.25 * j), 5.0 * j + 0.7 * f + 20.0 * seed);
            // Frames are the outer loop, so joint j of frame f lands at f * 32 + j; joint 5 of
            // frame 2 is entry 69.
            data.jointOris.push_back(o);
        }
    return animation;
}

class GestureAnimations final : public PixAnimationAssetManager
{
public:
    GestureAnimations()
    {
        for (u32 e = 0; e < kEmotions; ++e)
            assets.emplace(GestureName(e), GestureAnimation(e));
    }
    static std::u16string GestureName(u32 e) { return u"gesture" + std::u16string(1, static_cast<char16_t>(u'0' + e)); }
    PixAnimationAsset* findAnimationAsset(const WChar*) override { return nullptr; }
    PixAnimationAsset* animationAsset(const WChar* name) override
    {
        // The map is keyed by strings, so the lookup builds a temporary one from name, which must
        // be non-null and terminated.
        auto it = assets.find(name);
        return it == assets.end() ? nullptr : it->second.get();
    }
    PixAnimationAsset* userFidAnimationAsset(const WChar*) override { return nullptr; }
    void describe(WChar* text) override { text[0] = 0; }
    PixAnimationAsset* findAnimationAssetById(const StringId&, bool) override { return nullptr; }
    PixAnimationAsset* lookupAsset(const StringId&) override { return nullptr; }

    std::map<std::u16string, std::unique_ptr<PoseDataAnimation>> assets;
};

// What the avatars share: the skeleton, the animations, morphs, expressions and emotion files.
struct Crowd
{
    // Avatars keep pointers into this object, so it must outlive them; the benchmarks see to that
    // by declaring it first.
    Crowd()
    {
        FidEnableFidsInThread();
        skeleton = NewSkeleton();
        std::vector<SkeletonJointTemplate> joints(kJoints);
        for (u32 j = 0; j < kJoints; ++j) {
            const std::string n = "joint" + std::to_string(j);
            std::copy(n.begin(), n.end(), joints[j].name);
            joints[j].name[n.size()] = 0;
            // The joints form a single chain. Casting before the subtraction gives joint 0 the
            // parent -1 without unsigned wrap-around.
            joints[j].parent = static_cast<int>(j) - 1;
            joints[j].localPosition = Triple(0, 0.1, 0);
        }
        skeleton->setJoints(joints.data(), kJoints);
        components[0].renderMode = SkuteAggregateSkinRenderModeMorphed;
        const std::u16string head = u"head";
        std::copy(head.begin(), head.end(), components[0].skinName);
        config.numComponents = 1;
        config.components = components;
        gestures.setAnimationAssetManager(&animations);
        for (u32 e = 0; e < kEmotions; ++e) {
            EmotionFileWriter w;
            w.header(6).groups(1, true).group(u"g", 1, 1, 0);
            w.expression(u"face", u"HEAD");
            EmotionGestureData g{};
            // Must equal the key under which GestureAnimations stores the clip; emotion 2 names
            // gesture2.
            g.gestureName = EmotionTestName(GestureAnimations::GestureName(e));
            g.baseGestureName = EmotionTestName(u"");
            // This 290 is also where the direct sampling loop wraps its frame number; change the
            // two together to keep the benchmarks comparable.
            g.timingData = {0, 0, kGestureFrames - 10};
            g.subSkeletonBitField = ~0ull;
            g.minAmplitudeMult = 1.0f;
            g.maxAmplitudeMult = 1.0f;
            w.put(g, EmotionGestureDataMarshal);
            emotions.add("feel" + std::to_string(e) + ".emotion", w.bytes);
        }
    }
    ~Crowd() { skeleton->release(); }

    PixSkeleton* skeleton = nullptr;
    GestureAnimations animations;
    HeadMorphs morphs;
    FaceExpression expressions;
    MemoryEmotionAssets emotions;
    EmotionTestNames names;
    SkuteAggregateSkinComponentDesc components[1];
    SkuteAggregateSkinConfig config;
    EmotionGestureEngine gestures;
};

// The pose points into orientations and weights points to instance, so an Avatar must stay where
// it was built. The benchmarks hold each one through a unique_ptr, and a growing vector then moves
// only the pointers.
struct Avatar
{
    explicit Avatar(Crowd& crowd) : weights(&instance, &crowd.morphs, &crowd.expressions)
    {
        weights.setSkinSet(&crowd.config);
        instance.setEmotionAssetManager(&crowd.emotions);
        instance.setAssetNameProvider(&crowd.names);
        instance.setPartPlayers(&weights, &crowd.gestures);
        for (u32 e = 0; e < kEmotions; ++e) {
            EmotionStartInfo info;
            const std::u16string name = u"feel" + std::u16string(1, static_cast<char16_t>(u'0' + e));
            info.emotionName = StringId(name.c_str());
            info.parts = 3;
            instance.emotionCommand(info);
        }
        pose.numJoints = kJoints;
        pose.jointOrientations = orientations.data();
        pose.description = crowd.skeleton->animationParams();
        pose.orientation.setIdentity();
    }
    ~Avatar()
    {
        instance.emotionCommandForAll(4, 7, true);
        weights.setSkinSet(nullptr);
    }

    EmotionInstance instance;
    EmotionMorphWeights weights;
    std::array<FastOri, kJoints> orientations{};
    SkeletonPose pose{};
};

void BM_Emotions50AvatarsThreeEach(benchmark::State& state)
{
    Crowd crowd;
    std::vector<std::unique_ptr<Avatar>> avatars;
    for (u32 a = 0; a < kAvatars; ++a)
        avatars.push_back(std::make_unique<Avatar>(crowd));
    u64 step = 0;
    // For each avatar the instance advances first, then its gesture layer writes the pose for that
    // same step, and the weights are read last.
    auto stepAll = [&] {
        ++step;
        for (auto& avatar : avatars) {
            avatar->instance.step(step);
            crowd.gestures.gestureLayer(&avatar->instance)->setPose(static_cast<s64>(step), 0.0, &avatar->pose);
            u32 count = 0;
            benchmark::DoNotOptimize(avatar->weights.morphWeights(0, 0, &count));
        }
    };
    for (int i = 0; i < 5; ++i)
        stepAll();
    // Resets avatar 0 to identity, whose w is 1, so the next pass has to write the last joint for
    // posed to become true.
    avatars[0]->orientations.fill(FastOri::identity());
    stepAll();
    const bool posed = avatars[0]->orientations[kJoints - 1].w != 1.0f;
    u32 playing = 0;
    for (int s = 0; s < EmotionInstanceTracks; ++s)
        playing += avatars[0]->instance.slot(s)->state == EmotionEventReady ? 1 : 0;
    u32 count = 0;
    avatars[0]->weights.morphWeights(0, 0, &count);
    // Checked before timing, so a setup that plays too little yields an error and no misleadingly
    // fast result.
    if (playing != kEmotions || count != kMorphs || !posed) {
        state.SkipWithError("the avatars do not play three emotions on every morph");
        return;
    }
    for (auto _ : state) {
        stepAll();
        benchmark::ClobberMemory();
    }
    // An item is one avatar advanced by one step, while the time shown per iteration covers all
    // 50.
    state.SetItemsProcessed(state.iterations() * kAvatars);
}
BENCHMARK(BM_Emotions50AvatarsThreeEach)->Unit(benchmark::kMicrosecond);

// The floor: each avatar's three gestures sampled into its pose and its three expressions'
// channels sampled and added into 40 weights, at the same frames.
void BM_AnimationPoses50AvatarsThreeEach(benchmark::State& state)
{
    // The avatars only lend their pose storage here; their instances are started but never
    // stepped.
    Crowd crowd;
    std::vector<std::unique_ptr<Avatar>> avatars;
    for (u32 a = 0; a < kAvatars; ++a)
        avatars.push_back(std::make_unique<Avatar>(crowd));
    std::vector<std::array<float, kMorphs>> weights(kAvatars);
    const ExpressionData& face = crowd.expressions.face;
    u64 step = 0;
    for (auto _ : state) {
        ++step;
        // The event clock counts whole world steps at playback speed 1: whole frames.
        const double frame = static_cast<double>(step % (kGestureFrames - 10));
        for (u32 a = 0; a < kAvatars; ++a) {
            for (const auto& [name, animation] : crowd.animations.assets)
                AnimationPoseSet(animation->data, frame, &avatars[a]->pose);
            std::array<float, kMorphs>& w = weights[a];
            // The sums below use +=, so the previous totals must go first. All three passes read
            // the same face, so a weight ends at three times the channel value: 1.5 for channel 0
            // at frame 0.
            w.fill(0.0f);
            for (u32 e = 0; e < kEmotions; ++e)
                for (u32 c = 0; c < face.numChannels; ++c) {
                    const ExpressionChannelData& ch = face.channels[c];
                    // The limit of 299 keeps k + 1 inside the 300 entries. Since frame is at most
                    // 289, fmod returns it unchanged, and frame 289 reads entries 289 and 290.
                    const double f = std::fmod(frame, static_cast<double>(ch.numEntries - 1));
                    const u32 k = static_cast<u32>(f);
                    // Frames are whole numbers, so t is 0 and the sum gains exactly entry k; the
                    // interpolation is still computed as part of the cost.
                    const float t = static_cast<float>(f - k);
                    w[c] += ch.weights[k] + t * (ch.weights[k + 1] - ch.weights[k]);
                }
            benchmark::DoNotOptimize(w.data());
            benchmark::DoNotOptimize(avatars[a]->orientations.data());
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kAvatars);
}
BENCHMARK(BM_AnimationPoses50AvatarsThreeEach)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
