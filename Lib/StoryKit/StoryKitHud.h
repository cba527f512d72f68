// A card table on its players' HUDs: the avatar HUD helper keeps the entry in an avatar's own
// properties that opens the story's HUD and offers the avatar's private HUD node; the 2-D
// translator writes the table's public state into the story's HUD properties and each seated
// avatar's own cards into that avatar's private node.
//
//     PoxStoryKitAvatarHudHelper* h = NewStoryKitAvatarHudHelper();
//     h->setEnvironment(env); h->setStoryKitPoid(story); h->setAvatarDoid(avatar);
//     h->setHudName(StringId(u"CardHud")); h->setHudId(StringId(u"0")); h->setTaskService(scheduler);
//     fiber->wait(...);  h->activate(fiber);  translator->addAvatarHudState(h->hudState());
#pragma once

#include "StoryKit/StoryKitCardGame.h"
#include "ZamtaCore/PixOidpropManager.h"

class PixScheduler;

class PixStoryKitAvatarHudStateListener
{
public:
    virtual void onAvatarHudStateChanged(int flag) = 0;

protected:
    ~PixStoryKitAvatarHudStateListener() = default;
};

// One avatar's HUD as the story's translators see it.
class PixStoryKitAvatarHudState
{
public:
    virtual u64 avatarDoid() = 0;
    // Whether the avatar's private HUD node is there.
    virtual bool isReady() = 0;
    virtual void addListener(PixStoryKitAvatarHudStateListener* listener) = 0;
    virtual void removeListener(PixStoryKitAvatarHudStateListener* listener) = 0;
    // The update of the private node with the records, or null before it is there.
    virtual PixTaskRequest* newPrivateStateRequest(const OidpropUpdate* records, int count) = 0;

protected:
    ~PixStoryKitAvatarHudState() = default;
};

class PoxStoryKitAvatarHudHelper
{
public:
    virtual PixStoryKitAvatarHudState* hudState() = 0;
    virtual void setEnvironment(PixEnvironment* environment) = 0;
    virtual void setStoryKitPoid(u64 poid) = 0;
    virtual void setHudName(const StringId& name) = 0;
    virtual void setHudId(const StringId& id) = 0;
    virtual void setAvatarDoid(u64 doid) = 0;
    virtual void setTaskService(PixScheduler* scheduler) = 0;
    // Both wait on the fiber; a failed step ends them quietly (a later activate goes on from there).
    virtual void activate(PixFiber* fiber) = 0;
    virtual void deactivate(PixFiber* fiber) = 0;
    virtual u64 avatarDoid() = 0;
    virtual void deleteMe() = 0;

protected:
    ~PoxStoryKitAvatarHudHelper() = default;
};

ZAMTA_NETCLIENT_API PoxStoryKitAvatarHudHelper* NewStoryKitAvatarHudHelper();

class PoxStoryKitGame2dTranslator : public RunModeMixIn
{
public:
    virtual void setEnvironment(PixEnvironment* environment) = 0;
    virtual void setStoryKitPoid(u64 poid) = 0;
    virtual PixStoryKitGameTableListener* tableListener() = 0;
    virtual void setHudId(const StringId& id) = 0;
    virtual void setResource(const StringId& resource) = 0;
    virtual void addAvatarHudState(PixStoryKitAvatarHudState* state) = 0;
    virtual void removeAvatarHudState(PixStoryKitAvatarHudState* state) = 0;
    virtual void setGameTable(PixZsStoryKitGameTable* table) = 0;
    virtual PixStoryEventProcessor* storyEventProcessor() = 0;
    // The engine of the table's script faces, whose lists the translator walks.
    virtual void setScriptEngine(PixScriptEngine* engine) = 0;
};

ZAMTA_NETCLIENT_API PoxStoryKitGame2dTranslator* NewStoryKitGame2dTranslator();
