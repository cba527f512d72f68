// The messenger's view of the user's owned items: one inventory tree per folder type (the gear and
// the wardrobe), its drawers loaded from and saved to the avatar-customisation resource through the
// organizer, its items the briefcase's pobs named, iconed and given their actions by each pob's
// accoutrement script. Put-on and take-off requests go to the users; outfit favourites are saved,
// renamed and deleted through service requests.
//
//     PoImInventoryWidgetManager* m = NewImInventoryWidgetManager();
//     m->inventoryWidgetManager()->addInventoryWidgetUser(user);
//     m->setEventQueue(queue); m->setEnvironment(env); m->setPilotDoid(pilot); ...
//     m->setZamtaImSession(session); m->setFolderTreeStore(store); m->setFolderTreeBuilder(builder);
//     m->setPobBriefcase(briefcase);
//     ... user->onInventoryWidgetReady() ...
//     QWidget* gear = m->inventoryWidgetManager()->createInventoryTree(0);
#pragma once

#include "Script/ScriptValue.h"
#include "ZamtaCore/StringId.h"
#include "ZamtaBase/ZamtaBase.h"

#include <QtPlugin>

#include <string>
#include <vector>

class InventoryTree;
class PiEventQueue;
class PiTfsFileSystem;
class PiWobAvatar;
class PixAvCustResource;
class PixEnvironment;
class PixOrganizerFolderTreeBuilder;
class PixOrganizerStorage;
class PoPobBriefcase;
class QWidget;

// The folder types' display names ("???" for others; second picks the first wording of types 5
// and 9: "Cosmetics", "Accessories"), and the codes their folder trees are stored under.
const WChar* ImInventoryFolderName(int type, bool first);
std::u16string ImInventoryFolderCode(int type);

// Told by the manager; the buddy window and the change-me window register one.
class PiImInventoryWidgetUser
{
public:
    virtual void onInventoryWidgetReady() = 0;
    // action: the interned "putOn" or "takeOff"; value: the pob's script value.
    virtual void onInventoryItemAction(const StringId& action, const ScriptValue& value, u64 poid) = 0;

protected:
    ~PiImInventoryWidgetUser() = default;
};

// What the windows use.
class PiImInventoryWidgetManager
{
public:
    virtual void addInventoryWidgetUser(PiImInventoryWidgetUser* user) = 0;
    virtual void removeInventoryWidgetUser(PiImInventoryWidgetUser* user) = 0;
    // The tree of a type (0, 4 to 11), null until made.
    virtual InventoryTree* inventoryTree(int type) = 0;
    virtual void saveOutfit(const WChar* name) = 0;
    // Makes the type's tree on the first call and starts loading its folder tree.
    virtual InventoryTree* createInventoryTree(int type) = 0;
    // 13 for a null or foreign tree.
    virtual int folderTypeOfTree(QWidget* tree) = 0;
    // A "New Drawer" at the top of the tree.
    virtual void createFolder(QWidget* tree) = 0;
    // 1 female, 2 male.
    virtual void setAvatarGender(int gender) = 0;
    // Null: the substitute pilot again.
    virtual void setPilot(PiWobAvatar* avatar) = 0;

protected:
    ~PiImInventoryWidgetManager() = default;
};

// The messenger session as the manager needs it.
class PixImInventorySession
{
public:
    // The session's avatar-customisation resource, null while it has none.
    virtual PixAvCustResource* avatarCustomisationResource() = 0;
    virtual void saveAvatarCustomisationResource() = 0;

protected:
    ~PixImInventorySession() = default;
};

// Reloads the pilot's editable properties (the messenger's edprops manager).
class PixImInventoryEdpropsManager
{
public:
    virtual void loadConversationEdprops(u64 doid, s64 conversation) = 0;

protected:
    ~PixImInventoryEdpropsManager() = default;
};

// Opens the URL generator's named URLs; false when it cannot (no generator, not ready).
class PixImInventoryUrlOpener
{
public:
    virtual bool openNamedUrl(const WChar* name, const std::vector<std::u16string>& args) = 0;

protected:
    ~PixImInventoryUrlOpener() = default;
};

// The configuration face, given out by the factory.
class PoImInventoryWidgetManager
{
public:
    virtual PiImInventoryWidgetManager* inventoryWidgetManager() = 0;
    virtual void setZamtaImSession(PixImInventorySession* session) = 0;
    virtual void setFolderTreeStore(PixOrganizerStorage* store) = 0;
    virtual void setFolderTreeBuilder(PixOrganizerFolderTreeBuilder* builder) = 0;
    virtual void setIconFileSystem(PiTfsFileSystem* fileSystem) = 0;
    virtual void setPobBriefcase(PoPobBriefcase* briefcase) = 0;
    virtual void setPilotDoid(u64 doid) = 0;
    // Also gives the environment to the script helper, whose engine the manager then uses.
    virtual void setEnvironment(PixEnvironment* environment) = 0;
    virtual void setEventQueue(PiEventQueue* queue) = 0;
    virtual void setUrlOpener(PixImInventoryUrlOpener* opener) = 0;
    virtual void setEdpropsManager(PixImInventoryEdpropsManager* manager) = 0;
    virtual void release() = 0;

protected:
    ~PoImInventoryWidgetManager() = default;
};

