/*
 * Appends timestamped entries to a text file that is opened at the first write and then kept open
 * in gStream. SysLogWrite gets the file name from Path, which computes it once and keeps it in
 * gPath, and flushes after each entry. SysLogClose and SysLogSetPath drop the stream, so the next
 * write opens the file again. An exit handler, registered at the first write, adds a last entry if
 * the stream is still open by then.
 */
#include "ZamtaProcessApi/LocalPath.h"
#include "Os/OsFile.h"
#include "LogApi/SysLog.h"

#include "Os/OsClock.h"
#include "Os/OsLocalFile.h"
#include "Os/OsStream.h"
#include "UnicodeApi/StdlibU.h"
#include "UnicodeApi/UnicodeFunctions.h"
#include "ZamtaProcessApi/ZamtaRootPath.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

const char* const SysLogSubsysBoot = "BOOT";
const char* const SysLogSubsysClient = "CLIENT";
const char* const SysLogSubsysAGP = "AGP";

namespace {

constinit std::FILE* gStream = nullptr;
constinit char* gPath = nullptr;
constinit bool gExitHandlerInstalled = false;

void WriteQuit()
{
    if (gStream == nullptr)
        return;
    std::fprintf(gStream, "@%lld;%s\nQUIT=atexit\n\n", static_cast<long long>(OsCalendarSeconds()),
                 SysLogSubsysClient);
    std::fclose(gStream);
    gStream = nullptr;
}

// "<root>/syslog.txt"; empty when it does not fit.
const char* Path()
{
    if (gPath != nullptr)
        return gPath;
    const size_t size = LocalPathMax;
    gPath = new char[size];
    gPath[0] = 0;
    const WChar* root = PlatformDefaultZamtaRootPath();
    const size_t units = WcslenU(root);
    const u32 bytes = WcharToUtf8Length(root, static_cast<u32>(units));
    static const char kName[] = "/syslog.txt";
    // sizeof kName counts the terminator, so a path that just fills the buffer is accepted and the
    // memcpy also ends the string.
    if (bytes + sizeof kName <= size) {
        ConvertWcharToUtf8(gPath, bytes, root, static_cast<u32>(units));
        std::memcpy(gPath + bytes, kName, sizeof kName);
    }
    return gPath;
}

}  // namespace

void SysLogWrite(const char* tag, const char* format, ...)
{
    if (!gExitHandlerInstalled) {
        // Set before any attempt to open the file, so later writes do not register the handler
        // again; without a stream WriteQuit returns at once.
        gExitHandlerInstalled = true;
        std::atexit(WriteQuit);
    }
    if (gStream == nullptr) {
        const char* path = Path();
        if (path[0] == 0)
            return;
        gStream = OsOpenPrivateStream(path, "a");
        if (gStream == nullptr)
            return;
    }
    std::fprintf(gStream, "@%lld;%s\n", static_cast<long long>(OsCalendarSeconds()), tag != nullptr ? tag : "");
    if (format != nullptr) {
        va_list args;
        va_start(args, format);
        std::vfprintf(gStream, format, args);
        va_end(args);
    }
    std::fputs("\n", gStream);
    std::fflush(gStream);
}

void SysLogClose()
{
    if (gStream != nullptr) {
        std::fclose(gStream);
        gStream = nullptr;
    }
}

// Closes first, so that the next write opens the new file. Null brings back the default path,
// which Path computes when it is next needed.
void SysLogSetPath(const char* path)
{
    SysLogClose();
    delete[] gPath;
    gPath = nullptr;
    if (path != nullptr) {
        const size_t length = std::strlen(path);
        gPath = new char[length + 1];
        std::memcpy(gPath, path, length + 1);
    }
}
