// The admin service's sessions driven as the service host drives them.
#include "Host/HostHttpMan.h"

#include "Host/HostDobState.h"
#include "HostManFixture.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "Tbuf/PoTbufChain.h"

namespace {

struct Answer final : PixAvManRequester
{
    bool done = false;
    bool error = false;
    std::string text;
    void onAvManRequestResult(PoTbufChain* chain, int) override
    {
        done = true;
        std::vector<u8> bytes;
        HostChainBytes(chain, &bytes, 1u << 24);
        chain->deleteMe(TBUF_HERE);
        // The text answer is UTF-16.
        for (size_t i = 0; i + 1 < bytes.size(); i += 2)
            text.push_back(static_cast<char>(bytes[i] | (bytes[i + 1] << 8)));
    }
    void onAvManRequestError(const WChar* t, int, int) override
    {
        done = true;
        error = true;
        for (; t != nullptr && *t != 0; ++t)
            text.push_back(static_cast<char>(*t));
    }
    bool has(const std::string& s) const { return text.find(s) != std::string::npos; }
};

class HostHttpManTest : public HostManTest
{
public:
    HostHttpManTest()
    {
        service.setName(u"client.hmHttp");
        service.setHost(host);
    }
    // A request: command, query pairs, the verified identity and whether it came over the network.
    Answer call(const WChar* command, std::vector<std::pair<const WChar*, const WChar*>> query = {},
                u64 auth = DoidNull, bool network = true)
    {
        PoxHttpQuery q;
        for (auto& [k, v] : query)
            q.setValue(k, v, false);
        Answer a;
        PixAvManSession* s = service.newAvManSession();
        s->setAuthDoid(auth);
        s->setCommand(command);
        s->setQuery(&q);
        if (network)
            s->setPeerHostAddr(MakeHostAddr(Ip(127, 0, 0, 1), 0));
        s->setRequester(&a);
        s->startRequest();
        EXPECT_TRUE(a.done);
        return a;
    }
    HostHttpMan service;
};

}  // namespace

TEST_F(HostHttpManTest, MainPageListsRecordsAndCountsByState)
{
    operatingSob(10);
    operatingClob(11);
    const Answer a = call(u"");
    ASSERT_FALSE(a.error) << a.text;
    EXPECT_EQ(a.text.rfind("<answer>\n<html><title>Host ", 0), 0u) << a.text;
    EXPECT_TRUE(a.has("<h1>Host management</h1>"));
    EXPECT_TRUE(a.has("name: client.hmHttp<br></br>\n"));
    EXPECT_TRUE(a.has("total thobs: 2\n"));
    EXPECT_TRUE(a.has("<li>Operating:             2\n"));
    EXPECT_TRUE(a.has("<tr><td><a href=\"/zivoz/details?doid=10\">10</a>\n<td>TestDob<td>sob<td><!-- state"));
    EXPECT_TRUE(a.has("<a href=\"/zivoz/details?doid=11\">11</a>\n<td>TestDob<td>clob"));
    EXPECT_TRUE(a.has("<a href=\"/zivoz/overrideLoad\">Layer Scuttling Temporary Load Override</a>"));
    EXPECT_EQ(a.text.substr(a.text.size() - 9), "</answer>");
}

TEST_F(HostHttpManTest, CommandTableDispatch)
{
    // One extra leading slash is dropped; commands are case-sensitive.
    EXPECT_TRUE(call(u"/stats", {{u"xml", u"1"}}).has("<Total><Sobs>"));
    const Answer missing = call(u"Stats");
    EXPECT_TRUE(missing.error);
    EXPECT_EQ(missing.text, "Not found");
}

