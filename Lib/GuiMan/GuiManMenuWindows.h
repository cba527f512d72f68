// The three Flash windows of the main menu: the shortcut bar along the bottom of the view, the fun
// finder just above it and the ChangeMe window. The two strips live while the object lives and are
// shown or hidden; whether the user wants them open is kept per pilot in the customisation store
// "MenuSupportResources" and they stay closed until that store has loaded. The ChangeMe window is
// made when opened and closed with its toggle or its close box. The shortcut bar's movie hears of
// the client's configuration only when something in it changed.
//
//     GuiManMenuWindows windows(env, pageMaker);
//     windows.setMainMenu(mainMenu);           // told when a strip opens or closes
//     windows.makeStrips();
//     windows.onPilotDoid(doid);              // loads the pilot's store
//     windows.checkConfiguration(state);      // from the menu's steps
//     windows.setPilotLooks(looks);           // what the ChangeMe movie changes in a spa
//
// The ChangeMe movie changes the pilot's looks while the pilot sits in a spa: one change request
// at a time, ended by the movie or half a second after it began; a gender change is asked of the
// user first. While the window is open, leaving the spa goes through the movie.
#pragma once

#include "AppApi/PixExperienceSpaLeaveController.h"
#include "AppApi/PixGuiManCursorPreferences.h"
#include "AppApi/PixGuiManGenericDialog.h"
#include "Av3/PixAvatarLooks.h"
#include "AvCustResourceApi/AvCustManagerFaces.h"
#include "EventApi/PiEventQueue.h"
#include "GuiMan/GuiManPageFaces.h"
#include "ZamtaBase/ZamtaBase.h"

#include <string>

class PixEnvironment;
class PixGuiManMainMenu;

// What the shortcut bar's movie is told of the client.
struct GuiManShortcutBarState
{
    bool thisPlaceEnabled = false;
    bool inStandardView = false;
    bool inBodyView = false;
    bool aerialViewAllowed = false;
    bool emotionsFlashing = false;
    bool lastWindowAvailable = false;
    std::u16string lastWindowTitle;

    bool operator==(const GuiManShortcutBarState&) const = default;
};

// The store and its keys.
constexpr const WChar* GuiManMenuWindowsStore = u"MenuSupportResources";
constexpr const WChar* GuiManFunFinderOpenKey = u"funFinderOpenPref";
constexpr const WChar* GuiManShortcutBarOpenKey = u"shortcutBarOpenPref";
// The window name of the ChangeMe page.
constexpr const WChar* GuiManChangeMeWindowName = u"Zamta_ChangeMe";
// The cursor mode and priority the ChangeMe window asks for.
constexpr int GuiManChangeMeCursorMode = 2;
constexpr int GuiManChangeMeCursorPriority = 4;
// Offsets from the bottom of the view: the shortcut bar, the fun finder above an open or a closed
// shortcut bar.
constexpr int GuiManShortcutBarOffset = 49;
constexpr int GuiManFunFinderOffsetAboveBar = 83;
constexpr int GuiManFunFinderOffset = 59;
// The display mode of the strips' movies (stretched to the window).
constexpr int GuiManStripDisplayMode = 4;
// Seconds a looks change stays open when the movie does not end it.
constexpr double GuiManLooksChangeSeconds = 0.5;
// The gender question's buttons.
constexpr int GuiManChangeGenderChoice = 128;
constexpr int GuiManKeepGenderChoice = 129;
// The fact code of a gender change.
constexpr int GuiManGenderChangeFactCode = 61;
// The focus a gender change shows the body with.
constexpr u32 GuiManGenderChangeBodyFocus = 2;
constexpr double GuiManGenderChangeSoundVolume = 0.45;

