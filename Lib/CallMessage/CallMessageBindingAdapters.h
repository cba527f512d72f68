// Operations of the conversation record's binding package that do more than forward to one
// member: raw data from a script's byte span, bounded in length, and the writer, which makes the
// record's texts printable in place.
#pragma once

#include "CallMessage/CallMessage.h"

inline bool ToluaCallMessageRawFits(u64, u64, const WChar*, u32 length, void*, bool)
{
    return length <= CallMessageRawDataLengthMax;
}

inline CallMessage* ToluaNewCallMessageTypeRaw(u64 groupId, u64 authorDoid, const WChar* rawType, u32 length, void* data,
                                               bool forward)
{
    return NewCallMessageTypeRaw(groupId, authorDoid, rawType, length, static_cast<const u8*>(data), forward);
}

inline bool ToluaCallMessageSetRawDataFits(const CallMessage*, u32 length, void*)
{
    return length <= CallMessageRawDataLengthMax;
}

inline void ToluaCallMessageSetRawData(CallMessage* self, u32 length, void* data)
{
    self->safeSetRawData(length, static_cast<const u8*>(data));
}

inline PoTbuf* ToluaMakeTbufForCallMessage(const CallMessage* message)
{
    return MakeTbufForCallMessage(const_cast<CallMessage*>(message));
}
