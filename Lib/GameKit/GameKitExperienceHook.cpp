/*
 * Passes embedded experience records between the game-kit records and a codec registered at run
 * time, one per kind. Each operation looks the codec up anew and works on the record's wire bytes
 * without interpreting them. Without a codec, writing marks the writer refused, reading fails, the
 * text is empty and parsing consumes nothing. Codec results are checked against the record's
 * capacity before a length is stored.
 */
#include "GameKit/GameKitExperienceHook.h"

#include "LogApi/Log.h"
#include "ZamtaText/Utf8.h"

#include <atomic>
#include <cstring>

static LogFacilityHandle sLog(u"daspc");

namespace {

// Null until a codec is registered. Being atomic, a pointer can be replaced while another thread
// looks it up.
std::atomic<const GameKitExperienceCodec*> sCodecs[2];

std::atomic<const GameKitExperienceCodec*>& slot(GameKitExperienceKind kind)
{
    return sCodecs[kind == GameKitExperienceKind::State ? 0 : 1];
}

}  // namespace

void GameKitRegisterExperienceCodec(GameKitExperienceKind kind, const GameKitExperienceCodec* codec)
{
    slot(kind).store(codec);
}

const GameKitExperienceCodec* GameKitExperienceCodecOf(GameKitExperienceKind kind)
{
    return slot(kind).load();
}

void GameKitExperiencePut(GameKitExperienceKind kind, DaspcBitWriter* w, const GameKitExperienceRecord& r)
{
    const GameKitExperienceCodec* codec = GameKitExperienceCodecOf(kind);
    w->align();
    u8 scratch[GameKitExperienceRecordMax];
    // Limits a length beyond the array: 300 would be passed on as 252.
    const u32 held = r.length < GameKitExperienceRecordMax ? r.length : GameKitExperienceRecordMax;
    const u32 n = codec ? codec->marshal(r.bytes, held, scratch, sizeof scratch) : 0;
    if (n == 0 || n > sizeof scratch) {
        // Nothing that could be read back: the record is refused.
        w->refused = true;
        return;
    }
    if (u8* at = w->reserve(n))
        std::memcpy(at, scratch, n);
}

// The codec first measures the record in place; its bytes are taken from the reader and copied
// after the size has passed the checks. The code serves just the log line.
bool GameKitExperienceGet(GameKitExperienceKind kind, DaspcBitReader* rd, GameKitExperienceRecord* r, u32 code)
{
    const GameKitExperienceCodec* codec = GameKitExperienceCodecOf(kind);
    if (!codec) {
        ZLOG(sLog, 4, u"bad union selector: %d\n", static_cast<int>(code));
        DaspcError();
        return false;
    }
    rd->align();
    if (rd->failed)
        return false;
    // The position is counted in bits: bit 16 with a length of 10 means byte 2 and 8 bytes
    // available.
    const u32 at = rd->bit / 8u;
    const u32 available = rd->length - at;
    u32 used = 0;
    if (codec->demarshal(rd->p + at, available, &used) != Ok)
        return false;
    if (used == 0 || used > available || used > GameKitExperienceRecordMax) {
        ZLOG(sLog, 4, u"daspc: %d > %d\n", static_cast<int>(used), static_cast<int>(GameKitExperienceRecordMax));
        DaspcError();
        return false;
    }
    std::memcpy(r->bytes, rd->bytes(used), used);
    r->length = used;
    return true;
}

void GameKitExperienceText(GameKitExperienceKind kind, const GameKitExperienceRecord& r, WChar* text, u32 size)
{
    if (size == 0)
        return;
    // Callers get a terminated, empty text even when no codec is registered.
    text[0] = 0;
    const GameKitExperienceCodec* codec = GameKitExperienceCodecOf(kind);
    if (!codec)
        return;
    char utf8[1024];
    utf8[0] = 0;
    const u32 held = r.length < GameKitExperienceRecordMax ? r.length : GameKitExperienceRecordMax;
    codec->print(utf8, sizeof utf8, r.bytes, held);
    utf8[sizeof utf8 - 1] = 0;
    Utf8ToWchars(text, size, utf8);
}

u32 GameKitExperienceParse(GameKitExperienceKind kind, const char* text, u32 length, GameKitExperienceRecord* r)
{
    const GameKitExperienceCodec* codec = GameKitExperienceCodecOf(kind);
    if (!codec)
        return 0;
    u32 written = 0;
    const u32 n = codec->parse(text, length, r->bytes, GameKitExperienceRecordMax, &written);
    if (n == 0 || written > GameKitExperienceRecordMax)
        return 0;
    // The length is set on success only; after a failed parse the bytes may have changed while the
    // length has not.
    r->length = written;
    return n;
}
