// The file service's reading of requests: paths, operations, permissions and query numbers.
#include "AvManHost/FileServPath.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

// Widens byte by byte, so the text in the tables has to be ASCII.
std::u16string Wide(const std::string& text)
{
    return std::u16string(text.begin(), text.end());
}

// One request and the outcome expected of it. In these tables doid 0 is the unsigned caller, 1 is
// root, 5 owns /usr/5 and 6 is some other user.
struct Case
{
    u64 doid;
    // 1 reads, 2 replaces the file and 3 appends to it; 4 stands for a method the service refuses.
    int method;
    std::string command;
    std::map<std::u16string, std::u16string> query;
    bool admitted;
    // The exact refusal text, empty when the request is admitted.
    std::string error;
};

// Runs the request part of a case through the service's reader. The expected fields, admitted and
// error, are not looked at here; comparing them is left to the test.
FileServPlan Read(const Case& c, bool* ok)
{
    // Gives null for an absent key, which the reader can tell from a key with an empty value. The
    // pointer goes into the case's own map and holds as long as the case does.
    const auto q = [&](const WChar* key) -> const WChar* {
        auto it = c.query.find(key);
        return it == c.query.end() ? nullptr : it->second.c_str();
    };
    FileServPlan plan;
    // Kept in a named string so that the pointer passed to the reader stays valid for the whole
    // call.
    const std::u16string command = Wide(c.command);
    *ok = FileServReadRequest(c.doid, c.method, command.c_str(), q, &plan);
    return plan;
}

TEST(FileServPath, AdmitsAndRefusesAsTheFolderRulesSay)
{
    const std::string noPerm = "You do not have permission for this access!";
    const std::string invalid = "this is an invalid path";
    // The rows go folder by folder. For /usr/5/public, doid 6 may read (method 1) but not write
    // (method 2), while the owner 5 may append (method 3). A query key can turn a read into a
    // write: doid 5 with method 1 and tfsmkdir is refused under /resources as a writer. The doid
    // in a path may be hexadecimal, so 0x5 names folder 5.
    const Case cases[] = {
        {0, 1, "/resources/a.txt", {}, true, ""},
        {0, 1, "/resources/system/x", {}, false, "You are not allowed to read the system resource files!"},
        {1, 1, "/resources/system/x", {}, true, ""},
        {5, 2, "/resources/x", {}, false, "You are not allowed to write the resource files!"},
        {1, 2, "/resources/x", {}, true, ""},
        {5, 1, "/resources/x", {{u"tfsmkdir", u"1"}}, false, "You are not allowed to write the resource files!"},
        {1, 2, "/usr/5/private/x", {}, true, ""},
        {6, 1, "/usr/5/public/x", {}, true, ""},
        {6, 2, "/usr/5/public/x", {}, false, noPerm},
        {5, 3, "/usr/5/public/x", {}, true, ""},
        {6, 1, "/usr/5/temp/x", {}, true, ""},
        {6, 1, "/usr/5/private/x", {}, false, noPerm},
        {5, 1, "/usr/5/private/x", {}, true, ""},
        {6, 1, "/usr/5/system/x", {}, true, ""},
        {5, 2, "/usr/5/system/x", {}, false, noPerm},
        {1, 2, "/usr/5/system/x", {}, true, ""},
        {5, 1, "/usr/abc/public/x", {}, false, noPerm},
        {5, 1, "/usr/5/public/", {}, false, noPerm},
        {5, 1, "/usr/5", {}, false, noPerm},
        {5, 1, "/usr/5/other/x", {}, false, noPerm},
        {5, 1, "/usr/0x5/public/x", {}, true, ""},
        {5, 1, "/etc/passwd", {}, false, "You tried to access system files!"},
        {0, 1, "/system/x", {}, true, ""},
        // Writes under /system/ need root, like writes under /resources/.
        {0, 2, "/system/x", {}, false, "You are not allowed to write the system files!"},
        {5, 3, "/system/x", {}, false, "You are not allowed to write the system files!"},
        {1, 2, "/system/x", {}, true, ""},
        {1, 1, "/resources/../x", {}, false, invalid},
        {1, 1, "/resources/%2e%2e/x", {}, false, invalid},
        {1, 1, "/resources/%2E%2e/x", {}, false, invalid},
        {1, 1, "/resources/a%00b", {}, false, invalid},
        {1, 1, "/resources/a%5cb", {}, false, invalid},
        {1, 1, "/resources/a\tb", {}, false, invalid},
        {1, 1, "/resources/a%0ab", {}, false, invalid},
        {1, 4, "/resources/a", {}, false, "bad request method"},
    };
    for (const Case& c : cases) {
        bool ok = false;
        const FileServPlan plan = Read(c, &ok);
        EXPECT_EQ(ok, c.admitted) << c.command << " doid " << c.doid << " method " << c.method;
        // Compared for admitted rows as well, where the error has to stay empty.
        EXPECT_EQ(plan.error, Wide(c.error)) << c.command;
    }
}

