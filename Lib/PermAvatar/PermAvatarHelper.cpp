/*
 * Works out what an avatar is permitted to do, sends the result as a danim, and turns received
 * danims into messages for the user. With diraType_ 1, step() runs poll(), which asks the
 * permission manager about the polled table rows, merges the answers with the avatar's privileges
 * and sends a mask and values. With diraType_ 2 and pilotMode_ 2, onDanim() compares those values
 * with allowed_ and posts only the differences. A reported violation is sent or shown as a
 * refusal, depending on the same two settings. The environment has to be set before the switch to
 * RunModeOperating, because the preferences are fetched during that switch, and leaving that mode
 * clears most of the state.
 */
#include "PermAvatar/PermAvatarHelper.h"

#include "AppApi/PixGuiManMessageManager.h"
#include "AvPrivCommon/AvPrivCommon.h"
#include "ContentVp/ContentVp1.h"
#include "DataDriven/DataDrivenSprintf.h"
#include "Dira/PiDobDaspSink.h"
#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "Fid/Fid.h"
#include "GuiConstants/GuiConstantsCommonWord.h"
#include "HostApi/PiWobPresence.h"
#include "LogApi/Log.h"
#include "Math/Triple.h"
#include "Perm/PermAvatarHelperDasp.h"
#include "Perm/PermMan.h"
#include "Settings/ClientPreferencesManager.h"
#include "Tbuf/PoTbuf.h"
#include "TimeApi/WobClock.h"
#include "ZoneApi/PixZoneMan.h"
#include "ZoneApi/PixZsZone.h"
#include "ZsAvInfo/PixZsAvInfoManager.h"

#include <array>

static LogFacilityHandle sLog(u"PermAvatarHelper");

