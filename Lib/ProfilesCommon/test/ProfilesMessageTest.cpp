// Profile match records and the picture address check.
#include "ProfilesCommon/ProfilesMessage.h"

#include "TestLogCapture.h"
#include "WireRecordBytes.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using Bytes = std::vector<u8>;

std::unique_ptr<ProfilesMessage> Decode(const Bytes& bytes)
{
    WireChain chain(bytes);
    return std::unique_ptr<ProfilesMessage>(NewProfilesMessageFromTbufChain(chain));
}

TEST(ProfilesMessageTest, GoldenBytesAndRoundTrips)
{
    ProfilesMessage request;
    EXPECT_EQ(request.discriminant_, ProfilesMessageNoType);
    request.makeZamtaMatchRequest(1, 2);
    const Bytes requestBytes{1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 2};
    EXPECT_EQ(TakeTbufBytes(request.buildTbuf()), requestBytes);
    ProfilesMessage reply;
    reply.makeZamtaMatchReply(1, 2, 3, 4);
    Bytes replyBytes = requestBytes;
    replyBytes[0] = 2;
    replyBytes.push_back(3);
    replyBytes.push_back(4);
    EXPECT_EQ(TakeTbufBytes(reply.buildTbuf()), replyBytes);
    auto back = Decode(replyBytes);
    EXPECT_EQ(back->discriminant_, ProfilesMessageZamtaMatchReply);
    EXPECT_EQ(back->pilotDoid_, 1u);
    EXPECT_EQ(back->matchDoid_, 2u);
    EXPECT_EQ(back->matchResultA_, 3);
    EXPECT_EQ(back->matchResultB_, 4);
    ProfilesMessage none;
    EXPECT_EQ(TakeTbufBytes(none.buildTbuf()), Bytes{0});
}

TEST(ProfilesMessageTest, UnknownAndShortPayloads)
{
    TestLogCapture log(u"ProfilesCommon");
    EXPECT_EQ(Decode({5})->discriminant_, ProfilesMessageNoType);
    EXPECT_TRUE(log.has(u"tag=81372891 ProfilesMessage - decoded unknown discriminant 5\n", 2));
    // A cut payload never reads past its end; missing fields read 0.
    auto cut = Decode({2, 0, 0, 0, 0, 0, 0, 0, 9, 0, 0});
    EXPECT_EQ(cut->pilotDoid_, 9u);
    EXPECT_EQ(cut->matchDoid_, 0u);
    EXPECT_EQ(Decode({})->discriminant_, ProfilesMessageNoType);
}

TEST(ProfilesMessageTest, LegalImageUrls)
{
    struct Case
    {
        const WChar* url;
        bool legal;
        const char16_t* line;
    };
    const Case cases[] = {
        {u"http://a.com/x/pic.PNG", true, nullptr},
        {u"http://a.com/p.jpeg", true, nullptr},
        {u"http://a.com/x.png?x=1", false, u"has ? symbol, might be script"},
        {u"HTTP://a.com/x.png", false, u"does not start with http://"},
        {u"https://a.com/x.png", false, u"does not start with http://"},
        {u"http:", false, u"does not start with http://"},
        {u"http://localhost/pic", false, u"has no extension"},
        {u"http://a.com/pic", false, u"has unsupported file extension for image"},
    };
    for (const Case& c : cases) {
        TestLogCapture log(u"ProfilesCommon");
        EXPECT_EQ(IsLegalImageUrl(c.url), c.legal) << std::u16string(c.url).size();
        if (c.line)
            EXPECT_TRUE(log.has(u"IsLegalImageUrl( '" + std::u16string(c.url) + u"' ) " + c.line, 3));
        else
            EXPECT_TRUE(log.lines.empty());
    }
    EXPECT_FALSE(IsLegalImageUrl(nullptr));
}

}  // namespace
