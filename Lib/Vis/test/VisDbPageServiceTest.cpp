// The "visDb" page service: the vis database's admin pages answered through the local service
// host's session interface.
#include "Vis/VisDbPageService.h"

#include "AvManFakes.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "Tbuf/PoTbufChain.h"
#include "Vis/PoxVisDb.h"
#include "VisLoopbackFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Answer final : PixAvManRequester
{
    std::u16string text;
    std::u16string error;
    int type = 0;
    bool answered = false;
    void onAvManResult(PoTbufChain* answer, int t) override
    {
        answered = true;
        type = t;
        const u32 n = TbufChainLength(answer);
        text.assign(n / 2, u'\0');
        answer->copyChainData(0, text.data(), n & ~1u);
        TbufChainDelete(answer, TBUF_HERE);
    }
    void onAvManRequestResult(PoTbufChain* answer, int) override { onAvManResult(answer, 0); }
    void onAvManRequestError(const WChar* t, int, int) override
    {
        answered = true;
        error = t != nullptr ? t : u"";
    }
};

class VisDbPageServiceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        db = NewVisDb();
        db->setName(u"db");
        db->setRunMode(RunModeOperating);
        DobDup d;
        d.doid = 1000;
        d.dupType = 1;
        d.recordCode = 0;
        d.payload = vistest::NewBlock(vistest::StaticDasp(u"Avatar3", true, 1));
        db->dupSink()->receiveDup(d);
        service = NewVisDbPageService(db);
    }
    void TearDown() override
    {
        service->deleteMe();
        db->deleteMe();
    }
    // One call of the service: command and query (key, value).
    Answer call(const WChar* command, const WChar* doid = nullptr, int method = 1)
    {
        Answer a;
        PoxHttpQuery* query = NewHttpQuery();
        if (doid != nullptr)
            query->setValue(u"doid", doid, false);
        PixAvManSession* s = service->newAvManSession();
        s->setMethod(method);
        s->setCommand(command);
        s->setQuery(query);
        s->setRequester(&a);
        s->startRequest();
        query->deleteMe();
        return a;
    }

    PoxVisDb* db = nullptr;
    PoxVisDbPageService* service = nullptr;
};

TEST_F(VisDbPageServiceTest, RegistersAsVisDbAndAnswersThePages)
{
    FakeAvMan host;
    service->registerWithHost(&host);
    EXPECT_EQ(host.factories[u"visDb"], static_cast<PixAvManSessionFactory*>(service));

    const Answer index = call(u"");
    ASSERT_TRUE(index.answered);
    EXPECT_EQ(index.type, AvManResultText);
    EXPECT_EQ(index.text, u"<HTML><ul>\n<li><A HREF=/visDb/getAvPositions>getAvPositions</A>\n"
                          u"<li><A HREF=/visDb/showThobs>showThobs</A>\n</ul></HTML>\n");
    const Answer thobs = call(u"showThobs");
    EXPECT_NE(thobs.text.find(u"<tr><td><A HREF=/visDb/details?doid=1000>1000</A>"), std::u16string::npos);
    const Answer details = call(u"/details", u"1000");
    EXPECT_EQ(details.text.rfind(u"db-1000<ul>\n<li>Static initialized: 1", 0), 0u);
    EXPECT_EQ(call(u"details", u"3").text, u"<HTML>unable to find info for doid 3</HTML>\n");
}

TEST_F(VisDbPageServiceTest, RefusesWhatItDoesNotServe)
{
    struct Case
    {
        const WChar* command;
        const WChar* doid;
        int method;
        std::u16string error;
    };
    const Case cases[] = {
        {u"dropAll", nullptr, 1, u"bad command"},
        {u"details", nullptr, 1, u"details needs a numeric doid"},
        {u"details", u"12x", 1, u"details needs a numeric doid"},
        {u"showThobs", nullptr, 2, u"bad method"},
    };
    for (const Case& c : cases) {
        const Answer a = call(c.command, c.doid, c.method);
        EXPECT_TRUE(a.answered);
        EXPECT_TRUE(a.text.empty());
        EXPECT_EQ(a.error, c.error);
    }
}

}  // namespace
