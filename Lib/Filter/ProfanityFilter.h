// The profanity filter: masks the words of a system dictionary (read encoded from the resources)
// and of the user's own dictionary (plain, from the user-data file system) inside chat texts, and
// reminds the user once that it is on.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

class PiTfsFileSystem;
class PixEnvironment;

// The face given to the users of the filter.
class PixProfanityFilter
{
public:
    // True when something was masked: *out then holds the masked copy of text (its length plus the
    // terminator), which the caller frees with delete[]. False leaves *out untouched.
    virtual bool filterText(const WChar* text, WChar** out) = 0;
    // Gives back the face taken with filterInterface.
    virtual void release() = 0;

protected:
    ~PixProfanityFilter() = default;
};

class PoxProfanityFilter
{
public:
    virtual void setEnvironment(PixEnvironment* environment) = 0;
    virtual void setSystemFileSystem(PiTfsFileSystem* fileSystem) = 0;
    virtual void setUserDataFileSystem(PiTfsFileSystem* fileSystem) = 0;
    // Names longer than 127 units are cut to 127.
    virtual void setSystemDictionaryName(const WChar* name) = 0;
    virtual void setUserDictionaryName(const WChar* name) = 0;
    // Takes the system-message sender and the preferences manager from the environment and
    // listens to the preferences.
    virtual void start() = 0;
    // Empties the dictionary and loads it again.
    virtual void reload() = 0;
    virtual void setReplacementCharacter(WChar c) = 0;
    virtual PixProfanityFilter* filterInterface() = 0;
    virtual void deleteMe() = 0;

protected:
    ~PoxProfanityFilter() = default;
};

PoxProfanityFilter* NewProfanityFilter();

// The names the owners give.
inline constexpr const WChar* ProfanityFilterSystemDictionaryName = u"/resources/filter/system.txt";
inline constexpr const WChar* ProfanityFilterUserDictionaryName = u"filter/filter.txt";
// Largest dictionary file read.
constexpr u32 ProfanityFilterMaxDictionaryBytes = 1u << 20;
