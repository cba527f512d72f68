// Expressions: morph binding by name, the blink envelope and its timing, the eyes from the gaze
// direction, mouth, pucker and brows, and the skin indices.
#include "Av3/PixAv3Expressions.h"

#include "Fid/Fid.h"
#include "Rnd/LxRandom.h"
#include "Skute/PixProceduralExpressionModifier.h"
#include "Skute/PixSkuteMorphIndexProvider.h"
#include "Zamta/InterfaceStringId.h"

#include "TestLogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <typeinfo>
#include <vector>

namespace {

// A name's position in this table is the channel number that Weights::of() takes: 0 to 3 blink, 4
// to 7 and 8 to 11 the two eye groups, 12 mouth, 13 pucker, 14 and 15 brows. Both eye groups run
// left, right, up, down, which is why the eye test can add 4 * eye. Reordering the table silently
// changes what every channel number below refers to.
const char16_t* const MorphNames[] = {
    u"BlinkLeftLower",   u"BlinkLeftUpper",    u"BlinkRightLower", u"BlinkRightUpper",
    u"ELEMENTLeyesleft", u"ELEMENTLeyesright", u"ELEMENTLeyesup",  u"ELEMENTLeyesdown",
    u"ELEMENTReyesleft", u"ELEMENTReyesright", u"ELEMENTReyesup",  u"ELEMENTReyesdown",
    u"ELEMENTMouthOpen", u"ELEMENTpucker",     u"ELEMENTbrowupL",  u"ELEMENTbrowupR",
};

// A head skin whose morphs sit at index 2 + the table position (two unrelated morphs first), minus
// the ones a test leaves out.
class HeadSkin final : public PixSkuteMorphIndexProvider
{
public:
    // Leaving a name out does not shift the others: the indices are given first and the missing
    // names erased afterwards, so the mouth stays at 14 whichever other morph is absent.
    explicit HeadSkin(std::vector<std::u16string> missing = {})
    {
        for (int k = 0; k < 16; ++k)
            index[MorphNames[k]] = 2 + k;
        for (const auto& m : missing)
            index.erase(m);
    }
    int morphIndex(u32 skin, const WChar* name, int* out) override
    {
        // Recorded before the lookup, so a name the skin lacks counts as asked too.
        asked.push_back(skin);
        auto it = index.find(name);
        if (it == index.end()) {
            *out = -1;
            // A miss is reported twice, by the non-zero result and by index -1; a hit gives 0 and
            // the index.
            return 1;
        }
        *out = it->second;
        return 0;
    }
    std::map<std::u16string, int> index;
    std::vector<u32> asked;
};

// The two unrelated morphs plus the sixteen of MorphNames, so the valid indices are 0 to 17.
constexpr u32 WeightCount = 18;

struct Weights
{
    Weights(float base = 0.0f)
    {
        // Entry k carries morph index k, which lets the tests read a morph's weight straight from
        // its position. The base stands for what the animation had already put there.
        for (u32 k = 0; k < WeightCount; ++k)
            w[k] = {k, base};
    }
    float of(int channel) const { return w[2 + channel].weight; }
    SkuteMorphWeight w[WeightCount];
};

class Av3ExpressionsTest : public ::testing::Test
{
protected:
    Av3ExpressionsTest() { FidEnableFidsInThread(); }
    ~Av3ExpressionsTest() override
    {
        // Null when a test made nothing, or when it released the object itself and cleared x.
        if (x != nullptr)
            x->deleteExpressions();
    }
    // Overwrites x without releasing the old object, so a test that calls this in a loop must
    // delete and null x each time round. The provider has to be set before bindMorphs(), because
    // binding is when the names are looked up. The skin stays with the caller.
    PixProceduralExpressionModifier* make(HeadSkin* skin)
    {
        x = NewAv3Expressions();
        x->setMorphIndexProvider(skin);
        PixProceduralExpressionModifier* m = x->proceduralExpressionModifier();
        m->resetMorphs(0);
        m->bindMorphs(0);
        return m;
    }
    // The four blink weights of each pass from step `from` on, one pass a step.
    std::vector<float> blinkRun(PixProceduralExpressionModifier* m, s64 from, int passes, float base = 0.0f)
    {
        std::vector<float> out;
        for (int k = 0; k < passes; ++k) {
            // Each pass gets fresh weights, so a value seen here comes from this pass alone; the
            // progress of the blink is kept in the modifier, not in the array.
            Weights w(base);
            m->apply(from + k, w.w, WeightCount, 0);
            // The four lids must move together, which is why returning channel 0 is enough.
            for (int c = 1; c < 4; ++c)
                EXPECT_EQ(w.of(c), w.of(0));
            out.push_back(w.of(0));
        }
        return out;
    }

