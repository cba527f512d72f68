/*
 * Lets a class offer member functions as commands of a local service, each run on a fiber. The
 * mix-in's factory holds the command table and the scheduler and makes one session for a request.
 * The host fills the session through its setters and calls startRequest, which prints the command
 * list for an empty command or starts a fiber for a named one. The command reads its inputs from
 * the session and picks an output there; when the fiber ends, the session turns that output into
 * the answer and deletes itself. Commands need configure() to have supplied a scheduler first.
 */
#include "AvManSession/AvManSynchronous.h"

#include "AvManClient/PoxAvManClientFactory.h"
#include "Fiber/Scheduler.h"
#include "Fid/Fid.h"
#include "HttpQuery/PixStringMap.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "Inet/InetAddr.h"
#include "LogApi/Log.h"
#include "Tbuf/PiTbufBlock.h"
#include "Tbuf/PoPrintableTbufChain.h"
#include "Tbuf/PoTbufChain.h"
#include "TxmlSources/PoXmlElement.h"
#include "TxmlSources/XmlDocument.h"
#include "UnicodeTextFilters/Utf8ToUcs2Filter.h"
#include "ZamtaCore/Heap.h"

#include <string>
#include <vector>

namespace {

LogFacilityHandle sLog(u"AvManSession");

// For short messages: text that does not fit in the 2048 characters of the buffer is lost.
std::u16string Format(const WChar* format, const auto&... args)
{
    WChar text[2048];
    SnprintfU(text, 2048, format, args...);
    return text;
}

// Does not return null: where the printer has no chain to give, as may happen for empty text, an
// empty chain takes its place.
PoTbufChain* TextChain(const WChar* text)
{
    PoPrintableTbufChain out(TBUF_HERE);
    out.appendString(text);
    PoTbufChain* chain = out.getTbufChain();
    return chain != nullptr ? chain : MakeTbufChain(0, TBUF_HERE);
}

}  // namespace

// One line of the command table. An entry with an empty name is no command but a heading on the
// HTML page.
struct AvManSyncEntry
{
    std::u16string description;
    StringId name;
    AvManSynchronousMixInBase::Command command;
};

// Made and deleted by its mix-in. Sessions keep a plain pointer to it and reach the mix-in through
// it, so both have to outlive every session.
class AvManSyncSessionFactory final : public PixAvManSessionFactory
{
public:
    void registerWithHost(PixAvManServiceHost* host) override { host->registerAvManService(service.c_str(), this); }
    PixAvManSession* newAvManSession() override;
    const WChar* description() override { return descriptionText.empty() ? service.c_str() : descriptionText.c_str(); }

    AvManSynchronousMixInBase* mixIn = nullptr;
    std::u16string service;
    std::u16string descriptionText;
    std::vector<AvManSyncEntry> commands;
    // Null until configure() is called; until then a named command is answered as unknown.
    PixScheduler* scheduler = nullptr;
    // Passed to the host by registerWithAvMan as the service's setting for requests with a null
    // doid.
    bool flag = false;
};

