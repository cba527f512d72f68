/*
 * Drives an avatar's facial morph weights for blinking, gaze, mouth, pucker and brows. The setters
 * only store state; apply writes it into the caller's weight array, one pass per feature.
 * bindMorphs has to run first, because a new object has its groups switched off until names are
 * turned into weight indices. A blink advances by one count per pass, so its speed follows how
 * often apply runs, while the pause between blinks is measured in the step argument.
 */
#include "Av3/PixAv3Expressions.h"

#include "Fid/Fid.h"
#include "LogApi/Log.h"
#include "Rnd/LxRandom.h"
#include "Skute/PixProceduralExpressionModifier.h"
#include "Skute/PixSkuteMorphIndexProvider.h"
#include "Zamta/InterfaceStringId.h"
#include "ZamtaCore/Heap.h"

#include <typeinfo>

namespace {

LogFacilityHandle sLog(u"Avatar");

// The unit of enabling: a group works only if each of its channels was bound. The brows are
// separate groups, so a skin that lacks one can still move the other.
enum Group
{
    GroupBlink,
    GroupEyes,
    GroupMouth,
    GroupPucker,
    GroupBrowLeft,
    GroupBrowRight,
    GroupCount
};

struct Channel
{
    Group group;
    const WChar* name;
};

// Channel order: the four blink morphs, the eight eye morphs (left eye left, right, up, down, then the
// right eye's), mouth, pucker, left brow, right brow.
constexpr Channel Channels[] = {
    {GroupBlink, u"BlinkLeftLower"},     {GroupBlink, u"BlinkLeftUpper"},  {GroupBlink, u"BlinkRightLower"},
    {GroupBlink, u"BlinkRightUpper"},    {GroupEyes, u"ELEMENTLeyesleft"}, {GroupEyes, u"ELEMENTLeyesright"},
    {GroupEyes, u"ELEMENTLeyesup"},      {GroupEyes, u"ELEMENTLeyesdown"}, {GroupEyes, u"ELEMENTReyesleft"},
    {GroupEyes, u"ELEMENTReyesright"},   {GroupEyes, u"ELEMENTReyesup"},   {GroupEyes, u"ELEMENTReyesdown"},
    {GroupMouth, u"ELEMENTMouthOpen"},   {GroupPucker, u"ELEMENTpucker"},  {GroupBrowLeft, u"ELEMENTbrowupL"},
    {GroupBrowRight, u"ELEMENTbrowupR"},
};
constexpr int ChannelCount = sizeof(Channels) / sizeof(Channels[0]);
// These indices point into Channels and must change with it when an entry is added or moved. The
// passes also count on four blink entries from 0 and two runs of four eye entries from 4.
constexpr int FirstBlink = 0;
constexpr int FirstEye = 4;
constexpr int Mouth = 12;
constexpr int Pucker = 13;
constexpr int BrowLeft = 14;
constexpr int BrowRight = 15;

float Clamp01(float v)
{
    return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
}

class Av3Expressions final : public PixAv3Expressions, public PixProceduralExpressionModifier
{
public:
    Av3Expressions()
    {
        resetGroup(0);
        resetGroup(1);
    }

    void setAnimatableSkeleton(PixAv3AnimatableSkeleton* skeleton) override { skeleton_ = skeleton; }
    void setMorphIndexProvider(PixSkuteMorphIndexProvider* provider) override { provider_ = provider; }
    PixProceduralExpressionModifier* proceduralExpressionModifier() override { return this; }
    void setLookDirection(const FastOri& head, const Triple& direction, bool looking) override
    {
        horizontal_ = static_cast<float>(Triple::dotProduct(head.right(), direction));
        vertical_ = static_cast<float>(Triple::dotProduct(head.up(), direction));
        look_ = looking;
    }
    void setMouthOpen(float value) override { mouth_ = {true, value}; }
    void clearMouthOpen() override { mouth_.set = false; }
    void setPucker(float value) override { pucker_ = {true, value}; }
    void clearPucker() override { pucker_.set = false; }
    void setBrowsUp(float value) override { brows_ = {true, value}; }
    void clearBrowsUp() override { brows_.set = false; }
    void setBlinkParameters(float chanceScale, float durationFactor) override
    {
        chanceScale_ = chanceScale;
        durationFactor_ = durationFactor;
    }
    // The request is held until a pass can start it, so one made during a blink starts another on
    // the pass after that blink ends.
    void blinkNow() override { blinkNow_ = true; }
    // The object frees itself, so neither this pointer nor the one from
    // proceduralExpressionModifier may be used afterwards.
    void deleteExpressions() override { delete this; }

