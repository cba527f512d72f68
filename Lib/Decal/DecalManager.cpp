/*
 * Keeps the named painters and ties them to the manifest script, the viewer and the presences that
 * decals lie on. startOperating makes the viewable helper and script engine and requests the
 * script; its completion leads to applyManifest, which finds or makes a painter for each usable
 * table entry and configures it. Painters call back for two shared things: index records, and
 * setSlotPresence, which counts the slots of a block that lie on a presence. When a watched
 * presence goes away, that bookkeeping tells which blocks to blank. Teardown drops services first,
 * then painters, then the index buffers their blocks are bound to.
 */
#include "Decal/DecalManager.h"

#include "Camera/PixAnimoCam.h"
#include "Decal/DecalPainter.h"
#include "Dira/PoxSubthobMan.h"
#include "Env/EnvAccessors.h"
#include "EventApi/PiEventQueue.h"
#include "Fid/Fid.h"
#include "LogApi/Log.h"
#include "Material/PixMaterialFactory.h"
#include "Ren/PixRenderer.h"
#include "Ren/RenVbufFactory.h"
#include "Script/PoxScriptLuaEngine1.h"
#include "Script/ScriptGetOrDefault.h"
#include "Script/ScriptValue.h"
#include "Viewer/ViewableHelper1.h"
#include "ZamtaRequestApi/Request.h"

#include <algorithm>

namespace {

LogFacilityHandle sLog(u"Decal");

std::u16string Text(const StringId& id)
{
    return id.isNull() ? std::u16string() : std::u16string(id.chars());
}

} // namespace

ImpDecalManager::ImpDecalManager() = default;

ImpDecalManager::~ImpDecalManager()
{
    // Order matters here. Once the directory and watch_ are both gone, watch() gives null, so the
    // painters' clearAll just zeroes its slots and calls nobody. The index buffers go last because
    // the blocks' bindings refer to them.
    releaseServices();
    watch_ = nullptr;
    for (auto& entry : painters_)
        entry.second->clearAll();
    painters_.clear();
    for (auto& record : records_)
        if (record->ibuf != nullptr)
            record->ibuf->release();
    records_.clear();
}

ImpDecalManager* NewImpDecalManager() { return new ImpDecalManager(); }

void ImpDecalManager::setManifestScript(const WChar* name)
{
    // Null and an empty name both become the null id, with which startOperating requests no
    // script.
    manifestScript_ = name != nullptr && name[0] != 0 ? StringId(name) : StringId();
}

void ImpDecalManager::setPresenceDirectory(PixWobPresenceDirectory* directory)
{
    if (directory_ == directory)
        return;
    if (directory_ != nullptr)
        directory_->removeDirectoryUser(this);
    directory_ = directory;
    // A directory that refuses the registration is dropped again, so watch() does not offer this
    // manager as a watch that would get no removals.
    if (directory_ != nullptr && !directory_->addDirectoryUser(this))
        directory_ = nullptr;
}

void ImpDecalManager::startOperating()
{
    RenderSettingsBlock settings;
    // The helper fills in settings, so the camera source and buffer factory can be read only after
    // this call. A factory set earlier stays in use when the helper supplies none.
    helper_ = NewOperatingViewableHelper(u"DecalManager", env_, this, &settings);
    cameraSource_ = settings.currentViewProvider;
    if (settings.vertexBufferFactory != nullptr)
        buffers_ = settings.vertexBufferFactory;
    if (materials_ == nullptr && env_ != nullptr)
        materials_ = GetMaterialFactory(env_);

    // The engine is allocated in, and its scripts run in, the manager's domain.
    void* domain = fid_ != 0 && FidThreadHasFids() ? FidPushEntry(fid_) : nullptr;
    engine_ = NewScriptLuaEngine1();
    engine_->setEnvironment(env_);
    if (env_ != nullptr)
        if (auto* queue = static_cast<PiEventQueue*>(env_->variable(EventQueueEnvName)))
            engine_->setEventQueue(queue);
    engine_->setName(StringId(u"DecalManifest"));
    engine_->setRunMode(RunModeOperating);
    if (!manifestScript_.isNull()) {
        request_ = engine_->myScriptEngine()->newGetAndExecuteScriptRequest(manifestScript_, this, nullptr);
        manifestsRequested_ = true;
        // request_ is stored before the start, so releaseServices can cancel the request from then
        // on.
        if (request_ != nullptr)
            request_->startRequest();
    }
    if (domain != nullptr)
        FidPopEntry(domain);
}

