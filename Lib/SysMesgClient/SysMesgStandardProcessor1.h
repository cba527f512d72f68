// The full client's system-message handler: shows each message in the message bar, keeps those
// that wait for an answer, runs the command of the answer the user picks (a web page, a request
// to the home avatar manager, a GUI command) and sends the answer back. Instant-message
// invitations may be accepted on the user's behalf, and a message whose text and single answer
// are "guiCmd" runs its GUI command unseen.
//
//     PoxSysMesgStandardProcessor1* p = NewSysMesgStandardProcessor1();
//     p->setEnvironment(env); p->setSysMesgReplySender(manager->asSysMesgReplySender());
//     p->setRunMode(RunModeOperating);
//     env->setVariable(StringId(SysMesgHandlerVariableName), p->asSysMesgHandler());
#pragma once

#include "SysMesgClient/PixSysMesgHandler.h"
#include "ZamtaCore/RunMode.h"
#include "ZamtaBase/ZamtaBase.h"

class PixEnvironment;

// The environment's pointer variable of the client's system-message handler.
inline constexpr const WChar* SysMesgHandlerVariableName = u"sysMesgHandler";
// The window that answers open in.
inline constexpr const WChar* SysMesgStandardProcessorWindowName = u"Zamta_SystemMessage";

class PoxSysMesgStandardProcessor1 : public RunModeMixIn
{
public:
    virtual void setEnvironment(PixEnvironment* environment) = 0;
    virtual void setSysMesgReplySender(PixSysMesgReplySender* sender) = 0;
    // The user's login doid (0 while nobody is logged in).
    virtual void setHomeAvManDoid(u64 doid) = 0;
    virtual PixSysMesgHandler* asSysMesgHandler() = 0;
};

// Frozen.
PoxSysMesgStandardProcessor1* NewSysMesgStandardProcessor1();
