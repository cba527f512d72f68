#include "Auth/AuthSaltedPassword.h"

#include "Auth/Md5.h"
#include "ZamtaText/Base64.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

TEST(AuthSaltedPassword, OutputSize)
{
    WChar out[40];
    EXPECT_EQ(AuthCreateSaltedPassword(u"secret", out, 32), 0u);
    EXPECT_EQ(AuthCreateSaltedPassword(u"secret", nullptr, 33), 32u);
    EXPECT_EQ(AuthCreateSaltedPassword(u"secret", out, 33), 32u);
    EXPECT_EQ(std::u16string(out).size(), 32u);
}

TEST(AuthSaltedPassword, RoundTripWithFreshSalts)
{
    WChar a[33], b[33];
    ASSERT_EQ(AuthCreateSaltedPassword(u"p\u00E4ssw\u20ACrd", a, 33), 32u);
    ASSERT_EQ(AuthCreateSaltedPassword(u"p\u00E4ssw\u20ACrd", b, 33), 32u);
    EXPECT_NE(std::u16string(a), std::u16string(b));
    EXPECT_EQ(AuthVerifySaltedPassword(u"p\u00E4ssw\u20ACrd", a), Ok);
    EXPECT_EQ(AuthVerifySaltedPassword(u"p\u00E4ssw\u20ACrd", b), Ok);
    EXPECT_EQ(AuthVerifySaltedPassword(u"p\u00E4ssw\u20ACrD", a), Error);
    EXPECT_EQ(AuthVerifySaltedPassword(u"", a), Error);
}

TEST(AuthSaltedPassword, LayoutIsSaltThenMd5OfSaltAndUtf8)
{
    WChar text[33];
    ASSERT_EQ(AuthCreateSaltedPassword(u"h\u00E9", text, 33), 32u);
    u8 record[24];
    size_t n = 0;
    ASSERT_TRUE(Base64DecodeStrict(text, text + 32, record, record + 24, &n));
    ASSERT_EQ(n, 24u);
    MD5_CTX c;
    MD5Init(&c);
    MD5Update(&c, record, 8);
    MD5Update(&c, reinterpret_cast<const u8*>("h\xC3\xA9"), 3);
    u8 digest[16];
    MD5Final(digest, &c);
    EXPECT_EQ(std::memcmp(digest, record + 8, 16), 0);
}

TEST(AuthSaltedPassword, LongPasswordsThatCreationAcceptsVerify)
{
    const std::u16string longPassword(21, u'x');
    WChar text[33];
    ASSERT_EQ(AuthCreateSaltedPassword(longPassword.c_str(), text, 33), 32u);
    EXPECT_EQ(AuthVerifySaltedPassword(longPassword.c_str(), text), Ok);
    // Beyond 99 UTF-8 bytes the password is cut, the same way on both sides.
    const std::u16string veryLong(150, u'y');
    ASSERT_EQ(AuthCreateSaltedPassword(veryLong.c_str(), text, 33), 32u);
    EXPECT_EQ(AuthVerifySaltedPassword(veryLong.c_str(), text), Ok);
}

TEST(AuthSaltedPassword, MalformedTextsFail)
{
    WChar text[33];
    ASSERT_EQ(AuthCreateSaltedPassword(u"pw", text, 33), 32u);
    std::u16string good(text);
    const std::u16string cases[] = {
        good.substr(0, 31),
        good + u"AAAA",
        good.substr(0, 31) + u"!",
        good.substr(0, 28) + u"====",
        u"",
    };
    for (const std::u16string& s : cases)
        EXPECT_EQ(AuthVerifySaltedPassword(u"pw", s.c_str()), Error);
    EXPECT_EQ(AuthVerifySaltedPassword(u"pw", nullptr), Error);
    std::u16string flipped = good;
    flipped[20] = flipped[20] == u'A' ? u'B' : u'A';
    EXPECT_EQ(AuthVerifySaltedPassword(u"pw", flipped.c_str()), Error);
}

}  // namespace
