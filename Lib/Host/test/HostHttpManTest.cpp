// The admin service's sessions driven as the service host drives them.
#include "Host/HostHttpMan.h"

#include "Host/HostDobState.h"
#include "DobClusterObject/PoxDobCluster.h"
#include "FakeSectorMap.h"
#include "HostHttpManFixture.h"
#include "LocalServices.h"
#include "MemFileSystem.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "Tbuf/PoTbufChain.h"
#include "TerrainCoord/PoxEarthCoordSystem.h"
#include "TestEditable.h"

#include <memory>

// Runs the admin service's commands against a live host and compares pieces of the answer text,
// then looks at the host itself to see whether anything changed. The identity and the network flag
// given to call decide whether a command acts, so tests pass DoidRoot where a change is wanted.
// Several commands work in steps: without their keys they print a form, with a doid a
// confirmation, and with yes they act. Positions come from records written to the objects, and
// tests call run() after writing them and before asking for a page that needs them.
TEST_F(HostHttpManTest, MainPageListsRecordsAndCountsByState)
{
    operatingSob(10);
    operatingClob(11);
    const Answer a = call(u"");
    ASSERT_FALSE(a.error) << a.text;
    // A search with rfind from position 0 can match at the start alone, so this is a starts-with
    // test. The answer element must wrap the page from its first character.
    EXPECT_EQ(a.text.rfind("<answer>\n<html><title>Host ", 0), 0u) << a.text;
    EXPECT_TRUE(a.has("<h1>Host management</h1>"));
    EXPECT_TRUE(a.has("name: client.hmHttp<br></br>\n"));
    EXPECT_TRUE(a.has("total thobs: 2\n"));
    EXPECT_TRUE(a.has("<li>Operating:             2\n"));
    EXPECT_TRUE(a.has("<tr><td><a href=\"/zivoz/details?doid=10\">10</a>\n<td>TestDob<td>sob<td><!-- state"));
    EXPECT_TRUE(a.has("<a href=\"/zivoz/details?doid=11\">11</a>\n<td>TestDob<td>clob"));
    EXPECT_TRUE(a.has("<a href=\"/zivoz/overrideLoad\">Layer Scuttling Temporary Load Override</a>"));
    // The closing tag has nine characters. A text shorter than that would make the start position
    // wrap round and substr throw, which still fails the test.
    EXPECT_EQ(a.text.substr(a.text.size() - 9), "</answer>");
}

TEST_F(HostHttpManTest, CommandTableDispatch)
{
    // One extra leading slash is dropped; commands are case-sensitive.
    EXPECT_TRUE(call(u"/stats", {{u"xml", u"1"}}).has("<Total><Sobs>"));
    // The capital S matches no command. The session ends through the error callback, so the text
    // is the bare message with no answer element round it, and can be compared whole.
    const Answer missing = call(u"Stats");
    EXPECT_TRUE(missing.error);
    EXPECT_EQ(missing.text, "Not found");
}

TEST_F(HostHttpManTest, StatsCountSobsClobsAndTransientPerState)
{
    operatingSob(10);
    operatingSob(12);
    operatingClob(11);
    // The key in capitals with the value true picks the XML form, just as xml=1 does in the
    // dispatch test. Without the key the same command gives the HTML table.
    const Answer a = call(u"stats", {{u"XML", u"true"}});
    // Objects 10 and 12 are the two sources and 11 is the clone, so the row reads 2, 1, 0 and 3.
    // All three are operating, which is why the Total row below repeats the same numbers.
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
    // The whole text has to be a number: 12ab is not cut down to 12. The page prints the complaint
    // and stops before its heading, and this is a normal answer, not an error callback.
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
    // No object is made in this test, so doid 10 names no record. The refusal must therefore come
    // from the identity check, ahead of a lookup that would otherwise give a different message.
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
        // The defaults of call are DoidNull and a network peer, which is the combination that must
        // be turned down.
        const Answer refused = call(c.command, c.query);
        EXPECT_TRUE(refused.error);
        EXPECT_EQ(refused.text, "Only DoidRoot has permission to do this");
        // Details reads a page or replaces a state depending on its query. With a null query the
        // function cannot tell that a state was sent, so details is let through here by name.
        EXPECT_TRUE(HostHttpCommandChangesState(c.command, nullptr) || std::u16string(c.command) == u"details");
    }
    // The refused calls carried real values, 0.5 for the load and 0.25 for the bounce rate.
    // Finding both still at 0 shows that the refusal came before the write and not after it.
    EXPECT_EQ(host->loadOverride(), 0.0);
    EXPECT_EQ(host->evilOptions().bounceRate, 0.0);
    // The host's own leave-alone entry is all there is.
    EXPECT_EQ(host->evilOptions().doids, std::vector<u64>{301});
    // A signed root request and an in-process caller act.
    EXPECT_TRUE(call(u"overrideLoad", {{u"fakeload", u"0.5"}}, DoidRoot).has("<zivozSuccess>1</zivozSuccess>"));
    EXPECT_EQ(host->loadOverride(), 0.5);
    // The last argument leaves the peer address unset, which marks the caller as being in this
    // process. Such a caller may change the options even with DoidNull.
    EXPECT_TRUE(call(u"evilAdd", {{u"doid", u"5"}}, DoidNull, false).has("Successfully added 5 to the ignored doids"));
    EXPECT_EQ(host->evilOptions().doids, (std::vector<u64>{5, 301}));
    // Reading pages needs no identity.
    EXPECT_FALSE(call(u"evil").error);
    EXPECT_FALSE(call(u"details", {{u"doid", u"10"}}).error);
}

TEST_F(HostHttpManTest, OverrideLoadIsClamped)
{
    // Each value is cut to its upper bound: a load of 2 becomes 1.0 and 5000 avatars become 1000.
    // The answer prints the values after the cut, so it agrees with what the host now holds.
    const Answer a = call(u"overrideLoad", {{u"fakeload", u"2"}, {u"maxavatars", u"5000"}}, DoidRoot);
    EXPECT_TRUE(a.has("<zivozSuccess>1</zivozSuccess>\n<fakeload>1.0000</fakeload>\n<maxavatars>1000</maxavatars>\n"))
        << a.text;
    EXPECT_EQ(host->loadOverride(), 1.0);
    EXPECT_EQ(host->diraLimit(), 1000u);
    // The load is required once a key is given: a limit alone gets an error instead of being
    // applied by itself.
    EXPECT_TRUE(call(u"overrideLoad", {{u"maxavatars", u"3"}}, DoidRoot)
                    .has("<error>load override value not present or unreadable</error>"));
    // Its form changes nothing and needs no identity.
    EXPECT_TRUE(call(u"overrideLoad").has("<h1>Override Layer Load</h1>"));
}

