/*
 * Joins the dog to the framework through two parts. The viewable part builds the animated dog and
 * its voice once the tuning is there, steps it, copies its pose into the framework's joint record,
 * and serves as the host those objects call back for state, contacts and sound. The interactable
 * part passes menu entries, chat, requests and dialogs through its links, and answers with 0,
 * null, false or another default while it has none. The viewable part is less forgiving: many of
 * its calls use the helper without a check, so they may run only once it is set.
 */
#include "Dog/DogProductParts.h"

#include "Acc/PixAccExperienceControls.h"
#include "Animob/AnimobViewableHelper.h"
#include "Av3/PixAv3Gaze.h"
#include "DataDriven/DataDrivenSprintf.h"
#include "Dog/DogTuning.h"
#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "GuiMan/GuiManSelectAvatarDialog.h"
#include "LogApi/Log.h"
#include "Organizer/PixOutZamtaTransitionManager.h"
#include "ScriptService/PixDoidDiraMap.h"
#include "Zamta/InterfaceStringId.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <typeinfo>

namespace {

LogFacilityHandle sLog(u"dog3");

_dataDrivenSprintfHandle* const sRenameTitle = RegisterDataDrivenSprintfHandle(u"Dialog Title: Rename dog", u"");
_dataDrivenSprintfHandle* const sRenameText =
    RegisterDataDrivenSprintfHandle(u"Dialog Text: Please enter the new name:", u"");

PixAnimobAttachment* Handle(u64 handle)
{
    // A handle is the attachment's own address widened to 64 bits, as findAttachment makes it, so
    // it is valid only while that attachment lives.
    return reinterpret_cast<PixAnimobAttachment*>(static_cast<uintptr_t>(handle));
}

}  // namespace

// --- viewable

DogViewableT::~DogViewableT()
{
    // The animator plays through the voice: it goes first.
    viewable_.reset();
    voice_.reset();
}

void DogViewableT::initialize()
{
    // Leaving early here or for missing tuning keeps viewable_ as it was. On a first set-up that
    // is null, which is what makes step() try again.
    if (helper_ == nullptr)
        return;
    const DogTuning* tuning = productConfig();
    if (tuning == nullptr) {
        ZLOG(sLog, 3, u"Dog(%llu): no tuning yet, not animated\n",
             static_cast<unsigned long long>(helper_->contentId()));
        return;
    }
    // A second call rebuilds everything. The old viewable goes before the voice, as in the
    // destructor, and the remembered ground is dropped so that supportContact() does not hand the
    // new animator the old plane.
    viewable_.reset();
    voice_.reset();
    hasGround_ = false;
    // The viewable comes first because the voice needs its stepping flag. Until voice_ is set, the
    // sound calls below find it null, so a sound asked for during construction is dropped.
    viewable_.reset(new DogViewable(helper_, static_cast<PixDogPoseHost*>(this), static_cast<PixDogViewableHost*>(this),
                                    static_cast<PixDogVoice*>(this)));
    voice_.reset(new DogAttachmentVoice(static_cast<PixDogAttachments*>(this), tuning, viewable_->steppingFlag()));
    // Loaded before the viewable's own initialize, so that a sound asked for there can reach a
    // loaded voice.
    voice_->load();
    viewable_->initialize();
}

void DogViewableT::step()
{
    if (viewable_ == nullptr) {
        // The tuning may reach the framework after the viewable's set-up.
        if (productConfig() == nullptr)
            return;
        // Reached only with tuning at hand, so the missing-tuning message is not logged on every
        // step. When the set-up succeeds, the same call goes on to step the dog.
        initialize();
        if (viewable_ == nullptr)
            return;
    }
    viewable_->step();
}

void DogViewableT::viewableNotice(void* a)
{
    auto* record = static_cast<AnimobPoseHookRecord*>(a);
    DogPetAnimator* animator = viewable_ != nullptr ? viewable_->animator() : nullptr;
    // The arrays are written by joint index, so a record with another joint count could be overrun
    // or only partly filled. On refusal the record stays untouched, jointPositionsSet included.
    if (record == nullptr || animator == nullptr || !animator->bound() || record->jointOrientations == nullptr ||
        record->jointPositions == nullptr || helper_ == nullptr ||
        record->jointCount != static_cast<u32>(helper_->jointCount()))
        return;
    animator->poseOutput(record->jointOrientations, record->jointPositions);
    record->jointPositionsSet = true;
    // Joint 0's position doubles as the record's translation and is copied after poseOutput, which
    // may have changed it.
    record->translation[0] = record->jointPositions[0].x;
    record->translation[1] = record->jointPositions[0].y;
    record->translation[2] = record->jointPositions[0].z;
}

