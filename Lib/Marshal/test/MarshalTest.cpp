// The typed bit cursor, the field marshallers and the format-string marshaller, which must lay out
// and code every field kind exactly as the format-string walker does.
#include "Marshal/FormatStringMarshaller.h"
#include "Marshal/MarshalHelper.h"
#include "Marshal/PixMarshaller.h"

#include "Dob/DobFunctions.h"
#include "Math/FastOri.h"
#include "Math/Triple.h"
#include "TestLogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

const Triple Origin(1000.1, -20.0, 4900.0);

// Every kind, arrays included, in one record.
const WChar* const EveryKind =
    u"%{flag}B %{count}0,300u %{id}D %{ratio}-1,1,0.05f %{label}10s %{wait}L %{normal}N %{ori}O %{near}P "
    u"%{far}Q %{few}[2]3,9u %{flags}[3]B";

// Mirrors EveryKind in order and alignment, because both coders reach the fields by offset. For
// example label runs from byte 24 to 44, which is just where wait begins. A change to the format
// needs the same change here.
struct EveryKindRecord
{
    u8 flag;
    u32 count;
    u64 id;
    double ratio;
    WChar label[10];
    u32 wait;
    struct
    {
        u8 present;
        double x, y, z;
    } normal;
    struct
    {
        u8 present;
        FastOri ori;
    } ori;
    struct
    {
        u8 present;
        double x, y, z;
    } nearPos, farPos;
    u32 few[2];
    u8 flags[3];
};

// Several values are out of range or between steps on purpose (count 600 against 300, few[1] 20
// against 9, ratio 0.33 with step 0.05), so that saturation and rounding are compared too.
EveryKindRecord sample()
{
    EveryKindRecord r;
    // Clears the padding as well, since the tests compare whole records with memcmp.
    std::memset(&r, 0, sizeof r);
    r.flag = 7;
    r.count = 600;
    r.id = 0x0123456789ABCDEFull;
    r.ratio = 0.33;
    // Five characters and the terminator, two bytes each.
    std::memcpy(r.label, u"h\u00e9llo", 12);
    r.wait = 5000;
    r.normal = {1, 0.6, 0.0, -0.8};
    r.ori.present = 1;
    r.ori.ori.setHpr(30.0, -20.0, 10.0);
    r.nearPos = {1, 1000.3, -20.0, 5000.0};
    r.farPos = {1, 1003.14159, -25.5, 4000.0};
    r.few[0] = 2;
    r.few[1] = 20;
    r.flags[1] = 1;
    return r;
}

// Implements both visitor interfaces and sends their fields through add(), so the two descriptions
// can be compared as plain lists of lines.
struct Description final : PixMarshallerVisitor, PixDobFormatStringVisitor
{
    void begin() override {}
    void field(WChar kind, int numParams, const double* params, const StringId& name) override
    {
        add(kind, numParams, params, name.isNull() ? u"" : name.chars());
    }
    void end(int r) override { results.push_back(r); }
    void begin(const WChar*) override {}
    void field(const WChar*, WChar kind, int numParams, const double* params, const WChar* name) override
    {
        add(kind, numParams, params, name);
    }
    void end(const WChar*, int r) override { results.push_back(r); }
    // Builds lines such as "u:few0,3.000000,9.000000". std::to_string writes six decimals, so
    // smaller differences between parameters would not show.
    void add(WChar kind, int numParams, const double* params, const WChar* name)
    {
        std::u16string line(1, kind);
        line += u":";
        line += name;
        for (int i = 0; i < numParams; ++i) {
            const std::string number = std::to_string(params[i]);
            line += u"," + std::u16string(number.begin(), number.end());
        }
        lines.push_back(line);
    }
    std::vector<std::u16string> lines;
    std::vector<int> results;
};

