/*
 * Runs one document operation from load to result, driven by the callbacks of the record it loads.
 * On start it gets a record, registers as its user and begins the load; onDocDataLoaded then
 * either fills in and saves a new document or goes through copiesLoaded to delete or give copies.
 * One polling event at most is remembered, and a callback clears it before the next step begins.
 * An operation that runs to its end goes through finish, which deletes the helper or keeps its
 * state for the owner.
 */
#include "ZamtaDoc/PixZamtaDocManager.h"

#include "Fid/Fid.h"
#include "LogApi/Log.h"
#include "ZamtaCore/Heap.h"
#include "ZamtaDoc/DocData.h"

namespace {

LogFacilityHandle sLog(u"ZamtaDoc");

class ZamtaDocHelper final : public PoxZamtaDocHelper, public PixDocDataUser
{
public:
    // --- PoxZamtaDocHelper ---
    void setDocManager(PixZamtaDocManager* manager) override { manager_ = manager; }
    void setPoid(u64 poid) override { poid_ = poid; }
    void setDocumentDoid(u64 doid) override { doid_ = doid; }
    void setRequester(PixRequester* requester) override { requester_ = requester; }
    void setOperation(ZamtaDocOperation operation) override { operation_ = operation; }
    void setReceiver(u64 receiverDoid) override { receiver_ = receiverDoid; }
    void setReleaseWhenDone(bool release) override { releaseWhenDone_ = release; }
    int helperState() override { return state_; }
    int resultCode() override { return resultCode_; }
    void setEventQueue(PiEventQueue* queue) override { queue_ = queue; }
    void startOperating() override;
    void stopOperating() override;

    // --- PixDocDataUser ---
    void onDocDataLoaded(PixDocData* doc) override;
    void onDocDataLoadError(PixDocData* doc) override;
    void onDocDataSaved(PixDocData*, bool) override { completed(); }
    void onDocDataGoingAway(PixDocData* doc) override;
    void onDocDataCopyHolderLoadSuccess(PixDocData* doc) override;
    void onDocDataCopyHolderLoadError(PixDocData* doc) override;
    void onDocDataCopyGiven(PixDocData* doc, int, int, int, int) override;
    void onDocDataCopiesDeleted(PixDocData*) override { completed(); }
    void onDocDataCopiesUpdated(PixDocData*) override { pending_ = nullptr; }
    void onDocDataHoldersCalled(PixDocData*) override { pending_ = nullptr; }
    void onDocDataListed(PixDocData*) override { pending_ = nullptr; }

private:
    // The event is remembered before it starts, so a callback that comes during start() can clear
    // it. A null event means that nothing was started, and copiesLoaded tests pending_ for that.
    void begin(DocDataUserNotifyData* event)
    {
        pending_ = event;
        if (event != nullptr)
            event->start();
    }
    void reportError(const WChar* text, int code)
    {
        if (requester_ != nullptr)
            requester_->onRequestError(code, text);
    }
    // The requester is told first, since finish may delete this helper.
    void completed()
    {
        FidInnerScope scope(this);
        pending_ = nullptr;
        if (requester_ != nullptr)
            requester_->onRequestComplete();
        finish(false, 0);
    }
    void copiesLoaded(bool loaded);
    void finish(bool failed, int code);
    // The pointer is cleared and the user removed before the release, because lowering the busy
    // count may delete the record. A second call does nothing.
    void dropDoc()
    {
        if (doc_ != nullptr) {
            PixDocData* doc = doc_;
            doc_ = nullptr;
            doc->removeUser(this);
            doc->release();
        }
    }