namespace {

class PaxAvManSyncSession;

// Runs one command on the session's fiber.
class CommandTask final : public PixTask
{
public:
    CommandTask(AvManSynchronousMixInBase* mixIn, AvManSynchronousMixInBase::Command command,
                PixAvManSyncSession* session, const WChar* name)
        : mixIn_(mixIn), command_(command), session_(session), name_(StringId(name))
    {
    }
    void run(PixFiber* fiber) override { (mixIn_->*command_)(fiber, session_); }
    StringId name() override { return name_; }
    void deleteMe() override
    {
        // The task is allocated in startRequest under the same scope, so it is freed under it too.
        FidSystemScope system;
        delete this;
    }

private:
    // Neither the mix-in nor the session belongs to the task, and deleting the task leaves both
    // alone.
    AvManSynchronousMixInBase* mixIn_;
    AvManSynchronousMixInBase::Command command_;
    PixAvManSyncSession* session_;
    StringId name_;
};

// Serves a single request: it is the host's session, the object the command talks to, and the
// listener of the command's fiber. It ends in deleteMe() on each way out: the page or an error in
// startRequest, the end or failure of the fiber, a cancel, or a release by the host.
class PaxAvManSyncSession final : public PixAvManSyncSession,
                                  public PixRequest,
                                  private PixRequester,
                                  public PixAvManSession
{
public:
    explicit PaxAvManSyncSession(AvManSyncSessionFactory* factory) : factory_(factory) {}

    // --- PixAvManSession -----------------------------------------------------------------------
    void setAuthDoid(u64 doid) override { authDoid_ = doid; }
    void setMethod(int method) override { method_ = method; }
    void setCommand(const WChar* command) override { command_ = command != nullptr ? command : u""; }
    // Moves the values into the session's own query, from which the inputValue methods read. A
    // null map leaves it empty.
    void setQuery(PixStringMap* query) override
    {
        query_.clear();
        if (query == nullptr)
            return;
        for (u32 i = 0; i < query->numKeys(); ++i) {
            const WChar* key = query->nthKey(i);
            const WChar* values[64];
            // Goes in as the room in the array and comes back as the number of values, so it is
            // set anew for every key. At most 64 values of one key are taken.
            u32 count = 64;
            if (query->multiValues(key, values, &count)) {
                for (u32 j = 0; j < count; ++j)
                    query_.setValue(key, values[j], false);
            }
        }
    }
    // The session owns the body from here on and frees it in deleteMe(), unless the command takes
    // it out.
    void setTbufChain(PoTbufChain* body) override
    {
        TbufChainDelete(body_, TBUF_HERE);
        body_ = body;
    }
    void setRequester(PixAvManRequester* requester) override { requester_ = requester; }
    void setPeerHostAddr(u64 hostAddr) override { peer_ = hostAddr; }
    void setListenFlag(bool flag) override { listenFlag_ = flag; }
    PixRequest* request() override { return this; }
    void startRequest() override;
    void releaseSession() override { deleteMe(); }

    // --- PixRequest ----------------------------------------------------------------------------
    void cancelRequest() override
    {
        // The task is forgotten before it is cancelled, so the session holds no pointer to it
        // while it ends. The mix-in is told next, while the session still exists, and the
        // requester gets no answer.
        if (PixTaskRequest* task = task_) {
            task_ = nullptr;
            task->cancelRequest();
        }
        factory_->mixIn->onCommandCancel(this);
        deleteMe();
    }

    // --- PixAvManSyncSession -------------------------------------------------------------------
    u64 authDoid() override { return authDoid_; }
    const WChar* command() override { return command_.c_str(); }
    PoxHttpQuery* httpQuery() override { return &query_; }
    u64 peerHostAddr() override { return peer_; }
    // Hands the body to the caller, who then has to free it. A second call gives null, and reading
    // XML from the post data fails from then on.
    PoTbufChain* takeTbufChain() override
    {
        PoTbufChain* body = body_;
        body_ = nullptr;
        return body;
    }
    // An absent field, an empty one and one that is not a number all count as missing. With a
    // fiber the miss is posted as an error; with a null fiber it is just logged, which suits an
    // optional field.
    bool inputValue(const WChar* name, double* out, PixFiber* fiber) override
    {
        const WChar* text = query_.value(name);
        if (text != nullptr && text[0] != 0 && query_.doubleNumericValue(name, out))
            return true;
        missing(name, fiber, u"%s: required numeric field not found", u"%s: numeric field not found\n");
        return false;
    }
    bool inputValue(const WChar* name, u64* out, PixFiber* fiber) override
    {
        const WChar* text = query_.value(name);
        if (text != nullptr && text[0] != 0 && query_.numericValue(name, out))
            return true;
        missing(name, fiber, u"%s: required numeric field not found", u"%s: numeric field not found\n");
        return false;
    }
    // The result points into the session's query and must not be used after the session is gone.
    bool inputValue(const WChar* name, const WChar** out, PixFiber* fiber) override
    {
        const WChar* text = query_.value(name);
        if (text != nullptr && text[0] != 0) {
            *out = text;
            return true;
        }
        missing(name, fiber, u"%s: required string field not found", u"%s: string field not found\n");
        return false;
    }
    bool inputValue(const WChar* name, PoXmlElement** out, PixFiber* fiber) override;
    // Starts a new output and discards an earlier one, so the last output call decides the answer.
    // The element stays the session's property; the command fills it and leaves it.
    PoXmlElement* outputXml(int type) override
    {
        clearOutputState();
        outXml_ = NewXmlElement_(TBUF_HERE);
        resultType_ = type;
        return outXml_;
    }
    // The type may also be an XML one, for commands that write their XML as text;
    // onRequestComplete then sends it as written.
    PoPrintableTbufChain* outputText(int type) override
    {
        clearOutputState();
        FidSystemScope system;
        outText_ = ZAMTA_NEW(PoPrintableTbufChain)(TBUF_HERE);
        resultType_ = type;
        return outText_;
    }
    PoTbufChain* outputBinary(u32 size, int type) override
    {
        clearOutputState();
        outBinary_ = MakeTbufChain(size, TBUF_HERE);
        resultType_ = type;
        return outBinary_;
    }
    // Drops whatever output there is and returns to AvManResultNone. A command that ends in this
    // state is answered with the default success document.
    void clearOutputState() override
    {
        if (outXml_ != nullptr) {
            outXml_->deleteMe();
            outXml_ = nullptr;
        }
        if (outText_ != nullptr) {
            FidSystemScope system;
            delete outText_;
            outText_ = nullptr;
        }
        TbufChainDelete(outBinary_, TBUF_HERE);
        outBinary_ = nullptr;
        resultType_ = AvManResultNone;
    }
    // The one place where the session is freed. The XML documents go here too, so elements handed
    // out by inputValue hold until this point.
    void deleteMe() override
    {
        clearOutputState();
        for (PoXmlDocument* d : documents_)
            d->release();
        TbufChainDelete(body_, TBUF_HERE);
        FidSystemScope system;
        delete this;
    }
    PixAvManRequester* requester() override { return requester_; }

private:
    // Private, so that outside code has to go through deleteMe() and its clean-up.
    ~PaxAvManSyncSession() = default;

    // The fiber decides whether the field is required: an error is posted on it, or, when it is
    // null, a line goes to the log.
    void missing(const WChar* name, PixFiber* fiber, const WChar* required, const WChar* logged)
    {
        if (fiber != nullptr)
            fiber->postError(Format(required, name).c_str(), -1);
        else
            ZLOG(sLog, 4, logged, name);
    }
    void postXmlError(PixFiber* fiber, const std::u16string& text)
    {
        if (fiber != nullptr)
            fiber->postError(text.c_str(), -1);
        else
            ZLOG(sLog, 4, u"%s\n", text.c_str());
    }
    std::u16string queryText() { return query_.queryString() != nullptr ? query_.queryString() : u""; }
    // Takes the requester out before the call, so one request cannot be answered twice. The
    // session is still alive here, and the caller deletes it afterwards.
    void fail(const std::u16string& text, int code)
    {
        PixAvManRequester* requester = requester_;
        requester_ = nullptr;
        if (requester != nullptr)
            requester->onAvManRequestError(text.c_str(), code, 0);
    }

    // The command's fiber task ended.
    void onRequestComplete() override;
    void onRequestError(int code, const WChar* text) override
    {
        task_ = nullptr;
        // The mix-in hears of the error first, while the session and its inputs can still be read.
        // Then the requester gets the text with the command and query in front, and the session
        // goes.
        factory_->mixIn->onCommandError(this, code, text);
        fail(Format(u"%s (%s): %s", command_.c_str(), queryText().c_str(), text != nullptr ? text : u""), code);
        deleteMe();
    }

    AvManSyncSessionFactory* factory_;
    // Set while the command's fiber is running and null otherwise, so cancelRequest knows whether
    // there is something to stop.
    PixTaskRequest* task_ = nullptr;
    // Kept because the command holds elements inside these documents; released with the session.
    std::vector<PoXmlDocument*> documents_;
    PoXmlElement* outXml_ = nullptr;
    PoPrintableTbufChain* outText_ = nullptr;
    PoTbufChain* outBinary_ = nullptr;
    // Names the output that counts when the command ends. It is set by the output methods along
    // with the pointer to that output.
    int resultType_ = AvManResultNone;
    PixAvManRequester* requester_ = nullptr;
    u64 authDoid_ = 0;
    int method_ = 1;
    std::u16string command_;
    PoxHttpQuery query_;
    u64 peer_ = 0;
    bool listenFlag_ = false;
    PoTbufChain* body_ = nullptr;
};

void PaxAvManSyncSession::startRequest()
{
    AvManSynchronousMixInBase* mixIn = factory_->mixIn;
    if (command_.empty()) {
        PoPrintableTbufChain page(TBUF_HERE);
        mixIn->printHtmlDispatch(&page);
        PoTbufChain* chain = page.getTbufChain();
        PixAvManRequester* requester = requester_;
        requester_ = nullptr;
        // The session is deleted before the requester is called, so what follows works on local
        // variables alone. Without a requester the chain has no taker and is freed here.
        deleteMe();
        if (requester != nullptr)
            requester->onAvManResult(chain != nullptr ? chain : MakeTbufChain(0, TBUF_HERE), AvManResultText);
        else
            TbufChainDelete(chain, TBUF_HERE);
        return;
    }
    AvManSynchronousMixInBase::Command command = nullptr;
    // A missing scheduler is reported in the same words as an unknown name, so a service that was
    // not configured answers "Unknown command." for commands that are in its table.
    if (!mixIn->getCommand(command_.c_str(), &command) || factory_->scheduler == nullptr) {
        fail(Format(u"%s (%s): Unknown command.", command_.c_str(), queryText().c_str()), -1);
        deleteMe();
        return;
    }
    PixTask* task;
    {
        FidSystemScope system;
        task = ZAMTA_NEW(CommandTask)(mixIn, command, this, command_.c_str());
    }
    task_ = factory_->scheduler->newFiber(task);
    // The session has to be listening before the task starts. Nothing may come after startRequest,
    // because the callbacks for the end of the task delete this session.
    task_->setRequester(this);
    task_->startRequest();
}

// Reads XML from the named query field, or from the post data when the name is null. The root
// belongs to a document the session keeps, so the command must not free it.
bool PaxAvManSyncSession::inputValue(const WChar* name, PoXmlElement** out, PixFiber* fiber)
{
    PoTbufChain* chain = nullptr;
    if (name != nullptr) {
        const WChar* text = query_.value(name);
        if (text == nullptr || text[0] == 0) {
            postXmlError(fiber, Format(u"%s: required XML paramter not found.", name));
            return false;
        }
        chain = TextChain(text);
    } else {
        if (body_ == nullptr || body_->chainLength() == 0) {
            postXmlError(fiber, u"post data: required XML not found.");
            return false;
        }
        // A copy is converted, so the body stays in the session and can be read again or taken by
        // the command. Query fields skip this step, as they are wide text already.
        PoTbufChain* body = body_->newCopy(TBUF_HERE);
        chain = ConvertUtf8ToUcs2(body);
        if (chain == nullptr) {
            postXmlError(fiber, u"post data: could not convert from UTF8 to UCS2.");
            return false;
        }
    }
    PoXmlDocument* document = NewXmlDocument(TBUF_HERE);
    const bool ok = document->readFromTbufChain(chain);
    PoXmlElement* root = document->rootElement();
    // A document that parses but has no root is refused like one with a syntax error.
    if (!ok || root == nullptr) {
        // Read before the release, since the document is not to be used after it.
        const unsigned line = document->line();
        document->release();
        postXmlError(fiber, Format(u"%s: XML parse error on line %u.", name != nullptr ? name : u"post data", line));
        return false;
    }
    documents_.push_back(document);
    *out = root;
    return true;
}

// Turns the command's output into one chain and sends it. The type picks the source, and a null
// chain becomes an empty one, so the requester receives a chain in every case that is not an
// error.
void PaxAvManSyncSession::onRequestComplete()
{
    task_ = nullptr;
    PoTbufChain* chain = nullptr;
    int type = resultType_;
    switch (resultType_) {
    case AvManResultText:
        chain = outText_ != nullptr ? outText_->getTbufChain() : nullptr;
        break;
    case AvManResultXml:
    case AvManResultXmlOther: {
        // XML written as text (outputText with an XML type) goes as it was written.
        if (outXml_ == nullptr && outText_ != nullptr) {
            chain = outText_->getTbufChain();
            break;
        }
        PoPrintableTbufChain text(TBUF_HERE);
        if (outXml_ != nullptr)
            outXml_->printToTbufChain(&text, true, true, false);
        chain = text.getTbufChain();
        break;
    }
    case AvManResultBinary:
    case AvManResultBinaryOther:
        chain = outBinary_;
        // Cleared so that deleteMe() below does not free the chain that is about to be sent.
        outBinary_ = nullptr;
        break;
    case AvManResultNone:
        // A command that made no output has still succeeded, and the client gets a result of 1.
        // The type has to change along with it, because resultType_ says there is none.
        chain = TextChain(u"<Answer><Result>1</Result></Answer>");
        type = AvManResultXml;
        break;
    // The type comes unchecked from the command's output call, so a value outside the known ones
    // ends here as an error with code -1.
    default:
        fail(Format(u"%s (%s): Unknown return data type.", command_.c_str(), queryText().c_str()), -1);
        deleteMe();
        return;
    }
    if (chain == nullptr)
        chain = MakeTbufChain(0, TBUF_HERE);
    // The requester, chain and type are held in local variables because deleteMe() comes before
    // the call.
    PixAvManRequester* requester = requester_;
    requester_ = nullptr;
    deleteMe();
    if (requester != nullptr)
        requester->onAvManResult(chain, type);
    else
        TbufChainDelete(chain, TBUF_HERE);
}

}  // namespace