namespace {

// Stands only in rows whose polled flag is false, so poll() never asks it.
constexpr const WChar* kVisQuestion = u"VisPermQuestion";

// Columns are polled, bit, key, question and product type. The seven polled rows give a poll mask
// of 0x200BB. ObjectCarry appears twice, and the product type is what tells canUseGun from
// canPickUp.
const PermPollEntry kPollTable[PermPollEntryCount] = {
    {true, 0x2, u"canDrive", u"ObjectRide", "Buggy"},
    {true, 0x8, u"canChangeClothes", u"AccoutrementChange", "Clothing"},
    {true, 0x10, u"canPickUp", u"ObjectCarry", ""},
    {true, 0x20, u"canDrop", u"ObjectDrop", ""},
    {true, 0x80, u"canUseSatCam", u"SatCamAllowed", "LiveMap"},
    {true, 0x20000, u"canUseForcefield", u"ForcefieldAllowed", "Forcefield"},
    {true, 0x1, u"canUseGun", u"ObjectCarry", "Paintgun"},
    {false, 0x4, u"canFly", kVisQuestion, "JetPack"},
    {false, 0x40, u"canDropZaruv", kVisQuestion, ""},
    {false, 0x40000, u"canDropNeighborhoods", kVisQuestion, ""},
    {false, 0x100, u"canTeleport", kVisQuestion, ""},
    {false, 0x200, u"canSummon", kVisQuestion, ""},
    {false, 0x400, u"canInitiateCall", kVisQuestion, ""},
    {false, 0x800, u"canReceiveCall", kVisQuestion, ""},
    {false, 0x1000, u"canMove", kVisQuestion, ""},
    {false, 0x2000, u"canChat", kVisQuestion, ""},
    {false, 0x4000, u"canEnterZone", kVisQuestion, ""},
    {false, 0x8000, u"canPickThisUp", kVisQuestion, ""},
    {false, 0x10000, u"canAnimals", kVisQuestion, ""},
};

// Words of violation messages that the shared word table does not hold.
GuiConstantsCommonWord sUsingGuns(u"CommonWord: Using Guns");
GuiConstantsCommonWord sChangingClothes(u"CommonWord: Changing Clothes");
GuiConstantsCommonWord sDroppingZaruv(u"CommonWord: Dropping Zaruv");
GuiConstantsCommonWord sDroppingNeighborhoods(u"CommonWord: Dropping Neighborhoods");
GuiConstantsCommonWord sUsingSatCam(u"CommonWord: Using SatCam");
GuiConstantsCommonWord sUsingForcefield(u"CommonWord: Using Forcefield");
GuiConstantsCommonWord sInitiatingCalls(u"CommonWord: Initiating Calls");
GuiConstantsCommonWord sReceivingCalls(u"CommonWord: Receiving Calls");
GuiConstantsCommonWord sEnteringZone(u"CommonWord: Entering Zone");
GuiConstantsCommonWord sPickingThisUp(u"CommonWord: Picking This Up");
GuiConstantsCommonWord sUsingAnimals(u"CommonWord: Using Animals");

// The handle is registered on the first call and reused afterwards. The argument name in the
// format, here "action", has to match the name passed to post(); the two texts below use
// "actions".
_dataDrivenSprintfHandle* SorryNoText()
{
    static _dataDrivenSprintfHandle* h =
        RegisterDataDrivenSprintfHandle(u"System Message: Sorry, no $action", u"action=%s");
    return h;
}
_dataDrivenSprintfHandle* AllowedText()
{
    static _dataDrivenSprintfHandle* h =
        RegisterDataDrivenSprintfHandle(u"System Message: $actions allowed.", u"actions=%s");
    return h;
}
_dataDrivenSprintfHandle* ForbiddenText()
{
    static _dataDrivenSprintfHandle* h = RegisterDataDrivenSprintfHandle(u"System Message: No $actions.", u"actions=%s");
    return h;
}
// Registered when the program starts, so that static data finds them.
[[maybe_unused]] const bool sTextsAtStart = SorryNoText() && AllowedText() && ForbiddenText();

constexpr u32 kMessageDenied = 2;
constexpr u32 kMessageAllowed = 3;
constexpr size_t kMessageUnits = 255;
// PermJoinWords() stops at 199 units, which leaves room within the 255 units of a message for the
// sentence around the list.
constexpr size_t kJoinedUnits = 200;
// Both limits are compared strictly: a new poll can come 61 steps after the last one at the
// earliest, and from 601 steps on it no longer needs a move or a privilege change.
constexpr u64 kPollMinSteps = 60;
constexpr u64 kPollMaxSteps = 600;
constexpr double kPollDistance = 1.0;

// Packs the two words into one set in which bit n stands for privilege id n. Words {0x1, 0x2} give
// 0x200000001. The cast comes before the shift because shifting a 32-bit value by 32 is undefined.
// The avatar must not be null.
u64 PrivilegeSet(PiWobAvatar* avatar)
{
    u32 words[2] = {0, 0};
    avatar->privileges(words);
    return static_cast<u64>(words[0]) | (static_cast<u64>(words[1]) << 32);
}

// The key a reported name stands for: a key, or one of the questions that name one.
StringId KeyOfReported(const WChar* name)
{
    // A null name becomes an empty key, since a u16string cannot be built from a null pointer.
    const std::u16string n = name != nullptr ? name : u"";
    // Two table rows ask ObjectCarry, so a report under that name counts as canPickUp; a report
    // about guns has to use the key canUseGun.
    if (n == u"ObjectCarry")
        return StringId(u"canPickUp");
    if (n == u"ObjectRide")
        return StringId(u"canDrive");
    if (n == u"ObjectDrop")
        return StringId(u"canDrop");
    return StringId(n.c_str());
}

// One object serves three interfaces. It deletes itself in releaseSubthob(), so it has to live on
// the heap and nobody else may delete it.
class PermAvatarHelper final : public PixPermAvatarHelper, public PoxPermAvatarHelper, public PixSubthob
{
public:
    PermAvatarHelper()
    {
        cvp_ = NewContentVp1();
        reset();
    }

    // PixPermAvatarHelper
    void reportPermissionViolation(const WChar* name) override
    {
        FidInnerScope inside(this);
        if (runMode_ != RunModeOperating)
            return;
        const StringId key = KeyOfReported(name);
        if (diraType_ == 1) {
            PermAvatarHelperDanim d{};
            // The low byte holds the kind of danim and the bits above it the prefix: prefix 0x12
            // gives 0x1200 combined with the kind. onDanim() masks with 0xFF to get the kind back.
            d.code = (static_cast<u32>(prefix_) << 8) | PermDanimViolation;
            d.permViolation.bit = PermBitForKey(key);
            d.permViolation.productId = 0;
            send(d);
        } else if (pilotMode_ == 2) {
            postSorry(key);
        }
    }

