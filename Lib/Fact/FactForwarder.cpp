/*
 * Collects facts in a fixed array and hands the whole batch to each attached receiver on flush.
 * Receivers sit in fixed slots, and an id is the slot index plus one.
 */
#include "Fact/FactForwarder.h"

#include "ZamtaCore/Heap.h"

void FactForwarder::setRunMode(RunMode mode)
{
    if (mode == runMode_)
        return;
    // Leaving reboot leads to operating whichever other mode was asked for. From operating, a
    // different mode leads back to reboot and clears receivers, facts and the duplicates setting.
    if (runMode_ == RunModeReboot) {
        runMode_ = RunModeOperating;
        return;
    }
    detachAll();
    allowDuplicates_ = false;
    count_ = 0;
    runMode_ = RunModeReboot;
}

void FactForwarder::deleteMe()
{
    detachAll();
    delete this;
}

int FactForwarder::receiverCount() const
{
    int n = 0;
    for (PixFactForwarderReceiver* r : receivers_)
        n += r != nullptr ? 1 : 0;
    return n;
}

int FactForwarder::attach(PixFactForwarderReceiver* receiver)
{
    // Attaching a receiver again returns the id it already has, so it never gets a batch twice.
    for (int i = 0; i < MaxReceivers; ++i)
        if (receivers_[i] == receiver)
            return i + 1;
    for (int i = 0; i < MaxReceivers; ++i)
        if (receivers_[i] == nullptr) {
            receivers_[i] = receiver;
            return i + 1;
        }
    return -1;
}

void FactForwarder::detach(int id)
{
    if (id >= 1 && id <= MaxReceivers)
        receivers_[id - 1] = nullptr;
}

void FactForwarder::addFact(u64 a, u32 b, u64 c, u64 d, u32 e)
{
    const FactRecord record{a, b, c, d, e};
    if (!allowDuplicates_)
        for (int i = 0; i < count_; ++i)
            if (facts_[i] == record)
                return;
    // A full array drops the new fact silently and keeps the earlier ones.
    if (count_ >= MaxFacts)
        return;
    facts_[count_++] = record;
}

void FactForwarder::flushFacts()
{
    for (PixFactForwarderReceiver* r : receivers_) {
        if (r == nullptr)
            continue;
        r->beginFacts();
        for (int i = 0; i < count_; ++i)
            r->onFact(facts_[i].a, facts_[i].b, facts_[i].c, facts_[i].d, facts_[i].e);
        r->endFacts();
    }
    // The batch is emptied even when no receiver was attached.
    count_ = 0;
}

void FactForwarder::detachAll()
{
    for (int i = 0; i < MaxReceivers; ++i) {
        PixFactForwarderReceiver* r = receivers_[i];
        // The slot is cleared before the callback, so the receiver is already out of the list when
        // it is told.
        receivers_[i] = nullptr;
        if (r != nullptr)
            r->onDetached(this, i + 1);
    }
}

FactForwarder* NewFactForwarder()
{
    return ZAMTA_NEW_TAG("FactForwarder", SystemNew, false) FactForwarder;
}