PixAvManSession* AvManSyncSessionFactory::newAvManSession()
{
    // Matches the scope under which deleteMe() frees the session.
    FidSystemScope system;
    return ZAMTA_NEW_TAG("AvManSessionParameters", SystemNew, false) PaxAvManSyncSession(this);
}

AvManSynchronousMixInBase::AvManSynchronousMixInBase(const WChar* serviceName, const WChar* description, bool flag)
{
    FidSystemScope system;
    // The factory comes first, since setServiceName stores the names in it.
    factory_ = ZAMTA_NEW(AvManSyncSessionFactory);
    factory_->mixIn = this;
    factory_->flag = flag;
    setServiceName(serviceName, description);
}

// Sessions still running would be left with a pointer to a deleted factory, so they have to end
// before the mix-in does.
AvManSynchronousMixInBase::~AvManSynchronousMixInBase()
{
    FidSystemScope system;
    delete factory_;
}

void AvManSynchronousMixInBase::configure(PixScheduler* scheduler) { factory_->scheduler = scheduler; }

// Null is stored as empty text, and an empty description makes the factory show the service name
// instead. A service that is already registered is not registered again under the new name.
void AvManSynchronousMixInBase::setServiceName(const WChar* serviceName, const WChar* description)
{
    factory_->service = serviceName != nullptr ? serviceName : u"";
    factory_->descriptionText = description != nullptr ? description : u"";
}

