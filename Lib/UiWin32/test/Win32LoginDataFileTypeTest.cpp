// The login-data file type: the option removal and open-command rules, the registry table written
// to the classes root, the freedesktop.org files with their refresh tools, and the removal of
// every key.
#include "Os/OsEnvironment.h"
#include "Os/OsProcess.h"
#include "Os/OsRegistry.h"
#include "UiWin32/Win32LoginDataFileType.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The option is given with its leading space, and that space is removed with it, so "a -lbw b"
// becomes "a b". This is also why an option at the very start of the text is not found. A match
// counts only if a space, a tab or the end of the text follows, which spares -lbwx and -installer.
// Every whole match goes, as the row with three of them shows.
TEST(LoginDataFileType, RemoveCommandLineOptionTakesOnlyWholeOptions)
{
    struct Case
    {
        const char* text;
        const char* option;
        const char* result;
        bool removed;
    };
    const Case cases[] = {
        {"a -lbw b", " -lbw", "a b", true},
        {"a -lbw", " -lbw", "a", true},
        {"a -lbwx b", " -lbw", "a -lbwx b", false},
        {"a -lbw\tb -lbw -lbw", " -lbw", "a\tb", true},
        {"-lbw b", " -lbw", "-lbw b", false},
        {"x -install -installer", " -install", "x -installer", true},
    };
    for (const Case& c : cases) {
        // Each row needs a writable copy, because the function edits the characters in place.
        std::string text = c.text;
        EXPECT_EQ(RemoveCommandLineOption(text.data(), c.option), c.removed) << c.text;
        // Compared as C strings: the function shortens the text by moving its terminator, while
        // the size kept by std::string still has the old length.
        EXPECT_STREQ(text.c_str(), c.result) << c.text;
    }
}

