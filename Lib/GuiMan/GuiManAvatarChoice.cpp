/*
 * Runs the select-avatar dialog and the ignore confirmation, and turns what the user picks into
 * action queries, group changes, browser pages or an XML reply. A dialog is opened from a menu
 * item record or from an XML service request. Either way the record's dialogAction becomes
 * purpose_, which decides what avatarSelected and morePeopleSelected do with the result. Closing
 * the dialog resets the purpose and the choices, so whatever still needs them has to run or copy
 * them first. The ignore confirmation has its own state beside the dialog: a list of doids, their
 * joined names and the id of the message on screen. Stopping closes the dialog, declines a waiting
 * request and cancels the message before the service pointer is dropped.
 */
#include "GuiMan/GuiManAvatarChoice.h"

#include "AppApi/PixGuiManActionFacilitator.h"
#include "AppApi/PixGuiManMessageManager.h"
#include "AvCust/PixAvCustManager.h"
#include "DataDriven/DataDrivenSprintf.h"
#include "Env/EnvAccessors.h"
#include "Fid/Fid.h"
#include "GuiConstants/GuiConstantsCommonWord.h"
#include "GuiMan/GuiManCommandTargets.h"
#include "GuiMan/GuiManGuiCommands.h"
#include "GuiMan/GuiManMenuItemDefs.h"
#include "GuiMan/GuiManSelectAvatarDialogFaces.h"
#include "GuiWindow/GuiWindowManager1.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "LogApi/Log.h"
#include "TxmlSources/PoXmlElement.h"
#include "TxmlSources/XmlDocument.h"
#include "Ui/PiUiWindow.h"
#include "UiWin32/PixOutZamtaWindowSpawner.h"
#include "Organizer/PixOutZamtaTransitionManager.h"
#include "HttpQuery/HttpQueryFunctions.h"
#include "Url/PoxUrlGenerator.h"
#include "World/PixWorld.h"
#include "UnicodeApi/StdlibU.h"
#include "VersionedXmlService/VersionedXmlService.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

LogFacilityHandle sLog(u"GuiMan");

// These values arrive as dialogAction in the menu item records and are compared with purpose_, so
// a number changed here must change in the records too.
constexpr int kPurposeSummon = 1;
constexpr int kPurposeLeaveMessage = 2;
constexpr int kPurposeAddBuddy = 3;
constexpr int kPurposeRemoveBuddy = 4;
constexpr int kPurposeAddIgnore = 5;
constexpr int kPurposeRemoveIgnore = 6;
constexpr int kPurposeIm = 8;
constexpr int kPurposeEmail = 9;
constexpr int kPurposeService = 10;
constexpr int kPurposeGotoAvatar = 11;

// Index of the ignore group. morePeopleSelected uses the same numbering, with 0 for the ignores
// and 1 for the buddies.
constexpr int kIgnoreGroup = 0;
// Characters of the member names shown in the ignore query.
constexpr size_t kMemberNamesSize = 256;

// The handle is a function-local static, so it is registered once, on the first call, whatever the
// order in which other static objects are built.
_dataDrivenSprintfHandle* IgnoreOneText()
{
    static _dataDrivenSprintfHandle* const text = RegisterDataDrivenSprintfHandle(
        u"System Message: If you ignore this member, he or she will not be able to communicate with you in any "
        u"manner. You can use Stop Ignoring under the Avatar's menu to end the ignore. Do you Want to start ignoring "
        u"this member?",
        u"memberNames=%s");
    return text;
}

GuiConstantsCommonWord kWordAddToBuddyList(u"CommonWord: Add To Buddy List");
GuiConstantsCommonWord kWordAddToIgnoreList(u"CommonWord: Add To Ignore List");
GuiConstantsCommonWord kWordFindMatches(u"CommonWord: Find Matches");
GuiConstantsCommonWord kWordCreateConversation(u"CommonWord: Create Conversation");
// Characters of a find-person command, and of each encoded text of the find-person page.
constexpr size_t kFindPersonCommandSize = 1024;
constexpr size_t kFindPersonTextSize = 192;

