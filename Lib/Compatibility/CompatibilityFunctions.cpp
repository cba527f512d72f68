#include "Compatibility/CompatibilityFunctions.h"

#include "LogApi/Log.h"
#include "Os/OsClock.h"
#include "Os/OsCpu.h"
#include "Os/OsNetAdapter.h"
#include "Os/OsPriority.h"
#include "Os/OsRegistry.h"
#include "Os/OsVersionNote.h"

#include <cstring>
#include <mutex>
#include <string>

namespace {

LogFacilityHandle sLog(u"Compatibility");

// Chosen once; the id only has to be stable per adapter and not show the address itself.
constexpr u64 kMachineIdMask = 0x5A3C96E1D2B4870Full;

// Values are read into an area of this size; longer ones fail as a query failure.
constexpr u32 kValueArea = 260;

struct RootName
{
    const char* name;
    OsRegistryRoot root;
};

constexpr RootName kRoots[] = {
    {"HKCR", OsRegistryRoot::ClassesRoot},     {"HKEY_CLASSES_ROOT", OsRegistryRoot::ClassesRoot},
    {"HKLM", OsRegistryRoot::LocalMachine},    {"HKEY_LOCAL_MACHINE", OsRegistryRoot::LocalMachine},
    {"HKCU", OsRegistryRoot::CurrentUser},     {"HKEY_CURRENT_USER", OsRegistryRoot::CurrentUser},
    {"HKU", OsRegistryRoot::Users},            {"HKEY_USERS", OsRegistryRoot::Users},
    {"HKCC", OsRegistryRoot::CurrentConfig},   {"HKEY_CURRENT_CONFIG", OsRegistryRoot::CurrentConfig},
    {"HKCD", OsRegistryRoot::DynData},         {"HKEY_DYN_DATA", OsRegistryRoot::DynData},
    {"HKPD", OsRegistryRoot::PerformanceData}, {"HKEY_PERFORMANCE_DATA", OsRegistryRoot::PerformanceData},
};

bool SplitKeyPath(const char* keyPath, OsRegistryRoot* root, const char** subkey)
{
    for (const RootName& r : kRoots) {
        const size_t n = std::strlen(r.name);
        if (std::strncmp(keyPath, r.name, n) != 0) continue;
        *root = r.root;
        *subkey = keyPath[n] ? keyPath + n + 1 : keyPath + n;
        return true;
    }
    return false;
}

// Reads the value into area (kValueArea + 1 bytes, zero-filled); logs failures under caller.
bool ReadValue(const char* caller, const char* keyPath, const char* name, char* area, u32* length)
{
    OsRegistryRoot root;
    const char* subkey;
    if (!keyPath || !SplitKeyPath(keyPath, &root, &subkey)) {
        ZLOG(sLog, 4, u"%a: could not open reg key %a, invalid root key\n", caller, keyPath ? keyPath : "");
        return false;
    }
    int error = OsRegistryOpenKey(root, subkey);
    if (error != OsRegistryOk) {
        ZLOG(sLog, 4, u"%a: could not open reg key %a, error = %d\n", caller, keyPath, error);
        return false;
    }
    u32 size = kValueArea;
    error = OsRegistryQueryValue(root, subkey, name, nullptr, area, &size);
    if (error != OsRegistryOk) {
        ZLOG(sLog, 4, u"%a: could not query value %a in reg key %a, error = %d\n", caller, name ? name : "", keyPath,
             error);
        return false;
    }
    *length = size;
    return true;
}

class MachineSpeedProbe final : public PixCompatibilitySpeedProbe
{
public:
    bool readPerformanceCounter(u64* count) override
    {
        *count = OsMonotonicNanoseconds();
        return true;
    }
    u64 performanceFrequency() override { return 1000000000ull; }
    u64 readTimeStampCounter() override { return OsReadTimeStampCounter(); }
    void sleepMilliseconds(unsigned milliseconds) override { OsSleepMilliseconds(milliseconds); }
    void raisePriority() override { saved_ = OsRaiseThreadPriority(); }
    void restorePriority() override { OsRestoreThreadPriority(saved_); }

private:
    OsSavedPriority saved_{};
};

std::mutex gMutex;
PixCompatibilitySpeedProbe* gProbe = nullptr;
std::string gSystemRoot;

PixCompatibilitySpeedProbe* Probe()
{
    static MachineSpeedProbe machine;
    std::lock_guard<std::mutex> lock(gMutex);
    return gProbe ? gProbe : &machine;
}

}  // namespace

int Win32CompatibilityQueryRegistryValue(const char* keyPath, const char* name, void* out, u32* size)
{
    char area[kValueArea + 1] = {};
    u32 length = 0;
    if (!ReadValue("Win32CompatibilityQueryRegistryValue", keyPath, name, area, &length)) return 1;
    if (!out || !size) return 1;
    const u32 count = *size < length + 1 ? *size : length + 1;
    if (count > 0) {
        std::memcpy(out, area, count);
        static_cast<char*>(out)[count - 1] = '\0';
    }
    *size = count;
    return 0;
}

int Win32CompatibilityQueryRegValueDWORD(const char* keyPath, const char* name, u32* out)
{
    char area[kValueArea + 1] = {};
    u32 length = 0;
    if (!ReadValue("Win32CompatibilityQueryRegValueDWORD", keyPath, name, area, &length)) return 1;
    if (length < 4) return 1;
    std::memcpy(out, area, 4);
    return 0;
}

