#include "OrganizerUi/OrganizerGearTranslator.h"

#include "Env/EnvAccessors.h"
#include "GuiConstants/GuiConstantsCommonWord.h"
#include "LogApi/Log.h"
#include "Organizer/PixOrganizer.h"
#include "Organizer/PixOrganizerFolder.h"
#include "OrganizerUi/PixOrganizerFolderView.h"
#include "OrganizerUi/PixOrganizerWindowHost.h"
#include "Pob/PobBriefcase.h"
#include "Pob/WardrobeCategory.h"
#include "UnicodeApi/StdlibU.h"

#include <map>
#include <string>
#include <vector>

namespace {

LogFacilityHandle sLog(u"Organizer");
GuiConstantsCommonWord kWordFetching(u"CommonWord: Fetching Amount...");

bool IsExtension(u64 pobType)
{
    return pobType == PobTypeGameKitExtension || pobType == PobTypeTravelTicketPob ||
           pobType == PobTypeCustomPartPob || pobType == PobTypeMovieChannelPob;
}

struct GearObject
{
    u64 id = 0;
    int type = OrganizerGearObjectTypeNone;
    PiPob* pob = nullptr;
    int folder = -1;
    WChar name[OrganizerGearNameSize] = {};
    WChar status[OrganizerGearStatusSize] = {};
};

class GearTranslator;

// One folder group as a tab of the Organizer window: its roots and the labels of its entries.
class GearTab final : public PixOrganizerWindowTab, public PixOrganizerViewController
{
public:
    GearTab(GearTranslator* owner, std::vector<int> kinds) : owner_(owner), kinds_(std::move(kinds)) {}

    void attachView(PixOrganizerWindowHost* host) override { host_ = host; }
    void activate() override;
    void deactivate() override {}
    void command(u32) override {}
    PixOrganizerViewController* controller() override { return this; }
    void windowShown(bool) override {}

    bool entryLabel(PixOrganizerFolderIterator* entry, bool inList, WChar* text, int* icon, int* selected) override;
    bool deleteEntries(PixOrganizerEntryEnumeration*) override { return true; }
    bool entryActivated(PixOrganizerFolderIterator*) override { return true; }
    bool acceptDrop(PixOrganizerFolderIterator*, PixOrganizerFolderIterator*) override { return true; }
    bool canEdit(PixOrganizerFolderIterator* entry) override { return entry->type() == OrganizerNodeFolder; }
    bool labelEdited(PixOrganizerFolderIterator*, const WChar*) override { return true; }
    void selectionChanged(PixOrganizerEntryEnumeration*) override {}
    void folderShown(PixOrganizerEntryEnumeration*) override {}

private:
    GearTranslator* owner_;
    std::vector<int> kinds_;
    PixOrganizerWindowHost* host_ = nullptr;
};

class GearTranslator final : public OrganizerGearTranslator, public PixPobNotificationSink, public PixOrganizerUser
{
public:
    GearTranslator()
        : things_(this, {OrganizerFolderTypeThings}),
          wardrobe_(this, {OrganizerFolderTypeHairStyles, OrganizerFolderTypeCosmetics, OrganizerFolderTypeTops,
                           OrganizerFolderTypeBottoms, OrganizerFolderTypeFootwear, OrganizerFolderTypeAccessories,
                           OrganizerFolderTypeOutfitFavorites, OrganizerFolderTypeLooksets})
    {
        resetBalanceText();
    }