    PixZamtaDocManager* manager_ = nullptr;
    u64 poid_ = 0;
    u64 doid_ = 0;
    PixRequester* requester_ = nullptr;
    PixDocData* doc_ = nullptr;
    PiEventQueue* queue_ = nullptr;
    // The event in progress, or null. A finished event deletes itself, so the callbacks drop the
    // pointer; otherwise stopOperating would stop a deleted event.
    DocDataUserNotifyData* pending_ = nullptr;
    ZamtaDocOperation operation_ = ZamtaDocOperationNewDocument;
    u64 receiver_ = 0;
    int state_ = ZamtaDocHelperIdle;
    bool releaseWhenDone_ = true;
    // Written only on failure, so after success it still holds this initial value; read
    // helperState first.
    int resultCode_ = ZamtaDocIncorrectOperation;
};

void ZamtaDocHelper::startOperating()
{
    FidInnerScope scope(this);
    state_ = ZamtaDocHelperRunning;
    if (manager_ == nullptr) {
        finish(true, ZamtaDocCannotLoad);
        return;
    }
    // The poid wins when both identifiers are set.
    doc_ = poid_ != 0 ? manager_->newDocDataForPoid(poid_) : manager_->newDocDataForDoid(doid_);
    // Registered before the load starts, so that its outcome reaches this helper.
    doc_->addUser(this);
    begin(doc_->load(queue_));
    ZLOG(sLog, 4, u"ZamtaDocHelper::startOperating(): poid:%llu\n", Ull(poid_));
}

void ZamtaDocHelper::stopOperating()
{
    FidInnerScope scope(this);
    ZLOG(sLog, 4, u"ZamtaDocHelper::stopOperating(): poid:%llu\n", Ull(poid_));
    // The event polls the record, so it is stopped before the record is released.
    if (pending_ != nullptr) {
        DocDataUserNotifyData* pending = pending_;
        pending_ = nullptr;
        pending->stopInProgressRequest();
    }
    dropDoc();
}

void ZamtaDocHelper::onDocDataLoaded(PixDocData* doc)
{
    FidInnerScope scope(this);
    pending_ = nullptr;
    PixDocDef* def = doc->myDocDef();
    // A new document takes its kind's name as header and starts with an empty title and text. The
    // save is told not to release the record, since dropDoc does that.
    if (operation_ == ZamtaDocOperationNewDocument) {
        doc->setHeader(def != nullptr ? def->name() : u"");
        doc->setTitle(u"");
        doc->setText(u"");
        ZLOG(sLog, 4, u"ZamtaDocHelper Ready: Pid:%llu Poid:%llu Name:%s Url:%s Links:%d\n", Ull(doc->productsPid()),
             Ull(doc->poid()), def != nullptr ? def->name() : u"", def != nullptr ? def->scriptName() : u"",
             def != nullptr ? def->totalLinks() : 0);
        begin(doc->save(queue_, false, true));
        return;
    }
    ZLOG(sLog, 4, u"ZamtaDocHelper Ready: Pid:%llu Poid:%llu Links:%d\n", Ull(doc->productsPid()), Ull(doc->poid()),
         def != nullptr ? def->totalLinks() : 0);
    copiesLoaded(true);
}

void ZamtaDocHelper::onDocDataLoadError(PixDocData*)
{
    FidInnerScope scope(this);
    pending_ = nullptr;
    ZLOG(sLog, 4, u"ZamtaDocHelper::onDocDataLoadError()\n");
    reportError(u"Cannot Load ZamtaDoc", ZamtaDocCannotLoad);
    finish(true, ZamtaDocCannotLoad);
}

void ZamtaDocHelper::onDocDataCopyHolderLoadSuccess(PixDocData*)
{
    FidInnerScope scope(this);
    pending_ = nullptr;
    ZLOG(sLog, 4, u"ZamtaDocHelper::onDocDataCopyHolderLoadSuccess()\n");
    copiesLoaded(true);
}

void ZamtaDocHelper::onDocDataCopyHolderLoadError(PixDocData*)
{
    FidInnerScope scope(this);
    pending_ = nullptr;
    ZLOG(sLog, 4, u"ZamtaDocHelper::onDocDataCopyHolderLoadError()\n");
    copiesLoaded(false);
}

// Chooses the next step of a copy operation once the record is ready; onDocDataLoaded and both
// copy holder callbacks lead here.
void ZamtaDocHelper::copiesLoaded(bool loaded)
{
    switch (operation_) {
    case ZamtaDocOperationNewDocument:
        if (loaded) {
            ZLOG(sLog, 2, u"tag=0dc30e81 Shouldn't load holders for new ZamtaDoc");
            reportError(u"Incorrect operation in ZamtaDoc", ZamtaDocIncorrectOperation);
        } else {
            reportError(u"Cannot Load ZamtaDoc copies", ZamtaDocCannotLoad);
        }
        finish(false, 0);
        return;
    case ZamtaDocOperationDeleteCopies:
        if (!loaded) {
            completed();
            return;
        }
        begin(doc_->deleteCopies(queue_));
        if (pending_ == nullptr) {
            // The holders were never read (a kind without links): nothing to delete.
            completed();
        }
        return;
    case ZamtaDocOperationGiveACopy:
        // A receiver that cannot take a copy and a giveACopy that starts nothing end in the same
        // error, 2900002. With an event pending, onDocDataCopyGiven carries on.
        if (doc_->canTakeACopy(receiver_)) {
            begin(doc_->giveACopy(queue_, receiver_));
            if (pending_ != nullptr)
                return;
        }
        reportError(u"Cannot Give A copy of ZamtaDoc", ZamtaDocCannotGiveACopy);
        finish(true, ZamtaDocCannotGiveACopy);
        return;
    }
}

// Giving the copy is followed by a save, and the requester is told only when that has ended.
void ZamtaDocHelper::onDocDataCopyGiven(PixDocData* doc, int, int, int, int)
{
    FidInnerScope scope(this);
    pending_ = nullptr;
    ZLOG(sLog, 4, u"ZamtaDocHelper::onDocDataCopyGiven()\n");
    begin(doc->save(queue_, false, false));
}

// The record is on its way out, so it is forgotten without removeUser or release. With both
// pointers null, stopOperating has nothing left to touch.
void ZamtaDocHelper::onDocDataGoingAway(PixDocData*)
{
    FidInnerScope scope(this);
    doc_ = nullptr;
    pending_ = nullptr;
    // Owned by a request, the helper waits to be read; on its own it goes too.
    if (releaseWhenDone_)
        deleteMe();
    else if (state_ == ZamtaDocHelperRunning)
        finish(true, ZamtaDocCannotLoad);
}

// With release-when-done the helper may be gone on return, so callers must touch no member
// afterwards. Otherwise the record stays held until stopOperating, and a failed load, for example,
// leaves state 3 with code 2900003.
void ZamtaDocHelper::finish(bool failed, int code)
{
    if (releaseWhenDone_) {
        dropDoc();
        deleteMe();
        return;
    }
    state_ = failed ? ZamtaDocHelperFailed : ZamtaDocHelperDone;
    if (failed)
        resultCode_ = code;
}

}  // namespace

PoxZamtaDocHelper* NewZamtaDocHelper()
{
    return ZAMTA_NEW(ZamtaDocHelper);
}
