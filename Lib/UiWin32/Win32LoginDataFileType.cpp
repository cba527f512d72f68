#include "UiWin32/Win32LoginDataFileType.h"

#include "LogApi/Log.h"
#include "Os/OsChildProcess.h"
#include "Os/OsClock.h"
#include "Os/OsFile.h"
#include "Os/OsProcess.h"
#include "Os/OsQuitSignals.h"
#include "Os/OsRegistry.h"
#include "ZamtaProcessApi/LocalPath.h"
#include "ZamtaProcessApi/ZamtaRootPath.h"
#include "ZamtaText/ZamtaSnprintf.h"

#include <cstdio>
#include <cstring>

static LogFacilityHandle sLog(u"UiWin32");

namespace {

constexpr const char* kMimeKey = "MIME\\Database\\Content Type\\application/zamta.login";

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

void SetText(const char* key, const char* name, const char* text)
{
    // The stored length is the text's, without its terminator.
    OsRegistrySetValue(OsRegistryRoot::ClassesRoot, key, name, OsRegistryTypeString, text,
                       static_cast<u32>(std::strlen(text)));
}

// Deletes a key after its subkeys, the first one each time; false when a deletion failed.
bool DeleteKeyWithSubkeys(const std::string& key)
{
    if (OsRegistryOpenKey(OsRegistryRoot::ClassesRoot, key.c_str()) != OsRegistryOk)
        return false;
    char name[261];
    while (OsRegistryEnumKey(OsRegistryRoot::ClassesRoot, key.c_str(), 0, name, sizeof name) == OsRegistryOk)
        if (!DeleteKeyWithSubkeys(key + "\\" + name))
            return false;
    // A key that held no values of its own ends with its last subkey.
    const int result = OsRegistryDeleteKey(OsRegistryRoot::ClassesRoot, key.c_str());
    return result == OsRegistryOk || result == OsRegistryNotFound;
}

std::string DataHome()
{
    const char* data = OsGetenv("XDG_DATA_HOME");
    if (data != nullptr && data[0] == '/')
        return data;
    const char* home = OsGetenv("HOME");
    return home != nullptr && home[0] == '/' ? std::string(home) + "/.local/share" : std::string();
}

void MakeFolders(const std::string& path)
{
    for (size_t i = 1; i <= path.size(); ++i)
        if (i == path.size() || path[i] == '/')
            OsFileMakeDirectory(path.substr(0, i).c_str());
}

bool WriteFile(const std::string& path, const std::string& text)
{
    FILE* f = OsFileOpen(path.c_str(), "wb");
    if (f == nullptr)
        return false;
    const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    return std::fclose(f) == 0 && ok;
}

// Runs a refresh tool with an argument vector when it is installed; waits at most 10 s.
void RunTool(const std::vector<std::string>& args)
{
    OsChildProcess child;
    if (OsSpawnWithPipes(args, &child) != 0) {
        ZLOG(sLog, 4, u"%a not run (not installed)\n", args[0].c_str());
        return;
    }
    int status = 0;
    bool ended = false;
    const double deadline = OsMonotonicSeconds() + 10.0;
    while (!(ended = OsTryReapChild(child.pid, &status)) && OsMonotonicSeconds() < deadline)
        OsSleepMilliseconds(5);
    if (!ended)
        OsEndChild(child.pid, 1000);
    OsClosePipe(&child.outFd);
    OsClosePipe(&child.errFd);
    ZLOG(sLog, 4, u"%a ended with status %d\n", args[0].c_str(), ended ? status : -1);
}

void RefreshCaches(const std::string& data)
{
    RunTool({"update-mime-database", data + "/mime"});
    RunTool({"update-desktop-database", data + "/applications"});
}

// A word of the Exec line: quoted, with the characters the quoting reserves escaped, then the
// value's own escapes (backslash) and the field-code escape (percent).
std::string ExecWord(const std::string& word)
{
    std::string quoted = "\"";
    for (char c : word) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    quoted += '"';
    std::string out;
    for (char c : quoted) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '%')
            out += "%%";
        else
            out += c;
    }
    return out;
}

}  // namespace

bool RemoveCommandLineOption(char* text, const char* option)
{
    const size_t n = std::strlen(option);
    if (n == 0)
        return false;
    bool removed = false;
    char* p = text;
    while ((p = std::strstr(p, option)) != nullptr) {
        const char after = p[n];
        if (after == 0 || IsBlank(after)) {
            std::memmove(p, p + n, std::strlen(p + n) + 1);
            removed = true;
        } else {
            ++p;
        }
    }
    return removed;
}