TEST_F(HostHttpManTest, TestFaultOptionsPages)
{
    EXPECT_TRUE(call(u"evilQuery", {{u"field", u"nope"}}).has("<error>bad parameters</error>\n"));
    EXPECT_TRUE(call(u"evilQuery", {{u"field", u"daspDelayRange"}}).has("value=\"0.000000\""));
    // The next three requests go through the checks of evilSet one at a time: no field, then an
    // unknown field, then a known field whose value cannot be read. Each has its own message, so a
    // change in the order of the checks shows up as the wrong text.
    EXPECT_TRUE(call(u"evilSet", {{u"value", u"1"}}, DoidRoot)
                    .has("<error>error: the parameter to change was not specified in the request</error>\n"));
    EXPECT_TRUE(call(u"evilSet", {{u"field", u"x"}, {u"value", u"1"}}, DoidRoot)
                    .has("<error>error: a bad parameter was specified in the request</error>\n"));
    EXPECT_TRUE(call(u"evilSet", {{u"field", u"bounceRate"}, {u"value", u"zz"}}, DoidRoot)
                    .has("<error>error: unable to find a valid value in the request</error>\n"));
    // The answer to a change is the options page again, with a line about the change in front. The
    // table row on it must already show the new value, so the page is built after the write.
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
    // The same doid is added a second time on purpose. The list must still be 7 and then 301, with
    // the entry neither repeated nor moved behind the older one.
    call(u"evilAdd", {{u"doid", u"7"}}, DoidRoot);
    // New entries go in front, never twice.
    EXPECT_EQ(host->evilOptions().doids, (std::vector<u64>{7, 301}));
    call(u"evilRemove", {{u"doid", u"7"}}, DoidRoot);
    // 301 is the entry the host starts with. It can be removed like one that was added, and since
    // 7 has already gone the list is then empty and the page prints its line for no entries.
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
    // 38 is the length of the opening tag searched for above, with its line break. In the list of
    // entities below, the ampersand comes last: a state holding the text &amp;lt; must turn into
    // &lt; and stop there, while an earlier turn for the ampersand would let it go on to become a
    // bare bracket.
    std::string state = shown.text.substr(open + 38, close - open - 38);
    // The page escapes the state; unescape the few entities it uses to post it back.
    for (auto [from, to] : std::vector<std::pair<std::string, std::string>>{
             {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}, {"&amp;", "&"}})
        for (size_t at; (at = state.find(from)) != std::string::npos;)
            state.replace(at, from.size(), to);
    // Widens each char to one UTF-16 unit, which undoes the narrowing done by Answer for ASCII
    // text. The string is a named variable because the query holds just a pointer into it during
    // the call.
    const std::u16string wide(state.begin(), state.end());
    const Answer back = call(u"details", {{u"doid", u"10"}, {u"state", wide.c_str()}}, DoidRoot);
    EXPECT_TRUE(back.has("Doid 10 updated successfully\n")) << back.text;
    // Text that does not parse is reported on the page, and the record must come out of the failed
    // update still operating.
    const Answer broken = call(u"details", {{u"doid", u"10"}, {u"state", u"not a state"}}, DoidRoot);
    EXPECT_TRUE(broken.has("Error updating doid 10: Parse error in state\n")) << broken.text;
    EXPECT_EQ(host->findDira(10)->state(), DiraStateOperating);
}

TEST(HostDecodeSessionKey, OnlySixteenBytes)
{
    u8 key[16] = {};
    // The expected bytes are their own indexes, 0 to 15, so the loop catches a byte that is out of
    // place as well as one that is wrong.
    EXPECT_TRUE(DecodeSessionKey(u"AAECAwQFBgcICQoLDA0ODw==", key));
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(key[i], i);
    // 15 and 17 bytes, and text that is not Base64.
    EXPECT_FALSE(DecodeSessionKey(u"AAECAwQFBgcICQoLDA0O", key));
    // Base64 turns both 16 and 17 bytes into 24 characters, differing in padding: two signs for
    // 16, one for 17. The length of the text is therefore not enough, and the decoded byte count
    // has to be checked. 15 bytes make 20 characters with no padding.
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
    // The rows follow the order of the checks for a login: doid, state, presence of the key, its
    // length, session number, timestamp. Each row adds what the one before lacked, so it reaches
    // the next message. The last row is a logout, which skips the key but still needs the session
    // number.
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
    // A result of 1 means that no key is held. After all the refused requests this proves that
    // none of them stored a key on its way to the error, even those that carried a good one.
    EXPECT_EQ(host->sessionKeyOf(10, key, &session), 1);
    const Answer in = call(u"loginStatus",
                           {{u"doid", u"10"}, {u"state", u"1"}, {u"sessionkey", key16}, {u"sessionNumber", u"3"},
                            {u"timestamp", u"1000"}},
                           DoidRoot);
    EXPECT_TRUE(in.has("<success>Login status updated</success>\n")) << in.text;
    // This has to be an assertion that stops the test: key is not initialised above, so its bytes
    // mean nothing unless the call succeeded.
    ASSERT_EQ(host->sessionKeyOf(10, key, &session), 0);
    EXPECT_EQ(session, 3u);
    EXPECT_EQ(key[15], 15);
    // The logout names session 3, the same number that the login stored, and needs neither key nor
    // timestamp. Afterwards the host holds no key for the doid again.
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
    // A list with no bad entry answers with success alone. The good element appears just when
    // something is wrong, so the whole text is compared here.
    EXPECT_EQ(call(u"sobCheck", {{u"doidlist", u"10"}}).text, "<answer>\n<zivozSuccess>1</zivozSuccess>\n</answer>");
    // 10 is a source here, 11 is a clone and 0x63 is 99, which has no record. Both of the latter
    // count as bad and are printed in decimal, in the order of the list. Success is still 1, as it
    // tells that the check ran and not what it found.
    const Answer mixed = call(u"sobCheck", {{u"doidlist", u"10,11,0x63"}});
    EXPECT_TRUE(mixed.has("<good>0</good>\n<bad>11</bad>\n<bad>99</bad>\n<zivozSuccess>1</zivozSuccess>\n"))
        << mixed.text;
    EXPECT_TRUE(call(u"sobCheck", {{u"doidlist", u"10;11"}}).has("error, poorly formatted doidlist: \"10;11\"\n"));
    std::u16string many;
    // Builds 101 copies of doid 1, with a comma before each but the first. The entries are counted
    // as written, so repeats of one doid do not keep the list under the limit.
    for (int i = 0; i < 101; ++i)
        many += (i ? u"," : u"") + std::u16string(u"1");
    EXPECT_TRUE(call(u"sobCheck", {{u"doidlist", many.c_str()}}).has("error, too many doids in doidlist"));
}

