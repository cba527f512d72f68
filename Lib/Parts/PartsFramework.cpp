/*
 * Keeps a vehicle's parts: a replicated table of attachments, defaults and boosts in state_, and
 * one PartSlot for each attachment that has a pid. Changes to parts only edit the table; step
 * later brings the slots into line with it, and the slots report back through claimPartsClass,
 * removeSlot and setPaintIndex. With diraType_ 1 this object changes the table and sends it out,
 * while with diraType_ 2 attach, detach and sale requests are forwarded as events, which
 * applyDeveRecord accepts from the owner alone. An attachment with a poid is a part somebody
 * installed, one with only a pid is a default or a part glued to the car. Slots start only after
 * onScriptLoaded has succeeded and the engine and the chassis skeleton are there.
 */
#include "Parts/PartsFramework.h"

#include "ContentVp/ContentVp1.h"
#include "Som/SomAssetManager.h"
#include "DataWarehouse/DataWarehouseFactSender.h"
#include "Dira/PixDiraAdmin.h"
#include "Dira/StackDiraIterator.h"
#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "Fid/Fid.h"
#include "GuiConstants/GuiConstantsCommonWord.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "LogApi/Log.h"
#include "LogApi/PixSysMesgSender.h"
#include "Parts/PartSlot.h"
#include "Parts/PartsMaterialReport.h"
#include "Script/PixScriptEngine.h"
#include "Tbuf/PoTbuf.h"
#include "TimeApi/PiTimeClock.h"
#include "TimeApi/TimeClock.h"
#include "TimeApi/WobClock.h"
#include "TxmlSources/PoXmlElement.h"
#include "UnicodeApi/StdlibU.h"
#include "ZamtaCore/Heap.h"
#include "ZamtaRequestApi/Request.h"
#include "ZamtaText/Name.h"

#include <algorithm>

namespace {

LogFacilityHandle sLog(u"Parts");

unsigned long long Ull(u64 value)
{
    return static_cast<unsigned long long>(value);
}

// Both types are registered on the first call, whichever code is asked for, and the static locals
// keep that to once. A code other than attach gives the detach type.
RegisteredFactData* FactType(u32 code)
{
    static RegisteredFactData* const attach =
        RegisterFactType(PartsFrameworkAttachFactCode, u"PartsFramework: Attach Part",
                         u"vehicleDoid=1010092&partPoid=1010092&partPid=1060047", DataWarehouseFactOriginClient);
    static RegisteredFactData* const detach =
        RegisterFactType(PartsFrameworkDetachFactCode, u"PartsFramework: Detach Part",
                         u"vehicleDoid=1010092&partPoid=1010092&partPid=1060047", DataWarehouseFactOriginClient);
    return code == PartsFrameworkAttachFactCode ? attach : detach;
}

// Registered when the program starts.
[[maybe_unused]] const bool sFactsRegistered = (FactType(PartsFrameworkAttachFactCode), true);

} // namespace

// Starts frozen, and takes its initial values from reset so that a new object and a reset one are
// alike.
PartsFramework::PartsFramework()
{
    setRunMode(RunModeFrozen);
    reset();
}

PartsFramework::~PartsFramework()
{
    releaseSlots();
}

PartsFramework* NewPartsFramework()
{
    return ZAMTA_NEW_TAG("PartsFramework", SystemNew, false) PartsFramework();
}

// Slots go first, while the members they reach through their framework pointer are still set. A
// sale message or request is only forgotten here; stopOperating is what cancels them.
void PartsFramework::reset()
{
    releaseSlots();
    contentVp_ = nullptr;
    scriptEngine_ = nullptr;
    user_ = nullptr;
    requestFactory_ = nullptr;
    doid_ = 0;
    state_.clear();
    diraType_ = 0;
    diraEntry_ = nullptr;
    environment_ = nullptr;
    factSender_ = nullptr;
    codeBase_ = 0;
    chassisSkeleton_ = nullptr;
    chassisModel_ = nullptr;
    owner_ = 0;
    firstStep_ = 0;
    position_ = Triple(0, 0, 6000000);
    messages_ = nullptr;
    sysMesg_ = nullptr;
    chassisLoaded_ = false;
    ownerChanged_ = false;
    defaultsReceived_ = false;
    attachmentsReceived_ = false;
    chassisReportPending_ = false;
    chassisId_ = StringId();
    std::fill(std::begin(hardDefaultPids_), std::end(hardDefaultPids_), 0);
    std::fill(std::begin(hardDefaultClasses_), std::end(hardDefaultClasses_), 0);
    paintIndex_ = -1;
    // Holds until writeLodReport takes a distance from the chassis model.
    partDrawDistance_ = 100.0;
    modelSettings_ = ScriptValue();
    requester_ = 0;
    saleMessageId_ = 0;
    saleRequest_ = nullptr;
}

