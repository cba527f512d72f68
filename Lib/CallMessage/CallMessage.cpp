#include "CallMessage/CallMessage.h"

#include "AccCommon/WireText.h"
#include "LogApi/Log.h"
#include "Tbuf/PoTbuf.h"
#include "TimeApi/TimeClock.h"
#include "ZamtaCore/Heap.h"

#include <cstring>

static LogFacilityHandle sLog(u"CallMessage");

CallMessage::CallMessage()
    : type_(CallMessageTypeNull), groupId(0), initialCallProps(nullptr), inviteFactDetails(nullptr), message(nullptr),
      callPropString(nullptr), rawType{}, dataLen(0), data(nullptr)
{
    std::memset(&chatDisplay, 0, sizeof chatDisplay);
    std::memset(&newConversation, 0, sizeof newConversation);
    std::memset(&inviteFailure, 0, sizeof inviteFailure);
}

CallMessage::~CallMessage()
{
    delete[] initialCallProps;
    delete[] inviteFactDetails;
    delete[] message;
    delete[] callPropString;
    delete[] data;
}

void CallMessage::safeSetRawData(u32 length, const u8* bytes)
{
    // The copy is made first: the bytes may be the record's own.
    u8* copy = nullptr;
    if (length != 0) {
        copy = ZAMTA_NEW_ARRAY(u8, length);
        std::memcpy(copy, bytes, length);
    }
    delete[] data;
    data = copy;
    dataLen = length;
}

const WChar* CallMessage::safeMessage() const
{
    return type_ == CallMessageTypeInviteFailure || type_ == CallMessageTypeMessage ? message : nullptr;
}

void CallMessageMakeStringValid(WChar* text, int count)
{
    if (count > 0)
        WireMakePrintable(text, static_cast<size_t>(count));
}

static CallMessage* NewOfType(CallMessageType type, u64 groupId)
{
    CallMessage* m = ZAMTA_NEW(CallMessage)();
    m->type_ = type;
    m->groupId = groupId;
    return m;
}

CallMessage* NewCallMessageTypeNewConversation(u64 groupId, u8 initiationId, u64 ownerDoid, u64 participatingDoid,
                                               bool onlyCreatorCanSpeak, bool allowParticipantsToLeave,
                                               const WChar* initialCallProps, const WChar* inviteFactDetails)
{
    CallMessage* m = NewOfType(CallMessageTypeNewConversation, groupId);
    m->newConversation.initiationId = initiationId;
    m->newConversation.ownerDoid = ownerDoid;
    m->newConversation.participatingDoid = participatingDoid;
    m->newConversation.onlyCreatorCanSpeak = onlyCreatorCanSpeak;
    m->newConversation.allowParticipantsToLeave = allowParticipantsToLeave;
    m->initialCallProps = WireCopyText(initialCallProps);
    m->inviteFactDetails = WireCopyText(inviteFactDetails);
    return m;
}

CallMessage* NewCallMessageTypeRemoveConversation(u64 groupId, u64 requestingDoid)
{
    CallMessage* m = NewOfType(CallMessageTypeRemoveConversation, groupId);
    m->removeConversation.requestingDoid = requestingDoid;
    return m;
}

CallMessage* NewCallMessageTypeInvite(u64 groupId, u64 invitedDoid, u64 invitingDoid, const WChar* inviteFactDetails)
{
    CallMessage* m = NewOfType(CallMessageTypeInvite, groupId);
    m->invite.invitedDoid = invitedDoid;
    m->invite.invitingDoid = invitingDoid;
    m->inviteFactDetails = WireCopyText(inviteFactDetails);
    return m;
}

CallMessage* NewCallMessageTypeInviteAccept(u64 groupId, u64 acceptingDoid)
{
    CallMessage* m = NewOfType(CallMessageTypeInviteAccept, groupId);
    m->inviteAccept.acceptingDoid = acceptingDoid;
    return m;
}

CallMessage* NewCallMessageTypeInviteReject(u64 groupId, u64 rejectingDoid, u8 rejectCode)
{
    CallMessage* m = NewOfType(CallMessageTypeInviteReject, groupId);
    m->inviteReject.rejectingDoid = rejectingDoid;
    m->inviteReject.rejectCode = rejectCode;
    return m;
}

