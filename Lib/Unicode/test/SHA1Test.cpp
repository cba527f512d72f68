/*
 * Checks the SHA-1 class against known digests, feeding each input once whole and once in pieces,
 * then checks the report formats and the hashing of a file. A hash takes any number of updates,
 * then one call to Final, and only then a report or the raw digest.
 */
#include "UnicodeApi/StdlibU.h"
#include "Unicode/SHA1.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace {
// Final must have been called on h before. The buffer holds the longest report used here, the
// decimal form of 20 numbers.
std::string Report(CSHA1& h, int type = CSHA1::REPORT_HEX)
{
    char out[128];
    h.ReportHash(out, sizeof out, type);
    return out;
}
}  // namespace

TEST(CSHA1, Fips180Vectors)
{
    struct Case
    {
        std::string input;
        const char* hex;
    } cases[] = {
        {"abc", "A9 99 3E 36 47 06 81 6A BA 3E 25 71 78 50 C2 6C 9C D0 D8 9D"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "84 98 3E 44 1C 3B D2 6E BA AE 4A A1 F9 51 29 E5 E5 46 70 F1"},
        {std::string(1000000, 'a'), "34 AA 97 3C D4 C4 DA A4 F6 1E EB 2B DB AD 27 31 65 34 01 6F"},
        {"", "DA 39 A3 EE 5E 6B 4B 0D 32 55 BF EF 95 60 18 90 AF D8 07 09"},
    };
    for (const Case& c : cases) {
        CSHA1 whole;
        whole.Update(reinterpret_cast<const u8*>(c.input.data()), c.input.size());
        whole.Final();
        EXPECT_EQ(c.hex, Report(whole)) << c.input.substr(0, 10);
        // The same in uneven pieces.
        CSHA1 pieces;
        size_t at = 0;
        // The steps 1, 3, 7, 15, 31, 63, 127 and so on end at changing places within SHA-1's
        // 64-byte blocks. For the empty input the loop does not run, so Final alone must give the
        // digest.
        for (size_t step = 1; at < c.input.size(); step = step * 2 + 1) {
            const size_t n = std::min(step, c.input.size() - at);
            pieces.Update(reinterpret_cast<const u8*>(c.input.data()) + at, n);
            at += n;
        }
        pieces.Final();
        EXPECT_EQ(c.hex, Report(pieces));
    }
}

TEST(CSHA1, ReportsAndFile)
{
    CSHA1 h;
    h.Update(reinterpret_cast<const u8*>("abc"), 3);
    h.Final();
    u8 digest[20];
    h.GetHash(digest);
    EXPECT_EQ(0xA9, digest[0]);
    EXPECT_EQ(0x9D, digest[19]);
    EXPECT_EQ("169 153 62 54 71 6 129 106 186 62 37 113 120 80 194 108 156 208 216 157", Report(h, CSHA1::REPORT_DIGIT));
    EXPECT_EQ("Error: Unknown report type!", Report(h, 7));
    // Room for "A9 99" and a terminator, so the report must be cut without running over.
    char tiny[6];
    h.ReportHash(tiny, sizeof tiny);
    EXPECT_STREQ("A9 99", tiny);

    const auto path = std::filesystem::temp_directory_path() / ("zamta_sha1_" + std::to_string(std::random_device{}()));
    {
        std::ofstream f(path, std::ios::binary);
        f << std::string(20000, 'a') << "abc";
    }
    const std::string p = path.string();
    CSHA1 file;
    ASSERT_TRUE(file.HashFile(std::u16string(p.begin(), p.end()).c_str()));
    // HashFile only feeds the content in; the digest still needs Final, as after Update.
    file.Final();
    CSHA1 mem;
    const std::string content = std::string(20000, 'a') + "abc";
    mem.Update(reinterpret_cast<const u8*>(content.data()), content.size());
    mem.Final();
    EXPECT_EQ(Report(mem), Report(file));
    std::filesystem::remove(path);
    CSHA1 missing;
    EXPECT_FALSE(missing.HashFile(u"/nonexistent/zamta/file"));
}