// Each entry is emptied before its slot is released, because releaseSlot deletes the slot and the
// table must not point to it meanwhile.
void PartsFramework::releaseSlots()
{
    for (PartSlot*& slot : slots_) {
        if (slot != nullptr) {
            PartSlot* s = slot;
            slot = nullptr;
            s->releaseSlot();
        }
    }
}

// Slots keep a plain pointer to this framework, so they have to go before the object does.
void PartsFramework::releaseFramework()
{
    releaseSlots();
    RunModeMixIn::deleteMe();
}

void PartsFramework::deleteMe()
{
    releaseSlots();
    RunModeMixIn::deleteMe();
}

// Looks the services up once and keeps them. A null environment clears them, and sendFact,
// tellRequester and offerPrepareForSale then do nothing.
void PartsFramework::setEnvironment(PixEnvironment* environment)
{
    environment_ = environment;
    factSender_ = environment != nullptr ? GetDataWarehouseFactSender(environment) : nullptr;
    messages_ = environment != nullptr ? GetGuiManMessageManager(environment) : nullptr;
    sysMesg_ = environment != nullptr ? GetSysMesgSender(environment) : nullptr;
}

// Besides storing the doid, names the memory id this object was allocated under, for example
// "Parts:1010092". Objects under the lazy or system id leave that name alone.
void PartsFramework::setDoid(u64 doid)
{
    doid_ = doid;
    const unsigned fid = FidManagerFidIdFromAddress(this);
    if (fid == FidIdLazy || fid == FidIdSystem || !DefaultFidManager_)
        return;
    Name name;
    name.sprintf(u"Parts:%lld", static_cast<long long>(doid));
    FidSystemScope system;
    DefaultFidManager_->setFidName(fid, name.text());
}

// Finds the entry by doid_, so the doid must be set before this runs. Without an entry, sendEvent
// has no sink and reports 0.
void PartsFramework::startOperating()
{
    auto* diraMan = environment_ != nullptr ? static_cast<PixDiraMan*>(environment_->variable(DiraManEnvName, nullptr))
                                            : nullptr;
    diraEntry_ = diraMan != nullptr ? diraMan->diraAdmin(doid_) : nullptr;
}

void PartsFramework::stopOperating()
{
    if (saleMessageId_ != 0 && messages_ != nullptr)
        messages_->cancelMessage(saleMessageId_);
    // Zero means no message is open, which makes onMessageResponse ignore a late answer.
    saleMessageId_ = 0;
    if (saleRequest_ != nullptr) {
        PixRequest* request = saleRequest_;
        // Cleared before the cancel, so a callback made from inside it no longer matches
        // saleRequest_ and is ignored.
        saleRequest_ = nullptr;
        request->cancelRequest();
    }
}

// Only notes a change of owner; glueIfOwnerChanged acts on it in a later step. With owner and
// prevOwner both 7, a call with 9 sets the flag. An owner arriving while owner_ is still 0
// doesn't, and with no previous owner recorded the new one is simply stored as such.
void PartsFramework::setOwner(u64 doid)
{
    if (doid != owner_ && owner_ != 0 && doid != 0 && state_.prevOwner != 0 && state_.prevOwner != doid)
        ownerChanged_ = true;
    owner_ = doid;
    if (state_.prevOwner == 0) {
        state_.prevOwner = doid;
        state_.flagPrevOwner(this);
    }
}

// Reads the chassis id, the model settings and the default parts from the engine's globals.
// chassisLoaded_ is set last, since it is what lets step and drawParts go ahead.
void PartsFramework::onScriptLoaded(bool loaded)
{
    if (!loaded) {
        chassisLoaded_ = false;
        return;
    }
    if (scriptEngine_ != nullptr) {
        scriptEngine_->setGlobal("insidePartsFramework", ScriptValue(1.0));
        chassisId_ = StringId();
        const ScriptValue chassis = scriptEngine_->getGlobal("chassisSettings");
        if (chassis.isTable()) {
            const ScriptValue id = chassis["chassisId"];
            if (id.isString())
                chassisId_ = StringId(static_cast<const WChar*>(id));
        }
        const ScriptValue settings = scriptEngine_->getGlobal("modelSettings");
        if (settings.isTable()) {
            modelSettings_ = settings;
            PartsMaterialReport(scriptEngine_, settings, u"onScriptLoaded got aconf modelSettings");
        }
        const ScriptValue defaults = scriptEngine_->getGlobal("defaultParts");
        if (defaults.isTable()) {
            // Old defaults are wiped only when the script has a table of its own, so a script
            // without defaultParts keeps the earlier list.
            std::fill(std::begin(hardDefaultPids_), std::end(hardDefaultPids_), 0);
            std::fill(std::begin(hardDefaultClasses_), std::end(hardDefaultClasses_), 0);
            u32 taken = 0;
            for (ScriptValue key = scriptEngine_->nextKey(defaults, ScriptValue::nil());
                 !key.isNil() && key.isValid() && taken < PartsFrameworkDefCount;
                 key = scriptEngine_->nextKey(defaults, key)) {
                const ScriptValue value = defaults[key];
                if (!value.isTable())
                    continue;
                // The key is the part class and the first element the pid: key 3 with {1060047}
                // gives class 3 and pid 1060047. A key that isn't a number becomes class 0, which
                // repairHardDefaults skips.
                hardDefaultClasses_[taken] = key.isNumber() ? static_cast<u32>(key.toUint64()) : 0;
                const ScriptValue pid = value[1u];
                hardDefaultPids_[taken] = pid.isNumber() ? static_cast<u64>(static_cast<s64>(static_cast<double>(pid))) : 0;
                ++taken;
            }
        }
    }
    chassisLoaded_ = true;
    // Asks step to write the reports and apply modelSettings_ again for the newly loaded chassis.
    chassisReportPending_ = true;
}

