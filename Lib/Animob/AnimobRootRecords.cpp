// The root's record routing: state records, change requests and broadcasts by code.
#include "Animob/AnimobRoot.h"

#include "Dob/DobFunctions.h"
#include "LogApi/Log.h"
#include "Roviv/RovivDanimLog.h"

namespace {

LogFacilityHandle sLog(u"Animal");

// Requests that arrive before the settings are applied are held up to this number. With two
// waiting, the third is logged and dropped.
constexpr u32 kMaxQueuedChangeRequests = 2;

// The codes that both change requests and broadcasts hand to the parts. 132 and 134 are left out
// on purpose of routing: receiveBroadcast admits 132 by itself, and 134 is handled as a state
// record only.
bool PartCode(u32 code)
{
    return code == 129 || code == 130 || code == 131 || code == 133 || (code >= 135 && code <= 143);
}

}  // namespace

void AnimalRoot::receiveState(const AnimalRootDasp& record)
{
    // Codes 1 and 2 go to the store first and then to the parts, so the store is already current
    // when partState runs. Codes 133 and 134 bypass the store; a 134 record that comes while
    // targets_ is null is dropped.
    switch (record.code) {
    case 1:
    case 2:
        AnimalRootDaspStoreReceive(&store_, record);
        if (targets_ != nullptr) targets_->partState(record);
        break;
    case 133:
        // Without a grab helper the record waits in grabQueue_, and startOperating delivers it in
        // order of arrival.
        if (targets_ != nullptr && targets_->hasGrabHelper())
            targets_->grabHelperState(record);
        else
            grabQueue_.push_back(record);
        break;
    case 134:
        if (targets_ != nullptr) targets_->partState(record);
        break;
    default:
        AnimalRootDaspStoreReceive(&store_, record);
        break;
    }
    if (record.code == 0) productId_ = store_.dStatic.productId;
    if (record.code == 5) {
        const WChar* name = record.name.name.chars();
        setDisplayName(name != nullptr ? name : u"");
    }
    if (record.code == 32) {
        const WChar* text = record.aconf.file.filename.chars();
        const std::u16string name = text != nullptr ? text : u"";
        // A new name while operating: the configuration is read once per object life, so an
        // object that has loaded one starts again.
        const bool changed = operating_ && hasAconfName_ && name != aconfName_;
        // The comparison above is taken before setAconfFileName runs, while aconfName_ is still
        // the earlier name. A restart needs all of it: operating, an earlier name, a different new
        // one, acceptance by the setter and a loaded configuration. A first name therefore never
        // restarts the object.
        if (setAconfFileName(name) && changed && loaded_) {
            ZLOG(sLog, 4, u"AnimalRoot: doid %llu, the configuration file changed, restarting\n",
                 static_cast<unsigned long long>(doid_));
            restart();
        }
    }
    // Runs last, so validation sees the store and the file name as this record left them.
    if ((record.code == 0 || record.code == 32) && sourceOfTruth()) validateAconf();
}

void AnimalRoot::publishDisplayName(const std::u16string& name)
{
    if (!sourceOfTruth()) return;
    store_.name.name = StringIdToStringIdLeaky(StringId(name.c_str()));
    AnimalRootDaspStoreUpdateName(&store_, this, 1);
    setDisplayName(name);
}

// A name that setAconfFileName turns down leaves the store untouched and sends no update. Unlike
// editAconfFileName, this path does not restart the object.
void AnimalRoot::publishAconfFileName(const std::u16string& name)
{
    if (!sourceOfTruth() || !setAconfFileName(name)) return;
    store_.aconf.file.filename = StringIdToStringIdLeaky(StringId(name.c_str()));
    AnimalRootDaspStoreUpdateAconf(&store_, this, 1);
}

void AnimalRoot::editLock(u32 isLocked, u32 doesUnlock)
{
    store_.lock.isLocked = isLocked;
    store_.lock.doesUnlock = doesUnlock;
    AnimalRootDaspStoreUpdateLock(&store_, this, 1);
}

void AnimalRoot::editDisplayName(const std::u16string& name)
{
    store_.name.name = StringIdToStringIdLeaky(StringId(name.c_str()));
    AnimalRootDaspStoreUpdateName(&store_, this, 1);
    setDisplayName(name);
}

