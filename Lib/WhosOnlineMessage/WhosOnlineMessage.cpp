/*
 * Turns presence records into single-buffer chains and back. One length table serves both
 * directions: the encoder sizes its buffer by it, and the decoder demands exactly that size before
 * reading a field. A type the table does not know is therefore refused both ways.
 */
#include "WhosOnlineMessage/WhosOnlineMessage.h"

#include "AccCommon/WireText.h"
#include "LogApi/Log.h"
#include "Tbuf/PoTbufChain.h"

static LogFacilityHandle sLog(u"WhosOnlineMessage");

bool EncodedWhosOnlineMessageLength(u32 type, u32* length)
{
    u32 n;
    switch (type) {
    case WhosOnlineMessageTypeSetAvailability: n = 10; break;
    case WhosOnlineMessageTypeAvailabilityIdleSettings: n = 3; break;
    default:
        // Types 5 and 7 have their own cases, so this range admits the other seven. Their 18 bytes
        // are one for the type, two doids of 8 and one for availability.
        if (type < 1 || type > 9)
            return false;
        n = 18;
    }
    if (length)
        *length = n;
    return true;
}

PoTbufChain* EncodeWhosOnlineMessage(const WhosOnlineMessage* m)
{
    u32 length;
    if (!EncodedWhosOnlineMessageLength(m->type, &length))
        return nullptr;
    u8* out;
    PoTbufChain* chain = MakeTbufChain(NewWireTbuf(length, &out, __FILE__, __LINE__));
    *out++ = static_cast<u8>(m->type);
    // Each case must write exactly the table's length less the type byte, for instance 8 + 1 = 9
    // of the 10 bytes for SetAvailability.
    switch (m->type) {
    case WhosOnlineMessageTypeSetAvailability:
        WriteBigEndianUint64(out, m->subjectDoid);
        *out++ = m->availability;
        break;
    case WhosOnlineMessageTypeAvailabilityIdleSettings:
        *out++ = m->idle.idleEnabled ? 1 : 0;
        *out++ = m->idle.idleMinutes;
        break;
    default:
        WriteBigEndianUint64(out, m->requesterDoid);
        WriteBigEndianUint64(out, m->subjectDoid);
        *out++ = m->availability;
        break;
    }
    return chain;
}

bool DecodeTbufChainIntoWhosOnlineMessage(const PoTbufChain* chain, WhosOnlineMessage* m)
{
    const std::vector<u8> bytes = WireChainBytes(chain);
    // An empty chain counts as type 0, which the table refuses, so bytes[0] is not touched.
    const int type = bytes.empty() ? 0 : bytes[0];
    u32 length;
    if (!EncodedWhosOnlineMessageLength(static_cast<u32>(type), &length)) {
        ZLOG(sLog, 3, u"DecodeTbufChainIntoWhosOnlineMessage: unable to determine len of msg type %d\n", type);
        return false;
    }
    if (bytes.size() != length) {
        ZLOG(sLog, 3, u"DecodeTbufChainIntoWhosOnlineMessage: bad tbuf len %d, should be %d\n",
             static_cast<int>(bytes.size()), static_cast<int>(length));
        return false;
    }
    // With no record to fill, the call only checks the chain.
    if (!m)
        return true;
    WireReader in(bytes.data() + 1, bytes.size() - 1);
    m->type = static_cast<WhosOnlineMessageType>(type);
    // Fields that the type does not carry keep what the caller had in them. requesterDoid and idle
    // share storage, so filling one overwrites the other.
    switch (type) {
    case WhosOnlineMessageTypeSetAvailability:
        m->subjectDoid = in.readUint64();
        m->availability = in.readUint8();
        break;
    case WhosOnlineMessageTypeAvailabilityIdleSettings:
        m->idle.idleEnabled = in.readBool();
        m->idle.idleMinutes = in.readUint8();
        break;
    default:
        m->requesterDoid = in.readUint64();
        m->subjectDoid = in.readUint64();
        m->availability = in.readUint8();
        break;
    }
    return true;
}
