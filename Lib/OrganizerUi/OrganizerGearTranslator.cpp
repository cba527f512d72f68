/*
 * Keeps one object for each handled pob of the briefcase and shows these objects as folder
 * entries, menu entries with submenus and rows of an owner-drawn list. Briefcase notifications or
 * a full load create an object; its script, live item, world object and, for documents, stored
 * properties then fill in kind, name, status and picture. Menu choices pass the script's and the
 * bundle's rules before they reach the transfer, a web page, a recall or the script. Timers,
 * scripts and requests report back by id or by an address that is looked up, because an object may
 * be gone by then. Loading needs connectServices, an organizer ready for the pilot and a ready
 * briefcase.
 */
#include "OrganizerUi/OrganizerGearTranslator.h"

#include "AvCustResourceApi/PixAvCustResource.h"
#include "AvManClient/PoxAvManClientFactory.h"
#include "Env/EnvAccessors.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "GuiConstants/GuiConstantsCommonWord.h"
#include "LogApi/Log.h"
#include "Env/PixEnvironment.h"
#include "Organizer/PixOrganizer.h"
#include "Organizer/PixOrganizerFolder.h"
#include "Organizer/PixOrganizerFolderLoadProgress.h"
#include "Organizer/PixOrganizerInventoryAggregator.h"
#include "Organizer/PixOutZamtaTransitionManager.h"
#include "UiWin32/PixOutZamtaWindowSpawner.h"
#include "UiWin32/Win32UiButton.h"
#include "Url/PoxUrlGenerator.h"
#include "OrganizerUi/OrganizerGearMenu.h"
#include "OrganizerUi/OrganizerGearTransfer.h"
#include "Parts/PiPartsManager.h"
#include "GuiMenuApi/PixGuiMenu.h"
#include "GuiMan/GuiManMenuHooks.h"
#include "DataDriven/DataDrivenSprintf.h"
#include "OrganizerUi/OrganizerTabSupport.h"
#include "OrganizerUi/PixOrganizerFolderView.h"
#include "OrganizerUi/PixOrganizerWindowHost.h"
#include "Os/OsFile.h"
#include "Pob/AccoutrementScriptHelper.h"
#include "Pob/DeedLivePob.h"
#include "Pob/OrganizerPobFaces.h"
#include "Pob/PobBriefcase.h"
#include "Pob/WardrobeCategory.h"
#include "Script/PixScriptEngine.h"
#include "Fid/Fid.h"
#include "HostApi/PiWobAvatar.h"
#include "Script/FidSafeScriptFactory.h"
#include "TimeApi/PiTimeClock.h"
#include "Font/FontFunctions.h"
#include "Gra/GraAssetManager.h"
#include "Gra/GraPixels.h"
#include "Ui/UiEvent.h"
#include "ZamtaCore/PixOidpropManager.h"
#include "ZamtaRequestApi/Request.h"
#include "UnicodeApi/StdlibU.h"
#include "AppApi/PixClientAboutProductAssistant.h"
#include "EventApi/PiEventQueue.h"
#include "LogApi/PixSysMesgSender.h"
#include "Repo/PoxRepoMan1.h"
#include "ScriptService/PixDoidDiraMap.h"
#include "SoundDriver/PixSoundManager3.h"
#include "SysMesgMessage/SysMesgMessageFunctions.h"
#include "Dira/PiDira.h"
#include "Zamta/InterfaceStringId.h"
#include "ZoneApi/PixPlacesManager.h"

#include <algorithm>
#include <list>
#include <map>
#include <memory>
#include <unordered_set>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

LogFacilityHandle sLog(u"Organizer");

// The entries of the owner-drawn "My Things" list.
constexpr int OrganizerGearEntryHeight = 36;
// The status line starts this many pixels below the name. drawEntry also adds it to the text
// height when it centres a two-line entry, so a larger font size needs a larger drop or the lines
// overlap.
constexpr int OrganizerGearEntryStatusDrop = 14;
constexpr const char* OrganizerGearEntryFace = "Tahoma";
constexpr int OrganizerGearEntryFontSize = 11;
constexpr int OrganizerGearEntryMargin = 2;
// Beside a 32-pixel picture.
constexpr int OrganizerGearEntryTextLeft = 38;
constexpr u32 OrganizerGearEntrySelectedPaper = 0x0A246A;
constexpr u32 OrganizerGearEntryUnfocusedPaper = 0xC0C0C0;
GuiConstantsCommonWord kWordFetching(u"CommonWord: Fetching Amount...");

// Types listed here get an object in addPob and load the script their url names, through
// HasOwnScript. A type added here also needs a folder in place, which otherwise logs it as
// unhandled and leaves it out of the folders.
bool IsExtension(u64 pobType)
{
    return pobType == PobTypeGameKitExtension || pobType == PobTypeTravelTicketPob ||
           pobType == PobTypeCustomPartPob || pobType == PobTypeMovieChannelPob;
}

// A pob's script runs only from a name below the resources root.
bool ScriptNameAllowed(const WChar* name)
{
    // Null and empty names fail first, then any name with a character above 0x7F. After that the
    // narrowing to bytes loses nothing, and the path check sees exactly the characters of the
    // name. Script urls and picture names both pass through here.
    if (name == nullptr || name[0] == 0)
        return false;
    std::string bytes;
    for (const WChar* p = name; *p != 0; ++p) {
        if (*p > 0x7F)
            return false;
        bytes.push_back(static_cast<char>(*p));
    }
    return OsFileNameStaysBelow(bytes.c_str(), bytes.size());
}

// Pob types whose own script describes them.
bool HasOwnScript(u64 pobType)
{
    return pobType == PobTypeDeed || pobType == PobTypeLinkPob || pobType == PobTypeAvAccoutrement ||
           pobType == PobTypeStoryKitPob || IsExtension(pobType);
}

// Both types share scripts by index instead of loading one of their own, keep their own text as
// name and show no script picture, so several methods branch on this test.
bool IsLookOrOutfit(u64 pobType)
{
    return pobType == PobTypeAvLookset || pobType == PobTypeAvOutfit;
}

// The shared scripts of looksets and outfits, by the pob's type and productsPid.
constexpr const WChar* kSharedScripts[4] = {u"Av/mt0/zs4.zs", u"Av/ft0/zs5.zs", u"Av/mt0/zs1.zs", u"Av/ft0/zs2.zs"};

// What a live item offers the organizer beyond its record; null when the pob has no live item.
PixOrganizerBundle* BundleOf(PiPob* pob)
{
    // The cast is right only because getInterface is asked for the interface of the same name; the
    // name and the cast type have to change together. The name is made once, on the first call.
    static const StringId name(u"PixOrganizerBundle");
    return pob != nullptr ? static_cast<PixOrganizerBundle*>(pob->getInterface(name, 0)) : nullptr;
}

PixOrganizerActivatablePob* ActivatablePobOf(PiPob* pob)
{
    static const StringId name(u"PixOrganizerActivatablePob");
    return pob != nullptr ? static_cast<PixOrganizerActivatablePob*>(pob->getInterface(name, 0)) : nullptr;
}

// A text a live item gives, null when it gives none or an empty one.
const WChar* GivenText(const WChar* text)
{
    return text != nullptr && text[0] != 0 ? text : nullptr;
}

PixOrganizerActivatableItem* ActivatableItemOf(PiPob* pob)
{
    static const StringId name(u"PixOrganizerActivatableItem");
    return pob != nullptr ? static_cast<PixOrganizerActivatableItem*>(pob->getInterface(name, 0)) : nullptr;
}

// The name asked for is derived from the type itself, so it stays in step with the PiDira cast
// made on the result in liveObject.
const StringId& DiraInterfaceName()
{
    static const StringId name = InterfaceStringIdFromTypeInfo(typeid(PiDira));
    return name;
}

const StringId& AvatarInterfaceName()
{
    static const StringId name = InterfaceStringIdFromTypeInfo(typeid(PiWobAvatar));
    return name;
}

// Steps between two looks for the items' world objects.
constexpr u32 OrganizerGearFollowSteps = 31;

// The engine of the translator's domain that runs the item scripts.
constexpr const WChar* OrganizerGearScriptEngineName = u"OrganizerGearMenuMan1 pob ScriptEngine";

int SharedScriptIndex(PiPob* pob)
{
    // The index picks from kSharedScripts and from shared_, which run in the same order. A lookset
    // gives 0 for productsPid 4 and 1 for another; an outfit gives 2 for productsPid 1 and 3 for
    // another. So an outfit with productsPid 4 lands on 3.
    if (pob->type() == PobTypeAvLookset)
        return pob->productsPid() == 4 ? 0 : 1;
    return pob->productsPid() == 1 ? 2 : 3;
}

// Every item id in the folder's tree.
void CollectItemIds(PixOrganizerFolder* folder, std::unordered_set<u64>* ids)
{
    // The walk ends at the first null record, and the iterator must be released afterwards on this
    // one exit. Sub-folder ids themselves are not collected, only the items below them.
    PixOrganizerFolderIterator* it = folder->firstChild();
    for (const OrganizerFolderRecord* r = it->record(); r != nullptr; r = it->next()) {
        if (r->type == OrganizerNodeFolder) {
            if (PixOrganizerFolder* sub = it->subfolder())
                CollectItemIds(sub, ids);
        } else {
            ids->insert(r->id);
        }
    }
    it->release();
}

// The item ids of a folder's tree in the folder's order, each sub-folder's after its place.
void CollectItemIdsInOrder(PixOrganizerFolder* folder, std::vector<u64>* ids)
{
    // Works like CollectItemIds but into a vector, because updateMenuItems refreshes the entries
    // in the order the menu shows them and may stop part of the way.
    PixOrganizerFolderIterator* it = folder->firstChild();
    for (const OrganizerFolderRecord* r = it->record(); r != nullptr; r = it->next()) {
        if (r->type == OrganizerNodeFolder) {
            if (PixOrganizerFolder* sub = it->subfolder())
                CollectItemIdsInOrder(sub, ids);
        } else {
            ids->push_back(r->id);
        }
    }
    it->release();
}

class GearTranslator;

// A recall of the object under way: how many requests are out, the "Please wait" timer and the
// watch for the object coming back into the world.
struct RepoWait final : PiEventHandler, PixDoidDiraMapRequester
{
    RepoWait(GearTranslator* translator, u64 objectId) : owner(translator), id(objectId) {}
    ~RepoWait() { stop(); }
    RepoWait(const RepoWait&) = delete;
    RepoWait& operator=(const RepoWait&) = delete;
    // Ends the wait but keeps the struct, so the next recall of the object starts again from a
    // count of 0. A report of the watched object that still arrives is ignored, as repoObjectUp
    // asks for a count above 0.
    void stop()
    {
        cancelTimer();
        if (watch != nullptr)
            watch->cancelRequest();
        watch = nullptr;
        count = 0;
    }
    void cancelTimer()
    {
        // The queue is stored by repoAnswered before a timer is ever added, so a set timer has the
        // queue it belongs to. Clearing the id makes a second call harmless.
        if (timer != EventIdNull && queue != nullptr)
            queue->removeEvent(timer);
        timer = EventIdNull;
    }
    void onEvent(unsigned) override;
    Name name() override { return Name(u"OrganizerGearRepoWait"); }
    void onDoidInterface(u64 doid, void* face) override;

    GearTranslator* owner;
    u64 id;
    // Requests sent since the last stop. An answer does not lower it: if two recalls go out before
    // the object is back, the count stays 2 and repoAnswered shows the wait message at once
    // instead of after two seconds.
    int count = 0;
    PiEventQueue* queue = nullptr;
    unsigned timer = EventIdNull;
    PixRequest* watch = nullptr;
};

// A document's properties ("/p_ZamtaDoc": a document's own, a link's of the document it names),
// asked again after a failure with a delay that doubles from 5 s up to 180 s.
struct DocProps final : PixRequester, PiEventHandler
{
    DocProps(GearTranslator* translator, u64 objectId, u64 documentOid)
        : owner(translator), id(objectId), oid(documentOid)
    {
    }
    ~DocProps()
    {
        stop();
        if (subtree != nullptr)
            subtree->release();
    }
    DocProps(const DocProps&) = delete;
    DocProps& operator=(const DocProps&) = delete;
    void start(PixEnvironment* env);
    // Cancels whatever is out. The request writes into loaded and reports to this struct, and the
    // timer calls it, so neither may outlive it or run beside a newly started one. The destructor
    // and start both depend on this. The delay is left as it is.
    void stop()
    {
        if (request != nullptr)
            request->cancelRequest();
        request = nullptr;
        if (timer != EventIdNull && queue != nullptr)
            queue->removeEvent(timer);
        timer = EventIdNull;
    }
    void onRequestComplete() override;
    void onRequestError(int code, const WChar* text) override;
    void onEvent(unsigned) override;
    Name name() override { return Name(u"OrganizerGearDocProps"); }
    // The value of a child of the document, null when it has none or an empty one.
    const WChar* text(const WChar* child);

    GearTranslator* owner;
    u64 id;
    u64 oid;
    PixTaskRequest* request = nullptr;
    // Where a running request puts its result. It moves to subtree only on completion, so text()
    // goes on answering from the earlier properties while a new request is out.
    PixOidpropSubtree* loaded = nullptr;
    PixOidpropSubtree* subtree = nullptr;
    // Seconds to the next try. onRequestError uses the value and then doubles it: 5, 10, 20, 40,
    // 80, 160, then 180 each time, since 320 is cut to the limit.
    double delay = 5.0;
    PiEventQueue* queue = nullptr;
    unsigned timer = EventIdNull;
};

// What the translator knows of one item. The clone in pob, the use of the picture and the menu
// entry are not given back by a destructor here, so an object has to leave the map through
// GearTranslator::destroy; repo and doc stop their own requests when they are freed.
struct GearObject
{
    u64 id = 0;
    int type = OrganizerGearObjectTypeNone;
    PiPob* pob = nullptr;
    // The kind of the folder the item is filed in, -1 while it is in none. place returns at once
    // when this is not negative, so a move is always unplace followed by place.
    int folder = -1;
    // The wardrobe category the script names (AccoutrementTypeUnset until it answers).
    int category = AccoutrementTypeUnset;
    // Set by readScript from the script's answer. It decides enabledBehavior 2 and 3, the grey
    // picture in the menu and whether a document offers Repossess.
    bool wearing = false;
    // What the item's script returned (invalid until it ran).
    ScriptValue table;
    // The table handed to its script's functions as self, made on first use.
    ScriptValue self;
    // Carried by the pilot's avatar.
    bool inGear = false;
    // Its world object (its pob's details) was up when its script was last read.
    bool objectUp = false;
    // objectView hands out pointers to the two text arrays. They hold as long as the object is in
    // the map, and a later description or script answer shows through them.
    WChar name[OrganizerGearNameSize] = {};
    WChar status[OrganizerGearStatusSize] = {};
    // The picture its script names; empty for wearables.
    std::u16string icon;
    // Its entry in a "My Things" menu: the menu, the entry and the entry's submenu.
    PixGuiMenu* parentMenu = nullptr;
    // 0 means that the item has no entry, which is why addMenuEntry gives up when the menu hands
    // back an id of 0.
    u32 entry = 0;
    PixGuiMenu* submenu = nullptr;
    // Made by the first recall.
    std::unique_ptr<RepoWait> repo;
    // The item whose bundle holds this one (0 for none) and the key its bundle lists it under.
    u64 bundle = 0;
    // A bundle may list an item by its object id or by its pob's details (see findContained). The
    // key is kept as the bundle gave it, so that bundleRule can find the same line of the bundle
    // again.
    u64 bundleKey = 0;
    // The properties of a document, or of the document a link names.
    std::unique_ptr<DocProps> doc;
    // The name its world object last had, kept for items whose pob asks for it; read from the
    // store once.
    std::u16string cachedName;
    bool cacheRead = false;
};

// One Zamtabucks entry of a menu.
struct ZamtabucksEntry
{
    u32 widget = 0;
    PixGuiMenu* menu = nullptr;
    PixGuiMenu* submenu = nullptr;
};

// One recall request of an item; it reports to the translator, which then frees it.
struct RepoTramp final : PixRepoManRequester
{
    RepoTramp(GearTranslator* translator, u64 itemPoid, const WChar* itemName) : owner(translator), poid(itemPoid)
    {
        // The name is copied because the item may have been renamed or destroyed when the answer
        // comes; the failure message still has to name it.
        SnprintfU(name, OrganizerGearNameSize, u"%s", itemName);
    }
    void onRepoManSuccess(PixRequest*) override;
    void onRepoManError(PixRequest*, const WChar* text) override;

    GearTranslator* owner;
    u64 poid;
    WChar name[OrganizerGearNameSize] = {};
    PixRequest* request = nullptr;
};

// One folder group as a tab of the Organizer window: its roots, its tool buttons (Sort, Return or
// Discard, Shop, Use) and the labels of its entries.
class GearTab final : public PixOrganizerWindowTab, public PixOrganizerViewController
{
public:
    GearTab(GearTranslator* owner, bool myThings, std::vector<int> kinds)
        : owner_(owner), myThings_(myThings), kinds_(std::move(kinds))
    {
    }

    void attachView(PixOrganizerWindowHost* host) override;
    bool attached() const { return host_ != nullptr; }
    void activate() override;
    // step and updateMenuItems call showFetching on both tabs, active or not. Clearing the flag
    // makes that call return early for a tab that is not in front, so it does not touch the label.
    void deactivate() override { fetchingShown_ = false; }
    void command(u32 code) override;
    // The "Fetching..." label while the items are below 100 percent fetched.
    void showFetching(int percent);
    PixOrganizerViewController* controller() override { return this; }
    void windowShown(bool) override {}

