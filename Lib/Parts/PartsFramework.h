// A vehicle's exchangeable parts: up to 20 installed parts (custom parts are owned items, default
// parts have none), per-class default parts, eight boosts the installed parts combine, and the
// owner's flows to install a part, remove it and prepare the car for sale. The source of truth
// (dira type 1) changes the state and sends it as records; a clone (dira type 2) forwards the
// owner's requests to it as events. Each installed part is live as a PartSlot.
#pragma once

#include "AppApi/PixGuiManMessageManager.h"
#include "AvManClient/PoxAvManClientFactory.h"
#include "Dira/PoxSubthobMan.h"
#include "Math/Triple.h"
#include "Parts/PartsFrameworkDaspState.h"
#include "Parts/PartsFrameworkEditable.h"
#include "Parts/PiPartsFramework.h"
#include "Parts/PixPartsChassis.h"
#include "Script/ScriptValue.h"
#include "ZamtaBase/ZamtaBase.h"
#include "ZamtaCore/RunMode.h"
#include "ZamtaCore/StringId.h"

class ContentVp1;
class PartSlot;
class PixRenderer;
struct PartsPose;
class PixDataWarehouseFactSender;
class PixDiraAdmin;
class PixEnvironment;
class PixRequest;
class PixScriptEngine;
class PixSysMesgSender;
class PoXmlElement;
class WobClock;

// Fact types of installs and removals.
constexpr u32 PartsFrameworkAttachFactCode = 426;
constexpr u32 PartsFrameworkDetachFactCode = 427;
// Steps after the first part step at which the defaults are repaired without any received record.
constexpr s64 PartsFrameworkSettleSteps = 1350;

