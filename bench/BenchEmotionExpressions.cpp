// One head's expression as runtime morphs: an emotion instance stepping a playing expression of 40
// channels into the weights of 40 morphs (150 deltas each over 600 vertices) and the skin applying
// them, beside an Eigen Map<> axpy of the same deltas with the same weights.
#include "Emotion/EmotionMorphWeights.h"
#include "Skute/SkuteSkinning.h"
#include "Skute/SkuteStaticSkin1.h"

#include "EmotionFileWriter.h"
#include "EmotionTestDoubles.h"
#include "Fid/Fid.h"

#include <Eigen/Dense>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <random>
#include <string>
#include <vector>

namespace {

// Times one expression on one head in two ways, with each benchmark building its own Head. The
// constructor loads a small emotion file held in memory, starts it and takes 30 steps before any
// timing. The first loop then steps, reads the weights and applies them to the vertices; the
// second keeps the weights of step 30 and adds the deltas itself. Both report an error unless 40
// weights come out, one for each channel and morph name that MorphName makes.
constexpr u32 kVertices = 600;
constexpr u32 kMorphs = 40;
constexpr u32 kDeltas = 150;
constexpr u32 kFrames = 300;

std::u16string MorphName(u32 m)
{
    std::u16string name = u"m";
    for (char c : std::to_string(m))
        name.push_back(static_cast<char16_t>(c));
    return name;
}

// Both the manager and the one asset it hands out. The pointers it returns refer to its own
// members, so they last only as long as the object does.
class HeadMorphs final : public PixMorphAsset, public PixMorphAssetManager
{
public:
    HeadMorphs()
    {
        std::mt19937 rng(11);
        std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
        indices.resize(kMorphs * kDeltas);
        // Both arrays reach their final 6,000 entries before any element's address is stored in
        // data. Appending to them later could reallocate and invalidate those pointers.
        deltas.resize(kMorphs * kDeltas);
        data.resize(kMorphs);
        for (u32 m = 0; m < kMorphs; ++m) {
            names.push_back(MorphName(m));
            std::vector<u16> chosen(kVertices);
            for (u32 i = 0; i < kVertices; ++i)
                chosen[i] = static_cast<u16>(i);
            std::shuffle(chosen.begin(), chosen.end(), rng);
            // The prefix of a shuffled list of all vertices holds 150 different numbers; sorting
            // it gives ascending access to the vertex buffer.
            std::sort(chosen.begin(), chosen.begin() + kDeltas);
            for (u32 k = 0; k < kDeltas; ++k) {
                indices[m * kDeltas + k] = chosen[k];
                // Zeros in the fourth and eighth places keep those two floats of a vertex at their
                // base values, whatever the weight.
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
    const SkuteDeltaData* morphDeltaData(u32 index, u32) override { return &data[index]; }
    const WChar* morphName(u32 index, u32) override { return names[index].c_str(); }
    const SkuteDeltaData* morphDeltaDataByName(const WChar*, u32) override { return nullptr; }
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
            face.channels[m].numEntries = kFrames;
            face.channels[m].weights.reset(new float[kFrames]);
            // A sine between 0 and 1, shifted by one frame per channel so that the channels differ
            // at any one frame. At frame 0, channel 0 holds 0.5 and channel 10 holds 0.5 + 0.5 *
            // sin(0.5), about 0.74.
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
    // Both buffers are aligned to 64 bytes and must be released with the same alignment, as the
    // destructor does by hand. base keeps the unmorphed vertices, so each iteration can start from
    // the same input.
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
        assets.add("smile.emotion", w.bytes);
        weights.setSkinSet(&config);
        instance.setEmotionAssetManager(&assets);
        instance.setAssetNameProvider(&names);
        // The second player is null: the emotion file made above holds an expression and no
        // gesture. The players are set before the command that starts the emotion.
        instance.setPartPlayers(&weights, nullptr);
        EmotionStartInfo info;
        info.emotionName = StringId(u"smile");
        info.parts = 1;
        instance.emotionCommand(info);
        for (int i = 0; i < 30; ++i)
            instance.step(++step);
    }
    ~Head()
    {
        // Sent before the skin set is withdrawn, while all the objects the instance was given
        // still exist.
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
    // Takes pointers to three members declared above it, so it has to stay below them to be
    // destroyed first.
    EmotionMorphWeights weights{&instance, &morphs, &expressions};
};

void BM_EmotionExpressionIntoRuntimeMorphs40x150(benchmark::State& state)
{
    Head head;
    u32 count = 0;
    for (auto _ : state) {
        // The step number rises by one per iteration, so the expression moves on and the weights
        // are made anew for each pass.
        head.instance.step(++head.step);
        const SkuteAggregateSkinMorphInfo* list = head.weights.morphWeights(0, 0, &count);
        SkuteApplyRuntimeMorphs(head.out, head.base, kVertices, list, count);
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
    const SkuteAggregateSkinMorphInfo* list = head.weights.morphWeights(0, 0, &count);
    // A private copy of the list keeps emotion work out of the loop. The delta data is not copied;
    // it stays in head.morphs.
    const std::vector<SkuteAggregateSkinMorphInfo> infos(list, list + count);
    for (auto _ : state) {
        // Restores the base vertices, since the additions below work in place and would otherwise
        // accumulate.
        std::copy(head.base, head.base + kVertices, head.out);
        for (const SkuteAggregateSkinMorphInfo& info : infos) {
            const float w = info.weight;
            const SkuteDeltaData& d = *info.morph;
            // 40 morphs of 150 deltas make 6,000 updates per iteration, an average of ten for each
            // of the 600 vertices.
            for (u32 k = 0; k < d.numVertices; ++k) {
                Eigen::Map<Eigen::Matrix<float, 8, 1>> v(&head.out[d.vertexIndices[k]].px);
                // Adds position and normal in one eight-float operation, which relies on both
                // structs being eight floats in a row.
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

}  // namespace

BENCHMARK_MAIN();
