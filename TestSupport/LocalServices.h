// Requests to named services served in process by fakes: a local service host at one address,
// home lookups that send the given doids there, a request factory on a virtual queue and a fiber
// scheduler for synchronous helpers.
//
//     LocalServices local;
//     FakeAvManService skills{u"SkillsService"};
//     local.serve(&skills);
//     local.homeHere(42);
//     local.onFiber([&](PixFiber* f) { return AskSomething(f, local.factory); });
#pragma once

#include "AvManFakes.h"
#include "Fiber/PixFiberDriver.h"
#include "Fiber/Scheduler.h"
#include "Inet/InetAddr.h"
#include "LambdaFiberTask.h"
#include "VirtualQueue.h"

#include <functional>
#include <initializer_list>

class LocalServices
{
public:
    LocalServices()
    {
        avMan.addresses.push_back(address);
        factory = NewAvManClientFactory();
        factory->setEventQueue(vq.queue());
        factory->setAvMan(&avMan);
        factory->setDobHomeService(&home);
        fibers = NewScheduler(NewPlatformFiberDriver(), &vq.clock, nullptr);
    }
    ~LocalServices()
    {
        fibers->deleteMe();
        factory->deleteMe();
    }
    LocalServices(const LocalServices&) = delete;
    LocalServices& operator=(const LocalServices&) = delete;

    void serve(FakeAvManService* service) { avMan.setAvManSessionFactory(service->description(), service); }
    // Requests addressed to these doids go to the local host.
    void homeHere(std::initializer_list<u64> doids)
    {
        for (u64 doid : doids)
            home.homes[doid] = address;
    }
    // Runs what fell due, a few times over.
    void settle()
    {
        for (int i = 0; i < 8; ++i)
            vq.advance(0);
    }
    // Runs body on a fiber to its end; returns what body returned. outcome hears of the fiber.
    int onFiber(std::function<WaitResult(PixFiber*)> body)
    {
        int result = -1;
        outcome = RecordingOutcome();
        PixTaskRequest* fiber = fibers->newFiber(new LambdaFiberTask([&](PixFiber* f) { result = body(f); }));
        fiber->setRequester(&outcome);
        fiber->startRequest();
        settle();
        return result;
    }

    const u64 address = MakeHostAddr(ParseInetAddr(u"10.0.0.5"), 0x5000);
    VirtualQueue vq;
    FakeAvMan avMan;
    FakeDobHome home;
    PoxAvManClientFactory* factory = nullptr;
    PixScheduler* fibers = nullptr;
    RecordingOutcome outcome;
};
