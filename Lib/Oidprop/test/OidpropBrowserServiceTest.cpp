// The oid property browser's pages over the database, its loads fed by a recorded subscription.
#include "Oidprop/OidpropBrowserService.h"

#include "OidpropDbTestSupport.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "Http/HttpText.h"
#include "Tbuf/PoTbufChain.h"

#include <memory>

namespace {

struct Page final : PixAvManRequester
{
    int answers = 0;
    bool error = false;
    std::string text;
    void onAvManRequestResult(PoTbufChain* chain, int) override
    {
        ++answers;
        // The page is UTF-16.
        const std::string raw = HttpChainBytes(chain);
        chain->deleteMe(TBUF_HERE);
        for (size_t i = 0; i + 1 < raw.size(); i += 2)
            text.push_back(static_cast<char>(static_cast<u8>(raw[i]) | (static_cast<u8>(raw[i + 1]) << 8)));
    }
    void onAvManRequestError(const WChar* t, int, int) override
    {
        ++answers;
        error = true;
        for (; t != nullptr && *t != 0; ++t)
            text.push_back(static_cast<char>(*t));
    }
    bool has(const std::string& s) const { return text.find(s) != std::string::npos; }
};

std::string QuoteEscaped(const char* text)
{
    std::string escaped;
    for (const char* p = text; *p != 0; ++p)
        escaped += *p == '\'' ? std::string("&#39;") : std::string(1, *p);
    return escaped;
}

class OidpropBrowserTest : public OidpropDbTest
{
protected:
    OidpropBrowserTest() { browser->setOidpropManager(manager); }
    ~OidpropBrowserTest() override { browser->deleteMe(); }
    std::unique_ptr<Page> call(const WChar* command, std::vector<std::pair<const WChar*, const WChar*>> query = {})
    {
        PoxHttpQuery q;
        for (auto& [k, v] : query)
            q.setValue(k, v, false);
        auto page = std::make_unique<Page>();
        PixAvManSession* s = browser->asAvManSessionFactory()->newAvManSession();
        s->setCommand(command);
        s->setQuery(&q);
        s->setRequester(page.get());
        s->startRequest();
        return page;
    }
    OidpropBrowserService* browser = NewOidpropBrowserService();
};

}  // namespace

TEST_F(OidpropBrowserTest, AddLoadAndShowASubtree)
{
    EXPECT_TRUE(call(u"addOid")->has("<h3>error: addOid: you must specify the oid</h3>"));
    const auto added = call(u"addOid", {{u"oid", u"42"}});
    EXPECT_TRUE(added->has("42 <A HREF=/oidpropBrowser/getOrMakeSubtree?oid=42&subtreeName=>getOrMakeSubtree</A>"));
    EXPECT_TRUE(added->has("<A HREF=/oidpropBrowser/loadOidNode?oid=42&nodeToLoad=/>load</A>"));
    EXPECT_TRUE(call(u"addOid", {{u"oid", u"42"}})->has("addOid: I already know about this oid"));
    EXPECT_TRUE(call(u"loadOidNode", {{u"oid", u"42"}, {u"nodeToLoad", u"/p_x"}})
                    ->has("you must load the root before you load any other subtree for this oid"));

    auto loading = call(u"loadOidNode", {{u"oid", u"42"}, {u"nodeToLoad", u"/"}});
    EXPECT_EQ(loading->answers, 0) << "the session waits for the load";
    EXPECT_TRUE(call(u"loadOidNode", {{u"oid", u"42"}, {u"nodeToLoad", u"/"}})
                    ->has("load request already in progress for subtree &quot;/&quot;"));
    EXPECT_TRUE(call(u"")->has("<td>\nloading</td>"));
    sync(42, u"/", {{u"name", u"<b>bob</b>"}});
    ASSERT_EQ(loading->answers, 1);
    // Values from the database are escaped.
    EXPECT_TRUE(loading->has("\"&lt;b&gt;bob&lt;/b&gt;\"</A>")) << loading->text;
    EXPECT_FALSE(loading->has("<b>bob</b>"));
    EXPECT_TRUE(loading->has("<A HREF=/oidpropBrowser/releaseSubtree?oid=42&subtreeName=/>release</A>"));
    EXPECT_FALSE(loading->has("BGCOLOR=#cccccc")) << "no flags cell while flags are hidden";
    EXPECT_TRUE(call(u"showFlags", {{u"setting", u"1"}})->has("<A HREF=/oidpropBrowser/setFlags?oid=42&subtreeName=/>0x0</A>"));
    EXPECT_TRUE(call(u"loadOidNode", {{u"oid", u"42"}, {u"nodeToLoad", u"/"}})->has("subtree &quot;/&quot; already loaded"));
}