PixScheduler* AvManSynchronousMixInBase::scheduler() { return factory_->scheduler; }

PixAvManSessionFactory* AvManSynchronousMixInBase::sessionFactory() { return factory_; }

// Both calls go by the service name, so it has to be set before this one.
void AvManSynchronousMixInBase::registerWithAvMan(PoxAvMan* avMan)
{
    avMan->setAvManSessionFactory(factory_->service.c_str(), factory_);
    avMan->setAllowDoidNull(factory_->service.c_str(), factory_->flag);
}

const WChar* AvManSynchronousMixInBase::serviceName() { return factory_->service.c_str(); }

// A null or empty name adds a heading for the HTML page. Names are not checked for duplicates; of
// two equal ones getCommand finds the one added first.
void AvManSynchronousMixInBase::addSyncCommand2(const WChar* description, const WChar* name, Command command)
{
    AvManSyncEntry entry;
    entry.description = description != nullptr ? description : u"";
    entry.name = StringId(name != nullptr ? name : u"");
    entry.command = command;
    factory_->commands.push_back(entry);
}

bool AvManSynchronousMixInBase::getCommand(const WChar* name, Command* out)
{
    // Headings are stored under the empty name, so without this check an empty request would match
    // the first heading and return its command.
    if (name == nullptr || name[0] == 0)
        return false;
    const StringId key = StringId(name);
    for (const AvManSyncEntry& e : factory_->commands) {
        if (e.name == key) {
            *out = e.command;
            return true;
        }
    }
    return false;
}

