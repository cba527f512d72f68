// The record of one in-world document: an owned item (poid) that may also be placed in the world
// (document doid), with a title, header, body text, appearance and the typed elements its kind
// declares. Its faces: PoxDocData for the creator, PixDocData for users. Operations that take a
// queue return a DocDataUserNotifyData that polls the record every 0.1 s and tells the users
// when the operation ended; the caller starts it (and may stop it).
#pragma once

#include "ZamtaCore/RunMode.h"
#include "ZamtaBase/ZamtaBase.h"

class PiEventQueue;
class PixDocData;
class PixDocDef;
class PixEnvironment;
class PixOidpropManager;
class PixScheduler;
class PixZamtaDocElement;
class PixZamtaDocManager;
class PoXmlElement;
class PoxAvManClientFactory;
class PixDataWarehouseFactSender;

enum DocDataState : s32
{
    DocDataStateUnloaded = 0,
    DocDataStateFindingItem = 1,
    DocDataStateLoading = 2,
    DocDataStateReady = 3,
    DocDataStateSaving = 4,
    DocDataStateFailed = 5,
    DocDataStateCopiesPending = 6,
    DocDataStateGivingCopy = 8,
};

// Views of getXMLData: 0 to 3 for clients, 4 the stored content file.
enum DocDataView : int
{
    DocDataViewEdit = 0,
    DocDataViewRead = 1,
    DocDataViewPreview = 2,
    DocDataViewNoText = 3,
    DocDataViewStored = 4,
};

// The callbacks of a record's users.
class ZAMTA_NETCLIENT_API PixDocDataUser
{
public:
    virtual void onDocDataLoaded(PixDocData* doc) = 0;
    virtual void onDocDataLoadError(PixDocData* doc) = 0;
    virtual void onDocDataSaved(PixDocData* doc, bool failed) = 0;
    virtual void onDocDataGoingAway(PixDocData* doc) = 0;
    virtual void onDocDataCopyHolderLoadSuccess(PixDocData* doc) = 0;
    virtual void onDocDataCopyHolderLoadError(PixDocData* doc) = 0;
    virtual void onDocDataCopyGiven(PixDocData* doc, int a, int b, int c, int d) = 0;
    virtual void onDocDataCopiesDeleted(PixDocData* doc) = 0;
    virtual void onDocDataCopiesUpdated(PixDocData* doc) = 0;
    virtual void onDocDataHoldersCalled(PixDocData* doc) = 0;
    virtual void onDocDataListed(PixDocData* doc) = 0;

protected:
    ~PixDocDataUser() = default;
};

// The polling event of one operation; start() schedules it, stopInProgressRequest() removes it
// and deletes it. Finished, it tells the users and deletes itself.
class ZAMTA_NETCLIENT_API DocDataUserNotifyData
{
public:
    virtual void start() = 0;
    virtual void stopInProgressRequest() = 0;

protected:
    ~DocDataUserNotifyData() = default;
};