TEST(MarshalAndWalker, EveryFieldKindLaidOutAndCodedIdentically)
{
    PixMarshaller* m = NewFormatStringMarshaller(EveryKind);
    ASSERT_NE(m, nullptr);
    u32 used = 0, walkerSize = 0;
    // The size operation needs neither buffer nor record, so both are null.
    ASSERT_EQ(DobFormatStringMarshal(nullptr, 0, &used, nullptr, &walkerSize, Origin, EveryKind, nullptr,
                                     MarshalOperationSize),
              0);
    EXPECT_EQ(MarshallerStructSize(m), walkerSize);
    // The size is rounded up to the 8-byte alignment of the doubles, as sizeof does for the
    // struct.
    EXPECT_EQ(walkerSize % 8, 0u);
    EXPECT_GE(walkerSize, sizeof(EveryKindRecord));

    for (int op : {MarshalOperationMarshal, MarshalOperationSanitize}) {
        // Each coder gets its own copy, so a change that only one of them makes to the record
        // shows up in the comparison below.
        EveryKindRecord a = sample(), b = sample();
        u8 bufA[128] = {}, bufB[128] = {};
        u32 usedA = 0, usedB = 0, size = 0;
        const int ra = DobFormatStringMarshal(bufA, sizeof bufA, &usedA, &a, &size, Origin, EveryKind, nullptr, op);
        const int rb = op == MarshalOperationMarshal ? MarshallerMarshal(m, bufB, sizeof bufB, &b, Origin, &usedB)
                                                     : MarshallerSanitize(m, &b, Origin);
        EXPECT_EQ(ra, 0);
        EXPECT_EQ(rb, 0);
        // In the sanitize pass usedB stays 0 and bufB stays zeroed, so this and the next check
        // also prove that the walker wrote nothing to its buffer.
        EXPECT_EQ(usedA, usedB);
        EXPECT_EQ(std::memcmp(bufA, bufB, sizeof bufA), 0) << op;
        EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0) << op;
        if (op != MarshalOperationMarshal)
            continue;
        EveryKindRecord backA, backB;
        // Zeroed so that padding, which demarshalling need not touch, compares equal.
        std::memset(&backA, 0, sizeof backA);
        std::memset(&backB, 0, sizeof backB);
        u32 consumedA = 0, consumedB = 0;
        EXPECT_EQ(DobFormatStringMarshal(bufA, usedA, &consumedA, &backA, &size, Origin, EveryKind, nullptr,
                                         MarshalOperationDemarshal),
                  0);
        EXPECT_EQ(MarshallerDemarshal(m, bufB, usedB, &backB, Origin, &consumedB), 0);
        EXPECT_EQ(consumedA, usedA);
        EXPECT_EQ(consumedB, usedB);
        EXPECT_EQ(std::memcmp(&backA, &backB, sizeof backA), 0);
        // The range 0 to 300 needs 9 bits, and the limit is what those bits can hold, not the
        // declared maximum of 300.
        EXPECT_EQ(backA.count, 511u);  // 600 in 9 bits saturates
        EXPECT_EQ(backA.wait, 1800u);
        EXPECT_EQ(backA.id, 0x0123456789ABCDEFull);
        EXPECT_EQ(std::u16string(backA.label), u"h\u00e9llo");
        // The span 9 - 3 = 6 needs 3 bits, whose largest value is 7.
        EXPECT_EQ(backA.few[1], 10u);  // 3 + 7: 3 bits saturate
        EXPECT_EQ(backA.flags[1], 1);
        EXPECT_EQ(backA.nearPos.x, 1000.25);
    }

    // Both describe the same fields with the same parameters.
    Description fromMarshaller, fromWalker;
    EXPECT_EQ(MarshallerDescribe(m, &fromMarshaller), 0);
    DobFormatStringMarshal(nullptr, 0, &used, nullptr, &walkerSize, Origin, EveryKind, &fromWalker,
                           MarshalOperationSize);
    EXPECT_EQ(fromMarshaller.lines, fromWalker.lines);
    EXPECT_EQ(fromMarshaller.lines.size(), 15u);
    EXPECT_EQ(fromMarshaller.lines[10], u"u:few0,3.000000,9.000000");
    m->deleteMe();
}

TEST(MarshalAndWalker, ShortBufferFailsAlikeInBoth)
{
    PixMarshaller* m = NewFormatStringMarshaller(EveryKind);
    for (u32 capacity = 0; capacity < 40; capacity += 7) {
        EveryKindRecord a = sample(), b = sample();
        // The extra byte keeps data() usable at capacity 0.
        std::vector<u8> bufA(capacity + 1, 0), bufB(capacity + 1, 0);
        u32 usedA = 0, usedB = 0, size = 0;
        const int ra = DobFormatStringMarshal(bufA.data(), capacity, &usedA, &a, &size, Origin, EveryKind, nullptr,
                                              MarshalOperationMarshal);
        const int rb = MarshallerMarshal(m, bufB.data(), capacity, &b, Origin, &usedB);
        // The failure codes differ between the two, 3 and 1, but the bytes written and the count
        // used up to the failure must agree.
        EXPECT_EQ(ra, 3) << capacity;
        EXPECT_EQ(rb, 1) << capacity;
        EXPECT_EQ(usedA, usedB) << capacity;
        EXPECT_EQ(bufA, bufB) << capacity;
    }
    m->deleteMe();
}

