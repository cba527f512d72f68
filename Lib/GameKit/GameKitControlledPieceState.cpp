/*
 * Converts a controlled piece's state between a record and its text form. The text is chunks
 * divided by ':' whose fields are divided by '|': first part 0, then the emotion, then pairs of a
 * further part and its annotation. The reader resets the record, finds where the chunks start and
 * then fills in field by field; text it refuses leaves numParts at 0 and returns 1. The writer
 * builds the same form in a buffer and copies it out whole, or returns 3 when it does not fit.
 */
#include "GameKit/GameKitControlledPieceState.h"

#include "LogApi/Log.h"
#include "UnicodeApi/StdlibU.h"

#include <cstring>

static LogFacilityHandle sLog(u"GameKit");

namespace {

bool nullOrEmpty(const StringId& s)
{
    return s.isNull() || s.chars()[0] == 0;
}

// The leading decimal digits as an unsigned 64-bit value (wrapping); false without a digit.
bool readDecimal(const WChar* text, u32 length, u64* value)
{
    u64 v = 0;
    u32 i = 0;
    while (i < length && text[i] >= u'0' && text[i] <= u'9') {
        v = v * 10u + static_cast<u64>(text[i] - u'0');
        ++i;
    }
    *value = v;
    // Text after the digits is ignored: "12ab" gives 12, while "ab" gives false and a value of 0.
    return i > 0;
}

bool isFieldSeparator(WChar c)
{
    return c == u':' || c == u'|';
}

// Two chunks per part: part 0 shares its pair with the emotion, later parts with their annotation.
constexpr u32 MaxChunks = 2 * GameKitControlledPieceMaxParts;

int invalid(GameKitControlledPieceState* state, const WChar* message, const WChar* text)
{
    // The message is used as the format, so it needs exactly one %s, for the text.
    ZLOG(sLog, 3, message, text);
    // Fields read so far keep their values; numParts 0 is what marks the record as invalid.
    state->numParts = 0;
    return 1;
}

// Appends formatted text into a working buffer of 256 characters; what does not fit is dropped.
struct TextBuilder
{
    WChar text[GameKitControlledPieceStateMaxText + 1];
    u32 length = 0;

    template <class... A>
    void add(const WChar* format, const A&... args)
    {
        // The room includes the ending 0, so with 1 left nothing more fits.
        const u32 room = static_cast<u32>(ZAMTA_ARRAY_COUNT(text)) - length;
        if (room <= 1)
            return;
        const int n = SnprintfU(text + length, room, format, args...);
        // The result can be larger than what was stored when the text was cut, so the length grows
        // by at most room - 1: with room 10 and a result of 14, by 9.
        if (n > 0)
            length += static_cast<u32>(n) < room - 1 ? static_cast<u32>(n) : room - 1;
        text[length] = 0;
    }
};

const WChar* textOrEmpty(const StringId& s)
{
    return s.isNull() ? u"" : s.chars();
}

void writeInstant(TextBuilder* b, const GameKitControlledPiecePart& part)
{
    // Written even for a null class, so a part's chunk has at least its "I"; the other fields are
    // left out when null or, for the slot, 255.
    b->add(u"I%s", textOrEmpty(part.classId));
    if (!part.dynamicSurface.isNull())
        b->add(u"|D%s", part.dynamicSurface.chars());
    if (part.slot != 255)
        b->add(u"|X%d", static_cast<int>(part.slot));
    if (!part.node.isNull())
        b->add(u"|N%s", part.node.chars());
}

}  // namespace

void GameKitControlledPiecePart::clear()
{
    annotation = StringIdNull;
    classId = StringIdNull;
    dynamicSurface = StringIdNull;
    node = StringIdNull;
    slot = 255;
}

