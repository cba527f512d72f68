#include "ZamtaText/Base64.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string Enc8(const std::string& in)
{
    std::vector<char> out(4 * ((in.size() + 2) / 3) + 1);
    const u8* b = reinterpret_cast<const u8*>(in.data());
    const size_t n = Base64Encode(b, b + in.size(), out.data(), out.data() + out.size());
    EXPECT_EQ(0, out[n]);
    return std::string(out.data(), n);
}

std::u16string Enc16(const std::string& in)
{
    std::vector<WChar> out(4 * ((in.size() + 2) / 3) + 1);
    const u8* b = reinterpret_cast<const u8*>(in.data());
    const size_t n = Base64Encode(b, b + in.size(), out.data(), out.data() + out.size());
    return std::u16string(out.data(), n);
}

std::string Dec8(const std::string& text)
{
    std::vector<u8> out(3 * (text.size() / 4) + 1);
    const size_t n = Base64Decode(text.data(), text.data() + text.size(), out.data(), out.data() + out.size());
    EXPECT_EQ(n, Base64Decode(text.data(), text.data() + text.size(), nullptr, nullptr));
    return std::string(reinterpret_cast<char*>(out.data()), n);
}

std::string Dec16(const std::u16string& text)
{
    std::vector<u8> out(3 * (text.size() / 4) + 1);
    const size_t n = Base64Decode(text.data(), text.data() + text.size(), out.data(), out.data() + out.size());
    return std::string(reinterpret_cast<char*>(out.data()), n);
}

bool Strict8(const std::string& text, std::string* result)
{
    std::vector<u8> out(3 * (text.size() / 4) + 1);
    size_t n = 99;
    const bool ok = Base64DecodeStrict(text.data(), text.data() + text.size(), out.data(), out.data() + out.size(), &n);
    *result = std::string(reinterpret_cast<char*>(out.data()), ok ? n : 0);
    return ok;
}

std::u16string W(const std::string& s)
{
    return std::u16string(s.begin(), s.end());
}

}  // namespace

TEST(Base64, Rfc4648Vectors)
{
    const std::pair<std::string, std::string> vectors[] = {
        {"", ""},           {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {"Man", "TWFu"},
        {"M", "TQ=="},      {"Ma", "TWE="},
    };
    for (const auto& [plain, encoded] : vectors) {
        EXPECT_EQ(encoded, Enc8(plain)) << plain;
        EXPECT_EQ(W(encoded), Enc16(plain)) << plain;
        if (!encoded.empty()) {
            EXPECT_EQ(plain, Dec8(encoded)) << encoded;
        }
        EXPECT_EQ(plain, Dec16(W(encoded))) << encoded;
        std::string strict;
        EXPECT_TRUE(Strict8(encoded, &strict)) << encoded;
        EXPECT_EQ(plain, strict);
    }
    std::string all;
    for (int i = 0; i < 256; ++i)
        all.push_back(static_cast<char>(i));
    EXPECT_EQ(all, Dec8(Enc8(all)));
    EXPECT_EQ(all, Dec16(Enc16(all)));
}

TEST(Base64, EncoderRoom)
{
    const u8 data[] = {'M', 'a', 'n', 'M'};
    char out[9];
    EXPECT_EQ(0u, Base64Encode(data, data + 4, out, out + 8));  // needs 8 + 1
    EXPECT_EQ(8u, Base64Encode(data, data + 4, out, out + 9));
    WChar wout[5];
    EXPECT_EQ(0u, Base64Encode(data, data + 4, wout, wout + 5));
    EXPECT_EQ(4u, Base64Encode(data, data + 3, wout, wout + 5));
    EXPECT_EQ(std::u16string(u"TWFu"), wout);
}

TEST(Base64, LenientDecoderCases)
{
    EXPECT_EQ(1u, Dec8("TQ==").size());
    EXPECT_EQ(std::string(""), Dec8("TWFuT"));  // 5 characters
    EXPECT_EQ(std::string(""), Dec16(u"TWFuT"));
    std::vector<u8> small(2);
    const std::string t = "TWFu";
    // The 8-bit form wants room for 3 bytes per group; the UTF-16 form for the group's bytes.
    EXPECT_EQ(0u, Base64Decode(t.data(), t.data() + 4, small.data(), small.data() + 2));
    const std::u16string w = u"TWE=";
    EXPECT_EQ(2u, Base64Decode(w.data(), w.data() + 4, small.data(), small.data() + 2));
    const std::u16string w3 = u"TWFu";
    EXPECT_EQ(0u, Base64Decode(w3.data(), w3.data() + 4, small.data(), small.data() + 2));
    // Characters outside the alphabet count as 63; "=" ends a group wherever it stands.
    EXPECT_EQ(Dec8("TW//"), Dec8("TW.."));
    EXPECT_EQ(Dec16(u"TW//"), Dec16(u"TW\u00e9\u00e9"));
    EXPECT_EQ(std::string("M"), Dec8("TQ=x"));
    EXPECT_EQ(std::string("MMa"), Dec8("TQ==TWE="));  // padding inside the text
    EXPECT_EQ(std::string(""), Dec8("===="));
    EXPECT_EQ(std::string(""), Dec16(u"T==="));
}

TEST(Base64, StrictDecoderRefusesWhatIsNotCanonical)
{
    const char* bad[] = {"TQ=",  "TQ=x", "T===", "====", "TQ==TWE=", "TW..", "TW\n\nFu", "TR==", "TWF=",
                         "Zm9v YmFy", "Zg==Zg=="};
    for (const char* b : bad) {
        std::string r;
        EXPECT_FALSE(Strict8(b, &r)) << b;
    }
    std::string r;
    EXPECT_TRUE(Strict8("", &r));
    EXPECT_TRUE(Strict8("TWE=", &r));
    EXPECT_EQ("Ma", r);
    std::vector<u8> small(1);
    size_t n;
    const std::string t = "TWE=";
    EXPECT_FALSE(Base64DecodeStrict(t.data(), t.data() + 4, small.data(), small.data() + 1, &n));
    const std::u16string w = u"Zm9vYmFy";
    std::vector<u8> out(6);
    EXPECT_TRUE(Base64DecodeStrict(w.data(), w.data() + w.size(), out.data(), out.data() + 6, &n));
    EXPECT_EQ(6u, n);
    const std::u16string wbad = u"Zm9\u00e9YmFy";
    EXPECT_FALSE(Base64DecodeStrict(wbad.data(), wbad.data() + wbad.size(), out.data(), out.data() + 6, &n));
}
