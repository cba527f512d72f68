// The document record behind PoxDocData and PixDocData: its fields, the XML forms (DocData.cpp),
// the loading and saving chains (DocDataLoadSave.cpp) and the copy, holder, raffle, listing and
// fact operations (DocDataCopies.cpp).
#pragma once

#include "AvManClient/PoxAvManClientFactory.h"
#include "ZamtaDoc/PixDocData.h"
#include "ZamtaDoc/PixDocDef.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

class PixFiber;

// Arguments of the formatting engine, which takes no long (64-bit here).
inline unsigned long long Ull(u64 v)
{
    return v;
}
// Values from 2^63 upwards come out negative; the largest u64 becomes -1.
inline long long Sll(u64 v)
{
    return static_cast<long long>(v);
}
class PixOidpropSubtree;
struct OidpropUpdate;
class StringId;

// The request kinds; each has one slot for its pending request.
enum DocDataRequestKind : int
{
    DocDataGetPob = 0,
    DocDataWrite = 1,
    DocDataRead = 2,
    DocDataName = 3,
    DocDataSetEdProps = 4,
    DocDataGetEdProps = 5,
    DocDataSetOidProps = 6,
    DocDataGetOidProps = 7,
    DocDataSetPriceGridId = 8,
    DocDataReadCopyHolders = 9,
    DocDataWriteCopyHolders = 10,
    DocDataGiveACopy = 11,
    DocDataGetPobOwner = 12,
    DocDataDeleteHolders = 13,
    DocDataStartConversation = 14,
    DocDataGetAuthorSkill = 15,
    DocDataListZamtaDoc = 16,
    // Not a request but the size of pending_. It must stay one above the last kind, so a new kind
    // takes 17 and this becomes 18.
    DocDataRequestKinds = 17,
};

// The operations whose polling events notify the users.
enum DocDataOperation : int
{
    // These values also index the OperationNames table used to name polling events, so the two
    // must change together.
    DocDataOpLoad = 0,
    DocDataOpSave = 1,
    DocDataOpLoadCopies = 2,
    DocDataOpDeleteCopies = 3,
    DocDataOpGiveACopy = 4,
    DocDataOpUpdateCopies = 5,
    DocDataOpCallHolders = 6,
    DocDataOpListZamtaDoc = 7,
};

// Subtrees of the object properties: the document doid's and the poid's "/p_ZamtaDoc", the
// poid's "/p_StoryKit".
enum DocDataSubtree : int
{
    // The values index subtrees_, whose size of 3 is written out separately and must grow with
    // this enum.
    DocDataSubtreeDoc = 0,
    DocDataSubtreePob = 1,
    DocDataSubtreeStoryKit = 2,
};

// One handed-out copy, pairing the holder with the copy's own id. Zero in both fields is the empty
// entry, and the accessors return the same zero for an index out of range.
struct CopyHolder
{
    u64 holderDoid = 0;
    u64 copyPoid = 0;
};