// Each pointer is cleared before its object is told to go, so a callback arriving meanwhile finds
// null and does nothing: the script callbacks test engine_ and render tests helper_. The request
// is cancelled before the engine it was made by is deleted. A second call finds nothing left to
// release.
void ImpDecalManager::releaseServices()
{
    if (request_ != nullptr) {
        PixTaskRequest* request = request_;
        request_ = nullptr;
        request->cancelRequest();
    }
    if (engine_ != nullptr) {
        PoxScriptLuaEngine1* engine = engine_;
        engine_ = nullptr;
        engine->deleteMe();
    }
    if (helper_ != nullptr) {
        PoxViewableHelper1* helper = helper_;
        helper_ = nullptr;
        helper->subthob()->releaseSubthob();
    }
    cameraSource_ = nullptr;
    setPresenceDirectory(nullptr);
}

void ImpDecalManager::clearConfiguredState()
{
    releaseServices();
    env_ = nullptr;
    manifestScript_ = StringId();
    // Needed for a later start in another environment, since startOperating looks the factory up
    // only when this is null. Painters and their decals are kept.
    materials_ = nullptr;
    manifestsRequested_ = false;
    removingPresence_ = false;
}

ImpDecalPainter* ImpDecalManager::getPainter(const StringId& manifest)
{
    ImpDecalPainter* painter = nullptr;
    FidGuardedCall(this, [&] { painter = findOrMakePainter(manifest); });
    return painter;
}

// An unknown name still gets a painter. It paints and draws nothing until configure runs, and a
// manifest loaded later configures that same object, so pointers handed out earlier stay good. A
// null id is filed under the empty text.
ImpDecalPainter* ImpDecalManager::findOrMakePainter(const StringId& manifest)
{
    const std::u16string key = Text(manifest);
    auto found = painters_.find(key);
    if (found != painters_.end())
        return found->second.get();
    if (manifestLoaded_)
        ZLOG(sLog, 2, u"Decal manifest %s doesn't exist; we've already loaded all manifests!\n", manifest);
    auto painter = std::make_unique<ImpDecalPainter>(this, manifest);
    ImpDecalPainter* made = painter.get();
    painters_.emplace(key, std::move(painter));
    return made;
}

bool ImpDecalManager::loadManifest(PixScriptEngine* engine, const std::string& text, const StringId& scriptName)
{
    ScriptValue result;
    // A non-zero return means failure, and result then supplies the message for the log.
    if (engine->runBufferWithResult(&result, text.c_str(), static_cast<int>(text.size()), "DecalManifest") != 0) {
        ZLOG(sLog, 2, u"Decal manifest error (%s): %s\n", scriptName,
             ScriptGetStringIdOrDefault(result, StringId(u"script error")));
        return false;
    }
    return applyManifest(engine, scriptName);
}

// Works for first loads and reloads alike. Painters missing from the new table keep their old
// configuration, and entries without a usable name or table are skipped. Leaving early for want of
// a table does not touch manifestLoaded_.
bool ImpDecalManager::applyManifest(PixScriptEngine* engine, const StringId& scriptName)
{
    const ScriptValue manifest = engine->getGlobal("manifest");
    if (!manifest.isTable()) {
        ZLOG(sLog, 2, u"Decal manifest error (%s): no 'manifest' table\n", scriptName);
        return false;
    }
    // Lookups by the loader write no "doesn't exist" line.
    manifestLoaded_ = false;
    for (ScriptValue key = engine->nextKey(manifest, ScriptValue::nil()); !key.isNil();
         key = engine->nextKey(manifest, key)) {
        const StringId name = ScriptGetStringIdOrDefault(key, StringId());
        const ScriptValue entry = manifest.get(key);
        if (name.isNull() || !entry.isTable())
            continue;
        findOrMakePainter(name)->configure(entry);
    }
    manifestLoaded_ = true;
    return true;
}