bool Win32CompatibilityGetFileVersion(const char* path, CompatibilityVersion* out)
{
    u32 parts[4];
    if (!path || !OsReadVersionNote(path, parts)) return false;
    std::memcpy(out->part, parts, sizeof parts);
    return true;
}

bool Win32CompatibilityParseVersion(const WChar* text, CompatibilityVersion* out)
{
    // "%d.%d.%d.%d": optional blanks and sign before each number, a dot between numbers.
    std::memset(out, 0, sizeof *out);
    const WChar* p = text;
    int read = 0;
    while (p && read < 4) {
        if (read > 0) {
            if (*p != u'.') break;
            ++p;
        }
        while (*p == u' ' || *p == u'\t' || *p == u'\n' || *p == u'\r' || *p == u'\v' || *p == u'\f') ++p;
        bool negative = false;
        if (*p == u'+' || *p == u'-') negative = *p++ == u'-';
        if (*p < u'0' || *p > u'9') break;
        u32 value = 0;
        while (*p >= u'0' && *p <= u'9') value = value * 10 + static_cast<u32>(*p++ - u'0');
        out->part[read++] = negative ? 0u - value : value;
    }
    return read > 0;
}

bool GetMachineId(char* out, size_t size)
{
    if (!out || size < 17) return false;
    std::string root;
    {
        std::lock_guard<std::mutex> lock(gMutex);
        root = gSystemRoot;
    }
    u8 mac[6];
    u64 id = 0;
    if (OsFirstAdapterAddress(root.c_str(), mac))
        for (u8 b : mac) id = (id << 8) | b;
    if (id != 0) id ^= kMachineIdMask;
    static const char kHex[] = "0123456789ABCDEF";
    for (int i = 0; i < 16; ++i) out[i] = kHex[(id >> (60 - 4 * i)) & 0xF];
    out[16] = '\0';
    return id != 0;
}

double CalcCpuSpeed()
{
    u32 mhz = 0;
    if (Win32CompatibilityQueryRegValueDWORD("HKLM\\Hardware\\Description\\System\\CentralProcessor\\0", "~MHz",
                                             &mhz) == 0 &&
        mhz > 800) {
        ZLOG(sLog, 4, u"CalcCpuSpeed() returning %d MHz as estimated speed. (taken from registry)\r\n",
             static_cast<int>(mhz));
        return mhz;
    }
    PixCompatibilitySpeedProbe* probe = Probe();
    u64 start = 0;
    const bool counterOk = probe->readPerformanceCounter(&start);
    probe->raisePriority();
    probe->sleepMilliseconds(10);
    const u64 first = probe->readTimeStampCounter();
    probe->sleepMilliseconds(250);
    const u64 second = probe->readTimeStampCounter();
    probe->restorePriority();
    const u64 difference = second - first;
    const double speed = static_cast<double>(static_cast<u32>(difference) / 250000u);
    double seconds = 1000.0;
    u64 end = 0;
    if (counterOk && probe->readPerformanceCounter(&end)) {
        const u64 frequency = probe->performanceFrequency();
        seconds = (end > start && frequency) ? static_cast<double>(end - start) / static_cast<double>(frequency) : 0.0;
    }
    ZLOG(sLog, 4,
         u"CalcCpuSpeed() returning %0.1f MHz as estimated speed. Sleep( 250ms ) took %0.3f sec. rdtsc elapsed %d/%d "
         u"steps. QPC ok=%d\r\n",
         speed, seconds, static_cast<int>(difference >> 32), static_cast<int>(static_cast<u32>(difference)),
         counterOk ? 1 : 0);
    return speed;
}

double CalcMemSpeed()
{
    constexpr size_t kArea = 8u << 20;
    PixCompatibilitySpeedProbe* probe = Probe();
    probe->raisePriority();
    probe->sleepMilliseconds(10);
    char* block = new char[kArea + 64]();
    const u32* words = reinterpret_cast<const u32*>((reinterpret_cast<uintptr_t>(block) + 31) & ~uintptr_t{31});
    u64 start = 0, end = 0;
    const bool ok = probe->readPerformanceCounter(&start);
    u32 sum = 0;
    for (int pass = 0; pass < 32; ++pass)
        for (size_t i = 0; i < kArea / 4; i += 8) sum += static_cast<const volatile u32*>(words)[i];
    const bool ok2 = probe->readPerformanceCounter(&end);
    delete[] block;
    probe->restorePriority();
    static_cast<void>(sum);
    const u64 frequency = probe->performanceFrequency();
    const double elapsed =
        (ok && ok2 && frequency && end > start) ? static_cast<double>(end - start) / static_cast<double>(frequency) : 0.0;
    return elapsed <= 0 ? 100000.0 : 256.0 / elapsed;
}

void CompatibilitySetSpeedProbe(PixCompatibilitySpeedProbe* probe)
{
    std::lock_guard<std::mutex> lock(gMutex);
    gProbe = probe;
}

void CompatibilitySetSystemRoot(const char* root)
{
    std::lock_guard<std::mutex> lock(gMutex);
    gSystemRoot = root ? root : "";
}
