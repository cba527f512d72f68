// The conversation window as the call manager drives it, and the conversation it calls back.
// Windows are made by a CommUiDisplayMaker (NewCommUiFlashDisplay in the program).
#pragma once

#include "ZamtaCore/RunMode.h"
#include "ZamtaCore/StringId.h"
#include "ZamtaBase/ZamtaBase.h"

class PixEnvironment;

constexpr int CommUiModeIm = 1;
constexpr int CommUiModeImOwner = 2;
constexpr int CommUiDisplayDefaultWidth = 230;
constexpr int CommUiDisplayDefaultHeightSmall = 225;
// The doid of the system's lines.
constexpr u64 CommUiSystemDoid = 1;

// What the window tells its conversation.
class PixCommUiConversation
{
public:
    virtual void userEnteredText(const WChar* text) = 0;
    // The doid's chat colour (0xRRGGBB; 0 when unknown).
    virtual u32 chatColor(u64 doid) = 0;
    virtual void invitePerson(u64 doid, StringId& inviteFactDetails) = 0;
    virtual void removePerson(u64 doid) = 0;
    virtual void end(bool leave) = 0;
    virtual void participantJoined(u64 doid) = 0;
    virtual void participantLeft(u64 doid) = 0;
    virtual void voiceActive() = 0;
    virtual void voiceInactive() = 0;

protected:
    ~PixCommUiConversation() = default;
};

// The window's text area.
class PixCommUiChatDisplay
{
public:
    virtual void setTitle(const WChar* title) = 0;
    virtual const WChar* title() = 0;
    virtual void setChatColor(u64 doid, u32 color) = 0;
    // format holds one %s, replaced by the doid's name.
    virtual void statusLine(const WChar* format, u64 doid) = 0;
    virtual void messageLine(const WChar* text, u64 authorDoid) = 0;
    virtual void rawMessage(u64 senderDoid, const WChar* type, u32 length, const u8* data) = 0;
    virtual bool voiceEnabled() = 0;
    virtual bool isFocused() { return false; }
    virtual void refresh() = 0;
    // The window shown or hidden, and its members by hand (the chat history's, whose members come
    // from the in-world chat groups).
    virtual void setVisible(bool visible) { (void)visible; }
    virtual bool visible() { return true; }
    virtual void addMember(u64 doid) { (void)doid; }
    virtual void removeMember(u64 doid) { (void)doid; }

protected:
    ~PixCommUiChatDisplay() = default;
};

class PoxCommUiDisplay : public RunModeMixIn
{
public:
    virtual void setEnvironment(PixEnvironment* environment) = 0;
    virtual void setGroupId(u64 groupId) = 0;
    virtual void setOwnerDoid(u64 doid) = 0;
    // Null detaches the window from its conversation.
    virtual void setConversation(PixCommUiConversation* conversation) = 0;
    virtual void setWindowName(const WChar* name) = 0;
    // The next four are kept for callers; the window does not act on them.
    virtual void setPeopleCaption(int count, const WChar* format, int first, int second) = 0;
    virtual void setFirstCall(bool first) = 0;
    virtual void setMaySpeak(bool maySpeak) = 0;
    virtual void setMayLeave(bool mayLeave) = 0;
    virtual void setPilotDoid(u64 doid) = 0;
    // The partner whose colour the input takes (the conversation's id while it has no group); not
    // a member by that.
    virtual void setPartner(u64 doid) { (void)doid; }
    virtual void invited(u64 doid) = 0;
    virtual void rejected(u64 doid) = 0;
    virtual void failed(u64 doid) = 0;
    virtual void accepted(u64 doid) = 0;
    virtual void setCallProperties(const WChar* query) = 0;
    virtual void setMode(int mode) = 0;
    // false moves the focus away from the window; true gives it the focus while it operates.
    virtual void setFocusRequest(bool focus) { (void)focus; }
    virtual void showHostLeft() = 0;
    virtual PixCommUiChatDisplay* chatDisplay() = 0;
    // The window's stored integers for its owner (the pilot's "CommUiDisplay.conf"): -1 when
    // absent or not loaded; a changed value is saved at once.
    virtual s64 configValue(const WChar*) { return -1; }
    virtual void setConfigValue(const WChar*, s64) {}
};

using CommUiDisplayMaker = PoxCommUiDisplay* (*)();
