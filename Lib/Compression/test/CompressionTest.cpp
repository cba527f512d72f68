// Block compression against zlib's own one-call functions, and its error answers.
#include "Compression/Compression.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Text with repeats and a stretch of pseudo-random bytes, so both deflate's matches and literals
// are exercised.
std::vector<u8> SampleData(size_t size)
{
    // Blocks of 512 bytes alternate: 0 to 511 are text, 512 to 1023 generated, 1024 onwards text
    // again, starting at letter 4 of the phrase. The fixed seed gives the same bytes on every run.
    std::vector<u8> data(size);
    u32 state = 12345;
    for (size_t i = 0; i < size; ++i) {
        if ((i / 512) % 2 == 0) {
            data[i] = static_cast<u8>("the quick brown fox "[i % 20]);
        } else {
            state = state * 1103515245u + 12345u;
            data[i] = static_cast<u8>(state >> 16);
        }
    }
    return data;
}

std::vector<u8> Compressed(const std::vector<u8>& data)
{
    // compressBound leaves enough room for a one-call compression, so success is expected here;
    // the vector is then cut to the bytes really written.
    std::vector<u8> out(compressBound(static_cast<uLong>(data.size())));
    unsigned written = 0;
    EXPECT_EQ(CompressBlock(data.data(), static_cast<unsigned>(data.size()), out.data(),
                            static_cast<unsigned>(out.size()), &written),
              CompressionSuccess);
    out.resize(written);
    return out;
}

TEST(CompressBlock, RoundTripsAndIsReadableByZlib)
{
    // Size 0 must still give a stream, as zlib writes a header and checksum around no data. Size
    // 700 ends inside the first generated block, and 100000 exceeds deflate's 32 KB window.
    for (size_t size : {size_t(0), size_t(1), size_t(700), size_t(100000)}) {
        SCOPED_TRACE(size);
        const std::vector<u8> data = SampleData(size);
        const std::vector<u8> packed = Compressed(data);
        ASSERT_GT(packed.size(), 0u);

        // The 16 spare bytes show that the length comes from the stream's end and not from the
        // size of the buffer.
        std::vector<u8> back(size + 16);
        // A nonzero start value makes the empty case fail if written is left untouched.
        unsigned written = 12345;
        EXPECT_EQ(DecompressBlock(packed.data(), static_cast<unsigned>(packed.size()), back.data(),
                                  static_cast<unsigned>(back.size()), &written),
                  CompressionSuccess);
        ASSERT_EQ(written, size);
        EXPECT_TRUE(std::equal(data.begin(), data.end(), back.begin()));

        std::vector<u8> viaZlib(size + 16);
        uLongf zlibLength = static_cast<uLongf>(viaZlib.size());
        ASSERT_EQ(uncompress(viaZlib.data(), &zlibLength, packed.data(), static_cast<uLong>(packed.size())), Z_OK);
        ASSERT_EQ(zlibLength, size);
        EXPECT_TRUE(std::equal(data.begin(), data.end(), viaZlib.begin()));
    }
}

TEST(DecompressBlock, ReadsZlibsStreams)
{
    const std::vector<u8> data = SampleData(5000);
    std::vector<u8> packed(compressBound(static_cast<uLong>(data.size())));
    uLongf packedLength = static_cast<uLongf>(packed.size());
    ASSERT_EQ(compress2(packed.data(), &packedLength, data.data(), static_cast<uLong>(data.size()), 9), Z_OK);
    // No spare room here: an output filled exactly to the stream's end must count as success, not
    // as too small.
    std::vector<u8> back(data.size());
    unsigned written = 0;
    EXPECT_EQ(DecompressBlock(packed.data(), static_cast<unsigned>(packedLength), back.data(),
                              static_cast<unsigned>(back.size()), &written),
              CompressionSuccess);
    EXPECT_EQ(written, data.size());
    EXPECT_EQ(back, data);
}

