// The component manager: slices laid out 8-byte aligned after the pose entry, registration limits,
// an advance pass that hands a reader the state already advanced, a held object's pass that copies
// and sanitises, and a write that touches one slice only.
#include "Animob/AnimobComponentManager.h"

#include "Marshal/FormatStringMarshaller.h"
#include "Marshal/PixMarshaller.h"
#include "Math/Triple.h"

#include "MapRovivStateMan.h"
#include "TestLogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

class FakeRoot final : public PixAnimobComponentRoot
{
public:
    bool callContext(u32* k, s64* s) override
    {
        if (contexts.empty())
            return false;
        *k = contexts.back().first;
        *s = contexts.back().second;
        return true;
    }
    void pushCallContext(const char*, u32 k, s64 s) override { contexts.push_back({k, s}); }
    void popCallContext() override { contexts.pop_back(); }
    s64 currentStep() override { return current; }
    void loadOwnState(s64 step) override { loaded.push_back(step); }
    u32 grabStatus(s64) override { return grab; }
    bool hasDanimands(s64) override { return danimands; }
    u32 danimandsFor(u32 id, s64, AnimobDanimandItem* out, u32 room) override
    {
        if (!danimands || room == 0)
            return 0;
        out[0] = AnimobDanimandItem{id, 1, 2, 0, 0, 3};
        return 1;
    }

    std::vector<std::pair<u32, s64>> contexts;
    std::vector<s64> loaded;
    s64 current = 0;
    u32 grab = 0;
    bool danimands = false;
};

// A counter in [0, 1000] advanced by its step each pass; optionally reads another component's slice.
struct Counter final : PixAnimobComponent
{
    void initState(void* slice) override { std::memcpy(slice, &initial, 4); }
    void advance(const void* o, void* n, const AnimobDanimandItem*, u32 count) override
    {
        if (reads && manager)
            seen = *static_cast<const u32*>(manager->componentState(readIndex));
        u32 v;
        std::memcpy(&v, o, 4);
        v += by;
        std::memcpy(n, &v, 4);
        lastCount = count;
        ++advances;
    }
    void postStep(const void*, void*, const AnimobDanimandItem*, u32) override { ++postSteps; }

    u32 initial = 0;
    u32 by = 1;
    bool reads = false;
    u32 readIndex = 0;
    AnimobComponentManager* manager = nullptr;
    u32 seen = 0;
    u32 lastCount = 0;
    int advances = 0;
    int postSteps = 0;
};

struct Fixture : ::testing::Test
{
    Fixture()
    {
        format = NewMarshallerUint32(GetStringId(u"v"), 0, 1000);
        wide = NewMarshallerCartesianPos(GetStringId(u"p"), false);
    }
    ~Fixture() override
    {
        format->deleteMe();
        wide->deleteMe();
    }

    MapStateMan stateMan;
    FakeRoot root;
    PixMarshaller* format;
    PixMarshaller* wide;
};

using AnimobComponentManagerTest = Fixture;

TEST_F(AnimobComponentManagerTest, LayoutAndRegistrationLimits)
{
    AnimobComponentManager m(&root, &stateMan);
    Counter c[17];
    EXPECT_EQ(m.registerComponent(u"early", &c[0], format, false), AnimobNoComponent);
    m.openRegistration();
    EXPECT_EQ(m.registerComponent(u"focus", &c[0], format, false), 0u);
    EXPECT_EQ(m.registerComponent(u"custom", &c[1], wide, false), 1u);
    EXPECT_EQ(m.registerComponent(u"privateState", &c[2], format, true), 2u);
    // Duplicates by name or by component, and null arguments.
    {
        TestLogCapture log(u"Animal");
        EXPECT_EQ(m.registerComponent(u"focus", &c[3], format, false), AnimobNoComponent);
        EXPECT_EQ(log.lines.size(), 1u);
    }
    EXPECT_EQ(m.registerComponent(u"other", &c[1], format, false), AnimobNoComponent);
    EXPECT_EQ(m.registerComponent(nullptr, &c[3], format, false), AnimobNoComponent);
    EXPECT_EQ(m.registerComponent(u"x", nullptr, format, false), AnimobNoComponent);
    EXPECT_EQ(m.registerComponent(u"x", &c[3], nullptr, false), AnimobNoComponent);
    for (u32 i = 3; i < 15; ++i)
        EXPECT_EQ(m.registerComponent((u"c" + std::u16string(1, char16_t(u'a' + i))).c_str(), &c[i], format, false), i);
    EXPECT_EQ(m.registerComponent(u"sixteenth", &c[15], format, false), AnimobNoComponent);
    {
        // Refusals are logged once per manager.
        TestLogCapture log(u"Animal");
        EXPECT_EQ(m.registerComponent(u"seventeenth", &c[16], format, false), AnimobNoComponent);
        EXPECT_TRUE(log.lines.empty());
    }
    ASSERT_TRUE(m.closeRegistration());
    EXPECT_EQ(m.componentCount(), 15u);

    // The pose entry first, then each slice on an 8-byte boundary.
    const u32 posSize = MarshallerStructSize(wide);
    EXPECT_EQ(m.sliceOffset(0), 48u);
    EXPECT_EQ(m.sliceOffset(1), 56u);
    EXPECT_EQ(m.sliceOffset(2), 56u + AnimobSliceSpan(posSize));
    for (u32 i = 0; i < 15; ++i)
        EXPECT_EQ(m.sliceOffset(i) % 8, 0u) << i;
    EXPECT_EQ(stateMan.stateSize, m.blockSize());
    EXPECT_EQ(m.stateHandle(), 7u);
    EXPECT_EQ(m.indexOfComponent(u"custom"), 1u);
    EXPECT_EQ(m.indexOfComponent(u"missing"), AnimobNoComponent);
    EXPECT_EQ(m.componentNamed(u"privateState"), &c[2]);
    EXPECT_EQ(m.componentAt(15), nullptr);
    EXPECT_EQ(m.registerComponent(u"late", &c[16], format, false), AnimobNoComponent);
}

