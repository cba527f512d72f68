// The file-system packages end to end from a script on the in-memory file system: open, read
// through the script's own table, write, stat through a program user, folders, the root a script
// may only narrow, and the package's constants and names.
#include "Script/test/ScriptEngineTestSupport.h"

#include "Env/EnvAccessors.h"
#include "MemFileSystem.h"
#include "PathRuleTree.h"
#include "Tfs/PoStdioTfsFileSystem.h"
#include "TfsApi/PiTfsFileSystem.h"

#include <string>

namespace {

// Records the stat results a script's request delivers.
class StatUser final : public PixTfsDirUser
{
public:
    void onTfsStatComplete(PixTfsStatRequest*, TfsStatBuf stat) override { size = static_cast<int>(stat.size); }
    void onTfsStatError(PixTfsStatRequest*, TfsStatErrorCode code, const WChar*) override { error = code; }
    void onTfsDirListPartial(PixTfsDirListRequest*, const TfsDirectoryEntry*, u32) override {}
    void onTfsDirListError(PixTfsDirListRequest*, const WChar*) override {}
    void onTfsDirOpComplete(PixTfsDirOpRequest*, const WChar*) override {}
    void onTfsDirOpError(PixTfsDirOpRequest*, const WChar*) override {}
    // Tells "no callback yet" from the 0 of an empty file.
    int size = -1;
    int error = -1;
};

// The scripts reach the in-memory file system as the global FS, and the tests look at fs directly
// to see what a script changed.
class TfsBindings : public SharedStatesFixture
{
protected:
    void SetUp() override
    {
        SharedStatesFixture::SetUp();
        fs.putFile(u"/a/hello.txt", "hello world");
        // The 11 bytes of the file arrive as parts of 4, 4 and 3, so a read calls back more than
        // once.
        fs.setChunkSize(4);
        // The cast makes the pointer match the type name given with it, which is what the script
        // side goes by.
        system->setGlobalUserType("FS", static_cast<PiTfsFileSystem*>(&fs), "PiTfsFileSystem");
    }
    MemFileSystem fs;
};

TEST(TfsBindingPackages, AreFiledAtTheirLevelsWithTheirCloseAtFour)
{
    // Tfs is expected one level before the class packages.
    ExpectPackageFiled("Tfs", 0);
    for (const char* package : {"PiTfsFile", "PiTfsFileSystem", "PiTfsFileUser", "PiTfsStatRequest"})
        ExpectPackageFiled(package, 1);
}

TEST_F(TfsBindings, AScriptReadsAndWritesAFileThroughItsOwnTable)
{
    // The table supplies onReadComplete, while onEndOfFile is a global function defined outside
    // it, so both ways of receiving a callback are used. The first part is kept as a chain and
    // later ones are appended to it.
    RunOk(system,
          "T = DeriveFromPiTfsFileUser({ onReadComplete = function(self, f, offset, data)\n"
          "    SELF = self; PARTS = (PARTS or 0) + 1; LAST = offset\n"
          "    if KEPT then KEPT:append(data) else KEPT = data end end })\n"
          "function onEndOfFile(f) ENDED = f end\n"
          "F = FS:newFile('script', 1); F:setName('/a/hello.txt'); F:setFileUser(T.PiTfsFileUser)\n"
          "F:newReadRequest(TfsReadModeContinuous):startRequest()");
    EXPECT_EQ(Eval(system, "SELF == T"), "1") << "onReadComplete runs as a method of the table";
    // Three parts, the last at offset 8, and 4 + 4 + 3 = 11 bytes in the joined chain.
    EXPECT_EQ(Eval(system, "PARTS .. ',' .. LAST .. ',' .. KEPT:chainLength()"), "3,8,11");
    EXPECT_EQ(Eval(system, "ENDED == F"), "1") << "onEndOfFile reaches the global function";
    // The chain gathered by the read is handed on to the write, and the script then drops its own
    // name for it. The completion again arrives through a global function.
    RunOk(system, "W = FS:newFile('script', 2); W:setName('/b/copy.txt'); W:setFileUser(T.PiTfsFileUser)\n"
                  "function onWriteComplete(f) WROTE = 1 end\n"
                  "W:newWriteRequest(TfsWriteModeTruncateAndReplace, KEPT):startRequest(); KEPT = nil");
    EXPECT_EQ(Eval(system, "WROTE"), "1");
    EXPECT_EQ(fs.fileBytes(u"/b/copy.txt"), "hello world");
    EXPECT_EQ(Eval(system, "W:fileName() .. ',' .. W:size()"), "/b/copy.txt,11");
    // A nil chain is refused as a script error that names the argument, before a request exists.
    EXPECT_EQ(ErrorOf(system, "W:newWriteRequest(TfsWriteModeAppend, nil)"),
              "invalid 'data' in function 'newWriteRequest' in func toluaI_PiTfsFile_PiTfsFile_newWriteRequest00");
    // The continuous read keeps F open after its end-of-file callback, so the script has to
    // release both files for the count to reach 0.
    RunOk(system, "F:releaseTfsFile(); W:releaseTfsFile()");
    EXPECT_EQ(fs.openFiles(), 0);
}

TEST_F(TfsBindings, StatsFoldersAndRemoval)
{
    StatUser user;
    system->setGlobalUserType("DU", static_cast<PixTfsDirUser*>(&user), "PixTfsDirUser");
    RunOk(system, "S = FS:newTfsStatRequest('script', 3); S:setName('/a/hello.txt'); S:setUser(DU)\n"
                  "S:request():startRequest()");
    EXPECT_EQ(user.size, 11);
    // The result is the number of TfsResultOk. The parent /c did not exist either and is made on
    // the way.
    EXPECT_EQ(Eval(system, "FS:mkdir('/c/d')"), "0");
    EXPECT_TRUE(fs.hasFolder(u"/c/d"));
    EXPECT_EQ(Eval(system, "FS:removeFile('/a/hello.txt')"), "1");
    // A false result reaches the script as nil, a true one as 1.
    EXPECT_EQ(Eval(system, "FS:removeFile('/a/hello.txt')"), "nil");
}

// Stands for a file: records what a read request asked for.
class ReadRecorder final : public PiTfsFile
{
public:
    void setFileUser(PiTfsFileUser*) override {}
    void setName(const WChar*) override {}
    const WChar* fileName() override { return nullptr; }
    void setAuthDoid(u64) override {}
    void setCacheTimeout(double) override {}
    void useDownloadManager() override {}
    void setAnticipatoryFlag() override {}
    void setTbufSink(PiTbufSink*) override {}
    u32 size() override { return 0; }
    // Returning null is enough here, because the scripts do not start the request they get back.
    PixRequest* newReadRequest(TfsReadMode m, u32 o, u32 l) override
    {
        mode = m;
        offset = o;
        length = l;
        return nullptr;
    }
    PixRequest* newWriteRequest(TfsWriteMode, PoTbufChain*) override { return nullptr; }
    PixRequest* newCacheInvalidateRequest() override { return nullptr; }
    void releaseTfsFile() override {}
    int mode = -1;
    // Neither start value equals a default, so a 0 or 0xFFFFFFFF seen later must have been passed
    // by the binding.
    u32 offset = 1, length = 1;
};

TEST_F(TfsBindings, ReadRequestsDefaultToTheWholeFile)
{
    ReadRecorder file;
    system->setGlobalUserType("R", static_cast<PiTfsFile*>(&file), "PiTfsFile");
    RunOk(system, "R:newReadRequest(TfsReadModeAtomic)");
    EXPECT_EQ(file.mode, TfsReadModeAtomic);
    // With both arguments left out, the binding fills in offset 0 and TfsReadLengthInfinity, which
    // is 0xFFFFFFFF. Giving just the offset still leaves the length at that default.
    EXPECT_EQ(file.offset, 0u);
    EXPECT_EQ(file.length, 0xFFFFFFFFu);
    RunOk(system, "R:newReadRequest(TfsReadModeDribble, 7)");
    EXPECT_EQ(file.offset, 7u);
    EXPECT_EQ(file.length, 0xFFFFFFFFu);
    // A null string from C++ becomes nil, not an empty string.
    EXPECT_EQ(Eval(system, "R:fileName()"), "nil");
}

TEST_F(TfsBindings, AScriptMayNarrowTheRootButNotWidenIt)
{
    fs.setRoot(u"/res");
    TestLogCapture log;
    const std::string refused =
        "the root may only narrow in function 'setRoot' in func toluaI_PiTfsFileSystem_PiTfsFileSystem_setRoot00";
    // '/resources' shares the leading text "/res" but is a different folder, so a plain prefix
    // comparison would wrongly accept it. '/res/../etc' begins below the root and climbs out
    // again.
    for (const char* path : {"'/'", "'/resources'", "'/res/../etc'", "'/other'", "nil"})
        EXPECT_EQ(ErrorOf(system, std::string("FS:setRoot(") + path + ")"), refused) << path;
    EXPECT_EQ(Eval(system, "FS:getRoot()"), "/res");
    // One log entry for each of the five refused paths.
    EXPECT_EQ(log.count(u"refused", 2), 5);
    RunOk(system, "FS:setRoot('/res/ui'); FS:setRoot('\\\\res\\\\ui\\\\x')");
    EXPECT_EQ(Eval(system, "FS:getRoot()"), "\\res\\ui\\x");
    // This path was accepted a moment ago, but the root now lies below it, so going back would
    // widen the root.
    EXPECT_EQ(ErrorOf(system, "FS:setRoot('/res/ui')"), refused);
}

// On a local file system the new root must stay below the old one with links followed.
TEST_F(TfsBindings, AScriptCannotNarrowTheRootIntoALinkLeadingOutside)
{
    PathRuleTree tree;
    PoStdioTfsFileSystem* stdio = NewStdioTfsFileSystem();
    stdio->tfsFileSystem()->setRoot(tree.rootWide().c_str());
    system->setGlobalUserType("LOCAL", stdio->tfsFileSystem(), "PiTfsFileSystem");
    const std::string root = tree.root().string();
    TestLogCapture log;
    // The link is tried as spelled, in another case and with a folder beyond it, and then the
    // parent folder. After these refusals the root must be unchanged.
    for (const char* below : {"/out", "/OUT", "/out/deeper", "/.."})
        EXPECT_NE(ErrorOf(system, "LOCAL:setRoot('" + root + below + "')"), "") << below;
    EXPECT_EQ(Eval(system, "LOCAL:getRoot()"), root);
    RunOk(system, "LOCAL:setRoot('" + root + "/inside')");
    EXPECT_EQ(Eval(system, "LOCAL:getRoot()"), root + "/inside");
    // The global is cleared before the file system is deleted, so that a script cannot reach it
    // through a dangling pointer.
    system->setGlobalUserType("LOCAL", nullptr, "PiTfsFileSystem");
    stdio->deleteMe();
    EXPECT_TRUE(tree.outsideUntouched());
}

TEST_F(TfsBindings, ConstantsAndNames)
{
    const std::pair<const char*, const char*> values[] = {
        {"TfsResultOk", "0"},           {"TfsResultHardError", "2"},      {"TfsResultNull", "255"},
        {"TfsReadModeDribble", "3"},    {"TfsWriteModeTruncateAndReplace", "2"},
        {"TfsReadLengthInfinity", "4294967295"}, {"TfsDirOpTypeNull", "1"}, {"TfsDirOpTypeMkdir", "2"},
        {"TfsDirOpTypeUtime", "7"},     {"TfsStatErrorCodeCantFindFile", "1"},
        {"TfsCacheTimeoutInfinity", "-1"}, {"TfsCacheTimeoutDoNotCache", "0"},
        {"FileSystemAvManEnvName", "fileSystemAvMan"}, {"FileSystemResourcesEnvName", "fileSystemResources"}};
    // Both engines must show the same values. They are compared as text, so 4294967295 has to
    // print in full and not as -1 or in exponent form.
    for (PixScriptEngine* e : {system, borrower})
        for (const auto& [name, value] : values) EXPECT_EQ(Eval(e, name), value) << name;
}

TEST(TfsBindingPackages, CloseRemovesTheNamesAndConstants)
{
    // The first list names the packages to close, the second the globals that must be gone
    // afterwards, including the cast functions.
    ExpectClosesRemove({"Tfs", "PiTfsFile", "PiTfsFileSystem", "PiTfsFileUser", "PiTfsStatRequest"},
                       {"FileSystemAvManEnvName", "FileSystemResourcesEnvName", "TfsResultOk", "TfsCacheTimeoutDoNotCache",
                        "PiTfsFile", "castToPiTfsFile", "PiTfsFileSystem", "castToPiTfsFileUser", "PixTfsStatRequest",
                        "castToPixTfsStatRequest"});
}

}  // namespace