// Sets one field by its flat index, and flags it as changed. Indexes from 130 up are ignored.
void PartsFramework::setItem(u32 index, const EdpropValue& value)
{
    if (index == 0) {
        state_.script = StringId(value.filename);
        state_.flagScript(this);
    } else if (index == 1) {
        state_.prevOwner = value.doid;
        state_.flagPrevOwner(this);
    } else if (index < 122) {
        // Runs of 20: poids, pids, class ids, damage, default pids, default class ids.
        const u32 run = (index - 2) / 20;
        const u32 i = (index - 2) % 20;
        PartsFrameworkAttachment& a = state_.attachments[i];
        PartsFrameworkDef& d = state_.defs[i];
        switch (run) {
        case 0: a.poid = value.doid; break;
        case 1: a.pid = value.doid; break;
        case 2: a.classId = static_cast<u32>(value.integerRange); break;
        case 3: a.damage = static_cast<u32>(value.integerRange); break;
        case 4: d.pid = value.doid; break;
        default: d.classId = static_cast<u32>(value.integerRange); break;
        }
        if (run < 4)
            state_.flagAttachment(i, this);
        else
            state_.flagDef(i, this);
    } else if (index < 130) {
        // Indexes 122 to 129 are boosts 0 to 7.
        state_.boosts[index - 122] = RoundPartsFrameworkBoost(value.floatRange);
        state_.flagBoost(index - 122, this);
    }
}

void PartsFramework::applyDaspRecord(const PartsFrameworkDasp& record)
{
    state_.apply(record);
}

// The owner is the only accepted sender, and a sender of 0 is refused even while the car has no
// owner.
void PartsFramework::applyDeveRecord(u64 sender, const PartsFrameworkDeve& record)
{
    if (sender != owner_ || sender == 0)
        return;
    // Only the low byte tells the events apart, because sendEvent adds codeBase_ to the code.
    switch (record.code & 0xFF) {
    case PartsFrameworkCodeAttach:
        // Remembered so that tellRequester can answer later, when a slot finds the part
        // incompatible or the sale request ends.
        requester_ = sender;
        attachPart(record.attach.poid, record.attach.pid, sender);
        break;
    case PartsFrameworkCodeDetach:
        requester_ = sender;
        detachPart(record.detach.poid, record.detach.pid, sender);
        break;
    case PartsFrameworkCodePrepareForSale:
        requester_ = sender;
        prepareForSale();
        break;
    default:
        break;
    }
}

// Offers the sale only to the owner and only while a part with a poid is installed; in other cases
// the text is a null StringId.
StringId PartsFramework::menuItemText(bool other, u64 doid)
{
    if (!other && doid == owner_ && installedPartCount() != 0)
        return StringId(u"Prep For Sale");
    return StringId();
}

void PartsFramework::menuItemChosen(bool other, u64 doid)
{
    if (!other && doid == owner_)
        offerPrepareForSale();
}

// --- Entries --------------------------------------------------------------------------------

int PartsFramework::search(u64 poid, u64 pid, bool exact, int* freeEntry)
{
    if (freeEntry != nullptr)
        *freeEntry = -1;
    if (poid == 0)
        return -1;
    int match = -1;
    for (u32 i = 0; i < PartsFrameworkAttachmentCount; ++i) {
        const PartsFrameworkAttachment& a = state_.attachments[i];
        const bool hit = exact ? (a.poid == poid && a.pid == pid) : (a.poid == poid || a.pid == pid);
        if (hit && match < 0)
            match = static_cast<int>(i);
        if (a.pid == 0 && a.poid == 0 && freeEntry != nullptr && *freeEntry < 0)
            *freeEntry = static_cast<int>(i);
    }
    return match;
}

// Storing and flagging are kept together so that a change can't go unannounced. The order of the
// braces is class, damage, pid, poid.
void PartsFramework::setAttachment(u32 index, u32 partClass, u32 damage, u64 pid, u64 poid)
{
    state_.attachments[index] = {partClass, damage, pid, poid};
    state_.flagAttachment(index, this);
}