    void blinkPass(s64 step, SkuteMorphWeight* weights, u32 count) override
    {
        if (!enabled_[GroupBlink])
            return;
        if (blinking_) {
            // At a factor of 1, t is 4 and h is 2, so counts 0 to 4 give e of 0, 0.6, 1.2, 0.6 and
            // 0: the lids close and open over five passes.
            const float t = 4.0f * durationFactor_;
            const float h = t / 2.0f;
            if (!(h > 0.0f)) {
                // A blink of no length (or of no number) ends at once and shows nothing.
                blinking_ = false;
                lastBlinkEnd_ = step;
                return;
            }
            const float d = static_cast<float>(blinkCount_) - h;
            const float e = (1.0f - (d < 0 ? -d : d) / h) * 1.2f;
            // The blink is added to what the array already holds, where the other passes overwrite
            // it, so a lid that is partly closed stays at least that closed.
            for (int c = FirstBlink; c < FirstBlink + 4; ++c)
                if (SkuteMorphWeight* w = weight(c, weights, count))
                    w->weight = Clamp01(w->weight + e);
            if (static_cast<float>(blinkCount_) >= t) {
                blinking_ = false;
                lastBlinkEnd_ = step;
            } else {
                ++blinkCount_;
            }
            return;
        }
        const s64 elapsed = step - lastBlinkEnd_;
        bool start = elapsed > 180 || blinkNow_;
        // Between 61 and 180 steps chance decides. At a scale of 1 about one pass in a hundred
        // starts a blink; at 0.99 or less none does, as the draw stays below 1, which leaves the
        // 180-step limit and blinkNow.
        if (!start && elapsed > 60)
            start = LxRandom::getRandomDouble() * chanceScale_ > 0.99;
        if (start) {
            blinking_ = true;
            blinkNow_ = false;
            blinkCount_ = 0;
        }
    }

    void eyesPass(s64, SkuteMorphWeight* weights, u32 count) override
    {
        if (!enabled_[GroupEyes] || !look_)
            return;
        // The offsets set the neutral gaze: a horizontal of 0.04 and a vertical of 0.12 bring the
        // eye weights to zero.
        const float h = horizontal_ - 0.04f;
        const float v = vertical_ - 0.12f;
        // One of each opposing pair is zero. A horizontal of 0.44 gives h = 0.4, so right is 0.5
        // and left is 0. The order left, right, up, down has to match the eye entries in Channels.
        const float values[4] = {h <= 0 ? -1.25f * h : 0.0f, h > 0 ? 1.25f * h : 0.0f, v > 0 ? v : 0.0f,
                                 v <= 0 ? -v : 0.0f};
        for (int eye = 0; eye < 2; ++eye)
            for (int k = 0; k < 4; ++k)
                if (SkuteMorphWeight* w = weight(FirstEye + 4 * eye + k, weights, count))
                    w->weight = values[k];
    }

    void mouthPass(s64, SkuteMorphWeight* weights, u32 count) override
    {
        setValue(GroupMouth, Mouth, mouth_, weights, count);
    }
    void puckerPass(s64, SkuteMorphWeight* weights, u32 count) override
    {
        setValue(GroupPucker, Pucker, pucker_, weights, count);
    }
    void browsPass(s64, SkuteMorphWeight* weights, u32 count) override
    {
        setValue(GroupBrowLeft, BrowLeft, brows_, weights, count);
        setValue(GroupBrowRight, BrowRight, brows_, weights, count);
    }
    void secondSkinPass(s64, SkuteMorphWeight*, u32) override {}

