// The world-object packages on the real engine, over a fake dira and a fake part: the printed
// record comes back with its count from a buffer of the binding's own, a parse reads no further
// than the script's text, doids and names cross as the system reads them, and a part object is
// no dira.
#include "Script/test/ScriptEngineTestSupport.h"

#include "Dira/PiDira.h"
#include "Dira/PoxSubthobMan.h"
#include "Tbuf/PoTbuf.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Stores what the binding passes in, so tests can check the C++ side of a call directly, and
// answers from fields that tests set.
class FakeDira final : public PiDira
{
public:
    void setRunMode(int mode) override { runMode_ = mode; }
    int runMode() override { return runMode_; }
    void* getInterface(const StringId&, int) override { return nullptr; }
    void setDoid(u64 doid) override { doid_ = doid; }
    u64 doid() override { return doid_; }
    void setDiraType(u32 type) override { type_ = type; }
    void setEnvironment(PixEnvironment* environment) override { environment_ = environment; }
    // Prints "record:<text>" cut to fit, as a record printer does.
    unsigned daspPrettyPrint(char* buffer, int size, PoTbuf* state) override
    {
        printSizes.push_back(size);
        printed = state;
        const std::string text = "record:" + recordText;
        const int n = std::snprintf(buffer, static_cast<size_t>(size), "%s", text.c_str());
        // snprintf returns the full length even when it cuts the text. With 70007 characters and
        // size 65536 the answer is 65535, the last byte being the terminator; with size 1 it is 0.
        return static_cast<unsigned>(n < size ? n : size - 1);
    }
    // Accepts "record:" followed by anything, within the length given.
    unsigned daspPrettyParse(PoTbuf*& state, const char* text, int length) override
    {
        parseLengths.push_back(length);
        // A negative length would become a huge size_t here, so the binding has to bring it up to
        // 0 before the call.
        parsedText.assign(text, static_cast<size_t>(length));
        // Failure leaves both state and made as they were, which lets a test see the caller's own
        // record come back.
        if (parsedText.rfind("record:", 0) != 0)
            return 0;
        // Kept in made as well, because TearDown deletes the buffer from there.
        state = made = NewTbuf();
        return static_cast<unsigned>(length);
    }
    // Only an address that is not null and differs from the other sink's. No sink object stands
    // behind it, so nothing may be called through it.
    PiDobDaspSink* daspSink() override { return reinterpret_cast<PiDobDaspSink*>(&sinks[0]); }
    PiDobDeveSink* deveSink() override { return reinterpret_cast<PiDobDeveSink*>(&sinks[1]); }
    PiDobDanimSink* danimSink() override { return nullptr; }
    bool readyToGoOperating() override { return ready; }
    int step() override { return 7; }
    Name name() override { return Name(u"Fountain \u00e9"); }

    int runMode_ = 0;
    u64 doid_ = 0;
    u32 type_ = 0;
    PixEnvironment* environment_ = nullptr;
    bool ready = false;
    std::string recordText = "x";
    std::vector<int> printSizes;
    std::vector<int> parseLengths;
    std::string parsedText;
    PoTbuf* printed = nullptr;
    PoTbuf* made = nullptr;
    int sinks[2] = {};
};

// The part counterpart of FakeDira. Releasing it only counts, so the fixture's member stays usable
// afterwards.
class FakeSubthob final : public PixSubthob
{
public:
    void setRunMode(int mode) override { runMode_ = mode; }
    int runMode() override { return runMode_; }
    void releaseSubthob() override { ++releases; }
    void setUser(PixSubthobUser* u) override { user = u; }
    void setEnvironment(PixEnvironment* e) override { environment = e; }
    void setDoid(u64 d) override { doid = d; }
    void setDiraType(u32 t) override { type = t; }
    bool readyToGoOperating() override { return true; }
    // Negative, to show that the sign survives the crossing into the script.
    int step() override { return -2; }
    void* queryInterface(const StringId&, s32) override { return nullptr; }

    int runMode_ = 0;
    int releases = 0;
    PixSubthobUser* user = nullptr;
    PixEnvironment* environment = nullptr;
    u64 doid = 0;
    u32 type = 0;
};

// Gives both script engines the same three globals: D the dira, S the part and B a state record.
// The fixture owns the objects; the scripts only refer to them.
class DiraBindings : public SharedStatesFixture
{
protected:
    void SetUp() override
    {
        SharedStatesFixture::SetUp();
        record = NewTbuf();
        for (PixScriptEngine* e : {system, borrower}) {
            e->setGlobalUserType("D", &dira, "PiDira");
            e->setGlobalUserType("S", &part, "PixSubthob");
            e->setGlobalUserType("B", record, "PoTbuf");
        }
    }
    void TearDown() override
    {
        // The buffers go before the base fixture is torn down. made is still null in tests where
        // no parse succeeded.
        record->deleteMe(TBUF_HERE);
        if (dira.made != nullptr)
            dira.made->deleteMe(TBUF_HERE);
        SharedStatesFixture::TearDown();
    }
    FakeDira dira;
    FakeSubthob part;
    PoTbuf* record = nullptr;
};