// Each spelling of a protected path meets the rule of the path it names on the local file system,
// which reads "\" as "/", drops empty and "." components and matches letters without regard to case.
TEST(FileServPath, RulesHoldForEverySpellingOfAPath)
{
    const std::string noSystem = "You are not allowed to read the system resource files!";
    const std::string noPerm = "You do not have permission for this access!";
    const std::string invalid = "this is an invalid path";
    struct Spelling
    {
        u64 doid;
        int method;
        std::string command;
        std::string normal;  // the path the file is opened by
        std::string error;   // empty when admitted
    };
    // The protected folder is matched as a whole component: "/resources/system" is refused even
    // without anything after it, while "/resources/systemx" is an ordinary name and admitted. The
    // rows with an empty normal path are refused for their syntax, before a folder rule could
    // apply.
    const Spelling cases[] = {
        {0, 1, "/resources//system/x", "/resources/system/x", noSystem},
        {0, 1, "/resources/./system/x", "/resources/system/x", noSystem},
        {0, 1, "//resources/system/x", "/resources/system/x", noSystem},
        {0, 1, "/resources/.//./system/x", "/resources/system/x", noSystem},
        {0, 1, "/resources\\system\\x", "/resources/system/x", noSystem},
        {0, 1, "/Resources/SYSTEM/x", "/resources/system/x", noSystem},
        {0, 1, "/resources/system", "/resources/system", noSystem},
        {0, 1, "/resources/system/", "/resources/system", noSystem},
        {0, 1, "/resources/system/.", "/resources/system", noSystem},
        {0, 1, "/resources/systemx", "/resources/systemx", ""},
        {0, 1, "resources/a.txt", "/resources/a.txt", ""},
        {1, 1, "/resources//system/x", "/resources/system/x", ""},
        {6, 1, "/usr/5//private/x", "/usr/5/private/x", noPerm},
        {6, 1, "/usr/5/./private/x", "/usr/5/private/x", noPerm},
        {6, 1, "/usr//5/private/x", "/usr/5/private/x", noPerm},
        {6, 2, "/usr/5/public//x", "/usr/5/public/x", noPerm},
        {6, 1, "/usr/5\\private\\x", "/usr/5/private/x", noPerm},
        {5, 1, "/usr/5//private//x", "/usr/5/private/x", ""},
        {0, 2, "/resources//x", "/resources/x", "You are not allowed to write the resource files!"},
        {0, 1, "/./etc/passwd", "/etc/passwd", "You tried to access system files!"},
        // The HTTP server has decoded the path once; an escape of path syntax left in it is refused,
        // others are part of the name.
        {0, 1, "/resources/%73ystem/x", "/resources/%73ystem/x", ""},
        {0, 1, "/resources/%2e/system/x", "", invalid},
        {0, 1, "/resources%2fsystem/x", "", invalid},
        {0, 1, "/resources%5Csystem/x", "", invalid},
        {0, 1, "/resources/%252e%252e/x", "", invalid},
        {0, 1, "/resources/system/../a.txt", "", invalid},
        {0, 1, "/resources/x/..\\system/x", "", invalid},
        // The unsigned caller owns no folder, not even that of doid 0.
        {0, 1, "/usr/0/private/x", "/usr/0/private/x", noPerm},
        {0, 2, "/usr/0/public/x", "/usr/0/public/x", noPerm},
        {0, 2, "/usr/0x0/temp/x", "/usr/0x0/temp/x", noPerm},
        {0, 1, "/usr/0/public/x", "/usr/0/public/x", ""},
    };
    for (const Spelling& c : cases) {
        bool ok = false;
        // Read uses the doid, method, command and query alone; the last two values just fill up
        // the Case.
        const FileServPlan plan = Read({c.doid, c.method, c.command, {}, c.error.empty(), c.error}, &ok);
        EXPECT_EQ(ok, c.error.empty()) << c.command << " doid " << c.doid;
        EXPECT_EQ(plan.error, Wide(c.error)) << c.command << " doid " << c.doid;
        // The path is compared for admitted requests. In a refused row the normal form tells the
        // reader which path the spelling stands for.
        if (ok) {
            EXPECT_EQ(plan.path, Wide(c.normal)) << c.command;
        }
    }
}

