/*
 * Builds, encodes, decodes, logs and copies chat records. The factory functions start from a
 * zeroed record and fill in the fields that its type uses; the decoder and clone() go through the
 * same factories or their common base. On the wire a record is a type byte, then for every encoded
 * type but Mesg an 8-byte sender, then the fields of that type in big-endian order. EncodedLength,
 * MakeTbufForAccMessage, MinimumLength and NewAccMessageFromTbufChain each describe that layout
 * separately, so a layout change has to be made in all four. Records are heap objects that own
 * their text and recipient array.
 */
#include "AccMessage/AccMessage.h"

#include "AccCommon/WireText.h"
#include "LogApi/Log.h"
#include "Tbuf/PoTbuf.h"
#include "UnicodeApi/StdlibU.h"
#include "ZamtaCore/Heap.h"

#include <cstring>

static LogFacilityHandle sLog(u"AccMessage");

// Settings whose flag is missing in the other set keep their present value here, so successive
// merges layer newer settings over older ones. With flags 4 here and 8 in the other, the result
// has flags 12, the old attributes and the new colour.
void AccChatDisplayAttribute::mergeIn(const AccChatDisplayAttribute& other)
{
    flags |= other.flags;
    if (other.flags & AccChatDisplayFlagFontName) {
        int i = 0;
        // Stops after 63 units at the latest, leaving room for the terminator in the 64-unit array
        // even if the source has none.
        for (; i < AccChatDisplayFontNameUnits - 1 && other.fontName[i]; ++i)
            fontName[i] = other.fontName[i];
        fontName[i] = 0;
    }
    if (other.flags & AccChatDisplayFlagFontAttributes)
        fontAttributes = other.fontAttributes;
    if (other.flags & AccChatDisplayFlagFontPointSize)
        fontPointSize = other.fontPointSize;
    if (other.flags & AccChatDisplayFlagFontColor)
        std::memcpy(fontColor, other.fontColor, sizeof fontColor);
}

// Both owned pointers start null, so a record can be destroyed before its text or list is set.
AccMessage::AccMessage()
    : type_(AccMessageTypeNull), senderDoid(0), trigger(AccMessageTriggerNull), message(nullptr), recipientList{0, nullptr}
{
    // The union members share storage, so clearing these two gives the type-dependent fields a
    // zero start whichever type is set later.
    std::memset(&accChatDisplayAttribute, 0, sizeof accChatDisplayAttribute);
    std::memset(&gesture, 0, sizeof gesture);
}

// Does not look at type_, since the owned pointers lie outside the union and delete[] accepts
// null. Anything stored in them must therefore come from an array allocation and belong to this
// record alone.
AccMessage::~AccMessage()
{
    delete[] message;
    delete[] recipientList.recipients;
}

// Common base of the factories: the constructor has cleared the record, so a factory sets only
// what its type needs. The caller owns the result.
static AccMessage* NewOfType(AccMessageType type, u64 senderDoid)
{
    AccMessage* m = ZAMTA_NEW(AccMessage)();
    m->type_ = type;
    m->senderDoid = senderDoid;
    return m;
}

// The sender stays 0 because the wire form of this type has no sender field; MesgFromNewSender is
// the variant that carries one.
AccMessage* NewAccMessageTypeMesg(const WChar* text, AccMessageTrigger trigger)
{
    AccMessage* m = NewOfType(AccMessageTypeMesg, 0);
    m->trigger = trigger;
    m->message = WireCopyText(text);
    return m;
}

// This type has no encoding: MakeTbufForAccMessage would write just its type byte, and the decoder
// answers that byte with null.
AccMessage* NewAccMessageTypeLocallyRoutedMesg(const WChar* text)
{
    AccMessage* m = NewOfType(AccMessageTypeLocallyRoutedMesg, 0);
    m->message = WireCopyText(text);
    return m;
}

AccMessage* NewAccMessageTypeBackspace(u64 senderDoid)
{
    return NewOfType(AccMessageTypeBackspace, senderDoid);
}

// The parameters come in the opposite order to the wire, where nextMessage precedes the balloon
// id.
AccMessage* NewAccMessageTypeNewline(u64 senderDoid, u8 balloonId, bool nextMessage)
{
    AccMessage* m = NewOfType(AccMessageTypeNewline, senderDoid);
    m->newline.balloonId = balloonId;
    m->newline.nextMessage = nextMessage;
    return m;
}

