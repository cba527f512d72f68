/*
 * Keeps a document record in memory and converts it to and from XML. Elements are cloned from the
 * document definition on first need; stored content is then read into those clones and the
 * record's fields, setters change them and raise dirty flags, and getXMLData writes them out again
 * for a chosen view. Operations are driven by polling events, which call the record's poll until
 * it reports the end and then delete themselves. Nearly everything depends on the definition
 * pointer: once it is null, lookups find nothing and the XML is reduced to a stub. Shutdown tells
 * the users first, then drops requests, elements and subtrees, and detaches from the definition
 * last.
 */
#include "ZamtaDoc/DocData.h"

#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "EventApi/PiEventQueue.h"
#include "Fid/Fid.h"
#include "LogApi/Log.h"
#include "TxmlSources/PoXmlElement.h"
#include "TxmlSources/XmlFunctions.h"
#include "UnicodeApi/StdlibU.h"
#include "ZamtaCore/Heap.h"
#include "ZamtaCore/PixOidpropManager.h"
#include "ZamtaDoc/PixZamtaDocElement.h"
#include "ZamtaDoc/ZamtaDocContent.h"

#include <algorithm>

namespace {

LogFacilityHandle sLog(u"ZamtaDoc");

// Used both for the first delay in start() and for each reschedule in onEvent().
constexpr double PollInterval = 0.1;

// Indexed by DocDataOperation, so the order must follow that enum: DocDataOpGiveACopy is 4 and
// picks "GiveACopy". A new operation needs its name at the same index.
const WChar* const OperationNames[] = {u"Load",        u"Save",         u"LoadCopies",  u"DeleteCopies",
                                       u"GiveACopy",   u"UpdateCopies", u"CallHolders", u"ListZamtaDoc"};

// The polling event of one operation on a record.
class NotifyEvent final : public DocDataUserNotifyData, public PiEventHandler
{
public:
    NotifyEvent(PiEventQueue* queue, DocData* doc, int operation, bool flag, u64 receiver)
        : queue_(queue), doc_(doc), operation_(operation), flag_(flag), receiver_(receiver)
    {
    }
    void start() override
    {
        // Without a queue nothing is scheduled: eventId_ stays EventIdNull and this object never
        // gets to poll the record.
        if (queue_ != nullptr)
            eventId_ = queue_->addEventWithDelay(this, PollInterval);
    }
    // Ends the polling and destroys the event, so the caller must not use its pointer afterwards.
    // The queue entry goes first because the queue would otherwise still refer to a deleted
    // handler.
    void stopInProgressRequest() override
    {
        ZLOG(sLog, 4, u"DocDataUserNotifyData:stopInProgressRequest() %u (%x)\n", eventId_, eventId_);
        if (eventId_ != EventIdNull && queue_ != nullptr)
            queue_->removeEvent(eventId_);
        delete this;
    }
    void onEvent(unsigned) override
    {
        // The id is spent once the event has fired. It stays null during the poll, until a
        // reschedule supplies a new one.
        eventId_ = EventIdNull;
        // A finished poll may have released the record, so doc_ is not touched again after true;
        // only the event itself is deleted.
        if (doc_->poll(operation_, flag_, receiver_)) {
            delete this;
            return;
        }
        eventId_ = queue_->addRescheduledCurrentEventAtInterval(PollInterval);
        ZLOG(sLog, 8, u"DocDataUserNotifyData:onEvent() : reschedule %u %x\n", eventId_, eventId_);
    }
    Name name() override
    {
        Name n;
        // The index is not checked, so operation_ must be one of the DocDataOperation values, 0 to
        // 7.
        n.sprintf(u"DocDataUserNotifyData:%s", OperationNames[operation_]);
        return n;
    }

private:
    PiEventQueue* queue_;
    DocData* doc_;
    int operation_;
    bool flag_;
    u64 receiver_;
    unsigned eventId_ = EventIdNull;
};

const WChar* Or(const WChar* text, const WChar* fallback = u"")
{
    return text != nullptr ? text : fallback;
}

// The pointer returned for a set text points into the optional's own string and holds only until
// that string is changed or reset.
const WChar* Or(const std::optional<std::u16string>& text)
{
    return text ? text->c_str() : u"";
}

void AddText(PoXmlElement* parent, const WChar* tag, const WChar* text)
{
    // The text goes in as an argument of "%s", not as the format, so a percent sign typed into a
    // title is copied as it is. A null text still gives the element, only empty.
    NewXmlElement(parent, StringId(tag), u"%s", Or(text));
}

void AddFlag(PoXmlElement* parent, const WChar* tag, bool on)
{
    NewXmlElement(parent, StringId(tag), u"%s", on ? u"1" : u"0");
}

}  // namespace