// Prints the table in the order of adding, with a link for each command. A heading closes the
// running list, prints its description or "---", and opens a new list.
void AvManSynchronousMixInBase::printHtmlDispatchCommands(PoPrintableTbufChain* chain)
{
    chain->print(u"<ul>\n");
    for (const AvManSyncEntry& e : factory_->commands) {
        const WChar* name = e.name.chars();
        if (name == nullptr || name[0] == 0)
            chain->print(u"</ul>%s<ul>", e.description.empty() ? u"---" : e.description.c_str());
        else
            chain->print(u"<li><a href=\"/%s/%s\">%s - %s</a><br/>", factory_->service.c_str(), name, name,
                         e.description.c_str());
    }
    chain->print(u"</ul>\n");
}

void AvManSynchronousMixInBase::printHtmlDispatch(PoPrintableTbufChain* chain)
{
    chain->print(u"<HTML><BODY>");
    printHtmlDispatchCommands(chain);
    chain->print(u"</BODY></HTML>");
}

// Does nothing unless overridden. Both hooks run before the session is deleted, so an override can
// still read it but must not keep it.
void AvManSynchronousMixInBase::onCommandError(PixAvManSyncSession*, int, const WChar*) {}

void AvManSynchronousMixInBase::onCommandCancel(PixAvManSyncSession*) {}

