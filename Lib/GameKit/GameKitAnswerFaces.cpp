// Notices and answers that reach the kit: participants entering and leaving its activity zone, the
// services' answers to its requests, the listing of the saved-layout directory and the answers of
// the layout-name and tip-amount dialogs.
#include "GameKit/GameKitFramework1.h"

#include "Env/PixEnvironment.h"
#include "Fid/Fid.h"
#include "GameKit/GameKitLog.h"
#include "GameKit/GameKitRegistrations.h"
#include "TxmlSources/PoXmlElement.h"
#include "ZamtaRequestApi/Request.h"

#include <algorithm>

// Turns callbacks into changes of the kit's state. A service answer is matched by its request
// pointer against the requests the kit waits for, one after another; what none of them claims goes
// on to the event lookup and then to the ratings. Results for drop, place and swap are stored in
// those machines' fields rather than acted on here. Zone notices are passed to the logic and its
// controller, the directory listing fills layoutNames_, and a dialog's answer ends in a saved
// layout or a tip event.
static LogFacilityHandle sLog(u"GameKit");

namespace {

constexpr size_t kLayoutNameCapacity = 998;
// Slots are numbered 1 to 50 and stored at index 0 to 49.
constexpr u32 kLayoutSlots = 50;
constexpr u32 kEnteredZoneYouCanDecorateMessage = 7;
constexpr u32 kDecorateHelpTopic = 220;

// NoSlotNumber is kept apart from Skipped because the listing logs it, while Skipped is passed
// over in silence.
enum class LayoutFileName { Layout, Skipped, NoSlotNumber };

// A saved layout's file name: "<dir>/NN_<name>.<ext>". Skipped when the name has no extension or no
// directory, or when too little follows the separator to hold a slot number and a name.
LayoutFileName ParseLayoutFileName(const WChar* entryName, int* slot, std::u16string* name)
{
    std::u16string text(entryName);
    if (text.size() > kLayoutNameCapacity)
        text.resize(kLayoutNameCapacity);
    // The last dot ends the name: "a/07_v1.2.xml" gives slot 7 and the name "v1.2".
    const size_t dot = text.rfind(u'.');
    if (dot == std::u16string::npos)
        return LayoutFileName::Skipped;
    text.resize(dot);
    size_t sep = text.rfind(u'/');
    if (sep == std::u16string::npos)
        sep = text.rfind(u'\\');
    // Five is the separator, two digits, one more character and at least one character of name.
    // "a/07_x" has size 6 and its separator at 1, so it just passes.
    if (sep == std::u16string::npos || text.size() - sep < 5)
        return LayoutFileName::Skipped;
    // The character after the two digits is not looked at; the name starts behind it, at sep + 4.
    const WChar tens = text[sep + 1];
    const WChar ones = text[sep + 2];
    if (tens < u'0' || tens > u'9' || ones < u'0' || ones > u'9')
        return LayoutFileName::NoSlotNumber;
    *slot = (tens - u'0') * 10 + (ones - u'0');
    *name = text.substr(sep + 4);
    return LayoutFileName::Layout;
}

// The number in the answer's element, or fallback when it is missing.
u64 AnswerNumber(PoXmlElement* root, const WChar* tag, u64 fallback)
{
    PoXmlElement* e = root ? root->nthTagElement(tag, 0) : nullptr;
    return e && e->value() ? e->value()->uint64Value() : fallback;
}

// Takes the answered request out of its holder; false when the holder waits for another.
bool Answers(PixRequest* request, PixRequest** holder)
{
    // An idle holder is null, so a null request has to be turned away first or it would match the
    // first idle holder.
    if (!request || *holder != request)
        return false;
    *holder = nullptr;
    return true;
}

}  // namespace

void GameKitFramework1::participantEntered(u64 doid)
{
    FidObjectScope inKit(this);
    if (diraType_ != GameKitSob)
        return;
    if (logic_) {
        ZLOG(sLog, 4, u"%llu calling logic->notifyParticipantEnteredZone( doid: %llu )\n", GameKitUll(doid_),
             GameKitUll(doid));
        // The call goes through a local copy, so it does not depend on what the logic does to the
        // member meanwhile. controller_ is read after this call, so a controller the logic has
        // just changed is the one that hears of the entry.
        PixGameLogicUnit* logic = logic_;
        FidGuardedCall(logic, [&] { logic->notifyParticipantEnteredZone(doid, 0); });
        if (PixGameKitController* controller = controller_)
            FidGuardedCall(controller, [&] { controller->onPlayerEntered(doid); });
    }
    // Doid 0 still reaches the logic and the controller, but it has no name to fetch and gets no
    // message.
    if (doid == 0)
        return;
    // Called for its side effect: a missing name is requested now, so that a later call can find
    // it in the record.
    avatarName(doid);
    if (playerCanManipulate(doid))
        sendMessageWithHelp(doid, GameKitMessage(kEnteredZoneYouCanDecorateMessage), kDecorateHelpTopic);
}

