#include "Client/ClientVoice.h"

#include "AppApi/PixUiEventManager.h"
#include "CallClient/PixVoiceCall.h"
#include "Env/EnvAccessors.h"
#include "Fid/Fid.h"
#include "Uhost/UhostSectorConnector.h"
#include "Voice/SpeexMessageSink.h"
#include "Voice/SpeexVoiceSender.h"
#include "Voice/VisVoicePort.h"
#include "Voice/VoiceCallFactory.h"
#include "Voice/VoiceMessageInterpreter.h"
#include "Voice/VoiceMessageSender.h"
#include "Voice/VoiceUi.h"
#include "Voice/WobVoiceSink.h"
#include "ZamtaCore/Heap.h"

#include <algorithm>
#include <vector>

namespace {

// The conversation's voice status as the call sink reports it.
class CallStatus final : public PixVoiceStatusCallback
{
public:
    explicit CallStatus(PixVoiceStatus* status) : status_(status) {}
    void onTalkReleasedChanged(bool released) override { status_->talkSwitchChanged(released); }
    void onUserSpeaking(const WChar*) override { status_->userStartedSpeaking(); }
    void onUserStopped() override { status_->userStoppedSpeaking(); }
    void onSpeakerStarted(u64 doid) override { status_->speakerStarted(doid); }
    void onSpeakerStopped(u64 doid) override { status_->speakerStopped(doid); }

private:
    PixVoiceStatus* status_;
};

// A call's voice source as the conversation drives it; released with the call's sink. When the
// client's voice goes first, the call's voice ends then and the source does nothing after.
class CallSource final : public PixVoiceSource
{
public:
    CallSource(PixVoiceStatus* status, std::vector<CallSource*>* live) : status_(status), live_(live) {}
    void setGains(double microphone, double playback) override
    {
        if (source_ != nullptr)
            source_->setGains(microphone, playback);
    }
    void start() override
    {
        if (source_ != nullptr)
            source_->startTalking();
    }
    void stop() override
    {
        if (source_ != nullptr)
            source_->stopTalking();
    }
    void release() override
    {
        if (live_ != nullptr)
            std::erase(*live_, this);
        if (source_ != nullptr)
            source_->release();
        delete this;
    }
    // The client's voice is going.
    void detach()
    {
        live_ = nullptr;
        if (source_ != nullptr)
            source_->release();
        source_ = nullptr;
    }