TEST(DiraPackages, AreFiledAtLevelOne)
{
    ExpectPackageFiled("PiDira", 1);
    ExpectPackageFiled("PiSubthob", 1);
}

TEST_F(DiraBindings, PrintGivesTheCountAndTheTextFromABufferOfItsOwn)
{
    // The script passes an empty string as buffer yet gets all 8 characters, 7 for "record:" and 1
    // for "x", so the text cannot have been written into its argument.
    RunOk(system, "N, T = D:daspPrettyPrint('', 100, B)");
    EXPECT_EQ(Eval(system, "N"), "8");
    EXPECT_EQ(Eval(system, "T"), "record:x");
    EXPECT_EQ(dira.printed, record);
    // The size the script asks for is cut to the binding's buffer: at least 1 byte, at most 64 KiB.
    dira.recordText = std::string(70000, 'a');
    // Each row holds the size the script asks for, the size the dira must be given and the count
    // that comes back, which is one less than the size given.
    const struct
    {
        const char* size;
        int given;
        const char* count;
    } cases[] = {{"1e9", 65536, "65535"}, {"-5", 1, "0"}, {"0", 1, "0"}, {"4", 4, "3"}};
    for (const auto& c : cases) {
        RunOk(system, std::string("N, T = D:daspPrettyPrint('shared text', ") + c.size + ", B)");
        EXPECT_EQ(dira.printSizes.back(), c.given) << c.size;
        EXPECT_EQ(Eval(system, "N"), c.count) << c.size;
        EXPECT_EQ(Eval(system, "strlen(T)"), c.count) << c.size;
    }
    // Left by the last row, size 4: three characters and the terminator. Reordering the rows
    // changes this value.
    EXPECT_EQ(Eval(system, "T"), "rec");
    // The script's own string is never the buffer.
    RunOk(system, "G = 'shared text'; D:daspPrettyPrint(G, 64, B)");
    // The record is still 70000 characters long, so a print into G itself would have overwritten
    // all 11 of its characters.
    EXPECT_EQ(Eval(system, "G"), "shared text");
}

TEST_F(DiraBindings, ParseGivesTheCountAndTheNewRecordOrTheOneGiven)
{
    RunOk(borrower, "N, R = D:daspPrettyParse(B, 'record:abc', 10)");
    EXPECT_EQ(Eval(borrower, "N"), "10");
    ASSERT_NE(dira.made, nullptr);
    // Compares addresses: R must be the very buffer the dira made, not a copy.
    EXPECT_EQ(static_cast<void*>(borrower->getGlobal("R")), static_cast<void*>(dira.made));
    EXPECT_EQ(Eval(borrower, "tolua.type(R)"), "PoTbuf");
    // Bad text: 0 and the record the script passed.
    RunOk(borrower, "N, R = D:daspPrettyParse(B, 'garbage', 7)");
    EXPECT_EQ(Eval(borrower, "N"), "0");
    // The fake did not touch state, so the second result is B again, and made still holds the
    // buffer from the first parse.
    EXPECT_EQ(static_cast<void*>(borrower->getGlobal("R")), static_cast<void*>(record));
}

TEST_F(DiraBindings, ParseReadsNoFurtherThanTheText)
{
    // The text has 9 characters, so 1000000 is cut to 9 and -3 raised to 0, while 4 and 9 pass
    // unchanged. At 4 the fake sees only "reco" and refuses it, but the length is recorded before
    // that check.
    const struct
    {
        const char* length;
        int given;
    } cases[] = {{"1000000", 9}, {"4", 4}, {"-3", 0}, {"9", 9}};
    for (const auto& c : cases) {
        RunOk(system, std::string("N = D:daspPrettyParse(B, 'record:ab', ") + c.length + ")");
        EXPECT_EQ(dira.parseLengths.back(), c.given) << c.length;
    }
    // A nil text counts as empty, so the 50 asked for becomes 0.
    RunOk(system, "N = D:daspPrettyParse(B, nil, 50)");
    EXPECT_EQ(dira.parseLengths.back(), 0);
}

