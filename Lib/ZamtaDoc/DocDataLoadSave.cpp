// Loading and saving a document record: chains of service requests driven by their answers,
// watched by the operations' polling events.
#include "ZamtaDoc/DocData.h"

#include "Editor/EdpropFunctions.h"
#include "Editor/EdpropXmlLists.h"
#include "FiberApi/PixFiber.h"
#include "Fiber/Scheduler.h"
#include "Fid/Fid.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "LogApi/Log.h"
#include "Tbuf/PoTbufChain.h"
#include "TimeApi/PiTimeClock.h"
#include "TimeApi/TimeClock.h"
#include "TxmlSources/PoXmlElement.h"
#include "UnicodeApi/StdlibU.h"
#include "UnicodeTextFilters/Ucs2ToUtf8Filter.h"
#include "ZamtaCore/PixOidpropManager.h"
#include "ZamtaDoc/PixZamtaDocElement.h"
#include "ZamtaDoc/PixZamtaDocManager.h"

#include <string>

namespace {

// Loads and saves a record as chains in which each answer starts the next request, while polling
// events watch state_ and saveResult_ for the end. Loading goes from the item to its definition,
// the content, the editor's name, the edprops and last the object properties, read on a fiber.
// Saving goes from edprops to object properties, an optional item update and the content. Most
// middle steps are optional: when one fails the chain goes on, so only some failures end it.
// Requests wait in pending_, one slot for a kind, and that slot ties an answer to its step.
LogFacilityHandle sLog(u"ZamtaDoc");

// Indexed by request kind for the log, so the order must follow the enum. A kind added without a
// name would leave a null pointer here.
const WChar* const KindNames[DocDataRequestKinds] = {
    u"DocDataGetPobRequest",           u"DocDataWriteRequest",
    u"DocDataReadRequest",             u"DocDataRequestForName",
    u"DocDataRequestSetEdProps",       u"DocDataRequestGetEdProps",
    u"DocDataRequestSetOidProps",      u"DocDataRequestGetOidProps",
    u"DocDataRequestSetPriceGridId",   u"DocDataReadCopyHoldersRequest",
    u"DocDataWriteCopyHoldersRequest", u"DocDataGiveACopyRequest",
    u"DocDataGetPobOwner",             u"DocDataDeleteHolders",
    u"DocDataStartConversation",       u"DocDataStartGetAuthorSkill",
    u"DocDataStartListZamtaDoc",
};

// Slots run from 0 to 49; AddTextSlot drops a number outside that range.
constexpr int MaxTextSlot = 49;
constexpr size_t TextSlotLength = 99;
constexpr u32 SubtreeFlags = 9;

// A null result means that the element gave no chain. The element itself stays with the caller,
// who deletes it afterwards.
PoTbufChain* Utf8Body(PoXmlElement* root)
{
    PoTbufChain* chain = root->tbufChain(__FILE__, __LINE__, true, true, false);
    return chain != nullptr ? ConvertUcs2ToUtf8(chain) : nullptr;
}

EdpropValue IntegerEdprop(int v)
{
    EdpropValue value;
    value.type = EdpropTypeIntegerRange;
    value.integerRange = v;
    return value;
}

// Writes the text as TextSlot3 for slot 3, cut to 99 UTF-16 units. Null text is written as an
// empty string, so the slot is still sent.
void AddTextSlot(PoXmlElement* edprops, int slot, const WChar* text)
{
    if (slot < 0 || slot > MaxTextSlot)
        return;
    std::u16string cut = text != nullptr ? text : u"";
    if (cut.size() > TextSlotLength)
        cut.resize(TextSlotLength);
    WChar path[32];
    SnprintfU(path, 32, u"TextSlot%d", slot);
    EdpropValue value;
    value.type = EdpropTypeString;
    value.string = StringIdToStringIdLeaky(GetStringId(cut.c_str()));
    WriteAttributeValuePairAsChildOfXmlElement(edprops, path, value, 0);
}

}  // namespace