void PartsFramework::setDef(u32 index, u32 partClass, u64 pid)
{
    state_.defs[index] = {partClass, pid};
    state_.flagDef(index, this);
}

// Called with class 0 it finds the first unused default, which is how the repairs look for room.
int PartsFramework::defOfClass(u32 partClass)
{
    for (u32 i = 0; i < PartsFrameworkDefCount; ++i)
        if (state_.defs[i].classId == partClass)
            return static_cast<int>(i);
    return -1;
}

// Counts poids and not pids, so defaults and glued parts are left out.
u32 PartsFramework::installedPartCount()
{
    u32 n = 0;
    for (const PartsFrameworkAttachment& a : state_.attachments)
        n += a.poid != 0 ? 1 : 0;
    return n;
}

bool PartsFramework::hasPart(u64 poid, u64 pid, bool exact)
{
    return search(poid, pid, exact, nullptr) >= 0;
}

// An index out of range gives 0, not the neutral 1.
double PartsFramework::boostMultiplier(u32 index)
{
    return index < PartsFrameworkBoostCount ? state_.boosts[index] : 0.0;
}

// Sends the request to the other side instead of changing the table. answer, when given, gets 1 if
// the sink took the event and 0 if not.
void PartsFramework::sendEvent(u32 code, u64 poid, u64 pid, u64 requester, s32* answer)
{
    // The request goes out on behalf of the requester, by default the user of this client.
    if (requester == 0 && environment_ != nullptr)
        requester = environment_->integerVariable(StringId(u"pilotDoid"), 0);
    PartsFrameworkDeve e{};
    e.code = codeBase_ + code;
    // The ids go into all three forms, so the record is filled whichever one the code selects.
    e.attach = e.detach = e.prepareForSale = {poid, pid};
    PiDobDeveSink* sink = diraEntry_ != nullptr ? diraEntry_->deveSink() : nullptr;
    PoTbuf* tbuf = sink != nullptr ? PartsFrameworkDeveMarshal(e) : nullptr;
    const bool taken = tbuf != nullptr && sink->takeDeve(requester, tbuf, 0, tbuf->length());
    // The sink owns the buffer only when it took it; otherwise it is freed here.
    if (tbuf != nullptr && !taken)
        tbuf->deleteMe(TBUF_HERE);
    if (answer != nullptr)
        *answer = taken ? 1 : 0;
}

// Returns the entry's index, or -1 when there is no room, but with diraType_ 2 just the 1 or 0 of
// sendEvent. Since the search isn't exact, a part whose pid is already fitted under another poid
// gets that entry back and nothing is added.
s32 PartsFramework::attachPart(u64 poid, u64 pid, u64 requester)
{
    if (diraType_ == 2) {
        s32 answer = 0;
        sendEvent(PartsFrameworkCodeAttach, poid, pid, requester, &answer);
        return answer;
    }
    int freeEntry = -1;
    const int match = search(poid, pid, false, &freeEntry);
    if (match >= 0)
        return match;
    if (freeEntry < 0) {
        if (poid != 0)
            ZLOG(sLog, 3, u"%llu attachPart: no free slot for part (pid %llu, poid %llu); %u parts installed\n",
                 Ull(doid_), Ull(pid), Ull(poid), static_cast<unsigned>(PartsFrameworkAttachmentCount));
        return -1;
    }
    // The class is 0 because only the part's script knows it. stepSlots makes a slot for the
    // entry, and that slot fills the class in through claimPartsClass.
    setAttachment(static_cast<u32>(freeEntry), 0, 0, pid, poid);
    sendFact(PartsFrameworkAttachFactCode, requester, poid, pid);
    return freeEntry;
}

s32 PartsFramework::detachPart(u64 poid, u64 pid, u64 requester)
{
    if (diraType_ == 2) {
        s32 answer = 0;
        sendEvent(PartsFrameworkCodeDetach, poid, pid, requester, &answer);
        return answer;
    }
    const int match = search(poid, pid, false, nullptr);
    if (match < 0)
        return -1;
    const u32 index = static_cast<u32>(match);
    // A copy, because setAttachment overwrites the entry while its ids are still needed. They may
    // differ from the arguments, as a match on either id is enough.
    const PartsFrameworkAttachment entry = state_.attachments[index];
    sendFact(PartsFrameworkDetachFactCode, requester, entry.poid, entry.pid);
    const int def = entry.classId != 0 ? defOfClass(entry.classId) : -1;
    if (def >= 0) {
        const PartsFrameworkDef& d = state_.defs[def];
        ZLOG(sLog, 4,
             u"%llu Removing part (pid %llu, poid %llu, class %d) from slot %d and restoring default (pid %llu, class "
             u"%d, slot %d)\n",
             Ull(doid_), Ull(entry.pid), Ull(entry.poid), static_cast<int>(entry.classId), match, Ull(d.pid),
             static_cast<int>(d.classId), def);
        // The default takes over the same entry with poid 0. Removing a class 3 part from entry 4
        // while the class 3 default is pid 1060047 leaves entry 4 with class 3, damage 0 and that
        // pid.
        setAttachment(index, entry.classId, 0, d.pid, 0);
    } else {
        ZLOG(sLog, 4, u"%llu Removing part (pid %llu, poid %llu, class %d) from slot %d and NOT applying default\n",
             Ull(doid_), Ull(entry.pid), Ull(entry.poid), static_cast<int>(entry.classId), match);
        setAttachment(index, 0, 0, 0, 0);
    }
    // Comes after the entry was changed, since it acts only when no installed part is left.
    maybeRestorePobFlags();
    return match;
}

