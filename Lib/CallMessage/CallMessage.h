// Conversation records of the channel (control id Call) and the message rate limiter.
//
// Owned parts (texts, raw data) live outside the type-dependent union and are freed whatever
// type_ says; the first doid of every type shares one place in the union.
#pragma once

#include "AccMessage/AccMessage.h"
#include "ZamtaCore/RunMode.h"
#include "ZamtaBase/ZamtaBase.h"

class PiTimeClock;
class PoTbuf;
class PoTbufChain;

constexpr int CallMaxNonZoneCalls = 4;
constexpr int CallMaxZoneCalls = 1;
constexpr int CallMaxCalls = 5;
constexpr int CallMinInitiationId = 0;
constexpr int CallMaxInitiationId = 30;
constexpr int CallInitiationIdNull = 31;
constexpr int CallMessageRawTypeLengthMax = 16;
constexpr int CallMessageRawDataLengthMax = 4096;

enum CallMessageType : s32
{
    CallMessageTypeNewConversation = 0,
    CallMessageTypeRemoveConversation = 1,
    CallMessageTypeInvite = 2,
    CallMessageTypeInviteAccept = 3,
    CallMessageTypeInviteReject = 4,
    CallMessageTypeInviteFailure = 5,
    CallMessageTypeLeaveConversation = 6,
    CallMessageTypeMessage = 7,
    CallMessageTypeCallProps = 8,
    CallMessageTypeChatDisplay = 9,
    CallMessageTypeRaw = 10,
    CallMessageTypeEndMarker = 11,
    CallMessageTypeNull = 99,
};

enum CallInviteRejectCode : u8
{
    CallInviteRejectCodeNoResponse = 0,
    CallInviteRejectCodeDeclined = 1,
    CallInviteRejectCodeTooManyCalls = 2,
    CallInviteRejectCodeUnableToEstablish = 3,
    CallInviteRejectCodeAvailabilityFlag = 128,
};

enum CallInviteFailureType : s32
{
    CallInviteFailureTypeOnlyOwnerAllowed = 1,
    CallInviteFailureTypeCannotInviteYourself = 2,
    CallInviteFailureTypePermissionDenied = 3,
    CallInviteFailureTypeAlreadyInvited = 4,
    CallInviteFailureTypeAlreadyInConversation = 5,
    CallInviteFailureTypeNoSpaceLeft = 6,
    CallInviteFailureTypeUnknownError = 7,
    CallInviteFailureTypeNull = 99,
};

struct ZAMTA_NETCLIENT_API CallMessage
{
    CallMessage();
    ~CallMessage();
    CallMessage(const CallMessage&) = delete;
    CallMessage& operator=(const CallMessage&) = delete;

    // A deep copy through the type's constructor (logged first); null for types without one.
    CallMessage* clone() const;
    // Sets dataLen and, when length is not 0, an owned copy of the bytes.
    void safeSetRawData(u32 length, const u8* bytes);
    // The text of an InviteFailure or Message record, else null.
    const WChar* safeMessage() const;
    u8 safeRejectCode() const { return inviteReject.rejectCode; }
    u64 safeOwnerDoid() const { return newConversation.ownerDoid; }
    u64 safeAuthorDoid() const { return newConversation.ownerDoid; }
    u64 safeAcceptingDoid() const { return newConversation.ownerDoid; }
    u64 safeInvitedDoid() const { return newConversation.ownerDoid; }
    u64 safeRejectingDoid() const { return newConversation.ownerDoid; }

    CallMessageType type_;
    u64 groupId;
    // Owned texts (null when absent).
    WChar* initialCallProps;   // NewConversation
    WChar* inviteFactDetails;  // NewConversation, Invite
    WChar* message;            // InviteFailure, Message
    WChar* callPropString;     // CallProps
    // Raw records: the kind of the data (at most 15 units) and the owned data.
    WChar rawType[CallMessageRawTypeLengthMax];
    u32 dataLen;
    u8* data;
    union
    {
        struct
        {
            u64 ownerDoid;
            u64 participatingDoid;
            bool onlyCreatorCanSpeak;
            bool allowParticipantsToLeave;
            u8 initiationId;
        } newConversation;
        struct
        {
            u64 requestingDoid;
        } removeConversation;
        struct
        {
            u64 invitedDoid;
            u64 invitingDoid;
        } invite;
        struct
        {
            u64 acceptingDoid;
        } inviteAccept;
        struct
        {
            u64 rejectingDoid;
            u8 rejectCode;
        } inviteReject;
        struct
        {
            u64 invitedDoid;
            u64 recipientDoid;
            CallInviteFailureType failureType;
        } inviteFailure;
        struct
        {
            u64 leaverDoid;
            u64 leaveRequesterDoid;
        } leaveConversation;
        struct
        {
            u64 authorDoid;
            bool forward;
        } mesg;
        struct
        {
            u64 senderDoid;
            bool forward;
            AccChatDisplayAttribute accChatDisplayAttribute;
        } chatDisplay;
        struct
        {
            u64 authorDoid;
            bool forward;
        } raw;
    };
};

