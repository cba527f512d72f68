/*
 * Serves the calls of "reposervice" as small state machines, one session object for each call.
 * startRequest() picks the command, and each step then sends one client request and waits; step_
 * tells the reply handler which step the answer belongs to. A reposition looks up the object's
 * home, forwards the call or checks the deed, reads the object, notes the repossession and writes
 * the new position. Every answer frees the session before the requester is called, so no member
 * may be touched after an answer function returns. The factory lists the living sessions and ends
 * them when it is destroyed itself.
 */
#include "Repo/PoxRepoServiceFactory.h"

#include "AvMan/PixAvManSession.h"
#include "AvManClient/PoxAvManClientFactory.h"
#include "DataDriven/DataDrivenSprintf.h"
#include "DataWarehouse/DataWarehouseFactSender.h"
#include "DobRepositoryCommon/DobRepositoryEdprops.h"
#include "Editor/EdpropXmlLists.h"
#include "Fid/Fid.h"
#include "HttpQuery/PixStringMap.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "Inet/InetAddr.h"
#include "LogApi/Log.h"
#include "LogApi/PixSysMesgSender.h"
#include "Tbuf/PoPrintableTbufChain.h"
#include "Tbuf/PoTbufChain.h"
#include "TxmlSources/PoXmlElement.h"
#include "Unicode/UniString.h"
#include "ZamtaCore/Heap.h"

#include <set>
#include <string>
#include <string_view>

static LogFacilityHandle sLog(u"RepoService");

namespace {

// One name for registering the service, for the links and forms of its pages and for forwarding a
// call to another host.
constexpr const WChar* ServiceName = u"reposervice";
// Characters of an object's name that are kept.
constexpr size_t ObjectNameMaxLength = 191;

_dataDrivenSprintfHandle* RepossessedMessage()
{
    // The static registers the format once, on the first call. The factory's constructor makes
    // that call, so the message is known before any session needs it.
    static _dataDrivenSprintfHandle* const handle =
        RegisterDataDrivenSprintfHandle(u"System Message: A $object was repossessed by its owner.", u"object=%s");
    return handle;
}

// Copies the formatted characters into a string of its own; a result without characters becomes an
// empty string.
std::u16string Formatted(const WChar* format, const auto&... args)
{
    const StringId text = SprintfStringId(format, args...);
    return text.chars() != nullptr ? text.chars() : u"";
}

// Accepts a reply whose root is the wanted element as well as one that wraps it: for the tag
// "home", both a home root and a root with a home child give the home element. Deeper levels are
// left to the XML class's own searches.
const PoXmlElement* TaggedOrChild(const PoXmlElement* element, std::u16string_view tag)
{
    if (element == nullptr)
        return nullptr;
    if (element->tag() != nullptr && element->tag() == tag)
        return element;
    // The lookup takes a terminated string, which a string view does not promise.
    const std::u16string name(tag);
    return element->nthTagElement(name.c_str(), 0);
}

// The element's text (also when held as character data), or null.
const WChar* ElementText(const PoXmlElement* element)
{
    // A missing element and an element without a value both give null, so callers can pass on a
    // failed search unchecked.
    const PiXmlValue* value = element != nullptr ? element->value() : nullptr;
    return value != nullptr ? value->stringValue() : nullptr;
}

// Tells the commands apart after startRequest() has matched the name; the two reposition commands
// share one method, and so do the two possession commands.
enum class Command
{
    Reposition,
    ForceReposition,
    CheckPossession,
    ChangePossession,
};

// Ties a command's name in the request to its title on the index page and to the input fields of
// its form.
struct CommandInfo
{
    Command command;
    const WChar* name;
    const WChar* title;
    const WChar* form;  // the fields of the form
};

// Added by startRequest() to the forms of both reposition commands, so it is not repeated in the
// table.
constexpr const WChar* FactPrompt =
    u"    Generate DataWarehouse fact (0 is no, 1 is yes, default is yes)?     <INPUT NAME=generatedwfact><BR>\n";

// Serves both the index page and the dispatch. A new command needs a row here and a case in the
// switch of startRequest(). Names are matched exactly, including case.
const CommandInfo Commands[] = {
    {Command::Reposition, u"repositionobject", u"repositionobject",
     u"    All of the fields below are required.<BR><BR>"
     u"    Requester Doid?     <INPUT NAME=requesterDoid><BR>\n"
     u"    Doid to reposition?     <INPUT NAME=doidtoreposition><BR>\n"
     u"    Position (either 'avatar' or 'home')?     <INPUT NAME=position><BR>\n"},
    {Command::ForceReposition, u"forcerepositionobject", u"forcerepositionobject (customer service based)",
     u"    All of the fields below are required.<BR><BR>"
     u"    Doid to reposition?     <INPUT NAME=doidtoreposition><BR>\n"
     u"    Move above to the position of what Doid?     <INPUT NAME=requesterDoid><BR>\n"},
    {Command::CheckPossession, u"checkpossession", u"Check possession of doid",
     u"    Doid to check possession of?     <INPUT NAME=objectdoid><BR>\n"
     u"    Possible possessor?     <INPUT NAME=possessordoid><BR>\n"},
    {Command::ChangePossession, u"checkandchangepossession", u"Check and change possession of doid",
     u"    Doid to check and change possession of?     <INPUT NAME=objectdoid><BR>\n"
     u"    Old possessor?     <INPUT NAME=oldpossessordoid><BR>\n"
     u"    New possessor?     <INPUT NAME=newpossessordoid><BR>\n"},
};

class RepoServiceFactory;

// One call of the service; it answers once and then frees itself.
class RepoService final : public PixAvManSession, public PixRequest, private PixAvManClientXmlUser
{
public:
    // The factory must outlive the session, because destroy() calls back into it; the factory's
    // destructor sees to that by ending the sessions first.
    explicit RepoService(RepoServiceFactory* factory) : factory_(factory) {}

