/*
 * Supplies the version numbers and texts of the build. The texts are built on first use and never
 * freed, so the returned pointers stay valid.
 */
#include "ZamtaProcessApi/ZamtaVersion.h"

#include "Os/OsVersionNote.h"
#include "UnicodeApi/StdlibU.h"
#include "ZamtaProcessApi/LocalFile.h"

namespace {

constexpr unsigned kBuildNumber = 9240;
constexpr BuildMode kBuildMode = BuildMode::Final;

// The library's file version, read back from the file by OsReadVersionNote.
[[gnu::section(OS_VERSION_NOTE_SECTION), gnu::used]] const OsVersionNote kVersionNote = {
    OsVersionNoteMagic, {ZamtaVersionMajor, ZamtaVersionMinor, kBuildNumber, 0}};

}  // namespace

unsigned ZamtaVersionBuildNumber()
{
    return kBuildNumber;
}

const WChar* ZamtaVersionMajorString()
{
    return u"trunk";
}

const WChar* ZamtaVersionBuildNumberString()
{
    static const WChar* text = [] {
        WChar* t = new WChar[10];
        // Pads to at least three digits; 9240 already has four and prints unchanged.
        SnprintfU(t, 10, u"%03u", kBuildNumber);
        return t;
    }();
    return text;
}

const WChar* ZamtaVersionResourceNumberString()
{
    static const WChar* text = [] {
        WChar* t = new WChar[10];
        const WChar* name = u"Resources\\version.txt";
        u64 n = 0;
        u8* file = LocalFileExistsAsObjectName(name) ? LocalFileBloadAsObjectName(name, &n) : nullptr;
        if (!file) {
            // Stands in when the file is missing or cannot be read.
            SnprintfU(t, 10, u"00");
            return t;
        }
        u64 i = 0;
        // Takes at most nine characters, which leaves the tenth unit for the terminator, and stops
        // at a NUL, space or line break: "123\r\n" gives "123". The buffer has no terminator, so i
        // < n must be tested before file[i].
        while (i < n && i < 9 && file[i] != 0 && file[i] != '\n' && file[i] != '\r' && file[i] != ' ') {
            t[i] = file[i];
            ++i;
        }
        t[i] = 0;
        delete[] file;
        return t;
    }();
    return text;
}

const WChar* ZamtaVersionString()
{
    static const WChar* text = [] {
        WChar* t = new WChar[80];
        // With a resource number of "123" the text ends in ".9240r123".
        SnprintfU(t, 80, u"%d.%d.%03ur%s", ZamtaVersionMajor, ZamtaVersionMinor, kBuildNumber,
                  ZamtaVersionResourceNumberString());
        return t;
    }();
    return text;
}

BuildMode ZamtaVersionBuildMode()
{
    return kBuildMode;
}

const char* ZamtaBuildModeName(BuildMode mode)
{
    switch (mode) {
    case BuildMode::Debug: return "Debug";
    case BuildMode::Release: return "Release";
    // Any value other than Debug and Release is named "Final".
    default: return "Final";
    }
}
