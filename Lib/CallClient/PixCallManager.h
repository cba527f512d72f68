// The user's instant-message conversations ("calls") as scripts and other parts see them, found
// through the environment (GetCallManager).
#pragma once

#include "CallMessage/CallMessage.h"
#include "ZamtaCore/StringId.h"
#include "ZamtaBase/ZamtaBase.h"

constexpr int CallAutoAcceptNone = 0;
constexpr int CallAutoAcceptBuddies = 1;
constexpr int CallAutoAcceptAll = 2;

// Listener ids; 0 is none.
using CallClientNotifyId = u64;
constexpr CallClientNotifyId CallClientNotifyIdNull = 0;

// startCall results.
constexpr int CallStartOk = 0;
constexpr int CallStartRefused = 1;
constexpr int CallStartOutOfResource = 3;

class PixCallClientNotify
{
public:
    virtual void onCallAdded(u64 groupId) = 0;
    virtual void onCallRemoved(u64 groupId) = 0;

protected:
    ~PixCallClientNotify() = default;
};

// The starter of a call, told how it goes.
class PixCallUser
{
public:
    virtual void callCreated(u64 groupId) = 0;
    virtual void callRemoved() = 0;
    virtual void inviteAccepted(u64 doid) = 0;
    virtual void inviteRejected(u64 doid, u8 code) = 0;
    virtual void inviteFailed(u64 doid, const WChar* message, CallInviteFailureType type) = 0;
    virtual void participantAdded(u64 doid) = 0;
    virtual void participantRemoved(u64 doid) = 0;

protected:
    ~PixCallUser() = default;
};

class PixCallManager
{
public:
    // True while fewer than CallMaxNonZoneCalls non-zone conversations are open.
    virtual bool newUserCallAllowed() = 0;
    // Asks the server for a conversation with the invitees: CallStartOk, CallStartRefused or
    // CallStartOutOfResource. user (may be null) hears of the call; displayName (may be null) is
    // the window's title.
    virtual int startCall(u32 numInvitees, u64* invitees, StringId& inviteFactDetails, bool onlyCreatorCanSpeak,
                          bool allowParticipantsToLeave, PixCallUser* user, const WChar* displayName) = 0;
    virtual u32 numNonZoneCalls() = 0;
    virtual void addPersonToCall(u64 groupId, u64 doid, StringId& inviteFactDetails) = 0;
    virtual void removePersonFromCall(u64 groupId, u64 doid) = 0;
    // Sends a line of the user; false when it could not be sent.
    virtual bool onUserEnteredMessage(u64 groupId, const WChar* text) = 0;
    // Shows text in the conversation's window as a line of the system (doid 1).
    virtual void systemMessage(u64 groupId, const WChar* text) = 0;
    virtual void endCall(u64 groupId, bool leave) = 0;
    // The window's title; "Ended IM" for no such conversation.
    virtual const WChar* callDescription(u64 groupId) = 0;
    // 0 for no such conversation.
    virtual u64 callOwner(u64 groupId) = 0;
    // The n-th open conversation in order of opening; 0 past the open ones.
    virtual u64 nthCallIdentifier(u32 n) = 0;
    // Adds the listener once and calls its onCallAdded for every open conversation at once.
    virtual CallClientNotifyId addCallClientNotify(PixCallClientNotify* notify) = 0;
    virtual void removeCallClientNotify(CallClientNotifyId id) = 0;
    // 0xRRGGBB.
    virtual void setPilotChatColor(u32 color) = 0;
    virtual void setDisplayCallIndicator(bool show) = 0;
    virtual bool displayCallIndicator() = 0;
    virtual void setAutoAcceptPref(int pref) = 0;
    virtual int autoAcceptPref() = 0;
    virtual void setProfanityFilterPref(bool on) = 0;
    virtual bool profanityFilterPref() = 0;

protected:
    ~PixCallManager() = default;
};
