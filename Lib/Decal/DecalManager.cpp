#include "Decal/DecalManager.h"

#include "Decal/DecalPainter.h"
#include "Fid/Fid.h"
#include "LogApi/Log.h"
#include "Script/PixScriptEngine.h"
#include "Script/ScriptGetOrDefault.h"
#include "Script/ScriptValue.h"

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
    watch_ = nullptr; // the directory forgets its watches with the manager
    for (auto& entry : painters_)
        entry.second->clearAll();
    painters_.clear();
}

ImpDecalPainter* ImpDecalManager::getPainter(const StringId& manifest)
{
    ImpDecalPainter* painter = nullptr;
    FidGuardedCall(this, [&] { painter = findOrMakePainter(manifest); });
    return painter;
}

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
    if (engine->runBufferWithResult(&result, text.c_str(), static_cast<int>(text.size()), "DecalManifest") != 0) {
        ZLOG(sLog, 2, u"Decal manifest error (%s): %s\n", scriptName,
             ScriptGetStringIdOrDefault(result, StringId(u"script error")));
        return false;
    }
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

const std::vector<u16>* ImpDecalManager::indexPattern(u32 shift, u32 perBlock)
{
    const auto key = std::make_pair(shift, perBlock);
    auto found = patterns_.find(key);
    if (found != patterns_.end())
        return &found->second;
    std::vector<u16> indexes;
    const u32 quads = perBlock >> shift;
    indexes.reserve(quads * 6u);
    for (u32 k = 0; k < quads; ++k) {
        const u32 b = 4u * (k << shift);
        for (const u32 offset : {0u, 1u, 2u, 0u, 2u, 3u})
            indexes.push_back(static_cast<u16>(b + offset));
    }
    return &patterns_.emplace(key, std::move(indexes)).first->second;
}

void ImpDecalManager::setSlotPresence(ImpDecalPainter* painter, const DecalGridBlock* block, u32& slot, u32 presence)
{
    if (slot == presence)
        return;
    if (watch_) {
        if (slot != 0)
            releaseInstance(slot, painter, block);
        if (presence != 0)
            addInstance(presence, painter, block);
    }
    slot = presence;
}

void ImpDecalManager::addInstance(u32 presence, ImpDecalPainter* painter, const DecalGridBlock* block)
{
    auto [it, added] = instances_.try_emplace(Instance(presence, painter, block), 0);
    ++it->second;
    if (!added)
        return;
    auto [list, first] = presences_.try_emplace(presence);
    list->second.emplace_back(painter, block);
    if (first && watch_)
        watch_->watchPresence(presence);
}

void ImpDecalManager::releaseInstance(u32 presence, ImpDecalPainter* painter, const DecalGridBlock* block)
{
    // A slot of a presence already removed holds no reference any more.
    auto it = instances_.find(Instance(presence, painter, block));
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
        if (watch_ && !removingPresence_)
            watch_->unwatchPresence(presence);
    }
}

void ImpDecalManager::onPresenceRemoved(u32 presence)
{
    auto list = presences_.find(presence);
    if (list == presences_.end())
        return;
    removingPresence_ = true;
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
