// The parts framework's records: wire bytes worked by hand from the byte layouts (7-bit packed
// names, the 10-bit boost, codes in as few bytes as hold them), text forms, refused selectors and
// short inputs, and the editable-property table.
#include "Parts/PartsFrameworkDasp.h"

#include "Edprop/EdpropTypeDesc.h"
#include "Edprop/EdpropValue.h"
#include "TestLogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The count the marshaller returns, not the buffer's size, sets the length of the result, so a
// comparison with expected bytes also checks that nothing extra was written.
std::vector<u8> Marshal(const PartsFrameworkDasp& r)
{
    u8 buffer[256];
    const unsigned n = PartsFrameworkDaspMarshal(r, buffer, sizeof buffer);
    return {buffer, buffer + n};
}

std::vector<u8> Marshal(const PartsFrameworkDeve& r)
{
    u8 buffer[256];
    const unsigned n = PartsFrameworkDeveMarshal(r, buffer, sizeof buffer);
    return {buffer, buffer + n};
}

// Uses EXPECT_EQ because the ASSERT macros return without a value and can't be used in a function
// that returns one. After a failed read the caller still gets a record, so its own checks go on.
PartsFrameworkDasp Read(const std::vector<u8>& bytes, unsigned* used = nullptr)
{
    PartsFrameworkDasp r{};
    unsigned consumed = 0;
    EXPECT_EQ(PartsFrameworkDaspDemarshal(bytes.data(), static_cast<unsigned>(bytes.size()), &r, &consumed), Ok);
    if (used != nullptr)
        *used = consumed;
    return r;
}

std::string Text(const PartsFrameworkDasp& r)
{
    char buffer[512];
    PartsFrameworkDaspPrettyPrintToBuffer(buffer, sizeof buffer, &r);
    return buffer;
}

PartsFrameworkDasp Script(const char16_t* name)
{
    PartsFrameworkDasp r{};
    r.code = 40;
    r.partsScript.filename = StringIdToStringIdLeaky(GetStringId(name));
    return r;
}

TEST(PartsFrameworkDaspTest, ScriptNamesPackSevenBitsACharacter)
{
    PartsFrameworkDasp empty{};
    empty.code = 40;
    // An empty name is still written as its length byte: 0x28 is code 40, and the 0 after it is
    // the character count.
    EXPECT_EQ(Marshal(empty), (std::vector<u8>{0x28, 0x00}));
    EXPECT_EQ(Text(empty), "PartsFrameworkDasp={code=40 partsScript={filename=\"\"}}\n");

    // "abcdefgh": 56 bits, 7 bytes; one more character takes one more byte, its low bits 0.
    const std::vector<u8> eight = {0x28, 8, 0xc3, 0x8b, 0x1e, 0x4c, 0xb9, 0xb3, 0xe8};
    // Characters are packed from the high bit down. 'a' is 1100001 and 'b' is 1100010, so the
    // first byte is 1100001 plus the 1 that starts 'b', 0xc3. The next is the remaining 100010 of
    // 'b' plus the 11 that starts 'c', 0x8b.
    EXPECT_EQ(Marshal(Script(u"abcdefgh")), eight);
    const std::vector<u8> nine = {0x28, 9, 0xc3, 0x8b, 0x1e, 0x4c, 0xb9, 0xb3, 0xe8, 0xd2};
    // The ninth character, 'i', is 1101001. Its 7 bits fill the top of a new byte and leave one 0
    // below, giving 0xd2.
    EXPECT_EQ(Marshal(Script(u"abcdefghi")), nine);
    unsigned used = 0;
    const PartsFrameworkDasp back = Read(nine, &used);
    EXPECT_EQ(used, nine.size());
    EXPECT_EQ(back.code, 40u);
    EXPECT_EQ(std::u16string(back.partsScript.filename.chars()), u"abcdefghi");
}

