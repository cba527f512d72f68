// Taking a channel service off the connection: out of the service manager it registered with, and
// its endpoint released. Both are cleared first where a release may call the service back.
#pragma once

#include "EtpConnection/PixEtpConnection.h"

inline void EtpLeaveService(PixEtpService* service, PixEtpServiceManager*& registered, PixEtpEndpoint*& endpoint)
{
    if (registered != nullptr) {
        registered->removeEtpService(service);
        registered = nullptr;
    }
    if (endpoint != nullptr) {
        PixEtpEndpoint* old = endpoint;
        endpoint = nullptr;
        old->releaseEtpEndpoint();
    }
}
