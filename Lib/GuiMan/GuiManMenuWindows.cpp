/*
 * Runs the windows behind the in-world menu: two strips at the bottom of the view, the ChangeMe
 * page, the gender dialogs and the per-pilot store that remembers which strips are open. Page
 * commands enter through onPageCommand, which passes them to the GUI command runner, the spa seat
 * or the avatar's looks. Look changes gather in one open request, started by an end command or a
 * timer. What is shown and what is remembered are separate flags, so hiding the menu bar closes
 * the strips without changing the pilot's choice. The remembered flags count once onPilotDoid has
 * opened a store and onAvCustResourceReady has set values_.
 */
#include "GuiMan/GuiManMenuWindows.h"

#include "AppApi/PixGuiManActionFacilitator.h"
#include "Client/ClientViewportSize.h"
#include "DataDriven/DataDrivenSprintf.h"
#include "Env/EnvAccessors.h"
#include "Fid/Fid.h"
#include "GuiConstants/GuiConstantsCommonWord.h"
#include "GuiMan/PixGuiManMainMenu.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "Label/PixLabelHelperTagManager.h"
#include "LogApi/Log.h"
#include "Organizer/PixOutZamtaTransitionManager.h"
#include "SoundDriver/PixSoundManager3.h"
#include "Url/PoxUrlGenerator.h"
#include "ZamtaCore/RunMode.h"

#include <string>

namespace {

LogFacilityHandle sLog(u"GuiMan");

// The load mode that starts a store's load.
constexpr int kStoreLoadMode = RunModeOperating;

_dataDrivenSprintfHandle* FunFinderTagText()
{
    // The local static registers the text on the first call and returns the same handle
    // afterwards, so the start-up array and later uses share one registration.
    static _dataDrivenSprintfHandle* const text = RegisterDataDrivenSprintfHandle(
        u"Helper Tag: To bring back the FunFinder, use Zamta->Preferences->Interface->FunFinder.", u"");
    return text;
}
_dataDrivenSprintfHandle* UseChangeMeTagText()
{
    static _dataDrivenSprintfHandle* const text =
        RegisterDataDrivenSprintfHandle(u"Helper Tag: Use ChangeMe to access your new item.", u"");
    return text;
}
// Registered with the other data-driven texts at start-up.
[[maybe_unused]] _dataDrivenSprintfHandle* const kRegisteredTexts[] = {FunFinderTagText(), UseChangeMeTagText()};

const WChar* Flag(bool on) { return on ? u"1" : u"0"; }

// What a body-change category shows of the body and which fact it counts as ("upperbody" by the
// skeleton's gender, none for a skeleton of neither).
struct BodyChange
{
    const WChar* category;
    u32 focus;
    // kNoFactCode in the table means that looksCommand works the code out from the skeleton's
    // name.
    int factCode;
};
constexpr int kUpperBodyMale = 57;
constexpr int kUpperBodyFemale = 56;
constexpr int kNoFactCode = -1;
// Two categories may share a focus and still differ in fact: "skincolor" and "fullbody" both show
// focus 2 but count as 59 and 55.
const BodyChange kBodyChanges[] = {
    {u"head", 1, 60}, {u"skincolor", 2, 59}, {u"upperbody", 3, kNoFactCode}, {u"lowerbody", 4, 58}, {u"fullbody", 2, 55},
};

constexpr const WChar* kGenderQuestionTitle = u"Sex Change";
constexpr const WChar* kGenderQuestion =
    u"You can change the gender of your avatar, but not its name.  You might have to buy new clothes, since "
    u"clothes only fit one gender.  To change gender, click on the \"Change Gender\" button below:";
constexpr const WChar* kKeepGender = u"Do Not Change Gender";
constexpr const WChar* kChangeGender = u"Change Gender";
constexpr const WChar* kGenderNoticeTitle = u"Notice";
constexpr const WChar* kGenderNotice =
    u"When you change the gender of your avatar, you might need new clothes, since clothes only fit one gender.  "
    u"The clothes you were wearing have been put in your Gear menu.";
// Dialog group layouts: a text, a row of buttons, a single button.
constexpr int kTextGroup = 4;
constexpr int kButtonRowGroup = 11;
constexpr int kSingleButtonGroup = 1;

// A whole decimal number without sign.
bool DecimalNumber(const WChar* text, u64* out)
{
    if (text == nullptr || *text == 0)
        return false;
    // The result is written only after the last digit has passed, so a refused text leaves the
    // caller's value as it was.
    u64 value = 0;
    for (; *text != 0; ++text) {
        // The limit is tested before multiplying, so the sum cannot wrap. The largest prefix
        // accepted is 1844674407370955160, which with a last digit of 9 gives
        // 18446744073709551609; the six larger u64 values are refused.
        if (*text < u'0' || *text > u'9' || value > (~0ull - 9) / 10)
            return false;
        value = value * 10 + static_cast<u64>(*text - u'0');
    }
    *out = value;
    return true;
}

}  // namespace

