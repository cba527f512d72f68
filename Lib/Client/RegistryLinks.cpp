/*
 * Wraps the operating system's registry calls in key objects made by a factory. openKey maps a
 * root code to a root and a writable flag, builds a RegistryKey and hands it out only if it opens;
 * the caller then frees it with release. A key keeps no system handle: each operation passes the
 * root and path again, and open_ and writable_ decide beforehand whether it may go ahead. Strings
 * are read through one buffer per key, which ties the life of a returned text to the next read.
 */
#include "Client/RegistryLinks.h"

#include "LogApi/Log.h"
#include "Os/OsRegistry.h"
#include "ZamtaCore/Heap.h"

#include <cstring>
#include <string>

namespace {

LogFacilityHandle sLog(u"Client");

// Sets both outputs for a known code and leaves them untouched for an unknown one. The current
// user's root and the classes root are the writable ones; the flag later stops writes and deletes
// before they reach the system.
bool RootOf(int code, OsRegistryRoot* root, bool* writable)
{
    switch (code) {
    case RegistryRootLocalMachine: *root = OsRegistryRoot::LocalMachine; *writable = false; return true;
    case RegistryRootCurrentUser: *root = OsRegistryRoot::CurrentUser; *writable = true; return true;
    case RegistryRootCurrentConfig: *root = OsRegistryRoot::CurrentConfig; *writable = false; return true;
    case RegistryRootClassesRoot: *root = OsRegistryRoot::ClassesRoot; *writable = true; return true;
    case RegistryRootUsers: *root = OsRegistryRoot::Users; *writable = false; return true;
    default: return false;
    }
}

// The system calls get an empty name for the default value, never a null pointer.
const char* ValueName(const char* name) { return name != nullptr ? name : ""; }

class RegistryKey final : public PixRegistryKey
{
public:
    RegistryKey(OsRegistryRoot root, bool writable, const char* path)
        : root_(root), writable_(writable)
    {
        // A path longer than 255 characters is cut to its first 255; path_ has one more byte for
        // the terminator.
        const size_t n = strnlen(path, PathMax);
        std::memcpy(path_, path, n);
        path_[n] = 0;
        buffer_[BufferSize - 1] = 0;
    }

    // A key is open once it exists, or at once when it may be created.
    bool open(bool create)
    {
        // Under a writable root, create makes the key count as open even though the system does
        // not find it. No key is created here; that is left to a later write.
        open_ = OsRegistryOpenKey(root_, path_) == OsRegistryOk || (create && writable_);
        // Remembered so that reopen asks in the same way as the first open did.
        created_ = create;
        return open_;
    }