ZAMTA_NETCLIENT_API CallMessage* NewCallMessageTypeNewConversation(u64 groupId, u8 initiationId, u64 ownerDoid,
                                                                   u64 participatingDoid, bool onlyCreatorCanSpeak,
                                                                   bool allowParticipantsToLeave,
                                                                   const WChar* initialCallProps,
                                                                   const WChar* inviteFactDetails);
ZAMTA_NETCLIENT_API CallMessage* NewCallMessageTypeRemoveConversation(u64 groupId, u64 requestingDoid);
ZAMTA_NETCLIENT_API CallMessage* NewCallMessageTypeInvite(u64 groupId, u64 invitedDoid, u64 invitingDoid,
                                                          const WChar* inviteFactDetails);
ZAMTA_NETCLIENT_API CallMessage* NewCallMessageTypeInviteAccept(u64 groupId, u64 acceptingDoid);
ZAMTA_NETCLIENT_API CallMessage* NewCallMessageTypeInviteReject(u64 groupId, u64 rejectingDoid, u8 rejectCode);
ZAMTA_NETCLIENT_API CallMessage* NewCallMessageTypeInviteFailure(u64 groupId, u64 invitedDoid, u64 recipientDoid,
                                                                 const WChar* message, CallInviteFailureType type);
ZAMTA_NETCLIENT_API CallMessage* NewCallMessageTypeLeaveConversation(u64 groupId, u64 leaverDoid,
                                                                     u64 leaveRequesterDoid);
ZAMTA_NETCLIENT_API CallMessage* NewCallMessageTypeMessage(u64 groupId, u64 authorDoid, const WChar* text, bool forward);
ZAMTA_NETCLIENT_API CallMessage* NewCallMessageTypeCallProps(u64 groupId, const WChar* properties);
ZAMTA_NETCLIENT_API CallMessage* NewCallMessageTypeChatDisplay(u64 groupId, u64 senderDoid,
                                                               AccChatDisplayAttribute attribute, bool forward);
ZAMTA_NETCLIENT_API CallMessage* NewCallMessageTypeRaw(u64 groupId, u64 authorDoid, const WChar* rawType, u32 dataLen,
                                                       const u8* data, bool forward);

// One block holding the wire form. Texts of the record are made printable in place first.
ZAMTA_NETCLIENT_API PoTbuf* MakeTbufForCallMessage(CallMessage* message);
// The record read from the chain's bytes, or null (logged when malformed).
ZAMTA_NETCLIENT_API CallMessage* NewCallMessageFromTbufChain(const PoTbufChain* chain);
ZAMTA_NETCLIENT_API void PrintCallMessageContents(const WChar* prefix, const CallMessage* message);
// Replaces each of the first count units outside 32 to 126 with '|'.
ZAMTA_NETCLIENT_API void CallMessageMakeStringValid(WChar* text, int count);

// An allowance of at most 15 messages that refills by one every 0.667 s.
class ZAMTA_NETCLIENT_API PoxCallMessageRateLimitter : public RunModeMixIn
{
public:
    void clearConfiguredState() override;

    virtual void setLowThresholds(bool low);
    virtual void resetAllowance();
    virtual void refillAllowance();
    // Whether one message may be sent now.
    virtual bool allowMessage(void* unused);
    virtual bool isThrottled();

    bool lowThresholds() const { return lowThresholds_; }
    u32 allowance() const { return allowance_; }

private:
    friend ZAMTA_NETCLIENT_API PoxCallMessageRateLimitter* NewCallMessageRateLimitter(PiTimeClock* clock);
    explicit PoxCallMessageRateLimitter(PiTimeClock* clock) : clock_(clock) {}

    PiTimeClock* clock_;
    bool lowThresholds_ = false;
    bool throttled_ = false;
    u32 allowance_ = 15;
    double lastRefillTime_ = 0.0;
};

// A limiter in run mode Frozen; the clock defaults to the platform's.
ZAMTA_NETCLIENT_API PoxCallMessageRateLimitter* NewCallMessageRateLimitter(PiTimeClock* clock = nullptr);
