// Records a part of the obstacle writes in the obstacle's own form (its code byte first), handed to
// the obstacle's host: state records to every copy, events to the source of truth, animations to
// every copy.
#pragma once

#include "ContentVp/ContentVp1.h"
#include "Tbuf/PiTbufSink.h"

class Obstacle;

class ObstacleRecordSink final : public PiTbufSink
{
public:
    using Kind = ContentVpRecordKind;
    static constexpr Kind State = Kind::State;
    static constexpr Kind Event = Kind::Event;
    static constexpr Kind Animation = Kind::Animation;
    ObstacleRecordSink(Obstacle* obstacle, Kind kind) : o_(obstacle), kind_(kind) {}
    // Always takes the buffer; one the host refuses is dropped.
    bool doTbuf(PoTbuf* tbuf) override;
    void setTbufSinkListener(PiTbufSinkListener*) override {}
    Name name() override;

private:
    Obstacle* o_;
    Kind kind_;
};