    // OrganizerGearTranslator
    void setEnvironment(PixEnvironment* environment) override { env_ = environment; }
    void setPilotDoid(u64 doid) override
    {
        pilot_ = doid;
        step();
    }
    void connectServices() override
    {
        disconnect();
        organizer_ = env_ != nullptr ? GetOrganizer(env_) : nullptr;
        briefcase_ = env_ != nullptr ? GetPobBriefcase(env_) : nullptr;
        resetBalanceText();
        if (briefcase_ != nullptr && briefcase_->notificationSource() != nullptr)
            briefcase_->notificationSource()->addPobNotificationSink(this);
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
        if (reloadPending_ && accepting() && briefcase_ != nullptr && briefcase_->isReady()) {
            reloadPending_ = false;
            loadAll();
        }
    }
    u32 objectCount() override { return static_cast<u32>(objects_.size()); }
    bool objectView(u64 id, OrganizerGearObjectView* view) override
    {
        auto it = objects_.find(id);
        if (it == objects_.end())
            return false;
        const GearObject& o = it->second;
        *view = {o.type, o.pob != nullptr ? o.pob->type() : 0, o.folder, o.name, o.status};
        return true;
    }
    u64 balance() override { return balance_; }
    const WChar* balanceText() override { return balanceText_; }

    // PixPobNotificationSink
    void onPobNotification(PobMessage* message, bool) override;

    // PixOrganizerUser
    void folderCreated(PixOrganizerFolder*) override {}
    void organizerReady(bool ready, u64 pilot) override
    {
        if (ready)
            pilot_ = pilot;
        if (!ready) {
            destroyAll();
            reloadPending_ = true;
            return;
        }
        // The folders are new: every object is filed again.
        for (auto& [id, o] : objects_) {
            o.folder = -1;
            place(o);
        }
        step();
    }

    PixOrganizer* organizer() { return organizer_; }
    const GearObject* object(u64 id)
    {
        auto it = objects_.find(id);
        return it == objects_.end() ? nullptr : &it->second;
    }

    // RunModeMixIn
    void stopOperating() override
    {
        disconnect();
        destroyAll();
        balance_ = 0;
        resetBalanceText();
    }

private:
    ~GearTranslator() override
    {
        disconnect();
        destroyAll();
    }

    bool accepting() { return organizer_ != nullptr && organizer_->isReadyFor(pilot_); }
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
    void resetBalanceText() { SnprintfU(balanceText_, std::size(balanceText_), u"%s", kWordFetching.text()); }
    void setBalance(u64 amount);
    void loadAll();
    void addPob(PiPob* pob);
    void changePob(PiPob* pob);
    GearObject* findByPoid(u64 poid)
    {
        for (auto& [id, o] : objects_)
            if (o.pob != nullptr && o.pob->poid() == poid)
                return &o;
        return nullptr;
    }
    void describe(GearObject& o);
    void place(GearObject& o);
    void unplace(GearObject& o);
    void destroy(u64 id)
    {
        auto it = objects_.find(id);
        if (it == objects_.end())
            return;
        unplace(it->second);
        if (it->second.pob != nullptr)
            it->second.pob->releasePob();
        objects_.erase(it);
    }
    void destroyAll()
    {
        while (!objects_.empty())
            destroy(objects_.begin()->first);
    }

