// Pieces of the group tests: the group service's answer text, a group-service getter that answers
// from fixture groups, a sender that records group messages, users that record what they hear,
// requesters of the manager, and a host-mode manager on in-process services.
#pragma once

#include "Fid/Fid.h"
#include "Group/PoxGroupManager.h"
#include "LocalServices.h"
#include "NarrowText.h"
#include "Tbuf/PoPrintableTbufChain.h"
#include "ZamtaRequestApi/Request.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

inline std::u16string U16(const std::string& text)
{
    return std::u16string(text.begin(), text.end());
}

// The group service's answer: one "r" of ten columns and one "r" per member.
struct GroupRow
{
    u64 id = 0;
    std::string name;
    std::string type = "buddies";
    u64 owner = 0;
    bool flags[6] = {true, false, true, false, true, true};
    std::vector<u64> members;
};

inline std::u16string GroupAnswerXml(const GroupRow& g)
{
    std::string xml = "<Answer><Group><tsqlresult><answer><r>";
    xml += "<c>" + std::to_string(g.id) + "</c>";
    xml += "<c>" + g.name + "</c>";
    xml += "<c>" + g.type + "</c>";
    xml += "<c>" + std::to_string(g.owner) + "</c>";
    for (bool f : g.flags)
        xml += std::string("<c>") + (f ? "1" : "0") + "</c>";
    xml += "</r></answer></tsqlresult></Group><GroupMembers><tsqlresult><answer>";
    for (u64 m : g.members)
        xml += "<r><c>" + std::to_string(m) + "</c></r>";
    xml += "</answer></tsqlresult></GroupMembers></Answer>";
    return U16(xml);
}

inline PoTbufChain* Utf16Chain(const std::u16string& text)
{
    PoPrintableTbufChain out(TBUF_HERE);
    out.appendString(text.c_str());
    return out.getTbufChain();
}

// The group service beside a host: answers from its rows (by id, else by name), at once or when
// the test releases the held requests.
class FixtureGroupService final : public PixGroupServiceGetter
{
public:
    class Request final : public PixRequest
    {
    public:
        Request(FixtureGroupService* s, u64 id, std::u16string name, PixGroupInformationUser* user)
            : s_(s), id_(id), name_(std::move(name)), user_(user)
        {
        }
        void startRequest() override
        {
            ++s_->asked;
            if (s_->hold) {
                s_->held.push_back(this);
                return;
            }
            answer();
        }
        void cancelRequest() override
        {
            ++s_->cancels;
            std::erase(s_->held, this);
            delete this;
        }
        void answer()
        {
            PixGroupInformationUser* user = user_;
            const GroupRow* row = nullptr;
            for (const GroupRow& r : s_->rows)
                if ((id_ != 0 && r.id == id_) || (id_ == 0 && U16(r.name) == name_))
                    row = &r;
            const std::u16string text = row != nullptr ? GroupAnswerXml(*row) : std::u16string();
            delete this;
            if (row == nullptr)
                user->onGetGroupInformationFailure(u"no such group");
            else
                user->onGetGroupInformationSuccess(Utf16Chain(text));
        }

    private:
        FixtureGroupService* s_;
        u64 id_;
        std::u16string name_;
        PixGroupInformationUser* user_;
    };

    PixRequest* newGetGroupInformationRequest(u64 groupId, const WChar* name, PixGroupInformationUser* user) override
    {
        FidSystemScope system;
        return new Request(this, groupId, name != nullptr ? name : u"", user);
    }
    void answerHeld()
    {
        std::vector<Request*> requests;
        requests.swap(held);
        for (Request* r : requests)
            r->answer();
    }

    std::vector<GroupRow> rows;
    bool hold = false;
    std::vector<Request*> held;
    int asked = 0;
    int cancels = 0;
};

struct AddressTest final : PixGroupLocalHostTest
{
    bool isLocalHostAddr(u64 hostAddr) override { return hostAddr == local; }
    u64 local = 0;
};

// Records the messages a group sends (type, id, doids, destination).
struct RecordingSender final : PixGroupMessageSender
{
    struct Sent
    {
        GroupMessageType type;
        u64 groupId;
        std::vector<u64> doids;
        u64 hostAddr;
        u64 doid;
    };
    void sendGroupMessage(GroupMessage* m, u64 hostAddr, u64 doid) override
    {
        Sent s{m->type, m->groupId, {}, hostAddr, doid};
        if (m->type == GroupMessageTypeAddMember || m->type == GroupMessageTypeRemoveMember)
            s.doids.assign(m->addOrRemoveMember.doids, m->addOrRemoveMember.doids + m->addOrRemoveMember.numDoids);
        sent.push_back(s);
        delete m;
    }
    std::vector<Sent> sent;
};

struct RecordingUsage final : PixGroupUsageRecipient
{
    void onGroupUnused(PixGroup* group) override { unused.push_back(group); }
    std::vector<PixGroup*> unused;
};

// What a group manager requester heard.
struct RecordingRequester final : PixGroupManagerRequester
{
    void onCreateGroupComplete(PixRequest*, PixGroup* g) override
    {
        created = g;
        events.push_back("created");
    }
    void onGetGroupComplete(PixRequest*, PixGroup* g) override
    {
        got = g;
        events.push_back("got");
    }
    void onRemoveGroupComplete(PixRequest*) override { events.push_back("removed"); }
    StringId requesterName() override { return StringId(u"RecordingRequester"); }
    void onGroupManagerRequestError(PixRequest*, const WChar* text) override
    {
        errors.push_back(NarrowText(text));
        events.push_back("error");
    }
    PixGroup* created = nullptr;
    PixGroup* got = nullptr;
    std::vector<std::string> errors;
    std::vector<std::string> events;
};

// A host-mode manager over in-process services: object homes, the "Group" service for member,
// create and remove commands, and the fixture group service for loading.
class HostManagerFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FidEnableFidsInThread();
        local.serve(&groupService);
        test.local = local.address;
        manager = NewGroupManager();
        manager->setAvManClientFactory(local.factory);
        manager->setEventQueue(local.vq.queue());
        manager->setDobHomeService(&local.home);
        manager->setLocalHostTest(&test);
        manager->setGroupServiceGetter(&getter);
        manager->setMode(GroupManagerModeHost);
        manager->setRunMode(RunModeOperating);
    }
    void TearDown() override { manager->deleteMe(); }
    PixGroupManager* groups() { return manager->groupManager(); }
    // A fixture group homed here.
    void addGroup(const GroupRow& row)
    {
        getter.rows.push_back(row);
        local.homeHere({row.id});
    }

    LocalServices local;
    FakeAvManService groupService{u"Group"};
    FixtureGroupService getter;
    AddressTest test;
    PoxGroupManager* manager = nullptr;
};