    bool entryLabel(PixOrganizerFolderIterator* entry, bool inList, WChar* text, int* icon, int* selected) override;
    bool deleteEntries(PixOrganizerEntryEnumeration*) override { return true; }
    bool entryActivated(PixOrganizerFolderIterator*) override { return true; }
    bool acceptDrop(PixOrganizerFolderIterator*, PixOrganizerFolderIterator*) override { return true; }
    bool canEdit(PixOrganizerFolderIterator* entry) override { return entry->type() == OrganizerNodeFolder; }
    bool labelEdited(PixOrganizerFolderIterator*, const WChar*) override { return true; }
    void selectionChanged(PixOrganizerEntryEnumeration* selection) override;
    void folderShown(PixOrganizerEntryEnumeration* shown) override;

private:
    GearTranslator* owner_;
    bool myThings_;
    std::vector<int> kinds_;
    PixOrganizerWindowHost* host_ = nullptr;
    bool fetchingShown_ = false;
};

class GearTranslator final : public OrganizerGearTranslator,
                             public PixOrganizerInventoryAggregator,
                             public PixPobNotificationSink,
                             public PixOrganizerUser,
                             public PixScriptEngineUser,
                             public PiGraAssetUser,
                             public PixOrganizerFolderTranslator,
                             public PixGuiMenuUser,
                             public PixGuiManZamtabucksMenuFiller,
                             public PixOrganizerEntryRenderer,
                             public OrganizerGearTransferListener,
                             public PixOrganizerFolderLoadProgress
{
public:
    // The tabs only store the pointer they are given, so it can be passed on while the other
    // members are still being built. The listener is set in the body, when transfer_ exists.
    GearTranslator()
        : things_(this, true, {OrganizerFolderTypeThings}),
          wardrobe_(this, false, {OrganizerFolderTypeHairStyles, OrganizerFolderTypeCosmetics, OrganizerFolderTypeTops,
                           OrganizerFolderTypeBottoms, OrganizerFolderTypeFootwear, OrganizerFolderTypeAccessories,
                           OrganizerFolderTypeOutfitFavorites, OrganizerFolderTypeLooksets})
    {
        resetBalanceText();
        transfer_->setListener(this);
    }

    // OrganizerGearTranslator
    void setEnvironment(PixEnvironment* environment) override
    {
        // env_ still names the old environment here, so this has to come before the assignment.
        // The variable is cleared only if it holds this translator; an aggregator set there by
        // someone else stays.
        unpublish();
        env_ = environment;
        transfer_->setEnvironment(env_);
        if (env_ != nullptr)
            env_->setVariable(OrganizerInventoryAggregatorEnvName, static_cast<PixOrganizerInventoryAggregator*>(this),
                              true);
    }
    void setPilotDoid(u64 doid) override
    {
        // accepting() depends on the pilot, so a load that was only waiting for the right pilot
        // can start now; step is called at once instead of waiting for the next regular one.
        pilot_ = doid;
        transfer_->setPilotDoid(doid);
        step();
    }
    void connectServices() override
    {
        // Earlier registrations are dropped first, so that calling this twice does not add the
        // translator twice as a sink or user. The script engine and the helper are made on the
        // first call with an environment and are kept through later reconnects.
        disconnect();
        organizer_ = env_ != nullptr ? GetOrganizer(env_) : nullptr;
        briefcase_ = env_ != nullptr ? GetPobBriefcase(env_) : nullptr;
        resetBalanceText();
        if (scripts_ == nullptr && env_ != nullptr) {
            // The domain's engine is made under the translator's name before the helper takes it.
            FidInnerScope scope(this);
            engine_ = MyFidScriptEngine(env_, StringId(OrganizerGearScriptEngineName));
            if (engine_ != nullptr)
                engine_->setGlobalUserType("env", env_, "PixEnvironment");
            scripts_ = NewAccoutrementScriptHelper();
            scripts_->setEnvironment(env_);
        }
        if (briefcase_ != nullptr && briefcase_->notificationSource() != nullptr)
            briefcase_->notificationSource()->addPobNotificationSink(this);
        // Set before addUser: if the organizer reports ready from inside that call, organizerReady
        // runs step, and step must already find the load pending.
        reloadPending_ = true;
        if (organizer_ != nullptr)
            organizer_->addUser(this);
    }
    PixOrganizerWindowTab* folderGroup(bool myThings) override
    {
        return myThings ? static_cast<PixOrganizerWindowTab*>(&things_) : &wardrobe_;
    }
    void step() override
    {
        // The flag is cleared before the load, so the two showFetching calls after it pass 100 and
        // take the label away. When one of the conditions is missing the flag stays set and the
        // next step tries again.
        if (reloadPending_ && accepting() && briefcase_ != nullptr && briefcase_->isReady()) {
            reloadPending_ = false;
            loadAll();
            things_.showFetching(fetchPercent());
            wardrobe_.showFetching(fetchPercent());
        }
        // steps_ is raised before the test, so the world objects are compared on calls 31, 62, 93
        // and so on, and not on the first one.
        if (++steps_ % OrganizerGearFollowSteps == 0 && accepting())
            followWorldObjects();
    }
    u32 objectCount() override { return static_cast<u32>(objects_.size()); }
    bool objectView(u64 id, OrganizerGearObjectView* view) override
    {
        // Fills the view with pointers into the object and its texts, without copies, so the
        // caller must not keep it past the object. The picture counts as there only at asset
        // status 1, the same test drawEntry makes before it reads the pixels. An unknown id leaves
        // the view untouched.
        auto it = objects_.find(id);
        if (it == objects_.end())
            return false;
        const GearObject& o = it->second;
        auto picture = pictures_.find(o.icon);
        *view = {o.type,   o.pob != nullptr ? o.pob->type() : 0,
                 o.folder, o.name,
                 o.status, o.wearing,
                 o.icon.c_str(), picture != pictures_.end() && picture->second.asset->status() == 1};
        return true;
    }
    PixOrganizerFolderTranslator* folderTranslator() override { return this; }
    PixGuiManZamtabucksMenuFiller* zamtabucksMenuFiller() override { return this; }
    // There are only two values: 0 while a full load is due, 100 once it has run. Scripts that are
    // still loading do not lower it; their items read "Loading..." instead.
    int fetchPercent() override { return reloadPending_ ? 0 : 100; }
    // PixOrganizerFolderLoadProgress: the main menu's "Fetching..." row asks "My Things".
    int loadPercentage() override { return fetchPercent(); }
    u64 balance() override { return balance_; }
    const WChar* balanceText() override { return balanceText_; }

    // PixPobNotificationSink
    void onPobNotification(PobMessage* message, bool) override;

    // PixOrganizerInventoryAggregator
    int applyActivePobMenuAction(u64 id, const StringId& action) override;
    PoXmlDocument* inventoryAsXml(u64, int) override { return nullptr; }
    void handleGive(u64 id) override { transferObject(OrganizerGearTransferGive, id); }
    void handleTrade(u64 id) override
    {
        if (const GearObject* o = object(id))
            transfer_->trade({o->type, o->name, o->pob, o->id});
    }
    void handleAuction(u64 id) override;
    void handleReturn(u64 id) override;
    void handleAbout(u64 id) override;
    // Called by live items from their own domain: what it keeps is the translator's.
    void notifyActivatablePobChanged(PiPob* pob) override
    {
        FidInnerScope scope(this);
        if (pob != nullptr && accepting())
            changePob(pob);
    }
    void updateMenuItems() override;

    // PixOrganizerFolderTranslator
    void itemChosen(u64) override {}
    void itemSubmenuOpening(u64 id, PixGuiMenu* submenu, PixGuiMenu*, u32) override
    {
        // The submenu is filled again each time it is about to open, so that worn state, transfer
        // flags and script rules are those of that moment and not of the time the entry was made.
        auto it = objects_.find(id);
        if (it == objects_.end())
            return;
        if (submenu != nullptr)
            openSubmenu_ = submenu;
        buildSubmenu(it->second);
    }
    void beginMenuItems(PixOrganizerFolder*, PixGuiMenu*) override {}
    u32 addMenuEntry(u64 id, PixGuiMenu* menu, u32 after) override;
    void endMenuItems(PixOrganizerFolder*, PixGuiMenu*) override {}
    void menuOpened(PixOrganizerFolder* folder, PixGuiMenu*) override
    {
        // currentFolder_ must be set before the refresh, because updateMenuItems goes through the
        // items of that folder only. Before the organizer is ready there is nothing to refresh,
        // and the folder is not remembered.
        if (!accepting())
            return;
        currentFolder_ = folder;
        updateMenuItems();
    }
    void menuDetached(PixOrganizerFolder* folder, PixGuiMenu* menu) override
    {
        // Another folder's menu may have opened before this one was detached, so the current
        // folder is cleared only if it is still this one. The objects' pointers to the menu go in
        // either case.
        if (currentFolder_ == folder)
            currentFolder_ = nullptr;
        forgetMenu(menu);
    }
    void* translatorInterface(const StringId& name, int version) override
    {
        if (name == StringId(OrganizerFolderLoadProgressName) && version <= 1)
            return static_cast<PixOrganizerFolderLoadProgress*>(this);
        return nullptr;
    }

    // PixGuiMenuUser
    void activateChoice(PixGuiMenu* menu, u32 entryId) override;
    void onSubMenuOpening(PixGuiMenu* submenu, PixGuiMenu*, u32) override
    {
        if (GearObject* o = objectBySubmenu(submenu))
            buildSubmenu(*o);
    }
    void onMenuDestroyed(PixGuiMenu* menu) override
    {
        // The objects let go of the menu first, so that none still points to it when it is gone.
        forgetMenu(menu);
        menu->removeGuiMenuUser(this);
    }
    void onMenuClosed(PixGuiMenu*) override {}

    // PixGuiManZamtabucksMenuFiller
    void fillZamtabucksMenu(PixGuiMenu* submenu, PixGuiMenu* menu, u32 widget) override;

    // PixOrganizerEntryRenderer
    int entryHeight() override { return OrganizerGearEntryHeight; }
    void drawEntry(GrasterDesc* raster, PixOrganizerFolderIterator* entry, u32 flags) override;

    // PiGraAssetUser: item pictures are asked for when shown (the entries read their state); the
    // owner-drawn list is drawn again when one arrives or changes.
    void onGraAssetPurged(PiGraAsset*) override {}
    void onGraAssetReady(PiGraAsset*) override { redrawEntries(); }
    void onGraAssetChanged(PiGraAsset*) override { redrawEntries(); }
    void redrawEntries()
    {
        if (icons_.view != nullptr)
            icons_.view->redraw(false, true);
    }

    // PixScriptEngineUser
    void onGetAndExecuteScriptComplete(StringId, void* userData, ScriptValue result) override;
    void onGetAndExecuteScriptError(StringId name, void* userData, int code, const WChar* text) override;
    void onScriptReload(StringId, void*, ScriptValue) override {}

    // PixOrganizerUser
    void folderCreated(PixOrganizerFolder*) override {}
    void organizerReady(bool ready, u64 pilot) override
    {
        if (ready) {
            pilot_ = pilot;
            transfer_->setPilotDoid(pilot);
        }
        // Without its folders the organizer cannot file anything, so the objects go and the load
        // is marked as due. When the organizer is ready again, step rebuilds them from the
        // briefcase.
        if (!ready) {
            destroyAll();
            reloadPending_ = true;
            return;
        }
        // The folders are new: every object is filed again.
        for (auto& [id, o] : objects_) {
            // The folder is reset by hand and not through unplace: the folders are new, so there
            // is nothing to take the item out of, and place would skip an object that still claims
            // a folder.
            o.folder = -1;
            place(o);
        }
        step();
    }

    PixOrganizer* organizer() { return organizer_; }
    // The drawer and wardrobe item pictures in the folder view's image list, loaded once for the
    // view both tabs share.
    struct TabIcons
    {
        PixOrganizerFolderView* view = nullptr;
        // -1 stands for no picture. entryLabel gives the same value for the items of "My Things",
        // whose pictures drawEntry paints itself.
        int drawerOpen = -1, drawerClosed = -1, item = -1;
    };
    const TabIcons& icons() { return icons_; }
    bool otherTabAttached(const GearTab* tab) const { return (tab == &things_ ? wardrobe_ : things_).attached(); }
    void loadTabIcons(PixOrganizerFolderView* view)
    {
        // The picture numbers are those of one view's image list, so they are loaded again for
        // another view and cleared for none. Both tabs call this with the same view, and the
        // second call returns here.
        if (view == icons_.view)
            return;
        // A view let go of may be gone already (the window frees it before detaching its tabs).
        icons_ = TabIcons();
        icons_.view = view;
        if (view == nullptr)
            return;
        view->setEntryRenderer(this);
        icons_.drawerOpen = view->loadIcon(u"organizer/ico_drawer_open.png", u"organizer/ico_drawer_open_mask.png");
        icons_.drawerClosed = view->loadIcon(u"organizer/ico_drawer_closed.png", u"organizer/ico_drawer_closed_mask.png");
        icons_.item = view->loadIcon(u"organizer/ico_wardrobe_item.png", u"organizer/ico_wardrobe_item_mask.png");
    }
    void shopClicked()
    {
        const StringId url = GenerateGenericUrl(u"CatalogUrl");
        if (url.isNull()) {
            ZLOG(sLog, 2, u"tag=7a7b9598 OrganizerGearTranslator::shopClicked - GenerateGenericUrl returned NULL.\n");
            return;
        }
        openPage(url, u"Zamta_Catalog");
    }
    // Whether the object's pob may be returned: not in a transfer, not marked, not an outfit.
    bool returnable(u64 id)
    {
        const GearObject* o = object(id);
        if (o == nullptr || o->pob == nullptr)
            return false;
        // Both flags block the return on their own. The pob type and the folder are tested as
        // well, so an outfit is refused even if its flags would allow it.
        const u64 flags = o->pob->flags();
        return (flags & (PobFlagsIsInvolvedInTransfer | PobFlagsNoReturn)) == 0 &&
               o->pob->type() != PobTypeAvOutfit && o->folder != WardrobeCategoryOutfitFavorites;
    }
    // Return reads Discard for links, for documents that cannot be returned and for pobs without a
    // return price grid.
    bool discards(u64 id)
    {
        GearObject* o = object(id);
        if (o == nullptr || o->pob == nullptr)
            return false;
        if (o->type == OrganizerGearObjectTypeZamtaDoc && !documentReturnable(*o, true))
            return true;
        return o->type == OrganizerGearObjectTypeLinkPob || o->pob->returnPriceGridsId() == 0;
    }
    // The parts of the car the pilot sits in (vehicle doid 0).
    PiPartsManager* partsManager() { return env_ != nullptr ? GetPartsManager(env_) : nullptr; }
    // For a vehicle part with a parts manager: whether it can be used and whether it is installed.
    bool partState(u64 id, bool* usable, bool* installed)
    {
        // On false the two outputs are left as they were, so callers set them to false before the
        // call. Without the part flag, a pob or a parts manager the question has no answer, which
        // is not the same as a part that cannot be used.
        const GearObject* o = object(id);
        PiPartsManager* parts = partsManager();
        if (o == nullptr || o->pob == nullptr || parts == nullptr || (o->pob->flags() & PobFlagsIsPart) == 0)
            return false;
        *usable = parts->canAttachPart(o->pob->poid(), o->pob->productsPid(), 0);
        *installed = parts->isPartInstalled(o->pob->poid(), o->pob->productsPid(), 0);
        return true;
    }
    // Installs the part, or takes it off when it is installed; true when it is now installed.
    bool usePart(u64 id)
    {
        // partState gives the state before the change, and the return value is its opposite; the
        // parts manager is not asked again. False therefore means either that the part was taken
        // off or that there was nothing to switch, and the caller labels the button "Use" in both
        // cases.
        bool usable = false, installed = false;
        if (!partState(id, &usable, &installed))
            return false;
        const GearObject* o = object(id);
        if (installed)
            partsManager()->detachPart(o->pob->poid(), o->pob->productsPid(), 0);
        else
            partsManager()->attachPart(o->pob->poid(), o->pob->productsPid(), 0);
        return !installed;
    }
    GearObject* object(u64 id)
    {
        auto it = objects_.find(id);
        return it == objects_.end() ? nullptr : &it->second;
    }

    // OrganizerGearTransferListener: an object given or lent away is no longer recalled.
    void giveLendRequested(u64 doid) override
    {
        // The doid is used as a key of the map, which suits a deed because it is kept under the
        // doid of the object it stands for. Stopping the wait also keeps its "Please wait" message
        // from appearing later.
        auto it = objects_.find(doid);
        if (it != objects_.end() && it->second.repo != nullptr)
            it->second.repo->stop();
    }

    // A recall's report: the request is over and its requester freed.
    void repoAnswered(RepoTramp* tramp, bool succeeded, const WChar* text);
    void pickUpLot(PiPob& pob);
    // A document's properties have loaded, or are due to be asked again.
    void documentLoaded(u64 id);
    void retryDocument(u64 id)
    {
        auto it = objects_.find(id);
        if (it != objects_.end() && it->second.doc != nullptr)
            it->second.doc->start(env_);
    }
    // The "Please wait" timer of a recall that has not seen the object come back.
    void repoTimerDue(u64 id);
    // The recalled object is in the world again.
    void repoObjectUp(u64 id);

    // RunModeMixIn
    void stopOperating() override
    {
        // Requests that report to the translator are cancelled before anything they could touch is
        // taken down. disconnect comes before destroyAll and clears organizer_, so unplace finds
        // no organizer and the items stay in the organizer's folders while their objects go.
        dropRecalls();
        dropZamtabucksEntries();
        transfer_->reset(false);
        releaseSharedScripts();
        disconnect();
        destroyAll();
        balance_ = 0;
        resetBalanceText();
    }

private:
    ~GearTranslator() override
    {
        // Like stopOperating, but for good. The environment variable is cleared before the objects
        // go, so that nobody finds a half-dismantled aggregator there, and the script helper is
        // destroyed only after the objects and shared scripts that hold script values.
        dropRecalls();
        dropZamtabucksEntries();
        unpublish();
        disconnect();
        destroyAll();
        releaseSharedScripts();
        if (scripts_ != nullptr)
            scripts_->destroy();
        transfer_->deleteMe();
    }

    struct SharedScript;
    // Asked before notifications, opened menus and the full load are acted on. A pob notification
    // that comes too early is dropped, and the pending load later picks the pob up from the
    // briefcase.
    bool accepting() { return organizer_ != nullptr && organizer_->isReadyFor(pilot_); }
    void unpublish()
    {
        if (env_ != nullptr && env_->variable(OrganizerInventoryAggregatorEnvName) ==
                                   static_cast<PixOrganizerInventoryAggregator*>(this))
            env_->setVariable(OrganizerInventoryAggregatorEnvName, nullptr, true);
    }
    PixOutZamtaTransitionManager* transition()
    {
        return env_ != nullptr ? static_cast<PixOutZamtaTransitionManager*>(env_->variable(OutZamtaTransitionManagerEnvName))
                               : nullptr;
    }
    // Before a page of its own opens (Buy, Configure): the client state is kept and the dialog's
    // sound plays.
    void prepareOwnPage()
    {
        if (PixOutZamtaTransitionManager* t = transition())
            priorClientState_ = t->outZamtaClientState();
        if (PixSoundManager3* sounds = env_ != nullptr ? GetSoundManager3(env_) : nullptr)
            if (PixUISoundPlayer* ui = sounds->uiSoundPlayer())
                ui->playGeneric(0, 1.0, 0.0);
    }
    PoxRepoMan1* repoMan()
    {
        return env_ != nullptr ? GetRepoMan(env_) : nullptr;
    }
    PixDoidDiraMap* doidMap()
    {
        return env_ != nullptr ? static_cast<PixDoidDiraMap*>(env_->variable(DoidDiraMapEnvName)) : nullptr;
    }
    bool repossessVisible(GearObject& o);
    void repossess(GearObject& o);
    void recallDone(GearObject& o);
    void dropRecalls()
    {
        // The list is emptied before the first request is cancelled, so a call that comes back
        // during the cancelling finds no entry that is about to be freed. Cancelling comes before
        // the delete, because the request reports to its tramp.
        std::vector<RepoTramp*> tramps;
        tramps.swap(tramps_);
        for (RepoTramp* t : tramps) {
            if (t->request != nullptr)
                t->request->cancelRequest();
            delete t;
        }
    }
    void buyZamtabucks();
    void configure(GearObject& o);
    void teleport(GearObject& o);
    void transferObject(int kind, u64 id)
    {
        if (const GearObject* o = object(id))
            transfer_->start(kind, {o->type, o->name, o->pob, o->id});
    }
    void disconnect()
    {
        // A briefcase that has left the environment is gone: nothing to unregister from.
        const bool published = briefcase_ != nullptr && env_ != nullptr && GetPobBriefcase(env_) == briefcase_;
        if (published && briefcase_->notificationSource() != nullptr)
            briefcase_->notificationSource()->removePobNotificationSink(this);
        briefcase_ = nullptr;
        if (organizer_ != nullptr)
            organizer_->removeUser(this);
        organizer_ = nullptr;
    }
    // The fetching text stands in for an amount. balanceText_ has room for 31 characters, and the
    // largest u64 has 20 digits.
    void resetBalanceText() { SnprintfU(balanceText_, std::size(balanceText_), u"%s", kWordFetching.text()); }
    void setBalance(u64 amount);
    void loadAll();
    void addPob(PiPob* pob);
    void changePob(PiPob* pob);
    // A linear search by the pob's own poid, needed because the map key can be another number. A
    // deed with poid 700 and details 500 is objects_[500]; a notification speaks of 700, and only
    // this search leads from there to the object.
    GearObject* findByPoid(u64 poid)
    {
        for (auto& [id, o] : objects_)
            if (o.pob != nullptr && o.pob->poid() == poid)
                return &o;
        return nullptr;
    }
    void describe(GearObject& o);
    void loadScript(GearObject& o);
    // Opens the page in the browser window of that name beside the world.
    void openPage(const StringId& url, const WChar* window);
    // The null test keeps a null menu from matching the first object that simply has no submenu.
    GearObject* objectBySubmenu(PixGuiMenu* menu)
    {
        for (auto& [id, o] : objects_)
            if (o.submenu == menu && menu != nullptr)
                return &o;
        return nullptr;
    }
    void forgetMenu(PixGuiMenu* menu);
    void dropZamtabucksEntries()
    {
        // Works on a swapped-out list. Removing a widget can lead back to forgetMenu, which erases
        // from zamtabucks_; that vector is then already empty and the loop is not disturbed.
        std::vector<ZamtabucksEntry> entries;
        entries.swap(zamtabucks_);
        for (const ZamtabucksEntry& z : entries) {
            z.submenu->removeGuiMenuUser(this);
            z.menu->removeWidget(z.widget);
        }
    }
    bool updateMenuItem(GearObject& o, bool* changed);
    bool buildSubmenu(GearObject& o);
    int scriptItems(GearObject& o, int at);
    int bundleContents(GearObject& o, int at);
    void linkBundle(GearObject& o);
    void unlinkBundle(GearObject& o);
    GearObject* findContained(u64 key, const GearObject& bundle);
    int bundleRule(GearObject& o, const ScriptValue& item);
    int itemRule(GearObject& o, const ScriptValue& item);
    void nameFromDocument(GearObject& o);
    // The own name of the item's object in the world, empty when none is up or it has no
    // non-space character.
    std::u16string worldName(GearObject& o);
    // The store of the cache of world-object names, null until the Organizer's folders are loaded.
    PixAvCustKeyTable* nameCache()
    {
        PixAvCustResource* resource = organizer_ != nullptr ? organizer_->folderResource() : nullptr;
        return resource != nullptr ? resource->keyTable() : nullptr;
    }
    const WChar* cachedName(GearObject& o);
    void cacheName(GearObject& o, const std::u16string& name);
    // The bundles whose contents are being filed into their submenus.
    std::unordered_set<u64> filingBundles_;
    int itemState(GearObject& o, const ScriptValue& item);
    ScriptValue menuItems(GearObject& o, ScriptValue* self);
    ScriptValue selfTable(GearObject& o);
    // The pilot's avatar in the world, null while none is up.
    PiWobAvatar* pilotAvatar();
    // The world object of the item's doid (its pob's details), null when none is up.
    PiDira* liveObject(GearObject& o);
    // Items whose world object came up or went since their script was read are read again.
    void followWorldObjects();
    // Looked up on the first call that passes self.
    PoxAvManClientFactory* avManClients_ = nullptr;
    ScriptValue callScript(GearObject& o, const char* function);
    int documentNumber(GearObject& o, const WChar* child);
    bool documentReturnable(GearObject& o, bool onceOnly);
    // Give a copy: offered for a document that hands out links, is up and was edited; greyed
    // when no links remain.
    int giveCopyState(GearObject& o, int linksRemain);
    void transform(GearObject& o);
    void typeFromScript(GearObject& o);
    void dropMenuEntry(GearObject& o)
    {
        // Entries of a bundle's contents go with its submenu.
        if (o.submenu != nullptr)
            for (auto& [id, c] : objects_)
                if (&c != &o && c.parentMenu == o.submenu) {
                    // The contained item's own submenu stops reporting before its pointer is
                    // cleared; afterwards nothing here could reach it to end the listening.
                    if (c.submenu != nullptr)
                        c.submenu->removeGuiMenuUser(this);
                    c.parentMenu = c.submenu = nullptr;
                    c.entry = 0;
                }
        if (o.submenu != nullptr)
            o.submenu->removeGuiMenuUser(this);
        // The translator has already stopped listening at this point, so the submenu pointer is
        // not used any more once its entry has been removed. An entry id of 0 means there is
        // nothing to remove.
        if (o.parentMenu != nullptr && o.entry != 0)
            o.parentMenu->removeWidget(o.entry);
        if (openSubmenu_ == o.submenu)
            openSubmenu_ = nullptr;
        o.parentMenu = o.submenu = nullptr;
        o.entry = 0;
    }
    void perform(GearObject& o, int command);
    void cancelScript(u64 id)
    {
        // loadScript cancels an object's earlier load before it adds a new one, so there is at
        // most one per id and the search ends at the first match. It has to return after the
        // erase, since the iterator is no longer valid.
        for (auto it = loads_.begin(); it != loads_.end(); ++it)
            if (it->id == id) {
                if (it->request != nullptr)
                    it->request->cancelRequest();
                loads_.erase(it);
                return;
            }
    }
    // Starts reading the shared script unless it is read, failed or on its way.
    void loadSharedScript(SharedScript& shared)
    {
        // Read, failed and on its way are all reasons not to ask again; releaseSharedScripts
        // resets these marks. The argument must be an element of shared_, because its position
        // there picks the script name from the table.
        if (shared.request != nullptr || shared.loaded || shared.failed || engine_ == nullptr)
            return;
        const WChar* name = kSharedScripts[&shared - shared_];
        ZLOG(sLog, 5, u"OrganizerGearScriptHandler::loadScript( %s )\n", name);
        shared.request = engine_->newGetAndExecuteScriptRequest(StringId(name), this, &shared);
        if (shared.request != nullptr)
            shared.request->startRequest();
        else
            shared.failed = true;
    }
    void releaseSharedScripts()
    {
        // Each slot goes back to its empty state, so that the next lookset or outfit asks for the
        // script afresh, also after an earlier failure.
        for (SharedScript& shared : shared_) {
            if (shared.request != nullptr)
                shared.request->cancelRequest();
            shared = SharedScript();
        }
    }
    // The shared script of the user data, its load over; null for another load.
    SharedScript* finishShared(void* userData)
    {
        // The user data is compared with the addresses of the four slots. The load of a single
        // item has user data that points into loads_, so it falls through to null and the caller
        // goes on with finishLoad.
        for (SharedScript& shared : shared_)
            if (&shared == userData) {
                shared.request = nullptr;
                return &shared;
            }
        return nullptr;
    }
    // Gives every lookset or outfit of the shared script its table, or shows it without one.
    void applyShared(SharedScript& shared)
    {
        for (auto& [id, o] : objects_)
            if (o.pob != nullptr && IsLookOrOutfit(o.pob->type()) && &shared_[SharedScriptIndex(o.pob)] == &shared) {
                if (shared.loaded)
                    applyTable(o, shared.table);
                else
                    SnprintfU(o.status, OrganizerGearStatusSize, u"%s", u"Status Not Available");
            }
    }
    void applyTable(GearObject& o, ScriptValue table);
    void readScript(GearObject& o);
    // The load of the user data, taken off the list; false when it was cancelled. Its request is
    // let go: the engine would keep an answered one for reloads, which the translator ignores.
    bool finishLoad(void* userData, u64* id)
    {
        // Only addresses are compared, and the user data is not read through: cancelScript may
        // have erased the entry it once pointed to. An address that is no longer in the list means
        // that the load was cancelled.
        for (auto it = loads_.begin(); it != loads_.end(); ++it)
            if (&*it == userData) {
                *id = it->id;
                if (it->request != nullptr)
                    it->request->cancelRequest();
                loads_.erase(it);
                return true;
            }
        return false;
    }
    // No script answers for the object: the name of its kind and no status.
    void showUnknown(GearObject& o)
    {
        // Used when there is no url, when the name is refused, when the request cannot be made,
        // when the script fails, and when it gives no table or no name. The object stays in its
        // folder, so the pilot still sees that something is there.
        const bool kit = o.pob != nullptr && o.pob->type() == PobTypeGameKitExtension;
        SnprintfU(o.name, OrganizerGearNameSize, u"%s", kit ? u"Kit Add-On" : u"Unknown Paper Object");
        SnprintfU(o.status, OrganizerGearStatusSize, u"%s", u"Status Not Available");
    }
    void place(GearObject& o);
    void unplace(GearObject& o);
    // The object's picture becomes the one named (none for an empty name); each picture is held
    // once, for as many objects as show it.
    void setIcon(GearObject& o, const WChar* name)
    {
        // An unchanged name returns before the old picture is dropped, so reading a script again
        // does not release and ask for the same asset each time.
        const std::u16string wanted = name != nullptr ? name : u"";
        if (wanted == o.icon)
            return;
        dropIcon(o);
        if (wanted.empty())
            return;
        if (!ScriptNameAllowed(wanted.c_str())) {
            ZLOG(sLog, 2, u"OrganizerGearObject - refused the icon name %s (id %llu)\n", wanted.c_str(),
                 static_cast<unsigned long long>(o.id));
            return;
        }
        o.icon = wanted;
        // The map holds one asset per name. If three objects name the same picture, uses goes to 3
        // and the asset is asked for once, by the first of them; the other two return after the
        // count.
        Picture& picture = pictures_[wanted];
        if (picture.uses++ > 0)
            return;
        PiGraAssetManager* assets = env_ != nullptr ? GetGraAssetManager(env_) : nullptr;
        picture.asset = assets != nullptr ? assets->getAsset(StringId(wanted.c_str()), GraFormat5551, 0, StringIdNull)
                                          : nullptr;
        // Without an asset the map entry is removed again, so pictures_ holds only entries with an
        // asset. objectView, drawEntry and dropIcon rely on that when they use the asset without a
        // null test.
        if (picture.asset == nullptr) {
            pictures_.erase(wanted);
            o.icon.clear();
            return;
        }
        picture.user = picture.asset->addUser(this);
    }
    void dropIcon(GearObject& o)
    {
        // The counterpart of setIcon: with three users the first two calls only lower the count to
        // 2 and 1, and the third one unregisters the translator, gives the asset back and erases
        // the entry. An object without a picture has an empty name, which is not in the map, and
        // returns early.
        auto it = pictures_.find(o.icon);
        o.icon.clear();
        if (it == pictures_.end() || --it->second.uses > 0)
            return;
        it->second.asset->removeUser(it->second.user);
        it->second.asset->releaseRef();
        pictures_.erase(it);
    }
    // everyObject: all of them go, so what a bundle holds is not filed again.
    void destroy(u64 id, bool everyObject = false)
    {
        // Takes the object out of everything that refers to it before the map entry goes: folder,
        // menu, bundle, picture, script load and document. The id is passed by value, because
        // callers pass the object's own id and that object is erased here.
        auto it = objects_.find(id);
        if (it == objects_.end())
            return;
        unplace(it->second);
        dropMenuEntry(it->second);
        if (!everyObject)
            unlinkBundle(it->second);
        // The live item holds a pointer to this translator as its listener. It is cleared while
        // the pob still gives access to the item, that is before releasePob.
        if (PixOrganizerActivatableItem* item = ActivatableItemOf(it->second.pob))
            item->setActivatablePobListener(nullptr);
        dropIcon(it->second);
        cancelScript(id);
        it->second.doc.reset();
        if (it->second.pob != nullptr)
            it->second.pob->releasePob();
        objects_.erase(it);
    }
    void destroyAll()
    {
        // destroy erases the map entry, so the loop takes the first key anew each time instead of
        // keeping an iterator over the map.
        while (!objects_.empty())
            destroy(objects_.begin()->first, true);
    }

    PixEnvironment* env_ = nullptr;
    // Made together with the translator and kept until its destructor calls deleteMe;
    // stopOperating only resets it. It can therefore be used without a null test.
    OrganizerGearTransfer* transfer_ = NewOrganizerGearTransfer();
    PixOrganizer* organizer_ = nullptr;
    PoPobBriefcase* briefcase_ = nullptr;
    u64 pilot_ = 0;
    // The key is the pob's poid, or the doid of the deeded object for a deed. In a std::map an
    // element stays at its address while others are added or erased, which lets methods hold one
    // object while they file, link or add another.
    std::map<u64, GearObject> objects_;
    GearTab things_;
    GearTab wardrobe_;
    u64 balance_ = 0;
    bool balanceKnown_ = false;
    WChar balanceText_[32] = {};
    bool reloadPending_ = true;
    struct ScriptLoad
    {
        u64 id = 0;
        PixTaskRequest* request = nullptr;
    };
    // A list, because the address of an element is the user data of its request. In a vector the
    // elements could move when another load is added, and finishLoad would no longer recognise
    // them.
    std::list<ScriptLoad> loads_;
    PixOrganizerFolder* currentFolder_ = nullptr;
    PixGuiMenu* openSubmenu_ = nullptr;
    std::vector<ZamtabucksEntry> zamtabucks_;
    struct SharedScript
    {
        PixTaskRequest* request = nullptr;
        ScriptValue table;
        bool loaded = false;
        bool failed = false;
    };
    // Each slot goes with the name at the same index of kSharedScripts; loadSharedScript gets that
    // index from the slot's address.
    SharedScript shared_[4];
    struct Picture
    {
        PiGraAsset* asset = nullptr;
        GraAssetUserRecord* user = nullptr;
        int uses = 0;
    };
    std::map<std::u16string, Picture> pictures_;
    TabIcons icons_;
    // Recalls that have not answered yet. The translator owns them: repoAnswered frees one when it
    // reports, dropRecalls the rest.
    std::vector<RepoTramp*> tramps_;
    // The client state before the last page of its own opened.
    u32 priorClientState_ = 0;
    AccoutrementScriptHelper* scripts_ = nullptr;
    PixScriptEngine* engine_ = nullptr;
    u32 steps_ = 0;
    // While all pobs load: the ids each gear folder holds, by folder kind.
    std::map<int, std::unordered_set<u64>>* filed_ = nullptr;
};

