/*
 * Lends one channel of the acting presence's skeleton to other requesters. It is a template that
 * borrowers add requests to and at the same time the master of the copies it places on the
 * presence. A request is held here if the machine's state at its start uses the channel itself;
 * otherwise a copy goes to the presence, its cookie made of ForwardedCookie and a slot in
 * forwarded_. Callbacks with such a cookie concern the borrower in that slot, those without it the
 * machine. bind has to come first, as the other methods use the machine unchecked.
 */
#include "Dswob/DswobChannel.h"

#include "Dswob/DswobStateMachine.h"
#include "Fid/Fid.h"

namespace {

DswobBorrowedRequest* Payload(DinSlaveRequest* r)
{
    return DinSlaveTemplate<DswobBorrowedRequest>::payload(r);
}

} // namespace

void DswobChannel::bind(DswobStateMachine* machine, u32 index)
{
    machine_ = machine;
    index_ = index;
}

u32 DswobChannel::kind() const
{
    // Index 0 is the position and orientation, 1 to DinSkeletonParts are the parts and anything
    // above is the third kind. Parts count from 0, so index 1 is part 0.
    return index_ == 0 ? DinChannelPosOri : index_ <= DinSkeletonParts ? DinChannelPart : DinChannelThird;
}

u32 DswobChannel::part() const
{
    return kind() == DinChannelPart ? index_ - 1 : 0;
}

DinSlaveTemplate<DswobBorrowedRequest>& DswobChannel::requests()
{
    // Made at the first use. detailsAt tests requests_ directly, so merely reading a channel does
    // not mark the machine's channels as lent.
    if (!requests_) {
        requests_ = std::make_unique<DinSlaveTemplate<DswobBorrowedRequest>>();
        requests_->helper().setUser(this);
        requests_->helper().setClock(machine_->clock_);
        machine_->channelsLent_ = true;
    }
    return *requests_;
}

DswobBorrowedRequest* DswobChannel::forwardedBy(u32 cookie)
{
    if (!(cookie & ForwardedCookie))
        return nullptr;
    const u32 slot = cookie & ~ForwardedCookie;
    return slot < MaxForwarded && forwarded_[slot] ? Payload(forwarded_[slot]) : nullptr;
}

// The borrower's request no longer goes on to the presence.
void DswobChannel::forget(DswobBorrowedRequest* borrowed)
{
    // The slot and the pointer are cleared before the copy is deleted, so a callback from that
    // deletion finds no borrower, and a second forget for the same request does nothing. The
    // comparison protects a slot that by now belongs to another request.
    if (borrowed->slot < MaxForwarded && forwarded_[borrowed->slot] == borrowed->self)
        forwarded_[borrowed->slot] = nullptr;
    DinSlaveRequest* forwarded = borrowed->forwarded;
    borrowed->forwarded = nullptr;
    if (forwarded && borrowed->presenceTemplate)
        borrowed->presenceTemplate->deleteRequest(forwarded);
}

// --- Master of the requests on the presence -----------------------------------------------------

u64 DswobChannel::dinIdentifier()
{
    return machine_->user_->doid();
}

u64 DswobChannel::suggestedDelay(u32 cookie, u64 start)
{
    u64 delay = 0;
    if (passOn(cookie, [&](PixDinMaster* m, u32 c) { delay = m->suggestedDelay(c, start); }))
        return delay;
    const s64 steps = machine_->stepsToLostSlaveState(static_cast<s64>(start));
    // The result is unsigned, so a negative count of steps has to become 0 rather than a huge
    // delay.
    return steps > 0 ? static_cast<u64>(steps) : 0;
}

void DswobChannel::lostSlave(u32 cookie, u64 winnerStart)
{
    if (passOn(cookie, [&](PixDinMaster* m, u32 c) { m->lostSlave(c, winnerStart); }))
        return;
    // A forwarded cookie whose borrower is already gone is dropped here; the machine would
    // otherwise take it for one of its own.
    if (!(cookie & ForwardedCookie))
        machine_->lostSlave(index_, cookie, static_cast<s64>(winnerStart));
}

void DswobChannel::requestEnded(u32 cookie)
{
    if (DswobBorrowedRequest* b = forwardedBy(cookie)) {
        DinSlaveRequest* own = b->self;
        // The copy has already ended on the presence. Clearing the links first keeps the deletion
        // below from deleting it again through forget, and the description is copied so that it
        // outlasts whatever the borrower does in its callback.
        b->forwarded = nullptr;
        forwarded_[b->slot] = nullptr;
        const DinRequestDesc desc = own->desc();
        if (desc.master)
            FidGuardedCall(desc.master, [&] { desc.master->requestEnded(desc.cookie); });
        requests().helper().deleteRequest(own);
        return;
    }
    if (!(cookie & ForwardedCookie))
        machine_->requestEnded(index_, cookie);
}

void DswobChannel::activeAt(u64 step, u32 cookie)
{
    if (passOn(cookie, [&](PixDinMaster* m, u32 c) { m->activeAt(step, c); }))
        return;
    machine_->activeAt(static_cast<s64>(step));
}

void DswobChannel::channelNotice(u64 step, u32 cookie)
{
    if (passOn(cookie, [&](PixDinMaster* m, u32 c) { m->channelNotice(step, c); }) || (cookie & ForwardedCookie))
        return;
    const DswobStateMachine::PresRec* rec = machine_->presenceAt(static_cast<s64>(step));
    const u64 presenceDoid = rec ? rec->doid : 0;
    machine_->tellUser([&] { machine_->user_->onChannelNotice(static_cast<s64>(step), presenceDoid); });
}

