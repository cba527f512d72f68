// The services a story talks to in tests: fibers on a virtual queue, kit scripts from memory,
// standard properties in memory, and recorders for facts, system messages, skill limits, the
// story-event source and the host's other items.
#pragma once

#include "StoryKit/StoryKit.h"

#include "DataDriven/DataDrivenSprintf.h"
#include "DataWarehouse/DataWarehouseFactSender.h"
#include "Env/EnvAccessors.h"
#include "FakeOidpropNode.h"
#include "Group/Group.h"
#include "Group/PoxGroupManager.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "LogApi/PixSysMesgSender.h"
#include "MemScriptAssets.h"
#include "NarrowText.h"
#include "Pob/PobDirectory.h"
#include "Pob/PobFactory.h"
#include "Pob/test/PobServices.h"
#include "PobMessage/PixLivePob.h"
#include "PobMessage/Pob.h"
#include "SkillsCommon/SkillsCommon.h"
#include "SkillsCommon/SkillsManager.h"
#include "SysMesgMessage/SysMesgMessageFunctions.h"
#include "SystemScriptEnv.h"
#include "TxmlSources/PoXmlElement.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

// Gives a story fakes for the services it calls, each of which records the calls or answers from
// public fields that a test sets. The requests made here do their work inside startRequest(), call
// their requester back from there and delete themselves, so no answer waits for a later turn of
// the queue. Skill sets are the one resource tracked from load to release, which exposes leaks,
// double releases and reads after release. Groups belong to their manager, while the directory
// only points at records owned elsewhere.
struct RecordedFact
{
    u32 code;
    u64 subject;
    std::string query;
};

class RecordingFactSender final : public PixDataWarehouseFactSender
{
public:
    void sendDataWarehouseFact(u32 code, u64 doid, const float*, double, PoxHttpQuery* query) override
    {
        // The query is turned into text at once, so the record does not depend on the caller's
        // object afterwards. A null query is stored as empty text.
        facts.push_back({code, doid, query != nullptr ? NarrowText(query->queryString()) : ""});
    }
    void sendDataWarehouseEvent(const DataWarehouseEvent&, u64, const float*, double) override {}
    void sendRegisteredFact(const RegisteredFactData* type, u64 doid, const float* position, double time,
                            PoxHttpQuery* query) override
    {
        // Takes the same path as a plain fact, so queries() finds both kinds under their code.
        sendDataWarehouseFact(type->factCode, doid, position, time, query);
    }
    // Keeps the order of sending, and gives an empty list for a code that was never sent.
    std::vector<std::string> queries(u32 code) const
    {
        std::vector<std::string> out;
        for (const auto& f : facts)
            if (f.code == code) out.push_back(f.query);
        return out;
    }
    std::vector<RecordedFact> facts;
};

class RecordingSysMesgs final : public PixSysMesgSender
{
public:
    void sendSysMesg(u64, int, const WChar*) override {}
    void sendSysMesgWithDelay(u64, int, const WChar*, double) override {}
    void sendGuiCommand(u64, const WChar*, const WChar*, const WChar*, bool, u32, double, const WChar*,
                        const WChar*) override
    {
    }
    void sendGuiCommandFullQuery(u64, const WChar*, const PoxHttpQuery*, const WChar*, bool, u32, double, int) override
    {
    }
    void sendDataDrivenSysMesg(_dataDrivenSysMesgHandle* handle, DataDrivenFormatter* formatter, u64 target, u64,
                               int) override
    {
        // The arguments are read before the formatter is deleted below.
        std::string args = formatter != nullptr ? NarrowText(formatter->namedArgs().queryString()) : "";
        // An entry reads "name to 69101", followed by a space and the argument query only when
        // there are arguments.
        sent.push_back(NarrowText(handle->shortName.chars()) + " to " + std::to_string(target) +
                       (args.empty() ? "" : " " + args));
        // Sending consumes the formatter, which pairs with the new one messageBodyFormatter()
        // hands out for each message.
        if (formatter != nullptr) formatter->deleteMe();
    }
    DataDrivenFormatter* messageBodyFormatter(_dataDrivenSysMesgHandle*) override { return new DataDrivenFormatter(); }
    std::vector<std::string> sent;
};