std::string Win32LoginDataOpenCommand(const char* commandLine, const char* currentFolder)
{
    if (std::strstr(commandLine, " -cdr") != nullptr)
        return std::string(commandLine).substr(0, Win32OpenCommandChars);
    ZLOG(sLog, 4, u"Command line: %a\n", commandLine);
    std::string program;
    std::string arguments;
    if (commandLine[0] == '"') {
        const char* end = std::strchr(commandLine + 1, '"');
        if (end == nullptr) {
            program = commandLine + 1;
        } else {
            program.assign(commandLine + 1, end);
            arguments = end[1] == ' ' ? end + 2 : end + 1;
        }
    } else {
        const char* blank = std::strchr(commandLine, ' ');
        if (blank == nullptr) {
            program = commandLine;
        } else {
            program.assign(commandLine, blank);
            arguments = blank + 1;
        }
    }
    std::vector<char> args(arguments.begin(), arguments.end());
    args.push_back(0);
    RemoveCommandLineOption(args.data(), " -install");
    RemoveCommandLineOption(args.data(), " -lbw");
    const bool rooted = program.size() > 0 && (program[0] == '/' || program[0] == '\\' ||
                                               (program.size() > 1 && program[1] == ':'));
    const std::string path = rooted ? program : std::string(currentFolder) + "/" + program;
    char command[Win32OpenCommandChars + 1];
    ZamtaSnprintf(command, sizeof command, "\"%s\" %s -lbw -cdr", path.c_str(), args.data());
    ZLOG(sLog, 4, u"Setting command line to: %a\n", command);
    return command;
}

std::string Win32ProcessCommandLine(const std::vector<std::string>& args)
{
    std::string line;
    for (size_t i = 0; i < args.size(); ++i) {
        if (i > 0)
            line += ' ';
        if (args[i].find(' ') != std::string::npos)
            line += "\"" + args[i] + "\"";
        else
            line += args[i];
    }
    return line;
}

std::string Win32LoginDataMimePackage()
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
           "  <mime-type type=\"application/zamta.login\">\n"
           "    <comment>Zamta Login Data</comment>\n"
           "    <glob pattern=\"*.ZLG\"/>\n"
           "    <glob pattern=\"*.zlg\"/>\n"
           "  </mime-type>\n"
           "</mime-info>\n";
}

std::string Win32LoginDataDesktopEntry(const std::string& program, const std::vector<std::string>& arguments)
{
    std::string exec = ExecWord(program);
    for (const std::string& a : arguments)
        exec += " " + ExecWord(a);
    exec += " %f";
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Zamta Login Data\n"
           "Exec=" +
           exec +
           "\n"
           "MimeType=application/zamta.login\n"
           "NoDisplay=true\n"
           "Terminal=false\n";
}

void RegisterLoginDataFileType()
{
    std::vector<std::string> args;
    if (!OsProcessArguments(&args) || args.empty())
        args = {"ZamtaStation"};
    char folder[LocalPathMax];
    if (OsFileGetCwd(folder, sizeof folder) == nullptr)
        folder[0] = 0;
    const std::string command = Win32LoginDataOpenCommand(Win32ProcessCommandLine(args).c_str(), folder);

    SetText(".ZLG", "", "zamtaLoginData");
    SetText(".ZLG", "Content Type", "application/zamta.login");
    SetText("zamtaLoginData", "", "Zamta Login Data");
    const unsigned char editFlags[4] = {0x00, 0x00, 0x01, 0x00};
    OsRegistrySetValue(OsRegistryRoot::ClassesRoot, "zamtaLoginData", "EditFlags", OsRegistryTypeBinary, editFlags,
                       sizeof editFlags);
    SetText("zamtaLoginData\\shell", "", "open");
    SetText("zamtaLoginData\\shell\\open\\command", "", command.c_str());
    SetText("zamtaLoginData\\shell\\open\\ddeexec", "", "open: %1");
    SetText("zamtaLoginData\\shell\\open\\ddeexec\\Application", "", "Zamta");
    SetText("zamtaLoginData\\shell\\open\\ddeexec\\IfExec", "", "open: %1");
    SetText("zamtaLoginData\\shell\\open\\ddeexec\\Topic", "", "System");
    SetText(kMimeKey, "Extension", ".ZLG");

    // The desktop's half: the program itself with the same arguments, each quoted.
    const std::string data = DataHome();
    if (data.empty())
        return;
    char program[LocalPathMax];
    const WChar* exe = ZamtaExecutableFullPath();
    if (!LocalPathToUtf8(exe, std::char_traits<WChar>::length(exe), program, sizeof program))
        return;
    std::vector<std::string> execArgs(args.begin() + 1, args.end());
    if (Win32ProcessCommandLine(args).find(" -cdr") == std::string::npos) {
        std::vector<std::string> kept;
        for (const std::string& a : execArgs)
            if (a != "-install" && a != "-lbw")
                kept.push_back(a);
        kept.push_back("-lbw");
        kept.push_back("-cdr");
        execArgs = kept;
    }
    MakeFolders(data + "/mime/packages");
    MakeFolders(data + "/applications");
    const bool mime = WriteFile(data + "/mime/packages/zamta-login.xml", Win32LoginDataMimePackage());
    const bool desktop =
        WriteFile(data + "/applications/zamtaLoginData.desktop", Win32LoginDataDesktopEntry(program, execArgs));
    if (!mime || !desktop)
        ZLOG(sLog, 3, u"The login-data file type's desktop files could not be written below %a\n", data.c_str());
    RefreshCaches(data);
}

void UnregisterLoginDataFileType()
{
    DeleteKeyWithSubkeys(".ZLG");
    DeleteKeyWithSubkeys("zamtaLoginData");
    DeleteKeyWithSubkeys(kMimeKey);
    const std::string data = DataHome();
    if (data.empty())
        return;
    OsFileUnlink((data + "/mime/packages/zamta-login.xml").c_str());
    OsFileUnlink((data + "/applications/zamtaLoginData.desktop").c_str());
    RefreshCaches(data);
}