// The state record's first six words: mode, resume mode, steps in the mode, attitude and the
// mode's two arguments.
void DogViewableT::rootStateValue(u32 words[6])
{
    const void* state = helper_ != nullptr ? helper_->rootStateValue() : nullptr;
    static_assert(sizeof(DogSimState) >= 6 * sizeof(u32));
    // Without a state the words are all 0, which DogPoseModeFor reads as mode 0. The assertion
    // above keeps the copy inside the state record.
    if (state == nullptr)
        std::fill(words, words + 6, 0u);
    else
        std::memcpy(words, state, 6 * sizeof(u32));
}

double DogViewableT::turnChannelValue()
{
    return helper_->turnChannelValue();
}

double DogViewableT::jumpForce(int* elapsed)
{
    if (elapsed != nullptr)
        *elapsed = static_cast<int>(helper_->jumpElapsed());
    return helper_->jumpForce();
}

u64 DogViewableT::focusTarget()
{
    // The helper wants somewhere to put the age; callers here have no use for it.
    double age = 0;
    return helper_->focusTarget(&age);
}

int DogViewableT::focusJointPosition(const StringId& joint, Triple* position)
{
    FastOri orientation;
    // 0 means found. A null joint name counts as not found without asking the helper, and the
    // joint's orientation is dropped.
    return joint.isNull() ? 1 : helper_->focusJointPosition(joint.chars(), position, &orientation);
}

bool DogViewableT::hasFocus()
{
    return helper_->hasFocus();
}

void DogViewableT::focusPosition(Triple* position)
{
    // On failure the caller gets the origin rather than an unset point.
    if (helper_->focusPosition(position) != 0)
        *position = Triple(0, 0, 0);
}

const DogTuning* DogViewableT::productConfig()
{
    if (helper_ == nullptr)
        return nullptr;
    u32 length = 0;
    const void* kept = helper_->productConfig(&length);
    // The kept bytes are used in place as a DogTuning, so any other length counts as no tuning at
    // all, and the dog waits in step().
    return kept != nullptr && length == sizeof(DogTuning) ? static_cast<const DogTuning*>(kept) : nullptr;
}

// The physics refreshes its contact slots every step: the animator is handed a copy that lives as
// long as the part.
const RovivContactSlot* DogViewableT::supportContact()
{
    // With no contact at the moment, as in a jump, the last one is returned; null comes back only
    // before the first contact since initialize(). The copy is overwritten in place, so a
    // DogGround holding this pointer sees the new plane at once but keeps its old scale until its
    // next take().
    if (const RovivContactSlot* slot = helper_->supportContactSlot()) {
        ground_ = *slot;
        hasGround_ = true;
    }
    return hasGround_ ? &ground_ : nullptr;
}

void DogViewableT::stopAllAttachments()
{
    helper_->stopAllAttachments();
}

PixAv3Gaze* DogViewableT::gazeOf(u64 doid)
{
    PixDoidDiraMap* directory = helper_->objectDirectory();
    // Doid 0 means no object, so it is not looked up. The interface name is built once, on the
    // first call that gets past this check.
    if (directory == nullptr || doid == 0)
        return nullptr;
    static const StringId gaze = InterfaceStringIdFromTypeInfo(typeid(PixAv3Gaze));
    return static_cast<PixAv3Gaze*>(directory->interfaceOfDoid(doid, gaze, 0));
}

u64 DogViewableT::findAttachment(const char16_t* name)
{
    return static_cast<u64>(reinterpret_cast<uintptr_t>(helper_->findAttachment(name)));
}

void DogViewableT::placeAttachment(u64 handle, double radius)
{
    helper_->placeAttachment(Handle(handle), radius);
}

void DogViewableT::setHandleVolume(u64 handle, double volume)
{
    helper_->setHandleVolume(Handle(handle), volume);
}

void DogViewableT::setHandlePitch(u64 handle, double pitch)
{
    helper_->setHandlePitch(Handle(handle), pitch);
}