GuiConstantsCommonWord kWordSort(u"CommonWord: Sort");
constexpr u32 OrganizerFetchingLabel = 3;
GuiConstantsCommonWord kWordReturn(u"CommonWord: Return");
GuiConstantsCommonWord kWordDiscard(u"CommonWord: Discard");
GuiConstantsCommonWord kWordShop(u"CommonWord: Shop");

void GearTab::attachView(PixOrganizerWindowHost* host)
{
    host_ = host;
    PixOrganizerFolderView* view = host_ != nullptr ? host_->folderView() : nullptr;
    // A tab let go of forgets the pictures only when no other tab keeps the view.
    if (view != nullptr || !owner_->otherTabAttached(this))
        owner_->loadTabIcons(view);
}

void GearTab::activate()
{
    PixOrganizer* organizer = owner_->organizer();
    PixOrganizerFolderView* view = host_ != nullptr ? host_->folderView() : nullptr;
    if (organizer == nullptr || view == nullptr)
        return;
    // The view serves both tabs, so each activation sets list mode, drops and depth again instead
    // of relying on what the other tab left. "My Things" has the owner-drawn list and drops across
    // roots; the wardrobe has neither.
    view->setSuspended(false);
    view->setListMode(myThings_);
    view->setAcceptCrossRootDrops(myThings_);
    view->setMaxDepth(myThings_ ? 0 : 3);
    for (int kind : kinds_)
        if (PixOrganizerFolder* folder = organizer->folder(kind); folder != nullptr && kind != WardrobeCategoryLooksets)
            view->addRootFolder(folder);
    OrganizerSetToolButton(host_, 0, kWordSort.text(), 32);
    OrganizerSetToolButton(host_, OrganizerBottomButton, kWordReturn.text(), 50);
    OrganizerSetToolButton(host_, OrganizerBottomButton + 1, kWordShop.text(), 42);
    OrganizerSetToolButton(host_, OrganizerBottomButton + 2, u"Use", 50);
    // Has to be set before the next call, because showFetching finds no label as long as the flag
    // is false.
    fetchingShown_ = true;
    showFetching(owner_->fetchPercent());
    // Starts the buttons from an empty selection: Return is greyed and Use is hidden until the
    // view reports a selected entry.
    selectionChanged(nullptr);
}