AccMessage* NewAccMessageTypeChatDisplay(u64 senderDoid, AccChatDisplayAttribute attribute)
{
    AccMessage* m = NewOfType(AccMessageTypeChatdisplay, senderDoid);
    // mergeIn ORs flags and copies only flagged settings, so it needs an empty set to start from.
    // The effect is that values in the argument without their flag are dropped.
    std::memset(&m->accChatDisplayAttribute, 0, sizeof m->accChatDisplayAttribute);
    m->accChatDisplayAttribute.mergeIn(attribute);
    return m;
}

// Both gesture types fill the same union member; the untargeted one passes 0 as target, and that 0
// is not encoded.
static AccMessage* NewGesture(AccMessageType type, u64 senderDoid, u8 index, bool turnOn, u64 targetDoid,
                              const Triple& position)
{
    AccMessage* m = NewOfType(type, senderDoid);
    m->gesture.index = index;
    m->gesture.turnOn = turnOn;
    m->gesture.targetDoid = targetDoid;
    m->gesture.position = position;
    return m;
}

AccMessage* NewAccMessageTypeGesture(u64 senderDoid, u8 index, bool turnOn, const Triple& position)
{
    return NewGesture(AccMessageTypeGesture, senderDoid, index, turnOn, 0, position);
}

AccMessage* NewAccMessageTypeTargettedGesture(u64 senderDoid, u8 index, bool turnOn, u64 targetDoid,
                                              const Triple& position)
{
    return NewGesture(AccMessageTypeTargettedGesture, senderDoid, index, turnOn, targetDoid, position);
}

AccMessage* NewAccMessageTypeEmotionTarget(u64 senderDoid, u64 targetDoid)
{
    AccMessage* m = NewOfType(AccMessageTypeEmotionTarget, senderDoid);
    m->targetDoid = targetDoid;
    return m;
}

// Builds the plain text record first and then changes its type, as the two differ only in type and
// sender.
AccMessage* NewAccMessageTypeMesgFromNewSender(const WChar* text, u64 senderDoid, AccMessageTrigger trigger)
{
    AccMessage* m = NewAccMessageTypeMesg(text, trigger);
    m->type_ = AccMessageTypeMesgFromNewSender;
    m->senderDoid = senderDoid;
    return m;
}

AccMessage* NewAccMessageTypeAddRecipient(u64 senderDoid, u64 doid)
{
    AccMessage* m = NewOfType(AccMessageTypeAddRecipient, senderDoid);
    m->addOrRemoveRecipientDoid = doid;
    return m;
}

AccMessage* NewAccMessageTypeRemoveRecipient(u64 senderDoid, u64 doid)
{
    AccMessage* m = NewOfType(AccMessageTypeRemoveRecipient, senderDoid);
    m->addOrRemoveRecipientDoid = doid;
    return m;
}

// Gives an empty list with sender 0. The decoder and clone() set the sender and the recipients on
// the result themselves.
AccMessage* NewAccMessageTypeSetRecipientsForNextMessage()
{
    return NewOfType(AccMessageTypeSetRecipientsForNextMessage, 0);
}

AccMessage* NewAccMessageTypeBalloonReference(u64 senderDoid, u64 doid, u8 balloonId)
{
    AccMessage* m = NewOfType(AccMessageTypeBalloonReference, senderDoid);
    m->balloon.doid = doid;
    m->balloon.id = balloonId;
    return m;
}

// The test is by exclusion, so a type added to the enum is restricted unless it is named here.
bool AccMessageTypeRestrictedByPrivileges(AccMessageType type)
{
    return type != AccMessageTypeAddRecipient && type != AccMessageTypeRemoveRecipient;
}

// --- Wire form --------------------------------------------------------------------------------

size_t AccChatDisplayAttributeWireLength(const AccChatDisplayAttribute& a)
{
    return 1 + ((a.flags & AccChatDisplayFlagFontAttributes) ? 1 : 0) + ((a.flags & AccChatDisplayFlagFontColor) ? 3 : 0);
}

// Writes exactly as many bytes as AccChatDisplayAttributeWireLength reports and leaves the cursor
// behind them. The attributes byte comes before the colour, the order in which
// ReadAccChatDisplayAttribute takes them.
void WriteAccChatDisplayAttribute(u8*& out, const AccChatDisplayAttribute& a)
{
    *out++ = static_cast<u8>(a.flags);
    if (a.flags & AccChatDisplayFlagFontAttributes)
        *out++ = a.fontAttributes;
    if (a.flags & AccChatDisplayFlagFontColor)
        for (u8 c : a.fontColor)
            *out++ = c;
}

