// Expression records and files: byte layouts, the text forms, weights, and the files that fail.
#include "Expression/ExpressionDasp.h"
#include "Expression/ExpressionFile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Describes one channel to write. Weights are the stored 16-bit values, so tests can state exact
// file content.
struct TestChannel
{
    std::u16string name;
    std::vector<u32> weights;  // stored values
    u32 temporal = 30;
    u32 spatial = 2;
    int storedEntries = -1;  // numEntries written instead of the weight count when >= 0
};

// Appends one record to the bytes. The caller passes the marshal function that belongs to the
// record type, and a single record has to fit the 512-byte buffer.
template <class R>
void Put(std::vector<u8>* out, const R& record, unsigned (*marshal)(const R&, void*, unsigned))
{
    u8 buffer[512];
    const unsigned n = marshal(record, buffer, sizeof buffer);
    out->insert(out->end(), buffer, buffer + n);
}

// The file's bytes; weights are written from their stored values.
std::vector<u8> Write(const std::vector<TestChannel>& channels, u32 version = 100, u32 type = 0x45585052)
{
    std::vector<u8> out;
    Put(&out, ExpressionFileHeader{type, version, static_cast<u32>(channels.size())}, &ExpressionFileHeaderMarshal);
    for (const TestChannel& c : channels) {
        // A count of zero or more replaces the true one, which lets a test write a file whose
        // count disagrees with its weights.
        const u32 entries = c.storedEntries >= 0 ? static_cast<u32>(c.storedEntries) : static_cast<u32>(c.weights.size());
        Put(&out, ExpressionChannel{StringIdToStringIdLeaky(GetStringId(c.name.c_str())), entries, c.temporal, c.spatial},
            &ExpressionChannelMarshal);
        // Dividing by 65535 is undone when the record is marshalled, so 65535 goes in as 1.0 and
        // is stored as 65535 again.
        for (u32 w : c.weights)
            Put(&out, ExpressionChannelWeight{w / 65535.0}, &ExpressionChannelWeightMarshal);
    }
    return out;
}

// Takes ownership of the reader's raw pointer, so a test that stops early does not leak it.
std::unique_ptr<ExpressionData> Read(const std::vector<u8>& bytes, u32* size)
{
    return std::unique_ptr<ExpressionData>(ExpressionFileRead(bytes.data(), static_cast<u32>(bytes.size()), size));
}

TEST(ExpressionRecords, Bytes)
{
    std::vector<u8> header;
    Put(&header, ExpressionFileHeader{0x45585052, 100, 3}, &ExpressionFileHeaderMarshal);
    // The type is written high byte first, then version and channel count take one byte each here,
    // six in all.
    EXPECT_EQ(header, (std::vector<u8>{0x45, 0x58, 0x50, 0x52, 100, 3}));
    // Five characters: ceil((7 + 35) / 8) = 6 bytes of name, then 6 more.
    std::vector<u8> channel;
    Put(&channel, ExpressionChannel{StringIdToStringIdLeaky(GetStringId(u"smile")), 0x01020304, 7, 9},
        &ExpressionChannelMarshal);
    ASSERT_EQ(channel.size(), 12u);
    // The name's length sits in the upper seven bits of the first byte; the lowest bit already
    // belongs to the first character.
    EXPECT_EQ(channel[0] >> 1, 5);
    // After the name come the entry count in four bytes, high byte first, and one byte for each
    // resolution.
    EXPECT_EQ(std::vector<u8>(channel.begin() + 6, channel.end()), (std::vector<u8>{1, 2, 3, 4, 7, 9}));
    std::vector<u8> weight;
    Put(&weight, ExpressionChannelWeight{0.5}, &ExpressionChannelWeightMarshal);
    // 0.5 * 65535 is 32767.5, which is stored rounded up as 0x8000.
    EXPECT_EQ(weight, (std::vector<u8>{0x80, 0x00}));
}

TEST(ExpressionRecords, TextForms)
{
    char text[200];
    ExpressionFileHeader header{0x45585052, 100, 2};
    ExpressionFileHeaderPrettyPrintToBuffer(text, sizeof text, &header);
    // The type prints in decimal: 0x45585052 is 1163415634.
    EXPECT_STREQ(text, "ExpressionFileHeader={type=1163415634 version=100 numChannels=2}\n");
    ExpressionChannel channel{StringIdToStringIdLeaky(GetStringId(u"brow")), 4, 30, 1};
    ExpressionChannelPrettyPrintToBuffer(text, sizeof text, &channel);
    EXPECT_STREQ(text, "ExpressionChannel={name=\"brow\" numEntries=4 temporalResolution=30 spatialResolution=1}\n");
    ExpressionChannel parsed{};
    // Parses the text printed just above, so printing and parsing are checked against each other.
    ASSERT_GT(ExpressionChannelPrettyParse(text, static_cast<unsigned>(std::strlen(text)), &parsed), 0u);
    EXPECT_EQ(parsed.numEntries, 4u);
    EXPECT_EQ(parsed.name, GetStringId(u"brow"));
    ExpressionChannelWeight weight{1.0};
    ExpressionChannelWeightPrettyPrintToBuffer(text, sizeof text, &weight);
    EXPECT_STREQ(text, "ExpressionChannelWeight={value=1.0000000000000000e+00}\n");
}

