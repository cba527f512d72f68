#include "Voice/VoiceCallFactory.h"

#include "Voice/SpeexMessageSink.h"
#include "Voice/SpeexVoiceSender.h"
#include "Voice/VoiceMessageInterpreter.h"
#include "ZamtaCore/Heap.h"

namespace {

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
        PixVoicePacketSink* out =
            transport_ != nullptr ? transport_->openVoiceStream(hostAddress, groupId, interpreter) : nullptr;
        if (out == nullptr) {
            // The interpreter takes the sinks with it.
            interpreter->destroy();
            return nullptr;
        }
        PoxSpeexVoiceSender* sender = NewSpeexVoiceSender(out);
        if (control_ != nullptr)
            control_->addTarget(sender, call->listenerFace());
        else
            sender->destroy();
        call->setVoiceControl(control_);
        return call->voiceSource();
    }

    void destroy() override { delete this; }

private:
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
