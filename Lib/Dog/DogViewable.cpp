/*
 * Runs the dog's animator for each step of the viewable part. The simulator's state words choose
 * which trick operations to start; then the pose input is refilled, the animator is updated and
 * the eyes are drawn, in that order. Thrown treats ask the same animator for the head's position
 * and may start a catch on it. The tuning belongs to the animated object and is only borrowed
 * here.
 */
#include "Dog/DogViewable.h"

#include "Animob/AnimobViewableHelper.h"
#include "Av3/PixAv3Gaze.h"
#include "Dog/DogTuning.h"
#include "Dog/PixDogPoseHost.h"
#include "Dog/PixDogVoice.h"
#include "Ren/PixRenderer.h"
#include "Zamta/InterfaceStringId.h"

DogViewable::DogViewable(ViewableHelper* host, PixDogPoseHost* pose, PixDogViewableHost* dogHost, PixDogVoice* voice)
    : host_(host), pose_(pose), dogHost_(dogHost), voice_(voice)
{
}

DogViewable::~DogViewable() = default;

void DogViewable::initialize()
{
    tuning_ = dogHost_->productConfig();
    stepNumber_ = 0;
    stepping_ = false;
    animator_ = std::make_unique<DogPetAnimator>(voice_, tuning_);
    input_ = DogPoseInput{};
    animator_->takePoseInput(input_);
    animator_->start();
    animator_->setBreed(tuning_->breed);
    animator_->bind(host_);
}

void DogViewable::step()
{
    stepping_ = true;
    // Recorded before the hidden test, so getStepNumber stays current while the dog is hidden.
    stepNumber_ = host_->currentStep();
    if (host_->attachmentStatus() == AnimobAttachmentHidden) {
        dogHost_->stopAllAttachments();
        return;
    }
    if (animator_ != nullptr) {
        // With no supporting contact nothing is passed on, so the animator is never handed a null
        // ground.
        if (const RovivContactSlot* ground = dogHost_->supportContact())
            animator_->takeGround(ground);
        u32 state[6] = {};
        pose_->rootStateValue(state);
        const u32 m = state[0], s = state[2];
        const s32 p = tuning_->trickPlayDelay;
        // True at a single count of steps in the mode, so a trick operation starts once per
        // count-up: with the default delay of 3, when the third state word is 3. A negative delay
        // turns the operations off, and testing p first keeps it from being compared as a huge
        // unsigned number.
        const bool trickTime = p >= 0 && s == u32(p);
        if (m == 25 && s32(s) == tuning_->maxDurationGoToGetPettedModeTicks)
            animator_->behaviour().whine();
        if (m == 26) {
            if (const u64 target = pose_->focusTarget())
                if (PixAv3Gaze* gaze = dogHost_->gazeOf(target))
                    gaze->requestLookAt(host_->contentId(), Av3GazeMouseOrScript);
        }
        if (trickTime) {
            switch (m) {
            case 25:
            case 27:
            case 28:
            case 29:
            case 30:
            case 31:
            case 34:
                animator_->endLocalAnimator();
                break;
            case 32:
                animator_->startEarFlap();
                break;
            case 33:
                animator_->armSneeze();
                break;
            default:
                break;
            }
        }
        DogFillPoseInput(host_, pose_, tuning_->trickPlayDelay, &input_);
        animator_->frameUpdate(input_);
        if (PixRenSceneContext* scene = host_->currentRenderer()) {
            DogRendererCanvas canvas(scene->renderer());
            animator_->drawEyes(&canvas);
        }
    }
    stepping_ = false;
}

void* DogViewable::getInterface(const StringId& name, s32 index)
{
    static const StringId sink = InterfaceStringIdFromTypeInfo(typeid(PixTreatSinkViewable));
    // The cast comes before the conversion to void*, so the caller must cast the result back to
    // PixTreatSinkViewable and no other type.
    if (index <= 0 && name == sink)
        return static_cast<PixTreatSinkViewable*>(this);
    return nullptr;
}

int DogViewable::treatTarget(s64 throwStep, s64 nowStep, Triple* out)
{
    // Before initialize there is no animator. Once there is one, tuning_ has been set too, so it
    // can be used below.
    if (animator_ == nullptr)
        return 1;
    const Triple head = animator_->headPosition();
    Triple up;
    host_->upAtPosition(head, &up);
    return DogTreatTarget(host_->attachmentStatus(), throwStep, nowStep, tuning_->jumpHeightMeters, head, up, out,
                          [&](s64 t, s64 n) { animator_->startCatch(t, n); });
}
