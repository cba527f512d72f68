// A small registry layer: a factory that opens or creates keys under the predefined roots and key
// objects that read, write, delete and swap 8-bit text values. Keys live in the current user's
// store; the local machine's keys can be read but never written, so the link operations (which
// move the installation's machine-wide entries) answer false.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

// Root codes.
enum RegistryRootCode : int
{
    RegistryRootLocalMachine = 0,
    RegistryRootCurrentUser = 1,
    RegistryRootCurrentConfig = 2,
    RegistryRootClassesRoot = 3,
    RegistryRootUsers = 4,
};

class PixRegistryKey
{
public:
    static constexpr u32 PathMax = 255;
    static constexpr u32 BufferSize = 2048;

    // 0 on success (a string value gets a 0 in the buffer's last byte), 3 when the buffer is too
    // small, 1 on any other failure or when the key is closed.
    virtual int readValue(const char* name, void* buffer, u32 size, u32* type) = 0;
    // The value read into the key's own buffer, or null; a null name is the default value.
    virtual const char* readString(const char* name) = 0;
    // Writes the value, or deletes it when data is null; non-zero on failure or when closed.
    virtual int writeValue(const char* name, const void* data, u32 size, u32 type) = 0;
    // Writes a string value with its terminator, or deletes the value when text is null.
    virtual bool writeString(const char* text, const char* name) = 0;
    // 0 with the value's size and type, or 1 (both 0).
    virtual int queryValue(const char* name, u32* size, u32* type) = 0;
    virtual int deleteValue(const char* name) = 0;
    // Closes the key and opens it again from its root and path: 0, or 1 (the key stays closed).
    virtual int reopen() = 0;
    // Each string value goes to the other place; a missing one deletes the other.
    virtual bool swapValue(const char* name, PixRegistryKey* other, const char* otherName) = 0;
    // Closes the key and frees the object.
    virtual void release() = 0;

    virtual const char* path() const = 0;
    virtual bool isOpen() const = 0;

protected:
    ~PixRegistryKey() = default;
};

class PixRegistryKeyFactory
{
public:
    // Null for an unknown root code or a failed open (creating under a read-only root fails).
    virtual PixRegistryKey* openKey(int root, const char* path, bool create) = 0;
    virtual void release() = 0;
    // Both move machine-wide entries: false here, since that store is read-only.
    virtual bool archiveLinks(int n) = 0;
    virtual bool restoreLinks(int n, bool commit) = 0;

protected:
    ~PixRegistryKeyFactory() = default;
};

PixRegistryKeyFactory* NewRegistryKeyFactory();