    // PoxPermAvatarHelper
    PixSubthob* subthob() override { return this; }
    void setDanimPrefix(u8 prefix) override { prefix_ = prefix; }
    void setPilotMode(int mode) override { pilotMode_ = mode; }
    void onDanim(const u8* data, u32 length) override
    {
        FidInnerScope inside(this);
        PermAvatarHelperDanim d{};
        unsigned used = 0;
        // A nonzero demarshal result means failure, and the data is then dropped before any field
        // of d is used.
        if (data == nullptr || PermAvatarHelperDanimDemarshal(data, length, &d, &used) != 0)
            return;
        if (runMode_ != RunModeOperating || diraType_ != 2 || pilotMode_ != 2)
            return;
        // Any kind other than PermDanimChange that gets through demarshalling is handled as a
        // violation.
        if ((d.code & 0xFF) == PermDanimChange)
            applyChange(d.permChange.mask, d.permChange.values);
        else
            postSorry(PermKeyForBit(d.permViolation.bit));
    }
    PixPermAvatarHelper* permAvatarHelper() override { return this; }
    u64 allowedBits() override
    {
        u64 bits = 0;
        // The index follows PermTable(), as in applyChange(), and not the row order of kPollTable.
        for (int i = 0; i < NumPermKeys; ++i)
            if (allowed_[i])
                bits |= PermTable()[i].bit;
        return bits;
    }

    // PixSubthob
    void setRunMode(int mode) override
    {
        FidInnerScope inside(this);
        if (mode == runMode_)
            return;
        // Operating can be entered only from mode 1. Every other real change of mode falls through
        // to reset(), which also forgets the environment, user, dira type and pilot mode, so these
        // must be set again before the next run.
        if (mode == RunModeOperating && runMode_ == 1) {
            runMode_ = RunModeOperating;
            preferences_ = env_ != nullptr ? GetClientPreferencesManager(env_) : nullptr;
            // Makes the next step() that has an avatar read a fresh baseline of privileges for
            // this run.
            privilegesRead_ = false;
            return;
        }
        reset();
    }
    int runMode() override { return runMode_; }
    void releaseSubthob() override
    {
        reset();
        // cvp_ is owned here and goes first; after the delete below, no member may be touched and
        // the caller's pointers to this object are dead.
        cvp_->deleteMe();
        delete this;
    }
    void* queryInterface(const StringId&, s32) override { return nullptr; }
    void setUser(PixSubthobUser* user) override
    {
        user_ = user;
        // The avatar is looked up once and cached, so it is only as current as the last setUser()
        // call. A null user clears both pointers.
        avatar_ = user != nullptr ? static_cast<PiWobAvatar*>(user->queryInterface(InterfaceStringId<PiWobAvatar>(), -1))
                                  : nullptr;
    }
    // A null environment clears each manager pointer, and poll() and post() check for that before
    // they use them. preferences_ is not refreshed here but on entry to operating.
    void setEnvironment(PixEnvironment* environment) override
    {
        env_ = environment;
        cvp_->setEnvironment(environment);
        avInfo_ = environment ? static_cast<PixZsAvInfoManager*>(environment->variable(ZsAvInfoManEnvName)) : nullptr;
        permMan_ = environment ? static_cast<PixPermMan*>(environment->variable(PermManEnvName)) : nullptr;
        zoneMan_ = environment ? static_cast<PixZoneMan*>(environment->variable(ZoneManEnvName)) : nullptr;
        messages_ = environment ? GetGuiManMessageManager(environment) : nullptr;
        clock_ = environment ? GetWobClock(environment) : nullptr;
    }
    void setDoid(u64 doid) override
    {
        doid_ = doid;
        cvp_->setDoid(doid);
    }
    void setDiraType(u32 type) override { diraType_ = type; }
    bool readyToGoOperating() override { return true; }
    int step() override
    {
        FidInnerScope inside(this);
        if (runMode_ != RunModeOperating || diraType_ != 1)
            return 0;
        // The avatar may arrive after operating has begun, so the baseline is taken on the first
        // step that has one. It must precede poll(), which compares the current privileges with
        // it.
        if (!privilegesRead_ && avatar_ != nullptr) {
            privileges_ = PrivilegeSet(avatar_);
            privilegesRead_ = true;
        }
        poll();
        return 0;
    }

private:
    // Returns to the state before operating. cvp_, prefix_ and doid_ are left alone, so they carry
    // over into a later run.
    void reset()
    {
        runMode_ = 1;
        env_ = nullptr;
        avInfo_ = nullptr;
        permMan_ = nullptr;
        zoneMan_ = nullptr;
        messages_ = nullptr;
        clock_ = nullptr;
        preferences_ = nullptr;
        user_ = nullptr;
        avatar_ = nullptr;
        diraType_ = 0;
        pilotMode_ = 1;
        privilegesRead_ = false;
        privileges_ = 0;
        lastPollStep_ = 0;
        lastPollPosition_ = Triple(0, 0, 0);
        // Everything counts as allowed at first, so the first change received announces only what
        // is forbidden.
        allowed_.fill(true);
    }

