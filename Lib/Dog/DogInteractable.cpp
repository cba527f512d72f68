/*
 * Collects what users choose, type and say near the dog, and sends it on as messages from step.
 * The dialog callbacks only store their result in pendingName_ or selectedAvatarDoid_ and a flag;
 * a later step sends it. A dialog pointer that is not null means that the dialog is open, and
 * updateInteractions then leaves out the matching menu entry.
 */
#include "Dog/DogInteractable.h"

#include "Dog/DogVoiceCommand.h"
#include "LogApi/Log.h"
#include "ZamtaCore/RunMode.h"

namespace {

LogFacilityHandle sLog(u"DogInteractable");

constexpr u32 kMaskKeep = 255;
// Longest name taken from the rename dialog, in WChar units without a terminator.
constexpr u32 kNameUnits = 31;
// Size of the chat buffer including its final zero, so at most 254 units are classified.
constexpr u32 kHeardUnits = 255;

// Entries 10 and 13 are only modified here, while 100 to 102 are added by updateInteractions. The
// same numbers come back in step.
enum : int
{
    kToDoghouse = 10,
    kFromDoghouse = 13,
    kAbout = 14,
    kPet = 100,
    kSend = 101,
    kRename = 102,
};

struct Labels
{
    StringId inDogHouse{u"In dog house"}, inWorld{u"In world"}, fromDoghouse{u"From doghouse"},
        toDoghouse{u"To doghouse"}, pet{u"Pet"}, send{u"Send..."}, rename{u"Rename"}, come{u"come"};
};

const Labels& L()
{
    // Built on the first call, so the StringIds are not made during static initialisation.
    static const Labels labels;
    return labels;
}

} // namespace

void Dog3Interactable::initialize()
{
    helper_->enableChatHearing();
    nameDialog_ = nullptr;
    selectAvatarDialog_ = nullptr;
    pendingName_ = StringId();
    selectedAvatarDoid_ = 0;
    sendPending_ = false;
}

// The name is fetched for each line, so a renamed dog answers to its current name. 0 means that
// the line holds no command.
u32 Dog3Interactable::chatCommand(const WChar* text) { return DogVoiceCommand(text, helper_->name()); }

void Dog3Interactable::updateInteractions()
{
    const bool owner = helper_->interactionUserDoid() == helper_->ownerDoid();
    helper_->setInteractionsLabel(helper_->doghouseHolder() != 0 ? L().inDogHouse : L().inWorld);
    helper_->modifyInteraction(kFromDoghouse, kMaskKeep, L().fromDoghouse);
    // For anyone but the owner the mask becomes 0. Taking the dog from the doghouse keeps its mask
    // for every user.
    helper_->modifyInteraction(kToDoghouse, owner ? kMaskKeep : 0, L().toDoghouse);
    const bool inWorld = helper_->placement() != 2;
    if (inWorld)
        helper_->addInteraction(kPet, 3, L().pet, true);
    if (owner) {
        if (selectAvatarDialog_ == nullptr && inWorld)
            helper_->addInteraction(kSend, 3, L().send, true);
        // Rename does not depend on the placement, unlike Pet and Send, so a dog in its doghouse
        // can be renamed.
        if (nameDialog_ == nullptr)
            helper_->addInteraction(kRename, 2, L().rename, false);
    }
}

