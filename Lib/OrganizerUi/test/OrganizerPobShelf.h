// A briefcase holding pobs the caller makes: its pob table, its notices and its Zamtabucks
// balance holder, for the gear translator's tests and benchmark.
#pragma once

#include "Pob/PobBriefcase.h"
#include "PobMessage/Pob.h"
#include "PobMessage/PobMessageFunctions.h"

#include <algorithm>
#include <map>
#include <vector>

// The briefcase's faces the translator uses, over pobs the test makes.
class PobShelf final : public PoPobBriefcase, public PixPobNotificationSource, public PixZamtabucksBalanceSource
{
public:
    // The shelf owns the pobs put() makes: whatever is still in the table is deleted here, so a
    // caller never deletes a pob it got from put().
    ~PobShelf()
    {
        for (auto& [poid, pob] : pobs)
            pob->deleteMe();
    }
    // Returns the pob's face, which stays valid until take(), the shelf's end or another put() of
    // the same poid. No sink hears of the new pob; a test that wants a notice calls notify()
    // afterwards.
    PiPob* put(u64 poid, u64 type, u64 details = 0, const WChar* url = nullptr, u64 flags = 0)
    {
        PoxPob* p = NewPob();
        p->setPoid(poid);
        p->setType(type);
        p->setDetails(details);
        p->setUrl(url);
        p->setFlags(flags);
        p->setRunMode(RunModeOperating);
        // The table holds the shelf's only pointer to the earlier pob under this poid, so that pob
        // is deleted before its entry is overwritten.
        if (pobs.count(poid) != 0)
            pobs[poid]->deleteMe();
        pobs[poid] = p;
        order.push_back(poid);
        return p->pob();
    }
    // The poid must be on the shelf, as at() throws for an unknown one. Like put(), this sends no
    // notice.
    void take(u64 poid)
    {
        pobs.at(poid)->deleteMe();
        pobs.erase(poid);
        // The id has to leave the order too: nthPob() looks each id up with at(), which would
        // throw for a pob already erased.
        std::erase(order, poid);
    }
    // Sends just the message, without touching the table, so the test changes the shelf first when
    // the sinks are to see the new state.
    void notify(s32 type, u64 poid, u64 details = 0)
    {
        PobMessage m;
        m.type = type;
        m.poid = poid;
        m.details = details;
        // The loop runs over a copy because a sink may add or remove sinks while it is being
        // called, which would invalidate iterators into the real list.
        for (PixPobNotificationSink* s : std::vector<PixPobNotificationSink*>(sinks))
            s->onPobNotification(&m, false);
    }

    void setRunMode(RunMode) override {}
    RunMode runMode() override { return RunModeOperating; }
    void deleteMe() override {}
    void setPilotDoid(u64) override {}
    void setPilotAvatar(PixPurchaseActionAvatar*) override {}
    void setAvManClientFactory(PoxAvManClientFactory*) override {}
    void setTimeClock(PiTimeClock*) override {}
    void setEtpServiceManager(PixEtpServiceManager*) override {}
    void setEventQueue(PiEventQueue*) override {}
    void setScheduler(PixScheduler*) override {}
    void setOidpropManager(PixOidpropManager*) override {}
    void setCausalityFactory(PixCausalityFactory*) override {}
    void setEnvironment(PixEnvironment*) override {}
    void setFileSystem(PiTfsFileSystem*) override {}
    bool isReady() override { return ready; }
    u32 numPobs() override { return static_cast<u32>(order.size()); }
    PiPob* nthPob(u32 i) override { return i < order.size() ? pobs.at(order[i])->pob() : nullptr; }
    PiPob* pob(u64 poid) override { return pobs.count(poid) != 0 ? pobs[poid]->pob() : nullptr; }
    void saveCache() override {}
    PixZamtabucksBalanceSource* zamtabucksBalanceSource() override { return this; }
    PixPobNotificationSource* notificationSource() override { return this; }
    PoxPobDirectory* pobDirectory() override { return nullptr; }

    void addPobNotificationSink(PixPobNotificationSink* s) override { sinks.push_back(s); }
    void removePobNotificationSink(PixPobNotificationSink* s) override { std::erase(sinks, s); }

    // The stored amount is returned even when found is set to false, so a caller has to look at
    // found first.
    u64 zamtabucksBalance(bool* found) override
    {
        *found = balanceKnown;
        return stored;
    }
    // Leaves balanceKnown as it is: after storing an amount, a reader still gets found = false
    // until the test sets that flag.
    bool setZamtabucksBalance(u64 amount) override
    {
        stored = amount;
        return true;
    }

    std::map<u64, PoxPob*> pobs;
    std::vector<u64> order;
    std::vector<PixPobNotificationSink*> sinks;
    bool ready = true;
    bool balanceKnown = false;
    u64 stored = 0;
};