void ImpDecalManager::onGetAndExecuteScriptComplete(StringId name, void*, ScriptValue)
{
    if (engine_ != nullptr)
        applyManifest(engine_->myScriptEngine(), name);
}

// Existing painters are configured again in place; those whose grid size and budget are unchanged
// keep their decals.
void ImpDecalManager::onScriptReload(StringId name, void*, ScriptValue)
{
    if (engine_ != nullptr)
        applyManifest(engine_->myScriptEngine(), name);
}

void ImpDecalManager::onGetAndExecuteScriptError(StringId name, void*, int, const WChar* text)
{
    ZLOG(sLog, 2, u"Decal manifest error (%s): %s\n", name, text != nullptr ? text : u"");
}

// Painters with equal budgets share one record per level. Records stay until the manager is
// destroyed and are held by unique_ptr, so neither their addresses nor their positions in records_
// change as more are added.
DecalIndexRecord* ImpDecalManager::indexRecord(u32 shift, u32 perBlock)
{
    const auto key = std::make_pair(shift, perBlock);
    if (auto found = recordIndex_.find(key); found != recordIndex_.end())
        return records_[found->second].get();
    auto record = std::make_unique<DecalIndexRecord>();
    record->shift = shift;
    record->perBlock = perBlock;
    // Level shift draws one slot in every 2^shift. For shift 1 and perBlock 8 there are 4 quads; k
    // = 1 gives b = 8 and the indexes 8, 9, 10, 8, 10, 11, which is slot 2. The painters' largest
    // budget, 512, has 2048 vertices, so u16 is wide enough.
    const u32 quads = perBlock >> shift;
    record->indexes.reserve(quads * 6u);
    for (u32 k = 0; k < quads; ++k) {
        const u32 b = 4u * (k << shift);
        for (const u32 offset : {0u, 1u, 2u, 0u, 2u, 3u})
            record->indexes.push_back(static_cast<u16>(b + offset));
    }
    recordIndex_.emplace(key, static_cast<u32>(records_.size()));
    records_.push_back(std::move(record));
    return records_.back().get();
}

PixRenIbuf* ImpDecalManager::indexBuffer(DecalIndexRecord* record)
{
    if (record == nullptr)
        return nullptr;
    if (record->ibuf == nullptr && buffers_ != nullptr) {
        u32 cookie = 0;
        // The cookie is the record's position, which refill later uses to find it again. The
        // record must come from indexRecord, because the search ends only on a match.
        while (records_[cookie].get() != record)
            ++cookie;
        record->ibuf = buffers_->newRewritableIbuf(this, cookie, static_cast<int>(record->indexes.size()), __FILE__,
                                                   __LINE__);
        fillIndexes(record);
    }
    return record->ibuf != nullptr ? record->ibuf->asIbuf() : nullptr;
}

void ImpDecalManager::fillIndexes(DecalIndexRecord* record)
{
    if (record->ibuf == nullptr)
        return;
    // Every beginRewrite is paired with endRewrite, even when it yields no memory; then only the
    // copy is left out.
    RenVertexIndex* out = record->ibuf->beginRewrite();
    if (out != nullptr)
        std::copy(record->indexes.begin(), record->indexes.end(), out);
    record->ibuf->setNumIndexes(static_cast<int>(record->indexes.size()));
    record->ibuf->setPrimitiveType(RenPrimitiveTriangleList);
    record->ibuf->endRewrite();
}

void ImpDecalManager::refill(u32 cookie)
{
    if (cookie < records_.size())
        fillIndexes(records_[cookie].get());
}

Triple ImpDecalManager::cameraPosition()
{
    if (cameraSource_ != nullptr) {
        CameraView view{};
        cameraSource_->cameraView(view);
        return view.position;
    }
    return camera_;
}

void ImpDecalManager::drawPainters(PixRenderer* renderer, const Triple& camera)
{
    for (auto& entry : painters_)
        entry.second->draw(renderer, camera);
}

void ImpDecalManager::render(u8*)
{
    if (helper_ == nullptr || helper_->renderer() == nullptr)
        return;
    drawPainters(helper_->renderer()->renderer(), cameraPosition());
}