    void poll()
    {
        if (clock_ == nullptr)
            return;
        const u64 now = static_cast<u64>(clock_->currentStepNumber);
        // The first step seen, or a clock that has gone backwards, only restarts the interval.
        // Without the second test, the unsigned subtraction below would wrap to a huge number of
        // elapsed steps.
        if (lastPollStep_ == 0 || now < lastPollStep_) {
            lastPollStep_ = now;
            return;
        }
        if (avInfo_ == nullptr || permMan_ == nullptr || zoneMan_ == nullptr || user_ == nullptr || avatar_ == nullptr ||
            doid_ == 0 || now - lastPollStep_ <= kPollMinSteps)
            return;
        auto* presence = static_cast<PiWobPresence*>(user_->queryInterface(InterfaceStringId<PiWobPresence>(), -1));
        if (presence == nullptr)
            return;
        const Triple position = presence->presencePosition();
        const u64 privileges = PrivilegeSet(avatar_);
        Triple moved = position;
        moved.subtract(lastPollPosition_);
        // Skips the poll while the last one is recent, the avatar is within 1.0 of where it was
        // polled and the privileges match the baseline. Squared lengths are compared, which avoids
        // a square root.
        if (now - lastPollStep_ <= kPollMaxSteps && moved.lengthSquared() <= kPollDistance * kPollDistance &&
            privileges == privileges_)
            return;
        lastPollStep_ = now;
        lastPollPosition_ = position;
        ZLOG(sLog, 6, u"Beginning Permission Poll\n");
        PixZsAvInfo* info = avInfo_->getZsAvInfo(doid_);
        // The zone is held through the whole loop because the bindings carry its raw pointer; it
        // is released once after the last question. It may be null.
        PixZsZone* zone = zoneMan_->zoneInfoAt(position);
        u64 pollMask = 0;
        u64 pollValues = 0;
        for (const PermPollEntry& e : kPollTable) {
            if (!e.polled)
                continue;
            // The bit joins the mask whatever the answer, so a refusal travels as mask 1 with
            // value 0 and can be told from a permission that was not polled.
            pollMask |= e.bit;
            const PermissionBinding bindings[] = {
                {"av", ScriptValue(static_cast<void*>(info))},
                {"zone", ScriptValue(static_cast<void*>(zone))},
                {"productId", ScriptValue(0)},
                {"productType", ScriptValue(e.productType)},
            };
            // The 4 has to match the number of bindings above.
            const ScriptValue r = permMan_->checkPerm(e.question != nullptr ? e.question : e.key, position, 4, bindings,
                                                      ScriptValue(static_cast<int>(PermResultAllow)), false);
            // Only a numeric 1 grants the bit; any other number or type leaves it denied.
            if (r.isNumber() && static_cast<double>(r) == 1.0)
                pollValues |= e.bit;
        }
        if (zone != nullptr)
            zone->release();
        ZLOG(sLog, 6, u"Polled Permisions: mask= x%llx, valsFromPerms= x%llx \n",
             static_cast<unsigned long long>(pollMask), static_cast<unsigned long long>(pollValues));
        PermAvatarHelperDanim d{};
        d.code = (static_cast<u32>(prefix_) << 8) | PermDanimChange;
        PermCombineChange(PermPrivilegeValues(privileges), pollMask, pollValues, &d.permChange.mask,
                          &d.permChange.values);
        send(d);
    }

    void send(const PermAvatarHelperDanim& d)
    {
        PoTbuf* buffer = PermAvatarHelperDanimMarshal(d);
        if (buffer == nullptr)
            return;
        PiDobDanimSink* out = cvp_->danimSender();
        // Once takeDanim() returns true the buffer belongs to the sink. With no sink, or on
        // refusal, it is still ours and must be deleted here.
        if (out == nullptr || !out->takeDanim(buffer, 0, buffer->length()))
            buffer->deleteMe(TBUF_HERE);
    }

