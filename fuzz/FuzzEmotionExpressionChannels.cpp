// Expression channels with names and values from fuzz bytes, mapped onto a skin's morph groups
// and time-varying weights and played for a few steps: every runtime morph listed is a morph of
// the asked level with a weight in (0, 1], and time-varying weights stay within [0, 1].
#include "Emotion/EmotionFile.h"
#include "Emotion/EmotionMorphWeights.h"
#include "Fid/Fid.h"
#include "SkuteNames/PixSkuteAssetNameInfo.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// Plays one emotion on one skin through stub asset managers and checks the weights that come out.
// Fuzz bytes fill the channels in Expressions and the blend times in the Emotions record; the
// stubs return themselves for whatever asset is asked for, so each lookup ends at that data. An
// EmotionInstance is then stepped, and EmotionMorphWeights is queried after each step. The
// position of a name in this table is also its morph index and its slot in the delta array, so the
// literal 6 used below must follow its length.
const WChar* const kMorphs[6] = {u"smile", u"frown", u"blink", u"jaw", u"brow", u"loose"};

// Serves as both the manager and its single asset. There is one level of detail with six morphs,
// and five groups that overlap.
class Morphs final : public PixMorphAsset, public PixMorphAssetManager
{
public:
    Morphs()
    {
        const u32 types[] = {1, 2, 3, 4, 7};
        for (u32 g = 0; g < 5; ++g) {
            // Clears the fields that are not set below, so a group holds just its type and two
            // morphs.
            std::memset(&groups_[g], 0, sizeof(SkuteMorphGroupInfo));
            groups_[g].type = types[g];
            groups_[g].numMorphs = 2;
            groups_[g].indexArray[0] = g;
            // Neighbouring groups share a morph: group 0 holds morphs 0 and 1, group 1 holds 1 and
            // 2, and group 4 holds 4 and 5.
            groups_[g].indexArray[1] = (g + 1) % 6;
        }
    }
    bool isLoaded() override { return true; }
    u32 numLods() override { return 1; }
    u32 numMorphs(u32 lod) override { return lod == 0 ? 6 : 0; }
    const SkuteDeltaData* morphDeltaData(u32 index, u32) override
    {
        // The address serves as the morph's identity, not as real delta data. The entry function
        // later checks that listed morphs point into this array; index must be below 6.
        return reinterpret_cast<const SkuteDeltaData*>(&deltas_[index]);
    }
    const WChar* morphName(u32 index, u32) override { return kMorphs[index]; }
    const SkuteDeltaData* morphDeltaDataByName(const WChar*, u32) override { return nullptr; }
    int indexOfMorph(const WChar* name, u32) override
    {
        for (int i = 0; i < 6; ++i)
            if (std::u16string(kMorphs[i]) == name)
                return i;
        return -1;
    }
    u32 numMorphGroups() override { return 5; }
    const SkuteMorphGroupInfo* morphGroup(u32 i) override { return i < 5 ? &groups_[i] : nullptr; }
    void releaseAsset() override {}
    PixMorphAsset* getMorphAsset(const StringId&) override { return this; }
    const void* deltas() const { return deltas_; }

private:
    SkuteMorphGroupInfo groups_[5];
    int deltas_[6] = {};
};

// The entry function fills data before playing starts, and callers get a pointer to it rather than
// a copy.
class Expressions final : public PixExpressionAsset, public PixExpressionAssetManager
{
public:
    bool isLoaded() override { return true; }
    const ExpressionData* expressionData() override { return &data; }
    void releaseAsset() override {}
    PixExpressionAsset* getExpressionAsset(const StringId&) override { return this; }
    ExpressionData data;
};