_dataDrivenSprintfHandle* IgnoreSeveralText()
{
    static _dataDrivenSprintfHandle* const text =
        RegisterDataDrivenSprintfHandle(u"SystemMessageIgnoreMultipleMembers", u"memberNames=%s");
    return text;
}

// Calling both functions here registers the two texts while the program's static objects are set
// up, not at the first ignore query.
[[maybe_unused]] const bool sTextsRegistered = IgnoreOneText() != nullptr && IgnoreSeveralText() != nullptr;

// The command each purpose runs with the chosen avatar.
const WChar* CommandOfPurpose(int purpose)
{
    // A null result is meaningful: avatarSelected then goes on to its own branches for instant
    // message, email and service, which collect several avatars or answer a request instead of
    // running one command per avatar.
    switch (purpose) {
    case kPurposeSummon: return u"summon";
    case kPurposeLeaveMessage: return u"leaveMessage";
    case kPurposeAddBuddy: return u"addBuddy";
    case kPurposeRemoveBuddy: return u"removeBuddy";
    case kPurposeAddIgnore: return u"addIgnore";
    case kPurposeRemoveIgnore: return u"removeIgnore";
    case kPurposeGotoAvatar: return u"gotoAvatar";
    default: return nullptr;
    }
}

// A null text becomes the null StringId, which the isNull tests in openSelectAvatarDialogWith read
// as not given.
StringId Interned(const WChar* text) { return text != nullptr ? StringId(text) : StringId(); }

