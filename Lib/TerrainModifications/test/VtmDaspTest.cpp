// The vector terrain modification's records: their bytes against the independent packer
// test/data/vtm_record_model.py (its output in vtm_records.txt), text forms printed and parsed back
// to the same bytes, and the refused inputs.
#include "TerrainModifications/VectorThreedTerrainModificationDasp.h"

#include "Tbuf/PoTbuf.h"

#include "RecordCodec.h"
#include "TestLogCapture.h"

#include "ZamtaCore/StringId.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

const RecordCodec<VtmDasp> kDasp = ZAMTA_RECORD_CODEC(VtmDasp);
const RecordCodec<VtmData> kData = ZAMTA_RECORD_CODEC(VtmData);

// The packer's cases by name.
const std::map<std::string, std::vector<u8>>& Model()
{
    static const std::map<std::string, std::vector<u8>> model = [] {
        std::map<std::string, std::vector<u8>> m;
        std::ifstream in(std::string(ZAMTA_TEST_DATA_DIR) + "/vtm_records.txt");
        std::string name, hex;
        while (in >> name >> hex)
            m[name] = RecordBytesFromHex(hex);
        return m;
    }();
    return model;
}

template <class R>
std::vector<u8> Pack(const RecordCodec<R>& c, const R& r)
{
    std::vector<u8> out(4096, 0xEE);
    out.resize(c.marshal(r, out.data(), static_cast<unsigned>(out.size())));
    return out;
}

template <class R>
std::string Print(const RecordCodec<R>& c, const R& r)
{
    std::vector<char> text(64 * 1024);
    c.print(text.data(), static_cast<unsigned>(text.size()), &r);
    return text.data();
}

// Bytes -> record -> bytes, and text -> record -> the same bytes.
template <class R>
void ExpectRoundTrips(const RecordCodec<R>& c, const std::vector<u8>& bytes)
{
    auto back = std::make_unique<R>();
    unsigned used = 0;
    ASSERT_EQ(c.demarshal(bytes.data(), static_cast<unsigned>(bytes.size()), back.get(), &used), Ok);
    EXPECT_EQ(used, bytes.size());
    EXPECT_EQ(Pack(c, *back), bytes);
    const std::string text = Print(c, *back);
    auto parsed = std::make_unique<R>();
    ASSERT_NE(c.parse(text.c_str(), static_cast<unsigned>(text.size()), parsed.get()), 0u) << text;
    EXPECT_EQ(Pack(c, *parsed), bytes) << text;
}

VtmSample PatternSample(u32 i)
{
    return VtmSample{i % 3 == 0 ? 0u : 1u, i * 0x01000193u + 7u, (i * 41u) & 0xFFFFu};
}

