// A customisation store as a key/value table with a read flag per key: the face the folder code
// loads from and saves to. A resource loads asynchronously and reports to its user.
#pragma once

#include "ZamtaRequestApi/Request.h"
#include "ZamtaBase/ZamtaBase.h"

// Keys and values are wide texts of at most this many characters.
constexpr int AvCustKeyValueMaxLength = 191;

// The entries of a resource, each key with a flag telling whether a load has read it.
class PixAvCustKeyTable
{
public:
    virtual int count() = 0;
    // The key at a 0-based index, null past the end.
    virtual const WChar* key(int index) = 0;
    // The value of key, null when absent.
    virtual const WChar* value(const WChar* key) = 0;
    // Stores the value; null deletes the entry.
    virtual void setValue(const WChar* key, const WChar* value) = 0;
    virtual void markRead(const WChar* key, bool read) = 0;
    virtual bool wasRead(const WChar* key) = 0;

protected:
    ~PixAvCustKeyTable() = default;
};

class PixAvCustResourceUser
{
public:
    virtual void onAvCustResourceReady() = 0;
    virtual void onAvCustResourceSaveSuccess() = 0;
    virtual void onAvCustResourceSaveFailure() = 0;

protected:
    ~PixAvCustResourceUser() = default;
};

class PixAvCustResource
{
public:
    virtual void setName(const WChar* name) = 0;
    virtual void setUser(PixAvCustResourceUser* user) = 0;
    // With 3 starts the load; the user's onAvCustResourceReady follows.
    virtual void load(int mode) = 0;
    virtual PixAvCustKeyTable* keyTable() = 0;
    // A request that stores the changed entries, null when nothing changed. Its outcome reaches the
    // user; the caller starts it.
    virtual PixRequest* save() = 0;
    virtual void release() = 0;

protected:
    ~PixAvCustResource() = default;
};
