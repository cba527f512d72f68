// The outside controller of event zones ("ttdEventParticipantController" in the environment): it
// says whether it controls a zone, looks avatars up for it and hears when one leaves. Nothing in
// this program provides it; zones whose entry it decides refuse entry without it.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

// Hears the answer of one lookup.
class PixActivobParticipantLookupUser
{
public:
    virtual void onParticipantEntryLookupResult(u64 doid, bool allowed, bool teleport) = 0;
    virtual void onParticipantEntryLookupFailure(u64 doid) = 0;

protected:
    ~PixActivobParticipantLookupUser() = default;
};

class PixActivobEventParticipantController
{
public:
    virtual bool controlsZone(u64 zoneDoid) = 0;
    // Starts a lookup at once; the user hears its result or failure later.
    virtual void lookUpParticipant(u64 zoneDoid, u64 doid, PixActivobParticipantLookupUser* user, bool teleport) = 0;
    virtual bool isRegistered(u64 zoneDoid, u64 doid) = 0;
    virtual bool mayStay(u64 zoneDoid, u64 doid) = 0;
    virtual void participantLeft(u64 zoneDoid, u64 doid) = 0;

protected:
    ~PixActivobEventParticipantController() = default;
};
