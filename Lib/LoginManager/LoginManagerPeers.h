// What the login manager asks of the browser's cookie store and of the sound manager. Both are
// optional: the manager finds them in its environment ("uiCookieSetter", "soundManager") and
// skips cookies and sounds without them.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

class PixUiCookieSetter
{
public:
    // Sets a cookie text ("name=value; path=/; domain=...;") for the URL in the embedded browser.
    virtual void setCookie(const WChar* url, const WChar* cookie) = 0;

protected:
    ~PixUiCookieSetter() = default;
};

class PixLoginSoundInstance
{
public:
    virtual void play() = 0;
    virtual void releaseSoundInstance() = 0;

protected:
    ~PixLoginSoundInstance() = default;
};

class PixLoginSoundManager
{
public:
    // A sound of the named resource at the volume (0 to 1); null when it cannot be made.
    virtual PixLoginSoundInstance* newSoundInstance(const WChar* name, double volume) = 0;

protected:
    ~PixLoginSoundManager() = default;
};

inline constexpr const WChar* UiCookieSetterEnvName = u"uiCookieSetter";
inline constexpr const WChar* SoundManagerEnvName = u"soundManager";
