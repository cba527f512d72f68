// The admin pages of the database and of the OVP client, through their session faces.
#include "Oidprop/OVPClientInternal.h"

#include "AvManAnswerRecorder.h"
#include "AvManSession/AvManSessionMixIn.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "Inet/InetAddr.h"
#include "OidpropDbTestSupport.h"
#include "Tbuf/PoTbufChain.h"

namespace {

using Strings = std::vector<std::string>;

// Runs one request of a session factory and keeps its answer.
struct Page
{
    Page(PixAvManSessionFactory* factory, const WChar* command, const WChar* query = u"", u64 peer = 0,
         PoTbufChain* body = nullptr)
    {
        PoxHttpQuery* q = NewHttpQuery();
        q->setQueryString(query);
        PixAvManSession* session = factory->newAvManSession();
        session->setCommand(command);
        session->setQuery(q);
        session->setRequester(&answers.recorder);
        if (peer != 0)
            session->setPeerHostAddr(peer);
        if (body != nullptr)
            session->setTbufChain(body);
        session->startRequest();
        q->releaseStringMap();
        answers.settle();
    }
    WideAvManAnswers answers;
};

class OidpropDbPagesTest : public OidpropDbTest
{
protected:
    PixAvManSessionFactory* pages() { return db->asAvManSessionFactory(); }
};

TEST_F(OidpropDbPagesTest, MainPageListsTheOids)
{
    EXPECT_EQ(std::u16string(pages()->description()), u"OidpropDb");
    PixOidpropSubtree* s = load(42, u"/p_preferences", {{u"a", u"1"}});
    Get waiting;
    startGet(waiting, 7, u"/p_x");
    Page page(pages(), u"");
    EXPECT_EQ(page.answers.type, AvManResultText);
    EXPECT_EQ(page.answers.page,
              u"<HTML>\n<p>This oidpropDb is remote</p><p>Oids:</p>\n<table border=\"1\">\n"
              u"<tr><th>oid</th><th>pending loads</th><th>pending subscriptions</th><th>subtrees</th></tr>\n"
              u"<tr>\n <td><A HREF=printOidInfo?oid=42>42</A></td>\n <td>0</td>\n <td>0</td>\n <td>1</td>\n</tr>\n"
              u"<tr>\n <td><A HREF=printOidInfo?oid=7>7</A></td>\n <td>1</td>\n <td>1</td>\n <td>0</td>\n</tr>\n"
              u"</table>\n");
    Page oids(pages(), u"printOids");
    EXPECT_EQ(u"<HTML>\n<p>This oidpropDb is remote</p>" + oids.answers.page, page.answers.page);
    sink->oidpropSubscriptionCancelled(7, Sid(u"/p_x"), 5);
    s->release();
}

TEST_F(OidpropDbPagesTest, OidInfoOfAnUnknownOidMakesNoRecord)
{
    Page page(pages(), u"printOidInfo", u"oid=99");
    EXPECT_EQ(page.answers.page, u"<A HREF=.>Up</A>\n<p></p>\n<h3>error, I don't know anything about oid 99</h3>");
    EXPECT_FALSE(db->knowsOid(99));
}

TEST_F(OidpropDbPagesTest, OidInfoShowsLoadsSubscriptionsAndSubtrees)
{
    PixOidpropSubtree* s = load(3, u"/p_a<b>", {{u"k", u"v"}});
    RecordingUser user;
    s->addUser(&user);
    Get waiting;
    PixTaskRequest* r = manager->newGetOrMakeSubtreeRequest(3, Sid(u"/p_b"), Sid(u"Caller.cpp:12"), &waiting.subtree);
    r->setRequester(&waiting.requester);
    r->startRequest();
    Page page(pages(), u"printOidInfo", u"oid=3");
    EXPECT_EQ(page.answers.page,
              u"<A HREF=.>Up</A>\n<p></p>\n<h2>Information about oid 3</h2>\n"
              u"<p>Pending load requests:</p>\n<table border=\"1\">\n<tr><th>name</th><th>File and Line</th></tr>\n"
              u"<tr>\n <td>/p_b</td>\n <td>Caller.cpp:12</td>\n</tr>\n</table>\n"
              u"<p>Pending subscriptions:</p>\n<table border=\"1\">\n<tr><th>name</th></tr>\n"
              u"<tr>\n <td>/p_b</td>\n</tr>\n</table>\n"
              u"<p>Subtrees:</p>\n<table border=\"1\">\n"
              u"<tr><th>name</th><th>refCount</th><th>delete event is active</th><th>synced</th><th>flags</th>"
              u"<th>version</th><th>numUsers</th><th>numUpdateRequests</th></tr>\n"
              u"<tr>\n <td><A HREF=printSubtree?oid=3&subtree=/p_a&lt;b&gt;>/p_a&lt;b&gt;</A></td>\n <td>1</td>\n"
              u" <td>no</td>\n <td>1</td>\n <td>0</td>\n <td>1</td>\n <td>1</td>\n <td>0</td>\n</tr>\n</table>\n");
    sink->oidpropSubscriptionCancelled(3, Sid(u"/p_b"), 4);
    s->release();
}

TEST_F(OidpropDbPagesTest, SubtreePageDrawsTheTreeAndEscapesValues)
{
    Get get;
    startGet(get, 5, u"/p_t");
    sink->oidpropBeginSubscriptionSync(5, Sid(u"/p_t"), 0, 0);
    sink->oidpropSetValue(5, Sid(u"/p_t"), Sid(u"a/b"), Sid(u"<b>x</b>"), 4);
    Page page(pages(), u"printSubtree", u"oid=5&subtree=/p_t");
    EXPECT_EQ(page.answers.page,
              u"<A HREF=.>Up</A>\n<p>Oid 5, subtree /p_t</p>\n"
              u"<table cellspacing=0 cellpadding=5 border=0>\n<tr>\n<td height=1 width=10 BGCOLOR=#aaaaee>\n</td>\n"
              u"<td height=1 width=10 BGCOLOR=#cccccc>\n0x0</td>\n<td height=1 width=10 BGCOLOR=#ccbbee>\n0\n</td>\n"
              u"<td>\n\"<font COLOR=\"#FF0000\">unset</font>\"\n</td>\n"
              u"<td BGCOLOR=#ffcc00>\nnot synced, partial tree shown</td>\n</tr>\n</table>\n<ul type=disc>\n"
              u"<li>\n<table cellspacing=0 cellpadding=5 border=0>\n<tr>\n<td height=1 width=10 BGCOLOR=#ffccaa>\na"
              u"</td>\n<td height=1 width=10 BGCOLOR=#ccbbee>\n0\n</td>\n"
              u"<td>\n\"<font COLOR=\"#FF0000\">unset</font>\"\n</td>\n</tr>\n</table>\n<ul type=disc>\n"
              u"<li>\n<table cellspacing=0 cellpadding=5 border=0>\n<tr>\n<td height=1 width=10 BGCOLOR=#ffccaa>\nb"
              u"</td>\n<td height=1 width=10 BGCOLOR=#ccbbee>\n4\n</td>\n<td>\n\"&lt;b&gt;x&lt;/b&gt;\"\n</td>\n"
              u"</tr>\n</table>\n<ul type=disc>\n</ul>\n</li>\n</ul>\n</li>\n</ul>\n");
    Page unknownOid(pages(), u"printSubtree", u"oid=6");
    EXPECT_EQ(unknownOid.answers.error, u"unable to find this oid");
    Page unknownSubtree(pages(), u"printSubtree", u"oid=5&subtree=/p_other");
    EXPECT_EQ(unknownSubtree.answers.error, u"this subtree isn't loaded");
    sink->oidpropSubscriptionSynced(5, Sid(u"/p_t"), 4, 0);
    get.subtree->release();
}

TEST_F(OidpropDbPagesTest, CommandsAndTheirRequiredValues)
{
    struct Case
    {
        const WChar* command;
        const WChar* query;
        const char16_t* error;
    };
    const Case cases[] = {
        {u"subscribe", u"oid=4", u"you must specify the path"},
        {u"subscribe", u"path=/p_x", u"you must specify the oid"},
        {u"printOidInfo", u"oid=abc", u"you must specify the oid"},
        {u"setOrUpdateValue", u"oid=4&value=1", u"you must specify the path"},
        {u"setOrUpdateValue", u"oid=4&path=a", u"you must specify the value"},
        {u"setOrUpdateValue", u"oid=4&path=a&value=1", u"OidpropDbAvManSession: this oidpropDb has no local store"},
        {u"setFlagsOrNewSubtree", u"oid=4", u"OidpropDbAvManSession: this oidpropDb has no local store"},
        {u"PrintOids", u"", u"OidpropDbAvManSession: bad command, PrintOids"},
        {u"<script>", u"", u"OidpropDbAvManSession: bad command, &lt;script&gt;"},
    };
    for (const Case& c : cases) {
        Page page(pages(), c.command, c.query);
        EXPECT_EQ(page.answers.error, c.error) << Narrow(Sid(c.command));
        EXPECT_EQ(page.answers.errorCode, -1);
        EXPECT_EQ(page.answers.errorFlag, 0);
    }
    EXPECT_TRUE(source.take().empty());
    Page sent(pages(), u"subscribe", u"oid=4&path=/p_x&makeIfNecessary=1");
    EXPECT_EQ(sent.answers.page.substr(0, 33), u"<p>subscription sent</p>\n<HTML>\n<");
    EXPECT_EQ(source.take(), Strings{"Subscribe 4 /p_x make"});
}

TEST_F(OidpropDbPagesTest, BodiesAreDroppedAndRemotePeersRefused)
{
    PoTbufChain* body = MakeTbufChain(0, TBUF_HERE);
    std::fill_n(body->extend(3, TBUF_HERE), 3, u8('x'));
    Page withBody(pages(), u"printOids", u"", MakeHostAddr(InetAddrLoopback, 0), body);
    EXPECT_EQ(withBody.answers.type, AvManResultText);
    Page remote(pages(), u"printOids", u"", MakeHostAddr(MakeInetAddr(10, 0, 0, 5), 0));
    EXPECT_EQ(remote.answers.error, u"OidpropDbAvManSession: local requests only");
}

TEST(AvManSessionMixInTest, SendErrorAnswersTheXmlErrorAndFinishes)
{
    VirtualQueue vq;
    PoxOidpropDb* db = NewOidpropDb();
    PixAvManSession* session = db->asAvManSessionFactory()->newAvManSession();
    WideAvManAnswers answers;
    session->setRequester(&answers.recorder);
    static_cast<AvManSessionMixIn*>(session)->sendErrorAnswer(0, u"abc");
    answers.settle();
    EXPECT_EQ(answers.type, AvManResultXml);
    EXPECT_EQ(answers.page, u"<Answer>\n  <ErrorCode>0</ErrorCode>\n  <ErrorDetails>abc</ErrorDetails>\n</Answer>\n");
    db->deleteMe();
}

} // namespace
