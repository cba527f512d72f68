/*
 * Connects the centerpiece's parts to the framework and registers its factory. The link classes
 * forward each request to the framework's part links or helpers and answer with a neutral value
 * when those are null, so the brain, interactable and display need no such checks. The brain
 * wrapper decides which senders' messages are accepted, and the viewable wrapper passes poses to
 * the credits display once that has been built.
 */
#include "Centerpiece/CenterpieceRoot.h"

#include "Animob/AnimobBrain1.h"
#include "Animob/AnimobViewableHelper.h"
#include "LogApi/Log.h"

namespace {

LogFacilityHandle sLog(u"Centerpiece");

// The parameter block the simulator keeps as the product's configuration.
const CenterpieceParams* ParametersOf(PixAnimobPartLinks* links)
{
    if (links == nullptr) return nullptr;
    u32 length = 0;
    const void* kept = links->services()->productConfig(&length);
    // The exact length is required before the cast, so a block of another size counts as no
    // parameters at all, and callers must handle null.
    return kept != nullptr && length == sizeof(CenterpieceParams) ? static_cast<const CenterpieceParams*>(kept)
                                                                  : nullptr;
}

}  // namespace

u32 CenterpieceFrameworkLink::messageCount() { return links_ != nullptr ? links_->messageCount() : 0; }

u32 CenterpieceFrameworkLink::messageKind(u32 index)
{
    const AnimobObjectMessage* m = links_ != nullptr ? links_->message(index) : nullptr;
    // The fallback equals neither message kind, so the simulator skips such an entry and the brain
    // logs it as unknown.
    return m != nullptr ? m->type : 0xFFFFFFFFu;
}

const void* CenterpieceFrameworkLink::messagePayload(u32 index)
{
    const AnimobObjectMessage* m = links_ != nullptr ? links_->message(index) : nullptr;
    // Null stands for a missing message; the simulator and the brain both test for it before
    // copying.
    return m != nullptr ? m->body : nullptr;
}

u64 CenterpieceFrameworkLink::objectDoid() { return links_ != nullptr ? links_->objectDoid() : 0; }

u64 CenterpieceFrameworkLink::ownerDoid() { return links_ != nullptr ? links_->ownerDoid() : 0; }

u64 CenterpieceFrameworkLink::requesterDoid() { return links_ != nullptr ? links_->menuUserDoid() : 0; }

s32 CenterpieceFrameworkLink::pendingInteraction()
{
    // -1 is the value the interactable reads as no choice, so a missing link leaves its step idle.
    return links_ != nullptr ? links_->takeChosenInteraction(nullptr) : -1;
}

void CenterpieceFrameworkLink::handBackInteraction(s32 code)
{
    if (links_ != nullptr) links_->handBackInteraction(code);
}

void CenterpieceFrameworkLink::setMenuTitle(const WChar* title)
{
    if (links_ != nullptr && title != nullptr) links_->setMenuTitle(title);
}

void CenterpieceFrameworkLink::addMenuEntry(s32 code, const WChar* label, u32 kind, u32 flag)
{
    // The framework call takes the kind before the label, unlike this method, and the numeric flag
    // becomes a bool.
    if (links_ != nullptr && label != nullptr) links_->addInteraction(code, kind, label, flag != 0);
}

bool CenterpieceFrameworkLink::physicalMassAtStep()
{
    // The question is asked for the link's own step. The brain and the menu both depend on this
    // answer, so without links no lock can be requested.
    return links_ != nullptr && links_->services()->trackedBallActive(links_->linkStep());
}

Triple CenterpieceFrameworkLink::position()
{
    return brainHelper_ != nullptr ? brainHelper_->position() : Triple(0, 0, 0);
}

void CenterpieceFrameworkLink::sendMessage(u32 kind, const void* payload)
{
    // A failed send is only logged. The caller gets no result and nothing is retried, so the user
    // has to choose again.
    if (links_ != nullptr && !links_->sendMessage(kind, payload))
        ZLOG(sLog, 3, u"Centerpiece(%llu): message %d not sent\n", static_cast<unsigned long long>(objectDoid()),
             static_cast<int>(kind));
}

const CenterpieceLockState* CenterpieceFrameworkLink::lockState()
{
    // The cast relies on the private state having the CenterpieceLockState layout that the
    // simulator declares in preinitialize().
    return links_ != nullptr ? static_cast<const CenterpieceLockState*>(links_->privateState()) : nullptr;
}

