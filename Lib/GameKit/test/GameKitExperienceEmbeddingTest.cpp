// Experience records inside game-kit records: refused while no codec is registered, carried byte
// for byte, printed and parsed through a registered codec.
#include "GameKitRecordFixtures.h"

#include "GameKit/GameKitExperienceHook.h"

#include "TestLogCapture.h"
#include "WireRecordBytes.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A stand-in experience record: its code byte, a count byte and that many bytes. Text form:
// "TestExperience={code=C bytes=N}" where the bytes are N, N+1, ... (enough to prove the path).
u32 testMarshal(const u8* held, u32 heldLength, u8* out, u32 capacity)
{
    // Zero is the refusal value. The check comes before the copy, so a record that is empty or
    // larger than the output writes nothing.
    if (heldLength == 0 || heldLength > capacity)
        return 0;
    std::memcpy(out, held, heldLength);
    return heldLength;
}

// Measures one record at the front of the data without copying it, and reports its size through
// consumed. The size is the two header bytes plus the count, so {9, 3, 0, 1, 2} consumes 5.
Result testDemarshal(const u8* data, u32 length, u32* consumed)
{
    // The length test has to come first, because data[1] exists only from two bytes on. Bytes left
    // over behind the record are no error, as it may be embedded in a longer input.
    if (length < 2 || 2u + data[1] > length)
        return Error;
    *consumed = 2u + data[1];
    return Ok;
}

// The text ends in a newline after its own brace, which is why the expected texts further down
// show a line break before the enclosing braces close.
int testPrint(char* text, u32 size, const u8* held, u32 heldLength)
{
    if (heldLength < 2)
        return std::snprintf(text, size, "TestExperience={}\n");
    return std::snprintf(text, size, "TestExperience={code=%u count=%u}\n", static_cast<unsigned>(held[0]),
                         static_cast<unsigned>(held[1]));
}

// Returns the characters consumed, with 0 for no match, and puts the record's byte length in
// written. The two numbers differ: the text is far longer than the record it stands for.
u32 testParse(const char* text, u32 length, u8* out, u32 capacity, u32* written)
{
    unsigned code = 0, count = 0;
    int n = 0;
    // The text arrives with a length and need not end in a zero byte, which sscanf requires, so it
    // is copied into a string first.
    const std::string s(text, length);
    // sscanf does not count %n in its result, so 2 means that both numbers were read. n stays 0
    // unless the closing brace matched too, which catches text cut off just before it.
    if (std::sscanf(s.c_str(), " TestExperience={code=%u count=%u}%n", &code, &count, &n) != 2 || n == 0 ||
        2 + count > capacity)
        return 0;
    out[0] = static_cast<u8>(code);
    out[1] = static_cast<u8>(count);
    // The text holds no payload, so the bytes are rebuilt as 0, 1, 2 and so on. Experience() fills
    // its records the same way, and that is what lets a printed and parsed record compare equal
    // byte for byte.
    for (unsigned i = 0; i < count; ++i)
        out[2 + i] = static_cast<u8>(i);
    *written = 2 + count;
    // Counts up to and including the closing brace. The newline that testPrint adds is left to the
    // enclosing parser.
    return static_cast<u32>(n);
}

const GameKitExperienceCodec kTestCodec{testMarshal, testDemarshal, testPrint, testParse};

// The codec of both kinds while it lives (null: none), the ones registered before afterwards (the
// program registers the experience's own when it loads).
struct Registered
{
    // The initialisers save both current codecs before the body replaces them. Saving them
    // afterwards would make the destructor restore the test's own codec.
    explicit Registered(const GameKitExperienceCodec* codec = &kTestCodec)
        : state(GameKitExperienceCodecOf(GameKitExperienceKind::State)),
          request(GameKitExperienceCodecOf(GameKitExperienceKind::Request))
    {
        GameKitRegisterExperienceCodec(GameKitExperienceKind::State, codec);
        GameKitRegisterExperienceCodec(GameKitExperienceKind::Request, codec);
    }
    ~Registered()
    {
        GameKitRegisterExperienceCodec(GameKitExperienceKind::State, state);
        GameKitRegisterExperienceCodec(GameKitExperienceKind::Request, request);
    }
    const GameKitExperienceCodec* state;
    const GameKitExperienceCodec* request;
};

// The stand-in record's bytes: code, count, 0, 1, ...
std::vector<u8> Experience(u8 code, u8 count)
{
    std::vector<u8> b = {code, count};
    for (u8 i = 0; i < count; ++i)
        b.push_back(i);
    return b;
}

