// The locale manager: the built-in user-visible texts, looked up by key or by number. Only the
// English locale "en" carries texts.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

// Characters of a locale id, terminator excluded.
constexpr int LocaleIdMaxLength = 19;

// The texts of one locale.
class ZAMTA_KERNEL_API LocaleResources
{
public:
    explicit LocaleResources(const WChar* localeId);
    virtual const WChar* localeId();
    // The text of the first entry with that number, or null (logged).
    virtual const WChar* getResource(int number);
    // The text of the first entry whose key equals the key exactly, or null (logged).
    virtual const WChar* getResource(const WChar* key);
    virtual void deleteMe();
    virtual ~LocaleResources();

    struct KeyEntry
    {
        const WChar* key;
        const WChar* text;
    };
    struct NumberEntry
    {
        int number;
        const WChar* text;
    };

private:
    WChar localeId_[LocaleIdMaxLength + 1];
    const KeyEntry* keys_;
    const NumberEntry* numbers_;
};

class ZAMTA_KERNEL_API PoLocaleManager
{
public:
    PoLocaleManager();
    // Stores the id, cut to 19 characters; true.
    virtual bool setLocaleId(const WChar* localeId);
    virtual const WChar* localeId();
    // A new LocaleResources for that id; the caller ends it with deleteMe.
    virtual LocaleResources* newLocaleResources(const WChar* localeId);
    virtual void deleteMe();
    virtual ~PoLocaleManager();

private:
    WChar localeId_[LocaleIdMaxLength + 1];
};

// The process-wide manager (locale "en"), made on first call.
ZAMTA_KERNEL_API PoLocaleManager* DefaultLocaleManager();

// The built-in tables of "en", each ended by an empty key or the number 0.
ZAMTA_KERNEL_API const LocaleResources::KeyEntry* LocaleEnglishKeyTable();
ZAMTA_KERNEL_API const LocaleResources::NumberEntry* LocaleEnglishNumberTable();
