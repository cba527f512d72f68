#include "UiWin32/FancyMonikerUrl.h"

#include "NarrowText.h"
#include <gtest/gtest.h>

#include <string>

namespace {

using Kind = FancyMonikerUrl::Kind;

std::string Narrow(const std::u16string& text)
{
    return NarrowText(text.c_str());
}

struct Case
{
    std::u16string url;
    int port;
    bool allowed;
    Kind kind;
    std::u16string path;
    std::u16string service;
    std::u16string command;
    std::u16string query;
    bool hostNamed;
};

constexpr int Port = 4000;

const Case Cases[] = {
    // Services: service, "/", command, "?" and query; "homedoid" in the query drops the host name.
    {u"http://127.0.0.1:4000/chat/send?to=7", Port, true, Kind::Service, u"chat/send?to=7", u"chat", u"send",
     u"to=7", true},
    {u"HTTP://LocalHost:4000/chat/send?homedoid=5&x=1", Port, true, Kind::Service, u"chat/send?homedoid=5&x=1",
     u"chat", u"send", u"homedoid=5&x=1", false},
    {u"http://localhost:4000/Svc_2", Port, true, Kind::Service, u"Svc_2", u"Svc_2", u"", u"", true},
    // Resources in any letter case keep the "/" before the folder; the query ends the command.
    {u"http://localhost:4000/resources/ui/a.swf", Port, true, Kind::Resource, u"/resources/ui/a.swf", u"",
     u"/resources/ui/a.swf", u"", false},
    {u"http://127.0.0.1:4000/RESOURCES/x.xml?v=2", Port, true, Kind::Resource, u"/RESOURCES/x.xml?v=2", u"",
     u"/RESOURCES/x.xml", u"v=2", false},
    // Not the client's.
    {u"http://example.com/a.swf", Port, true, Kind::Remote, u"", u"", u"", u"", false},
    {u"http://127.0.0.1:4001/svc/cmd", Port, true, Kind::Remote, u"", u"", u"", u"", false},
    {u"http://127.0.0.1:40000/svc/cmd", Port, true, Kind::Remote, u"", u"", u"", u"", false},
    {u"http://127.0.0.1:4000/svc/cmd", -1, true, Kind::Remote, u"", u"", u"", u"", false},
    {u"https://127.0.0.1:4000/svc/cmd", Port, true, Kind::Remote, u"", u"", u"", u"", false},
    // The loopback form anywhere but at the start is no local URL (a forged authority).
    {u"http://host/?x=127.0.0.1:4000/svc/cmd", Port, true, Kind::Remote, u"", u"", u"", u"", false},
    {u"http://evil.example/localhost:4000/Resources/a.swf", Port, true, Kind::Remote, u"", u"", u"", u"", false},
    {u"http://127.0.0.1:4000@evil.example/svc/cmd", Port, true, Kind::Remote, u"", u"", u"", u"", false},
    // Local but refused: names only, the root rule, an untrusted movie.
    {u"http://127.0.0.1:4000/svc?x=1", Port, true, Kind::Refused, u"svc?x=1", u"svc?x=1", u"", u"", false},
    {u"http://127.0.0.1:4000/svc/a/b", Port, true, Kind::Refused, u"svc/a/b", u"svc", u"a/b", u"", false},
    {u"http://127.0.0.1:4000/svc/", Port, true, Kind::Refused, u"svc/", u"svc", u"", u"", false},
    {u"http://127.0.0.1:4000/s-v/cmd", Port, true, Kind::Refused, u"s-v/cmd", u"s-v", u"cmd", u"", false},
    {u"http://127.0.0.1:4000/../etc/passwd", Port, true, Kind::Refused, u"../etc/passwd", u"..", u"etc/passwd", u"",
     false},
    {u"http://127.0.0.1:4000/Resources/../secret", Port, true, Kind::Refused, u"/Resources/../secret", u"",
     u"/Resources/../secret", u"", false},
    {u"http://127.0.0.1:4000/Resources/%2E%2e/secret", Port, true, Kind::Refused, u"/Resources/%2E%2e/secret", u"",
     u"/Resources/%2E%2e/secret", u"", false},
    {u"http://127.0.0.1:4000/Resources/a%2f..%2fb", Port, true, Kind::Refused, u"/Resources/a%2f..%2fb", u"",
     u"/Resources/a%2f..%2fb", u"", false},
    {u"http://127.0.0.1:4000/Resources/a\\..\\b", Port, true, Kind::Refused, u"/Resources/a\\..\\b", u"",
     u"/Resources/a\\..\\b", u"", false},
    {u"http://127.0.0.1:4000/Resources//etc/x", Port, true, Kind::Refused, u"/Resources//etc/x", u"",
     u"/Resources//etc/x", u"", false},
    {u"http://127.0.0.1:4000/Resources/a%00b", Port, true, Kind::Refused, u"/Resources/a%00b", u"",
     u"/Resources/a%00b", u"", false},
    {u"http://127.0.0.1:4000/chat/send", Port, false, Kind::Refused, u"", u"", u"", u"", false},
};

TEST(FancyMonikerUrlTest, ClassifiesByTable)
{
    for (const Case& c : Cases) {
        SCOPED_TRACE(Narrow(c.url));
        const FancyMonikerUrl got = FancyMonikerUrl::classify(c.url, c.port, c.allowed);
        EXPECT_EQ(static_cast<int>(got.kind), static_cast<int>(c.kind));
        EXPECT_EQ(Narrow(got.path), Narrow(c.path));
        EXPECT_EQ(Narrow(got.service), Narrow(c.service));
        EXPECT_EQ(Narrow(got.command), Narrow(c.command));
        EXPECT_EQ(Narrow(got.query), Narrow(c.query));
        EXPECT_EQ(got.hostNamed, c.hostNamed);
    }
}

TEST(FancyMonikerUrlTest, NamesAndRoots)
{
    EXPECT_TRUE(FancyMonikerUrl::isName(u"abc_XYZ_09"));
    for (const std::u16string bad : {u"", u"a b", u"a.b", u"a/b", u"\u00e9t\u00e9"})
        EXPECT_FALSE(FancyMonikerUrl::isName(bad)) << Narrow(bad);
    EXPECT_TRUE(FancyMonikerUrl::staysBelowRoot(u"/Resources/ui/a%20b.swf"));
    EXPECT_TRUE(FancyMonikerUrl::staysBelowRoot(u"Resources/..a/b..c"));
    for (const std::u16string bad : {u"/", u"", u"/a/./b", u"/a/..", u"/a/%2e%2E", u"/a/b/"})
        EXPECT_FALSE(FancyMonikerUrl::staysBelowRoot(bad)) << Narrow(bad);
}

// By default only the installation's resources and local files may reach local services.
TEST(FancyMonikerUrlTest, MovieOrigins)
{
    const std::vector<std::u16string> none;
    const std::vector<std::u16string> setting = {u"https://hud.example.com", u"HTTP://Panel.Example.com:8080"};
    struct OriginCase
    {
        std::u16string movie;
        bool byDefault;
        bool withSetting;
    };
    const OriginCase cases[] = {
        {u"resources/flash/hud.swf", true, true},
        {u"/opt/zamta/resources/flash/hud.swf", true, true},
        {u"file:///opt/zamta/resources/flash/hud.swf", true, true},
        {u"http://127.0.0.1:4000/Resources/flash/hud.swf", true, true},
        {u"http://localhost:4000/resources/x.swf?v=1", true, true},
        {u"http://127.0.0.1:4000/Resources/../x.swf", false, false},
        {u"http://127.0.0.1:4001/Resources/flash/hud.swf", false, false},
        {u"http://127.0.0.1:4000/chat/send", false, false},
        {u"https://hud.example.com/a.swf", false, true},
        {u"https://HUD.example.com/a.swf", false, true},
        {u"http://hud.example.com/a.swf", false, false},
        {u"https://hud.example.com.evil.example/a.swf", false, false},
        {u"https://hud.example.com@evil.example/a.swf", false, false},
        {u"http://panel.example.com:8080/p.swf", false, true},
        {u"http://panel.example.com/p.swf", false, false},
        {u"", false, false},
    };
    for (const OriginCase& c : cases) {
        SCOPED_TRACE(Narrow(c.movie));
        EXPECT_EQ(FancyMonikerUrl::movieMayBindLocal(c.movie, Port, none), c.byDefault);
        EXPECT_EQ(FancyMonikerUrl::movieMayBindLocal(c.movie, Port, setting), c.withSetting);
    }
    EXPECT_EQ(Narrow(FancyMonikerUrl::originOf(u"HTTPS://Host.Example:443/a?b")), "https://host.example:443");
    EXPECT_EQ(FancyMonikerUrl::originOf(u"no origin"), u"");
}

}  // namespace