bool GameKitControlledPiecePart::equals(const GameKitControlledPiecePart& other) const
{
    // A null class is written as a bare "I" and read back as empty, so the two must compare equal.
    // The other fields are left out when null, and for them null and empty differ.
    const bool sameClass = classId == other.classId || (nullOrEmpty(classId) && nullOrEmpty(other.classId));
    return sameClass && node == other.node && dynamicSurface == other.dynamicSurface &&
           annotation == other.annotation && slot == other.slot;
}

void GameKitControlledPieceState::clearEmotion()
{
    // This serial means that there is no emotion; the writer then stops after part 0.
    emotionSerial = 0xFFFFFFFFu;
    emotionTag = StringIdNull;
    emotionSlot = 255;
    masterPiece = 255;
}

int GameKitReadControlledPieceState(GameKitControlledPieceState* state, const char16_t* text)
{
    // The defaults are set before the text is looked at, so null or empty text succeeds with one
    // cleared part.
    state->numParts = 1;
    state->parts[0].clear();
    state->clearEmotion();
    if (!text || text[0] == 0)
        return 0;

    WChar copy[GameKitControlledPieceStateMaxText + 1];
    u32 length = 0;
    // Longer text is cut at the limit, and the cut text is what gets parsed.
    while (length < GameKitControlledPieceStateMaxText && text[length])
        copy[length] = text[length], ++length;
    copy[length] = 0;

    // Chunks: a run of ':' is one separator, a leading ':' starts none, a trailing one adds an empty
    // chunk. More chunks than the record's parts can hold make the text invalid.
    u32 chunkStart[MaxChunks + 1];
    u32 chunks = 0;
    for (u32 i = 0; i < length; ++i) {
        if (copy[i] != u':' && (i == 0 || copy[i - 1] == u':')) {
            // Counting goes on when the array is full, so that the check below sees the excess.
            if (chunks <= MaxChunks)
                chunkStart[chunks] = i;
            ++chunks;
        }
    }
    // The length is at least 1, as empty text has returned above. The writer ends in ':' when the
    // last annotation is empty: "Ia:5|1|w:Ib:" has four chunks, not three.
    if (copy[length - 1] == u':') {
        if (chunks <= MaxChunks)
            chunkStart[chunks] = length;
        ++chunks;
    }
    if ((chunks != 1 && chunks % 2 != 0) || chunks > MaxChunks) {
        ZLOG(sLog, 3, u"GameKitReadControlledPieceState: piece state invalid, has %d chunks. state = '%s'",
             static_cast<int>(chunks), text);
        state->numParts = 0;
        return 1;
    }
    // "Ichair|X2:5|1|wave:Ilamp:on" has four chunks and so two parts: chair in slot 2 and lamp,
    // annotated "on".
    state->numParts = chunks <= 2 ? 1 : chunks / 2;
    for (u32 k = 1; k < state->numParts; ++k)
        state->parts[k].clear();

    u32 chunk = 0;
    u32 field = 0;
    for (u32 i = 0; i < length;) {
        // Separators are skipped one at a time, so an empty field is not seen and does not advance
        // the field number.
        if (isFieldSeparator(copy[i])) {
            ++i;
            continue;
        }
        u32 end = i;
        while (end < length && !isFieldSeparator(copy[end]))
            ++end;
        // A field that begins where the next chunk starts opens that chunk. The test on the count
        // comes first because later starts are unset.
        if (chunk + 1 < chunks && i == chunkStart[chunk + 1]) {
            ++chunk;
            field = 0;
        }
        const WChar* value = copy + i;
        const u32 n = end - i;
        u64 number = 0;
        // The emotion chunk is a serial number followed by either "@" and a master piece, or a
        // slot and a tag.
        if (chunk == 1) {
            if (field == 0) {
                if (!readDecimal(value, n, &number))
                    return invalid(state,
                                   u"GameKitReadControlledPieceState: piece state invalid, unrecognized emotion serial "
                                   u"number. state = '%s'",
                                   text);
                state->emotionSerial = static_cast<u32>(number);
            } else if (field == 1 && value[0] == u'@') {
                if (!readDecimal(value + 1, n - 1, &number))
                    return invalid(state,
                                   u"GameKitReadControlledPieceState: piece state invalid, unrecognized master piece "
                                   u"for emotion. state = '%s'",
                                   text);
                state->masterPiece = static_cast<u8>(number);
            } else if (field == 1) {
                if (!readDecimal(value, n, &number))
                    return invalid(state,
                                   u"GameKitReadControlledPieceState: piece state invalid, unrecognized experienc slot "
                                   u"for emotion. state = '%s'",
                                   text);
                state->emotionSlot = static_cast<u8>(number);
            } else if (field == 2) {
                state->emotionTag = StringId(value, static_cast<int>(n));
            } else {
                return invalid(
                    state, u"GameKitReadControlledPieceState: piece state invalid, unrecognized emotion tag. state = '%s'",
                    text);
            }
        } else if (chunk % 2 == 1) {
            // Chunk 3 annotates part 1, chunk 5 part 2.
            state->parts[chunk / 2].annotation = StringId(value, static_cast<int>(n));
        } else {
            GameKitControlledPiecePart& part = state->parts[chunk / 2];
            // A field has at least one character here, so this is not negative.
            const int rest = static_cast<int>(n - 1);
            switch (value[0]) {
            case u'I':
                // A bare letter gives the empty id rather than null, which keeps a field that was
                // present apart from one that was not.
                part.classId = rest ? StringId(value + 1, rest) : StringIdEmpty;
                break;
            case u'D':
                part.dynamicSurface = rest ? StringId(value + 1, rest) : StringIdEmpty;
                break;
            case u'N':
                part.node = rest ? StringId(value + 1, rest) : StringIdEmpty;
                break;
            case u'X':
                // The result is not checked: a bare "X" gives slot 0. The low 8 bits are kept, so
                // "X300" gives 44.
                readDecimal(value + 1, n - 1, &number);
                part.slot = static_cast<u8>(number);
                break;
            default:
                return invalid(state,
                               u"GameKitReadControlledPieceState: piece state invalid, unrecognized instant-state tag. "
                               u"state = '%s'",
                               text);
            }
        }
        ++field;
        i = end;
    }
    return 0;
}