GuiManMenuWindows::GuiManMenuWindows(PixEnvironment* env, PixGuiManPageMaker* maker) : env_(env), maker_(maker) {}

GuiManMenuWindows::~GuiManMenuWindows()
{
    // An open change is committed here first, because setPilotLooks below drops an open request
    // without starting it.
    if (looks_ != nullptr && looksChange_ != nullptr)
        FidGuardedCall(looks_, [&] { endLooksChange(); });
    // Also takes this object off the avatar's listener list before it goes away.
    setPilotLooks(nullptr);
    closeDialog(genderQuestion_);
    closeDialog(genderNotice_);
    closeStore();
    if (changeMe_ != nullptr) {
        // The cursor manager holds this object as a user, so the entry has to go before the object
        // does.
        forgetChangeMeCursor();
        changeMe_->close();
        changeMe_ = nullptr;
    }
    // The strips are closed directly rather than through showStrip, so the main menu's users are
    // not notified during destruction.
    for (PixGuiManPage** strip : {&shortcutBar_, &funFinder_})
        if (*strip != nullptr) {
            (*strip)->close();
            *strip = nullptr;
        }
}

// Checks the URL and the maker before creating a page, so a refusal leaves nothing to close. On
// null the member stays null and the next makeStrips tries again.
PixGuiManPage* GuiManMenuWindows::makeStrip(const WChar* urlTag)
{
    const StringId url = GenerateGenericUrl(urlTag);
    if (url.isNull() || url.chars()[0] == 0 || maker_ == nullptr)
        return nullptr;
    PixGuiManPage* page = maker_->createNewGuiWindowPlugin();
    if (page == nullptr)
        return nullptr;
    page->setPluginName(url.chars());
    page->setPageUser(this);
    page->setDisplayMode(GuiManStripDisplayMode);
    return page;
}

// May be called repeatedly: a strip that exists is left alone. The shortcut bar comes first
// because layOutFunFinder reads whether it is shown.
void GuiManMenuWindows::makeStrips()
{
    if (shortcutBar_ == nullptr) {
        shortcutBar_ = makeStrip(u"ShortcutBar");
        if (shortcutBar_ != nullptr) {
            // Hides the new page without remembering that; the reopen call then shows it if the
            // menu bar is up and the pilot's loaded choice asks for it.
            setShortcutBarOpen(false, false);
            reopenShortcutBar();
            // The new page has been told nothing yet, so the kept state goes back to its default
            // and checkConfiguration sends the variables once the real state differs from that.
            kept_ = GuiManShortcutBarState();
        }
    }
    if (funFinder_ == nullptr) {
        funFinder_ = makeStrip(u"FunFinder");
        if (funFinder_ != nullptr) {
            setFunFinderOpen(false, false);
            reopenFunFinder();
            layOutFunFinder();
        }
    }
}

// Without a page the flag stays as it is, so a strip that could not be made is not marked as
// shown.
void GuiManMenuWindows::showStrip(PixGuiManPage* page, bool& shown, bool open)
{
    if (page == nullptr)
        return;
    // Passed on even when the flag already agrees, since a newly made page still has to be hidden
    // while its flag is false.
    page->setVisible(open);
    if (shown == open)
        return;
    // The flag changes before the notification, so a menu user that asks for the state during the
    // call gets the new one.
    shown = open;
    if (mainMenu_ != nullptr)
        mainMenu_->notifyMainMenuUsers();
}

// Saves only a real change, and only once the store has loaded; before that the choice affects the
// screen but is not kept.
void GuiManMenuWindows::remember(bool& remembered, const WChar* key, bool open)
{
    if (values_ == nullptr || remembered == open)
        return;
    remembered = open;
    values_->setIntValue(key, open ? 1 : 0);
    saveStore();
}

