#include "GuiMan/GuiManFlashProps.h"

#include "Env/EnvAccessors.h"
#include "Fid/Fid.h"
#include "LogApi/Log.h"

#include <vector>

static LogFacilityHandle sLog(u"GuiMan");

namespace {

// The value cut to GuiManFlashPropValueUnits units.
StringId Bounded(const StringId& value)
{
    if (value.isNull())
        return value;
    const WChar* text = value.chars();
    int length = 0;
    while (text[length] != 0 && length <= GuiManFlashPropValueUnits)
        ++length;
    if (length <= GuiManFlashPropValueUnits)
        return value;
    ZLOG(sLog, 2, u"Flash property value cut to %d units\n", GuiManFlashPropValueUnits);
    return StringId(text, GuiManFlashPropValueUnits);
}

constexpr const WChar* kSubtreeName = u"/p_FlashProps";

void Tell(GuiManFlashPropEntry* entry, PixGuiManFlashPropListener* listener)
{
    FidEntryScope domain(listener);
    listener->onFlashPropChanged(entry, entry->value);
}

// Tells every listener of the entry its value (the slots may change meanwhile).
void TellAll(GuiManFlashPropEntry* entry)
{
    std::vector<PixGuiManFlashPropListener*> listeners;
    for (PixGuiManFlashPropListener* l : entry->listeners)
        if (l != nullptr)
            listeners.push_back(l);
    for (PixGuiManFlashPropListener* l : listeners)
        Tell(entry, l);
}

} // namespace

GuiManFlashProps::~GuiManFlashProps()
{
    release();
}

GuiManFlashPropEntry* GuiManFlashProps::find(const StringId& name)
{
    for (GuiManFlashPropEntry& e : entries_)
        if (!e.name.isNull() && e.name == name)
            return &e;
    return nullptr;
}

void GuiManFlashProps::addFlashPropListener(PixGuiManFlashPropListener* listener, const StringId& name,
                                            const StringId& defaultValue)
{
    if (listener == nullptr || name.isNull())
        return;
    const StringId bounded = Bounded(defaultValue);
    GuiManFlashPropEntry* entry = find(name);
    bool fresh = false;
    if (entry == nullptr) {
        for (GuiManFlashPropEntry& e : entries_)
            if (e.name.isNull()) {
                entry = &e;
                break;
            }
        if (entry == nullptr)
            return;
        entry->name = name;
        entry->value = bounded;
        entry->pending = false;
        fresh = true;
    }
    for (PixGuiManFlashPropListener*& slot : entry->listeners)
        if (slot == nullptr) {
            slot = listener;
            if (!(entry->value == bounded))
                Tell(entry, listener);
            break;
        }
    if (fresh)
        synchronise();
}

void GuiManFlashProps::setFlashProp(const StringId& name, const StringId& value)
{
    GuiManFlashPropEntry* entry = find(name);
    if (entry == nullptr)
        return;
    const StringId bounded = Bounded(value);
    if (entry->value == bounded)
        return;
    entry->value = bounded;
    entry->pending = true;
    TellAll(entry);
    synchronise();
}

void GuiManFlashProps::removeFlashPropListener(PixGuiManFlashPropListener* listener)
{
    for (GuiManFlashPropEntry& e : entries_) {
        if (e.name.isNull())
            continue;
        bool any = false;
        for (PixGuiManFlashPropListener*& slot : e.listeners) {
            if (slot == listener)
                slot = nullptr;
            any = any || slot != nullptr;
        }
        if (!any)
            e = GuiManFlashPropEntry();
    }
}

void GuiManFlashProps::clear()
{
    for (GuiManFlashPropEntry& e : entries_)
        e = GuiManFlashPropEntry();
}

void GuiManFlashProps::setPilotDoid(u64 doid)
{
    release();
    pilot_ = doid;
    if (pilot_ != 0)
        requestSubtree();
}

void GuiManFlashProps::cancelRequests()
{
    load_.cancel();
    update_.cancel();
}

void GuiManFlashProps::release()
{
    cancelRequests();
    if (loading_ != nullptr)
        loading_->release();
    loading_ = nullptr;
    if (subtree_ != nullptr) {
        PixOidpropSubtree* subtree = subtree_;
        subtree_ = nullptr;
        if (user_ != nullptr)
            subtree->removeUser(user_);
        user_ = nullptr;
        subtree->release();
    }
}