// Skill sets whose story limits are the values set when the set is loaded; loads of a doid in
// failFrom fail from its nth load on (1: every one). Records loads, reads and releases.
class FixedSkillLimits final : public PixSkillsCache, public PixSkillsManager
{
public:
    PixTaskRequest* newSkillRewardRequest(u64, u32, SkillRewardResult*, PixRequester*, const char*, int) override
    {
        // Makes the test fail if a story asks for a reward through a request instead of loading a
        // set and calling rewardValue().
        ADD_FAILURE() << "rewards are read from skill sets";
        return nullptr;
    }
    void deleteMe() override {}

    PixTaskRequest* newLoadSkillSetRequest(u64 avatar, PixSkillSet** set, PixRequester*, const char*, int) override
    {
        // Nothing is loaded or counted yet; that happens when the request starts.
        return new Load(this, avatar, set);
    }
    SkillRewardResult* rewardValue(SkillRewardResult* record, u32 rewardId, const PixSkillSet* set) override
    {
        *record = SkillRewardResult();
        record->rewardId = rewardId;
        const auto* own = static_cast<const Set*>(set);
        // A null set is allowed and leaves the record with its default value. Any other set must
        // still be out, so a read after release is reported.
        EXPECT_TRUE(own == nullptr || std::count(live.begin(), live.end(), own) == 1) << "a released skill set";
        readFrom.push_back(own);
        // The reward is recognised by its question, looked up in the global table, so no id is
        // fixed here. Other rewards keep the default return type.
        if (own != nullptr && rewardId == StringHashPortableOf(u"How many stories may an avatar have active at one time?")) {
            record->returnType = SkillRewardReturnTypeInteger;
            record->numberValue = own->limit;
        } else if (own != nullptr && rewardId == StringHashPortableOf(u"How many experience-based stories may an "
                                                                      u"avatar have active at one time?")) {
            record->returnType = SkillRewardReturnTypeInteger;
            record->numberValue = own->experienceLimit;
        }
        return record;
    }
    void releaseSkillSet(PixSkillSet* set) override
    {
        auto it = std::find(live.begin(), live.end(), set);
        // A failed ASSERT returns from the method, so a set that is not out is neither erased nor
        // deleted a second time.
        ASSERT_NE(it, live.end()) << "released twice or never loaded";
        live.erase(it);
        // The avatar is read from the set, so this has to come before the delete.
        released.push_back(set->avatar());
        delete static_cast<Set*>(set);
    }

    // Searches the reward table backwards, from question to id; 0 means that no entry has the
    // question.
    static u32 StringHashPortableOf(const WChar* question)
    {
        for (const auto& [id, reward] : GlobalSkillRewardTable())
            if (reward.question == StringId(question)) return id;
        return 0;
    }
    // Loads of the avatar started so far, failed ones included.
    int attempts(u64 avatar) const
    {
        auto it = attempts_.find(avatar);
        return it != attempts_.end() ? it->second : 0;
    }
    // The avatars whose sets are out.
    std::vector<u64> liveAvatars() const
    {
        // Sorted, so the result does not depend on load order. An avatar with two sets out appears
        // twice.
        std::vector<u64> doids;
        for (const PixSkillSet* s : live) doids.push_back(s->avatar());
        std::sort(doids.begin(), doids.end());
        return doids;
    }

