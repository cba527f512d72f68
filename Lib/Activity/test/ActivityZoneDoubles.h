// Doubles shared by the activity-zone tests: an owner whose ignore group holds one avatar, an
// entry outlet that keeps the decisions and owner notices it is given, and a group manager that
// keeps the requests it is asked for until the test answers them.
#pragma once

#include "Activity/ActivobEntryDecisions.h"
#include "Group/PoxGroupManager.h"
#include "ZamtaRequestApi/Request.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

constexpr u64 kActivityZone = 5000001;
constexpr u64 kActivityOwner = 7000001;
constexpr u64 kActivityIgnored = 7000003;

// Ignores is the one role reported as held; for the other roles both methods answer false.
struct IgnoringOwnerGroups final : PixActivobGroupMembership
{
    bool held(ActivobGroupRole role) override { return role == ActivobGroupRole::Ignores; }
    bool contains(ActivobGroupRole role, u64 doid) override
    {
        return role == ActivobGroupRole::Ignores && doid == kActivityIgnored;
    }
};

// Keeps what the entry code sends out, so a test can check it afterwards. Teleports, ejections and
// system messages are dropped, so a test cannot observe them here.
struct KeptDecisions final : PixActivobEntryOutlet
{
    void sendDanim(const u8* bytes, unsigned length) override
    {
        ActivobRootDanim d{};
        unsigned used = 0;
        // The bytes are decoded so that tests compare fields. ASSERT_EQ returns from this function
        // on a mismatch, so a message that does not decode fails the test and is not kept.
        ASSERT_EQ(ActivobRootDanimDemarshal(bytes, length, &d, &used), Ok);
        danims.push_back(d);
    }
    void notifyOwnerRejected(u64 doid) override { ownerRejections.push_back(doid); }
    void teleportPilot(const Triple&, double) override {}
    void ejectPilot(const Triple&, double, const std::u16string&) override {}
    void sendSystemMessage(u64, const std::u16string&, ActivobMessageType) override {}
    std::vector<ActivobRootDanim> danims;
    std::vector<u64> ownerRejections;
};

// Stands in for the group manager with requests that stay open until the test calls complete or
// fail. Only the requester lookups by name and by id produce a request; the other calls return
// null or do nothing.
class AskedGroupManager final : public PixGroupManager
{
public:
    // A lookup fills in either the id or the name; the other stays 0 or empty, and live depends on
    // that.
    struct Asked final : PixRequest
    {
        void startRequest() override { started = true; }
        void cancelRequest() override { cancelled = true; }
        u64 id = 0;
        std::u16string name;
        u64 owner = 0;
        PixGroupManagerRequester* requester = nullptr;
        bool started = false, cancelled = false;
    };
    PixRequest* createGroup(const WChar*, const WChar*, const GroupSettings&, PixGroupManagerRequester*) override
    {
        return nullptr;
    }
    PixTaskRequest* getGroupTaskByName(const WChar*, u64, PixGroup**) override { return nullptr; }
    PixRequest* getGroupByName(const WChar* name, u64 owner, PixGroupManagerRequester* requester) override
    {
        Asked& a = add(requester);
        a.name = name != nullptr ? name : u"";
        a.owner = owner;
        return &a;
    }
    PixTaskRequest* getGroupTaskById(u64, PixGroup**) override { return nullptr; }
    PixRequest* getGroupById(u64 id, PixGroupManagerRequester* requester) override
    {
        Asked& a = add(requester);
        a.id = id;
        return &a;
    }
    PixGroup* findGroupByName(const WChar*, u64) override { return nullptr; }
    PixGroup* findGroupById(u64) override { return nullptr; }
    PixRequest* removeGroup(u64, PixGroupManagerRequester*) override { return nullptr; }
    void scriptGroup(ScriptValue*, const WChar*, u64, PixScriptEngine*) override {}

    // The started and not cancelled request for the id or name; null when there is none.
    Asked* live(u64 id, const std::u16string& name = {})
    {
        // Id and name must both match, so live(300) finds a lookup by id, while one by name needs
        // id 0 and the name. The owner is not compared, and the oldest match wins.
        for (auto& a : asked)
            if (a->started && !a->cancelled && a->id == id && a->name == name)
                return a.get();
        return nullptr;
    }
    size_t liveCount() const
    {
        size_t n = 0;
        // Requests not yet started, cancelled or answered do not count: of one running, one
        // cancelled and one answered request, the result is 1.
        for (const auto& a : asked)
            n += a->started && !a->cancelled ? 1 : 0;
        return n;
    }
    // Answers a request the way the manager does (the request is done afterwards).
    static void complete(Asked* a, PixGroup* group)
    {
        // Cleared before the callback, so a requester that asks again from inside it does not find
        // the answered request still live.
        a->started = false;
        a->requester->onGetGroupComplete(a, group);
    }
    static void fail(Asked* a, const WChar* text)
    {
        a->started = false;
        a->requester->onGroupManagerRequestError(a, text);
    }

    // Held by pointer so that the addresses handed out stay valid when the vector grows. Answered
    // and cancelled requests also stay until the manager is destroyed.
    std::vector<std::unique_ptr<Asked>> asked;

private:
    Asked& add(PixGroupManagerRequester* requester)
    {
        asked.push_back(std::make_unique<Asked>());
        // complete and fail call through this pointer, so the requester must still exist when the
        // test answers.
        asked.back()->requester = requester;
        return *asked.back();
    }
};
