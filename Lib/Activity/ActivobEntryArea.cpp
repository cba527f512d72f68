/*
 * Answers presence and interaction calls for one entry area by asking the owner each time, so no
 * geometry or inside state is kept here that could go stale. The word shown, the default choice
 * and the action taken all rest on the owner's view of who is inside. Entering and leaving are
 * only requested through the owner; nothing here moves an avatar.
 */
#include "Activity/ActivobEntryArea.h"

#include "GuiConstants/GuiConstantsCommonWord.h"
#include "LogApi/Log.h"
#include "Dira/PoxSubthobMan.h"

namespace {
LogFacilityHandle sAreaLog(u"Activity");
}  // namespace

StringId ActivobAreaWordText(ActivobAreaWord word)
{
    switch (word) {
    case ActivobAreaWord::Enter: return GuiConstantsCommonWordEnter.stringId();
    case ActivobAreaWord::Exit: return GuiConstantsCommonWordExit.stringId();
    case ActivobAreaWord::About: return GuiConstantsCommonWordAbout.stringId();
    default: return GuiConstantsCommonWordUnknown.stringId();
    }
}

void* ActivobEntryArea::presenceQueryInterface(const StringId& name, s32 index)
{
    // The class has two bases, so the cast is needed to make the void pointer address the right
    // one. Anything not matched here falls through to the interactable lookup.
    if (index == 0 && name == InterfaceStringId<PiWobPresence>())
        return static_cast<PiWobPresence*>(this);
    return interactableQueryInterface(name, index);
}

int ActivobEntryArea::presencePositionAt(u64, Triple* position, double* radius)
{
    const ActivobEntryAreaGeometry& g = owner_->areaGeometry(index_);
    // An unregistered area still writes both outputs, as zeros, and tells the caller through the
    // return value 1.
    if (!g.registered) {
        *position = Triple(0, 0, 0);
        *radius = 0.0;
        return 1;
    }
    *position = g.centre;
    *radius = g.radius;
    return 0;
}

int ActivobEntryArea::presenceOrientationAt(u64, FastOri* orientation)
{
    if (!owner_->areaGeometry(index_).registered) {
        *orientation = FastOri::identity();
        return 1;
    }
    *orientation = owner_->zoneOrientation();
    return 0;
}

Triple ActivobEntryArea::presencePosition()
{
    const ActivobEntryAreaGeometry& g = owner_->areaGeometry(index_);
    return g.registered ? g.centre : Triple(0, 0, 0);
}

bool ActivobEntryArea::inside(PiWobAvatar* avatar)
{
    return avatar != nullptr && owner_->objectIsInside(avatar->doid());
}

StringId ActivobEntryArea::interaction(int number, PiWobAvatar* avatar, bool* applicable)
{
    const bool hasDoor = owner_->areaGeometry(index_).hasDoor;
    return ActivobAreaWordText(ActivobAreaInteractionWord(number, hasDoor, inside(avatar), applicable));
}

bool ActivobEntryArea::executeNthInteraction(int number, PiWobAvatar* avatar)
{
    if (avatar == nullptr)
        return false;
    const u64 doid = avatar->doid();
    switch (number) {
    case 0:
        // True means the number was handled, not that a request went out: Enter while already
        // inside sends nothing and still returns true.
        if (!owner_->objectIsInside(doid))
            owner_->sendAreaRequest(true, doid, index_);
        return true;
    case 1:
        if (owner_->objectIsInside(doid))
            owner_->sendAreaRequest(false, doid, index_);
        return true;
    case 2:
        owner_->showAboutPage(owner_->zoneDoid());
        return true;
    default:
        return false;
    }
}

bool ActivobEntryArea::executeNamedInteraction(const StringId& name, PiWobAvatar*)
{
    // The %s argument must be a valid string, so a name without characters is logged as empty.
    ZLOG(sAreaLog, 5, u"ActivobEntryArea::executeNamedInteraction does not know how to handle interaction %s\n",
         name.chars() != nullptr ? name.chars() : u"");
    return false;
}

int ActivobEntryArea::defaultInteraction(PiWobAvatar* avatar)
{
    return ActivobAreaDefaultInteraction(owner_->areaGeometry(index_).hasDoor, inside(avatar));
}

void* ActivobEntryArea::interactableQueryInterface(const StringId& name, s32 index)
{
    // Negative indexes are accepted along with 0 here, while the presence lookup takes 0 alone.
    if (index <= 0 && name == InterfaceStringId<PiWobInteractable>())
        return static_cast<PiWobInteractable*>(this);
    return nullptr;
}

StringId ActivobEntryArea::objectName(bool alternative)
{
    return alternative ? StringId() : owner_->zoneName();
}