// Called by a slot once its script has told the class. The newest claim wins: if entry 5 claims
// class 3 while entry 2 has it, entry 2 is emptied, and stepSlots releases its slot when it next
// reaches that entry.
void PartsFramework::claimPartsClass(u32 index, u32 partClass)
{
    if (diraType_ != 1 || partClass == 0 || index >= PartsFrameworkAttachmentCount)
        return;
    state_.attachments[index].classId = partClass;
    state_.flagAttachment(index, this);
    for (u32 i = 0; i < PartsFrameworkAttachmentCount; ++i) {
        if (i == index || state_.attachments[i].classId != partClass)
            continue;
        ZLOG(sLog, 4,
             u"%llu claimPartsClass removing class %d, pid %llu from slot %d since new slot %d got pid %llu of same "
             u"class\n",
             Ull(doid_), static_cast<int>(partClass), Ull(state_.attachments[i].pid), static_cast<int>(i),
             static_cast<int>(index), Ull(state_.attachments[index].pid));
        setAttachment(i, 0, 0, 0, 0);
    }
}

// Empties the entry as well as the slot; with the pid left in place, stepSlots would create the
// same part again. The slot may be the caller, so it must not be used afterwards.
void PartsFramework::removeSlot(u32 index)
{
    if (index >= PartsFrameworkAttachmentCount)
        return;
    setAttachment(index, 0, 0, 0, 0);
    if (PartSlot* slot = slots_[index]) {
        slots_[index] = nullptr;
        slot->releaseSlot();
    }
}

// Reaches the slots that exist now; those made later get paintIndex_ from configure in stepSlots.
void PartsFramework::setPaintIndex(s32 index)
{
    paintIndex_ = index;
    for (PartSlot* slot : slots_)
        if (slot != nullptr)
            slot->setPaintIndex(index);
}

// --- Repairs, glue and boosts -------------------------------------------------------------------

void PartsFramework::repairHardDefaults()
{
    for (u32 h = 0; h < PartsFrameworkDefCount; ++h) {
        const u32 partClass = hardDefaultClasses_[h];
        if (partClass == 0 || defOfClass(partClass) >= 0)
            continue;
        const int empty = defOfClass(0);
        if (empty < 0)
            continue;
        ZLOG(sLog, 4, u"%llu repairHardDefaults adding hard default of partClass %d to pid %llu in slot %d\n",
             Ull(doid_), static_cast<int>(partClass), Ull(hardDefaultPids_[h]), empty);
        setDef(static_cast<u32>(empty), partClass, hardDefaultPids_[h]);
    }
}

// Fits the default part of a class that no attachment has. The new attachment gets poid 0, so it
// doesn't count as installed.
void PartsFramework::repairSoftDefaults()
{
    for (u32 d = 0; d < PartsFrameworkDefCount; ++d) {
        const PartsFrameworkDef def = state_.defs[d];
        if (def.classId == 0)
            continue;
        int empty = -1;
        bool present = false;
        for (u32 i = 0; i < PartsFrameworkAttachmentCount; ++i) {
            if (state_.attachments[i].classId == def.classId)
                present = true;
            else if (state_.attachments[i].classId == 0 && empty < 0)
                empty = static_cast<int>(i);
        }
        if (present || empty < 0)
            continue;
        ZLOG(sLog, 4, u"%llu repairSoftDefaults adding soft default of partClass %d to pid %llu in slot %d\n",
             Ull(doid_), static_cast<int>(def.classId), Ull(def.pid), empty);
        setAttachment(static_cast<u32>(empty), def.classId, 0, def.pid, 0);
    }
}

// Makes the installed parts belong to the car after a change of owner: their poids are dropped,
// while pid and class stay. A part with a known class also becomes the default of that class, so a
// later detach brings it back.
void PartsFramework::glueIfOwnerChanged()
{
    if (!ownerChanged_)
        return;
    state_.prevOwner = owner_;
    state_.flagPrevOwner(this);
    // Cleared before the loop, so one change of owner is handled once.
    ownerChanged_ = false;
    for (u32 i = 0; i < PartsFrameworkAttachmentCount; ++i) {
        PartsFrameworkAttachment& a = state_.attachments[i];
        if (a.poid == 0)
            continue;
        a.poid = 0;
        state_.flagAttachment(i, this);
        if (a.classId == 0)
            continue;
        const int def = defOfClass(a.classId);
        if (def >= 0) {
            setDef(static_cast<u32>(def), a.classId, a.pid);
            continue;
        }
        const int empty = defOfClass(0);
        if (empty < 0)
            continue;
        ZLOG(sLog, 4, u"%llu glueIfOwnerChanged changing class %d default in slot %d from pid %llu to pid %llu\n",
             Ull(doid_), static_cast<int>(a.classId), empty, Ull(state_.defs[empty].pid), Ull(a.pid));
        setDef(static_cast<u32>(empty), a.classId, a.pid);
    }
}