TEST_F(OidpropBrowserTest, ASessionThatEndsWhileItsLoadRunsLeavesTheLoadRunning)
{
    call(u"addOid", {{u"oid", u"7"}});
    PoxHttpQuery q;
    q.setValue(u"oid", u"7", false);
    q.setValue(u"nodeToLoad", u"/", false);
    Page page;
    PixAvManSession* s = browser->asAvManSessionFactory()->newAvManSession();
    s->setCommand(u"loadOidNode");
    s->setQuery(&q);
    s->setRequester(&page);
    s->startRequest();
    EXPECT_EQ(page.answers, 0);
    sync(7, u"/", {{u"a", u"1"}});
    EXPECT_EQ(page.answers, 1);
    EXPECT_TRUE(call(u"")->has("\"1\"</A>"));
}

TEST_F(OidpropBrowserTest, CommandErrors)
{
    const auto bad = call(u"nope");
    EXPECT_TRUE(bad->error);
    EXPECT_EQ(bad->text, "OidpropBrowserServiceSession: bad command, nope");
    call(u"addOid", {{u"oid", u"9"}});
    struct Case
    {
        const WChar* command;
        std::vector<std::pair<const WChar*, const WChar*>> query;
        const char* text;
    };
    const std::vector<Case> cases = {
        {u"setValue", {{u"value", u"x"}}, "setValue: you must specify the oid\n"},
        {u"setValue", {{u"oid", u"8"}, {u"subtreeName", u"/"}, {u"nodeName", u"a"}}, "setValue: oid 8 hasn't been added"},
        {u"setValue", {{u"oid", u"9"}, {u"subtreeName", u"/"}, {u"nodeName", u"a//b"}}, "setValue: nodeName a//b is invalid"},
        {u"setValue", {{u"oid", u"9"}, {u"subtreeName", u"/"}, {u"nodeName", u"a"}},
         "setValue: oid 9, subtree / hasn't been loaded"},
        {u"deleteNode", {{u"oid", u"9"}, {u"oidpropName", u"a/b"}}, "deleteNode: oidpropName a/b is invalid"},
        {u"deleteNode", {{u"oid", u"9"}, {u"oidpropName", u"/"}}, "deleteNode: oid 9, subtree / hasn't been loaded"},
        {u"releaseSubtree", {{u"oid", u"9"}}, "releaseSubtree: you must specify the subtreeName"},
        {u"setFlags", {{u"oid", u"10"}}, "setFlags: oid 10 hasn't been added"},
    };
    for (const Case& c : cases) {
        const auto page = call(c.command, c.query);
        // The message is printed escaped.
        EXPECT_TRUE(page->has("<h3>error: " + QuoteEscaped(c.text))) << c.text << "\n" << page->text;
    }
    EXPECT_TRUE(call(u"setValue")->has("    Oid: <INPUT NAME=oid><BR>\n"));
    EXPECT_TRUE(call(u"deleteNode")->has("    Delete Node<BR>\n"));
}