TEST(Marshallers, SizesDescriptionsAndMalformedFormats)
{
    PixMarshaller* bu = NewFormatStringMarshaller(u"%B%0,10u%-1,1,0.1f");
    // Bool at 0, u32 at 4 and double at 8 make 16.
    EXPECT_EQ(MarshallerStructSize(bu), 16u);
    bu->deleteMe();
    PixMarshaller* lone = NewMarshallerBool(GetStringId(u"x"));
    EXPECT_EQ(MarshallerStructSize(lone), 1u);
    lone->deleteMe();
    PixMarshaller* u = NewMarshallerUint32(StringId(), -1, 10);
    Description d;
    MarshallerDescribe(u, &d);
    // The minimum is reported as an unsigned number.
    EXPECT_EQ(d.lines, std::vector<std::u16string>{u"u:,4294967295.000000,10.000000"});
    u->deleteMe();
    // Bounds beyond 32 bits keep their low 32 bits.
    PixMarshaller* wide = NewFormatStringMarshaller(u"%{w}0,4294967295u%{z}-1e300,1e300u");
    Description w;
    MarshallerDescribe(wide, &w);
    EXPECT_EQ(w.lines,
              (std::vector<std::u16string>{u"u:w,0.000000,4294967295.000000", u"u:z,0.000000,4294967295.000000"}));
    wide->deleteMe();
    // Malformed after its first field: a marshaller of that field only.
    auto* partial = static_cast<FormatStringMarshaller*>(NewFormatStringMarshaller(u"%{a}0,10u%{b}x"));
    // The second field has a kind letter that is not accepted, and the first survives.
    EXPECT_EQ(partial->numChildren(), 1u);
    partial->deleteMe();

    EXPECT_EQ(GetMarshallerFormatStringCreator(), &NewFormatStringMarshaller);
    // The creator is shared by the whole process, so the lambda must not stay set once this test
    // ends.
    SetMarshallerFormatStringCreator([](const WChar*) -> PixMarshaller* { return nullptr; });
    EXPECT_EQ(GetMarshallerFormatStringCreator()(u"%B"), nullptr);
    SetMarshallerFormatStringCreator(nullptr);
}

TEST(MarshalHelper, TypedRoundTrip)
{
    u8 buf[32] = {};
    MarshalHelper w(buf, sizeof buf);
    EXPECT_EQ(w.marshalBool(true), 0);
    EXPECT_EQ(w.marshalUint32(400, 0, 300), 0);
    EXPECT_EQ(w.marshalUint64(0xFEDCBA9876543210ull), 0);
    EXPECT_EQ(w.marshalDouble(0.33, -1, 1, 0.05), 0);
    const u8 opaque[2] = {0xAB, 0xCD};
    EXPECT_EQ(w.marshalOpaque(opaque, 16), 0);
    // The double covers 2 / 0.05 = 40 steps, which need 6 bits. The sum is 96 bits, exactly 12
    // bytes, so no spare bits are left for the extra read at the end.
    EXPECT_EQ(w.bitsUsed(), 1u + 9u + 64u + 6u + 16u);
    EXPECT_EQ(w.bytesUsed(), 12u);

    MarshalHelper r(buf, w.bytesUsed(), MarshalHelper::Reader{});
    bool b = false;
    u32 u = 0;
    u64 d = 0;
    double f = 0;
    u8 back[2] = {};
    EXPECT_EQ(r.demarshalBool(&b), 0);
    EXPECT_EQ(r.demarshalUint32(&u, 0, 300), 0);
    EXPECT_EQ(r.demarshalUint64(&d), 0);
    EXPECT_EQ(r.demarshalDouble(&f, -1, 1, 0.05), 0);
    EXPECT_EQ(r.demarshalOpaque(back, 16), 0);
    EXPECT_TRUE(b);
    // 400 is above the declared maximum but fits in 9 bits, so it comes back unchanged.
    EXPECT_EQ(u, 400u);
    EXPECT_EQ(d, 0xFEDCBA9876543210ull);
    // (0.33 + 1) / 0.05 = 26.6 rounds to step 27, and -1 + 27 * 0.05 = 0.35.
    EXPECT_NEAR(f, 0.35, 1e-12);
    EXPECT_EQ(back[0], 0xAB);
    EXPECT_EQ(back[1], 0xCD);
    EXPECT_EQ(r.demarshalBool(&b), 2);  // the buffer is used up
    EXPECT_EQ(r.marshalBool(true), 2);  // a reader writes nothing
}

TEST(MarshalHelper, OpaqueRunsBeyondTheBuffer)
{
    u8 buf[2] = {};
    MarshalHelper w(buf, 2);
    ASSERT_EQ(w.marshalUint32(1, 0, 15), 0);  // 4 bits: 12 left
    // Has to exist before the failing calls to catch their messages.
    TestLogCapture capture;
    const u8 bytes[2] = {1, 2};
    EXPECT_EQ(w.marshalOpaque(bytes, 16), 2);
    EXPECT_TRUE(capture.has(
        u"MarshalHelper::marshalOpaque - marshaling 16 bits would overflow remaining capacity of 12 bits\n", 3));
    // A refused write leaves the cursor where it was, after the first 4 bits.
    EXPECT_EQ(w.bitsUsed(), 4u);
    MarshalHelper r(buf, 2, MarshalHelper::Reader{});
    u32 v = 0;
    // Brings the reader to the same position, with 12 bits left.
    r.demarshalUint32(&v, 0, 15);
    u8 out[2];
    EXPECT_EQ(r.demarshalOpaque(out, 16), 3);
    EXPECT_TRUE(
        capture.has(u"MarshalHelper::demarshalOpaque - cannot demarshal 16 bits because only 12 bits remaining\n", 3));
}

}  // namespace
