// Registry reads by root-prefixed key path, file versions, version texts, the machine id and the
// processor and memory speed estimates.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

// Four numbers, most significant first; text form "%d.%d.%d.%d".
struct CompatibilityVersion
{
    u32 part[4];
};

// Reads a value below a key path that starts with a root name ("HKLM\\Software\\...", or the
// long form "HKEY_LOCAL_MACHINE\\..."); name null for the default value. Copies at most *size
// bytes, always terminated, and stores the count in *size. 0 on success, 1 on failure (logged).
ZAMTA_KERNEL_API int Win32CompatibilityQueryRegistryValue(const char* keyPath, const char* name, void* out,
                                                          u32* size);
// The first 4 bytes of a value; 1 when it cannot be read or is shorter.
ZAMTA_KERNEL_API int Win32CompatibilityQueryRegValueDWORD(const char* keyPath, const char* name, u32* out);

// The version our binaries carry; false for files without one.
ZAMTA_KERNEL_API bool Win32CompatibilityGetFileVersion(const char* path, CompatibilityVersion* out);
// Scans "%d.%d.%d.%d"; missing parts are 0; true when at least one number was read.
ZAMTA_KERNEL_API bool Win32CompatibilityParseVersion(const WChar* text, CompatibilityVersion* out);

// 16 upper-case hexadecimal digits and a terminator (size at least 17): the first network
// adapter's hardware address, masked. False when there is no adapter (16 zeros written) or the
// buffer is too small (nothing written).
ZAMTA_KERNEL_API bool GetMachineId(char* out, size_t size);

// Processor speed in MHz: the hardware key's "~MHz" when above 800, else measured against the
// time-stamp counter over 250 ms at the highest priority.
ZAMTA_KERNEL_API double CalcCpuSpeed();
// Memory read speed in MB per second over an 8 MB area.
ZAMTA_KERNEL_API double CalcMemSpeed();

// What the speed estimates measure with; tests install a scripted one (null: the machine's).
class PixCompatibilitySpeedProbe
{
public:
    // The high-resolution counter and its ticks per second.
    virtual bool readPerformanceCounter(u64* count) = 0;
    virtual u64 performanceFrequency() = 0;
    virtual u64 readTimeStampCounter() = 0;
    virtual void sleepMilliseconds(unsigned milliseconds) = 0;
    virtual void raisePriority() = 0;
    virtual void restorePriority() = 0;

protected:
    ~PixCompatibilitySpeedProbe() = default;
};
ZAMTA_KERNEL_API void CompatibilitySetSpeedProbe(PixCompatibilitySpeedProbe* probe);

// The root below which /sys is read for the machine id (tests); null for the machine.
ZAMTA_KERNEL_API void CompatibilitySetSystemRoot(const char* root);