// Asks the dobhome service for the home of an object and blocks the calling fiber until the answer
// is there. The home is 0 when the request does not complete or the answer has no "home" value, so
// callers should look at the returned result to tell these apart.
WaitResult AvManSyncGetObHomeForToid(u64 toid, PixFiber* fiber, PoxAvManClientFactory* factory, u64* home)
{
    *home = 0;
    PixAvManClient* client = factory->newAvManClient(__FILE__, __LINE__);
    client->setService(u"dobhome");
    client->setCommand(u"lookup");
    client->httpQuery()->setNumericValue(u"doid", toid, true);
    // Receives the answer while the fiber waits, so it is deleted after the wait and after the
    // text taken from it has been parsed.
    PoXmlElement* bound = NewXmlElement_(__FILE__, __LINE__);
    client->bindXmlElement(bound);
    const WaitResult result = fiber->wait(client->avManClientTaskRequest());
    if (result == WaitResultCompleted) {
        const WChar* text = bound->searchTreeForStringValue(u"home", -1);
        *home = text != nullptr ? ParseHostAddr(text) : 0;
    }
    bound->deleteMe();
    return result;
}

// The returned result is that of the lookup. When it is not WaitResultCompleted, a false in local
// means that the home is unknown, not that it is elsewhere. The home pointer may be null.
WaitResult AvManSyncIsObHomeForToidLocal(u64 toid, PixFiber* fiber, PoxAvManClientFactory* factory, PoxAvMan* avMan,
                                         bool* local, u64* home)
{
    u64 found = 0;
    const WaitResult result = AvManSyncGetObHomeForToid(toid, fiber, factory, &found);
    if (home != nullptr)
        *home = found;
    *local = found != 0 && avMan != nullptr && avMan->isLocalHostAddr(found);
    return result;
}

// Browsers send a checkbox when it is ticked and leave it out otherwise, so the receiving command
// sees the value 1 or no field at all.
void CheckBoxOption(PoPrintableTbufChain* chain, const WChar* label, const WChar* name, bool checked)
{
    chain->print(u"%s <INPUT TYPE=checkbox NAME=%s value=\"1\" %s><BR>\n", label, name, checked ? u"checked" : u"");
}