// The fiber task that reads the record's object properties.
class OidpropTask final : public PixTask
{
public:
    explicit OidpropTask(DocData* doc) : doc_(doc) {}
    // Runs on the fiber and hands itself over, so that getOidprops can look at doc_ again after
    // each wait.
    void run(PixFiber* fiber) override
    {
        if (doc_ != nullptr)
            doc_->getOidprops(fiber, this);
    }
    StringId name() override { return StringId(u"DocData::getOidprops"); }
    void deleteMe() override
    {
        // The record keeps a plain pointer to this task and must drop it before the task is
        // deleted. After cancelPending doc_ is null and there is no record to tell.
        if (doc_ != nullptr)
            doc_->forgetOidpropTask();
        delete this;
    }
    // The record went away: the task touches it no more.
    DocData* doc_;
};

// --- Requests -----------------------------------------------------------------------------------------

PixAvManClient* DocData::newClient(u64 routeDoid, const WChar* service, const WChar* command, bool authenticated)
{
    if (clients_ == nullptr)
        return nullptr;
    PixAvManClient* client = clients_->newAvManClient(__FILE__, __LINE__);
    client->setAvManDoid(routeDoid);
    if (service != nullptr)
        client->setService(service);
    client->setCommand(command);
    client->setXmlUser(this);
    if (authenticated)
        client->setAuthDoid(1);
    return client;
}

void DocData::send(int kind, PixAvManClient* client)
{
    PixRequest* request = client->avManClientRequest();
    // Stored before the start, so that an answer arriving during startRequest is already
    // recognised. There is one slot for a kind: a second request of the same kind would take the
    // first one's place, and the first answer would then count as unknown.
    pending_[kind] = request;
    ZLOG(sLog, 4, u"Request %s initiated", KindNames[kind]);
    request->startRequest();
}

// Cuts the record off from work under way. The task loses its pointer first, so a fiber that wakes
// later sees null and leaves the record alone.
void DocData::cancelPending()
{
    if (oidpropTask_ != nullptr) {
        oidpropTask_->doc_ = nullptr;
        oidpropTask_ = nullptr;
    }
    for (PixRequest*& request : pending_) {
        PixRequest* r = request;
        // Emptied before cancelling, so that if the cancel calls back into the record, takePending
        // finds no match and the answer starts no further step.
        request = nullptr;
        if (r != nullptr)
            r->cancelRequest();
    }
}

// Maps an answer to its kind and frees the slot before the handler runs. That lets a handler send
// the same kind again, as onItemAnswer does when it starts its second item request. An answer that
// matches no slot gives -1 and is ignored.
int DocData::takePending(PixRequest* request, const WChar* outcome)
{
    // The null test matters because free slots are null too and would otherwise match.
    for (int kind = 0; kind < DocDataRequestKinds; ++kind)
        if (request != nullptr && pending_[kind] == request) {
            pending_[kind] = nullptr;
            return kind;
        }
    ZLOG(sLog, 4, u"Unknown request: %s", outcome);
    return -1;
}

// Each case starts the step after the one that was answered. The kinds without a case here belong
// to the copy operations.
void DocData::onAvManClientXmlUserResult(PixRequest* request, PoXmlElement* root)
{
    FidInnerScope scope(this);
    const int kind = takePending(request, u"success");
    if (kind < 0)
        return;
    ZLOG(sLog, 4, u"Request %s %ssuccessful", KindNames[kind], u"");
    switch (kind) {
    case DocDataGetPob:
        onItemAnswer(root);
        break;
    case DocDataRead:
        onReadRequestResult(root);
        afterContent();
        break;
    case DocDataName:
        // Cleared first, so an answer without a name leaves it empty instead of keeping an older
        // one.
        editorName_.clear();
        if (const WChar* name = root != nullptr ? root->searchTreeForStringValue(u"AvatarName", -1) : nullptr)
            editorName_ = name;
        requestEdprops();
        break;
    case DocDataGetEdProps:
        onEdpropsAnswer(root);
        startOidprops();
        break;
    case DocDataSetEdProps:
        setOidprops();
        break;
    case DocDataSetPriceGridId:
        saveXmlDataStep4();
        break;
    case DocDataWrite:
        ZLOG(sLog, 4, u"DocData::saveXmlDataStep4(%llu) success\n", Ull(poid_));
        // Cleared only once the content is written. After a failed write dirty_ stays set, so a
        // later save tries again.
        dirty_ = false;
        state_ = DocDataStateReady;
        saveResult_ = 1;
        break;
    default:
        onCopyAnswer(kind, root, nullptr);
        break;
    }
}