    void applyChange(u64 mask, u64 values)
    {
        std::vector<const WChar*> nowAllowed;
        std::vector<const WChar*> nowForbidden;
        for (int i = 0; i < NumPermKeys; ++i) {
            const u64 bit = PermTable()[i].bit;
            if ((mask & bit) == 0)
                continue;
            const bool value = (values & bit) != 0;
            // A bit that repeats the known state is passed over, so periodic polls with the same
            // result post nothing.
            if (value == allowed_[i])
                continue;
            allowed_[i] = value;
            (value ? nowAllowed : nowForbidden).push_back(PermChangeWord(bit));
        }
        // Tested after allowed_ has been updated, so the state stays current while messages are
        // switched off and old changes are not announced once they are switched on.
        if (preferences_ == nullptr || preferences_->integerPreference(StringId(u"ShowPermissions")) == 0)
            return;
        if (!nowAllowed.empty())
            post(kMessageAllowed, AllowedText(), u"actions",
                 PermJoinWords(nowAllowed, GuiConstantsCommonWordAndLowercase.text()));
        if (!nowForbidden.empty())
            post(kMessageDenied, ForbiddenText(), u"actions",
                 PermJoinWords(nowForbidden, GuiConstantsCommonWordOrLowercase.text()));
    }

    void postSorry(const StringId& key) { post(kMessageDenied, SorryNoText(), u"action", PermViolationWord(key)); }

    void post(u32 type, _dataDrivenSprintfHandle* handle, const WChar* argName, const std::u16string& arg)
    {
        if (messages_ == nullptr)
            return;
        DataDrivenFormatter f(handle);
        f.setArg(argName, arg.c_str());
        WChar text[kMessageUnits + 1];
        f.format(text, kMessageUnits + 1);
        messages_->showMessage(type, text);
    }

    // Created in the constructor and deleted in releaseSubthob(). The pointers below it are
    // borrowed and are only cleared, never freed.
    ContentVp1* cvp_ = nullptr;
    PixEnvironment* env_ = nullptr;
    PixZsAvInfoManager* avInfo_ = nullptr;
    PixPermMan* permMan_ = nullptr;
    PixZoneMan* zoneMan_ = nullptr;
    PixGuiManMessageManager* messages_ = nullptr;
    WobClock* clock_ = nullptr;
    PixClientPreferencesManager* preferences_ = nullptr;
    PixSubthobUser* user_ = nullptr;
    PiWobAvatar* avatar_ = nullptr;
    u8 prefix_ = 0;
    int runMode_ = 1;
    u32 diraType_ = 0;
    int pilotMode_ = 1;
    u64 doid_ = 0;
    u64 lastPollStep_ = 0;
    Triple lastPollPosition_;
    // Last known state per permission, indexed in PermTable() order; changed by applyChange() and
    // reset().
    std::array<bool, NumPermKeys> allowed_{};
    bool privilegesRead_ = false;
    u64 privileges_ = 0;
};

}  // namespace

// Points at static storage of PermPollEntryCount rows, which the caller must not free.
const PermPollEntry* PermAvatarPollTable()
{
    return kPollTable;
}

u64 PermPrivilegeBits(u32 privilegeId)
{
    switch (privilegeId) {
    case AvPrivIdCanMove:
        // In table terms 0x1106 is canDrive, canFly, canTeleport and canMove. The cases below
        // cover canChat, the two call permissions, and canPickUp with canDrop.
        return 0x1106;
    case AvPrivIdCanChat:
        return 0x2000;
    case AvPrivIdCanCall:
        return 0xC00;
    case AvPrivIdCanGrabDrop:
        return 0x30;
    default:
        return 0;
    }
}

u64 PermPrivilegeValues(u64 privileges)
{
    u64 values = 0;
    // Ids without a case in PermPrivilegeBits() add 0, so unrelated privileges do no harm. Holding
    // only the move and chat privileges gives 0x1106 | 0x2000 = 0x3106.
    for (u32 id = 0; id < 64; ++id)
        if ((privileges >> id) & 1)
            values |= PermPrivilegeBits(id);
    return values;
}

// A permission covered by both sources needs both to agree; one covered by a single source follows
// that source. If the governed bits were 0x6 and pollMask 0x3, the mask would be 0x7;
// privilegeValues 0x6 with pollValues 0x1 would then give 0x5, as bit 0x2 lacks the poll's
// consent.
void PermCombineChange(u64 privilegeValues, u64 pollMask, u64 pollValues, u64* mask, u64* values)
{
    const u64 both = PermPrivilegeGovernedBits & pollMask;
    const u64 privilegeOnly = PermPrivilegeGovernedBits & ~pollMask;
    const u64 pollOnly = pollMask & ~PermPrivilegeGovernedBits;
    *mask = PermPrivilegeGovernedBits | pollMask;
    *values = (privilegeValues & privilegeOnly) | (pollValues & pollOnly) | (privilegeValues & pollValues & both);
}