TEST_F(HostHttpManTest, StatsCountSobsClobsAndTransientPerState)
{
    operatingSob(10);
    operatingSob(12);
    operatingClob(11);
    const Answer a = call(u"stats", {{u"XML", u"true"}});
    EXPECT_TRUE(a.has("<Operating><Sobs>2</Sobs><Clobs>1</Clobs><Transient>0</Transient><Total>3</Total></Operating>\n"))
        << a.text;
    EXPECT_TRUE(a.has("<Total><Sobs>2</Sobs><Clobs>1</Clobs><Transient>0</Transient><Total>3</Total></Total>\n"));
    const Answer html = call(u"stats");
    EXPECT_TRUE(html.has("<h1>HostMan Stats</h1>"));
    EXPECT_TRUE(html.has("<tr><td>Operating</td><td>2</td><td>1</td><td>0</td><td>3</td></tr>\n"));
}

TEST_F(HostHttpManTest, DoidsAreReadWithTheirBase)
{
    operatingSob(16);
    // 0x10 is 16.
    EXPECT_TRUE(call(u"details", {{u"doid", u"0x10"}}).has("<h1>Doid 16 details</h1>"));
    const Answer bad = call(u"details", {{u"doid", u"12ab"}});
    EXPECT_TRUE(bad.has("Malformed doid: 12ab<br></br>\n"));
    EXPECT_FALSE(bad.has("details</h1>"));
    EXPECT_TRUE(call(u"details").has("Query is missing value for key `<b>doid</b>'<br></br>\n"));
}