// Failures are not equal. A failed item request ends the load and a failed write ends the save
// with result 2, while content, name, edprops and price grid failures go on with the same next
// step as a success.
void DocData::onAvManClientXmlUserError(PixRequest* request, const WChar* text)
{
    FidInnerScope scope(this);
    const int kind = takePending(request, u"error");
    if (kind < 0)
        return;
    const WChar* error = text != nullptr ? text : u"";
    ZLOG(sLog, 3, u"rq:%s error:%s", KindNames[kind], error);
    switch (kind) {
    case DocDataGetPob:
        state_ = DocDataStateFailed;
        break;
    case DocDataRead:
        // The record is set up as unedited, and the load goes on as if content had been read.
        onReadRequestError(error);
        afterContent();
        break;
    case DocDataName:
        editorName_.clear();
        requestEdprops();
        break;
    case DocDataGetEdProps:
        ZLOG(sLog, 3, u"Getting edprops failed:%s\n", error);
        remainingTime_ = 0;
        startOidprops();
        break;
    case DocDataSetEdProps:
        setOidprops();
        break;
    case DocDataSetPriceGridId:
        saveXmlDataStep4();
        break;
    case DocDataWrite:
        ZLOG(sLog, 4, u"DocData::saveXmlDataStep4(%llu) error: %s\n", Ull(poid_), error);
        state_ = DocDataStateReady;
        saveResult_ = 2;
        break;
    default:
        onCopyAnswer(kind, nullptr, error);
        break;
    }
}

// --- Polling -----------------------------------------------------------------------------------------

DocDataUserNotifyData* DocData::load(PiEventQueue* queue)
{
    FidInnerScope scope(this);
    return newEvent(queue, DocDataOpLoad, false, 0);
}

DocDataUserNotifyData* DocData::save(PiEventQueue* queue, bool releaseAfter, bool force)
{
    FidInnerScope scope(this);
    // 0 means no result yet, 1 written and 2 failed. Without this reset the poll would report the
    // result of the save before.
    saveResult_ = 0;
    forceSave_ = force;
    return newEvent(queue, DocDataOpSave, releaseAfter, 0);
}

// Returns true when the operation has ended and false to be polled again. The copy operations are
// passed on to pollCopies.
bool DocData::poll(int operation, bool flag, u64 receiver)
{
    FidInnerScope scope(this);
    switch (operation) {
    case DocDataOpLoad:
        if (state_ == DocDataStateUnloaded) {
            startItemRequest();
            return false;
        }
        if (state_ == DocDataStateReady) {
            // Ready alone is not enough: the definition must be loaded too, or the users get a
            // load error.
            if (def_ != nullptr && def_->loadState() == DocDefLoadStateLoaded) {
                copyElementsIfNeeded();
                tellUsers([&](PixDocDataUser* u) { u->onDocDataLoaded(this); });
            } else {
                tellUsers([&](PixDocDataUser* u) { u->onDocDataLoadError(this); });
            }
            return true;
        }
        if (state_ == DocDataStateFailed) {
            tellUsers([&](PixDocDataUser* u) { u->onDocDataLoadError(this); });
            return true;
        }
        return false;
    case DocDataOpSave:
        // Waits for a load, a copy operation or another save to finish. While this save runs,
        // state_ is Saving, so the chain is not started twice.
        if (state_ != DocDataStateReady)
            return false;
        if (saveResult_ != 0) {
            notifySaved();
            return true;
        }
        if (flag) {
            releaseAfterSave_ = true;
            // With nothing to save the record is released without a save callback. Nothing in the
            // record is used after release().
            if (!saveStep1()) {
                release();
                return true;
            }
            return false;
        }
        if (!saveStep1()) {
            // Nothing to save leaves saveResult_ at 0, which notifySaved reports as not failed.
            notifySaved();
            return true;
        }
        return false;
    default:
        return pollCopies(operation, receiver);
    }
}