    CallStatus status_;
    PixCallVoiceSource* source_ = nullptr;

private:
    std::vector<CallSource*>* live_;
};

class ClientVoice final : public PoxClientVoice,
                          public PixVoicePilotNotifier,
                          public PixVoiceCallFactory,
                          public PixVisCallMaker
{
public:
    explicit ClientVoice(const ClientVoiceServices& s) : services_(s)
    {
        // The world's voice: positional sink, Speex decoder, interpreter, the port over every vis
        // client of the user host.
        PixVoiceMessageSink* world =
            NewWobVoiceSink(s.queue, s.directory, s.sound, nullptr, s.environment);
        interpreter_ = NewVoiceMessageInterpreter(NewSpeexMessageSink(world), s.environment, s.registrar);
        port_ = NewHostVisVoicePort(interpreter_, s.registrar);
        if (s.connector != nullptr) {
            s.connector->setVoiceReceiver(port_->voiceReceiverFace());
            s.connector->setVoiceClientUser(port_->voiceClientFace());
        }
        // The sender with the world's Speex sender as its default target, on the real-time thread.
        sender_ = NewVoiceMessageSender(s.sound, this, s.queue, s.environment);
        if (s.environment != nullptr)
            SetVoiceControl(s.environment, sender_);
        // The user interface follows the pilot and lowers other sound while the user speaks.
        ui_ = NewVoiceUi(sender_, s.directory, this, s.ducking, s.environment);
        sender_->init(NewSpeexVoiceSender(port_), ui_->listenerFace());
        // Left Control held is the talk switch.
        if (s.keys != nullptr)
            s.keys->addUiEventSpy(ui_->keyFace());
        s.registrar->registerVoiceService(sender_->serviceFace());
        // Each call's voice goes over a session of its own to the call's voice server.
        if (s.connector != nullptr)
            callStreams_ = NewVisCallVoiceTransport(this, s.queue, s.registrar);
        PixVoiceTransport* calls = callStreams_ != nullptr ? static_cast<PixVoiceTransport*>(callStreams_) : port_;
        calls_ = NewVoiceCallFactory(s.environment, s.queue, s.sound, s.registrar, sender_, calls, s.ducking);
    }

    PixVoiceControl* voiceControl() override { return sender_; }
    PixVoiceCallFactory* voiceCallFactory() override { return this; }

    void setPilotDoid(u64 doid) override
    {
        pilot_ = doid;
        // A copy: a listener may leave while it is told.
        const std::vector<PixVoicePilotListener*> listeners = listeners_;
        for (PixVoicePilotListener* l : listeners)
            l->onVoicePilot(doid);
    }

    void setWindowFocus(bool focus) override { ui_->focusFace()->onVoiceFocus(focus); }

    // ---- pilot notifier
    void addVoicePilotListener(PixVoicePilotListener* listener) override
    {
        listeners_.push_back(listener);
        listener->onVoicePilot(pilot_);
    }
    void removeVoicePilotListener(PixVoicePilotListener* listener) override { std::erase(listeners_, listener); }

    // ---- a call's session, made by the user host's connections
    PoxVisClient* makeVisCall(u64 visMgmtAddr, u64 groupId, PixVisVoiceReceiver* receiver) override
    {
        return services_.connector->makeVisCall(visMgmtAddr, groupId, receiver);
    }

    // ---- the call manager's factory
    PixVoiceSource* newVoiceSource(u64 host, u64 groupId, PixVoiceStatus* status) override
    {
        if (status == nullptr)
            return nullptr;
        // The call's voice lives on, whoever asked for it.
        FidSystemScope system;
        CallSource* source = ZAMTA_NEW_TAG("ClientVoiceCallSource", SystemNew, false) CallSource(status, &callSources_);
        source->source_ = calls_->makeVoiceCall(host, groupId, &source->status_);
        if (source->source_ == nullptr) {
            delete source;
            return nullptr;
        }
        callSources_.push_back(source);
        return source;
    }

    void deleteMe() override
    {
        // No key reaches the interface once its voice control goes.
        if (services_.keys != nullptr)
            services_.keys->removeUiEventSpy(ui_->keyFace());
        // Calls still holding their voice lose it now, while the voice control they talk through
        // exists; their sources stay theirs to release.
        std::vector<CallSource*> sources;
        sources.swap(callSources_);
        for (CallSource* source : sources)
            source->detach();
        calls_->destroy();
        services_.registrar->unregisterVoiceService(sender_->serviceFace());
        if (services_.environment != nullptr && GetVoiceControl(services_.environment) == sender_)
            SetVoiceControl(services_.environment, nullptr);
        // Its targets (the world's Speex sender among them) go with it; then the interface it
        // reported to.
        sender_->destroy();
        // The calls' senders went with it; their sessions go now.
        if (callStreams_ != nullptr)
            callStreams_->destroy();
        ui_->destroy();
        if (services_.connector != nullptr) {
            services_.connector->setVoiceClientUser(nullptr);
            services_.connector->setVoiceReceiver(nullptr);
        }
        // Waits for the real-time thread, then takes the interpreter and its sinks with it.
        port_->destroy();
        delete this;
    }

private:
    ~ClientVoice() = default;

    ClientVoiceServices services_;
    PoxVoiceMessageInterpreter* interpreter_ = nullptr;
    PoxVisVoicePort* port_ = nullptr;
    PoxVoiceMessageSender* sender_ = nullptr;
    PoxVoiceUi* ui_ = nullptr;
    PoxVoiceCallFactory* calls_ = nullptr;
    PoxVisCallVoiceTransport* callStreams_ = nullptr;
    u64 pilot_ = 0;
    std::vector<PixVoicePilotListener*> listeners_;
    // The calls' voice sources not yet released.
    std::vector<CallSource*> callSources_;
};

}  // namespace

void ClientVoiceFocus::setVoice(PoxClientVoice* voice)
{
    voice_ = voice;
    // A voice starts with the focus; it hears of a loss that came first.
    if (voice_ != nullptr && !focus_)
        voice_->setWindowFocus(false);
}

void ClientVoiceFocus::onClientWindowFocus(bool gained)
{
    focus_ = gained;
    if (voice_ != nullptr)
        voice_->setWindowFocus(gained);
}

PoxClientVoice* NewClientVoice(const ClientVoiceServices& services)
{
    if (services.registrar == nullptr)
        return nullptr;
    return ZAMTA_NEW_TAG("ClientVoice", SystemNew, false) ClientVoice(services);
}