// Each boost is the product over the active slots, kept within 0 and 10: 1.2 and 1.5 give 1.8,
// while 4 and 3 give 10. Slots still waiting for their script count as 1.
void PartsFramework::updateBoosts()
{
    for (u32 b = 0; b < PartsFrameworkBoostCount; ++b) {
        double product = 1.0;
        for (PartSlot* slot : slots_)
            if (slot != nullptr && slot->isActive())
                product *= slot->boost(b);
        product = std::clamp(product, 0.0, 10.0);
        // Flags only a real change, so unchanged boosts aren't marked again at each update.
        if (product != state_.boosts[b]) {
            state_.boosts[b] = product;
            state_.flagBoost(b, this);
        }
    }
}

// --- Requests to "pobman" -------------------------------------------------------------------

PoxAvManClientFactory* PartsFramework::requests()
{
    if (requestFactory_ == nullptr && environment_ != nullptr)
        requestFactory_ = GetAvManClientFactory(environment_);
    return requestFactory_;
}

// Nothing here waits for the answer: no result user is set and the request isn't kept. A poid of 0
// is left out of the query.
void PartsFramework::startPobmanRequest(const WChar* command, u64 poid, bool withSingleUse)
{
    PoxAvManClientFactory* factory = requests();
    if (factory == nullptr)
        return;
    PixAvManClient* client = factory->newAvManClient(__FILE__, __LINE__);
    client->setService(u"pobman");
    client->setCommand(command);
    client->setAvManDoid(doid_);
    client->setAuthDoid(1);
    if (poid != 0)
        client->httpQuery()->setNumericValue(u"poid", poid, true);
    client->httpQuery()->setNumericValue(u"dob", doid_, true);
    if (withSingleUse)
        client->httpQuery()->setNumericValue(u"singleUse", 1, true);
    client->avManClientRequest()->startRequest();
}

// Runs only for diraType_ 1, with a doid, and when the last part with a poid has gone.
void PartsFramework::maybeRestorePobFlags()
{
    if (diraType_ != 1 || doid_ == 0 || installedPartCount() != 0)
        return;
    ZLOG(sLog, 4, u"car %llu PartsFramework::maybeRestorePobFlags() calling PobCheckPartPobsCommand\n", Ull(doid_));
    startPobmanRequest(u"checkParts", 0, true);
}

// --- Prep for sale --------------------------------------------------------------------------

bool PartsFramework::offerPrepareForSale()
{
    if (messages_ == nullptr || saleMessageId_ != 0)
        return false;
    const u32 n = installedPartCount();
    WChar text[512];
    SnprintfU(text, 512,
              u"%d custom part%s will be removed from your inventory, without refund, and permanently installed on "
              u"this car, so that it can be re-sold as is. Are you sure you want to do this?",
              static_cast<int>(n), n == 1 ? u"" : u"s");
    // The order matters, because onMessageResponse takes button 0 as yes.
    const WChar* buttons[2] = {GuiConstantsCommonWordYes.text(), GuiConstantsCommonWordNo.text()};
    saleMessageId_ = messages_->showMessage(0, text, buttons, 2, 0.0, this);
    return false;
}

void PartsFramework::onMessageResponse(u64 id, int button)
{
    // An id of 0 has to be refused separately, as it would equal saleMessageId_ when no message is
    // open.
    if (id == 0 || id != saleMessageId_)
        return;
    saleMessageId_ = 0;
    if (button == 0)
        prepareForSale();
}

// With diraType_ 2 this sends the event, and the receiving side comes back to this method through
// applyDeveRecord. The table isn't changed here in either case.
void PartsFramework::prepareForSale()
{
    if (diraType_ == 2) {
        sendEvent(PartsFrameworkCodePrepareForSale, 0, 0, 0, nullptr);
        return;
    }
    // One sale request at a time; the next can start after a result, an error or stopOperating has
    // cleared saleRequest_.
    if (diraType_ != 1 || saleRequest_ != nullptr)
        return;
    PoxAvManClientFactory* factory = requests();
    if (factory == nullptr)
        return;
    PixAvManClient* client = factory->newAvManClient(__FILE__, __LINE__);
    client->setService(u"pobman");
    client->setCommand(u"prepareForSale");
    client->setAvManDoid(doid_);
    client->setAuthDoid(1);
    client->setXmlUser(this);
    client->httpQuery()->setNumericValue(u"dob", doid_, true);
    // Stored before the start, because both callbacks accept only the request that is kept here.
    saleRequest_ = client->avManClientRequest();
    saleRequest_->startRequest();
}

