// The two records against an independent bit-packing model (test/hovercraft_records.py): the
// expected bytes below are its output.
#include "Hovercraft/HovercraftRecords.h"

#include "Marshal/PixMarshaller.h"
#include "Math/OriDasp.h"
#include "MathRecords/OriDaspRecords.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Turns n bytes into lowercase hex, two digits per byte in buffer order, so a record can be
// compared with a readable literal. Zero bytes give an empty string.
std::string Hex(const u8* p, u32 n)
{
    std::string s;
    // Two digits and the terminating null that snprintf writes.
    char b[3];
    for (u32 i = 0; i < n; ++i) {
        std::snprintf(b, sizeof b, "%02x", p[i]);
        s += b;
    }
    return s;
}

// Owns the marshaller it is given and releases it with deleteMe, so one marshaller belongs to one
// of these. The two methods take opposite directions over the same hex form.
struct Marshaller
{
    PixMarshaller* m;
    explicit Marshaller(PixMarshaller* made) : m(made) {}
    ~Marshaller() { m->deleteMe(); }

    std::string marshal(const void* record)
    {
        u8 buffer[64] = {};
        u32 written = 0;
        EXPECT_EQ(MarshallerMarshal(m, buffer, sizeof buffer, const_cast<void*>(record), Triple(0, 0, 0), &written), 0);
        return Hex(buffer, written);
    }
    // Reads a T back from hex digits and also checks that the whole input was consumed, so a field
    // that is too narrow or too wide shows up even if the values happen to match.
    template <class T>
    T demarshal(const std::string& hex)
    {
        std::vector<u8> bytes;
        // Takes two digits at a time; the bound i + 1 keeps substr on a full pair.
        for (size_t i = 0; i + 1 < hex.size(); i += 2)
            bytes.push_back(static_cast<u8>(std::stoi(hex.substr(i, 2), nullptr, 16)));
        T out;
        // Fills the record with 0xAB first, so a zero in an absent field proves that demarshalling
        // wrote it and did not merely leave a default in place.
        std::memset(static_cast<void*>(&out), 0xAB, sizeof out);
        u32 consumed = 0;
        EXPECT_EQ(MarshallerDemarshal(m, bytes.data(), static_cast<u32>(bytes.size()), &out, Triple(0, 0, 0), &consumed),
                  0);
        EXPECT_EQ(consumed, bytes.size());
        return out;
    }
};

}  // namespace

TEST(HovercraftRecords, DescriptorsWalkTheRecordStructures)
{
    Marshaller state(NewHovercraftSimStateMarshaller());
    Marshaller control(NewHovercraftControlMarshaller());
    // A descriptor that misses a field, or gives it another width than the C++ struct, makes the
    // sizes differ.
    EXPECT_EQ(MarshallerStructSize(state.m), sizeof(HovercraftSimState));
    EXPECT_EQ(MarshallerStructSize(control.m), sizeof(HovercraftControl));
}

TEST(HovercraftRecords, InitialStateTakesFourteenBytesAndReadsBackWithAZeroOrientation)
{
    Marshaller state(NewHovercraftSimStateMarshaller());
    const HovercraftSimState initial;
    // The three angles start at bit 14 on a 0.01 degree grid from -180, so 0 is step 18000 =
    // 0x4650. Shifted by those 14 bits, it shows up as 0x1194, the repeated bytes 94 11.
    EXPECT_EQ(state.marshal(&initial), "0100941194119411fa00d0070000");
    const auto back = state.demarshal<HovercraftSimState>("0100941194119411fa00d0070000");
    EXPECT_EQ(back.mode, 1u);
    EXPECT_EQ(back.trickTimer, 0u);
    EXPECT_FALSE(back.hasOrientation);
    // Absent: zero bytes, not the identity.
    EXPECT_EQ(back.orientation.x, 0.0f);
    EXPECT_EQ(back.orientation.w, 0.0f);
    // Grid point 0 of each double field.
    EXPECT_EQ(back.riderHeading, 0.0);
    EXPECT_EQ(back.riderPitch, 0.0);
    EXPECT_EQ(back.nitroLevel, 0.0);
    EXPECT_EQ(back.jumpLevel, 0.0);
    EXPECT_FALSE(back.hasMouseMoment);
    EXPECT_EQ(back.mouseMomentAxis.lengthSquared(), 0.0);
    EXPECT_EQ(back.mouseMoment, 0.0);
}

