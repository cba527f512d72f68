// The places and this-place managers as the client's start-up sees them. Their module builds on
// the dialog pages, which build on the client, so it registers the maker here (at static
// initialisation); the start-up makes them with the viewer, tells them the pilot and stops them.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

class PixEnvironment;

class PixClientPlaces
{
public:
    // 0: no pilot.
    virtual void setPilotDoid(u64 doid) = 0;
    // Withdraws what the start published and frees the managers.
    virtual void stop() = 0;

protected:
    ~PixClientPlaces() = default;
};

// Makes the managers operating and published in the environment; null when it cannot.
using ClientPlacesMaker = PixClientPlaces* (*)(PixEnvironment* env);

void SetClientPlacesMaker(ClientPlacesMaker maker);
// Null while no module registered one.
ClientPlacesMaker GetClientPlacesMaker();