// rememberIt is true for the pilot's own choice and false when the strip merely follows the menu
// bar or the loaded store.
void GuiManMenuWindows::setShortcutBarOpen(bool open, bool rememberIt)
{
    showStrip(shortcutBar_, shortcutBarShown_, open);
    if (rememberIt)
        remember(shortcutBarRemembered_, GuiManShortcutBarOpenKey, open);
}

void GuiManMenuWindows::setFunFinderOpen(bool open, bool rememberIt)
{
    // The tag tells how to bring the fun finder back, so it goes as soon as the strip opens.
    if (open)
        removeTag(funFinderTag_);
    showStrip(funFinder_, funFinderShown_, open);
    if (!rememberIt)
        return;
    // An id of -1 means no tag is up, so closing the strip again does not add a second one.
    // Closings that are not remembered return above and show no tag.
    if (!open && funFinderTag_ == -1)
        if (PixLabelHelperTagManager* tags = env_ != nullptr ? GetLabelHelperTagManager(env_) : nullptr)
            funFinderTag_ = tags->addHelperTag(StringIdDataDrivenSprintf(FunFinderTagText(), PoxHttpQuery()).chars());
    remember(funFinderRemembered_, GuiManFunFinderOpenKey, open);
}

void GuiManMenuWindows::reopenShortcutBar()
{
    // A null values_ means that no pilot's store is loaded, and the remembered flag is then just a
    // default. The reopening is not remembered because it comes from the stored choice itself.
    if (!shortcutBarShown_ && barShown_ && values_ != nullptr && shortcutBarRemembered_)
        setShortcutBarOpen(true, false);
}

void GuiManMenuWindows::reopenFunFinder()
{
    if (!funFinderShown_ && barShown_ && values_ != nullptr && funFinderRemembered_)
        setFunFinderOpen(true, false);
}

void GuiManMenuWindows::setMainMenuBarShown(bool shown)
{
    // Must be set before the reopen calls, which do nothing while barShown_ is false.
    barShown_ = shown;
    if (shown) {
        reopenShortcutBar();
        reopenFunFinder();
    } else {
        setShortcutBarOpen(false, false);
        setFunFinderOpen(false, false);
    }
    // Comes last because the offset depends on whether the shortcut bar ended up shown.
    layOutFunFinder();
}

void GuiManMenuWindows::layOutFunFinder()
{
    if (funFinder_ == nullptr)
        return;
    const int offset = shortcutBarShown_ ? GuiManFunFinderOffsetAboveBar : GuiManFunFinderOffset;
    // Worked out from the height at the time of the call, so it has to run again after the view's
    // height or shortcutBarShown_ changes.
    funFinder_->setPosition(0, static_cast<int>(ViewportClientAreaHeight()) - offset);
}

// Moves the bar on each call so that it follows the view's height, but sends the variables only
// when the state differs from the one last sent. Returns true only when they were sent.
bool GuiManMenuWindows::checkConfiguration(const GuiManShortcutBarState& now)
{
    if (shortcutBar_ == nullptr)
        return false;
    shortcutBar_->setPosition(0, static_cast<int>(ViewportClientAreaHeight()) - GuiManShortcutBarOffset);
    if (now == kept_)
        return false;
    kept_ = now;
    PoxHttpQuery query;
    query.setCaseSensitive(true);  // the movie's variable names keep their case
    query.setValue(u"Zamta_ConfigurationChanged", u"1", true);
    query.setValue(u"Zamta_ThisPlaceEnabled", Flag(now.thisPlaceEnabled), true);
    query.setValue(u"Zamta_InStandardView", Flag(now.inStandardView), true);
    query.setValue(u"Zamta_InBodyView", Flag(now.inBodyView), true);
    query.setValue(u"Zamta_AerialViewAllowed", Flag(now.aerialViewAllowed), true);
    query.setValue(u"Zamta_EmotionsFlashing", Flag(now.emotionsFlashing), true);
    query.setValue(u"Zamta_LastWindowAvailable", Flag(now.lastWindowAvailable), true);
    query.setValue(u"Zamta_LastWindowTitle", now.lastWindowTitle.c_str(), true);
    shortcutBar_->setFlashVariables(query.queryString());
    return true;
}