void DocData::notifySaved()
{
    // Raised during the callbacks and lowered after them; the record deletes itself if the count
    // drops to 0 or below, or if a release was asked for. Both flags are read into locals first,
    // so nothing a user does in its callback changes them.
    ++busy_;
    const bool failed = saveResult_ == 2;
    const bool deleteAfter = releaseAfterSave_;
    tellUsers([&](PixDocDataUser* u) { u->onDocDataSaved(this, failed); });
    if (--busy_ <= 0 || deleteAfter)
        deleteMe();
}

// --- Loading -----------------------------------------------------------------------------------------

void DocData::startItemRequest()
{
    state_ = DocDataStateFindingItem;
    findingOwner_ = poid_ == 0;
    PixAvManClient* client = findingOwner_ ? newClient(doid_, u"pobman", u"finddobowner", true)
                                           : newClient(poid_, u"pobman", u"getpobs", true);
    if (client == nullptr) {
        state_ = DocDataStateFailed;
        return;
    }
    if (findingOwner_)
        client->httpQuery()->setNumericValue(u"doid", doid_, true);
    else
        client->httpQuery()->setNumericValue(u"poid", poid_, true);
    send(DocDataGetPob, client);
}

// Takes the item's numbers and finds its definition. Details, Piad and ProductsPid are required,
// while a missing Owner is only logged. findingOwner_ tells which of the two requests is being
// answered.
void DocData::onItemAnswer(PoXmlElement* root)
{
    if (root == nullptr) {
        state_ = DocDataStateFailed;
        return;
    }
    u64 number = 0;
    if (findingOwner_) {
        if (!root->searchTreeForNumericValue(u"Poid", &number, -1)) {
            state_ = DocDataStateFailed;
            return;
        }
        poid_ = number;
        startItemRequest();
        return;
    }
    if (root->searchTreeForStringValue(u"Success", -1) == nullptr ||
        !root->searchTreeForNumericValue(u"Details", &number, -1)) {
        state_ = DocDataStateFailed;
        return;
    }
    doid_ = number;
    if (!root->searchTreeForNumericValue(u"Piad", &piad_, -1) ||
        !root->searchTreeForNumericValue(u"ProductsPid", &productsPid_, -1)) {
        state_ = DocDataStateFailed;
        return;
    }
    // Must come before the definition is looked at, since onDocDefLoaded does nothing unless the
    // state is Loading.
    state_ = DocDataStateLoading;
    const WChar* url = root->searchTreeForStringValue(u"Url", -1);
    def_ = manager_ != nullptr && url != nullptr && *url != 0 ? manager_->docDef(url) : nullptr;
    // The flag keeps the record from being added twice as a user of the definition.
    if (def_ != nullptr && !registeredWithDef_) {
        def_->addUser(this);
        registeredWithDef_ = true;
    }
    if (!root->searchTreeForNumericValue(u"Owner", &ownerDoid_, -1))
        ZLOG(sLog, 2, u"tag=339602fb Cannot get owner Doid");
    if (def_ == nullptr) {
        state_ = DocDataStateFailed;
        return;
    }
    switch (def_->loadState()) {
    case DocDefLoadStateNew:
        // A new definition is set to operate here and one still loading is simply awaited; in both
        // cases onDocDefLoaded goes on with the load. One that is already loaded is handled by
        // calling that method directly.
        def_->setKeptRunMode(RunModeOperating);
        break;
    case DocDefLoadStateLoading:
        break;
    case DocDefLoadStateLoaded:
        onDocDefLoaded(def_);
        break;
    default:
        state_ = DocDataStateFailed;
        break;
    }
}

void DocData::onDocDefLoaded(PixDocDef*)
{
    FidInnerScope scope(this);
    // Ignores a notice that comes when the record is not waiting for its definition, so the
    // content is not read a second time.
    if (state_ != DocDataStateLoading)
        return;
    copyElementsIfNeeded();
    loadXmlData();
}

void DocData::onDocDefError(PixDocDef*, const WChar*)
{
    FidInnerScope scope(this);
    if (state_ == DocDataStateLoading)
        state_ = DocDataStateFailed;
}

