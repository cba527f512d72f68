// An object host for tests: every operation answers nothing (null, 0, false) and does nothing; a
// test overrides what it looks at.
#pragma once

#include "Dira/PixDiraAdmin.h"

// Takes every setting and object handed to it and drops it, so the getters keep their fixed
// answers: runMode() is 0 after setRunMode(3), and findDiraAdmin still gives null after addDira.
// It is meant as a base class, since its destructor is protected and a double has to be derived to
// be used as a local or a member.
class StubHostMan : public PixHostMan
{
public:
    void setRunMode(int) override {}
    int runMode() const override { return 0; }
    // Frees nothing, so a double can live on the stack or inside a fixture, and whoever made it
    // ends its life.
    void deleteMe() override {}
    void setName(const WChar*) override {}
    // Stores just the terminator, which makes the name an empty string; the buffer must hold at
    // least one character.
    void copyName(WChar* out) override { out[0] = 0; }
    void setCluster(PoxDobCluster*) override {}
    PoxDobCluster* cluster() const override { return nullptr; }
    void setEventQueue(PiEventQueue*) override {}
    PiEventQueue* eventQueue() const override { return nullptr; }
    void setEnvironment(PixEnvironment*) override {}
    PixEnvironment* environment() const override { return nullptr; }
    void setAppValue(u32) override {}
    u32 appValue() const override { return 0; }
    void setDistributor(PixDobDupSink*) override {}
    void setOwnHostAddress(u32, u16) override {}
    u64 ownHostAddress() const override { return 0; }
    void setServiceHost(PoxFactMan*) override {}
    PoxFactMan* serviceHost() const override { return nullptr; }
    void setStartSpacing(double) override {}
    void setServerRole(bool) override {}
    void setNoPilot(bool) override {}
    bool noPilot() const override { return false; }
    void addDira(PiDira*, u64, const StringId&) override {}
    void loadSob(u64) override {}
    void addDummyDiraProvider(PixDummyDiraProvider*) override {}
    // Null here means that code which looks admins up through the host needs an override, for
    // example one returning a StubDiraMan.
    PixDiraMan* diraMan() override { return nullptr; }
    PixDoidDiraMap* doidDiraMap() override { return nullptr; }
    void killDira(u64) override {}
    u64 ownerOf(u64) const override { return 0; }
    // Answers 1 whatever the doid and flag, unlike the zero results around it.
    int setSobInvisible(u64, bool) override { return 1; }
    PixLoginServiceSessionKeyDirectory* sessionKeyDirectory() override { return nullptr; }
    u64 hostUpdatesSent() const override { return 0; }
    PoTbufChain* deveTimingPage(u64) const override { return nullptr; }
    PixRemoteClock* remoteClock() override { return nullptr; }
    const WChar* failureReasonOf(u64) const override { return u""; }
    void setFactSender(PixFactSender*) override {}
    PixHostPositionListenerList* positionListeners() override { return nullptr; }
    PiDira* objectAt(u32) override { return nullptr; }
    PixDiraAdmin* findDiraAdmin(u64) override { return nullptr; }

protected:
    // Protected, so a plain StubHostMan can't be a local variable or be deleted through a
    // StubHostMan pointer; derived doubles still reach it.
    ~StubHostMan() = default;
};
