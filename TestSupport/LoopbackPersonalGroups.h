// The service "PersonalGroups" for tests, over a host-mode group manager: the six membership
// commands change the pilot's (the request's identity's) group there, so clients that hold the
// group hear the real member events, and "addWatchedGroup" lets the test make the watched group.
// Test controls answer 0, answer without "Result", fail the request or hold it.
//
//     LoopbackPersonalGroups personal(host);        // a PoxGroupManager in host mode
//     local.serve(personal) / personal.registerWithHost(&avMan);
#pragma once

#include "AvMan/PixAvManSession.h"
#include "Fid/Fid.h"
#include "Group/PoxGroupManager.h"
#include "GroupMessage/GroupMessage.h"
#include "HttpQuery/PixStringMap.h"
#include "Tbuf/PoPrintableTbufChain.h"
#include "UnicodeApi/StdlibU.h"
#include "ZamtaCore/Heap.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

// Answers each request with a session object that frees itself. The setters fill in a Call;
// startRequest() copies it into calls and then either runs it at once or parks the session in
// held_ until release() or a cancel. run() picks the answer, and only for Done does apply() turn a
// membership command into a group message for host_, which is handed over before the requester
// gets its result. The host is not owned and has to outlive the requests.
class LoopbackPersonalGroups final : public PixAvManSessionFactory
{
public:
    explicit LoopbackPersonalGroups(PoxGroupManager* host) : host_(host) {}

    void registerWithHost(PixAvManServiceHost* host) override { host->registerAvManService(u"PersonalGroups", this); }
    PixAvManSession* newAvManSession() override
    {
        FidSystemScope system;
        return new Session(this);
    }
    const WChar* description() override { return u"PersonalGroups"; }

    enum class Answer
    {
        Done,      // changes the group, answers <Result>1</Result>
        Zero,      // answers <Result>0</Result>
        NoResult,  // answers without a Result
        Fail,      // the request fails with failText
        Hold,      // waits for release()
    };
    // Looked at when a request starts, so changing it later leaves requests already held as they
    // are; release() runs those as Done whatever it says.
    Answer answer = Answer::Done;
    std::u16string failText = u"personal groups unavailable";

    struct Call
    {
        std::u16string command;
        u64 authDoid = 0;
        std::vector<std::pair<std::u16string, std::u16string>> query;
        // Keys compare without regard to case, as the query's do.
        std::u16string value(const std::u16string& key) const
        {
            for (const auto& [k, v] : query)
                if (WcsicmpU(k.c_str(), key.c_str()) == 0)
                    return v;
            return u"<none>";
        }
    };
    // In start order and for every answer mode; a held request is listed as soon as it starts and
    // stays listed if it is cancelled.
    std::vector<Call> calls;
    // Told of "addWatchedGroup" (the owner), before the answer.
    std::function<void(u64)> onAddWatchedGroup;

    // Answers the held requests as Done.
    void release()
    {
        std::vector<class Session*> held;
        // Emptied first because run() calls the requester, which may start another request that
        // lands in held_ while this loop is going. Such a request waits for the next release().
        held.swap(held_);
        for (Session* s : held)
            s->run(Answer::Done);
    }

private:
    // Session and request are one object, so whichever of run(), cancelRequest() or
    // releaseSession() comes first deletes both, and no other call may follow it.
    class Session final : public PixAvManSession, public PixRequest
    {
    public:
        explicit Session(LoopbackPersonalGroups* owner) : owner_(owner) {}
        void setAuthDoid(u64 doid) override { call_.authDoid = doid; }
        void setMethod(int) override {}
        void setCommand(const WChar* command) override { call_.command = command ? command : u""; }
        void setQuery(PixStringMap* query) override
        {
            for (u32 i = 0; i < query->numKeys(); ++i) {
                const WChar* key = query->nthKey(i);
                const WChar* value = query->value(key);
                call_.query.push_back({key, value != nullptr ? value : u""});
            }
        }
        void setTbufChain(PoTbufChain* body) override
        {
            if (body != nullptr)
                body->deleteMe(TBUF_HERE);
        }
        void setRequester(PixAvManRequester* requester) override { requester_ = requester; }
        PixRequest* request() override { return this; }
        void startRequest() override
        {
            owner_->calls.push_back(call_);
            if (owner_->answer == Answer::Hold) {
                owner_->held_.push_back(this);
                return;
            }
            // The session is gone once this returns, so nothing may touch a member after it.
            run(owner_->answer);
        }
        void cancelRequest() override
        {
            // Without this, release() would later run a deleted session. It does nothing for a
            // request that was not held, and the requester is told nothing.
            std::erase(owner_->held_, this);
            delete this;
        }
        void releaseSession() override { delete this; }