_dataDrivenSprintfHandle* const sFetchingPercent =
    RegisterDataDrivenSprintfHandle(u"Fetching... $percent", u"percent=%d");

void GearTab::showFetching(int percent)
{
    // The label is fetched only when the tab has a window and is in front; otherwise the call has
    // no effect. At 100 percent it is hidden, below that it is given its text again.
    PixUiButton* label = host_ != nullptr && fetchingShown_ ? host_->tabButton(OrganizerFetchingLabel) : nullptr;
    if (label == nullptr)
        return;
    if (percent >= 100) {
        label->setShown(false);
        return;
    }
    DataDrivenFormatter f(sFetchingPercent);
    f.setArg(u"percent", percent);
    const StringId text = f.format();
    OrganizerSetToolButton(host_, OrganizerFetchingLabel, text.chars(), 92);
}

void GearTab::command(u32 code)
{
    // Every button but Shop needs the view, and Return and Use need exactly one selected entry.
    // The test is repeated here because a command code can arrive when the selection is no longer
    // the one the buttons were set for.
    PixOrganizerFolderView* view = host_ != nullptr ? host_->folderView() : nullptr;
    if (code == 0 && view != nullptr)
        view->sortList();
    else if (code == OrganizerBottomButton + 1)
        owner_->shopClicked();
    else if (code == OrganizerBottomButton && view != nullptr && view->listSelection()->count() == 1)
        owner_->handleReturn(view->listSelection()->nth(0)->itemId());
    else if (code == OrganizerBottomButton + 2 && view != nullptr && view->listSelection()->count() == 1) {
        // usePart switches the part and tells whether it is now installed, so the label is set
        // from the result: after installing it reads "Remove", after taking off "Use". Nothing
        // else refreshes the button, since the selection has not changed.
        const bool installed = owner_->usePart(view->listSelection()->nth(0)->itemId());
        if (PixUiButton* use = host_->tabButton(OrganizerBottomButton + 2))
            use->setButtonText(installed ? u"Remove" : u"Use");
    }
}

void GearTab::selectionChanged(PixOrganizerEntryEnumeration* selection)
{
    if (host_ == nullptr)
        return;
    // With none or several entries selected this is null. Every test below then fails, which greys
    // Return, gives it its plain label and hides Use. A selected folder has the same effect
    // through the type test.
    PixOrganizerFolderIterator* one =
        selection != nullptr && selection->count() == 1 ? selection->nth(0) : nullptr;
    const bool returnable = one != nullptr && one->type() == OrganizerNodeItem && owner_->returnable(one->itemId());
    OrganizerGreyToolButton(host_, OrganizerBottomButton, !returnable);
    if (PixUiButton* ret = host_->tabButton(OrganizerBottomButton))
        ret->setButtonText(one != nullptr && one->type() == OrganizerNodeItem && owner_->discards(one->itemId())
                               ? kWordDiscard.text()
                               : kWordReturn.text());
    // Use: for a vehicle part that can go on the pilot's vehicle or is on it.
    bool usable = false, installed = false;
    // partState also answers for a part that neither fits nor is installed, so one of the two
    // values must be true before the button appears.
    const bool part = one != nullptr && one->type() == OrganizerNodeItem &&
                      owner_->partState(one->itemId(), &usable, &installed) && (usable || installed);
    if (PixUiButton* use = host_->tabButton(OrganizerBottomButton + 2)) {
        use->setShown(part);
        use->setEnabled(part);
        if (part)
            use->setButtonText(installed ? u"Remove" : u"Use");
    }
}

void GearTab::folderShown(PixOrganizerEntryEnumeration* shown)
{
    PixOrganizer* organizer = owner_->organizer();
    if (host_ == nullptr || organizer == nullptr || organizer->shownCategory() != 3)
        return;
    PixOrganizerFolderIterator* at = shown != nullptr && shown->count() > 0 ? shown->nth(0) : nullptr;
    PixOrganizerFolder* folder = at != nullptr ? (at->subfolder() != nullptr ? at->subfolder() : at->folder()) : nullptr;
    if (PixUiButton* add = host_->windowButton(0); add != nullptr && folder != nullptr)
        add->setEnabled(folder->parent() == nullptr);
}

bool GearTab::entryLabel(PixOrganizerFolderIterator* entry, bool, WChar* text, int* icon, int* selected)
{
    // False means that the text and the pictures were filled in; true leaves them untouched, as
    // for the folders of "My Things" and a folder entry without its sub-folder.
    if (entry->type() == OrganizerNodeFolder) {
        if (myThings_ || entry->subfolder() == nullptr)
            return true;
        SnprintfU(text, OrganizerEntryLabelSize, u"%s", entry->subfolder()->name());
        *icon = owner_->icons().drawerClosed;
        *selected = owner_->icons().drawerOpen;
        return false;
    }
    const GearObject* o = owner_->object(entry->itemId());
    SnprintfU(text, OrganizerEntryLabelSize, u"%s", o != nullptr ? o->name : u"Unknown Object");
    *icon = *selected = o != nullptr && !myThings_ ? owner_->icons().item : -1;
    return false;
}

// An entry of the owner-drawn list: the item's picture centred at the left, its name on the first
// line and its status 14 pixels lower; sub-folders and entries without a status show their name
// alone, centred.
void GearTranslator::drawEntry(GrasterDesc* raster, PixOrganizerFolderIterator* entry, u32 flags)
{
    // Only a selected row in a focused window gets the dark paper with white text. Selected
    // without focus is black on grey, and the remaining rows are black on white.
    const bool selected = (flags & UiListViewDrawItemFlagsItemSelected) != 0;
    const bool focus = (flags & UiListViewDrawItemFlagsWindowHasFocus) != 0;
    GraFill(*raster, selected ? (focus ? OrganizerGearEntrySelectedPaper : OrganizerGearEntryUnfocusedPaper) : 0xFFFFFF);
    const int ink = selected && focus ? 0xFFFFFF : 0x000000;
    const WChar* name = u"";
    const WChar* status = u"";
    const GrasterDesc* picture = nullptr;
    if (entry->type() == OrganizerNodeFolder) {
        if (PixOrganizerFolder* sub = entry->subfolder())
            name = sub->name();
    } else if (const GearObject* o = object(entry->itemId())) {
        name = o->name;
        status = o->status;
        // The picture's pixels are read only at asset status 1. Until then the row is drawn
        // without a picture but with the same text position, and onGraAssetReady draws the list
        // again.
        if (auto it = pictures_.find(o->icon); it != pictures_.end() && it->second.asset->status() == 1)
            picture = &it->second.asset->grasterDesc();
    } else {
        name = u"Unknown Object";
    }
    const bool firstLineOnly = status[0] == 0;
    int width = 0, height = 0;
    FontUnantialiasedStringWidthHeight(name, OrganizerGearEntryFace, FontAttributesDefault, OrganizerGearEntryFontSize,
                                       FontAlignmentTopLeft, &width, &height);
    // One measured height serves both lines, as they use the same face and size. For text 13
    // pixels high in a raster 36 high, two lines need 14 + 13 = 27, so the name starts at (36 -
    // 27) / 2 = 4 and the status at 18. A name alone starts at (36 - 13) / 2 = 11. The max keeps a
    // low raster from giving a negative top.
    const int lines = firstLineOnly ? height : OrganizerGearEntryStatusDrop + height;
    const int top = std::max(0, (raster->height - lines) / 2);
    // A row without a status shows no picture either, so its name starts at the left margin and
    // not at the 38 pixels kept free for a picture.
    const int left = firstLineOnly ? OrganizerGearEntryMargin : OrganizerGearEntryTextLeft;
    if (picture != nullptr && !firstLineOnly)
        GraBlitTransparent(*picture, *raster, OrganizerGearEntryMargin, (raster->height - picture->height) / 2);
    const int textWidth = raster->width - left;
    if ((flags & UiListViewDrawItemFlagsDrawItemName) != 0)
        FontDrawStringPrimitive(raster, name, left, top, textWidth, raster->height - top, ink, OrganizerGearEntryFace,
                                FontAttributesDefault, OrganizerGearEntryFontSize, FontAlignmentTopLeft);
    if (!firstLineOnly)
        FontDrawStringPrimitive(raster, status, left, top + OrganizerGearEntryStatusDrop, textWidth,
                                raster->height - top - OrganizerGearEntryStatusDrop, ink, OrganizerGearEntryFace,
                                FontAttributesDefault, OrganizerGearEntryFontSize, FontAlignmentTopLeft);
}

void GearTranslator::onPobNotification(PobMessage* message, bool)
{
    // A message that comes before the organizer is ready is dropped as a whole; the load that is
    // still pending reads pobs and balance from the briefcase.
    if (message == nullptr || !accepting())
        return;
    switch (message->type) {
    case PobMessageTypeAdd:
        if (PiPob* pob = briefcase_ != nullptr ? briefcase_->pob(message->poid) : nullptr)
            addPob(pob);
        break;
    case PobMessageTypeRemove:
        // The message names the pob's poid, while the object may be kept under another key, so it
        // is searched by poid and destroyed by its own id.
        if (GearObject* o = findByPoid(message->poid))
            destroy(o->id);
        break;
    case PobMessageTypeChange:
    case PobMessageTypeChangeResources:
        if (PiPob* pob = briefcase_ != nullptr ? briefcase_->pob(message->poid) : nullptr)
            changePob(pob);
        break;
    case PobMessageTypeZamtabucksBalance:
        setBalance(message->details);
        break;
    case PobMessageTypeInvalidateCache:
        ZLOG(sLog, 3,
             u"OrganizerGearTranslator::handlePobsGone - throwing out all pobs.  Items that are yours may now say "
             u"\"Not yours\"\n");
        // The objects go at once, but the new ones are only made by the next step that finds
        // organizer and briefcase ready. Until then fetchPercent gives 0.
        destroyAll();
        reloadPending_ = true;
        break;
    default:
        break;
    }
}

void GearTranslator::setBalance(u64 amount)
{
    // One place spreads a new amount to all who show or check it: the transfer, which tests typed
    // amounts against it, the environment, the text of the menus and the briefcase's balance
    // source. Menus take up the new text at the next updateMenuItems.
    transfer_->setBalance(amount);
    if (env_ != nullptr)
        SetPilotZamtabucksBalance(env_, amount);
    if (amount != balance_ || !balanceKnown_)
        SnprintfU(balanceText_, std::size(balanceText_), u"%llu", static_cast<unsigned long long>(amount));
    balance_ = amount;
    balanceKnown_ = true;
    if (PixZamtabucksBalanceSource* source = briefcase_ != nullptr ? briefcase_->zamtabucksBalanceSource() : nullptr)
        source->setZamtabucksBalance(amount);
}

void GearTranslator::loadAll()
{
    // The balance comes first and only if the source knows one; otherwise the fetching text stays
    // until a pob or a message brings the amount.
    if (PixZamtabucksBalanceSource* source = briefcase_->zamtabucksBalanceSource()) {
        bool found = false;
        const u64 amount = source->zamtabucksBalance(&found);
        if (found)
            setBalance(amount);
    }
    // What each folder already holds, found once for the whole load.
    std::map<int, std::unordered_set<u64>> filed;
    // While this is set, place tests against a set of ids collected once per folder instead of
    // searching the folder's tree for each pob. With 500 items in one folder that is one walk in
    // place of 500.
    filed_ = &filed;
    for (u32 i = 0; i < briefcase_->numPobs(); ++i)
        if (PiPob* pob = briefcase_->nthPob(i))
            addPob(pob);
    // filed is local to this method, so the pointer must be cleared before it goes out of scope;
    // place and unplace test it on every later call.
    filed_ = nullptr;
}

void GearTranslator::addPob(PiPob* pob)
{
    const u64 pobType = pob->type();
    // This pob is the balance and not an item: its details are the amount, and it gets no object,
    // folder entry or script.
    if (pobType == PobTypeZamtabucks) {
        setBalance(pob->details());
        return;
    }
    const bool handled = pobType == PobTypeDeed || pobType == PobTypeLinkPob || pobType == PobTypeAvAccoutrement ||
                         pobType == PobTypeStoryKitPob || IsExtension(pobType) || pobType == PobTypeAvLookset ||
                         pobType == PobTypeAvOutfit;
    if (!handled)
        return;
    // A deed is keyed by the deeded object's doid; an entry kept under the deed's own poid goes.
    u64 id = pob->poid();
    // A deed with poid 700 and details 500 is kept under 500, so ids that speak of the deeded
    // object lead straight to it. If 700 is in the map as well, that older entry is destroyed, or
    // the same item would show twice.
    if (pobType == PobTypeDeed) {
        id = pob->details();
        if (id != pob->poid() && objects_.count(pob->poid()) != 0) {
            ZLOG(sLog, 4,
                 u"OrganizerGearTranslator::onDeedPobAdded - Doid: %llu has a representation in the Organizer that I "
                 u"am now getting rid of\n",
                 static_cast<unsigned long long>(pob->poid()));
            destroy(pob->poid());
        }
    }
    if (objects_.count(id) != 0)
        return changePob(pob);
    GearObject& o = objects_[id];
    o.id = id;
    o.type = pobType == PobTypeLinkPob ? OrganizerGearObjectTypeLinkPob : OrganizerGearObjectTypePob;
    // The object keeps a clone of its own, to be released when the pob changes or the object is
    // destroyed; the caller's pob stays the caller's.
    o.pob = pob->clone();
    // A plain item's live object tells the aggregator of its changes and may hold others.
    const bool plain = pobType == PobTypeAvAccoutrement || pobType == PobTypeStoryKitPob;
    if (plain)
        if (PixOrganizerActivatableItem* item = ActivatableItemOf(o.pob))
            item->setActivatablePobListener(this);
    // The order gives the item a name and a status before it can be shown and a folder before its
    // script is asked for. A script that answers later may still rename it, change its kind and
    // file it elsewhere.
    describe(o);
    place(o);
    loadScript(o);
    if (plain)
        linkBundle(o);
    // A link's details name its document, and the properties of that document give the link its
    // name. A document that is not a link is recognised only when its script has run, so
    // typeFromScript or transform starts its properties.
    if (o.type == OrganizerGearObjectTypeLinkPob) {
        o.doc = std::make_unique<DocProps>(this, o.id, pob->details());
        o.doc->start(env_);
    }
}

void GearTranslator::changePob(PiPob* pob)
{
    GearObject* o = findByPoid(pob->poid());
    if (o == nullptr)
        return addPob(pob);
    if (o->pob != nullptr)
        o->pob->releasePob();
    // The clone is replaced, but the object, its key and its menu entry remain, so an open menu
    // keeps its place and only the texts change.
    o->pob = pob->clone();
    const int category = o->category;
    // Name and status go back to what is shown before a script has answered, because the changed
    // pob may name another script. The script table is kept until the new answer replaces it.
    describe(*o);
    o->category = category;
    // A change may hide it or move it to another category.
    unplace(*o);
    place(*o);
    loadScript(*o);
}

void GearTranslator::loadScript(GearObject& o)
{
    // An earlier load of this object is cancelled first. Otherwise the answer for an old url could
    // arrive after the new one and overwrite it.
    cancelScript(o.id);
    if (o.pob != nullptr && IsLookOrOutfit(o.pob->type())) {
        // Read at once when its shared script is there, else when it arrives; a shared script is
        // read when the first lookset or outfit needs it.
        SharedScript& shared = shared_[SharedScriptIndex(o.pob)];
        loadSharedScript(shared);
        if (shared.loaded)
            applyTable(o, shared.table);
        else if (shared.failed)
            SnprintfU(o.status, OrganizerGearStatusSize, u"%s", u"Status Not Available");
        return;
    }
    if (o.pob == nullptr || !HasOwnScript(o.pob->type()))
        return;
    const WChar* url = o.pob->url();
    ZLOG(sLog, 5, u"OrganizerGearObject::loadScript( %s )\n", url != nullptr ? url : u"(null)");
    if (url == nullptr || url[0] == 0) {
        showUnknown(o);
        return;
    }
    // The url comes with the pob, so it is tested before the engine is asked to run it. A refused
    // name is logged and the object is shown as unknown.
    if (!ScriptNameAllowed(url)) {
        ZLOG(sLog, 2, u"OrganizerGearObject::loadScript - refused the script name %s (poid %llu)\n", url,
             static_cast<unsigned long long>(o.pob->poid()));
        showUnknown(o);
        return;
    }
    if (engine_ == nullptr)
        return;
    // The entry is in the list before the request is made, because its address is the request's
    // user data. If no request can be made it is taken out again, which is right since it is still
    // the last one.
    ScriptLoad& load = loads_.emplace_back();
    load.id = o.id;
    load.request = engine_->newGetAndExecuteScriptRequest(StringId(url), this, &load);
    if (load.request == nullptr) {
        loads_.pop_back();
        showUnknown(o);
        return;
    }
    // Started only after the request has been stored: an answer that comes during this call goes
    // to finishLoad, which erases the entry, so nothing may use load after this line.
    load.request->startRequest();
}

