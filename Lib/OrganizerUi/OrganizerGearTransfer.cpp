/*
 * Carries one give, loan, copy or trade at a time through a chain of callbacks. A Zamtabucks
 * amount is asked for and checked first; then the avatar picker supplies the recipient, a
 * confirmation follows except for a trade, and confirmed() hands over to the give/lend or trade
 * manager. The steps share one set of fields, which pending_ marks as in use. Ending the chain
 * goes through reset(), which closes open dialogs, cancels a running request and clears those
 * fields, so whatever still needs them must read them first.
 */
#include "OrganizerUi/OrganizerGearTransfer.h"

#include "Acc/PixAccManager.h"
#include "AdaPages/DialogWithEditBox.h"
#include "AppApi/PixGuiManGenericDialog.h"
#include "DataDriven/DataDrivenSprintf.h"
#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "EventApi/PiEventQueue.h"
#include "GiveLend/PixGiveLendManager.h"
#include "GuiConstants/GuiConstantsCommonWord.h"
#include "GuiMan/GuiManSelectAvatarDialogFaces.h"
#include "HttpQuery/HttpQueryFunctions.h"
#include "LogApi/Log.h"
#include "LogApi/PixSysMesgSender.h"
#include "Organizer/PixOutZamtaTransitionManager.h"
#include "OrganizerUi/OrganizerGearTranslator.h"
#include "PobMessage/Pob.h"
#include "SoundDriver/PixSoundManager3.h"
#include "TradeClient/PixTradeClientManager.h"
#include "TxmlSources/XmlFunctions.h"
#include "UiWin32/PixOutZamtaWindowSpawner.h"
#include "Url/PoxUrlGenerator.h"
#include "UnicodeApi/StdlibU.h"

#include <string>