void PartsFramework::onAvManClientXmlUserResult(PixRequest* request, PoXmlElement* root)
{
    if (request == nullptr || request != saleRequest_)
        return;
    saleRequest_ = nullptr;
    // The reply's "Comment" is passed on to the requester; a reply without one ends the request
    // silently.
    const WChar* comment = root != nullptr ? root->searchTreeForStringValue(u"Comment", 1) : nullptr;
    if (comment != nullptr)
        tellRequester(comment, 2);
}

void PartsFramework::onAvManClientXmlUserError(PixRequest* request, const WChar* text)
{
    if (request == nullptr || request != saleRequest_)
        return;
    saleRequest_ = nullptr;
    WChar line[500];
    SnprintfU(line, 500, u"Unable to prep for sale: %s", text != nullptr ? text : u"");
    tellRequester(line, 2);
}

// Messages go to whoever sent the last accepted event, and only from diraType_ 1. Without a
// requester the text is dropped.
void PartsFramework::tellRequester(const WChar* text, int type)
{
    if (diraType_ != 1 || requester_ == 0 || sysMesg_ == nullptr)
        return;
    sysMesg_->sendSysMesg(requester_, type, text);
}

// --- Facts ----------------------------------------------------------------------------------

void PartsFramework::sendFact(u32 code, u64 requester, u64 poid, u64 pid)
{
    if (factSender_ == nullptr)
        return;
    // The query is made and deleted here; the deletion has to stay after sendRegisteredFact, which
    // is given the pointer.
    PoxHttpQuery* query = NewHttpQuery();
    query->setNumericValue(u"vehicleDoid", doid_, true);
    query->setNumericValue(u"partPoid", poid, true);
    query->setNumericValue(u"partPid", pid, true);
    const float position[3] = {static_cast<float>(position_.x()), static_cast<float>(position_.y()),
                               static_cast<float>(position_.z())};
    factSender_->sendRegisteredFact(FactType(code), requester, position, PlatformDefaultTimeClock()->time(), query);
    query->deleteMe();
}

// --- Step -----------------------------------------------------------------------------------

void* PartsFramework::somAssetManager()
{
    if (contentVp_ != nullptr)
        return contentVp_->somAssetManager();
    return environment_ != nullptr ? static_cast<void*>(GetSomAssetManager(environment_)) : nullptr;
}

// Gives 0 without a clock, which step also reads as "no first step yet".
s64 PartsFramework::currentStep()
{
    WobClock* clock = contentVp_ != nullptr ? contentVp_->wobClock() : nullptr;
    if (clock == nullptr && environment_ != nullptr)
        clock = GetWobClock(environment_);
    return clock != nullptr ? clock->currentStepNumber : 0;
}

namespace {

// A name cut to 40 characters.
struct Cut40
{
    // A null name gives an empty text. In a log call the temporary lives until the end of the
    // statement, long enough for its text to be printed.
    explicit Cut40(const WChar* name)
    {
        u32 n = 0;
        for (; name != nullptr && name[n] != 0 && n < 40; ++n)
            text[n] = name[n];
        text[n] = 0;
    }
    WChar text[41];
};

} // namespace

// Uses the skeleton and the model without testing them, so both must be set; step checks them
// before the call.
void PartsFramework::writeChassisReport()
{
    ZLOG(sLog, 4, u"%llu Chassis Skeleton Nodes:\n", Ull(doid_));
    const int nodes = static_cast<int>(chassisSkeleton_->nodeCount());
    for (int i = 0; i < nodes; ++i) {
        const Triple at = chassisSkeleton_->nodePosition(static_cast<u32>(i));
        ZLOG(sLog, 4, u"--- Node %d of %d: %40s (%0.3f,%0.3f,%0.3f)\n", i, nodes,
             Cut40(chassisSkeleton_->nodeName(static_cast<u32>(i))).text, at.x(), at.y(), at.z());
    }
    ZLOG(sLog, 4, u"%llu Chassis Materials:\n", Ull(doid_));
    static const struct
    {
        PartsChassisMap map;
        const WChar* format;
    } kMaps[] = {
        {PartsChassisMap::Color, u"       colorMap: %s\n"},   {PartsChassisMap::Opacity, u"     opacityMap: %s\n"},
        {PartsChassisMap::Cutout, u"      cutoutMap: %s\n"},  {PartsChassisMap::Detail, u"      detailMap: %s\n"},
        {PartsChassisMap::Reflect, u"     reflectMap: %s\n"},
    };
    const int materials = static_cast<int>(chassisModel_->materialCount());
    for (int i = 0; i < materials; ++i) {
        const WChar* name = chassisModel_->materialName(static_cast<u32>(i));
        if (name == nullptr)
            continue;
        ZLOG(sLog, 4, u"--- Material %d of %d: %40s \n", i, materials, Cut40(name).text);
        for (const auto& m : kMaps)
            if (const WChar* texture = chassisModel_->textureName(static_cast<u32>(i), m.map))
                ZLOG(sLog, 4, m.format, texture);
    }
}