class Emotions final : public PixEmotionAsset, public PixEmotionAssetManager
{
public:
    bool isLoaded() override { return true; }
    u32 numGroups() override { return 1; }
    bool autoReplay() override { return false; }
    const EmotionAssetGroupData* group(u32) override { return &group_; }
    // The comma expression reports a count of zero and returns null, so expressions are the one
    // kind of content in this emotion.
    const EmotionGestureBlendData* gestures(u32, u32* n) override { return *n = 0, nullptr; }
    const EmotionExpressionData* expressions(u32, u32* n) override
    {
        *n = 1;
        // Needs the one record that the entry function pushes into the group; the pointer holds as
        // long as that vector does not grow.
        return &group_.expressions[0];
    }
    const EmotionMoodicloudData* moodiclouds(u32, u32* n) override { return *n = 0, nullptr; }
    void releaseEmotionAsset() override {}
    PixEmotionAsset* getEmotionAsset(const StringId&) override { return this; }
    PixEmotionAsset* getEmotionAsset(const StringId&, const StringId&) override { return this; }

    EmotionAssetGroupData group_;
};

// Morph, emotion and expression file names come back as "x" with result 0. The other lookups
// return 3 and leave the caller's buffer untouched.
class Names final : public PixSkuteAssetNameInfo
{
public:
    int composeAssetName(const WChar*, const WChar*, WChar*, int) override { return 3; }
    void addSkuteAssetNameInfoUser(PixSkuteAssetNameInfoUser*, u32) override {}
    void removeSkuteAssetNameInfoUser(PixSkuteAssetNameInfoUser*) override {}
    void removeSkuteAssetNameInfoUser(PixSkuteAssetNameInfoUser*, u32) override {}
    int skuteFileName(const WChar*, int, const WChar*, WChar*) override { return 3; }
    int skeletonFileName(const WChar*, WChar*) override { return 3; }
    int aggregateSkinConfigName(WChar*) override { return 3; }
    int morphFileName(const WChar*, int, WChar* name) override { return put(name); }
    int animationFileName(const WChar*, const WChar*, WChar*, bool) override { return 3; }
    int emotionFileName(const WChar*, const WChar*, WChar* name) override { return put(name); }
    int emotionFileName(const WChar*, const WChar*, const SkuteVariantPair*, WChar* name) override { return put(name); }
    int emoticonFileName(const WChar*, const WChar*, WChar*) override { return 3; }
    int expressionFileName(const WChar*, const WChar*, WChar* name) override { return put(name); }
    int textureFileName(const WChar*, int, int, const WChar*, WChar*) override { return 3; }
    int libraryFileName(const WChar*, const WChar*, WChar*) override { return 3; }
    int scriptFileName(const WChar*, u64, WChar*) override { return 3; }

private:
    static int put(WChar* name)
    {
        name[0] = u'x';
        name[1] = 0;
        return 0;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    // The static initialiser runs on the first call only, ahead of the string ids made further
    // down.
    static const bool enabled = (FidEnableFidsInThread(), true);
    (void)enabled;
    if (size < 2 || size > 4096)
        return 0;
    Morphs morphs;
    Expressions expressions;
    Emotions emotions;
    Names names;
    // Channels: a name length byte, the name (letters of the morph names or others), then frames.
    const u32 channels = data[0] % 12;
    // Each later read is guarded by at < size and falls back to zero or stops, so a short input
    // still gives a complete setup.
    size_t at = 1;
    expressions.data.numChannels = channels;
    // Allocates at least one element, so the pointer is not null even with no channels.
    expressions.data.channels.reset(new ExpressionChannelData[channels ? channels : 1]);
    for (u32 c = 0; c < channels; ++c) {
        ExpressionChannelData& ch = expressions.data.channels[c];
        // The cap leaves room for a terminator in the name array.
        const u32 len = at < size ? std::min<u32>(data[at++] % 8, ExpressionChannelNameUnits - 1) : 0;
        // A zero length picks a real morph name, which random letters would rarely spell. Bytes 8
        // and 7 give length 8 % 8 = 0 and morph 7 % 6 = 1, "frown", copied with its terminator.
        if (len == 0 && at < size) {
            const WChar* morph = kMorphs[data[at++] % 6];
            std::memcpy(ch.name, morph, (std::char_traits<char16_t>::length(morph) + 1) * sizeof(WChar));
        } else {
            for (u32 k = 0; k < len && at < size; ++k)
                ch.name[k] = static_cast<WChar>(u'a' + data[at++] % 26);
        }
        ch.numEntries = at < size ? data[at++] % 6 : 0;
        ch.weights.reset(new float[ch.numEntries ? ch.numEntries : 1]);
        // Bytes map to 0 up to about 1.99, so weights above 1 go in on purpose: 64 becomes 0.5 and
        // 192 becomes 1.5, yet the checks below accept nothing over 1.
        for (u32 k = 0; k < ch.numEntries; ++k)
            ch.weights[k] = at < size ? static_cast<float>(data[at++]) / 128.0f : 0.0f;
    }
    EmotionExpressionData record{};
    // Must be the same name as the component's skinName below, as the expression name "x" is the
    // one that Names writes.
    record.skinName = StringIdToStringIdLeaky(GetStringId(u"head"));
    record.expressionName = StringIdToStringIdLeaky(GetStringId(u"x"));
    record.minAmplitudeMult = record.maxAmplitudeMult = 1.0f;
    // Blend times run from 0 to 11, so the twelve steps played below outnumber either one.
    record.startBlendTime = at < size ? data[at++] % 12 : 0;
    record.endBlendTime = at < size ? data[at++] % 12 : 0;
    record.timingData = {0, 0, static_cast<u32>(at < size ? data[at++] % 4 : 0)};
    emotions.group_.groupData.probPlaying = 1.0f;
    emotions.group_.groupData.maxTimeoutSteps = 4095;
    // Equal minimum and maximum leave no spread in the speed, as with the amplitude above.
    emotions.group_.groupData.minPlayBackSpeed = emotions.group_.groupData.maxPlayBackSpeed = 1.0f;
    emotions.group_.expressions.push_back(record);

    SkuteAggregateSkinComponentDesc component;
    component.renderMode = SkuteAggregateSkinRenderModeMorphed;
    // Five units are the four letters and the terminator.
    std::memcpy(component.skinName, u"head", 5 * sizeof(WChar));
    SkuteAggregateSkinConfig config;
    config.numComponents = 1;
    config.components = &component;

    // Declared after the stubs and the skin configuration it is pointed at, so it is destroyed
    // before them.
    EmotionInstance instance;
    instance.setEmotionAssetManager(&emotions);
    instance.setAssetNameProvider(&names);
    EmotionMorphWeights* weights = new EmotionMorphWeights(&instance, &morphs, &expressions);
    instance.setMorphWeights(weights);
    instance.setSkinSet(&config);
    // A channel can spell this name: the bytes 3, 0, 1, 2 give length 3 and the letters "abc". The
    // index is fetched once and reused at every step.
    const int glow = weights->timeVaryingWeightIndex(u"abc");
    EmotionStartInfo info;
    info.emotionName = StringId(u"x");
    info.parts = 1;
    instance.emotionSink()->emotionCommand(info);
    for (u64 step = 1; step <= 12; ++step) {
        instance.step(step);
        u32 count = 0;
        const SkuteAggregateSkinMorphInfo* list = weights->morphWeights(0, 0, &count);
        // Six is the number of morphs, so a longer list would have to repeat one. A null list is
        // accepted only with a count of zero.
        if (count > 6 || (count && !list))
            std::abort();
        for (u32 k = 0; k < count; ++k) {
            const auto* base = static_cast<const char*>(morphs.deltas());
            const auto* p = reinterpret_cast<const char*>(list[k].morph);
            // The negated comparison also rejects NaN, which fails both tests. A listed morph must
            // weigh more than zero, and its address must lie within the six deltas.
            if (p < base || p >= base + 6 * sizeof(int) || !(list[k].weight > 0.0f && list[k].weight <= 1.0f))
                std::abort();
        }
        const float w = weights->timeVaryingWeight(glow);
        // Unlike a listed morph, this weight may be exactly zero; NaN is rejected here too.
        if (!(w >= 0.0f && w <= 1.0f))
            std::abort();
    }
    // Detaches the skin while config and component are still alive.
    instance.setSkinSet(nullptr);
    return 0;
}
