// The words of GUI commands: the "action" values the GUI command handler dispatches on and the
// names of the browser windows the menus open. Each file that includes this header interns its
// own copies at start-up; interned ids compare equal by identity.
#pragma once

#include "ZamtaCore/StringId.h"

// The page command that carries a GUI command.
static const StringId GuiActionGuiCommand(u"guiCommand");
// The address comes in "url" and is URL-decoded before it opens. No window name goes with it, so
// it is handed to the browser spawner and not to a named window.
static const StringId GuiActionBrowse(u"browse");
// Needs both "urlTag" and "targetName"; when either is missing or empty, nothing opens and a log
// line is written.
static const StringId GuiActionOutZamtaWindow(u"outZamtaWindow");
static const StringId GuiActionMessageBar(u"messageBar");
static const StringId GuiActionFunFinder(u"funFinder");
static const StringId GuiActionShortcutBar(u"shortcutBar");
static const StringId GuiActionZamtaCentral(u"zamtaCentral");
static const StringId GuiActionHappeningNow(u"happeningNow");
static const StringId GuiActionMap(u"map");
static const StringId GuiActionShop(u"shop");
static const StringId GuiActionHelp(u"help");
// Takes a numeric "topic"; without one it opens the same page in the same window as "help".
static const StringId GuiActionHelpTopic(u"helptopic");
// The origin check in GuiManGuiCommandAllowedFrom compares the action as literal text for this
// word, "togglepreference" and "voiceTalk". A new spelling here has to be made there too, or the
// check no longer matches the command.
static const StringId GuiActionSetPreference(u"setpreference");
static const StringId GuiActionTogglePreference(u"togglepreference");
static const StringId GuiActionClubs(u"clubs");
static const StringId GuiActionConversations(u"conversations");
static const StringId GuiActionActivities(u"activities");
// Serves twice: as an action of its own and as a "folder" value of "organizer".
static const StringId GuiActionPlaces(u"places");
static const StringId GuiActionAuctions(u"auctions");
static const StringId GuiActionGuide(u"guide");
static const StringId GuiActionProfile(u"profile");
static const StringId GuiActionIm(u"im");
static const StringId GuiActionEmail(u"email");
static const StringId GuiActionSummon(u"summon");
static const StringId GuiActionGotoAvatar(u"gotoAvatar");
static const StringId GuiActionLeaveMessage(u"leaveMessage");
static const StringId GuiActionAddBuddy(u"addBuddy");
static const StringId GuiActionRemoveBuddy(u"removeBuddy");
static const StringId GuiActionAddIgnore(u"addIgnore");
static const StringId GuiActionRemoveIgnore(u"removeIgnore");
static const StringId GuiActionEmotions(u"emotions");
static const StringId GuiActionChangeMe(u"changeMe");
static const StringId GuiActionCommunicator(u"communicator");
static const StringId GuiActionHelperHighlights(u"helperHighlights");
static const StringId GuiActionForcefield(u"forcefield");
static const StringId GuiActionAutoChatGroup(u"autoChatGroup");
static const StringId GuiActionVoiceTalk(u"voiceTalk");
static const StringId GuiActionChatHistory(u"chatHistory");
// The "folder" value picks what opens: people, places, gear or wardrobe. With another value
// nothing opens, yet the command still counts as handled.
static const StringId GuiActionOrganizer(u"organizer");
static const StringId GuiActionPeople(u"people");
static const StringId GuiActionGear(u"gear");
static const StringId GuiActionWardrobe(u"wardrobe");
// The nine words from "standard" to "aerialWorld" are not dispatched as actions; they are the
// "viewId" values of this command.
static const StringId GuiActionSetView(u"setView");
static const StringId GuiActionStandard(u"standard");
static const StringId GuiActionBody(u"body");
static const StringId GuiActionFace(u"face");
static const StringId GuiActionFirstPerson(u"1stPerson");
static const StringId GuiActionAerialLow(u"aerialLow");
static const StringId GuiActionAerialMedium(u"aerialMedium");
static const StringId GuiActionAerialHigh(u"aerialHigh");
static const StringId GuiActionAerialSuper(u"aerialSuper");
static const StringId GuiActionAerialWorld(u"aerialWorld");
static const StringId GuiActionThisPlaceInfo(u"thisPlaceInfo");
static const StringId GuiActionThisPlaceExit(u"thisPlaceExit");
static const StringId GuiActionRestoreLastWindow(u"restoreLastWindow");
// Needs a numeric "poid" and a "verb", and does nothing while there is no pilot avatar.
static const StringId GuiActionActivePobAction(u"activePobAction");
static const StringId GuiActionPoid(u"poid");
static const StringId GuiActionVerb(u"verb");
static const StringId GuiActionModerate(u"moderate");
// Answers a pending message: "id" has to equal the id it was registered with, and "button" is
// passed on to its responder.
static const StringId GuiActionFlashResponse(u"flashresponse");
static const StringId GuiActionId(u"id");
static const StringId GuiActionButton(u"button");
static const StringId GuiActionAddAvAnnot(u"addavannot");
static const StringId GuiActionEditViewAvAnnot(u"editviewavannot");

// Browser windows the menus open by name.
inline constexpr const WChar* GuiWindowZamtaCentral = u"Zamta_Central";
inline constexpr const WChar* GuiWindowZamtaMap = u"Zamta_Map";
inline constexpr const WChar* GuiWindowZamtaPeople = u"Zamta_People";
inline constexpr const WChar* GuiWindowZamtaSystemStatus = u"Zamta_SystemStatus_Url";
inline constexpr const WChar* GuiWindowZamtaBulletinBoards = u"Zamta_Bulletin_Boards";
inline constexpr const WChar* GuiWindowZamtaClubs = u"Zamta_Clubs";
inline constexpr const WChar* GuiWindowZamtaModerationTools = u"Zamta_Moderation_Tools";
inline constexpr const WChar* GuiWindowZamtaActivities = u"Zamta_Activities";
inline constexpr const WChar* GuiWindowZamtaMyEvents = u"Zamta_My_Events";
// Used by both "happeningNow" and "conversations", so the page of one takes the place of the other
// in the reused window.
inline constexpr const WChar* GuiWindowZamtaHappeningNow = u"Zamta_Happening_Now";
inline constexpr const WChar* GuiWindowZamtaPlaces = u"Zamta_Places";
inline constexpr const WChar* GuiWindowZamtaCatalog = u"Zamta_Catalog";
inline constexpr const WChar* GuiWindowZamtaAuctions = u"Zamta_Auctions";
inline constexpr const WChar* GuiWindowZamtaBanker = u"Zamta_Banker";
inline constexpr const WChar* GuiWindowZamtaHelp = u"Zamta_Help";
inline constexpr const WChar* GuiWindowZamtaEmail = u"Zamta_Email";
// The "guide" command passes this name straight to the window spawner, so unlike the other named
// pages it asks for no change of client state.
inline constexpr const WChar* GuiWindowZamtaQuickguide = u"Zamta_Quickguide2";
