// The messenger's URL opener: pages open with a login ticket when signed on, and fall back to the
// plain page when the ticket cannot be made or opened; only web pages open.
#include "Im/ImUrlOpener.h"

#include "Unicode/UniString.h"
#include "Url/PoxUrlGenerator.h"
#include "ZamtaCore/StringId.h"
#include "ZamtaText/Utf8Strings.h"

#include "TestLogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Runs an ImUrlOpener against a fake address generator and a recording open function, so no
// browser is started and the outcome is checked as text. For a signed-on page the opener asks
// FakeGenerator for a ticket address and hands that to RecordingOpen; a refusal makes it try again
// with the plain page. RecordingOpen is a free function without an object, so its record and its
// switch are globals, which SetUp resets before a test. TearDown then searches the captured log
// for ticket details.
std::vector<std::string> gOpened;
bool gRefuseTicketPages = false;

bool RecordingOpen(const WChar* url)
{
    const std::string text = U16ToUtf8String(url);
    if (gRefuseTicketPages && text.find("ticket") != std::string::npos)
        return false;
    if (!ImIsWebUrl(url))
        return false;
    gOpened.push_back(text);
    return true;
}

// A generator that formats "GenTicketSsl" as a ticket address and other names as a page.
class FakeGenerator final : public PixUrlGenerate
{
public:
    Result getUrlArgs(StringId* out, const WChar* templateName, PrintfArgList args) override
    {
        // Recorded before the failure switch is looked at, so failed requests are listed too.
        calls.push_back(U16ToUtf8String(templateName));
        *out = StringId();
        if (fail)
            return Error;
        const std::u16string name = templateName;
        UniString text;
        if (name == u"GenTicketSsl")
            text = VsprintfUniString(u"https://login.test/ticket?user=%s&pw=%s&sessionkey=k&url=%s", args);
        else if (name == u"ProfilesViewByNameUrl")
            text = VsprintfUniString(u"https://www.test/profile?name=%s", args);
        else
            return Error;
        *out = StringId(text.text());
        return Ok;
    }
    Result getUrlVar(StringId*, const WChar*) override { return Error; }
    std::vector<std::string> calls;
    bool fail = false;
};

class ImUrlOpenerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        gOpened.clear();
        gRefuseTicketPages = false;
    }
    void TearDown() override
    {
        // The ticket's query never reaches the opener's log lines. (The string table's
        // first-reference line, priority 5, shows every interned text, this one too.)
        for (const TestLogCapture::Line& line : log.lines) {
            if (line.facility != u"ImApp")
                continue;
            EXPECT_EQ(line.message.find(u"sessionkey"), std::u16string::npos) << U16ToUtf8String(line.message.c_str());
            EXPECT_EQ(line.message.find(u"pw="), std::u16string::npos);
        }
    }
    // Declared first and so destroyed last: the capture covers the opener's whole life, and the
    // opener goes before the generator it points to.
    TestLogCapture log;
    FakeGenerator generator;
    ImUrlOpener opener{&RecordingOpen};
};

TEST_F(ImUrlOpenerTest, SignedOnPagesOpenThroughATicketAndTheLogShowsNoQuery)
{
    opener.setTicketGenerator(&generator);
    opener.setLoginTexts(u"Ann Lee", u"s&cret");
    EXPECT_EQ(opener.openUrl(u"https://www.test/a?b=c d", true), 0);
    ASSERT_EQ(gOpened.size(), 1u);
    // The name, the second text and the page are each encoded for a query.
    EXPECT_EQ(gOpened[0].rfind("https://login.test/ticket?user=Ann", 0), 0u) << gOpened[0];
    // A bare & would end the pw field early: pw=s, followed by a stray parameter cret.
    EXPECT_EQ(gOpened[0].find("s&cret"), std::string::npos) << gOpened[0];
    EXPECT_EQ(gOpened[0].find("c d"), std::string::npos) << gOpened[0];
    EXPECT_EQ(generator.calls, std::vector<std::string>{"GenTicketSsl"});
    EXPECT_TRUE(log.has(u"UrlBrowserOpenerViaQt::openUrl - opening https://login.test/ticket\n", 4));
}

TEST_F(ImUrlOpenerTest, WithoutATicketThePlainPageOpens)
{
    struct Case
    {
        const char* why;
        bool generator;
        bool generatorFails;
        const WChar* name;
        bool withTicket;
        bool refuseTicketPage;
    };
    // A row spoils one condition and leaves the others good. In the last row the ticket is made
    // but its page refused, so the plain page is the second attempt.
    const Case cases[] = {
        {"no ticket asked", true, false, u"Ann", false, false},
        {"no login name", true, false, nullptr, true, false},
        {"no generator", false, false, u"Ann", true, false},
        {"generator fails", true, true, u"Ann", true, false},
        {"ticket page does not open", true, false, u"Ann", true, true},
    };
    for (const Case& c : cases) {
        gOpened.clear();
        // The opener is shared by the rows, so settings left from the row before must be
        // overwritten.
        generator.fail = c.generatorFails;
        gRefuseTicketPages = c.refuseTicketPage;
        opener.setTicketGenerator(c.generator ? &generator : nullptr);
        opener.setLoginTexts(c.name, u"x");
        EXPECT_EQ(opener.openUrl(u"http://www.test/page", c.withTicket), 0) << c.why;
        EXPECT_EQ(gOpened, std::vector<std::string>{"http://www.test/page"}) << c.why;
    }
}

TEST_F(ImUrlOpenerTest, OnlyWebPagesOpen)
{
    for (const WChar* url : {u"file:///etc/passwd", u"javascript:alert(1)", u"ftp://x/", u"", u"httpx://a"}) {
        EXPECT_EQ(opener.openUrl(url, false), 1) << U16ToUtf8String(url);
    }
    EXPECT_EQ(opener.openUrl(nullptr, false), 1);
    EXPECT_TRUE(gOpened.empty());
    // The scheme is matched without regard to case.
    EXPECT_EQ(opener.openUrl(u"HTTPS://www.test/", false), 0);
}

TEST_F(ImUrlOpenerTest, NamedLinksAreBuiltByTheGeneratorAndOpenWithATicket)
{
    EXPECT_EQ(opener.openNamedUrl(u"ProfilesViewByNameUrl", u"Bob"), 1);  // no generator
    opener.setTicketGenerator(&generator);
    // No login name is set yet, so the built page opens directly although a ticket generator is
    // present.
    EXPECT_EQ(opener.openNamedUrl(u"ProfilesViewByNameUrl", u"Bob"), 0);
    EXPECT_EQ(gOpened, std::vector<std::string>{"https://www.test/profile?name=Bob"});
    // The fake knows no such template and returns Error, which ends as 1 because there is no page
    // to fall back to.
    EXPECT_EQ(opener.openNamedUrl(u"NoSuchLink", nullptr), 1);
    // Signed on, the built page goes through a ticket.
    gOpened.clear();
    opener.setLoginTexts(u"Ann", u"x");
    EXPECT_EQ(opener.openNamedUrl(u"ProfilesViewByNameUrl", u"Bob"), 0);
    ASSERT_EQ(gOpened.size(), 1u);
    EXPECT_EQ(gOpened[0].rfind("https://login.test/ticket?", 0), 0u);
}

}  // namespace