bool ReadAccChatDisplayAttribute(const u8* bytes, size_t length, AccChatDisplayAttribute* a)
{
    // Clearing comes first because only flagged settings are filled in below, and callers may pass
    // an uninitialised set.
    std::memset(a, 0, sizeof *a);
    WireReader in(bytes, length);
    a->flags = in.readUint8();
    // The flags byte decides how long the set must be, so this check can only follow its read.
    // Flags 12 need 5 bytes: with a length of 4 the set is refused before any setting is read.
    // Extra bytes after the set are ignored.
    if (in.ok() && AccChatDisplayAttributeWireLength(*a) > length)
        return false;
    if (a->flags & AccChatDisplayFlagFontAttributes)
        a->fontAttributes = in.readUint8();
    if (a->flags & AccChatDisplayFlagFontColor)
        in.readBytes(a->fontColor, 3);
    return in.ok();
}

// Must agree byte for byte with what MakeTbufForAccMessage writes, because the block is allocated
// from this number and the writes there are not bounds-checked. A Newline, for example, is type 1
// + sender 8 + nextMessage 1 + balloon id 1 = 11.
static size_t EncodedLength(const AccMessage* m)
{
    switch (m->type_) {
    case AccMessageTypeMesg: return 2 + SevenBitPackedLength(WireTextLength(m->message));
    case AccMessageTypeBackspace: return 9;
    case AccMessageTypeNewline: return 11;
    case AccMessageTypeChatdisplay: return 9 + AccChatDisplayAttributeWireLength(m->accChatDisplayAttribute);
    case AccMessageTypeGesture: return 35;
    case AccMessageTypeEmotionTarget:
    case AccMessageTypeAddRecipient:
    case AccMessageTypeRemoveRecipient: return 17;
    case AccMessageTypeMesgFromNewSender: return 10 + SevenBitPackedLength(WireTextLength(m->message));
    case AccMessageTypeSetRecipientsForNextMessage:
        // The fixed 13 are type, sender and a 4-byte count. Two recipients give 13 + 16 = 29; a
        // negative count adds nothing, matching the write loop, which then does not run.
        return 13 + 8 * static_cast<size_t>(m->recipientList.numRecipients > 0 ? m->recipientList.numRecipients : 0);
    case AccMessageTypeBalloonReference: return 18;
    case AccMessageTypeTargettedGesture: return 43;
    // Types without a layout are just their type byte.
    default: return 1;
    }
}

// Takes 24 bytes, the raw bits of three doubles, so coordinates arrive without rounding.
static void WritePosition(u8*& out, const Triple& p)
{
    WriteBigEndianUint64(out, DoubleToWireBits(p.x()));
    WriteBigEndianUint64(out, DoubleToWireBits(p.y()));
    WriteBigEndianUint64(out, DoubleToWireBits(p.z()));
}