void GuiManFlashProps::Outstanding::onRequestComplete()
{
    request = nullptr;
    if (load)
        owner->loaded();
    else
        owner->updated(nullptr);
}

void GuiManFlashProps::Outstanding::onRequestError(int, const WChar* text)
{
    request = nullptr;
    const WChar* error = text != nullptr ? text : u"";
    if (load)
        owner->loadFailed(error);
    else
        owner->updated(error);
}

void GuiManFlashProps::Outstanding::cancel()
{
    if (PixTaskRequest* r = request) {
        request = nullptr;
        r->cancelRequest();
    }
}

void GuiManFlashProps::start(Outstanding& outstanding, PixTaskRequest* request)
{
    if (PixTaskRequestAdapter* adapter = env_ != nullptr ? GetAutoCausalityTaskRequestAdapter(env_) : nullptr)
        request = adapter->adaptTaskRequest(request);
    outstanding.request = request;
    request->setRequester(&outstanding);
    request->startRequest();
}

void GuiManFlashProps::requestSubtree()
{
    PixOidpropManager* manager = env_ != nullptr ? GetOidpropManager(env_) : nullptr;
    if (pilot_ == 0 || manager == nullptr || load_.request != nullptr)
        return;
    loading_ = nullptr;
    PixTaskRequest* request =
        manager->newGetOrMakeSubtreeRequest(pilot_, StringId(kSubtreeName), StringIdNull, &loading_);
    if (request != nullptr)
        start(load_, request);
}

void GuiManFlashProps::loaded()
{
    subtree_ = loading_;
    loading_ = nullptr;
    if (subtree_ == nullptr)
        return;
    user_ = subtree_->addUser(this);
    synchronise();
}

void GuiManFlashProps::loadFailed(const WChar* text)
{
    ZLOG(sLog, 2, u"Request error loading Flash Prop subtree: %s\n", text);
    if (loading_ != nullptr)
        loading_->release();
    loading_ = nullptr;
}

void GuiManFlashProps::updated(const WChar* error)
{
    if (error != nullptr)
        ZLOG(sLog, 2, u"Request error updating Flash Props: %s\n", error);
    if (syncWanted_)
        synchronise();
}

bool GuiManFlashProps::adopt(GuiManFlashPropEntry* entry, const StringId& nodeValue)
{
    if (nodeValue.isNull() || entry->pending)
        return false;
    const StringId bounded = Bounded(nodeValue);
    if (entry->value == bounded)
        return false;
    entry->value = bounded;
    TellAll(entry);
    return true;
}

void GuiManFlashProps::synchronise()
{
    if (subtree_ == nullptr) {
        syncWanted_ = true;
        requestSubtree();
        return;
    }
    if (update_.request != nullptr || syncing_) {
        syncWanted_ = true;
        return;
    }
    // A listener told of an adopted value may change a property meanwhile: that asks for
    // another round.
    syncing_ = true;
    std::vector<OidpropUpdate> updates;
    do {
        syncWanted_ = false;
        updates.clear();
        for (GuiManFlashPropEntry& e : entries_) {
            if (e.name.isNull() || subtree_ == nullptr)
                continue;
            PixOidpropNode* node = subtree_->rootNode()->child(e.name);
            const StringId nodeValue = node != nullptr ? node->value() : StringIdNull;
            adopt(&e, nodeValue);
            if (!(e.value == nodeValue)) {
                OidpropUpdate update;
                update.type = 2;
                update.path = e.name;
                update.value = e.value;
                updates.push_back(update);
            }
            e.pending = false;
        }
    } while (syncWanted_ && updates.empty() && subtree_ != nullptr);
    syncing_ = false;
    if (updates.empty() || subtree_ == nullptr)
        return;
    if (PixTaskRequest* request = subtree_->newUpdateRequest(updates.data(), static_cast<int>(updates.size())))
        start(update_, request);
}

void GuiManFlashProps::onNodeValueChanged(PixOidpropSubtree* subtree, PixOidpropNode* node)
{
    if (subtree != subtree_ || node == nullptr)
        return;
    const StringId name = node->nameRelativeToSubtree();
    if (name.isNull())
        return;
    if (GuiManFlashPropEntry* entry = find(name))
        adopt(entry, node->value());
}

void GuiManFlashProps::onSubtreeReleased(PixOidpropSubtree* subtree)
{
    if (subtree != subtree_)
        return;
    subtree_ = nullptr;
    user_ = nullptr;
}
