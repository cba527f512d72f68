// Reports who holds an owned world object: on the object's source-of-truth copy, each change of
// possessor is sent to the owned-item service ("pobman", "updatepob") and repeated until accepted.
#pragma once

#include "ZamtaCore/RunMode.h"
#include "ZamtaBase/ZamtaBase.h"

class PixSubthob;

// Implemented by the object that owns the updater.
class PixSwobPossessorUpdaterUser
{
public:
    // The doid of whoever holds the object now.
    virtual u64 possessorDoid() = 0;
    // The owner's doid; 0 or 1 means no owner, and nothing is reported.
    virtual u64 ownerDoid() = 0;

protected:
    ~PixSwobPossessorUpdaterUser() = default;
};

class PoxSwobPossessorUpdater : public RunModeMixIn
{
public:
    // The face the owner adds to its helper manager.
    virtual PixSubthob* subthob() = 0;
    virtual void setSwobPossessorUpdaterUser(PixSwobPossessorUpdaterUser* user) = 0;
};

// Frozen; the first one made clears the process-wide times of the last requests.
PoxSwobPossessorUpdater* NewSwobPossessorUpdater();

// The service error code that ends the attempts as an acceptance does.
constexpr u64 SwobPossessorUpdaterFinalErrorCode = 2300000;
