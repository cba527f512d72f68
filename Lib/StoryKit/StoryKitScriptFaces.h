// What the scripts of a story see: the story, its participants, their progress, its buoys and
// its events. Objects a script keeps beyond the call that gave them are held with hold() and given
// back with release().
#pragma once

#include "FiberApi/PixFiber.h"
#include "Script/ScriptValue.h"
#include "ZamtaCore/StringId.h"
#include "ZamtaBase/ZamtaBase.h"

class PoXmlElement;
class PixZsStoryAv;

// A buoy of a story (a world object that belongs to it).
class PixZsStoryBuoy
{
public:
    virtual s64 id() = 0;
    virtual StringId buoyName() = 0;
    virtual ScriptValue property(const WChar* name) = 0;
    virtual ScriptValue setProperty(const WChar* name, const WChar* value) = 0;
    virtual u32 index() = 0;
    virtual s32 buoyStatus() = 0;
    virtual PixZsStoryBuoy* next() = 0;
    virtual PixZsStoryBuoy* prev() = 0;
    virtual void hold() = 0;
    virtual void release() = 0;

protected:
    ~PixZsStoryBuoy() = default;
};

// A participant's progress through the story.
class PixZsStoryProgress
{
public:
    virtual StringId description() = 0;
    virtual PixZsStoryAv* avatar() = 0;
    virtual PixZsStoryBuoy* buoy() = 0;
    virtual double timestamp() = 0;
    virtual double timeInStory() = 0;
    virtual void stopTotalTime() = 0;
    virtual void resumeTotalTime() = 0;
    virtual bool totalTimeStopped() = 0;
    virtual void update(const WChar* description, PixZsStoryBuoy* buoy) = 0;
    virtual void release() = 0;
    virtual void hold() = 0;
    virtual void intoXml(PoXmlElement* element) = 0;

protected:
    ~PixZsStoryProgress() = default;
};

// A participant of a story.
class PixZsStoryAv
{
public:
    virtual s64 id() = 0;
    virtual const WChar* avatarName() = 0;
    virtual ScriptValue property(const WChar* name) = 0;
    virtual ScriptValue setProperty(const WChar* name, const WChar* value) = 0;
    virtual void setTimeout(double seconds) = 0;
    virtual void resetTimeout() = 0;
    virtual double joinTimestamp() = 0;
    virtual void ejectFromStory() = 0;
    // Waits on the calling script's fiber; teleported tells whether the avatar was moved.
    virtual WaitResult teleportToBuoy(PixFiber* fiber, PixZsStoryBuoy* buoy, bool& teleported) = 0;
    virtual PixZsStoryProgress* progress() = 0;
    virtual bool isStoryHost() = 0;
    virtual void sendSysMesg(const WChar* text) = 0;
    // Waits on the calling script's fiber for the participant's answer ("Yes", "No", or null).
    virtual WaitResult askYesNoQuestion(PixFiber* fiber, const WChar* question, StringId& answer) = 0;
    virtual void hold() = 0;
    virtual void release() = 0;

protected:
    ~PixZsStoryAv() = default;
};

// One event delivered to the story's script.
class PixZsStoryEvent
{
public:
    virtual s64 id() = 0;
    virtual PixZsStoryAv* sourceAvatar() = 0;
    virtual PixZsStoryAv* targetAvatar() = 0;
    virtual ScriptValue extraArgs() = 0;
    virtual PixZsStoryBuoy* buoy() = 0;
    virtual double timestamp() = 0;
    virtual StringId eventName() = 0;
    virtual ScriptValue hold() = 0;
    virtual void release() = 0;

protected:
    ~PixZsStoryEvent() = default;
};

// A story.
class PixZsStory
{
public:
    virtual s64 id() = 0;
    virtual StringId storyName() = 0;
    virtual s32 mode() = 0;
    virtual ScriptValue property(const WChar* name) = 0;
    virtual ScriptValue setProperty(const WChar* name, const WChar* value) = 0;
    virtual ScriptValue setStatus(const WChar* status) = 0;
    virtual ScriptValue buoyList() = 0;
    virtual ScriptValue avatarList() = 0;

protected:
    ~PixZsStory() = default;
};