    int readValue(const char* name, void* buffer, u32 size, u32* type) override
    {
        if (!open_ || buffer == nullptr || size == 0)
            return 1;
        u32 t = 0;
        u32 length = size;
        const int r = OsRegistryQueryValue(root_, path_, ValueName(name), &t, buffer, &length);
        // The type is handed out before the result is checked, so the caller also gets it when the
        // buffer is too small.
        if (type != nullptr)
            *type = t;
        if (r == OsRegistryMoreData)
            return 3;
        if (r != OsRegistryOk)
            return 1;
        // Stored strings need not end in a 0. With a size of 4, an unterminated "abcd" comes back
        // as "abc".
        if (t == OsRegistryTypeString || t == 2 /* expandable string */)
            static_cast<char*>(buffer)[size - 1] = 0;
        return 0;
    }
    const char* readString(const char* name) override
    {
        u32 type = 0;
        // A value of more than 2048 bytes gives null here, just as a missing one does. The
        // returned text is overwritten by the next readString on this key.
        if (readValue(name, buffer_, BufferSize, &type) != 0)
            return nullptr;
        return buffer_;
    }
    int writeValue(const char* name, const void* data, u32 size, u32 type) override
    {
        if (!open_ || !writable_)
            return 1;
        if (data == nullptr) {
            const int r = OsRegistryDeleteValue(root_, path_, ValueName(name));
            // A value that is already missing counts as deleted, unlike in deleteValue. swapValue
            // relies on this when neither side has a value.
            return r == OsRegistryOk || r == OsRegistryNotFound ? 0 : 1;
        }
        return OsRegistrySetValue(root_, path_, ValueName(name), type, data, size) == OsRegistryOk ? 0 : 1;
    }
    bool writeString(const char* text, const char* name) override
    {
        if (text == nullptr)
            return writeValue(name, nullptr, 0, OsRegistryTypeString) == 0;
        // The terminator is stored too: "ab" is written as 3 bytes.
        return writeValue(name, text, static_cast<u32>(std::strlen(text) + 1), OsRegistryTypeString) == 0;
    }
    int queryValue(const char* name, u32* size, u32* type) override
    {
        u32 s = 0;
        u32 t = 0;
        // Without a buffer the system reports just the size, so an answer of "more data" is as
        // good as success here.
        const int r = open_ ? OsRegistryQueryValue(root_, path_, ValueName(name), &t, nullptr, &s) : 1;
        const bool ok = r == OsRegistryOk || r == OsRegistryMoreData;
        if (size != nullptr)
            *size = ok ? s : 0;
        if (type != nullptr)
            *type = ok ? t : 0;
        return ok ? 0 : 1;
    }
    int deleteValue(const char* name) override
    {
        if (!open_ || !writable_)
            return 1;
        return OsRegistryDeleteValue(root_, path_, ValueName(name)) == OsRegistryOk ? 0 : 1;
    }
    int reopen() override
    {
        open_ = false;
        return open(created_) ? 0 : 1;
    }
    // Reads both texts before writing either. If this key holds "a" and the other place has
    // nothing, the value here is deleted and the other place gets "a".
    bool swapValue(const char* name, PixRegistryKey* other, const char* otherName) override
    {
        if (!open_ || other == nullptr)
            return false;
        const char* mine = readString(name);
        // Copied because readString returns the key's own buffer: when other is this same key, the
        // second read would overwrite the first text.
        std::string mineText = mine != nullptr ? std::string(mine) : std::string();
        const bool haveMine = mine != nullptr;
        const char* theirs = other->readString(otherName);
        std::string theirText = theirs != nullptr ? std::string(theirs) : std::string();
        const bool haveTheirs = theirs != nullptr;
        const bool a = writeString(haveTheirs ? theirText.c_str() : nullptr, name);
        // Attempted even if the first write failed, so a false result can mean that one side has
        // already changed.
        const bool b = other->writeString(haveMine ? mineText.c_str() : nullptr, otherName);
        return a && b;
    }
    void release() override { delete this; }
    const char* path() const override { return path_; }
    bool isOpen() const override { return open_; }

private:
    OsRegistryRoot root_;
    bool writable_;
    bool open_ = false;
    bool created_ = false;
    char path_[PathMax + 1];
    char buffer_[BufferSize];
};

class RegistryKeyFactory final : public PixRegistryKeyFactory
{
public:
    PixRegistryKey* openKey(int code, const char* path, bool create) override
    {
        OsRegistryRoot root{};
        bool writable = false;
        if (path == nullptr || !RootOf(code, &root, &writable))
            return nullptr;
        RegistryKey* key = ZAMTA_NEW_TAG("RegistryKey", SystemNew, false) RegistryKey(root, writable, path);
        // A key that did not open has no owner yet, so it is freed here.
        if (!key->open(create)) {
            key->release();
            return nullptr;
        }
        return key;
    }
    void release() override { delete this; }
    bool archiveLinks(int n) override
    {
        // Nothing is touched; the log line is the one trace of the call.
        ZLOG(sLog, 4, u"Registry links: archive %d not made; the local machine's store is read-only\n", n);
        return false;
    }
    bool restoreLinks(int n, bool commit) override
    {
        ZLOG(sLog, 4, u"Registry links: archive %d (commit %d) not restored; the local machine's store is read-only\n",
             n, commit ? 1 : 0);
        return false;
    }
};

} // namespace

PixRegistryKeyFactory* NewRegistryKeyFactory()
{
    return ZAMTA_NEW_TAG("RegistryKeyFactory", SystemNew, false) RegistryKeyFactory();
}