// Works out the length, gets one block of that size and fills it through a single cursor that each
// write moves on. The record is only read, and it keeps its text and list.
PoTbuf* MakeTbufForAccMessage(const AccMessage* m)
{
    const size_t length = EncodedLength(m);
    u8* start;
    PoTbuf* tbuf = NewWireTbuf(length, &start, __FILE__, __LINE__);
    u8* out = start;
    *out++ = static_cast<u8>(m->type_);
    switch (m->type_) {
    case AccMessageTypeMesg: {
        *out++ = static_cast<u8>(m->trigger);
        // No character count is written; the decoder derives it from the number of packed bytes,
        // so the text has to be the last field.
        AccPackSevenBitText(out, m->message, WireTextLength(m->message));
        break;
    }
    case AccMessageTypeBackspace: WriteBigEndianUint64(out, m->senderDoid); break;
    case AccMessageTypeNewline:
        WriteBigEndianUint64(out, m->senderDoid);
        *out++ = m->newline.nextMessage ? 1 : 0;
        *out++ = static_cast<u8>(m->newline.balloonId);
        break;
    case AccMessageTypeChatdisplay:
        WriteBigEndianUint64(out, m->senderDoid);
        WriteAccChatDisplayAttribute(out, m->accChatDisplayAttribute);
        break;
    case AccMessageTypeGesture:
    // The target sits between turnOn and the position, which makes the targeted form 8 bytes
    // longer: 43 instead of 35.
    case AccMessageTypeTargettedGesture:
        WriteBigEndianUint64(out, m->senderDoid);
        *out++ = m->gesture.index;
        *out++ = m->gesture.turnOn ? 1 : 0;
        if (m->type_ == AccMessageTypeTargettedGesture)
            WriteBigEndianUint64(out, m->gesture.targetDoid);
        WritePosition(out, m->gesture.position);
        break;
    case AccMessageTypeEmotionTarget:
        WriteBigEndianUint64(out, m->senderDoid);
        WriteBigEndianUint64(out, m->targetDoid);
        break;
    case AccMessageTypeMesgFromNewSender:
        WriteBigEndianUint64(out, m->senderDoid);
        *out++ = static_cast<u8>(m->trigger);
        AccPackSevenBitText(out, m->message, WireTextLength(m->message));
        break;
    case AccMessageTypeAddRecipient:
    case AccMessageTypeRemoveRecipient:
        WriteBigEndianUint64(out, m->senderDoid);
        WriteBigEndianUint64(out, m->addOrRemoveRecipientDoid);
        break;
    case AccMessageTypeSetRecipientsForNextMessage:
        WriteBigEndianUint64(out, m->senderDoid);
        // The count goes out as its 32-bit pattern and the decoder casts it back to a signed
        // value.
        WriteBigEndianUint32(out, static_cast<u32>(m->recipientList.numRecipients));
        for (int i = 0; i < m->recipientList.numRecipients; ++i)
            WriteBigEndianUint64(out, m->recipientList.recipients[i]);
        break;
    case AccMessageTypeBalloonReference:
        WriteBigEndianUint64(out, m->senderDoid);
        WriteBigEndianUint64(out, m->balloon.doid);
        *out++ = static_cast<u8>(m->balloon.id);
        break;
    default: break;
    }
    return tbuf;
}

static Triple ReadPosition(WireReader& in)
{
    // Three separate statements fix the reading order. As constructor arguments the reads could
    // run in any order and mix up the coordinates.
    const double x = in.readDouble();
    const double y = in.readDouble();
    const double z = in.readDouble();
    return Triple(x, y, z);
}

// The packed text after a header of h bytes, or null when the rest is too long to be a chat line.
static WChar* UnpackText(const std::vector<u8>& bytes, size_t h)
{
    // Cannot wrap below zero: the callers pass 2 and 10, the minimum lengths already checked for
    // their types. When the record ends at the header, packed is 0.
    const size_t packed = bytes.size() - h;
    const size_t count = SevenBitCharacterCount(packed);
    // One unit more than the character count, for the terminator. The record that receives the
    // array frees it.
    WChar* text = ZAMTA_NEW_ARRAY(WChar, count + 1);
    AccUnpackSevenBitText(bytes.data() + h, packed, text, count);
    return text;
}

// Fixed length of the types whose layout has one (0 for the others).
static size_t MinimumLength(u8 type)
{
    // For types of variable length this is the smallest valid record: 2 or 10 for an empty text,
    // 10 for a display set of only its flags byte, 13 for an empty recipient list.
    switch (type) {
    case AccMessageTypeMesg: return 2;
    case AccMessageTypeBackspace: return 9;
    case AccMessageTypeNewline: return 11;
    case AccMessageTypeChatdisplay: return 10;
    case AccMessageTypeGesture: return 35;
    case AccMessageTypeEmotionTarget:
    case AccMessageTypeAddRecipient:
    case AccMessageTypeRemoveRecipient: return 17;
    case AccMessageTypeMesgFromNewSender: return 10;
    case AccMessageTypeSetRecipientsForNextMessage: return 13;
    case AccMessageTypeBalloonReference: return 18;
    case AccMessageTypeTargettedGesture: return 43;
    default: return 1;
    }
}

// Returns null so that a caller can log and give up in one return statement. The length reported
// is that of the whole record, type byte included.
static AccMessage* Short(size_t length, u8 type)
{
    ZLOG(sLog, 4, u"NewAccMessageFromTbufChain - not enough bytes (%d) for a message of type %d.\n",
         static_cast<int>(length), static_cast<int>(type));
    return nullptr;
}

