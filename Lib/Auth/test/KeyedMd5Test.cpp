#include "Auth/KeyedMd5.h"

#include "Auth/Md5.h"
#include "TestLogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

std::string hexOf(const u8* d, size_t n)
{
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        s += digits[d[i] >> 4];
        s += digits[d[i] & 15];
    }
    return s;
}

std::string md5Hex(const std::string& text, size_t chunk)
{
    MD5_CTX c;
    MD5Init(&c);
    for (size_t i = 0; i < text.size(); i += chunk)
        MD5Update(&c, reinterpret_cast<const u8*>(text.data() + i),
                  static_cast<unsigned>(std::min(chunk, text.size() - i)));
    u8 d[16];
    MD5Final(d, &c);
    return hexOf(d, 16);
}

TEST(Md5, Rfc1321TestSuite)
{
    const std::pair<std::string, std::string> cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& [text, digest] : cases)
        for (size_t chunk : {size_t{1}, size_t{7}, size_t{63}, size_t{64}, size_t{1000}})
            EXPECT_EQ(md5Hex(text, chunk), digest) << text << " in pieces of " << chunk;
}

TEST(Md5, FinalClearsTheContext)
{
    MD5_CTX c;
    MD5Init(&c);
    MD5Update(&c, reinterpret_cast<const u8*>("abc"), 3);
    u8 d[16];
    MD5Final(d, &c);
    const MD5_CTX zero{};
    EXPECT_EQ(std::memcmp(&c, &zero, sizeof c), 0);
}

std::vector<u8> bytes(size_t n, u8 b)
{
    return std::vector<u8>(n, b);
}

std::vector<u8> bytes(const char* s)
{
    return std::vector<u8>(s, s + std::strlen(s));
}

std::string mac(const std::vector<u8>& key, const std::vector<u8>& data)
{
    KeyedMd5 k;
    k.setKey(key.data(), static_cast<int>(key.size()));
    k.addData(data.data(), static_cast<int>(data.size()));
    u8 out[16];
    k.finalizeHashAndResetData(out);
    return hexOf(out, 16);
}