// --- Lending ------------------------------------------------------------------------------------

u64 DswobChannel::suggestedStartTime(const DinRequestDesc& desc)
{
    return requests().helper().suggestedStartTime(desc);
}

void DswobChannel::catchUpMachine()
{
    PixRovivStateMan* log = machine_->stateMan_;
    if (log && machine_->stateManIndex_ != 0xffff && log->inCallback())
        log->catchUpUser(machine_->stateManIndex_);
}

int DswobChannel::addRequest(const DinRequestDesc& desc, DinSlaveRequest** out)
{
    *out = nullptr;
    // While the log is inside a callback the machine may be behind, and the lookups that follow
    // read its states.
    catchUpMachine();
    const s64 start = static_cast<s64>(desc.start);
    DswobStateMachine::DynState* d = machine_->dynAt(machine_->presenceAt(start), start);
    if (!d)
        return 1;
    DinSlaveRequest* r = nullptr;
    if (d->blocks[index_].active) {
        requests().addRequest(desc, DswobBorrowedRequest{}, &r);
        if (!r)
            return 0;
        // A held request has no copy on the presence, so the later calls for ending and deleting
        // leave the slots alone.
        Payload(r)->held = true;
        Payload(r)->self = r;
    } else {
        PixAnimatableSkeleton* skeleton = d->skeleton;
        PixDinSlaveTemplate* presence = skeleton ? skeleton->channelTemplate(kind(), part()) : nullptr;
        u32 slot = 0;
        // Takes the lowest free slot: with 0 and 1 in use the cookie becomes ForwardedCookie | 2.
        // With no slot free the request is refused before anything is added.
        while (slot < MaxForwarded && forwarded_[slot])
            ++slot;
        if (!presence || slot == MaxForwarded)
            return 1;
        requests().addRequest(desc, DswobBorrowedRequest{}, &r);
        if (!r)
            return 1;
        Payload(r)->self = r;
        Payload(r)->slot = slot;
        // Entered before the presence is asked, so a callback made during its addRequest already
        // finds the borrower. A refusal clears the slot again.
        forwarded_[slot] = r;
        DinRequestDesc copy = desc;
        copy.master = this;
        copy.cookie = ForwardedCookie | slot;
        DinSlaveRequest* forwarded = nullptr;
        if (presence->addRequest(copy, &forwarded) != 0 || !forwarded) {
            forwarded_[slot] = nullptr;
            requests().helper().deleteRequest(r);
            return 1;
        }
        Payload(r)->forwarded = forwarded;
        Payload(r)->presenceTemplate = presence;
        skeleton->setRequestDetails(kind(), part(), forwarded, this);
    }
    *out = r;
    // A timed state lends only until its end.
    d = machine_->dynAt(machine_->presenceAt(start), start);
    const s64 end = d ? d->end : 0;
    // For a state ending at 400, a request that is open or ends at 500 is cut to 400 and its
    // master is told; one ending at 380 stays as it is.
    if (end != 0 && (r->desc().end == 0 || static_cast<s64>(r->desc().end) > end)) {
        setRequestEnd(r, static_cast<u64>(end));
        if (!r->finished() && desc.master)
            FidGuardedCall(desc.master, [&] { desc.master->lostSlave(desc.cookie, static_cast<u64>(end)); });
    }
    return 0;
}

void DswobChannel::setRequestEnd(DinSlaveRequest* request, u64 end)
{
    catchUpMachine();
    if (!request || request->finished())
        return;
    // A set end can only move earlier: with 400 set, 450 is ignored and 380 is taken. An open
    // request takes any end.
    if (request->desc().end != 0 && end >= request->desc().end)
        return;
    // Copied because the next call may finish the request. The slot is then compared again, so the
    // copy on the presence is changed only if it still belongs to this request.
    const DswobBorrowedRequest b = *Payload(request);
    requests().helper().setRequestEnd(request, end);
    if (!b.held && b.slot < MaxForwarded && forwarded_[b.slot] == request && b.forwarded && b.presenceTemplate)
        b.presenceTemplate->setRequestEnd(b.forwarded, end);
}

void DswobChannel::deleteRequest(DinSlaveRequest* request)
{
    catchUpMachine();
    if (!request || request->finished())
        return;
    if (!Payload(request)->held)
        forget(Payload(request));
    requests().helper().deleteRequest(request);
}

PixDinDetails* DswobChannel::detailsAt(s64 step)
{
    // A borrower active at the step comes before the machine's own details. Null means that
    // neither has anything for this channel.
    if (requests_) {
        DinSlaveRequest* r = requests_->helper().activeRequestAtStep(static_cast<u64>(step));
        if (r && Payload(r)->details)
            return Payload(r)->details->detailsAt(step);
    }
    DswobStateMachine::DynState* d = machine_->dynAt(machine_->presenceAt(step), step);
    return d && d->blocks[index_].active ? &d->blocks[index_].details : nullptr;
}

u64 DswobChannel::slaveDoid()
{
    return machine_->user_->doid();
}

void DswobChannel::requestEnded(DinSlaveRequest* request)
{
    // Runs when a borrower's request ends in the local template, so its copy does not stay behind
    // on the presence. After deleteRequest the links are already cleared and this changes nothing.
    if (!Payload(request)->held)
        forget(Payload(request));
}