// Decodes in stages: reject types that are not accepted, check the minimum length, then read the
// fields in wire order. A null result means no record was made; otherwise the caller owns it.
AccMessage* NewAccMessageFromTbufChain(const PoTbufChain* chain)
{
    // Copying the chain into one contiguous array lets a field span two blocks without special
    // handling.
    const std::vector<u8> bytes = WireChainBytes(chain);
    if (bytes.empty())
        return Short(0, 0);
    const u8 type = bytes[0];
    // These types are turned down without a log line, unlike records that are too short. Only
    // types 0 to 8 and 10 to 12 get past this switch.
    switch (type) {
    case AccMessageTypeReinitializeRecipientList:
    case AccMessageTypeLocallyRoutedMesg:
    case AccMessageTypeNull: return nullptr;
    default:
        if (type >= AccMessageTypeEndMarker)
            return nullptr;
    }
    // This check covers every fixed field, which is why the reads below are not tested one by one.
    // The display set and the recipient list have their own checks, since their length depends on
    // their content.
    if (bytes.size() < MinimumLength(type))
        return Short(bytes.size(), type);
    // The reader starts after the type byte, whereas UnpackText counts its header from the start
    // of the record.
    WireReader in(bytes.data() + 1, bytes.size() - 1);
    // Handled before the sender is read, because in this type the byte after the type is already
    // the trigger.
    if (type == AccMessageTypeMesg) {
        const auto trigger = static_cast<AccMessageTrigger>(in.readUint8());
        AccMessage* m = NewOfType(AccMessageTypeMesg, 0);
        m->trigger = trigger;
        m->message = UnpackText(bytes, 2);
        return m;
    }
    const u64 sender = in.readUint64();
    switch (type) {
    case AccMessageTypeBackspace: return NewAccMessageTypeBackspace(sender);
    case AccMessageTypeNewline: {
        // Read into locals in wire order, since the factory takes the two values the other way
        // round.
        const bool next = in.readBool();
        const u8 balloon = in.readUint8();
        return NewAccMessageTypeNewline(sender, balloon, next);
    }
    case AccMessageTypeChatdisplay: {
        AccChatDisplayAttribute a;
        // The minimum length guarantees only the flags byte. A 10-byte record with flags 8 passes
        // that check but lacks the three colour bytes, and is refused here.
        if (!ReadAccChatDisplayAttribute(in.position(), in.remaining(), &a))
            return Short(bytes.size(), type);
        return NewAccMessageTypeChatDisplay(sender, a);
    }
    case AccMessageTypeGesture:
    case AccMessageTypeTargettedGesture: {
        const u8 index = in.readUint8();
        // Just the value 1 means on; any other byte reads as off.
        const bool turnOn = in.readUint8() == 1;
        // Has to be read before the position, where the targeted form places it. The untargeted
        // form reads nothing here, so its position follows directly.
        const u64 target = type == AccMessageTypeTargettedGesture ? in.readUint64() : 0;
        const Triple position = ReadPosition(in);
        if (type == AccMessageTypeGesture)
            return NewAccMessageTypeGesture(sender, index, turnOn, position);
        return NewAccMessageTypeTargettedGesture(sender, index, turnOn, target, position);
    }
    case AccMessageTypeEmotionTarget: return NewAccMessageTypeEmotionTarget(sender, in.readUint64());
    case AccMessageTypeMesgFromNewSender: {
        const auto trigger = static_cast<AccMessageTrigger>(in.readUint8());
        // Uses the base factory because UnpackText already returns an array the record can own;
        // the text factory would run it through WireCopyText as well.
        AccMessage* m = NewOfType(AccMessageTypeMesgFromNewSender, sender);
        m->trigger = trigger;
        m->message = UnpackText(bytes, 10);
        return m;
    }
    case AccMessageTypeAddRecipient: return NewAccMessageTypeAddRecipient(sender, in.readUint64());
    case AccMessageTypeRemoveRecipient: return NewAccMessageTypeRemoveRecipient(sender, in.readUint64());
    case AccMessageTypeSetRecipientsForNextMessage: {
        // Signed 64-bit arithmetic keeps 8 * k from overflowing for any 32-bit count.
        s64 k = static_cast<s32>(in.readUint32());
        const s64 r = static_cast<s64>(bytes.size()) - 13;
        if (r != 8 * k) {
            ZLOG(sLog, 4, u"NewAccMessageFromTbufChain - encoded number of recipients does not match the length of "
                          u"the AccMessage.\n");
            // A count larger than the data is cut to the whole entries present: a count of 3 with
            // 16 bytes left becomes 2. A count smaller than the data is kept and the surplus is
            // ignored. Either mismatch is logged, and the record is still returned.
            if (r < 8 * k)
                k = r / 8;
        }
        AccMessage* m = NewAccMessageTypeSetRecipientsForNextMessage();
        m->senderDoid = sender;
        m->recipientList.numRecipients = static_cast<int>(k);
        // Without a positive count the array stays null, so code that walks the list has to test
        // the count first.
        if (k > 0) {
            m->recipientList.recipients = ZAMTA_NEW_ARRAY(u64, static_cast<size_t>(k));
            for (s64 i = 0; i < k; ++i)
                m->recipientList.recipients[i] = in.readUint64();
        }
        return m;
    }
    case AccMessageTypeBalloonReference: {
        const u64 doid = in.readUint64();
        const u8 id = in.readUint8();
        return NewAccMessageTypeBalloonReference(sender, doid, id);
    }
    default: return nullptr;
    }
}

