// Large record files against digests computed by Python's hashlib (MD5 of the little-endian time
// followed by the data).
#include "Swob/SwobLargeDaspFile.h"

#include "RecordCodec.h"

#include "Tbuf/PoTbufChain.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

TEST(SwobLargeDaspFile, LayoutAndDigests)
{
    // An empty file of the time 1.0: 24 bytes that verify.
    const std::vector<u8> empty = MakeSwobLargeDaspFile(1.0, nullptr, 0);
    EXPECT_EQ(empty, RecordBytesFromHex("000000000000f03fe02e0d84c1f7b647c18ab9646d57ec89"));
    u64 bits = 0;
    EXPECT_TRUE(SwobLargeDaspFileVerifies(empty.data(), empty.size(), &bits));
    EXPECT_EQ(bits, 0x3FF0000000000000ull);

    const std::string text = "terrain";
    const std::vector<u8> file = MakeSwobLargeDaspFile(1.0, reinterpret_cast<const u8*>(text.data()), text.size());
    ASSERT_EQ(file.size(), 24u + 7u);
    EXPECT_EQ(std::vector<u8>(file.begin() + 8, file.begin() + 24),
              RecordBytesFromHex("6fada138c4fe986c3b6d7c74e8ae622a"));
    EXPECT_EQ(std::string(file.begin() + 24, file.end()), text);
    EXPECT_TRUE(SwobLargeDaspFileVerifies(file.data(), file.size()));

    // A changed byte, a short file.
    std::vector<u8> changed = file;
    changed[30] ^= 1;
    EXPECT_FALSE(SwobLargeDaspFileVerifies(changed.data(), changed.size()));
    for (size_t n : {0u, 8u, 23u})
        EXPECT_FALSE(SwobLargeDaspFileVerifies(file.data(), n)) << n;

    // The chain form: the same file with the time 1.0, the chain left as it was.
    PoTbufChain* chain = MakeTbufChain(0, __FILE__, __LINE__);
    std::memcpy(chain->extend(7, __FILE__, __LINE__), text.data(), 7);
    PoTbufChain* digested = MakeSwobLargeDaspDigestedChain(chain);
    std::vector<u8> back(digested->chainLength());
    digested->copyChainData(0, back.data(), u32(back.size()));
    EXPECT_EQ(back, file);
    EXPECT_EQ(chain->chainLength(), 7u);
    TbufChainDelete(chain, __FILE__, __LINE__);
    TbufChainDelete(digested, __FILE__, __LINE__);
}

}  // namespace
