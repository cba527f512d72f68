// The buffer packages on the real engine: registration, one object under two tags, find and join,
// the block preconditions, byte destinations checked against the spans of the state, and the
// extracted text.
#include "ScriptEngineTestSupport.h"

#include "Tbuf/PoPrintableTbufChain.h"
#include "Tbuf/PoTbuf.h"
#include "Tbuf/PoTbufChain.h"

#include <string>

namespace {

class TbufBindings : public SharedStatesFixture
{
protected:
    // A chain holding the UTF-16 text, bound to the global `name` of every engine.
    PoTbufChain* bindText(const char* name, const char16_t* text)
    {
        PoPrintableTbufChain printable(__FILE__, __LINE__);
        printable.appendString(text);
        PoTbufChain* chain = printable.getTbufChain();
        for (PixScriptEngine* e : {system, borrower}) e->setGlobalUserType(name, chain, "PoTbufChain");
        return chain;
    }
};

TEST(TbufBindingPackages, AreFiledAtTheirLevelsWithTheirCloseAtFour)
{
    ExpectPackageFiled("TbufFunctions", 0);
    ExpectPackageFiled("PoTbuf", 1);
    ExpectPackageFiled("PoTbufChain", 1);
}

TEST_F(TbufBindings, AChainIsItsOwnFirstBufferUnderBothTags)
{
    PoTbufChain* chain = bindText("C", u"AB");
    for (PixScriptEngine* e : {system, borrower}) {
        RunOk(e, "H = C:head(); K = C:constHead(); R = C:rest()");
        EXPECT_EQ(Eval(e, "tolua.type(H)"), "PoTbuf");
        EXPECT_EQ(Eval(e, "tolua.type(K)"), "const PoTbuf");
        EXPECT_EQ(static_cast<void*>(e->getGlobal("H")), static_cast<void*>(chain));
        EXPECT_EQ(Eval(e, "R"), "nil");
        EXPECT_EQ(Eval(e, "H:length()"), "4");
        EXPECT_EQ(Eval(e, "castToPoTbuf(nil)"), "nil");
    }
    chain->deleteMe(__FILE__, __LINE__);
}

TEST_F(TbufBindings, MakeTbufChainTakesALengthOrABuffer)
{
    RunOk(system, "M = MakeTbufChain(5); B = DebuggingNewTbuf('script', 1); N = MakeTbufChain(B)");
    EXPECT_EQ(Eval(system, "M:chainLength()"), "5");
    EXPECT_EQ(Eval(system, "tolua.type(N)"), "PoTbufChain");
    EXPECT_EQ(static_cast<void*>(system->getGlobal("N")), static_cast<void*>(system->getGlobal("B")));
    EXPECT_EQ(ErrorOf(system, "MakeTbufChain(nil)"), "invalid 'buffer' in function 'MakeTbufChain' in func toluaI_TbufFunctions_MakeTbufChain00");
    RunOk(system, "M:deleteMe(); N:deleteMe()");
}

TEST_F(TbufBindings, FindGivesTheResultAndThePosition)
{
    PoTbufChain* chain = bindText("C", u"AB");
    RunOk(system, "B = C:head(); R1, P1 = B:find(0, 66, 9); R2, P2 = B:find(3, 66, 9); R3, P3 = B:find(0, 322, 9)");
    EXPECT_EQ(Eval(system, "R1 .. ',' .. P1"), "0,2");
    EXPECT_EQ(Eval(system, "R2 .. ',' .. P2"), "1,9") << "not found: the position comes back as it was";
    EXPECT_EQ(Eval(system, "R3 .. ',' .. P3"), "0,2") << "the byte keeps its low 8 bits";
    chain->deleteMe(__FILE__, __LINE__);
}

TEST_F(TbufBindings, JoinRefusesASecondBufferThatSkipsBytes)
{
    RunOk(system,
          "A = DebuggingNewTbuf('script', 1); A:extend(4, 'script', 2)\n"
          "B = DebuggingNewTbuf('script', 3); B:extend(4, 'script', 4); B:setBytesAtFrontToSkip(1, 'script', 5)\n"
          "J = PoTbuf:join(A, B, 'script', 6)");
    EXPECT_EQ(Eval(system, "J"), "nil");
    EXPECT_EQ(Eval(system, "A:length() .. ',' .. B:length() .. ',' .. B:bytesAtFrontToSkip()"), "4,3,1");
    EXPECT_EQ(ErrorOf(system, "PoTbuf:join(A, nil, 'script', 7)"),
              "invalid 'second' in function 'join' in func toluaI_PoTbuf_PoTbuf_join00");
    RunOk(system, "A:deleteMe('script', 8); B:deleteMe('script', 9)");
}

TEST_F(TbufBindings, BlockIndexesAndRoomAreCheckedBeforeTheOperation)
{
// A refused precondition names no argument.
#define kRefused "\n     argument #0 is ''; '' expected.\n"
    RunOk(system, "B = DebuggingNewTbuf('script', 1)\n"
                  "while B:tailRoom() > 0 do B:addTail(NewTbufBlock(8, 'script', 2)) end\n"
                  "while B:headRoom() > 0 do B:addHead(NewTbufBlock(8, 'script', 3), 'script', 4) end");
    EXPECT_EQ(Eval(system, "B:blocks() .. ',' .. B:tailRoom()"), "12,0");
    EXPECT_EQ(Eval(system, "tolua.type(B:block(11))"), "PiTbufBlock");
    const struct
    {
        const char* code;
        const char* error;
    } cases[] = {
        {"B:block(12)", "error in function 'block'. in func toluaI_PoTbuf_PoTbuf_block00" kRefused},
        {"B:block(-1)", "error in function 'block'. in func toluaI_PoTbuf_PoTbuf_block00" kRefused},
        {"B:setBlock(12, B:block(0), 'script', 4)",
         "error in function 'setBlock'. in func toluaI_PoTbuf_PoTbuf_setBlock00" kRefused},
        {"B:addTail(B:block(0))", "error in function 'addTail'. in func toluaI_PoTbuf_PoTbuf_addTail00" kRefused},
        {"B:addHead(B:block(0), 'script', 6)",
         "error in function 'addHead'. in func toluaI_PoTbuf_PoTbuf_addHead00" kRefused},
        {"B:addTail(nil)", "invalid 'block' in function 'addTail' in func toluaI_PoTbuf_PoTbuf_addTail00"},
        {"B:getIovec(0, nil, 1, 1)", "invalid 'iovecs' in function 'getIovec' in func toluaI_PoTbuf_PoTbuf_getIovec00"},
        {"B:equals(nil)", "invalid 'other' in function 'equals' in func toluaI_PoTbuf_PoTbuf_equals00"},
    };
    for (const auto& c : cases) EXPECT_EQ(ErrorOf(system, c.code), c.error) << c.code;
    // The refused calls passed a block of the buffer's own and changed nothing.
    EXPECT_EQ(Eval(system, "B:blocks() .. ',' .. B:length()"), "12,96");
    RunOk(system, "B:deleteMe('script', 6)");
#undef kRefused
}

TEST_F(TbufBindings, ByteDestinationsMustLieInASpanOfTheState)
{
    PoTbufChain* chain = bindText("C", u"AB");
    env->setVariable(StringId(u"test.ptr"), env, true);
    // Spans last until the outermost call returns: each case runs in one chunk.
    RunOk(system, "D = DebuggingNewTbuf('script', 1); P = D:extend(4, 'script', 2); C:copyChainData(0, P, 4)\n"
                  "E = MakeTbufChain(D); OK = E:equals(C)");
    EXPECT_EQ(Eval(system, "OK"), "1");
    const char* const bad = "error in function 'copyChainData'. in func toluaI_PoTbufChain_PoTbufChain_copyChainData00\n"
                            "     argument #3 is 'userdata'; 'bytes' expected.\n";
    EXPECT_EQ(ErrorOf(system, "C:copyChainData(0, environment:variable('test.ptr'), 4)"), bad);
    EXPECT_EQ(ErrorOf(system, "local F = DebuggingNewTbuf('script', 3); local Q = F:extend(4, 'script', 4)\n"
                              "F:deleteMe('script', 5); C:copyChainData(0, Q, 4)"),
              bad);
    EXPECT_EQ(ErrorOf(system, "local F = DebuggingNewTbuf('script', 3); local Q = F:extend(4, 'script', 4)\n"
                              "C:copyChainData(0, Q, 5)"),
              bad)
        << "more bytes than the span holds";
    // getData over one block points into it; rwData gives nil for bytes that leave their block.
    RunOk(system, "local H = C:head(); local G = H:getData(0, nil, 0); X = H:rwData(2, 2, 'script', 6) ~= nil\n"
                  "Y = H:rwData(2, 3, 'script', 7)");
    EXPECT_EQ(Eval(system, "X"), "1");
    EXPECT_EQ(Eval(system, "Y"), "nil");
    RunOk(system, "E:deleteMe()");
    chain->deleteMe(__FILE__, __LINE__);
}

TEST_F(TbufBindings, ExtractUtf8GivesTheCountAndTheText)
{
    PoTbufChain* chain = bindText("C", u"caf\u00e9");
    for (PixScriptEngine* e : {system, borrower}) {
        RunOk(e, "N, T = C:extractUtf8('', 64); M, U = C:head():extractUtf8('', 4); Z, W = C:extractUtf8('', 0)");
        EXPECT_EQ(Eval(e, "N .. ':' .. T"), "5:caf\xc3\xa9");
        EXPECT_EQ(Eval(e, "M .. ':' .. U"), "3:caf") << "the size limits the bytes, terminator included";
        EXPECT_EQ(Eval(e, "Z .. ':' .. W"), "0:") << "a size below one gives the smallest buffer";
    }
    chain->deleteMe(__FILE__, __LINE__);
}

TEST_F(TbufBindings, LinkingRefusesWhatWouldCloseALoop)
{
    RunOk(system, "A = MakeTbufChain(4); A:append(DebuggingNewTbuf('script', 1)); A:rest():head():extend(2, 'script', 2)\n"
                  "B = MakeTbufChain(3)");
    const std::string self = "the buffer is already in the chain in function 'append' in func "
                             "toluaI_PoTbufChain_PoTbufChain_append00";
    const std::string shared = "the chains share a buffer in function 'append' in func toluaI_PoTbufChain_PoTbufChain_append01";
    const struct
    {
        const char* code;
        std::string error;
    } cases[] = {
        {"A:append(A)", shared},
        {"A:append(A:rest())", shared},
        {"A:append(A:head())", self},
        {"A:append(A:rest():head())", self},
        {"A:insert(A)", "the chains share a buffer in function 'insert' in func toluaI_PoTbufChain_PoTbufChain_insert01"},
        {"A:insert(A:rest():head())",
         "the buffer is already in the chain in function 'insert' in func toluaI_PoTbufChain_PoTbufChain_insert00"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ErrorOf(system, c.code), c.error) << c.code;
        EXPECT_EQ(Eval(system, "A:chainLength()"), "6") << c.code << ": the chain is unchanged";
    }
    // Chains apart still link.
    RunOk(system, "A:append(B)");
    EXPECT_EQ(Eval(system, "A:chainLength()"), "9");
    EXPECT_EQ(ErrorOf(system, "A:append(B)"), shared) << "B is now the end of A";
    RunOk(system, "A:deleteMe()");
}

}  // namespace
