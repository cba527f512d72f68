// The pilot avatar's auto pilot driven over the local service host ("AutoPilot"): the command
// "exec" hands the query's "cmd" text to the auto-pilot interface of the pilot's object.
#pragma once

#include "AvMan/PixAvManSession.h"

class PixDoidDiraMap;
class PixEnvironment;

// The auto-pilot face of an avatar object: runs a command text; 0 done, 1 a syntax error, other
// values other failures.
class PixAv3AutoPilot
{
public:
    virtual int executeCommand(const WChar* command) = 0;

protected:
    ~PixAv3AutoPilot() = default;
};

class AutoPilotServiceFactory final : public PixAvManSessionFactory
{
public:
    void registerWithHost(PixAvManServiceHost* host) override;
    PixAvManSession* newAvManSession() override;
    const WChar* description() override { return u"AutoPilot service"; }

    // Also takes the doid-to-object map from the environment ("doidDiraMap").
    void setEnvironment(PixEnvironment* environment);
    void setPilotDoid(u64 doid) { pilotDoid_ = doid; }
    u64 pilotDoid() const { return pilotDoid_; }
    PixDoidDiraMap* doidDiraMap() const { return map_; }

private:
    PixEnvironment* environment_ = nullptr;
    u64 pilotDoid_ = 0;
    PixDoidDiraMap* map_ = nullptr;
};
