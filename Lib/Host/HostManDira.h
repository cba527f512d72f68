// The object host's record of one distributed object (dira): its kind (source of truth or clone),
// its state from the first state record to operation, its dasp slots, its world object (made from
// the clide, run in the object's own fault-isolation domain) and the reload of that object after
// its code died. The record is also the object's way out: the object writes its dasps, deves and
// danims into the record's sinks.
#pragma once

#include "Causality/CausalityScopes.h"
#include "AvManClient/PoxAvManClientFactory.h"
#include "DobClusterObject/PoxDobCluster.h"
#include "Dira/PiDira.h"
#include "Dob/DobDasp.h"
#include "Dob/TableIndexedByDaspCode.h"
#include "Dira/PixDiraAdmin.h"
#include "EventApi/PiEventQueue.h"
#include "Fid/Fid.h"
#include "Host/HostDaspState.h"
#include "Host/HostDeveRing.h"
#include "Host/HostDiraReload.h"
#include "Host/HostSectorTable.h"
#include "ZamtaCore/StringId.h"
#include "ZamtaBase/ZamtaBase.h"

#include <algorithm>
#include <bit>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

class HostDiraMapRequest;

struct DobDup;
class HostMan;
struct PerDoidTimingInfo;
class PixDobDupSource;
class PiTbufBlock;
class PoTbuf;
class PoTbufChain;

// Distribution types of a dasp slot.
constexpr u32 DaspDistTypeDefault = 0;
constexpr u32 DaspDistTypeDigestVerified = 1;
constexpr u32 DaspDistTypeSentByHost = 2;
constexpr u32 DaspDistTypeUserUpload = 4;
// Codes of the standard dasps the record reads.
constexpr u32 DaspCodeStatic = 0;
constexpr u32 DaspCodeGlobal = 1;
constexpr u32 DaspCodeLocal = 2;
constexpr u32 DaspCodeRetrieve = 9;
constexpr u32 DaspCodeDoidLinks = 10;
constexpr u32 DaspCodeDistTypes = 11;
constexpr u32 DaspCodeBoundingSphere = 12;
constexpr u32 DaspCodeAuthentication = 13;
// One-byte dasp codes lie below this.
constexpr u32 HostOneByteDaspCodes = 128;
// The most doid links and interesting subthobs a record keeps.
constexpr u32 HostDoidLinksMax = 30;
constexpr u32 HostInterestingSubthobsMax = 15;

// The clide's text; "" for the null id.
inline const WChar* HostClideText(const StringId& clide) { return clide.chars() != nullptr ? clide.chars() : u""; }
// Whether code has the dasp code form: one to four bytes, every byte but the last with its high bit
// set, the last with it clear.
constexpr bool HostIsDaspCode(u32 code)
{
    if ((code & 0x80) != 0)
        return false;
    for (code >>= 8; code != 0; code >>= 8)
        if ((code & 0x80) == 0)
            return false;
    return true;
}
// A new block (one hold) holding the marshalled standard dasp.
ZAMTA_NETCLIENT_API PiTbufBlock* MarshalDasp(const DobStandardDasp& record);

// What a clone predicted of a digest-verified dasp and what the source of truth's digests said.
struct HostCcDaspDigests
{
    static constexpr u32 NoParity = 8;
    u64 digestStep = 0;
    u32 digest = NoParity;
    u64 ringStep[4] = {};
    u32 ringParity[4] = {NoParity, NoParity, NoParity, NoParity};
    u64 lastRepairStep = 0;
    bool repairRequested = false;
    u64 lastReportStep = 0;
    bool reported = false;
    bool mismatched = false;
};