const CenterpieceParams* CenterpieceFrameworkLink::parameters() { return ParametersOf(links_); }

AnimobMessageVerdict CenterpieceBrainT::validateMessage(const AnimobObjectMessage& message)
{
    // Sender 0 is refused before the comparison, because objectDoid() and ownerDoid() answer 0
    // without links and would match it. The rule is the same for each message type, so it covers
    // both a user's interact message and a lock message sent by the object itself.
    if (message.sender != 0 && CenterpieceMayLock(message.sender, link_.objectDoid(), link_.ownerDoid()))
        return AnimobMessageVerdict::Allowed;
    ZLOG(sLog, 3, u"Centerpiece(%llu): message %d from %llu refused\n",
         static_cast<unsigned long long>(link_.objectDoid()), static_cast<int>(message.type),
         static_cast<unsigned long long>(message.sender));
    return AnimobMessageVerdict::Refused;
}

const CenterpieceParams* CenterpieceViewableFrameworkLink::parameters() { return ParametersOf(links_); }

u64 CenterpieceViewableFrameworkLink::objectDoid() { return links_ != nullptr ? links_->objectDoid() : 0; }

u64 CenterpieceViewableFrameworkLink::clock() { return links_ != nullptr ? links_->worldClock() : 0; }

Triple CenterpieceViewableFrameworkLink::position()
{
    // Set before the call, so without a helper the result is the origin.
    Triple p(0, 0, 0);
    if (helper_ != nullptr) helper_->position(&p);
    return p;
}

FastOri CenterpieceViewableFrameworkLink::orientation()
{
    FastOri o = FastOri::identity();
    if (helper_ != nullptr) helper_->orientation(&o);
    return o;
}

Triple CenterpieceViewableFrameworkLink::up()
{
    Triple up(0, 1, 0);
    // The up direction is asked for at the object's current position. Without a helper it stays
    // (0, 1, 0).
    if (helper_ != nullptr) helper_->upAtPosition(position(), &up);
    return up;
}

PixRenderer* CenterpieceViewableFrameworkLink::renderContext()
{
    // This and the three getters below may return null, so their users must be ready for a missing
    // renderer, factory or registrar.
    return links_ != nullptr ? links_->frameRenderer() : nullptr;
}

PixRenVbufFactory* CenterpieceViewableFrameworkLink::vbufFactory()
{
    return links_ != nullptr ? links_->vbufFactory() : nullptr;
}

PixRenTextureFactory* CenterpieceViewableFrameworkLink::textureFactory()
{
    return links_ != nullptr ? links_->textureFactory() : nullptr;
}

PixLightRegistrar* CenterpieceViewableFrameworkLink::lightRegistrar()
{
    return links_ != nullptr ? links_->lightRegistrar() : nullptr;
}

void CenterpieceViewableT::initialize()
{
    // The result is kept because viewableNotice() must not pose a display that failed to build. A
    // failure is logged and the object carries on without credits.
    built_ = display_.initialize();
    if (!built_)
        ZLOG(sLog, 3, u"Centerpiece(%llu): no credits display (parameters or render factories missing)\n",
             static_cast<unsigned long long>(link_.objectDoid()));
}

void CenterpieceViewableT::viewableNotice(void* pose)
{
    // The untyped pointer must refer to an AnimobPoseHookRecord, since nothing here can verify it.
    auto* record = static_cast<AnimobPoseHookRecord*>(pose);
    if (record == nullptr || !built_) return;
    // With no joints the display gets null instead of an orientation array, so display_.pose() has
    // to accept null there; the translation is passed either way.
    display_.pose(record->jointCount > 0 ? record->jointOrientations : nullptr, record->translation);
}

namespace {

PiDiraFactory* NewCenterpieceFactory()
{
    return NewAnimobFactory<CenterpieceAnimobF>(kCenterpieceTypeName, kCenterpieceAconf, kCenterpieceDomainSize);
}

// Constructing this static object registers the factory function during static initialisation, so
// no explicit call is needed. When linked from a static library, the object file has to be kept in
// the program or the registration does not happen.
DiraFactoryRegistrant sCenterpieceRegistrant(NewCenterpieceFactory);

}  // namespace