int GameKitWriteControlledPieceState(const GameKitControlledPieceState& state, char16_t* out, u32 size)
{
    if (state.numParts == 0) {
        // Even the empty text needs room for its ending 0.
        if (size == 0)
            return 3;
        out[0] = 0;
        return 0;
    }
    TextBuilder b;
    b.text[0] = 0;
    writeInstant(&b, state.parts[0]);
    // Further parts are written just when there is an emotion, because the reader takes the second
    // chunk for one.
    if (state.emotionSerial != 0xFFFFFFFFu) {
        b.add(u":%u", state.emotionSerial);
        // A master piece takes the place of slot and tag: serial 5 gives ":5|@3" with master piece
        // 3, and ":5|1|wave" without one.
        if (state.masterPiece == 255)
            b.add(u"|%d|%s", static_cast<int>(state.emotionSlot), textOrEmpty(state.emotionTag));
        else
            b.add(u"|@%d", static_cast<int>(state.masterPiece));
        const u32 parts = state.numParts < GameKitControlledPieceMaxParts ? state.numParts : GameKitControlledPieceMaxParts;
        for (u32 k = 1; k < parts; ++k) {
            b.add(u":");
            writeInstant(&b, state.parts[k]);
            b.add(u":%s", textOrEmpty(state.parts[k].annotation));
        }
    }
    // The length leaves out the ending 0: a text of 20 characters needs a size of 21. When it is
    // too small, out is left untouched.
    if (b.length + 1 > size)
        return 3;
    std::memcpy(out, b.text, (b.length + 1) * sizeof(WChar));
    return 0;
}