TEST_F(OidpropBrowserTest, ReleaseAndFlagsForms)
{
    call(u"addOid", {{u"oid", u"5"}});
    const auto loading = call(u"loadOidNode", {{u"oid", u"5"}, {u"nodeToLoad", u"/"}});  // answers once loaded
    sync(5, u"/", {{u"a", u"1"}}, 1, 9);
    const auto form = call(u"setFlags", {{u"oid", u"5"}, {u"subtreeName", u"/"}});
    EXPECT_TRUE(form->has("Write by Owner: <INPUT NAME=writeByOwner TYPE=\"checkbox\" CHECKED VALUE=\"1\">"));
    EXPECT_TRUE(form->has("Write by All:   <INPUT NAME=writeByAll TYPE=\"checkbox\"  VALUE=\"1\">"));
    EXPECT_TRUE(form->has("Read by All:    <INPUT NAME=readByAll TYPE=\"checkbox\" CHECKED VALUE=\"1\">"));
    EXPECT_TRUE(call(u"setValue", {{u"oid", u"5"}, {u"subtreeName", u"/"}, {u"nodeName", u"a"}})
                    ->has("    Value: <INPUT NAME=value VALUE=\"1\"><BR>\n"));
    EXPECT_TRUE(call(u"releaseSubtree", {{u"oid", u"5"}, {u"subtreeName", u"/"}})->has("    Release Subtree<BR>\n"));
    EXPECT_TRUE(call(u"releaseSubtree", {{u"oid", u"5"}, {u"subtreeName", u"/"}, {u"really", u"1"}})
                    ->has("<h3>oid 5, subtree / released</h3>"));
    EXPECT_TRUE(call(u"")->has("nodeToLoad=/>load</A>"));
}

TEST_F(OidpropBrowserTest, AnUpdateErrorOfTheDatabaseComesBackAsAnErrorPage)
{
    // This database has no update service to write through.
    call(u"addOid", {{u"oid", u"42"}});
    const auto loading = call(u"loadOidNode", {{u"oid", u"42"}, {u"nodeToLoad", u"/"}});  // answers once loaded
    sync(42, u"/", {{u"a", u"1"}});
    const auto set = call(u"setValue", {{u"oid", u"42"}, {u"subtreeName", u"/"}, {u"nodeName", u"a"}, {u"value", u"2"}});
    vq.advance(0);
    EXPECT_EQ(set->answers, 1);
    EXPECT_TRUE(set->has("<h3>error: not configured with a fiber task factory and a service client factory</h3>"))
        << set->text;
    const auto del = call(u"deleteNode", {{u"oid", u"42"}, {u"oidpropName", u"/"}});
    vq.advance(0);
    EXPECT_TRUE(del->has("<h3>error: not configured"));
}

