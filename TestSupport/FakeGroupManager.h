// A group manager double: it keeps every request for a group by id that it hands out, and the
// test answers them as the manager would.
#pragma once

#include "Group/PoxGroupManager.h"
#include "ZamtaRequestApi/Request.h"

#include <memory>
#include <vector>

struct FakeGroupRequest final : PixRequest
{
    void startRequest() override { started = true; }
    void cancelRequest() override { cancelled = true; }
    u64 groupId = 0;
    PixGroupManagerRequester* requester = nullptr;
    bool started = false;
    bool cancelled = false;
};

// Keeps every request it hands out; the test answers them.
struct FakeGroupManager final : PixGroupManager
{
    PixRequest* createGroup(const WChar*, const WChar*, const GroupSettings&, PixGroupManagerRequester*) override
    {
        return nullptr;
    }
    PixTaskRequest* getGroupTaskByName(const WChar*, u64, PixGroup**) override { return nullptr; }
    PixRequest* getGroupByName(const WChar*, u64, PixGroupManagerRequester*) override { return nullptr; }
    PixTaskRequest* getGroupTaskById(u64, PixGroup**) override { return nullptr; }
    PixRequest* getGroupById(u64 id, PixGroupManagerRequester* r) override
    {
        requests.push_back(std::make_unique<FakeGroupRequest>());
        requests.back()->groupId = id;
        requests.back()->requester = r;
        return requests.back().get();
    }
    PixGroup* findGroupByName(const WChar*, u64) override { return nullptr; }
    PixGroup* findGroupById(u64) override { return nullptr; }
    PixRequest* removeGroup(u64, PixGroupManagerRequester*) override { return nullptr; }
    void scriptGroup(ScriptValue*, const WChar*, u64, PixScriptEngine*) override {}
    // Completes the newest request for the group.
    void complete(PixGroup* group)
    {
        for (auto it = requests.rbegin(); it != requests.rend(); ++it)
            if ((*it)->groupId == group->groupId()) {
                (*it)->requester->onGetGroupComplete(it->get(), group);
                return;
            }
    }
    std::vector<std::unique_ptr<FakeGroupRequest>> requests;
};
