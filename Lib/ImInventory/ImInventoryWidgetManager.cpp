/*
 * Keeps one tree widget per supported folder type and fills it from the stored folder layout and
 * from the pobs in the briefcase. createInventoryTree starts the layout load; when loads end,
 * folderLoaded starts a sweep of the briefcase, which adds what is there and drops stored entries
 * whose pob is gone. After a sweep the object listens for pobs being added or removed. Clothes and
 * outfits run a script whose result is kept by poid and supplies the item's name, icon and worn
 * state, while looksets and gear are written straight from the pob. Missing prerequisites are
 * waited for with delayed events, told apart in onEvent by id.
 */
#include "ImInventory/ImInventoryWidgetManager.h"

#include "AvCustResourceApi/PixAvCustResource.h"
#include "AvManClient/PoxAvManClientFactory.h"
#include "Editor/EditableObjectFunctions.h"
#include "Env/EnvAccessors.h"
#include "Fid/Fid.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "ImInventory/FakeInventoryPilot.h"
#include "ImInventory/InventoryDelegate.h"
#include "LogApi/Log.h"
#include "Pob/AccoutrementScriptHelper.h"
#include "Pob/DeedLivePob.h"
#include "Pob/PobBriefcase.h"
#include "TxmlSources/XmlFunctions.h"
#include "UnicodeApi/StdlibU.h"
#include "Zamta/InterfaceStringId.h"
#include "ZamtaText/Name.h"

#include <QHeaderView>

#include <algorithm>

