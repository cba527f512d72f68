// The client's GUI command handler: runs the GUI commands of menus, windows, scripts and the
// server's system messages ("action" names the command, the other keys are its arguments). It
// opens browser windows on named pages, changes preferences, acts on buddies and ignores, starts
// instant messages and e-mails, changes the camera view, opens organizer folders and answers
// Flash system messages. From outside the client, nothing may switch on the user's microphone.
//
//     PoxGuiManGuiCommands* c = NewGuiManGuiCommands();
//     c->setEnvironment(env); c->setRunMode(RunModeOperating);  // publishes the facilitator
#pragma once

#include "AppApi/PixGuiManActionFacilitator.h"
#include "ZamtaCore/StringId.h"
#include "ZamtaCore/RunMode.h"
#include "ZamtaBase/ZamtaBase.h"

class PiWobAvatar;
class PixAvCustGroups;
class PixEnvironment;
class PixGuiManAvatarChoice;
class PixGuiManChatHistory;
class PixGuiManCurrentPlace;
class PixGuiManFlashResponder;
class PixGuiManMenuMarks;
class PixGuiManPageWindows;

constexpr u32 GuiManMaxCallees = 20;
constexpr u32 GuiManMaxEmails = 20;
// Characters of the e-mail command's doid list, and of a query string in a log line.
constexpr size_t GuiManEmailListSize = 1024;
constexpr size_t GuiManLoggedQueryLength = 1024;

class PoxGuiManGuiCommands : public RunModeMixIn
{
public:
    virtual void setEnvironment(PixEnvironment* environment) = 0;
    virtual PixGuiManActionFacilitator* actionFacilitator() = 0;
    // The faces below may be null; the commands that need one then do nothing. The pilot's avatar
    // is dropped when its fault domain ends.
    virtual void setPilotAvatar(PiWobAvatar* pilot) = 0;
    virtual void setAvatarChoice(PixGuiManAvatarChoice* choice) = 0;
    virtual void setPageWindows(PixGuiManPageWindows* windows) = 0;
    virtual void setCurrentPlace(PixGuiManCurrentPlace* place) = 0;
    virtual void setChatHistory(PixGuiManChatHistory* history) = 0;
    virtual void setMenuMarks(PixGuiManMenuMarks* marks) = 0;
    // A Flash system message waiting for its answer: "flashresponse" with "id" = id hands the
    // pressed button and the tag to the responder, once.
    virtual void addPendingFlashResponse(const StringId& id, PixGuiManFlashResponder* responder,
                                         const StringId& tag) = 0;
    // The responder's messages wait no longer (its movie goes).
    virtual void cancelPendingFlashResponses(PixGuiManFlashResponder* responder) = 0;
};

// Frozen.
PoxGuiManGuiCommands* NewGuiManGuiCommands();

// Whether a command (its action and, for the preference commands, the preference's name) may run
// when it comes from origin.
bool GuiManGuiCommandAllowedFrom(const WChar* action, const WChar* pref, const WChar* origin);

// Opens url in the browser window named window (created or reused), or in a new browser window
// without a name, then gives the browsers the focus. A named window without a URL is logged and
// nothing opens.
void GuiManLaunchUrlWithTargetName(PixEnvironment* environment, const WChar* url, const WChar* window);

// The avatar groups when they exist and are ready; else tells the user, in a system message, that
// the buddy and ignore lists are not ready yet, and answers null.
PixAvCustGroups* GuiManReadyAvatarGroups(PixEnvironment* environment);
