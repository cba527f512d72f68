// The profile-match client: for every avatar the tracker reports near the user it asks the
// profiles service (channel control id ZamtaMatch) how well the user's profile matches the
// avatar's, at most one request every 12 seconds, each avatar again 10 minutes after an answer
// or 3 minutes after an unanswered request. A score that reaches the service's threshold puts a
// match icon over the avatar (through the label highlights) and tells the user once.
//
//     PoxProfilesClientManager* m = NewProfilesClientManager();
//     m->setAvatarTracker(tracker);
//     m->setEtpServiceManager(services);
//     m->setEventQueue(queue);
//     m->setEnvironment(env);
//     m->setRunMode(RunModeOperating);   // registers with the tracker and the service manager
//     m->profilesRelations()->setPilotDoid(pilot);
#pragma once

#include "Math/Triple.h"
#include "ZamtaCore/RunMode.h"
#include "ZamtaBase/ZamtaBase.h"

class PiEventQueue;
class PiWobInteractable;
class PixAccAvatarTracker;
class PixEnvironment;
class PixEtpConnectionManager;
class PixEtpServiceManager;

// The user's match with one avatar nearby.
class PixProfilesClientRelation
{
public:
    virtual u64 pilotDoid() = 0;
    virtual u64 subjectDoid() = 0;
    // The last score received (0: none).
    virtual u8 score() = 0;
    // The face the label highlights take: "View Profile", "IM" and "Hide Match".
    virtual PiWobInteractable* interactable() = 0;
    // The icon shown over the avatar: "ZamtaMatch".
    virtual const WChar* iconName() = 0;
    // Midway between the avatar's feet and head; false while the tracker has no record of it.
    virtual bool position(Triple* out) = 0;

protected:
    ~PixProfilesClientRelation() = default;
};

class PixProfilesRelations
{
public:
    // Null when pilot is not the manager's pilot or the subject is not near.
    virtual PixProfilesClientRelation* relationFor(u64 pilot, u64 subject) = 0;
    virtual u8 threshold() = 0;
    // Taken only while the pilot's connection is open; a change checks every relation again.
    virtual void setThreshold(u8 value) = 0;
    // The user's avatar. Relations take it when the user's own connection opens (at once when
    // it is open already).
    virtual void setPilotDoid(u64 doid) = 0;

protected:
    ~PixProfilesRelations() = default;
};

class PoxProfilesClientManager : public RunModeMixIn
{
public:
    virtual void setAvatarTracker(PixAccAvatarTracker* tracker) = 0;
    virtual void setEtpConnectionManager(PixEtpConnectionManager* connections) = 0;
    virtual void setEtpServiceManager(PixEtpServiceManager* services) = 0;
    virtual void setEventQueue(PiEventQueue* queue) = 0;
    virtual void setEnvironment(PixEnvironment* environment) = 0;
    virtual PixProfilesRelations* profilesRelations() = 0;
};

PoxProfilesClientManager* NewProfilesClientManager();

// Seconds between two batches of requests, and before an avatar is asked again after an answer
// or after a request that got none.
inline constexpr double ProfilesClientBatchSeconds = 12.0;
inline constexpr double ProfilesClientAnsweredSeconds = 600.0;
inline constexpr double ProfilesClientUnansweredSeconds = 180.0;