CallMessage* NewCallMessageTypeInviteFailure(u64 groupId, u64 invitedDoid, u64 recipientDoid, const WChar* message,
                                             CallInviteFailureType type)
{
    CallMessage* m = NewOfType(CallMessageTypeInviteFailure, groupId);
    m->inviteFailure.invitedDoid = invitedDoid;
    m->inviteFailure.recipientDoid = recipientDoid;
    m->inviteFailure.failureType = type;
    m->message = WireCopyText(message);
    return m;
}

CallMessage* NewCallMessageTypeLeaveConversation(u64 groupId, u64 leaverDoid, u64 leaveRequesterDoid)
{
    CallMessage* m = NewOfType(CallMessageTypeLeaveConversation, groupId);
    m->leaveConversation.leaverDoid = leaverDoid;
    m->leaveConversation.leaveRequesterDoid = leaveRequesterDoid;
    return m;
}

CallMessage* NewCallMessageTypeMessage(u64 groupId, u64 authorDoid, const WChar* text, bool forward)
{
    CallMessage* m = NewOfType(CallMessageTypeMessage, groupId);
    m->mesg.authorDoid = authorDoid;
    m->mesg.forward = forward;
    m->message = WireCopyText(text);
    return m;
}

CallMessage* NewCallMessageTypeCallProps(u64 groupId, const WChar* properties)
{
    CallMessage* m = NewOfType(CallMessageTypeCallProps, groupId);
    m->callPropString = WireCopyText(properties);
    return m;
}

CallMessage* NewCallMessageTypeChatDisplay(u64 groupId, u64 senderDoid, AccChatDisplayAttribute attribute, bool forward)
{
    CallMessage* m = NewOfType(CallMessageTypeChatDisplay, groupId);
    m->chatDisplay.senderDoid = senderDoid;
    m->chatDisplay.forward = forward;
    m->chatDisplay.accChatDisplayAttribute.mergeIn(attribute);
    return m;
}

CallMessage* NewCallMessageTypeRaw(u64 groupId, u64 authorDoid, const WChar* rawType, u32 dataLen, const u8* data,
                                   bool forward)
{
    CallMessage* m = NewOfType(CallMessageTypeRaw, groupId);
    m->raw.authorDoid = authorDoid;
    m->raw.forward = forward;
    size_t n = WireTextLength(rawType);
    if (n > CallMessageRawTypeLengthMax - 1)
        n = CallMessageRawTypeLengthMax - 1;
    for (size_t i = 0; i < n; ++i)
        m->rawType[i] = rawType[i];
    m->rawType[n] = 0;
    m->safeSetRawData(data ? dataLen : 0, data);
    return m;
}

// --- Wire form --------------------------------------------------------------------------------

static u32 PreparedLength(WChar* text)
{
    const size_t n = WireTextLength(text);
    WireMakePrintable(text, n);
    return static_cast<u32>(n);
}

static void WriteText(u8*& out, const WChar* text, u32 n)
{
    WriteWirePrintable(out, text, n);
}