    void setAuthDoid(u64 doid) override { authDoid_ = doid; }
    void setMethod(int method) override { method_ = method; }
    void setCommand(const WChar* command) override { command_ = command != nullptr ? command : u""; }
    // Copies the pairs, since the steps run long after this call. A null map leaves the query
    // empty, which makes startRequest() answer with a form.
    void setQuery(PixStringMap* query) override
    {
        query_.clear();
        for (u32 i = 0; query != nullptr && i < query->numKeys(); ++i)
            query_.setValue(query->nthKey(i), query->value(query->nthKey(i)), false);
    }
    // No command reads a body, so the chain is freed on arrival.
    void setTbufChain(PoTbufChain* body) override { TbufChainDelete(body, TBUF_HERE); }
    void setRequester(PixAvManRequester* requester) override { requester_ = requester; }
    PixRequest* request() override { return this; }
    void startRequest() override;
    void cancelRequest() override { destroy(); }
    void releaseSession() override { destroy(); }
    // The service ends: the session goes without an answer.
    void abandon() { destroy(); }

private:
    // Names the reply being waited for. A reposition goes Home, then either Forward, or Ownership,
    // Read, Note and Set, where root skips Ownership. A possession check needs PossessionRead
    // alone; a change goes ChangeRead, then ChangeSet if the old possessor matches.
    enum class Step
    {
        None,
        Home,
        Forward,
        Ownership,
        Read,
        Note,
        Set,
        PossessionRead,
        ChangeRead,
        ChangeSet,
    };