void GuiManMenuWindows::onPageCommand(PixGuiManPage* page, const StringId& command, PoxHttpQuery* query)
{
    PixGuiManActionFacilitator* commands = env_ != nullptr ? GetGuiManActionFacilitator(env_) : nullptr;
    if (page == nullptr || query == nullptr)
        return;
    // Accepted from whichever page sends it and run with the outside origin; the commands after
    // the next check are taken from the ChangeMe window alone.
    if (command == StringId(u"guiCommand")) {
        if (commands != nullptr)
            commands->performQueryFrom(query, GuiCommandOriginOutside);
        return;
    }
    if (page != changeMe_)
        return;
    // These two need the spa seat and not the looks, so they are handled before looks_ is tested.
    if (command == StringId(u"requestChangeMeLeave") || command == StringId(u"requestCameraCut")) {
        spaCommand(command, *query);
        return;
    }
    if (command == StringId(u"activePobAction")) {
        const WChar* action = query->value(u"action");
        u64 poid = 0;
        if (commands == nullptr || pilotDoid_ == 0 || action == nullptr || !DecimalNumber(query->value(u"poid"), &poid))
            return;
        // Builds a new query with just three values, so nothing else the page sent travels along.
        // A page's action=sit and poid=42 becomes action=activePobAction, verb=sit and poid=42; a
        // poid such as "42x" was refused above.
        PoxHttpQuery item;
        item.setCaseSensitive(true);
        item.setValue(u"action", u"activePobAction", true);
        item.setValue(u"verb", action, true);
        item.setValue(u"poid", query->value(u"poid"), true);
        commands->performQueryFrom(&item, GuiCommandOriginOutside);
        return;
    }
    if (looks_ != nullptr)
        FidGuardedCall(looks_, [&] { looksCommand(command, *query); });
}

void GuiManMenuWindows::spaCommand(const StringId& command, const PoxHttpQuery& query)
{
    // A copy is used during the call because avatarSpaDoidChanged clears the member.
    PixExperienceSpaLeaveControllerUser* seat = spaLeave_;
    if (seat == nullptr)
        return;
    bool done = true;
    if (command == StringId(u"requestChangeMeLeave")) {
        done = FidGuardedCall(seat, [&] { seat->spaLeave(); });
    } else {
        int focus = 0;
        // Without a readable focus number the seat is neither called nor forgotten.
        if (!query.signedNumericValue(u"focus", &focus))
            return;
        done = FidGuardedCall(seat, [&] { seat->spaLooksChangeCameraCut(focus); });
    }
    // After a failed guarded call the seat is forgotten, and later commands stop at the null check
    // above.
    if (!done)
        spaLeave_ = nullptr;
}

// Runs inside a guarded call with looks_ set. The first part carries out the command; the second
// records which part of the body changes, whatever the command was, as long as a request is open.
void GuiManMenuWindows::looksCommand(const StringId& command, const PoxHttpQuery& query)
{
    if (command == StringId(u"beginChangingAvatarLooks")) {
        if (beginLooksChange() == nullptr)
            ZLOG(sLog, 2, u"tag=d3cecfd5 Attempt to call fscommand %s, but not in a spa\n", u"beginChangingAvatarLooks");
    } else if (command == StringId(u"endChangingAvatarLooks")) {
        if (looksChange_ != nullptr)
            endLooksChange();
        else
            ZLOG(sLog, 2, u"tag=454cb1c8 Attempt to call fscommand %s without call to %s, or while not in a spa.\n",
                 u"endChangingAvatarLooks", u"beginChangingAvatarLooks");
    } else if (command == StringId(u"initiateSexChange")) {
        const WChar* target = query.value(u"targetSkeleton");
        if (target == nullptr) {
            ZLOG(sLog, 2, u"tag=75e3f878 fscommand %s called without required parameter %s\n", u"initiateSexChange",
                 u"targetSkeleton");
        } else {
            const StringId current = looks_->skeletonName();
            // Only the first letters are compared: a change from "m1" to "f2" asks the question,
            // one from "m1" to "m2" does not.
            if (!current.isNull() && current.chars()[0] != 0 && target[0] != 0 && current.chars()[0] != target[0])
                askGenderChange();
        }
    } else if (command == StringId(u"setPhenomorphWeight") || command == StringId(u"setSiblingWeight")) {
        const WChar* name = query.value(u"name");
        double weight = 0.0;
        PixRequest* request = nullptr;
        // The name and weight are tested before beginLooksChange, so an incomplete command neither
        // opens a request nor starts the timer. The colour index below follows the same order.
        if (name != nullptr && query.doubleNumericValue(u"weight", &weight) && (request = beginLooksChange()) != nullptr) {
            if (command == StringId(u"setPhenomorphWeight"))
                looks_->setPhenomorphWeight(request, name, weight);
            else
                looks_->setSiblingWeight(request, name, weight);
        }
    } else if (command == StringId(u"setFeatureColorIndex")) {
        int index = 0;
        PixRequest* request = nullptr;
        if (query.signedNumericValue(u"index", &index) && (request = beginLooksChange()) != nullptr)
            looks_->setSkinShade(request, index);
    }
    // "setSkeletonName" is taken and ignored. Any command may name what part of the body changes.
    const WChar* category = query.value(u"bodyChangeCategory");
    // The request may have just been started by endChangingAvatarLooks; a category sent with that
    // command then sets nothing.
    if (category == nullptr || category[0] == 0 || looksChange_ == nullptr)
        return;
    const StringId wanted(category);
    for (const BodyChange& change : kBodyChanges) {
        if (wanted != StringId(change.category))
            continue;
        // For "upperbody" a skeleton name starting with "m" gives 57 and one starting with "f"
        // gives 56. With another first letter no fact is set, but the focus still moves to 3.
        int code = change.factCode;
        if (code == kNoFactCode) {
            const StringId skeleton = looks_->skeletonName();
            const WChar first = skeleton.isNull() ? 0 : skeleton.chars()[0];
            code = first == u'm' ? kUpperBodyMale : first == u'f' ? kUpperBodyFemale : kNoFactCode;
            if (code == kNoFactCode)
                ZLOG(sLog, 3, u"Body change %s: the skeleton's gender is unknown; no fact code set\n", category);
        }
        if (code != kNoFactCode)
            looks_->setFactCode(looksChange_, code);
        looks_->setBodyFocus(change.focus);
        return;
    }
}