// Built at the first call and kept. It uses doid_, so it must not be called before the item answer
// has set that: 301000030 gives /usr/301000030/private/ZamtaDoc.xml.
const std::u16string& DocData::contentPath()
{
    if (contentPath_.empty()) {
        WChar path[192];
        SnprintfU(path, 192, u"/usr/%llu/private/ZamtaDoc.xml", Ull(doid_));
        contentPath_ = path;
    }
    return contentPath_;
}

void DocData::loadXmlData()
{
    ZLOG(sLog, 4, u"DocData::loadXmlData(%lld)\n", Sll(poid_));
    PixAvManClient* client = newClient(poid_, nullptr, contentPath().c_str(), false);
    if (client == nullptr) {
        state_ = DocDataStateFailed;
        return;
    }
    // Reading uses method 1 and writing, in saveXmlDataStep4, method 2, on the same path.
    client->setMethod(1);
    send(DocDataRead, client);
}

// Without stored content the owner counts as the editor and no links as used. Marking the edprops
// dirty makes the next save write them even if nothing else changes.
void DocData::onReadRequestError(const WChar* text)
{
    ZLOG(sLog, 4, u"DocData::onReadRequestError(%s)\n", text);
    editorDoid_ = ownerDoid_;
    edited_ = false;
    answerRequired_ = false;
    linksUsed_ = 0;
    edpropsDirty_ = true;
}

// Looks up the editor's name unless it is already known. The name is not essential: with no
// client, or after an error, the chain goes on to the edprops.
void DocData::afterContent()
{
    if (!editorName_.empty()) {
        requestEdprops();
        return;
    }
    PixAvManClient* client = newClient(editorDoid_, u"AvPro", u"doidtoname", true);
    if (client == nullptr) {
        requestEdprops();
        return;
    }
    client->httpQuery()->setNumericValue(u"AvatarDoid", editorDoid_, true);
    send(DocDataName, client);
}

void DocData::requestEdprops()
{
    PixAvManClient* client = newClient(poid_, u"dobRepository", u"getEdprops", true);
    if (client == nullptr) {
        startOidprops();
        return;
    }
    client->httpQuery()->setNumericValue(u"AvatarDoid", ownerDoid_, true);
    client->httpQuery()->setNumericValue(u"doid", doid_, true);
    WChar key[16];
    // Gives the key edprop0, numbering the one property asked for.
    SnprintfU(key, 16, u"%s0", u"edprop");
    client->httpQuery()->setValue(key, u"retrieveStep", true);
    send(DocDataGetEdProps, client);
}

// Works out the time left from the retrieveStep property. If that is missing or not a 64-bit
// unsigned number, remainingTime_ keeps its value.
void DocData::onEdpropsAnswer(PoXmlElement* root)
{
    const PoXmlElement* edprops = root != nullptr ? root->searchTreeForXmlElement(u"edprops", -1) : nullptr;
    EdpropValue step;
    if (edprops == nullptr || ExtractEdpropFromEdprops(edprops, u"retrieveStep", &step) != Ok ||
        step.type != EdpropTypeUint64)
        return;
    // 30 steps make one unit of the clock. A step of 3000 gives 100, so at time 40 there are 60
    // left, and at time 120 the result is 0 rather than negative.
    const s64 stepTime = static_cast<s64>(step.uint64 / 30);
    const s64 now = static_cast<s64>(PlatformDefaultTimeClock()->time());
    remainingTime_ = now < stepTime ? static_cast<int>(stepTime - now) : 0;
    ZLOG(sLog, 3, u"Time in the world for %lld : %d (current %d )\n", Sll(doid_), remainingTime_,
         static_cast<int>(now));
}

// Starts the fiber that opens the property subtrees. Both the task and its request are kept, so
// that cancelPending can detach the one and cancel the other. The request reports to
// onRequestComplete or onRequestError, not to the XML handlers.
void DocData::startOidprops()
{
    if (fibers_ == nullptr || oidprops_ == nullptr) {
        state_ = DocDataStateFailed;
        return;
    }
    auto* task = new OidpropTask(this);
    oidpropTask_ = task;
    PixTaskRequest* fiber = fibers_->newFiber(task);
    fiber->setRequester(this);
    pending_[DocDataGetOidProps] = fiber;
    ZLOG(sLog, 4, u"Request %s initiated", KindNames[DocDataGetOidProps]);
    fiber->startRequest();
}

