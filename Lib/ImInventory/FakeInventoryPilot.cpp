/*
 * Stands in for an avatar: fixed neutral answers to the avatar's questions plus one editable
 * property, a skeleton name held as an interned string. FakeInventoryPilot1 is the avatar and owns
 * the name; EditableFace is a member of it that exposes the name as property 0 and works through a
 * back pointer. Both faces share one interface query, so either can be reached from the other.
 * Reads, writes and resets check the index first, and writes also check type and length against a
 * descriptor that is filled once per process. An object comes from NewFakeInventoryPilot and ends
 * with destroy().
 */
#include "ImInventory/FakeInventoryPilot.h"

#include "Fid/Fid.h"
#include "UnicodeApi/StdlibU.h"
#include "Zamta/InterfaceStringId.h"

#include <mutex>

namespace {

const WChar* const KindName = u"FakeInventoryPilot";
const WChar* const SkeletonDefault = u"ft0";

// Shared by all instances and empty until FillDescs has run, so read it through
// FakeInventoryPilotEdpropTypeDescs() and not directly.
EdpropTypeDesc sDescs[1];
std::once_flag sDescsOnce;

// Runs only inside the call_once below, which is why it can write the shared array without a lock.
void FillDescs()
{
    EdpropTypeDesc& d = sDescs[0];
    d.type = EdpropTypeFilename;
    // The same capacity is the limit in setEdpropValue, so the descriptor and the check stay in
    // step if the constant changes.
    d.filename.maxLength = FakeInventoryPilotSkeletonNameCapacity;
    d.filename.directoryVariable = StringIdToStringIdLeaky(GetStringId(u"somAssetDirectoryFullPath"));
    d.filename.reserved0 = 0;
    d.filename.patternVariable = StringIdToStringIdLeaky(GetStringId(u"somAssetExpectedFilePattern"));
    d.filename.reserved1 = 0;
    d.editableId = u"skeletonName";
    d.name = u"skeletonName";
    d.category = u"Skin Header Related";
    d.flags = 0;
}

// Counts units up to the terminator. A null text counts as 0, so setEdpropValue can measure a
// value without testing its pointer first.
size_t TextLength(const WChar* text)
{
    size_t n = 0;
    while (text != nullptr && text[n] != 0)
        ++n;
    return n;
}

class FakeInventoryPilot1;

// The editable face: one filename edprop, the skeleton name.
class EditableFace final : public PixEditableObject
{
public:
    // The owner is the object that contains this face, so the pointer is valid for as long as the
    // face is. Only the pointer is stored here; the owner is not used during construction.
    explicit EditableFace(FakeInventoryPilot1* owner) : owner_(owner) {}

