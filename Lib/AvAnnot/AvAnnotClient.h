// The pilot's notes on other avatars: mirrors the pilot's "/p_annots" subtree (a node
// "valid_<doid>" with value "1" per annotated avatar), tells the name tags of the avatars around
// whether they are annotated, and opens the pages that create or show an annotation.
//
//     AvAnnotClient* c = NewAvAnnotClient();
//     c->setAvatarTracker(tracker);  c->setEventQueue(queue);  c->setOidpropManager(manager);
//     c->setAvAnnotListener(labels); c->setUrlGenerator(urls); c->setWindowSpawner(spawner);
//     c->setTransitionManager(transitions);
//     c->setRunMode(RunModeOperating);
//     c->setPilotDoid(pilot);         // loads the subtree, again 10 s after a failure or release
#pragma once

#include "AppApi/PixAvAnnotClient.h"
#include "ZamtaBase/ZamtaBase.h"

class PiEventQueue;
class PixAccAvatarTracker;
class PixEnvironment;
class PixOidpropManager;
class PixOutZamtaTransitionManager;
class PixOutZamtaWindowSpawner;
class PixUrlGenerate;

// Seconds before the subtree is asked for again after a failed load or a release.
constexpr double AvAnnotRetrySeconds = 10.0;

// Told whether an avatar is annotated (the name tags).
class PixAvAnnotListener
{
public:
    virtual void onAvAnnotFlag(u64 doid, bool annotated) = 0;

protected:
    ~PixAvAnnotListener() = default;
};

class AvAnnotClient
{
public:
    virtual void setAvatarTracker(PixAccAvatarTracker* tracker) = 0;
    // Its auto-causality task request adapter wraps the subtree load.
    virtual void setEnvironment(PixEnvironment* environment) = 0;
    virtual void setEventQueue(PiEventQueue* queue) = 0;
    virtual void setAvAnnotListener(PixAvAnnotListener* listener) = 0;
    virtual void setOidpropManager(PixOidpropManager* manager) = 0;
    virtual void setUrlGenerator(PixUrlGenerate* urls) = 0;
    virtual void setWindowSpawner(PixOutZamtaWindowSpawner* spawner) = 0;
    virtual void setTransitionManager(PixOutZamtaTransitionManager* transitions) = 0;
    // Operating registers with the avatar tracker.
    virtual void setRunMode(int mode) = 0;
    // A new doid forgets everything known and loads that avatar's subtree (0: none).
    virtual void setPilotDoid(u64 doid) = 0;
    virtual PixAvAnnotClient* avAnnotClient() = 0;
    virtual void deleteMe() = 0;

protected:
    ~AvAnnotClient() = default;
};

AvAnnotClient* NewAvAnnotClient();
