// The full client's voice: the world's voice chain (the positional voice sink, its Speex decoder
// and interpreter, the port over the user host's vis clients), the voice sender with its default
// target, the voice user interface and the factory of the calls' voice chains, made in that order
// and run on the vis routers' real-time thread. It notifies the voice objects of the pilot, watches
// the client window's keys for the talk key and gives the call manager its voice call factory.
#pragma once

#include "Client/ClientScreenSubsystem.h"
#include "ZamtaBase/ZamtaBase.h"

class PiEventQueue;
class PixDoidDiraMap;
class PixEnvironment;
class PixSoundAssetManager2;
class PixUiEventManager;
class PixVoiceCallFactory;
class PixVoiceControl;
class PixVoiceDuckingSource;
class PixVoiceRealtimeRegistrar;
class UhostSectorConnector;

struct ClientVoiceServices
{
    PixEnvironment* environment = nullptr;
    PiEventQueue* queue = nullptr;
    PixSoundAssetManager2* sound = nullptr;
    PixDoidDiraMap* directory = nullptr;
    UhostSectorConnector* connector = nullptr;
    PixVoiceRealtimeRegistrar* registrar = nullptr;
    // Null: nothing is lowered while voice plays.
    PixVoiceDuckingSource* ducking = nullptr;
    // The client window's events, watched for the talk key; null: nobody can talk by key.
    PixUiEventManager* keys = nullptr;
};

class PoxClientVoice
{
public:
    virtual PixVoiceControl* voiceControl() = 0;
    virtual PixVoiceCallFactory* voiceCallFactory() = 0;
    virtual void setPilotDoid(u64 doid) = 0;
    // The client window's keyboard focus, the voice's focus: without it nobody talks.
    virtual void setWindowFocus(bool focus) = 0;
    // Takes the voice off the vis clients and the real-time thread, withdraws the voice control
    // and frees everything; the registrar's thread must still run.
    virtual void deleteMe() = 0;

protected:
    ~PoxClientVoice() = default;
};

// Publishes the voice control; null without a registrar (nothing would run the voice).
PoxClientVoice* NewClientVoice(const ClientVoiceServices& services);

// The client window's focus for a voice made after the window: the focus is kept and handed to
// each voice attached, which is told every later change until it is detached.
class ClientVoiceFocus final : public PixClientWindowFocusListener
{
public:
    void setVoice(PoxClientVoice* voice);
    void onClientWindowFocus(bool gained) override;
    bool focus() const { return focus_; }

private:
    PoxClientVoice* voice_ = nullptr;
    bool focus_ = true;
};