    double limit = 1;
    double experienceLimit = 1;
    // With failFrom[69201] = 2 the guest's first load succeeds and the second and later ones fail.
    // Avatars without an entry never fail.
    std::map<u64, int> failFrom;
    std::vector<u64> loaded;                  // one entry per completed load
    // Entries stay after their set is deleted, here and in readFrom. They tell which set was used,
    // but must not be dereferenced once it is released.
    std::vector<const PixSkillSet*> loadedSets;
    std::vector<u64> released;                // one entry per release
    std::vector<const PixSkillSet*> live;
    std::vector<const PixSkillSet*> readFrom;  // the set of each reward read

private:
    std::map<u64, int> attempts_;
    struct Set final : PixSkillSet
    {
        u64 avatar() const override { return doid; }
        u64 doid = 0;
        double limit = 0;
        double experienceLimit = 0;
    };
    class Load final : public PixTaskRequest
    {
    public:
        Load(FixedSkillLimits* owner, u64 avatar, PixSkillSet** out) : owner_(owner), avatar_(avatar), out_(out) {}
        void startRequest() override
        {
            // Everything needed later is copied to locals, because the request deletes itself
            // before it calls the requester.
            PixRequester* r = requester_;
            FixedSkillLimits* owner = owner_;
            const u64 avatar = avatar_;
            // Counted before the failure check, so failed loads count too and the first load is
            // number 1.
            const int nth = ++owner->attempts_[avatar];
            auto failing = owner->failFrom.find(avatar);
            if (failing != owner->failFrom.end() && nth >= failing->second) {
                delete this;
                if (r != nullptr) r->onRequestError(7, u"no skills for this avatar");
                return;
            }
            auto* set = new Set;
            set->doid = avatar;
            // The limits are copied into the set. Raising limit from 1 to 3 afterwards leaves this
            // set at 1 and affects later loads only.
            set->limit = owner->limit;
            set->experienceLimit = owner->experienceLimit;
            // The set is recorded as live before the requester hears of it, so the callback may
            // read or release it straight away.
            owner->live.push_back(set);
            owner->loaded.push_back(avatar);
            owner->loadedSets.push_back(set);
            *out_ = set;
            delete this;
            if (r != nullptr) r->onRequestComplete();
        }
        // A cancelled load reaches no requester and leaves the counts and lists as they were.
        void cancelRequest() override { delete this; }
        void setRequester(PixRequester* r) override { requester_ = r; }
        const WChar* name(Name& b) override
        {
            b.sprintf(u"%s", u"FixedSkillSetLoad");
            return b.text();
        }

    private:
        FixedSkillLimits* owner_;
        u64 avatar_;
        PixSkillSet** out_;
        PixRequester* requester_ = nullptr;
    };
};

// A request that ends as soon as it starts, with success or the given error.
class EndingRequest final : public PixTaskRequest
{
public:
    // Keeps the pointer, not a copy, so the text must outlive the request; the callers here pass
    // literals. Null means success.
    explicit EndingRequest(const WChar* error = nullptr) : error_(error) {}
    void startRequest() override
    {
        PixRequester* r = requester_;
        const WChar* error = error_;
        // Deleted before the callback, so the requester must not touch the request once it has
        // been told of the end.
        delete this;
        if (r == nullptr) return;
        if (error != nullptr) r->onRequestError(-1, error);
        else r->onRequestComplete();
    }
    void cancelRequest() override { delete this; }
    void setRequester(PixRequester* r) override { requester_ = r; }
    const WChar* name(Name& b) override
    {
        b.sprintf(u"%s", u"EndingRequest");
        return b.text();
    }

private:
    const WChar* error_;
    PixRequester* requester_ = nullptr;
};

inline StoryEventTypeDescriptor Descriptor(u64 id, const WChar* name, bool enabled, bool joins = false)
{
    StoryEventTypeDescriptor d;
    d.eventId = id;
    d.eventName = StringId(name);
    d.enabled = enabled;
    d.isPotentialJoinRequest = joins;
    return d;
}