DocData::~DocData()
{
    releaseElements();
}

// --- Users and life cycle --------------------------------------------------------------------------

void DocData::addUser(PixDocDataUser* user)
{
    // Null and repeated registrations are ignored, so a user is told once per event and a single
    // removeUser is enough.
    if (user != nullptr && std::find(users_.begin(), users_.end(), user) == users_.end())
        users_.push_back(user);
}

void DocData::removeUser(PixDocDataUser* user)
{
    // An unknown user is no error. Removal takes effect even during a notification round, because
    // tellUsers looks each user up here again before calling it.
    std::erase(users_, user);
}

void DocData::setKeptRunMode(RunMode mode)
{
    // The requested mode is only remembered for keptRunMode(); the record itself is switched to
    // operating whatever mode was passed.
    keptRunMode_ = mode;
    if (runMode() != RunModeOperating)
        setRunMode(RunModeOperating);
}

void DocData::release()
{
    // busy_ starts at 1, so a plain release deletes the record. Called from inside a user
    // callback, where tellUsers has raised it to 2, it only drops to 1 and tellUsers deletes the
    // record when its round is over.
    if (--busy_ <= 0)
        deleteMe();
}

void DocData::setAvManClientFactory(PoxAvManClientFactory* factory)
{
    // In any other state the new factory is silently ignored, so a running chain keeps the factory
    // it began with.
    if (state_ == DocDataStateUnloaded || state_ == DocDataStateReady || state_ == DocDataStateFailed)
        clients_ = factory;
}

void DocData::stopOperating()
{
    FidInnerScope scope(this);
    // The loop runs over a copy because a user may call removeUser from its callback, which would
    // invalidate iterators into users_.
    const std::vector<PixDocDataUser*> users = users_;
    for (PixDocDataUser* user : users)
        user->onDocDataGoingAway(this);
    users_.clear();
    cancelPending();
    releaseElements();
    holders_.clear();
    usedHolders_ = 0;
    // The loop variable is a reference to the pointer, so the slot itself becomes null and a
    // second stop does not release the subtree again.
    for (PixOidpropSubtree*& subtree : subtrees_) {
        if (subtree != nullptr)
            subtree->release();
        subtree = nullptr;
    }
    title_.reset();
    header_.reset();
    text_.reset();
    appearance_.reset();
    editorName_.clear();
    listingCategory_.clear();
    // Unregistering keeps the definition from calling back into this record later. Clearing def_
    // puts getXMLData, checkAnswer and findElement on their paths without a definition.
    if (def_ != nullptr) {
        def_->removeUser(this);
        def_ = nullptr;
        registeredWithDef_ = false;
    }
}

void DocData::onDocDefGoingAway(PixDocDef*)
{
    ZLOG(sLog, 2, u"tag=f0046a26 DocData should die before DocDef!");
    // The elements are clones of the definition's, so they go with it. There is no removeUser call
    // here, unlike in stopOperating, since the definition itself is ending.
    releaseElements();
    def_ = nullptr;
    registeredWithDef_ = false;
}

PiEventQueue* DocData::queueOr(PiEventQueue* queue)
{
    // A queue given by the caller wins over the one in the environment. Without an environment the
    // null is passed on, and the event's start() copes with it.
    if (queue != nullptr || env_ == nullptr)
        return queue;
    return static_cast<PiEventQueue*>(env_->variable(EventQueueEnvName));
}

DocDataUserNotifyData* DocData::newEvent(PiEventQueue* queue, int operation, bool flag, u64 receiver)
{
    // The event comes back unstarted; polling begins when its start() is called. It keeps a plain
    // pointer to this record.
    return new NotifyEvent(queueOr(queue), this, operation, flag, receiver);
}