// False means the setter did not take the name and nothing was published. The update goes out
// before the restart.
bool AnimalRoot::editAconfFileName(const std::u16string& name)
{
    const bool changed = operating_ && hasAconfName_ && name != aconfName_;
    if (!setAconfFileName(name)) return false;
    store_.aconf.file.filename = StringIdToStringIdLeaky(StringId(name.c_str()));
    AnimalRootDaspStoreUpdateAconf(&store_, this, 1);
    if (changed && loaded_) {
        ZLOG(sLog, 4, u"AnimalRoot: doid %llu, the configuration file changed, restarting\n",
             static_cast<unsigned long long>(doid_));
        restart();
    }
    return true;
}

// operating_ is set first because receiveState and editAconfFileName read it to decide on a
// restart. Queued grab records stay queued if there is still no grab helper.
void AnimalRoot::startOperating()
{
    operating_ = true;
    if (sourceOfTruth()) validateAconf();
    while (!grabQueue_.empty() && targets_ != nullptr && targets_->hasGrabHelper()) {
        targets_->grabHelperState(grabQueue_.front());
        grabQueue_.pop_front();
    }
}

void AnimalRoot::receiveChangeRequest(u64 sender, const AnimalRootDeve& record)
{
    if (!settingsApplied_) {
        if (deveQueue_.size() == kMaxQueuedChangeRequests) {
            ZLOG(sLog, 4, u"AnimobRoot: doid %llu, No space for more deves.  Will result in roviv correctoins\n",
                 static_cast<unsigned long long>(doid_));
            return;
        }
        // Code 6 is not worth holding until the settings are applied, so it takes no place in the
        // queue. Broadcasts of code 6 are ignored in the same period.
        if (record.code == 6) return;
        deveQueue_.emplace_back(sender, record);
        return;
    }
    routeChangeRequest(sender, record);
}

void AnimalRoot::routeChangeRequest(u64 sender, const AnimalRootDeve& record)
{
    // Ownership needs a received static record and a sender other than 0, so an owner field of 0
    // never matches an unknown sender. While targets_ is null the administrator test cannot be
    // made, and anyone but the owner is refused.
    if (record.code == 33) {
        // Only the owner or an administrator locks or unlocks the object.
        const bool owner = store_.dStaticFlags.present != 0 && sender != 0 && sender == store_.dStatic.ownerDoid;
        if (!owner && (targets_ == nullptr || !targets_->senderIsAdmin(sender))) {
            ZLOG(sLog, 4, u"AnimobRoot: doid %llu, lock request from %llu refused: neither owner nor admin\n",
                 static_cast<unsigned long long>(doid_), static_cast<unsigned long long>(sender));
            return;
        }
        // Only isLocked is taken from the request; doesUnlock keeps its stored value and goes out
        // with the update.
        store_.lock.isLocked = record.isLocked;
        AnimalRootDaspStoreUpdateLock(&store_, this, 1);
        return;
    }
    if (record.code == 17) {
        receiveMessage(sender, record);
        return;
    }
    if (record.code == 6 || PartCode(record.code)) {
        if (targets_ != nullptr) targets_->partChangeRequest(sender, record);
    }
}

void AnimalRoot::receiveBroadcast(const AnimalRootDanim& record)
{
    if (record.code == 6 && !settingsApplied_) return;
    if (record.code == 32) {
        receiveMessages(record);
        return;
    }
    if (record.code == 33) {
        const s64 now = world_->physicsStep();
        // Only the low 12 bits of the step are used, 0 to 4095, and the current physics step is
        // the reference for expanding them. A negative clock is passed as 0, since the cast would
        // turn -1 into the largest u64.
        const s64 step = static_cast<s64>(
            DobExpandStepNumber(record.privViolation.step & 0xFFF, static_cast<u64>(now < 0 ? 0 : now)));
        const u64 doid = record.privViolation.privViolation.doid;
        if (doid == 0) return;
        violations_->addDanim(step, 0, &doid, sizeof doid);
        if (targets_ != nullptr) targets_->privilegeViolation(doid);
        return;
    }
    if (record.code == 6 || record.code == 132 || PartCode(record.code))
        if (targets_ != nullptr) targets_->partBroadcast(record);
}
