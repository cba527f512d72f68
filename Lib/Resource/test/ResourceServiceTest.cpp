/*
 * Sends queries to the resource statistics service and task requests through the simple resource
 * adapter, both on top of a dispenser of depth 1. The service tests open one session per query,
 * collect the answer in AvRecorder and compare it with pages printed straight from the report. The
 * adapter tests wrap an InnerRequest, whose end the test picks, and read those same pages to see
 * whether the instance is held. Both fixtures extend DispenserFixture and delete their own object
 * before the base deletes the dispenser.
 */
#include "ResourceTestSupport.h"

#include "Resource/ResourceService.h"
#include "Resource/SimpleResource.h"
#include "Resource/SimpleResourceTaskRequestAdapter.h"
#include "Tbuf/PoTbufChain.h"

#include <string>
#include <vector>

namespace {

class AvRecorder final : public PixAvManRequester
{
public:
    void onAvManRequestResult(PoTbufChain* answer, int final) override
    {
        ++results;
        lastFinal = final;
        // The chain length counts bytes and the text is UTF-16, so an answer of 4 bytes gives 2
        // units.
        std::vector<char16_t> units(TbufChainLength(answer) / 2);
        if (!units.empty())
            answer->copyChainData(0, units.data(), static_cast<u32>(units.size() * 2));
        text.clear();
        // Narrowing keeps one byte of each unit, which is enough for the ASCII pages compared
        // here.
        for (char16_t c : units)
            text += static_cast<char>(c);
        // The recorder owns the answer it receives and frees it once the text is copied.
        TbufChainDelete(answer, TBUF_HERE);
    }
    void onAvManRequestError(const WChar* message, int code, int) override
    {
        ++errors;
        lastCode = code;
        text.clear();
        for (const WChar* p = message; *p; ++p)
            text += static_cast<char>(*p);
    }
    int results = 0;
    int errors = 0;
    int lastFinal = 0;
    int lastCode = 0;
    std::string text;
};

class Host final : public PixAvManServiceHost
{
public:
    void registerAvManService(const WChar* n, PixAvManSessionFactory* f) override
    {
        name = n;
        factory = f;
    }
    std::u16string name;
    PixAvManSessionFactory* factory = nullptr;
};

class ResourceServiceTest : public DispenserFixture
{
protected:
    void SetUp() override
    {
        DispenserFixture::SetUp();
        // make fills in report, which NewResourceService needs below, so it has to come first.
        make(1);
        ASSERT_TRUE(dispenser->addResourceType(&f, u"Fibers", 2));
        service = NewResourceService(report);
    }
    void TearDown() override
    {
        service->deleteMe();
        DispenserFixture::TearDown();
    }
    // Runs one query in a new session. The session gets pointers to the locals q and rec, so it
    // has to answer before startRequest returns. A null query leaves q as constructed.
    AvRecorder call(const WChar* query)
    {
        PoxHttpQuery q;
        if (query != nullptr)
            q.setQueryString(query);
        AvRecorder rec;
        PixAvManSession* session = service->newAvManSession();
        session->setQuery(&q);
        session->setRequester(&rec);
        session->startRequest();
        return rec;
    }


    PoxResourceService* service = nullptr;
};

TEST_F(ResourceServiceTest, RegistersUnderItsName)
{
    Host host;
    service->registerWithHost(&host);
    EXPECT_EQ(host.name, u"Resources");
    EXPECT_EQ(host.factory, service);
    EXPECT_EQ(std::u16string(service->description()), u"Resource Dispenser Statistics");
}

TEST_F(ResourceServiceTest, AnswersThePageTheQueryNames)
{
    // A missing query, an empty Name and a different key all lead to the summary; only Name with a
    // registered type selects that type's page.
    const struct
    {
        const WChar* query;
        bool typePage;
    } cases[] = {{nullptr, false}, {u"Name=", false}, {u"Other=Fibers", false}, {u"Name=Fibers", true}};
    for (const auto& c : cases) {
        const AvRecorder rec = call(c.query);
        EXPECT_EQ(rec.results, 1);
        EXPECT_EQ(rec.errors, 0);
        EXPECT_EQ(rec.lastFinal, 1);
        EXPECT_EQ(rec.text, c.typePage ? typePage(u"Fibers") : summary());
    }
}

TEST_F(ResourceServiceTest, UnknownTypeAnswersTheErrorTextEscaped)
{
    AvRecorder rec = call(u"Name=Nope");
    EXPECT_EQ(rec.errors, 1);
    EXPECT_EQ(rec.results, 0);
    EXPECT_EQ(rec.lastCode, -1);
    EXPECT_EQ(rec.text, "Name 'Nope' is not a valid resource type.");
    // The query decodes to <script>, and the answer must carry it as entities so that it shows up
    // as text in a page.
    rec = call(u"Name=%3Cscript%3E");
    EXPECT_EQ(rec.text, "Name '&lt;script&gt;' is not a valid resource type.");
}

// An inner request whose end the test chooses.
class InnerRequest;
// Kept outside the request because the request deletes itself when it ends. held is set in Hold
// mode only and is not cleared afterwards, so it may be used for one ending only.
struct InnerLog
{
    int started = 0;
    int cancelled = 0;
    InnerRequest* held = nullptr;
};

class InnerRequest final : public PixTaskRequest
{
public:
    enum Mode { Complete, Fail, Hold };
    InnerRequest(InnerLog* log, Mode mode) : log_(log), mode_(mode) {}

