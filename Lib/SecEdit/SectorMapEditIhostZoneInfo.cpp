// The sector map edit service's zone list of one ihost, asked on a fiber of the task runner.
#include "SecEdit/SectorMapEditService.h"

namespace sec_edit {

namespace {

// Runs one SectorMapEditService method as a task on a fiber. It holds a plain pointer to the
// session and doesn't own it, so the session has to live until the fiber is done.
class IhostZoneInfoTask final : public PixTask
{
public:
    using Body = void (SectorMapEditService::*)(PixFiber*);
    IhostZoneInfoTask(SectorMapEditService* session, Body body) : session_(session), body_(body) {}
    void run(PixFiber* fiber) override { (session_->*body_)(fiber); }
    StringId name() override { return StringId(u"SectorMapEditService::ihostzoneinfo"); }
    void deleteMe() override
    {
        // The task was allocated inside a FidSystemScope in cmdIhostZoneInfo, so it is freed
        // inside one too.
        FidSystemScope system;
        delete this;
    }

private:
    SectorMapEditService* session_;
    Body body_;
};

}  // namespace

void SectorMapEditService::cmdIhostZoneInfo()
{
    if (!hasValues()) {
        page(u"Ihost Zone Info");
        out_.print(u"<form action=/sectormapeditservice/ihostzoneinfo method=get>\n"
                   u"Ihost number? <input type=text name=zivoz><br>\n"
                   u"Sobs only? <input type=checkbox name=sobonly value=1><br>\n"
                   u"Activobs only? <input type=checkbox name=activobonly value=1><br>\n"
                   u"<input type=submit value=Submit></form>\n");
        pageEnd();
        reply(ReplyHtml);
        return;
    }
    u64 index = 0;
    // Ihost indices run from 1 to 65535.
    if (!number(u"zivoz", &index) || index == 0 || index > 0xFFFF) {
        out_.print(u"<Answer>\n<Success>0</Success>\n<ErrorDetails>must provide valid ihost index</ErrorDetails>\n"
                   u"</Answer>\n");
        reply(ReplyXml);
        return;
    }
    PixScheduler* runner = factory_->taskRunner_;
    // These are the things the fiber will use without checking, so their absence is answered here,
    // before any task exists.
    if (runner == nullptr || factory_->tns_ == nullptr || GetAvManClientFactory(factory_->env_) == nullptr) {
        answerRunnerFailure(-1, runner == nullptr ? u"no task runner" : u"no name service or service request factory");
        return;
    }
    // The query is gone once the command waits.
    zoneInfoIhost_ = static_cast<u32>(index);
    sobOnly_ = flag(u"sobonly");
    activobOnly_ = flag(u"activobonly");
    waiting_ = true;
    PixTaskRequest* fiber;
    {
        FidSystemScope system;
        fiber = runner->newFiber(ZAMTA_NEW_TAG("IhostZoneInfoTask", SystemNew, false)
                                     IhostZoneInfoTask(this, &SectorMapEditService::ihostZoneInfoOnFiber));
    }
    // The requester is set before the start, so that completion or failure has a session to report
    // to.
    fiber->setRequester(this);
    // Nothing may use the session after this call: onRequestComplete and onRequestError send the
    // answer and then delete it.
    fiber->startRequest();
}

// Works in two waits: the first resolves the ihost's ":srv" name to an address, the second asks
// the service at that address for its zones. The locals server and address must outlive the first
// wait, as the lookup task was given pointers to them.
void SectorMapEditService::ihostZoneInfoOnFiber(PixFiber* fiber)
{
    const StringId ihost = HostIdentifier(ZivozHostId(zoneInfoIhost_));
    WChar server[64];
    SnprintfU(server, ZAMTA_ARRAY_COUNT(server), u"%s:srv", ihost.chars() != nullptr ? ihost.chars() : u"");
    u64 address = 0;
    if (fiber->wait(NewTnsServerToHostAddrTask(factory_->tns_, server, &address)) != WaitResultCompleted)
        return;
    PixAvManClient* client = GetAvManClientFactory(factory_->env_)->newAvManClient(__FILE__, __LINE__);
    client->setHostAddr(address);
    client->setAuthDoid(1);
    client->setService(u"zonetestservice");
    client->setCommand(u"listallzones");
    client->httpQuery()->setValue(u"xml", u"1", true);
    if (sobOnly_)
        client->httpQuery()->setValue(u"sobonly", u"1", true);
    if (activobOnly_)
        client->httpQuery()->setValue(u"activobonly", u"1", true);
    // The element is bound before the request runs, so the XML answer lands in it. It is copied to
    // out_ only on completion but released in both cases.
    PoXmlElement* result = NewXmlElement();
    client->bindXmlElement(result);
    if (fiber->wait(client->avManClientTaskRequest()) == WaitResultCompleted)
        result->printToTbufChain(&out_, true, false, false);
    result->deleteMe();
}

// Sends whatever the fiber left in out_ and ends the session.
void SectorMapEditService::onRequestComplete()
{
    FidInnerScope domain(this);
    reply(ReplyXml);
    delete this;
}

void SectorMapEditService::onRequestError(int code, const WChar* text)
{
    FidInnerScope domain(this);
    answerRunnerFailure(code, text);
    delete this;
}

// Drops partial output first, so the answer is one whole XML document. A null text gives empty
// details, and code 0 leaves the ErrorCode element out; cmdIhostZoneInfo passes -1 to have it
// shown.
void SectorMapEditService::answerRunnerFailure(int code, const WChar* text)
{
    out_.clear(__FILE__, __LINE__);
    out_.print(u"<Answer>\n<Result>0</Result>\n");
    out_.print(u"<%s>%s</%s>\n", u"ErrorDetails", Escaped(text != nullptr ? text : u"").c_str(), u"ErrorDetails");
    if (code != 0)
        out_.print(u"<%s>%d</%s>\n", u"ErrorCode", code, u"ErrorCode");
    out_.print(u"</Answer>\n");
    reply(ReplyXml);
}

}  // namespace sec_edit
