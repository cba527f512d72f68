// The messenger's system-message manager: drops or auto-answers messages by the user's
// preferences, shows the others in the information strip, answers questions with the user's
// choice (or "no response" when they time out), runs an answer's home-service command and plays
// the interface sounds of arrivals and answers.
#pragma once

#include "SysMesgClient/PixSysMesgHandler.h"
#include "ZamtaBase/ZamtaBase.h"

#include <string>

class PiEventQueue;
class PiImInfoMessageSink;
class PixClientPreferencesManager;
class PixEnvironment;
class PoxAvManClientFactory;
class PoxHttpQuery;

// The session's buddy list as the manager asks it.
class PixImBuddyCheck
{
public:
    virtual bool buddyCheckReady() = 0;
    // kind 1: doid is an avatar.
    virtual bool isBuddy(int kind, u64 doid) = 0;

protected:
    ~PixImBuddyCheck() = default;
};

// Plays an interface sound chosen by the query's "uisoundselector".
class PixImUiSoundPlayer
{
public:
    virtual void playUiSound(const PoxHttpQuery* query) = 0;

protected:
    ~PixImUiSoundPlayer() = default;
};

// Interface sounds of system messages.
constexpr u32 ImUiSoundSysMesgArrived = 0x1008;
constexpr u32 ImUiSoundInstantMessageArrived = 0x1009;
constexpr u32 ImUiSoundSysMesgAnswered = 0x100A;
constexpr u32 ImUiSoundInstantMessageAnswered = 0x100B;

class PoImSysMesgManager
{
public:
    virtual void setAnswerSender(PixSysMesgReplySender* sender) = 0;
    virtual void setEnvironment(PixEnvironment* environment) = 0;
    virtual void setEventQueue(PiEventQueue* queue) = 0;
    virtual void setInfoMessageSink(PiImInfoMessageSink* sink) = 0;
    virtual void setPreferences(PixClientPreferencesManager* preferences) = 0;
    virtual void setBuddyCheck(PixImBuddyCheck* check) = 0;
    virtual void setAvManClientFactory(PoxAvManClientFactory* factory) = 0;
    // The user's doid: home-service commands go to the user's home host as the user.
    virtual void setOwnDoid(u64 doid) = 0;
    // Without a player no sound is played.
    virtual void setUiSoundPlayer(PixImUiSoundPlayer* player) = 0;
    virtual PixSysMesgHandler* receiver() = 0;
    virtual ~PoImSysMesgManager() = default;
};

PoImSysMesgManager* NewImSysMesgManager();

// Splits "service/command?query" (the query may be absent); false when service or command is
// empty or the service holds a '/'.
bool ImSplitHomeServiceCommand(const WChar* text, std::u16string* service, std::u16string* command,
                               std::u16string* query);