void DogViewableT::setAttachmentActive(u64 handle, bool on)
{
    helper_->setAttachmentActive(Handle(handle), on);
}

bool DogViewableT::isAttachmentActive(u64 handle)
{
    return helper_->isAttachmentActive(Handle(handle));
}

double DogViewableT::randomUnit()
{
    // Without a helper the value is a constant 0, so choices made from it stop varying.
    return helper_ != nullptr ? helper_->randomUnit() : 0.0;
}

void DogViewableT::play(DogSound sound, double factor, double pitch)
{
    if (voice_ != nullptr)
        voice_->play(sound, factor, pitch);
}

void DogViewableT::stop(DogSound sound)
{
    if (voice_ != nullptr)
        voice_->stop(sound);
}

bool DogViewableT::isPlaying(DogSound sound)
{
    return voice_ != nullptr && voice_->isPlaying(sound);
}

bool DogViewableT::exists(DogSound sound)
{
    return voice_ != nullptr && voice_->exists(sound);
}

void DogViewableT::setPitch(DogSound sound, double pitch)
{
    if (voice_ != nullptr)
        voice_->setPitch(sound, pitch);
}

// --- interactable

u64 DogInteractableT::doid()
{
    return links_ != nullptr ? links_->objectDoid() : 0;
}

u64 DogInteractableT::ownerDoid()
{
    return links_ != nullptr ? links_->ownerDoid() : 0;
}

u64 DogInteractableT::interactionUserDoid()
{
    return links_ != nullptr ? links_->menuUserDoid() : 0;
}

StringId DogInteractableT::name()
{
    if (links_ == nullptr)
        return StringId();
    const std::u16string shown = links_->objectName();
    // An unnamed dog gives a null id, not an id of an empty text, so callers have one case to
    // test.
    return shown.empty() ? StringId() : StringId(shown.c_str());
}

const DogSimState* DogInteractableT::sharedState()
{
    // The cast is not checked: the simulator has to keep a DogSimState at that address.
    return links_ != nullptr ? static_cast<const DogSimState*>(links_->simulatorState()) : nullptr;
}

void DogInteractableT::enableChatHearing()
{
    if (links_ != nullptr)
        links_->enableChatHearing();
}

bool DogInteractableT::takeHeardChat(WChar* text, u32 size, u64* speaker)
{
    std::u16string line;
    u64 who = 0;
    // Size 0 is refused before size - 1 is computed, since the unsigned result would wrap to a
    // huge length. On false neither text nor speaker is written.
    if (links_ == nullptr || size == 0 || !links_->heardChat(&line, &who))
        return false;
    // One place is kept for the terminator: a size of 8 and a line of 10 characters give the first
    // 7 and a 0.
    const size_t n = std::min<size_t>(line.size(), size - 1);
    std::copy(line.begin(), line.begin() + static_cast<std::ptrdiff_t>(n), text);
    text[n] = 0;
    *speaker = who;
    return true;
}

int DogInteractableT::takePendingInteraction(u64* requester)
{
    u64 user = 0;
    // Without links the code is -1. The requester is written either way, with 0 when no user was
    // reported.
    const s32 code = links_ != nullptr ? links_->takeChosenInteraction(&user) : -1;
    *requester = user;
    return code;
}

void DogInteractableT::setPendingInteraction(int identifier)
{
    if (links_ != nullptr)
        links_->handBackInteraction(identifier);
}

void DogInteractableT::addInteraction(int identifier, u32 mask, const StringId& label, bool first)
{
    // An entry without a label is left out of the menu altogether.
    if (links_ != nullptr && !label.isNull())
        links_->addInteraction(identifier, mask, label.chars(), first);
}

// One of the framework's own entries (the grab helper's) relabelled, with the mask unless it is
// 255; an entry the list lacks is added with the mask (hidden with 0).
void DogInteractableT::modifyInteraction(int identifier, u32 mask, const StringId& label)
{
    // The mask is cut to its low 8 bits, so 256 would arrive as 0 and hide a newly added entry. A
    // negative identifier is dropped here because the cast would turn it into a large index.
    if (links_ != nullptr && identifier >= 0 && !label.isNull())
        links_->retitleInteraction(static_cast<u32>(identifier), static_cast<u8>(mask), label.chars());
}