PoTbuf* MakeTbufForCallMessage(CallMessage* m)
{
    const u32 props = PreparedLength(m->initialCallProps);
    const u32 details = PreparedLength(m->inviteFactDetails);
    const u32 text = PreparedLength(m->message);
    const u32 callProps = PreparedLength(m->callPropString);
    const u32 rawTypeLength = static_cast<u32>(WireTextLength(m->rawType));
    const AccChatDisplayAttribute& a = m->chatDisplay.accChatDisplayAttribute;
    size_t length = 9;
    switch (m->type_) {
    case CallMessageTypeNewConversation: length = 36 + props + details; break;
    case CallMessageTypeRemoveConversation:
    case CallMessageTypeInviteAccept:
    case CallMessageTypeInviteReject: length = 18; break;
    case CallMessageTypeInvite: length = 29 + details; break;
    case CallMessageTypeInviteFailure: length = 30 + text; break;
    case CallMessageTypeLeaveConversation: length = 25; break;
    case CallMessageTypeMessage: length = 22 + text; break;
    case CallMessageTypeCallProps: length = 13 + callProps; break;
    case CallMessageTypeChatDisplay: length = 18 + AccChatDisplayAttributeWireLength(a); break;
    case CallMessageTypeRaw: length = 23 + static_cast<size_t>(rawTypeLength) + (m->data ? m->dataLen : 0); break;
    default: break;
    }
    u8* out;
    PoTbuf* tbuf = NewWireTbuf(length, &out, __FILE__, __LINE__);
    *out++ = static_cast<u8>(m->type_);
    WriteBigEndianUint64(out, m->groupId);
    switch (m->type_) {
    case CallMessageTypeNewConversation:
        *out++ = m->newConversation.initiationId;
        WriteBigEndianUint64(out, m->newConversation.ownerDoid);
        WriteBigEndianUint64(out, m->newConversation.participatingDoid);
        *out++ = m->newConversation.onlyCreatorCanSpeak ? 1 : 0;
        *out++ = m->newConversation.allowParticipantsToLeave ? 1 : 0;
        WriteText(out, m->initialCallProps, props);
        WriteText(out, m->inviteFactDetails, details);
        break;
    case CallMessageTypeRemoveConversation:
    case CallMessageTypeInviteAccept:
        WriteBigEndianUint64(out, m->removeConversation.requestingDoid);
        *out++ = 0;
        break;
    case CallMessageTypeInvite:
        WriteBigEndianUint64(out, m->invite.invitedDoid);
        WriteBigEndianUint64(out, m->invite.invitingDoid);
        WriteText(out, m->inviteFactDetails, details);
        break;
    case CallMessageTypeInviteReject:
        WriteBigEndianUint64(out, m->inviteReject.rejectingDoid);
        *out++ = m->inviteReject.rejectCode;
        break;
    case CallMessageTypeInviteFailure:
        WriteBigEndianUint64(out, m->inviteFailure.invitedDoid);
        WriteBigEndianUint64(out, m->inviteFailure.recipientDoid);
        *out++ = static_cast<u8>(m->inviteFailure.failureType);
        WriteText(out, m->message, text);
        break;
    case CallMessageTypeLeaveConversation:
        WriteBigEndianUint64(out, m->leaveConversation.leaverDoid);
        WriteBigEndianUint64(out, m->leaveConversation.leaveRequesterDoid);
        break;
    case CallMessageTypeMessage:
        WriteBigEndianUint64(out, m->mesg.authorDoid);
        *out++ = m->mesg.forward ? 1 : 0;
        WriteText(out, m->message, text);
        break;
    case CallMessageTypeCallProps: WriteText(out, m->callPropString, callProps); break;
    case CallMessageTypeChatDisplay:
        WriteBigEndianUint64(out, m->chatDisplay.senderDoid);
        WriteAccChatDisplayAttribute(out, a);
        *out++ = m->chatDisplay.forward ? 1 : 0;
        break;
    case CallMessageTypeRaw:
        WriteBigEndianUint64(out, m->raw.authorDoid);
        *out++ = static_cast<u8>(rawTypeLength);
        for (u32 i = 0; i < rawTypeLength; ++i)
            *out++ = static_cast<u8>(m->rawType[i]);
        WriteBigEndianUint32(out, m->data ? m->dataLen : 0);
        if (m->data && m->dataLen) {
            std::memcpy(out, m->data, m->dataLen);
            out += m->dataLen;
        }
        *out++ = m->raw.forward ? 1 : 0;
        break;
    default: break;
    }
    return tbuf;
}

static CallMessage* Refuse(const WChar* line)
{
    ZLOG(sLog, 3, u"%s", line);
    return nullptr;
}

// Reads one text. False (logged with line) when its bytes are not there. A length of 0 gives
// null when absentWhenEmpty, else the empty text.
static bool ReadText(WireReader& in, WChar** out, bool absentWhenEmpty, const WChar* line)
{
    *out = nullptr;
    const u32 length = in.remaining() >= 4 ? in.readUint32() : (in.fail(), 0);
    if (in.failed() || length > in.remaining()) {
        ZLOG(sLog, 3, u"%s", line);
        return false;
    }
    if (length == 0 && absentWhenEmpty)
        return true;
    WChar* text = ZAMTA_NEW_ARRAY(WChar, static_cast<size_t>(length) + 1);
    ReadWirePrintable(in, length, text);
    *out = text;
    return true;
}

