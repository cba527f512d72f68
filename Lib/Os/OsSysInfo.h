// Facts about the machine read from the kernel, /proc, /sys and /etc. Every reader takes a root
// folder prefixed to the paths it reads ("" for the machine itself; tests pass fixture trees).
#pragma once

#include "ZamtaBase/ZamtaBase.h"

#include <string>
#include <vector>

struct OsKernelFacts
{
    std::string sysname;  // "Linux"
    std::string release;  // "6.1.0-18-amd64"
    std::string version;  // "#1 SMP PREEMPT_DYNAMIC Debian 6.1.76-1 (2024-02-01)"
};

// uname(2) for the machine; below a root the files proc/sys/kernel/{ostype,osrelease,version}.
ZAMTA_KERNEL_API bool OsReadKernelFacts(const std::string& root, OsKernelFacts* out);

// One value of etc/os-release (else usr/lib/os-release), unquoted; "" when it is missing.
ZAMTA_KERNEL_API std::string OsReadOsReleaseValue(const std::string& root, const char* key);

// Total physical memory in bytes: sysinfo(2) for the machine, MemTotal of proc/meminfo below a
// root. False when it cannot be read.
ZAMTA_KERNEL_API bool OsReadPhysicalMemory(const std::string& root, u64* bytes);

// One PCI function from sys/bus/pci/devices.
struct OsPciFunction
{
    std::string slot;  // "0000:01:00.0"
    u32 vendor = 0;
    u32 device = 0;
    u32 subsystemVendor = 0;
    u32 subsystemDevice = 0;
    u32 revision = 0;
    u32 classCode = 0;  // 24 bits: base class, sub-class, programming interface
};

// The PCI functions in slot order. False (errno-style code in *error) when the folder cannot be
// read; a function whose files cannot be read keeps zeros in them.
ZAMTA_KERNEL_API bool OsListPciFunctions(const std::string& root, std::vector<OsPciFunction>* out, int* error);

// One graphics card from sys/class/drm ("card0", ...).
struct OsGraphicsCard
{
    std::string name;     // "card0"
    std::string pciSlot;  // the PCI function behind it, "" when it is not a PCI device
    std::string driver;   // the kernel driver's name, "" when unknown
    bool bootVga = false; // the firmware's primary display device
};

// The cards in name order; false when sys/class/drm cannot be read.
ZAMTA_KERNEL_API bool OsListGraphicsCards(const std::string& root, std::vector<OsGraphicsCard>* out);

// The names of the sound cards in proc/asound/cards, in card order. A missing file (no sound
// driver loaded) gives an empty list.
ZAMTA_KERNEL_API bool OsListSoundCards(const std::string& root, std::vector<std::string>* out);

// Mount points of the file systems on block devices in proc/mounts (read-only optical and
// image file systems left out). False when the table cannot be read.
ZAMTA_KERNEL_API bool OsListFixedMounts(const std::string& root, std::vector<std::string>* out);

// True unless sys/devices/system/clocksource/clocksource0/available_clocksource, when it can be
// read, leaves out "tsc": the kernel drops the time-stamp counter from that list when it finds the
// processors' counters out of step with each other or with its other clocks, or is told so at boot.
ZAMTA_KERNEL_API bool OsKernelKeepsTimeStampCounter(const std::string& root);

// Bytes an unprivileged caller may still write below path (statvfs); false with errno in *error.
ZAMTA_KERNEL_API bool OsFreeBytesAvailable(const std::string& path, u64* bytes, int* error);

// The user's default handler of http links as the desktop environment records it: the desktop
// entry named for "x-scheme-handler/http" in mimeapps.list ($XDG_CONFIG_HOME, else ~/.config),
// then its Exec line from the applications folder of $XDG_DATA_HOME (else ~/.local/share) or
// of $XDG_DATA_DIRS (else /usr/local/share:/usr/share). *command is "<entry id> <Exec line>"
// (the Exec line empty when the entry cannot be found). False when no handler is configured.
ZAMTA_KERNEL_API bool OsReadDefaultUrlHandler(std::string* command);
