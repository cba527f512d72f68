/*
 * Marshals the physics root's records into a 512-byte stack array and passes them on in a buffer
 * to the provider's dasp sender. Both record kinds first check for a sender and then end in send.
 * A record that does not get out is counted once, either by the check or by send.
 */
#include "Roviv/RovivContentVpRecordSink.h"

#include "ContentVp/ContentVp1.h"
#include "Dira/PiDobDaspSink.h"
#include "Dob/DobDasp.h"
#include "Roviv/RovivDasp.h"
#include "Tbuf/PoTbuf.h"

#include <cstring>

namespace {

constexpr u32 GlobalCode = 1;

} // namespace

void RovivContentVpRecordSink::sendGlobalRecord(const RovivGlobalRecord& record)
{
    if (!hasSender())
        return;
    DobStandardDasp dasp{};
    dasp.code = GlobalCode;
    dasp.global.globalPos = record.origin;
    dasp.global.globalParity = record.parity;
    dasp.global.globalLayer = static_cast<u32>(record.layer);
    u8 bytes[512];
    send(bytes, DobStandardDaspMarshal(dasp, bytes, sizeof bytes));
}

void RovivContentVpRecordSink::sendLocalRecord(const RovivDasp& record)
{
    if (!hasSender())
        return;
    u8 bytes[512];
    send(bytes, RovivDaspMarshal(record, bytes, sizeof bytes));
}

// Nothing is marshalled for an object without a sender: the record would only be dropped.
bool RovivContentVpRecordSink::hasSender()
{
    if (cvp_ && cvp_->daspSender())
        return true;
    ++refused_;
    return false;
}

void RovivContentVpRecordSink::send(const u8* bytes, u32 length)
{
    // A marshalled length of 0 means there are no bytes to send, and counts as a refusal.
    PiDobDaspSink* sink = length && cvp_ ? cvp_->daspSender() : nullptr;
    if (!sink) {
        ++refused_;
        return;
    }
    PoTbuf* buffer = NewTbuf();
    std::memcpy(buffer->extend(length, TBUF_HERE), bytes, length);
    // Once takeDasp accepts, the buffer belongs to the sender; after a refusal it is still owned
    // here and must be freed.
    if (!sink->takeDasp(buffer, 0, length)) {
        buffer->deleteMe(TBUF_HERE);
        ++refused_;
    }
}