// Opens the three subtrees one after another, waiting on the fiber for each. The record may go
// away during a wait, so after each one task->doc_ must be tested before any member is touched.
void DocData::getOidprops(PixFiber* fiber, OidpropTask* task)
{
    struct Open
    {
        u64 oid;
        const WChar* name;
        const WChar* what;
    };
    // Row i is stored in subtrees_[i], so the order must agree with the DocDataSubtree constants
    // used as indexes elsewhere.
    const Open opens[] = {{doid_, u"/p_ZamtaDoc", u"ZamtaDoc"},
                          {poid_, u"/p_ZamtaDoc", u"ZamtaDoc"},
                          {poid_, u"/p_StoryKit", u"StoryKit"}};
    for (int i = 0; i < 3; ++i) {
        PixOidpropSubtree* node = nullptr;
        const WChar* what = opens[i].what;
        PixTaskRequest* request =
            oidprops_->newGetOrMakeSubtreeRequest(opens[i].oid, StringId(opens[i].name), StringIdNull, &node);
        const WaitResult result = fiber->wait(request);
        if (task->doc_ == nullptr) {
            // The record is gone and cannot take over the subtree, so it is released here.
            if (node != nullptr)
                node->release();
            return;
        }
        // Opened after the wait and closed at the end of each round, so the scope is not held
        // while the fiber sleeps.
        FidInnerScope scope(this);
        if (result != WaitResultCompleted || node == nullptr) {
            if (result == WaitResultCanceled)
                ZLOG(sLog, 3, u"DocData::getOidprops() cancelled while processing %s subtree\n", what);
            else
                ZLOG(sLog, 3, u"DocData::getOidprops() failed while processing %s subtree\n", what);
            if (node != nullptr)
                node->release();
            state_ = DocDataStateFailed;
            fiber->postError(u"object properties not read", 1);
            return;
        }
        // The record holds one reference in each slot; an older one is released before it is
        // replaced.
        if (subtrees_[i] != nullptr)
            subtrees_[i]->release();
        subtrees_[i] = node;
        OidpropUpdate flags;
        flags.type = 4;
        // The first two subtrees keep the flags they have, so 2 becomes 11. The StoryKit subtree
        // gets exactly 9.
        flags.flags = i < 2 ? node->flags() | SubtreeFlags : SubtreeFlags;
        writeOidprop(node, flags);
    }
}

void DocData::onRequestComplete()
{
    FidInnerScope scope(this);
    pending_[DocDataGetOidProps] = nullptr;
    ZLOG(sLog, 4, u"Request %s %ssuccessful", KindNames[DocDataGetOidProps], u"");
    // getOidprops sets Failed before it posts its error, and this test keeps a completion from
    // turning that into Ready.
    if (state_ == DocDataStateFailed)
        return;
    onOidpropsDone();
}

void DocData::onRequestError(int, const WChar* text)
{
    FidInnerScope scope(this);
    pending_[DocDataGetOidProps] = nullptr;
    ZLOG(sLog, 3, u"rq:%s error:%s", KindNames[DocDataGetOidProps], text != nullptr ? text : u"");
    state_ = DocDataStateFailed;
}

// Last step of a load. The story values are optional, and a missing or null one leaves the field
// as it was.
void DocData::onOidpropsDone()
{
    if (PixOidpropSubtree* story = subtrees_[DocDataSubtreeStoryKit]) {
        StringId value;
        if (PixOidpropNode* n = story->rootNode()->child(StringId(u"StoryOid")); n != nullptr) {
            value = n->value();
            if (!value.isNull())
                storyOid_ = StrtoullU(value.chars(), nullptr, 10);
        }
        if (PixOidpropNode* n = story->rootNode()->child(StringId(u"StoryBuoyIndex")); n != nullptr) {
            value = n->value();
            if (!value.isNull())
                storyBuoyIndex_ = static_cast<int>(StrtolU(value.chars(), nullptr, 10));
        }
    }
    state_ = DocDataStateReady;
    if (def_ != nullptr && def_->hasLinks())
        readHoldersFromOidprops();
}

