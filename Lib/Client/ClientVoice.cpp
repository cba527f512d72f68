#include "Client/ClientVoice.h"

#include "AppApi/PixUiEventManager.h"
#include "CallClient/CallVoiceFactory.h"
#include "Env/EnvAccessors.h"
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

class ClientVoice final : public PoxClientVoice, public PixVoicePilotNotifier, public PixVisCallMaker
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
        callVoice_ = NewCallVoiceFactory(calls_);
    }

    PixVoiceControl* voiceControl() override { return sender_; }
    PixVoiceCallFactory* voiceCallFactory() override { return callVoice_->voiceCallFactory(); }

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

    void deleteMe() override
    {
        // No key reaches the interface once its voice control goes.
        if (services_.keys != nullptr)
            services_.keys->removeUiEventSpy(ui_->keyFace());
        // Calls still holding their voice lose it now, while the voice control they talk through
        // exists; their sources stay theirs to release.
        callVoice_->destroy();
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
    PoxCallVoiceFactory* callVoice_ = nullptr;
    PoxVisCallVoiceTransport* callStreams_ = nullptr;
    u64 pilot_ = 0;
    std::vector<PixVoicePilotListener*> listeners_;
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
