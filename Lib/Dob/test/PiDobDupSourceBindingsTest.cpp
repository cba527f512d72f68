// The dup source package on the real engine, over a recording source: each request reaches the
// source with its arguments, the bool arguments default to false, a buffer travels as a block of
// its own, and the frame's errors.
#include "Dob/DobDupSinkNull.h"
#include "ObjectInOwnDomain.h"
#include "RecordingDobDupSource.h"
#include "Script/test/ScriptEngineTestSupport.h"
#include "Tbuf/PoTbuf.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

TEST(PiDobDupSourcePackage, IsFiledAtLevelOneAndCloseRemovesTheClassAndItsCast)
{
    ExpectPackageFiled("PiDobDupSource", 1);
    ExpectClosesRemove({"PiDobDupSource"}, {"PixDobDupSource", "castToPixDobDupSource"});
}

class PiDobDupSourceBindings : public ScriptEngineFixture
{
protected:
    void SetUp() override
    {
        ScriptEngineFixture::SetUp();
        engine = start(u"System")->myScriptEngine();
        sink = NewDobDupSinkNull();
        engine->setGlobalUserType("S", static_cast<PixDobDupSource*>(&source), "PixDobDupSource");
        engine->setGlobalUserType("K", static_cast<PixDobDupSink*>(sink), "PixDobDupSink");
    }
    void TearDown() override
    {
        sink->deleteMe();
        ScriptEngineFixture::TearDown();
    }
    PixScriptEngine* engine = nullptr;
    RecordingDobDupSource source;
    DobDupSinkNull* sink = nullptr;
};

TEST_F(PiDobDupSourceBindings, RequestsReachTheSourceWithTheirArguments)
{
    RunOk(engine, "S:setDaspDistType(4294967297, 3, DaspDistTypeUsuallyUniform or 4)\n"
                  "S:onCcDaspDigestError(9000, 2)\n"
                  "S:onUuVersionError(1000000, 12)\n"
                  "S:sendDoidDaspsToSink(77, K)\n"
                  "S:sendDoidDaspsToSink(77, K, 1)\n"
                  "S:sendDoidDanimsToSink(78, K)\n"
                  "S:sendAllDaspsToSink(K)\n"
                  "S:sendAllDaspsToSink(K, 1)");
    const std::vector<std::string> expected = {
        "setDaspDistType 4294967297 3 4", "onCcDaspDigestError 9000 2", "onUuVersionError 1000000 12",
        "sendDoidDaspsToSink 77 0",       "sendDoidDaspsToSink 77 1",   "sendDoidDanimsToSink 78",
        "sendAllDaspsToSink 0",           "sendAllDaspsToSink 1",
    };
    EXPECT_EQ(source.calls, expected);
    ASSERT_EQ(source.sinks.size(), 5u);
    for (PixDobDupSink* s : source.sinks) EXPECT_EQ(s, static_cast<PixDobDupSink*>(sink));
    EXPECT_EQ(Eval(engine, "tolua.type(castToPixDobDupSource(S))"), "PixDobDupSource");
}

TEST_F(PiDobDupSourceBindings, ADaspTravelsAsABlockOfItsOwnAndComesBackWithAHold)
{
    PoTbuf* tbuf = DebuggingNewTbuf(__FILE__, __LINE__);
    std::memcpy(tbuf->extend(4, __FILE__, __LINE__), "\x01\x02\x03\x04", 4);
    engine->setGlobalUserType("T", tbuf, "PoTbuf");
    RunOk(engine, "S:replaceDasp(7, 3, T)");
    ASSERT_EQ(source.calls, std::vector<std::string>{"replaceDasp 7 3 4"});
    ASSERT_NE(source.lastReplaced, nullptr);
    EXPECT_EQ(std::memcmp(source.lastReplaced->roData(), "\x01\x02\x03\x04", 4), 0);
    // The script's buffer is still whole.
    EXPECT_EQ(tbuf->length(), 4u);

    source.stored = source.lastReplaced;
    source.storedDoid = 7;
    source.storedCode = 3;
    RunOk(engine, "B = S:getDasp(7, 3); N = S:getDasp(7, 4)");
    EXPECT_EQ(static_cast<void*>(engine->getGlobal("B")), static_cast<void*>(source.stored));
    EXPECT_EQ(Eval(engine, "tolua.type(B) .. ' ' .. tostring(N)"), "PiTbufBlock nil");
    source.stored->release(__FILE__, __LINE__);  // the hold getDasp gave the script
    EXPECT_EQ(ErrorOf(engine, "S:replaceDasp(7, 3, nil)"),
              "invalid 'tbuf' in function 'replaceDasp' in func toluaI_PiDobDupSource_PixDobDupSource_replaceDasp00");
    tbuf->deleteMe(__FILE__, __LINE__);
}

TEST_F(PiDobDupSourceBindings, FrameErrors)
{
    EXPECT_EQ(ErrorOf(engine, "S:onUuVersionError('x', 1)"),
              "error in function 'onUuVersionError'. in func toluaI_PiDobDupSource_PixDobDupSource_onUuVersionError00\n"
              "     argument #2 is 'string'; 'number' expected.\n");
    EXPECT_EQ(ErrorOf(engine, "S.onUuVersionError(nil, 1, 2)"),
              "invalid 'self' in function 'onUuVersionError' in func "
              "toluaI_PiDobDupSource_PixDobDupSource_onUuVersionError00");
    ObjectInOwnDomain<RecordingDobDupSource> doomed;
    engine->setGlobalUserType("D", static_cast<PixDobDupSource*>(doomed.object), "PixDobDupSource");
    RunOk(engine, "D:onUuVersionError(5, 6)");
    doomed.end();
    EXPECT_EQ(ErrorOf(engine, "D:onUuVersionError(5, 6)"),
              "FID error calling from system into user space at "
              "toluaI_PiDobDupSource_PixDobDupSource_onUuVersionError00");
    RunOk(engine, "S:onUuVersionError(5, 6)");
    EXPECT_EQ(source.calls.back(), "onUuVersionError 5 6");
}

}  // namespace