TEST(KeyedMd5, Rfc2202TestCases)
{
    std::vector<u8> key4;
    for (u8 i = 1; i <= 25; ++i)
        key4.push_back(i);
    const struct
    {
        std::vector<u8> key;
        std::vector<u8> data;
        const char* digest;
    } cases[] = {
        {bytes(16, 0x0b), bytes("Hi There"), "9294727a3638bb1c13f48ef8158bfc9d"},
        {bytes("Jefe"), bytes("what do ya want for nothing?"), "750c783e6ab0b503eaa86e310a5db738"},
        {bytes(16, 0xaa), bytes(50, 0xdd), "56be34521d144c88dbb8c733f0e8b3f6"},
        {key4, bytes(50, 0xcd), "697eaf0aca3a3aea3a75164746ffaa79"},
        {bytes(16, 0x0c), bytes("Test With Truncation"), "56461ef2342edc00f9bab995690efd4c"},
        {bytes(80, 0xaa), bytes("Test Using Larger Than Block-Size Key - Hash Key First"),
         "6b1ab7fe4bd7bf8f0b62e6ce61b9d0cd"},
        {bytes(80, 0xaa), bytes("Test Using Larger Than Block-Size Key and Larger Than One Block-Size Data"),
         "6f630fad67cda0ee1fb1f562db3aa53e"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(mac(c.key, c.data), c.digest);
}

TEST(KeyedMd5, LongKeysAreReplacedByTheirDigest)
{
    std::vector<u8> key65(65);
    for (size_t i = 0; i < key65.size(); ++i)
        key65[i] = static_cast<u8>(i * 7 + 1);
    MD5_CTX c;
    MD5Init(&c);
    MD5Update(&c, key65.data(), 65);
    std::vector<u8> digest(16);
    MD5Final(digest.data(), &c);
    const std::vector<u8> data = bytes("payload");
    EXPECT_EQ(mac(key65, data), mac(digest, data));
    // 64 bytes are used unchanged.
    const std::vector<u8> key64(key65.begin(), key65.begin() + 64);
    MD5Init(&c);
    MD5Update(&c, key64.data(), 64);
    MD5Final(digest.data(), &c);
    EXPECT_NE(mac(key64, data), mac(digest, data));
}

TEST(KeyedMd5, MessagesInARowAndReset)
{
    KeyedMd5 k;
    k.setKey("Jefe");
    k.addData("what do ya want ");
    k.addData("for nothing?");
    EXPECT_EQ(std::u16string(k.finalizeHashAndResetData()), u"750c783e6ab0b503eaa86e310a5db738");
    k.addData("what do ya want for nothing?");
    EXPECT_EQ(std::u16string(k.finalizeHashAndResetData()), u"750c783e6ab0b503eaa86e310a5db738");
    k.addData("something else");
    k.resetData();
    const std::u16string empty = k.finalizeHashAndResetData();
    EXPECT_EQ(hexOf(nullptr, 0), "");
    EXPECT_EQ(std::string(empty.begin(), empty.end()), mac(bytes("Jefe"), {}));
    // A copy carries the whole state.
    k.addData("what do ya ");
    KeyedMd5 copy = k;
    copy.addData("want for nothing?");
    EXPECT_EQ(std::u16string(copy.finalizeHashAndResetData()), u"750c783e6ab0b503eaa86e310a5db738");
}

TEST(KeyedMd5, NullAndEmptyInputsAddNothing)
{
    KeyedMd5 k;
    k.setKey("key");
    k.addData(static_cast<const u8*>(nullptr), 5);
    k.addData(reinterpret_cast<const u8*>("abc"), 0);
    k.addData(static_cast<const char*>(nullptr));
    k.addData("");
    k.addData(static_cast<const WChar*>(nullptr));
    k.addData(u"");
    u8 out[16];
    k.finalizeHashAndResetData(out);
    EXPECT_EQ(hexOf(out, 16), mac(bytes("key"), {}));
}

TEST(KeyedMd5, WideTextHashesAsLatin1)
{
    KeyedMd5 k;
    k.setKey(u"k\u00E9y");
    k.addData(u"caf\u00E9 \u00FF");
    u8 out[16];
    k.finalizeHashAndResetData(out);
    EXPECT_EQ(hexOf(out, 16), mac({'k', 0xE9, 'y'}, {'c', 'a', 'f', 0xE9, ' ', 0xFF}));
}

TEST(KeyedMd5, WideTextAbove255IsIgnoredAndLogged)
{
    TestLogCapture capture;
    KeyedMd5 k;
    k.setKey("key");
    k.addData("a");
    k.addData(u"\u20AC");
    u8 out[16];
    k.finalizeHashAndResetData(out);
    EXPECT_EQ(hexOf(out, 16), mac(bytes("key"), bytes("a")));
    EXPECT_TRUE(capture.has(
        u"KeyedMd5::addData(wchar_t const * dataIn): dataIn can not be converted to utf8, ignoring\n", 4));
}

TEST(KeyedMd5, WideKeyAbove255UsesItsUtf8Form)
{
    KeyedMd5 k;
    k.setKey(u"\u20AC");
    k.addData("x");
    u8 out[16];
    k.finalizeHashAndResetData(out);
    EXPECT_EQ(hexOf(out, 16), mac({0xE2, 0x82, 0xAC}, bytes("x")));
}

TEST(KeyedMd5, TextForms)
{
    u8 digest[16];
    for (int i = 0; i < 16; ++i)
        digest[i] = static_cast<u8>(i * 17);
    WChar text[33];
    KeyedMd5HashToString(digest, text);
    EXPECT_EQ(std::u16string(text), u"00112233445566778899aabbccddeeff");
    u8 key[20];
    for (int i = 0; i < 20; ++i)
        key[i] = static_cast<u8>(0xF0 + i);
    KeyedMd5KeyToString(key, text);
    EXPECT_EQ(std::u16string(text), u"f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff");
}

}  // namespace