TEST(ExpressionFile, ChannelsAndWeights)
{
    u32 size = 0;
    // The first channel sets its own resolutions while the second keeps the defaults. Its weights
    // 65535, 0 and 32768 cover both ends of the range and a value near the middle.
    auto e = Read(Write({{u"smile", {65535, 0, 32768}, 24, 3}, {u"blink", {1}}}), &size);
    ASSERT_TRUE(e);
    ASSERT_EQ(e->numChannels, 2u);
    const ExpressionChannelData& smile = e->channels[0];
    EXPECT_EQ(std::u16string(smile.name), u"smile");
    ASSERT_EQ(smile.numEntries, 3u);
    EXPECT_EQ(smile.temporalResolution, 24);
    EXPECT_EQ(smile.spatialResolution, 3);
    EXPECT_EQ(smile.weights[0], 1.0f);
    EXPECT_EQ(smile.weights[1], 0.0f);
    EXPECT_NEAR(smile.weights[2], 0.50000763, 1e-7);
    EXPECT_EQ(std::u16string(e->channels[1].name), u"blink");
    // Two channels and 3 + 1 weights: 8 + 280 + 16 = 304.
    EXPECT_EQ(size, 8u + 140u * 2u + 4u * 4u);
}

TEST(ExpressionFile, NoChannels)
{
    u32 size = 0;
    auto e = Read(Write({}), &size);
    // A file with no channels is valid and differs from a refused one: it gives an object, not
    // null.
    ASSERT_TRUE(e);
    EXPECT_EQ(e->numChannels, 0u);
    EXPECT_EQ(size, 8u);
}

TEST(ExpressionFile, LongNamesAreCutTo63)
{
    u32 size = 0;
    // The name array holds 64 units with its terminator, so 63 of the 70 characters stay. The
    // channel has no weights, which is allowed.
    auto e = Read(Write({{std::u16string(70, u'c'), {}}}), &size);
    ASSERT_TRUE(e);
    EXPECT_EQ(std::u16string(e->channels[0].name), std::u16string(63, u'c'));
}

TEST(ExpressionFile, RefusedFiles)
{
    struct Case
    {
        const char* what;
        std::vector<u8> bytes;
    };
    std::vector<u8> shortWeights = Write({{u"a", {1, 2, 3}}});
    // Three weights take six bytes and five are left. The reader's count check sees 3 > 5 / 2 = 2
    // and refuses before it allocates.
    shortWeights.pop_back();
    std::vector<u8> shortChannel = Write({{u"abc", {}}});
    // With no weights the last byte belongs to the channel record itself, so here it is the record
    // that fails.
    shortChannel.pop_back();
    // The last case claims 0x7FFFFFFF entries with only four bytes of weights behind it; the count
    // must be refused without allocating for it.
    const Case cases[] = {
        {"version 99", Write({}, 99)},
        {"another type", Write({}, 100, 0x45585053)},
        {"short header", std::vector<u8>{0x45, 0x58, 0x50, 0x52, 100}},
        {"nothing", {}},
        {"weights cut short", shortWeights},
        {"channel cut short", shortChannel},
        {"more channels than records", [] {
             std::vector<u8> b = Write({{u"a", {1}}});
             // Byte 5 is the channel count. The reader goes looking for a second channel where the
             // data has already ended.
             b[5] = 2;
             return b;
         }()},
        {"a count beyond the data", Write({{u"a", {1, 2}, 30, 2, 0x7FFFFFFF}})},
    };
    for (const Case& c : cases) {
        u32 size = 0;
        EXPECT_FALSE(Read(c.bytes, &size)) << c.what;
    }
}

}  // namespace

namespace {

// Small files for the expression fuzz target; with ZAMTA_WRITE_FUZZ_SEEDS set to a folder they
// are written there.
TEST(ExpressionFile, FuzzSeeds)
{
    const std::pair<const char*, std::vector<u8>> seeds[] = {
        {"two", Write({{u"smile", {65535, 0, 32768}}, {u"blink", {1}}})},
        {"empty", Write({})},
        {"old", Write({{u"a", {1}}}, 99)},
    };
    const char* folder = std::getenv("ZAMTA_WRITE_FUZZ_SEEDS");
    for (const auto& seed : seeds) {
        u32 size = 0;
        // Runs with or without a folder, so the seeds stay checked: the version 99 one must be
        // refused and the others must load.
        EXPECT_EQ(static_cast<bool>(Read(seed.second, &size)), std::string(seed.first) != "old");
        if (folder) {
            FILE* out = std::fopen((std::string(folder) + "/" + seed.first).c_str(), "wb");
            ASSERT_TRUE(out);
            std::fwrite(seed.second.data(), 1, seed.second.size(), out);
            std::fclose(out);
        }
    }
}

}  // namespace
