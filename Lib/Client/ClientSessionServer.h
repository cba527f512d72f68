// The cluster's session server over the client's session client: each XML fetch becomes one
// document read of the session client, whose single answer goes to the cluster's user.
#pragma once

#include "DobClusterObject/PoxDobCluster.h"

class PixSessionClient;

class ClientSessionServer final : public PixDobClusterSessionServer
{
public:
    explicit ClientSessionServer(PixSessionClient* client) : client_(client) {}
    // False without a session client or user; otherwise the user hears exactly once.
    bool fetchXml(const WChar* path, PixDobClusterSessionServerUser* user, int flags, int options) override;

private:
    PixSessionClient* client_;
};
