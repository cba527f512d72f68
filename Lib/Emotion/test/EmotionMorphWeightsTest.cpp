// Expressions as morph weights: channels mapped to the morphs of a skin's morph groups or to
// time-varying weights, the average, sum and override rules of the group types, blending in and
// easing out, and the limits of the weight names. Morph and expression assets are doubles.
#include "Emotion/EmotionMorphWeights.h"

#include "EmotionFileWriter.h"
#include "EmotionTestDoubles.h"
#include "TestLogCapture.h"

#include "Fid/Fid.h"
#include "Zamta/InterfaceStringId.h"

#include <gtest/gtest.h>

#include <typeinfo>

namespace {

class TestMorphAsset final : public PixMorphAsset
{
public:
    TestMorphAsset()
    {
        const std::pair<u32, std::vector<u32>> groups[] = {{2, {0, 1}}, {4, {2}}, {3, {3}}};
        for (const auto& [type, morphs] : groups) {
            auto g = std::make_unique<SkuteMorphGroupInfo>();  // value-initialised: zeroed
            g->type = type;
            g->numMorphs = static_cast<u32>(morphs.size());
            for (size_t i = 0; i < morphs.size(); ++i)
                g->indexArray[i] = morphs[i];
            groups_.push_back(std::move(g));
        }
    }
    bool isLoaded() override { return loaded; }
    u32 numLods() override { return 2; }
    u32 numMorphs(u32 lod) override { return lod == 0 ? 5 : 2; }
    const SkuteDeltaData* morphDeltaData(u32 index, u32 lod) override
    {
        return reinterpret_cast<const SkuteDeltaData*>(&deltas_[lod][index]);
    }
    const WChar* morphName(u32 index, u32 lod) override { return lod == 0 ? names0_[index] : names1_[index]; }
    const SkuteDeltaData* morphDeltaDataByName(const WChar*, u32) override { return nullptr; }
    int indexOfMorph(const WChar* name, u32 lod) override
    {
        for (u32 i = 0; i < numMorphs(lod); ++i) {
            std::u16string a(morphName(i, lod)), b(name);
            for (auto& c : a)
                c = static_cast<char16_t>(std::tolower(c));
            for (auto& c : b)
                c = static_cast<char16_t>(std::tolower(c));
            if (a == b)
                return static_cast<int>(i);
        }
        return -1;
    }
    u32 numMorphGroups() override { return static_cast<u32>(groups_.size()); }
    const SkuteMorphGroupInfo* morphGroup(u32 i) override { return i < groups_.size() ? groups_[i].get() : nullptr; }
    void releaseAsset() override { ++releases; }

