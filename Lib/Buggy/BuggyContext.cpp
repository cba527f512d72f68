/*
 * Wraps one content provider, made in the constructor and given up through deleteMe in the
 * destructor. The environment and doid are stored here as well as passed on, because setOperating
 * has to hand them over again after changing the run mode. The three sinks share one doTbuf and
 * differ only in their record kind; each reads the owner's doid at the moment of sending.
 */
#include "Buggy/BuggyContext.h"

#include "ContentVp/ContentVp1.h"
#include "HostApi/PiWobPresence.h"
#include "ZamtaCore/RunMode.h"
#include "ZamtaText/Name.h"

BuggyContext::BuggyContext() : cvp_(NewContentVp1()) {}

BuggyContext::~BuggyContext()
{
    cvp_->deleteMe();
}

void BuggyContext::setEnvironment(PixEnvironment* environment)
{
    environment_ = environment;
    cvp_->setEnvironment(environment);
}

void BuggyContext::setDoid(u64 doid)
{
    doid_ = doid;
    cvp_->setDoid(doid);
}

void BuggyContext::setOperating(bool operating)
{
    cvp_->setRunMode(operating ? RunModeOperating : RunModeReboot);
    // The provider forgets both when it leaves Operating; a frozen buggy still sends its records.
    cvp_->setEnvironment(environment_);
    cvp_->setDoid(doid_);
}

PiWobPresence* BuggyContext::findPresence(u64 doid)
{
    return static_cast<PiWobPresence*>(cvp_->interfaceOfDoid(doid, InterfaceStringId<PiWobPresence>(), -1));
}

PixDoidDiraMap* BuggyContext::presenceDoidMap()
{
    return cvp_->doidDiraMap();
}

bool BuggyContext::Out::doTbuf(PoTbuf* tbuf)
{
    ContentVpSendRecord(owner->cvp_, kind, owner->doid_, tbuf);
    return true;
}

Name BuggyContext::Out::name()
{
    return Name(kind == ContentVpRecordKind::Event       ? u"BuggyEvents"
                : kind == ContentVpRecordKind::Animation ? u"BuggyAnimations"
                                                         : u"BuggyStates");
}