TEST_F(DiraBindings, IdentityRunModeNameAndSinks)
{
    // The numbers probe the conversions: 3.9 is cut to 3, not rounded; the doid is 2^40 + 3, which
    // needs more than 32 bits; 4000000000 exceeds the largest signed 32-bit value.
    RunOk(system, "D:setRunMode(RunModeOperating + 0.9); D:setDoid(1099511627779); D:setDiraType(4000000000)");
    EXPECT_EQ(dira.runMode_, 3);
    EXPECT_EQ(dira.doid_, (u64{1} << 40) + 3);
    EXPECT_EQ(dira.type_, 4000000000u);
    EXPECT_EQ(Eval(system, "D:runMode()"), "3");
    // With the top bit set the script sees a negative number: 2^63 + 2048 read as signed is -2^63
    // + 2048, or -9223372036854773760. A double holds that value exactly, so the comparison is
    // sound.
    dira.doid_ = 0x8000000000000800ull;
    EXPECT_EQ(Eval(system, "D:doid() < 0"), "1");
    EXPECT_EQ(Eval(system, "D:doid() == -9223372036854773760"), "1");
    EXPECT_EQ(Eval(system, "D:name()"), "Fountain \xc3\xa9");
    // False reaches the script as nil and true as 1, which is also how the comparisons above
    // answer.
    EXPECT_EQ(Eval(system, "D:readyToGoOperating()"), "nil");
    dira.ready = true;
    EXPECT_EQ(Eval(system, "D:readyToGoOperating()"), "1");
    EXPECT_EQ(Eval(system, "D:step()"), "7");
    // Only the type names are asked for, as the fake's sinks cannot be called. A null sink becomes
    // nil, not an object of a sink type.
    EXPECT_EQ(Eval(system, "tolua.type(D:daspSink()) .. ',' .. tolua.type(D:deveSink())"), "PiDobDaspSink,PiDobDeveSink");
    EXPECT_EQ(Eval(system, "D:danimSink()"), "nil");
    RunOk(system, "D:setEnvironment(environment)");
    EXPECT_EQ(dira.environment_, env);
}

TEST_F(DiraBindings, PartObjectMembers)
{
    // As with the dira, a fractional mode is cut, so 2.7 arrives as 2.
    RunOk(system, "S:setRunMode(2.7); S:setDoid(12); S:setDiraType(5); S:setEnvironment(environment); S:releaseSubthob()");
    EXPECT_EQ(part.runMode_, 2);
    EXPECT_EQ(part.doid, 12u);
    EXPECT_EQ(part.type, 5u);
    EXPECT_EQ(part.environment, env);
    EXPECT_EQ(part.releases, 1);
    EXPECT_EQ(Eval(system, "S:runMode() .. ',' .. S:step() .. ',' .. tostring(S:readyToGoOperating())"), "2,-2,1");
    RunOk(system, "S:setUser(nil)");
    EXPECT_EQ(part.user, nullptr);
}

TEST_F(DiraBindings, APartIsNoDiraAndErrorsNameTheBinding)
{
    // The dot form passes S explicitly as self; S:step() would pick the part's own method and
    // never reach the dira binding's type check.
    EXPECT_EQ(ErrorOf(system, "D.step(S)"),
              "error in function 'step'. in func toluaI_PiDira_PiDira_step00\n"
              "     argument #1 is 'PixSubthob'; 'PiDira' expected.\n");
    EXPECT_EQ(ErrorOf(system, "S.step(D)"),
              "error in function 'step'. in func toluaI_PiSubthob_PixSubthob_step00\n"
              "     argument #1 is 'PiDira'; 'PixSubthob' expected.\n");
    // A nil self passes the type check and is caught by a separate one, hence the different
    // wording and no closing line break.
    EXPECT_EQ(ErrorOf(system, "D.daspPrettyParse(nil, B, 'x', 1)"),
              "invalid 'self' in function 'daspPrettyParse' in func toluaI_PiDira_PiDira_daspPrettyParse00");
    // Self counts as argument 1, B as 2 and the text as 3, so the missing length is number 4.
    EXPECT_EQ(ErrorOf(system, "D:daspPrettyParse(B, 'x')"),
              "error in function 'daspPrettyParse'. in func toluaI_PiDira_PiDira_daspPrettyParse00\n"
              "     argument #4 is '[no object]'; 'number' expected.\n");
    // The cast changes the type the script sees, although the object is still a part. The test
    // asks only for the type and calls nothing through the result.
    EXPECT_EQ(Eval(system, "tolua.type(castToPiDira(S))"), "PiDira");
}

// Each package has two globals to take away, its class and the matching cast function.
TEST(DiraPackages, CloseRemovesTheGlobals)
{
    ExpectClosesRemove({"PiDira", "PiSubthob"}, {"PiDira", "castToPiDira", "PixSubthob", "castToPixSubthob"});
}

}  // namespace
