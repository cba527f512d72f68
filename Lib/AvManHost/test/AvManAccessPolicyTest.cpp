// The host's checks of a request's texts, without a connection: Host, Fetch Metadata, cross-site
// headers of state-changing services, the path split and the cookie jar.
#include "AvManHost/AvManAccessPolicy.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

// Turns an optional header into the pointer the policy functions take. An absent header becomes
// null, while one that is present but empty becomes a pointer to an empty text, and the tables
// below rely on that difference. The pointer stays valid only as long as the optional it came
// from, so callers pass fields of their case rows and not temporaries.
const WChar* Opt(const std::optional<std::u16string>& text)
{
    return text ? text->c_str() : nullptr;
}

TEST(AvManAccessPolicyTest, FetchMetadataAdmitsOnlyTheHostsOwnPagesAndTheUsersNavigation)
{
    struct Case
    {
        std::optional<std::u16string> site, mode, dest;
        const char* refusal;  // null: admitted
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt, std::nullopt, nullptr},  // not a browser, or an old one
        {u"none", u"navigate", u"document", nullptr},
        {u"same-origin", u"cors", u"empty", nullptr},
        {u"Same-Origin", u"navigate", u"iframe", nullptr},
        {u"same-site", u"cors", u"empty", "cross-site request refused"},  // another port of 127.0.0.1
        {u"cross-site", u"navigate", u"document", "cross-site request refused"},
        {u"", std::nullopt, std::nullopt, "cross-site request refused"},
        {u"same-origin", u"no-cors", u"script", "no-cors request refused"},
        {u"same-origin", u"NO-CORS", u"empty", "no-cors request refused"},
        {u"same-origin", u"cors", u"image", "image request refused"},
        {std::nullopt, std::nullopt, u"image", "image request refused"},
    };
    for (const Case& c : cases) {
        // The refusal comes back as UTF-16; narrowing it unit by unit is enough because the
        // expected texts are ASCII. A null result becomes the marker "(admitted)", so both
        // outcomes compare as strings and a failure shows which refusal came instead.
        const WChar* why = AvManFetchMetadataRefusal(Opt(c.site), Opt(c.mode), Opt(c.dest));
        const std::string got = why ? std::string(why, why + std::char_traits<char16_t>::length(why)) : "(admitted)";
        EXPECT_EQ(got, c.refusal ? c.refusal : "(admitted)")
            << (c.site ? std::string(c.site->begin(), c.site->end()) : "(no site)");
    }
}

TEST(AvManAccessPolicyTest, HostHeaderNamesLoopbackOnTheListeningPort)
{
    struct Case
    {
        std::optional<std::u16string> host;
        bool admitted;
    };
    // The port passed below is 9950. A header without a port is admitted, but a port that is
    // present has to match digit for digit: "09950" has the same value and is still refused.
    // Letter case and blanks around the value make no difference.
    const Case cases[] = {
        {std::nullopt, true},
        {u"127.0.0.1", true},
        {u"LocalHost:9950", true},
        {u" localhost:9950 ", true},
        {u"localhost:9951", false},
        {u"localhost:09950", false},
        {u"attacker.example:9950", false},
        {u"127.0.0.2:9950", false},
        {u"localhost.attacker.example", false},
        {u"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AvManHostHeaderAdmitted(Opt(c.host), 9950), c.admitted)
            << (c.host ? std::string(c.host->begin(), c.host->end()) : "(absent)");
}

TEST(AvManAccessPolicyTest, CrossSiteHeadersOfStateChangingRequests)
{
    struct Case
    {
        std::optional<std::u16string> site;
        std::optional<std::u16string> origin;
        std::optional<std::u16string> referer;
        bool admitted;
    };
    const std::nullopt_t none = std::nullopt;
    // An Origin counts by scheme, host and port together, so https on the right port is refused
    // here. The Referer with port 99501 begins with the same characters as the own origin on 9950,
    // so a bare prefix comparison would wrongly admit it. In the last row a same-origin site value
    // outweighs a foreign Referer.
    const Case cases[] = {
        {none, none, none, true},
        {u"cross-site", none, none, false},
        {u"Same-Site", none, none, false},
        {u"same-origin", u"http://127.0.0.1:9950", none, true},
        {u"same-origin", u"http://localhost:9950", none, true},
        {u"none", none, none, true},
        {none, u"http://example.com", none, false},
        {none, u"null", none, false},
        {none, u"http://127.0.0.1:9951", none, false},
        {none, u"https://127.0.0.1:9950", none, false},
        {none, none, u"http://localhost:9950/page", true},
        {none, none, u"http://localhost:9950", true},
        {none, none, u"http://localhost:99501/", false},
        {none, none, u"http://example.com/", false},
        {u"same-origin", none, u"http://example.com/", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AvManCrossSiteAdmitted(Opt(c.site), Opt(c.origin), Opt(c.referer), false, 9950), c.admitted)
            << std::string(c.origin.value_or(u"-").begin(), c.origin.value_or(u"-").end()) << " "
            << std::string(c.referer.value_or(u"-").begin(), c.referer.value_or(u"-").end());
    EXPECT_TRUE(AvManCrossSiteAdmitted(nullptr, u"https://127.0.0.1:443", nullptr, true, 443));
    EXPECT_EQ(AvManOwnOrigin(true, true, 443), u"https://localhost:443");
}

TEST(AvManAccessPolicyTest, PathSplitAndCookieJar)
{
    // The split is at the first "/" behind the leading one; later slashes stay in the command. A
    // path of one component leaves the command empty, and an empty path gives an empty name
    // instead of failing.
    const AvManPathParts a = AvManSplitPath(u"/ScriptHook/Get/x");
    EXPECT_EQ(a.name, u"ScriptHook");
    EXPECT_EQ(a.command, u"Get/x");
    const AvManPathParts b = AvManSplitPath(u"/mgmt");
    EXPECT_EQ(b.name, u"mgmt");
    EXPECT_EQ(b.command, u"");
    EXPECT_EQ(AvManSplitPath(u"").name, u"");

    std::u16string value;
    // Blanks after ";" are skipped, the value runs to the next ";" and keeps its own "=", and the
    // first of two cookies with the same name wins.
    EXPECT_TRUE(AvManCookieValue(u"a=1;  zamtalocal9950=k=v; zamtalocal9950=2", u"zamtalocal9950", &value));
    EXPECT_EQ(value, u"k=v");
    // Both names contain the wanted one, at the end and at the start, so the match has to cover
    // the whole name. A null header means no cookie.
    EXPECT_FALSE(AvManCookieValue(u"xzamtalocal9950=1; zamtalocal99500=2", u"zamtalocal9950", &value));
    EXPECT_FALSE(AvManCookieValue(nullptr, u"zamtalocal9950", &value));
}

}  // namespace