// The callback interfaces are private bases, so outside code reaches them through avatarChoice()
// and dialogUser(), or through the this pointers handed to the dialog, the message manager and the
// XML service.
class GuiManAvatarChoice final : public PoxGuiManAvatarChoice,
                                 private PixGuiManAvatarChoice,
                                 private PixGuiManSelectAvatarDialogUser,
                                 private PixGuiManMessageUser,
                                 private PixVersionedXmlUser
{
public:
    void setEnvironment(PixEnvironment* environment) override { environment_ = environment; }
    void setDialogMaker(PixGuiManSelectAvatarDialogMaker* maker) override { maker_ = maker; }
    PixGuiManAvatarChoice* avatarChoice() override { return this; }
    PixGuiManSelectAvatarDialogUser* dialogUser() override { return this; }
    void openSelectAvatarDialogWith(const GuiManMenuItemDef& record) override;

protected:
    void startOperating() override
    {
        services_ = environment_ != nullptr ? GetVersionedXmlServiceMan(environment_) : nullptr;
        // Requests for SelectAvatarDialog reach requestXmlData through this registration. Without
        // an environment or a service nothing is registered, and the dialog can still be opened
        // from the menus.
        if (services_ != nullptr)
            command_ = services_->registerCommand(this, false, StringId(u"SelectAvatarDialog"), 0);
    }
    void stopOperating() override
    {
        // The order matters: declining the request and unregistering the command both need
        // services_, so it is cleared after them.
        closeDialog();
        declinePendingRequest();
        if (queryId_ != 0)
            if (PixGuiManMessageManager* messages = GetGuiManMessageManager(environment_))
                messages->cancelMessage(queryId_);
        clearIgnoreQuery();
        if (services_ != nullptr && command_ != nullptr)
            services_->unregisterCommand(command_);
        command_ = nullptr;
        services_ = nullptr;
        chosenName_ = StringId();
    }
    // Both pointers are borrowed; they are forgotten here, not deleted.
    void clearConfiguredState() override
    {
        environment_ = nullptr;
        maker_ = nullptr;
    }

private:
    // PixGuiManAvatarChoice
    void openSelectAvatarDialog(int menuItem) override
    {
        // Item 0, numbers outside the table and items of another kind are ignored, and a dialog
        // already open then stays as it is.
        if (menuItem > 0 && menuItem < GuiManMenuItemCount &&
            GuiManMenuItemDefs[menuItem].kind == GuiManMenuItemKindSelectAvatar)
            openSelectAvatarDialogWith(GuiManMenuItemDefs[menuItem]);
    }
    void makeIgnoreQuery(u64 doid, const WChar* name) override;
    void closeSelectAvatarDialog() override
    {
        FidInnerScope scope(this);
        closeDialog();
    }
    // Reading the name also clears it, so a second call gets the null StringId until another first
    // choice is made for an instant message.
    StringId takeChosenName() override
    {
        StringId name = chosenName_;
        chosenName_ = StringId();
        return name;
    }

    // PixGuiManSelectAvatarDialogUser
    bool avatarAllowed(u64) override { return true; }
    void notifyDialogTerminated() override
    {
        // The purpose has to be tested before closeDialog, which sets it to 0. The user gave no
        // answer, so the waiting service request is declined.
        FidInnerScope scope(this);
        if (purpose_ == kPurposeService)
            declinePendingRequest();
        closeDialog();
    }
    void avatarSelected(u64 doid, const WChar* name, bool last, const WChar* factDetails) override;
    void morePeopleSelected() override;

    // PixGuiManMessageUser
    void onMessageShown(u64) override {}
    void onMessageResponse(u64 id, int button) override
    {
        // Ids are compared because a query may have been cancelled and replaced; a late answer to
        // the old one must not act on the new list. Id 0 stands for no query and never matches.
        if (id == 0 || id != queryId_)
            return;
        // Button 0 is OK, the first entry of the buttons array in makeIgnoreQuery. Cancel, button
        // 1, adds nobody and just clears the query.
        if (button == 0)
            if (PixAvCustGroups* groups = GuiManReadyAvatarGroups(environment_))
                for (u64 doid : ignoreList_)
                    groups->addMember(kIgnoreGroup, doid);
        clearIgnoreQuery();
    }
    // A timeout counts as a refusal: the list is dropped and nobody is ignored.
    void onMessageTimedOut(u64 id) override
    {
        if (id != 0 && id == queryId_)
            clearIgnoreQuery();
    }

    // PixVersionedXmlUser
    void requestXmlData(PixVersionedXmlServiceMan* manager, VersionedXmlCommand*, VersionedXmlOpenRequest* request, u64,
                        PoxHttpQuery* query) override;

    void initiateFindPerson(const WChar* const (&texts)[8], bool flag, const WChar* styleSheet);
    void runCommand(const PoxHttpQuery& query)
    {
        if (PixGuiManActionFacilitator* commands = GetGuiManActionFacilitator(environment_))
            commands->performQuery(&query);
    }
    // Leaves pendingRequest_ alone on purpose of order: requestXmlData stores the new request
    // before openSelectAvatarDialogWith calls this, so declining here would lose the request the
    // dialog is being opened for.
    void closeDialog()
    {
        if (dialog_ != nullptr)
            dialog_->deleteMe();
        dialog_ = nullptr;
        purpose_ = 0;
        chosen_.clear();
        // The name of the first choice belongs to the call of this dialog only.
        chosenName_ = StringId();
    }
    // Safe to repeat, since the pointer is cleared after the first call and a request is declined
    // at most once.
    void declinePendingRequest()
    {
        if (pendingRequest_ != nullptr && services_ != nullptr)
            services_->onRequestedXmlDataUnavailable(pendingRequest_);
        pendingRequest_ = nullptr;
    }
    void answerPendingRequest(u64 doid);
    // The doids, the names and the id describe one query and are cleared together; a name left
    // behind would show up in the next query's text.
    void clearIgnoreQuery()
    {
        ignoreList_.clear();
        memberNames_.clear();
        queryId_ = 0;
    }
    // The command of the chosen avatars: one "av" per doid, at most max of them.
    void runWithChosen(PoxHttpQuery& query, u32 max, const WChar* reducing)
    {
        // Choices beyond the limit are logged and dropped from the end. With max 3 and five chosen
        // avatars, the first three picked go into the query.
        if (chosen_.size() > max)
            ZLOG(sLog, 4, u"%s\n", reducing);
        for (size_t i = 0; i < chosen_.size() && i < max; ++i)
            query.setNumericValue(u"av", chosen_[i], false);
        runCommand(query);
    }

    PixEnvironment* environment_ = nullptr;
    PixGuiManSelectAvatarDialogMaker* maker_ = nullptr;
    PixVersionedXmlServiceMan* services_ = nullptr;
    VersionedXmlCommand* command_ = nullptr;
    // Null while no dialog is open; requestXmlData relies on that to tell whether opening worked.
    // It is ended with deleteMe, not with delete.
    PixGuiManSelectAvatarDialog* dialog_ = nullptr;
    int purpose_ = 0;
    // Filled for the instant message and email purposes, which send one command for the whole
    // selection.
    std::vector<u64> chosen_;
    StringId chosenName_;
    // The one service request awaiting an avatar. It is answered or declined and then set to null,
    // so it is not answered twice.
    VersionedXmlOpenRequest* pendingRequest_ = nullptr;
    // The doids the ignore query on screen asks about, without duplicates.
    std::vector<u64> ignoreList_;
    std::u16string memberNames_;
    // Id of the ignore message on screen, 0 when there is none.
    u64 queryId_ = 0;
};

