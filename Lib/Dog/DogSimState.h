// The dog's replicated per-step state, its behaviour modes, its chat command values and the
// messages between its parts with their payload records.
#pragma once

#include "Math/Triple.h"
#include "ZamtaBase/ZamtaBase.h"

enum DogSimMode : u32
{
    DogModeNone = 0,
    DogModeIdle = 1,
    DogModeGreet = 2,
    DogModeCome = 3,
    DogModeComeEagerly = 4,
    DogModeFetch = 5,
    DogModeAttack = 6,
    DogModeExcited = 7,
    DogModeBackAway = 8,
    DogModeFlee = 9,
    DogModeHeel = 10,
    DogModeTrot = 11,
    DogModeHop = 12,
    DogModeSettle = 13,
    DogModeSit = 14,
    DogModeLieDown = 15,
    DogModeSleep = 16,
    DogModeLinger = 17,
    DogModeWander = 18,
    DogModeBeg = 19,
    DogModeShake = 20,
    DogModePauseShort = 21,
    DogModePauseRare = 22,
    DogModeRun = 23,
    DogModeHold = 24,
    DogModeGoToGetPetted = 25,
    DogModeBeingPetted = 26,
    DogModeTreatCatch0 = 27,
    DogModeTreatCatch7 = 34,
};

enum DogChatCommand : u32
{
    ChatOther = 1,
    ChatDisobey = 2,
    ChatScold = 3,
    ChatYes = 4,
    ChatPraise = 5,
    ChatBad = 6,
    ChatName = 7,
    ChatSit = 8,
    ChatStay = 9,
    ChatCome = 10,
    ChatComeHere = 11,
    ChatStand = 12,
    ChatDown = 13,
    ChatSpeak = 14,
    ChatLieDown = 15,
    ChatShutUp = 16,
    ChatSettle = 17,
    ChatGoAway = 18,
    ChatStop = 19,
    ChatHeel = 20,
    ChatJump = 21,
    ChatBark = 22,
    ChatRun = 23,
    ChatBack = 24,
    ChatBall = 26,
    ChatBeg = 27,
    ChatShake = 28,
    ChatSleep = 29,
    ChatFetch = 30,
    ChatChase = 31,
    ChatAttack = 32,
};

enum DogMessageKind : u32
{
    DogMessageTakeFromDoghouse = 0,
    DogMessagePutInDoghouse = 1,
    DogMessageRename = 2,
    DogMessageSendToAvatar = 3,
    DogMessagePetInvitation = 4,
    DogMessagePetAccepted = 5,
    DogMessagePetDeclined = 6,
    DogMessageMoveAway = 7,
    DogMessageChatCommand = 8,
    DogMessageAttend = 9,
    DogMessageCatchTreat = 10,
    DogMessageKindCount = 11,
};

// The state's tick counters stop here.
constexpr u32 DogTicksMax = 1800;

struct DogSimState
{
    u32 mode = DogModeIdle;
    u32 resumeMode = 0;
    u32 modeTicks = DogTicksMax;
    u32 mood = 0;
    u32 shyLevel = 0;
    u32 moodTicks = DogTicksMax;
    bool moveAwayValid = false;
    Triple moveAwayDirection = Triple(0, 0, 0);
    u32 moveAwaySteps = 0;
    double heelOffset = 1.0;

    friend bool operator==(const DogSimState& a, const DogSimState& b)
    {
        return a.mode == b.mode && a.resumeMode == b.resumeMode && a.modeTicks == b.modeTicks && a.mood == b.mood &&
               a.shyLevel == b.shyLevel && a.moodTicks == b.moodTicks && a.moveAwayValid == b.moveAwayValid &&
               Triple::equal(a.moveAwayDirection, b.moveAwayDirection) && a.moveAwaySteps == b.moveAwaySteps &&
               a.heelOffset == b.heelOffset;
    }
};

struct DogChatCommandRecord
{
    u32 command = 0;
    u64 chatterDoid = 0;
    bool decided = false;
    double intensity = 0.0;
};

struct DogAttendRecord
{
    u32 mode = 0;
    u64 targetDoid = 0;
};

struct DogMoveAwayRecord
{
    bool valid = false;
    Triple direction = Triple(0, 0, 0);
};

// Payload formats of the marshalled state and of each message kind, in kind order.
extern const WChar* const DogSimStateFormat;
extern const WChar* const DogMessageFormats[DogMessageKindCount];

// One delivered message: its kind, sender and payload (laid out as the kind's record: a doid for
// PetAccepted and PetDeclined, the records above for the others).
struct DogMessage
{
    u32 kind = 0;
    u64 sender = 0;
    const void* payload = nullptr;
};
