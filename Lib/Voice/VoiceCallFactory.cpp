/*
 * Builds one call's two-way voice chain and ties the lifetimes of its parts together. Inwards, the
 * transport's stream feeds an interpreter, which feeds the Speex sink, which feeds the call's
 * sink; ending the stream frees them all. Outwards, the voice control holds a sender that encodes
 * onto the same stream and closes it when let go. The chain is therefore built from the call's
 * sink outwards, and the sender is registered once the stream is open.
 */
#include "Voice/VoiceCallFactory.h"

#include "Voice/SpeexMessageSink.h"
#include "Voice/SpeexVoiceSender.h"
#include "Voice/VoiceMessageInterpreter.h"
#include "ZamtaCore/Heap.h"

namespace {

// A call's Speex sender: once the voice control lets it go nothing sends on the call's stream,
// which ends with it.
class CallSender final : public PoxSpeexVoiceSender
{
public:
    // The inner sender is made from the stream parameter, not from stream_, because sender_ is
    // declared, and so initialised, first.
    CallSender(PixVoiceTransport* transport, PixVoicePacketSink* stream)
        : sender_(NewSpeexVoiceSender(stream)), transport_(transport), stream_(stream)
    {
    }
    bool sendVoicePacket(TvpVoiceHeader& header, PoTbuf* tbuf, u64 doid) override
    {
        return sender_->sendVoicePacket(header, tbuf, doid);
    }
    void destroy() override
    {
        // The inner sender still points at the stream, so it goes before the stream is closed.
        // Closing also ends the stream's receiver, and with it the interpreter and the sinks.
        sender_->destroy();
        transport_->closeVoiceStream(stream_);
        delete this;
    }

private:
    ~CallSender() = default;

    PoxSpeexVoiceSender* sender_;
    PixVoiceTransport* transport_;
    PixVoicePacketSink* stream_;
};

class VoiceCallFactory final : public PoxVoiceCallFactory
{
public:
    VoiceCallFactory(PixEnvironment* environment, PiEventQueue* queue, PixSoundAssetManager2* sound,
                     PixVoiceRealtimeRegistrar* registrar, PixVoiceControl* control, PixVoiceTransport* transport,
                     PixVoiceDuckingSource* ducking)
        : environment_(environment), queue_(queue), sound_(sound), registrar_(registrar), control_(control),
          transport_(transport), ducking_(ducking)
    {
    }

    PixCallVoiceSource* makeVoiceCall(u64 hostAddress, u64 groupId, PixVoiceStatusCallback* callback) override
    {
        PoxCallMessageSink* call = NewCallMessageSink(queue_, sound_, callback, ducking_, environment_);
        PixVoiceMessageSink* speex = NewSpeexMessageSink(call->messageSink());
        PoxVoiceMessageInterpreter* interpreter = NewVoiceMessageInterpreter(speex, environment_, registrar_);
        // An opened stream takes the interpreter; on null it still belongs to this method. A null
        // transport counts as a failed open.
        PixVoicePacketSink* out =
            transport_ != nullptr ? transport_->openVoiceStream(hostAddress, groupId, interpreter) : nullptr;
        if (out == nullptr) {
            // The interpreter takes the sinks with it.
            interpreter->destroy();
            return nullptr;
        }
        // Without a voice control the stream stays open (nothing sends on it) until the transport
        // goes: it carries the call's sink.
        if (control_ != nullptr)
            control_->addTarget(ZAMTA_NEW_TAG("CallSender", SystemNew, false) CallSender(transport_, out),
                                call->listenerFace());
        // Done after the stream has opened, so a call that failed is not tied to the voice
        // control.
        call->setVoiceControl(control_);
        return call->voiceSource();
    }

    void destroy() override { delete this; }

private:
    // Borrowed pointers: destroy frees the factory alone.
    PixEnvironment* environment_;
    PiEventQueue* queue_;
    PixSoundAssetManager2* sound_;
    PixVoiceRealtimeRegistrar* registrar_;
    PixVoiceControl* control_;
    PixVoiceTransport* transport_;
    PixVoiceDuckingSource* ducking_;
};

}  // namespace

PoxVoiceCallFactory* NewVoiceCallFactory(PixEnvironment* environment, PiEventQueue* queue, PixSoundAssetManager2* sound,
                                         PixVoiceRealtimeRegistrar* registrar, PixVoiceControl* control,
                                         PixVoiceTransport* transport, PixVoiceDuckingSource* ducking)
{
    return ZAMTA_NEW_TAG("VoiceCallFactory", SystemNew, false)
        VoiceCallFactory(environment, queue, sound, registrar, control, transport, ducking);
}