void DogInteractableT::setInteractionsLabel(const StringId& label)
{
    if (links_ != nullptr && !label.isNull())
        links_->setMenuTitle(label.chars());
}

u32 DogInteractableT::placement()
{
    // Role 2 is the one case that gives 2; any other role, or no links, gives 1. doghouseHolder()
    // tests the same role, so a placement of 1 goes with a holder of 0.
    return links_ != nullptr && links_->role() == 2 ? 2 : 1;
}

u64 DogInteractableT::doghouseHolder()
{
    return links_ != nullptr && links_->role() == 2 ? links_->holderDoid() : 0;
}

// Requests go to the source of truth, where the brain reads them with their sender.
void DogInteractableT::sendMessage(u32 kind, const void* payload)
{
    // No length travels with the payload, so the kind has to settle its size. A failed send is
    // logged and not retried; with no links the request is dropped without a message.
    if (links_ != nullptr && !links_->sendMessageToSource(kind, payload))
        ZLOG(sLog, 3, u"Dog(%llu): request %d not sent\n", static_cast<unsigned long long>(doid()),
             static_cast<int>(kind));
}

// The requester's experience controls, found by its doid in the host's object map, are asked to
// look at the dog.
bool DogInteractableT::tellExperienceControls(u64 requester, u64 dog)
{
    PixEnvironment* env = environment();
    auto* objects = env != nullptr ? static_cast<PixDoidDiraMap*>(env->variable(DoidDiraMapEnvName)) : nullptr;
    // False means nobody was asked: no environment, no object map, no requester, or a requester
    // without experience controls. True says only that the call was made.
    if (objects == nullptr || requester == 0)
        return false;
    static const StringId face = InterfaceStringIdFromTypeInfo(typeid(PixAccExperienceControls));
    auto* controls = static_cast<PixAccExperienceControls*>(objects->interfaceOfDoid(requester, face, 0));
    if (controls == nullptr)
        return false;
    controls->lookAtDoid(dog);
    return true;
}

PixEnvironment* DogInteractableT::environment()
{
    return links_ != nullptr ? links_->environment() : nullptr;
}

// The maker published in the environment, else the GUI manager's own.
PixGuiManSelectAvatarDialogMaker* DogInteractableT::avatarDialogs()
{
    PixEnvironment* env = environment();
    auto* published =
        env != nullptr
            ? static_cast<PixGuiManSelectAvatarDialogMaker*>(env->variable(GuiManSelectAvatarDialogMakerEnvName()))
            : nullptr;
    // An environment that lacks the entry, or no environment at all, leads to the same fallback.
    return published != nullptr ? published : GuiManSelectAvatarDialogMaker();
}

// Its title and text from the data-driven texts, its focus handed to the GUI through the transition
// manager, which is asked for the client state of an open dialog.
PixNoticeDialogWithEditBox* DogInteractableT::openRenameDialog(PixNoticeDialogWithEditBoxUser* user)
{
    PixEnvironment* env = environment();
    PiGuiWindowManager* windows = env != nullptr ? GetGuiWindowManager(env) : nullptr;
    if (windows == nullptr) {
        ZLOG(sLog, 3, u"Dog(%llu): no window manager for the rename dialog\n", static_cast<unsigned long long>(doid()));
        return nullptr;
    }
    // Both ids stay in locals because the dialog is created from pointers into their text. A null
    // result is replaced by an empty text.
    const StringId title = DataDrivenFormatter(sRenameTitle).format();
    const StringId text = DataDrivenFormatter(sRenameText).format();
    PixNoticeDialogWithEditBox* dialog =
        CreateDialogWithEditBox(windows, title.isNull() ? u"" : title.chars(), text.isNull() ? u"" : text.chars(), u"",
                                u"Rename", 0, user, false, 0, 0, -1, -1);
    if (dialog == nullptr)
        return nullptr;
    // The dialog also opens without a transition manager; it is then returned with no focus handed
    // over. env needs no check here, since a window manager was found through it.
    if (auto* transitions =
            static_cast<PixOutZamtaTransitionManager*>(env->variable(OutZamtaTransitionManagerEnvName))) {
        transitions->setOutZamtaFocus(dialog->guiWindow());
        transitions->requestSetOutZamtaClientState(1);
    }
    return dialog;
}