CallMessage* NewCallMessageFromTbufChain(const PoTbufChain* chain)
{
    const std::vector<u8> bytes = WireChainBytes(chain);
    if (bytes.empty()) {
        ZLOG(sLog, 3, u"NewCallMessageFromTbufChain - not enough bytes (%d) to get type\n", 0);
        return nullptr;
    }
    WireReader in(bytes.data(), bytes.size());
    const u8 type = in.readUint8();
    if (in.remaining() < 8)
        return Refuse(u"NewCallMessageFromTbufChain - not enough bytes to get groupId\n");
    const u64 groupId = in.readUint64();
    const size_t r = in.remaining();
    switch (type) {
    case CallMessageTypeNewConversation: {
        if (r < 27)
            return Refuse(u"NewCallMessageFromTbufChain - not enough bytes to get NewConversation information\n");
        const u8 initiationId = in.readUint8();
        const u64 owner = in.readUint64();
        const u64 participating = in.readUint64();
        const bool onlyCreator = in.readBool();
        const bool allowLeave = in.readBool();
        WChar* props;
        WChar* details;
        if (!ReadText(in, &props, true,
                      u"NewCallMessageFromTbufChain - not enough bytes to get twchar_t for NewConversation\n"))
            return nullptr;
        if (!ReadText(in, &details, true,
                      u"NewCallMessageFromTbufChain - not enough bytes to get twchar_t2 for NewConversation\n")) {
            delete[] props;
            return nullptr;
        }
        CallMessage* m = NewOfType(CallMessageTypeNewConversation, groupId);
        m->newConversation.initiationId = initiationId;
        m->newConversation.ownerDoid = owner;
        m->newConversation.participatingDoid = participating;
        m->newConversation.onlyCreatorCanSpeak = onlyCreator;
        m->newConversation.allowParticipantsToLeave = allowLeave;
        m->initialCallProps = props;
        m->inviteFactDetails = details;
        return m;
    }
    case CallMessageTypeRemoveConversation:
        if (r < 8)
            return Refuse(u"NewCallMessageFromTbufChain - not enough bytes to get RemoveConversation information\n");
        return NewCallMessageTypeRemoveConversation(groupId, in.readUint64());
    case CallMessageTypeInvite: {
        if (r < 20)
            return Refuse(u"NewCallMessageFromTbufChain - not enough bytes to get Invite information\n");
        const u64 invited = in.readUint64();
        const u64 inviting = in.readUint64();
        WChar* details;
        if (!ReadText(in, &details, true, u"NewCallMessageFromTbufChain - not enough bytes to get twchar_t for Invite\n"))
            return nullptr;
        CallMessage* m = NewOfType(CallMessageTypeInvite, groupId);
        m->invite.invitedDoid = invited;
        m->invite.invitingDoid = inviting;
        m->inviteFactDetails = details;
        return m;
    }
    case CallMessageTypeInviteAccept:
        if (r < 8)
            return Refuse(u"NewCallMessageFromTbufChain - not enough bytes to get InviteAccept information\n");
        return NewCallMessageTypeInviteAccept(groupId, in.readUint64());
    case CallMessageTypeInviteReject: {
        if (r < 9)
            return Refuse(u"NewCallMessageFromTbufChain - not enough bytes to get InviteReject information\n");
        const u64 rejecting = in.readUint64();
        return NewCallMessageTypeInviteReject(groupId, rejecting, in.readUint8());
    }
    case CallMessageTypeInviteFailure: {
        if (r < 21)
            return Refuse(u"NewCallMessageFromTbufChain - not enough bytes to get InviteFailure information\n");
        const u64 invited = in.readUint64();
        const u64 recipient = in.readUint64();
        const auto failure = static_cast<CallInviteFailureType>(in.readUint8());
        WChar* text;
        if (!ReadText(in, &text, false,
                      u"NewCallMessageFromTbufChain - not enough bytes to get twchar_t for InviteFailure\n"))
            return nullptr;
        CallMessage* m = NewOfType(CallMessageTypeInviteFailure, groupId);
        m->inviteFailure.invitedDoid = invited;
        m->inviteFailure.recipientDoid = recipient;
        m->inviteFailure.failureType = failure;
        m->message = text;
        return m;
    }
    case CallMessageTypeLeaveConversation: {
        if (r < 16)
            return Refuse(u"NewCallMessageFromTbufChain - not enough bytes to get LeaveConversation information\n");
        const u64 leaver = in.readUint64();
        return NewCallMessageTypeLeaveConversation(groupId, leaver, in.readUint64());
    }
    case CallMessageTypeMessage: {
        if (r < 13)
            return Refuse(u"NewCallMessageFromTbufChain - not enough bytes to get Message information\n");
        const u64 author = in.readUint64();
        const bool forward = in.readBool();
        WChar* text;
        if (!ReadText(in, &text, false, u"NewCallMessageFromTbufChain - not enough bytes to get twchar_t for Message\n"))
            return nullptr;
        CallMessage* m = NewOfType(CallMessageTypeMessage, groupId);
        m->mesg.authorDoid = author;
        m->mesg.forward = forward;
        m->message = text;
        return m;
    }
    case CallMessageTypeCallProps: {
        if (r < 4)
            return Refuse(u"NewCallMessageFromTbufChain - not enough bytes to get CallProps information\n");
        WChar* text;
        if (!ReadText(in, &text, true, u"NewCallMessageFromTbufChain - not enough bytes to get twchar_t for CallProps\n"))
            return nullptr;
        CallMessage* m = NewOfType(CallMessageTypeCallProps, groupId);
        m->callPropString = text;
        return m;
    }
    case CallMessageTypeChatDisplay: {
        const WChar* line = u"NewCallMessageFromTbufChain - not enough bytes to get ChatDisplay information\n";
        if (r < 10)
            return Refuse(line);
        const u64 sender = in.readUint64();
        AccChatDisplayAttribute a;
        // The attribute set and the forward byte after it.
        if (!ReadAccChatDisplayAttribute(in.position(), in.remaining() - 1, &a))
            return Refuse(line);
        in.skip(AccChatDisplayAttributeWireLength(a));
        const bool forward = in.readBool();
        return NewCallMessageTypeChatDisplay(groupId, sender, a, forward);
    }
    case CallMessageTypeRaw: {
        if (r < 9)
            return Refuse(u"NewCallMessageFromTbufChain - not enough bytes to get Raw message authorDoid\n");
        const u64 author = in.readUint64();
        const u8 typeLength = in.readUint8();
        const u8* typeBytes = in.skip(typeLength);
        if (!typeBytes)
            return Refuse(u"NewCallMessageFromTbufChain - not enough bytes to get Raw message type string\n");
        if (in.remaining() < 4)
            return Refuse(u"NewCallMessageFromTbufChain - not enough bytes to get Raw message data length\n");
        const u32 dataLen = in.readUint32();
        if (in.remaining() < static_cast<size_t>(dataLen) + 1)
            return Refuse(u"NewCallMessageFromTbufChain - not enough bytes to get Raw message data\n");
        const u8* data = in.skip(dataLen);
        const bool forward = in.readBool();
        // The record holds 15 units of the kind; a longer one is cut.
        WChar kind[CallMessageRawTypeLengthMax];
        const size_t keep = typeLength < CallMessageRawTypeLengthMax - 1 ? typeLength : CallMessageRawTypeLengthMax - 1;
        for (size_t i = 0; i < keep; ++i)
            kind[i] = typeBytes[i];
        kind[keep] = 0;
        return NewCallMessageTypeRaw(groupId, author, kind, dataLen, data, forward);
    }
    default: return nullptr;
    }
}