Q_DECLARE_INTERFACE(PoImInventoryWidgetManager, "PoImInventoryWidgetManager")
Q_DECLARE_INTERFACE(PiImInventoryWidgetManager, "PiImInventoryWidgetManager")
Q_DECLARE_INTERFACE(PiImInventoryWidgetUser, "PiImInventoryWidgetUser")

PoImInventoryWidgetManager* NewImInventoryWidgetManager();

// Seconds between the retries of a load that waits for the session, the briefcase or the gender.
constexpr double ImInventoryRetryDelay = 0.3;

// --- The manager ---------------------------------------------------------------------------------

#include "EventApi/PiEventQueue.h"
#include "ImInventory/InventoryTree.h"
#include "Pob/PobDirectory.h"
#include "Script/PixScriptEngine.h"

#include <QObject>

#include <list>
#include <memory>
#include <unordered_map>
#include <unordered_set>

class AccoutrementObject;
class AccoutrementScriptHelper;
class FakeInventoryPilot;
class InventoryDelegate;
class PiPob;
class PixTaskRequest;

// Event ids with no event.
constexpr unsigned ImInventoryNoEvent = ~0u;

class ImInventoryWidgetManager final : public QObject,
                                       public PoImInventoryWidgetManager,
                                       public PiImInventoryWidgetManager,
                                       public PixScriptEngineUser,
                                       public PixPobNotificationSink,
                                       public PiEventHandler,
                                       public PixInventoryTreeHost
{
    Q_OBJECT
    Q_INTERFACES(PoImInventoryWidgetManager PiImInventoryWidgetManager)

public:
    ImInventoryWidgetManager();
    ~ImInventoryWidgetManager() override;

    virtual void setAvatarCustomisationResource(PixAvCustResource* resource);

    // PoImInventoryWidgetManager
    PiImInventoryWidgetManager* inventoryWidgetManager() override { return this; }
    void setZamtaImSession(PixImInventorySession* session) override;
    void setFolderTreeStore(PixOrganizerStorage* store) override;
    void setFolderTreeBuilder(PixOrganizerFolderTreeBuilder* builder) override;
    void setIconFileSystem(PiTfsFileSystem* fileSystem) override { iconFileSystem_ = fileSystem; }
    void setPobBriefcase(PoPobBriefcase* briefcase) override { briefcase_ = briefcase; }
    void setPilotDoid(u64 doid) override { pilotDoid_ = doid; }
    void setEnvironment(PixEnvironment* environment) override;
    void setEventQueue(PiEventQueue* queue) override { eventQueue_ = queue; }
    void setUrlOpener(PixImInventoryUrlOpener* opener) override { urlOpener_ = opener; }
    void setEdpropsManager(PixImInventoryEdpropsManager* manager) override { edpropsManager_ = manager; }
    void release() override;

    // PiImInventoryWidgetManager
    void addInventoryWidgetUser(PiImInventoryWidgetUser* user) override;
    void removeInventoryWidgetUser(PiImInventoryWidgetUser* user) override;
    InventoryTree* inventoryTree(int type) override;
    void saveOutfit(const WChar* name) override;
    InventoryTree* createInventoryTree(int type) override;
    int folderTypeOfTree(QWidget* tree) override;
    void createFolder(QWidget* tree) override;
    void setAvatarGender(int gender) override { gender_ = gender; }
    void setPilot(PiWobAvatar* avatar) override;

    // PixScriptEngineUser
    void onGetAndExecuteScriptComplete(StringId name, void* userData, ScriptValue result) override;
    void onGetAndExecuteScriptError(StringId name, void* userData, int code, const WChar* text) override;
    void onScriptReload(StringId name, void* userData, ScriptValue result) override;

    // PixPobNotificationSink
    void onPobNotification(PobMessage* message, bool fromDirectory) override;

    // PiEventHandler
    void onEvent(unsigned id) override;
    Name name() override;

    // PixInventoryTreeHost
    AccoutrementObject* accoutrementObjectOfItem(QTreeWidgetItem* item) override;
    void saveFolderTree(InventoryOrganizerFolder* root) override;
    PixOrganizerStorage* folderTreeStore() override { return folderTreeStore_; }
    void notePendingEntry(InventoryTree* tree, u64 poid) override;
    PiTfsFileSystem* const* iconFileSystemLocation() override { return &iconFileSystem_; }
    bool openNamedUrl(const WChar* name, const std::vector<std::u16string>& args) override;
    u64 pilotDoid() override { return pilotDoid_; }

    // The worn poids of the pilot (the substitute when none is set) added to the set.
    void addWornPoidsToSet(std::unordered_set<u64>* set);
    // Removes the entry with that id: scope 0 every tree, 1 the wardrobe, 2 the gear.
    void onPobRemoved(u64 id, int scope);
    // A new accoutrement object of a pob with a stored script value, or null.
    AccoutrementObject* accoutrementObject(u64 poid);
    void loadWardrobeFromBriefcase();
    void loadGearFromBriefcase();

    // State, for the windows and tests.
    unsigned wardrobeDelayEventId() const { return wardrobeDelayEventId_; }
    unsigned briefcaseGearDelayEventId() const { return briefcaseGearDelayEventId_; }
    unsigned avCustResourceDelayEventId() const { return avCustResourceDelayEventId_; }
    bool wardrobeLoaded() const { return wardrobeLoaded_; }
    bool sinkRegistered() const { return sinkRegistered_; }
    size_t pendingWardrobeCount() const { return pendingWardrobe_.size(); }
    size_t pendingGearCount() const { return pendingGear_.size(); }
    size_t outfitRequestCount() const { return outfitRequests_.size(); }
    size_t scriptRequestCount() const { return scriptRequests_.size(); }
    bool hasScriptValue(u64 poid) const { return scriptValues_.count(poid) != 0; }
    InventoryDelegate* delegate() const { return delegate_; }
    FakeInventoryPilot* fakePilot() const { return fakePilot_; }
    AccoutrementScriptHelper* scriptHelper() const { return scriptHelper_; }
    // The poid the item carries.
    static u64 itemPoid(QTreeWidgetItem* item);

public slots:
    void putOnItem(QTreeWidgetItem* item);
    void toggleItem(QTreeWidgetItem* item, int column);
    void takeOffItem(QTreeWidgetItem* item);
    void renameOutfit(QTreeWidgetItem* item);
    void deleteOutfit(QTreeWidgetItem* item);

private:
    class TreeLoad;
    class OutfitRequest;
    struct ScriptRequest
    {
        PixTaskRequest* request = nullptr;
        u64 poid = 0;
    };

    static int treeIndex(int type);
    void checkReady();
    void askSessionForResource();
    void folderLoaded(int type);
    void registerSink();
    void addPob(PiPob* pob);
    void runScript(const StringId& path, PiPob* pob);
    void updateItem(AccoutrementObject* object, PiPob* pob);
    // A new item with a fresh entry id, at the top or the end of the tree, flagged changed.
    InventoryWidgetItem* newEntryItem(InventoryTree* tree, u64 id, bool atTop);
    void addLooksetItem(PiPob* pob);
    void addGearItem(PiPob* pob);
    std::u16string gearName(PiPob* pob);
    void putOnOrTakeOff(QTreeWidgetItem* item, const StringId& action);
    void refreshItemsOf(const std::unordered_set<u64>& poids);
    void sendOutfitRequest(int kind, const WChar* service, const WChar* command,
                           const std::vector<std::pair<std::u16string, std::u16string>>& query);
    void finishScript(void* userData);
    void treeLoadEnded(TreeLoad* load);

    bool wardrobeLoaded_ = false;
    bool sinkRegistered_ = false;
    int wardrobeTreesLoaded_ = 0;
    PixImInventoryUrlOpener* urlOpener_ = nullptr;
    PiEventQueue* eventQueue_ = nullptr;
    PixImInventoryEdpropsManager* edpropsManager_ = nullptr;
    unsigned wardrobeDelayEventId_ = ImInventoryNoEvent;
    unsigned briefcaseGearDelayEventId_ = ImInventoryNoEvent;
    unsigned avCustResourceDelayEventId_ = ImInventoryNoEvent;
    std::unordered_map<u64, ScriptValue> scriptValues_;
    std::unordered_set<u64> pendingWardrobe_;
    std::unordered_set<u64> pendingGear_;
    PoPobBriefcase* briefcase_ = nullptr;
    PixImInventorySession* session_ = nullptr;
    PiTfsFileSystem* iconFileSystem_ = nullptr;
    std::list<ScriptRequest*> scriptRequests_;
    std::list<OutfitRequest*> outfitRequests_;
    InventoryDelegate* delegate_ = nullptr;
    FakeInventoryPilot* fakePilot_ = nullptr;
    PiWobAvatar* pilot_ = nullptr;
    AccoutrementScriptHelper* scriptHelper_ = nullptr;
    PixScriptEngine* scriptEngine_ = nullptr;
    PixOrganizerStorage* folderTreeStore_ = nullptr;
    PixOrganizerFolderTreeBuilder* folderTreeBuilder_ = nullptr;
    std::list<TreeLoad*> treeLoads_;
    std::vector<PiImInventoryWidgetUser*> users_;
    u64 pilotDoid_ = 0;
    PixEnvironment* environment_ = nullptr;
    // Types 0 and 4 to 11.
    InventoryTree* trees_[9] = {};
    PixAvCustResource* avatarCustomisationResource_ = nullptr;
    int gender_ = 0;
};