TEST(AnimobSliceSpan, RoundsUpToWords)
{
    const std::pair<u32, u32> cases[] = {{0, 0}, {1, 8}, {8, 8}, {9, 16}, {48, 48}, {63, 64}};
    for (const auto& [size, span] : cases)
        EXPECT_EQ(AnimobSliceSpan(size), span) << size;
}

TEST_F(AnimobComponentManagerTest, ReaderDuringAdvanceSeesTheAdvancedState)
{
    AnimobComponentManager m(&root, &stateMan);
    Counter reader, source;
    reader.reads = true;
    reader.readIndex = 1;
    reader.manager = &m;
    source.initial = 10;
    source.by = 5;
    m.openRegistration();
    ASSERT_EQ(m.registerComponent(u"reader", &reader, format, false), 0u);
    ASSERT_EQ(m.registerComponent(u"source", &source, format, false), 1u);
    ASSERT_TRUE(m.closeRegistration());
    m.storeInitialStates(1, false);
    stateMan.step(2);

    // The reader ran first and saw the source already advanced for step 2.
    EXPECT_EQ(reader.seen, 15u);
    EXPECT_EQ(source.advances, 1);
    EXPECT_EQ(reader.postSteps, 1);
    EXPECT_EQ(source.postSteps, 1);
    EXPECT_TRUE(m.hasAdvanced(0) && m.hasAdvanced(1));
    EXPECT_EQ(root.loaded, (std::vector<s64>{2}));
    EXPECT_TRUE(root.contexts.empty());

    u32 v;
    std::memcpy(&v, stateMan.blocks[2].data() + m.sliceOffset(1), 4);
    EXPECT_EQ(v, 15u);
    EXPECT_EQ(stateMan.blocks[2][0], 0); // the pose entry's set flag cleared

    // Outside a call there is no current state; at the root's current step there is.
    EXPECT_EQ(m.componentState(1), nullptr);
    root.current = 2;
    root.pushCallContext("step", 1, 0);
    ASSERT_NE(m.componentState(1), nullptr);
    EXPECT_EQ(*static_cast<const u32*>(m.componentState(1)), 15u);
    root.popCallContext();
}

TEST_F(AnimobComponentManagerTest, HeldObjectPassCopiesAndSanitises)
{
    AnimobComponentManager m(&root, &stateMan);
    Counter a;
    a.initial = 5; // below the field's minimum of 100: sanitised on the way in
    PixMarshaller* ranged = NewMarshallerUint32(GetStringId(u"r"), 100, 1000);
    m.openRegistration();
    ASSERT_EQ(m.registerComponent(u"a", &a, ranged, false), 0u);
    ASSERT_TRUE(m.closeRegistration());
    m.storeInitialStates(1, false);
    u32 v;
    std::memcpy(&v, stateMan.blocks[1].data() + m.sliceOffset(0), 4);
    EXPECT_EQ(v, 100u);

    // A held pass copies the slice and sanitises it: a value written below the range comes back up.
    const u32 low = 7;
    ASSERT_TRUE(m.writeComponentState(0, 1, &low));
    root.grab = 3;
    stateMan.step(2);
    EXPECT_EQ(a.advances, 0);
    EXPECT_EQ(a.postSteps, 0);
    EXPECT_TRUE(m.hasAdvanced(0));
    std::memcpy(&v, stateMan.blocks[2].data() + m.sliceOffset(0), 4);
    EXPECT_EQ(v, 100u);

    // Danimands pending: a held object is stepped after all, and gets its danimands.
    root.danimands = true;
    stateMan.step(3);
    EXPECT_EQ(a.advances, 1);
    EXPECT_EQ(a.lastCount, 1u);
    ranged->deleteMe();
}

