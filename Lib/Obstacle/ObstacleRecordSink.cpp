#include "Obstacle/ObstacleRecordSink.h"

#include "ContentVp/ContentVp1.h"
#include "Dira/PiDobDaspSink.h"
#include "Obstacle/Obstacle.h"
#include "Tbuf/PoTbuf.h"
#include "ZamtaText/Name.h"

bool ObstacleRecordSink::doTbuf(PoTbuf* tbuf)
{
    ContentVp1* cvp = o_->contentVp();
    const u32 length = tbuf->length();
    bool taken = false;
    if (cvp != nullptr) {
        if (kind_ == Event) {
            // The host puts the authenticated sender on the event; the doid given here is not read.
            if (PiDobDeveSink* out = cvp->deveSender())
                taken = out->takeDeve(0, tbuf, 0, length);
        } else if (kind_ == Animation) {
            if (PiDobDanimSink* out = cvp->danimSender())
                taken = out->takeDanim(tbuf, 0, length);
        } else if (PiDobDaspSink* out = cvp->daspSender()) {
            taken = out->takeDasp(tbuf, 0, length);
        }
    }
    if (!taken)
        tbuf->deleteMe(TBUF_HERE);
    return true;
}

Name ObstacleRecordSink::name()
{
    return Name(kind_ == Event ? u"ObstacleEvents" : kind_ == Animation ? u"ObstacleAnimations" : u"ObstacleStates");
}