// --- Elements -----------------------------------------------------------------------------------

void DocData::copyElementsIfNeeded()
{
    // Cloning happens once, on first need, so values set on the clones survive later calls. Clones
    // are pushed in the definition's order, which makes element(i) match def_->element(i).
    if (!elements_.empty() || def_ == nullptr)
        return;
    for (int i = 0; i < def_->numElements(); ++i)
        elements_.push_back(def_->element(i)->clone());
}

void DocData::releaseElements()
{
    for (PixZamtaDocElement* e : elements_)
        e->release();
    elements_.clear();
}

// Searches the clones already made and does not create them, so it finds nothing before
// copyElementsIfNeeded has run. Unnamed elements are skipped, and the first match wins.
PixZamtaDocElement* DocData::findElement(const WChar* name)
{
    if (def_ == nullptr || name == nullptr)
        return nullptr;
    for (PixZamtaDocElement* e : elements_)
        if (e->name() != nullptr && WcsicmpU(e->name(), name) == 0)
            return e;
    return nullptr;
}

const WChar* DocData::elementText(const WChar* name)
{
    FidInnerScope scope(this);
    PixZamtaDocElement* e = findElement(name);
    return e != nullptr ? e->textValue() : nullptr;
}

int DocData::elementNumber(const WChar* name, int fallback)
{
    FidInnerScope scope(this);
    PixZamtaDocElement* e = findElement(name);
    // The fallback stands for a missing element only; an element whose value is 0 gives 0.
    return e != nullptr ? e->numericValue() : fallback;
}

void DocData::logNoDef(const WChar* operation)
{
    ZLOG(sLog, 3, u"DocData::%s() myDocDef() is NULL\n", operation);
}

// --- Field setters --------------------------------------------------------------------------------

void DocData::markEdited()
{
    dirty_ = true;
    // An edit through the setters counts as the owner's. With owner 5 and editor 7, the editor
    // becomes 5 and editorChanged_ is raised; with editor 5 already, only dirty_ is set.
    if (editorDoid_ != ownerDoid_)
        editorChanged_ = true;
    editorDoid_ = ownerDoid_;
}

void DocData::setEdited(bool edited)
{
    FidInnerScope scope(this);
    // Compared before the assignment, so edpropsDirty_ is raised only by a real change, while
    // markEdited sets dirty_ even for the same value.
    if (edited != edited_)
        edpropsDirty_ = true;
    edited_ = edited;
    markEdited();
}

void DocData::setAnswerRequired(bool required)
{
    FidInnerScope scope(this);
    answerRequired_ = required;
    markEdited();
}

void DocData::setTitle(const WChar* title)
{
    FidInnerScope scope(this);
    // Null unsets the title, which title() reports as null; an empty string stays a set title.
    // Both appear in the XML as an empty DocTitle.
    title_ = title != nullptr ? std::optional<std::u16string>(title) : std::nullopt;
    edpropsDirty_ = true;
    markEdited();
}

void DocData::setHeader(const WChar* header)
{
    FidInnerScope scope(this);
    header_ = header != nullptr ? std::optional<std::u16string>(header) : std::nullopt;
    markEdited();
}

void DocData::setText(const WChar* text)
{
    FidInnerScope scope(this);
    text_ = text != nullptr ? std::optional<std::u16string>(text) : std::nullopt;
    edpropsDirty_ = true;
    markEdited();
}

void DocData::setAppearanceName(const WChar* name)
{
    FidInnerScope scope(this);
    appearance_ = name != nullptr ? std::optional<std::u16string>(name) : std::nullopt;
    markEdited();
}

void DocData::setEditor(u64 editorDoid)
{
    FidInnerScope scope(this);
    // Does not go through markEdited, which would put the owner back as editor. Setting the same
    // editor again leaves the record unmarked.
    if (editorDoid != editorDoid_) {
        editorChanged_ = true;
        dirty_ = true;
    }
    editorDoid_ = editorDoid;
}

// --- The document's XML ---------------------------------------------------------------------------