void GearTranslator::onGetAndExecuteScriptComplete(StringId, void* userData, ScriptValue result)
{
    FidInnerScope scope(this);
    if (SharedScript* shared = finishShared(userData)) {
        shared->table = result;
        // A script that ran but returned something other than a table counts as failed, so its
        // looksets or outfits get "Status Not Available" instead of waiting on.
        shared->loaded = result.isTable();
        shared->failed = !shared->loaded;
        applyShared(*shared);
        return;
    }
    u64 id = 0;
    // finishLoad runs first so that the load leaves the list even when its object is gone. The
    // count test matters as well: objects_[id] on a missing id would make an empty object.
    if (!finishLoad(userData, &id) || objects_.count(id) == 0)
        return;
    applyTable(objects_[id], result);
}

void GearTranslator::applyTable(GearObject& o, ScriptValue result)
{
    // The table is stored first because transform and readScript both call functions of it.
    // transform then settles an old deed's kind before readScript asks for name and status, whose
    // wording depends on the kind.
    o.table = result;
    if (result.isTable())
        transform(o);
    if (result.isTable() && o.pob != nullptr) {
        const WChar* url = o.pob->url();
        ZLOG(sLog, 5, u"onGetAndExecuteScriptComplete( %s ) about to attemptReadScript(0x%x) poid %llu, url %s\n",
             url != nullptr ? url : u"", static_cast<unsigned>(reinterpret_cast<uintptr_t>(&o)),
             static_cast<unsigned long long>(o.pob->poid()), url != nullptr ? url : u"");
    }
    readScript(o);
}

// Reads what the object's script table says of it: kind, name, status, category, worn state
// and picture.
void GearTranslator::readScript(GearObject& o)
{
    const ScriptValue result = o.table;
    // May change the object's kind and with it its folder and menu entry, so it runs before
    // selfTable is filled, whose keys differ by kind.
    if (result.isTable() && o.pob != nullptr)
        typeFromScript(o);
    AccoutrementObject* answers =
        scripts_->newAccoutrementObjectWithSelf(result, o.pob, result.isTable() ? selfTable(o) : ScriptValue());
    const WChar* name = answers->name();
    const WChar* status = answers->status();
    const bool look = o.pob != nullptr && IsLookOrOutfit(o.pob->type());
    // A live item's own name (a house's place name, a story's) and status come before its script's;
    // before both, the name of its object in the world, or the one cached for it.
    PixOrganizerActivatablePob* live = result.isTable() && !look ? ActivatablePobOf(o.pob) : nullptr;
    const std::u16string inWorld = result.isTable() && !look ? worldName(o) : std::u16string();
    // Remembers whether the world object was up for this reading. followWorldObjects compares the
    // same question later and reads the script again only when the answer has changed.
    o.objectUp = result.isTable() && !look && liveObject(o) != nullptr;
    const bool caches = o.pob != nullptr && (o.pob->flags() & PobFlagsCacheDiraName) != 0;
    if (caches && !inWorld.empty())
        cacheName(o, inWorld);
    const WChar* liveName = !inWorld.empty() ? inWorld.c_str() : nullptr;
    if (liveName == nullptr && caches && result.isTable() && !look)
        liveName = cachedName(o);
    if (liveName == nullptr && live != nullptr)
        liveName = GivenText(live->displayName());
    // The live item's second text wins over the script's status, but an empty one does not:
    // GivenText turns it into null and the script's status stays.
    if (const WChar* liveStatus = live != nullptr ? GivenText(live->secondText()) : nullptr)
        status = liveStatus;
    if (look) {
        // Looksets and outfits keep their own text as name.
        SnprintfU(o.status, OrganizerGearStatusSize, u"%s",
                  status != nullptr && status[0] != 0 ? status : u"Status Not Available");
    } else if (!result.isTable() || ((name == nullptr || name[0] == 0) && liveName == nullptr)) {
        showUnknown(o);
    } else {
        // The order of names is: the world object's, the cached one, the live item's and last the
        // script's. Only a script's name for a link gets "Link to" in front, so "Map" becomes
        // "Link to Map".
        if (liveName != nullptr)
            SnprintfU(o.name, OrganizerGearNameSize, u"%s", liveName);
        else if (o.type == OrganizerGearObjectTypeLinkPob)
            SnprintfU(o.name, OrganizerGearNameSize, u"Link to %s", name);
        else
            SnprintfU(o.name, OrganizerGearNameSize, u"%s", name);
        SnprintfU(o.status, OrganizerGearStatusSize, u"%s",
                  status != nullptr && status[0] != 0 ? status : u"Status Not Available");
    }
    // name and status still belong to answers, which is why they are copied into the object above
    // and the helper's object is destroyed only after the category, worn state and picture have
    // been read too.
    const int category = answers->accoutrementType();
    o.wearing = answers->isWearing();
    const u64 pobType = o.pob != nullptr ? o.pob->type() : 0;
    const bool wearable = o.type == OrganizerGearObjectTypePob &&
                          (pobType == PobTypeAvAccoutrement || IsLookOrOutfit(pobType));
    setIcon(o, wearable || !result.isTable() ? nullptr : answers->iconName());
    answers->destroy();
    // The category decides the wardrobe folder, so a new one moves the item. Until its script
    // answers, the item sits in the default category.
    if (category != o.category) {
        o.category = category;
        unplace(o);
        place(o);
    }
    // Comes last so that the stored name of a document wins over all names set above, including
    // the world object's.
    nameFromDocument(o);
}

std::u16string GearTranslator::worldName(GearObject& o)
{
    // Only for the kinds whose world object is the item itself. For a link the details name
    // another's document, whose name nameFromDocument fetches.
    const bool ownObject = o.type == OrganizerGearObjectTypePob || o.type == OrganizerGearObjectTypeZamtaDoc ||
                           o.type == OrganizerGearObjectTypeVendingMachine;
    PiDira* object = ownObject ? liveObject(o) : nullptr;
    if (object == nullptr)
        return {};
    Name name;
    // The object runs in a domain of its own, so its name is asked for through a guarded call. If
    // that fails, the empty result lets readScript go on to the next source of a name.
    if (!FidGuardedCall(object, [&] { name = object->name(); }))
        return {};
    std::u16string text = name.text();
    if (text.find_first_not_of(u" \t\r\n") == std::u16string::npos)
        return {};
    return text;
}

static std::u16string NameCacheKey(u64 poid)
{
    // A poid of 42 gives the key "n42". The 32 characters have room for the letter, the 20 digits
    // of the largest u64 and the terminator.
    WChar key[32];
    SnprintfU(key, std::size(key), u"n%llu", static_cast<unsigned long long>(poid));
    return key;
}

const WChar* GearTranslator::cachedName(GearObject& o)
{
    // The store is asked once per object, and an empty text remembers that it had nothing. If the
    // store itself is not there yet, cacheRead stays false and the next call tries again.
    if (!o.cacheRead) {
        PixAvCustKeyTable* cache = nameCache();
        if (cache == nullptr)
            return nullptr;
        const WChar* value = cache->value(NameCacheKey(o.pob->poid()).c_str());
        o.cachedName = value != nullptr ? value : u"";
        o.cacheRead = true;
    }
    return o.cachedName.empty() ? nullptr : o.cachedName.c_str();
}

void GearTranslator::cacheName(GearObject& o, const std::u16string& name)
{
    // Calling cachedName first loads what the store already has, so an unchanged name is not
    // written again on every reading of the script.
    const WChar* known = cachedName(o);
    PixAvCustKeyTable* cache = nameCache();
    if (cache == nullptr || (known != nullptr && name == known))
        return;
    ZLOG(sLog, 5, u"maybeCacheDiraName caching new name '%s' for poid %lld", name.c_str(),
         static_cast<long long>(o.pob->poid()));
    cache->setValue(NameCacheKey(o.pob->poid()).c_str(), name.c_str());
    o.cachedName = name;
}

// A document shows its own name, a link that of the document it names, once it is known.
void GearTranslator::nameFromDocument(GearObject& o)
{
    const WChar* name = o.doc != nullptr ? o.doc->text(u"Name") : nullptr;
    if (name != nullptr && o.type == OrganizerGearObjectTypeLinkPob)
        SnprintfU(o.name, OrganizerGearNameSize, u"Link to %s", name);
    else if (name != nullptr && o.type == OrganizerGearObjectTypeZamtaDoc)
        SnprintfU(o.name, OrganizerGearNameSize, u"%s", name);
}

void GearTranslator::documentLoaded(u64 id)
{
    // Looks the object up by id, since it is called from a request. While no script table is there
    // the name is left alone, because readScript ends with nameFromDocument and will use the
    // properties then.
    auto it = objects_.find(id);
    if (it == objects_.end() || !it->second.table.isTable())
        return;
    nameFromDocument(it->second);
    bool changed = false;
    if (it->second.parentMenu != nullptr && updateMenuItem(it->second, &changed) && changed)
        it->second.parentMenu->updateLayout();
}

void DocProps::start(PixEnvironment* env)
{
    // Ends an earlier request or timer before a new request is pointed at loaded. A retry and a
    // first start take the same path.
    stop();
    PixOidpropManager* manager = env != nullptr ? GetOidpropManager(env) : nullptr;
    PixTaskRequest* r = manager != nullptr
                            ? manager->newGetOrMakeSubtreeRequest(oid, GetStringId(u"/p_ZamtaDoc"), StringIdNull, &loaded)
                            : nullptr;
    if (r == nullptr) {
        ZLOG(sLog, 2, u"Failed to load oidprops for oid (%lld) - newGetOrMakeSubtreeRequest returned NULL\n",
             static_cast<long long>(oid));
        return;
    }
    if (PixTaskRequestAdapter* adapter = GetAutoCausalityTaskRequestAdapter(env))
        r = adapter->adaptTaskRequest(r);
    queue = static_cast<PiEventQueue*>(env->variable(EventQueueEnvName));
    // Stored before the start, so that a request which completes or fails during startRequest has
    // its pointer cleared by the callback and not set again afterwards. The queue is stored above
    // for the same reason: onRequestError needs it.
    request = r;
    r->setRequester(this);
    r->startRequest();
}

void DocProps::onRequestComplete()
{
    request = nullptr;
    // The previous properties are given back only now that the new ones are there, and loaded is
    // cleared so that this struct holds one reference to the new tree and not two pointers to it.
    if (subtree != nullptr)
        subtree->release();
    subtree = loaded;
    loaded = nullptr;
    owner->documentLoaded(id);
}

void DocProps::onRequestError(int, const WChar* text)
{
    request = nullptr;
    ZLOG(sLog, 2, u"Failed to load oidprops for oid (%lld): %s\n", static_cast<long long>(oid),
         text != nullptr ? text : u"");
    if (queue == nullptr)
        return;
    // The next try waits the current delay and only then is it doubled. Without a queue there is
    // no timer, and the properties stay as they are.
    timer = queue->addEventWithDelay(this, delay);
    delay = std::min(delay * 2.0, 180.0);
}

void DocProps::onEvent(unsigned)
{
    // The event has fired, so its id is cleared before the retry; start calls stop, which would
    // otherwise remove an event that is no longer in the queue.
    timer = EventIdNull;
    owner->retryDocument(id);
}

const WChar* DocProps::text(const WChar* child)
{
    // Missing properties, a missing child and an empty value all give null, so callers have a
    // single case to test.
    PixOidpropNode* root = subtree != nullptr ? subtree->rootNode() : nullptr;
    PixOidpropNode* node = root != nullptr ? root->child(GetStringId(child)) : nullptr;
    const StringId value = node != nullptr ? node->value() : StringIdNull;
    return !value.isNull() && value.chars()[0] != 0 ? value.chars() : nullptr;
}

void GearTranslator::onGetAndExecuteScriptError(StringId name, void* userData, int code, const WChar* text)
{
    FidInnerScope scope(this);
    if (SharedScript* shared = finishShared(userData)) {
        ZLOG(sLog, 2, u"Error executing script %s, ScriptExecutionErrorCode: %d, error: %s\n",
             name.chars() != nullptr ? name.chars() : u"", code, text != nullptr ? text : u"");
        shared->failed = true;
        applyShared(*shared);
        return;
    }
    u64 id = 0;
    // As on success, the load is taken off the list first and an object destroyed in the meantime
    // is not made again by the index below.
    if (!finishLoad(userData, &id) || objects_.count(id) == 0)
        return;
    ZLOG(sLog, 2, u"Error executing script %s, ScriptExecutionErrorCode: %d, error: %s\n", name.chars() != nullptr ? name.chars() : u"",
         code, text != nullptr ? text : u"");
    showUnknown(objects_[id]);
}

// The name and the status while no item script has answered for the object.
void GearTranslator::describe(GearObject& o)
{
    const u64 pobType = o.pob != nullptr ? o.pob->type() : 0;
    const WChar* name = nullptr;
    // A lookset or outfit carries its own text in the url field, so that is its name from the
    // start and readScript later sets only its status. The other types start with the name of
    // their kind.
    if ((pobType == PobTypeAvLookset || pobType == PobTypeAvOutfit) && o.pob->url() != nullptr)
        name = o.pob->url();
    else
        name = pobType == PobTypeGameKitExtension ? u"Kit Add-On" : u"Unknown Paper Object";
    SnprintfU(o.name, OrganizerGearNameSize, u"%s", name);
    SnprintfU(o.status, OrganizerGearStatusSize, u"%s", u"Loading...");
}

void GearTranslator::place(GearObject& o)
{
    // An item a bundle holds shows in the bundle's submenu only.
    if (organizer_ == nullptr || o.folder >= 0 || o.pob == nullptr || o.bundle != 0)
        return;
    if ((o.pob->flags() & PobFlagsNotVisibleInOrganizer) != 0)
        return;
    const u64 pobType = o.pob->type();
    int kind = -1;
    // An untyped object goes by its pob type, as a pob does.
    const bool byPobType = o.type == OrganizerGearObjectTypePob || o.type == OrganizerGearObjectTypeNone;
    // Kinds other than a plain or untyped pob, deeds and pob types 9 to 13 go to "My Things". What
    // is left goes by type to looksets, outfits or the wardrobe category of the script. A pob that
    // gets no kind here is logged and stays unfiled.
    if (!byPobType || pobType == PobTypeDeed || (pobType >= 9 && pobType <= 13))
        kind = OrganizerFolderTypeThings;
    else if (pobType == PobTypeAvLookset)
        kind = WardrobeCategoryLooksets;
    else if (pobType == PobTypeAvOutfit)
        kind = WardrobeCategoryOutfitFavorites;
    else if (pobType == PobTypeAvAccoutrement)
        // The category the item's script names; until it answers, the default one.
        kind = o.category != AccoutrementTypeUnset ? o.category : WardrobeCategoryForWord(nullptr);
    if (kind < 0) {
        ZLOG(sLog, 3, u"OrganizerGearTranslator::updateItemInFolder - unhandled pobtype: %llu.\n",
             static_cast<unsigned long long>(pobType));
        return;
    }
    PixOrganizerFolder* folder = organizer_->folder(kind);
    if (folder == nullptr)
        return;
    if (filed_ != nullptr) {
        // Asked before the index below, which creates the set and would make the folder look as if
        // it had been collected already.
        const bool first = filed_->count(kind) == 0;
        std::unordered_set<u64>& held = (*filed_)[kind];
        if (first)
            CollectItemIds(folder, &held);
        if (held.insert(o.id).second)
            folder->addItem(o.id);
    } else if (PixOrganizerFolderIterator* at = folder->findItem(o.id, true)) {
        // The folder already holds the item, so it is not added a second time and stays in its
        // place. The iterator that findItem returned still has to be released.
        at->release();
    } else {
        folder->addItem(o.id);
    }
    o.folder = kind;
}

void GearTranslator::unplace(GearObject& o)
{
    // Keeps the set used by a running full load in step with the folder. Otherwise place would
    // take the item for still filed and not add it again when its category changes during the
    // load.
    if (filed_ != nullptr && o.folder >= 0)
        (*filed_)[o.folder].erase(o.id);
    PixOrganizerFolder* folder = organizer_ != nullptr && o.folder >= 0 ? organizer_->folder(o.folder) : nullptr;
    o.folder = -1;
    if (folder == nullptr)
        return;
    // The item may lie in a sub-folder, so it is deleted through the folder that holds it and not
    // through the root. o.folder has been set to -1 before, so the object counts as unfiled even
    // if it is not found.
    if (PixOrganizerFolderIterator* at = folder->findItem(o.id, true)) {
        if (PixOrganizerFolder* holder = at->folder())
            holder->deleteItem(at);
        at->release();
    }
}

// Asks the script for its menu by calling buildMenuFunc with the self table. The same self is
// handed back, because onMenuItemSelected must get it too. A missing engine, table or function, or
// an answer that is no table, gives an invalid value that callers test with isTable.
ScriptValue GearTranslator::menuItems(GearObject& o, ScriptValue* self)
{
    PixScriptEngine* e = engine_;
    if (e == nullptr || !o.table.isTable())
        return ScriptValue();
    const ScriptValue build = e->getTableValue(o.table, ScriptValue("buildMenuFunc"));
    if (!build.isFunction())
        return ScriptValue();
    *self = selfTable(o);
    const ScriptValue items = e->callValue(build, *self);
    return items.isTable() ? items : ScriptValue();
}

