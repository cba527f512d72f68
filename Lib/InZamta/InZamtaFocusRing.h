// The focus ring: the 3-D client's text-input parts join it in turn; it knows which of them holds
// the keyboard focus and an optional home user, and tells users when they gain or lose it. The
// client publishes the ring's face under InZamtaFocusRingEnvName.
#pragma once

#include "ZamtaCore/RunMode.h"
#include "ZamtaCore/StringId.h"

#include <string>

constexpr int InZamtaFocusUserNameLength = 128;
// focusDistance of a user that has not joined.
constexpr int InZamtaFocusDistanceNone = 9999;

class PixInZamtaFocusUser
{
public:
    // Writes the user's name into buffer (InZamtaFocusUserNameLength characters).
    virtual void focusUserName(WChar* buffer) = 0;
    virtual void onFocusGained() = 0;
    virtual void onFocusLost() = 0;

protected:
    ~PixInZamtaFocusUser() = default;
};

class PixInZamtaFocusRing
{
public:
    // Appends the user, which takes the focus; returns the number of users added before it.
    virtual int addFocusUser(PixInZamtaFocusUser* user) = 0;
    virtual void removeFocusUser(PixInZamtaFocusUser* user) = 0;
    virtual void setHomeFocusUser(PixInZamtaFocusUser* user) = 0;
    // The holder hands the focus to the home user (the head without one).
    virtual void releaseFocus(PixInZamtaFocusUser* user) = 0;
    // Steps forward from the holder to the user; InZamtaFocusDistanceNone when it has not joined.
    virtual int focusDistance(PixInZamtaFocusUser* user) = 0;
    // The user takes the focus without being told it gained it.
    virtual void claimFocus(PixInZamtaFocusUser* user) = 0;
    // The holder hands the focus to the user after it.
    virtual void passFocus(PixInZamtaFocusUser* user) = 0;
    // The name of the user after the holder; empty on an empty ring.
    virtual std::u16string nextFocusUserName() = 0;

protected:
    ~PixInZamtaFocusRing() = default;
};

// Frozen after construction. Leaving Operating frees every entry; a reboot also zeroes the count
// of users added and forgets the home user.
class InZamtaFocusRing : public RunModeMixIn
{
public:
    virtual PixInZamtaFocusRing* focusRing() = 0;
    // Sends the focus home when the head of the ring does not hold it.
    virtual void releaseHeadFocusUser() = 0;
};

InZamtaFocusRing* NewInZamtaFocusRing();

// The environment pointer variable under which the client publishes the ring's face.
const StringId& InZamtaFocusRingEnvName();