// Returns the open request or makes one, and gives null while the avatar is not in a spa. Repeated
// commands therefore add to the same request until endLooksChange starts it.
PixRequest* GuiManMenuWindows::beginLooksChange()
{
    if (looks_ == nullptr || looks_->spaDoid() == 0)
        return nullptr;
    if (looksChange_ == nullptr) {
        looksChange_ = looks_->newAvatarLooksChangeRequest();
        auto* queue = env_ != nullptr ? static_cast<PiEventQueue*>(env_->variable(EventQueueEnvName)) : nullptr;
        // The timer is set only when the request is made, so the time runs from the first change
        // and later ones do not extend it.
        if (looksChange_ != nullptr && queue != nullptr)
            looksTimer_ = queue->addEventWithDelay(this, GuiManLooksChangeSeconds);
    }
    return looksChange_;
}

// The changes made are kept: the request is started, which commits it.
void GuiManMenuWindows::endLooksChange()
{
    PixRequest* request = looksChange_;
    // Cleared before the request starts, so a change begun during the start gets a request of its
    // own.
    looksChange_ = nullptr;
    if (looksTimer_ != EventIdNull)
        if (auto* queue = env_ != nullptr ? static_cast<PiEventQueue*>(env_->variable(EventQueueEnvName)) : nullptr)
            queue->removeEvent(looksTimer_);
    looksTimer_ = EventIdNull;
    // With no open request the call just removes the timer, which is how setPilotLooks uses it.
    if (request != nullptr)
        request->startRequest();
}

void GuiManMenuWindows::onEvent(unsigned id)
{
    if (id != looksTimer_)
        return;
    // This event has already fired, so its id is cleared to keep endLooksChange from removing it.
    looksTimer_ = EventIdNull;
    if (looks_ != nullptr)
        FidGuardedCall(looks_, [&] { endLooksChange(); });
    else
        endLooksChange();
}

void GuiManMenuWindows::setPilotLooks(PixAvatarLooks* looks)
{
    if (looks == looks_)
        return;
    // A change left open belongs to the last avatar, which frees it with its other left-overs.
    looksChange_ = nullptr;
    // The request is already null, so this only cancels the timer, which could otherwise end a
    // change begun for the new avatar too early.
    endLooksChange();
    if (looks_ != nullptr)
        FidGuardedCall(looks_, [&] { looks_->removeAvatarLooksListener(this); });
    looks_ = looks;
    if (looks_ != nullptr)
        FidGuardedCall(looks_, [&] { looks_->addAvatarLooksListener(this); });
}