// The function takes the raw command, before any request has been read, so it has to see through
// spellings itself. The answer is false just for files below /resources/. Everything else is
// sandboxed, including the bare "/resources" and a path with ".." that begins there but leads to a
// user's folder.
TEST(FileServPath, UserFilesAndErrorsAreSandboxedWhateverTheSpelling)
{
    const std::pair<std::string, bool> cases[] = {
        {"/resources/a.txt", false},   {"/resources//a.txt", false},      {"/usr/5/public/a.txt", true},
        {"//usr/5/public/a.txt", true}, {"/./usr/5/public/a.txt", true},  {"\\usr\\5\\public\\a", true},
        {"/system/s.txt", true},       {"//system/s.txt", true},          {"/etc/passwd", true},
        {"/resources/../usr/5/a", true}, {"/resources", true},
    };
    for (const auto& [command, sandboxed] : cases)
        EXPECT_EQ(FileServSandboxedPath(Wide(command)), sandboxed) << command;
}

TEST(FileServPath, UrlPathIsDecodedOnceIntoTheSamePath)
{
    EXPECT_EQ(FileServUrlPath(u"/usr/7/public/a.txt"), u"/usr/7/public/a.txt");
    // The percent sign itself becomes %25, so a file named "a%41" travels as "a%2541" and one
    // decoding gives "a%41" back, not "aA". Space, plus, question mark and hash are escaped too,
    // since they would otherwise be read as URL syntax or changed on the way. The slashes stay as
    // separators.
    EXPECT_EQ(FileServUrlPath(u"/usr/7/public/a%41 b+c?d#e"), u"/usr/7/public/a%2541%20b%2Bc%3Fd%23e");
}

