/*
 * Turns talk-key events, window focus and the pilot's identity into calls on the voice control,
 * and answers the control when speech is about to begin. A key press only sets the talk switch;
 * ducking and the look-up of the pilot's voice object start in onVoiceStarted, and onVoiceStopped
 * undoes both. The look-up answers through onDoidInterface, which attaches this object as the
 * voice object's listener so that clip checks reach the control. mayTalk decides permission for
 * the key press and again for the start of speech.
 */
#include "Voice/VoiceUi.h"

#include "Fid/Fid.h"
#include "ScriptService/PixDoidDiraMap.h"
#include "Ui/UiEvent.h"
#include "Ui/UiKeyCode.h"
#include "Voice/PixVoiceWob.h"
#include "Voice/SpeexVoiceSender.h"
#include "Zamta/InterfaceStringId.h"
#include "ZamtaCore/Heap.h"
#include "ZamtaRequestApi/Request.h"

#include <typeinfo>

namespace {

// The side-neutral Control code that Windows key messages carry; the extended bit is then needed
// to tell left from right.
constexpr u32 VirtualKeyControl = 17;
constexpr double SpeakingLevel = 0.5;

StringId VoiceWobName()
{
    return InterfaceStringIdFromTypeInfo(typeid(PixVoiceWob));
}

class VoiceUi final : public PoxVoiceUi,
                      public PixVoiceControlListener,
                      public PixVoiceFocusListener,
                      public PiUiEventSink,
                      public PixDoidDiraMapRequester,
                      public PixVoicePilotListener,
                      public PixVoicePositionListener
{
public:
    VoiceUi(PixVoiceControl* control, PixDoidDiraMap* directory, PixVoicePilotNotifier* pilots,
            PixVoiceDuckingSource* ducking, PixEnvironment* environment)
        : control_(control), directory_(directory), pilots_(pilots), environment_(environment)
    {
        if (ducking != nullptr)
            ducking_ = ducking->newDuckingHandle();
        if (pilots_ != nullptr)
            pilots_->addVoicePilotListener(this);
    }

    PixVoiceControlListener* listenerFace() override { return this; }
    PixVoiceFocusListener* focusFace() override { return this; }
    PiUiEventSink* keyFace() override { return this; }
    void destroy() override { delete this; }

    // ---- voice-control listener
    void onTalkReleasedChanged(bool) override {}
    bool onVoiceStarted() override
    {
        // Asked before anything is changed, so a refusal leaves no ducking or look-up to undo.
        if (!mayTalk())
            return false;
        if (ducking_ != nullptr)
            ducking_->setLevel(SpeakingLevel);
        lookUp();
        return true;
    }
    void onVoiceStopped() override
    {
        if (ducking_ != nullptr)
            ducking_->restore();
        cancelLookup();
        forgetVoiceWob();
    }

    // ---- focus
    void onVoiceFocus(bool focus) override { control_->setVoiceFocus(focus); }

    // ---- keys
    void onUiEvent(UiEvent& event) override
    {
        const int state = VoiceTalkKeyState(event);
        if (state != 0)
            onTalkKey(state);
    }
    void onTalkKey(int state) override
    {
        if (state == 1) {
            // The processor is asked once, at the first press, and the answer is kept for later
            // presses.
            if (!sseAsked_) {
                hasSse_ = VoiceCpuHasSse();
                sseAsked_ = true;
            }
            if (hasSse_ && pilotVoiceWob() != nullptr) {
                // Starts as released, so a guarded call that ends before the assignment leaves the
                // talk switch off.
                bool released = true;
                FidGuardedCall(this, [&] { released = !mayTalk(); });
                control_->setTalkReleased(released);
            } else {
                control_->setTalkReleased(true);
            }
        } else if (state == 2) {
            control_->setTalkReleased(true);
        }
    }

    // ---- pilot
    void onVoicePilot(u64 doid) override
    {
        pilot_ = doid;
        // request_ stays set after its answer arrives, so non-null means a look-up is in force for
        // the current speech. Only then does a new pilot need a fresh one; otherwise the next
        // onVoiceStarted uses the stored pilot_.
        if (request_ == nullptr)
            return;
        cancelLookup();
        if (doid != 0)
            lookUp();
    }

    // ---- look-up of the pilot's voice object
    void onDoidInterface(u64, void* face) override
    {
        // Detaches from the previous voice object first, so at most one holds this listener. A
        // null face leaves none attached.
        forgetVoiceWob();
        voiceWob_ = static_cast<PixVoiceWob*>(face);
        if (voiceWob_ != nullptr) {
            PixVoiceWob* w = voiceWob_;
            FidGuardedCall(w, [&] { w->setVoiceListener(this); });
        }
    }

    // ---- voice-object listener
    void onVoiceClipCheck() override { control_->clipCheck(); }
    void onVoicePosition(const Triple&, const FastOri&, double) override {}

private:
    ~VoiceUi()
    {
        // The request and the listener registrations hold pointers to this object, so they are
        // withdrawn before it goes away.
        cancelLookup();
        forgetVoiceWob();
        if (pilots_ != nullptr)
            pilots_->removeVoicePilotListener(this);
        if (ducking_ != nullptr)
            ducking_->release();
    }

    // Gets the object at once through the directory, unlike lookUp, whose answer comes later
    // through onDoidInterface. Null when there is no directory or no pilot.
    PixVoiceWob* pilotVoiceWob()
    {
        if (directory_ == nullptr || pilot_ == 0)
            return nullptr;
        return static_cast<PixVoiceWob*>(directory_->interfaceOfDoid(pilot_, VoiceWobName(), -1));
    }

    // The control's own check comes first, then the pilot's voice object has its say. A missing
    // object or a failed guarded call counts as a refusal.
    bool mayTalk()
    {
        if (!control_->checkVoiceUse())
            return false;
        PixVoiceWob* w = pilotVoiceWob();
        if (w == nullptr)
            return false;
        const bool forCall = control_->hasOtherTarget();
        bool allowed = false;
        if (!FidGuardedCall(w, [&] { allowed = w->voiceAllowed(forCall); }))
            return false;
        return allowed;
    }

    void lookUp()
    {
        // Cancelling first keeps a single request outstanding, even when the early return below
        // starts no new one.
        cancelLookup();
        if (directory_ == nullptr || pilot_ == 0)
            return;
        request_ = directory_->interfaceOf(pilot_, VoiceWobName(), this);
        if (request_ != nullptr)
            request_->startRequest();
    }

    void cancelLookup()
    {
        if (request_ != nullptr)
            request_->cancelRequest();
        request_ = nullptr;
    }

    void forgetVoiceWob()
    {
        if (voiceWob_ == nullptr)
            return;
        PixVoiceWob* w = voiceWob_;
        // Cleared before the call out, so a nested call to this method finds nothing left to
        // detach.
        voiceWob_ = nullptr;
        FidGuardedCall(w, [&] { w->setVoiceListener(nullptr); });
    }

    PixVoiceControl* control_;
    PixDoidDiraMap* directory_;
    PixVoicePilotNotifier* pilots_;
    [[maybe_unused]] PixEnvironment* environment_;
    PixVoiceDuckingHandle* ducking_ = nullptr;
    u64 pilot_ = 0;
    PixVoiceWob* voiceWob_ = nullptr;
    PixRequest* request_ = nullptr;
    bool sseAsked_ = false;
    bool hasSse_ = false;
};

}  // namespace

