// The conversation window: a Flash movie fed with variables and the conversation's message data
// (XML served as versioned data under the conversation's group id), answering the movie's
// commands, keeping the member list with names looked up asynchronously, writing every shown
// line to the conversation's chat log and limiting the sending rate.
//
//     PoxCommUiDisplay* w = NewCommUiFlashDisplay();
//     w->setEnvironment(env); w->setGroupId(group); w->setConversation(conversation);
//     w->setWindowName(u"Zamta_IM"); w->setRunMode(RunModeOperating);
//     w->chatDisplay()->messageLine(u"hello", author);
#pragma once

#include "CallClient/PixCommUiDisplay.h"
#include "ZamtaBase/ZamtaBase.h"

#include <vector>

class PixUiFlashMovieUser;

constexpr int CommUiDisplayDefaultHeightLarge = 256;
constexpr int CommUiDisplaySmallInZamtaNumDisplayedLines = 7;
constexpr int CommUiDisplayLargeInZamtaNumDisplayedLines = 18;
constexpr int CommClientMaxCalls = 5;
constexpr int CommUiModeNull = 0;
constexpr int CommUiModeHistory = 3;
constexpr int CommUiModeMegaphone = 4;
// Messages a History window delivers at most.
constexpr int CommUiHistoryMaxMessages = 500;
// The versioned data the movie fetches, by group id.
inline constexpr const WChar* CommUiMessageDataCommand = u"conversationData";
// The environment's pointer variable of the Flash windows' maker.
inline constexpr const WChar* CommUiFlashWindowsVariableName = u"commUiFlashWindows";
// The generic URL of the window's movie; without a mapping the movie is named by it.
inline constexpr const WChar* CommUiFlashMovieUrlName = u"CommClientFlash";

// One Flash window of a conversation window.
class PixCommUiFlashWindow
{
public:
    virtual void setFlashVariable(const WChar* key, const WChar* value) = 0;
    // Shown when made.
    virtual void setWindowVisible(bool visible) = 0;
    // Shows the helper tag centred below the window in place of the one it showed before; null
    // takes it away.
    virtual void showHelperTag(const WChar* text) { static_cast<void>(text); }
    // Closes the window (when it is still there) and frees this face; the user is not told.
    virtual void release() = 0;

protected:
    ~PixCommUiFlashWindow() = default;
};

// Makes the Flash windows of the GUI: each plays the movie at url (an address, or a bare name
// whose installed page the movie host plays) and hands the movie's commands and its close to the
// user. A window whose GUI goes first stays a face that shows nothing until it is released.
class PixCommUiFlashWindows
{
public:
    // Null when no window can be made.
    virtual PixCommUiFlashWindow* newFlashWindow(const WChar* windowName, const WChar* url,
                                                 PixUiFlashMovieUser* user) = 0;

protected:
    ~PixCommUiFlashWindows() = default;
};

// What a conversation window's avatar picker tells the window.
class PixCommUiAvatarPickerUser
{
public:
    virtual bool avatarAllowed(u64 doid) = 0;
    // One chosen avatar; after the last one the picker is done.
    virtual void avatarChosen(u64 doid, const WChar* name, bool last, const WChar* factDetails) = 0;
    // The picker closed without a choice.
    virtual void pickerClosed() = 0;
    // The picker's "more people" button (when it shows one); the picker is still open.
    virtual void morePeopleSelected() { pickerClosed(); }

protected:
    ~PixCommUiAvatarPickerUser() = default;
};

// An open avatar picker.
class PixCommUiAvatarPicker
{
public:
    // Closes the picker (when still open) and frees this face; may be called during the user's calls.
    virtual void close() = 0;

protected:
    ~PixCommUiAvatarPicker() = default;
};

struct CommUiAvatarPickerTexts
{
    const WChar* windowTitle = u"";
    const WChar* prompt = u"";
    const WChar* button = u"";
    // The prompt of the entry of a name typed in.
    const WChar* typeInPrompt = u"";
    // Whether the picker offers its "more people" button.
    bool morePeople = false;
    // With a list name, only the given avatars are listed under it and no name can be typed in.
    const WChar* listName = nullptr;
    std::vector<u64> avatars;
};

// Opens the GUI's avatar pickers (the pilot hidden; local avatars and online buddies listed and a
// name to type in, or the given avatars only).
class PixCommUiAvatarPickers
{
public:
    // Null when no picker can be opened.
    virtual PixCommUiAvatarPicker* openAvatarPicker(const CommUiAvatarPickerTexts& texts,
                                                    PixCommUiAvatarPickerUser* user) = 0;

protected:
    ~PixCommUiAvatarPickers() = default;
};

// The environment's pointer variable of the avatar pickers.
inline constexpr const WChar* CommUiAvatarPickersVariableName = u"commUiAvatarPickers";

PoxCommUiDisplay* NewCommUiFlashDisplay();