// --- Saving ------------------------------------------------------------------------------------------

bool DocData::saveStep1()
{
    if (!dirty_ && !edpropsDirty_)
        return false;
    // AllowTakeCopy is also sent as the takingCopiesAllowed edprop, so a change to it needs the
    // edprops step too.
    for (PixZamtaDocElement* e : elements_)
        if (e->name() != nullptr && WcsicmpU(e->name(), u"AllowTakeCopy") == 0 && e->changed())
            edpropsDirty_ = true;
    // Saving until the content is written, so that the polling event waits for the chain.
    state_ = DocDataStateSaving;
    // The state has to be set before these calls: without a definition they set Ready and a failed
    // result at once, and setting Saving afterwards would hide that.
    if (edpropsDirty_)
        setEdprops();
    else
        setOidprops();
    return true;
}

// Builds and sends the edprops that show the record's links, texts and element values. The answer,
// good or bad, continues with setOidprops, and so does a missing client.
void DocData::setEdprops()
{
    if (def_ == nullptr) {
        logNoDef(u"setEdprops");
        state_ = DocDataStateReady;
        // Ends the waiting save (as failed) instead of starting it again at the next poll.
        saveResult_ = 2;
        return;
    }
    const int total = def_->totalLinks();
    // With 5 links, 2 used gives 3, and 7 used gives 0 instead of a negative number.
    const int remain = linksUsed_ > total ? 0 : total - linksUsed_;
    PoXmlElement* edprops = NewXmlElement();
    edprops->setTag(u"edprops");
    WriteAttributeValuePairAsChildOfXmlElement(edprops, u"availableLinks", IntegerEdprop(remain), 0);
    WriteAttributeValuePairAsChildOfXmlElement(edprops, u"editedAtLeastOnce", IntegerEdprop(edited_ ? 1 : 0), 0);
    if (def_->signSlot(DocDefSignSlotTitle) >= 0)
        AddTextSlot(edprops, def_->signSlot(DocDefSignSlotTitle), title());
    if (title_) {
        EdpropValue name;
        name.type = EdpropTypeString;
        // An empty title is sent as a single space, while a title that was never set sends no
        // objectName.
        name.string = StringIdToStringIdLeaky(GetStringId(title_->empty() ? u" " : title_->c_str()));
        WriteAttributeValuePairAsChildOfXmlElement(edprops, u"objectName", name, 0);
    }
    if (def_->signSlot(DocDefSignSlotHeader) >= 0)
        AddTextSlot(edprops, def_->signSlot(DocDefSignSlotHeader), header());
    if (def_->signSlot(DocDefSignSlotText) >= 0)
        AddTextSlot(edprops, def_->signSlot(DocDefSignSlotText), text());
    for (PixZamtaDocElement* e : elements_) {
        if (e->signSlot() >= 0) {
            WChar number[16];
            SnprintfU(number, 16, u"%d", e->numericValue());
            // The number is formatted for every element with a slot, but used only if the element
            // is numeric.
            AddTextSlot(edprops, e->signSlot(), e->isNumeric() ? number : e->textValue());
        }
        if (e->name() != nullptr && WcsicmpU(e->name(), u"AllowTakeCopy") == 0)
            WriteAttributeValuePairAsChildOfXmlElement(edprops, u"takingCopiesAllowed", IntegerEdprop(e->numericValue()),
                                                       0);
    }
    PixAvManClient* client = newClient(poid_, u"dobRepository", u"setEdprops", true);
    if (client == nullptr) {
        edprops->deleteMe();
        setOidprops();
        return;
    }
    client->httpQuery()->setNumericValue(u"AvatarDoid", ownerDoid_, true);
    client->httpQuery()->setNumericValue(u"doid", doid_, true);
    client->setTbufChain(Utf8Body(edprops));
    // The element tree is deleted on both paths of this method; by now its text has been converted
    // into the request's body.
    edprops->deleteMe();
    // Cleared when sending rather than at the answer, so a change made while the request is out
    // marks the edprops again.
    edpropsDirty_ = false;
    for (PixZamtaDocElement* e : elements_)
        if (e->name() != nullptr && WcsicmpU(e->name(), u"AllowTakeCopy") == 0)
            e->clearChanged();
    ZLOG(sLog, 4, u"DocData::setEdprops: doid:%llu linksRemain: %d linksTotal: %d linksUsed: %d\n", Ull(doid_), remain,
         total, linksUsed_);
    send(DocDataSetEdProps, client);
}

