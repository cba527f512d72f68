// The services the owned-item classes talk to in tests: a virtual event queue, an in-process
// "pobman" on the local host, a client factory that reaches it, and a fiber scheduler.
#pragma once

#include "AvManFakes.h"
#include "Fiber/PixFiberDriver.h"
#include "Fiber/Scheduler.h"
#include "Inet/InetAddr.h"
#include "VirtualQueue.h"

struct PobServices
{
    PobServices()
    {
        avMan.addresses.push_back(MakeHostAddr(ParseInetAddr(u"127.0.0.1"), 0x5000));
        avMan.setAvManSessionFactory(u"pobman", &pobman);
        factory = NewAvManClientFactory();
        factory->setEventQueue(vq.queue());
        factory->setAvMan(&avMan);
        factory->setDobHomeService(&home);
        factory->setNullHostAddrIsLocal(true);
        fibers = NewScheduler(NewPlatformFiberDriver(), &vq.clock, nullptr);
    }
    ~PobServices()
    {
        fibers->deleteMe();
        factory->deleteMe();
    }
    PobServices(const PobServices&) = delete;
    PobServices& operator=(const PobServices&) = delete;

    // Runs what is due, a few rounds.
    void pump()
    {
        for (int i = 0; i < 8; ++i)
            vq.advance(0);
    }
    std::vector<std::u16string> commands() const
    {
        std::vector<std::u16string> out;
        for (const auto& c : pobman.calls)
            out.push_back(c.command);
        return out;
    }

    VirtualQueue vq;
    FakeAvMan avMan;
    FakeDobHome home;
    FakeAvManService pobman{u"pobman"};
    PoxAvManClientFactory* factory = nullptr;
    PixScheduler* fibers = nullptr;
};