// A post-step that changes its slice is sanitised again; one that leaves it is not walked twice,
// which relies on sanitising a sanitised slice changing nothing.
struct PostWriter final : PixAnimobComponent
{
    void initState(void* slice) override { std::memset(slice, 0, 4); }
    void advance(const void*, void*, const AnimobDanimandItem*, u32) override {}
    void postStep(const void*, void* n, const AnimobDanimandItem*, u32) override
    {
        if (write)
            std::memcpy(n, &value, 4);
    }
    bool write = false;
    u32 value = 0;
};

TEST_F(AnimobComponentManagerTest, APostStepChangeIsSanitised)
{
    AnimobComponentManager m(&root, &stateMan);
    PostWriter w;
    PixMarshaller* ranged = NewMarshallerUint32(GetStringId(u"r"), 100, 1000);
    m.openRegistration();
    ASSERT_EQ(m.registerComponent(u"w", &w, ranged, false), 0u);
    ASSERT_TRUE(m.closeRegistration());
    m.storeInitialStates(1, false);
    w.write = true;
    w.value = 5; // below the range
    stateMan.step(2);
    u32 v;
    std::memcpy(&v, stateMan.blocks[2].data() + m.sliceOffset(0), 4);
    EXPECT_EQ(v, 100u);
    ranged->deleteMe();
}

TEST_F(AnimobComponentManagerTest, EveryPassSanitisesWhatItsComponentsWrite)
{
    // Values written step after step, repeated and alternating with in-range ones, into a field of
    // range 100 to 1000: each step's block holds the value raised to the minimum (the unsigned
    // codec's sanitising leaves values above the maximum).
    AnimobComponentManager m(&root, &stateMan);
    PostWriter w;
    PixMarshaller* ranged = NewMarshallerUint32(GetStringId(u"r"), 100, 1000);
    m.openRegistration();
    ASSERT_EQ(m.registerComponent(u"w", &w, ranged, false), 0u);
    ASSERT_TRUE(m.closeRegistration());
    m.storeInitialStates(1, false);
    w.write = true;
    const u32 written[] = {5, 5, 100, 5, 2000, 1000, 2000, 500, 500, 5};
    const u32 expected[] = {100, 100, 100, 100, 2000, 1000, 2000, 500, 500, 100};
    for (size_t i = 0; i < std::size(written); ++i)
    {
        w.value = written[i];
        stateMan.step(static_cast<s64>(i) + 2);
        u32 v;
        std::memcpy(&v, stateMan.blocks[static_cast<s64>(i) + 2].data() + m.sliceOffset(0), 4);
        EXPECT_EQ(v, expected[i]) << i;
    }
    ranged->deleteMe();
}

// Writes one field of a record of ranged 32-bit fields in its post-step, from the second pass on.
struct FieldWriter final : PixAnimobComponent
{
    void initState(void* slice) override
    {
        for (u32 i = 0; i < fields; ++i)
            std::memcpy(static_cast<u8*>(slice) + 4 * i, &start, 4);
    }
    void advance(const void*, void*, const AnimobDanimandItem*, u32) override {}
    void postStep(const void*, void* n, const AnimobDanimandItem*, u32) override
    {
        if (write)
            std::memcpy(static_cast<u8*>(n) + 4 * field, &value, 4);
    }
    u32 fields = 0;
    u32 field = 0;
    u32 start = 500;
    bool write = false;
    u32 value = 0;
};

TEST_F(AnimobComponentManagerTest, AChangeAnywhereInALongerSliceIsSanitised)
{
    // Records of 2 to 16 fields in [100, 1000] (8 to 64 bytes; 5 fields lay out as 24), the
    // post-step writing 5 into the first, a middle or the last field: that field comes back as 100,
    // the others keep their values.
    struct Case
    {
        u32 fields;
        u32 field;
    };
    const Case cases[] = {{2, 0}, {2, 1}, {4, 3}, {5, 4}, {6, 2}, {6, 5}, {10, 9}, {16, 0}, {16, 7}, {16, 15}};
    for (const Case& c : cases)
    {
        std::u16string text;
        for (u32 i = 0; i < c.fields; ++i)
            text += u"%100,1000u";
        PixMarshaller* ranged = NewFormatStringMarshaller(text.c_str());
        ASSERT_GE(MarshallerStructSize(ranged), 4 * c.fields);
        MapStateMan states;
        FakeRoot passRoot;
        AnimobComponentManager m(&passRoot, &states);
        FieldWriter w;
        w.fields = c.fields;
        w.field = c.field;
        m.openRegistration();
        ASSERT_EQ(m.registerComponent(u"w", &w, ranged, false), 0u);
        ASSERT_TRUE(m.closeRegistration());
        m.storeInitialStates(1, false);
        states.step(2); // an unchanged pass first, so that the slice is already a sanitised one
        w.write = true;
        w.value = 5;
        states.step(3);
        for (u32 i = 0; i < c.fields; ++i)
        {
            u32 v;
            std::memcpy(&v, states.blocks[3].data() + m.sliceOffset(0) + 4 * i, 4);
            EXPECT_EQ(v, i == c.field ? 100u : 500u) << c.fields << " fields, field " << c.field << ", at " << i;
        }
        ranged->deleteMe();
    }
}