PoXmlElement* DocData::getXMLData(int view, u64 copyPoid, const WChar* nextOp, const WChar* error, u64 holderDoid)
{
    FidInnerScope scope(this);
    PoXmlElement* root = NewXmlElement();
    root->setTag(u"DocData");
    AddText(root, u"NextOp", nextOp);
    AddText(root, u"ZamtaDocError", error);
    // The result is never null: without a definition the caller still gets a DocData root carrying
    // NextOp and ZamtaDocError.
    if (def_ == nullptr) {
        logNoDef(u"getXMLData");
        return root;
    }
    NewXmlElement(root, StringId(u"PurchaserAvoid"), u"%llu", Ull(ownerDoid_));
    NewXmlElement(root, StringId(u"EditorAvoid"), u"%llu", Ull(editorDoid_));
    // The setters change editorDoid_ but leave editorName_ alone, so after a change of editor the
    // name may belong to the previous one and is not stored.
    AddText(root, u"AvatarName", view == DocDataViewStored && editorChanged_ ? u"" : editorName_.c_str());
    if (view != DocDataViewStored)
        NewXmlElement(root, StringId(u"Poid"), u"%llu", Ull(poid_));
    AddText(root, u"ZamtaDocName", def_->name());
    if (view >= DocDataViewRead && view <= DocDataViewNoText) {
        AddText(root, u"ZamtaDocPicture", def_->assetName());
        if (remainingTime_ != 0) {
            // The time is in seconds, and leftover seconds are cut off: 93784 gives 1 day, 26 % 24
            // = 2 hours and 1563 % 60 = 3 minutes.
            const int s = remainingTime_;
            NewXmlElement(root, StringId(u"InWorldRemainingTime"), u"%d day(s) %d hour(s) %d minute(s)", s / 86400,
                          s / 3600 % 24, s / 60 % 60);
        } else {
            AddText(root, u"InWorldRemainingTime", u"");
        }
    }
    if (view == DocDataViewEdit) {
        PoXmlElement* appearances = AddComplexSubElement(root, u"Appearances");
        for (int i = 0; i < def_->numAppearanceNames(); ++i)
            AddText(appearances, u"Name", def_->appearanceName(i));
    }
    AddText(root, u"AppearanceName", appearance_ ? appearance_->c_str() : Or(def_->appearanceName(0)));
    if (view == DocDataViewEdit)
        AddFlag(root, u"Editable", def_->editable());
    AddFlag(root, u"EditableOnce", def_->editableOnce());
    AddFlag(root, u"Edited", edited_);
    AddFlag(root, u"AnswerRequired", answerRequired_);
    const bool links = def_->hasLinks();
    if (view == DocDataViewEdit)
        AddFlag(root, u"LinksPresent", links);
    if (links) {
        NewXmlElement(root, StringId(u"LinksTotal"), u"%d", def_->totalLinks());
        NewXmlElement(root, StringId(u"LinksUsed"), u"%d", linksUsed_);
    }
    if (view == DocDataViewRead && storyOid_ != 0)
        NewXmlElement(root, StringId(u"StoryOid"), u"%lld", Sll(storyOid_));
    if (view == DocDataViewPreview)
        AddText(root, u"Preview", u"1");
    if (copyPoid != 0) {
        if (holdersLoaded_ == 0) {
            ZLOG(sLog, 2, u"tag=92eb0139 Copy holders must be loaded!");
        } else {
            // The holder is recorded before the number is looked up, so building this XML can
            // change the record. The number is the 1-based place of the copy: index 2 gives 3. A
            // copy not found among 3 used entries gets 4.
            setCopyHolder(holderDoid, copyPoid);
            int number = usedHolders_ + 1;
            for (int i = 0; i < usedHolders_; ++i)
                if (holders_[static_cast<size_t>(i)].copyPoid == copyPoid) {
                    number = i + 1;
                    break;
                }
            NewXmlElement(root, StringId(u"CopyNumber"), u"%d", number);
        }
    }
    AddText(root, u"FormAction", u"");
    addDocDataElements(root, view);
    return root;
}