TEST(CompressBlock, OutputTooSmallReportsTheBytesProduced)
{
    const std::vector<u8> data = SampleData(20000);
    const size_t full = Compressed(data).size();
    // From no room at all up to one byte short of the full stream.
    for (unsigned room : {0u, 1u, 64u, static_cast<unsigned>(full / 2), static_cast<unsigned>(full - 1)}) {
        SCOPED_TRACE(room);
        // The extra last byte is a guard that must keep 0xEE. It also keeps the vector non-empty,
        // so room 0 still has a real pointer.
        std::vector<u8> out(room + 1, 0xEE);
        unsigned written = 12345;
        EXPECT_EQ(CompressBlock(data.data(), static_cast<unsigned>(data.size()), out.data(), room, &written),
                  CompressionOutputTooSmall);
        EXPECT_EQ(written, room);
        EXPECT_EQ(out[room], 0xEE) << "wrote past the output";
    }
}

TEST(DecompressBlock, OutputTooSmallKeepsTheLeadingBytes)
{
    const std::vector<u8> data = SampleData(20000);
    const std::vector<u8> packed = Compressed(data);
    // 19999 is one byte less than the data needs, so just the final byte is missing.
    for (unsigned room : {0u, 1u, 1000u, 19999u}) {
        SCOPED_TRACE(room);
        std::vector<u8> out(room + 1, 0xEE);
        unsigned written = 12345;
        EXPECT_EQ(DecompressBlock(packed.data(), static_cast<unsigned>(packed.size()), out.data(), room, &written),
                  CompressionOutputTooSmall);
        EXPECT_EQ(written, room);
        EXPECT_TRUE(std::equal(out.begin(), out.begin() + room, data.begin()));
        EXPECT_EQ(out[room], 0xEE) << "wrote past the output";
    }
}

TEST(DecompressBlock, InputThatIsNotACompleteZlibStreamFails)
{
    const std::vector<u8> data = SampleData(3000);
    const std::vector<u8> packed = Compressed(data);
    ASSERT_GT(packed.size(), 40u);  // the cases below change bytes up to offset 39
    std::vector<u8> badChecksum = packed;
    // The last byte belongs to the Adler-32 trailer, so the mismatch shows after all the data has
    // been inflated.
    badChecksum[packed.size() - 1] ^= 0x01;
    std::vector<u8> badHeader = packed;
    badHeader[1] ^= 0x01;  // header check bits no longer match
    std::vector<u8> badBody = packed;
    // Starts after the two header bytes, so the header still passes. The first 0xFF then selects
    // deflate's reserved block type 3, which inflate rejects.
    for (size_t i = 2; i < 40; ++i)
        badBody[i] = 0xFF;
    const std::string text = "plain text, not a zlib stream";
    struct Case
    {
        const char* what;
        std::vector<u8> bytes;
    };
    // Empty, header-only and truncated input run out while output space remains, which ResultOf
    // reports as failure. The plain text fails the header check: its first bytes, 0x70 and 0x6C,
    // form 28780, which leaves 12 when divided by 31 instead of 0.
    const Case cases[] = {
        {"empty", {}},
        {"plain text", std::vector<u8>(text.begin(), text.end())},
        {"header only", std::vector<u8>(packed.begin(), packed.begin() + 2)},
        {"truncated", std::vector<u8>(packed.begin(), packed.begin() + packed.size() / 2)},
        {"checksum", badChecksum},
        {"header check", badHeader},
        {"body", badBody},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Larger than the original data, so a full output cannot turn the expected failure into
        // OutputTooSmall.
        std::vector<u8> out(data.size() + 100);
        unsigned written = 0;
        EXPECT_EQ(DecompressBlock(c.bytes.data(), static_cast<unsigned>(c.bytes.size()), out.data(),
                                  static_cast<unsigned>(out.size()), &written),
                  CompressionFailure);
    }
}

TEST(CompressBlock, NullBuffersWithLengthsAreRefused)
{
    u8 out[64];
    unsigned written = 7;
    EXPECT_EQ(CompressBlock(nullptr, 10, out, sizeof out, &written), CompressionFailure);
    // The count is cleared before the pointers are checked, so the 7 is gone even though the call
    // was refused.
    EXPECT_EQ(written, 0u);
    const u8 in[4] = {1, 2, 3, 4};
    EXPECT_EQ(CompressBlock(in, sizeof in, nullptr, 64, &written), CompressionFailure);
    EXPECT_EQ(DecompressBlock(nullptr, 10, out, sizeof out, &written), CompressionFailure);
}

}  // namespace