// A line that already ends in -cdr comes back unchanged. Otherwise the program is put in quotes,
// -lbw and -install are taken out of the arguments, and " -lbw -cdr" is added at the end, so "-d 3
// -lbw -install -e" becomes "-d 3 -e -lbw -cdr". A program without a folder gets the one passed as
// second argument. With no arguments at all two spaces remain, as the separator is written in any
// case.
TEST(LoginDataFileType, OpenCommandCases)
{
    struct Case
    {
        std::string line;
        std::string command;
    };
    const std::string longArgs(2000, 'a');
    const Case cases[] = {
        {"\"/opt/z/ZamtaStation\" -x -cdr", "\"/opt/z/ZamtaStation\" -x -cdr"},
        {"/opt/z/ZamtaStation -d 3 -lbw -install -e", "\"/opt/z/ZamtaStation\" -d 3 -e -lbw -cdr"},
        {"/opt/z/ZamtaStation -a -lbwx", "\"/opt/z/ZamtaStation\" -a -lbwx -lbw -cdr"},
        {"ZamtaStation -d 3", "\"/home/u/ZamtaStation\" -d 3 -lbw -cdr"},
        {"\"/opt/my z/ZamtaStation\" -a", "\"/opt/my z/ZamtaStation\" -a -lbw -cdr"},
        {"/opt/z/ZamtaStation", "\"/opt/z/ZamtaStation\"  -lbw -cdr"},
        {"C:\\Z\\Zamta.exe -a", "\"C:\\Z\\Zamta.exe\" -a -lbw -cdr"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Win32LoginDataOpenCommand(c.line.c_str(), "/home/u"), c.command) << c.line;
    // The result is limited to 1023 characters. The quoted program and its space take 7, which
    // leaves room for 1016 of the 2000 letters, so the closing options are cut away as well.
    const std::string cut = Win32LoginDataOpenCommand(("/p/Z " + longArgs).c_str(), "/home/u");
    EXPECT_EQ(cut.size(), 1023u);
    EXPECT_EQ(cut, ("\"/p/Z\" " + longArgs).substr(0, 1023));
    // The program is quoted and an argument is quoted when it holds a space, so -a stays bare.
    EXPECT_EQ(Win32ProcessCommandLine({"/opt/my z/Z", "-a", "b c"}), "\"/opt/my z/Z\" -a \"b c\"");
}

// A file that cannot be opened reads as an empty string, so a missing file fails the comparison
// that follows instead of throwing here. Binary mode keeps the bytes as they were written.
std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Turns the registry store, the XDG data folder and the tool search path towards one temporary
// folder, so that registration can run for real without touching the settings of the user who runs
// the tests.
class LoginDataRegistration : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The seed and the address of the fixture keep runs apart, but both can repeat, so
        // anything left under the same name is removed before the folder is created.
        folder_ = fs::temp_directory_path() / ("zamta-zlg-" + std::to_string(::testing::UnitTest::GetInstance()
                                                                                  ->random_seed()) +
                                               "-" + std::to_string(reinterpret_cast<uintptr_t>(this)));
        fs::remove_all(folder_);
        fs::create_directories(folder_ / "bin");
        OsRegistrySetLocations((folder_ / "reg").c_str(), nullptr);
        OsSetenv("XDG_DATA_HOME", (folder_ / "data").c_str());
        // Stub refresh tools that record how they were run.
        for (const char* tool : {"update-mime-database", "update-desktop-database"}) {
            const fs::path script = folder_ / "bin" / tool;
            // The stream is a temporary that closes at the end of this statement. The script must
            // be closed before it is run, since Linux refuses to execute a file that is open for
            // writing. Each run appends its name and arguments to calls.txt.
            std::ofstream(script) << "#!/bin/sh\necho \"" << tool << " $*\" >> \"" << (folder_ / "calls.txt").string()
                                  << "\"\n";
            // Adds the execute bit, without which the search along PATH would pass over the stub.
            fs::permissions(script, fs::perms::owner_all);
        }
        const char* path = OsGetenv("PATH");
        // Copied into a string at once, because the pointer refers to the environment that the
        // next line changes.
        oldPath_ = path != nullptr ? path : "";
        // The stub folder comes first so that the stubs win over installed tools of the same name;
        // the rest of the path stays usable.
        OsSetenv("PATH", ((folder_ / "bin").string() + ":" + oldPath_).c_str());
    }
    void TearDown() override
    {
        // The environment and the registry locations are put back before the folder is deleted, so
        // nothing still points into it.
        OsSetenv("PATH", oldPath_.c_str());
        OsUnsetenv("XDG_DATA_HOME");
        OsRegistrySetLocations(nullptr, nullptr);
        fs::remove_all(folder_);
    }

    // Builds the string from the stored size and not up to a terminator, so a stored terminator or
    // an embedded zero byte would show in the comparison. "<missing>" keeps an absent value apart
    // from an empty one.
    static std::string Value(const char* key, const char* name, u32* type)
    {
        char data[2048];
        u32 size = sizeof data;
        if (OsRegistryQueryValue(OsRegistryRoot::ClassesRoot, key, name, type, data, &size) != OsRegistryOk)
            return "<missing>";
        return std::string(data, size);
    }

    fs::path folder_;
    std::string oldPath_;
};