void Dog3Interactable::step()
{
    if (!pendingName_.isNull()) {
        // The payload points to the characters of pendingName_, so it is sent before the name is
        // cleared. A null name means that nothing is pending.
        helper_->sendMessage(DogMessageRename, pendingName_.chars());
        pendingName_ = StringId();
    }
    WChar heard[kHeardUnits];
    u64 speaker = 0;
    if (helper_->takeHeardChat(heard, kHeardUnits, &speaker)) {
        heard[kHeardUnits - 1] = 0;
        const u32 command = chatCommand(heard);
        if (command != 0) {
            // Any speaker's command is sent, with the speaker's doid; whether the dog obeys is the
            // brain's decision.
            const DogChatCommandRecord record{command, speaker, false, 1.0};
            helper_->sendMessage(DogMessageChatCommand, &record);
        }
    }
    // The flag marks a pending choice, so picking the same avatar again sends again. Of two picks
    // between steps, the later one is sent.
    if (sendPending_) {
        helper_->sendMessage(DogMessageSendToAvatar, &selectedAvatarDoid_);
        sendPending_ = false;
    }
    u64 requester = 0;
    switch (helper_->takePendingInteraction(&requester)) {
    case kToDoghouse:
        helper_->sendMessage(DogMessagePutInDoghouse, nullptr);
        break;
    case kFromDoghouse:
        helper_->sendMessage(DogMessageTakeFromDoghouse, nullptr);
        break;
    case kAbout:
        // Taking the choice has consumed it, and this class does not act on About, so it is put
        // back.
        helper_->setPendingInteraction(kAbout);
        break;
    case kPet:
        pet(requester);
        break;
    case kSend:
        openPicker();
        break;
    case kRename:
        // A null result leaves Rename on offer.
        nameDialog_ = helper_->openRenameDialog(this);
        break;
    default:
        break;
    }
}

void Dog3Interactable::pet(u64 requester)
{
    const DogSimState* s = helper_->sharedState();
    const u32 mode = s ? s->mode : 0;
    // The owner may call the dog away from somebody else's petting; other users are turned down.
    // Without a shared state the mode counts as 0.
    if (requester != helper_->ownerDoid() && (mode == DogModeGoToGetPetted || mode == DogModeBeingPetted)) {
        ZLOG(sLog, 3, u"tag=97648d7a Dog: Tried pet dog while dog being petted.");
        return;
    }
    ZLOG(sLog, 4, u"Dog: Av %llu wants to pet dog %llu", static_cast<unsigned long long>(requester),
         static_cast<unsigned long long>(helper_->doid()));
    // No payload is needed, because the helper stamps the message with the sending user.
    helper_->sendMessage(DogMessagePetInvitation, nullptr);
    helper_->tellExperienceControls(requester, helper_->doid());
    helper_->playViewableAction(L().come);
}

void Dog3Interactable::openPicker()
{
    PixGuiManSelectAvatarDialogMaker* maker = helper_->avatarDialogs();
    PixGuiManSelectAvatarDialog* d = maker ? maker->newSelectAvatarDialog(this) : nullptr;
    // Stored even when null, so that a failed opening leaves Send on offer.
    selectAvatarDialog_ = d;
    if (d == nullptr)
        return;
    d->setEnvironment(helper_->environment());
    d->setPromptText(u"Choose an avatar to send the dog to");
    d->setPosition(40, 25);
    d->setFirstButtonText(u"Send");
    d->setTitleBarText(u"Send to Avatar");
    d->setShowTypeInButton(true, u"Enter the name of the person you would like to send the dog to:");
    d->setSelectionMode(1);
    d->setHidePilot(true);
    d->setListLocals(true);
    d->setListOnlineBuddies(true);
    d->setShowMorePeopleButton(false);
    // Set last, once the dialog has all its settings.
    d->setRunMode(RunModeOperating);
}

void Dog3Interactable::avatarSelected(u64 doid, const WChar*, bool final, const WChar*)
{
    selectedAvatarDoid_ = doid;
    sendPending_ = true;
    // A pick that is not final is sent too, but the dialog stays open for more.
    if (final)
        selectAvatarDialog_ = nullptr;
}

void Dog3Interactable::onNoticeDialogWithEditBoxOk(PixNoticeDialogWithEditBoxResult* result, int)
{
    if (nameDialog_ == nullptr)
        return;
    // Cleared before the text is looked at, so that an empty entry, which keeps the old name,
    // still brings Rename back to the menu.
    nameDialog_ = nullptr;
    const WChar* text = result && result->numEditBoxes() > 0 ? result->editBoxText(0) : nullptr;
    if (text == nullptr || text[0] == 0)
        return;
    // Longer names are cut: of 40 units the first 31 are kept.
    u32 n = 0;
    while (n < kNameUnits && text[n] != 0)
        ++n;
    pendingName_ = StringId(text, static_cast<int>(n));
}