TEST_F(HostHttpManTest, PositionAndKeyShowOnlyAFingerprintOverTheNetwork)
{
    HostManDira* d = operatingSob(10);
    EXPECT_TRUE(call(u"avPosAndAuthInfo", {{u"doid", u"12"}}, DoidRoot).has("HostMan does not know about dira 12\n"));
    // The record exists but has no position yet. The page looks for the position before the key,
    // so this message comes first although the key is missing too.
    EXPECT_TRUE(call(u"avPosAndAuthInfo", {{u"doid", u"10"}}, DoidRoot).has("<error>unable to determine pos</error>\n"));
    // A position takes both a global and a local record. Once they are written and run() has been
    // called, the page gets past the position and stops at the missing key instead.
    ASSERT_TRUE(TestDob::write(d, GlobalDasp(Triple(1234567.0, -2345678.0, 5432109.0), 0, 1)));
    ASSERT_TRUE(TestDob::write(d, LocalDasp(0, Triple(1, 2, 3), 0)));
    run();
    EXPECT_TRUE(call(u"avPosAndAuthInfo", {{u"doid", u"10"}}, DoidRoot)
                    .has("<error>unable to determine the session key</error>\n"));
    const u8 key[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    ASSERT_EQ(host->setDiraSessionKey(10, key, 16, 4, vq.clock.time()), 0);
    const std::string base64 = "AAECAwQFBgcICQoLDA0ODw==";
    // Even the root identity gets just a fingerprint when the request has a peer address. The
    // search for the Base64 text makes sure that the key does not appear elsewhere on the page
    // either.
    const Answer network = call(u"avPosAndAuthInfo", {{u"doid", u"10"}}, DoidRoot, true);
    EXPECT_TRUE(network.has("<doid>10</doid>\n<sessionnumber>4</sessionnumber>\n<sessionkey>fingerprint:")) << network.text;
    EXPECT_FALSE(network.has(base64));
    EXPECT_TRUE(network.has("<posX>")) << network.text;
    EXPECT_TRUE(network.has("<layer>1</layer>\n"));
    // Being in this process is not enough by itself: without the root identity the key stays off
    // the answer. The two conditions are needed together, and the last call of this test meets
    // both.
    EXPECT_FALSE(call(u"avPosAndAuthInfo", {{u"doid", u"10"}}, DoidNull, false).has(base64));
    // The key itself only to a root caller in this process.
    EXPECT_TRUE(call(u"avPosAndAuthInfo", {{u"doid", u"10"}}, DoidRoot, false).has("<sessionkey>" + base64 + "</sessionkey>\n"));
}

// The pages that show a session key or a domain's memory answer the root identity alone, over the
// network or in this process; the service host asks the session before it runs.
TEST_F(HostHttpManTest, AdminPagesNeedTheRootIdentityFromAnyCaller)
{
    operatingSob(10);
    struct Case
    {
        u64 auth;
        bool network;
        bool answered;
    };
    // The rows pair three identities with both origins. Doid 5 stands for a known caller that is
    // not root. The expected result follows the identity alone: the network flag makes no
    // difference to whether the page answers.
    const Case callers[] = {{DoidNull, true, false}, {DoidNull, false, false}, {5, true, false},
                            {5, false, false},       {DoidRoot, true, true},   {DoidRoot, false, true}};
    for (const WChar* command : {u"avPosAndAuthInfo", u"/avPosAndAuthInfo", u"dumpDobMemory"}) {
        for (const bool withKeys : {false, true}) {
            // The type is written out on both sides because a conditional expression needs one
            // common type, and a braced list has none. Without the doid the commands must still
            // refuse other callers before they complain about the missing key.
            const std::vector<std::pair<const WChar*, const WChar*>> query =
                withKeys ? std::vector<std::pair<const WChar*, const WChar*>>{{u"doid", u"10"}}
                         : std::vector<std::pair<const WChar*, const WChar*>>{};
            PoxHttpQuery q;
            for (auto& [k, v] : query)
                q.setValue(k, v, false);
            // This session is made just to be asked whether it needs the root identity. It is
            // never started, so no requester is set and it is released by hand. The query lives on
            // the stack and is declared first, so it outlasts the session.
            PixAvManSession* s = service.newAvManSession();
            s->setCommand(command);
            s->setQuery(&q);
            EXPECT_TRUE(s->requiresRootIdentity());
            s->releaseSession();
            for (const Case& c : callers) {
                SCOPED_TRACE(testing::Message() << "auth " << c.auth << " network " << c.network << " keys " << withKeys);
                const Answer a = call(command, query, c.auth, c.network);
                // Both directions are tested: a refused caller must get an error, and a root
                // caller must get a page even if that page says that something is missing.
                EXPECT_EQ(a.error, !c.answered) << a.text;
                if (!c.answered) {
                    EXPECT_EQ(a.text, "Only DoidRoot has permission to do this");
                }
                // An answered page ran: its form, its refusal of the unplaced record or of the
                // missing doid, or the domain.
                EXPECT_EQ(a.has("<form action") || a.has("unable to determine pos") ||
                              a.has("Query is missing value") || a.has("<h2>Domain "),
                          c.answered);
            }
        }
    }
    EXPECT_FALSE(HostHttpCommandIsAdminPage(u"stats"));
    // The name is compared with its case, as in the command lookup. The capital A makes this a
    // different name, which is not in the set of admin pages.
    EXPECT_FALSE(HostHttpCommandIsAdminPage(u"AvPosAndAuthInfo"));
}

// An object outside any fault domain: the page says so without its address.
TEST_F(HostHttpManTest, NoPageShowsAnAddress)
{
    // The test owns this object through a unique_ptr instead of letting the fixture make it, so
    // the object belongs to no fault domain and the host merely refers to it.
    const auto object = std::make_unique<TestDob>();
    host->addDira(object.get(), 20, StringId(TestDob::Clide));
    run();
    ASSERT_NE(host->findDira(20), nullptr);
    const Answer a = call(u"dumpDobMemory", {{u"doid", u"20"}}, DoidRoot);
    // The whole answer is compared and not searched for a piece, so an address printed before or
    // after the sentence would fail the test.
    EXPECT_EQ(a.text, "<answer>\nCould not convert doid 20 to a FidId!\n</answer>");
    // The host goes before the object it holds.
    delete host;
    // Clears the fixture's pointer as well, so that it does not go on pointing to the host just
    // deleted.
    host = nullptr;
}

TEST_F(HostHttpManTest, ObjectTextOnTheMainPageIsEscaped)
{
    HostManDira* d = operatingSob(10);
    d->setLabel(StringId(u"<script>x</script>"));
    const Answer a = call(u"");
    // The marker comment belongs to the page and stays as markup, while the label after it comes
    // from the object and has its brackets turned into entities.
    EXPECT_TRUE(a.has("<td><!-- status0 -->&lt;script&gt;x&lt;/script&gt;")) << a.text;
    EXPECT_FALSE(a.has("<script>"));
}

namespace {

// A source of truth placed at offset in the frame of a fixed global position, on the layer.
HostManDira* Place(HostManDira* d, const Triple& offset, u32 layer = 1)
{
    // Both writes are needed for a position: in the dump tests an object with just the local
    // record is reported as having none. These are EXPECT checks because a fatal assertion returns
    // without a value, which a function returning a pointer cannot do.
    EXPECT_TRUE(TestDob::write(d, GlobalDasp(Triple(1000.0, 2000.0, 6000000.0), 0, layer)));
    EXPECT_TRUE(TestDob::write(d, LocalDasp(0, offset, 0)));
    return d;
}

}  // namespace

TEST_F(HostHttpManTest, ConfirmationFormsComeBeforeTheActions)
{
    operatingSob(10);
    struct Case
    {
        const WChar* command;
        const char* title;
        const char* button;
    };
    const Case cases[] = {
        {u"hideDob", "<title>hideDob confirmation</title>", "hideDob"},
        {u"unhideDob", "<title>unhideDob confirmation</title>", "unhideDob"},
        {u"deleteDob", "<title>Delete confirmation</title>", "Delete"},
        {u"terminateDob", "<title>Terminate confirmation</title>", "Terminate"},
        {u"putAwayDob", "<title>Put Away confirmation</title>", "Put Away"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        // The doid without yes asks for the confirmation. It is a normal answer, so the error flag
        // must be clear before the text is looked at.
        const Answer a = call(c.command, {{u"doid", u"10"}}, DoidRoot);
        ASSERT_FALSE(a.error) << a.text;
        EXPECT_TRUE(a.has(c.title)) << a.text;
        EXPECT_TRUE(a.has("Are you sure?"));
        // The name of the button is yes and its value is the label shown, so pressing it sends the
        // key that turns the next request into the action. The form also carries the doid, so that
        // the action reaches the same object.
        EXPECT_TRUE(a.has("name=yes value=\"" + std::string(c.button) + "\""));
        EXPECT_TRUE(a.has("name=doid value=\"10\""));
    }
    // Nothing was done: the record is still a visible operating source of truth.
    ASSERT_NE(host->findDira(10), nullptr);
    // Five confirmation pages have been shown by now. A command that acted too early would have
    // hidden, ended or removed the record.
    EXPECT_EQ(host->findDira(10)->staticRecord().visible, 1u);
    EXPECT_EQ(host->findDira(10)->state(), DiraStateOperating);

    // An unknown doid: the unknown line before the form, or in place of it for terminate and put away.
    EXPECT_TRUE(call(u"hideDob", {{u"doid", u"77"}}, DoidRoot).has("HostMan does not know about dira 77\n<title>"));
    // Here an unknown doid replaces the confirmation page, so the title must be absent. Hide and
    // the like print their line and go on to the form.
    const Answer terminate = call(u"terminateDob", {{u"doid", u"77"}}, DoidRoot);
    EXPECT_TRUE(terminate.has("cannot find dira with doid 77\n"));
    EXPECT_FALSE(terminate.has("<title>"));
    EXPECT_TRUE(call(u"putAwayDob", {{u"doid", u"77"}}, DoidRoot).has("cannot find dira with doid 77\n"));
}

TEST_F(HostHttpManTest, HideUnhideDeleteAndTerminateAct)
{
    HostManDira* d = operatingSob(10);
    // With yes in the query the command acts at once. The visible flag is read straight after the
    // call, with no run() in between, and must already be 0.
    EXPECT_TRUE(call(u"hideDob", {{u"doid", u"10"}, {u"yes", u"hideDob"}}, DoidRoot).has("Dob 10 hidden!\n"));
    EXPECT_EQ(d->staticRecord().visible, 0u);
    EXPECT_TRUE(call(u"unhideDob", {{u"doid", u"10"}, {u"yes", u"unhideDob"}}, DoidRoot).has("Dob 10 unhidden!\n"));
    EXPECT_EQ(d->staticRecord().visible, 1u);

    // Delete: a clone is not a source of truth here.
    operatingClob(11);
    // Deleting is for sources of truth, so a clone ends in the error callback and keeps its
    // record. The same command on object 10 then removes the record before the call returns.
    const Answer notSob = call(u"deleteDob", {{u"doid", u"11"}, {u"yes", u"Delete"}}, DoidRoot);
    EXPECT_TRUE(notSob.error);
    EXPECT_EQ(notSob.text, "Not sob");
    EXPECT_NE(host->findDira(11), nullptr);
    const Answer deleted = call(u"deleteDob", {{u"doid", u"10"}, {u"yes", u"Delete"}}, DoidRoot);
    EXPECT_TRUE(deleted.has("<zivozSuccess>1</zivozSuccess>\n<doid>10</doid>\n")) << deleted.text;
    EXPECT_EQ(host->findDira(10), nullptr);

    // Terminate ends the object's domain; the record stays.
    operatingSob(12);
    EXPECT_TRUE(call(u"terminateDob", {{u"doid", u"12"}, {u"yes", u"Terminate"}}, DoidRoot).has("Dob 12 terminated!\n"));
    // The end of the domain is seen after the host has run. The record is still found then, but
    // its state is no longer operating.
    run();
    ASSERT_NE(host->findDira(12), nullptr);
    EXPECT_NE(host->findDira(12)->state(), DiraStateOperating);
    // With yes given, an unknown doid gets two lines: the general one from the lookup and one from
    // the command. Without yes the same doid gets the single line checked in the test above.
    const Answer gone = call(u"terminateDob", {{u"doid", u"99"}, {u"yes", u"Terminate"}}, DoidRoot);
    EXPECT_TRUE(gone.has("HostMan does not know about dira 99\nDob 99 does not exist\n")) << gone.text;
}

TEST_F(HostHttpManTest, SobReleaseAbandonsOnlySourcesOfTruth)
{
    operatingSob(10);
    EXPECT_TRUE(call(u"sobRelease", {}, DoidRoot).has("name=removed"));
    // The doid is enough for this command to act: there is no confirmation step in between. The
    // record has gone when the call returns.
    const Answer missing = call(u"sobRelease", {{u"doid", u"10"}, {u"removed", u"0"}}, DoidRoot);
    EXPECT_TRUE(missing.has("<zivozSuccess>1</zivozSuccess>\n<doid>10</doid>\n")) << missing.text;
    EXPECT_EQ(host->findDira(10), nullptr);
    // The second release of the same doid finds no record. An unknown doid and a clone are not
    // told apart here: both are simply not a source of truth.
    const Answer unknown = call(u"sobRelease", {{u"doid", u"10"}}, DoidRoot);
    EXPECT_TRUE(unknown.error);
    EXPECT_EQ(unknown.text, "Not sob");
}

TEST_F(HostHttpManTest, SobAddTakesPositionOrDelegateAndEdprops)
{
    // The new object's editable face takes the edprops and the position.
    TestEditable editable;
    const u32 position = editable.add(u"posOrDel", EdpropTypePosOrDel);
    const u32 size = editable.addInteger(u"size", 1);
    TestDobEditable = &editable;
    // Clears the global pointer on every way out, including the early return of a failed
    // assertion. It is declared after editable, so it is destroyed first and the pointer is reset
    // before the face it names goes away.
    struct Reset
    {
        ~Reset() { TestDobEditable = nullptr; }
    } reset;
    // Sets the integer property size to 7. It starts at 1, so reading 7 later proves that the text
    // was parsed and applied to the new object.
    const WChar* edprops = u"<edprops><WAVP><WA>/size</WA><WAT>I</WAT><WV>7</WV></WAVP></edprops>";
    // The form offers the keys and the sample edprops.
    const Answer form = call(u"sobAdd", {}, DoidRoot);
    EXPECT_TRUE(form.has("  Pos: (in the form (x,y,z) with NO whitespace)")) << form.text;
    EXPECT_TRUE(form.has("name=posdelegate"));

    // The requests below leave out one part each: the place, the clide, then the edprops. The
    // first two are told on a normal page, the third through the error callback, so the tests look
    // in different places.
    EXPECT_TRUE(call(u"sobAdd", {{u"doid", u"20"}, {u"clide", u"TestDob"}, {u"edprops", edprops}}, DoidRoot)
                    .has("Must have either pos or posDelegate.\n"));
    EXPECT_TRUE(call(u"sobAdd", {{u"doid", u"20"}, {u"edprops", edprops}}, DoidRoot)
                    .has("Query is missing value for key `<b>clide</b>'<br></br>\n"));
    const Answer none = call(u"sobAdd", {{u"doid", u"20"}, {u"clide", u"TestDob"}, {u"pos", u"(1,2,3)"}}, DoidRoot);
    EXPECT_TRUE(none.error);
    EXPECT_EQ(none.text, "sobAdd failed, no edprops present");
    // The refusal must leave nothing behind: a half-made record for doid 20 would disturb the
    // successful request further down.
    EXPECT_EQ(host->findDira(20), nullptr);

    const Answer bad =
        call(u"sobAdd", {{u"doid", u"20"}, {u"clide", u"NoSuchClide"}, {u"pos", u"(1,2,3)"}, {u"edprops", edprops}},
             DoidRoot);
    EXPECT_TRUE(bad.error);
    EXPECT_EQ(bad.text, "sobAdd failed");

    const Answer added = call(u"sobAdd",
                              {{u"doid", u"20"}, {u"clide", u"TestDob"}, {u"pos", u"(10.5,2.25,-3)"},
                               {u"transient", u"1"}, {u"edprops", edprops}},
                              DoidRoot);
    ASSERT_FALSE(added.error) << added.text;
    EXPECT_TRUE(added.has("<zivozSuccess>1</zivozSuccess>\n<doid>20</doid>\n<sobtime>")) << added.text;
    HostManDira* d = host->findDira(20);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->kind(), DiraTypeSob);
    EXPECT_EQ(d->state(), DiraStateOperating);
    EXPECT_TRUE(d->transient());
    // The property has gone from 1 to 7 through the edprops, and the position property holds 10.5
    // and -3 from the pos text. Both went through the editable face and not through the object's
    // own records.
    EXPECT_EQ(editable.edprop(size).value.integerRange, 7);
    EXPECT_DOUBLE_EQ(editable.edprop(position).value.posOrDel.position.x(), 10.5);
    EXPECT_DOUBLE_EQ(editable.edprop(position).value.posOrDel.position.z(), -3.0);
    // The objects go while editable and the global pointer to it are still there. Both are gone
    // once the test body has returned.
    host->deleteAllThobs();
}

TEST_F(HostHttpManTest, GiveLendAllowedMeasuresTheDistanceOnOneLayer)
{
    // Four objects share one global position, so their distances from object 10 are the x offsets:
    // 3.4 is inside the limit of 3.5, 3.6 is outside, and 1 would be near enough but lies on layer
    // 2. Object 14 is never placed.
    Place(operatingSob(10), Triple(0, 0, 0));
    Place(operatingSob(11), Triple(3.4, 0, 0));
    Place(operatingSob(12), Triple(3.6, 0, 0));
    Place(operatingSob(13), Triple(1, 0, 0), 2);
    operatingSob(14);
    run();
    struct Case
    {
        const WChar* initiator;
        const WChar* recipient;
        const char* expected;
    };
    // The result codes are 0 for allowed, 1 when a record is missing, 2 when a position is missing
    // and 3 when the two are too far apart or on different layers. The last two rows swap the same
    // pair to show that the message names the right side.
    const Case cases[] = {
        {u"10", u"11", "<Answer><Result>0</Result></Answer>"},
        {u"10", u"12", "<Answer><Result>3</Result><Error>Distance is larger than 3.5</Error>"},
        {u"10", u"13", "<Answer><Result>3</Result>"},
        {u"10", u"99", "HostMan does not know about dira 99\n<Answer><Result>1</Result><Error>One or more of the "
                       "thobs are not on this Zivoz</Error>"},
        {u"10", u"14", "<Result>2</Result><Error>Could not get position of the recipient</Error>"},
        {u"14", u"10", "<Result>2</Result><Error>Could not get position of the initiator</Error>"},
    };
    for (const Case& c : cases) {
        const Answer a = call(u"givelendallowed", {{u"initiatordoid", c.initiator}, {u"recipientdoid", c.recipient}});
        EXPECT_TRUE(a.has(c.expected)) << a.text;
    }
    // A missing key is an error callback, unlike the results above, which are normal answers with
    // a code. The initiator is looked for here without any help from the recipient being present.
    const Answer noInitiator = call(u"givelendallowed", {{u"recipientdoid", u"10"}});
    EXPECT_TRUE(noInitiator.error);
    EXPECT_EQ(noInitiator.text, "no initiatorDoid provided by requester");
    const Answer noRecipient = call(u"givelendallowed", {{u"initiatordoid", u"10"}});
    EXPECT_EQ(noRecipient.text, "no recipientDoid provided by requester");
}

TEST_F(HostHttpManTest, DobLocationPrintsThePositionOfARecord)
{
    Place(operatingSob(10), Triple(0, 0, 0), 3);
    operatingSob(11);
    run();
    const Answer a = call(u"doblocation", {{u"doid", u"10"}});
    EXPECT_TRUE(a.has("<heading>0.00</heading>\n<layer>3</layer>\n")) << a.text;
    EXPECT_TRUE(a.has("<posX>"));
    // No record and a record without a position have different messages, so a caller can tell a
    // wrong doid from an object that is not placed yet.
    EXPECT_TRUE(call(u"doblocation", {{u"doid", u"99"}}).has("<Error>Could not find dira</Error>\n"));
    EXPECT_TRUE(call(u"doblocation", {{u"doid", u"11"}}).has("<Error>Could not find position</Error>\n"));
    EXPECT_TRUE(call(u"doblocation", {{u"doid", u"10"}, {u"type", u"teleportdest"}})
                    .has("<Error>This dira is not a teleport destination</Error>\n"));
}

// An object's teleport destination, asked for the requester and its privilege set as the query
// gives them.
class RecordingDestination final : public PixTeleportServiceTeleportDestProvider
{
public:
    int teleportDestination(u64 requester, u64 privileges, Triple* position, int* layer, double* heading) override
    {
        // Noted before the refusal is decided, so a refused question is counted too. On refusal
        // the outputs are left untouched and the result is 1.
        asked.emplace_back(requester, privileges);
        if (refuse)
            return 1;
        *position = Triple(12.5, -3.25, 6000001.0);
        *layer = 4;
        *heading = -90.0;
        return 0;
    }
    std::vector<std::pair<u64, u64>> asked;
    bool refuse = false;
};

TEST_F(HostHttpManTest, DobLocationListsAnObjectsTeleportDestination)
{
    RecordingDestination destination;
    TestDobTeleportDest = &destination;
    operatingSob(10);
    operatingSob(11, false);
    run();
    // The two numbers are read differently: requester is decimal, while requesterPrivs is
    // hexadecimal without a prefix, so 1f00000003 arrives as 0x1f00000003. The position printed is
    // the one given by the provider, as object 10 has not been placed.
    const Answer a = call(u"doblocation", {{u"doid", u"10"},
                                           {u"type", u"teleportdest"},
                                           {u"requester", u"7000002"},
                                           {u"requesterPrivs", u"1f00000003"}});
    EXPECT_TRUE(a.has("<posX>12.50</posX>\n<posY>-3.25</posY>\n<posZ>6000001.00</posZ>\n<heading>-90.00</heading>\n"
                      "<layer>4</layer>\n"))
        << a.text;
    ASSERT_EQ(destination.asked.size(), 1u);
    EXPECT_EQ(destination.asked[0].first, 7000002u);
    EXPECT_EQ(destination.asked[0].second, 0x1f00000003ull);
    // Privilege texts of more than 16 digits or with other characters, and an unreadable
    // requester, count as 0.
    struct Case
    {
        const char16_t* requester;
        const char16_t* privileges;
        u64 wantRequester, wantPrivileges;
    };
    // Sixteen digits fill all 64 bits, so the first row gives the largest value and is still
    // accepted. A seventeenth digit makes the whole text count as 0 instead of dropping a digit.
    // The g in 12g4 does the same, rather than leaving 0x12, and letters may be of either case.
    const Case cases[] = {
        {u"5", u"ffffffffffffffff", 5, ~0ull},
        {u"5", u"10000000000000000", 5, 0},
        {u"x5", u"12g4", 0, 0},
        {u"5", u"ABCdef", 5, 0xabcdef},
    };
    for (const Case& c : cases) {
        destination.asked.clear();
        // The answer is not used: what matters is what reached the provider. The list is cleared
        // before each call, so entry 0 belongs to this row.
        call(u"doblocation",
             {{u"doid", u"10"}, {u"type", u"teleportdest"}, {u"requester", c.requester}, {u"requesterPrivs", c.privileges}});
        ASSERT_EQ(destination.asked.size(), 1u);
        EXPECT_EQ(destination.asked[0].first, c.wantRequester);
        EXPECT_EQ(destination.asked[0].second, c.wantPrivileges);
    }
    // A refusal, and an object not operating, give no destination.
    destination.refuse = true;
    EXPECT_TRUE(call(u"doblocation", {{u"doid", u"10"}, {u"type", u"teleportdest"}})
                    .has("<Error>This dira is not a teleport destination</Error>\n"));
    destination.refuse = false;
    destination.asked.clear();
    EXPECT_TRUE(call(u"doblocation", {{u"doid", u"11"}, {u"type", u"teleportdest"}})
                    .has("<Error>This dira is not a teleport destination</Error>\n"));
    // Being empty shows that object 11 was turned down before the provider was asked. The refusal
    // of object 10 gives the same message, but there the provider had its say.
    EXPECT_TRUE(destination.asked.empty());
    TestDobTeleportDest = nullptr;
}

TEST_F(HostHttpManTest, WakeTimingMemoryAndLostPobAnswers)
{
    operatingSob(10);
    // The object is not hibernating, and the command still reports that it was woken: waking an
    // awake object is not an error.
    EXPECT_TRUE(call(u"wakeUpDob", {{u"doid", u"10"}}, DoidRoot)
                    .has("Dob 10 woken up!  However, it will probably be hibernating again REAL soon!\n"));
    EXPECT_TRUE(call(u"wakeUpDob", {{u"doid", u"9"}}, DoidRoot)
                    .has("HostMan does not know about dira 9\nDob 9 does not exist\n"));
    EXPECT_TRUE(call(u"dumpDobMemory", {{u"doid", u"9"}}, DoidRoot).has("HostMan does not know about dira 9\n"));
    const Answer memory = call(u"dumpDobMemory", {{u"doid", u"10"}}, DoidRoot);
    EXPECT_FALSE(memory.has("Could not convert"));
    EXPECT_TRUE(memory.has("<tr><td>Name</td><td>TestDob:local</td></tr>")) << memory.text;
    EXPECT_TRUE(memory.has("<tr><td>Committed</td><td>"));
    EXPECT_TRUE(call(u"timing").has("Query is missing value for key `<b>doid</b>'"));

    // The rows follow the order of the checks: doid, poid, source of truth, avatar. The third row
    // has both keys but names no record, and the last names a source that is a plain object.
    const std::pair<std::vector<std::pair<const WChar*, const WChar*>>, const char*> lost[] = {
        {{{u"poid", u"5"}}, "Error no doid provided by requester"},
        {{{u"doid", u"10"}}, "Error no poid provided by requester"},
        {{{u"doid", u"9"}, {u"poid", u"5"}}, "Not sob"},
        {{{u"doid", u"10"}, {u"poid", u"5"}}, "That doid is not an avatar"},
    };
    for (const auto& [query, text] : lost) {
        const Answer a = call(u"notifyPobLost", query, DoidRoot);
        EXPECT_TRUE(a.error);
        EXPECT_EQ(a.text, text);
    }
}

TEST_F(HostHttpManTest, PutAwayNeedsAClientFactoryAndAnOwner)
{
    operatingSob(10);
    // Object 10 has no owner either, yet the missing client factory is what the answer names, so
    // that check comes first. An unknown doid is reported ahead of both.
    EXPECT_TRUE(call(u"putAwayDob", {{u"doid", u"10"}, {u"yes", u"Put Away"}}, DoidRoot)
                    .has("Dob 10 NOT being put away! -- hostMan not configured\n"));
    EXPECT_TRUE(call(u"putAwayDob", {{u"doid", u"9"}, {u"yes", u"Put Away"}}, DoidRoot)
                    .has("HostMan does not know about dira 9\nDob 9 does not exist\n"));
}

namespace {

// The host of a cluster whose file system is in memory, on layer 0 or 1 of a sector.
class HostHttpManDumpTest : public HostHttpManTest
{
public:
    HostHttpManDumpTest()
    {
        // The file system and the cluster share the test's event queue, so their work moves on
        // when the fixture runs. The host gets the cluster last, when its name, queue and file
        // system are set.
        fs.setEventQueue(vq.queue());
        cluster = NewDobCluster();
        cluster->setName(u"Test");
        cluster->setEventQueue(vq.queue());
        cluster->setFileSystem(&fs);
        host->setCluster(cluster);
        host->setSectorMap(&map);
    }
    ~HostHttpManDumpTest() override
    {
        // The records go first, while the host still has its cluster. The host then lets go of the
        // cluster before that is deleted. The file system and the map are members, so they outlive
        // this whole body.
        host->deleteAllThobs();
        host->setCluster(nullptr);
        cluster->deleteMe();
    }
    // The answer comes once the file is written.
    Answer dump(std::vector<std::pair<const WChar*, const WChar*>> query = {})
    {
        Answer a;
        // Uses start and not call, because call expects the answer to be there when it returns and
        // this one waits for the file.
        start(&a, u"dumpUuDobs", query, DoidRoot, false);
        // Runs at most ten times, so a dump that never answers fails the check below instead of
        // hanging. The session holds a pointer to the local answer, which is why it has to be done
        // before this function returns.
        for (int i = 0; i < 10 && !a.done; ++i)
            run();
        EXPECT_TRUE(a.done);
        return a;
    }

    MemFileSystem fs;
    PoxDobCluster* cluster = nullptr;
    // The tests use the first group: host 0x11 gives layer 0 and host 0x12 gives layer 1.
    FakeSectorMap map{{0x11, 0x12}, {0x22}};
};

}  // namespace

TEST_F(HostHttpManDumpTest, AHostOfLayerOneWritesOnlyItsStatus)
{
    Place(operatingSob(10), Triple(0, 0, 0));
    run();
    // The same placed object would be listed on layer 0. Here the file must hold its status line
    // and nothing else, which the comparison of all its bytes makes sure of.
    host->setSectorHost(0x12);
    ASSERT_EQ(host->layer(), 1);
    const Answer a = dump();
    ASSERT_FALSE(a.error) << a.text;
    EXPECT_TRUE(a.has("<p>uu files dumped</p>")) << a.text;
    EXPECT_EQ(fs.fileBytes(u"/uudobdata.xml"), "\n<status>host 0x00000012 primary layer 1</status>\n");
    EXPECT_TRUE(fs.ownerOnly(u"/uudobdata.xml"));
    EXPECT_FALSE(a.has("valid uudobs"));
}

TEST_F(HostHttpManDumpTest, LayerZeroWritesEachPlacedSourceOfTruth)
{
    host->setSectorHost(0x11);
    ASSERT_EQ(host->layer(), 0);
    HostManDira* uu = Place(operatingSob(10), Triple(0, 0, 0));
    // Marks object 10 as the one written in full. Object 11 is placed in the same way but not
    // marked, so any difference between their entries comes from this flag.
    ASSERT_TRUE(uu->setIsUuDob(true));
    Place(operatingSob(11), Triple(1, 0, 0));
    // 12 has a local record only, 14 none.
    EXPECT_TRUE(TestDob::write(operatingSob(12), LocalDasp(0, Triple(1, 0, 0), 0)));
    operatingClob(13);
    operatingSob(14);
    run();
    const Answer a = dump();
    ASSERT_FALSE(a.error) << a.text;
    EXPECT_TRUE(a.has("<p>12, TestDob returns error for pos, skipping\n")) << a.text;
    EXPECT_TRUE(a.has("<p>13, TestDob is not a sob, skipping\n"));
    EXPECT_TRUE(a.has("<p>14, TestDob is delegated, skipping\n"));
    EXPECT_TRUE(a.has("<p>11, TestDob is not uu\n"));
    // Of the five objects, 10 counts as a uudob and 11 as a non-uudob. Objects 12, 13 and 14 are
    // skipped, each for a different reason, and are in neither count.
    EXPECT_TRUE(a.has("<p>found 1 valid uudobs</p>\n<p>found 1 valid non-uudobs</p>\n"));
    EXPECT_TRUE(a.has("<p>uu files dumped</p>"));
    const std::string file = fs.fileBytes(u"/uudobdata.xml");
    EXPECT_EQ(file.rfind("\n", 0), 0u);
    EXPECT_TRUE(fs.ownerOnly(u"/uudobdata.xml"));
    EXPECT_NE(file.find(" <dob>\n  <doid>10</doid>\n  <isuudob>1</isuudob>\n  <clide>TestDob</clide>\n  <x>"),
              std::string::npos)
        << file;
    // An object that is not uu gets just its doid and the flag 0. The full entry above goes on
    // with the clide and the coordinates. The skipped objects must not appear in the file at all.
    EXPECT_NE(file.find(" <dob>\n  <doid>11</doid>\n  <isuudob>0</isuudob>\n </dob>\n"), std::string::npos);
    EXPECT_EQ(file.find("<doid>12</doid>"), std::string::npos);
    EXPECT_EQ(file.find("<doid>13</doid>"), std::string::npos);

    // One doid only, and a write that fails.
    fs.failWrites(u"/uudobdata.xml", TfsResultHardError, u"disk full");
    const Answer failed = dump({{u"doid", u"11"}});
    EXPECT_TRUE(failed.error);
    // The first dump has already written the file, so this failure concerns a later write. It
    // reaches the requester through the error callback, with the text of the file system and its
    // code in brackets.
    EXPECT_EQ(failed.text, "write error: disk full(2)");
}

TEST_F(HostHttpManTest, MainPageShowsThePositionOfPlacedRecords)
{
    Place(operatingSob(10), Triple(0, 0, 0), 2);
    operatingSob(11);
    run();
    const Answer a = call(u"");
    DiraPosition at;
    // The position is asked from the record and not written as fixed numbers, because it is worked
    // out from the global and the local record. It has to succeed, as the expected text is built
    // from it.
    ASSERT_EQ(host->findDira(10)->determinePosition(&at), 0);
    char expected[256];
    // The same three coordinates are printed twice: rounded to whole numbers for the reader, and
    // with six decimals in the link, so that the zone lookup does not work from the rounded place.
    std::snprintf(expected, sizeof expected,
                  "(%.0f,%.0f,%.0f) layer 2 <a href=\"/zonetestservice/listzones?xpos=%0.6f&ypos=%0.6f&zpos=%0.6f&layer=2\">"
                  "zones</a>\n",
                  at.position.x(), at.position.y(), at.position.z(), at.position.x(), at.position.y(), at.position.z());
    EXPECT_TRUE(a.has(expected)) << a.text;
    EXPECT_TRUE(a.has("<!-- state0 -->Operating<td>dira inactive")) << a.text;
}

TEST_F(HostHttpManTest, RepositionMovesAnEditableObject)
{
    TestEditable editable;
    const u32 position = editable.add(u"posOrDel", EdpropTypePosOrDel);
    TestDobEditable = &editable;
    struct Reset
    {
        ~Reset() { TestDobEditable = nullptr; }
    } reset;
    operatingSob(10);
    // Without a location the page is the form and changes nothing, so no identity is given. Its
    // location field starts with (0,0,6000000), since object 10 has no position to offer.
    const Answer form = call(u"reposition", {{u"doid", u"10"}});
    EXPECT_TRUE(form.has("name=doid value=\"10\"")) << form.text;
    EXPECT_TRUE(form.has("name=location value=\"(0,0,6000000)\""));
    EXPECT_TRUE(call(u"doReposition", {{u"doid", u"99"}, {u"location", u"(1,2,3)"}, {u"layer", u"0"}}, DoidRoot)
                    .has("HostMan::dira() returned NULL<br></br>\n"));
    // The brackets are part of the format, so three bare numbers are refused. The next request has
    // spaces after the bracket and the commas and is accepted.
    EXPECT_TRUE(call(u"doReposition", {{u"doid", u"10"}, {u"location", u"1,2,3"}, {u"layer", u"0"}}, DoidRoot)
                    .has("Malformed location: 1,2,3<br></br>\n"));
    const Answer moved =
        call(u"doReposition", {{u"doid", u"10"}, {u"location", u"( 5, -6.5, 7)"}, {u"layer", u"3"}}, DoidRoot);
    // The object was never placed, so the page cannot say where it came from. That does not stop
    // the move, which goes through the editable face: the numbers are read back from the property
    // there.
    EXPECT_TRUE(moved.has("from unknown location<br></br>\n")) << moved.text;
    EXPECT_TRUE(moved.has("where is (5.00,-6.50,7.00)<br></br>"));
    EXPECT_TRUE(moved.has("to (5.00,-6.50,7.00) layer 3 using PixEditableObject<br></br>\n"));
    const EdpropPosOrDel& p = editable.edprop(position).value.posOrDel;
    EXPECT_EQ(p.posMode, 0u);
    EXPECT_EQ(p.layer, 3u);
    EXPECT_DOUBLE_EQ(p.position.x(), 5.0);
    EXPECT_DOUBLE_EQ(p.position.y(), -6.5);
    EXPECT_DOUBLE_EQ(p.position.z(), 7.0);
}

TEST_F(HostHttpManTest, TeleportAndInventoryCheckTheirKeysAndTheRecord)
{
    operatingSob(10);
    operatingClob(11);
    EXPECT_TRUE(call(u"teleport", {}, DoidRoot).has("  Heading: (required)"));
    struct Case
    {
        const WChar* command;
        std::vector<std::pair<const WChar*, const WChar*>> query;
        const char* text;
    };
    // The teleport rows follow the order of the checks: doid, pos, layer, heading, then the
    // record, its kind and the interface. Each row gets one step further. The inventory rows do
    // the same with fewer steps; their first sends an unrelated key because an empty query may not
    // be taken as a request to act.
    const std::vector<Case> cases = {
        {u"teleport", {{u"pos", u"(1,2,3)"}}, "<error>doid not present or unreadable</error>"},
        {u"teleport", {{u"doid", u"10"}, {u"pos", u"1,2,3"}}, "<error>pos not present or unreadable</error>"},
        {u"teleport", {{u"doid", u"10"}, {u"pos", u"(1,2,3)"}}, "<error>layer not present or unreadable in zivoz/teleport</error>"},
        {u"teleport", {{u"doid", u"10"}, {u"pos", u"(1,2,3)"}, {u"layer", u"1"}, {u"heading", u"x"}},
         "<error>heading not present or unreadable</error>"},
        {u"teleport", {{u"doid", u"99"}, {u"pos", u"(1,2,3)"}, {u"layer", u"1"}, {u"heading", u"90"}},
         "<error>unable to find the dira for doid 99</error>\n"},
        {u"teleport", {{u"doid", u"11"}, {u"pos", u"(1,2,3)"}, {u"layer", u"1"}, {u"heading", u"90"}},
         "<error>dira 11 is not a sob</error>\n"},
        {u"teleport", {{u"doid", u"10"}, {u"pos", u"(1,2,3)"}, {u"layer", u"1"}, {u"heading", u"90"}},
         "<error>dira 10 does not implement the PiTeleportServiceTeleportable interface</error>\n"},
        {u"inventory", {{u"x", u"1"}}, "<error>doid not present or unreadable</error>"},
        {u"inventory", {{u"doid", u"99"}}, "<error>unable to find the dira for doid 99</error>\n"},
        {u"inventory", {{u"doid", u"11"}}, "<error>dira 11 is not a sob</error>\n"},
        {u"inventory", {{u"doid", u"10"}}, "<error>there is no avatar for doid 10 on this ihost</error>\n"},
    };
    for (const Case& c : cases) {
        const Answer a = call(c.command, c.query, DoidRoot);
        // These refusals are error elements on a normal page. The error callback is not used,
        // unlike the plain Not sob of other commands, so the flag must stay clear.
        EXPECT_FALSE(a.error);
        EXPECT_TRUE(a.has(c.text)) << c.text << "\n" << a.text;
    }
}

TEST_F(HostHttpManTest, CoordPolyBuildsTheZoneStringOnTheSectorGrid)
{
    // Neither the environment nor the coordinate system is set yet, and the page must say so
    // instead of using a missing one.
    EXPECT_TRUE(call(u"coordPoly").has("<error>terrainCoordSystem not available</error>"));
    PoxHashingEnvironment* henv = NewHashingEnvironment();
    PoxEarthCoordSystem* earth = NewEarthCoordSystem();
    host->setEnvironment(henv->environment());
    service.setEarthCoordSystem(earth);

    const Answer empty = call(u"coordPoly");
    EXPECT_TRUE(empty.has("<title>CoordPoly</title>\n<h1>CoordPoly</h1>\n")) << empty.text;
    EXPECT_TRUE(empty.has("Initialize from this CoordPoly: (cubeFace,count,x,y...x,y)<BR></BR>"));
    EXPECT_TRUE(empty.has("VALUE=\"0,0,\""));
    EXPECT_TRUE(empty.has("<td>(not set)</td>"));

    // A poly string is read back on the grid.
    const Answer poly = call(u"coordPoly", {{u"poly", u"2,3,10,20,30,40,50,60"}});
    EXPECT_TRUE(poly.has("<CENTER><FONT color=800080>2,3,10,20,30,40,50,60,</FONT></CENTER>")) << poly.text;
    EXPECT_TRUE(poly.has("<td>face 2: (30, 40)</td>"));
    // Face 6 or 13 points: ignored.
    EXPECT_TRUE(call(u"coordPoly", {{u"poly", u"6,1,10,20"}}).has("<FONT color=800080>0,0,</FONT>"));
    EXPECT_TRUE(call(u"coordPoly", {{u"poly", u"1,13,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1"}})
                    .has("<FONT color=800080>0,0,</FONT>"));

    // Cartesian points: those nearer the centre than 5,000,000 are ignored.
    const Triple top(1000.0, -2000.0, 6000000.0);
    CubeFacePoint f;
    EarthWorldToCubeFace(top, &f);
    char expected[128];
    // The face coordinates are divided by 8192 to get the place on the sector grid, with the rest
    // cut off. The count is 1 because just one of the two points is kept.
    std::snprintf(expected, sizeof expected, "<FONT color=800080>%u,1,%u,%u,</FONT>", static_cast<unsigned>(f.face),
                  static_cast<unsigned>(f.x) / 8192, static_cast<unsigned>(f.y) / 8192);
    // The points arrive as p0 and p3. The first is dropped for being too near the centre and the
    // missing numbers in between are skipped, so p3 becomes the first point of the polygon.
    const Answer points = call(u"coordPoly", {{u"p0", u"(0,0,4000000)"}, {u"p3", u"(1000,-2000,6000000)"}});
    EXPECT_TRUE(points.has(expected)) << expected << "\n" << points.text;

    // The pilot's position when the environment names it.
    Place(operatingSob(10), Triple(0, 0, 0));
    run();
    henv->environment()->setIntegerVariable(StringId(u"pilotDoid"), 10, true);
    EXPECT_TRUE(call(u"coordPoly").has("Current Pilot (avoid 10) is at approximately: <FONT color=800080>("));

    // The service and the host give up their pointers before the objects are deleted, since both
    // go on living until the fixture is torn down.
    service.setEarthCoordSystem(nullptr);
    host->setEnvironment(nullptr);
    earth->deleteMe();
    henv->deleteMe();
}

TEST_F(HostHttpManTest, MainPageOffersToWakeAHibernatingRecord)
{
    HostManDira* d = operatingSob(10);
    EXPECT_TRUE(call(u"").has("<td>No\n<td><a href=\"/zivoz/dumpDobMemory?doid=10\">"));
    // A hidden object idle for sixteen steps hibernates once its timer fires.
    EXPECT_TRUE(TestDob::write(d, LocalDasp(1, Triple(1, 2, 3), 0)));
    for (int i = 0; i < 16; ++i)
        d->idleStep();
    run(3.0);
    // The rest of the test means nothing on an object that is awake, as the page would have no
    // link to show, so it stops here if the timer did not do its work.
    ASSERT_TRUE(d->isHibernating());
    EXPECT_TRUE(call(u"").has("<td>Hibernating<a href=\"/zivoz/wakeUpDob?doid=10\">Wake Up!</a>\n"));
    // The waking is complete when the call returns: the state is read next with no run() in
    // between.
    call(u"wakeUpDob", {{u"doid", u"10"}}, DoidRoot);
    EXPECT_FALSE(d->isHibernating());
}

TEST_F(HostHttpManTest, PutAwayAsksTheRepositoryToReturnTheObjectToItsOwner)
{
    LocalServices local;
    FakeAvManService repository{u"reposervice"};
    local.serve(&repository);
    local.homeHere({10, 11});
    service.setClientFactory(local.factory);
    HostManDira* owned = operatingSob(10);
    ASSERT_TRUE(owned->setOwnerDoid(4242));
    operatingSob(11);
    // The factory is set now, so the command gets as far as the owner. Object 11 has none and is
    // turned down there.
    const Answer noOwner = call(u"putAwayDob", {{u"doid", u"11"}, {u"yes", u"Put Away"}}, DoidRoot);
    EXPECT_TRUE(noOwner.has("Dob 11 NOT being put away! -- has no owner\n")) << noOwner.text;
    const Answer put = call(u"putAwayDob", {{u"doid", u"10"}, {u"yes", u"Put Away"}}, DoidRoot);
    EXPECT_TRUE(put.has("Dob 10 being put away (to doid 4242's inventory)!\n")) << put.text;
    // The answer says that the object is being put away before the repository has been called.
    // Settling lets the request get there, so the list of calls may be read after it.
    local.settle();
    // Exactly one call: the refused request for object 11 must not have sent anything.
    ASSERT_EQ(repository.calls.size(), 1u);
    const FakeServiceCall& c = repository.calls[0];
    EXPECT_EQ(c.command, u"repositionobject");
    // Query keys travel in lower case.
    EXPECT_NE(c.query.find(u"requesterdoid=4242"), std::u16string::npos);
    EXPECT_NE(c.query.find(u"doidtoreposition=10"), std::u16string::npos);
    EXPECT_NE(c.query.find(u"position=avatar"), std::u16string::npos);
    // The factory belongs to a local variable that is destroyed at the end of this body, while the
    // service is a member of the fixture and lives on.
    service.setClientFactory(nullptr);
}

TEST_F(HostHttpManTest, NotifyPobLostTellsTheAvatarAndItsInventoryIsNotListed)
{
    operatingSob(10);
    // Makes the plain test object answer as an avatar. Without it the command ends with the
    // message that the doid is not an avatar, as the table of lost pob answers shows.
    objectOf(10)->avatarObject = true;
    const Answer a = call(u"notifyPobLost", {{u"doid", u"10"}, {u"poid", u"0x77"}}, DoidRoot);
    EXPECT_FALSE(a.error) << a.text;
    // Stops the test if nothing was recorded, as entry 0 would then be meaningless. The poid was
    // sent as 0x77 and must arrive as that number, so it is read with its base like a doid.
    ASSERT_EQ(objectOf(10)->lostPobCount, 1u);
    EXPECT_EQ(objectOf(10)->lostPobs[0], 0x77u);
    // Its inventory cannot be listed: an error that names the doid.
    EXPECT_TRUE(call(u"inventory", {{u"doid", u"10"}}).has("<error>the avatar for doid 10 has no inventory</error>\n"));
}

TEST_F(HostHttpManTest, AClideFromAStaticRecordIsEscapedOnThePages)
{
    // No class of that name can be made: the record stays with its static record only.
    host->receiveDup(MakeDup(12, HostDupDasp, StaticDasp(u"<script>x</script>", SobHost, true)));
    run();
    // The lookup is needed first: if the dup had been dropped, the pages would lack the script
    // text for the wrong reason and the checks for its absence would pass.
    ASSERT_NE(host->findDira(12), nullptr);
    const Answer main = call(u"");
    EXPECT_TRUE(main.has("<a href=\"/zivoz/details?doid=12\">12</a>")) << main.text;
    EXPECT_FALSE(main.has("<script>"));
    // The record's page.
    const Answer details = call(u"details", {{u"doid", u"12"}});
    // The clide shown is the text from the static record, as there is no object to ask. Its
    // brackets must be turned into entities, while the table cells round it stay markup.
    EXPECT_TRUE(details.has("<tr><td>Clide</td><td>&lt;script&gt;x&lt;/script&gt;</td></tr>")) << details.text;
    EXPECT_FALSE(details.has("<script>")) << details.text;
    const Answer dump = call(u"dumpUuDobs", {{u"doid", u"12"}}, DoidRoot, false);
    EXPECT_FALSE(dump.has("<script>")) << dump.text;
}