void GuiManMenuWindows::avatarSpaDoidChanged(u64 avatarDoid, u64 spaDoid)
{
    if (avatarDoid == pilotDoid_ && pilotDoid_ != 0) {
        // Entering a spa opens the window if it is closed; the test matters because toggling an
        // open window would close it. Leaving the spa keeps the window and turns its treatments
        // off.
        if (spaDoid != 0 && changeMe_ == nullptr)
            toggleChangeMeWindow();
        setTreatmentsEnabled();
    }
    spaLeave_ = nullptr;
}

void GuiManMenuWindows::setTreatmentsEnabled()
{
    if (changeMe_ == nullptr)
        return;
    // Stays 0 when there are no looks or the guarded call fails, so the page is then told "0".
    u64 spa = 0;
    if (looks_ != nullptr)
        FidGuardedCall(looks_, [&] { spa = looks_->spaDoid(); });
    changeMe_->setFlashVariable(u"Zamta_TreatmentsEnabled", Flag(spa != 0));
}

void GuiManMenuWindows::leaveSpa()
{
    // With the window open the request goes to the page, and the seat is called once the page
    // sends requestChangeMeLeave. Without the window the seat is called directly.
    if (changeMe_ != nullptr) {
        changeMe_->setFlashVariable(u"Zamta_UserRequestsLeave", u"1");
        return;
    }
    PixExperienceSpaLeaveControllerUser* seat = spaLeave_;
    if (seat != nullptr && !FidGuardedCall(seat, [&] { seat->spaLeave(); }))
        spaLeave_ = nullptr;
}

PixGuiManGenericDialog* GuiManMenuWindows::newDialog(const WChar* title)
{
    auto* maker = env_ != nullptr ? static_cast<PixGuiManGenericDialogMaker*>(env_->variable(GuiManGenericDialogMakerEnvName()))
                                  : nullptr;
    PixGuiManGenericDialog* dialog = maker != nullptr ? maker->newGenericDialog() : nullptr;
    if (dialog == nullptr)
        return nullptr;
    dialog->setEnvironment(env_);
    dialog->setUser(this);
    dialog->setTitle(title);
    // Requested only once a dialog exists. The state stays that way after the dialog closes until
    // choiceSelected asks for the in-world one again.
    requestClientState(OutZamtaClientStateOutZamta);
    return dialog;
}

void GuiManMenuWindows::closeDialog(PixGuiManGenericDialog*& dialog)
{
    if (dialog != nullptr)
        dialog->closeDialog();
    dialog = nullptr;
}

void GuiManMenuWindows::requestClientState(u32 state)
{
    if (auto* transitions = env_ != nullptr ? static_cast<PixOutZamtaTransitionManager*>(
                                                  env_->variable(OutZamtaTransitionManagerEnvName))
                                            : nullptr)
        transitions->requestSetOutZamtaClientState(state);
}

void GuiManMenuWindows::askGenderChange()
{
    // Closes whatever is left of an earlier question or notice, so the pilot sees one gender
    // dialog at a time.
    closeDialog(genderQuestion_);
    closeDialog(genderNotice_);
    genderQuestion_ = newDialog(kGenderQuestionTitle);
    if (genderQuestion_ == nullptr)
        return;
    genderQuestion_->beginGroup(kTextGroup);
    genderQuestion_->addTextItem(kGenderQuestion, 1, 0);
    // The button row opens inside the text group, which is why two endGroup calls follow.
    genderQuestion_->beginGroup(kButtonRowGroup);
    const int keep = genderQuestion_->addButtonItem(kKeepGender, GuiManKeepGenderChoice, 0);
    genderQuestion_->addButtonItem(kChangeGender, GuiManChangeGenderChoice, 0);
    // The item id of the keep button is made the default, so the default answer changes nothing.
    genderQuestion_->setDefaultItem(keep);
    genderQuestion_->endGroup();
    genderQuestion_->endGroup();
    genderQuestion_->showDialog();
}