// The object's self table, filled for a call: what every object has, then what its kind adds.
ScriptValue GearTranslator::selfTable(GearObject& o)
{
    PixScriptEngine* e = engine_;
    if (e == nullptr)
        return ScriptValue();
    // The table is made once and filled again for each call, so what a script has stored in it
    // under keys of its own is still there next time.
    if (!o.self.isTable())
        o.self = e->newTable();
    const ScriptValue& self = o.self;
    const auto set = [&](const char* key, const ScriptValue& value) { e->setTableValue(self, ScriptValue(key), value); };
    const bool link = o.type == OrganizerGearObjectTypeLinkPob;
    const bool document = o.type == OrganizerGearObjectTypeZamtaDoc;
    const bool vending = o.type == OrganizerGearObjectTypeVendingMachine;
    PiWobAvatar* avatar = pilotAvatar();
    set("avatar", avatar != nullptr ? e->makeUserTypeValue(avatar, "PiWobAvatar") : ScriptValue());
    set("env", e->makeUserTypeValue(env_, "PixEnvironment"));
    // For a link with poid 900 and details 500 the script sees poid 500, no details and link 900.
    // For another item with the same numbers it sees poid 900, details 500 and no link. Only a
    // vending machine also gets its details as doid.
    if (o.pob != nullptr) {
        // A link's poid is the document it names; its own poid is its link.
        set("poid", ScriptValue(link ? o.pob->details() : o.pob->poid()));
        set("details", link ? ScriptValue() : ScriptValue(o.pob->details()));
        set("link", link ? ScriptValue(o.pob->poid()) : ScriptValue());
        set("doid", vending ? ScriptValue(o.pob->details()) : ScriptValue());
    }
    // A kind's own keys go when the object changes kind.
    set("inGear", link ? ScriptValue(1) : document || vending ? ScriptValue(o.inGear) : ScriptValue());
    set("editedAtLeastOnce",
        link       ? ScriptValue(1)
        : document ? ScriptValue(liveObject(o) == nullptr || documentNumber(o, u"Edited") == 1)
                   : ScriptValue());
    PiTimeClock* clock = env_ != nullptr && (link || document) ? GetClusterTimeClock(env_) : nullptr;
    set("uniqueId", clock != nullptr ? ScriptValue(static_cast<double>(static_cast<s64>(clock->time()))) : ScriptValue());
    set("piPob", e->makeUserTypeValue(o.pob, "PiPob"));
    set("aggregator", e->makeUserTypeValue(static_cast<PixOrganizerInventoryAggregator*>(this),
                                           "PixOrganizerInventoryAggregator"));
    // The factory is kept after the first lookup that finds it; while none is found, each call
    // looks again and the script gets no value for it.
    if (avManClients_ == nullptr && env_ != nullptr)
        avManClients_ = GetAvManClientFactory(env_);
    set("avManClientFactory",
        avManClients_ != nullptr ? e->makeUserTypeValue(avManClients_, "PoxAvManClientFactory") : ScriptValue());
    return self;
}

void GearTranslator::followWorldObjects()
{
    // Without the pilot's avatar, an environment or the cluster's clock nothing is compared, so
    // the items keep the texts of their last reading for that time.
    if (pilotAvatar() == nullptr || env_ == nullptr || GetClusterTimeClock(env_) == nullptr)
        return;
    bool renamed = false;
    for (auto& [id, o] : objects_) {
        const bool own = o.type == OrganizerGearObjectTypePob || o.type == OrganizerGearObjectTypeZamtaDoc ||
                         o.type == OrganizerGearObjectTypeVendingMachine;
        if (!own || !o.table.isTable() || o.pob == nullptr || IsLookOrOutfit(o.pob->type()) ||
            (liveObject(o) != nullptr) == o.objectUp)
            continue;
        // readScript also stores the new objectUp, so each coming or going of a world object is
        // read once and not on every later look.
        readScript(o);
        renamed = true;
        bool changed = false;
        if (o.parentMenu != nullptr && updateMenuItem(o, &changed) && changed)
            o.parentMenu->updateLayout();
    }
    if (renamed)
        redrawEntries();
}

PiWobAvatar* GearTranslator::pilotAvatar()
{
    // Looked up on each call and not kept, because the avatar comes and goes with the world.
    // Without a map or a pilot there is none.
    PixDoidDiraMap* map = doidMap();
    return map != nullptr && pilot_ != 0 ? static_cast<PiWobAvatar*>(map->interfaceOfDoid(pilot_, AvatarInterfaceName(), -1))
                                         : nullptr;
}

PiDira* GearTranslator::liveObject(GearObject& o)
{
    // The details of the pob are taken as the doid of its world object; 0 stands for no object and
    // is not looked up. The result is used at once by callers and not stored.
    PixDoidDiraMap* map = doidMap();
    const u64 doid = o.pob != nullptr ? o.pob->details() : 0;
    return map != nullptr && doid != 0 ? static_cast<PiDira*>(map->interfaceOfDoid(doid, DiraInterfaceName(), -1))
                                       : nullptr;
}

// What the script's function answers the object, nil when it has none.
ScriptValue GearTranslator::callScript(GearObject& o, const char* function)
{
    PixScriptEngine* e = engine_;
    if (e == nullptr || !o.table.isTable())
        return ScriptValue();
    // A function the script does not have gives nil, which IsSet counts as not set. Optional
    // script functions therefore need no test at the place of the call.
    const ScriptValue f = e->getTableValue(o.table, ScriptValue(function));
    return f.isFunction() ? e->callValue(f, selfTable(o)) : ScriptValue();
}

// Set: neither nil nor 0.
static bool IsSet(const ScriptValue& v)
{
    return v.isTrue();
}

int GearTranslator::documentNumber(GearObject& o, const WChar* child)
{
    const WChar* text = o.doc != nullptr ? o.doc->text(child) : nullptr;
    // Decimal text; 0 when absent, empty or not a number.
    std::string digits;
    // Reads a leading "-" and digits up to the first other character, ten characters at most:
    // "12a" gives 12 and "abc" gives 0. A null text leaves the string empty, which strtol turns
    // into 0.
    for (const WChar* c = text; c != nullptr && *c != 0 && digits.size() < 10; ++c) {
        if ((*c < u'0' || *c > u'9') && !(*c == u'-' && digits.empty()))
            break;
        digits.push_back(static_cast<char>(*c));
    }
    return static_cast<int>(std::strtol(digits.c_str(), nullptr, 10));
}

int GearTranslator::giveCopyState(GearObject& o, int linksRemain)
{
    // The copy needs all three conditions, or the command is hidden. With them, 3 remaining links
    // show it and 0 remaining links grey it, so the pilot sees that the copies have been used up.
    if (!IsSet(callScript(o, "hasLinksFunc")) || liveObject(o) == nullptr || documentNumber(o, u"Edited") != 1)
        return OrganizerGearHidden;
    return linksRemain > 0 ? OrganizerGearShown : OrganizerGearGreyed;
}

bool GearTranslator::documentReturnable(GearObject& o, bool onceOnly)
{
    if (pilot_ == 0)
        return false;
    // A document that is up and was never edited goes back whatever its links.
    if (liveObject(o) != nullptr && documentNumber(o, u"Edited") != 1)
        return true;
    // Return asks with onceOnly set, Auction without it, so a document that can be edited only
    // once can still be offered for auction while its return turns into a discard.
    if (onceOnly && IsSet(callScript(o, "editableOnceFunc")))
        return false;
    if (IsSet(callScript(o, "hasLinksFunc"))) {
        // All links must still be there: with a total of 5 and LinksRemain 5 the document goes
        // back, with LinksRemain 4 it does not. A script that gives no number for the total makes
        // it not returnable.
        const ScriptValue total = callScript(o, "totalLinksFunc");
        return total.isNumber() && documentNumber(o, u"LinksRemain") == static_cast<int>(static_cast<double>(total));
    }
    return true;
}

// The kind the script's OrganizerGearObjectType names; an unknown answer leaves the object untyped.
void GearTranslator::typeFromScript(GearObject& o)
{
    // A script without this function leaves the kind as it is, so the kind set by addPob or
    // transform stays.
    PixScriptEngine* e = engine_;
    if (e == nullptr || !e->getTableValue(o.table, ScriptValue("OrganizerGearObjectType")).isFunction())
        return;
    // The words stand in the order of the type constants, and the index is added to the first one.
    // The third word, at index 2, thus gives OrganizerGearObjectTypeStandardDira + 2. A word put
    // in elsewhere than its constant would shift the kinds after it.
    static constexpr const WChar* kTypeWords[] = {
        u"OrganizerGearObjectTypeStandardDira", u"OrganizerGearObjectTypePob", u"OrganizerGearObjectTypeZamtaDoc",
        u"OrganizerGearObjectTypeVendingMachine", u"OrganizerGearObjectTypeLinkPob"};
    const ScriptValue answer = callScript(o, "OrganizerGearObjectType");
    const std::u16string word = answer.isString() ? static_cast<const WChar*>(answer) : u"";
    int type = OrganizerGearObjectTypeNone;
    for (int i = 0; i < static_cast<int>(std::size(kTypeWords)); ++i)
        if (word == kTypeWords[i])
            type = OrganizerGearObjectTypeStandardDira + i;
    if (type == OrganizerGearObjectTypeNone) {
        const WChar* url = o.pob->url();
        ZLOG(sLog, 2, u"OrganizerGearTranslator::attemptReadScript - error with zamtascript for\n");
        ZLOG(sLog, 2, u"   Pob: %llu, Zevuruvazod Url: %s.\n", static_cast<unsigned long long>(o.pob->poid()),
             url != nullptr ? url : u"");
        ZLOG(sLog, 2, u"   The OrganizerGearObjectType is '%s' which is invalid\n", word.c_str());
    }
    // Reading a script again usually gives the same kind. Returning here keeps the menu entry and
    // the folder place, which are given up below only when the kind has changed.
    if (type == o.type)
        return;
    o.type = type;
    // Properties already on their way are kept. A link asks for the document named by its details,
    // a document for its own poid.
    if ((type == OrganizerGearObjectTypeZamtaDoc || type == OrganizerGearObjectTypeLinkPob) && o.doc == nullptr) {
        o.doc = std::make_unique<DocProps>(this, o.id, type == OrganizerGearObjectTypeLinkPob ? o.pob->details()
                                                                                             : o.pob->poid());
        o.doc->start(env_);
    }
    // The entry was built for the old kind, and the folder can depend on the kind too, so both are
    // given up and the item is filed anew.
    dropMenuEntry(o);
    unplace(o);
    place(o);
}

// A script may make a deed a writable document or a vending machine.
void GearTranslator::transform(GearObject& o)
{
    // Applies only while the object is still a plain pob. After the first change of kind a new
    // script answer returns here and does not start over.
    PixScriptEngine* e = engine_;
    if (e == nullptr || o.type != OrganizerGearObjectTypePob ||
        !e->getTableValue(o.table, ScriptValue("deprecatedDeedTypeFunc")).isFunction())
        return;
    const ScriptValue kind = callScript(o, "deprecatedDeedTypeFunc");
    const std::u16string word = kind.isString() ? static_cast<const WChar*>(kind) : u"";
    if (word == u"zamtadoc") {
        o.type = OrganizerGearObjectTypeZamtaDoc;
        if (o.doc == nullptr && o.pob != nullptr) {
            o.doc = std::make_unique<DocProps>(this, o.id, o.pob->poid());
            o.doc->start(env_);
        }
    } else if (word == u"vendingmachine") {
        o.type = OrganizerGearObjectTypeVendingMachine;
    } else {
        ZLOG(sLog, 2,
             u"OrganizerGearTranslator::onGetAndExecuteScriptComplete - the zamtascript: %s read in for Poid: %llu has an "
             u"invalid return type for the 'deprecatedDeedTypeFunc'.  This zamtascript file needs to be fixed!\n",
             o.pob != nullptr && o.pob->url() != nullptr ? o.pob->url() : u"",
             static_cast<unsigned long long>(o.pob != nullptr ? o.pob->poid() : 0));
        return;
    }
    // Reached only when the kind has changed; an unknown word has returned above with the object
    // left a plain pob.
    dropMenuEntry(o);
    unplace(o);
    place(o);
}

// A bundle's key can be the id of an object or the details of its pob, so the map is asked first
// and the pobs are searched after. The bundle itself is never the answer, which keeps it from
// being filed into its own submenu.
GearObject* GearTranslator::findContained(u64 key, const GearObject& bundle)
{
    auto it = objects_.find(key);
    if (it != objects_.end())
        return &it->second != &bundle ? &it->second : nullptr;
    for (auto& [id, o] : objects_)
        if (&o != &bundle && o.pob != nullptr && o.pob->details() == key)
            return &o;
    return nullptr;
}

void GearTranslator::linkBundle(GearObject& o)
{
    PixOrganizerBundle* bundle = BundleOf(o.pob);
    if (bundle == nullptr)
        return;
    PixOrganizerBundleIterator* it = bundle->newIterator();
    for (; it != nullptr && !it->isDone(); it->advance()) {
        if (!it->hasEntry())
            continue;
        const u64 key = it->doid();
        if (GearObject* c = findContained(key, o)) {
            // Only the link is made here; the item's folder entry stays for now. From this point
            // place refuses to file the item, and bundleContents moves it into the submenu when
            // that is built.
            c->bundle = o.id;
            c->bundleKey = key;
        }
    }
    if (it != nullptr)
        it->deleteMe();
}

void GearTranslator::unlinkBundle(GearObject& o)
{
    // Called when the bundle goes. The link is cleared before place, which would otherwise turn
    // the item away as still held by a bundle.
    for (auto& [id, c] : objects_)
        if (c.bundle == o.id && &c != &o) {
            c.bundle = c.bundleKey = 0;
            dropMenuEntry(c);
            place(c);
        }
}

// Puts the entries of the contents at the top of the bundle's submenu, starting at position at,
// and returns the position after the last one. It also updates the links, so an item that was
// added to or taken out of the bundle since linkBundle is moved here.
int GearTranslator::bundleContents(GearObject& o, int at)
{
    PixOrganizerBundle* bundle = BundleOf(o.pob);
    PixGuiMenu* m = o.submenu;
    if (bundle == nullptr || m == nullptr)
        return at;
    // What the bundle held before and no longer holds goes back to its folder.
    std::unordered_set<u64> held;
    // addMenuEntry below leads through updateMenuItem and buildSubmenu back to this method for a
    // content that is a bundle itself. The set names the bundles being filed at the moment, so
    // that two bundles which list each other do not recurse without end.
    filingBundles_.insert(o.id);
    PixOrganizerBundleIterator* it = bundle->newIterator();
    for (; it != nullptr && !it->isDone(); it->advance()) {
        if (!it->hasEntry())
            continue;
        const u64 key = it->doid();
        GearObject* c = findContained(key, o);
        if (c == nullptr) {
            ZLOG(sLog, 3, u"OrganizerGearTranslator::updateMenuItemSubmenuPob - could not find contained object %llu\n",
                 static_cast<unsigned long long>(key));
            continue;
        }
        // A bundle inside one of its own contents is left where it is.
        if (filingBundles_.count(c->id) != 0)
            continue;
        c->bundle = o.id;
        c->bundleKey = key;
        held.insert(c->id);
        // An entry that is already in this submenu is kept and only put in its place. Otherwise
        // the item leaves its old menu and folder first, since addMenuEntry expects an object
        // without an entry.
        if (c->parentMenu != m || !m->widgetInMenu(c->entry)) {
            // Its entry leaves the folder's menu before the folder drops it.
            dropMenuEntry(*c);
            unplace(*c);
            addMenuEntry(c->id, m, 0);
        }
        if (c->entry != 0)
            m->reorderWidgetAbsolute(c->entry, at++);
    }
    if (it != nullptr)
        it->deleteMe();
    filingBundles_.erase(o.id);
    // Contents seen before but missing from this pass have left the bundle. Their entry goes, and
    // with the link cleared place files them in a folder again.
    for (auto& [id, c] : objects_)
        if (c.bundle == o.id && held.count(id) == 0) {
            c.bundle = c.bundleKey = 0;
            dropMenuEntry(c);
            place(c);
        }
    return at;
}

// The rule of the bundle holding the item, then that of the item's own live object: 1 greys.
int GearTranslator::bundleRule(GearObject& o, const ScriptValue& item)
{
    auto holder = o.bundle != 0 ? objects_.find(o.bundle) : objects_.end();
    if (PixOrganizerBundle* bundle = holder != objects_.end() ? BundleOf(holder->second.pob) : nullptr) {
        int flag = 0;
        PixOrganizerBundleIterator* it = bundle->newIterator();
        for (; it != nullptr && !it->isDone(); it->advance())
            if (it->hasEntry() && it->doid() == o.bundleKey) {
                // The bundle's rule is asked for the entry with the key under which it lists this
                // item. A flag other than 0 greys the command before the item's own live object is
                // asked at all.
                flag = it->menuItemFlag(item);
                break;
            }
        if (it != nullptr)
            it->deleteMe();
        if (flag != 0)
            return OrganizerGearGreyed;
    }
    if (PixOrganizerActivatableItem* live = ActivatableItemOf(o.pob))
        if (PixOrganizerPobMenu* menu = live->organizerMenu())
            if (menu->menuItemFlag(item) != 0)
                return OrganizerGearGreyed;
    return OrganizerGearShown;
}

// The item's own rule comes first, and only a command it would show is put to the bundle. The
// bundle can therefore grey a command, but cannot bring back a hidden or greyed one.
int GearTranslator::itemState(GearObject& o, const ScriptValue& item)
{
    const int state = itemRule(o, item);
    return state == OrganizerGearShown ? bundleRule(o, item) : state;
}