        void run(Answer how)
        {
            // Everything needed is copied out before the delete, since the requester and the owner
            // are used after this object is gone.
            PixAvManRequester* requester = requester_;
            LoopbackPersonalGroups* owner = owner_;
            const Call call = call_;
            delete this;
            if (how == Answer::Fail) {
                requester->onAvManRequestError(owner->failText.c_str(), -1, 0);
                return;
            }
            // The default serves both Zero and a Done whose apply() returned false. The check of
            // how comes before the call, so Zero never reaches apply().
            std::u16string text = u"<Answer><Result>0</Result></Answer>";
            if (how == Answer::NoResult)
                text = u"<Answer><Status>done</Status></Answer>";
            else if (how == Answer::Done && owner->apply(call))
                text = u"<Answer><Result>1</Result></Answer>";
            PoPrintableTbufChain out(TBUF_HERE);
            out.appendString(text.c_str());
            requester->onAvManResult(out.getTbufChain(), AvManResultXml);
        }

    private:
        LoopbackPersonalGroups* owner_;
        Call call_;
        PixAvManRequester* requester_ = nullptr;
    };

    // Applies a call to the host's group of its identity; false when it cannot.
    bool apply(const Call& call)
    {
        if (call.authDoid == 0)
            return false;
        if (call.command == u"addWatchedGroup") {
            // Succeeds with or without a callback. The group is not made here: while the host has
            // no such group, addWatched answers 0.
            if (onAddWatchedGroup)
                onAddWatchedGroup(call.authDoid);
            return true;
        }
        struct Command
        {
            const char16_t* command;
            const char16_t* key;
            const char16_t* group;
            bool add;
        };
        static const Command commands[] = {
            {u"inviteBuddy", u"inviteBuddyDoid", u"Buddy", true},
            {u"removeBuddy", u"removeBuddyDoid", u"Buddy", false},
            {u"addIgnore", u"addIgnoreDoid", u"Ignore", true},
            {u"removeIgnore", u"removeIgnoreDoid", u"Ignore", false},
            {u"addWatched", u"addWatchedDoid", u"Watched", true},
            {u"removeWatched", u"removeWatchedDoid", u"Watched", false},
        };
        for (const Command& c : commands) {
            if (call.command != c.command)
                continue;
            const std::u16string member = call.value(c.key);
            WChar* end = nullptr;
            const u64 doid = StrtoullU(member.c_str(), &end, 10);
            if (member.empty() || end == nullptr || *end != 0 || doid == 0)
                return false;
            WChar name[GroupNameMaxLength];
            // For identity 1001 and addIgnore this gives "Ignore1001", a group the host must
            // already have.
            SnprintfU(name, GroupNameMaxLength, u"%s%lld", c.group, static_cast<long long>(call.authDoid));
            PixGroup* group = host_->groupManager()->findGroupByName(name, call.authDoid);
            if (group == nullptr)
                return false;
            GroupMessage* m = ZAMTA_NEW(GroupMessage)();
            m->type = c.add ? GroupMessageTypeAddMember : GroupMessageTypeRemoveMember;
            m->groupId = group->groupId();
            m->addOrRemoveMember.numDoids = 1;
            m->addOrRemoveMember.doids = ZAMTA_NEW_ARRAY(u64, 1);
            m->addOrRemoveMember.doids[0] = doid;
            host_->receiveGroupMessage(m);
            // Success means the message was handed over; adding a member already present or
            // removing an absent one also answers 1.
            return true;
        }
        return false;
    }

    PoxGroupManager* host_;
    std::vector<Session*> held_;
};