TEST(VtmDasp, MembersPackAsTheModelAndRoundTrip)
{
    struct Case
    {
        const char* model;
        VtmDasp record;
        const char* text;  // nullptr: not checked
    };
    std::vector<Case> cases;
    VtmDasp r{};
    r.code = 32;
    // Three columns more and no row more: 4 x 1 blocks.
    r.vtmHeader = VtmHeader{2, 12, 5, ~0ull, 3, 0, 123456789012ull};
    cases.push_back({"header", r,
                     "VtmDasp={code=32 vtmHeader={cubeFace=2 detailLevel=12 x0=5 y0=-1 xdeltaMinusOne=3 "
                     "ydeltaMinusOne=0 stepNumber=123456789012}}\n"});
    r = {};
    r.code = 2;
    r.local.globalParity = 1;
    r.local.posMode = 2;
    r.local.carriedAndOut = 0x0123456789ABCDEFull;
    cases.push_back({"localCarried", r, "VtmDasp={code=2 local={globalParity=1 posMode=2 carriedAndOut=81985529216486895}}\n"});
    r = {};
    r.code = 2;
    r.local.posMode = 0;
    r.local.outAndAbout.localPos = {1.5, -2.25, 1000};
    cases.push_back({"localOut", r, nullptr});
    r = {};
    r.code = 5;
    r.name.name = StringIdToStringIdLeaky(GetStringId(u"H\u00fcgel 7"));
    cases.push_back({"name", r, "VtmDasp={code=5 name={name=\"H\u00fcgel 7\"}}\n"});
    r = {};
    r.code = 128;
    r.largeDaspManDasp.code = 5;
    r.largeDaspManDasp.largeDaspTime = 0x3FF0000000000000ull;
    cases.push_back({"largeDaspMan", r,
                     "VtmDasp={code=128 largeDaspManDasp={SwobLargeDaspManDasp={code=5 "
                     "largeDaspTime=4607182418800017408}}}\n"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        const std::vector<u8>& want = Model().at(c.model);
        EXPECT_EQ(Pack(kDasp, c.record), want);
        if (c.text != nullptr)
            EXPECT_EQ(Print(kDasp, c.record), c.text);
        ExpectRoundTrips(kDasp, want);
    }
    // Sizes after the code: local carried 10, local out and about 11, the header 26.
    EXPECT_EQ(Model().at("localCarried").size(), 11u);
    EXPECT_EQ(Model().at("localOut").size(), 12u);
    EXPECT_EQ(Model().at("header").size(), 27u);
}

TEST(VtmDasp, UnknownCodeIsRefused)
{
    TestLogCapture log;
    const u8 bytes[] = {3, 0, 0, 0};
    VtmDasp r{};
    unsigned used = 0;
    EXPECT_NE(kDasp.demarshal(bytes, sizeof bytes, &r, &used), Ok);
    EXPECT_TRUE(log.contains(u"bad union selector: 3"));
}

TEST(SwobLargeDaspManDasp, PrefixedCodeIsItsBigEndianBytes)
{
    SwobLargeDaspManDasp r{};
    r.code = (143u << 8) + 3u + 2u;
    r.largeDaspTime = 0x3FF0000000000000ull;
    std::vector<u8> out(64);
    out.resize(SwobLargeDaspManDaspMarshal(r, out.data(), 64));
    EXPECT_EQ(out, Model().at("largeTimePrefixed"));
    EXPECT_EQ(out[0], 143u);
    EXPECT_EQ(out[1], 5u);
    // The reader takes indexes 0 to 15 only (codes 3 to 18).
    TestLogCapture log;
    for (u8 code : {2, 19}) {
        const u8 bytes[9] = {code};
        SwobLargeDaspManDasp back{};
        unsigned used = 0;
        EXPECT_NE(SwobLargeDaspManDaspDemarshal(bytes, sizeof bytes, &back, &used), Ok) << int(code);
    }
}

TEST(VtmData, SamplesPackAsTheModel)
{
    auto one = std::make_unique<VtmData>();
    one->numSamples = 1;
    one->samples[0] = VtmSample{1, 0xFFFFFFFFu, 0xFFFFu};
    EXPECT_EQ(Pack(kData, *one), Model().at("dataOne"));
    EXPECT_EQ(Model().at("dataOne").size(), 9u);
    EXPECT_EQ(Print(kData, *one), "VtmData={numSamples=1 samples=[edited=1 height=-1 type=65535]}\n");
    ExpectRoundTrips(kData, Model().at("dataOne"));

    auto full = std::make_unique<VtmData>();
    full->numSamples = 256;
    for (u32 i = 0; i < 256; ++i)
        full->samples[i] = PatternSample(i);
    EXPECT_EQ(Model().at("dataFull").size(), 1570u);
    EXPECT_EQ(Pack(kData, *full), Model().at("dataFull"));
    ExpectRoundTrips(kData, Model().at("dataFull"));
    // The buffer variant fits the largest record.
    PoTbuf* tbuf = VtmDataMarshal(*full);
    ASSERT_NE(tbuf, nullptr);
    EXPECT_EQ(tbuf->length(), 1570u);
    tbuf->deleteMe(__FILE__, __LINE__);
}

TEST(VtmData, MoreThan256SamplesAreRefused)
{
    TestLogCapture log;
    std::vector<u8> bytes = Model().at("dataFull");
    bytes[0] = 0x80;  // 257 samples: the count's ninth bit and ...
    bytes[1] = 0x80;  // ... its lowest bit (the padding is zero on the wire)
    bytes.resize(2 + (49 * 257 + 7) / 8, 0);
    auto r = std::make_unique<VtmData>();
    unsigned used = 0;
    EXPECT_NE(kData.demarshal(bytes.data(), static_cast<unsigned>(bytes.size()), r.get(), &used), Ok);
}

TEST(VtmData, ShortTextIsRefused)
{
    TestLogCapture log;
    const std::string text = "VtmData={numSamples=2 samples=[edited=1 height=3 type=4]}\n";
    auto r = std::make_unique<VtmData>();
    EXPECT_EQ(kData.parse(text.c_str(), static_cast<unsigned>(text.size()), r.get()), 0u);
}

}  // namespace

namespace {

TEST(VtmDaspWarehouse, StoresReceivedMembersUntilTheObjectStarts)
{
    auto w = std::make_unique<VtmDaspWarehouse>();
    w->clear();
    EXPECT_FALSE(w->vtmHeaderPresent);
    VtmDasp r{};
    r.code = 32;
    r.vtmHeader = VtmHeader{2, 12, 5, 6, 0, 0, 99};
    w->store(r);
    r = {};
    r.code = 2;
    r.local.posMode = 2;
    r.local.carriedAndOut = 42;
    w->store(r);
    r = {};
    r.code = 128;
    r.largeDaspManDasp.code = 6;
    w->store(r);  // not kept: it goes to the large-record manager
    EXPECT_TRUE(w->vtmHeaderPresent);
    EXPECT_TRUE(w->vtmHeaderChanged);
    EXPECT_EQ(w->vtmHeader.x0, 5u);
    EXPECT_EQ(w->vtmHeader.stepNumber, 99u);
    EXPECT_TRUE(w->localPresent);
    EXPECT_EQ(w->local.carriedAndOut, 42u);
    EXPECT_FALSE(w->globalPresent);
    EXPECT_FALSE(w->dStaticPresent);
    EXPECT_TRUE(w->anyChanged);
}

}  // namespace