    PixAv3Expressions* x = nullptr;
};

TEST_F(Av3ExpressionsTest, TheFirstPassStartsABlinkThatRisesToItsPeakAtCountTwoAndEndsAfterCountFour)
{
    HeadSkin skin;
    PixProceduralExpressionModifier* m = make(&skin);
    // With a chance scale of 0 no blink starts at random, so the passes can be predicted step by
    // step; the second value scales the blink's duration.
    x->setBlinkParameters(0.0f, 1.0f);
    // Start (no weight yet), then the envelope 1.2 x (1 - |count - 2| / 2) for counts 0 to 4, clamped.
    const std::vector<float> expected = {0.0f, 0.0f, 0.6f, 1.0f, 0.6f, 0.0f, 0.0f};
    // Step 1000 only starts the blink. Step 1001 is count 0 with 1.2 x (1 - 2/2) = 0, step 1002
    // gives 0.6, step 1003 gives 1.2 clamped to 1, step 1004 gives 0.6 again, and step 1005 is
    // count 4 with 0.
    const std::vector<float> run = blinkRun(m, 1000, 7);
    for (size_t k = 0; k < expected.size(); ++k)
        EXPECT_NEAR(run[k], expected[k], 1e-6) << "pass " << k;
    // On top of what the animation gave, still clamped to 0..1.
    PixAv3Expressions* second = NewAv3Expressions();
    // A new object has its own blink state, so its first pass starts a blink again although the
    // steps repeat. The fixture does not know about it, hence the explicit deleteExpressions()
    // below.
    second->setMorphIndexProvider(&skin);
    second->proceduralExpressionModifier()->bindMorphs(0);
    const std::vector<float> onTop = blinkRun(second->proceduralExpressionModifier(), 1000, 4, 0.3f);
    // Count 1 adds 0.6 to the base of 0.3; at count 2 the sum would pass 1 and is cut there.
    EXPECT_NEAR(onTop[2], 0.9f, 1e-6);
    EXPECT_NEAR(onTop[3], 1.0f, 1e-6);
    second->deleteExpressions();
}

TEST_F(Av3ExpressionsTest, WithChanceScaleZeroTheNextBlinkComesOnlyAfter180StepsOrOnRequest)
{
    HeadSkin skin;
    PixProceduralExpressionModifier* m = make(&skin);
    x->setBlinkParameters(0.0f, 1.0f);
    blinkRun(m, 1000, 6);                               // the blink ends at step 1005
    std::vector<float> quiet = blinkRun(m, 1006, 180);  // up to step 1185: 180 steps since the end
    // Step 1185 is still quiet because 1185 - 1005 = 180, and the wait must be longer than 180
    // steps.
    for (float v : quiet)
        ASSERT_EQ(v, 0.0f);
    // Step 1186 is 181 steps after: a blink starts, and shows from the next pass.
    const std::vector<float> next = blinkRun(m, 1186, 4);
    // The starting pass writes no weight, and count 0 at step 1187 is 0 as well, so the first
    // visible value is the 0.6 of step 1188.
    EXPECT_EQ(next[0], 0.0f);
    EXPECT_NEAR(next[2], 0.6f, 1e-6);
    EXPECT_NEAR(next[3], 1.0f, 1e-6);
    blinkRun(m, 1190, 2);  // ends at 1191
    // On request it starts at once.
    x->blinkNow();
    const std::vector<float> asked = blinkRun(m, 1200, 3);
    EXPECT_NEAR(asked[2], 0.6f, 1e-6);
}

TEST_F(Av3ExpressionsTest, ABlinkRequestDuringABlinkStartsTheNextOneRightAfterIt)
{
    HeadSkin skin;
    PixProceduralExpressionModifier* m = make(&skin);
    x->setBlinkParameters(0.0f, 1.0f);
    blinkRun(m, 1000, 3);  // start, counts 0 and 1
    // The request arrives between counts 1 and 2. It must neither restart the running blink, so
    // the next pass still shows the peak, nor get lost before step 1006.
    x->blinkNow();
    const std::vector<float> rest = blinkRun(m, 1003, 3);  // counts 2, 3, 4 (ends at 1005)
    EXPECT_NEAR(rest[0], 1.0f, 1e-6);
    const std::vector<float> again = blinkRun(m, 1006, 4);  // starts at 1006
    EXPECT_EQ(again[0], 0.0f);
    EXPECT_EQ(again[1], 0.0f);
    EXPECT_NEAR(again[2], 0.6f, 1e-6);
    EXPECT_NEAR(again[3], 1.0f, 1e-6);
}

TEST_F(Av3ExpressionsTest, ALongerBlinkFollowsTheDurationFactor)
{
    HeadSkin skin;
    PixProceduralExpressionModifier* m = make(&skin);
    x->setBlinkParameters(0.0f, 2.0f);
    // T = 8, H = 4: 1.2 x (1 - |count - 4| / 4) for counts 0 to 8.
    const std::vector<float> run = blinkRun(m, 1000, 11);
    const float expected[] = {0.0f, 0.0f, 0.3f, 0.6f, 0.9f, 1.0f, 0.9f, 0.6f, 0.3f, 0.0f, 0.0f};
    for (int k = 0; k < 11; ++k)
        EXPECT_NEAR(run[k], expected[k], 1e-6) << "pass " << k;
}

TEST_F(Av3ExpressionsTest, ASkinWithoutOneMorphOfAGroupNeverMovesThatGroup)
{
    struct Case
    {
        const char16_t* missing;
        bool blinks;
        bool eyesMove;
    };
    // A group is bound whole or not at all. One missing lid stops all four, and one missing
    // direction stops both eyes, not just its own. The mouth is a group of its own, so losing it
    // leaves blinks and eyes working.
    const Case cases[] = {
        {u"BlinkRightUpper", false, true},
        {u"ELEMENTReyesdown", true, false},
        {u"ELEMENTMouthOpen", true, true},
    };
    for (const Case& c : cases) {
        HeadSkin skin({c.missing});
        PixProceduralExpressionModifier* m = make(&skin);
        // This direction lies well off centre (0.46 sideways, 0.38 up), so bound eyes are sure to
        // get weights above zero.
        x->setLookDirection(FastOri::identity(), Triple(0.5, 0.5, -0.7), true);
        x->setMouthOpen(0.7f);
        float peak = 0.0f;
        bool eyes = false;
        // The blink parameters keep their defaults here, so the loop asks only whether a blink
        // shows at some point, not when.
        for (int k = 0; k < 300; ++k) {
            Weights w;
            m->apply(1000 + k, w.w, WeightCount, 0);
            peak = std::max(peak, w.of(0));
            for (int e = 4; e < 12; ++e)
                eyes = eyes || w.of(e) != 0.0f;
            EXPECT_EQ(w.of(12), c.missing == std::u16string(u"ELEMENTMouthOpen") ? 0.0f : 0.7f);
        }
        // The name is narrowed unit by unit for the message, which works because the names in the
        // table are plain ASCII.
        EXPECT_EQ(peak > 0.0f, c.blinks) << std::string(c.missing, c.missing + std::u16string(c.missing).size());
        EXPECT_EQ(eyes, c.eyesMove);
        x->deleteExpressions();
        // Cleared so that the fixture's destructor does not delete the same object a second time.
        x = nullptr;
    }
}

TEST_F(Av3ExpressionsTest, TheEyesFollowTheLookDirectionAgainstTheHead)
{
    HeadSkin skin;
    PixProceduralExpressionModifier* m = make(&skin);
    struct Case
    {
        Triple direction;
        float left, right, up, down;
    };
    // h = right . d - 0.04, v = up . d - 0.12 with the identity head (right x, up y).
    const Case cases[] = {
        {Triple(0.5, 0.2, -0.8), 0.0f, 1.25f * 0.46f, 0.08f, 0.0f},
        {Triple(-0.3, -0.1, -0.9), 1.25f * 0.34f, 0.0f, 0.0f, 0.22f},
        {Triple(0.04, 0.12, -0.99), 0.0f, 0.0f, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        x->setLookDirection(FastOri::identity(), c.direction, true);
        // A base of 0.5 shows that eye weights replace the animation's, unlike the blink, which
        // adds to them. The channel of the opposite direction is written as 0 rather than left at
        // 0.5.
        Weights w(0.5f);
        m->apply(5, w.w, WeightCount, 0);
        for (int eye = 0; eye < 2; ++eye) {
            EXPECT_NEAR(w.of(4 + 4 * eye), c.left, 1e-6);
            EXPECT_NEAR(w.of(5 + 4 * eye), c.right, 1e-6);
            EXPECT_NEAR(w.of(6 + 4 * eye), c.up, 1e-6);
            EXPECT_NEAR(w.of(7 + 4 * eye), c.down, 1e-6);
        }
    }
    // A turned head: the values are taken against its own right and up.
    FastOri turned;
    turned.setHpr(90.0, 20.0, 0.0);
    // Built from the head's own axes, which are perpendicular to each other: right . d is 0.5 and
    // up . d is 0.12, so h is 0.46 and v is 0 however the head is turned.
    Triple d = turned.right();
    d.scale(0.5);
    d.addScaled(turned.up(), 0.12);
    d.addScaled(turned.front(), 0.8);
    x->setLookDirection(turned, d, true);
    Weights w;
    m->apply(5, w.w, WeightCount, 0);
    EXPECT_NEAR(w.of(5), 1.25f * 0.46f, 1e-5);
    EXPECT_NEAR(w.of(6), 0.0f, 1e-5);
    EXPECT_NEAR(w.of(7), 0.0f, 1e-5);
    // Not looking: the eyes keep what the animation gave.
    x->setLookDirection(FastOri::identity(), Triple(0.5, 0.2, -0.8), false);
    Weights still(0.5f);
    m->apply(6, still.w, WeightCount, 0);
    for (int e = 4; e < 12; ++e)
        EXPECT_EQ(still.of(e), 0.5f);
}

TEST_F(Av3ExpressionsTest, MouthPuckerAndBrowsAreWrittenWhileSetAndLeftAloneWhenCleared)
{
    HeadSkin skin;
    PixProceduralExpressionModifier* m = make(&skin);
    x->setMouthOpen(0.4f);
    x->setPucker(0.3f);
    x->setBrowsUp(0.2f);
    // The base is higher than all three values, so adding to it or keeping the larger weight would
    // fail the exact comparisons. One brow value drives both brow channels.
    Weights w(0.9f);
    m->apply(5, w.w, WeightCount, 0);
    EXPECT_EQ(w.of(12), 0.4f);
    EXPECT_EQ(w.of(13), 0.3f);
    EXPECT_EQ(w.of(14), 0.2f);
    EXPECT_EQ(w.of(15), 0.2f);
    x->clearMouthOpen();
    x->clearPucker();
    x->clearBrowsUp();
    Weights after(0.9f);
    m->apply(6, after.w, WeightCount, 0);
    for (int c = 12; c < 16; ++c)
        EXPECT_EQ(after.of(c), 0.9f);
    // The two unrelated morphs are never touched.
    EXPECT_EQ(after.w[0].weight, 0.9f);
    EXPECT_EQ(after.w[1].weight, 0.9f);
}

TEST_F(Av3ExpressionsTest, OnlyTheHeadSkinIsBoundAndOtherIndicesAreLogged)
{
    HeadSkin skin;
    PixProceduralExpressionModifier* m = make(&skin);
    // One lookup for each of the sixteen names, all for skin 0; the reset before the bind asks
    // nothing.
    EXPECT_EQ(skin.asked, std::vector<u32>(16, 0u));
    x->setMouthOpen(0.4f);
    TestLogCapture log(u"Avatar");
    // Skin 1 is accepted in silence: no lookup, no weight written and no log line. Index 2 below
    // is the invalid one, and logs once from apply() and once from bindMorphs().
    m->bindMorphs(1);
    EXPECT_EQ(skin.asked.size(), 16u);
    Weights one(0.9f);
    m->apply(5, one.w, WeightCount, 1);
    EXPECT_EQ(one.of(12), 0.9f);
    EXPECT_TRUE(log.lines.empty());
    Weights two(0.9f);
    m->apply(5, two.w, WeightCount, 2);
    m->bindMorphs(2);
    for (u32 k = 0; k < WeightCount; ++k)
        EXPECT_EQ(two.w[k].weight, 0.9f);
    ASSERT_EQ(log.lines.size(), 2u);
    for (const auto& l : log.lines) {
        EXPECT_EQ(l.message, u"Invalid Skin Morph in Avatar.\n");
        EXPECT_EQ(l.priority, 4);
    }
    // After a reset nothing is bound until the next bind.
    m->resetMorphs(0);
    Weights reset(0.9f);
    m->apply(7, reset.w, WeightCount, 0);
    EXPECT_EQ(reset.of(12), 0.9f);
}

TEST_F(Av3ExpressionsTest, MorphIndicesOutsideTheSkinsWeightsAreNotWritten)
{
    HeadSkin skin;
    PixProceduralExpressionModifier* m = make(&skin);
    x->setMouthOpen(0.4f);
    // Only the first twelve entries: the mouth (index 14) lies outside.
    Weights w(0.9f);
    // The array really has 18 entries and only the count passed is short, so a wrong write to
    // entry 14 would land in valid memory and show up as 0.4.
    m->apply(5, w.w, 12, 0);
    EXPECT_EQ(w.w[14].weight, 0.9f);
}

TEST_F(Av3ExpressionsTest, TheModifierAnswersItsOwnAndTheExpressionsInterfaces)
{
    HeadSkin skin;
    PixProceduralExpressionModifier* m = make(&skin);
    EXPECT_EQ(m->getInterface(InterfaceStringIdFromTypeInfo(typeid(PixProceduralExpressionModifier)), 0), m);
    EXPECT_EQ(m->getInterface(InterfaceStringIdFromTypeInfo(typeid(PixAv3Expressions)), -1), x);
    EXPECT_EQ(m->getInterface(InterfaceStringIdFromTypeInfo(typeid(PixAv3Expressions)), 1), nullptr);
    // The provider was handed to the expressions, but the modifier does not pass it on as an
    // interface of its own.
    EXPECT_EQ(m->getInterface(InterfaceStringIdFromTypeInfo(typeid(PixSkuteMorphIndexProvider)), 0), nullptr);
}

}  // namespace

namespace {

TEST_F(Av3ExpressionsTest, ABlinkOfNoLengthLeavesTheWeightsNumbersAndEndsAtOnce)
{
    // With factor 0 the half length H is 0, and the envelope's |count - H| / H would become 0 / 0.
    // NaN compares unequal to everything, so the exact check against 0.25 catches it if it reaches
    // a weight.
    const float factors[] = {0.0f, std::nanf("")};
    for (float factor : factors) {
        HeadSkin skin;
        PixProceduralExpressionModifier* m = make(&skin);
        x->setBlinkParameters(0.0f, factor);
        const std::vector<float> run = blinkRun(m, 1000, 4, 0.25f);
        for (float v : run)
            EXPECT_EQ(v, 0.25f) << factor;
        // The blink is over: the next one waits for more than 180 steps or a request.
        x->setBlinkParameters(0.0f, 1.0f);
        // Needed because step 1004 is far too soon for a blink by waiting. The 0.6 at next[2] then
        // shows that the new factor of 1 is in force and nothing of the empty blink remains.
        x->blinkNow();
        const std::vector<float> next = blinkRun(m, 1004, 4);
        EXPECT_NEAR(next[2], 0.6f, 1e-6) << factor;
        x->deleteExpressions();
        x = nullptr;
    }
}

}  // namespace