class RecordingStoryEventSource final : public PixStoryEventSource
{
public:
    RecordingStoryEventSource()
    {
        // The timer is known but disabled, and the join request is the only one marked as a
        // potential join. A test can change descriptors to try other cases.
        descriptors.push_back(Descriptor(StoryKitEventStoryTimer, u"StoryKitEventStoryTimer", false));
        descriptors.push_back(
            Descriptor(StoryKitEventAvatarRequestsJoinStory, u"StoryKitEventAvatarRequestsJoinStory", true, true));
        descriptors.push_back(Descriptor(StoryKitEventGoLive, u"StoryKitEventGoLive", true));
    }
    PixTaskRequest* registerForStoryEvents(u64 story, u64 owner, PixGroup*, PixGroup*) override
    {
        // Noted when the registration is asked for, not when it runs, so refused ones are listed
        // as well. The value of refuse is also read now: changing it later does not alter a
        // request already made.
        registered.push_back(std::to_string(story) + " by " + std::to_string(owner));
        return new EndingRequest(refuse ? u"unreachable participant" : nullptr);
    }
    // Null past the last entry lets a caller walk the list without knowing its length. The
    // pointers lead into the vector, so adding a descriptor may invalidate them.
    const StoryEventTypeDescriptor* nthStoryEventTypeDescriptor(u32 i) override
    {
        return i < descriptors.size() ? &descriptors[i] : nullptr;
    }
    // Disabled types are found too; the caller has to look at enabled. Null means the id is
    // unknown.
    const StoryEventTypeDescriptor* storyEventTypeDescriptor(u64 id) override
    {
        for (const auto& d : descriptors)
            if (d.eventId == id) return &d;
        return nullptr;
    }
    std::vector<StoryEventTypeDescriptor> descriptors;
    std::vector<std::string> registered;
    bool refuse = false;
};

// The host's items: the records the test adds.
class ListPobDirectory final : public PixPobDirectory
{
public:
    // A story removed from pobs, as the fixture does on stop, can no longer be found here even
    // though its record still exists.
    PiPob* pob(u64 poid) override
    {
        for (PiPob* p : pobs)
            if (p->poid() == poid) return p;
        return nullptr;
    }
    u32 pobStatus(u64) override { return 0; }
    PixTaskRequest* newLoadPobRequest(u64) override { return nullptr; }
    PixPobNotificationSource* notificationSource() override { return nullptr; }
    u32 numPobs() override { return static_cast<u32>(pobs.size()); }
    PiPob* nthPob(u32 i) override { return i < pobs.size() ? pobs[i] : nullptr; }
    // Not owned: whoever adds a record must take it out before deleting it.
    std::vector<PiPob*> pobs;
};

// A group of the group service whose changes the service confirms at once.
class RigGroup final : public PixGroup
{
public:
    // Only the owner is filled in; the other settings stay value-initialised.
    RigGroup(u64 id, std::u16string name, u64 owner) : id_(id), name_(std::move(name)) { settings_.ownerDoid = owner; }
    const GroupSettings& groupSettings() override { return settings_; }
    u64 groupId() override { return id_; }
    const WChar* groupName() override { return name_.c_str(); }
    u64 groupOwner() override { return settings_.ownerDoid; }
    const WChar* groupType() override { return u""; }
    void addGroupUser(PixGroupUser*) override {}
    void removeGroupUser(PixGroupUser*) override {}
    u32 memberCount() override { return static_cast<u32>(members.size()); }
    // Gives 0 past the end.
    u64 nthMember(u32 index) override { return index < members.size() ? members[index] : 0; }
    bool isMember(u64 doid) override { return std::find(members.begin(), members.end(), doid) != members.end(); }
    PixRequest* addMember(u64, u64 doid, PixRequester* requester) override
    {
        // The member is added when the request starts, not by this call. Nothing checks for
        // duplicates: adding 69201 twice makes memberCount() 2.
        return new Change(requester, [this, doid] { members.push_back(doid); });
    }
    PixRequest* removeMember(u64, u64 doid, PixRequester* requester) override
    {
        // Erases every entry of the doid, so one removal undoes repeated adds. Removing someone
        // who is not a member changes nothing and still completes.
        return new Change(requester, [this, doid] { std::erase(members, doid); });
    }
    PixZsGroup* scriptInterface(const char*) override { return nullptr; }