// Decides from the item's script table alone. disabled has the first word: if it is there,
// enabledBehavior is not looked at. An item with neither field is shown, and something that is no
// table is hidden.
int GearTranslator::itemRule(GearObject& o, const ScriptValue& item)
{
    PixScriptEngine* e = engine_;
    if (!item.isTable())
        return OrganizerGearHidden;
    const ScriptValue id = e->getTableValue(item, ScriptValue("id"));
    // For a link, the script item with this id is left out of the menu, whatever its other fields
    // say.
    if (o.type == OrganizerGearObjectTypeLinkPob && id.isNumber() && static_cast<int>(id) == 201)
        return OrganizerGearHidden;
    const ScriptValue disabled = e->getTableValue(item, ScriptValue("disabled"));
    // disabled = 1 greys the item. disabled = 0, or a value that is not a number, shows it even if
    // enabledBehavior is 0, because the test returns in either case.
    if (!disabled.isNil())
        return disabled.isNumber() && static_cast<int>(disabled) != 0 ? OrganizerGearGreyed : OrganizerGearShown;
    const ScriptValue behavior = e->getTableValue(item, ScriptValue("enabledBehavior"));
    if (!behavior.isNumber())
        return OrganizerGearShown;
    // 0 greys and 1 shows in every case. 2 suits a command that puts the item on: it is greyed
    // while the item is worn or the script calls it unwearable. 3 is the reverse and is enabled
    // only while worn. Other numbers are logged and shown.
    switch (static_cast<int>(behavior)) {
    case 0:
        return OrganizerGearGreyed;
    case 1:
        return OrganizerGearShown;
    case 2:
        return o.wearing || IsSet(callScript(o, "unwearableFunc")) ? OrganizerGearGreyed : OrganizerGearShown;
    case 3:
        return o.wearing ? OrganizerGearShown : OrganizerGearGreyed;
    default:
        ZLOG(sLog, 3, u"Got unexpected enabledBehavior %d for object %llu\n", static_cast<int>(behavior),
             static_cast<unsigned long long>(o.id));
        return OrganizerGearShown;
    }
}

// Runs the script item whose name equals the action, as if it had been chosen in the menu. 0 means
// that the item was found and enabled, 1 that the object, the menu or the name is missing or the
// item is greyed or hidden.
int GearTranslator::applyActivePobMenuAction(u64 id, const StringId& action)
{
    auto it = objects_.find(id);
    if (it == objects_.end()) {
        ZLOG(sLog, 2, u"tag=2bf5f19d No gear item found for poid %lld\n", static_cast<long long>(id));
        return 1;
    }
    GearObject& o = it->second;
    PixScriptEngine* e = engine_;
    ScriptValue self;
    const ScriptValue items = action.chars() != nullptr ? menuItems(o, &self) : ScriptValue();
    if (!items.isTable())
        return 1;
    const int n = e->tableLength(items);
    // Script tables count from 1, so the loop runs from 1 to n. The first item with the name
    // decides; a later one of the same name is not tried if the first is not enabled.
    for (int i = 1; i <= n; ++i) {
        const ScriptValue item = e->getTableIndex(items, static_cast<unsigned>(i));
        const ScriptValue name = item.isTable() ? e->getTableValue(item, ScriptValue("name")) : ScriptValue();
        if (!name.isString() || StringId(static_cast<const WChar*>(name)) != action)
            continue;
        // Only an item the menu would offer enabled runs.
        if (itemState(o, item) != OrganizerGearShown)
            return 1;
        const ScriptValue run = e->getTableValue(o.table, ScriptValue("onMenuItemSelected"));
        if (run.isFunction())
            e->callValue(run, o.table, self, item);
        return 0;
    }
    return 1;
}

GuiConstantsCommonWord kWordBuy(u"CommonWord: Buy");
GuiConstantsCommonWord kWordRepossess(u"CommonWord: Repossess");
GuiConstantsCommonWord kWordAuction(u"CommonWord: Auction");
GuiConstantsCommonWord kWordGive(u"CommonWord: Give");
GuiConstantsCommonWord kWordLend(u"CommonWord: Lend");
GuiConstantsCommonWord kWordTrade(u"CommonWord: Trade");
GuiConstantsCommonWord kWordGiveCopy(u"CommonWord: Give A Copy");
GuiConstantsCommonWord kWordAbout(u"CommonWord: About");

// Return is the only command with two words: returnLabel chooses between Return and Discard. A
// command without a label gives an empty text and not null, so the result can be passed on as it
// is.
const WChar* CommandLabel(int command, bool returnLabel)
{
    switch (command) {
    case OrganizerGearCommandBuy:
        return kWordBuy.text();
    case OrganizerGearCommandRepossess:
        return kWordRepossess.text();
    case OrganizerGearCommandAuction:
        return kWordAuction.text();
    case OrganizerGearCommandGive:
        return kWordGive.text();
    case OrganizerGearCommandLend:
        return kWordLend.text();
    case OrganizerGearCommandTrade:
        return kWordTrade.text();
    case OrganizerGearCommandReturn:
        return returnLabel ? kWordReturn.text() : kWordDiscard.text();
    case OrganizerGearCommandAbout:
        return kWordAbout.text();
    case OrganizerGearCommandTeleportTo:
        return u"Teleport to";
    case OrganizerGearCommandConfigure:
        return u"Configure";
    case OrganizerGearCommandUseOnVehicle:
        return u"Use on this vehicle";
    case OrganizerGearCommandRemoveFromVehicle:
        return u"Remove from this vehicle";
    default:
        return u"";
    }
}

u32 GearTranslator::addMenuEntry(u64 id, PixGuiMenu* menu, u32 after)
{
    auto it = objects_.find(id);
    if (it == objects_.end() || menu == nullptr)
        return 0;
    GearObject& o = it->second;
    // An object can have one menu entry at a time. If an old one is still recorded it is logged
    // and dropped, or the object would lose the pointer it needs to stop listening to the old
    // submenu.
    if (o.parentMenu != nullptr || o.entry != 0 || o.submenu != nullptr) {
        ZLOG(sLog, 3, u"Add menu item assert hit - item seems to have been previously set.\n");
        ZLOG(sLog, 3, u"  Parent menus %s match\n", o.parentMenu == menu ? u"" : u"do not");
        ZLOG(sLog, 3, u"  o->submenuWidget_ is %s child of parentMenu\n",
             o.parentMenu == menu && menu->widgetInMenu(o.entry) ? u"" : u"not");
        ZLOG(sLog, 3, u"  o->submenu_ is %s child of parentMenu\n",
             o.parentMenu == menu && menu->submenu(o.entry) == o.submenu ? u"" : u"not");
        dropMenuEntry(o);
    }
    u32 entry = 0;
    // The text is only a first one; updateMenuItem below replaces it with the object's name. An
    // answer without a submenu or an id leaves the object without an entry and gives 0 to the
    // caller.
    PixGuiMenu* submenu = menu->addSubmenu(u"Unknown Paper Object", entry);
    if (submenu == nullptr || entry == 0)
        return 0;
    o.parentMenu = menu;
    o.entry = entry;
    o.submenu = submenu;
    submenu->addGuiMenuUser(this);
    if (!o.icon.empty())
        menu->setWidgetIconName(entry, o.icon.c_str());
    menu->reorderWidgetRelative(entry, after);
    bool changed = false;
    // The result is not used: an entry whose script has not loaded yet is filled by a later
    // refresh, and the new entry is returned in any case.
    updateMenuItem(o, &changed);
    return entry;
}

// Brings status, name, picture and submenu of one entry up to date and sets changed only when a
// text differs, so that the caller lays the menu out again only then. False tells updateMenuItems
// to end its pass: no pilot, an entry the menu lost, or a submenu that could not be built.
bool GearTranslator::updateMenuItem(GearObject& o, bool* changed)
{
    if (pilot_ == 0)
        return false;
    PixGuiMenu* menu = o.parentMenu;
    // An entry the menu no longer holds stops the refresh.
    if (menu == nullptr || !menu->widgetInMenu(o.entry))
        return false;
    // In an open menu an entry that is neither visible nor close to it is skipped, which saves its
    // script calls. It answers true, so the pass goes on to the next entry.
    if (menu->isOpen() && !menu->isVisible(o.entry) && !menu->isNearlyVisible(o.entry))
        return true;
    const bool loaded = o.table.isTable();
    const WChar* status = loaded ? o.status : u"Loading...";
    const WChar* shownStatus = menu->widgetStatusText(o.entry);
    if (shownStatus == nullptr || std::u16string_view(shownStatus) != status) {
        menu->setWidgetStatusText(o.entry, status);
        *changed = true;
    }
    if (loaded && o.pob != nullptr) {
        const u64 pobType = o.pob->type();
        // The picture is greyed for an item that is not worn, unless its pob type lies between 9
        // and 13 or it has no status. It is changed only when it differs from what the menu shows.
        const bool grey = !o.wearing && (pobType < 9 || pobType > 13) && o.status[0] != 0;
        if (menu->widgetIconGrayedOut(o.entry) != grey)
            menu->setWidgetIconGrayedOut(o.entry, grey);
    }
    const WChar* shownName = menu->widgetText(o.entry);
    if (shownName == nullptr || std::u16string_view(shownName) != std::u16string_view(o.name)) {
        menu->setWidgetText(o.entry, o.name);
        *changed = true;
    }
    return o.submenu == nullptr || buildSubmenu(o);
}

void GearTranslator::updateMenuItems()
{
    // Scripts and live items call it from their own domains.
    FidInnerScope scope(this);
    // The Zamtabucks entries come first, as they do not belong to a folder and have to follow the
    // balance even when no folder's menu is open.
    for (ZamtabucksEntry& z : zamtabucks_) {
        z.menu->setWidgetStatusText(z.widget, balanceText_);
        z.menu->setWidgetIconVisible(z.widget, true);
    }
    for (GearTab* tab : {&things_, &wardrobe_})
        tab->showFetching(fetchPercent());
    if (currentFolder_ == nullptr)
        return;
    // The ids are copied out before the entries are updated: building a bundle's submenu can take
    // items out of this same folder. Each id is then looked up again and skipped if its object or
    // entry is gone.
    std::vector<u64> ids;
    CollectItemIdsInOrder(currentFolder_, &ids);
    for (u64 id : ids) {
        auto it = objects_.find(id);
        if (it == objects_.end() || it->second.parentMenu == nullptr)
            continue;
        bool changed = false;
        if (!updateMenuItem(it->second, &changed))
            break;
        if (changed)
            it->second.parentMenu->updateLayout();
    }
}

// Matches the script's list with the entries already in the submenu, by name, and returns the
// position after the last one. Say the submenu holds Wear, Remove and Give and the script now
// lists Remove only: Remove moves to position 0, Wear is removed by the last loop, and Give stays
// because it carries no script table.
int GearTranslator::scriptItems(GearObject& o, int at)
{
    PixScriptEngine* e = engine_;
    PixGuiMenu* m = o.submenu;
    ScriptValue self;
    const ScriptValue items = menuItems(o, &self);
    const int n = items.isTable() ? e->tableLength(items) : 0;
    for (int i = 1; i <= n; ++i) {
        const ScriptValue item = e->getTableIndex(items, static_cast<unsigned>(i));
        const int state = itemState(o, item);
        const ScriptValue name = state != OrganizerGearHidden ? e->getTableValue(item, ScriptValue("name")) : ScriptValue();
        if (!name.isString())
            continue;
        const std::u16string label = static_cast<const WChar*>(name);
        u32 found = 0;
        // The search begins at at, so entries already placed in this pass are not matched again;
        // two script items with the same name get two entries.
        for (int k = at; k < m->numWidgets() && found == 0; ++k) {
            const u32 w = m->nthWidget(k);
            ScriptValue value;
            m->widgetScriptValue(w, &value);
            if (!value.isTable())
                continue;
            const ScriptValue other = e->getTableValue(value, ScriptValue("name"));
            if (other.isString() && label == static_cast<const WChar*>(other))
                found = w;
        }
        // An item's table is attached to its new entry. It marks the entry as coming from the
        // script and is what activateChoice hands to onMenuItemSelected.
        if (found == 0) {
            found = m->addChoice(label.c_str());
            m->setWidgetScriptValue(found, item);
        }
        m->reorderWidgetAbsolute(found, at++);
        const bool grey = state == OrganizerGearGreyed;
        if (m->textGrayedOut(found) != grey)
            m->setTextGrayedOut(found, grey);
    }
    // Script items the list no longer holds.
    for (int k = m->numWidgets() - 1; k >= at; --k) {
        const u32 w = m->nthWidget(k);
        ScriptValue value;
        m->widgetScriptValue(w, &value);
        if (value.isTable())
            m->removeWidget(w);
    }
    return at;
}

// Fills the submenu from top to bottom: the contents of a bundle, the script's items, then the
// fixed commands of the item's kind. at is the next free position and passes through all three
// parts, so their order in the code is their order in the menu. Without a script table nothing is
// built.
bool GearTranslator::buildSubmenu(GearObject& o)
{
    PixGuiMenu* m = o.submenu;
    if (pilot_ == 0 || m == nullptr || !o.table.isTable())
        return false;
    int at = 0;
    if (o.type >= OrganizerGearObjectTypePob && o.type <= OrganizerGearObjectTypeLinkPob)
        at = bundleContents(o, at);
    at = scriptItems(o, at);
    // Records the commands that were given a state for this kind. The loop at the end hides the
    // rest, which also clears commands left from an earlier build.
    bool listed[OrganizerGearCommandLast + 1] = {};
    if (o.type == OrganizerGearObjectTypePob || o.type == OrganizerGearObjectTypeVendingMachine) {
        // The facts are collected here and OrganizerGearPobCommands turns them into commands,
        // states and order. Without a pob the facts keep their defaults.
        OrganizerGearPobFacts facts;
        if (o.pob != nullptr) {
            facts.flags = o.pob->flags();
            facts.pobType = o.pob->type();
            facts.ownedByPilot = o.pob->owner() == pilot_;
            facts.hasReturnPriceGrid = o.pob->returnPriceGridsId() != 0;
            bool usable = false, installed = false;
            facts.partsManager = partState(o.id, &usable, &installed);
            facts.partUsable = usable;
            facts.partInstalled = installed;
        }
        facts.inGear = o.wearing;
        facts.repossessionManager = repoMan() != nullptr;
        // The script is asked about Repossess only if there is a repossession manager, because the
        // && stops before the call otherwise.
        facts.repossessVisible = facts.repossessionManager && repossessVisible(o);
        const OrganizerGearCommandStates states = OrganizerGearPobCommands(facts);
        for (int i = 0; i < states.count; ++i) {
            const int command = states.entries[i].command;
            OrganizerGearSetCommand(m, command, states.entries[i].state, CommandLabel(command, states.returnLabel), &at);
            listed[command] = true;
        }
    } else if (o.type == OrganizerGearObjectTypeLinkPob || o.type == OrganizerGearObjectTypeZamtaDoc) {
        const u64 flags = o.pob != nullptr ? o.pob->flags() : 0;
        const bool document = o.type == OrganizerGearObjectTypeZamtaDoc && o.pob != nullptr;
        if (document) {
            const int repossess = repoMan() == nullptr || o.wearing ? OrganizerGearHidden : OrganizerGearShown;
            OrganizerGearSetCommand(m, OrganizerGearCommandRepossess, repossess,
                                    CommandLabel(OrganizerGearCommandRepossess, false), &at);
            listed[OrganizerGearCommandRepossess] = true;
            WChar copyLabel[OrganizerEntryLabelSize];
            const int linksRemain = documentNumber(o, u"LinksRemain");
            // The number of links left is part of the label, so with 3 left the entry reads the
            // common word followed by "(3)". It is read once and used for both the label and the
            // state.
            SnprintfU(copyLabel, std::size(copyLabel), u"%s (%d)", kWordGiveCopy.text(), linksRemain);
            OrganizerGearSetCommand(m, OrganizerGearCommandGiveCopy, giveCopyState(o, linksRemain), copyLabel, &at);
            listed[OrganizerGearCommandGiveCopy] = true;
            const int auction = documentReturnable(o, false)
                                    ? OrganizerGearFlagsCheck(flags, PobFlagsNoAuction, PobFlagsIsInvolvedInTransfer)
                                    : OrganizerGearHidden;
            OrganizerGearSetCommand(m, OrganizerGearCommandAuction, auction,
                                    CommandLabel(OrganizerGearCommandAuction, false), &at);
            listed[OrganizerGearCommandAuction] = true;
        }
        // Chooses only the word: "Return" for a document that can go back, "Discard" for a link
        // and for other documents. Whether the command is enabled depends on the flags in the call
        // below.
        const bool returns = document && documentReturnable(o, true);
        OrganizerGearSetCommand(m, OrganizerGearCommandReturn,
                                OrganizerGearFlagsCheck(flags, PobFlagsNoReturn, PobFlagsIsInvolvedInTransfer),
                                CommandLabel(OrganizerGearCommandReturn, returns), &at);
        listed[OrganizerGearCommandReturn] = true;
        const std::pair<int, int> commands[] = {
            {OrganizerGearCommandGive, OrganizerGearFlagsCheck(flags, PobFlagsNoGive, PobFlagsIsInvolvedInTransfer)},
            {OrganizerGearCommandTrade, OrganizerGearFlagsCheck(flags, PobFlagsNoTrade, PobFlagsIsInvolvedInTransfer)},
            {OrganizerGearCommandLend, OrganizerGearFlagsCheck(flags, PobFlagsNoLend, 0)}};
        for (const auto& [command, state] : commands) {
            OrganizerGearSetCommand(m, command, state, CommandLabel(command, false), &at);
            listed[command] = true;
        }
    }
    // About comes only from a live object's commands; items here have none.
    for (int command = OrganizerGearCommandFirst; command <= OrganizerGearCommandLast; ++command)
        if (!listed[command])
            OrganizerGearSetCommand(m, command, OrganizerGearHidden, u"", &at);
    return true;
}

// Carries out a fixed command for one item. Most cases pass the id on, and the handlers look the
// object up again and make their own checks, because handleGive, handleReturn and the others are
// also called from outside with an id. Lend has no case of its own and is the default.
void GearTranslator::perform(GearObject& o, int command)
{
    const u64 id = o.id;
    switch (command) {
    case OrganizerGearCommandAuction:
        handleAuction(id);
        break;
    case OrganizerGearCommandGive:
        handleGive(id);
        break;
    case OrganizerGearCommandTrade:
        handleTrade(id);
        break;
    case OrganizerGearCommandReturn:
        handleReturn(id);
        break;
    case OrganizerGearCommandAbout:
        handleAbout(id);
        break;
    case OrganizerGearCommandUseOnVehicle:
    case OrganizerGearCommandRemoveFromVehicle:
        usePart(id);
        break;
    case OrganizerGearCommandRepossess:
        repossess(o);
        break;
    case OrganizerGearCommandTeleportTo:
        teleport(o);
        break;
    case OrganizerGearCommandConfigure:
        configure(o);
        break;
    default:
        transferObject(OrganizerGearTransferLend, id);
        break;
    }
}

