// The registry in place of the Windows one. The current user's keys live in a text store under
// $XDG_CONFIG_HOME (else ~/.config) "ZamtaWorks/Registry/HKEY_CURRENT_USER.txt"; the local
// machine's hardware keys are synthesised read-only from /proc; the classes root is the current
// user's "Software\Classes" (its per-user half, read and written there); every other root is
// empty.
// Key paths use backslashes and compare without regard to ASCII case. Results are the Windows
// error codes the callers log.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

enum class OsRegistryRoot : int
{
    ClassesRoot,
    LocalMachine,
    CurrentUser,
    Users,
    CurrentConfig,
    DynData,
    PerformanceData,
};

// Value types (the Windows type numbers).
constexpr u32 OsRegistryTypeNone = 0;
constexpr u32 OsRegistryTypeString = 1;  // 8-bit text with its terminator
constexpr u32 OsRegistryTypeBinary = 3;
constexpr u32 OsRegistryTypeDword = 4;   // 4 bytes, little-endian

constexpr int OsRegistryOk = 0;
constexpr int OsRegistryNotFound = 2;
constexpr int OsRegistryAccessDenied = 5;
constexpr int OsRegistryInvalidParameter = 87;
constexpr int OsRegistryMoreData = 234;
constexpr int OsRegistryNoMoreItems = 259;

// OsRegistryOk when the key exists (a key exists when it or a key below it holds a value).
ZAMTA_KERNEL_API int OsRegistryOpenKey(OsRegistryRoot root, const char* subkey);

// Reads a value (name null or "" for the key's default value). On entry *size is the room in
// data; on OsRegistryOk it is the value's length; on OsRegistryMoreData it is the length needed
// and data is untouched. data may be null to ask for the length. type may be null.
ZAMTA_KERNEL_API int OsRegistryQueryValue(OsRegistryRoot root, const char* subkey, const char* name, u32* type,
                                          void* data, u32* size);

// Writes or deletes a value of the current user's store (the other roots are read-only).
ZAMTA_KERNEL_API int OsRegistrySetValue(OsRegistryRoot root, const char* subkey, const char* name, u32 type,
                                        const void* data, u32 size);
ZAMTA_KERNEL_API int OsRegistryDeleteValue(OsRegistryRoot root, const char* subkey, const char* name);

// The name of the key's index-th direct subkey (in order of their lower-case names) into name
// (size bytes, terminator included): OsRegistryOk, OsRegistryNoMoreItems past the last one,
// OsRegistryMoreData when it does not fit, OsRegistryNotFound when the key does not exist.
ZAMTA_KERNEL_API int OsRegistryEnumKey(OsRegistryRoot root, const char* subkey, u32 index, char* name, u32 size);
// Deletes a key of the current user's store with its values; a key that still has subkeys is
// refused (OsRegistryAccessDenied), as are the read-only roots.
ZAMTA_KERNEL_API int OsRegistryDeleteKey(OsRegistryRoot root, const char* subkey);

// Moves the store's folder and the root below which /proc is read (tests); null restores the
// defaults.
ZAMTA_KERNEL_API void OsRegistrySetLocations(const char* storeFolder, const char* systemRoot);
