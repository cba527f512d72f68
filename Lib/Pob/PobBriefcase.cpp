// The pob briefcase.
#include "Pob/PobBriefcase.h"

#include "AvManClient/PoxAvManClientFactory.h"
#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "EtpConnection/PixEtpConnection.h"
#include "EventApi/PiEventQueue.h"
#include "Fid/Fid.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "LogApi/Log.h"
#include "Pob/PobCache.h"
#include "PobMessage/PobMessageFunctions.h"
#include "Tbuf/PoTbufChain.h"
#include "TimeApi/PiTimeClock.h"
#include "TxmlSources/PoXmlElement.h"
#include "TxmlSources/XmlDocument.h"
#include "ZamtaText/Name.h"

#include <string_view>
#include <vector>

// Keeps the list of pobs a pilot owns in step with the server and mirrors it in a cache file. The
// cache is read first: an accepted one fills the directory at once and is then checked by its full
// digest, while a missing or rejected one leads to a request for the whole list. After that,
// channel messages change single entries, and a digest asked for on a timer and at each channel
// opening triggers a new fetch when it differs. Each server request has a slot, filled before the
// start and cleared at the end, by which answers are recognised and duplicates held back.
static LogFacilityHandle sLog(u"Pob");

namespace {

// Looks one level down only and returns the first match, so a Success nested inside another
// element is not taken for the answer's own.
PoXmlElement* DirectChild(const PoXmlElement* element, const WChar* tag)
{
    for (PoXmlElement* c = element->firstChild(); c; c = c->nextSibling()) {
        if (c->tag() && std::u16string_view(c->tag()) == tag)
            return c;
    }
    return nullptr;
}

// A missing child or one without a value counts as false, so an incomplete answer is handled as a
// failure.
bool ChildIsTrue(const PoXmlElement* element, const WChar* tag)
{
    const PoXmlElement* c = DirectChild(element, tag);
    const PiXmlValue* v = c ? c->value() : nullptr;
    return v && v->boolValue();
}

// The user of cache writes: a finished write reports as a parse without a root, a failed one as
// an error; neither may be taken for a cache read.
class CacheWriteUser final : public PiXmlDocumentUser
{
public:
    void onParseComplete(PoXmlDocument*, PoXmlElement*) override {}
    void onXmlDocumentReadError(const WChar* text) override
    {
        ZLOG(sLog, 3, u"PobBriefcase::saveCache - could not write the cache file: %s\n", text ? text : u"");
    }
    void onParseError(const WChar*, u32) override {}
};

PoXmlElement* CopyOf(const PoXmlElement* element)
{
    PoXmlElement* copy = NewXmlElement();
    copy->copyElement(__FILE__, __LINE__, element);
    return copy;
}

class PobBriefcaseImpl final : public PoPobBriefcase,
                               public PixZamtabucksBalanceSource,
                               public PiXmlDocumentUser,
                               public PixAvManClientXmlUser,
                               public PixEtpService,
                               public PixEtpSession,
                               public PiEventHandler
{
public:
    // deleteMe switches to RunModeReboot first, which moves the current document into retired_; it
    // is then released here with the others.
    ~PobBriefcaseImpl() { retireDocuments(); }

    // --- PoPobBriefcase ---
    void setRunMode(RunMode mode) override
    {
        if (mode == mode_)
            return;
        // Only two states are kept: from RunModeReboot any other mode starts operation, and from
        // RunModeOperating any other mode stops it. Stopping also clears the pilot and the
        // collaborators, so the setters have to be called again before the next start.
        if (mode_ == RunModeReboot) {
            startOperating();
            mode_ = RunModeOperating;
        } else {
            stopOperating();
            mode_ = RunModeReboot;
        }
    }
    RunMode runMode() override { return mode_; }
    void deleteMe() override
    {
        setRunMode(RunModeReboot);
        delete this;
    }
    void setPilotDoid(u64 doid) override
    {
        pilot_ = doid;
        // Runs before the test for 0, because a doid of 0 has an effect too: it empties the list.
        maybeGetOrRemovePobs();
        if (doid != 0 && directory_)
            directory_->setPilotDoid(doid);
    }
    void setPilotAvatar(PixPurchaseActionAvatar* avatar) override { avatar_ = avatar; }
    void setAvManClientFactory(PoxAvManClientFactory* factory) override { clientFactory_ = factory; }
    void setTimeClock(PiTimeClock* clock) override { clock_ = clock; }
    void setEtpServiceManager(PixEtpServiceManager* manager) override { etpManager_ = manager; }
    void setEventQueue(PiEventQueue* queue) override { queue_ = queue; }
    void setScheduler(PixScheduler* scheduler) override { scheduler_ = scheduler; }
    void setOidpropManager(PixOidpropManager* oidprop) override { oidprop_ = oidprop; }
    void setCausalityFactory(PixCausalityFactory* factory) override { causalityFactory_ = factory; }
    void setEnvironment(PixEnvironment* environment) override { environment_ = environment; }
    void setFileSystem(PiTfsFileSystem* fileSystem) override { fileSystem_ = fileSystem; }
    bool isReady() override
    {
        // A loaded list is not enough; its live pobs have to be ready as well. Before that, a call
        // after a failed answer sends the list request again, so a caller that keeps polling
        // drives the retry. A request still pending is not doubled.
        if (loaded_)
            return directory_ && directory_->allLivePobsReady();
        if (pilot_ != 0 && failed_)
            getOrEnsurePobsFromServerRequest();
        return false;
    }
    u32 numPobs() override { return directory_ ? directory_->directory()->numPobs() : 0; }
    PiPob* nthPob(u32 index) override { return directory_ ? directory_->directory()->nthPob(index) : nullptr; }
    PiPob* pob(u64 poid) override { return directory_ ? directory_->directory()->pob(poid) : nullptr; }
    void saveCache() override
    {
        if (!directory_)
            return;
        // Builds a tree in the shape of a successful server answer, so that a later cache read
        // handles both alike. The loop ends at the first null from nthPob.
        PoXmlElement* root = NewXmlElement();
        root->setTag(u"Answer");
        NewXmlElement(root, u"Success", u"%d", 1);
        for (u32 i = 0; PiPob* p = nthPob(i); ++i)
            p->printToXmlElement(root);
        storeAsCache(root);
    }
    PixZamtabucksBalanceSource* zamtabucksBalanceSource() override { return this; }
    PixPobNotificationSource* notificationSource() override
    {
        return directory_ ? directory_->directory()->notificationSource() : nullptr;
    }
    PoxPobDirectory* pobDirectory() override { return directory_; }

    // --- Balance ---
    u64 zamtabucksBalance(bool* found) override
    {
        // found tells a balance of 0 from no balance at all: without such a pob the result is 0
        // and found is false. found itself may be null.
        u64 amount = 0;
        bool have = false;
        FidGuardedCall(static_cast<PoPobBriefcase*>(this), [&] {
            if (PiPob* p = zamtabucksPob()) {
                amount = p->details();
                have = true;
            }
        });
        if (found)
            *found = have;
        return amount;
    }
    bool setZamtabucksBalance(u64 amount) override
    {
        // The result stays false, and nothing changes, until a loaded list contains the balance
        // pob.
        bool set = false;
        FidGuardedCall(static_cast<PoPobBriefcase*>(this), [&] {
            if (PiPob* p = zamtabucksPob()) {
                p->setDetails(amount);
                set = true;
            }
        });
        return set;
    }

    // --- Cache file ---
    void onParseComplete(PoXmlDocument* document, PoXmlElement* root) override;
    void onXmlDocumentReadError(const WChar*) override
    {
        // A cache that cannot be read is no failure of the briefcase: the pending mark is dropped
        // and the server supplies the list instead.
        cacheReadPending_ = false;
        getOrEnsurePobsFromServerRequest();
    }
    void onParseError(const WChar*, u32) override
    {
        ZLOG(sLog, 4, u"PobBriefcase::onParseError - couldn't parse the pobBriefcase xml file.\n");
        cacheReadPending_ = false;
        getOrEnsurePobsFromServerRequest();
    }

    // --- Answers ---
    void onAvManClientXmlUserResult(PixRequest* request, PoXmlElement* root) override;
    void onAvManClientXmlUserError(PixRequest* request, const WChar* text) override
    {
        const WChar* why = text ? text : u"Unknown";
        // Requests are told apart by pointer; an error for one that is in none of the slots is
        // ignored.
        if (request == getPobsRequest_) {
            ZLOG(sLog, 3, u"PobBriefcase::onAvManClientXmlUserError - xyzzy getPobsRequest, error:'%s'\n", why);
            getPobsRequest_ = nullptr;
        } else if (request == checkDigestRequest_) {
            ZLOG(sLog, 3, u"PobBriefcase::onAvManClientXmlUserError - checkDigestRequest, error: '%s'\n", why);
            checkDigestRequest_ = nullptr;
        } else if (request == fullDigestRequest_) {
            // Forgotten like its twins, so that a later comparison can be sent.
            ZLOG(sLog, 3, u"PobBriefcase::onAvManClientXmlUserError - fullDigestRequest, error: '%s'\n", why);
            fullDigestRequest_ = nullptr;
        }
    }

    // --- Channel ---
    void onEtpConnectionOpened(PixEtpConnection* connection) override
    {
        // An endpoint left from an earlier connection is released before its pointer is replaced.
        // The digest is asked for at once, since changes made while no channel was open brought no
        // message here.
        if (endpoint_)
            endpoint_->releaseEtpEndpoint();
        endpoint_ = connection->newEtpEndpoint(PobEtpControlId, this);
        requestDigestChecksum();
    }
    void receiveTbufChain(PoTbufChain* chain) override;
    void onEtpConnectionClosed() override
    {
        // The endpoint is only forgotten, not released. Without a channel no change messages
        // arrive, so the list is emptied and does not go stale.
        endpoint_ = nullptr;
        removeKnownPobs();
    }

    // --- Digest timer ---
    void onEvent(unsigned) override
    {
        // Cleared first because scheduleDigest adds an event only when none is recorded; otherwise
        // the timer would fire once and then stop.
        digestEvent_ = EventIdNull;
        requestDigestChecksum();
        scheduleDigest();
    }
    Name name() override { return Name(u"PobBriefcase"); }

private:
    void startOperating();
    void stopOperating();
    void maybeGetOrRemovePobs();
    void removeKnownPobs();
    void getOrEnsurePobsFromServerRequest();
    void getOrEnsureFullDigestCorrectPobsFromServerRequest(u64 fullDigest);
    void requestDigestChecksum();
    void ensureDigestMatches(u64 serverDigest);
    void instantiate(const PoXmlElement* answer);
    void storeAsCache(PoXmlElement* root);
    void handlePurchaseAction(const PobMessage& message);
    PixRequest* ask(const WChar* command, u64 fullDigest, bool withFullDigest);
    // Keeps at most one digest event waiting. It needs both the queue and the clock; without
    // either there is no periodic check.
    void scheduleDigest()
    {
        if (digestEvent_ == EventIdNull && queue_ && clock_)
            digestEvent_ = queue_->addEvent(this, clock_->time() + PobBriefcaseDigestInterval);
    }
    // Null until a list is loaded; after that each call scans in index order and takes the first
    // pob of the type.
    PiPob* zamtabucksPob()
    {
        if (!loaded_ || !directory_)
            return nullptr;
        for (u32 i = 0; PiPob* p = nthPob(i); ++i) {
            if (p->type() == PobTypeZamtabucks) {
                zamtabucks_ = p;
                return p;
            }
        }
        return nullptr;
    }
    // Empties the slot before cancelling, so that a callback made from within cancelRequest no
    // longer matches it.
    static void cancel(PixRequest*& request)
    {
        if (request) {
            PixRequest* r = request;
            request = nullptr;
            r->cancelRequest();
        }
    }
    void retireDocuments()
    {
        for (PoXmlDocument* d : retired_)
            d->release();
        retired_.clear();
    }

    RunMode mode_ = RunModeReboot;
    u64 pilot_ = 0;
    PixPurchaseActionAvatar* avatar_ = nullptr;
    PoxAvManClientFactory* clientFactory_ = nullptr;
    PiEventQueue* queue_ = nullptr;
    PiTimeClock* clock_ = nullptr;
    PixEtpServiceManager* etpManager_ = nullptr;
    PixScheduler* scheduler_ = nullptr;
    PixEnvironment* environment_ = nullptr;
    PixOidpropManager* oidprop_ = nullptr;
    PixCausalityFactory* causalityFactory_ = nullptr;
    PiTfsFileSystem* fileSystem_ = nullptr;
    PoxPobDirectory* directory_ = nullptr;
    // The three server requests. Each is non-null only while pending, and no second one of its
    // kind is sent meanwhile.
    PixRequest* getPobsRequest_ = nullptr;
    PixRequest* fullDigestRequest_ = nullptr;
    PixRequest* checkDigestRequest_ = nullptr;
    PixRequest* fileRequest_ = nullptr;
    // Outlives its request: it moves to retired_ when another document replaces it or operation
    // stops.
    PoXmlDocument* fileDocument_ = nullptr;
    bool cacheReadPending_ = false;
    // Documents given up but not yet released. The place that gives one up can be running inside a
    // request's callback, so the release waits for the next maybeGetOrRemovePobs while operating,
    // or for the destructor.
    std::vector<PoXmlDocument*> retired_;
    CacheWriteUser writeUser_;
    PixEtpEndpoint* endpoint_ = nullptr;
    unsigned digestEvent_ = EventIdNull;
    // True once a list came from the cache or the server, even while its live pobs are still being
    // made.
    bool loaded_ = false;
    // Set by a list or full digest answer without success; cleared by a good list answer or by
    // stopping.
    bool failed_ = false;
    u64 checksum_ = 0;
    PiPob* zamtabucks_ = nullptr;
};

// The variable behind SetPobDirectory / GetPobDirectory.
const StringId& PobDirectoryVariableName()
{
    static const StringId name(u"PobDirectory");
    return name;
}

void PobBriefcaseImpl::startOperating()
{
    // The setters have to be called before this point: the directory is given the environment,
    // scheduler, clock and the rest as they are now, and later setter calls do not reach it,
    // except for a non-zero pilot.
    directory_ = NewPobDirectory();
    directory_->setPobHostContext(PobHostContextUhost);
    directory_->init(environment_, scheduler_, oidprop_, causalityFactory_, queue_);
    directory_->setAvManClientFactory(clientFactory_);
    directory_->setTimeClock(clock_);
    directory_->setRunMode(RunModeOperating);
    if (environment_)
        SetPobDirectory(environment_, directory_->directory());
    directory_->setPilotDoid(pilot_);
    if (etpManager_)
        etpManager_->addEtpService(this);
    // Set here already because maybeGetOrRemovePobs returns at once in any other mode, and then no
    // list would be fetched.
    mode_ = RunModeOperating;
    maybeGetOrRemovePobs();
    scheduleDigest();
}

void PobBriefcaseImpl::stopOperating()
{
    // Requests are cancelled first so that none reports into a briefcase being taken down. The
    // directory goes after removeKnownPobs, which still uses it, and the collaborators are cleared
    // last because the steps before need the queue, the environment and the service manager.
    cancel(getPobsRequest_);
    cancel(fullDigestRequest_);
    cancel(checkDigestRequest_);
    cancel(fileRequest_);
    cacheReadPending_ = false;
    if (fileDocument_) {
        retired_.push_back(fileDocument_);
        fileDocument_ = nullptr;
    }
    if (endpoint_) {
        PixEtpEndpoint* e = endpoint_;
        endpoint_ = nullptr;
        e->releaseEtpEndpoint();
    }
    if (etpManager_)
        etpManager_->removeEtpService(this);
    removeKnownPobs();
    if (digestEvent_ != EventIdNull && queue_)
        queue_->removeEvent(digestEvent_);
    digestEvent_ = EventIdNull;
    if (directory_) {
        // The environment keeps no face of a directory that is gone.
        if (environment_ && GetPobDirectory(environment_) == directory_->directory())
            environment_->setVariable(PobDirectoryVariableName(), nullptr, true);
        directory_->deleteMe();
        directory_ = nullptr;
    }
    pilot_ = 0;
    avatar_ = nullptr;
    clientFactory_ = nullptr;
    queue_ = nullptr;
    clock_ = nullptr;
    etpManager_ = nullptr;
    scheduler_ = nullptr;
    environment_ = nullptr;
    oidprop_ = nullptr;
    causalityFactory_ = nullptr;
    fileSystem_ = nullptr;
    loaded_ = false;
    failed_ = false;
    checksum_ = 0;
}

void PobBriefcaseImpl::maybeGetOrRemovePobs()
{
    if (mode_ != RunModeOperating)
        return;
    retireDocuments();
    if (pilot_ == 0) {
        ZLOG(sLog, 4, u"PobBriefcase::maybeGetOrRemovePobs calling removeKnownPobs since pilot is DoidNull");
        removeKnownPobs();
        return;
    }
    // With a list already loaded the cache file is passed over and the server is asked directly.
    if (loaded_) {
        getOrEnsurePobsFromServerRequest();
        return;
    }
    if (cacheReadPending_ || !fileSystem_)
        return;
    if (fileDocument_)
        retired_.push_back(fileDocument_);
    fileDocument_ = NewXmlDocument(__FILE__, __LINE__);
    fileDocument_->setXmlDocumentUser(this);
    cacheReadPending_ = true;
    fileRequest_ = fileDocument_->newFileReadRequest(fileSystem_, PobCacheFileName(pilot_).c_str());
    // The flag and the slot are set before the start, so that a read finishing inside startRequest
    // finds them in place and can clear them.
    PixRequest* request = fileRequest_;
    request->startRequest();
}

void PobBriefcaseImpl::onParseComplete(PoXmlDocument*, PoXmlElement* root)
{
    fileRequest_ = nullptr;
    cacheReadPending_ = false;
    if (!root) {
        getOrEnsurePobsFromServerRequest();
        return;
    }
    u32 sum = 0;
    u64 fullDigest = 0;
    // A rejected cache is not used in part: nothing is instantiated and the whole list is
    // requested.
    if (AcceptPobCache(root, &sum, &fullDigest) != PobCacheCheck::Accepted) {
        getOrEnsurePobsFromServerRequest();
        return;
    }
    // The cached list is usable before the server has confirmed it. The full digest found in the
    // file is then sent for comparison, and an outdated list is replaced by that answer.
    instantiate(root);
    checksum_ = sum;
    loaded_ = true;
    getOrEnsureFullDigestCorrectPobsFromServerRequest(fullDigest);
}

void PobBriefcaseImpl::instantiate(const PoXmlElement* answer)
{
    if (!directory_)
        return;
    // Nobody is told when this work ends, as the requester is the null one; progress shows through
    // allLivePobsReady.
    PixTaskRequest* request = directory_->instantiatePobsFromXml(answer);
    request->setRequester(PixRequester::null());
    request->startRequest();
}

void PobBriefcaseImpl::storeAsCache(PoXmlElement* root)
{
    // Takes over root, which is either deleted here or handed to the document. The checksum is
    // updated even when nothing can be written for want of a file system or a pilot.
    checksum_ = SealPobCacheAnswer(root);
    if (!fileSystem_ || pilot_ == 0) {
        root->deleteMe();
        return;
    }
    // A cache read still under way is dropped, since its older list would otherwise be
    // instantiated over the newer one.
    cancel(fileRequest_);
    cacheReadPending_ = false;
    if (fileDocument_)
        retired_.push_back(fileDocument_);
    fileDocument_ = NewXmlDocument(__FILE__, __LINE__);
    // With this object as the user, a finished write would reach onParseComplete without a root
    // and cause a server request, whose answer would be written in turn, and so on without end.
    fileDocument_->setXmlDocumentUser(&writeUser_);
    fileDocument_->setRootElement(root);
    fileRequest_ = fileDocument_->newFileWriteRequest(fileSystem_, PobCacheFileName(pilot_).c_str(), false, true);
    if (PixRequest* request = fileRequest_)
        request->startRequest();
    fileRequest_ = nullptr;  // a write reports to nobody; it is over once started
}

PixRequest* PobBriefcaseImpl::ask(const WChar* command, u64 fullDigest, bool withFullDigest)
{
    // Callers check clientFactory_ and the pilot beforehand. The request is returned unstarted so
    // that it can be stored in its slot first; an answer arriving during startRequest is then
    // recognised.
    PixAvManClient* client = clientFactory_->newAvManClient(__FILE__, __LINE__);
    client->setService(u"pobman");
    client->setCommand(command);
    client->setAuthDoid(pilot_);
    client->setXmlUser(this);
    client->httpQuery()->setNumericValue(u"doid", pilot_, true);
    // A separate flag decides, so that a full digest of 0 is still sent.
    if (withFullDigest)
        client->httpQuery()->setNumericValue(u"fulldigest", fullDigest, true);
    return client->avManClientRequest();
}

void PobBriefcaseImpl::getOrEnsurePobsFromServerRequest()
{
    if (getPobsRequest_) {
        ZLOG(sLog, 4, u"PobBriefcase::getOrEnsurePobsFromServerRequest - request already pending\n");
        return;
    }
    if (!clientFactory_ || pilot_ == 0)
        return;
    getPobsRequest_ = ask(u"getavatarspobs", 0, false);
    getPobsRequest_->startRequest();
}

void PobBriefcaseImpl::getOrEnsureFullDigestCorrectPobsFromServerRequest(u64 fullDigest)
{
    if (fullDigestRequest_) {
        ZLOG(sLog, 4, u"PobBriefcase::getOrEnsureFullDigestCorrectPobsFromServerRequest - request already pending\n");
        return;
    }
    if (!clientFactory_ || pilot_ == 0)
        return;
    fullDigestRequest_ = ask(u"comparefulldigest", fullDigest, true);
    fullDigestRequest_->startRequest();
}

void PobBriefcaseImpl::requestDigestChecksum()
{
    // The timer and a newly opened channel may both ask; one pending request serves both.
    if (checkDigestRequest_ || !clientFactory_ || pilot_ == 0)
        return;
    checkDigestRequest_ = ask(u"calculatedigest", 0, false);
    checkDigestRequest_->startRequest();
}

void PobBriefcaseImpl::onAvManClientXmlUserResult(PixRequest* request, PoXmlElement* root)
{
    if (request == getPobsRequest_) {
        // The slot is emptied before the answer is handled, so that a new request can be sent from
        // then on.
        getPobsRequest_ = nullptr;
        if (root && ChildIsTrue(root, u"Success")) {
            ZLOG(sLog, 4, u"PobBriefcase::calling pobdir:instantiatePobsFromXml xyzzy");
            instantiate(root);
            // storeAsCache changes the tree and then deletes it or hands it on, so it gets a copy
            // and the answer stays as it came.
            storeAsCache(CopyOf(root));
            failed_ = false;
            loaded_ = true;
        } else {
            ZLOG(sLog, 4, u"PobBriefcase::xyzzy Unexpect failure with briefcase.  Ignoring.\n");
            failed_ = true;
        }
    } else if (request == fullDigestRequest_) {
        fullDigestRequest_ = nullptr;
        if (root && ChildIsTrue(root, u"Success")) {
            // The list loaded from the cache is confirmed, so nothing is rebuilt or written.
            // Otherwise this same answer is used as the new list, without a further getavatarspobs
            // request.
            if (ChildIsTrue(root, u"FullDigestCorrect"))
                return;
            if (directory_)
                directory_->bumpGeneration();
            PoXmlElement* answer = CopyOf(root);
            // The flag belongs to the comparison and not to the list, so it is taken out before
            // the answer is cached.
            if (PoXmlElement* flag = DirectChild(answer, u"FullDigestCorrect"))
                answer->removeChild(flag, true);
            instantiate(answer);
            storeAsCache(answer);
        } else {
            ZLOG(sLog, 4, u"PobBriefcase::xyzzy Unexpect failure with briefcase.  Ignoring.\n");
            failed_ = true;
        }
    } else if (request == checkDigestRequest_) {
        checkDigestRequest_ = nullptr;
        u64 digest = 0;
        if (root && root->searchTreeForNumericValue(u"Digest", &digest, -1))
            ensureDigestMatches(digest);
    }
}

void PobBriefcaseImpl::ensureDigestMatches(u64 serverDigest)
{
    // While the first list is still on its way, an empty local list would differ from any non-zero
    // server digest and say nothing.
    if (getPobsRequest_ && numPobs() == 0)
        return;
    // A list still being instantiated is not compared; the next digest answer gets another chance.
    if (directory_ && loaded_ && !directory_->allLivePobsReady()) {
        ZLOG(sLog, 4,
             u"PobBriefCase::ensureDigestMatches xyzzy, skipping the digest check, ... still instantiating");
        return;
    }
    // The digest is a chain that starts at 0, each pob receiving the value left by the one before
    // it in index order. With two pobs, the first gets 0 and the second gets the first one's
    // result; with none, the digest stays 0.
    u64 local = 0;
    u32 n = 0;
    for (; PiPob* p = nthPob(n); ++n)
        local = p->calculateDigest(local);
    if (local != serverDigest) {
        ZLOG(sLog, 4,
             u"PobBriefcase::ensureDigestMatches - xyzzy digest (%u poids) does not match - localDigest is %llu, "
             u"Server is %llu\n",
             n, static_cast<unsigned long long>(local), static_cast<unsigned long long>(serverDigest));
        getOrEnsurePobsFromServerRequest();
    } else {
        ZLOG(sLog, 4, u"PobBriefcase::ensureDigestMatches - digest matches.\n");
    }
}

void PobBriefcaseImpl::removeKnownPobs()
{
    ZLOG(sLog, 4, u"PobBriefcase::removeKnownPobs\n");
    zamtabucks_ = nullptr;
    if (directory_)
        directory_->removeAllPobs();
    loaded_ = false;
    // Frees the slot for a fresh request: after an invalidate message the list request that
    // follows would otherwise be skipped as already pending. The digest check goes too, as its
    // answer would be compared with the emptied list.
    cancel(getPobsRequest_);
    cancel(checkDigestRequest_);
}

void PobBriefcaseImpl::receiveTbufChain(PoTbufChain* chain)
{
    // The chain is deleted here whether or not it could be read, and the message belongs to this
    // method until the delete at its end.
    PobMessage* message = NewPobMessageFromTbufChain(chain);
    if (chain)
        chain->deleteMe(__FILE__, __LINE__);
    if (!message) {
        ZLOG(sLog, 4, u"PobBriefcase::receiveTbufChain - poorly formed message.  Dropping.\n");
        return;
    }
    PrintPobMessage(u"PobBriefcase::receiveTbufChain message ", message);
    switch (message->type) {
    case PobMessageTypeAdd:
        // The directory hears of the new pob before the purchase action runs, because the avatar
        // is asked to act on that pob.
        if (directory_)
            directory_->updatePobFromPobMessage(message);
        handlePurchaseAction(*message);
        break;
    case PobMessageTypeRemove:
    case PobMessageTypeChange:
        if (directory_)
            directory_->updatePobFromPobMessage(message);
        break;
    case PobMessageTypeZamtabucksBalance:
        ZLOG(sLog, 4, u"PobBriefcase::updateZamtabucksBalance - new balance: %d.\n", static_cast<int>(message->details));
        if (directory_)
            directory_->updatePobFromPobMessage(message);
        break;
    case PobMessageTypeInvalidateCache:
        ZLOG(sLog, 4, u"PobBriefcase::invalidatePobCache. xyzzy\n");
        removeKnownPobs();
        getOrEnsurePobsFromServerRequest();
        ZLOG(sLog, 4, u"PobBriefcase:receiveTbufChain xyzzy invalidate pob cache\n");
        break;
    default:
        break;
    }
    delete message;
}

void PobBriefcaseImpl::handlePurchaseAction(const PobMessage& message)
{
    ZLOG(sLog, 4, u"PobBriefcase::handlePurchaseAction - Poid %llu.\n", static_cast<unsigned long long>(message.poid));
    const std::u16string_view action(message.purchaseAction);
    // An empty text, a leading line break and "none" all mean that there is nothing to do.
    if (action.empty() || action.front() == u'\n' || action == u"none")
        return;
    if (!avatar_) {
        ZLOG(sLog, 3,
             u"PobBriefcase::handlePurchaseAction - purchase action %s cannot be executed on poid %llu since we don't "
             u"have a pilot\n",
             message.purchaseAction, static_cast<unsigned long long>(message.poid));
        return;
    }
    // The action is tested before the pob type, so "wear" reaches the avatar as "putOn" with the
    // poid even for a deed. Any other action on a deed passes on the details and the action text:
    // details 7 with action "place" gives inventoryHandleDeedPurchase(7, "place").
    if (action == u"wear") {
        ZLOG(sLog, 4, u"PobBriefcase::handlePurchaseAction - causing pilot doid %llu to wear clothing poid %llu\n",
             static_cast<unsigned long long>(pilot_), static_cast<unsigned long long>(message.poid));
        PixPurchaseActionAvatar* avatar = avatar_;
        FidGuardedCall(avatar, [&] { avatar->sendActivatablePobDeve(message.poid, u"putOn"); });
        return;
    }
    if (message.pobType == PobTypeDeed) {
        PixPurchaseActionAvatar* avatar = avatar_;
        FidGuardedCall(avatar, [&] { avatar->inventoryHandleDeedPurchase(message.details, message.purchaseAction); });
        return;
    }
    ZLOG(sLog, 3, u"PobBriefcase::handlePurchaseAction - we do not know how to handle pob type %llu for desired action %s\n",
         static_cast<unsigned long long>(message.pobType), message.purchaseAction);
}

} // namespace

// The briefcase starts in RunModeReboot with no collaborators: call the setters, then setRunMode,
// and end with deleteMe, which stops operation before deleting.
PoPobBriefcase* NewPobBriefcase() { return new PobBriefcaseImpl(); }