void GuiManAvatarChoice::openSelectAvatarDialogWith(const GuiManMenuItemDef& record)
{
    FidInnerScope scope(this);
    // An earlier dialog goes first. This also resets the purpose and the choices, so the new
    // purpose must be set after it.
    closeDialog();
    purpose_ = record.dialogAction;
    chosen_.reserve(8);
    // Without a maker, or when the maker returns null, dialog_ stays null and the caller can see
    // that nothing opened.
    if (maker_ == nullptr)
        return;
    dialog_ = maker_->newSelectAvatarDialog(this);
    if (dialog_ == nullptr)
        return;
    dialog_->setEnvironment(environment_);
    dialog_->setPosition(record.dialogX, record.dialogY);
    dialog_->setTitleBarText(record.dialogTitleBarText.chars());
    dialog_->setPromptText(record.dialogPromptText.chars());
    // When the record gives no text, the setter is not called and the dialog keeps the button text
    // it already has.
    if (!record.dialogFirstButtonText.isNull())
        dialog_->setFirstButtonText(record.dialogFirstButtonText.chars());
    dialog_->setShowMorePeopleButton(record.dialogShowMorePeopleButton);
    // The type-in button has no flag of its own: it is shown exactly when the record has a prompt
    // text for it.
    dialog_->setShowTypeInButton(!record.dialogTypeInPromptText.isNull(), record.dialogTypeInPromptText.chars());
    dialog_->setShowCategoryNames(record.dialogShowCategoryNames);
    dialog_->setSelectionMode(record.dialogSelectionMode);
    dialog_->setHidePilot(record.dialogHidePilot);
    dialog_->setListLocals(record.dialogListLocals);
    dialog_->setListOnlineBuddies(record.dialogListOnlineBuddies);
    dialog_->setListOfflineBuddies(record.dialogListOfflineBuddies);
    dialog_->setExcludeBuddies(record.dialogExcludeBuddies);
    dialog_->setExcludeIgnores(record.dialogExcludeIgnores);
    dialog_->setListIgnores(record.dialogListIgnores);
    // Set to operating last, once the position, texts and list filters are all in place.
    dialog_->setRunMode(RunModeOperating);
}

