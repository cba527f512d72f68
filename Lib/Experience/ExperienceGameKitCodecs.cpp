/*
 * Adapts two wire record types to the codec tables the game kit calls through. One template wraps
 * a record's marshal, demarshal, print and parse functions, and each of its four methods goes
 * through a local record, so nothing is kept between calls. Registration hands the game kit the
 * addresses of two file-level tables, one for the State kind and one for the Request kind.
 */
#include "Experience/ExperienceGameKitCodecs.h"

#include "Experience/ExperienceFrameworkDasp.h"
#include "GameKit/GameKitExperienceHook.h"

#include <cstring>

namespace {

// One record type's codec over its wire form (member code byte first).
template <class R, unsigned (*Marshal)(const R&, void*, unsigned),
          Result (*Demarshal)(const void*, unsigned, R*, unsigned*),
          int (*Print)(char*, unsigned, const R*), unsigned (*Parse)(const char*, unsigned, R*)>
struct WireCodec
{
    // Re-encodes held bytes by decoding them into a record first, so held bytes that do not decode
    // yield 0 and Marshal is never reached.
    static u32 marshal(const u8* held, u32 heldLength, u8* out, u32 capacity)
    {
        R record{};
        unsigned used = 0;
        if (Demarshal(held, heldLength, &record, &used) != Ok)
            return 0;
        return Marshal(record, out, capacity);
    }

    static Result demarshal(const u8* data, u32 length, u32* consumed)
    {
        R record{};
        unsigned used = 0;
        const Result result = Demarshal(data, length, &record, &used);
        *consumed = result == Ok ? used : 0;
        return result;
    }

    static int print(char* text, u32 size, const u8* held, u32 heldLength)
    {
        if (size == 0)
            return 0;
        // Terminated before decoding, so held bytes that fail to decode leave an empty string
        // rather than stale text.
        text[0] = 0;
        R record{};
        unsigned used = 0;
        if (Demarshal(held, heldLength, &record, &used) != Ok)
            return 0;
        return Print(text, size, &record);
    }

    static u32 parse(const char* text, u32 length, u8* out, u32 capacity, u32* written)
    {
        R record{};
        // The count of characters parsed is returned only when marshalling also wrote something,
        // so 0 means failure at either stage.
        const unsigned n = Parse(text, length, &record);
        if (n == 0)
            return 0;
        // The enclosing records write the owner's code bytes; the held form keeps the member code.
        record.code &= 0xFFu;
        *written = Marshal(record, out, capacity);
        return *written ? n : 0;
    }
};

using StateCodec = WireCodec<ExperienceFrameworkDasp, ExperienceFrameworkDaspMarshal, ExperienceFrameworkDaspDemarshal,
                             ExperienceFrameworkDaspPrettyPrintToBuffer, ExperienceFrameworkDaspPrettyParse>;
using EventCodec = WireCodec<ExperienceFrameworkDeve, ExperienceFrameworkDeveMarshal, ExperienceFrameworkDeveDemarshal,
                             ExperienceFrameworkDevePrettyPrintToBuffer, ExperienceFrameworkDevePrettyParse>;

const GameKitExperienceCodec kState{StateCodec::marshal, StateCodec::demarshal, StateCodec::print, StateCodec::parse};
const GameKitExperienceCodec kEvent{EventCodec::marshal, EventCodec::demarshal, EventCodec::print, EventCodec::parse};

}  // namespace

void ExperienceRegisterGameKitCodecs()
{
    GameKitRegisterExperienceCodec(GameKitExperienceKind::State, &kState);
    GameKitRegisterExperienceCodec(GameKitExperienceKind::Request, &kEvent);
}
