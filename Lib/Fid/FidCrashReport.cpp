// The fatal path of the filter: module table, stack scan, crash dump and text report, the
// registers in the log and the crash dialog.
#include "Fid/Fid.h"
#include "Fid/FidExceptFilter.h"
#include "Fid/FidMiniDump.h"
#include "Fid/StdFidImpl.h"
#include "LogApi/Log.h"
#include "Os/OsDialog.h"
#include "Os/OsMappings.h"
#include "Os/OsProcess.h"
#include "Os/OsRawFile.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>

// The crash path's state the report reads (the filter sets it).
FidExceptionInfo* gFidExceptionPtrs = nullptr;
bool gFidRichDump = false;
FILE* gFidLogFile = nullptr;
// Set before the files are attempted, so a failed attempt counts too.
bool gFidDumpWritten = false;

namespace {

LogFacilityHandle sLog(u"Fid");

// One slot of gModuleTable. An empty name marks an unused slot, and end is the first address past
// the module.
struct ModuleEntry
{
    char name[20];
    uintptr_t base;
    uintptr_t end;
};

// One likely return address found on the stack. module indexes gModuleTable and location is the
// stack address that held the value. words[1] is the value itself, words[0] the word below it and
// words[2] to words[4] the words above.
struct FrameEntry
{
    int module;
    uintptr_t location;
    u64 words[5];
};

constexpr int kModuleSlots = 32;
constexpr int kFrameSlots = 64;
constexpr size_t kScanBytes = 0x80000;
constexpr u64 kLogTail = 38400;

// These tables have static storage because the crash path may start with little stack left. Their
// order of filling matters: gMaps and gModuleTable must be ready before ScanStack, which consults
// both for each candidate word.
ModuleEntry gModuleTable[kModuleSlots];
FrameEntry gFrameTable[kFrameSlots];
OsModule gSnapshot[512];
OsMapping gMaps[4096];
int gMapCount = 0;

// Returns a pointer into path, not a copy, so the result lives only as long as the path's buffer.
const char* BaseName(const char* path)
{
    const char* slash = std::strrchr(path, '/');
    return slash != nullptr ? slash + 1 : path;
}

// Only text is folded to lower case, so word must be given in lower case already.
bool ContainsLower(const char* text, const char* word)
{
    const size_t n = std::strlen(word);
    for (const char* p = text; *p; ++p) {
        size_t i = 0;
        while (i < n && p[i] && std::tolower(static_cast<unsigned char>(p[i])) == word[i])
            ++i;
        if (i == n)
            return true;
    }
    return false;
}

void FillModuleTable(uintptr_t faultAddress)
{
    // Cleared first so that a failed module read leaves an empty table. ModuleOf then answers -1
    // for every address and the stack scan finds no frames.
    std::memset(gModuleTable, 0, sizeof gModuleTable);
    const int count = OsReadModules(gSnapshot, static_cast<int>(ZAMTA_ARRAY_COUNT(gSnapshot)));
    if (count < 0) {
        ZLOG(sLog, 2, u"tag=860d0e05 Cannot create module list.\n");
        return;
    }
    int used = 0;
    for (int i = 0; i < count; ++i) {
        const OsModule& m = gSnapshot[i];
        const char* name = BaseName(m.path);
        // The first two words are searched in the whole path, so a matching directory name keeps a
        // module too. The module holding the fault address qualifies whatever its name, which lets
        // the dialog and the report name it.
        const bool keep = ContainsLower(m.path, "zamta") || ContainsLower(m.path, "debug") ||
                          std::strstr(name, "ogl") != nullptr || std::strstr(name, "d3d") != nullptr ||
                          std::strstr(name, "msvc") != nullptr || (m.base <= faultAddress && faultAddress < m.end);
        if (!keep)
            continue;
        // Goes on rather than stopping, so that each further module that qualifies at least
        // appears in the log.
        if (used == kModuleSlots) {
            ZLOG(sLog, 3, u"no space for module: %a 0x%08llx-0x%08llx\n", name, static_cast<unsigned long long>(m.base),
                 static_cast<unsigned long long>(m.end));
            continue;
        }
        ModuleEntry& e = gModuleTable[used++];
        // At most 19 characters are kept, which leaves the last of the 20 bytes for the
        // terminator.
        std::snprintf(e.name, sizeof e.name, "%.19s", name);
        e.base = m.base;
        e.end = m.end;
    }
}

// The readable mapping holding [address, address + size), or null.
const OsMapping* Readable(uintptr_t address, size_t size)
{
    for (int i = 0; i < gMapCount; ++i) {
        const OsMapping& m = gMaps[i];
        // The span has to fit in a single mapping; one that runs on into the next mapping yields
        // null.
        if (address >= m.begin && address + size <= m.end)
            return m.readable ? &m : nullptr;
    }
    return nullptr;
}

// Whether the bytes just before w form a call (relative, or indirect through memory), or the
// bytes at w are the stack adjustment that follows a call.
__attribute__((no_sanitize("address"))) bool LooksLikeReturnAddress(uintptr_t w)
{
    // The lower bound keeps w - 6 from wrapping below zero. The eight bytes checked are exactly
    // those read below, p[-6] to p[1].
    if (w < 6 || Readable(w - 6, 8) == nullptr)
        return false;
    const u8* p = reinterpret_cast<const u8*>(w);
    // A relative call is E8 plus four displacement bytes, so its opcode sits five bytes before the
    // return address. The indirect form FF 15 also has four more bytes and starts six before. 83
    // C4 adds a byte constant to the stack pointer, as a caller does to drop arguments.
    return p[-5] == 0xE8 || (p[-6] == 0xFF && p[-5] == 0x15) || (p[0] == 0x83 && p[1] == 0xC4);
}

// Index of the table entry holding w, or -1. Addresses in modules that FillModuleTable left out
// also give -1.
int ModuleOf(uintptr_t w)
{
    for (int i = 0; i < kModuleSlots; ++i)
        if (gModuleTable[i].name[0] != 0 && gModuleTable[i].base <= w && w < gModuleTable[i].end)
            return i;
    return -1;
}

// Reads whatever the stack holds, live or not.
__attribute__((no_sanitize("address"))) int ScanStack(uintptr_t start)
{
    std::memset(gFrameTable, 0, sizeof gFrameTable);
    int frames = 0;
    // Rounds down to a word boundary, so 0x1005 becomes 0x1000; the loop then reads aligned words
    // only.
    start &= ~uintptr_t(7);
    const OsMapping* m = Readable(start, 8);
    if (m == nullptr)
        return 0;
    // Stops after 512 KB or at the end of the mapping, whichever comes first. Comparing the
    // distance avoids computing an address past the mapping.
    const uintptr_t end = m->end - start > kScanBytes ? start + kScanBytes : m->end;
    for (uintptr_t at = start; at + 8 <= end && frames < kFrameSlots; at += 8) {
        const u64 w = *reinterpret_cast<const u64*>(at);
        if (w == 0)
            continue;
        const int module = ModuleOf(static_cast<uintptr_t>(w));
        // Both tests are needed: a pointer to a module's data passes the first, and only the bytes
        // around the target suggest a call. Stale return addresses pass as well, so the frames are
        // candidates and not a proven call chain.
        if (module < 0 || !LooksLikeReturnAddress(static_cast<uintptr_t>(w)))
            continue;
        FrameEntry& f = gFrameTable[frames++];
        f.module = module;
        f.location = at;
        for (int k = 0; k < 5; ++k) {
            const uintptr_t a = at - 8 + 8 * static_cast<uintptr_t>(k);
            // For the first word scanned, k = 0 gives start - 8, which lies below the scanned
            // span, so Readable has to confirm it. Words past the end are recorded as 0.
            f.words[k] = a >= start - 8 && a + 8 <= end && Readable(a, 8) ? *reinterpret_cast<const u64*>(a) : 0;
        }
    }
    return frames;
}

// Formats into a stack buffer and writes it to fd.
__attribute__((format(printf, 2, 3))) void Put(int fd, const char* format, ...)
{
    char line[512];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    // vsnprintf returns the length the full text needs, not what it stored. A line needing 600
    // bytes is therefore written as the 511 that fit, without the terminator.
    if (n > 0)
        OsRawWrite(fd, line, static_cast<size_t>(n) < sizeof line ? static_cast<size_t>(n) : sizeof line - 1);
}

// Prints what the tables hold, so FillModuleTable and ScanStack must have run, and frames must be
// the count ScanStack returned.
void WriteTextReport(int fd, const char* name, uintptr_t address, const OsRegisters& r, int frames)
{
    Put(fd, "File name: %s\nCRASHDUMP built %s %s\n", name, __DATE__, __TIME__);
    Put(fd, "Exception address: 0x%08llx\n", static_cast<unsigned long long>(address));
    Put(fd, "Registers:\n");
    const u64 values[9] = {r.rip, r.rsp, r.rbp, r.rax, r.rbx, r.rcx, r.rdx, r.rsi, r.rdi};
    // The labels are the 32-bit register names, but the values are the full 64-bit registers in
    // the same order as the array above.
    const char* names[9] = {"eip", "esp", "ebp", "eax", "ebx", "ecx", "edx", "esi", "edi"};
    for (int i = 0; i < 9; ++i)
        Put(fd, "%s: 0x%08llx\n", names[i], static_cast<unsigned long long>(values[i]));
    Put(fd, "\nImages:\n");
    for (const ModuleEntry& m : gModuleTable)
        if (m.name[0] != 0)
            Put(fd, "%20s  0x%08llx - 0x%08llx  (size 0x%08llx)\n", m.name, static_cast<unsigned long long>(m.base),
                static_cast<unsigned long long>(m.end), static_cast<unsigned long long>(m.end - m.base));
    Put(fd, "\nStack Frames:\n");
    for (int i = 0; i < frames; ++i) {
        const FrameEntry& f = gFrameTable[i];
        if (gModuleTable[f.module].name[0] == 0)
            continue;
        // After the module name come the return address, the stack address where it was found and
        // then the five words around it, so the return address appears twice.
        Put(fd, "%20s 0x%08llx    %08llx: %08llx %08llx %08llx %08llx %08llx\n", gModuleTable[f.module].name,
            static_cast<unsigned long long>(f.words[1]), static_cast<unsigned long long>(f.location),
            static_cast<unsigned long long>(f.words[0]), static_cast<unsigned long long>(f.words[1]),
            static_cast<unsigned long long>(f.words[2]), static_cast<unsigned long long>(f.words[3]),
            static_cast<unsigned long long>(f.words[4]));
    }
    Put(fd, "\n\n");
    if (gFidLogFile != nullptr)
        OsRawCopyStreamTail(gFidLogFile, fd, kLogTail, 128, 300);
    Put(fd, "\n\n");
}

void ToUtf8(const WChar* text, char* out, size_t size)
{
    size_t n = 0;
    // Leaves room for the longest sequence, three bytes, plus the terminator, so a character is
    // never cut in half. A null text gives an empty string; size must be at least 1.
    for (size_t i = 0; text != nullptr && text[i] != 0 && n + 4 < size; ++i) {
        const unsigned c = text[i];
        if (c < 0x80) {
            out[n++] = static_cast<char>(c);
        } else if (c < 0x800) {
            // For example 0xE9 becomes C3 A9: 0xC0 | 3, then 0x80 | 0x29.
            out[n++] = static_cast<char>(0xC0 | (c >> 6));
            out[n++] = static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out[n++] = static_cast<char>(0xE0 | (c >> 12));
            out[n++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out[n++] = static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    out[n] = 0;
}

}  // namespace

namespace {

void (*gCrashRestorers[8])() = {};

}  // namespace

bool FidAddCrashRestorer(void (*restore)())
{
    for (auto& slot : gCrashRestorers) {
        // Slots fill from the front and are not emptied, so a duplicate is met before the first
        // free slot.
        if (slot == restore)
            return true;
        if (slot == nullptr) {
            slot = restore;
            return true;
        }
    }
    return false;
}

long ExceptionQueryUser(bool restart, const WChar* resilientName)
{
    // Read before the system scope below is pushed; afterwards the active domain would be the
    // system one and the dialog would name the wrong object.
    char activeName[128];
    ToUtf8(DefaultFidManager_ != nullptr ? DefaultFidManager_->fidName(FidActiveFidId()) : u"System", activeName,
           sizeof activeName);
    // The listener, the restorers and the dialog all run in the system domain from here on.
    FidSystemScope system;
    PixFidSystemSuspendListener* listener =
        DefaultFidManager_ != nullptr ? DefaultFidManager_->systemSuspendListener() : nullptr;
    if (listener != nullptr)
        listener->onSystemSuspend();
    for (auto* restore : gCrashRestorers)
        if (restore != nullptr)
            restore();
    const char* kindText = restart ? "FidRestart()" : "Segmentation Violation";

    char reason[512];
    reason[0] = 0;
    // The resilient domain's message takes precedence; the faulting module is named further down
    // only while reason is still empty.
    if (resilientName != nullptr && resilientName[0] != 0) {
        char name[128];
        ToUtf8(resilientName, name, sizeof name);
        std::snprintf(reason, sizeof reason, "Exception is fatal because resilient Fid %s failed to protect itself.\n\n",
                      name);
    }

    // Stands in when no exception was stored: the address and registers are then zero, and the
    // scan starts from this function's own stack.
    FidExceptionInfo empty{};
    const FidExceptionInfo& info = gFidExceptionPtrs != nullptr ? *gFidExceptionPtrs : empty;
    const uintptr_t address = reinterpret_cast<uintptr_t>(info.exceptionAddress);
    OsRegisters r{};
    if (info.hasRegisters)
        r = info.registers;

    gMapCount = OsReadMappings(gMaps, static_cast<int>(ZAMTA_ARRAY_COUNT(gMaps)));
    // With a count of 0 Readable finds nothing, so a failed read yields a report without stack
    // frames instead of reads from unchecked addresses.
    if (gMapCount < 0)
        gMapCount = 0;
    // Scan from the faulting stack pointer when there is one, else from here.
    char here = 0;
    uintptr_t scanStart = r.rsp != 0 ? r.rsp : r.rbp;
    if (scanStart == 0)
        scanStart = reinterpret_cast<uintptr_t>(&here);

    // Has to precede ModuleOf and ScanStack, which look addresses up in this table.
    FillModuleTable(address);
    if (reason[0] == 0) {
        const int m = ModuleOf(r.rip);
        if (m >= 0)
            std::snprintf(reason, sizeof reason, "Fault in module: %s\n", gModuleTable[m].name);
    }

    char text[1024];
    // The name adds at most 127 bytes and the reason 511, so with the 81 blanks and the fixed text
    // the message stays below 1024.
    std::snprintf(text, sizeof text,
                  "%81s\n%s\n\nCurrent object: %s\n%s\nPress OK to exit Zamta.\nPress Cancel to enter the debugger "
                  "(Engineering only).\n",
                  "", kindText, activeName, reason);

    const int frames = ScanStack(scanStart);

    if (gFidDumpWritten) {
        ZLOG(sLog, 3, u"Not generating a second crashdump\n");
    } else {
        // Set before writing starts, so that a second fault during the writing does not begin
        // another dump.
        gFidDumpWritten = true;
        char stamp[64];
        if (!OsFormatUtcNow(stamp, sizeof stamp, "crashdump_%Y%m%d_%H%M%S"))
            std::snprintf(stamp, sizeof stamp, "crashdump");
        char dumpName[96];
        char textName[96];
        // Both files share one stamp, so the dump and its text report can be matched by name.
        std::snprintf(dumpName, sizeof dumpName, "%s.dmp", stamp);
        std::snprintf(textName, sizeof textName, "%s.txt", stamp);

        const int dump = OsRawCreate(dumpName);
        // A dump that can't be created doesn't stop the text report, which is tried separately
        // below.
        if (dump >= 0) {
            const u32 kind = gFidRichDump ? FidMiniDumpWithIndirectlyReferencedMemory : FidMiniDumpNormal;
            if (FidWriteMiniDump(dump, info, kind))
                ZLOG(sLog, 3, u"Created %s minidump format crash dump\n", gFidRichDump ? u"rich" : u"lean");
            OsRawClose(dump);
        }

        const int report = OsRawCreate(textName);
        if (report >= 0) {
            WriteTextReport(report, textName, address, r, frames);
            OsRawClose(report);
            ZLOG(sLog, 3, u"%a contains %d possible stack frames%s.\n", static_cast<const char*>(textName), frames,
                 gFidLogFile != nullptr ? u" with log" : u"");
        } else {
            ZLOG(sLog, 3, u"Couldn't create text dump %a\n", static_cast<const char*>(textName));
            // Without a report file the log is the only place left for the frames, so their
            // modules and return addresses go there.
            for (int i = 0; i < frames; ++i)
                ZLOG(sLog, 3, u" %a: %llx\n", static_cast<const char*>(gModuleTable[gFrameTable[i].module].name),
                     static_cast<unsigned long long>(gFrameTable[i].words[1]));
        }
    }

    // Logged even when the crash files were skipped, so a later fault still leaves its registers
    // behind.
    ZLOG(sLog, 3, u"addr: 0x%08llx  eip: 0x%08llx  esp: 0x%08llx  ebp: 0x%08llx\n",
         static_cast<unsigned long long>(address), static_cast<unsigned long long>(r.rip),
         static_cast<unsigned long long>(r.rsp), static_cast<unsigned long long>(r.rbp));
    ZLOG(sLog, 3, u"eax: 0x%08llx  ebx: 0x%08llx  ecx: 0x%08llx  edx: 0x%08llx  esi: 0x%08llx  edi: 0x%08llx\n",
         static_cast<unsigned long long>(r.rax), static_cast<unsigned long long>(r.rbx),
         static_cast<unsigned long long>(r.rcx), static_cast<unsigned long long>(r.rdx),
         static_cast<unsigned long long>(r.rsi), static_cast<unsigned long long>(r.rdi));

    const OsDialogAnswer answer = OsDialogProvider()->show("Zamta Exception Handler", text, OsDialogButtons::OkCancel);
    if (answer == OsDialogAnswer::Ok) {
        ZLOG(sLog, 4, u"User pushed Ok from %a Dialog", kindText);
        // Must come before the process is ended, since nothing after that call runs.
        if (listener != nullptr)
            listener->onSystemResume();
        OsTerminateProcess(static_cast<int>(0xFFFFFFFF));
    }
    ZLOG(sLog, 4, u"User pushed Cancel from %a Dialog", kindText);
    // The same value as FidFilterContinueSearch, the filter answer that passes the exception on.
    return 0;
}

void LoadMiniDumpWriter()
{
    // The writer is built in; nothing to load.
}