// Called for each chosen avatar, with last set on the final one. Purposes with a command of their
// own run it at once per avatar; instant message and email gather the doids and run one command at
// the last. A doid of 0 runs nothing, and with last set it still closes the dialog.
void GuiManAvatarChoice::avatarSelected(u64 doid, const WChar* name, bool last, const WChar* factDetails)
{
    FidInnerScope scope(this);
    if (doid != 0) {
        PoxHttpQuery query;
        if (const WChar* action = CommandOfPurpose(purpose_)) {
            query.setValue(u"action", action, true);
            query.setNumericValue(u"av", doid, true);
            if (purpose_ == kPurposeAddIgnore)
                query.setValue(u"avName", name != nullptr ? name : u"", true);
            runCommand(query);
        } else if (purpose_ == kPurposeIm) {
            chosen_.push_back(doid);
            // Only the first avatar's name is kept, for takeChosenName.
            if (chosen_.size() == 1 && name != nullptr)
                chosenName_ = StringId(name);
            if (last) {
                query.setValue(u"action", u"im", true);
                query.setValue(u"factDetails", factDetails != nullptr ? factDetails : u"", true);
                runWithChosen(query, GuiManMaxCallees, u"Too many doids to call at once, reducing");
            }
        } else if (purpose_ == kPurposeEmail) {
            chosen_.push_back(doid);
            if (last) {
                query.setValue(u"action", u"email", true);
                query.setNumericValue(u"originCode", 2, true);
                runWithChosen(query, GuiManMaxEmails, u"Too many doids to email at once, reducing");
            }
        } else if (purpose_ == kPurposeService) {
            answerPendingRequest(doid);
        }
    }
    // Closing comes after the command, because closeDialog clears the chosen doids and the name
    // that takeChosenName hands out while the command runs.
    if (last)
        closeDialog();
}

// Leaves the dialog for a search page in the browser. Adding buddies or ignores, starting a
// conversation and email each have their page; for other purposes the dialog just closes.
void GuiManAvatarChoice::morePeopleSelected()
{
    FidInnerScope scope(this);
    // Copied first, since closeDialog sets purpose_ to 0 and none of the branches below would
    // match.
    const int purpose = purpose_;
    closeDialog();
    if (environment_ == nullptr)
        return;
    WChar command[kFindPersonCommandSize];
    if (purpose == kPurposeAddBuddy || purpose == kPurposeAddIgnore) {
        auto* groups = static_cast<PixAvCustGroups*>(environment_->variable(AvCustGroupsEnvName));
        // Asks for group 1 for buddies and 0 for ignores. An id of 0, also used when there is no
        // groups object, means no page is opened, though the dialog is already closed.
        const u64 groupId = groups != nullptr ? groups->groupId(purpose == kPurposeAddBuddy ? 1 : 0) : 0;
        if (groupId == 0)
            return;
        SnprintfU(command, kFindPersonCommandSize, u"Group/addMember?GroupId=%lld", static_cast<long long>(groupId));
        const WChar* title = purpose == kPurposeAddBuddy ? kWordAddToBuddyList.text() : kWordAddToIgnoreList.text();
        // The order of the eight texts is fixed by GenerateFindPersonUrl, which takes them by
        // position. For group id 42 the command at index 6 is Group/addMember?GroupId=42.
        const WChar* const texts[8] = {title, kWordFindMatches.text(), title, u"", GuiConstantsCommonWordAdd.text(),
                                       GuiConstantsCommonWordAdd.text(), command, u"AddMemberDoid"};
        initiateFindPerson(texts, true,
                           purpose == kPurposeAddBuddy ? u"farp_addbuddy_result.xsl" : u"farp_addignore_result.xsl");
    } else if (purpose == kPurposeIm) {
        PixWobLocatarDirectory* directory = GetWobLocatarDirectory(environment_);
        const u64 pilot = directory != nullptr ? directory->pilotDoid() : 0;
        SnprintfU(command, kFindPersonCommandSize, u"CallServer/createnewconversation?initiatordoid=%lld",
                  static_cast<long long>(pilot));
        const WChar* const texts[8] = {kWordCreateConversation.text(), kWordFindMatches.text(),
                                       kWordCreateConversation.text(), u"", GuiConstantsCommonWordBegin.text(),
                                       GuiConstantsCommonWordBegin.text(), command, u"inviteddoid"};
        initiateFindPerson(texts, false, u"farp_newcall_result.xsl");
    } else if (purpose == kPurposeEmail) {
        const StringId url = GenerateUrlWithDoid(u"EmailSearchUrl", 2);
        GuiManLaunchUrlWithTargetName(environment_, url.isNull() ? nullptr : url.chars(), u"Zamta_Email");
    }
}