void GuiManMenuWindows::choiceSelected(PixGuiManGenericDialog* dialog, int choice)
{
    if (dialog == nullptr)
        return;
    // The notice only informs, so its choice is not looked at.
    if (dialog == genderNotice_) {
        closeDialog(genderNotice_);
        requestClientState(OutZamtaClientStateInZamta);
        return;
    }
    if (dialog != genderQuestion_)
        return;
    closeDialog(genderQuestion_);
    // The avatar may have gone while the question was open; that is treated like a refusal.
    if (choice != GuiManChangeGenderChoice || looks_ == nullptr) {
        requestClientState(OutZamtaClientStateInZamta);
        return;
    }
    FidGuardedCall(looks_, [&] { changeGender(); });
    if (PixSoundManager3* sounds = env_ != nullptr ? GetSoundManager3(env_) : nullptr)
        sounds->playOneShotDirect(StringId(u"Av/sex_change.ogg"), GuiManGenderChangeSoundVolume, 0.0, 0.0, 0);
    closeDialog(genderNotice_);
    PixGuiManGenericDialog* notice = genderNotice_ = newDialog(kGenderNoticeTitle);
    if (notice == nullptr)
        return;
    notice->beginGroup(kTextGroup);
    notice->addTextItem(kGenderNotice, 1, 0);
    notice->beginGroup(kSingleButtonGroup);
    notice->addButtonItem(GuiConstantsCommonWordOk.text(), GuiManChangeGenderChoice, 0);
    notice->endGroup();
    notice->endGroup();
    notice->showDialog();
}

// The skeleton's name with its first letter turned: "m" to "f", anything else to "m".
void GuiManMenuWindows::changeGender()
{
    const StringId skeleton = looks_->skeletonName();
    if (skeleton.isNull() || skeleton.chars()[0] == 0)
        return;
    std::u16string turned(skeleton.chars());
    // Only the first letter turns and the rest of the name stays: "m1" becomes "f1" and "f1"
    // becomes "m1".
    turned[0] = turned[0] == u'm' ? u'f' : u'm';
    looks_->setBodyFocus(GuiManGenderChangeBodyFocus);
    // A request of its own, started at once, so it does not touch looksChange_ or its timer.
    PixRequest* request = looks_->newAvatarLooksChangeRequest();
    if (request == nullptr)
        return;
    looks_->setSkeletonName(request, turned.c_str());
    looks_->setFactCode(request, GuiManGenderChangeFactCode);
    request->startRequest();
}

bool GuiManMenuWindows::requestPageClose(PixGuiManPage* page)
{
    if (page == nullptr)
        return false;
    // For the two strips the answer is false: the page is kept and only hidden, and the pilot's
    // choice is remembered so that it can be shown again later.
    if (page == funFinder_) {
        setFunFinderOpen(false, true);
        return false;
    }
    if (page == shortcutBar_) {
        setShortcutBarOpen(false, true);
        return false;
    }
    if (page == changeMe_) {
        // The window is about to close, so its cursor preference and the pointer to it are dropped
        // before the answer is given.
        forgetChangeMeCursor();
        changeMe_ = nullptr;
        return true;
    }
    return true;
}

void GuiManMenuWindows::toggleChangeMeWindow()
{
    // The tag points to this window, so using the toggle in either direction ends it.
    removeTag(changeMeTag_);
    if (changeMe_ != nullptr) {
        forgetChangeMeCursor();
        changeMe_->close();
        changeMe_ = nullptr;
        return;
    }
    if (maker_ == nullptr)
        return;
    PixGuiManCursorPreferenceManager* cursor = env_ != nullptr ? GetGuiManCursorPreferenceManager(env_) : nullptr;
    // Registered before the page is made, so both failing exits below have to take it back.
    if (cursor != nullptr)
        cursor->addCursorPreferenceUser(this, GuiManChangeMeCursorMode, GuiManChangeMeCursorPriority, nullptr);
    PixGuiManPage* page = maker_->createNewGuiWindowPlugin();
    if (page == nullptr) {
        if (cursor != nullptr)
            cursor->removeCursorPreferenceUser(this);
        return;
    }
    page->setKeepOnScreen(true);
    const StringId url = GenerateGenericUrl(u"ChangeMe");
    if (url.isNull() || url.chars()[0] == 0) {
        ZLOG(sLog, 2, u"tag=4f18e93c GuiManMenuSupport2::toggleChangeMeWindow - GenerateGenericUrl returned StringIdNull.");
        page->close();
        if (cursor != nullptr)
            cursor->removeCursorPreferenceUser(this);
        return;
    }
    page->setPluginName(url.chars());
    page->setPageUser(this);
    page->setWindowName(GuiManChangeMeWindowName);
    // Set only when the page is complete, and before setTreatmentsEnabled, which does nothing
    // while the member is null.
    changeMe_ = page;
    setTreatmentsEnabled();
}