// --- Printing and copies ----------------------------------------------------------------------

void PrintAccChatDisplayAttributes(const LogFacilityHandle& log, int priority, const AccChatDisplayAttribute& a)
{
    // Ample for the longest value, three colour bytes such as 255,255,255, which takes 11 units
    // and a terminator.
    WChar number[32];
    if (a.flags & AccChatDisplayFlagFontAttributes) {
        SnprintfU(number, 32, u"%d", static_cast<int>(a.fontAttributes));
        ZLOG(log, priority, u"    %s: %s\n", u"FontAttributes", number);
    }
    if (a.flags & AccChatDisplayFlagFontName)
        ZLOG(log, priority, u"    %s: %s\n", u"FontName", a.fontName);
    if (a.flags & AccChatDisplayFlagFontPointSize) {
        SnprintfU(number, 32, u"%d", static_cast<int>(a.fontPointSize));
        ZLOG(log, priority, u"    %s: %s\n", u"FontPointSize", number);
    }
    if (a.flags & AccChatDisplayFlagFontColor) {
        SnprintfU(number, 32, u"%d,%d,%d", static_cast<int>(a.fontColor[0]), static_cast<int>(a.fontColor[1]),
                  static_cast<int>(a.fontColor[2]));
        ZLOG(log, priority, u"    %s: %s\n", u"FontColor", number);
    }
}

void PrintAccMessageContents(const WChar* prefix, const AccMessage* m)
{
    constexpr int P = 5;
    // Returns before any formatting when the level is off, so callers can call this
    // unconditionally, also with a null record.
    if (!sLog.enabled(P) || !m)
        return;
    // Doids pass through PrintU64 to suit the %llu conversions in the format strings.
    const auto sender = PrintU64(m->senderDoid);
    switch (m->type_) {
    case AccMessageTypeMesg: ZLOG(sLog, P, u"%s - message: '%s'.\n", prefix, m->message); break;
    case AccMessageTypeBackspace: ZLOG(sLog, P, u"%s - backspace from %llu.\n", prefix, sender); break;
    case AccMessageTypeNewline:
        ZLOG(sLog, P, u"%s - newline from %llu, ballonId %d nextMessage %d.\n", prefix, sender, static_cast<int>(m->newline.balloonId),
             static_cast<int>(m->newline.nextMessage));
        break;
    case AccMessageTypeChatdisplay:
        ZLOG(sLog, P, u"%s - ChatDisplay attributes from %llu:\n", prefix, sender);
        PrintAccChatDisplayAttributes(sLog, P, m->accChatDisplayAttribute);
        break;
    case AccMessageTypeGesture:
        ZLOG(sLog, P, u"%s - gesture from %llu with index %d and turnOn = %d\n", prefix, sender,
             static_cast<int>(m->gesture.index), static_cast<int>(m->gesture.turnOn));
        break;
    case AccMessageTypeEmotionTarget:
        ZLOG(sLog, P, u"%s - new emotion target from %llu, targetDoid = %llu\n", prefix, sender,
             PrintU64(m->targetDoid));
        break;
    case AccMessageTypeMesgFromNewSender:
        ZLOG(sLog, P, u"%s - mesg (new sender) from %llu: '%s'.\n", prefix, sender, m->message);
        break;
    case AccMessageTypeAddRecipient:
        ZLOG(sLog, P, u"%s - addRecipient senderDoid: %llu, newRecipient: %llu.\n", prefix, sender,
             PrintU64(m->addOrRemoveRecipientDoid));
        break;
    case AccMessageTypeRemoveRecipient:
        ZLOG(sLog, P, u"%s - removeRecipient senderDoid: %llu, removeRecipient: %llu.\n", prefix, sender,
             PrintU64(m->addOrRemoveRecipientDoid));
        break;
    case AccMessageTypeSetRecipientsForNextMessage: {
        // An empty list prints 0 for its first doid.
        const u64 first = m->recipientList.numRecipients > 0 && m->recipientList.recipients
                              ? m->recipientList.recipients[0]
                              : 0;
        ZLOG(sLog, P, u"%s - setRecipientsForNextMessage:  num %d, first is %llu.\n", prefix,
             m->recipientList.numRecipients, PrintU64(first));
        break;
    }
    case AccMessageTypeBalloonReference:
        ZLOG(sLog, P, u"%s - balloon Reference from %llu, to %llu balloonId %d.\n", prefix, sender,
             PrintU64(m->balloon.doid), static_cast<int>(m->balloon.id));
        break;
    case AccMessageTypeTargettedGesture:
        ZLOG(sLog, P, u"%s - targettedGesture from %llu to %llu with index %d and turnOn = %d\n", prefix, sender,
             PrintU64(m->gesture.targetDoid), static_cast<int>(m->gesture.index), static_cast<int>(m->gesture.turnOn));
        break;
    case AccMessageTypeLocallyRoutedMesg:
        ZLOG(sLog, P, u"%s - locally routed message: '%s'.\n", prefix, m->message);
        break;
    default: break;
    }
}