// The environment is used unchecked here, so the caller must have made sure that it is not null,
// as morePeopleSelected does.
void GuiManAvatarChoice::initiateFindPerson(const WChar* const (&texts)[8], bool flag, const WChar* styleSheet)
{
    WChar encoded[8][kFindPersonTextSize];
    // Each text is encoded separately, because the command holds its own question mark and equals
    // sign, which would otherwise mix with those of the page's URL. A null text is passed as an
    // empty one.
    for (int i = 0; i < 8; ++i)
        UrlQueryEncode(encoded[i], kFindPersonTextSize, texts[i] != nullptr ? texts[i] : u"", 0);
    const StringId url = GenerateFindPersonUrl(encoded[0], encoded[1], encoded[2], encoded[3], encoded[4], encoded[5],
                                               encoded[6], encoded[7], flag, styleSheet);
    // Without a URL neither the window nor the client state is touched, so the user stays in the
    // client.
    if (url.isNull()) {
        ZLOG(sLog, 2, u"tag=de60c6b7 GuiManMenuSupport2::initiateFindPerson - GenerateFindPersonUrl returned StringIdNull.\n");
        return;
    }
    if (auto* windows = static_cast<PixOutZamtaWindowSpawner*>(environment_->variable(OutZamtaWindowSpawnerEnvName)))
        windows->createOrReuseOutZamtaWindow(u"Zamta_Find_An_Avatar", url.chars(), true);
    if (auto* transitions =
            static_cast<PixOutZamtaTransitionManager*>(environment_->variable(OutZamtaTransitionManagerEnvName)))
        transitions->requestSetOutZamtaClientState(OutZamtaClientStateOutZamta);
}

// Sends the chosen doid as a small XML document. For doid 42 the root SelectAvatarResponse has one
// child, SelectedAvatarDoid, with the value 42. Clearing the request afterwards makes a second
// selection, or a later decline, do nothing.
void GuiManAvatarChoice::answerPendingRequest(u64 doid)
{
    if (pendingRequest_ == nullptr || services_ == nullptr)
        return;
    PoXmlDocument* document = NewXmlDocument(__FILE__, __LINE__);
    PoXmlElement* root = NewXmlElement();
    root->setTag(u"SelectAvatarResponse");
    PoXmlElement* selected = NewXmlElement();
    selected->setTag(u"SelectedAvatarDoid");
    // The largest u64 has 20 digits, so 24 characters hold any doid and the terminator.
    WChar number[24];
    SnprintfU(number, 24, u"%llu", static_cast<unsigned long long>(doid));
    selected->createValue()->setStringValue(number);
    root->appendChild(selected);
    document->setRootElement(root);
    services_->onRequestedXmlDataReady(pendingRequest_, document);
    // Gives up this method's own reference, after the service has been handed the document.
    document->release();
    pendingRequest_ = nullptr;
}

// Builds a menu item record from the query, as if the dialog came from a menu, and opens it with
// the service purpose. The request is then settled later, by avatarSelected, by
// notifyDialogTerminated or when operation stops.
void GuiManAvatarChoice::requestXmlData(PixVersionedXmlServiceMan*, VersionedXmlCommand*,
                                        VersionedXmlOpenRequest* request, u64, PoxHttpQuery* query)
{
    FidInnerScope scope(this);
    GuiManMenuItemDef record;
    record.kind = GuiManMenuItemKindSelectAvatar;
    record.dialogSelectionMode = 1;
    record.dialogAction = kPurposeService;
    if (query != nullptr) {
        // A key missing from the query leaves the record's default in place, both for texts and
        // for flags.
        const auto text = [&](const WChar* key, StringId& field) {
            if (const WChar* value = query->value(key))
                field = Interned(value);
        };
        const auto flag = [&](const WChar* key, bool& field) {
            if (query->value(key) != nullptr)
                field = query->boolValue(key);
        };
        text(u"label", record.label);
        text(u"spawnedWindowUrlId", record.spawnedWindowUrlId);
        text(u"spawnedWindowTargetId", record.spawnedWindowTargetId);
        text(u"dialogTitleBarText", record.dialogTitleBarText);
        record.dialogX = -1;
        record.dialogY = -1;
        text(u"dialogPromptText", record.dialogPromptText);
        text(u"dialogFirstButtonText", record.dialogFirstButtonText);
        flag(u"dialogShowMorePeopleButton", record.dialogShowMorePeopleButton);
        text(u"dialogTypeInPromptText", record.dialogTypeInPromptText);
        flag(u"dialogShowCategoryNames", record.dialogShowCategoryNames);
        flag(u"dialogHidePilot", record.dialogHidePilot);
        flag(u"dialogListLocals", record.dialogListLocals);
        flag(u"dialogListOnlineBuddies", record.dialogListOnlineBuddies);
        flag(u"dialogListOfflineBuddies", record.dialogListOfflineBuddies);
        flag(u"dialogExcludeBuddies", record.dialogExcludeBuddies);
        flag(u"dialogExcludeIgnores", record.dialogExcludeIgnores);
        flag(u"dialogListIgnores", record.dialogListIgnores);
        flag(u"useBrowser", record.useBrowser);
        text(u"preferences", record.preferences);
    }
    // A request still waiting for an earlier dialog is declined: one dialog at a time.
    declinePendingRequest();
    // Stored before the dialog opens, so that an answer arriving from the dialog already finds the
    // request.
    pendingRequest_ = request;
    openSelectAvatarDialogWith(record);
    // No dialog could be opened: the page is not left waiting.
    if (dialog_ == nullptr)
        declinePendingRequest();
}