TEST_F(AnimobComponentManagerTest, SanitisingTwiceChangesNothing)
{
    // A ranged integer and a position: raw values sanitised once, then again.
    std::vector<u8> slice(64), again(64);
    const double positions[] = {0.123456789, -98765.4321, 3.0e-7, 1234567.891};
    for (double x : positions)
    {
        const double p[3] = {x, -x / 3.0, x * 7.1};
        std::memcpy(slice.data(), p, sizeof p);
        MarshallerSanitize(wide, slice.data(), Triple::zero());
        again = slice;
        MarshallerSanitize(wide, again.data(), Triple::zero());
        EXPECT_EQ(again, slice) << x;
    }
    for (u32 raw : {0u, 999u, 1000u, 5000u, 0xFFFFFFFFu})
    {
        std::memcpy(slice.data(), &raw, 4);
        MarshallerSanitize(format, slice.data(), Triple::zero());
        again = slice;
        MarshallerSanitize(format, again.data(), Triple::zero());
        EXPECT_EQ(again, slice) << raw;
    }
}

TEST_F(AnimobComponentManagerTest, WriteTouchesOneSlice)
{
    AnimobComponentManager m(&root, &stateMan);
    Counter a, b;
    a.initial = 3;
    b.initial = 4;
    m.openRegistration();
    ASSERT_EQ(m.registerComponent(u"a", &a, format, false), 0u);
    ASSERT_EQ(m.registerComponent(u"b", &b, format, true), 1u);
    ASSERT_TRUE(m.closeRegistration());
    m.storeInitialStates(5, false);
    const std::vector<u8> before = stateMan.blocks[5];

    const u32 value = 99;
    ASSERT_TRUE(m.writeComponentState(1, 5, &value));
    const std::vector<u8>& after = stateMan.blocks[5];
    for (u32 i = 0; i < after.size(); ++i)
    {
        if (i < m.sliceOffset(1) || i >= m.sliceOffset(1) + 4)
        {
            EXPECT_EQ(after[i], before[i]) << i;
        }
    }
    u32 v;
    std::memcpy(&v, after.data() + m.sliceOffset(1), 4);
    EXPECT_EQ(v, 99u);
    EXPECT_FALSE(m.writeComponentState(2, 5, &value));
    EXPECT_FALSE(m.writeComponentState(1, 6, &value));

    // Operating: a flagged component keeps its current slice, the others start again.
    m.storeInitialStates(5, true);
    std::memcpy(&v, stateMan.blocks[5].data() + m.sliceOffset(1), 4);
    EXPECT_EQ(v, 99u);
    std::memcpy(&v, stateMan.blocks[5].data() + m.sliceOffset(0), 4);
    EXPECT_EQ(v, 3u);
}

TEST_F(AnimobComponentManagerTest, MarshalledSlicesReadBackIntoAnotherBlock)
{
    AnimobComponentManager m(&root, &stateMan);
    Counter a, b;
    a.initial = 7;
    b.initial = 700;
    m.openRegistration();
    ASSERT_EQ(m.registerComponent(u"a", &a, format, false), 0u);
    ASSERT_EQ(m.registerComponent(u"b", &b, format, false), 1u);
    ASSERT_TRUE(m.closeRegistration());
    m.storeInitialStates(1, false);
    u8 wire[64];
    u32 length = 0;
    ASSERT_EQ(m.marshalState(1, stateMan.blocks[1].data(), wire, sizeof wire, &length), 0);
    EXPECT_GT(length, 0u);
    EXPECT_TRUE(root.contexts.empty());
    std::vector<u8> other(m.blockSize(), 0);
    u32 used = 0;
    ASSERT_EQ(m.demarshalState(1, other.data(), wire, length, &used), 0);
    EXPECT_EQ(used, length);
    for (u32 i : {0u, 1u})
        EXPECT_EQ(std::memcmp(other.data() + m.sliceOffset(i), stateMan.blocks[1].data() + m.sliceOffset(i), 4), 0);
}

} // namespace
