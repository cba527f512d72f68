// The zone world object: a world object of type "Zone" whose content is one zone from the zone
// manager. It applies its position records through its reference frame (global parity checked),
// hands the zone's own records to the zone, keeps the host's view of the object wide enough to hold
// the whole zone, places itself in the world's presence directory while the zone is displayed and,
// as the source of truth, sends its changed records.
#pragma once

#include "Dira/PiDira.h"
#include "Dob/DobPosition.h"
#include "HostApi/PiWobPresence.h"
#include "Math/FastOri.h"
#include "Math/Mat4Float.h"
#include "Math/Triple.h"
#include "Som/SomViewable.h"
#include "Tbuf/PiTbufSink.h"
#include "Viewer/PixViewer.h"
#include "ZoneApi/PixZoneChangeListener.h"
#include "ZoneDira/WobPlacement.h"
#include "ZoneDira/ZoneDiraEditable.h"
#include "ZoneDira/ZoneDiraDasp.h"

class ContentVp1;
class PixEnvironment;
class Zone;

constexpr const char16_t* ZoneDiraTypeName = u"Zone";
// Heap bytes and spare domains the host reads from the factory.
constexpr unsigned ZoneDiraHeapSize = 0x20000;
constexpr unsigned ZoneDiraLowWaterFids = 100;

class ZoneDira final : public PiDira,
                       public PiWobPresence,
                       public PixViewable,
                       public PixWobClickable,
                       private PiDobDaspSink,
                       private PiTbufSink,
                       public PixZoneChangeListener
{
public:
    ZoneDira();
    ~ZoneDira();
    ZoneDira(const ZoneDira&) = delete;
    ZoneDira& operator=(const ZoneDira&) = delete;

    // PiDira
    void setRunMode(int mode) override;
    int runMode() override { return runMode_; }
    void* getInterface(const StringId& name, int index) override;
    void setDoid(u64 doid) override;
    u64 doid() override { return doid_; }
    void setDiraType(u32 type) override;
    void setEnvironment(PixEnvironment* environment) override;
    unsigned daspPrettyPrint(char* buffer, int size, PoTbuf* state) override;
    unsigned daspPrettyParse(PoTbuf*& state, const char* text, int length) override;
    PiDobDaspSink* daspSink() override { return this; }
    PiDobDeveSink* deveSink() override { return nullptr; }
    PiDobDanimSink* danimSink() override { return nullptr; }
    bool readyToGoOperating() override;
    int step() override;
    Name name() override;

    // A decoded record: the zone's own go to the zone, the others to the store.
    void receive(const ZoneDiraDasp& record);
    // The editor's and the source of truth's moves: a delete is refused (its layer kept); a position
    // 1,024 or more from the frame's origin on an axis (or without a frame) makes a new frame.
    WobPlaceResult setPosition(const Triple& position, u32 layer, bool remove);
    // -181 to 180 in 0.2-degree steps; false (nothing changed) outside.
    bool setHeading(double heading);
    // Fewer than 128 characters; false otherwise.
    bool setObjectName(const StringId& name);

    Zone* zone() const { return zone_; }
    const ZoneDiraDaspStore& store() const { return store_; }
    const Triple& position() const { return position_; }
    const FastOri& orientation() const { return orientation_; }
    const DobRefFrame& refFrame() const { return refFrame_; }
    bool presenceRegistered() const { return presenceNode_ != nullptr; }
    ContentVp1* contentVp() const { return contentVp_; }

    // PiWobPresence
    void* presenceQueryInterface(const StringId& name, s32 index) override { return getInterface(name, index); }
    u64 presenceDoid() override { return doid_; }
    u64 presenceCurrentStep() override;
    u64 presenceStep() override { return presenceCurrentStep(); }
    int presencePositionAt(u64 step, Triple* position, double* radius) override;
    int presenceOrientationAt(u64 step, FastOri* orientation) override;
    Triple presencePosition() override { return position_; }

    // PixZoneChangeListener: the zone reports a change of its shape or place.
    void onZoneHelperModified(Zone* zone) override;
    bool canSendCommon() override { return true; }

    // PixWobClickable: the zone's answer (no hit without a zone).
    bool clickTest(const Triple& a, const Triple& b, Triple* point) override;

    // The editor's face: nine edprops and the zone as its child.
    PixEditableObject* editable() { return &editable_; }
    // While Operating: the zone's editing box, the object's position and orientation.
    bool editingFrame(Mat4Float* matrix, Triple* position, FastOri* orientation);

    // PixViewable
    void prerender(const Triple&) override {}
    void render(u8* visible) override;
    void onShownNotified() override {}

private:
    // PiDobDaspSink: a marshalled record from the host.
    bool takeDasp(PoTbuf* buffer, u32 offset, u32 length) override;
    // PiTbufSink: the object's own records, sent through its host record.
    bool doTbuf(PoTbuf* tbuf) override;
    void setTbufSinkListener(PiTbufSinkListener*) override {}

    // The store's digests.
    class StoreUser final : public ZoneDiraDaspStoreUser
    {
    public:
        explicit StoreUser(ZoneDira* owner) : owner_(owner) {}
        void dStaticChanged() override {}
        bool maySendDStatic() override { return true; }
        void globalChanged() override { owner_->digestGlobal(); }
        bool maySendGlobal() override { return true; }
        void localChanged() override { owner_->digestLocal(); }
        bool maySendLocal() override { return true; }
        void retrieveChanged() override {}
        bool maySendRetrieve() override { return true; }
        u32 runMode() override { return static_cast<u32>(owner_->runMode_); }
        void updateHostEntry() override { owner_->wakeHost(); }

    private:
        ZoneDira* owner_;
    };

    void digestGlobal();
    void digestLocal();
    void wakeHost();

    void startOperating();
    void stopOperating();
    void registerPresence();
    void unregisterPresence();
    void sendPending();

    ContentVp1* contentVp_ = nullptr;
    PixEnvironment* environment_ = nullptr;
    Zone* zone_ = nullptr;
    ZoneDiraEditable editable_{this};
    ZoneDiraDaspStore store_{};
    StoreUser storeUser_{this};
    DobRefFrame refFrame_;
    Triple position_{0, 0, 0};
    FastOri orientation_ = FastOri::identity();
    FastOri inverseOrientation_ = FastOri::identity();
    Triple zonePosition_{0, 0, 0};
    double zoneRadius_ = 0.0;
    u64 doid_ = 0;
    u32 diraType_ = 0;
    int runMode_ = RunModeFrozen;
    WobPresenceNode* presenceNode_ = nullptr;
    bool presenceStale_ = false;
};
