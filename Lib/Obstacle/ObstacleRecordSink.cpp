#include "Obstacle/ObstacleRecordSink.h"

#include "ContentVp/ContentVp1.h"
#include "Obstacle/Obstacle.h"
#include "ZamtaText/Name.h"

bool ObstacleRecordSink::doTbuf(PoTbuf* tbuf)
{
    // The host puts the authenticated sender on an event; no doid of ours goes with it.
    ContentVpSendRecord(o_->contentVp(), kind_, 0, tbuf);
    return true;
}

Name ObstacleRecordSink::name()
{
    return Name(kind_ == Event       ? u"ObstacleEvents"
                : kind_ == Animation ? u"ObstacleAnimations"
                                     : u"ObstacleStates");
}
