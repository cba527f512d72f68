// System messages: notices, questions with up to three answers, permission requests and
// upsells put in front of a user. The record's wire form, its priority rules, and data-driven
// messages whose wording, answers, time-out and switch come from static data.
#pragma once

#include "DataDriven/DataDrivenSprintf.h"
#include "ZamtaCore/StringId.h"
#include "ZamtaBase/ZamtaBase.h"

class PixEnvironment;
class PoTbuf;
class PoTbufChain;

enum SysMesgMessageType : u32
{
    SysMesgMessageTypeInformation = 0,
    SysMesgMessageTypeInformationWithAcknowledgement = 1,
    SysMesgMessageTypePermissionDeny = 2,
    SysMesgMessageTypePermissionAllow = 3,
    SysMesgMessageTypeInstantMessage = 4,
    SysMesgMessageTypeReceive = 5,
    SysMesgMessageTypeSummon = 6,
    SysMesgMessageTypeAnswerFromUser = 8,
    SysMesgMessageTypeDebug = 9,
    SysMesgMessageTypeInformationFromMktg = 10,
    SysMesgMessageTypeInformationFromMktgWithAcknowlegement = 11,
    SysMesgMessageTypeUpsell = 12,
    SysMesgMessageTypeUpsellWithAcknowlegement = 13,
    SysMesgMessageTypeInformationOnEvents = 14,
    SysMesgMessageTypeSummonOnEvents = 15,
    SysMesgMessageTypeInformationForZoneOwner = 16,
    SysMesgMessageTypeInformationForZoneParticipant = 17,
    SysMesgMessageTypeInformationMailNotice = 18,
    SysMesgMessageTypePLACEHOLDER = 19,
    SysMesgMessageTypeNull = 99,
};

enum SysMesgMessagePriority : u32
{
    SysMesgMessagePriorityUserToUser = 0,
    SysMesgMessagePriorityInteractive = 1,
    SysMesgMessagePriorityImmediate = 2,
    SysMesgMessagePriorityMax = 3,
};

enum SysMesgResponseCommandType : u32
{
    SysMesgResponseCommandTypeNull = 0,
    SysMesgResponseCommandTypeWebUrl = 1,
    SysMesgResponseCommandTypeHomeAvManService = 2,
    SysMesgResponseCommandTypeGuiCommand = 3,
    SysMesgResponseCommandTypeGuiCommandFullQuery = 4,
};

constexpr u32 SysMesgMessageStartIdentifier = 1;
constexpr u32 SysMesgMessageNoResponseRequested = 0xFFFF;
constexpr u32 SysMesgMessageUserNotLoggedIn = 0xFFFE;
constexpr u32 SysMesgMessageMessageDelivered = 0xFFFD;
constexpr u32 SysMesgMessageMessageRead = 0xFFFC;
constexpr u32 SysMesgMessageMessageNetworkConnectionLost = 0xFFFB;
constexpr u32 SysMesgMessagePreviouslySent = 0xFFFA;
constexpr u32 SysMesgMessageQueued = 0xFFF9;
constexpr u32 SysMesgMessageOidpropFailure = 0xFFF8;

constexpr int SysMesgMaxResponses = 3;
// Characters of a response command built from a data-driven message's named arguments.
constexpr size_t SysMesgResponseCommandSize = 240;

// Texts are owned by the record (delete[]), or null.
struct ZAMTA_NETCLIENT_API SysMesgMessage
{
    SysMesgMessage() = default;
    ~SysMesgMessage();
    SysMesgMessage(const SysMesgMessage&) = delete;
    SysMesgMessage& operator=(const SysMesgMessage&) = delete;

    // A deep copy.
    SysMesgMessage* clone() const;

    SysMesgMessageType type_ = SysMesgMessageTypeNull;
    u64 initiatorDoid = 0;
    WChar* identifier = nullptr;
    u32 timeoutSeconds = 0;
    bool notifyAfterRead = false;
    WChar* text = nullptr;
    WChar* possibleResponses[SysMesgMaxResponses] = {};
    SysMesgResponseCommandType possibleResponseCommandTypes[SysMesgMaxResponses] = {};
    WChar* possibleResponseCommands[SysMesgMaxResponses] = {};
    u32 chosenAnswer = 0;
};

