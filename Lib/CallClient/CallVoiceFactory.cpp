/*
 * Joins a conversation's voice controls to a call made by the chains' factory, and passes the
 * call's speaker events back to the conversation's status. Each source holds both directions: the
 * call it drives and the status sink that call reports to. The factory lists the sources not yet
 * released, so that destroying it can end their voice while their holders keep valid objects.
 */
#include "CallClient/CallVoiceFactory.h"

#include "Fid/Fid.h"
#include "Voice/VoiceCallFactory.h"
#include "ZamtaCore/Heap.h"

#include <algorithm>
#include <vector>

namespace {

// The conversation's voice status as the call's sink reports it.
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
    // Not owned; it is used without a check, which newVoiceSource allows by refusing a null
    // status.
    PixVoiceStatus* status_;
};

// A call's voice source as the conversation drives it; released with the call's sink. When the
// factory goes first, the call's voice ends then and the source does nothing after.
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
        // Leaves the factory's list first, so that a later destroy() does not detach a deleted
        // source.
        if (live_ != nullptr)
            std::erase(*live_, this);
        if (source_ != nullptr)
            source_->release();
        delete this;
    }
    void detach()
    {
        // The list belongs to the factory, which is about to go, so a later release() must not
        // touch it. With source_ null as well, that release() only deletes this object.
        live_ = nullptr;
        if (source_ != nullptr)
            source_->release();
        source_ = nullptr;
    }

    // Part of the source itself, so the sink address given to the call stays valid until the
    // source is deleted, which release() does after releasing the call.
    CallStatus status_;
    PixCallVoiceSource* source_ = nullptr;

private:
    std::vector<CallSource*>* live_;
};

class CallVoiceFactory final : public PoxCallVoiceFactory, public PixVoiceCallFactory
{
public:
    explicit CallVoiceFactory(PoxVoiceCallFactory* chains) : chains_(chains) {}

    PixVoiceCallFactory* voiceCallFactory() override { return this; }

    PixVoiceSource* newVoiceSource(u64 host, u64 groupId, PixVoiceStatus* status) override
    {
        if (status == nullptr || chains_ == nullptr)
            return nullptr;
        // The call's voice lives on, whoever asked for it.
        FidSystemScope system;
        // Made before the call because makeVoiceCall needs the address of its status sink.
        CallSource* source = ZAMTA_NEW_TAG("CallVoiceSource", SystemNew, false) CallSource(status, &live_);
        source->source_ = chains_->makeVoiceCall(host, groupId, &source->status_);
        if (source->source_ == nullptr) {
            // Plain delete is enough: the source is not in live_ yet and has no call to release.
            delete source;
            return nullptr;
        }
        live_.push_back(source);
        return source;
    }

    void destroy() override
    {
        std::vector<CallSource*> sources;
        // For example, with three sources made and one released, two are detached here; each of
        // those two still waits for its holder's release().
        sources.swap(live_);
        for (CallSource* source : sources)
            source->detach();
        delete this;
    }

private:
    ~CallVoiceFactory() = default;

    PoxVoiceCallFactory* chains_;
    // The sources not yet released.
    std::vector<CallSource*> live_;
};

}  // namespace

PoxCallVoiceFactory* NewCallVoiceFactory(PoxVoiceCallFactory* chains)
{
    return ZAMTA_NEW_TAG("CallVoiceFactory", SystemNew, false) CallVoiceFactory(chains);
}
