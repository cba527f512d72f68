// The physics root's records sent through the object's content view provider: the global record as
// the standard global record, the local record as it is, each through the object's dasp sender.
#pragma once

#include "Roviv/RovivRoot.h"

class ContentVp1;

class RovivContentVpRecordSink final : public PixRovivRecordSink
{
public:
    explicit RovivContentVpRecordSink(ContentVp1* cvp) : cvp_(cvp) {}

    void sendGlobalRecord(const RovivGlobalRecord& record) override;
    void sendLocalRecord(const RovivDasp& record) override;
    // Records the sender refused or that could not be written.
    u32 refused() const { return refused_; }

private:
    bool hasSender();
    void send(const u8* bytes, u32 length);

    ContentVp1* cvp_;
    u32 refused_ = 0;
};