TEST_F(HostHttpManTest, StateChangingCommandsNeedRootOverTheNetwork)
{
    struct Case
    {
        const WChar* command;
        std::vector<std::pair<const WChar*, const WChar*>> query;
    };
    const std::vector<Case> cases = {
        {u"overrideLoad", {{u"fakeload", u"0.5"}}},
        {u"evilSet", {{u"field", u"bounceRate"}, {u"value", u"0.25"}}},
        {u"evilAdd", {{u"doid", u"5"}}},
        {u"details", {{u"doid", u"10"}, {u"state", u"x"}}},
        {u"loginStatus", {{u"doid", u"10"}}},
        {u"sobRelease", {{u"doid", u"10"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.command, c.command + std::char_traits<char16_t>::length(c.command)));
        const Answer refused = call(c.command, c.query);
        EXPECT_TRUE(refused.error);
        EXPECT_EQ(refused.text, "Only DoidRoot has permission to do this");
        EXPECT_TRUE(HostHttpCommandChangesState(c.command, nullptr) || std::u16string(c.command) == u"details");
    }
    EXPECT_EQ(host->loadOverride(), 0.0);
    EXPECT_EQ(host->evilOptions().bounceRate, 0.0);
    // The host's own leave-alone entry is all there is.
    EXPECT_EQ(host->evilOptions().doids, std::vector<u64>{301});
    // A signed root request and an in-process caller act.
    EXPECT_TRUE(call(u"overrideLoad", {{u"fakeload", u"0.5"}}, DoidRoot).has("<zivozSuccess>1</zivozSuccess>"));
    EXPECT_EQ(host->loadOverride(), 0.5);
    EXPECT_TRUE(call(u"evilAdd", {{u"doid", u"5"}}, DoidNull, false).has("Successfully added 5 to the ignored doids"));
    EXPECT_EQ(host->evilOptions().doids, (std::vector<u64>{5, 301}));
    // Reading pages needs no identity.
    EXPECT_FALSE(call(u"evil").error);
    EXPECT_FALSE(call(u"details", {{u"doid", u"10"}}).error);
}

TEST_F(HostHttpManTest, OverrideLoadIsClamped)
{
    const Answer a = call(u"overrideLoad", {{u"fakeload", u"2"}, {u"maxavatars", u"5000"}}, DoidRoot);
    EXPECT_TRUE(a.has("<zivozSuccess>1</zivozSuccess>\n<fakeload>1.0000</fakeload>\n<maxavatars>1000</maxavatars>\n"))
        << a.text;
    EXPECT_EQ(host->loadOverride(), 1.0);
    EXPECT_EQ(host->diraLimit(), 1000u);
    EXPECT_TRUE(call(u"overrideLoad", {{u"maxavatars", u"3"}}, DoidRoot)
                    .has("<error>load override value not present or unreadable</error>"));
    // Its form changes nothing and needs no identity.
    EXPECT_TRUE(call(u"overrideLoad").has("<h1>Override Layer Load</h1>"));
}

TEST_F(HostHttpManTest, TestFaultOptionsPages)
{
    EXPECT_TRUE(call(u"evilQuery", {{u"field", u"nope"}}).has("<error>bad parameters</error>\n"));
    EXPECT_TRUE(call(u"evilQuery", {{u"field", u"daspDelayRange"}}).has("value=\"0.000000\""));
    EXPECT_TRUE(call(u"evilSet", {{u"value", u"1"}}, DoidRoot)
                    .has("<error>error: the parameter to change was not specified in the request</error>\n"));
    EXPECT_TRUE(call(u"evilSet", {{u"field", u"x"}, {u"value", u"1"}}, DoidRoot)
                    .has("<error>error: a bad parameter was specified in the request</error>\n"));
    EXPECT_TRUE(call(u"evilSet", {{u"field", u"bounceRate"}, {u"value", u"zz"}}, DoidRoot)
                    .has("<error>error: unable to find a valid value in the request</error>\n"));
    const Answer set = call(u"evilSet", {{u"field", u"shootdownRate"}, {u"value", u"0.5"}}, DoidRoot);
    EXPECT_TRUE(set.has("Successfully changed parameter shootdownRate to 0.500000<p>"));
    EXPECT_TRUE(set.has("<tr><td>shootdownRate<td>0.500000<td><a href=\"/zivoz/evilQuery?field=shootdownRate\">"));
    EXPECT_EQ(host->evilOptions().shootdownRate, 0.5);
    // Outside text is escaped on the page.
    const Answer clide = call(u"evilAdd", {{u"clide", u"<script>x</script>"}}, DoidRoot);
    EXPECT_FALSE(clide.has("<script>"));
    EXPECT_TRUE(clide.has("&lt;script&gt;x&lt;/script&gt;"));
    EXPECT_TRUE(call(u"evilAdd", {{u"doid", u"7x"}}, DoidRoot).has("<error>error: bad doid parameter</error>\n"));
    call(u"evilAdd", {{u"doid", u"7"}}, DoidRoot);
    call(u"evilAdd", {{u"doid", u"7"}}, DoidRoot);
    // New entries go in front, never twice.
    EXPECT_EQ(host->evilOptions().doids, (std::vector<u64>{7, 301}));
    call(u"evilRemove", {{u"doid", u"7"}}, DoidRoot);
    const Answer last = call(u"evilRemove", {{u"doid", u"301"}}, DoidRoot);
    EXPECT_TRUE(last.has("Successfully removed doid 301 from the ignored doids list<p>"));
    EXPECT_TRUE(last.has("<li>no ignored doids\n"));
    EXPECT_TRUE(call(u"evilRemove", {}, DoidRoot).has("<error>error: bad arguments</error>\n"));
}

TEST_F(HostHttpManTest, DetailsShowsAndReplacesTheState)
{
    operatingSob(10);
    const Answer shown = call(u"details", {{u"doid", u"10"}});
    EXPECT_TRUE(shown.has("<title>Doid 10 details</title><h1>Doid 10 details</h1>\n"));
    const size_t open = shown.text.find("<textarea name=state rows=30 cols=80>\n");
    const size_t close = shown.text.find("</textarea>");
    ASSERT_NE(open, std::string::npos) << shown.text;
    std::string state = shown.text.substr(open + 38, close - open - 38);
    // The page escapes the state; unescape the few entities it uses to post it back.
    for (auto [from, to] : std::vector<std::pair<std::string, std::string>>{
             {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}, {"&amp;", "&"}})
        for (size_t at; (at = state.find(from)) != std::string::npos;)
            state.replace(at, from.size(), to);
    const std::u16string wide(state.begin(), state.end());
    const Answer back = call(u"details", {{u"doid", u"10"}, {u"state", wide.c_str()}}, DoidRoot);
    EXPECT_TRUE(back.has("Doid 10 updated successfully\n")) << back.text;
    const Answer broken = call(u"details", {{u"doid", u"10"}, {u"state", u"not a state"}}, DoidRoot);
    EXPECT_TRUE(broken.has("Error updating doid 10: Parse error in state\n")) << broken.text;
    EXPECT_EQ(host->findDira(10)->state(), DiraStateOperating);
}

TEST(HostDecodeSessionKey, OnlySixteenBytes)
{
    u8 key[16] = {};
    EXPECT_TRUE(DecodeSessionKey(u"AAECAwQFBgcICQoLDA0ODw==", key));
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(key[i], i);
    // 15 and 17 bytes, and text that is not Base64.
    EXPECT_FALSE(DecodeSessionKey(u"AAECAwQFBgcICQoLDA0O", key));
    EXPECT_FALSE(DecodeSessionKey(u"AAECAwQFBgcICQoLDA0ODxA=", key));
    EXPECT_FALSE(DecodeSessionKey(u"!!!!", key));
    EXPECT_FALSE(DecodeSessionKey(nullptr, key));
}

TEST_F(HostHttpManTest, LoginStatusTakesOnlyASixteenByteKey)
{
    operatingSob(10);
    const WChar* key16 = u"AAECAwQFBgcICQoLDA0ODw==";
    struct Case
    {
        std::vector<std::pair<const WChar*, const WChar*>> query;
        const char* text;
    };
    const std::vector<Case> cases = {
        {{{u"state", u"1"}}, "<error><h3>error: you must specify a doid</h3></error>\n"},
        {{{u"doid", u"10"}}, "<error><h3>error: you must choose either login or logout</h3></error>\n"},
        {{{u"doid", u"10"}, {u"state", u"1"}}, "<error><h3>error: you must specify the session key</h3></error>\n"},
        // 15 and 17 bytes.
        {{{u"doid", u"10"}, {u"state", u"1"}, {u"sessionkey", u"AAECAwQFBgcICQoLDA0O"}},
         "<error><h3>error: you did not specify a valid login service key</h3></error>\n"},
        {{{u"doid", u"10"}, {u"state", u"1"}, {u"sessionkey", u"AAECAwQFBgcICQoLDA0ODxA="}},
         "<error><h3>error: you did not specify a valid login service key</h3></error>\n"},
        {{{u"doid", u"10"}, {u"state", u"1"}, {u"sessionkey", key16}},
         "<error><h3>error: you must specify the session number</h3></error>\n"},
        {{{u"doid", u"10"}, {u"state", u"1"}, {u"sessionkey", key16}, {u"sessionNumber", u"3"}},
         "<error><h3>error: you must specify the timestamp</h3></error>\n"},
        {{{u"doid", u"10"}, {u"state", u"0"}}, "<error><h3>error: you must specify the session number</h3></error>\n"},
    };
    for (const Case& c : cases) {
        const Answer a = call(u"loginStatus", c.query, DoidRoot);
        EXPECT_TRUE(a.has(c.text)) << c.text << "\n" << a.text;
        EXPECT_FALSE(a.has("<success>"));
    }
    u8 key[16];
    u32 session = 0;
    EXPECT_EQ(host->sessionKeyOf(10, key, &session), 1);
    const Answer in = call(u"loginStatus",
                           {{u"doid", u"10"}, {u"state", u"1"}, {u"sessionkey", key16}, {u"sessionNumber", u"3"},
                            {u"timestamp", u"1000"}},
                           DoidRoot);
    EXPECT_TRUE(in.has("<success>Login status updated</success>\n")) << in.text;
    ASSERT_EQ(host->sessionKeyOf(10, key, &session), 0);
    EXPECT_EQ(session, 3u);
    EXPECT_EQ(key[15], 15);
    EXPECT_TRUE(call(u"loginStatus", {{u"doid", u"10"}, {u"state", u"0"}, {u"sessionNumber", u"3"}}, DoidRoot)
                    .has("<success>Login status updated</success>\n"));
    EXPECT_EQ(host->sessionKeyOf(10, key, &session), 1);
    // A clone takes no key; without a failure reason nothing is printed.
    operatingClob(11);
    const Answer clob = call(u"loginStatus",
                             {{u"doid", u"11"}, {u"state", u"1"}, {u"sessionkey", key16}, {u"sessionNumber", u"3"},
                              {u"timestamp", u"1000"}},
                             DoidRoot);
    EXPECT_FALSE(clob.has("<success>"));
    // Over the network without the root identity nothing changes.
    EXPECT_TRUE(call(u"loginStatus", {{u"doid", u"10"}, {u"state", u"0"}, {u"sessionNumber", u"3"}}).error);
}

TEST_F(HostHttpManTest, SobCheckReportsTheDoidsThatAreNotSourcesHere)
{
    operatingSob(10);
    operatingClob(11);
    EXPECT_EQ(call(u"sobCheck", {{u"doidlist", u"10"}}).text, "<answer>\n<zivozSuccess>1</zivozSuccess>\n</answer>");
    const Answer mixed = call(u"sobCheck", {{u"doidlist", u"10,11,0x63"}});
    EXPECT_TRUE(mixed.has("<good>0</good>\n<bad>11</bad>\n<bad>99</bad>\n<zivozSuccess>1</zivozSuccess>\n"))
        << mixed.text;
    EXPECT_TRUE(call(u"sobCheck", {{u"doidlist", u"10;11"}}).has("error, poorly formatted doidlist: \"10;11\"\n"));
    std::u16string many;
    for (int i = 0; i < 101; ++i)
        many += (i ? u"," : u"") + std::u16string(u"1");
    EXPECT_TRUE(call(u"sobCheck", {{u"doidlist", many.c_str()}}).has("error, too many doids in doidlist"));
}

TEST_F(HostHttpManTest, PositionAndKeyShowOnlyAFingerprintOverTheNetwork)
{
    HostManDira* d = operatingSob(10);
    EXPECT_TRUE(call(u"avPosAndAuthInfo", {{u"doid", u"12"}}).has("HostMan does not know about dira 12\n"));
    EXPECT_TRUE(call(u"avPosAndAuthInfo", {{u"doid", u"10"}}).has("<error>unable to determine pos</error>\n"));
    ASSERT_TRUE(TestDob::write(d, GlobalDasp(Triple(1234567.0, -2345678.0, 5432109.0), 0, 1)));
    ASSERT_TRUE(TestDob::write(d, LocalDasp(0, Triple(1, 2, 3), 0)));
    run();
    EXPECT_TRUE(call(u"avPosAndAuthInfo", {{u"doid", u"10"}})
                    .has("<error>unable to determine the session key</error>\n"));
    const u8 key[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    ASSERT_EQ(host->setDiraSessionKey(10, key, 16, 4, vq.clock.time()), 0);
    const std::string base64 = "AAECAwQFBgcICQoLDA0ODw==";
    const Answer network = call(u"avPosAndAuthInfo", {{u"doid", u"10"}}, DoidRoot, true);
    EXPECT_TRUE(network.has("<doid>10</doid>\n<sessionnumber>4</sessionnumber>\n<sessionkey>fingerprint:")) << network.text;
    EXPECT_FALSE(network.has(base64));
    EXPECT_TRUE(network.has("<posX>")) << network.text;
    EXPECT_TRUE(network.has("<layer>1</layer>\n"));
    EXPECT_FALSE(call(u"avPosAndAuthInfo", {{u"doid", u"10"}}, DoidNull, false).has(base64));
    // The key itself only to a root caller in this process.
    EXPECT_TRUE(call(u"avPosAndAuthInfo", {{u"doid", u"10"}}, DoidRoot, false).has("<sessionkey>" + base64 + "</sessionkey>\n"));
}

TEST_F(HostHttpManTest, ObjectTextOnTheMainPageIsEscaped)
{
    HostManDira* d = operatingSob(10);
    d->setLabel(StringId(u"<script>x</script>"));
    const Answer a = call(u"");
    EXPECT_TRUE(a.has("<td><!-- status0 -->&lt;script&gt;x&lt;/script&gt;")) << a.text;
    EXPECT_FALSE(a.has("<script>"));
}
