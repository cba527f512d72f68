// The experience records that game-kit records embed (state code 130 and 144 to 254, request code
// 130) belong to the experience module, which builds on the game kit. It registers its codec here
// at start; until then such records are refused when read ("bad union selector") or written.
// Inside a game-kit record the embedded record is held in its wire form.
#pragma once

#include "Daspc/Daspc.h"
#include "ZamtaBase/ZamtaBase.h"

// The largest wire form of an embedded experience record that a game-kit record can carry.
constexpr u32 GameKitExperienceRecordMax = 252;

struct GameKitExperienceRecord
{
    u32 length;
    u8 bytes[GameKitExperienceRecordMax];
};

// The codec of one experience record, over its wire form.
struct GameKitExperienceCodec
{
    // The wire form of a held record into out: bytes written, 0 when refused.
    u32 (*marshal)(const u8* held, u32 heldLength, u8* out, u32 capacity);
    // Reads the record at data (at most length bytes): Ok and the bytes it takes, or an error
    // (logged by the codec).
    Result (*demarshal)(const u8* data, u32 length, u32* consumed);
    // The held record's text form, UTF-8, terminated, cut to size: its length.
    int (*print)(char* text, u32 size, const u8* held, u32 heldLength);
    // Reads the text form: the characters consumed (0: not parsed), the wire form into out and
    // its length into *written.
    u32 (*parse)(const char* text, u32 length, u8* out, u32 capacity, u32* written);
};

enum class GameKitExperienceKind
{
    State,    // the experience state record
    Request,  // the experience request record
};

// Registers the codec of a kind (null: none again). The codec must outlive its registration.
void GameKitRegisterExperienceCodec(GameKitExperienceKind kind, const GameKitExperienceCodec* codec);
const GameKitExperienceCodec* GameKitExperienceCodecOf(GameKitExperienceKind kind);

// Field functions of the generated game-kit records.
void GameKitExperiencePut(GameKitExperienceKind kind, DaspcBitWriter* w, const GameKitExperienceRecord& r);
bool GameKitExperienceGet(GameKitExperienceKind kind, DaspcBitReader* rd, GameKitExperienceRecord* r, u32 code);
// The text form as UTF-16 into text (size units, terminated); empty without a codec.
void GameKitExperienceText(GameKitExperienceKind kind, const GameKitExperienceRecord& r, WChar* text, u32 size);
u32 GameKitExperienceParse(GameKitExperienceKind kind, const char* text, u32 length, GameKitExperienceRecord* r);

template <class Out>
void GameKitExperiencePrint(GameKitExperienceKind kind, Out* out, u32* room, const GameKitExperienceRecord& r)
{
    WChar text[1024];
    GameKitExperienceText(kind, r, text, ZAMTA_ARRAY_COUNT(text));
    DaspcPrint(out, room, u"%s", static_cast<const WChar*>(text));
}

// The field functions the schema names for each kind: <Prefix>Put, Get, Print and Parse.
#define GAME_KIT_EXPERIENCE_FIELD(Prefix, Kind)                                                                 \
    inline void Prefix##Put(DaspcBitWriter* w, const GameKitExperienceRecord& r)                                \
    {                                                                                                           \
        GameKitExperiencePut(Kind, w, r);                                                                       \
    }                                                                                                           \
    inline bool Prefix##Get(DaspcBitReader* rd, GameKitExperienceRecord* r, u32 code)                           \
    {                                                                                                           \
        return GameKitExperienceGet(Kind, rd, r, code);                                                         \
    }                                                                                                           \
    template <class Out>                                                                                        \
    void Prefix##Print(Out* out, u32* room, const GameKitExperienceRecord& r)                                   \
    {                                                                                                           \
        GameKitExperiencePrint(Kind, out, room, r);                                                             \
    }                                                                                                           \
    inline u32 Prefix##Parse(const char* text, u32 length, GameKitExperienceRecord* r)                          \
    {                                                                                                           \
        return GameKitExperienceParse(Kind, text, length, r);                                                   \
    }

GAME_KIT_EXPERIENCE_FIELD(GameKitExperienceDasp, GameKitExperienceKind::State)
GAME_KIT_EXPERIENCE_FIELD(GameKitExperienceDeve, GameKitExperienceKind::Request)
#undef GAME_KIT_EXPERIENCE_FIELD