class PartsFramework final : public RunModeMixIn,
                             public PiPartsFramework,
                             public PixSubthob,
                             public PixPartsFrameworkDaspUser,
                             public PixGuiManMessageUser,
                             public PixAvManClientXmlUser
{
public:
    PartsFramework();
    ~PartsFramework() override;
    PartsFramework(const PartsFramework&) = delete;
    PartsFramework& operator=(const PartsFramework&) = delete;

    // --- The host's operations ---
    // The vehicle's object context: its world clock gives the step and its asset manager makes
    // the part models (without one the environment's world clock gives the step).
    void setContentVp(ContentVp1* contentVp) { contentVp_ = contentVp; }
    void setScriptEngine(PixScriptEngine* engine) { scriptEngine_ = engine; }
    // The chassis model's skeleton and the model itself (null while there is none); the part
    // logic waits for the skeleton, the chassis report for the model's materials.
    void setChassisSkeleton(PixPartsChassisSkeleton* skeleton) { chassisSkeleton_ = skeleton; }
    void setChassisModel(PixPartsChassisModel* model) { chassisModel_ = model; }
    PixPartsChassisSkeleton* chassisSkeleton() const { return chassisSkeleton_; }
    PixPartsChassisModel* chassisModel() const { return chassisModel_; }
    // The content view provider's model asset manager (without one the environment's), or null.
    void* somAssetManager();
    // Parts are drawn up to this distance: 100, or the chassis model's second level of detail.
    double partDrawDistance() const { return partDrawDistance_; }
    bool chassisReportPending() const { return chassisReportPending_; }
    void setOwner(u64 doid);
    // Releases the part slots, then deletes the framework.
    void releaseFramework();
    // true: reads the chassis configuration from the vehicle script; false: forgets it.
    void onScriptLoaded(bool loaded);
    PixSubthob* subthob() { return this; }
    PiPartsFramework* partsFramework() { return this; }
    PixEditableObject* editableObject() { return &editable_; }
    // Stores an editable property's value (checked before) into its item and flags the item.
    void setItem(u32 index, const EdpropValue& value);
    void setRecordCodePrefix(u32 prefix) { codeBase_ = prefix * 256; }
    u64 doid() const { return doid_; }
    u32 diraType() const { return diraType_; }
    u64 owner() const { return owner_; }
    // A received state item (item code in the lowest byte).
    void applyDaspRecord(const PartsFrameworkDasp& record);
    // A received request; only the owner's are served.
    void applyDeveRecord(u64 sender, const PartsFrameworkDeve& record);
    void setPosition(const Triple& position) { position_ = position; }
    const Triple& position() const { return position_; }
    // While the vehicle draws: with the chassis loaded, a script engine and the distance within the
    // part draw distance, every part slot places and draws its models.
    void drawParts(PixRenderer* renderer, u32 a, u32 b, const Triple& position, const FastOri& orientation,
                   double distance, const PartsPose& pose);
    // The vehicle menu's entries the framework offers: one, "Prep For Sale".
    u32 menuItemCount() const { return 1; }
    // "Prep For Sale" for the owner while a custom part is installed; otherwise null.
    StringId menuItemText(bool other, u64 doid);
    void menuItemChosen(bool other, u64 doid);

    // --- What part slots use ---
    PixScriptEngine* scriptEngine() const { return scriptEngine_; }
    PixEnvironment* environment() const { return environment_; }
    const StringId& chassisId() const { return chassisId_; }
    u64 requester() const { return requester_; }
    s32 paintIndex() const { return paintIndex_; }
    void setPaintIndex(s32 index);
    // Gives the entry the class its part script named; every other entry of that class is cleared.
    void claimPartsClass(u32 index, u32 partClass);
    // Clears the entry of a slot whose part does not fit and releases the slot.
    void removeSlot(u32 index);
    // A request to the owned-item service "pobman" addressed to the vehicle; not awaited.
    void startPobmanRequest(const WChar* command, u64 poid, bool withSingleUse);
    // Tells the requester (source of truth only).
    void tellRequester(const WChar* text, int type);
    PartSlot* slot(u32 index) const { return index < PartsFrameworkAttachmentCount ? slots_[index] : nullptr; }
    const PartsFrameworkDaspState& state() const { return state_; }
    bool chassisLoaded() const { return chassisLoaded_; }
    const ScriptValue& modelSettings() const { return modelSettings_; }
    u64 hardDefaultPid(u32 index) const { return hardDefaultPids_[index]; }
    u32 hardDefaultClass(u32 index) const { return hardDefaultClasses_[index]; }
    void prepareForSale();

    // --- PiPartsFramework ---
    u32 installedPartCount() override;
    s32 attachPart(u64 poid, u64 pid, u64 requester) override;
    s32 detachPart(u64 poid, u64 pid, u64 requester) override;
    bool hasPart(u64 poid, u64 pid, bool exact) override;
    double boostMultiplier(u32 index) override;
    bool offerPrepareForSale() override;

    // --- PixSubthob ---
    void setRunMode(int mode) override { RunModeMixIn::setRunMode(static_cast<RunMode>(mode)); }
    void setRunMode(RunMode mode) override { RunModeMixIn::setRunMode(mode); }
    int runMode() override { return RunModeMixIn::runMode(); }
    void releaseSubthob() override { releaseFramework(); }
    void* queryInterface(const StringId&, s32) override { return nullptr; }
    void setUser(PixSubthobUser* user) override { user_ = user; }
    void setEnvironment(PixEnvironment* environment) override;
    void setDoid(u64 doid) override;
    void setDiraType(u32 type) override { diraType_ = type; }
    bool readyToGoOperating() override { return true; }
    int step() override;

    // --- RunModeMixIn ---
    void startOperating() override;
    void stopOperating() override;
    void clearConfiguredState() override { reset(); }
    void deleteMe() override;

private:
    // PixPartsFrameworkDaspUser.
    void scriptChanged() override {}
    bool canSendScript() override { return true; }
    void prevOwnerChanged() override {}
    bool canSendPrevOwner() override { return true; }
    void attachmentChanged(u32) override { attachmentsReceived_ = true; }
    bool canSendAttachment(u32) override { return true; }
    void defChanged(u32) override { defaultsReceived_ = true; }
    bool canSendDef(u32) override { return true; }
    void boostChanged(u32) override {}
    bool canSendBoost(u32) override { return true; }
    PixDiraAdmin* diraEntry() override { return diraEntry_; }

    // PixGuiManMessageUser.
    void onMessageShown(u64) override {}
    void onMessageResponse(u64 id, int button) override;
    void onMessageTimedOut(u64) override {}

    // PixAvManClientXmlUser.
    void onAvManClientXmlUserResult(PixRequest* request, PoXmlElement* root) override;
    void onAvManClientXmlUserError(PixRequest* request, const WChar* text) override;

    void reset();
    void releaseSlots();
    // The first matching entry (or -1), and the first free one (or -1).
    int search(u64 poid, u64 pid, bool exact, int* freeEntry);
    void setAttachment(u32 index, u32 partClass, u32 damage, u64 pid, u64 poid);
    void setDef(u32 index, u32 partClass, u64 pid);
    int defOfClass(u32 partClass);
    void sendFact(u32 code, u64 requester, u64 poid, u64 pid);
    void sendEvent(u32 code, u64 poid, u64 pid, u64 requester, s32* answer);
    void repairHardDefaults();
    void repairSoftDefaults();
    void glueIfOwnerChanged();
    void updateBoosts();
    void maybeRestorePobFlags();
    void stepSlots();
    void writeChassisReport();
    void writeLodReport();
    s64 currentStep();
    PoxAvManClientFactory* requests();

    ContentVp1* contentVp_ = nullptr;
    PixScriptEngine* scriptEngine_ = nullptr;
    PixSubthobUser* user_ = nullptr;
    PoxAvManClientFactory* requestFactory_ = nullptr;
    u64 doid_ = 0;
    PartsFrameworkDaspState state_;
    u32 diraType_ = 0;
    PixDiraAdmin* diraEntry_ = nullptr;
    PixEnvironment* environment_ = nullptr;
    PixDataWarehouseFactSender* factSender_ = nullptr;
    u32 codeBase_ = 0;
    PixPartsChassisSkeleton* chassisSkeleton_ = nullptr;
    PixPartsChassisModel* chassisModel_ = nullptr;
    u64 owner_ = 0;
    s64 firstStep_ = 0;
    Triple position_{0, 0, 6000000};
    PixGuiManMessageManager* messages_ = nullptr;
    PixSysMesgSender* sysMesg_ = nullptr;
    PartSlot* slots_[PartsFrameworkAttachmentCount] = {};
    bool chassisLoaded_ = false;
    bool ownerChanged_ = false;
    bool defaultsReceived_ = false;
    bool attachmentsReceived_ = false;
    bool chassisReportPending_ = false;
    StringId chassisId_;
    u64 hardDefaultPids_[PartsFrameworkDefCount] = {};
    u32 hardDefaultClasses_[PartsFrameworkDefCount] = {};
    s32 paintIndex_ = -1;
    double partDrawDistance_ = 100.0;
    ScriptValue modelSettings_;
    u64 requester_ = 0;
    u64 saleMessageId_ = 0;
    PixRequest* saleRequest_ = nullptr;
    PartsFrameworkEditable editable_{this};
};

// A new framework, Frozen, every field reset; its host's face.
PartsFramework* NewPartsFramework();