// Goes through the factories, so the copy gets its own text through WireCopyText and each record
// can free what it holds. A type without a case yields null, so callers must be ready for that.
AccMessage* AccMessage::clone() const
{
    PrintAccMessageContents(u"Cloning message: ", this);
    switch (type_) {
    case AccMessageTypeMesg: return NewAccMessageTypeMesg(message, trigger);
    case AccMessageTypeBackspace: return NewAccMessageTypeBackspace(senderDoid);
    case AccMessageTypeNewline:
        // The id is stored as 32 bits but the factory takes one byte, the width it has on the
        // wire.
        return NewAccMessageTypeNewline(senderDoid, static_cast<u8>(newline.balloonId), newline.nextMessage);
    case AccMessageTypeChatdisplay: return NewAccMessageTypeChatDisplay(senderDoid, accChatDisplayAttribute);
    case AccMessageTypeGesture:
        return NewAccMessageTypeGesture(senderDoid, gesture.index, gesture.turnOn, gesture.position);
    case AccMessageTypeTargettedGesture:
        return NewAccMessageTypeTargettedGesture(senderDoid, gesture.index, gesture.turnOn, gesture.targetDoid,
                                                 gesture.position);
    case AccMessageTypeEmotionTarget: return NewAccMessageTypeEmotionTarget(senderDoid, targetDoid);
    case AccMessageTypeMesgFromNewSender: return NewAccMessageTypeMesgFromNewSender(message, senderDoid, trigger);
    case AccMessageTypeAddRecipient: return NewAccMessageTypeAddRecipient(senderDoid, addOrRemoveRecipientDoid);
    case AccMessageTypeRemoveRecipient: return NewAccMessageTypeRemoveRecipient(senderDoid, addOrRemoveRecipientDoid);
    case AccMessageTypeSetRecipientsForNextMessage: {
        // The factory takes no arguments, so the sender and the list are filled in here.
        AccMessage* m = NewAccMessageTypeSetRecipientsForNextMessage();
        m->senderDoid = senderDoid;
        m->recipientList.numRecipients = recipientList.numRecipients;
        if (recipientList.numRecipients > 0 && recipientList.recipients) {
            // A new array is needed because both destructors free their list; sharing the pointer
            // would free it twice.
            m->recipientList.recipients = ZAMTA_NEW_ARRAY(u64, static_cast<size_t>(recipientList.numRecipients));
            std::memcpy(m->recipientList.recipients, recipientList.recipients,
                        sizeof(u64) * static_cast<size_t>(recipientList.numRecipients));
        }
        return m;
    }
    case AccMessageTypeBalloonReference:
        return NewAccMessageTypeBalloonReference(senderDoid, balloon.doid, static_cast<u8>(balloon.id));
    case AccMessageTypeLocallyRoutedMesg: return NewAccMessageTypeLocallyRoutedMesg(message);
    default: return nullptr;
    }
}
