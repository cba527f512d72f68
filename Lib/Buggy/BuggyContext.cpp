#include "Buggy/BuggyContext.h"

#include "ContentVp/ContentVp1.h"
#include "Dira/PiDobDaspSink.h"
#include "HostApi/PiWobPresence.h"
#include "Tbuf/PoTbuf.h"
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

bool BuggyContext::Out::doTbuf(PoTbuf* tbuf)
{
    ContentVp1* cvp = owner->cvp_;
    const u32 length = tbuf->length();
    bool taken = false;
    if (kind == Event) {
        // The host puts the authenticated sender on an update; the doid given here is not read.
        if (PiDobDeveSink* out = cvp->deveSender())
            taken = out->takeDeve(owner->doid_, tbuf, 0, length);
    } else if (kind == Animation) {
        if (PiDobDanimSink* out = cvp->danimSender())
            taken = out->takeDanim(tbuf, 0, length);
    } else if (PiDobDaspSink* out = cvp->daspSender()) {
        taken = out->takeDasp(tbuf, 0, length);
    }
    if (!taken)
        tbuf->deleteMe(TBUF_HERE);
    return true;
}

Name BuggyContext::Out::name()
{
    return Name(kind == Event ? u"BuggyEvents" : kind == Animation ? u"BuggyAnimations" : u"BuggyStates");
}