void GameKitFramework1::participantExited(u64 doid)
{
    FidObjectScope inKit(this);
    if (diraType_ != GameKitSob)
        return;
    if (logic_) {
        // The order is the reverse of entering: the controller hears of the exit first, the logic
        // after it.
        if (PixGameKitController* controller = controller_)
            FidGuardedCall(controller, [&] { controller->onPlayerLeft(doid); });
        ZLOG(sLog, 4, u"%llu calling logic->notifyParticipantExitedZone( doid: %llu )\n", GameKitUll(doid_),
             GameKitUll(doid));
        PixGameLogicUnit* logic = logic_;
        FidGuardedCall(logic, [&] { logic->notifyParticipantExitedZone(doid); });
    }
    // A placement does not outlast its placer's stay in the zone.
    if (doid != 0 && doid == records_.placement.placerDoid)
        cancelPlacement();
}

void GameKitFramework1::onAvManClientXmlUserResult(PixRequest* request, PoXmlElement* root)
{
    FidObjectScope inKit(this);
    // Both values are read before it is known whose answer this is. A missing Result counts as 1,
    // the value the error callback also stores for a confirmation, and a missing Owner counts as
    // 0.
    const u32 result = static_cast<u32>(AnswerNumber(root, u"Result", 1));
    const u32 owner = AnswerNumber(root, u"Owner", 0) == 1 ? 1 : 0;
    if (Answers(request, &drop_.confirmRequest))
        drop_.confirm = result;
    else if (Answers(request, &place_.confirmRequest))
        place_.confirm = result;
    else if (Answers(request, &swap_.confirmRequest))
        swap_.confirm = result;
    else if (Answers(request, &drop_.ownerRequest))
        drop_.ownerCheck = owner;
    else if (Answers(request, &swap_.ownerRequest))
        swap_.ownerCheck = owner;
    else if (Answers(request, &place_.ownerRequest))
        place_.ownerCheck = owner;
    else if (request && request == ownershipScanRequest_)
        handleOwnershipScanResult(root, false);
    else if (Answers(request, &tipOwnerNameRequest_)) {
        // Without the owner's name no tip dialog opens: the tip ends.
        if (result == 1)
            onTipjarOwnerName(root);
        else
            endTip();
    } else if (!onEventLookupAnswer(request, root, false))
        onRatingsResult(request, root);
}

// A failed request settles its machine just as an answer would: the holder is emptied and the
// field gets a value, 1 for a confirmation and 0 for an owner check.
void GameKitFramework1::onAvManClientXmlUserError(PixRequest* request, const WChar* text)
{
    FidObjectScope inKit(this);
    const WChar* details = text ? text : u"";
    const auto ownerCheckFailed = [&](GameKitRequestMachine& m, const WChar* what) {
        m.ownerCheck = 0;
        ZLOG(sLog, 3, u"%llu %s failed to find poid owner\n", GameKitUll(doid_), what);
    };
    if (Answers(request, &drop_.confirmRequest))
        drop_.confirm = 1;
    else if (Answers(request, &place_.confirmRequest))
        place_.confirm = 1;
    else if (Answers(request, &swap_.confirmRequest))
        swap_.confirm = 1;
    else if (Answers(request, &drop_.ownerRequest))
        ownerCheckFailed(drop_, u"drop");
    else if (Answers(request, &swap_.ownerRequest))
        ownerCheckFailed(swap_, u"swap");
    else if (Answers(request, &place_.ownerRequest))
        ownerCheckFailed(place_, u"place");
    else if (request && request == ownershipScanRequest_) {
        // The scan's request is not cleared here, unlike the holders above; the handler is told of
        // the failure by the null root and the flag.
        handleOwnershipScanResult(nullptr, true);
        ZLOG(sLog, 3, u"%llu ownershipScan result failed: %s", GameKitUll(doid_), details);
    } else if (Answers(request, &tipOwnerNameRequest_)) {
        ZLOG(sLog, 3, u"%llu tipjar owner name request failed: %s", GameKitUll(doid_), details);
        endTip();
    } else if (!onEventLookupAnswer(request, nullptr, true)) {
        // The returned bool is dropped, so an error that no record claims has no effect.
        onRatingsError(request);
    }
}

