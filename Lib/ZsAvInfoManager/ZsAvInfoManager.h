// The script-side avatar information: one information object per avatar doid, made on the first
// request inside the system domain and kept while the manager operates. The full client publishes
// the manager's face under "zsAvInfoMan".
#pragma once

#include "ZamtaCore/RunMode.h"
#include "ZsAvInfo/PixZsAvInfoManager.h"

#include <unordered_map>
#include <vector>

class PixEnvironment;
class PixGroupManager;
class PixDoidDiraMap;

class ZsAvInfo final : public RunModeMixIn, public PixZsAvInfo
{
public:
    void clearConfiguredState() override;
    void setDoid(u64 doid) { doid_ = doid; }
    void setGroupManager(PixGroupManager* groups) { groups_ = groups; }
    // Also takes the environment's doid-to-object map.
    void setEnvironment(PixEnvironment* environment);
    PixZsAvInfo* zsAvInfo() { return this; }

    u64 doid() override { return doid_; }
    ScriptValue buddies(PixScriptEngine* engine) override;
    ScriptValue ignores(PixScriptEngine* engine) override;
    bool hasPrivilege(int n) override;

private:
    PixEnvironment* environment_ = nullptr;
    u64 doid_ = 0;
    PixGroupManager* groups_ = nullptr;
    PixDoidDiraMap* objects_ = nullptr;
};

class ZsAvInfoManager final : public RunModeMixIn, public PixZsAvInfoManager
{
public:
    ~ZsAvInfoManager() override;
    void startOperating() override;
    void stopOperating() override;
    void clearConfiguredState() override;
    PixZsAvInfoManager* zsAvInfoManager() { return this; }
    void setEnvironment(PixEnvironment* environment) { environment_ = environment; }
    void setGroupManager(PixGroupManager* groups) { groups_ = groups; }

    PixZsAvInfo* getZsAvInfo(u64 doid) override;
    size_t size() const { return infos_.size(); }

private:
    // Hashed on the low 32 bits of the doid, compared on the whole doid.
    struct LowBits
    {
        size_t operator()(u64 doid) const { return static_cast<u32>(doid); }
    };

    PixEnvironment* environment_ = nullptr;
    PixGroupManager* groups_ = nullptr;
    std::unordered_map<u64, PixZsAvInfo*, LowBits> infos_;
    // Every info made, kept across stop and start; freed with the manager.
    std::vector<ZsAvInfo*> made_;
};

// Made Frozen.
ZsAvInfoManager* NewZsAvInfoManager();