// Asks one question for all members waiting to be ignored. If Red is asked about and Blue follows
// before an answer, Red's message is cancelled and a new one shows "Red, Blue" with the text for
// several members; OK then ignores both.
void GuiManAvatarChoice::makeIgnoreQuery(u64 doid, const WChar* name)
{
    FidInnerScope scope(this);
    // A member already in the open question is not added again, and the message on screen stays.
    if (std::find(ignoreList_.begin(), ignoreList_.end(), doid) != ignoreList_.end())
        return;
    PixGuiManMessageManager* messages = GetGuiManMessageManager(environment_);
    if (queryId_ != 0) {
        if (messages != nullptr)
            messages->cancelMessage(queryId_);
        // The old id is forgotten but the list and the names are kept, so the new message covers
        // the earlier members as well.
        queryId_ = 0;
    }
    if (GetGuiWindowManager(environment_) == nullptr || GetViewportWindow(environment_) == nullptr ||
        messages == nullptr) {
        ZLOG(sLog, 3, u"GuiManMenuSupport2::makeIgnoreQuery no UiWindow/WindowManager; can't open query dialog\n");
        return;
    }
    ignoreList_.push_back(doid);
    // The names, joined with ", ", kept to the bound of the message's argument.
    if (!memberNames_.empty())
        memberNames_ += u", ";
    memberNames_ += name != nullptr ? name : u"";
    // Only the displayed names are cut, at 255 characters. ignoreList_ still holds all the doids,
    // so OK also ignores members whose names no longer fit.
    if (memberNames_.size() > kMemberNamesSize - 1)
        memberNames_.resize(kMemberNamesSize - 1);
    PoxHttpQuery arguments;
    arguments.setValue(u"memberNames", memberNames_.c_str(), true);
    WChar text[256] = {};
    // The list already includes the new doid, so a size of 1 picks the text for a single member.
    DataDrivenSnprintfU(text, 256, ignoreList_.size() > 1 ? IgnoreSeveralText() : IgnoreOneText(), arguments);
    const WChar* buttons[2] = {GuiConstantsCommonWordOk.text(), GuiConstantsCommonWordCancel.text()};
    // The two buttons must stay in this order, since onMessageResponse takes button 0 as consent.
    // The id is kept to match the answer to this message.
    queryId_ = messages->showMessage(0, text, buttons, 2, 0.0, this);
}

} // namespace

PoxGuiManAvatarChoice* NewGuiManAvatarChoice()
{
    GuiManAvatarChoice* choice = new GuiManAvatarChoice();
    // Handed out frozen so that the environment and the dialog maker can be set first;
    // startOperating looks up the XML service through the environment.
    choice->setRunMode(RunModeFrozen);
    return choice;
}