TEST(GameKitExperienceEmbedding, RefusedWhileNoCodecIsRegistered)
{
    const Registered none(nullptr);
    TestLogCapture log(u"daspc");
    // 130 selects the experience inside the kit record and 200 is the experience's own selector.
    // The log names 200, so the outer choice was accepted and the refusal came from the inner one.
    const std::vector<u8> state = WireCat({{130, 200}, Experience(7, 1)});
    GameKitFrameworkDasp kit{};
    unsigned used = 0;
    EXPECT_EQ(GameKitFrameworkDaspDemarshal(state.data(), static_cast<unsigned>(state.size()), &kit, &used), Error);
    EXPECT_TRUE(log.has(u"bad union selector: 200\n", 4));

    const std::vector<u8> request = WireCat({{130, 144}, Experience(7, 0)});
    GameKitFrameworkDeve deve{};
    EXPECT_EQ(GameKitFrameworkDeveDemarshal(request.data(), static_cast<unsigned>(request.size()), &deve, &used),
              Error);
    EXPECT_TRUE(log.has(u"bad union selector: 144\n", 4));

    // Nor is one written.
    kit.code = 130;
    kit.exp.code = 200;
    std::vector<u8> out(64);
    EXPECT_EQ(GameKitFrameworkDaspMarshal(kit, out.data(), 64), 0u);
}

TEST(GameKitExperienceEmbedding, RegisteredCodecCarriesTheRecord)
{
    Registered registered;
    const RecordCodec<GameKitFrameworkDasp> kit = ZAMTA_RECORD_CODEC(GameKitFrameworkDasp);
    const RecordCodec<GameKitFrameworkDeve> deve = ZAMTA_RECORD_CODEC(GameKitFrameworkDeve);
    const RecordCodec<GamePieceExpDataDasp> exp = ZAMTA_RECORD_CODEC(GamePieceExpDataDasp);

    for (u8 code : {u8{144}, u8{254}}) {
        const std::vector<u8> bytes = WireCat({{130, code}, Experience(9, 3)});
        GameKitFrameworkDasp r{};
        unsigned used = 0;
        ASSERT_EQ(GameKitFrameworkDaspDemarshal(bytes.data(), static_cast<unsigned>(bytes.size()), &r, &used), Ok);
        // Two selector bytes and a five-byte record (code, count and three bytes) make 7, all of
        // which must be consumed.
        EXPECT_EQ(used, bytes.size());
        EXPECT_EQ(r.exp.code, code);
        EXPECT_EQ(r.exp.data.length, 5u);
        EXPECT_EQ(PackRecord(kit, r), bytes);
        const std::string text = Print(kit, r);
        // Comparing the whole text pins the place of the line breaks as well as the field names.
        EXPECT_EQ(text, "GameKitFrameworkDasp={code=130 exp={GamePieceExpDataDasp={code=" + std::to_string(code) +
                            " data={TestExperience={code=9 count=3}\n}}\n}}\n");
        GameKitFrameworkDasp parsed{};
        EXPECT_EQ(kit.parse(text.data(), static_cast<unsigned>(text.size()), &parsed), text.size());
        EXPECT_EQ(PackRecord(kit, parsed), bytes);
    }

    // Standalone, and inside a request.
    GamePieceExpDataDasp alone{};
    const std::vector<u8> aloneBytes = WireCat({{150}, Experience(1, 0)});
    unsigned used = 0;
    ASSERT_EQ(GamePieceExpDataDaspDemarshal(aloneBytes.data(), 3, &alone, &used), Ok);
    EXPECT_EQ(PackRecord(exp, alone), aloneBytes);
    const std::vector<u8> request = WireCat({{130, 144}, Experience(2, 2)});
    GameKitFrameworkDeve r{};
    ASSERT_EQ(GameKitFrameworkDeveDemarshal(request.data(), static_cast<unsigned>(request.size()), &r, &used), Ok);
    EXPECT_EQ(PackRecord(deve, r), request);
    EXPECT_EQ(Print(deve, r), "GameKitFrameworkDeve={code=130 experience={GamePieceExperienceDeve={code=144 "
                              "data={TestExperience={code=2 count=2}\n}}\n}}\n");

    // The embedded record's own refusal (it runs past the input) ends the enclosing one.
    const std::vector<u8> cut = WireCat({{130, 144}, {2, 5, 0}});
    GameKitFrameworkDasp short_{};
    // After the two selectors three bytes remain, {2, 5, 0}. Their count asks for 2 + 5 = 7, so
    // testDemarshal returns Error.
    EXPECT_EQ(GameKitFrameworkDaspDemarshal(cut.data(), static_cast<unsigned>(cut.size()), &short_, &used), Error);
}

}  // namespace