    PixEnvironment* env_ = nullptr;
    PixOrganizer* organizer_ = nullptr;
    PoPobBriefcase* briefcase_ = nullptr;
    u64 pilot_ = 0;
    std::map<u64, GearObject> objects_;
    GearTab things_;
    GearTab wardrobe_;
    u64 balance_ = 0;
    bool balanceKnown_ = false;
    WChar balanceText_[32] = {};
    bool reloadPending_ = true;
};

void GearTab::activate()
{
    PixOrganizer* organizer = owner_->organizer();
    PixOrganizerFolderView* view = host_ != nullptr ? host_->folderView() : nullptr;
    if (organizer == nullptr || view == nullptr)
        return;
    for (int kind : kinds_)
        if (PixOrganizerFolder* folder = organizer->folder(kind))
            view->addRootFolder(folder);
}

bool GearTab::entryLabel(PixOrganizerFolderIterator* entry, bool, WChar* text, int*, int*)
{
    if (entry->type() != OrganizerNodeItem)
        return true;
    const GearObject* o = owner_->object(entry->itemId());
    SnprintfU(text, OrganizerEntryLabelSize, u"%s", o != nullptr ? o->name : u"Unknown Paper Object");
    return false;
}

void GearTranslator::onPobNotification(PobMessage* message, bool)
{
    if (message == nullptr || !accepting())
        return;
    switch (message->type) {
    case PobMessageTypeAdd:
        if (PiPob* pob = briefcase_ != nullptr ? briefcase_->pob(message->poid) : nullptr)
            addPob(pob);
        break;
    case PobMessageTypeRemove:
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
        destroyAll();
        reloadPending_ = true;
        break;
    default:
        break;
    }
}

void GearTranslator::setBalance(u64 amount)
{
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
    if (PixZamtabucksBalanceSource* source = briefcase_->zamtabucksBalanceSource()) {
        bool found = false;
        const u64 amount = source->zamtabucksBalance(&found);
        if (found)
            setBalance(amount);
    }
    for (u32 i = 0; i < briefcase_->numPobs(); ++i)
        if (PiPob* pob = briefcase_->nthPob(i))
            addPob(pob);
}

void GearTranslator::addPob(PiPob* pob)
{
    const u64 pobType = pob->type();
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
    o.pob = pob->clone();
    describe(o);
    place(o);
}

void GearTranslator::changePob(PiPob* pob)
{
    GearObject* o = findByPoid(pob->poid());
    if (o == nullptr)
        return addPob(pob);
    if (o->pob != nullptr)
        o->pob->releasePob();
    o->pob = pob->clone();
    describe(*o);
    // A change may hide it or move it to another category.
    unplace(*o);
    place(*o);
}

// The name and the status while no item script has answered for the object.
void GearTranslator::describe(GearObject& o)
{
    const u64 pobType = o.pob != nullptr ? o.pob->type() : 0;
    const WChar* name = nullptr;
    if ((pobType == PobTypeAvLookset || pobType == PobTypeAvOutfit) && o.pob->url() != nullptr)
        name = o.pob->url();
    else
        name = pobType == PobTypeGameKitExtension ? u"Kit Add-On" : u"Unknown Paper Object";
    SnprintfU(o.name, OrganizerGearNameSize, u"%s", name);
    SnprintfU(o.status, OrganizerGearStatusSize, u"%s", u"Loading...");
}

void GearTranslator::place(GearObject& o)
{
    if (organizer_ == nullptr || o.folder >= 0 || o.pob == nullptr)
        return;
    if ((o.pob->flags() & PobFlagsNotVisibleInOrganizer) != 0)
        return;
    const u64 pobType = o.pob->type();
    int kind = -1;
    if (o.type != OrganizerGearObjectTypePob || pobType == PobTypeDeed || (pobType >= 9 && pobType <= 13))
        kind = OrganizerFolderTypeThings;
    else if (pobType == PobTypeAvLookset)
        kind = WardrobeCategoryLooksets;
    else if (pobType == PobTypeAvOutfit)
        kind = WardrobeCategoryOutfitFavorites;
    else if (pobType == PobTypeAvAccoutrement)
        // The category word comes from the item's script; without one the word is unknown.
        kind = WardrobeCategoryForWord(nullptr);
    if (kind < 0) {
        ZLOG(sLog, 3, u"OrganizerGearTranslator::updateItemInFolder - unhandled pobtype: %llu.\n",
             static_cast<unsigned long long>(pobType));
        return;
    }
    PixOrganizerFolder* folder = organizer_->folder(kind);
    if (folder == nullptr)
        return;
    if (PixOrganizerFolderIterator* at = folder->findItem(o.id, true))
        at->release();
    else
        folder->addItem(o.id);
    o.folder = kind;
}

void GearTranslator::unplace(GearObject& o)
{
    PixOrganizerFolder* folder = organizer_ != nullptr && o.folder >= 0 ? organizer_->folder(o.folder) : nullptr;
    o.folder = -1;
    if (folder == nullptr)
        return;
    if (PixOrganizerFolderIterator* at = folder->findItem(o.id, true)) {
        if (PixOrganizerFolder* holder = at->folder())
            holder->deleteItem(at);
        at->release();
    }
}

}  // namespace

OrganizerGearTranslator* NewOrganizerGearTranslator()
{
    return new GearTranslator();
}