    void destroy();
    void answerText(const std::u16string& text, int type)
    {
        // The requester is kept in a local and the chain is filled before destroy(), which frees
        // the members. The requester is called last, so it may do as it likes without meeting a
        // half-finished session.
        PixAvManRequester* requester = requester_;
        PoPrintableTbufChain out(TBUF_HERE);
        out.appendString(text.c_str());
        PoTbufChain* chain = out.getTbufChain();
        destroy();
        requester->onAvManResult(chain, type);
    }
    void answerChain(PoTbufChain* chain, int type)
    {
        PixAvManRequester* requester = requester_;
        destroy();
        requester->onAvManResult(chain, type);
    }
    void answerError(const WChar* text)
    {
        PixAvManRequester* requester = requester_;
        // The text is copied first because it may belong to something that goes away with the
        // session; null becomes an empty message.
        const std::u16string copy = text != nullptr ? text : u"";
        destroy();
        requester->onAvManRequestError(copy.c_str(), -1, 0);
    }
    // "<Answer>\n", the lines, "</Answer>" (XML).
    void answerPossession(bool has, const WChar* description)
    {
        std::u16string text = u"<Answer>\n";
        text += has ? u"<HasPossession>1</HasPossession>\n" : u"<HasPossession>0</HasPossession>\n";
        // A null description leaves the element out, as for a plain check that succeeds.
        if (description != nullptr) {
            text += u"<Description>";
            text += description;
            text += u"</Description>\n";
        }
        text += u"</Answer>";
        answerText(text, AvManResultXml);
    }

    // Makes the client for the next step and stores it in client_; the caller adds its query
    // values and then calls send().
    PixAvManClient* newClient(Step step, const WChar* service, const WChar* command, u64 authDoid);
    void send(Step step)
    {
        // Replies are dispatched by step_, so it has to be right before the request starts.
        step_ = step;
        client_->avManClientRequest()->startRequest();
    }
    void reposition(bool force);
    void checkPossession(bool change);
    void readObject(Step step);
    void setPosition(Step step, u64 carrier);

    void onHome(PoXmlElement* root);
    void onOwnership(PoXmlElement* root);
    void onRead(PoXmlElement* root);
    void onSet(PoXmlElement* root);
    void onPossessionRead(PoXmlElement* root);
    void onPossessionSet(PoXmlElement* root);

    void onAvManClientXmlUserResult(PixRequest*, PoXmlElement* root) override;
    void onAvManClientXmlUserError(PixRequest*, const WChar* text) override;

    RepoServiceFactory* factory_;
    u64 authDoid_ = 0;
    int method_ = 0;
    std::u16string command_;
    PoxHttpQuery query_;
    PixAvManRequester* requester_ = nullptr;

    u64 requesterDoid_ = 0;
    u64 doidToReposition_ = 0;
    // 1 for "avatar" and 2 for "home", the same numbers as RepoPositionType on the client's side.
    int positionType_ = 0;
    bool generateFact_ = true;
    std::u16string objectName_;
    // A separate flag, so that a carrier doid of 0 is not mistaken for having no former possessor.
    bool hasFormerPossessor_ = false;
    u64 formerPossessor_ = 0;
    // The four doids from here on belong to the possession commands; a reposition uses
    // requesterDoid_ and doidToReposition_ instead.
    u64 objectDoid_ = 0;
    u64 possessorDoid_ = 0;
    u64 oldPossessorDoid_ = 0;
    u64 newPossessorDoid_ = 0;

    Step step_ = Step::None;
    // The request under way, or null between steps. There is one at a time, and destroy() cancels
    // it.
    PixAvManClient* client_ = nullptr;
};

class RepoServiceFactory final : public PoxRepoServiceFactory, public PixAvManSessionFactory
{
public:
    RepoServiceFactory() { RepossessedMessage(); }
    ~RepoServiceFactory()
    {
        // Each abandon() removes its session from the set through forget(), so the loop takes the
        // first one anew each time; an iterator kept across the call would be invalid.
        while (!sessions_.empty())
            (*sessions_.begin())->abandon();
    }
    void setClientFactory(PoxAvManClientFactory* factory) override { clientFactory_ = factory; }
    void setLocalHost(PoxAvMan* host) override { localHost_ = host; }
    void setSysMesgSender(PixSysMesgSender* sender) override { sysMesgSender_ = sender; }
    void setFactSender(PixDataWarehouseFactSender* sender) override { factSender_ = sender; }
    void attach(PixAvManServiceHost* registry) override { registerWithHost(registry); }
    PixAvManSessionFactory* sessionFactory() override { return this; }
    void deleteMe() override
    {
        FidSystemScope system;
        delete this;
    }