namespace {

LogFacilityHandle sLog(u"Organizer");

GuiConstantsCommonWord kWordGive(u"CommonWord: Give");
GuiConstantsCommonWord kWordLend(u"CommonWord: Lend");
GuiConstantsCommonWord kWordTrade(u"CommonWord: Trade");
GuiConstantsCommonWord kWordGiveCopy(u"CommonWord: Give A Copy");
GuiConstantsCommonWord kWordYes(u"CommonWord: Yes");
GuiConstantsCommonWord kWordNo(u"CommonWord: No");

// The second string declares the $names of the first with their printf types, joined like a query
// string. In u"amount=%llu&recipient=%s" the amount has to be set from a 64-bit unsigned value and
// the recipient from a string.
_dataDrivenSprintfHandle* Text(const WChar* description, const WChar* args = u"")
{
    return RegisterDataDrivenSprintfHandle(description, args);
}

_dataDrivenSprintfHandle* const sTitleGive = Text(u"Dialog Title: Confirm Give");
_dataDrivenSprintfHandle* const sTitleTrade = Text(u"Dialog Title: Confirm trade");
_dataDrivenSprintfHandle* const sTitleLend = Text(u"Dialog Title: Confirm Lend");
_dataDrivenSprintfHandle* const sTitleCopy = Text(u"Dialog Title: Confirm Give A Copy");
_dataDrivenSprintfHandle* const sInvalidAmount = Text(u"Dialog Text: Invalid Entry, please enter a valid number.");
_dataDrivenSprintfHandle* const sGivingTitle = Text(u"Dialog Title: Giving Zamtabucks");
_dataDrivenSprintfHandle* const sTradingTitle = Text(u"Dialog Title: Trade Zamtabucks");
_dataDrivenSprintfHandle* const sHowManyGive = Text(u"Dialog Text: How many Zamtabucks would you like to give?");
_dataDrivenSprintfHandle* const sHowManyTrade = Text(u"Dialog Text: How many Zamtabucks would you like to trade?");
_dataDrivenSprintfHandle* const sAskZamtabucks = Text(u"System Message: Do you want to give $amount Zamtabucks to $recipient?",
                                                      u"amount=%llu&recipient=%s");
_dataDrivenSprintfHandle* const sAskGive =
    Text(u"System Message: Do you want to give the $itemName to $recipient?", u"itemName=%s&recipient=%s");
_dataDrivenSprintfHandle* const sAskLend =
    Text(u"System Message: Do you want to lend the $itemName to $recipient?", u"itemName=%s&recipient=%s");
// Used when no pob came with the item, which the code takes to mean that the pilot does not own
// it.
_dataDrivenSprintfHandle* const sAskLendNotOwned =
    Text(u"System Message: Do you want to lend the $itemName to $recipient?  Since you don't own this item, you "
         u"won't be able to repossess it.",
         u"itemName=%s&recipient=%s");
_dataDrivenSprintfHandle* const sAskCopy =
    Text(u"System Message: Do you want to give a copy of $itemName to $recipient?", u"itemName=%s&recipient=%s");
_dataDrivenSprintfHandle* const sFinderAction =
    Text(u"System Message: $action Your $itemName", u"action=%s&itemName=%s");
_dataDrivenSprintfHandle* const sFinderPrompt =
    Text(u"System Message: Select Avatar to Receive Your $itemName:", u"itemName=%s");
// The finder texts say "the selected Avatar" because the recipient is still unknown when the page
// is opened.
_dataDrivenSprintfHandle* const sFinderZamtabucks =
    Text(u"System Message: Do you want to give $amount Zamtabucks to the selected Avatar?", u"amount=%llu");
_dataDrivenSprintfHandle* const sFinderGive =
    Text(u"System Message: Do you want to give the $itemName to the selected Avatar?", u"itemName=%s");
_dataDrivenSprintfHandle* const sFinderLend =
    Text(u"System Message: Do you want to lend the $itemName to the selected Avatar?", u"itemName=%s");
_dataDrivenSprintfHandle* const sFinderLendNotOwned =
    Text(u"System Message: Do you want to lend the $itemName to the selected Avatar?  Since you don't own this "
         u"item, you won't be able to repossess it.",
         u"itemName=%s");
_dataDrivenSprintfHandle* const sFinderCopy =
    Text(u"System Message: Do you want to give a copy of $itemName to the selected Avatar?", u"itemName=%s");
// failed() picks one of these four by two tests, Zamtabucks or item and gift or not. The
// Zamtabucks pair takes amount where the item pair takes itemName, so a changed text must keep the
// arguments of its pair.
_dataDrivenSprintfHandle* const sFailedZamtabucksGift =
    Text(u"System Message: Your gift of $amount Zamtabucks was not given to $recipient because $reason.",
         u"amount=%llu&recipient=%s&reason=%s");
_dataDrivenSprintfHandle* const sFailedZamtabucksLend =
    Text(u"System Message: Your gift of $amount Zamtabucks was not lent to $recipient because $reason.",
         u"amount=%llu&recipient=%s&reason=%s");
_dataDrivenSprintfHandle* const sFailedGift =
    Text(u"System Message: Your gift of $itemName was not given to $recipient because $reason.",
         u"itemName=%s&recipient=%s&reason=%s");
_dataDrivenSprintfHandle* const sFailedLend =
    Text(u"System Message: Your gift of $itemName was not lent to $recipient because $reason.",
         u"itemName=%s&recipient=%s&reason=%s");
_dataDrivenSprintfHandle* const sChooseCopy = Text(u"System Message: Choose an avatar to give a copy to.");
_dataDrivenSprintfHandle* const sEnterCopy = Text(u"System Message: Enter an avatar to give a copy to.");
_dataDrivenSprintfHandle* const sChooseGive = Text(u"System Message: Choose an avatar to give to.");
_dataDrivenSprintfHandle* const sChooseTrade = Text(u"System Message: Choose an avatar to trade with.");
_dataDrivenSprintfHandle* const sEnterGive = Text(u"System Message: Enter an avatar to give to.");
_dataDrivenSprintfHandle* const sEnterTrade = Text(u"System Message: Enter an avatar to trade with.");
_dataDrivenSprintfHandle* const sChooseLend = Text(u"System Message: Choose an avatar to lend to.");
_dataDrivenSprintfHandle* const sEnterLend = Text(u"System Message: Enter an avatar to lend to.");

// For texts without $names; those with arguments need a formatter of their own to set them on.
// Keep the returned StringId for as long as its chars() are in use.
StringId Format(_dataDrivenSprintfHandle* handle) { return DataDrivenFormatter(handle).format(); }

// The gesture made towards the recipient of a completed gift or loan.
constexpr u8 kGiftGesture = 253;

// Answers of the confirmation.
constexpr int kChoiceYes = 128;
constexpr int kChoiceNo = 129;

// The person finder's texts: the service path, and the action and the question as cut for it
// (terminators included).
constexpr size_t OrganizerPersonFinderPathSize = 1024;
// One place is the terminator's, so 64 characters of the action and, below, 150 of the question
// get through.
constexpr size_t OrganizerPersonFinderActionSize = 65;
constexpr size_t OrganizerPersonFinderQuestionSize = 151;

// Three flags tell how far a transfer has come. For 500 Zamtabucks, pending_ and awaitingAmount_
// are set first, the accepted amount clears awaitingAmount_, and the picker's answer sets chosen_.
// The callbacks test these flags, or compare the dialog or request they are given, so that a late
// answer does not act on a step that is over.
class Transfer final : public OrganizerGearTransfer,
                       public PiEventHandler,
                       public PixNoticeDialogWithEditBoxUser,
                       public PixGuiManSelectAvatarDialogUser,
                       public PixGuiManGenericDialogUser,
                       public PixGiveLendUser
{
public:
    void setEnvironment(PixEnvironment* environment) override { env_ = environment; }
    void setListener(OrganizerGearTransferListener* listener) override { listener_ = listener; }
    // While this is 0, start() and trade() return without doing or saying anything.
    void setPilotDoid(u64 doid) override { pilot_ = doid; }
    // The upper limit for an entered amount. Left at 0 it makes the checker refuse every amount,
    // since 0 itself is refused too.
    void setBalance(u64 amount) override { balance_ = amount; }
    void start(int kind, const OrganizerGearTransferItem& item) override
    {
        // Tested before clear(), so a second request leaves the fields of the first untouched.
        if (pending_) {
            tell(u"You can only have 1 give or lend request at a time\n");
            return;
        }
        if (pilot_ == 0)
            return;
        clear();
        pending_ = true;
        kind_ = kind;
        objectKind_ = item.objectKind;
        // The pob is borrowed: nothing here frees it, yet confirmed() still reads it after the
        // dialogs, so it must stay alive until the transfer ends.
        pob_ = item.pob;
        objectId_ = item.objectId;
        // The name is copied, so the caller's string need not last beyond this call; a null name
        // becomes an empty one.
        SnprintfU(item_, std::size(item_), u"%s", item.name != nullptr ? item.name : u"");
        openPicker();
    }
    void trade(const OrganizerGearTransferItem& item) override
    {
        if (pilot_ == 0 || item.pob == nullptr)
            return;
        // With a trade already running the recipient is known, so the item goes straight into it
        // with no picker. Otherwise the usual chain starts, and createNewTrade() opens the trade
        // at its end.
        PixTradeClientManager* trades = env_ != nullptr ? GetTradeClientManager(env_) : nullptr;
        if (trades == nullptr || !trades->isInTrade()) {
            start(OrganizerGearTransferTrade, item);
            return;
        }
        const u64 poid = item.pob->poid();
        // Works as a toggle: choosing the same item a second time takes it out of the trade again.
        if (trades->isPoidInTrade(poid))
            trades->removePoidFromTrade(poid);
        else
            trades->addPoidToTrade(poid);
        reset(false);
    }
    void startZamtabucks(int kind) override
    {
        if (pending_) {
            tell(u"You can only have 1 transfer request at a time\n");
            return;
        }
        clear();
        pending_ = true;
        kind_ = kind;
        objectKind_ = OrganizerGearTransferZamtabucks;
        // Has to be set before the dialog opens, because amountEntered() turns down text while no
        // amount is awaited.
        awaitingAmount_ = true;
        if (auto* t = env_ != nullptr ? static_cast<PixOutZamtaTransitionManager*>(
                                            env_->variable(OutZamtaTransitionManagerEnvName))
                                      : nullptr)
            priorClientState_ = t->outZamtaClientState();
        // The dialog's appearing sound: generic sound 0 ("dialog_appear").
        if (PixSoundManager3* sounds = env_ != nullptr ? GetSoundManager3(env_) : nullptr)
            if (PixUISoundPlayer* ui = sounds->uiSoundPlayer())
                ui->playGeneric(0, 1.0, 0.0);
        // Without a dialog no answer would come, and a pending_ left set would block later
        // transfers.
        if (!openAmountDialog(false))
            reset(false);
    }
    // True means the amount was taken, either into the running trade or on to the picker. False
    // means that no amount was awaited or that the text was refused; after a refusal the user is
    // asked again and the transfer stays pending unless no dialog can be opened.
    bool amountEntered(const WChar* text) override
    {
        if (!pending_ || !awaitingAmount_)
            return false;
        OrganizerZamtabucksAmountChecker checker(balance_);
        if (!checker.checkString(text)) {
            askAgain();
            return false;
        }
        // When the dialog itself answered, amountDialog_ is already null and this does nothing; it
        // closes a dialog still open when the amount arrives by another way.
        closeAmountDialog();
        awaitingAmount_ = false;
        amount_ = checker.amount();
        // A running trade just has its amount set, replacing the need for a recipient, and the
        // transfer is over.
        if (kind_ == OrganizerGearTransferTrade) {
            PixTradeClientManager* trades = env_ != nullptr ? GetTradeClientManager(env_) : nullptr;
            if (trades != nullptr && trades->isInTrade()) {
                trades->setZamtabucksToTrade(amount_);
                reset(false);
                return true;
            }
        }
        // Zamtabucks have no item name, so this word fills item_, which the give/lend request, the
        // person finder and the log read.
        SnprintfU(item_, std::size(item_), u"%s", u"Zamtabucks");
        openPicker();
        return true;
    }
    bool pending() override { return pending_; }
    // May be called at any step, since the helpers skip what is not open. With restore the client
    // is also asked for state 2; completed requests pass false because confirmed() has asked for
    // it already, and so does the way to the person finder, whose page needs state 1 to stay.
    void reset(bool restore) override
    {
        if (request_ != nullptr)
            request_->cancel();
        request_ = nullptr;
        closePicker();
        closeConfirmation();
        closeAmountDialog();
        cancelAskAgain();
        clear();
        if (restore)
            clientState(2);
    }
    // The private destructor leaves this as the way to free the object from outside. The reset
    // comes first so that dialogs, the request and a queued event do not keep a pointer to freed
    // memory.
    void deleteMe() override
    {
        reset(false);
        delete this;
    }

    // PixNoticeDialogWithEditBoxUser: the amount dialog, which frees itself after its answer.
    void onNoticeDialogWithEditBoxOk(PixNoticeDialogWithEditBoxResult* result, int) override
    {
        // The dialog frees itself after this call, so the pointer is dropped first; otherwise
        // closeAmountDialog() would delete it a second time.
        amountDialog_ = nullptr;
        WChar text[OrganizerZamtabucksAmountTextSize] = {};
        SnprintfU(text, std::size(text), u"%s", result != nullptr ? result->editBoxText(0) : u"");
        // Tells askAgain() that it runs inside the dialog's own callback. It must be cleared again
        // afterwards, or later refusals would be put off without need.
        answering_ = true;
        amountEntered(text);
        answering_ = false;
    }
    void onNoticeDialogWithEditBoxCancel(int kind) override
    {
        amountDialog_ = nullptr;
        clientState(2);
        if (kind >= OrganizerGearTransferGive && kind <= OrganizerGearTransferTrade)
            reset(true);
    }

    // PiEventHandler: the amount dialog asked again once the refused one has gone.
    void onEvent(unsigned) override
    {
        // The event has fired, so its id is forgotten before anything can try to remove it. The
        // transfer may have moved on in the meantime, hence the test of both flags.
        askAgainEvent_ = EventIdNull;
        if (pending_ && awaitingAmount_)
            askAgainNow();
    }
    Name name() override { return Name(u"OrganizerGearTransfer"); }

    // PixGuiManSelectAvatarDialogUser
    bool avatarAllowed(u64) override { return true; }
    void notifyDialogTerminated() override
    {
        closePicker();
        // Closing the picker without a choice cancels the transfer. After a choice chosen_ is set,
        // and the same notice leaves the transfer running.
        if (pending_ && !chosen_)
            reset(true);
    }
    void avatarSelected(u64 doid, const WChar* name, bool, const WChar*) override
    {
        if (!pending_ || chosen_)
            return;
        // The picker is told to hide the pilot, but it also accepts a typed-in name, so the
        // pilot's own id is turned away here as well.
        if (doid == pilot_) {
            ZLOG(sLog, 2, u"OrganizerGearTranslator - refusing to give, lend or trade %s to the pilot\n", item_);
            reset(true);
            return;
        }
        // Set before closePicker(), so that a termination notice sent while the picker goes away
        // is not taken for a cancel.
        chosen_ = true;
        recipient_ = doid;
        SnprintfU(recipientName_, std::size(recipientName_), u"%s", name != nullptr ? name : u"");
        closePicker();
        if (kind_ == OrganizerGearTransferTrade)
            confirmed();
        else
            openConfirmation();
    }
    void morePeopleSelected() override
    {
        // The page's address is built from the transfer's fields, so it has to be opened before
        // reset() clears them. From there on the page carries the transfer, and this object is
        // free for the next one.
        openPersonFinder();
        reset(false);
    }

    // PixGuiManGenericDialogUser
    void choiceSelected(PixGuiManGenericDialog* dialog, int choice) override
    {
        // Only Yes from the current confirmation goes on. No, a closed dialog's late answer or a
        // choice made after the transfer ended all lead to reset(true).
        if (dialog != confirm_ || choice != kChoiceYes || !pending_) {
            reset(true);
            return;
        }
        closeConfirmation();
        confirmed();
    }

    // PixGiveLendUser
    void complete(PixGiveLendRequest* request) override
    {
        // An answer for a request that was cancelled or replaced is ignored, so it cannot end the
        // transfer that runs now.
        if (request != request_)
            return;
        // The request is finished, and with the pointer gone reset() does not cancel it.
        request_ = nullptr;
        // The pilot gestures towards the recipient.
        auto* chat = env_ != nullptr ? static_cast<PixAccMessageSender*>(env_->variable(AccMessageSenderEnvName))
                                     : nullptr;
        if (chat != nullptr && recipient_ != 0)
            chat->sendGesture(kGiftGesture, true, recipient_);
        reset(false);
    }
    void failed(PixGiveLendRequest* request, int code, const WChar* text) override
    {
        if (request != request_)
            return;
        request_ = nullptr;
        ZLOG(sLog, 2, u"Give/Lend operations failed for request 0x%x. ErrorCode %u, nerdyDetails: %s\n",
             static_cast<unsigned>(reinterpret_cast<uintptr_t>(request)), static_cast<unsigned>(code),
             text != nullptr ? text : u"");
        const bool gift = kind_ == OrganizerGearTransferGive;
        const bool bucks = objectKind_ == OrganizerGearTransferZamtabucks;
        // What is not a gift is worded as a loan; trades do not get here, as they make no
        // give/lend request.
        DataDrivenFormatter f(bucks ? (gift ? sFailedZamtabucksGift : sFailedZamtabucksLend)
                                    : (gift ? sFailedGift : sFailedLend));
        if (bucks)
            f.setArg(u"amount", amount_);
        else
            f.setArg(u"itemName", item_);
        f.setArg(u"recipient", recipientName_);
        f.setArg(u"reason", text != nullptr ? text : u"");
        tell(f.format().chars());
        reset(false);
    }

private:
    ~Transfer() = default;

    // Lending a document hands out a copy, so the kind stays Lend while the texts and the
    // request's unit change. Confirmed with kind Give, the same document is given as itself.
    bool copy() const { return kind_ == OrganizerGearTransferLend && objectKind_ == OrganizerGearObjectTypeZamtaDoc; }
    void tell(const WChar* text)
    {
        if (PixSysMesgSender* sender = env_ != nullptr ? GetSysMesgSender(env_) : nullptr)
            sender->sendSysMesg(0, 0, text);
    }
    // State 1 is asked for when the amount dialog or the finder page opens, and state 2 once the
    // user is done with the dialogs. Without a transition manager the call does nothing.
    void clientState(u32 state)
    {
        if (auto* t = env_ != nullptr ? static_cast<PixOutZamtaTransitionManager*>(
                                            env_->variable(OutZamtaTransitionManagerEnvName))
                                      : nullptr)
            t->requestSetOutZamtaClientState(state);
    }
    // Resets what belongs to one transfer. The environment, listener, pilot and balance stay, so
    // the object can be used again without being set up anew.
    void clear()
    {
        pending_ = chosen_ = awaitingAmount_ = false;
        kind_ = objectKind_ = 0;
        amount_ = recipient_ = objectId_ = 0;
        pob_ = nullptr;
        item_[0] = recipientName_[0] = 0;
    }
    void openPicker()
    {
        auto* maker = env_ != nullptr ? static_cast<PixGuiManSelectAvatarDialogMaker*>(
                                            env_->variable(GuiManSelectAvatarDialogMakerEnvName()))
                                      : nullptr;
        picker_ = maker != nullptr ? maker->newSelectAvatarDialog(this) : nullptr;
        if (picker_ == nullptr) {
            ZLOG(sLog, 2, u"OrganizerGearTranslator - no avatar picker for %s\n", item_);
            reset(false);
            return;
        }
        const WChar* word = copy() ? kWordGiveCopy.text()
                            : kind_ == OrganizerGearTransferLend  ? kWordLend.text()
                            : kind_ == OrganizerGearTransferTrade ? kWordTrade.text()
                                                                  : kWordGive.text();
        const bool trade = kind_ == OrganizerGearTransferTrade, lend = kind_ == OrganizerGearTransferLend;
        // Both texts are kept in locals because the picker is handed bare character pointers,
        // which have to stay valid during the calls below.
        const StringId prompt = Format(copy() ? sChooseCopy : trade ? sChooseTrade : lend ? sChooseLend : sChooseGive);
        const StringId typeIn = Format(copy() ? sEnterCopy : trade ? sEnterTrade : lend ? sEnterLend : sEnterGive);
        picker_->setEnvironment(env_);
        picker_->setFirstButtonText(word);
        picker_->setTitleBarText(word);
        picker_->setPromptText(prompt.chars());
        picker_->setShowTypeInButton(true, typeIn.chars());
        // The document copy gets no "more people" button, so openPersonFinder() is not reached for
        // it from here.
        picker_->setShowMorePeopleButton(!copy());
        picker_->setShowCategoryNames(false);
        picker_->setSelectionMode(1);
        picker_->setHidePilot(true);
        picker_->setListLocals(true);
        picker_->setListNearbies(20.0);
        picker_->setListOnlineBuddies(true);
        picker_->setListOfflineBuddies(false);
        picker_->setListIgnores(false);
        picker_->setExcludeBuddies(false);
        picker_->setExcludeIgnores(false);
        // Comes after the settings, so the picker has its texts and lists before it runs.
        picker_->setRunMode(3);
    }
    // The Zamtabucks amount dialog (again with the invalid-entry text and "0"); false when none
    // could open.
    bool openAmountDialog(bool invalid)
    {
        // Makes sure that an earlier dialog is gone before a new one takes its place in
        // amountDialog_.
        closeAmountDialog();
        PiGuiWindowManager* windows = env_ != nullptr ? GetGuiWindowManager(env_) : nullptr;
        if (windows == nullptr) {
            ZLOG(sLog, 2, u"OrganizerGearTranslator - no window manager for the Zamtabucks amount\n");
            return false;
        }
        const bool give = kind_ == OrganizerGearTransferGive;
        const StringId title = Format(give ? sGivingTitle : sTradingTitle);
        const StringId text = Format(invalid ? sInvalidAmount : give ? sHowManyGive : sHowManyTrade);
        amountDialog_ = CreateDialogWithEditBox(windows, title.chars(), text.chars(), invalid ? u"0" : u"",
                                                (give ? kWordGive : kWordTrade).text(), kind_, this, false);
        if (amountDialog_ == nullptr)
            return false;
        // env_ needs no test here: the window manager was found through it.
        if (auto* t = static_cast<PixOutZamtaTransitionManager*>(env_->variable(OutZamtaTransitionManagerEnvName)))
            t->setOutZamtaFocus(amountDialog_->guiWindow());
        clientState(1);
        return true;
    }
    // A refused amount: the dialog again. While the refused dialog answers it is still open (it
    // frees itself afterwards), and two of these dialogs open at once share their title-bar
    // pictures badly, so the new one waits for the next event.
    void askAgain()
    {
        auto* queue = env_ != nullptr ? static_cast<PiEventQueue*>(env_->variable(EventQueueEnvName)) : nullptr;
        // Text that did not come from the dialog's callback can be answered with a new dialog at
        // once. The same goes when there is no event queue, since waiting would then leave the
        // user with no dialog at all.
        if (!answering_ || queue == nullptr) {
            askAgainNow();
            return;
        }
        // One queued event is enough; a second one would lose the id of the first, which could
        // then not be removed.
        if (askAgainEvent_ == EventIdNull)
            askAgainEvent_ = queue->addEventWithDelay(this, 0.0);
    }
    void askAgainNow()
    {
        if (openAmountDialog(true))
            return;
        // No dialog to ask with: the user is told and the transfer ends.
        tell(Format(sInvalidAmount).chars());
        reset(true);
    }
    // The queue holds a pointer to this object, so an event still waiting must be removed before
    // the object is deleted or the transfer ends.
    void cancelAskAgain()
    {
        auto* queue = env_ != nullptr ? static_cast<PiEventQueue*>(env_->variable(EventQueueEnvName)) : nullptr;
        if (queue != nullptr && askAgainEvent_ != EventIdNull)
            queue->removeEvent(askAgainEvent_);
        askAgainEvent_ = EventIdNull;
    }
    void closeAmountDialog()
    {
        // The member is cleared before the dialog is deleted, so a call that comes back in during
        // deletion finds null and does not delete twice. closePicker() and closeConfirmation()
        // keep the same order.
        PixNoticeDialogWithEditBox* dialog = amountDialog_;
        amountDialog_ = nullptr;
        if (dialog != nullptr)
            dialog->deleteMe();
    }
    // The world's page for finding the recipient, which carries the transfer's service path.
    void openPersonFinder()
    {
        PoxUrlGenerator* urls = DefaultUrlGenerator();
        if (!pending_ || urls == nullptr || !urls->isConfigured())
            return;
        const bool trade = kind_ == OrganizerGearTransferTrade, lend = kind_ == OrganizerGearTransferLend;
        const bool bucks = objectKind_ == OrganizerGearTransferZamtabucks;
        // Wider than copy(): a lent vending machine is also worded and marked as a copy on this
        // path.
        const bool asCopy = lend && (objectKind_ == OrganizerGearObjectTypeZamtaDoc ||
                                     objectKind_ == OrganizerGearObjectTypeVendingMachine);
        const WChar* action = asCopy ? kWordGiveCopy.text()
                              : lend ? kWordLend.text()
                              : trade ? kWordTrade.text()
                                      : kWordGive.text();
        const unsigned long long poid = pob_ != nullptr ? pob_->poid() : 0;
        WChar path[OrganizerPersonFinderPathSize] = {};
        if (trade) {
            // Pilot 5 trading the pob with poid 9 gives
            // /Trade/beginnew?traderdoid=5&initialitemtotrade=9; with 200 Zamtabucks the last part
            // is initialzamtabuckstotrade=200.
            SnprintfU(path, std::size(path), u"/%s/%s?%s=%llu&%s=%llu", u"Trade", u"beginnew", u"traderdoid",
                      static_cast<unsigned long long>(pilot_),
                      bucks ? u"initialzamtabuckstotrade" : u"initialitemtotrade",
                      bucks ? static_cast<unsigned long long>(amount_) : poid);
        } else {
            const WChar* unitKey = u"doidtogive";
            // The id and its key are chosen together. Zamtabucks send the amount, pobs their poid
            // under poidtogive, and documents and vending machines the pob's details() under
            // doidtogive. What is left, or a document without a pob, keeps objectId_.
            unsigned long long unit = objectId_;
            if (bucks) {
                unitKey = u"zamtabucksamount";
                unit = amount_;
            } else if (objectKind_ == OrganizerGearObjectTypePob || objectKind_ == OrganizerGearObjectTypeLinkPob) {
                unitKey = u"poidtogive";
                unit = poid;
            } else if ((objectKind_ == OrganizerGearObjectTypeZamtaDoc ||
                        objectKind_ == OrganizerGearObjectTypeVendingMachine) &&
                       pob_ != nullptr) {
                unit = pob_->details();
            }
            // The item's name is encoded so that it stays one value of the path's query.
            WChar description[OrganizerGearTransferNameSize * 9] = {};
            // Nine characters for each one of the name leave room for three UTF-8 bytes written as
            // %XX.
            UrlQueryEncode(description, std::size(description), item_, 0);
            // The copy's format has one more pair at its end, "&%s=1", whose key must be passed as
            // an extra argument.
            const WChar* format = asCopy ? u"/%s/%s?%s=%llu&%s=%s&%s=%d&%s=%llu&%s=%llu&%s=%llu&%s=%llu&%s=%llu&%s=%llu&%s=1"
                                         : u"/%s/%s?%s=%llu&%s=%s&%s=%d&%s=%llu&%s=%llu&%s=%llu&%s=%llu&%s=%llu&%s=%llu";
            // Arguments follow the format pair by pair, and their widths must match: %llu takes 64
            // bits, hence the casts and ull suffixes. A gift is sent as islend=0 with transaction
            // types 9 and 10, a loan as islend=1 with 7 and 8. TransactionId is the largest 64-bit
            // value, 18446744073709551615.
            const auto tail = [&](auto... last) {
                SnprintfU(path, std::size(path), format, u"GiveLend", u"initiategivelend", u"doid1",
                          static_cast<unsigned long long>(pilot_), u"description", description, u"islend",
                          lend ? 1 : 0, unitKey, unit, u"TransactionId", ~0ull, u"initiatorTransactionType",
                          lend ? 7ull : 9ull, u"recipientTransactionType", lend ? 8ull : 10ull, u"Application", 2ull,
                          u"ApplicationReference", 0ull, last...);
            };
            if (asCopy)
                tail(u"iscopy");
            else
                tail();
        }
        // The path becomes an argument of another address, so its own & signs are escaped. Six
        // places per character fit the longest of XML's predefined entities, such as &quot;.
        WChar escapedPath[OrganizerPersonFinderPathSize * 6] = {};
        XmlEntityEscape(escapedPath, std::size(escapedPath), path);

        DataDrivenFormatter actionText(sFinderAction);
        actionText.setArg(u"action", action);
        actionText.setArg(u"itemName", item_);
        const StringId actionLine = actionText.format();
        DataDrivenFormatter promptText(sFinderPrompt);
        promptText.setArg(u"itemName", item_);
        const StringId prompt = promptText.format();
        const StringId question = finderQuestion();
        WChar pilot[24] = {};
        SnprintfU(pilot, std::size(pilot), u"%llu", static_cast<unsigned long long>(pilot_));
        WChar shortAction[OrganizerPersonFinderActionSize] = {};
        SnprintfU(shortAction, std::size(shortAction), u"%s", actionLine.chars());
        WChar shortQuestion[OrganizerPersonFinderQuestionSize] = {};
        SnprintfU(shortQuestion, std::size(shortQuestion), u"%s", question.chars());
        StringId url;
        // The recipient's id has a different key for each path: tradeedoid for a trade, doid2 for
        // a gift or loan. If the address cannot be made, no window opens and the caller still ends
        // the transfer.
        if (urls->urlGenerate()->getUrl(&url, u"FindPersonGiveLend", actionLine.chars(), u"Find Matches",
                                        prompt.chars(), static_cast<const WChar*>(pilot), u"Select",
                                        static_cast<const WChar*>(shortAction), static_cast<const WChar*>(escapedPath),
                                        trade ? u"tradeedoid" : u"doid2",
                                        static_cast<const WChar*>(shortQuestion)) != 0 ||
            url.isNull())
            return;
        auto* windows = static_cast<PixOutZamtaWindowSpawner*>(env_->variable(OutZamtaWindowSpawnerEnvName));
        if (windows == nullptr)
            return;
        windows->spawnWindow(url.chars(), u"Zamta_Find_An_Avatar", true);
        clientState(1);
    }
    // The confirmation's question about "the selected Avatar"; none for a trade.
    StringId finderQuestion()
    {
        if (kind_ == OrganizerGearTransferTrade)
            return StringId(u"");
        DataDrivenFormatter f;
        if (objectKind_ == OrganizerGearTransferZamtabucks) {
            f.setHandle(sFinderZamtabucks);
            f.setArg(u"amount", amount_);
            return f.format();
        }
        // The order decides: a gift is tested first, then a copy, and only a plain loan depends on
        // whether there is a pob. question() tests in the same order, so the page and the dialog
        // ask alike.
        f.setHandle(kind_ == OrganizerGearTransferGive ? sFinderGive
                    : copy()                            ? sFinderCopy
                    : pob_ != nullptr                   ? sFinderLend
                                                        : sFinderLendNotOwned);
        f.setArg(u"itemName", item_);
        return f.format();
    }
    void closePicker()
    {
        PixGuiManSelectAvatarDialog* picker = picker_;
        picker_ = nullptr;
        if (picker != nullptr)
            picker->deleteMe();
    }
    StringId question()
    {
        DataDrivenFormatter f;
        if (objectKind_ == OrganizerGearTransferZamtabucks) {
            f.setHandle(sAskZamtabucks);
            f.setArg(u"amount", amount_);
        } else {
            f.setHandle(kind_ == OrganizerGearTransferGive ? sAskGive
                        : copy()                            ? sAskCopy
                        : pob_ != nullptr                   ? sAskLend
                                                            : sAskLendNotOwned);
            f.setArg(u"itemName", item_);
        }
        f.setArg(u"recipient", recipientName_);
        return f.format();
    }
    void openConfirmation()
    {
        auto* maker = env_ != nullptr ? static_cast<PixGuiManGenericDialogMaker*>(
                                            env_->variable(GuiManGenericDialogMakerEnvName()))
                                      : nullptr;
        confirm_ = maker != nullptr ? maker->newGenericDialog() : nullptr;
        // Nothing is sent without the user's yes, so a missing dialog ends the transfer.
        if (confirm_ == nullptr) {
            ZLOG(sLog, 2, u"OrganizerGearTranslator - no confirmation dialog for %s\n", item_);
            reset(true);
            return;
        }
        confirm_->setEnvironment(env_);
        confirm_->setUser(this);
        confirm_->setTitle(Format(copy()                             ? sTitleCopy
                                  : kind_ == OrganizerGearTransferLend ? sTitleLend
                                                                       : sTitleGive)
                               .chars());
        confirm_->setRelativeHorizontalDialogPosition(2);
        confirm_->setRelativeVerticalDialogPosition(2);
        confirm_->beginGroup(4);
        confirm_->addTextItem(question().chars(), 0, 0);
        confirm_->endGroup();
        confirm_->beginGroup(3);
        // addButtonItem() returns the item's number, which setDefaultItem() needs; the value
        // reported to choiceSelected() is kChoiceYes instead.
        const int yes = confirm_->addButtonItem(kWordYes.text(), kChoiceYes, 0);
        confirm_->addButtonItem(kWordNo.text(), kChoiceNo, 0);
        confirm_->setDefaultItem(yes);
        confirm_->endGroup();
        confirm_->showDialog();
    }
    void closeConfirmation()
    {
        PixGuiManGenericDialog* dialog = confirm_;
        confirm_ = nullptr;
        if (dialog != nullptr)
            dialog->closeDialog();
    }
    // The recipient is chosen (and, but for a trade, the user said yes).
    void confirmed()
    {
        if (kind_ == OrganizerGearTransferTrade) {
            // An item trade starts with its poid and amount 0, a Zamtabucks trade with poid 0 and
            // the amount, so one call serves both.
            if (PixTradeClientManager* trades = env_ != nullptr ? GetTradeClientManager(env_) : nullptr)
                trades->createNewTrade(recipient_, pob_ != nullptr ? pob_->poid() : 0, amount_);
            reset(false);
            return;
        }
        PixGiveLendManager* giveLend = env_ != nullptr ? GetGiveLendManager(env_) : nullptr;
        const bool gift = kind_ == OrganizerGearTransferGive;
        const bool bucks = objectKind_ == OrganizerGearTransferZamtabucks;
        const u64 details = pob_ != nullptr ? pob_->details() : 0;
        const u64 poid = pob_ != nullptr ? pob_->poid() : 0;
        // The unit says what is transferred and which id counts. World object is the starting
        // value, kept by the branches below that only fill in doid.
        int unit = GiveLendKindWorldObject;
        u64 doid = 0;
        if (bucks) {
            unit = GiveLendKindZamtabucks;
        } else if (objectKind_ == OrganizerGearObjectTypeLinkPob ||
                   (gift && objectKind_ == OrganizerGearObjectTypePob && pob_ != nullptr &&
                    pob_->type() != PobTypeDeed)) {
            // Link pobs go as pobs whether given or lent. Other pobs do so only as gifts and
            // unless they are deeds: a lent pob or a given deed falls to the last branch and goes
            // as the world object named by details().
            unit = GiveLendKindPob;
        } else if (objectKind_ == OrganizerGearObjectTypeStandardDira ||
                   objectKind_ == OrganizerGearObjectTypeVendingMachine) {
            // These are known by the object id passed to start(), not by their pob's details.
            doid = objectId_;
        } else {
            doid = details;
            if (copy())
                unit = GiveLendKindWorldObjectCopy;
        }
        // The second-to-last argument turns true from 1000 Zamtabucks on: 999 gives false, 1000
        // true. Passing this makes complete() or failed() report the outcome here.
        request_ = giveLend != nullptr
                       ? giveLend->startGiveLend(unit, gift, recipient_, item_, this, amount_, doid, poid, bucks,
                                                 bucks && amount_ > 999, bucks)
                       : nullptr;
        if (request_ == nullptr) {
            reset(true);
            return;
        }
        // doid is 0 for Zamtabucks and for transfers sent as pobs, so the listener hears just of
        // world objects and copies of them.
        if (listener_ != nullptr && doid != 0)
            listener_->giveLendRequested(doid);
        // request_ is stored before the start because complete() and failed() compare against it;
        // an answer arriving during start() would otherwise be ignored.
        request_->start();
        clientState(2);
    }

    PixEnvironment* env_ = nullptr;
    u64 pilot_ = 0;
    u64 balance_ = 0;
    bool pending_ = false;
    bool chosen_ = false;
    bool awaitingAmount_ = false;
    int kind_ = 0;
    int objectKind_ = 0;
    u64 amount_ = 0;
    PiPob* pob_ = nullptr;
    u64 objectId_ = 0;
    u64 recipient_ = 0;
    WChar item_[OrganizerGearTransferNameSize] = {};
    WChar recipientName_[OrganizerGearTransferNameSize] = {};
    PixGiveLendRequest* request_ = nullptr;
    PixGuiManSelectAvatarDialog* picker_ = nullptr;
    PixGuiManGenericDialog* confirm_ = nullptr;
    PixNoticeDialogWithEditBox* amountDialog_ = nullptr;
    // Set while the amount dialog's answer is handled.
    bool answering_ = false;
    // EventIdNull means that no event is waiting.
    unsigned askAgainEvent_ = EventIdNull;
    OrganizerGearTransferListener* listener_ = nullptr;
    // The client state before the amount dialog opened.
    u32 priorClientState_ = 0;
};

}  // namespace