void GuiManMenuWindows::showUseChangeMeTag(float x, float y)
{
    if (changeMeTag_ != -1)
        return;
    PixLabelHelperTagManager* tags = env_ != nullptr ? GetLabelHelperTagManager(env_) : nullptr;
    if (tags == nullptr)
        return;
    changeMeTag_ = tags->addHelperTag(StringIdDataDrivenSprintf(UseChangeMeTagText(), PoxHttpQuery()).chars());
    // The manager may answer -1; nothing is placed then, and the next call tries again.
    if (changeMeTag_ != -1)
        tags->placeHelperTag(changeMeTag_, x, y);
}

void GuiManMenuWindows::removeTag(int& id)
{
    if (id == -1)
        return;
    if (PixLabelHelperTagManager* tags = env_ != nullptr ? GetLabelHelperTagManager(env_) : nullptr)
        tags->removeHelperTag(id, false);
    // Reset even when there is no tag manager, so a later tag can be added.
    id = -1;
}

void GuiManMenuWindows::forgetChangeMeCursor()
{
    if (PixGuiManCursorPreferenceManager* cursor = env_ != nullptr ? GetGuiManCursorPreferenceManager(env_) : nullptr)
        cursor->removeCursorPreferenceUser(this);
}

void GuiManMenuWindows::onPilotDoid(u64 doid)
{
    // The last pilot's store goes first, together with a save still pending. With a doid of 0 no
    // new one is opened and the defaults remain.
    closeStore();
    pilotDoid_ = doid;
    if (doid == 0 || env_ == nullptr)
        return;
    PixAvCustManager* manager = GetAvCustManager(env_);
    PixAvCustInterfaces* interfaces = manager != nullptr ? manager->avCustInterfaces() : nullptr;
    store_ = interfaces != nullptr ? interfaces->newAvCustResource() : nullptr;
    if (store_ == nullptr)
        return;
    store_->setResourceName(GuiManMenuWindowsStore);
    // Set before the run mode starts the load, so the store knows whom to tell when it is ready.
    store_->setAvCustResourceUser(this);
    store_->setRunMode(kStoreLoadMode);
}

void GuiManMenuWindows::onAvCustResourceReady(PixAvCustResource1* resource)
{
    // An answer from a store that has since been replaced is ignored.
    if (resource == nullptr || resource != store_)
        return;
    values_ = store_->avCustResourceValues();
    if (values_ == nullptr)
        return;
    s64 value = 1;
    // A strip shown for the last pilot closes first; each then opens when this pilot wants it.
    funFinderRemembered_ = !values_->intValue(GuiManFunFinderOpenKey, &value) || value != 0;
    if (funFinderShown_)
        setFunFinderOpen(false, false);
    reopenFunFinder();
    value = 0;
    shortcutBarRemembered_ = values_->intValue(GuiManShortcutBarOpenKey, &value) && value != 0;
    if (shortcutBarShown_)
        setShortcutBarOpen(false, false);
    reopenShortcutBar();
    // Placed after both strips are settled, since the shortcut bar decides the offset.
    layOutFunFinder();
}

void GuiManMenuWindows::saveStore()
{
    if (store_ == nullptr)
        return;
    // Each save covers the store as it is now, so an earlier one still pending is cancelled and
    // replaced.
    if (pendingSave_ != nullptr)
        pendingSave_->cancelRequest();
    pendingSave_ = store_->save();
    if (pendingSave_ != nullptr)
        pendingSave_->startRequest();
}

void GuiManMenuWindows::forgetSave(PixRequest* save)
{
    // The comparison keeps a newer save in place when an older one is reported.
    if (save == pendingSave_)
        pendingSave_ = nullptr;
}

void GuiManMenuWindows::closeStore()
{
    // These match what onAvCustResourceReady assumes for missing keys: bar closed, fun finder
    // open.
    shortcutBarRemembered_ = false;
    funFinderRemembered_ = true;
    if (pendingSave_ != nullptr)
        pendingSave_->cancelRequest();
    pendingSave_ = nullptr;
    // The values came from the store, so they are dropped with it; null also stops remember and
    // the reopen calls until the next store is ready.
    values_ = nullptr;
    if (store_ != nullptr) {
        // Frozen first, then deleted; pending saves were cancelled above while the store still
        // existed.
        store_->setRunMode(RunModeFrozen);
        store_->deleteMe();
    }
    store_ = nullptr;
}