// --- Printing and copies ----------------------------------------------------------------------

static const WChar* OrNone(const WChar* text)
{
    return text ? text : u"None";
}

void PrintCallMessageContents(const WChar* prefix, const CallMessage* m)
{
    constexpr int P = 5;
    if (!sLog.enabled(P) || !m)
        return;
    const auto group = PrintU64(m->groupId);
    switch (m->type_) {
    case CallMessageTypeNewConversation:
        ZLOG(sLog, P,
             u"%s - new conversation:  GroupId: %llu, InitiationId: %d, OwnerDoid: %llu, ParticipatingDoid: %llu, "
             u"onlyCreatorCanSpeak: %d, allowParticipantsToLeave: %d, initialCallProps: %s, inviteFactDetails: %s\n",
             prefix, group, static_cast<int>(m->newConversation.initiationId), PrintU64(m->newConversation.ownerDoid),
             PrintU64(m->newConversation.participatingDoid), static_cast<int>(m->newConversation.onlyCreatorCanSpeak),
             static_cast<int>(m->newConversation.allowParticipantsToLeave), OrNone(m->initialCallProps),
             OrNone(m->inviteFactDetails));
        break;
    case CallMessageTypeRemoveConversation:
        ZLOG(sLog, P, u"%s - remove conversation:  GroupId: %llu, RequestingDoid: %llu.\n", prefix, group,
             PrintU64(m->removeConversation.requestingDoid));
        break;
    case CallMessageTypeInvite:
        ZLOG(sLog, P, u"%s - invite:  GroupId: %llu, InvitingDoid: %llu, InvitedDoid: %llu, inviteFactDetails: %s\n",
             prefix, group, PrintU64(m->invite.invitingDoid), PrintU64(m->invite.invitedDoid),
             OrNone(m->inviteFactDetails));
        break;
    case CallMessageTypeInviteAccept:
        ZLOG(sLog, P, u"%s - invite accept:  GroupId: %llu, AcceptingDoid: %llu.\n", prefix, group,
             PrintU64(m->inviteAccept.acceptingDoid));
        break;
    case CallMessageTypeInviteReject:
        ZLOG(sLog, P, u"%s - invite reject:  GroupId: %llu, RejectingDoid: %llu, RejectCode: %d.\n", prefix, group,
             PrintU64(m->inviteReject.rejectingDoid), static_cast<int>(m->inviteReject.rejectCode));
        break;
    case CallMessageTypeInviteFailure:
        ZLOG(sLog, P,
             u"%s - invite failure:  GroupId: %llu, InvitedDoid: %llu, RecipientDoid: %llu, FailureType: %d, "
             u"Message: %s.\n",
             prefix, group, PrintU64(m->inviteFailure.invitedDoid), PrintU64(m->inviteFailure.recipientDoid),
             static_cast<int>(m->inviteFailure.failureType), m->message);
        break;
    case CallMessageTypeLeaveConversation:
        ZLOG(sLog, P, u"%s - leave conversation:  GroupId: %llu, LeaverDoid: %llu, leaveRequesterDoid: %llu.\n", prefix,
             group, PrintU64(m->leaveConversation.leaverDoid), PrintU64(m->leaveConversation.leaveRequesterDoid));
        break;
    case CallMessageTypeMessage:
        ZLOG(sLog, P, u"%s - message:  GroupId: %llu, AuthorDoid: %llu, Forward: %d, Message: '%s'.\n", prefix, group,
             PrintU64(m->mesg.authorDoid), static_cast<int>(m->mesg.forward), m->message);
        break;
    case CallMessageTypeCallProps:
        ZLOG(sLog, P, u"%s - callprops:  GroupId: %llu, CallPropString: '%s'.\n", prefix, group, m->callPropString);
        break;
    case CallMessageTypeChatDisplay:
        ZLOG(sLog, P, u"%s - ChatDisplay attributes from %llu for group %llu: (forward=%d)\n", prefix,
             PrintU64(m->chatDisplay.senderDoid), group, static_cast<int>(m->chatDisplay.forward));
        PrintAccChatDisplayAttributes(sLog, P, m->chatDisplay.accChatDisplayAttribute);
        break;
    case CallMessageTypeRaw:
        ZLOG(sLog, P, u"%s - raw: GroupId %llu, author %llu, type %s, data length %d\n", prefix, group,
             PrintU64(m->raw.authorDoid), m->rawType, static_cast<int>(m->dataLen));
        break;
    default: break;
    }
}