TEST_F(OidpropBrowserTest, NewSubtreeAndGetOrMakeCommands)
{
    call(u"addOid", {{u"oid", u"42"}});
    struct Case
    {
        const WChar* command;
        std::vector<std::pair<const WChar*, const WChar*>> query;
        const char* text;
    };
    const std::vector<Case> cases = {
        {u"newSubtree", {{u"node", u"a"}}, "newSubtree: you must specify the oid\n"},
        {u"newSubtree", {{u"oid", u"8"}, {u"subtree", u"/"}, {u"node", u"a"}, {u"relSubtreeName", u"x"}},
         "newSubtree: oid 8 hasn't been added"},
        {u"newSubtree", {{u"oid", u"42"}, {u"subtree", u"/"}, {u"node", u"a"}, {u"relSubtreeName", u"x"}},
         "newSubtree: oid 42, subtree / hasn't been loaded"},
        {u"getOrMakeSubtree", {{u"subtreeName", u"/p_x"}}, "getOrMakeSubtree: you must specify the oid"},
        {u"getOrMakeSubtree", {{u"oid", u"42"}}, "getOrMakeSubtree: you must specify the subtreeName"},
        {u"getOrMakeSubtree", {{u"oid", u"8"}, {u"subtreeName", u"/p_x"}},
         "getOrMakeSubtree: I don't know about this oid yet, add it first"},
        {u"getOrMakeSubtree", {{u"oid", u"42"}, {u"subtreeName", u"/a/b"}, {u"really", u"1"}},
         "getOrMakeSubtree: you did not specify a valid subtree name"},
        {u"getOrMakeAndSet", {{u"subtreeName", u"/p_x"}}, "getOrMakeAndSet: you must specify the oid"},
        {u"getOrMakeAndSet", {{u"oid", u"42"}}, "getOrMakeAndSet: you must specify the subtreeName"},
        {u"getOrMakeAndSet", {{u"oid", u"42"}, {u"subtreeName", u"/p_x"}, {u"nodeName1", u"a"}},
         "getOrMakeAndSet: you must specify the nodeName"},
        {u"getOrMakeAndSet",
         {{u"oid", u"42"}, {u"subtreeName", u"/p_x"}, {u"nodeName1", u"a"}, {u"nodeName2", u"b"}, {u"value2", u"2"}},
         "getOrMakeAndSet: you must specify the value1"},
        {u"getOrMakeAndSet",
         {{u"oid", u"42"}, {u"subtreeName", u"/p_x"}, {u"nodeName1", u"a//b"}, {u"nodeName2", u"b"}, {u"value1", u"1"},
          {u"value2", u"2"}, {u"really", u"1"}},
         "getOrMakeAndSet: you did not specify a valid name for node 1"},
    };
    for (const Case& c : cases) {
        const auto page = call(c.command, c.query);
        // The message is printed escaped.
        EXPECT_TRUE(page->has("<h3>error: " + QuoteEscaped(c.text))) << c.text << "\n" << page->text;
    }
    // Forms keep what was given.
    EXPECT_TRUE(call(u"newSubtree")->has("    Relative name of new subtree: <INPUT NAME=relSubtreeName VALUE=\"\"><BR>\n"));
    EXPECT_TRUE(call(u"getOrMakeSubtree", {{u"oid", u"42"}, {u"subtreeName", u"/p_x"}})
                    ->has("    Oid: <INPUT NAME=oid VALUE=\"42\"><BR>\n    Subtree name: <INPUT NAME=subtreeName "
                          "VALUE=\"/p_x\"><BR>\n    <INPUT NAME=really VALUE=1 type=hidden><BR>\n"));
    EXPECT_TRUE(call(u"getOrMakeAndSet",
                     {{u"oid", u"42"}, {u"subtreeName", u"/p_x"}, {u"nodeName1", u"<a>"}, {u"nodeName2", u"b"},
                      {u"value1", u"1"}, {u"value2", u"2"}})
                    ->has("    Node1 To Set: <INPUT NAME=nodeName1 VALUE=\"&lt;a&gt;\"><BR>\n    Value1: <INPUT "
                          "NAME=value1 VALUE=\"1\"><BR>\n"));

    // Get or make loads the subtree into the oid's record.
    const auto root = call(u"getOrMakeSubtree", {{u"oid", u"42"}, {u"subtreeName", u"/"}, {u"really", u"1"}});
    EXPECT_EQ(root->answers, 0);
    EXPECT_TRUE(call(u"getOrMakeSubtree", {{u"oid", u"42"}, {u"subtreeName", u"/p_y"}})
                    ->has("load request already in progress for &quot;/&quot;"));
    sync(42, u"/", {{u"a", u"1"}});
    ASSERT_EQ(root->answers, 1);
    EXPECT_TRUE(root->has("\"1\"</A>")) << root->text;
    EXPECT_TRUE(call(u"getOrMakeSubtree", {{u"oid", u"42"}, {u"subtreeName", u"/"}})->has("subtree &quot;/&quot; already loaded"));

    // A new subtree below a node that is there goes to the database as an update.
    EXPECT_TRUE(call(u"newSubtree", {{u"oid", u"42"}, {u"subtree", u"/"}, {u"node", u"zz"}, {u"relSubtreeName", u"x"}})
                    ->has("newSubtree: oid 42, subtree /, node zz doesn&#39;t seem valid"));
    EXPECT_TRUE(call(u"newSubtree", {{u"oid", u"42"}, {u"subtree", u"/"}, {u"node", u"a"}, {u"relSubtreeName", u"x//y"}})
                    ->has("newSubtree: oid 42, new subtreename x//y is invalid"));
    const auto made = call(u"newSubtree", {{u"oid", u"42"}, {u"subtree", u"/"}, {u"node", u"a"}, {u"relSubtreeName", u"x"}});
    vq.advance(0);
    EXPECT_EQ(made->answers, 1);
    EXPECT_TRUE(made->has("<h3>error: not configured")) << made->text;

    // Get or make and set: the subtree first, then both values in one update.
    const auto set = call(u"getOrMakeAndSet", {{u"oid", u"42"}, {u"subtreeName", u"/p_x"}, {u"nodeName1", u"a"},
                                               {u"nodeName2", u"b"}, {u"value1", u"1"}, {u"value2", u"2"},
                                               {u"really", u"1"}});
    EXPECT_EQ(set->answers, 0);
    sync(42, u"/p_x", {{u"a", u"0"}});
    vq.advance(0);
    EXPECT_EQ(set->answers, 1);
    EXPECT_TRUE(set->has("<h3>error: not configured")) << set->text;
}