    void registerWithHost(PixAvManServiceHost* host) override { host->registerAvManService(ServiceName, this); }
    PixAvManSession* newAvManSession() override
    {
        FidSystemScope system;
        RepoService* session = ZAMTA_NEW_TAG("RepoService", SystemNew, false) RepoService(this);
        // Listed from birth, so that a session which has not been started yet is also ended with
        // the factory.
        sessions_.insert(session);
        return session;
    }
    const WChar* description() override { return u"Object repossession/recall service"; }

    void forget(RepoService* session) { sessions_.erase(session); }
    PoxAvManClientFactory* clientFactory() const { return clientFactory_; }
    // Without a local host no address counts as this host's, and every reposition is forwarded.
    bool isThisHost(u64 hostAddr) const { return localHost_ != nullptr && localHost_->isLocalHostAddr(hostAddr); }
    PixSysMesgSender* sysMesgSender() const { return sysMesgSender_; }
    PixDataWarehouseFactSender* factSender() const { return factSender_; }

private:
    PoxAvManClientFactory* clientFactory_ = nullptr;
    PoxAvMan* localHost_ = nullptr;
    PixSysMesgSender* sysMesgSender_ = nullptr;
    PixDataWarehouseFactSender* factSender_ = nullptr;
    std::set<RepoService*> sessions_;
};

void RepoService::destroy()
{
    // Set only while a reply is outstanding. Cancelling keeps that reply from reaching a freed
    // session.
    if (client_ != nullptr)
        client_->avManClientRequest()->cancelRequest();
    client_ = nullptr;
    factory_->forget(this);
    FidSystemScope system;
    delete this;
}

void RepoService::startRequest()
{
    ZLOG(sLog, 6, u"RepoService::startRequest: method %d, command %s\n", method_, command_.c_str());
    // Without a command the answer is an index page linking to each command; this comes before the
    // method check, so it works with any method.
    if (command_.empty()) {
        std::u16string page = u"<HTML><ul>\n";
        for (const CommandInfo& c : Commands)
            page += Formatted(u"<li><A HREF=/%s/%s>%s</A>\n", ServiceName, c.name, c.title);
        page += u"</ul></HTML>\n";
        answerText(page, AvManResultText);
        return;
    }
    if (method_ != 1) {
        answerError(u"bad method");
        return;
    }
    const CommandInfo* info = nullptr;
    // The names in the table differ, so at most one row matches; info stays null for an unknown
    // name.
    for (const CommandInfo& c : Commands)
        if (command_ == c.name)
            info = &c;
    if (info == nullptr) {
        answerError(u"bad command");
        return;
    }
    // A known command without any query value gets its input form. "checkpossession" alone shows
    // the form, while the same command with just objectdoid=5 is run and fails on the missing
    // possessor.
    if (query_.numKeys() == 0) {
        std::u16string form = Formatted(u"<HTML>\n  <FORM METHOD=GET ACTION=/%s/%s>\n", ServiceName, info->name);
        form += info->form;
        if (info->command == Command::Reposition || info->command == Command::ForceReposition)
            form += FactPrompt;
        form += u"    <INPUT TYPE=SUBMIT VALUE=Submit>\n  </FORM>\n</HTML>\n";
        answerText(form, AvManResultText);
        return;
    }
    // Checked after the pages, which need no further service, and before the commands, which all
    // create clients.
    if (factory_->clientFactory() == nullptr) {
        answerError(u"no service request factory");
        return;
    }
    switch (info->command) {
    case Command::Reposition: reposition(false); break;
    case Command::ForceReposition: reposition(true); break;
    case Command::CheckPossession: checkPossession(false); break;
    case Command::ChangePossession: checkPossession(true); break;
    }
}

PixAvManClient* RepoService::newClient(Step step, const WChar* service, const WChar* command, u64 authDoid)
{
    // The step is recorded here and again by send(), so both calls must name the same one.
    step_ = step;
    client_ = factory_->clientFactory()->newAvManClient(__FILE__, __LINE__);
    client_->setAuthDoid(authDoid);
    client_->setService(service);
    client_->setCommand(command);
    client_->setXmlUser(this);
    return client_;
}

// Reads and checks the whole query before the first request is sent, so a refused call has no
// effect elsewhere. Both reposition commands come here; force changes the default position and who
// may call.
void RepoService::reposition(bool force)
{
    if (!query_.numericValue(u"requesterDoid", &requesterDoid_)) {
        answerError(u"bad requester doid");
        return;
    }
    if (!query_.numericValue(u"doidtoreposition", &doidToReposition_)) {
        answerError(u"bad doid to reposition");
        return;
    }
    // The fact is left out only for a readable 0. A missing or unreadable value keeps the default
    // of yes.
    u64 fact = 1;
    if (query_.numericValue(u"generatedwfact", &fact) && fact == 0)
        generateFact_ = false;
    const WChar* position = query_.value(u"position");
    // A given position is checked even when forced, so a wrong word is refused in both cases. Only
    // the forced command may leave it out, and it then means "avatar".
    if (position != nullptr) {
        const std::u16string_view text(position);
        if (text == u"avatar")
            positionType_ = 1;
        else if (text == u"home")
            positionType_ = 2;
        else {
            answerError(u"bad position value");
            return;
        }
    } else if (force) {
        positionType_ = 1;
    } else {
        answerError(u"no position value");
        return;
    }
    // The forced command may name any requester, which is why it is kept for root.
    if (force && authDoid_ != DoidRoot) {
        answerError(u"You do not have permission to force the reposition");
        return;
    }
    // A request without a verified identity is nobody's, whatever requester it names.
    if (!force && authDoid_ != DoidRoot && (authDoid_ == DoidNull || authDoid_ != requesterDoid_)) {
        // Auth doid 7 with requester doid 9 ends here, while 7 with 7 goes on. Root passes with
        // any requester.
        answerError(u"requester does not match authdoid");
        return;
    }
    // The position can be changed only at the object's home host, so finding that host comes
    // first.
    PixAvManClient* client = newClient(Step::Home, u"dobhome", u"lookup", 1);
    client->httpQuery()->setNumericValue(u"doid", doidToReposition_, true);
    send(Step::Home);
}

void RepoService::onHome(PoXmlElement* root)
{
    const PoXmlElement* home = root != nullptr ? TaggedOrChild(root, u"home") : nullptr;
    if (home == nullptr) {
        answerError(u"I cannot find the dobhome for the object to reposition.");
        return;
    }
    const WChar* text = ElementText(home);
    // A home element without text is treated like an address of 0 and ends in the error below.
    const u64 hostAddr = text != nullptr ? ParseHostAddr(text) : 0;
    if (hostAddr == 0) {
        answerError(u"Dobhome for object to reposition is HostAddrNull.");
        return;
    }
    if (!factory_->isThisHost(hostAddr)) {
        ZLOG(sLog, 6, u"RepoService::confirmDobhome - must forward request.\n");
        // The forwarded call carries the caller's own auth doid, not the service's 1, so the
        // receiving service can repeat the identity check on the real caller.
        PixAvManClient* client = newClient(Step::Forward, ServiceName, u"repositionobject", authDoid_);
        client->setAvManDoid(doidToReposition_);
        PoxHttpQuery* query = client->httpQuery();
        query->setNumericValue(u"requesterDoid", requesterDoid_, true);
        query->setNumericValue(u"doidtoreposition", doidToReposition_, true);
        // Turns the stored number back into the word that reposition() parses on the other side.
        query->setValue(u"position", positionType_ == 2 ? u"home" : u"avatar", true);
        send(Step::Forward);
        return;
    }
    ZLOG(sLog, 6, u"RepoService::confirmDobhome - at proper AvMan to repo object.\n");
    // Root needs no deed, so the ownership query is skipped and the object is read at once.
    if (authDoid_ == DoidRoot) {
        readObject(Step::Read);
        return;
    }
    PixAvManClient* client = newClient(Step::Ownership, u"sql", u"", 1);
    client->setCommand(nullptr);
    client->setAvManDoid(doidToReposition_);
    // Built from the parsed numbers alone: no outside text reaches the statement.
    const std::u16string sql =
        Formatted(u"select poid from paperobjects where type = %d and details = %llu and owner_avatars_avoid = %llu", 2,
               static_cast<unsigned long long>(doidToReposition_), static_cast<unsigned long long>(requesterDoid_));
    // For object 500 and requester 7 the statement ends in "type = 2 and details = 500 and
    // owner_avatars_avoid = 7".
    client->httpQuery()->setValue(u"query", sql.c_str(), true);
    send(Step::Ownership);
}

void RepoService::onOwnership(PoXmlElement* root)
{
    // A non-empty "c" value means that a row was found, which is proof enough; the poid itself is
    // not used. No reply, no value and an empty value are all refused.
    const WChar* poid = root != nullptr ? root->searchTreeForStringValue(u"c", -1) : nullptr;
    if (poid == nullptr || poid[0] == 0) {
        answerError(u"You do not have the deed for that object");
        return;
    }
    readObject(Step::Read);
}

void RepoService::readObject(Step step)
{
    // The reposition and the possession commands keep their object in different members, and the
    // step decides which one is meant.
    const u64 doid = step == Step::Read ? doidToReposition_ : objectDoid_;
    PixAvManClient* client = newClient(step, u"dobRepository", u"getEdprops", 1);
    client->setAvManDoid(doid);
    client->httpQuery()->setNumericValue(u"doid", doid, true);
    send(step);
}

// Takes two things from the object before it is changed: its name for the system message, and its
// possessor, who could no longer be read once setPosition() has overwritten "posOrDel".
void RepoService::onRead(PoXmlElement* root)
{
    const PoXmlElement* edprops = root != nullptr ? TaggedOrChild(root, u"edprops") : nullptr;
    if (edprops == nullptr) {
        answerError(u"Bad Xml structure returned by Dob Repository service: no 'edprops' clause.");
        return;
    }
    EdpropValue position;
    EdpropValue name;
    if (!SingleNamedEdpropFromXmlEncoding(edprops, u"posOrDel", &position) ||
        !SingleNamedEdpropFromXmlEncoding(edprops, u"objectName", &name)) {
        answerError(u"Bad Xml structure returned by Dob Repository service.");
        return;
    }
    // A property that was found can still hold another type, so the type is checked before the
    // matching member is read.
    if (position.type != EdpropTypePosOrDel) {
        answerError(u"PosOrDel not returned by Dob Respository service.");
        return;
    }
    if (name.type != EdpropTypeString) {
        answerError(u"object name not returned by Dob Respository service.");
        return;
    }
    objectName_ = name.string.chars() != nullptr ? name.string.chars() : u"";
    // A name of 200 characters is cut to its first 191; shorter names stay whole.
    if (objectName_.size() > ObjectNameMaxLength)
        objectName_.resize(ObjectNameMaxLength);
    // In modes 2 and 3 posDelegate names the one who has the object. Other modes leave no former
    // possessor, and so nobody to tell.
    if (position.posOrDel.posMode == 2 || position.posOrDel.posMode == 3) {
        hasFormerPossessor_ = true;
        formerPossessor_ = position.posOrDel.posDelegate;
    }
    // The repossession is noted before the position is written. Either outcome of this call leads
    // on to setPosition().
    PixAvManClient* client = newClient(Step::Note, u"VersionedXmlSvc", u"onRepossession", 1);
    client->setZivozDoid(doidToReposition_);
    client->httpQuery()->setNumericValue(u"Oid", doidToReposition_, true);
    send(Step::Note);
}

// "posOrDel" becomes carried and hidden by the carrier.
void RepoService::setPosition(Step step, u64 carrier)
{
    // Only the reposition's Set writes to doidToReposition_; a change of possession writes to
    // objectDoid_.
    const u64 doid = step == Step::Set ? doidToReposition_ : objectDoid_;
    EdpropValue value;
    value.type = EdpropTypePosOrDel;
    // Mode 3 is the carried and hidden state, with posDelegate as the carrier. onPossessionRead()
    // later finds the object in that carrier's possession.
    value.posOrDel.posMode = 3;
    value.posOrDel.layer = 0;
    value.posOrDel.posDelegate = carrier;
    step_ = step;
    // newClient() is not used here: the bare client goes to the repository helper, and no service,
    // command or auth doid is set in this method.
    client_ = factory_->clientFactory()->newAvManClient(__FILE__, __LINE__);
    DobRepositorySetSingleEdpropForDoid(client_, doid, u"posOrDel", value);
    client_->setXmlUser(this);
    send(step);
}

void RepoService::onSet(PoXmlElement* root)
{
    // The write is judged by whether the reply holds an Error element, at the root or directly
    // below it.
    const PoXmlElement* error = TaggedOrChild(root, u"Error");
    if (error != nullptr) {
        answerError(ElementText(error));
        return;
    }
    // The message goes out only when possession really moved. With requester 7, a former possessor
    // 8 is told, while a former possessor 7 already had the object and hears nothing.
    if (hasFormerPossessor_ && formerPossessor_ != requesterDoid_ && factory_->sysMesgSender() != nullptr) {
        PoxHttpQuery args;
        args.setValue(u"object", objectName_.c_str(), true);
        WChar text[DataDrivenFormatBufferSize];
        DataDrivenSnprintfU(text, DataDrivenFormatBufferSize, RepossessedMessage(), args);
        factory_->sysMesgSender()->sendSysMesg(formerPossessor_, 0, text);
    }
    // Sent after the write has been accepted, so a failed reposition leaves no fact. Without a
    // fact sender the reposition still succeeds.
    if (generateFact_ && factory_->factSender() != nullptr) {
        PoxHttpQuery fact;
        fact.setNumericValue(u"RepossesDoid", doidToReposition_, true);
        factory_->factSender()->sendDataWarehouseFact(RepossessionFactCode, requesterDoid_, nullptr, 0.0, &fact);
    }
    // The Success element is what RepoManRequest looks for on the client's side.
    answerText(u"<Success>1</Success>\n", AvManResultText);
}

// Reads the doids for a check or a change; both then read the object's position first, and the
// step passed to readObject() carries the difference to the reply handler.
void RepoService::checkPossession(bool change)
{
    if (change) {
        // Changing possession is for root alone and is refused before the query is read; a plain
        // check makes no such demand.
        if (authDoid_ != DoidRoot) {
            answerError(u"You do not have permission to perform this action");
            return;
        }
        if (!query_.numericValue(u"objectdoid", &objectDoid_)) {
            answerError(u"bad requester doid");
            return;
        }
        if (!query_.numericValue(u"oldpossessordoid", &oldPossessorDoid_) ||
            !query_.numericValue(u"newpossessordoid", &newPossessorDoid_)) {
            answerError(u"bad doid to reposition");
            return;
        }
    } else {
        if (!query_.numericValue(u"objectdoid", &objectDoid_)) {
            answerError(u"bad/no doid to check possession of");
            return;
        }
        if (!query_.numericValue(u"possessordoid", &possessorDoid_)) {
            answerError(u"bad/no doid who is possible possessor");
            return;
        }
    }
    readObject(change ? Step::ChangeRead : Step::PossessionRead);
}

void RepoService::onPossessionRead(PoXmlElement* root)
{
    // Must be read before setPosition() moves step_ on; it also selects the wording of the errors
    // below.
    const bool change = step_ == Step::ChangeRead;
    EdpropValue position;
    if (!SingleNamedEdpropFromDobRepositoryXmlResponse(root, u"posOrDel", &position)) {
        answerError(change ? u"Bad Xml structure returned by Editor service."
                           : u"Bad Xml structure returned by Dob Repository service.");
        return;
    }
    // Modes above 3 are refused. Modes 0 and 1 are answered below without looking at posDelegate,
    // and modes 2 and 3 go on to the comparison.
    if (position.type != EdpropTypePosOrDel || position.posOrDel.posMode > 3) {
        answerError(change ? u"PosOrDel not returned by Editor service."
                           : u"PosOrDel not returned by Dob Respository service.");
        return;
    }
    const EdpropPosOrDel& p = position.posOrDel;
    if (p.posMode == 1) {
        answerPossession(false, u"Object is hidden");
        return;
    }
    if (p.posMode == 0) {
        answerPossession(false, u"Object is out and about");
        return;
    }
    // A change from 7 to 9 goes on only if posDelegate is 7. If it is 8, the answer is that
    // someone else has the object, and nothing is written.
    const u64 expected = change ? oldPossessorDoid_ : possessorDoid_;
    if (p.posDelegate != expected) {
        answerPossession(false, u"Object is in someone else's possession");
        return;
    }
    if (!change) {
        answerPossession(true, nullptr);
        return;
    }
    // Reached only by a change whose old possessor matched; the answer then waits for the reply to
    // the write.
    setPosition(Step::ChangeSet, newPossessorDoid_);
}

void RepoService::onPossessionSet(PoXmlElement* root)
{
    u64 errors = 0;
    // The reply must state its number of errors; a missing reply or count is reported as no
    // possession rather than taken as success.
    if (root == nullptr || !root->searchTreeForNumericValue(u"Errors", &errors, -1)) {
        answerPossession(false, u"Couldn't find the Errors in response.");
        return;
    }
    if (errors != 0) {
        // A count of 2 gives HasPossession 0 with the description "2 Errors."; only 0 reports that
        // the new possessor has the object.
        answerPossession(false, Formatted(u"%d Errors.", static_cast<int>(errors)).c_str());
        return;
    }
    answerPossession(true, u"0 Errors.");
}

void RepoService::onAvManClientXmlUserResult(PixRequest*, PoXmlElement* root)
{
    // The request has finished. Clearing the pointer first keeps destroy() from cancelling it and
    // leaves the member free for the next step's client.
    client_ = nullptr;
    switch (step_) {
    case Step::Home: onHome(root); break;
    // The home host's answer is passed on as text without being interpreted, so an error it
    // reports reaches the caller in its own words. A null root gives an empty text.
    case Step::Forward: {
        PoPrintableTbufChain printed(TBUF_HERE);
        if (root != nullptr)
            root->printToTbufChain(&printed, true, true, false);
        answerChain(printed.getTbufChain(), AvManResultText);
        break;
    }
    case Step::Ownership: onOwnership(root); break;
    case Step::Read: onRead(root); break;
    // The content of this reply is not looked at; the write follows whatever it says.
    case Step::Note: setPosition(Step::Set, requesterDoid_); break;
    case Step::Set: onSet(root); break;
    case Step::PossessionRead:
    case Step::ChangeRead: onPossessionRead(root); break;
    case Step::ChangeSet: onPossessionSet(root); break;
    case Step::None: break;
    }
}

// A failed request ends the session with its error text, except in the Note step, which carries on
// as if it had succeeded.
void RepoService::onAvManClientXmlUserError(PixRequest*, const WChar* text)
{
    client_ = nullptr;
    if (step_ == Step::Note) {
        // Noting the repossession is best effort.
        setPosition(Step::Set, requesterDoid_);
        return;
    }
    ZLOG(sLog, 3, u"RepoService::onAvManClientXmlUserError, error: %s.\n", text != nullptr ? text : u"");
    answerError(text);
}

}  // namespace

PoxRepoServiceFactory* NewRepoServiceFactory()
{
    // Opens the same kind of scope for the allocation as deleteMe() opens for the delete.
    FidSystemScope system;
    return ZAMTA_NEW_TAG("RepoServiceFactory", SystemNew, false) RepoServiceFactory();
}