class ZAMTA_NETCLIENT_API PixDocData
{
public:
    // Each user is held once.
    virtual void addUser(PixDocDataUser* user) = 0;
    virtual void removeUser(PixDocDataUser* user) = 0;
    virtual DocDataState state() = 0;
    virtual PixDocDef* myDocDef() = 0;
    // queue null: the environment's "eventQueue".
    virtual DocDataUserNotifyData* save(PiEventQueue* queue, bool releaseAfter, bool force) = 0;
    virtual DocDataUserNotifyData* load(PiEventQueue* queue) = 0;
    virtual DocDataUserNotifyData* loadCopies(PiEventQueue* queue) = 0;
    virtual DocDataUserNotifyData* deleteCopies(PiEventQueue* queue) = 0;
    virtual DocDataUserNotifyData* giveACopy(PiEventQueue* queue, u64 receiverDoid) = 0;
    virtual bool canTakeACopy(u64 avatarDoid) = 0;
    virtual bool holdersLoaded() = 0;
    virtual int numHolders() = 0;
    // 0 past the used entries.
    virtual u64 holderDoid(int i) = 0;
    virtual u64 copyPoid(int i) = 0;
    // True when the copy was appended, false when it was known (its holder is updated).
    virtual bool setCopyHolder(u64 holderDoid, u64 copyPoid) = 0;
    virtual DocDataUserNotifyData* updateCopies(PiEventQueue* queue) = 0;
    virtual DocDataUserNotifyData* listZamtaDoc(PiEventQueue* queue, bool add, const WChar* category) = 0;
    // Keeps the mode and makes the record Operating.
    virtual void setKeptRunMode(RunMode mode) = 0;
    virtual RunMode keptRunMode() = 0;
    // Lowers the busy count; the record is deleted when it reaches 0.
    virtual void release() = 0;
    // Only while Unloaded, Ready or Failed.
    virtual void setAvManClientFactory(PoxAvManClientFactory* factory) = 0;
    virtual bool edited() = 0;
    virtual bool answerRequired() = 0;
    virtual int linksUsed() = 0;
    virtual const WChar* title() = 0;
    virtual const WChar* header() = 0;
    virtual const WChar* text() = 0;
    virtual const WChar* appearanceName() = 0;
    virtual u64 editorDoid() = 0;
    virtual bool raffleNotYetDrawn() = 0;
    // By name without regard to case; null (or the default) without a definition or element.
    virtual const WChar* elementText(const WChar* name) = 0;
    virtual int elementNumber(const WChar* name, int fallback) = 0;
    virtual void setEdited(bool edited) = 0;
    virtual void setAnswerRequired(bool required) = 0;
    virtual void setLinksUsed(int linksUsed) = 0;
    virtual void setTitle(const WChar* title) = 0;
    virtual void setHeader(const WChar* header) = 0;
    virtual void setText(const WChar* text) = 0;
    virtual void setAppearanceName(const WChar* name) = 0;
    virtual void setEditor(u64 editorDoid) = 0;
    // A new "DocData" tree in the view; the caller owns it.
    virtual PoXmlElement* getXMLData(int view, u64 copyPoid, const WChar* nextOp, const WChar* error,
                                     u64 holderDoid) = 0;
    virtual u64 poid() = 0;
    virtual u64 documentDoid() = 0;
    virtual u64 ownerDoid() = 0;
    virtual u64 piad() = 0;
    virtual u64 productsPid() = 0;
    // A new "DocData" tree with the response to the "Answer" element; null when the document has
    // no "CorrectAnswer" and "Answer" elements.
    virtual PoXmlElement* checkAnswer() = 0;
    virtual u64 storyOid() = 0;
    virtual int storyBuoyIndex() = 0;
    virtual DocDataUserNotifyData* callHolders(PiEventQueue* queue) = 0;
    virtual bool raffleDraw() = 0;
    virtual bool sendFact(u32 code, u64 subjectDoid, bool flag) = 0;
    virtual void setFactSender(PixDataWarehouseFactSender* sender) = 0;
    virtual int numElements() = 0;
    virtual PixZamtaDocElement* element(int i) = 0;

protected:
    ~PixDocData() = default;
};

class ZAMTA_NETCLIENT_API PoxDocData : public RunModeMixIn
{
public:
    virtual PixDocData* pixDocData() = 0;
    virtual void setDocManager(PixZamtaDocManager* manager) = 0;
    virtual void setOidpropManager(PixOidpropManager* manager) = 0;
    // The scheduler whose fibers read the object properties.
    virtual void setFiberTaskFactory(PixScheduler* fibers) = 0;
    virtual void setEnvironment(PixEnvironment* env) = 0;
    virtual void setPoid(u64 poid) = 0;
    virtual void setDocumentDoid(u64 doid) = 0;
};

ZAMTA_NETCLIENT_API PoxDocData* NewDocData();