    void* getInterface(const StringId& name, int version) override
    {
        FidInnerScope fid(this);
        static const StringId self = InterfaceStringIdFromTypeInfo(typeid(PixProceduralExpressionModifier));
        static const StringId expressions = InterfaceStringIdFromTypeInfo(typeid(PixAv3Expressions));
        if (version > 0)
            return nullptr;
        // The casts matter because the result is a void pointer: the two bases are separate
        // subobjects at different addresses, and the caller must get the one it named.
        if (name == self)
            return static_cast<PixProceduralExpressionModifier*>(this);
        if (name == expressions)
            return static_cast<PixAv3Expressions*>(this);
        return nullptr;
    }
    void resetMorphs(int group) override
    {
        FidInnerScope fid(this);
        resetGroup(group);
    }
    void bindMorphs(int skin) override
    {
        FidInnerScope fid(this);
        if (skin == 1)
            return;
        if (skin != 0) {
            ZLOG(sLog, 4, u"Invalid Skin Morph in Avatar.\n");
            return;
        }
        // Starting from enabled lets a rebind bring back groups that an earlier one switched off.
        // The loop then disables a group at any missing channel, so one absent eye morph out of
        // eight stops the whole gaze.
        for (bool& e : enabled_)
            e = true;
        for (int c = 0; c < ChannelCount; ++c) {
            int index = -1;
            if (provider_ == nullptr || provider_->morphIndex(0, Channels[c].name, &index) != 0 || index < 0) {
                index_[c] = -1;
                enabled_[Channels[c].group] = false;
            } else {
                index_[c] = index;
            }
        }
    }
    void apply(s64 step, SkuteMorphWeight* weights, u32 count, int skin) override
    {
        FidInnerScope fid(this);
        if (skin == 1)
            return;
        if (skin != 0) {
            ZLOG(sLog, 4, u"Invalid Skin Morph in Avatar.\n");
            return;
        }
        blinkPass(step, weights, count);
        eyesPass(step, weights, count);
        mouthPass(step, weights, count);
        puckerPass(step, weights, count);
        browsPass(step, weights, count);
    }

private:
    // The flag tells a value of 0 that is to be written from no value at all, when the pass leaves
    // the weight as it found it.
    struct Value
    {
        bool set;
        float value;
    };

    void resetGroup(int group)
    {
        if (group != 0)
            return;  // the second skin keeps no bound state
        // The constructor relies on this too, since index_ and enabled_ have no initialisers of
        // their own.
        for (int& i : index_)
            i = -1;
        for (bool& e : enabled_)
            e = false;
    }

    // The channel's entry, or null when it is unbound or outside the skin's weights.
    SkuteMorphWeight* weight(int channel, SkuteMorphWeight* weights, u32 count) const
    {
        const int i = index_[channel];
        // The index comes from binding but the array from the caller, so the bound is checked at
        // each access.
        return weights != nullptr && i >= 0 && static_cast<u32>(i) < count ? &weights[i] : nullptr;
    }

    void setValue(Group group, int channel, const Value& v, SkuteMorphWeight* weights, u32 count)
    {
        if (!enabled_[group] || !v.set)
            return;
        if (SkuteMorphWeight* w = weight(channel, weights, count))
            w->weight = v.value;
    }

    [[maybe_unused]] PixAv3AnimatableSkeleton* skeleton_ = nullptr;
    PixSkuteMorphIndexProvider* provider_ = nullptr;
    int index_[ChannelCount];
    bool enabled_[GroupCount];

    bool blinking_ = false;
    bool blinkNow_ = false;
    int blinkCount_ = 0;
    // Starting at 0 means that a first pass with a step above 180 begins a blink at once.
    s64 lastBlinkEnd_ = 0;
    float chanceScale_ = 1.0f;
    float durationFactor_ = 1.0f;

    bool look_ = true;
    float horizontal_ = 0.0f;
    float vertical_ = 0.0f;
    Value mouth_{false, 0.0f};
    Value pucker_{false, 0.0f};
    Value brows_{false, 0.0f};
};

}  // namespace

PixAv3Expressions* NewAv3Expressions()
{
    return ZAMTA_NEW(Av3Expressions)();
}