    int releases = 0;
    bool loaded = true;
    const void* delta(u32 lod, u32 index) const { return &deltas_[lod][index]; }

private:
    const WChar* names0_[5] = {u"smile", u"frown", u"blink", u"jaw", u"loose"};
    const WChar* names1_[2] = {u"smile", u"bogus"};
    int deltas_[2][5] = {};
    std::vector<std::unique_ptr<SkuteMorphGroupInfo>> groups_;
};

class TestMorphs final : public PixMorphAssetManager
{
public:
    PixMorphAsset* getMorphAsset(const StringId&) override { return &asset; }
    TestMorphAsset asset;
};

class TestExpressionAsset final : public PixExpressionAsset
{
public:
    explicit TestExpressionAsset(const ExpressionData* data) : data_(data) {}
    bool isLoaded() override { return data_ != nullptr; }
    const ExpressionData* expressionData() override { return data_; }
    void releaseAsset() override { delete this; }

private:
    const ExpressionData* data_;
};

class TestExpressions final : public PixExpressionAssetManager
{
public:
    PixExpressionAsset* getExpressionAsset(const StringId& name) override
    {
        auto it = data.find(EmotionTestUtf8(name.chars()));
        return new TestExpressionAsset(it == data.end() ? nullptr : it->second.get());
    }
    // One channel per (name, weights) of the expression.
    void add(const std::string& name, const std::vector<std::pair<std::u16string, std::vector<float>>>& channels)
    {
        auto e = std::make_unique<ExpressionData>();
        e->numChannels = static_cast<u32>(channels.size());
        e->channels.reset(new ExpressionChannelData[channels.size()]);
        for (size_t c = 0; c < channels.size(); ++c) {
            std::copy(channels[c].first.begin(), channels[c].first.end(), e->channels[c].name);
            e->channels[c].numEntries = static_cast<u32>(channels[c].second.size());
            e->channels[c].weights.reset(new float[channels[c].second.size()]);
            std::copy(channels[c].second.begin(), channels[c].second.end(), e->channels[c].weights.get());
        }
        data[name] = std::move(e);
    }
    std::map<std::string, std::unique_ptr<ExpressionData>> data;
};

std::vector<u8> ExpressionEmotion(const std::u16string& expression, u32 startBlend = 0)
{
    EmotionFileWriter w;
    w.header(6).groups(1).group(u"g", 1, 0, 0);
    EmotionExpressionData e{};
    e.expressionName = EmotionTestName(expression);
    e.skinName = EmotionTestName(u"HEAD");
    e.minAmplitudeMult = 1.0f;
    e.maxAmplitudeMult = 1.0f;
    e.startBlendTime = startBlend;
    w.put(e, EmotionExpressionDataMarshal);
    return w.bytes;
}

class EmotionMorphWeightsTest : public ::testing::Test
{
protected:
    EmotionMorphWeightsTest()
    {
        FidEnableFidsInThread();
        components[0].renderMode = SkuteAggregateSkinRenderModeMorphed;
        std::u16string head = u"head";
        std::copy(head.begin(), head.end(), components[0].skinName);
        config.numComponents = 1;
        config.components = components;
        weights.setSkinSet(&config);
        instance.setEmotionAssetManager(&assets);
        instance.setAssetNameProvider(&names);
        instance.setPartPlayers(&weights, nullptr);
    }
    ~EmotionMorphWeightsTest() override
    {
        instance.emotionCommandForAll(4, 7, true);
        weights.setSkinSet(nullptr);
    }
    void play(const char16_t* emotion, u32 key = 0)
    {
        EmotionStartInfo i;
        i.emotionName = StringId(emotion);
        i.key = key;
        i.parts = 1;
        instance.emotionCommand(i);
    }
    // The weight of level-0 morph m after one more step (0 when it is not listed).
    float weightAfterStep(u32 m)
    {
        instance.step(++step);
        return weightOf(m);
    }
    float weightOf(u32 m, u32 level = 0)
    {
        u32 count = 0;
        const SkuteAggregateSkinMorphInfo* list = weights.morphWeights(0, level, &count);
        for (u32 k = 0; k < count; ++k)
            if (list[k].morph == morphs.asset.delta(level, m))
                return list[k].weight;
        return 0.0f;
    }

