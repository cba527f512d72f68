// Chat records of the channel (control id Acc) and the font settings of chat text.
//
// Owned parts (the text, the recipient list) live outside the type-dependent union and are freed
// whatever type_ says; the plain members of the union share storage, so targetDoid of an
// AddRecipient record reads the added doid.
#pragma once

#include "Math/Triple.h"
#include "ZamtaBase/ZamtaBase.h"

class LogFacilityHandle;
class PoTbuf;
class PoTbufChain;

enum AccMessageType : s32
{
    AccMessageTypeMesg = 0,
    AccMessageTypeBackspace = 1,
    AccMessageTypeNewline = 2,
    AccMessageTypeChatdisplay = 3,
    AccMessageTypeGesture = 4,
    AccMessageTypeEmotionTarget = 5,
    AccMessageTypeMesgFromNewSender = 6,
    AccMessageTypeAddRecipient = 7,
    AccMessageTypeRemoveRecipient = 8,
    AccMessageTypeReinitializeRecipientList = 9,
    AccMessageTypeSetRecipientsForNextMessage = 10,
    AccMessageTypeBalloonReference = 11,
    AccMessageTypeTargettedGesture = 12,
    AccMessageTypeLocallyRoutedMesg = 13,
    AccMessageTypeEndMarker = 14,
    AccMessageTypeNull = 99,
};

enum AccMessageTrigger : s32
{
    AccMessageTriggerNull = 0,
    AccMessageTriggerTyped = 1,
    AccMessageTriggerExperienceFramework = 2,
    AccMessageTriggerEndMarker = 3,
};

constexpr int AccMessageMaxRecipientsInForwardedMessage = 2;

constexpr u32 AccChatDisplayFlagFontName = 1;
constexpr u32 AccChatDisplayFlagFontPointSize = 2;
constexpr u32 AccChatDisplayFlagFontAttributes = 4;
constexpr u32 AccChatDisplayFlagFontColor = 8;
constexpr int AccChatDisplayFontNameUnits = 64;

struct ZAMTA_NETCLIENT_API AccChatDisplayAttribute
{
    u32 flags;
    WChar fontName[AccChatDisplayFontNameUnits];
    u8 fontPointSize;
    u8 fontAttributes;
    u8 fontColor[3];

    // ORs the other's flags in and copies each setting whose flag the other has.
    void mergeIn(const AccChatDisplayAttribute& other);
};

// The balloon a BalloonReference record points at: its owner and its id (one byte on the wire).
struct structForBalloon
{
    u64 doid;
    s32 id;
};

// The fields of a Newline record; the balloon id is one byte on the wire.
struct structForNewline
{
    bool nextMessage;
    s32 balloonId;
};

struct ZAMTA_NETCLIENT_API AccMessage
{
    AccMessage();
    ~AccMessage();
    AccMessage(const AccMessage&) = delete;
    AccMessage& operator=(const AccMessage&) = delete;

    // A deep copy through the type's constructor (logged first); null for types without one.
    AccMessage* clone() const;

    AccMessageType type_;
    u64 senderDoid;
    AccMessageTrigger trigger;
    // Owned text of types Mesg, MesgFromNewSender and LocallyRoutedMesg.
    WChar* message;
    // Type SetRecipientsForNextMessage; the array is owned.
    struct
    {
        int numRecipients;
        u64* recipients;
    } recipientList;
    union
    {
        structForNewline newline;
        AccChatDisplayAttribute accChatDisplayAttribute;
        struct
        {
            u64 targetDoid;
            u8 index;
            bool turnOn;
            Triple position;
        } gesture;
        u64 targetDoid;
        u64 addOrRemoveRecipientDoid;
        structForBalloon balloon;
    };
};

ZAMTA_NETCLIENT_API AccMessage* NewAccMessageTypeMesg(const WChar* text, AccMessageTrigger trigger);
ZAMTA_NETCLIENT_API AccMessage* NewAccMessageTypeLocallyRoutedMesg(const WChar* text);
ZAMTA_NETCLIENT_API AccMessage* NewAccMessageTypeBackspace(u64 senderDoid);
ZAMTA_NETCLIENT_API AccMessage* NewAccMessageTypeNewline(u64 senderDoid, u8 balloonId, bool nextMessage);
ZAMTA_NETCLIENT_API AccMessage* NewAccMessageTypeChatDisplay(u64 senderDoid, AccChatDisplayAttribute attribute);
ZAMTA_NETCLIENT_API AccMessage* NewAccMessageTypeGesture(u64 senderDoid, u8 index, bool turnOn, const Triple& position);
ZAMTA_NETCLIENT_API AccMessage* NewAccMessageTypeTargettedGesture(u64 senderDoid, u8 index, bool turnOn, u64 targetDoid,
                                                                  const Triple& position);
ZAMTA_NETCLIENT_API AccMessage* NewAccMessageTypeEmotionTarget(u64 senderDoid, u64 targetDoid);
ZAMTA_NETCLIENT_API AccMessage* NewAccMessageTypeMesgFromNewSender(const WChar* text, u64 senderDoid,
                                                                   AccMessageTrigger trigger);
ZAMTA_NETCLIENT_API AccMessage* NewAccMessageTypeAddRecipient(u64 senderDoid, u64 doid);
ZAMTA_NETCLIENT_API AccMessage* NewAccMessageTypeRemoveRecipient(u64 senderDoid, u64 doid);
ZAMTA_NETCLIENT_API AccMessage* NewAccMessageTypeSetRecipientsForNextMessage();
ZAMTA_NETCLIENT_API AccMessage* NewAccMessageTypeBalloonReference(u64 senderDoid, u64 doid, u8 balloonId);

// One block holding the record's wire form, sized exactly.
ZAMTA_NETCLIENT_API PoTbuf* MakeTbufForAccMessage(const AccMessage* message);
// The record read from the chain's bytes, or null (logged when malformed).
ZAMTA_NETCLIENT_API AccMessage* NewAccMessageFromTbufChain(const PoTbufChain* chain);
ZAMTA_NETCLIENT_API void PrintAccMessageContents(const WChar* prefix, const AccMessage* message);
// Logs the present settings of an attribute set, one line each (shared with conversations).
ZAMTA_NETCLIENT_API void PrintAccChatDisplayAttributes(const LogFacilityHandle& log, int priority,
                                                       const AccChatDisplayAttribute& attribute);
// Wire form of an attribute set: the flags byte, the attributes byte with flag 4, the three
// colour bytes with flag 8 (the font name and point size never travel).
ZAMTA_NETCLIENT_API size_t AccChatDisplayAttributeWireLength(const AccChatDisplayAttribute& attribute);
ZAMTA_NETCLIENT_API void WriteAccChatDisplayAttribute(u8*& cursor, const AccChatDisplayAttribute& attribute);
// True when the bytes left hold the whole set; the set starts empty.
ZAMTA_NETCLIENT_API bool ReadAccChatDisplayAttribute(const u8* bytes, size_t length, AccChatDisplayAttribute* out);
// True for every type except AddRecipient and RemoveRecipient.
ZAMTA_NETCLIENT_API bool AccMessageTypeRestrictedByPrivileges(AccMessageType type);