// Display name of a type, or null (7, 19, 99 and unknown types).
ZAMTA_NETCLIENT_API const WChar* SysMesgTypeDescriptor(u32 type);
ZAMTA_NETCLIENT_API SysMesgMessagePriority SysMesgPriority(const SysMesgMessage* message);
ZAMTA_NETCLIENT_API SysMesgMessagePriority SysMesgPriorityFromParts(u32 type, int numResponses);
ZAMTA_NETCLIENT_API bool SysMesgResponseRequired(const SysMesgMessage* message);

// A buffer of one block holding the wire form, sized exactly.
ZAMTA_NETCLIENT_API PoTbuf* MakeTbufForSysMesgMessage(const SysMesgMessage* message);
// The record read from its wire form; null (logged) for a type above 18 or a record cut short.
ZAMTA_NETCLIENT_API SysMesgMessage* NewSysMesgMessageFromTbufChain(const PoTbufChain* chain);
ZAMTA_NETCLIENT_API size_t SysMesgMessageWireLength(const SysMesgMessage* message);

// --- Data-driven system messages ---

struct _dataDrivenSysMesgHandle
{
    struct Response
    {
        StringId text;
        s32 commandType = 0;
        StringId command;
    };
    StringId shortName;
    StringId description;
    // Portable id of the body's data-driven text.
    u32 bodyHandle = 0;
    Response responses[SysMesgMaxResponses];
    double timeout = 0.0;
    bool enabled = false;
    // Set once a row was read for the entry.
    bool initialised = false;
};
using RegisteredDataDrivenSysMesgData = _dataDrivenSysMesgHandle;

struct DataDrivenSysMesgTraits
{
    static u32 key(const _dataDrivenSysMesgHandle& e);
    static bool same(const _dataDrivenSysMesgHandle& a, const _dataDrivenSysMesgHandle& b)
    {
        return a.shortName == b.shortName;
    }
};
using DataDrivenSysMesgTable = RegisteredDataTable<_dataDrivenSysMesgHandle, DataDrivenSysMesgTraits>;
ZAMTA_NETCLIENT_API DataDrivenSysMesgTable& DataDrivenSysMesgTableInstance();

// Registers the body as the data-driven text "System Message Body: <short name>" with the sample
// query, then the message.
ZAMTA_NETCLIENT_API _dataDrivenSysMesgHandle* RegisterDataDrivenSysMesg(const WChar* shortName,
                                                                       const WChar* description,
                                                                       const WChar* bodySampleQuery);
ZAMTA_NETCLIENT_API _dataDrivenSysMesgHandle* RegisterDataDrivenSysMesg(const WChar* shortName,
                                                                       const WChar* description, u32 bodyHandle);

// The record of a data-driven message, or null when its row was never loaded (logged) or it is
// disabled. Takes the formatter and releases it on every path.
ZAMTA_NETCLIENT_API SysMesgMessage* GenerateDataDrivenSysMesgMessage(_dataDrivenSysMesgHandle* handle,
                                                                     DataDrivenFormatter* formatter, u32 type);

// The static-data service of the data-driven messages ("SysMesgMessage").
ZAMTA_NETCLIENT_API PixStaticDataServiceFactory* NewSysMesgMessageServiceFactory();
ZAMTA_NETCLIENT_API void DataDrivenSysMesgReadRow(const PoXmlElement* row, bool onlyRegisteredRows);

// Through the environment's sender, when it has one.
ZAMTA_NETCLIENT_API void SysMesgPostLocalSystemMessage(PixEnvironment* environment, const WChar* text);
ZAMTA_NETCLIENT_API void SysMesgSendDataDrivenSysMesg(PixEnvironment* environment, _dataDrivenSysMesgHandle* handle,
                                                      u64 target, u64 initiator);
