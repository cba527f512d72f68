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

class PixUiFlashMovie;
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
// The generic URL of the window's movie.
inline constexpr const WChar* CommUiFlashMovieUrlName = u"CommClientFlash";

// Makes the Flash windows of the GUI: each hosts one movie whose commands reach the user.
class PixCommUiFlashWindows
{
public:
    // Null when no window can be made.
    virtual PixUiFlashMovie* newFlashWindow(const WChar* windowName, PixUiFlashMovieUser* user) = 0;
    virtual void releaseFlashWindow(PixUiFlashMovie* movie) = 0;

protected:
    ~PixCommUiFlashWindows() = default;
};

PoxCommUiDisplay* NewCommUiFlashDisplay();