CallMessage* CallMessage::clone() const
{
    PrintCallMessageContents(u"Cloning message: ", this);
    switch (type_) {
    case CallMessageTypeNewConversation:
        return NewCallMessageTypeNewConversation(groupId, newConversation.initiationId, newConversation.ownerDoid,
                                                 newConversation.participatingDoid, newConversation.onlyCreatorCanSpeak,
                                                 newConversation.allowParticipantsToLeave, initialCallProps,
                                                 inviteFactDetails);
    case CallMessageTypeRemoveConversation:
        return NewCallMessageTypeRemoveConversation(groupId, removeConversation.requestingDoid);
    case CallMessageTypeInvite:
        return NewCallMessageTypeInvite(groupId, invite.invitedDoid, invite.invitingDoid, inviteFactDetails);
    case CallMessageTypeInviteAccept: return NewCallMessageTypeInviteAccept(groupId, inviteAccept.acceptingDoid);
    case CallMessageTypeInviteReject:
        return NewCallMessageTypeInviteReject(groupId, inviteReject.rejectingDoid, inviteReject.rejectCode);
    case CallMessageTypeInviteFailure:
        return NewCallMessageTypeInviteFailure(groupId, inviteFailure.invitedDoid, inviteFailure.recipientDoid, message,
                                               inviteFailure.failureType);
    case CallMessageTypeLeaveConversation:
        return NewCallMessageTypeLeaveConversation(groupId, leaveConversation.leaverDoid,
                                                   leaveConversation.leaveRequesterDoid);
    case CallMessageTypeMessage: return NewCallMessageTypeMessage(groupId, mesg.authorDoid, message, mesg.forward);
    case CallMessageTypeCallProps: return NewCallMessageTypeCallProps(groupId, callPropString);
    case CallMessageTypeChatDisplay:
        return NewCallMessageTypeChatDisplay(groupId, chatDisplay.senderDoid, chatDisplay.accChatDisplayAttribute,
                                             chatDisplay.forward);
    case CallMessageTypeRaw: return NewCallMessageTypeRaw(groupId, raw.authorDoid, rawType, dataLen, data, raw.forward);
    default: return nullptr;
    }
}