void PartsFramework::writeLodReport()
{
    const int lods = static_cast<int>(chassisModel_->lodCount());
    for (int i = 0; i < lods; ++i)
        ZLOG(sLog, 4, u"--- Lod %d of %d - %0.2f Meters, %d verts\n", i, lods,
             chassisModel_->lodDistance(static_cast<u32>(i)),
             static_cast<int>(chassisModel_->lodVertexCount(static_cast<u32>(i))));
    // More than logging: parts are drawn only up to the distance of the second level of detail, or
    // 100 with fewer than two levels. With levels at 0 and 60, drawParts stops beyond 60.
    partDrawDistance_ = 100.0;
    if (lods >= 2)
        partDrawDistance_ = chassisModel_->lodDistance(1);
}

void PartsFramework::drawParts(PixRenderer* renderer, u32 a, u32 b, const Triple& position, const FastOri& orientation,
                               double distance, const PartsPose& pose)
{
    // The distance is tested once for the whole vehicle, and the slots don't test it again.
    if (!chassisLoaded_ || scriptEngine_ == nullptr || distance > partDrawDistance_)
        return;
    for (PartSlot* slot : slots_)
        if (slot != nullptr)
            slot->draw(renderer, a, b, position, orientation, distance, pose);
}

// Brings the slots in line with the table, doing one thing per entry in a pass: release, create or
// step. A new slot is first stepped on the next pass.
void PartsFramework::stepSlots()
{
    for (u32 i = 0; i < PartsFrameworkAttachmentCount; ++i) {
        const PartsFrameworkAttachment& a = state_.attachments[i];
        PartSlot* slot = slots_[i];
        if (a.pid == 0) {
            if (slot != nullptr) {
                slots_[i] = nullptr;
                slot->releaseSlot();
            }
            continue;
        }
        if (slot == nullptr) {
            slot = ZAMTA_NEW_TAG("PartSlot", SystemNew, false) PartSlot();
            slot->configure(this, i, a.classId, a.poid, a.pid, paintIndex_);
            // The slot must be in the table before its first step, because removeSlot finds it
            // there by index.
            slots_[i] = slot;
        } else if (slot->poid() == a.poid && slot->pid() == a.pid) {
            // The slot may delete itself in this call, so the local pointer isn't used after it.
            slot->step();
        } else {
            // Another part now holds the entry. The old slot goes in this pass, and the next one
            // finds the place empty and creates the new slot.
            slots_[i] = nullptr;
            slot->releaseSlot();
        }
    }
}

// Passes changes on first, then, once chassis script, engine and skeleton are there, repairs the
// table, finishes the chassis and steps the slots.
int PartsFramework::step()
{
    state_.deliverNotifications(this);
    if (diraType_ == 1)
        state_.sendPending(diraEntry_ != nullptr ? diraEntry_->daspSink() : nullptr, this, codeBase_);
    if (!chassisLoaded_ || scriptEngine_ == nullptr || chassisSkeleton_ == nullptr)
        return 1;
    const s64 now = currentStep();
    if (firstStep_ == 0)
        firstStep_ = now;
    const bool received = defaultsReceived_ && attachmentsReceived_;
    // Repairs wait until the stored defaults and attachments have come in, or until enough steps
    // have passed without them; otherwise defaults could fill entries whose saved parts are still
    // on their way.
    const bool ready = diraType_ == 1 && (received || now > firstStep_ + PartsFrameworkSettleSteps);
    // True when the low five bits of doid and step are equal, so once in 32 steps, and at
    // different steps for different cars: doid 5 is served at steps 5, 37 and 69.
    if (ready && ((static_cast<u32>(doid_) ^ static_cast<u32>(now)) & 31) == 0) {
        // The order carries data: hard defaults fill the defaults that the soft repair then fits
        // as attachments.
        repairHardDefaults();
        repairSoftDefaults();
        glueIfOwnerChanged();
        updateBoosts();
    }
    if (chassisReportPending_ && chassisModel_ != nullptr && chassisModel_->hasMaterialList() &&
        chassisModel_->materialListReady()) {
        // Done once for each chassis load, as soon as the material list is ready.
        chassisReportPending_ = false;
        writeChassisReport();
        writeLodReport();
        if (modelSettings_.isTable()) {
            PartsMaterialReport(scriptEngine_, modelSettings_, u"StepMe applying aconf modelSettings");
            chassisModel_->applyModelSettings(modelSettings_);
        }
    }
    // Runs on each step that gets this far, not only on the repair steps, so a changed entry is
    // picked up promptly.
    stepSlots();
    return 1;
}