int VoiceTalkKeyState(const UiEvent& event)
{
    if (event.type != UiEventTypeKeyDown && event.type != UiEventTypeKeyUp)
        return 0;
    if ((event.modifierFlags & (UiModifierFlagsShift | UiModifierFlagsAlt)) != 0)
        return 0;
    const bool extended = (event.nativeLParam & Win32KeyExtendedBit) != 0 ||
                          (event.modifierFlags & UiModifierFlagsExtended) != 0;
    // The side-specific code is accepted as it is; the neutral one only without the extended mark.
    // A key-down with 17 and no extended bit gives 1, while 17 with the bit is right Control and
    // gives 0.
    const bool leftControl = event.nativeWParam == VoiceTalkVirtualKey ||
                             (event.nativeWParam == VirtualKeyControl && !extended);
    if (!leftControl)
        return 0;
    return event.type == UiEventTypeKeyDown ? 1 : 2;
}

// control is used without a null check and must outlive the result; the other pointers may be
// null. The object is ended through destroy().
PoxVoiceUi* NewVoiceUi(PixVoiceControl* control, PixDoidDiraMap* directory, PixVoicePilotNotifier* pilots,
                       PixVoiceDuckingSource* ducking, PixEnvironment* environment)
{
    return ZAMTA_NEW_TAG("VoiceUi", SystemNew, false) VoiceUi(control, directory, pilots, ducking, environment);
}