    u64 step = 0;
    MemoryEmotionAssets assets;
    EmotionTestNames names;
    TestMorphs morphs;
    TestExpressions expressions;
    SkuteAggregateSkinComponentDesc components[1];
    SkuteAggregateSkinConfig config;
    EmotionInstance instance;
    EmotionMorphWeights weights{&instance, &morphs, &expressions};
};

TEST_F(EmotionMorphWeightsTest, GroupRulesForTwoExpressionsOnOneMorph)
{
    expressions.add("low", {{u"smile", {0.2f, 0.2f}}, {u"blink", {0.2f, 0.2f}}, {u"jaw", {0.2f, 0.2f}}});
    expressions.add("high", {{u"SMILE", {0.6f, 0.6f}}, {u"blink", {0.6f, 0.6f}}, {u"jaw", {0.6f, 0.6f}}});
    assets.add("first.emotion", ExpressionEmotion(u"low"));
    assets.add("second.emotion", ExpressionEmotion(u"high"));
    play(u"first", 1);
    play(u"second", 2);
    instance.step(++step);
    EXPECT_NEAR(weightOf(0), 0.4f, 1e-6);  // type 2: the average
    EXPECT_NEAR(weightOf(2), 0.8f, 1e-6);  // type 4: the sum
    EXPECT_NEAR(weightOf(3), 0.6f, 1e-6);  // type 3: the later slot's value
    EXPECT_EQ(weightOf(1), 0.0f);
    // Level 1 lists only the morph it shares with level 0.
    EXPECT_NEAR(weightOf(0, 1), 0.4f, 1e-6);
    u32 count = 0;
    weights.morphWeights(0, 1, &count);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(weights.morphWeights(0, 2, &count), nullptr);
    EXPECT_EQ(count, 0u);
}

TEST_F(EmotionMorphWeightsTest, AnUnmatchedChannelIsLoggedOnce)
{
    TestLogCapture capture(u"Emotion");
    expressions.add("odd", {{u"nothing", {0.5f, 0.5f, 0.5f}}, {u"smile", {1.0f, 1.0f, 1.0f}}});
    assets.add("odd.emotion", ExpressionEmotion(u"odd"));
    play(u"odd");
    for (int i = 0; i < 3; ++i)
        weightAfterStep(0);
    int lines = 0;
    for (const auto& line : capture.lines)
        lines += line.message == u"Warning: Expression Channel nothing not found in morph or time varying weight.\n";
    EXPECT_EQ(lines, 1);
    EXPECT_TRUE(capture.has(u"Warning: Lod1:bogus morph wasn't found in Lod0.\n"));
}

TEST_F(EmotionMorphWeightsTest, StartBlendRisesOverTenSteps)
{
    expressions.add("grin", {{u"blink", std::vector<float>(40, 1.0f)}});
    assets.add("grin.emotion", ExpressionEmotion(u"grin", 10));
    play(u"grin");
    std::vector<float> seen;
    for (int i = 0; i < 12; ++i)
        seen.push_back(weightAfterStep(2));
    EXPECT_NEAR(seen[0], 0.1f, 1e-6);
    for (int i = 1; i < 9; ++i) {
        EXPECT_GT(seen[i], seen[i - 1]) << i;
        EXPECT_LT(seen[i], 1.0f) << i;
    }
    EXPECT_EQ(seen[9], 1.0f);
    EXPECT_EQ(seen[11], 1.0f);
}

TEST_F(EmotionMorphWeightsTest, AStopEasesBackOverTenSteps)
{
    expressions.add("grin", {{u"blink", std::vector<float>(400, 1.0f)}});
    assets.add("grin.emotion", ExpressionEmotion(u"grin"));
    play(u"grin", 9);
    EXPECT_EQ(weightAfterStep(2), 1.0f);
    EmotionStartInfo stop;
    stop.key = 9;
    stop.command = 4;
    instance.emotionCommand(stop);
    std::vector<float> seen;
    for (int i = 0; i < 10; ++i)
        seen.push_back(weightAfterStep(2));
    EXPECT_NEAR(seen[0], 0.8f, 1e-6);
    for (int i = 1; i < 8; ++i)
        EXPECT_LT(seen[i], seen[i - 1]) << i;
    EXPECT_EQ(seen[8], 0.0f);
    EXPECT_EQ(seen[9], 0.0f);
}

TEST_F(EmotionMorphWeightsTest, TimeVaryingWeights)
{
    EXPECT_EQ(weights.timeVaryingWeightIndex(u"EyeGlow"), 0);
    EXPECT_EQ(weights.timeVaryingWeightIndex(u"eyeglow"), 0);
    for (int i = 1; i < 8; ++i)
        EXPECT_EQ(weights.timeVaryingWeightIndex((u"w" + std::u16string(1, static_cast<char16_t>(u'0' + i))).c_str()), i);
    EXPECT_EQ(weights.timeVaryingWeightIndex(u"ninth"), -1);
    expressions.add("glow", {{u"eyeGlow", {0.25f, 0.5f, 0.75f, 2.0f, 2.0f}}});
    assets.add("glow.emotion", ExpressionEmotion(u"glow"));
    play(u"glow");
    instance.step(++step);
    EXPECT_EQ(weights.timeVaryingWeight(0), 0.25f);
    instance.step(++step);
    EXPECT_EQ(weights.timeVaryingWeight(0), 0.5f);
    instance.step(++step);
    instance.step(++step);
    EXPECT_EQ(weights.timeVaryingWeight(0), 1.0f);  // clamped
    EXPECT_EQ(weights.timeVaryingWeight(-1), 0.0f);
}

struct RecordingMorphUser final : PixEmotionMorphDataUser
{
    void morphDataReleased(u32 skin) override { log.push_back("released " + std::to_string(skin)); }
    void morphDataReady(u32 skin) override { log.push_back("ready " + std::to_string(skin)); }
    void morphWeightsComputed(u64 step, const float* w, u32 channels, u32 skin, u32 level, bool applied) override
    {
        log.push_back("weights @" + std::to_string(step) + " " + std::to_string(channels) + " skin " +
                      std::to_string(skin) + " level " + std::to_string(level) + (applied ? " applied" : "") +
                      " blink " + std::to_string(w[2]).substr(0, 4));
    }
    std::vector<std::string> log;
};

TEST_F(EmotionMorphWeightsTest, TheMorphDataUserHearsOfEachSkin)
{
    RecordingMorphUser user;
    instance.setMorphDataUser(&user);
    expressions.add("grin", {{u"blink", std::vector<float>(40, 0.5f)}});
    assets.add("grin.emotion", ExpressionEmotion(u"grin"));
    play(u"grin");
    weightAfterStep(2);
    weights.setSkinSet(nullptr);
    EXPECT_EQ(user.log, std::vector<std::string>({"ready 0", "weights @1 5 skin 0 level 0 applied blink 0.50",
                                                  "released 0"}));
    weights.setSkinSet(&config);
    instance.setMorphDataUser(nullptr);
}

// The look-up the avatar's expressions get: through the instance, found from its sink by name.
TEST_F(EmotionMorphWeightsTest, TheMorphIndexProviderAnswersOnceTheSkinsMorphsHaveLoaded)
{
    const StringId faceName = InterfaceStringIdFromTypeInfo(typeid(PixMorphIndexProvider));
    const StringId sinkName = InterfaceStringIdFromTypeInfo(typeid(PixEmotionSink));
    EmotionInstance owner;
    owner.setAssetNameProvider(&names);
    PixMorphIndexProvider* provider = owner.morphIndexProvider();
    ASSERT_NE(provider, nullptr);
    EXPECT_EQ(owner.emotionSink()->queryInterface(faceName, 0), provider);
    EXPECT_EQ(owner.emotionSink()->queryInterface(faceName, 1), nullptr);
    EXPECT_EQ(provider->queryInterface(sinkName, 0), owner.emotionSink());
    PixSkuteMorphIndexProvider* skinLookup = provider;

    struct Case
    {
        const char* when;
        u32 component;
        const char16_t* name;
        int result;
        int index;
    };
    auto check = [&](const Case& c) {
        int index = 42;
        EXPECT_EQ(skinLookup->morphIndex(c.component, c.name, &index), c.result) << c.when;
        EXPECT_EQ(index, c.index) << c.when;
    };
    check({"without morph weights", 0, u"smile", 1, -1});
    owner.setMorphWeights(new EmotionMorphWeights(&owner, &morphs, &expressions));
    check({"without a skin set", 0, u"smile", 1, -1});
    morphs.asset.loaded = false;
    owner.setSkinSet(&config);
    check({"while the morph asset loads", 0, u"smile", 1, -1});
    morphs.asset.loaded = true;
    for (const Case& c : {Case{"first morph", 0, u"smile", 0, 0}, Case{"another case", 0, u"JAW", 0, 3},
                          Case{"no such morph", 0, u"nothing", 0, -1},
                          Case{"a component the set does not have", 1, u"smile", 1, -1}})
        check(c);
    owner.setSkinSet(nullptr);
    check({"after the skin set went", 0, u"smile", 1, -1});
}

TEST_F(EmotionMorphWeightsTest, TheTimeVaryingWeightsAreTheInstancesFace)
{
    EmotionInstance owner;
    EXPECT_EQ(owner.timeVaryingWeights(), nullptr);
    auto* made = new EmotionMorphWeights(&owner, &morphs, &expressions);
    owner.setMorphWeights(made);
    PixEmotionTimeVaryingWeights* face = owner.timeVaryingWeights();
    ASSERT_EQ(face, static_cast<PixEmotionTimeVaryingWeights*>(made));
    EXPECT_EQ(face->timeVaryingWeightIndex(u"blush"), 0);
    EXPECT_EQ(face->timeVaryingWeightIndex(u"BLUSH"), 0);
    EXPECT_EQ(face->timeVaryingWeight(0), 0.0f);
}

TEST_F(EmotionMorphWeightsTest, ANonMorphedComponentBeforeAMorphedOneIsLogged)
{
    TestLogCapture capture(u"Emotion");
    SkuteAggregateSkinComponentDesc two[2];
    two[0].renderMode = SkuteAggregateSkinRenderModeSkinned;
    two[1].renderMode = SkuteAggregateSkinRenderModeMorphed;
    SkuteAggregateSkinConfig mixed;
    mixed.numComponents = 2;
    mixed.components = two;
    weights.setSkinSet(&mixed);
    EXPECT_EQ(capture.lines.size(), 1u);
    weights.setSkinSet(&config);
    EXPECT_EQ(capture.lines.size(), 1u);
}

}  // namespace