TEST_F(LoginDataRegistration, RegisterWritesTheTableAndTheDesktopFilesAndUnregisterRemovesThem)
{
    RegisterLoginDataFileType();

    struct Entry
    {
        const char* key;
        const char* name;
        const char* text;
    };
    const Entry texts[] = {
        {".ZLG", "", "zamtaLoginData"},
        {".ZLG", "Content Type", "application/zamta.login"},
        {"zamtaLoginData", "", "Zamta Login Data"},
        {"zamtaLoginData\\shell", "", "open"},
        {"zamtaLoginData\\shell\\open\\ddeexec", "", "open: %1"},
        {"zamtaLoginData\\shell\\open\\ddeexec\\Application", "", "Zamta"},
        {"zamtaLoginData\\shell\\open\\ddeexec\\IfExec", "", "open: %1"},
        {"zamtaLoginData\\shell\\open\\ddeexec\\Topic", "", "System"},
        {"MIME\\Database\\Content Type\\application/zamta.login", "Extension", ".ZLG"},
    };
    for (const Entry& e : texts) {
        // Reset for each row, so a type left over from the row before cannot satisfy the check.
        u32 type = 0;
        EXPECT_EQ(Value(e.key, e.name, &type), e.text) << e.key << " " << e.name;  // no terminator stored
        EXPECT_EQ(type, OsRegistryTypeString) << e.key;
    }
    u32 type = 0;
    // The length is passed because the literal begins with a zero byte; without it the string
    // would be empty.
    EXPECT_EQ(Value("zamtaLoginData", "EditFlags", &type), std::string("\x00\x00\x01\x00", 4));
    EXPECT_EQ(type, OsRegistryTypeBinary);
    const std::string command = Value("zamtaLoginData\\shell\\open\\command", "", &type);
    EXPECT_EQ(command.substr(0, 2), "\"/") << command;
    EXPECT_NE(command.find("TestUiWin32\" "), std::string::npos) << command;
    // " -lbw -cdr" is 10 characters long. The text before it depends on how the test program was
    // started, so only the start, the program name and this ending are checked.
    EXPECT_EQ(command.substr(command.size() - 10), " -lbw -cdr") << command;
    // The classes root is the user's own store.
    char data[64];
    u32 size = sizeof data;
    EXPECT_EQ(OsRegistryOk, OsRegistryQueryValue(OsRegistryRoot::CurrentUser, "Software\\Classes\\.ZLG", "", nullptr,
                                                 data, &size));

    const std::string mime = ReadFile(folder_ / "data" / "mime" / "packages" / "zamta-login.xml");
    EXPECT_NE(mime.find("<mime-type type=\"application/zamta.login\">"), std::string::npos) << mime;
    EXPECT_NE(mime.find("<glob pattern=\"*.ZLG\"/>"), std::string::npos);
    EXPECT_NE(mime.find("<glob pattern=\"*.zlg\"/>"), std::string::npos);
    const std::string desktop = ReadFile(folder_ / "data" / "applications" / "zamtaLoginData.desktop");
    // On Linux this link gives the full path of the running test program, which the desktop entry
    // must name whatever way the program was started.
    const std::string exe = fs::read_symlink("/proc/self/exe").string();
    EXPECT_NE(desktop.find("Exec=\"" + exe + "\" "), std::string::npos) << desktop;
    EXPECT_NE(desktop.find(" \"-lbw\" \"-cdr\" %f\n"), std::string::npos) << desktop;
    EXPECT_NE(desktop.find("\nMimeType=application/zamta.login\n"), std::string::npos) << desktop;
    EXPECT_EQ(desktop.substr(0, 16), "[Desktop Entry]\n");
    // Comparing the whole file shows that each tool ran once, the MIME one first, and that each
    // was given its own data folder.
    EXPECT_EQ(ReadFile(folder_ / "calls.txt"), "update-mime-database " + (folder_ / "data" / "mime").string() +
                                                   "\nupdate-desktop-database " +
                                                   (folder_ / "data" / "applications").string() + "\n");

    UnregisterLoginDataFileType();
    // Besides the keys of the table this includes "MIME", a parent that exists only because a key
    // was made below it. The check of Software\Classes after the loop extends this to the root
    // itself.
    for (const char* key : {".ZLG", "zamtaLoginData", "zamtaLoginData\\shell\\open\\ddeexec\\Topic",
                            "MIME\\Database\\Content Type\\application/zamta.login", "MIME"})
        EXPECT_EQ(OsRegistryNotFound, OsRegistryOpenKey(OsRegistryRoot::ClassesRoot, key)) << key;
    EXPECT_EQ(OsRegistryNotFound, OsRegistryOpenKey(OsRegistryRoot::CurrentUser, "Software\\Classes"));
    EXPECT_FALSE(fs::exists(folder_ / "data" / "mime" / "packages" / "zamta-login.xml"));
    EXPECT_FALSE(fs::exists(folder_ / "data" / "applications" / "zamtaLoginData.desktop"));
}

// Two layers of escaping meet here. Inside the quotes a backslash goes before each quote, dollar
// sign and backslash, and then every backslash is doubled because the entry's value is itself an
// escaped string. One backslash in C:\x therefore ends up as four in the file. A percent sign is
// doubled so that it is not taken for a field code, while the closing %f stays bare because it is
// one.
TEST(LoginDataFileType, DesktopExecQuotesEveryArgument)
{
    const std::string entry = Win32LoginDataDesktopEntry("/opt/my z/Zamta", {"-a", "say \"hi\" $HOME", "C:\\x", "50%"});
    EXPECT_NE(entry.find("Exec=\"/opt/my z/Zamta\" \"-a\" \"say \\\\\"hi\\\\\" \\\\$HOME\" \"C:\\\\\\\\x\" \"50%%\" %f\n"),
              std::string::npos)
        << entry;
}

}  // namespace