void GearTranslator::activateChoice(PixGuiMenu* menu, u32 entryId)
{
    // The translator listens to the submenus of items and to those of Zamtabucks, so a menu
    // without an object is a Zamtabucks one. There only Buy, Give, Trade and About have an effect.
    const int command = OrganizerGearCommandOf(menu, entryId);
    GearObject* o = objectBySubmenu(menu);
    if (o == nullptr) {
        switch (command) {
        case OrganizerGearCommandBuy:
            buyZamtabucks();
            break;
        case OrganizerGearCommandGive:
            transfer_->startZamtabucks(OrganizerGearTransferGive);
            break;
        case OrganizerGearCommandTrade:
            transfer_->startZamtabucks(OrganizerGearTransferTrade);
            break;
        case OrganizerGearCommandAbout: {
            const StringId url = GenerateUrlWithDoid(u"HelpForTopic", 70);
            if (!url.isNull())
                openPage(url, u"Zamta_Help");
            break;
        }
        default:
            break;
        }
        return;
    }
    // Fixed commands have a number other than 0 and are done first. An entry without one comes
    // from the script and carries its table.
    if (command != 0) {
        perform(*o, command);
        return;
    }
    ScriptValue item;
    menu->widgetScriptValue(entryId, &item);
    PixScriptEngine* e = engine_;
    if (e == nullptr || !item.isTable() || !o->table.isTable())
        return;
    ScriptValue self;
    // The menu is built again for the sake of self, which the script expects filled with the
    // present state; the returned list is not needed.
    menuItems(*o, &self);
    const ScriptValue run = e->getTableValue(o->table, ScriptValue("onMenuItemSelected"));
    if (run.isFunction())
        e->callValue(run, o->table, self, item);
}

void GearTranslator::fillZamtabucksMenu(PixGuiMenu* submenu, PixGuiMenu* menu, u32 widget)
{
    if (submenu == nullptr || menu == nullptr)
        return;
    // Remembered so that updateMenuItems can show a new balance here and dropZamtabucksEntries can
    // take the entry away again.
    zamtabucks_.push_back({widget, menu, submenu});
    menu->setWidgetText(widget, u"Zamtabucks");
    menu->setWidgetIconName(widget, u"Icon/ico_zamtabucks.png");
    menu->setWidgetIconVisible(widget, true);
    menu->setWidgetStatusText(widget, balanceText_);
    // The submenu is emptied before it is filled, so that filling the same one again does not
    // double the four commands.
    submenu->removeAllWidgets();
    for (int command : {OrganizerGearCommandBuy, OrganizerGearCommandGive, OrganizerGearCommandTrade,
                        OrganizerGearCommandAbout}) {
        const u32 id = submenu->addChoice(CommandLabel(command, true));
        // The command number itself is stored in the pointer-sized app data; it is not an address
        // and must not be followed or freed.
        submenu->setWidgetAppData(id, reinterpret_cast<void*>(static_cast<std::intptr_t>(command)));
    }
    submenu->addGuiMenuUser(this);
}

void GearTranslator::forgetMenu(PixGuiMenu* menu)
{
    // An entry is forgotten if either of its menus goes, since the other pointer alone would be of
    // no use to the refresh.
    std::erase_if(zamtabucks_, [menu](const ZamtabucksEntry& z) { return z.menu == menu || z.submenu == menu; });
    for (auto& [id, o] : objects_) {
        if (o.submenu == menu || o.parentMenu == menu) {
            // If the parent is the menu that goes, the item's own submenu is told to stop
            // reporting. If the submenu itself is the one that goes, it is not called;
            // onMenuDestroyed does that for it.
            if (o.submenu != nullptr && o.submenu != menu)
                o.submenu->removeGuiMenuUser(this);
            o.parentMenu = o.submenu = nullptr;
            o.entry = 0;
        }
    }
    if (openSubmenu_ == menu)
        openSubmenu_ = nullptr;
}

void GearTranslator::handleAuction(u64 id)
{
    const StringId url = GenerateUrlWithDoid(u"AuctionItemUrl", id);
    if (url.isNull()) {
        ZLOG(sLog, 2, u"tag=14c16f0d OrganizerGearTranslator::handleAuction - GenerateUrlWithDoid returned NULL.\n");
        return;
    }
    openPage(url, u"Zamta_Auctions");
}

void GearTranslator::handleReturn(u64 id)
{
    // The menu test may be out of date when the choice arrives, so pilot, pob and ownership are
    // tested again here and a mismatch is logged and ignored.
    GearObject* o = object(id);
    if (o == nullptr || pilot_ == 0 || o->pob == nullptr || o->pob->owner() != pilot_) {
        ZLOG(sLog, 3,
             u"OrganizerGearTranslator::returnClicked -- for Oid: %llu - a non pStructValid object  -- they shouldn't "
             u"have had this option in the first place.\n",
             static_cast<unsigned long long>(id));
        return;
    }
    // An item about to be returned should no longer be waited for, so the wait message and the
    // watch of a running recall are ended.
    if (o->repo != nullptr)
        o->repo->stop();
    StringId url = GenerateReturnUrl(u"ReturnIt", o->pob->poid(), o->name);
    if (url.isNull()) {
        ZLOG(sLog, 2, u"tag=b72b04b2 OrganizerGearTranslator::returnOid - GenerateReturnUrl returned NULL.\n");
        return;
    }
    // A document that can no longer be returned is given back as copies.
    if (o->type == OrganizerGearObjectTypeZamtaDoc && !documentReturnable(*o, true))
        url = GetStringId((std::u16string(url.chars()) + u"&copies=1").c_str());
    openPage(url, u"Zamta_Return_It_Grid");
}

void GearTranslator::handleAbout(u64 id)
{
    const GearObject* o = object(id);
    if (o == nullptr || o->pob == nullptr)
        return;
    const u64 type = o->pob->type();
    // Looksets and outfits have no product information to show, so they open a help topic; the
    // other items are shown by their poid.
    if (type == PobTypeAvLookset || type == PobTypeAvOutfit) {
        const StringId url = GenerateUrlWithDoid(u"HelpForTopic", 86);
        if (!url.isNull())
            openPage(url, u"Zamta_Help");
        return;
    }
    if (PixClientAboutProductAssistant* about = env_ != nullptr ? GetClientAboutProductAssistant(env_) : nullptr)
        about->displayInfoAboutPoid(o->pob->poid());
}

void GearTranslator::buyZamtabucks()
{
    const StringId url = GenerateGenericUrl(u"BuyZamtabucksUrl");
    if (url.isNull())
        return;
    // Has to come before openPage, which asks for client state 1; the state kept here is the one
    // from before the page.
    prepareOwnPage();
    openPage(url, u"Zamta_Banker");
}

// The zone's page, in the window kept for that zone.
void GearTranslator::configure(GearObject& o)
{
    // The zone in the pob's details is configured by its owner only, so a pob of another owner, or
    // no known pilot, ends here without a message.
    if (o.pob == nullptr || pilot_ == 0 || o.pob->owner() != pilot_)
        return;
    const u64 zone = o.pob->details();
    const StringId url = GenerateUrlWithDoid(u"PortaZoneDetailsUrl", zone);
    auto* windows = env_ != nullptr ? static_cast<PixOutZamtaWindowSpawner*>(env_->variable(OutZamtaWindowSpawnerEnvName))
                                    : nullptr;
    if (url.isNull() || windows == nullptr)
        return;
    prepareOwnPage();
    // The window is named after the zone's number, so opening the same zone again uses its window
    // and another zone gets its own. 24 characters hold the 20 digits of the largest u64 and the
    // terminator.
    WChar zoneId[24] = {};
    SnprintfU(zoneId, std::size(zoneId), u"%llu", static_cast<unsigned long long>(zone));
    windows->createOrReuseOutZamtaWindowWithId(zoneId, u"Zamta_Zone", url.chars(), true);
    if (PixOutZamtaTransitionManager* t = transition())
        t->requestSetOutZamtaClientState(1);
}

void GearTranslator::teleport(GearObject& o)
{
    // Only the owner is taken there. The pob's details are the doid to go to, not its poid.
    if (o.pob == nullptr || pilot_ == 0 || o.pob->owner() != pilot_)
        return;
    if (auto* places = env_ != nullptr ? static_cast<PixPlacesManager*>(env_->variable(PlacesManagerEnvName)) : nullptr)
        places->gotoDoid(o.pob->details());
}

_dataDrivenSprintfHandle* const sRepoPleaseWait = RegisterDataDrivenSprintfHandle(
    u"System Message: Please wait while we try to repo $retrievedObjectName.", u"retrievedObjectName=%s");
_dataDrivenSysMesgHandle* const sRepoSuccess = RegisterDataDrivenSysMesg(
    u"OrganizerGearRepositionSuccess", u"Avatar retrieved object successfully", u"retrievedObjectName=%s");
_dataDrivenSysMesgHandle* const sRepoFailure = RegisterDataDrivenSysMesg(
    u"OrganizerGearRepositionFailure", u"Avatar was unable to retrieve object", u"retrievedObjectName=%s");

// Sends the recall's outcome, naming the item, to the pilot.
void SendRecallMessage(PixEnvironment* env, _dataDrivenSysMesgHandle* handle, u64 pilot, const WChar* name)
{
    PixSysMesgSender* sender = env != nullptr ? GetSysMesgSender(env) : nullptr;
    DataDrivenFormatter* f = sender != nullptr ? sender->messageBodyFormatter(handle) : nullptr;
    if (f == nullptr)
        return;
    f->setArg(u"retrievedObjectName", name);
    sender->sendDataDrivenSysMesg(handle, f, pilot, 0, SysMesgMessageTypeInformation);
}

// Repossess shows unless the item's script says otherwise (a failing call hides it).
bool GearTranslator::repossessVisible(GearObject& o)
{
    PixScriptEngine* e = engine_;
    if (e == nullptr || !o.table.isTable())
        return true;
    // The rule is called without self, unlike the other script functions, so it can depend only on
    // what the script knows by itself.
    const ScriptValue rule = e->getTableValue(o.table, ScriptValue("repossesVisibleOverrideFunc"));
    if (!rule.isFunction())
        return true;
    const ScriptValue answer = e->callValue(rule);
    return answer.isTrue();
}

// Asks the repossession manager to bring the item's world object to the pilot's avatar. Each call
// has its own RepoTramp for the answer, while all recalls of one item share its RepoWait, which
// counts them.
void GearTranslator::repossess(GearObject& o)
{
    PoxRepoMan1* repo = repoMan();
    if (repo == nullptr || pilot_ == 0 || o.pob == nullptr)
        return;
    auto* tramp = new RepoTramp(this, o.pob->poid(), o.name);
    tramp->request = repo->newRepositionRequest(pilot_, o.pob->details(), RepoPositionAvatar, tramp);
    // Nothing has been counted or listed at this point, so a missing request only needs the tramp
    // freed.
    if (tramp->request == nullptr) {
        ZLOG(sLog, 2, u"Could not recall the object: %s\n", u"the repossession manager is not running");
        delete tramp;
        return;
    }
    if (o.repo == nullptr)
        o.repo = std::make_unique<RepoWait>(this, o.id);
    // Count and list are brought up to date before the start. An answer that comes during
    // startRequest goes to repoAnswered, which frees the tramp, so neither may be written
    // afterwards.
    ++o.repo->count;
    tramps_.push_back(tramp);
    // It may report before startRequest returns.
    tramp->request->startRequest();
}

void RepoTramp::onRepoManSuccess(PixRequest*)
{
    owner->repoAnswered(this, true, nullptr);
}

void RepoTramp::onRepoManError(PixRequest*, const WChar* text)
{
    owner->repoAnswered(this, false, text);
}

void GearTranslator::repoAnswered(RepoTramp* tramp, bool succeeded, const WChar* text)
{
    // The tramp leaves the list before it is freed, so dropRecalls cannot cancel or free it again.
    // The unique_ptr below then frees it on every way out of this method, and its name and poid
    // can be used until then.
    std::erase(tramps_, tramp);
    const std::unique_ptr<RepoTramp> done(tramp);
    // The item is searched again by poid, as it may have been destroyed while the request was out.
    // After a failure the pilot is still told, with the name kept in the tramp.
    GearObject* o = findByPoid(tramp->poid);
    if (!succeeded) {
        if (o != nullptr && o->repo != nullptr)
            o->repo->stop();
        SendRecallMessage(env_, sRepoFailure, pilot_, tramp->name);
        ZLOG(sLog, 2, u"Could not recall the object: %s\n", text != nullptr ? text : u"");
        return;
    }
    if (o == nullptr || o->repo == nullptr)
        return;
    RepoWait& wait = *o->repo;
    PixDoidDiraMap* map = doidMap();
    const u64 doid = o->pob->details();
    // An answer of success does not yet mean that the object is in the world. If it is, the recall
    // is done at once; if not, the code below waits for it.
    if (map != nullptr && map->interfaceOfDoid(doid, DiraInterfaceName(), -1) != nullptr) {
        recallDone(*o);
        return;
    }
    // Watch for the object coming up; tell the user to wait after two seconds, or at once when
    // several recalls are out.
    if (map != nullptr && wait.watch == nullptr) {
        // The watch is stored before it is started because it may report at once. recallDone then
        // calls stop, which cancels the watch and sets the count to 0, and the test after the
        // start sees from that count that nothing is left to wait for.
        wait.watch = map->interfaceOf(doid, DiraInterfaceName(), &wait);
        if (wait.watch != nullptr)
            wait.watch->startRequest();
        if (o->repo == nullptr || o->repo->count == 0)
            return;  // it came up as the watch started
    }
    wait.queue = env_ != nullptr ? static_cast<PiEventQueue*>(env_->variable(EventQueueEnvName)) : nullptr;
    // With a single recall the message comes only if the object is not up within two seconds, and
    // an existing timer is not doubled. With two or more the code goes on, removes the timer and
    // shows the message directly.
    if (wait.count == 1 && wait.queue != nullptr) {
        if (wait.timer == EventIdNull)
            wait.timer = wait.queue->addEventWithDelay(&wait, 2.0);
        return;
    }
    wait.cancelTimer();
    repoTimerDue(o->id);
}

void GearTranslator::repoTimerDue(u64 id)
{
    // The object may be gone when the timer fires, so it is looked up by id; without it or a
    // sender there is no message.
    const GearObject* o = object(id);
    PixSysMesgSender* sender = env_ != nullptr ? GetSysMesgSender(env_) : nullptr;
    if (o == nullptr || sender == nullptr)
        return;
    DataDrivenFormatter f(sRepoPleaseWait);
    f.setArg(u"retrievedObjectName", o->name);
    sender->sendSysMesg(0, 0, f.format().chars());
}

void GearTranslator::repoObjectUp(u64 id)
{
    auto it = objects_.find(id);
    // The count above 0 means that a recall is still being waited for. After stop, through a
    // return, a gift or a failure, a report of the object is ignored and no success message is
    // sent.
    if (it != objects_.end() && it->second.repo != nullptr && it->second.repo->count > 0)
        recallDone(it->second);
}

void GearTranslator::recallDone(GearObject& o)
{
    // The wait ends before the message goes out, so neither its timer nor its watch can report the
    // same recall a second time.
    if (o.repo != nullptr)
        o.repo->stop();
    SendRecallMessage(env_, sRepoSuccess, pilot_, o.name);
    ZLOG(sLog, 4, u"Object recalled successfully.\n");
    // Only real estate with a known owner and a world object is picked up, as the request sends
    // both numbers.
    if (o.pob != nullptr && (o.pob->flags() & PobFlagsIsRealEstate) != 0 && o.pob->owner() != 0 &&
        o.pob->details() != 0)
        pickUpLot(*o.pob);
}

// A recalled lot is picked up from its zone; nobody hears the answer.
void GearTranslator::pickUpLot(PiPob& pob)
{
    ZLOG(sLog, 4, u"onRepoCompletelySuccessful: invoking RealEstatePickUpLotCommand (doid %llu) with pobFlags 0x%x",
         static_cast<unsigned long long>(pob.details()), static_cast<unsigned>(pob.flags()));
    PoxAvManClientFactory* factory = env_ != nullptr ? GetAvManClientFactory(env_) : nullptr;
    if (factory == nullptr)
        return;
    PixAvManClient* c = factory->newAvManClient(__FILE__, __LINE__);
    // The lot's own doid is both the address of the request and its zonedoid value. All values
    // have to be set before the request is started in the last line.
    c->setAvManDoid(pob.details());
    c->setService(u"RealEstate");
    c->setCommand(u"realestatetrampoline");
    PoxHttpQuery* q = c->httpQuery();
    q->setValue(u"commandname", u"pickuplot", true);
    q->setNumericValue(u"zonedoid", pob.details(), true);
    q->setNumericValue(u"ownerdoid", pob.owner(), true);
    c->avManClientRequest()->startRequest();
}

void RepoWait::onEvent(unsigned)
{
    // The event has fired, so the id is cleared first; cancelTimer would otherwise try to remove
    // it from the queue later.
    timer = EventIdNull;
    owner->repoTimerDue(id);
}

void RepoWait::onDoidInterface(u64, void* face)
{
    // A report without an interface does not mean that the object has come up, so the wait goes
    // on.
    if (face != nullptr)
        owner->repoObjectUp(id);
}

void GearTranslator::openPage(const StringId& url, const WChar* window)
{
    auto* windows = env_ != nullptr ? static_cast<PixOutZamtaWindowSpawner*>(env_->variable(OutZamtaWindowSpawnerEnvName))
                                    : nullptr;
    if (windows == nullptr)
        return;
    // The window is opened first and the client state requested after, and without a window
    // spawner the state is not touched either, so the client does not change state for a page that
    // never opened.
    windows->spawnWindow(url.chars(), window, true);
    if (auto* transition = static_cast<PixOutZamtaTransitionManager*>(env_->variable(OutZamtaTransitionManagerEnvName)))
        transition->requestSetOutZamtaClientState(1);
}

}  // namespace

OrganizerGearTranslator* NewOrganizerGearTranslator()
{
    return new GearTranslator();
}
