#include "Centerpiece/CenterpieceRoot.h"

#include "Animob/AnimobBrain1.h"
#include "LogApi/Log.h"

namespace {

LogFacilityHandle sLog(u"Centerpiece");

}  // namespace

u32 CenterpieceFrameworkLink::messageCount() { return links_ != nullptr ? links_->messageCount() : 0; }

u32 CenterpieceFrameworkLink::messageKind(u32 index)
{
    const AnimobObjectMessage* m = links_ != nullptr ? links_->message(index) : nullptr;
    return m != nullptr ? m->type : 0xFFFFFFFFu;
}

const void* CenterpieceFrameworkLink::messagePayload(u32 index)
{
    const AnimobObjectMessage* m = links_ != nullptr ? links_->message(index) : nullptr;
    return m != nullptr ? m->body : nullptr;
}

u64 CenterpieceFrameworkLink::objectDoid() { return links_ != nullptr ? links_->objectDoid() : 0; }

u64 CenterpieceFrameworkLink::ownerDoid() { return links_ != nullptr ? links_->ownerDoid() : 0; }

u64 CenterpieceFrameworkLink::requesterDoid() { return links_ != nullptr ? links_->menuUserDoid() : 0; }

s32 CenterpieceFrameworkLink::pendingInteraction()
{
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
    if (links_ != nullptr && label != nullptr) links_->addInteraction(code, kind, label, flag != 0);
}

bool CenterpieceFrameworkLink::physicalMassAtStep()
{
    return links_ != nullptr && links_->services()->trackedBallActive(links_->linkStep());
}

Triple CenterpieceFrameworkLink::position()
{
    return brainHelper_ != nullptr ? brainHelper_->position() : Triple(0, 0, 0);
}

void CenterpieceFrameworkLink::sendMessage(u32 kind, const void* payload)
{
    if (links_ != nullptr && !links_->sendMessage(kind, payload))
        ZLOG(sLog, 3, u"Centerpiece(%llu): message %d not sent\n", static_cast<unsigned long long>(objectDoid()),
             static_cast<int>(kind));
}

const CenterpieceLockState* CenterpieceFrameworkLink::lockState()
{
    return links_ != nullptr ? static_cast<const CenterpieceLockState*>(links_->privateState()) : nullptr;
}

const CenterpieceParams* CenterpieceFrameworkLink::parameters()
{
    if (links_ == nullptr) return nullptr;
    u32 length = 0;
    const void* kept = links_->services()->productConfig(&length);
    return kept != nullptr && length == sizeof(CenterpieceParams) ? static_cast<const CenterpieceParams*>(kept)
                                                                  : nullptr;
}

AnimobMessageVerdict CenterpieceBrainT::validateMessage(const AnimobObjectMessage& message)
{
    if (message.sender != 0 && CenterpieceMayLock(message.sender, link_.objectDoid(), link_.ownerDoid()))
        return AnimobMessageVerdict::Allowed;
    ZLOG(sLog, 3, u"Centerpiece(%llu): message %d from %llu refused\n",
         static_cast<unsigned long long>(link_.objectDoid()), static_cast<int>(message.type),
         static_cast<unsigned long long>(message.sender));
    return AnimobMessageVerdict::Refused;
}

namespace {

PiDiraFactory* NewCenterpieceFactory()
{
    return NewAnimobFactory<CenterpieceAnimobF>(kCenterpieceTypeName, kCenterpieceAconf, kCenterpieceDomainSize);
}

DiraFactoryRegistrant sCenterpieceRegistrant(NewCenterpieceFactory);

}  // namespace