    WChar* kindText(WChar* buffer) override
    {
        SnprintfU(buffer, EditableObjectKindTextSize, u"%s", KindName);
        return buffer;
    }
    u64 doid() override { return 0; }
    void* getInterface(const StringId& name, int index) override;
    RunMode runMode() override { return RunModeOperating; }
    const WChar* name() override
    {
        FidInnerScope scope(this);
        return KindName;
    }
    // Property 0 is the only one, and the index checks in the get, set and default methods rely on
    // it. Raising this count needs a matching descriptor, as the array has one element.
    u32 numEdprops() override
    {
        FidInnerScope scope(this);
        return 1;
    }
    const EdpropTypeDesc* edpropTypeDescs() override
    {
        FidInnerScope scope(this);
        return FakeInventoryPilotEdpropTypeDescs();
    }
    u64 edpropWord(u32) override
    {
        FidInnerScope scope(this);
        return 0;
    }
    bool getEdpropValue(u32 index, EdpropValue* out) override;
    EdpropSetResult setEdpropValue(u32 index, const EdpropValue& value) override;
    u32 numChildren() override
    {
        FidInnerScope scope(this);
        return 0;
    }
    PixEditableObject* child(u32) override
    {
        FidInnerScope scope(this);
        return nullptr;
    }
    const WChar* childDescription(u32) override
    {
        FidInnerScope scope(this);
        return nullptr;
    }
    const WChar* childEditableName(u32) override
    {
        FidInnerScope scope(this);
        return nullptr;
    }
    // Goes through the same default and set methods an editor would use, so the reset value passes
    // the usual checks: index 0 yields "ft0", whose 3 units are well under the limit. The child
    // loop runs zero times while numChildren() is 0.
    void resetToDefaults(EdpropPosOrDel* position) override
    {
        FidInnerScope scope(this);
        for (u32 i = 0; i < numEdprops(); ++i) {
            EdpropValue value;
            if (defaultEdpropValue(i, &value))
                setEdpropValue(i, value);
        }
        for (u32 i = 0; i < numChildren(); ++i)
            if (PixEditableObject* c = child(i))
                c->resetToDefaults(position);
    }
    bool defaultEdpropValue(u32 index, EdpropValue* out) override;
    int editHint() override
    {
        FidInnerScope scope(this);
        return 0;
    }
    bool editCommand(u32, u32, const void*, void*) override
    {
        FidInnerScope scope(this);
        return false;
    }
    int objectWord() override;
    const WChar* category(u32) override
    {
        FidInnerScope scope(this);
        return u"Uncategorized";
    }
    int categoryWord(u32) override
    {
        FidInnerScope scope(this);
        return 0;
    }
    void updateCustomTransferEdprops(EdpropUpdateDirection) override {}

private:
    FakeInventoryPilot1* owner_;
};

class FakeInventoryPilot1 final : public FakeInventoryPilot, public PiWobAvatar
{
public:
    PiWobAvatar* wobAvatar() override { return this; }
    // The destructor is private, so the object can't live on the stack or be deleted from outside.
    // No pointer to it, its avatar face or its editable face may be used after this call.
    void destroy() override { delete this; }
    PixEditableObject* editableObject() override { return &editable_; }

    // PiWobAvatar: every question answered neutrally.
    u64 doid() override { return 0; }
    // Answers for both faces, since EditableFace forwards here. Any version above 0 gets null, as
    // does any name other than the two below. The casts matter: the result is a void pointer, so
    // it must already point at the subobject of the type asked for.
    void* getInterface(const StringId& name, int version) override
    {
        if (version > 0)
            return nullptr;
        if (name == InterfaceStringIdFromTypeInfo(typeid(PiWobAvatar)))
            return static_cast<PiWobAvatar*>(this);
        if (name == InterfaceStringIdFromTypeInfo(typeid(PixEditableObject)))
            return static_cast<PixEditableObject*>(&editable_);
        return nullptr;
    }
    u32 visibleStepNumber() override { return 0; }
    PiWobPresence* avatarMainPresence() override { return nullptr; }
    void setPilotMode(u64, void*) override {}
    int pilotMode() override { return 0; }
    u64 pilotHostAddr() override { return 0; }
    void* guiWindowManager() override { return nullptr; }
    void* inventory() override { return nullptr; }
    void* avCustManager() override { return nullptr; }
    void setLoginState(bool, double) override {}
    // Reports logged in but leaves the double behind the pointer unwritten, so a caller can't take
    // a time from it.
    bool loginState(double*) override { return true; }
    void setForcefield(bool) override {}
    bool forcefield() override { return false; }
    bool canUseForcefield(s64) override { return false; }
    void notifyLocalForcefieldStoppedDamage(const Triple&, const Triple&) override {}
    void setAutoChatGroup(bool) override {}
    bool autoChatGroup() override { return true; }
    void setLotPreVis(bool, double, int) override {}
    bool lotPreVis() override { return false; }
    void setLotPreVisFlash(bool, double, int) override {}
    bool lotPreVisFlash() override { return false; }
    void hideForOneStep() override {}
    bool hiddenLocally() override { return false; }
    void* avatarDirectory() override { return nullptr; }
    void* uiDistributor() override { return nullptr; }
    u32 sinkId() override { return 0; }
    void setAvatarIsBeingIgnore(bool) override {}
    void onActivePobRequestsAction(u64, const WChar*) override {}
    void onActivePobRequestsActionSobHack(u64, const WChar*) override {}
    void onProductAction(u64, const WChar*) override {}
    void sendActivatablePobDeve(u64, const WChar*) override {}
    void onPobOwnershipLost(u64) override {}
    // The caller's set stays as given.
    void privileges(u32 (&)[2]) override {}
    bool privilegeSuspended(int, double*) override { return true; }
    void addWobAvatarPrivilegesNotify(void*) override {}
    void removeWobAvatarPrivilegesNotify(void*) override {}
    PiWobInteractable* avatarDefaultInteractions() override { return nullptr; }
    bool locallyAvailable() override { return true; }
    bool stepInParkingBrakeRange(s64) override { return false; }
    bool canControlMusic() override { return false; }
    bool canHearMusic() override { return false; }
    bool isSpeakingDisplay() override { return false; }

