// Script file users through their trampoline on the real engine: the table's two keys, methods of
// the table and global functions, null texts, and chains that no function took.
#include "Script/test/ScriptEngineTestSupport.h"

#include "Tbuf/PiTbufBlock.h"
#include "Tbuf/PoTbufChain.h"
#include "TfsApi/PiTfsFileSystem.h"

#include <string>

namespace {

class FileUserTrampoline : public SharedStatesFixture
{
protected:
    // The file user of the table the chunk leaves in the global T.
    PiTfsFileUser* derive(const std::string& table)
    {
        RunOk(system, "T = DeriveFromPiTfsFileUser(" + table + ")");
        return static_cast<PiTfsFileUser*>(static_cast<void*>(system->getGlobal("T").get("PiTfsFileUser")));
    }
    // Any distinct address stands for the file: the trampoline only hands it on.
    PiTfsFile* file = reinterpret_cast<PiTfsFile*>(&fileStandIn);
    int fileStandIn = 0;
};

TEST(FileUserTrampolinePackage, IsFiledAtLevelTwoWithItsCloseAtFour)
{
    ExpectPackageFiled("LuaTrampForPiTfsFileUser", 2);
}

TEST_F(FileUserTrampoline, TheTableHoldsTheFaceAndTheHandle)
{
    RunOk(system, "S = {}; R = DeriveFromPiTfsFileUser(S)");
    EXPECT_EQ(Eval(system, "R == S"), "1");
    EXPECT_EQ(Eval(system, "tolua.type(S.PiTfsFileUser)"), "PiTfsFileUser");
    EXPECT_EQ(Eval(system, "tolua.type(S.OrigLuaTrampForPiTfsFileUser)"), "LuaTrampForPiTfsFileUser");
    EXPECT_EQ(ErrorOf(system, "DeriveFromPiTfsFileUser(5)"),
              "error in function 'DeriveFromPiTfsFileUser'. in func "
              "toluaI_LuaTrampForPiTfsFileUser_DeriveFromPiTfsFileUser00\n"
              "     argument #1 is 'number'; 'table' expected.\n");
    EXPECT_EQ(ErrorOf(system, "DeleteTrampPiTfsFileUser(5)"),
              "error in function 'DeleteTrampPiTfsFileUser'. in func "
              "toluaI_LuaTrampForPiTfsFileUser_DeleteTrampPiTfsFileUser00\n"
              "     argument #1 is 'number'; 'userdata' expected.\n");
}

TEST_F(FileUserTrampoline, MethodsOfTheTableThenGlobalFunctions)
{
    PiTfsFileUser* user = derive(
        "{ onReadComplete = function(self, f, offset, data) SELF = self; OFFSET = offset; LENGTH = data:chainLength()\n"
        "                                                data:deleteMe() end,\n"
        "  onReadError = function(self, f, offset, result, details) ERR = tostring(result) .. ',' .. tostring(details) end }");
    RunOk(system, "function onEndOfFile(...) ENDS = arg.n; ENDFILE = arg[1] end");
    user->onReadComplete(file, 4000000000u, MakeTbufChain(12, __FILE__, __LINE__));
    EXPECT_EQ(Eval(system, "SELF == T"), "1");
    EXPECT_EQ(Eval(system, "OFFSET"), "4000000000");
    EXPECT_EQ(Eval(system, "LENGTH"), "12");
    user->onEndOfFile(file);
    EXPECT_EQ(Eval(system, "ENDS"), "1") << "the global function gets the file only";
    EXPECT_EQ(static_cast<void*>(system->getGlobal("ENDFILE")), static_cast<void*>(file));
    user->onReadError(file, 0, TfsResultHardError, nullptr);
    EXPECT_EQ(Eval(system, "ERR"), "2,nil") << "a null text arrives as nil";
    user->onReadError(file, 0, TfsResultSoftError, u"gone");
    EXPECT_EQ(Eval(system, "ERR"), "1,gone");
    // Neither the table nor the globals have it: only logged.
    TestLogCapture log;
    user->onWriteComplete(file);
    EXPECT_EQ(log.count(u"onWriteComplete"), 1);
}

TEST_F(FileUserTrampoline, AChainNoFunctionTookIsReleased)
{
    PiTbufBlockMan* blocks = DefaultPiTbufBlockMan();
    const int before = blocks->blocksInUse();
    PiTfsFileUser* user = derive("{}");
    {
        TestLogCapture quiet;
        user->onReadComplete(file, 0, MakeTbufChain(3000, __FILE__, __LINE__));
    }
    EXPECT_EQ(blocks->blocksInUse(), before);
    user->onReadComplete(file, 0, nullptr);  // a prefetch delivers no chain
    // A global function takes it: the script owns it from then on.
    RunOk(system, "function onReadComplete(f, offset, data) KEPT = data end");
    user->onReadComplete(file, 0, MakeTbufChain(10, __FILE__, __LINE__));
    EXPECT_GT(blocks->blocksInUse(), before);
    RunOk(system, "KEPT:deleteMe()");
    EXPECT_EQ(blocks->blocksInUse(), before);
}

TEST(FileUserTrampolinePackage, CloseRemovesTheTwoFunctions)
{
    ExpectClosesRemove({"LuaTrampForPiTfsFileUser"}, {"DeriveFromPiTfsFileUser", "DeleteTrampPiTfsFileUser"});
}

}  // namespace