TEST(FileServPath, CommandIsLowerCasedCutAndStripped)
{
    bool ok = false;
    FileServPlan plan = Read({5, 1, "/USR/5/Public/A.TXT", {}, true, ""}, &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(plan.path, u"/usr/5/public/a.txt");
    EXPECT_TRUE(plan.hasOwner);
    // The owner is taken from the component after /usr/, here "5", and not from the caller, who
    // merely happens to have the same doid.
    EXPECT_EQ(plan.ownerDoid, 5u);
    EXPECT_EQ(plan.root, FileServRoot::Usr);

    // All trailing slashes go, not just the last one.
    plan = Read({0, 1, "/resources/dir///", {}, true, ""}, &ok);
    EXPECT_EQ(plan.path, u"/resources/dir");
    EXPECT_EQ(plan.root, FileServRoot::Resources);

    // The prefix has 11 characters, so the command is 311 long and the plan keeps the first 191.
    // An overlong name is cut, not refused.
    const std::string longName = "/resources/" + std::string(300, 'a');
    plan = Read({0, 1, longName, {}, true, ""}, &ok);
    EXPECT_EQ(plan.path.size(), 191u);
}

TEST(FileServPath, QueryKeysChooseTheOperationAndModes)
{
    // The method and query of a request, with the operation and the pair of modes they should lead
    // to. One of the two modes is Null in every row, so a plan either reads or writes.
    struct OpCase
    {
        int method;
        std::map<std::u16string, std::u16string> query;
        FileServOp op;
        TfsReadMode read;
        TfsWriteMode write;
        bool extended;
    };
    // For tfsmkdir, tfsrmdir and tfsunlink the key outweighs the method: a request with method 1
    // gets a write mode, and with it the write permission rules. With tfslist the presence of the
    // key picks the operation and its value picks the extended form, so "0" still lists. A
    // downloadrate of 0 counts as no rate and leaves the read atomic.
    const OpCase cases[] = {
        {1, {}, FileServOp::File, TfsReadModeAtomic, TfsWriteModeNull, false},
        {2, {}, FileServOp::File, TfsReadModeNull, TfsWriteModeTruncateAndReplace, false},
        {3, {}, FileServOp::File, TfsReadModeNull, TfsWriteModeAppend, false},
        {1, {{u"tfsmkdir", u"1"}}, FileServOp::Mkdir, TfsReadModeNull, TfsWriteModeTruncateAndReplace, false},
        {1, {{u"tfsrmdir", u"1"}}, FileServOp::Rmdir, TfsReadModeNull, TfsWriteModeTruncateAndReplace, false},
        {1, {{u"tfsunlink", u"1"}}, FileServOp::Unlink, TfsReadModeNull, TfsWriteModeTruncateAndReplace, false},
        {1, {{u"tfstmpfile", u"1"}}, FileServOp::Tmpfile, TfsReadModeAtomic, TfsWriteModeNull, false},
        {1, {{u"tfsstat", u"1"}}, FileServOp::Stat, TfsReadModeAtomic, TfsWriteModeNull, false},
        {1, {{u"tfslist", u"0"}}, FileServOp::List, TfsReadModeAtomic, TfsWriteModeNull, false},
        {1, {{u"tfslist", u"1"}}, FileServOp::List, TfsReadModeAtomic, TfsWriteModeNull, true},
        {1, {{u"contread", u"1"}}, FileServOp::File, TfsReadModeContinuous, TfsWriteModeNull, false},
        {1, {{u"downloadrate", u"8000"}}, FileServOp::File, TfsReadModeDribble, TfsWriteModeNull, false},
        {1, {{u"downloadrate", u"0"}}, FileServOp::File, TfsReadModeAtomic, TfsWriteModeNull, false},
        // The first key of the table wins.
        {1, {{u"tfsstat", u"1"}, {u"tfsmkdir", u"1"}}, FileServOp::Mkdir, TfsReadModeNull,
         TfsWriteModeTruncateAndReplace, false},
    };
    for (const OpCase& c : cases) {
        bool ok = false;
        // Doid 1 is used because the rows that write under /resources/ would be refused for other
        // callers.
        const FileServPlan plan = Read({1, c.method, "/resources/x", c.query, true, ""}, &ok);
        // Stops at the first refusal, since the fields of a refused plan would say nothing about
        // the choice of operation.
        ASSERT_TRUE(ok);
        EXPECT_EQ(plan.op, c.op);
        EXPECT_EQ(plan.readMode, c.read);
        EXPECT_EQ(plan.writeMode, c.write);
        EXPECT_EQ(plan.extendedList, c.extended);
    }
}

TEST(FileServPath, QueryNumbersAreWholeAndRatesClamped)
{
    bool ok = false;
    // The offset does not fit in 32 bits and has to come through whole. 0x10 is read as
    // hexadecimal 16, and the rate is cut to 2147483647, the largest signed 32-bit value.
    FileServPlan plan = Read(
        {0, 1, "/resources/x", {{u"tfsoffset", u"5000000000"}, {u"requestid", u"0x10"}, {u"downloadrate", u"99999999999"}}, true, ""},
        &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(plan.offset, 5000000000u);
    EXPECT_EQ(plan.requestId, 16u);
    EXPECT_EQ(plan.downloadRate, 2147483647u);

    // A number counts as a whole or not at all: "12x" gives 0 and not 12, and "-1" gives 0 instead
    // of wrapping to a huge id.
    plan = Read({0, 1, "/resources/x", {{u"tfsoffset", u"12x"}, {u"requestid", u"-1"}}, true, ""}, &ok);
    EXPECT_EQ(plan.offset, 0u);
    EXPECT_EQ(plan.requestId, 0u);

    u64 n = 0;
    // This is 2^64 - 1, the largest value that fits. The next number up has to fail instead of
    // wrapping to 0, and "0x" fails because no digit follows the prefix.
    EXPECT_TRUE(FileServParseNumber(u"18446744073709551615", &n));
    EXPECT_EQ(n, ~u64(0));
    EXPECT_FALSE(FileServParseNumber(u"18446744073709551616", &n));
    EXPECT_FALSE(FileServParseNumber(u"0x", &n));
    EXPECT_FALSE(FileServParseNumber(u"", &n));
}

TEST(FileServPath, UserFolderRuleLogsItsReason)
{
    // The part of the path after "/usr/" and the reason logged when it is refused.
    struct R
    {
        std::string rest;
        std::string reason;
    };
    // The rows move along the path and break it one step later each time: no slash after the doid,
    // no doid at all, a doid that is not a number, no slash after the folder, no file name, an
    // unknown folder. The last is well formed and fails on ownership, as the caller is 6 and the
    // folder belongs to 5.
    const R cases[] = {
        {"5", "you need more than just a doid"},
        {"/public/x", "you need more than just a doid"},
        {"abc/public/x", "\"abc/public/x\" does not start with a valid doid"},
        {"5/public", "there is no base directory"},
        {"5/public/", "there is nothing after the base directory"},
        {"5/other/x", "a bad base directory was specified"},
        {"5/private/x", "only the owner can access private directories: 5/private/x"},
    };
    for (const R& c : cases) {
        // Fresh for each row, so a reason left over from the row before cannot make a check pass.
        u64 owner = 0;
        std::string reason;
        EXPECT_FALSE(FileServUserFolderAllowed(6, Wide(c.rest), TfsReadModeAtomic, TfsWriteModeNull, &owner, &reason));
        EXPECT_EQ(reason, c.reason);
    }
}

} // namespace
