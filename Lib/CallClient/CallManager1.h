// The call manager: follows the conversations the call server opens, one window each, carries
// lines, invitations and call properties between the windows and the server, starts voice for
// conversations with a voice server, and keeps the user's call preferences.
//
//     PoxCallManager1* calls = NewCallManager1();
//     calls->setEnvironment(env); calls->setCallMessageTransmitter(transport->transmitter());
//     calls->setDisplayMaker(NewCommUiFlashDisplay);
//     transport->setCallMessageReceiver(calls->callMessageReceiver());
//     calls->setRunMode(RunModeOperating); calls->setPilotDoid(pilot);
#pragma once

#include "CallClient/PixCallManager.h"
#include "CallClient/PixCallMessageSink.h"
#include "CallClient/PixCommUiDisplay.h"
#include "ZamtaCore/RunMode.h"

class PiUiManager;
class PixAvatarDirectory;
class PixEnvironment;
class PixOutZamtaWindowPlacementRegistry;
class PixProfanityFilter;
class PixSysMesgSender;
class PixVoiceCallFactory;

// Name of the conversation windows and of their placements.
inline constexpr const WChar* CallManagerWindowName = u"Zamta_IM";
// Number of default window placements.
constexpr int CallManagerNumPlacements = 5;

class PoxCallManager1 : public RunModeMixIn
{
public:
    virtual void setEnvironment(PixEnvironment* environment) = 0;
    virtual void setAvatarDirectory(PixAvatarDirectory* directory) = 0;
    virtual void setCallMessageTransmitter(PixCallMessageSink* transmitter) = 0;
    virtual void setPlacementRegistry(PixOutZamtaWindowPlacementRegistry* registry) = 0;
    // Asked for its width when operation starts.
    virtual void setScreen(PiUiManager* screen) = 0;
    virtual void setSysMesgSender(PixSysMesgSender* sender) = 0;
    virtual void setVoiceCallFactory(PixVoiceCallFactory* factory) = 0;
    virtual void setPilotDoid(u64 doid) = 0;
    virtual void setProfanityFilter(PixProfanityFilter* filter) = 0;
    // Ends every conversation (LeaveConversation for each); keep keeps the conversations waiting
    // for a pilot that are meant for the current pilot.
    virtual void endAllCalls(bool keep) = 0;
    virtual PixCallManager* callManager() = 0;
    // Takes decoded records (and owns them); its ready notify gets it when operation starts.
    virtual PixCallMessageSink* callMessageReceiver() = 0;
    virtual PixCallMessageTransportManagerNotify* connectionListener() = 0;
    // Refreshes the windows and opens the first waiting zone call when none is open.
    virtual void advanceZoneCallQueue() = 0;
    virtual int numZoneCalls() = 0;
    // Takes two values and answers 0.
    virtual int reservedOperation(int first, int second) = 0;
    // Makes the conversation windows (NewCommUiFlashDisplay in the program).
    virtual void setDisplayMaker(CommUiDisplayMaker maker) = 0;
};

// Frozen.
PoxCallManager1* NewCallManager1();
