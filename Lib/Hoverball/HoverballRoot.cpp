/*
 * Adapts the framework's links and helper to the narrower interfaces that the hover ball's brain
 * and interactable call, and registers the product's factory. The forwarding calls pass straight
 * through when the pointer they need is set; when it is null they answer with a neutral value or
 * do nothing. Messages, roles and input come through links_, while grabbing and focus go through
 * helper_.
 */
#include "Hoverball/HoverballRoot.h"

#include "Animob/AnimobBrain1.h"
#include "Animob/AnimobSimulatorRoot.h"
#include "Roviv/RovivSingleBall.h"

AnimobMessageVerdict HoverballBrainT::validateMessage(const AnimobObjectMessage& message)
{
    // The framework's verdict is worked out first and the brain then has the last word: it may
    // turn a refusal into an acceptance, as for a throw sent by the carrier, or the reverse.
    return brain_.validateMessage(message, AnimobFrameworkVerdict(links_, message));
}

u32 HoverballBrainT::messageCount() { return links_ != nullptr ? links_->messageCount() : 0; }

const AnimobObjectMessage* HoverballBrainT::message(u32 index)
{
    return links_ != nullptr ? links_->message(index) : nullptr;
}

u64 HoverballBrainT::objectDoid() { return links_ != nullptr ? links_->objectDoid() : 0; }

u32 HoverballBrainT::role() { return links_ != nullptr ? links_->role() : 1; }

u64 HoverballBrainT::possessorDoid() { return links_ != nullptr ? links_->holderDoid() : 0; }

void HoverballBrainT::setPossessor(u64 doid, bool grab)
{
    if (helper_ != nullptr) helper_->grabCommand(doid, grab);
}

void HoverballBrainT::sendMessage(u32 code, const void* payload)
{
    if (links_ != nullptr) links_->sendMessage(code, payload);
}

bool HoverballBrainT::isAuthorizedSender(const AnimobObjectMessage& message)
{
    return links_ != nullptr && links_->isAuthorizedSender(message);
}

u64 HoverballBrainT::focusTarget(u32* count)
{
    double age = 0.0;
    const u64 target = helper_ != nullptr ? helper_->focusTarget(&age) : 0;
    // The helper's age is cut to whole steps, so 120.9 counts as 120. Without a target the count
    // is 0, whatever age holds.
    if (count != nullptr) *count = target != 0 ? static_cast<u32>(age) : 0;
    return target;
}

bool HoverballBrainT::focusTargetLocated() { return helper_ != nullptr && helper_->hasFocusPosition(); }

// Zero means success, so the answer without a helper is 1.
int HoverballBrainT::focusTargetPosition(Triple* out) { return helper_ != nullptr ? helper_->focusPosition(out) : 1; }

Triple HoverballBrainT::position() { return helper_ != nullptr ? helper_->position() : Triple(0.0, 0.0, 0.0); }

void HoverballBrainT::setNearbyRadius(double radius)
{
    if (helper_ != nullptr) helper_->setSensingRadius(radius);
}

u32 HoverballBrainT::nearbyHumanoids(u64* out)
{
    return links_ != nullptr ? links_->nearbyHumanoids(out, AnimobLinksNearbyMax) : 0;
}

int HoverballBrainT::closestPointOf(u64 doid, Triple* point, double* distance)
{
    return links_ != nullptr ? links_->closestPointOf(doid, point, distance) : 1;
}

u64 HoverballInteractableT::objectDoid() { return links_ != nullptr ? links_->objectDoid() : 0; }

// The copy the simulator stored with the root.
const HoverballTuning* HoverballInteractableT::tuning()
{
    if (links_ == nullptr) return nullptr;
    u32 length = 0;
    const void* kept = links_->services()->productConfig(&length);
    // A kept block of another size is not read as tuning. The caller gets null, and aim() then
    // uses ball 0.
    return kept != nullptr && length == sizeof(HoverballTuning) ? static_cast<const HoverballTuning*>(kept) : nullptr;
}

u32 HoverballInteractableT::role() { return links_ != nullptr ? links_->role() : 1; }

bool HoverballInteractableT::isInputDown(u32 mask) { return links_ != nullptr && links_->isInputDown(mask); }

u64 HoverballInteractableT::userDoid() { return links_ != nullptr ? links_->userDoid() : 0; }

bool HoverballInteractableT::goalOrientation(u64 avatar, FastOri* out)
{
    return links_ != nullptr && links_->avatarGoal(avatar, out);
}

void HoverballInteractableT::ballPositionVelocity(u32 ball, Triple* position, Triple* velocity)
{
    // Without links the outputs keep the caller's values; aim() starts its position at the origin
    // for that case.
    if (links_ != nullptr) links_->services()->ballPositionVelocity(ball, links_->linkStep(), position, velocity);
}

FastOri HoverballInteractableT::localFrameAt(const Triple& position)
{
    FastOri out = FastOri::identity();
    if (PixRovivCompass* compass = links_ != nullptr ? links_->services()->compass() : nullptr)
        compass->orientationAt(position, &out);
    return out;
}

void HoverballInteractableT::sendMessage(u32 code, const void* payload)
{
    if (links_ != nullptr) links_->sendMessage(code, payload);
}

namespace {

PiDiraFactory* NewHoverballFactory()
{
    return NewAnimobFactory<HoverballAnimobF>(kHoverballTypeName, kHoverballAconf, kHoverballDomainSize);
}

// Built during static initialisation, so no other code has to call NewHoverballFactory, provided
// this object file is linked in.
DiraFactoryRegistrant sHoverballRegistrant(NewHoverballFactory);

}  // namespace