// Starts the update with a null requester: the record gets no answer, and the chain does not wait
// for the write.
void DocData::writeOidprop(PixOidpropSubtree* subtree, const OidpropUpdate& update)
{
    if (PixTaskRequest* request = subtree->newUpdateRequest(&update, 1)) {
        request->setRequester(PixRequester::null());
        request->startRequest();
    }
}

void DocData::setOidprops()
{
    if (def_ == nullptr) {
        logNoDef(u"setOidprops");
        state_ = DocDataStateReady;
        // Ends the waiting save (as failed) instead of starting it again at the next poll.
        saveResult_ = 2;
        return;
    }
    OidpropUpdate update;
    // Type 2 goes with a path and a value, as in setDocProperty. The same update is filled again
    // for each property.
    update.type = 2;
    if (PixOidpropSubtree* doc = subtrees_[DocDataSubtreeDoc]) {
        update.path = StringId(u"Edited");
        update.value = StringId(edited_ ? u"1" : u"0");
        writeOidprop(doc, update);
        // Written only if it is missing, with the full total. Later changes come from
        // setLinksUsed, whose value must not be overwritten here.
        if (doc->rootNode()->child(StringId(u"LinksRemain")) == nullptr && def_->hasLinks()) {
            WChar links[16];
            SnprintfU(links, 16, u"%d", def_->totalLinks());
            update.path = StringId(u"LinksRemain");
            update.value = StringId(links);
            writeOidprop(doc, update);
        }
    }
    if (PixOidpropSubtree* pob = subtrees_[DocDataSubtreePob]) {
        update.path = StringId(u"Name");
        update.value = StringId(title_ ? title_->c_str() : u"");
        writeOidprop(pob, update);
    }
    // Follows at once, since the property writes send no answer to wait for.
    saveXmlDataStep2();
}

void DocData::saveXmlDataStep2()
{
    if (def_ == nullptr) {
        logNoDef(u"saveXmlDataStep2");
        state_ = DocDataStateReady;
        // Ends the waiting save (as failed) instead of starting it again at the next poll.
        saveResult_ = 2;
        return;
    }
    // The item is updated after the first link has been used, or for a definition without links
    // unless the save was forced. In the other cases, or without a client, the content is written
    // straight away.
    if (firstLinkUsed_ || (!def_->hasLinks() && !forceSave_)) {
        if (PixAvManClient* client = newClient(poid_, u"pobman", u"updatepob", true)) {
            client->httpQuery()->setNumericValue(u"poid", poid_, true);
            client->httpQuery()->setNumericValue(u"returnpricegridsid", 0, true);
            send(DocDataSetPriceGridId, client);
            return;
        }
    }
    saveXmlDataStep4();
}

// Writes the content, the last step of a save. The answer to this request sets Ready and the
// result; without a client both are set here, so that the waiting event still ends.
void DocData::saveXmlDataStep4()
{
    state_ = DocDataStateSaving;
    ZLOG(sLog, 4, u"DocData::saveXmlDataStep4(%lld)\n", Sll(poid_));
    PoXmlElement* content = getXMLData(DocDataViewStored, 0, u"", u"", 0);
    PixAvManClient* client = newClient(poid_, nullptr, contentPath().c_str(), false);
    if (client == nullptr) {
        content->deleteMe();
        state_ = DocDataStateReady;
        saveResult_ = 2;
        return;
    }
    client->setMethod(2);
    PoTbufChain* body = Utf8Body(content);
    // The length is read before the body is given to the client. The body can be null, in which
    // case 0 is logged.
    ZLOG(sLog, 8, u"DocData::saveXmlDataStep4 poid %llu body %u bytes\n", Ull(poid_), body != nullptr ? body->chainLength() : 0u);
    content->deleteMe();
    client->setTbufChain(body);
    send(DocDataWrite, client);
}
