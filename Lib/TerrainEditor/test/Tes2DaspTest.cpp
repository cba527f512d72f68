// The edit session file's records: their bytes against the independent packer
// test/data/tes2_record_model.py (its output in tes2_records.txt), text forms printed and parsed back
// to the same bytes, and the refused inputs.
#include "TerrainEditor/TerrainEditSession2Dasp.h"

#include "RecordCodec.h"
#include "TestLogCapture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

const RecordCodec<Tes2Dasp> kDasp = ZAMTA_RECORD_CODEC(Tes2Dasp);

// The file is read once, on the first call, as pairs of a name and its hex digits split by
// whitespace. If it cannot be opened the map stays empty, and at() throws in the test that asks
// for a record.
const std::map<std::string, std::vector<u8>>& Model()
{
    static const std::map<std::string, std::vector<u8>> model = [] {
        std::map<std::string, std::vector<u8>> m;
        std::ifstream in(std::string(ZAMTA_TEST_DATA_DIR) + "/tes2_records.txt");
        std::string name, hex;
        while (in >> name >> hex)
            m[name] = RecordBytesFromHex(hex);
        return m;
    }();
    return model;
}

// The buffer starts as 0xEE, not zero, so a byte that marshal counts but does not write shows up
// as a difference from the model. The result is cut to the length marshal returns; 4096 leaves
// room for the largest record here, 1588 bytes.
std::vector<u8> Pack(const Tes2Dasp& r)
{
    std::vector<u8> out(4096, 0xEE);
    out.resize(kDasp.marshal(r, out.data(), static_cast<unsigned>(out.size())));
    return out;
}

std::string Print(const Tes2Dasp& r)
{
    std::vector<char> text(64 * 1024);
    kDasp.print(text.data(), static_cast<unsigned>(text.size()), &r);
    return text.data();
}

// Takes a record from bytes to struct to text and back, comparing the repacked bytes with the
// input after each decoding. A failed ASSERT ends this helper but not the test that called it.
void ExpectRoundTrips(const std::vector<u8>& bytes)
{
    auto back = std::make_unique<Tes2Dasp>();
    unsigned used = 0;
    ASSERT_EQ(kDasp.demarshal(bytes.data(), static_cast<unsigned>(bytes.size()), back.get(), &used), Ok);
    // Bytes left unread at the end count as a failure too.
    EXPECT_EQ(used, bytes.size());
    EXPECT_EQ(Pack(*back), bytes);
    const std::string text = Print(*back);
    auto parsed = std::make_unique<Tes2Dasp>();
    ASSERT_NE(kDasp.parse(text.c_str(), static_cast<unsigned>(text.size()), parsed.get()), 0u) << text;
    EXPECT_EQ(Pack(*parsed), bytes) << text;
}

TEST(Tes2Dasp, HeaderPacksAsTheModel)
{
    Tes2Dasp r{};
    r.code = 20;
    r.header = Tes2Header{1, 2, 4, 11, ~0ull, 1234, 1234 * 30};
    const std::vector<u8>& want = Model().at("header");
    EXPECT_EQ(want.size(), 28u);
    EXPECT_EQ(Pack(r), want);
    // x -1 as 64 one-bits.
    for (int i = 4; i < 12; ++i)
        EXPECT_NE(want[static_cast<size_t>(i)], 0u);
    EXPECT_EQ(Print(r), "Tes2Dasp={code=20 header={version=1 status=2 cubeFace=4 fractalLevel=11 xblock=-1 "
                        "yblock=1234 stepNumber=37020}}\n");
    ExpectRoundTrips(want);
}

TEST(Tes2Dasp, BlocksPackAsTheModel)
{
    auto r = std::make_unique<Tes2Dasp>();
    r->code = 21;
    r->block.cubeFace = 5;
    r->block.fractalLevel = 17;
    r->block.xblock = static_cast<u64>(-3);
    r->block.yblock = 70000;
    r->block.numSamples = 256;
    // The product wraps in 32 bits and spreads the heights over the whole range, so the high bits
    // are exercised. Types run from 1 to 3316 and one sample in five is edited, so a shifted field
    // would show.
    for (u32 i = 0; i < 256; ++i)
        r->block.samples[i] = Tes2Sample{i * 2654435761u, (i * 13 + 1) & 0xFFFFu, i % 5 == 0 ? 1u : 0u};
    // 20 bytes come before the samples, then 49 bits each (height 32, type 16, edited 1): 20 + 256
    // * 49 / 8 = 1588.
    EXPECT_EQ(Model().at("blockFull").size(), 1588u);
    EXPECT_EQ(Pack(*r), Model().at("blockFull"));
    ExpectRoundTrips(Model().at("blockFull"));

    *r = Tes2Dasp{};
    r->code = 21;
    r->block = Tes2Block{1, 9, 300, 2, 2, {}};
    // Height prints as signed (-2) and type as unsigned (65535). Two samples take 98 bits, so this
    // record ends inside a byte.
    r->block.samples[0] = Tes2Sample{0xFFFFFFFEu, 0xFFFFu, 1};
    r->block.samples[1] = Tes2Sample{5, 0, 0};
    EXPECT_EQ(Pack(*r), Model().at("blockTwo"));
    EXPECT_EQ(Print(*r), "Tes2Dasp={code=21 block={cubeFace=1 fractalLevel=9 xblock=300 yblock=2 numSamples=2 "
                         "samples=[height=-2 type=65535 edited=1, height=5 type=0 edited=0]}}\n");
    ExpectRoundTrips(Model().at("blockTwo"));
}

TEST(Tes2Dasp, RefusedInputs)
{
    TestLogCapture log;
    auto r = std::make_unique<Tes2Dasp>();
    // The count says 3 but the list holds two samples.
    const std::string shortText = "Tes2Dasp={code=21 block={cubeFace=1 fractalLevel=9 xblock=300 yblock=2 "
                                  "numSamples=3 samples=[height=1 type=2 edited=1, height=5 type=0 edited=0]}}\n";
    EXPECT_EQ(kDasp.parse(shortText.c_str(), static_cast<unsigned>(shortText.size()), r.get()), 0u);

    unsigned used = 0;
    const u8 unknown[] = {22, 0, 0};
    EXPECT_NE(kDasp.demarshal(unknown, sizeof unknown, r.get(), &used), Ok);
    EXPECT_TRUE(log.contains(u"bad union selector: 22"));

    // 257 samples do not fit the record.
    std::vector<u8> many = Model().at("blockFull");
    many[19] |= 0x40;  // the count's lowest bit: 256 + 1
    // Grown to 20 + 1575 bytes, enough for 257 samples, so the refusal comes from the count and
    // not from missing bytes.
    many.resize(20 + (49 * 257 + 7) / 8, 0);
    EXPECT_NE(kDasp.demarshal(many.data(), static_cast<unsigned>(many.size()), r.get(), &used), Ok);

    // A record cut short runs past its bytes.
    const std::vector<u8>& header = Model().at("header");
    EXPECT_NE(kDasp.demarshal(header.data(), 20, r.get(), &used), Ok);
}

}  // namespace