bool OrganizerZamtabucksAmountChecker::checkString(const WChar* text)
{
    std::u16string digits;
    // Commas are dropped wherever they stand and reading ends at the first full stop, so
    // "1,250.75" becomes 1250. Null, empty text and ".5" leave no digits and are refused below.
    // The limit of 256 bounds the work on long text, which is too long to pass anyway.
    for (const WChar* p = text; p != nullptr && *p != 0 && digits.size() < 256; ++p) {
        if (*p == u'.')
            break;
        if (*p != u',')
            digits.push_back(*p);
    }
    // Nineteen digits make at most 9999999999999999999, which is below the 64-bit limit of
    // 18446744073709551615, so the sum below cannot overflow. Leading zeros count towards the
    // nineteen.
    if (digits.empty() || digits.size() > 19)
        return false;
    u64 value = 0;
    for (char16_t c : digits) {
        if (c < u'0' || c > u'9')
            return false;
        value = value * 10 + static_cast<u64>(c - u'0');
    }
    if (value == 0 || value > balance_)
        return false;
    // Set on success alone, so a refused text leaves the earlier amount in place.
    amount_ = value;
    return true;
}

OrganizerGearTransfer* NewOrganizerGearTransfer()
{
    // The caller owns the object and ends it with deleteMe().
    return new Transfer();
}