class GuiManMenuWindows final : private PixGuiManPageUser,
                                private PixAvCustResource1User,
                                private PixGuiManCursorPreferenceListener,
                                private PixAvatarLooksListener,
                                private PiEventHandler,
                                private PixGuiManGenericDialogUser,
                                private PixExperienceSpaLeaveController
{
public:
    GuiManMenuWindows(PixEnvironment* env, PixGuiManPageMaker* maker);
    // Closes the store and every window.
    ~GuiManMenuWindows();
    GuiManMenuWindows(const GuiManMenuWindows&) = delete;
    GuiManMenuWindows& operator=(const GuiManMenuWindows&) = delete;

    void setMainMenu(PixGuiManMainMenu* menu) { mainMenu_ = menu; }
    // Makes whichever strip is missing (nothing for a strip whose URL tag has no mapping).
    void makeStrips();
    // The main menu bar showed or went: the strips follow it (closed without remembering while it
    // is hidden; reopened when remembered open once it shows).
    void setMainMenuBarShown(bool shown);

    void setShortcutBarOpen(bool open, bool remember);
    void setFunFinderOpen(bool open, bool remember);
    bool shortcutBarOpen() const { return shortcutBarShown_; }
    bool funFinderOpen() const { return funFinderShown_; }
    bool hasShortcutBar() const { return shortcutBar_ != nullptr; }
    bool hasFunFinder() const { return funFinder_ != nullptr; }

    // Opens the ChangeMe window or closes it.
    void toggleChangeMeWindow();
    bool changeMeWindowOpen() const { return changeMe_ != nullptr; }
    // The tip that the pilot's new item is reached through ChangeMe; opening ChangeMe removes it.
    void showUseChangeMeTag(float x, float y);
    int useChangeMeTag() const { return changeMeTag_; }
    int funFinderTag() const { return funFinderTag_; }

    // A new pilot (0: none) opens its store; the last one's store is closed first.
    void onPilotDoid(u64 doid);

    // The pilot avatar's looks (null: none); the windows listen to them from now on.
    void setPilotLooks(PixAvatarLooks* looks);
    bool looksChangePending() const { return looksChange_ != nullptr; }
    // The controller the experience of a spa seat registers with (the environment's
    // "spaLeaveAdvisor" while the windows exist).
    PixExperienceSpaLeaveController* spaLeaveController() { return this; }

    // Places the fun finder above the shortcut bar (or where the bar would be).
    void layOutFunFinder();
    // Places the shortcut bar and hands its movie the configuration when any of it changed; true
    // when the variables were handed over.
    bool checkConfiguration(const GuiManShortcutBarState& now);

private:
    // PixGuiManPageUser
    // The strips' movies may only run GUI commands; the ChangeMe movie may also act on an owned item.
    void onPageCommand(PixGuiManPage* page, const StringId& command, PoxHttpQuery* query) override;
    bool requestPageClose(PixGuiManPage* page) override;

    // PixAvCustResource1User
    void onAvCustResourceReady(PixAvCustResource1* resource) override;
    void onAvCustResourceSaveSuccess(PixRequest* save, PixAvCustResource1*) override { forgetSave(save); }
    void onAvCustResourceSaveFailure(PixRequest* save, PixAvCustResource1*) override { forgetSave(save); }

    // PixGuiManCursorPreferenceListener
    void onCursorModeChanged(int) override {}
    void onCursorModeAnswered(int) override {}

    // PixAvatarLooksListener: the pilot entering a spa opens ChangeMe; the movie learns whether
    // treatments are on. Any news forgets the spa's leave registration.
    void avatarSpaDoidChanged(u64 avatarDoid, u64 spaDoid) override;
    void avatarAccoutrementsChanged() override {}

    // PiEventHandler: the looks change left open ends.
    void onEvent(unsigned id) override;
    Name name() override { return Name(u"GuiManMenuWindows"); }

    // PixGuiManGenericDialogUser: the gender question and its notice.
    void choiceSelected(PixGuiManGenericDialog* dialog, int choice) override;

    // PixExperienceSpaLeaveController
    void setSpaLeaveControllerUser(PixExperienceSpaLeaveControllerUser* user) override { spaLeave_ = user; }
    // With ChangeMe open its movie is asked to leave; else the seat leaves at once.
    void leaveSpa() override;

    // The ChangeMe movie's commands on the pilot's looks and the spa seat.
    void spaCommand(const StringId& command, const PoxHttpQuery& query);
    void looksCommand(const StringId& command, const PoxHttpQuery& query);
    // The open change request; made (and timed) on the first call while in a spa, null outside one.
    PixRequest* beginLooksChange();
    void endLooksChange();
    // "Zamta_TreatmentsEnabled": whether the pilot sits in a spa.
    void setTreatmentsEnabled();
    void askGenderChange();
    void changeGender();
    PixGuiManGenericDialog* newDialog(const WChar* title);
    void closeDialog(PixGuiManGenericDialog*& dialog);
    void requestClientState(u32 state);

    PixGuiManPage* makeStrip(const WChar* urlTag);
    void showStrip(PixGuiManPage* page, bool& shown, bool open);
    // The remembered flag of a strip, written to the store and saved when it changed.
    void remember(bool& remembered, const WChar* key, bool open);
    // The strip reopened (without remembering) when the bar shows and the user wants it open.
    void reopenShortcutBar();
    void reopenFunFinder();
    void saveStore();
    void forgetSave(PixRequest* save);
    void closeStore();
    void forgetChangeMeCursor();
    void removeTag(int& id);

    PixEnvironment* env_;
    PixGuiManPageMaker* maker_;
    PixGuiManMainMenu* mainMenu_ = nullptr;
    bool barShown_ = true;

    PixGuiManPage* shortcutBar_ = nullptr;
    bool shortcutBarShown_ = false;
    bool shortcutBarRemembered_ = false;
    PixGuiManPage* funFinder_ = nullptr;
    bool funFinderShown_ = false;
    bool funFinderRemembered_ = true;
    PixGuiManPage* changeMe_ = nullptr;

    u64 pilotDoid_ = 0;
    PixAvCustResource1* store_ = nullptr;
    PixAvCustResourceValues* values_ = nullptr;
    PixRequest* pendingSave_ = nullptr;

    // What the shortcut bar's movie was last told (nothing yet: all off, no title).
    GuiManShortcutBarState kept_;

    int changeMeTag_ = -1;
    int funFinderTag_ = -1;

    PixAvatarLooks* looks_ = nullptr;
    PixRequest* looksChange_ = nullptr;
    unsigned looksTimer_ = EventIdNull;
    PixGuiManGenericDialog* genderQuestion_ = nullptr;
    PixGuiManGenericDialog* genderNotice_ = nullptr;
    PixExperienceSpaLeaveControllerUser* spaLeave_ = nullptr;
};