// Expects exactly one bit; zero or a combination ends in the default. Some bits share a word, such
// as 0x400 and 0x800.
const WChar* PermChangeWord(u64 bit)
{
    switch (bit) {
    case 0x1:
        return GuiConstantsCommonWordPaintguns.text();
    case 0x2:
        return GuiConstantsCommonWordVehicles.text();
    case 0x4:
        return GuiConstantsCommonWordFlying.text();
    case 0x8:
        return GuiConstantsCommonWordChanging.text();
    case 0x10:
    case 0x8000:
        return GuiConstantsCommonWordPickingUp.text();
    case 0x20:
    case 0x40:
        return GuiConstantsCommonWordDropping.text();
    case 0x80:
        return GuiConstantsCommonWordAerialView.text();
    case 0x100:
        return GuiConstantsCommonWordTeleport.text();
    case 0x200:
        return GuiConstantsCommonWordSummon.text();
    case 0x400:
    case 0x800:
        return GuiConstantsCommonWordIM.text();
    case 0x1000:
        return GuiConstantsCommonWordMoving.text();
    case 0x2000:
        return GuiConstantsCommonWordChat.text();
    case 0x4000:
        return GuiConstantsCommonWordEntry.text();
    case 0x10000:
        return GuiConstantsCommonWordPets.text();
    case 0x20000:
        return GuiConstantsCommonWordForcefield.text();
    case 0x40000:
        return GuiConstantsCommonWordDropNeighborhoods.text();
    default:
        return u"unknown";
    }
}

// Goes through the key's bit, and words here name the refused action to fit "Sorry, no ...".
// Unlike PermChangeWord(), it keeps 0x10 and 0x8000 apart, and likewise 0x20 and 0x40.
const WChar* PermViolationWord(const StringId& key)
{
    switch (PermBitForKey(key)) {
    case 0x1:
        return sUsingGuns.text();
    case 0x2:
        return GuiConstantsCommonWordDriving.text();
    case 0x4:
        return GuiConstantsCommonWordFlying.text();
    case 0x8:
        return sChangingClothes.text();
    case 0x10:
        return GuiConstantsCommonWordPickingUp.text();
    case 0x20:
        return GuiConstantsCommonWordDropping.text();
    case 0x40:
        return sDroppingZaruv.text();
    case 0x40000:
        return sDroppingNeighborhoods.text();
    case 0x80:
        return sUsingSatCam.text();
    case 0x20000:
        return sUsingForcefield.text();
    case 0x100:
        return GuiConstantsCommonWordTeleporting.text();
    case 0x200:
        return GuiConstantsCommonWordSummoning.text();
    case 0x400:
        return sInitiatingCalls.text();
    case 0x800:
        return sReceivingCalls.text();
    case 0x1000:
        return GuiConstantsCommonWordMoving.text();
    case 0x2000:
        return GuiConstantsCommonWordChatting.text();
    case 0x4000:
        return sEnteringZone.text();
    case 0x8000:
        return sPickingThisUp.text();
    case 0x10000:
        return sUsingAnimals.text();
    default:
        return u"Unknown action";
    }
}

// With the joiner "or", one word gives "A", two give "A or B" and three give "A, B, or C". An
// empty list gives an empty string. The words themselves must not be null, while a null joiner
// counts as empty.
std::u16string PermJoinWords(const std::vector<const WChar*>& words, const WChar* joiner)
{
    std::u16string out;
    const auto append = [&out](const std::u16string& a, const WChar* b) {
        if (out.size() >= kJoinedUnits - 1)
            return;
        out += a;
        out += b;
        // Cuts at 199 units even in the middle of a word; later words are then skipped by the test
        // at the top.
        if (out.size() > kJoinedUnits - 1)
            out.resize(kJoinedUnits - 1);
    };
    const std::u16string j = joiner != nullptr ? joiner : u"";
    for (size_t i = 0; i < words.size(); ++i) {
        if (i == 0)
            append(u"", words[i]);
        else if (i + 1 < words.size())
            append(u", ", words[i]);
        else
            append(words.size() == 2 ? u" " + j + u" " : u", " + j + u" ", words[i]);
    }
    return out;
}

// The caller ends the object's life with releaseSubthob(), reached through subthob().
PoxPermAvatarHelper* NewPermAvatarHelper()
{
    return new PermAvatarHelper;
}