void DocData::addDocDataElements(PoXmlElement* root, int view)
{
    PoXmlElement* data = AddComplexSubElement(root, u"UserData");
    AddText(data, u"DocTitle", Or(title_));
    AddText(data, u"DocHeader", Or(header_));
    if (view != DocDataViewNoText)
        AddText(data, u"DocText", Or(text_));
    copyElementsIfNeeded();
    for (PixZamtaDocElement* e : elements_) {
        if (view == DocDataViewRead) {
            if (e->ownerOnly())
                continue;
            // A reader may take a copy only from an edited document with links left. With 5 links
            // in total, 5 used forces the value to 0, while 4 used leaves the element's own value.
            if (e->name() != nullptr && WcsicmpU(e->name(), u"AllowTakeCopy") == 0 &&
                (linksUsed_ >= def_->totalLinks() || !edited_))
                e->setNumericValue(0);
        } else if (view != DocDataViewStored && !e->editable()) {
            // The other views show only what can be edited. The stored view skips this test and
            // writes all elements, so that values the user cannot edit are kept too.
            continue;
        }
        data->appendChild(e->toXml());
    }
}

void DocData::onReadRequestResult(PoXmlElement* root)
{
    if (root == nullptr)
        return;
    // The clones must exist before the content is read, because the reader receives them as an
    // array to work on. The fields below are assigned directly rather than through the setters, so
    // loading does not mark the record as edited.
    copyElementsIfNeeded();
    ZamtaDocContent content = ReadZamtaDocContent(root, elements_.data(), numElements());
    edited_ = content.edited;
    answerRequired_ = content.answerRequired;
    linksUsed_ = content.linksUsed;
    title_ = std::move(content.title);
    header_ = std::move(content.header);
    text_ = std::move(content.text);
    // A document that names no appearance keeps the current one, whereas title, header and text
    // are overwritten in any case.
    if (content.appearanceName)
        appearance_ = std::move(content.appearanceName);
    // Content without an editor counts as written by the owner, so ownerDoid_ has to be known by
    // now.
    editorDoid_ = content.editorDoid ? *content.editorDoid : ownerDoid_;
    editorName_ = std::move(content.avatarName);
}

// --- Answers -----------------------------------------------------------------------------------------

PoXmlElement* DocData::checkAnswer()
{
    FidInnerScope scope(this);
    if (def_ == nullptr) {
        logNoDef(u"checkAnswer");
        return nullptr;
    }
    PixZamtaDocElement* correct = findElement(u"CorrectAnswer");
    PixZamtaDocElement* answer = findElement(u"Answer");
    // Both elements must be among the clones. Null tells the caller that no check took place,
    // which differs from a wrong answer: that still returns a full document.
    if (correct == nullptr || answer == nullptr) {
        ZLOG(sLog, 2, u"tag=c0f1d676 Cannot check answer for this document");
        return nullptr;
    }
    PoXmlElement* root = NewXmlElement();
    root->setTag(u"DocData");
    NewXmlElement(root, StringId(u"PurchaserAvoid"), u"%llu", Ull(ownerDoid_));
    NewXmlElement(root, StringId(u"EditorAvoid"), u"%llu", Ull(editorDoid_));
    AddText(root, u"AvatarName", editorName_.c_str());
    NewXmlElement(root, StringId(u"Poid"), u"%llu", Ull(poid_));
    AddText(root, u"ZamtaDocName", def_->name());
    AddText(root, u"ZamtaDocPicture", def_->assetName());
    AddText(root, u"AppearanceName", appearance_ ? appearance_->c_str() : Or(def_->appearanceName(0)));
    PoXmlElement* data = AddComplexSubElement(root, u"UserData");
    // Elements the document lacks are left out without an error.
    auto add = [&](const WChar* name) {
        if (PixZamtaDocElement* e = findElement(name))
            data->appendChild(e->toXml());
    };
    if (ZamtaDocAnswerMatches(correct->textValue(), Or(answer->textValue()))) {
        add(u"ResponseToCorrect");
        add(u"LinkAnswerText");
        add(u"LinkAnswerUrl");
    } else {
        add(u"ResponseToIncorrect");
    }
    // Written as a constant, whatever the document's own element says, so the reply to an answer
    // never offers a copy.
    AddText(data, u"AllowTakeCopy", u"0");
    AddText(data, u"DocTitle", Or(title_));
    AddText(data, u"DocHeader", Or(header_));
    return root;
}

PoxDocData* NewDocData()
{
    // The new record carries one reference, its initial busy_ of 1, which the caller gives up
    // through release().
    return ZAMTA_NEW(DocData);
}