    void startRequest() override
    {
        ++log_->started;
        // Copied to a local because the Complete branch deletes this object before it calls the
        // requester.
        PixRequester* requester = requester_;
        if (mode_ == Complete) {
            delete this;
            requester->onRequestComplete();
        } else if (mode_ == Fail) {
            // Here the requester is called while the request still exists, the reverse of the
            // Complete branch, so the two modes cover both orders of deletion and report.
            requester->onRequestError(5, u"bad 'x'");
            delete this;
        } else {
            log_->held = this;
        }
    }
    // Ends a held request.
    void finish()
    {
        PixRequester* requester = requester_;
        delete this;
        requester->onRequestComplete();
    }
    void cancelRequest() override
    {
        ++log_->cancelled;
        delete this;
    }
    void setRequester(PixRequester* requester) override { requester_ = requester; }
    const WChar* name(Name& buffer) override
    {
        buffer.sprintf(u"%s", u"inner");
        return buffer.text();
    }

private:
    InnerLog* log_;
    Mode mode_;
    PixRequester* requester_ = PixRequester::null();
};

class SimpleAdapterTest : public DispenserFixture
{
protected:
    void SetUp() override
    {
        DispenserFixture::SetUp();
        make(1);
        ASSERT_TRUE(dispenser->addResourceType(NewSimpleResourceFactory(u"fib"), u"fib", 2));
        adapter = NewSimpleResourceTaskRequestAdapter(dispenser, u"fib");
    }
    void TearDown() override
    {
        // The adapter was built on the dispenser, so it goes before the base deletes that.
        adapter->deleteMe();
        DispenserFixture::TearDown();
    }
    // Starts an inner request through the adapter. The inner request deletes itself when it ends,
    // so log and rec must live until then.
    PixTaskRequest* run(InnerLog* log, InnerRequest::Mode mode, Recorder* rec)
    {
        PixTaskRequest* adapted = adapter->adaptTaskRequest(new InnerRequest(log, mode));
        adapted->setRequester(rec);
        adapted->startRequest();
        return adapted;
    }
    bool inUse() { return typePage(u"fib").find("<TR><TD>In Use:</TD><TD>Yes</TD>") != std::string::npos; }

    PixTaskRequestAdapter* adapter = nullptr;
};

TEST_F(SimpleAdapterTest, RunsTheInnerRequestWhileHoldingAnInstance)
{
    InnerLog log;
    Recorder rec;
    PixTaskRequest* adapted = run(&log, InnerRequest::Hold, &rec);
    Name name;
    EXPECT_EQ(std::u16string(adapted->name(name)), u"inner.SimpleResourceTaskRequestAdapter");
    EXPECT_EQ(log.started, 1);
    EXPECT_TRUE(inUse());
    EXPECT_NE(typePage(u"fib").find("<TD>User:</TD><TD>inner</TD>"), std::string::npos);
    // The inner request deletes itself and reports completion to the adapter, which gives the
    // instance back and passes the completion on to rec.
    log.held->finish();
    EXPECT_EQ(rec.completed, 1);
    EXPECT_FALSE(inUse());
}

TEST_F(SimpleAdapterTest, InnerFailureLeavesTheErrorInTheRingAndFreesTheInstance)
{
    InnerLog log;
    Recorder rec;
    // Fail ends inside startRequest, so everything is settled when run returns and its result is
    // not used.
    run(&log, InnerRequest::Fail, &rec);
    EXPECT_EQ(rec.errors, 1);
    EXPECT_EQ(rec.lastCode, 5);
    EXPECT_EQ(rec.lastText, u"bad 'x'");
    const std::string page = typePage(u"fib");
    // The quotes around the message and those within it are all escaped, so bad 'x' ends in two
    // &apos; entities.
    EXPECT_NE(page.find("<TD COLSPAN=3>ERR: 5, &apos;bad &apos;x&apos;&apos;</TD>"), std::string::npos);
    EXPECT_FALSE(inUse());
}

TEST_F(SimpleAdapterTest, CancelWhileWaitingCancelsBothAndWhileHoldingReleases)
{
    InnerLog first, second;
    Recorder r1, r2;
    PixTaskRequest* holding = run(&first, InnerRequest::Hold, &r1);
    PixTaskRequest* waiting = run(&second, InnerRequest::Hold, &r2);
    // The first request holds the only instance, so the second one's inner request has not been
    // started.
    EXPECT_EQ(second.started, 0);
    // Cancelling the waiting request must still cancel its unstarted inner request, which frees
    // itself there.
    waiting->cancelRequest();
    EXPECT_EQ(second.cancelled, 1);
    EXPECT_NE(summary().find("<TR><TD>Canceled Requests:</TD><TD>1</TD></TR>"), std::string::npos);
    holding->cancelRequest();
    EXPECT_EQ(first.cancelled, 1);
    EXPECT_FALSE(inUse());
    EXPECT_NE(typePage(u"fib").find("<TD COLSPAN=3>cancelRequest</TD>"), std::string::npos);
    // The counters only grow from zero, so a zero sum proves that neither requester heard of an
    // end after cancelling.
    EXPECT_EQ(r1.completed + r1.errors + r2.completed + r2.errors, 0);
}

}  // namespace