    const StringId& defaultName() const { return defaultName_; }

    // The current name. setEdpropValue replaces it, while defaultName_ keeps the starting text for
    // resets.
    StringId skeletonName = GetStringId(SkeletonDefault);
    u32 spare = 0;

private:
    ~FakeInventoryPilot1() = default;

    // Keeps the default's interned text alive while values point at it.
    StringId defaultName_ = GetStringId(SkeletonDefault);
    EditableFace editable_{this};
};

void* EditableFace::getInterface(const StringId& name, int index)
{
    return owner_->getInterface(name, index);
}

// Writes to out only when the index is 0; on false the caller's value is as it was before the
// call.
bool EditableFace::getEdpropValue(u32 index, EdpropValue* out)
{
    FidInnerScope scope(this);
    if (index != 0)
        return false;
    out->type = EdpropTypeFilename;
    out->filename = StringIdLeaky(StringId::Adopt{}, owner_->skeletonName.chars());
    return true;
}

// Refuses a bad index first, then a wrong type or a text that is too long, and changes the stored
// name only when all checks pass.
EdpropSetResult EditableFace::setEdpropValue(u32 index, const EdpropValue& value)
{
    FidInnerScope scope(this);
    if (index != 0)
        return EdpropSetResultUnidentifiableEdprop;
    // The type is compared before the filename member is read, so that member is looked at only
    // when the value says it holds one. A text of 191 units passes and one of 192 is refused,
    // which leaves room for the terminator in a 192-unit buffer. An empty or null text has length
    // 0 and passes this check.
    if (value.type != FakeInventoryPilotEdpropTypeDescs()[0].type ||
        TextLength(value.filename.chars()) >= FakeInventoryPilotSkeletonNameCapacity)
        return EdpropSetResultUnusableValue;
    owner_->skeletonName = StringId(value.filename);
    return EdpropSetResultOk;
}

// Reads the separate default and not the current name, so it gives "ft0" even after the name has
// been edited.
bool EditableFace::defaultEdpropValue(u32 index, EdpropValue* out)
{
    FidInnerScope scope(this);
    if (index != 0)
        return false;
    out->type = EdpropTypeFilename;
    out->filename = StringIdLeaky(StringId::Adopt{}, owner_->defaultName().chars());
    return true;
}

int EditableFace::objectWord()
{
    return static_cast<int>(owner_->spare);
}

}  // namespace

const EdpropTypeDesc* FakeInventoryPilotEdpropTypeDescs()
{
    // Concurrent first callers wait here until the one that runs FillDescs has finished, so nobody
    // sees a half-filled descriptor. Later calls only return the array.
    std::call_once(sDescsOnce, FillDescs);
    return sDescs;
}

// The caller owns the result and ends it with destroy(); the interface's destructor is protected,
// so delete won't compile on it.
FakeInventoryPilot* NewFakeInventoryPilot()
{
    return new FakeInventoryPilot1();
}