void GameKitFramework1::onTfsDirListPartial(PixTfsDirListRequest*, const TfsDirectoryEntry* entries, u32 count)
{
    if (count == 0 || !entries)
        return;
    for (u32 i = 0; i < count; ++i) {
        const TfsDirectoryEntry& entry = entries[i];
        // An entry without stat data is taken for a file and judged by its name alone.
        if (entry.hasStat && entry.stat.isDir)
            continue;
        // One longer than the field it is copied from, so the copy ends in 0 even when the name
        // fills the whole field.
        WChar name[TfsNameMaxLength + 1];
        std::copy(entry.name, entry.name + TfsNameMaxLength, name);
        name[TfsNameMaxLength] = 0;
        int slot = 0;
        std::u16string layout;
        const LayoutFileName kind = ParseLayoutFileName(name, &slot, &layout);
        if (kind == LayoutFileName::NoSlotNumber)
            ZLOG(sLog, 4, u"%llu Layout file without a slot number: %s\n", GameKitUll(doid_), name);
        if (kind != LayoutFileName::Layout)
            continue;
        ZLOG(sLog, 5, u"Found layout for slot %d, name %s", slot, layout.c_str());
        // Slots 00 and 51 to 99 parse but have no place in the array. Slot 7 goes to index 6, and
        // a later file with the same number replaces the name.
        if (slot >= 1 && slot <= static_cast<int>(kLayoutSlots))
            layoutNames_[slot - 1] = layout;
    }
}

// Just logged: the layout names stay as they were.
void GameKitFramework1::onTfsDirListError(PixTfsDirListRequest*, const WChar* details)
{
    ZLOG(sLog, 4, u"%llu No Layout Directory found: %s\n", GameKitUll(doid_), details ? details : u"");
}

const std::u16string& GameKitFramework1::layoutName(u32 slot) const
{
    // Static, so the reference returned for a slot out of range outlives the call.
    static const std::u16string kNone;
    return slot >= 1 && slot <= kLayoutSlots ? layoutNames_[slot - 1] : kNone;
}

// The edit-box dialogs: the layout name of a save and the amount of a tip.

PixNoticeDialogWithEditBoxMaker* GameKitFramework1::editBoxDialogMaker()
{
    // The cast is unchecked: what the environment holds under this name has to be of this type.
    return environment_ ? static_cast<PixNoticeDialogWithEditBoxMaker*>(
                              environment_->variable(StringId(NoticeDialogWithEditBoxMakerEnvName)))
                        : nullptr;
}

// Closes without the follow-up of an answer: unlike a cancelled tip dialog, this does not call
// endTip().
void GameKitFramework1::closeEditBoxDialogs()
{
    for (PixNoticeDialogWithEditBox** dialog : {&saveLayoutDialog_, &tipDialog_}) {
        // The field is emptied before deleteMe(), so a callback made while the dialog closes finds
        // none open.
        if (PixNoticeDialogWithEditBox* open = *dialog) {
            *dialog = nullptr;
            open->deleteMe();
        }
    }
}

void GameKitFramework1::onNoticeDialogWithEditBoxOk(PixNoticeDialogWithEditBoxResult* result, int)
{
    FidObjectScope inKit(this);
    // A result without an edit box or without text counts as empty text, which saves no layout and
    // sends no tip.
    const WChar* text = result && result->numEditBoxes() > 0 ? result->editBoxText(0) : nullptr;
    if (!text)
        text = u"";
    // Both dialogs answer here, and the field that is set tells which one it was; the save dialog
    // is looked at first.
    if (saveLayoutDialog_) {
        saveLayoutDialog_ = nullptr;
        if (*text)
            saveLayoutNamed(layoutSaveSlot_, text);
        return;
    }
    if (!tipDialog_)
        return;
    tipDialog_ = nullptr;
    // The amount is the text's leading decimal digits; one too large for the record sends nothing.
    u64 amount = 0;
    // The loop stops as soon as the amount passes 32 bits, so the 64-bit sum cannot overflow. "25
    // coins" gives 25, "4294967296" is too large, and "abc" gives 0 and sends nothing.
    for (const WChar* c = text; *c >= u'0' && *c <= u'9' && amount <= 0xFFFFFFFFull; ++c)
        amount = amount * 10 + static_cast<u64>(*c - u'0');
    if (amount > 0xFFFFFFFFull)
        ZLOG(sLog, 3, u"%llu tip amount %s too large\n", GameKitUll(doid_), text);
    else if (amount != 0) {
        GameKitFrameworkDeve event{};
        event.code = hostMemberCode_ + 29;
        event.tip.avoid = tipper_;
        event.tip.tipjarDoid = tipjarPoid_;
        event.tip.tipAmount = static_cast<u32>(amount);
        event.tip.isAnonymous = tipAnonymous_ ? 1 : 0;
        sendEvent(event);
    }
    // Reached whether the tip was sent, empty or too large.
    endTip();
}

void GameKitFramework1::onNoticeDialogWithEditBoxCancel(int)
{
    FidObjectScope inKit(this);
    // A cancelled save has nothing more to undo, while a cancelled tip must also be ended.
    if (saveLayoutDialog_) {
        saveLayoutDialog_ = nullptr;
    } else if (tipDialog_) {
        tipDialog_ = nullptr;
        endTip();
    }
}