TEST(PartsFrameworkDaspTest, ItemsTravelWithTheirLayouts)
{
    PartsFrameworkDasp owner{};
    owner.code = 41;
    owner.prevOwner = 0x0102030405060708ull;
    // Numbers travel with the highest byte first, as the ascending bytes show.
    EXPECT_EQ(Marshal(owner), (std::vector<u8>{41, 1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(Text(owner), "PartsFrameworkDasp={code=41 prevOwner=72623859790382856}\n");

    PartsFrameworkDasp attachment{};
    attachment.code = 53;
    attachment.attachment = {2, 7, 900, 77};
    // One byte each for code, class id and damage, then eight for the pid and eight for the poid,
    // 19 in total. The pid 900 is 0x0384, hence the 0x03, 0x84 at its end.
    const std::vector<u8> bytes = {53, 2, 7, 0, 0, 0, 0, 0, 0, 0x03, 0x84, 0, 0, 0, 0, 0, 0, 0, 77};
    EXPECT_EQ(Marshal(attachment), bytes);
    EXPECT_EQ(Text(attachment), "PartsFrameworkDasp={code=53 attachment={classId=2 damage=7 pid=900 poid=77}}\n");
    const PartsFrameworkDasp back = Read(bytes);
    EXPECT_EQ(back.attachment.classId, 2u);
    EXPECT_EQ(back.attachment.damage, 7u);
    EXPECT_EQ(back.attachment.pid, 900u);
    EXPECT_EQ(back.attachment.poid, 77u);

    // Only the low 8 bits of a class id travel.
    attachment.attachment.classId = 300;
    // 300 is 0x12c, so 0x2c remains and the reader gets 44. A class id above 255 therefore doesn't
    // survive the trip.
    EXPECT_EQ(Read(Marshal(attachment)).attachment.classId, 300u & 0xff);

    PartsFrameworkDasp def{};
    def.code = 89;
    def.def = {1, 0x1122334455667788ull};
    // Code 89 is def 70 + 19, the last one. The record is 10 bytes: code, one byte of class id and
    // eight of pid.
    EXPECT_EQ(Marshal(def), (std::vector<u8>{89, 1, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88}));
    EXPECT_EQ(Text(def), "PartsFrameworkDasp={code=89 def={classId=1 pid=1234605616436508552}}\n");
}

TEST(PartsFrameworkDaspTest, BoostsTravelInTenBitsOfHundredths)
{
    // The value times 100, rounded, fills the top 10 of 16 bits and the low 6 stay 0. For 1.0, n =
    // 100 is 0001100100, which splits into 00011001 and 00 000000, or 0x19, 0x00. The value read
    // back is n / 100, so 1.234 returns as 1.23.
    const struct
    {
        double value;
        std::vector<u8> bytes;
        double back;
    } cases[] = {
        {1.0, {90, 0x19, 0x00}, 1.0},      // n = 100
        {10.23, {97, 0xff, 0xc0}, 10.23},  // n = 1023
        {0.0, {90, 0x00, 0x00}, 0.0},
        {1.234, {90, 0x1e, 0xc0}, 1.23},   // n = 123
        {0.015, {90, 0x00, 0x80}, 0.02},   // n = 2
    };
    for (const auto& c : cases) {
        PartsFrameworkDasp r{};
        // The first expected byte doubles as the item code, so the rows cover both the first
        // boost, 90, and the last, 97.
        r.code = c.bytes[0];
        r.boost.multiplier = c.value;
        EXPECT_EQ(Marshal(r), c.bytes) << c.value;
        EXPECT_DOUBLE_EQ(Read(c.bytes).boost.multiplier, c.back) << c.value;
    }
    PartsFrameworkDasp one{};
    one.code = 90;
    one.boost.multiplier = 1.0;
    EXPECT_EQ(Text(one), "PartsFrameworkDasp={code=90 boost={multiplier=1.0000000000000000e+00}}\n");
    EXPECT_DOUBLE_EQ(RoundPartsFrameworkBoost(1.234), 1.23);
    // 10 bits hold at most 1023, so values above 10.23 are clamped to it, and negative ones to 0,
    // before they are rounded to hundredths.
    EXPECT_DOUBLE_EQ(RoundPartsFrameworkBoost(11.0), 10.23);
    EXPECT_DOUBLE_EQ(RoundPartsFrameworkBoost(-1.0), 0.0);
}

TEST(PartsFrameworkDaspTest, AnOwnersPrefixGoesBeforeTheItemCode)
{
    // Prefix 134, attachment item 3: the code 134 x 256 + 53 in two bytes; the reader is given the
    // record at the item-code byte.
    PartsFrameworkDasp r{};
    // 134 * 256 + 53 = 34357 = 0x8635, which needs two bytes. A code below 256 is written in one.
    r.code = 134 * 256 + 53;
    r.attachment = {4, 0, 5, 6};
    const std::vector<u8> bytes = Marshal(r);
    // Two code bytes plus the 18 bytes of an attachment's fields.
    ASSERT_EQ(bytes.size(), 20u);
    EXPECT_EQ(bytes[0], 0x86);
    EXPECT_EQ(bytes[1], 0x35);
    const PartsFrameworkDasp back = Read(std::vector<u8>(bytes.begin() + 1, bytes.end()));
    EXPECT_EQ(back.code, 53u);
    EXPECT_EQ(back.attachment.pid, 5u);
    EXPECT_EQ(back.attachment.poid, 6u);
}

TEST(PartsFrameworkDaspTest, RequestsCarryTheItemAndItsModel)
{
    const struct
    {
        u32 code;
        const char* text;
    } cases[] = {
        {16, "PartsFrameworkDeve={code=16 attach={poid=77 pid=901}}\n"},
        {17, "PartsFrameworkDeve={code=17 detach={poid=77 pid=901}}\n"},
        {18, "PartsFrameworkDeve={code=18 prepareForSale={poid=77 pid=901}}\n"},
    };
    for (const auto& c : cases) {
        PartsFrameworkDeve r{};
        r.code = c.code;
        // The three arms get the same pair, so the code in each row is what decides which name
        // appears in the text.
        r.attach = r.detach = r.prepareForSale = {77, 901};
        // Requests put the poid before the pid, the reverse of the attachment record. 901 is
        // 0x0385, and 1 + 8 + 8 bytes make 17.
        std::vector<u8> expected = {static_cast<u8>(c.code), 0, 0, 0, 0, 0, 0, 0, 77, 0, 0, 0, 0, 0, 0, 0x03, 0x85};
        EXPECT_EQ(Marshal(r), expected);
        char buffer[256];
        PartsFrameworkDevePrettyPrintToBuffer(buffer, sizeof buffer, &r);
        EXPECT_STREQ(buffer, c.text);
        PartsFrameworkDeve parsed{};
        EXPECT_NE(PartsFrameworkDevePrettyParse(c.text, static_cast<unsigned>(std::string(c.text).size()), &parsed), 0u);
        EXPECT_EQ(parsed.code, c.code);
        PartsFrameworkDeve back{};
        unsigned used = 0;
        ASSERT_EQ(PartsFrameworkDeveDemarshal(expected.data(), static_cast<unsigned>(expected.size()), &back, &used), Ok);
        EXPECT_EQ(used, 17u);
    }
}

TEST(PartsFrameworkDaspTest, TextFormsParseBackInAnyOrder)
{
    // The fields are in reverse order and "extra" is no field of an attachment. The parser matches
    // names, not positions, and passes over the unknown one.
    const std::string text = "PartsFrameworkDasp={code=50 attachment={poid=77 pid=900 damage=3 classId=2 extra=1}}\n";
    PartsFrameworkDasp r{};
    ASSERT_NE(PartsFrameworkDaspPrettyParse(text.c_str(), static_cast<unsigned>(text.size()), &r), 0u);
    EXPECT_EQ(r.code, 50u);
    EXPECT_EQ(r.attachment.classId, 2u);
    EXPECT_EQ(r.attachment.damage, 3u);
    EXPECT_EQ(r.attachment.pid, 900u);
    EXPECT_EQ(r.attachment.poid, 77u);

    const std::string script = "PartsFrameworkDasp={code=40 partsScript={filename=\"parts/car.zs\"}}\n";
    PartsFrameworkDasp s{};
    ASSERT_NE(PartsFrameworkDaspPrettyParse(script.c_str(), static_cast<unsigned>(script.size()), &s), 0u);
    EXPECT_EQ(std::u16string(s.partsScript.filename.chars()), u"parts/car.zs");
    EXPECT_EQ(Text(s), script);
}

TEST(PartsFrameworkDaspTest, SelectorsOutsideTheArmsAndShortInputsAreRefused)
{
    // These values sit at the edges of the accepted codes: below 40, in the gap between 41 and 50,
    // and just above 97. The two ends of the byte's range are added.
    for (u8 code : {u8(0), u8(39), u8(42), u8(49), u8(98), u8(255)}) {
        TestLogCapture log(u"daspc");
        // 20 bytes are more than the longest one-byte-code record, 19, so a refusal here must come
        // from the code and not from missing input.
        const std::vector<u8> bytes = {code, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        PartsFrameworkDasp r{};
        unsigned used = 0;
        EXPECT_NE(PartsFrameworkDaspDemarshal(bytes.data(), static_cast<unsigned>(bytes.size()), &r, &used), Ok) << int(code);
        const std::string line = "bad union selector: " + std::to_string(code) + "\n";
        EXPECT_TRUE(log.has(std::u16string(line.begin(), line.end()), 4)) << int(code);
    }
    // The neighbours of the accepted request codes 16 to 18, with the full 17 bytes, so length
    // can't be the cause here either.
    for (u8 code : {u8(15), u8(19)}) {
        const std::vector<u8> bytes(17, 0);
        std::vector<u8> withCode = bytes;
        withCode[0] = code;
        PartsFrameworkDeve r{};
        unsigned used = 0;
        EXPECT_NE(PartsFrameworkDeveDemarshal(withCode.data(), 17, &r, &used), Ok) << int(code);
    }
    // An attachment one byte short.
    const std::vector<u8> shortAttachment = {53, 2, 7, 0, 0, 0, 0, 0, 0, 0x03, 0x84, 0, 0, 0, 0, 0, 0, 0};
    PartsFrameworkDasp r{};
    unsigned used = 0;
    // 18 bytes where 19 are needed: the poid has lost its last byte, and the record is refused
    // rather than filled in.
    EXPECT_NE(PartsFrameworkDaspDemarshal(shortAttachment.data(), static_cast<unsigned>(shortAttachment.size()), &r, &used), Ok);
}

TEST(PartsFrameworkDaspTest, TheEditablePropertiesAreTheItemsInTheirGroups)
{
    const EdpropTypeDesc* table = PartsFrameworkEdpropTable();
    ASSERT_NE(table, nullptr);
    // Two ownership entries, four groups of 20 for the attachments, two groups of 20 for the defs
    // and 8 boosts: 2 + 80 + 40 + 8 = 130.
    EXPECT_EQ(PartsFrameworkEdpropTableCount, 130u);
    // Most rows sit on the first or last index of a group. Entry i of a group is at the group's
    // start plus i, with starts 2, 22, 42, 62, 82, 102 and 122, so a shifted group shows up as a
    // wrong key.
    const struct
    {
        u32 index;
        const char16_t* key;
        const char16_t* group;
        int type;
    } cases[] = {
        {0, u"PartsScript", u"Ownership", EdpropTypeFilename},
        {1, u"PrevOwner", u"Ownership", EdpropTypeDoid},
        {2, u"AttachmentPoids0", u"Installed Poids", EdpropTypeDoid},
        {21, u"AttachmentPoids19", u"Installed Poids", EdpropTypeDoid},
        {22, u"AttachmentPids0", u"Installed Pids", EdpropTypeDoid},
        {42, u"AttachmentClassIds0", u"Installed ClassIds", EdpropTypeIntegerRange},
        {62, u"AttachmentDamage0", u"Installed Damage", EdpropTypeIntegerRange},
        {82, u"DefPids0", u"Default Pids", EdpropTypeDoid},
        {102, u"DefClassIds0", u"Default ClassIds", EdpropTypeIntegerRange},
        {121, u"DefClassIds19", u"Default ClassIds", EdpropTypeIntegerRange},
        {122, u"BoostMultipliers0", u"Boosts", EdpropTypeFloatRange},
        {129, u"BoostMultipliers7", u"Boosts", EdpropTypeFloatRange},
    };
    for (const auto& c : cases) {
        const EdpropTypeDesc& d = table[c.index];
        EXPECT_EQ(std::u16string(d.editableId), c.key) << c.index;
        EXPECT_EQ(std::u16string(d.name), c.key) << c.index;
        EXPECT_EQ(std::u16string(d.category), c.group) << c.index;
        EXPECT_EQ(static_cast<int>(d.type), c.type) << c.index;
    }
    // The upper limit equals the largest class id that fits its single wire byte.
    EXPECT_EQ(table[42].integerRange.minimum, 0);
    EXPECT_EQ(table[42].integerRange.maximum, 255);
    // The editor stops at 10, slightly under the 10.23 that the wire form can carry.
    EXPECT_FLOAT_EQ(table[122].floatRange.maximum, 10.0f);
    EXPECT_FLOAT_EQ(table[122].floatRange.step, 0.01f);

    EdpropValue v{};
    v.type = EdpropTypeIntegerRange;
    v.integerRange = 255;
    EXPECT_TRUE(PartsFrameworkEdpropTableCheck(42, v));
    v.integerRange = 300;
    EXPECT_FALSE(PartsFrameworkEdpropTableCheck(62, v));
    EdpropValue f{};
    f.type = EdpropTypeFloatRange;
    f.floatRange = 10.0;
    EXPECT_TRUE(PartsFrameworkEdpropTableCheck(122, f));
    // Just one step over the maximum, to show that the limit itself is allowed and the next
    // hundredth is not. Index 130 below is one past the last entry and is refused whatever the
    // value.
    f.floatRange = 10.01f;
    EXPECT_FALSE(PartsFrameworkEdpropTableCheck(129, f));
    EXPECT_FALSE(PartsFrameworkEdpropTableCheck(130, f));
}

}  // namespace