class ZAMTA_NETCLIENT_API HostManDira final : public PiEventHandler,
                                              public PixDiraAdmin,
                                              public PiDobDaspSink,
                                              public PixDobStateDatabaseUser,
                                              public PixAvManClientTbufChainUser,
                                              private FidTerminationWatch::Context
{
public:
    HostManDira(HostMan* host, u64 doid);
    ~HostManDira();
    HostManDira(const HostManDira&) = delete;
    HostManDira& operator=(const HostManDira&) = delete;

    u64 doid() override { return doid_; }
    int kind() override { return kind_; }
    int state() const { return state_; }
    const WChar* diraName() const { return name_.c_str(); }
    PiDira* object() const { return object_; }
    StringId clide() override { return clide_; }
    u64 sobHostAddress() override { return sobHost_; }
    void setSobHostAddress(u64 address) { sobHost_ = address; }
    HostDiraReload& reload() { return reload_; }
    HostDeveRing& deveRing() { return deveRing_; }

    // The slot of code, made on first use with the code's default distribution type.
    HostDaspState* slot(u32 code)
    {
        // Most dups of a record carry the code of the one before (its position).
        if (lastSlot_ != nullptr && lastSlot_->code == static_cast<int>(code))
            return lastSlot_;
        return findOrMakeSlot(code);
    }
    // The slot of code or null.
    HostDaspState* findSlot(u32 code) const
    {
        return code < HostOneByteDaspCodes ? slots_[code].get() : findLongSlot(code);
    }
    // Calls f with every slot made, in the table's order: one-byte codes by value, then the longer
    // codes byte by byte. A slot made meanwhile may be left out.
    template <class F>
    void forEachSlot(F&& f) const
    {
        for (u32 word = 0; word < HostOneByteDaspCodes / 64; ++word)
            for (u64 bits = slotsMade_[word]; bits != 0; bits &= bits - 1)
                f(slots_[word * 64 + static_cast<u32>(std::countr_zero(bits))].get());
        if (longSlotStore_.empty())
            return;
        VoidTableIndexedByDaspCodeIterator it;
        for (it.begin(&longSlots_); it.current() != nullptr; it.incr())
            if (it.current()->value != nullptr)
                f(static_cast<HostDaspState*>(it.current()->value));
    }
    std::vector<HostDaspState*> slotList() const
    {
        std::vector<HostDaspState*> out;
        forEachSlot([&](HostDaspState* s) { out.push_back(s); });
        return out;
    }
    // Takes over the caller's hold on block and reads the standard records into the record.
    void storeDasp(HostDaspState* slot, PiTbufBlock* block);
    bool staticKnown() const { return staticKnown_; }
    const DobStandardDaspStatic& staticRecord() const { return static_.dStatic; }
    bool localKnown() const { return localKnown_; }
    const DobStandardDaspLocal& localRecord() const { return local_.local; }

    // --- life cycle ---
    void setState(int state) { state_ = state; }
    void setLimboTime(double t) { limboTime_ = t; }
    double limboTime() const { return limboTime_; }
    void schedulePoll(double delay);
    void cancelPoll();
    void poll();
    void setKind(int kind);
    // Raises (1) or lowers (-1) the statistics of the record's kind: "Sob" (and "Avatar"), or
    // "Clob" on a server host.
    void countKind(int by);
    // Makes the world object; the static dasp is stored in slot 0 first (a hold taken over).
    void setupDira(int kind, PiTbufBlock* staticDasp);
    void goOperating();
    void goLimbo();
    void shutdown();
    void terminated();
    void scheduleReload();
    void loadUsingSavedDasps();
    void startSavedStateRead();
    // Attaches an object made elsewhere (a local object becoming a source of truth).
    void attachObject(PiDira* object);
    // Ends the object's domain.
    void killObject();
    bool deliverAllDasps() const { return deliverAll_; }
    void setDeliverAllDasps(bool on) { deliverAll_ = on; }
    void setHasBeenSob() { hasBeenSob_ = true; }
    bool isAvatar() const { return avatar_; }
    bool persistent() const { return persistent_; }
    bool transient() const { return transient_; }
    bool added() const { return added_; }
    u32 sweepPhase() const { return sweepPhase_; }
    bool evilBounced() const { return evilBounce_; }
    bool evilShotDown() const { return evilShootDown_; }
    bool evilHolding() const { return evilHeld_; }
    // Seconds (world step number / 30) of the last log-in or log-out change.
    double loginTime() const { return loginTime_; }

    // The sector connection whose dups feed this clone, and its connection type; null when none.
    void setSectorSourceOfTruth(PixDobDupSource* source, int connectionType)
    {
        sectorSource_ = source;
        sectorConnectionType_ = connectionType;
    }
    PixDobDupSource* sectorSourceOfTruth() const { return sectorSource_; }
    // Which sector connection feeds this clone.
    HostSsotState& ssot() { return ssot_; }
    const HostSectorRecord* deliveringSector() const { return ssot_.current; }

    // --- dup distribution ---
    // The slot's data as a dup to the host's distributor.
    void distribute(HostDaspState* slot);
    void distributeAll();
    // Every kept dasp to the object's dasp sink (inside its domain); false when its code died.
    bool handAllDaspsToObject();
    // One kept dasp to the object's dasp sink, inside its domain; false when its code died.
    bool giveObjectDasp(PiTbufBlock* block);
    // The source of truth's digest of a digest-verified slot arrived.
    void digestReceived(u32 code, u32 digest, u64 step);
    void sendBoundingSphere();
    // A deve of a clone whose source of truth is elsewhere.
    void forwardDeve(u64 authDoid, PiTbufBlock* payload, u64 sobHost);

    // --- object services (PixDiraAdmin) ---
    // The object calls these from its own domain; those that change the host's state push the
    // system domain first, so that nothing the host keeps belongs to the object's domain.
    bool setVisClass(u32 visClass) override;
    u32 visClass() override { return staticKnown_ ? static_.dStatic.visClass : 0; }
    bool setProductId(u64 productId) override;
    bool setOwnerDoid(u64 ownerDoid) override;
    bool isAvatar() override { return avatar_; }
    bool returnToInventory() override;
    bool setIsUuDob(bool on) override;
    bool isUuDob() override { return staticKnown_ && static_.dStatic.isUuDob != 0; }
    bool noPersistence() override { return noPersistence_; }
    bool isServerHost() override;
    bool isOperating() override { return state_ == DiraStateOperating || state_ == DiraStateMigratingOut; }
    u32 sectorHostId() override { return 0; }
    void setPhysicsRadius(double radius) override;
    bool setRetrieveStep(u64 step) override;
    u64 retrieveStep() override { return retrieve_.retrieve.step; }
    bool setRetain(bool retain) override;
    u64 droppedStep() override { return retrieve_.retrieve.droppedStep; }
    bool setDroppedStep(u64 step) override;
    void setDaspDistType(u32 code, u32 type) override;
    // A checkpoint (not an abandon) of an operating source of truth whose vis class is not 0.
    void checkpointSob() override;
    void setViewRadius(double radius) override;
    int viewRadius(double* radius) override
    {
        *radius = viewRadius_;
        return 0;
    }
    u32 staticUploadVersion() override { return staticKnown_ ? static_.dStatic.uuVersion : 0; }
    void setHidden(bool hidden) override;
    void setLabel(const StringId& label) override { label_ = label; }
    void* hostInterface(const StringId& name, u64 value) override;
    bool doidLowBitsEqual(u32 value) override { return (doid_ & 15) == value; }
    int reserved27() override { return 0; }
    bool addInterestingSubthob(u32 subthobType, u32 baseDupCode) override;
    PiDobDaspSink* daspSink() override { return this; }
    PiDobDeveSink* deveSink() override { return &deveDistributor_; }
    PiDobDanimSink* danimSink() override { return &danimDistributor_; }
    const WChar* clideText() override { return HostClideText(clide_); }
    PiDira* dira() override { return object_; }
    const WChar* adminName() override { return name_.c_str(); }
    bool addDoidLink(u32 linkType, u64 doid) override;
    bool removeDoidLink(u32 linkType, u64 doid) override;
    void wakeUp(bool force, bool changed) override;
    void startHibernateTimer() override { startHibernateTimer(false); }
    bool hibernating(bool* mayNotHibernate) override;
    void idleStep() override { idleCount_ = std::min(idleCount_ + 1, 16); }
    bool carrierDoid(u64* carrier) override;
    int determinePosition(DiraPosition* position) override;
    // The world position of a local dasp (position modes 0 and 1) through the global dasp's
    // frame; false when either is unknown or they do not belong together.
    bool worldPositionOfLocal(const PiTbufBlock* localDasp, Triple* position) const;

    // --- dira-map requests waiting for this record's object ---
    void fileMapRequest(HostDiraMapRequest* request) { mapRequests_.push_back(request); }
    void unfileMapRequest(HostDiraMapRequest* request);
    bool hasMapRequests() const { return !mapRequests_.empty(); }
    // Answers every filed request, and the host's dira observers, with object (null: ended).
    void answerMapRequests(PiDira* object);
    // The record goes: its requests stay with their owners, unanswered.
    void detachMapRequests();
    bool ownerDoid(u64* owner) override;
    void resendDasps(u32 mask, u32 value) override;

    // --- dob state ---
    // The whole state as one chain (the caller owns it): binary with its two flag bytes, or text.
    PoTbufChain* makeBinaryDobState();
    PoTbufChain* makeTextDobState();
    // The binary state written straight into out, replacing what it held (its room is reused).
    void writeBinaryDobState(std::vector<u8>* out) const;
    // Rebuilds the object from a state; 0 on success, 1 on failure. Nothing of a state that does
    // not read whole is applied.
    int loadDobState(PoTbufChain* chain, bool binary);
    // 0 when every byte was used; the dasps are stored only when all of them read.
    int prettyParseDobState(const u8* data, u32 length, bool binary);
    // One binary dasp: a new block (one hold) and its upload version; the bytes used, 0 on failure.
    u32 extractBinaryDasp(const u8* bytes, u32 left, PiTbufBlock** block, u8* version);
    bool loadedFromSavedState() const { return loadedFromSavedState_; }
    // Writes the text state to the dob state database when it changed (always when forced).
    void maybeWriteToDobStateDatabase(bool force);
    bool checkpointCurrent() const { return checkpointCurrent_; }
    void setNoPersistence(bool on) { noPersistence_ = on; }
    // Sends the object's editable properties and position to the object repository ("dobRepository"
    // "sobCheckpoint"); false when nothing was sent.
    bool sendSobCheckpoint(bool abandon, bool aggressive);
    // --- migration ---
    // Asks the source of truth's host to migrate the object here (a clone on the host that serves
    // its sector); false when no request was sent.
    bool migrateRequest();
    bool migrateRequestPending() const { return migrateRequest_ != nullptr; }
    // The answer to the request: the binary dob state.
    void migrationDobStateReceived(PoTbufChain* chain);
    void migrateRequestFailed(const WChar* text);
    u64 newSobHostAddress() const { return newSobHost_; }
    // Asks for the source of truth when this host serves the sector the clone is in and the
    // clone has been there a second.
    bool migrateInDesirable();
    // The host of the sector at the object's position for its layer (0 when unknown), and when it
    // entered this host's sector and left it.
    void updatePosition();
    u32 positionSectorHost() const { return positionSectorHost_; }
    double leftPrimaryTime() const { return leftPrimary_; }
    // Gives up a source of truth that strayed from this host's sector and its neighbours, or
    // whose avatar logged out; true when it was abandoned (checkpointed, then dropped).
    bool abandonCheck(bool aggressive);
    // The object offers the carrier's avatar interactions (its interactable takes that avatar).
    bool interactableTakes(HostManDira* carrier);
    // The records whose local dasp names this one as their carrier (kept on servers).
    const std::set<u64>& riders() const { return riders_; }
    // A clone's user-upload dasps: read from the stash when its object is made (the records it
    // does not hold yet are taken in with their versions), then checked: a dasp whose version is
    // neither the static record's nor the next one, or one missing after the stash was read, is
    // reported to the dup source of the connection that feeds the clone; the others are delivered.
    void startUuDaspRead();
    void verifyUuVersions();
    // A client's operating clone of a user-uploaded object writes its state to the stash when it
    // changed, at most once a minute, when the environment's "stashUuDasps" is 1.
    void maybeStashUuDasps();
    // When the local dasp's position mode or carrier last changed (0: never).
    double localChangeTime() const { return localChangeTime_; }
    // A new avatar or owned source of truth on an overloaded host moves to the offload buddy's
    // layer; true when it was moved.
    bool layerScuttleCheck();
    // The upload-version timer: when it fires on an operating source of truth, the static record's
    // upload version goes up by one (255 to 1), pending clears, and every user-upload dasp is
    // stamped with it and distributed. A delay of 0 runs it at the next turn even when it runs.
    void startUploadVersionTimer(double delay);
    void cancelUploadVersionTimer();
    bool uploadVersionTimerRunning() const { return uploadVersionEvent_ != EventIdNull; }
    // Tells the viewers of an avatar source of truth which host is primary for it now (0: the
    // host of the sector it is in); not twice for the same host within 5 s.
    void sendMigrationAdvisory(u32 primary);
    // PixAvManClientTbufChainUser: the answer of the migrate request.
    void onAvManClientTbufChainUserResult(PixRequest* request, PoTbufChain* chain) override;
    void onAvManClientTbufChainUserPartialResult(PixRequest* request, PoTbufChain* chain) override;
    void onAvManClientTbufChainUserError(PixRequest* request, const WChar* text) override;
    // PixDobStateDatabaseUser
    void onDobStateReadComplete(PixRequest* request, u64 doid, PoTbufChain* chain) override;
    void onDobStateReadFailed(PixRequest* request, u64 doid, const WChar* error) override;
    void onDobStateWriteComplete(PixRequest* request, u64 doid) override;
    void onDobStateWriteFailed(PixRequest* request, u64 doid, const WChar* error) override;
    // Cancels a database read and write under way.
    void cancelDatabaseRequests();

    // The retrieve step from a negotiated time; without a skill-reward service the step is
    // baseStep plus 946,080,000 at once.
    void negotiateRetrieveTime(u64 baseStep, int rewardNumber, int multiplier);

    double viewRadius() const { return viewRadius_; }
    double physicsRadius() const { return physicsRadius_; }
    u32 interestingSubthobCount() const { return subthobCount_; }
    const StringId& label() const { return label_; }
    bool isHibernating() const { return hibernating_; }
    double lastAccelerateTime() const { return lastAccelerate_; }
    void setLastAccelerateTime(double t) { lastAccelerate_ = t; }
    PiDobDeveSink* deveDistributor() { return &deveDistributor_; }
    PiDobDanimSink* danimDistributor() { return &danimDistributor_; }

    // PiDobDaspSink: the object writes one of its dasps.
    bool takeDasp(PoTbuf* buffer, u32 offset, u32 length) override;

    // PiEventHandler: the poll timer.
    void onEvent(unsigned id) override;
    Name name() override;

private:
    class DeveDistributor final : public PiDobDeveSink
    {
    public:
        explicit DeveDistributor(HostManDira* dira) : dira_(dira) {}
        bool takeDeve(u64 sender, PoTbuf* buffer, u32 offset, u32 length) override;

    private:
        HostManDira* dira_;
    };
    class DanimDistributor final : public PiDobDanimSink
    {
    public:
        explicit DanimDistributor(HostManDira* dira) : dira_(dira) {}
        bool takeDanim(PoTbuf* buffer, u32 offset, u32 length) override;

    private:
        HostManDira* dira_;
    };

    void onWatchedFidTerminated() override;
    void onObjectNuked();
    bool readyToGo();
    // Calls fn inside the object's domain with the current causality suspended; false when the
    // object's code died (or there is no object).
    template <class F>
    bool callObject(F&& fn)
    {
        if (object_ == nullptr)
            return false;
        SuspendCausalityIf suspend(true);
        PiDira* object = object_;
        return FidGuardedCall(object, [&] { fn(object); });
    }
    bool predictionCheck(HostDaspState* slot, PiTbufBlock* block);
    void storeStandard(u32 code, DobStandardDasp&& record);
    void storeDistTypes();
    void storeDoidLinks();
    // The static record changed: store it, distribute it and hand it to the object.
    bool staticChanged();
    void retrieveDaspChanged();
    void startHibernateTimer(bool restart);
    void cancelHibernateTimer();
    void noteLocalDasp();

    HostDaspState* findOrMakeSlot(u32 code);
    HostDaspState* findLongSlot(u32 code) const;
    HostCcDaspDigests* digestsOf(u32 code) const;

    // What every dup reads comes first, so that it shares few cache lines.
    HostMan* host_;
    u64 doid_;
    int kind_ = 0;
    int state_ = 6;
    u64 sobHost_ = 0;
    PiDira* object_ = nullptr;
    // The slot slot() gave last.
    HostDaspState* lastSlot_ = nullptr;
    bool deliverAll_ = false;
    bool evilFixPending_ = false;
    bool evilHeld_ = false;
    bool uuChanged_ = false;
    bool staticKnown_ = false;
    StringId clide_;
    std::u16string name_;
    double switchTime_ = 0;
    double limboTime_ = 0;
    FidTerminationWatch watch_;
    bool globalKnown_ = false;
    bool localKnown_ = false;
    bool retrieveKnown_ = false;
    PixDobDupSource* sectorSource_ = nullptr;
    int sectorConnectionType_ = 0;
    bool avatar_ = false;
    bool hasBeenSob_ = false;
    bool persistent_ = false;
    bool loadedFromSavedState_ = false;
    // The sweep's counter, started at the doid's hash mod 100.
    u32 sweepPhase_ = 0;
    // Test faults: how the object was killed, and a held copy of one dup.
    bool evilBounce_ = false;
    bool evilShootDown_ = false;
    int evilHeldType_ = 0;
    double evilHeldRelease_ = 0;
    std::vector<u8> evilHeldCopy_;
    PixRequest* readRequest_ = nullptr;
    void uuStashReadComplete(const PoTbufChain* chain);
    // A dasp of this record as if this host sent it.
    DobDup OwnDaspDup(const u8* bytes, u32 length, u32 code);
    PixRequest* uuReadRequest_ = nullptr;
    bool uuReadStarted_ = false;
    bool uuStashRead_ = false;
    double uuLastStash_ = -1e300;
    PixRequest* uuWriteRequest_ = nullptr;
    double uuReadTime_ = 0;
    PixRequest* writeRequest_ = nullptr;
    PixRequest* migrateRequest_ = nullptr;
    u64 previousSobHost_ = 0;
    u32 positionSectorHost_ = 0;
    bool positionKnown_ = false;
    double positionTime_ = 0;
    double entered_ = 0;
    double leftPrimary_ = 0;
    double lastPostponeLog_ = -1e300;
    u32 advisedPrimary_ = 0;
    unsigned uploadVersionEvent_ = EventIdNull;
    HostSsotState ssot_;
    void uploadVersionTimerFired();
    double advisedTime_ = -1e300;
    u64 newSobHost_ = 0;
    u8 lastWrittenHash_[16] = {};
    bool lastWrittenHashValid_ = false;
    bool transient_ = false;
    bool added_ = false;
    double loginTime_ = 0;
    bool deathRow_ = false;
    bool digestCounted_ = false;
    HostDiraReload reload_;
    unsigned pollEvent_ = EventIdNull;
    double pollDue_ = 0;
    double viewRadius_ = 0;
    double physicsRadius_ = 10;
    u32 subthobType_[HostInterestingSubthobsMax] = {};
    u32 subthobCode_[HostInterestingSubthobsMax] = {};
    u32 subthobCount_ = 0;
    double lastAccelerate_ = -1e300;
    StringId label_;
    bool noPersistence_ = false;
    bool held_ = false;
    bool checkpointCurrent_ = false;
    std::set<u64> riders_;
    u64 riderOf_ = 0;
    std::vector<HostDiraMapRequest*> mapRequests_;
    double localChangeTime_ = 0;
    bool mayHibernate_ = false;
    bool hibernating_ = false;
    int idleCount_ = 0;
    unsigned hibernateEvent_ = EventIdNull;
    // Carriers followed by the running determinePosition.
    int depth_ = 0;
    // The large tables last, so that the fields every dup reads share few cache lines.
    // Slots are made on first use and kept: those of one-byte codes by code, with one bit per slot
    // made so that writers visit only those; longer codes in the dasp-code table, which points at
    // the slots it holds.
    std::unique_ptr<HostDaspState> slots_[HostOneByteDaspCodes];
    u64 slotsMade_[HostOneByteDaspCodes / 64] = {};
    mutable VoidTableIndexedByDaspCode longSlots_;
    std::vector<std::unique_ptr<HostDaspState>> longSlotStore_;
    std::unique_ptr<HostCcDaspDigests> digests_[HostOneByteDaspCodes];
    std::map<u32, std::unique_ptr<HostCcDaspDigests>> longDigests_;
    DobStandardDasp static_{};
    DobStandardDasp global_{};
    DobStandardDasp local_{};
    DobStandardDasp retrieve_{};
    DobStandardDaspDoidLinks links_{};
    HostDeveRing deveRing_;
    std::unique_ptr<PerDoidTimingInfo> timing_;
    DeveDistributor deveDistributor_{this};
    DanimDistributor danimDistributor_{this};

    friend class HostMan;
    friend class HostDiraMapRequest;
};
