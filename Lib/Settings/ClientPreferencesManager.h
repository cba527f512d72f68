// The logged-in pilot's preferences: the object-property subtree "/p_preferences" of the pilot's
// doid, read with defaults registered by the program, written back as property changes, and
// reported to listeners (reason 0 loaded, 1 first report to a new listener, 2 changed).
#pragma once

#include "ZamtaCore/RunMode.h"
#include "ZamtaCore/StringId.h"
#include "ZamtaBase/ZamtaBase.h"

class PixEnvironment;
class PixOidpropManager;

class PixClientPreferencesNotify
{
public:
    virtual void onPreferenceChanged(const StringId& name, const StringId& value, int reason) = 0;
    virtual void onPreferencesReady(bool ready) = 0;

protected:
    ~PixClientPreferencesNotify() = default;
};

class PixClientPreferencesManager
{
public:
    virtual void setPreference(const StringId& name, const StringId& value) = 0;
    virtual void setIntegerPreference(const StringId& name, int value) = 0;
    // 0 without a value, else the value's leading decimal digits.
    virtual u32 integerPreference(const StringId& name) = 0;
    // The tree's value, else the default, else the null string.
    virtual StringId preference(const StringId& name) = 0;
    virtual void setPreferenceDefault(const StringId& name, const StringId& value) = 0;
    virtual void setIntegerPreferenceDefault(const StringId& name, int value) = 0;
    virtual void addClientPreferencesNotify(PixClientPreferencesNotify* notify) = 0;
    virtual void removeClientPreferencesNotify(PixClientPreferencesNotify* notify) = 0;
    virtual bool preferencesLoaded() = 0;

protected:
    ~PixClientPreferencesManager() = default;
};

class PoxClientPreferencesManager : public RunModeMixIn
{
public:
    virtual void setEnvironment(PixEnvironment* environment) = 0;
    virtual void setOidpropManager(PixOidpropManager* manager) = 0;
    virtual void setPilotDoid(u64 doid) = 0;
    virtual PixClientPreferencesManager* clientPreferencesManager() = 0;
};

PoxClientPreferencesManager* NewClientPreferencesManager();

inline constexpr const WChar* PreferencesSubtreeName = u"/p_preferences";