class DocData final : public PoxDocData,
                      public PixDocData,
                      public PixDocDefUser,
                      public PixAvManClientXmlUser,
                      public PixRequester
{
public:
    DocData() = default;
    // Destruction normally comes through release() or the end of tellUsers, when busy_ reaches 0;
    // deleting the record directly would bypass a callback round still in progress.
    ~DocData() override;

    // --- PoxDocData ---
    PixDocData* pixDocData() override { return this; }
    // This and the setters after it just store what they are given. The record does not release
    // these helpers in stopOperating, so they must outlive its use of them.
    void setDocManager(PixZamtaDocManager* manager) override { manager_ = manager; }
    void setOidpropManager(PixOidpropManager* manager) override { oidprops_ = manager; }
    void setFiberTaskFactory(PixScheduler* fibers) override { fibers_ = fibers; }
    void setEnvironment(PixEnvironment* env) override { env_ = env; }
    void setPoid(u64 poid) override { poid_ = poid; }
    void setDocumentDoid(u64 doid) override { doid_ = doid; }
    void stopOperating() override;

    // --- PixDocData ---
    void addUser(PixDocDataUser* user) override;
    void removeUser(PixDocDataUser* user) override;
    DocDataState state() override { return state_; }
    // Null while no definition is attached, and again after stopOperating or after the definition
    // has gone away.
    PixDocDef* myDocDef() override { return def_; }
    DocDataUserNotifyData* save(PiEventQueue* queue, bool releaseAfter, bool force) override;
    DocDataUserNotifyData* load(PiEventQueue* queue) override;
    DocDataUserNotifyData* loadCopies(PiEventQueue* queue) override;
    DocDataUserNotifyData* deleteCopies(PiEventQueue* queue) override;
    DocDataUserNotifyData* giveACopy(PiEventQueue* queue, u64 receiverDoid) override;
    bool canTakeACopy(u64 avatarDoid) override;
    bool holdersLoaded() override { return holdersLoaded_ != 0; }
    int numHolders() override { return usedHolders_; }
    // The bound is usedHolders_, not the size of holders_, so entries beyond the used part are
    // never handed out. With 2 used, index 2 or -1 gives 0.
    u64 holderDoid(int i) override { return i >= 0 && i < usedHolders_ ? holders_[static_cast<size_t>(i)].holderDoid : 0; }
    u64 copyPoid(int i) override { return i >= 0 && i < usedHolders_ ? holders_[static_cast<size_t>(i)].copyPoid : 0; }
    bool setCopyHolder(u64 holderDoid, u64 copyPoid) override;
    DocDataUserNotifyData* updateCopies(PiEventQueue* queue) override;
    DocDataUserNotifyData* listZamtaDoc(PiEventQueue* queue, bool add, const WChar* category) override;
    void setKeptRunMode(RunMode mode) override;
    RunMode keptRunMode() override { return keptRunMode_; }
    void release() override;
    void setAvManClientFactory(PoxAvManClientFactory* factory) override;
    bool edited() override { return edited_; }
    bool answerRequired() override { return answerRequired_; }
    int linksUsed() override { return linksUsed_; }
    // Null means never set or unset, as opposed to an empty title. The pointer refers to the
    // record's own string, so it must not be kept across a setter, a load or stopOperating; the
    // same goes for the next three getters.
    const WChar* title() override { return title_ ? title_->c_str() : nullptr; }
    const WChar* header() override { return header_ ? header_->c_str() : nullptr; }
    const WChar* text() override { return text_ ? text_->c_str() : nullptr; }
    const WChar* appearanceName() override { return appearance_ ? appearance_->c_str() : nullptr; }
    u64 editorDoid() override { return editorDoid_; }
    bool raffleNotYetDrawn() override;
    const WChar* elementText(const WChar* name) override;
    int elementNumber(const WChar* name, int fallback) override;
    void setEdited(bool edited) override;
    void setAnswerRequired(bool required) override;
    void setLinksUsed(int linksUsed) override;
    void setTitle(const WChar* title) override;
    void setHeader(const WChar* header) override;
    void setText(const WChar* text) override;
    void setAppearanceName(const WChar* name) override;
    void setEditor(u64 editorDoid) override;
    PoXmlElement* getXMLData(int view, u64 copyPoid, const WChar* nextOp, const WChar* error, u64 holderDoid) override;
    u64 poid() override { return poid_; }
    u64 documentDoid() override { return doid_; }
    u64 ownerDoid() override { return ownerDoid_; }
    u64 piad() override { return piad_; }
    u64 productsPid() override { return productsPid_; }
    PoXmlElement* checkAnswer() override;
    u64 storyOid() override { return storyOid_; }
    int storyBuoyIndex() override { return storyBuoyIndex_; }
    DocDataUserNotifyData* callHolders(PiEventQueue* queue) override;
    bool raffleDraw() override;
    bool sendFact(u32 code, u64 subjectDoid, bool flag) override;
    void setFactSender(PixDataWarehouseFactSender* sender) override { factSender_ = sender; }
    // Counts the clones, not the definition's elements, so it is 0 until copyElementsIfNeeded has
    // run.
    int numElements() override { return static_cast<int>(elements_.size()); }
    PixZamtaDocElement* element(int i) override
    {
        // The element stays owned by the record and dies in releaseElements, so the caller must
        // not release it.
        return i >= 0 && i < numElements() ? elements_[static_cast<size_t>(i)] : nullptr;
    }

    // --- PixDocDefUser ---
    void onDocDefLoaded(PixDocDef* def) override;
    void onDocDefError(PixDocDef* def, const WChar* error) override;
    void onDocDefGoingAway(PixDocDef* def) override;

    // --- PixAvManClientXmlUser ---
    void onAvManClientXmlUserResult(PixRequest* request, PoXmlElement* root) override;
    void onAvManClientXmlUserError(PixRequest* request, const WChar* text) override;

    // --- PixRequester (the object-property task) ---
    void onRequestComplete() override;
    void onRequestError(int code, const WChar* text) override;

    // --- For the polling events ---
    // Runs one poll of the operation; true when it ended and the users were told (or, for a
    // save that released the record, when nobody is to be told).
    bool poll(int operation, bool flag, u64 receiver);
    bool pollCopies(int operation, u64 receiver);
    PiEventQueue* queueOr(PiEventQueue* queue);
    // Runs the property reading on its fiber.
    void getOidprops(PixFiber* fiber, class OidpropTask* task);
    // Only drops the pointer; the task itself is not deleted here.
    void forgetOidpropTask() { oidpropTask_ = nullptr; }

private:
    friend class OidpropTask;

    DocDataUserNotifyData* newEvent(PiEventQueue* queue, int operation, bool flag, u64 receiver);
    // Tells each user that is still registered when its turn comes. A user may release the
    // record meanwhile: it is deleted after the last callback.
    template <class F>
    void tellUsers(F&& callback)
    {
        // Holds the record for the whole round, so a release() inside a callback cannot bring the
        // count to 0 while the loop still uses members.
        ++busy_;
        // Callbacks may add or remove users, and a growing users_ could move its storage, so the
        // loop walks a copy. A user added during the round is not called until the next one.
        const std::vector<PixDocDataUser*> users = users_;
        for (PixDocDataUser* user : users)
            if (std::find(users_.begin(), users_.end(), user) != users_.end())
                callback(user);
        // This may delete the record, so code that calls tellUsers must not touch any member after
        // it returns.
        if (--busy_ <= 0)
            deleteMe();
    }
    void copyElementsIfNeeded();
    void releaseElements();
    PixZamtaDocElement* findElement(const WChar* name);
    void markEdited();
    void logNoDef(const WChar* operation);
    void addDocDataElements(PoXmlElement* root, int view);

    // Requests.
    PixAvManClient* newClient(u64 routeDoid, const WChar* service, const WChar* command, bool authenticated);
    void send(int kind, PixAvManClient* client);
    void cancelPending();
    // The kind whose slot held the request, its slot emptied; -1 (logged) for none.
    int takePending(PixRequest* request, const WChar* outcome);

    // Loading.
    void startItemRequest();
    void onItemAnswer(PoXmlElement* root);
    void loadXmlData();
    void onReadRequestResult(PoXmlElement* root);
    void onReadRequestError(const WChar* text);
    void afterContent();
    void requestEdprops();
    void onEdpropsAnswer(PoXmlElement* root);
    void startOidprops();
    void onOidpropsDone();

    // Saving.
    bool saveStep1();
    void setEdprops();
    void setOidprops();
    // Sends one write of the subtree; its outcome is only logged.
    static void writeOidprop(PixOidpropSubtree* subtree, const OidpropUpdate& update);
    void saveXmlDataStep2();
    void saveXmlDataStep4();
    void notifySaved();
    const std::u16string& contentPath();

    // Copies.
    void readHoldersFromOidprops();
    void giveACopyInternal(u64 receiver);
    void appendCopy(u64 copyPoid, u64 holder);
    void setDocProperty(const WChar* name, const WChar* value);
    void deleteNextCopy();
    void updateNextCopy();
    void callNextHolder();
    void askAuthorSkill();
    void sendListing();
    void onCopyAnswer(int kind, PoXmlElement* root, const WChar* error);

    PixEnvironment* env_ = nullptr;
    PixZamtaDocManager* manager_ = nullptr;
    PixOidpropManager* oidprops_ = nullptr;
    PixScheduler* fibers_ = nullptr;
    PoxAvManClientFactory* clients_ = nullptr;
    DocDataState state_ = DocDataStateUnloaded;
    // Remembered for the caller only; the record's actual mode is the one set through setRunMode.
    RunMode keptRunMode_ = RunModeFrozen;
    // Raised by the field setters, even when the new value equals the old one, except in
    // setEditor, which compares first.
    bool dirty_ = false;
    bool releaseAfterSave_ = false;
    bool edited_ = false;
    bool answerRequired_ = false;
    // Raised by the title and text setters and by a real change of edited_. Header, appearance and
    // the answer flag leave it alone.
    bool edpropsDirty_ = false;
    bool firstLinkUsed_ = false;
    bool registeredWithDef_ = false;
    // While this is set, the stored XML carries an empty AvatarName instead of editorName_.
    bool editorChanged_ = false;
    // Compared with the definition's totalLinks(); once it reaches that total, the read view turns
    // AllowTakeCopy to 0.
    int linksUsed_ = 0;
    // Optional, so that a text never given can be told from an empty one.
    std::optional<std::u16string> title_, header_, text_, appearance_;
    std::u16string editorName_;
    std::u16string listingCategory_;
    std::vector<CopyHolder> holders_;
    // Must never exceed holders_.size(): the accessors and getXMLData index the vector on the
    // strength of this count alone. Whoever clears holders_ has to reset it as well.
    int usedHolders_ = 0;
    int holderIndex_ = 0;
    u64 groupId_ = 0;
    bool conversationStarted_ = false;
    int copiesState_ = 0;
    int holdersCallState_ = 0;
    int skillState_ = 0;
    int listingState_ = 0;
    // Not owned. The record is a registered user of the definition and must unregister before
    // dropping the pointer, unless the definition itself announced its end.
    PixDocDef* def_ = nullptr;
    u64 poid_ = 0;
    u64 doid_ = 0;
    u64 piad_ = 0;
    u64 productsPid_ = 0;
    PixRequest* pending_[DocDataRequestKinds] = {};
    bool findingOwner_ = false;
    u64 ownerDoid_ = 0;
    u64 editorDoid_ = 0;
    PixDataWarehouseFactSender* factSender_ = nullptr;
    int authorSkill_ = 0;
    int holdersLoaded_ = 0;
    int saveResult_ = 0;
    bool forceSave_ = false;
    // Starts at 1 for the creator's reference, and each running tellUsers adds one. Whoever brings
    // it to 0 deletes the record.
    int busy_ = 1;
    std::u16string contentPath_;
    // Owned clones, given back with release() rather than delete. The vector is cleared right
    // afterwards, so stopOperating followed by the destructor releases them once.
    std::vector<PixZamtaDocElement*> elements_;
    // Indexed by DocDataSubtree. A slot may be null, and stopOperating releases those that are
    // filled.
    PixOidpropSubtree* subtrees_[3] = {};
    // In seconds. Zero makes the XML carry an empty InWorldRemainingTime instead of a duration.
    int remainingTime_ = 0;
    // Zero stands for no story, in which case StoryOid is left out of the read view.
    u64 storyOid_ = 0;
    int storyBuoyIndex_ = 0;
    // Not owned, and free of nulls and duplicates because addUser refuses both.
    std::vector<PixDocDataUser*> users_;
    u64 receiver_ = 0;
    class OidpropTask* oidpropTask_ = nullptr;
};