// Painters change a slot's presence through here so that the counts follow the slots; 0 means no
// presence. Replacing a decal by another on the same presence leaves the count alone. Without a
// watch the id is stored but not counted.
void ImpDecalManager::setSlotPresence(ImpDecalPainter* painter, const DecalGridBlock* block, u32& slot, u32 presence)
{
    if (slot == presence)
        return;
    if (watch() != nullptr) {
        if (slot != 0)
            releaseInstance(slot, painter, block);
        if (presence != 0)
            addInstance(presence, painter, block);
    }
    slot = presence;
}

// The count is per presence, painter and block. Three decals on presence 7 in one block give a
// count of 3, a single entry in the presence's list and one watchPresence call.
void ImpDecalManager::addInstance(u32 presence, ImpDecalPainter* painter, const DecalGridBlock* block)
{
    auto [it, added] = instances_.try_emplace(Instance(presence, painter, block), 0);
    ++it->second;
    if (!added)
        return;
    auto [list, first] = presences_.try_emplace(presence);
    list->second.emplace_back(painter, block);
    if (first)
        watch()->watchPresence(presence);
}

void ImpDecalManager::releaseInstance(u32 presence, ImpDecalPainter* painter, const DecalGridBlock* block)
{
    // A slot of a presence already removed holds no reference any more.
    auto it = instances_.find(Instance(presence, painter, block));
    // The decrement runs only when the entry exists; the rest follows when the last slot of this
    // block lets go of the presence.
    if (it == instances_.end() || --it->second != 0)
        return;
    instances_.erase(it);
    auto list = presences_.find(presence);
    if (list == presences_.end())
        return;
    auto& v = list->second;
    v.erase(std::remove(v.begin(), v.end(), std::make_pair(painter, block)), v.end());
    if (v.empty()) {
        presences_.erase(list);
        if (watch() != nullptr && !removingPresence_)
            watch()->unwatchPresence(presence);
    }
}

void ImpDecalManager::onPresenceRemoved(u32 presence)
{
    auto list = presences_.find(presence);
    if (list == presences_.end())
        return;
    removingPresence_ = true;
    // The list is moved out and its map entry erased before any painter is called, so the loop
    // does not depend on presences_. Instances are erased whatever their count, and the slots keep
    // the old id, which releaseInstance later ignores.
    const auto owners = std::move(list->second);
    presences_.erase(list);
    for (const auto& [painter, block] : owners) {
        painter->blankPresence(presence, block);
        instances_.erase(Instance(presence, painter, block));
    }
    removingPresence_ = false;
}

u32 ImpDecalManager::instanceReferences(u32 presence, const ImpDecalPainter* painter, const DecalGridBlock* block) const
{
    const auto it = instances_.find(Instance(presence, painter, block));
    return it == instances_.end() ? 0 : it->second;
}

// Gives 0, the value for no presence, when the directory has not reported this one.
u32 ImpDecalManager::decalPresenceId(PiWobPresence* presence)
{
    const auto it = idOf_.find(presence);
    return it == idOf_.end() ? 0 : it->second;
}

void ImpDecalManager::onPresenceAdded(PiWobPresence* presence, void** data)
{
    // Ids are never 0 and never shared by two presences of the directory.
    while (nextId_ == 0 || presenceOf_.count(nextId_) != 0)
        ++nextId_;
    const u32 id = nextId_++;
    idOf_[presence] = id;
    presenceOf_[id] = presence;
    *data = reinterpret_cast<void*>(static_cast<uintptr_t>(id));
}

// The directory's callback; data carries the id stored by onPresenceAdded. The maps are cleaned
// first, so decalPresenceId already answers 0 while decals are blanked. A presence that is not
// watched has no decals to blank.
void ImpDecalManager::onPresenceRemoved(void* data)
{
    const u32 id = static_cast<u32>(reinterpret_cast<uintptr_t>(data));
    const auto it = presenceOf_.find(id);
    if (it == presenceOf_.end())
        return;
    idOf_.erase(it->second);
    presenceOf_.erase(it);
    // The u32 argument selects the other overload, which does the blanking.
    if (watched_.erase(id) != 0)
        FidGuardedCall(this, [&] { onPresenceRemoved(id); });
}

void ImpDecalManager::watchPresence(u32 presence) { watched_.insert(presence); }

void ImpDecalManager::unwatchPresence(u32 presence) { watched_.erase(presence); }