TEST(HovercraftRecords, FullStateTakesTwentyTwoBytesWithTheWireClamps)
{
    Marshaller state(NewHovercraftSimStateMarshaller());
    HovercraftSimState s;
    s.mode = HovercraftThrusting;
    s.trickTimer = 300;
    s.hasOrientation = true;
    s.orientation.setIdentity();
    s.riderHeading = -180.0;
    s.riderHeadingChange = 12.34;
    s.riderPitch = 180.0;
    s.nitroLevel = 0.5;
    s.nitroDelay = 200;
    s.jumpLevel = 1.0;
    s.jumpDelay = 300;
    s.hasMouseMoment = true;
    s.mouseMomentAxis = Triple(0.6, 0.8, 0.0);
    s.mouseMoment = 6000.0;
    // The model takes the orientation's six bytes from the kernel's fine form: bfffe0004000
    // for the identity.
    OriDaspFine fine;
    s.orientation.marshalFine(&fine);
    u8 ori[8] = {};
    // These six bytes follow 14 bits of other fields in the record, so they appear shifted in the
    // wire string: bf ff becomes ef there (0xbf >> 2 joined with the low two bits of 0xff).
    ASSERT_EQ(OriDaspFineMarshal(fine, ori, sizeof ori), 6);
    ASSERT_EQ(Hex(ori, 6), "bfffe0004000");
    const std::string wire = "c4f2ef3f380010000080c81228237791a1ff1f24fd07";
    EXPECT_EQ(state.marshal(&s), wire);

    const auto back = state.demarshal<HovercraftSimState>(wire);
    EXPECT_EQ(back.trickTimer, 300u);          // a trick without a time limit
    EXPECT_EQ(back.riderHeading, -180.0);      // step 0
    EXPECT_EQ(back.riderPitch, 180.0);         // step 36000
    EXPECT_EQ(back.nitroDelay, 200u);
    EXPECT_EQ(back.jumpDelay, 255u);           // 300 does not fit 8 bits
    EXPECT_EQ(back.mouseMoment, 5110.0);       // 6000 does not fit 9 bits
    EXPECT_TRUE(back.hasOrientation);
    EXPECT_EQ(back.orientation.w, 1.0f);
    // x and y on the 0.05 grid, z rebuilt from them (values from the model).
    EXPECT_TRUE(back.hasMouseMoment);
    // One unit in the last place above the double 0.6, which is what step 32 of the grid yields; a
    // plain 0.6 would fail this exact comparison.
    EXPECT_EQ(back.mouseMomentAxis.x(), 0x1.3333333333334p-1);
    EXPECT_EQ(back.mouseMomentAxis.y(), 0x1.999999999999ap-1);
    EXPECT_EQ(back.mouseMomentAxis.z(), 0.0);
}

// With x and y both 0, the rebuilt z has length 1 whichever way the axis points, so -1 can come
// back only if the sign of z travels too.
TEST(HovercraftRecords, AMomentAxisDownTheBackReadsBackUnchanged)
{
    Marshaller state(NewHovercraftSimStateMarshaller());
    HovercraftSimState s;
    s.hasMouseMoment = true;
    s.mouseMomentAxis = Triple(0, 0, -1);
    u8 buffer[64] = {};
    u32 written = 0;
    ASSERT_EQ(MarshallerMarshal(state.m, buffer, sizeof buffer, &s, Triple(0, 0, 0), &written), 0);
    HovercraftSimState back;
    u32 consumed = 0;
    ASSERT_EQ(MarshallerDemarshal(state.m, buffer, written, &back, Triple(0, 0, 0), &consumed), 0);
    EXPECT_EQ(back.mouseMomentAxis.x(), 0.0);
    EXPECT_EQ(back.mouseMomentAxis.y(), 0.0);
    EXPECT_EQ(back.mouseMomentAxis.z(), -1.0);
}

TEST(HovercraftRecords, ControlRecordsTakeThreeBytes)
{
    Marshaller control(NewHovercraftControlMarshaller());
    const HovercraftControl zero;
    // Read as a little-endian number this is 0x14a000: twelve flag bits, all clear, then two
    // five-bit mouse steps of 10. Steps of 0.1 from -1 make that 0.
    EXPECT_EQ(control.marshal(&zero), "00a014");
    const auto back = control.demarshal<HovercraftControl>("00a014");
    EXPECT_FALSE(back.forward || back.backward || back.jump || back.crouch || back.left || back.right ||
                 back.action1 || back.trickMode || back.trickStart || back.kickOff || back.action0 ||
                 back.airborneTrick);
    EXPECT_NEAR(back.mouseX, 0.0, 1e-15);
    EXPECT_NEAR(back.mouseY, 0.0, 1e-15);

    HovercraftControl c;
    c.forward = c.jump = c.right = c.action1 = c.kickOff = c.action0 = c.airborneTrick = true;
    c.mouseX = -1.0;
    c.mouseY = 0.35;
    // As 0x1c0e65, the low twelve bits e65 set flags 0, 2, 5, 6, 9, 10 and 11. Above them mouseX
    // is step 0 and mouseY step 14. The value 0.35 lies halfway between steps 13 and 14 and goes
    // up, hence the 0.4 read back below.
    EXPECT_EQ(control.marshal(&c), "650e1c");
    const auto mixed = control.demarshal<HovercraftControl>("650e1c");
    EXPECT_TRUE(mixed.forward && mixed.jump && mixed.right && mixed.action1 && mixed.kickOff && mixed.action0 &&
                mixed.airborneTrick);
    EXPECT_FALSE(mixed.backward || mixed.crouch || mixed.left || mixed.trickMode || mixed.trickStart);
    EXPECT_EQ(mixed.mouseX, -1.0);
    EXPECT_NEAR(mixed.mouseY, 0.4, 1e-12);
}

TEST(HovercraftRecords, Wrap180KeepsHeadingsWithinHalfATurn)
{
    // Both ends of the range stay as they are, and 540 gives 180, not -180. More than one turn is
    // taken off where needed: 725 - 720 = 5.
    const struct { double in, out; } cases[] = {
        {0, 0}, {180, 180}, {-180, -180}, {190, -170}, {-190, 170}, {-340, 20}, {540, 180}, {725, 5}, {-725, -5},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HovercraftWrap180(c.in), c.out) << c.in;
}