// --- Rate limiter -----------------------------------------------------------------------------

PoxCallMessageRateLimitter* NewCallMessageRateLimitter(PiTimeClock* clock)
{
    return ZAMTA_NEW(PoxCallMessageRateLimitter)(clock ? clock : PlatformDefaultTimeClock());
}

void PoxCallMessageRateLimitter::clearConfiguredState()
{
    lowThresholds_ = false;
    resetAllowance();
}

void PoxCallMessageRateLimitter::setLowThresholds(bool low)
{
    lowThresholds_ = low;
}

void PoxCallMessageRateLimitter::resetAllowance()
{
    throttled_ = false;
    lastRefillTime_ = 0.0;
    allowance_ = 15;
}

void PoxCallMessageRateLimitter::refillAllowance()
{
    const double now = clock_->time();
    const double gained = (now - lastRefillTime_) * 1.4992503748125936;
    // Whole messages only; a clock that went back refills nothing.
    const u64 n = gained >= 1.0 ? (gained >= 1e18 ? static_cast<u64>(1e18) : static_cast<u64>(gained)) : 0;
    if (n != 0) {
        const u64 sum = allowance_ + n;
        if (sum > 15) {
            allowance_ = 15;
            lastRefillTime_ = now;
        } else {
            allowance_ = static_cast<u32>(sum);
            lastRefillTime_ += static_cast<double>(n) * 0.667;
        }
    }
    if (throttled_ && allowance_ > (lowThresholds_ ? 9u : 10u))
        throttled_ = false;
}

bool PoxCallMessageRateLimitter::allowMessage(void*)
{
    refillAllowance();
    if (throttled_)
        return false;
    if (allowance_ > 0)
        --allowance_;
    if (allowance_ == 0 || allowance_ < (lowThresholds_ ? 4u : 5u))
        throttled_ = true;
    return true;
}

bool PoxCallMessageRateLimitter::isThrottled()
{
    return throttled_;
}
