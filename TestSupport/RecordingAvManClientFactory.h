// A service-request client factory that makes clients of the test's own kind and keeps them, in
// the order made; every setting is accepted and ignored.
#pragma once

#include "AvManClient/PoxAvManClientFactory.h"

#include <memory>
#include <vector>

template <class Client>
class RecordingAvManClientFactory : public PoxAvManClientFactory
{
public:
    void setHttpClientFactory(PixHttpClientFactory*) override {}
    void setDefaultAuthDoid(u64) override {}
    u64 defaultAuthDoid() override { return 0; }
    void setEventQueue(PiEventQueue*) override {}
    void setCausalityFactory(PixCausalityFactory*) override {}
    void setCounters(PixCounters*) override {}
    void setDobHomeService(PixDobHomeService*) override {}
    void setAvMan(PoxAvMan*) override {}
    void setNullHostAddrIsLocal(bool) override {}
    PixAvManClient* newAvManClient(const char*, int) override
    {
        clients.push_back(std::make_unique<Client>());
        return clients.back().get();
    }
    void setProfEventListener(PixProfEventListener*) override {}
    void setAvManClientRequestInfoSink(PixAvManClientRequestInfoSink*) override {}
    void deleteMe() override {}

    Client* last() { return clients.empty() ? nullptr : clients.back().get(); }

    std::vector<std::unique_ptr<Client>> clients;
};
