// An avatar-information manager for tests: one information object per doid, made on the first
// request and kept, with the doids asked in order.
#pragma once

#include "Script/ScriptValue.h"
#include "ZsAvInfo/PixZsAvInfoManager.h"

#include <map>
#include <memory>
#include <vector>

class ScriptedZsAvInfoManager final : public PixZsAvInfoManager
{
public:
    struct Info final : PixZsAvInfo
    {
        explicit Info(u64 d) : avatarDoid(d) {}
        u64 doid() override { return avatarDoid; }
        ScriptValue buddies(PixScriptEngine*) override { return ScriptValue::nil(); }
        ScriptValue ignores(PixScriptEngine*) override { return ScriptValue::nil(); }
        // Privilege bits the test grants.
        bool hasPrivilege(int n) override { return n >= 0 && n < 64 && ((privileges >> n) & 1) != 0; }
        u64 avatarDoid;
        u64 privileges = 0;
    };

    PixZsAvInfo* getZsAvInfo(u64 doid) override
    {
        asked.push_back(doid);
        std::unique_ptr<Info>& info = infos[doid];
        if (!info)
            info = std::make_unique<Info>(doid);
        return info.get();
    }
    // The object kept for a doid, or null when it was never asked for.
    PixZsAvInfo* infoOf(u64 doid)
    {
        const auto it = infos.find(doid);
        return it == infos.end() ? nullptr : it->second.get();
    }

    std::vector<u64> asked;
    std::map<u64, std::unique_ptr<Info>> infos;
};