    std::vector<u64> members;

private:
    class Change final : public PixRequest
    {
    public:
        Change(PixRequester* requester, std::function<void()> apply) : requester_(requester), apply_(std::move(apply)) {}
        void startRequest() override
        {
            // The change is applied before the requester is told, so the callback already sees the
            // new membership.
            apply_();
            PixRequester* r = requester_;
            delete this;
            if (r != nullptr) r->onRequestComplete();
        }
        void cancelRequest() override { delete this; }

    private:
        PixRequester* requester_;
        std::function<void()> apply_;
    };

    u64 id_;
    std::u16string name_;
    GroupSettings settings_{};
};

// The group service: groups by name, made on request.
class RigGroupManager final : public PixGroupManager
{
public:
    PixRequest* createGroup(const WChar* name, const WChar*, const GroupSettings& settings,
                            PixGroupManagerRequester* requester) override
    {
        // The name is copied because the caller's text may be gone when the request starts. The
        // settings are reduced to their owner.
        return new Answer(requester, [this, n = std::u16string(name), owner = settings.ownerDoid](
                                         PixGroupManagerRequester* r, PixRequest* self) {
            // Ids follow the number of groups held: the first is 4000, the second 4001. A name
            // already in use is not refused; byName() then keeps finding the earlier group of that
            // owner.
            groups.push_back(std::make_unique<RigGroup>(4000 + groups.size(), n, owner));
            r->onCreateGroupComplete(self, groups.back().get());
        });
    }
    PixTaskRequest* getGroupTaskByName(const WChar*, u64, PixGroup**) override { return nullptr; }
    PixRequest* getGroupByName(const WChar* name, u64 owner, PixGroupManagerRequester* requester) override
    {
        // The lookup runs when the request starts, so a group created in between is found. A
        // missing one completes with a null group, not an error.
        return new Answer(requester, [this, n = std::u16string(name), owner](PixGroupManagerRequester* r, PixRequest* self) {
            r->onGetGroupComplete(self, byName(n, owner));
        });
    }
    PixTaskRequest* getGroupTaskById(u64 id, PixGroup** out) override
    {
        *out = findGroupById(id);
        // Unlike the requester-based lookups, this one has already written *out before the request
        // starts, and reports a missing group as an error.
        return new EndingRequest(*out == nullptr ? u"no such group" : nullptr);
    }
    PixRequest* getGroupById(u64 id, PixGroupManagerRequester* requester) override
    {
        return new Answer(requester, [this, id](PixGroupManagerRequester* r, PixRequest* self) {
            r->onGetGroupComplete(self, findGroupById(id));
        });
    }
    PixGroup* findGroupByName(const WChar* name, u64 owner) override { return byName(name, owner); }
    PixGroup* findGroupById(u64 id) override
    {
        for (auto& g : groups)
            if (g->groupId() == id) return g.get();
        return nullptr;
    }
    PixRequest* removeGroup(u64, PixGroupManagerRequester*) override { return nullptr; }
    void scriptGroup(ScriptValue*, const WChar*, u64, PixScriptEngine*) override {}

    // Name and owner must both match, so two owners can each have a group of the same name.
    RigGroup* byName(const std::u16string& name, u64 owner)
    {
        for (auto& g : groups)
            if (name == g->groupName() && g->groupOwner() == owner) return g.get();
        return nullptr;
    }
    // Held by pointer, so a RigGroup handed to a requester keeps its address when more groups are
    // added.
    std::vector<std::unique_ptr<RigGroup>> groups;

private:
    class Answer final : public PixRequest
    {
    public:
        using Body = std::function<void(PixGroupManagerRequester*, PixRequest*)>;
        Answer(PixGroupManagerRequester* requester, Body body) : requester_(requester), body_(std::move(body)) {}
        void startRequest() override
        {
            Body body = std::move(body_);
            PixGroupManagerRequester* r = requester_;
            // The callback receives this request as an argument, so it is deleted only afterwards,
            // unlike the group's Change. The bodies call the requester without a check, so it must
            // not be null.
            body(r, this);
            delete this;
        }
        void cancelRequest() override { delete this; }

    private:
        PixGroupManagerRequester* requester_;
        Body body_;
    };
};