namespace {

LogFacilityHandle sLog(u"ImInventoryWidget");

// Every type listed here must have a slot in treeIndex, as loops over this table use the index
// without checking for -1.
constexpr int FolderTypes[] = {0, 4, 5, 6, 7, 8, 9, 10, 11};
constexpr size_t WornPoidsTextMax = 800;

// Property paths, resolved from the avatar's editable object, whose values are the poids being
// worn. Something worn under a path not listed here isn't noticed by addWornPoidsToSet.
const WChar* const WornPoidPaths[] = {u"/upperBodyPoid", u"/lowerBodyPoid", u"/hairPoid",
                                      u"/contactsPoid",  u"/shoesPoid",     u"/lipstickPoid",
                                      u"/eyebrowPencilPoid", u"/glassesPoid", u"/earringsPoid",
                                      u"/facePoid"};

bool IsWardrobeType(int type)
{
    return type >= 4 && type <= 10;
}

bool IsGearPobType(u64 type)
{
    return type == 2 || (type >= 8 && type <= 13);
}

std::u16string Unescaped(const WChar* text)
{
    if (text == nullptr)
        return std::u16string();
    // An XML entity is longer than the text it stands for ("&lt;" is 4 units for 1), so the source
    // length plus a terminator is always enough room.
    std::vector<WChar> buffer(WcslenU(text) + 1);
    XmlEntityUnescape(buffer.data(), buffer.size(), text);
    return std::u16string(buffer.data());
}

QString Q(const std::u16string& text)
{
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

// The flag matters only for types 5 and 9, which have two names each; an unknown type gets a
// placeholder and not null.
const WChar* ImInventoryFolderName(int type, bool first)
{
    switch (type) {
    case 0: return u"My Things";
    case 1: return u"My Buddies";
    case 2: return u"My Ignores";
    case 3: return u"My Favorite Places";
    case 4: return u"Hair Styles";
    case 5: return first ? u"Cosmetics" : u"Grooming";
    case 6: return u"Tops";
    case 7: return u"Bottoms";
    case 8: return u"Footwear";
    case 9: return first ? u"Accessories" : u"Extras";
    case 10: return u"Outfit Favorites";
    case 11: return u"Looksets";
    case 12: return u"Watched People";
    default: return u"???";
    }
}

// The code names a tree's layout in storage, so changing one would cut a tree off from what was
// saved under it. Types without a letter get two digits: 5 gives "s05" and 10 gives "s10".
std::u16string ImInventoryFolderCode(int type)
{
    switch (type) {
    case 0: return u"g";
    case 1: return u"b";
    case 2: return u"i";
    case 3: return u"p";
    case 12: return u"w";
    default: {
        WChar buffer[16];
        SnprintfU(buffer, 16, u"s%02d", type);
        return buffer;
    }
    }
}

// Loads one tree's folder structure through the organizer.
class ImInventoryWidgetManager::TreeLoad final : public PixRequester
{
public:
    TreeLoad(ImInventoryWidgetManager* manager, InventoryTree* tree, int type)
        : manager(manager), tree(tree), type(type)
    {
    }
    // treeLoadEnded deletes this object, so nothing may touch a member after the call. The same
    // holds at the end of onRequestError.
    void onRequestComplete() override { manager->treeLoadEnded(this); }
    void onRequestError(int, const WChar*) override
    {
        // A failed load brings no stored root, so the root gets its standard name and the tree
        // goes on as an empty one.
        if (InventoryOrganizerFolder* root = tree->rootFolder())
            root->setName(ImInventoryFolderName(type, true));
        manager->treeLoadEnded(this);
    }

    ImInventoryWidgetManager* manager;
    InventoryTree* tree;
    int type;
    PixTaskRequest* request = nullptr;
    bool ended = false;
};

// One outfit service request.
class ImInventoryWidgetManager::OutfitRequest final : public PixAvManClientXmlUser
{
public:
    OutfitRequest(ImInventoryWidgetManager* manager, int kind) : manager(manager), kind(kind) {}
    // The object lives in the manager's list until its result arrives, then takes itself out and
    // deletes itself. Requests still in the list when the manager goes are deleted there.
    void onAvManClientXmlUserResult(PixRequest*, PoXmlElement*) override
    {
        manager->outfitRequests_.remove(this);
        delete this;
    }
    void onAvManClientXmlUserError(PixRequest*, const WChar* text) override
    {
        ZLOG(sLog, 2, u"::onAvMapClientXmlUserResult: failed to deal with outfit request: %s\n",
             text != nullptr ? text : u"");
        failed = true;
    }

    ImInventoryWidgetManager* manager;
    int kind;
    PixAvManClient* client = nullptr;
    bool failed = false;
};

ImInventoryWidgetManager::ImInventoryWidgetManager()
{
    delegate_ = new InventoryDelegate(this);
    scriptHelper_ = NewAccoutrementScriptHelper();
    fakePilot_ = NewFakeInventoryPilot();
    // The helper has an avatar from the start; setPilot swaps in the real one later and puts this
    // one back when given null.
    scriptHelper_->setPilotAvatar(fakePilot_->wobAvatar());
}

// Cuts the incoming calls first: the notification sink, then the script and tree requests, then
// the delayed events. Only after that do the trees go, so no callback can reach a deleted tree.
ImInventoryWidgetManager::~ImInventoryWidgetManager()
{
    if (sinkRegistered_ && briefcase_ != nullptr && briefcase_->notificationSource() != nullptr)
        briefcase_->notificationSource()->removePobNotificationSink(this);
    for (ScriptRequest* r : scriptRequests_) {
        if (r->request != nullptr)
            r->request->cancelRequest();
        delete r;
    }
    scriptRequests_.clear();
    for (OutfitRequest* r : outfitRequests_)
        delete r;
    outfitRequests_.clear();
    for (TreeLoad* l : treeLoads_) {
        if (l->request != nullptr)
            l->request->cancelRequest();
        delete l;
    }
    treeLoads_.clear();
    if (eventQueue_ != nullptr) {
        // Only events still pending are removed; an id goes back to ImInventoryNoEvent as soon as
        // its event fires.
        for (unsigned id : {wardrobeDelayEventId_, briefcaseGearDelayEventId_, avCustResourceDelayEventId_})
            if (id != ImInventoryNoEvent)
                eventQueue_->removeEvent(id);
    }
    for (InventoryTree*& tree : trees_) {
        delete tree;
        tree = nullptr;
    }
    // Script results are dropped while the helper, which supplied the script engine, still exists.
    scriptValues_.clear();
    pendingWardrobe_.clear();
    pendingGear_.clear();
    fakePilot_->destroy();
    scriptHelper_->destroy();
}

void ImInventoryWidgetManager::release()
{
    delete this;
}

// Packs the types that have trees into slots 0 to 8: type 0 goes to 0, 4 to 1 and 11 to 8. Types 1
// to 3, 12 and anything else give -1, which a caller with an unchecked type must test before
// indexing.
int ImInventoryWidgetManager::treeIndex(int type)
{
    if (type == 0)
        return 0;
    if (type >= 4 && type <= 11)
        return type - 3;
    return -1;
}

Name ImInventoryWidgetManager::name()
{
    return Name(u"ImInventoryWidgetManager");
}

// --- Configuration and readiness -----------------------------------------------------------------

void ImInventoryWidgetManager::setAvatarCustomisationResource(PixAvCustResource* resource)
{
    avatarCustomisationResource_ = resource;
    checkReady();
}

void ImInventoryWidgetManager::setFolderTreeStore(PixOrganizerStorage* store)
{
    folderTreeStore_ = store;
    checkReady();
}

void ImInventoryWidgetManager::setFolderTreeBuilder(PixOrganizerFolderTreeBuilder* builder)
{
    folderTreeBuilder_ = builder;
    checkReady();
}

// Each of the three setters ends here, so the order in which they are called doesn't matter. Once
// all three are set, setting one again reports ready again, and users must cope with more than one
// report.
void ImInventoryWidgetManager::checkReady()
{
    if (folderTreeStore_ == nullptr || avatarCustomisationResource_ == nullptr || folderTreeBuilder_ == nullptr)
        return;
    // Works on a copy, since a user may add or remove users during its callback and so change the
    // list being walked.
    std::vector<PiImInventoryWidgetUser*> users = users_;
    for (PiImInventoryWidgetUser* user : users)
        user->onInventoryWidgetReady();
}

// Takes the resource from the session, or plans another try after the retry delay. A null session
// is treated like one that has no resource yet. Without an event queue there is no retry, and a
// later setZamtaImSession call has to start it again.
void ImInventoryWidgetManager::askSessionForResource()
{
    PixAvCustResource* resource = session_ != nullptr ? session_->avatarCustomisationResource() : nullptr;
    if (resource != nullptr) {
        setAvatarCustomisationResource(resource);
        return;
    }
    avCustResourceDelayEventId_ =
        eventQueue_ != nullptr ? eventQueue_->addEventWithDelay(this, ImInventoryRetryDelay) : ImInventoryNoEvent;
}

void ImInventoryWidgetManager::setZamtaImSession(PixImInventorySession* session)
{
    session_ = session;
    askSessionForResource();
    if (avatarCustomisationResource_ == nullptr)
        ZLOG(sLog, 4, u"ImInventoryWidgetManager::setZamtaImSession avCustResourceDelayEventId_ %d\n",
             static_cast<int>(avCustResourceDelayEventId_));
}

void ImInventoryWidgetManager::setEnvironment(PixEnvironment* environment)
{
    environment_ = environment;
    scriptHelper_->setEnvironment(environment);
    // Asked for only after the helper has its environment. Until this has run, scriptEngine_ may
    // be null and runScript does nothing.
    scriptEngine_ = scriptHelper_->scriptEngine();
}

// Each branch clears its id before it does the work. The work may plan a new event and store its
// id in the same field, and clearing afterwards would lose that id, so the next event would match
// nothing.
void ImInventoryWidgetManager::onEvent(unsigned id)
{
    if (id == wardrobeDelayEventId_) {
        wardrobeDelayEventId_ = ImInventoryNoEvent;
        loadWardrobeFromBriefcase();
    } else if (id == briefcaseGearDelayEventId_) {
        briefcaseGearDelayEventId_ = ImInventoryNoEvent;
        loadGearFromBriefcase();
    } else if (id == avCustResourceDelayEventId_) {
        // "None" is -1 like the other two ids: 0 may be a live event id.
        avCustResourceDelayEventId_ = ImInventoryNoEvent;
        askSessionForResource();
        if (avatarCustomisationResource_ == nullptr)
            ZLOG(sLog, 4, u"ImInventoryWidgetManager::onEvent id %d avCustResourceDelayEventId_ %d\n",
                 static_cast<int>(id), static_cast<int>(avCustResourceDelayEventId_));
    }
}

void ImInventoryWidgetManager::addInventoryWidgetUser(PiImInventoryWidgetUser* user)
{
    users_.push_back(user);
}

void ImInventoryWidgetManager::removeInventoryWidgetUser(PiImInventoryWidgetUser* user)
{
    auto it = std::find(users_.begin(), users_.end(), user);
    if (it != users_.end())
        users_.erase(it);
}

// --- Trees ---------------------------------------------------------------------------------------

InventoryTree* ImInventoryWidgetManager::inventoryTree(int type)
{
    const int i = treeIndex(type);
    return i < 0 ? nullptr : trees_[i];
}

// Compares pointers only, so any widget may be passed, even one that isn't a tree. Null and
// strangers give InventoryFolderTypeNone.
int ImInventoryWidgetManager::folderTypeOfTree(QWidget* tree)
{
    for (int type : FolderTypes)
        if (tree != nullptr && trees_[treeIndex(type)] == tree)
            return type;
    return InventoryFolderTypeNone;
}

// A type other than None means the slot holds this very tree, so it can be used without a null
// test.
void ImInventoryWidgetManager::createFolder(QWidget* tree)
{
    const int type = folderTypeOfTree(tree);
    if (type == InventoryFolderTypeNone)
        return;
    if (InventoryOrganizerFolder* root = trees_[treeIndex(type)]->rootFolder())
        root->createDrawer();
}

// Makes the tree on the first call and returns the same one afterwards, so connections and the
// layout load happen once per type. The tree is returned before its layout has arrived; until then
// loaded() is what keeps saveFolderTree from writing it.
InventoryTree* ImInventoryWidgetManager::createInventoryTree(int type)
{
    const int i = treeIndex(type);
    if (i < 0)
        return nullptr;
    if (trees_[i] != nullptr)
        return trees_[i];
    auto* tree = new InventoryTree(this, type);
    // Stored before the load starts, because a load that ends at once goes on to look the tree up
    // in this array.
    trees_[i] = tree;
    tree->setColumnCount(2);
    tree->setIconSize(QSize(36, 36));
    tree->setDragEnabled(true);
    tree->setItemDelegate(delegate_);
    tree->setHeaderLabels({QStringLiteral("Item")});
    // Column 0 holds everything and spans the view.
    tree->header()->setStretchLastSection(false);
    tree->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    tree->setColumnHidden(1, true);
    connect(tree, &InventoryTree::userPutOn, this, &ImInventoryWidgetManager::putOnItem);
    connect(tree, &InventoryTree::userToggledItem, this, &ImInventoryWidgetManager::toggleItem);
    connect(tree, &InventoryTree::userTookOff, this, &ImInventoryWidgetManager::takeOffItem);
    connect(tree, &InventoryTree::outfitRenamed, this, &ImInventoryWidgetManager::renameOutfit);
    connect(tree, &InventoryTree::userDeletedOutfit, this, &ImInventoryWidgetManager::deleteOutfit);
    InventoryOrganizerFolder* root = InventoryOrganizerFolder::newRoot(this, tree);

    auto* load = new TreeLoad(this, tree, type);
    // The list owns the load until treeLoadEnded, so the destructor can cancel one that is still
    // running.
    treeLoads_.push_back(load);
    PixAvCustKeyTable* table =
        avatarCustomisationResource_ != nullptr ? avatarCustomisationResource_->keyTable() : nullptr;
    const std::u16string code = ImInventoryFolderCode(type);
    load->request = folderTreeBuilder_ != nullptr && table != nullptr
                        ? folderTreeBuilder_->newRequest(root, table, code.c_str())
                        : nullptr;
    if (load->request == nullptr) {
        // Without a builder or key table the load is ended by hand through the error path, so the
        // tree still gets its name and still counts towards the wardrobe total. The load is
        // deleted by this call and mustn't be used after it.
        load->onRequestError(1, u"No folder tree builder.");
        return tree;
    }
    load->request->setRequester(load);
    load->request->startRequest();
    return tree;
}

// Both outcomes end here. Tree and type are copied out before the load is deleted, and the tree is
// marked loaded before folderLoaded, whose sweep may add items and save them.
void ImInventoryWidgetManager::treeLoadEnded(TreeLoad* load)
{
    treeLoads_.remove(load);
    InventoryTree* tree = load->tree;
    const int type = load->type;
    delete load;
    tree->setLoaded(true);
    folderLoaded(type);
}

// Collects the poids of stored entries that haven't yet been matched with a pob. addPob strikes
// out each one it meets, and the sweep removes what is left. Looksets are in neither set.
void ImInventoryWidgetManager::notePendingEntry(InventoryTree* tree, u64 poid)
{
    const int type = tree->folderType();
    if (IsWardrobeType(type))
        pendingWardrobe_.insert(poid);
    else if (type == InventoryFolderTypeGear)
        pendingGear_.insert(poid);
}

void ImInventoryWidgetManager::folderLoaded(int type)
{
    if (IsWardrobeType(type)) {
        // Types 4 to 10 make seven trees, and the sweep waits for all of them because a script's
        // result may belong in any one. A failed load counts too, so one failure doesn't hold up
        // the others.
        if (++wardrobeTreesLoaded_ == 7) {
            wardrobeLoaded_ = true;
            loadWardrobeFromBriefcase();
        }
    } else if (type == InventoryFolderTypeGear) {
        loadGearFromBriefcase();
    }
}

// Called after each sweep, with the flag keeping the sink from being added twice. The destructor
// uses the same flag to decide whether there is a sink to remove.
void ImInventoryWidgetManager::registerSink()
{
    if (sinkRegistered_ || briefcase_ == nullptr || briefcase_->notificationSource() == nullptr)
        return;
    briefcase_->notificationSource()->addPobNotificationSink(this);
    sinkRegistered_ = true;
}

void ImInventoryWidgetManager::loadWardrobeFromBriefcase()
{
    // The gender is needed as well as a ready briefcase, because it picks the script that outfits
    // run. If either is missing, the whole sweep is put off to a later event.
    if (briefcase_ == nullptr || !briefcase_->isReady() || gender_ == 0) {
        wardrobeDelayEventId_ =
            eventQueue_ != nullptr ? eventQueue_->addEventWithDelay(this, ImInventoryRetryDelay) : ImInventoryNoEvent;
        ZLOG(sLog, 4, u"ImInventoryWidgetManager::loadWardrobeFromBriefcase briefcaseGearDelayEventId_ %d\n",
             static_cast<int>(briefcaseGearDelayEventId_));
        return;
    }
    for (u32 i = 0; i < briefcase_->numPobs(); ++i) {
        PiPob* pob = briefcase_->nthPob(i);
        if (pob != nullptr && (pob->type() == 5 || pob->type() == 1001 || pob->type() == 1002))
            addPob(pob);
    }
    std::unordered_set<u64> left;
    // The set is emptied into a local one first, so removals can't disturb the set being walked.
    // With stored ids 7, 8 and 9 and pobs 7 and 9 in the briefcase, addPob strikes out 7 and 9,
    // and only 8 is removed from the tree.
    left.swap(pendingWardrobe_);
    for (u64 id : left)
        onPobRemoved(id, 1);
    registerSink();
}

void ImInventoryWidgetManager::loadGearFromBriefcase()
{
    // Same pattern as the wardrobe sweep, but no gender is needed, as gear runs no scripts.
    if (briefcase_ == nullptr || !briefcase_->isReady()) {
        briefcaseGearDelayEventId_ =
            eventQueue_ != nullptr ? eventQueue_->addEventWithDelay(this, ImInventoryRetryDelay) : ImInventoryNoEvent;
        ZLOG(sLog, 4, u"ImInventoryWidgetManager::loadGearFromBriefcase briefcaseGearDelayEventId_ %d\n",
             static_cast<int>(briefcaseGearDelayEventId_));
        return;
    }
    for (u32 i = 0; i < briefcase_->numPobs(); ++i) {
        PiPob* pob = briefcase_->nthPob(i);
        if (pob != nullptr && IsGearPobType(pob->type()))
            addPob(pob);
    }
    std::unordered_set<u64> left;
    left.swap(pendingGear_);
    for (u64 id : left)
        onPobRemoved(id, 2);
    registerSink();
}

// --- Pobs ----------------------------------------------------------------------------------------

void ImInventoryWidgetManager::addPob(PiPob* pob)
{
    const u64 type = pob->type();
    if (type == 5) {
        pendingWardrobe_.erase(pob->poid());
        runScript(GetStringId(pob->url()), pob);
    } else if (type == 1001) {
        if (trees_[treeIndex(InventoryFolderTypeLooksets)] == nullptr)
            return;
        pendingWardrobe_.erase(pob->poid());
        addLooksetItem(pob);
    } else if (type == 1002) {
        // Without an outfit tree there is nowhere to show the result, so the script isn't run at
        // all.
        if (trees_[treeIndex(InventoryFolderTypeOutfitFavorites)] == nullptr)
            return;
        pendingWardrobe_.erase(pob->poid());
        if (gender_ == 1)
            runScript(GetStringId(u"Av/ft0/zs2.zs"), pob);
        else if (gender_ == 2)
            runScript(GetStringId(u"Av/mt0/zs1.zs"), pob);
    } else if (IsGearPobType(type)) {
        // Type 2 gear is known by its details value and other gear by its poid. addGearItem and
        // the remove notification use the same rule; all three must agree or items won't be found
        // again.
        pendingGear_.erase(type == 2 ? pob->details() : pob->poid());
        addGearItem(pob);
    }
}

// Only paths accepted by InventoryDataPathAllowed are run, as the path can come from a pob's url.
// A refused path is logged, and the pob gets no item from this call.
void ImInventoryWidgetManager::runScript(const StringId& path, PiPob* pob)
{
    if (path.chars() == nullptr || !InventoryDataPathAllowed(path.chars())) {
        ZLOG(sLog, 2, u"ImInventoryWidgetManager: script path refused: %s\n",
             path.chars() != nullptr ? path.chars() : u"(null)");
        return;
    }
    if (scriptEngine_ == nullptr)
        return;
    auto* entry = new ScriptRequest();
    entry->poid = pob->poid();
    // Listed before the request is made, because the callbacks accept an entry only if they find
    // it in this list. If no request can be made, the entry is taken out again.
    scriptRequests_.push_back(entry);
    entry->request = scriptEngine_->newGetAndExecuteScriptRequest(path, this, entry);
    if (entry->request == nullptr) {
        scriptRequests_.remove(entry);
        delete entry;
        return;
    }
    // The last use of entry: once started, the request's callbacks may delete it.
    entry->request->startRequest();
}

void ImInventoryWidgetManager::finishScript(void* userData)
{
    auto* entry = static_cast<ScriptRequest*>(userData);
    scriptRequests_.remove(entry);
    delete entry;
}

void ImInventoryWidgetManager::onGetAndExecuteScriptComplete(StringId, void* userData, ScriptValue result)
{
    FidInnerScope scope(this);
    auto* entry = static_cast<ScriptRequest*>(userData);
    // The pointer is only compared, not followed, until the list confirms it. An entry that has
    // already finished is deleted, so reading it first could touch freed memory.
    if (std::find(scriptRequests_.begin(), scriptRequests_.end(), entry) == scriptRequests_.end())
        return;
    // Read before finishScript, which deletes the entry.
    const u64 poid = entry->poid;
    finishScript(entry);
    // Kept by poid so that later refreshes and wear actions can build an accoutrement object
    // without running the script again.
    scriptValues_[poid] = result;
    // The pob is looked up afresh, since it may have left the briefcase while the script ran.
    PiPob* pob = briefcase_ != nullptr ? briefcase_->pob(poid) : nullptr;
    if (pob == nullptr || (pob->type() != 5 && pob->type() != 1002))
        return;
    AccoutrementObject* object = scriptHelper_->newAccoutrementObject(result, pob);
    if (object == nullptr)
        return;
    updateItem(object, pob);
    object->destroy();
}

void ImInventoryWidgetManager::onGetAndExecuteScriptError(StringId name, void* userData, int code, const WChar* text)
{
    FidInnerScope scope(this);
    auto* entry = static_cast<ScriptRequest*>(userData);
    if (std::find(scriptRequests_.begin(), scriptRequests_.end(), entry) != scriptRequests_.end())
        finishScript(entry);
    ZLOG(sLog, 2, u"Error executing script %s, ScriptExecutionErrorCode: %d, error: %s\n",
         name.chars() != nullptr ? name.chars() : u"", code, text != nullptr ? text : u"");
}

void ImInventoryWidgetManager::onScriptReload(StringId name, void* userData, ScriptValue result)
{
    onGetAndExecuteScriptComplete(name, userData, result);
}

u64 ImInventoryWidgetManager::itemPoid(QTreeWidgetItem* item)
{
    return item != nullptr ? item->data(0, InventoryRolePoid).toULongLong() : 0;
}

// Writes an accoutrement's current state into its item, adding the item if the tree has none. The
// script's object, not the pob's type, decides which tree it belongs to; if that tree doesn't
// exist the call does nothing. The pob only supplies the poid to search by.
void ImInventoryWidgetManager::updateItem(AccoutrementObject* object, PiPob* pob)
{
    const int type = object->accoutrementType();
    const int i = treeIndex(type);
    if (i < 0 || trees_[i] == nullptr || trees_[i]->rootFolder() == nullptr)
        return;
    InventoryTree* tree = trees_[i];
    InventoryOrganizerFolder* root = tree->rootFolder();
    const QString name = Q(Unescaped(object->name()));
    QTreeWidgetItem* item = tree->findByPoid(pob->poid());
    bool inserted = false;
    if (item == nullptr) {
        ZLOG(sLog, 4, u"Adding accoutrement object to the tree with poid: %d\n", static_cast<int>(pob->poid()));
        item = newEntryItem(tree, pob->poid(), true);
        inserted = true;
    }
    item->setText(0, name);
    if (type != InventoryFolderTypeOutfitFavorites) {
        const WChar* status = object->status();
        item->setData(0, InventoryRoleStatus, QString::fromUtf16(status != nullptr ? status : u""));
    }
    if (const WChar* icon = object->iconName())
        static_cast<InventoryWidgetItem*>(item)->setIconName(icon);
    item->setData(0, InventoryRoleWorn, object->isWearing());
    item->setData(0, InventoryRoleUnwearable, object->isUnwearable());
    item->setData(0, InventoryRoleFolderType, type);
    item->setData(0, InventoryRoleLoaded, 1);
    // Only a new item changes the stored layout. Worn state and status are worked out again from
    // the script, so a plain refresh doesn't trigger a save.
    if (inserted) {
        root->setEntryDirty();
        root->setSubtreeDirty();
        root->saveTree();
    }
    tree->viewport()->update();
}

// Makes an item with a fresh entry id from the store, or 0 without a store, and marks it as
// changed. The caller fills in the rest and does the saving.
InventoryWidgetItem* ImInventoryWidgetManager::newEntryItem(InventoryTree* tree, u64 id, bool atTop)
{
    auto* item = new InventoryWidgetItem(this);
    item->setData(0, InventoryRoleEntryId,
                  QVariant::fromValue<qulonglong>(folderTreeStore_ != nullptr ? folderTreeStore_->newNodeId() : 0));
    item->setData(0, InventoryRolePoid, QVariant::fromValue<qulonglong>(id));
    item->setData(0, InventoryRoleEntryNumber, 0.0);
    if (atTop)
        tree->insertTopLevelItem(0, item);
    else
        tree->addTopLevelItem(item);
    item->setData(0, InventoryRoleChanged, 1);
    return item;
}

void ImInventoryWidgetManager::addLooksetItem(PiPob* pob)
{
    InventoryTree* tree = trees_[treeIndex(InventoryFolderTypeLooksets)];
    QTreeWidgetItem* item = nullptr;
    for (int i = 0; i < tree->topLevelItemCount() && item == nullptr; ++i)
        if (tree->topLevelItem(i)->type() == InventoryItemType && itemPoid(tree->topLevelItem(i)) == pob->poid())
            item = tree->topLevelItem(i);
    bool inserted = false;
    if (item == nullptr) {
        item = newEntryItem(tree, pob->poid(), true);
        inserted = true;
    }
    item->setText(0, QString::fromUtf16(pob->url() != nullptr ? pob->url() : u""));
    item->setData(0, InventoryRoleStatus, QString());
    if (inserted && tree->rootFolder() != nullptr) {
        tree->rootFolder()->setEntryDirty();
        tree->rootFolder()->setSubtreeDirty();
        tree->rootFolder()->saveTree();
    }
}

// Tries the sources in order: a name stored in the key table when flag 0x200 is set, then the
// pob's own display name, then a fixed text. For poid 123 the stored key is "n123". An empty
// stored name counts as none, so the result is not blank on its account.
std::u16string ImInventoryWidgetManager::gearName(PiPob* pob)
{
    if ((pob->flags() & 0x200) != 0 && avatarCustomisationResource_ != nullptr &&
        avatarCustomisationResource_->keyTable() != nullptr) {
        WChar key[32];
        SnprintfU(key, 32, u"n%llu", static_cast<unsigned long long>(pob->poid()));
        const WChar* stored = avatarCustomisationResource_->keyTable()->value(key);
        if (stored != nullptr && *stored != 0)
            return Unescaped(stored);
    }
    auto* activatable = static_cast<PixOrganizerActivatablePob*>(
        pob->getInterface(InterfaceStringIdFromTypeInfo(typeid(PixOrganizerActivatablePob)), 0));
    if (activatable != nullptr && activatable->displayName() != nullptr)
        return Unescaped(activatable->displayName());
    return pob->type() == 9 ? u"Kit Add-On" : u"Unknown Paper Object";
}

void ImInventoryWidgetManager::addGearItem(PiPob* pob)
{
    InventoryTree* tree = trees_[treeIndex(InventoryFolderTypeGear)];
    if (tree == nullptr || tree->rootFolder() == nullptr)
        return;
    const std::u16string name = gearName(pob);
    const u64 id = pob->type() == 2 ? pob->details() : pob->poid();
    QTreeWidgetItem* item = tree->findByPoid(id);
    if (item == nullptr) {
        ZLOG(sLog, 4, u"Adding gear object to the tree with oid: %d\n", static_cast<int>(id));
        item = newEntryItem(tree, id, false);
    }
    item->setText(0, Q(name));
    if (itemPoid(item) != id) {
        item->setData(0, InventoryRolePoid, QVariant::fromValue<qulonglong>(id));
        item->setData(0, InventoryRoleChanged, 1);
    }
    item->setData(0, InventoryRoleWorn, false);
    item->setData(0, InventoryRoleUnwearable, true);
    item->setData(0, InventoryRoleFolderType, 0);
    item->setData(0, InventoryRoleLoaded, 1);
    // A new item carries the mark from newEntryItem, so it is saved here. An item found without
    // the mark is only redrawn.
    if (item->data(0, InventoryRoleChanged).toInt() != 0) {
        tree->rootFolder()->setEntryDirty();
        tree->rootFolder()->setSubtreeDirty();
        tree->rootFolder()->saveTree();
    }
    tree->viewport()->update();
}

void ImInventoryWidgetManager::onPobNotification(PobMessage* message, bool)
{
    if (message == nullptr)
        return;
    if (message->type == PobMessageTypeAdd) {
        if (PiPob* pob = briefcase_ != nullptr ? briefcase_->pob(message->poid) : nullptr)
            addPob(pob);
    } else if (message->type == PobMessageTypeRemove) {
        // A removed type 2 pob with flags 0 is looked for by its details value, the id its item
        // was added under; otherwise the poid is used.
        const u64 id = message->pobType == 2 && message->flags == 0 ? message->details : message->poid;
        onPobRemoved(id, 0);
    }
}

// Finds the item by id, takes it off if worn, deletes it and saves the folder it was in. The scope
// limits the search: 0 looks in every tree, 1 in types 4 to 10 and 2 in type 0 only, so each sweep
// clears out its own trees. An unknown id does nothing.
void ImInventoryWidgetManager::onPobRemoved(u64 id, int scope)
{
    ZLOG(sLog, 4, u"onPobRemoved - Removing poid: %llu\n", static_cast<unsigned long long>(id));
    QTreeWidgetItem* item = nullptr;
    InventoryTree* tree = nullptr;
    for (int type : FolderTypes) {
        if ((scope == 1 && !IsWardrobeType(type)) || (scope == 2 && type != 0))
            continue;
        InventoryTree* t = trees_[treeIndex(type)];
        if (t != nullptr && t->rootFolder() != nullptr && (item = t->findByPoid(id)) != nullptr) {
            tree = t;
            break;
        }
    }
    if (item == nullptr)
        return;
    // Has to come before the deletion, as the take-off reads the poid from the item.
    if (item->data(0, InventoryRoleWorn).toBool()) {
        putOnOrTakeOff(item, GetStringId(u"takeOff"));
        if (edpropsManager_ != nullptr)
            edpropsManager_->loadConversationEdprops(pilotDoid_, -1);
    }
    // The parent folder is worked out while the item is still in the tree; deleting a
    // QTreeWidgetItem also unlinks it from its parent. An item at top level belongs to the tree's
    // root.
    QTreeWidgetItem* parent = item->parent();
    InventoryOrganizerFolder* folder = parent != nullptr && parent->type() == InventoryFolderItemType
                                           ? static_cast<InventoryWidgetFolder*>(parent)->organizerFolder()
                                           : tree->rootFolder();
    delete item;
    folder->setEntryDirty();
    folder->setSubtreeDirty();
    folder->saveTree();
}

// --- Wearing -------------------------------------------------------------------------------------

void ImInventoryWidgetManager::addWornPoidsToSet(std::unordered_set<u64>* set)
{
    PiWobAvatar* avatar = pilot_ != nullptr ? pilot_ : fakePilot_->wobAvatar();
    const bool finished = FidGuardedCall(avatar, [&] {
        auto* editable = static_cast<PixEditableObject*>(
            avatar->getInterface(InterfaceStringIdFromTypeInfo(typeid(PixEditableObject)), 0));
        if (editable == nullptr)
            return;
        for (const WChar* path : WornPoidPaths) {
            PixEditableObject* owner = nullptr;
            u32 index = 0;
            if (ResolveEdpropPathRecursive(path, editable, &owner, &index) != Ok || owner == nullptr)
                continue;
            EdpropValue value;
            if (owner->getEdpropValue(index, &value) && value.uint64 != 0)
                set->insert(value.uint64);
        }
    });
    if (!finished)
        ZLOG(sLog, 2, u"addWornPoidsToSet - Failure to add worn items to the list\n");
}

// Builds a new object from the kept script result, and the caller must destroy() it. Null means
// that the pob has gone, is neither clothing nor an outfit, or that its script hasn't finished.
AccoutrementObject* ImInventoryWidgetManager::accoutrementObject(u64 poid)
{
    PiPob* pob = briefcase_ != nullptr ? briefcase_->pob(poid) : nullptr;
    if (pob == nullptr || (pob->type() != 5 && pob->type() != 1002))
        return nullptr;
    auto it = scriptValues_.find(poid);
    if (it == scriptValues_.end())
        return nullptr;
    const ScriptValue copy = it->second;
    return scriptHelper_->newAccoutrementObject(copy, pob);
}

AccoutrementObject* ImInventoryWidgetManager::accoutrementObjectOfItem(QTreeWidgetItem* item)
{
    return accoutrementObject(itemPoid(item));
}

void ImInventoryWidgetManager::refreshItemsOf(const std::unordered_set<u64>& poids)
{
    for (u64 poid : poids) {
        AccoutrementObject* object = accoutrementObject(poid);
        if (object == nullptr)
            continue;
        // A non-null object proves that the briefcase is set and still knows this poid, so neither
        // is tested again.
        updateItem(object, briefcase_->pob(poid));
        object->destroy();
    }
}

// The users do the actual wearing; this method tells them and then refreshes the items concerned.
// Without a script result for the poid nothing happens, which covers looksets and gear.
void ImInventoryWidgetManager::putOnOrTakeOff(QTreeWidgetItem* item, const StringId& action)
{
    std::unordered_set<u64> worn;
    addWornPoidsToSet(&worn);
    const u64 poid = itemPoid(item);
    auto it = scriptValues_.find(poid);
    if (it == scriptValues_.end())
        return;
    // A copy, since the users' callbacks may change the map and leave the iterator invalid.
    const ScriptValue value = it->second;
    std::vector<PiImInventoryWidgetUser*> users = users_;
    for (PiImInventoryWidgetUser* user : users)
        user->onInventoryItemAction(action, value, poid);
    // The second call adds to the first. If shoes 21 are worn and 22 are put on, the set holds 21
    // and 22, so both the item that came off and the one that went on are redrawn.
    addWornPoidsToSet(&worn);
    refreshItemsOf(worn);
}

void ImInventoryWidgetManager::putOnItem(QTreeWidgetItem* item)
{
    putOnOrTakeOff(item, GetStringId(u"putOn"));
}

void ImInventoryWidgetManager::takeOffItem(QTreeWidgetItem* item)
{
    putOnOrTakeOff(item, GetStringId(u"takeOff"));
}

// An outfit is always put on, even if it shows as worn; only single items switch between on and
// off.
void ImInventoryWidgetManager::toggleItem(QTreeWidgetItem* item, int)
{
    const bool takeOff = item->data(0, InventoryRoleWorn).toBool() &&
                         item->data(0, InventoryRoleFolderType).toInt() != InventoryFolderTypeOutfitFavorites;
    putOnOrTakeOff(item, GetStringId(takeOff ? u"takeOff" : u"putOn"));
}

void ImInventoryWidgetManager::setPilot(PiWobAvatar* avatar)
{
    pilot_ = avatar;
    if (avatar == nullptr) {
        scriptHelper_->setPilotAvatar(fakePilot_->wobAvatar());
        return;
    }
    scriptHelper_->setPilotAvatar(avatar);
    if (briefcase_ == nullptr)
        return;
    // Worn state depends on the avatar, so every pob in the briefcase is refreshed for a new one.
    // Those without a script result are skipped by refreshItemsOf.
    std::unordered_set<u64> all;
    for (u32 i = 0; i < briefcase_->numPobs(); ++i)
        if (PiPob* pob = briefcase_->nthPob(i))
            all.insert(pob->poid());
    refreshItemsOf(all);
}

// --- Saving and outfit requests ------------------------------------------------------------------

void ImInventoryWidgetManager::saveFolderTree(InventoryOrganizerFolder* root)
{
    InventoryTree* tree = root != nullptr ? root->tree() : nullptr;
    const int type = folderTypeOfTree(tree);
    // A null root gives a null tree and so type None, which is why the None test must stay ahead
    // of tree->loaded(). An unloaded tree isn't saved, as its half-filled state would replace the
    // stored layout.
    if (type == InventoryFolderTypeNone || !tree->loaded() || folderTreeStore_ == nullptr ||
        avatarCustomisationResource_ == nullptr || avatarCustomisationResource_->keyTable() == nullptr)
        return;
    const std::u16string code = ImInventoryFolderCode(type);
    folderTreeStore_->saveToStorage(root, avatarCustomisationResource_->keyTable(), code.c_str());
    root->clearEntryDirty();
    // saveToStorage works on the key table; the session is then asked to save the resource that
    // holds it.
    if (session_ != nullptr)
        session_->saveAvatarCustomisationResource();
}

bool ImInventoryWidgetManager::openNamedUrl(const WChar* name, const std::vector<std::u16string>& args)
{
    return urlOpener_ != nullptr && urlOpener_->openNamedUrl(name, args);
}

// Sends one command with its query values, and the answer goes to a small object kept in
// outfitRequests_. The callers here use kind 0 for save, 1 for delete and 2 for rename. Without a
// client factory the request is logged and dropped.
void ImInventoryWidgetManager::sendOutfitRequest(int kind, const WChar* service, const WChar* command,
                                                 const std::vector<std::pair<std::u16string, std::u16string>>& query)
{
    PoxAvManClientFactory* factory = environment_ != nullptr ? GetAvManClientFactory(environment_) : nullptr;
    if (factory == nullptr) {
        ZLOG(sLog, 2, u"::onAvMapClientXmlUserResult: failed to deal with outfit request: %s\n",
             u"no service-request client");
        return;
    }
    PixAvManClient* client = factory->newAvManClient(__FILE__, __LINE__);
    client->setService(service);
    client->setCommand(command);
    for (const auto& [key, value] : query)
        client->httpQuery()->setValue(key.c_str(), value.c_str(), true);
    auto* trampoline = new OutfitRequest(this, kind);
    trampoline->client = client;
    // Listed before the request starts, because the result callback takes the object off this list
    // and deletes it.
    outfitRequests_.push_back(trampoline);
    client->setXmlUser(trampoline);
    client->avManClientRequest()->startRequest();
}

void ImInventoryWidgetManager::saveOutfit(const WChar* name)
{
    std::unordered_set<u64> worn;
    addWornPoidsToSet(&worn);
    std::u16string poids;
    for (u64 poid : worn) {
        WChar number[32];
        SnprintfU(number, 32, u"%llu", static_cast<unsigned long long>(poid));
        std::u16string next = poids.empty() ? std::u16string(number) : poids + u"," + number;
        // Stops before the text would pass 800 units, so the list always ends with a whole poid
        // and never a cut one.
        if (next.size() > WornPoidsTextMax)
            break;
        poids = next;
    }
    WChar doid[32];
    SnprintfU(doid, 32, u"%llu", static_cast<unsigned long long>(pilotDoid_));
    sendOutfitRequest(0, u"ChangeMe", u"BuyConfigureNewOutfit",
                      {{u"avoid", doid}, {u"name", name != nullptr ? name : u""}, {u"homedoid", doid}, {u"poid", poids}});
}

// The item already shows the edited text, so the old name is read from the script's object. Equal
// names send nothing, which spares a request when an edit ends without a change.
void ImInventoryWidgetManager::renameOutfit(QTreeWidgetItem* item)
{
    const u64 poid = itemPoid(item);
    const QString text = item->text(0);
    AccoutrementObject* object = accoutrementObject(poid);
    if (object == nullptr)
        return;
    const QString old = QString::fromUtf16(object->name() != nullptr ? object->name() : u"");
    // Safe to destroy here only because the name has been copied into a QString.
    object->destroy();
    if (text == old)
        return;
    WChar doid[32], poidText[32];
    SnprintfU(doid, 32, u"%llu", static_cast<unsigned long long>(pilotDoid_));
    SnprintfU(poidText, 32, u"%llu", static_cast<unsigned long long>(poid));
    const std::u16string newName(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<size_t>(text.size()));
    const std::u16string oldName(reinterpret_cast<const char16_t*>(old.utf16()), static_cast<size_t>(old.size()));
    sendOutfitRequest(2, u"ChangeMe", u"RenameOutfit",
                      {{u"homedoid", doid}, {u"avoid", doid}, {u"poid", poidText}, {u"name", newName},
                       {u"oldname", oldName}});
}

// Only sends the request. The item stays in the tree until a remove notification for the pob
// brings onPobRemoved into play.
void ImInventoryWidgetManager::deleteOutfit(QTreeWidgetItem* item)
{
    WChar poidText[32];
    SnprintfU(poidText, 32, u"%llu", static_cast<unsigned long long>(itemPoid(item)));
    sendOutfitRequest(1, u"pobman", u"deletepob", {{u"poid", poidText}});
}

// The caller owns the manager and ends it with release(), which deletes it together with all its
// trees.
PoImInventoryWidgetManager* NewImInventoryWidgetManager()
{
    return new ImInventoryWidgetManager();
}
