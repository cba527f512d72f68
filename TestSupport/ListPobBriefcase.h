// A briefcase over a list of pobs the test makes; it counts the writes of its local cache and
// otherwise does nothing. Tests derive from it for what else they watch.
#pragma once

#include "Pob/PobBriefcase.h"
#include "PobMessage/Pob.h"

#include <vector>

// Holds pobs in insertion order and answers the lookups by index and by poid from that one list.
// Tests fill it through add, which keeps ownership here, and steer or watch it through the public
// fields. The setters drop what they are given.
class ListPobBriefcase : public PoPobBriefcase
{
public:
    ListPobBriefcase() = default;
    // A copy would hold the same pob pointers, and both destructors would delete them.
    ListPobBriefcase(const ListPobBriefcase&) = delete;
    ListPobBriefcase& operator=(const ListPobBriefcase&) = delete;
    ~ListPobBriefcase()
    {
        for (PoxPob* p : pobs)
            p->deleteMe();
    }
    // The returned pob still belongs to the briefcase; the caller may change it but must not
    // delete it.
    PoxPob* add(u64 poid, u64 type, const WChar* url = u"", u64 flags = 0, u64 details = 0)
    {
        PoxPob* p = NewPob();
        p->setPoid(poid);
        p->setType(type);
        p->setUrl(url);
        p->setFlags(flags);
        p->setDetails(details);
        p->setRunMode(RunModeOperating);
        pobs.push_back(p);
        return p;
    }
    void setRunMode(RunMode) override {}
    RunMode runMode() override { return RunModeOperating; }
    // Does nothing, so the object and its pobs live until the destructor runs.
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
    u32 numPobs() override { return static_cast<u32>(pobs.size()); }
    // An index past the end gives null.
    PiPob* nthPob(u32 index) override { return index < pobs.size() ? pobs[index]->pob() : nullptr; }
    PiPob* pob(u64 poid) override
    {
        // If two pobs share a poid, the one added first is found.
        for (PoxPob* p : pobs)
            if (p->pob()->poid() == poid)
                return p->pob();
        return nullptr;
    }
    void saveCache() override { ++saves; }
    PixZamtabucksBalanceSource* zamtabucksBalanceSource() override { return nullptr; }
    PixPobNotificationSource* notificationSource() override { return nullptr; }
    PoxPobDirectory* pobDirectory() override { return nullptr; }

    bool ready = true;
    int saves = 0;
    std::vector<PoxPob*> pobs;
};
