// One channel a replicated state machine borrows and lends: the placement, a skeleton part or the
// third channel. It is the master of the requests the machine places on the presence, the face
// borrowers of the machine use, and the user of the machine's own requests for the channel.
#pragma once

#include "Din/PixAnimatableSkeleton.h"
#include "Fid/Fid.h"

#include <memory>

class DswobStateMachine;

// Placement, parts 0 to 3, third channel.
constexpr u32 DswobChannelCount = 6;

// What a borrower's request on the machine carries.
struct DswobBorrowedRequest
{
    bool held = false;  // the machine held the channel itself at the request's start
    PixDinDetailsLookup* details = nullptr;
    DinSlaveRequest* forwarded = nullptr;  // on the presence's channel when not held
    PixDinSlaveTemplate* presenceTemplate = nullptr;
    DinSlaveRequest* self = nullptr;
    u32 slot = 0;
};

class DswobChannel final : public PixDinMaster,
                           public PixDinSlaveTemplate,
                           public PixDinDetailsLookup,
                           public PixDinSlaveUser
{
public:
    // Forwarded requests a channel can hold at once; one more is refused.
    static constexpr u32 MaxForwarded = 16;
    static constexpr u32 ForwardedCookie = 0x80000000u;

    void bind(DswobStateMachine* machine, u32 index);
    u32 kind() const;
    u32 part() const;
    // The machine's own requests on this channel, made on first use.
    DinSlaveTemplate<DswobBorrowedRequest>& requests();
    DinSlaveTemplate<DswobBorrowedRequest>* requestsIfMade() { return requests_.get(); }

    // PixDinMaster: of the machine's requests on the presence (and of forwarded ones).
    u64 dinIdentifier() override;
    u64 suggestedDelay(u32 cookie, u64 start) override;
    void lostSlave(u32 cookie, u64 winnerStart) override;
    void requestEnded(u32 cookie) override;
    void activeAt(u64 step, u32 cookie) override;
    void channelNotice(u64 step, u32 cookie) override;

    // PixDinSlaveTemplate: what borrowers of the machine use.
    u64 suggestedStartTime(const DinRequestDesc& desc) override;
    int addRequest(const DinRequestDesc& desc, DinSlaveRequest** out) override;
    void setRequestEnd(DinSlaveRequest* request, u64 end) override;
    void deleteRequest(DinSlaveRequest* request) override;

    // PixDinDetailsLookup
    PixDinDetails* detailsAt(s64 step) override;

    // PixDinSlaveUser: of the machine's own requests.
    u32 slaveOperation(u32) override { return 0; }
    u64 slaveDoid() override;
    void slaveRefresh() override {}
    void requestEnded(DinSlaveRequest* request) override;
    void requestsChanged() override {}

private:
    DswobBorrowedRequest* forwardedBy(u32 cookie);
    // A forwarded request's notice goes to its borrower's master, in the master's domain, with
    // the borrower's cookie: true when the cookie was forwarded.
    template <class F>
    bool passOn(u32 cookie, F&& call)
    {
        DswobBorrowedRequest* b = forwardedBy(cookie);
        if (!b)
            return false;
        const DinRequestDesc desc = b->self->desc();
        if (desc.master)
            FidGuardedCall(desc.master, [&] { call(desc.master, desc.cookie); });
        return true;
    }
    // Inside a state-log callback the machine first takes the rollback notice it has not had yet.
    void catchUpMachine();
    void forget(DswobBorrowedRequest* borrowed);

    DswobStateMachine* machine_ = nullptr;
    u32 index_ = 0;
    std::unique_ptr<DinSlaveTemplate<DswobBorrowedRequest>> requests_;
    DinSlaveRequest* forwarded_[MaxForwarded] = {};
};
