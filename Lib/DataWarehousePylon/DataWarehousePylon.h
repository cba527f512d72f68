// The data-warehouse pylon: a world object of type "DataWarehousePylon" that watches a volume
// around itself and, as the source of truth with recording on, reports to the data warehouse each
// avatar entering the volume and each one leaving it (with its last position inside). Every copy
// can show its presence while the environment switch "showPylons" is on.
#pragma once

#include "DataWarehousePylon/DataWarehousePylonDasp.h"
#include "DataWarehousePylon/DataWarehousePylonEditable.h"
#include "DataWarehousePylon/PylonVolume.h"
#include "Dira/PiDira.h"
#include "Dob/DobPosition.h"
#include "Fid/Fid.h"
#include "HostApi/PiWobPresence.h"
#include "Math/FastOri.h"
#include "Math/Mat4Float.h"
#include "Math/Triple.h"
#include "Som/SomViewable.h"
#include "Tbuf/PiTbufSink.h"
#include "Viewer/PixViewer.h"
#include "ZoneDira/WobPlacement.h"

class ContentVp1;
class PiTimeClock;
class PiWobAvatar;
class PixEnvironment;
class PixRenderer;
class PixRenMutableBbuf;
class PixRenUpdatableIbuf;
class PixRenUpdatableVbuf;
class PixRenVbufFactory;
class PoxViewableHelper1;
class DataWarehousePylon;

constexpr const char16_t* DataWarehousePylonTypeName = u"DataWarehousePylon";
// Fact kinds.
constexpr u32 PylonFactEntered = 1;
constexpr u32 PylonFactLeft = 2;
// Bits of the fields in use.
constexpr u32 PylonRecordingOn = 1u << 0;
constexpr u32 PylonRecordVehicles = 1u << 1;
constexpr u32 PylonRecordTools = 1u << 2;
// The drawing buffers: vertices of position and colour (format 17), and the indices 0 to 6,143 in
// order, drawn as line pairs.
constexpr u32 PylonDrawVertexCapacity = 3072;
constexpr u32 PylonDrawIndexCapacity = 6144;
constexpr u32 PylonDrawVertexFormat = 17;

// The volume's sizes, one by one.
enum class PylonLength : u32
{
    SphereRadius,
    BoxWidth,
    BoxHeight,
    BoxLength,
    ConeHeight,
    ConeRadius,
};

// One avatar inside the volume; its watch frees it when the avatar's domain ends.
struct PylonEntityNode final : FidTerminationWatch::Context
{
    void onWatchedFidTerminated() override;

    bool seen = false;
    PylonEntityNode* next = nullptr;
    DataWarehousePylon* pylon = nullptr;
    PiWobAvatar* avatar = nullptr;
    Triple lastPosition{0, 0, 0};
    FidTerminationWatch watch;
};

class DataWarehousePylon final : public PiDira,
                                 public PiWobPresence,
                                 public PixWobClickable,
                                 public PixViewable,
                                 private PiDobDaspSink,
                                 private PiTbufSink
{
public:
    DataWarehousePylon();
    ~DataWarehousePylon();
    DataWarehousePylon(const DataWarehousePylon&) = delete;
    DataWarehousePylon& operator=(const DataWarehousePylon&) = delete;

    // PiDira
    void setRunMode(int mode) override;
    int runMode() override { return runMode_; }
    void* getInterface(const StringId& name, int index) override;
    void setDoid(u64 doid) override;
    u64 doid() override { return doid_; }
    void setDiraType(u32 type) override { diraType_ = type; }
    void setEnvironment(PixEnvironment* environment) override;
    unsigned daspPrettyPrint(char* buffer, int size, PoTbuf* state) override;
    unsigned daspPrettyParse(PoTbuf*& state, const char* text, int length) override;
    PiDobDaspSink* daspSink() override { return this; }
    PiDobDeveSink* deveSink() override { return nullptr; }
    PiDobDanimSink* danimSink() override { return nullptr; }
    bool readyToGoOperating() override;
    // The larger of 0 and the recording-on bit.
    int step() override;
    Name name() override;

    // A decoded record to the store (digested at the next step).
    void receive(const DataWarehousePylonDasp& record);
    // Polls the volume at time t (seconds), while recording is on.
    void poll(double t);
    // The clock the source of truth polls by (the platform's when none is set).
    void setPollClock(PiTimeClock* clock) { clock_ = clock; }

    // The source of truth's settings, as the editor sets them.
    WobPlaceResult setPosition(const Triple& position, u32 layer, bool remove);
    void setFieldsInUse(u32 bits);
    // 0.5 to 3,600 s; false otherwise.
    bool setPollTime(double seconds);
    // Below 3; false otherwise.
    bool setShape(u32 shape);
    // Each 0.2 to 1,001; false otherwise.
    bool setSphere(double radius);
    bool setBox(double width, double height, double length);
    bool setCone(double height, double radius);
    // One size, 0.2 to 1,001 (false otherwise), rounded as the record carries it.
    bool setLength(PylonLength which, double value);
    double length(PylonLength which) const;
    // -181 to 180, rounded to the record's 0.2-degree steps (false, nothing changed, outside).
    bool setHeading(double heading);
    // Fewer than 128 characters; false otherwise.
    bool setObjectName(const StringId& name);

    // PixWobClickable: the segment meets the volume; the hit in world coordinates.
    bool clickTest(const Triple& a, const Triple& b, Triple* point) override;
    // The editor's face: eighteen edprops, no children.
    PixEditableObject* editable() { return &editable_; }
    // While Operating: the unit cube onto the volume's extent, the position and orientation.
    bool editingFrame(Mat4Float* matrix, Triple* position, FastOri* orientation);
    ContentVp1* contentVp() const { return contentVp_; }

    // PixViewable: the volume's rings while the presence is registered.
    void prerender(const Triple&) override {}
    void render(u8* visible) override;
    void onShownNotified() override {}
    // The volume's rings at a place: line width 3, the volume turned by the pylon's orientation,
    // its line pairs written (each level in its colour) into the vertex buffer and drawn through
    // the bundle; nothing is drawn without the buffers.
    void drawVolume(PixRenderer* renderer, const Triple& at);
    PoxViewableHelper1* viewableHelper() const { return helper_; }
    // Made when the pylon starts operating where its render context has a buffer factory.
    PixRenUpdatableVbuf* vertexBuffer() const { return vbuf_; }
    PixRenUpdatableIbuf* indexBuffer() const { return ibuf_; }
    PixRenMutableBbuf* bundle() const { return bbuf_; }

    const PylonVolume& volume() const { return volume_; }
    const DataWarehousePylonDaspStore& store() const { return store_; }
    const Triple& position() const { return position_; }
    int trackedCount() const;
    bool presenceRegistered() const { return presenceNode_ != nullptr; }
    // A tracked avatar's domain ended: the node is dropped, nothing sent.
    void dropNode(PylonEntityNode* node);

    // PiWobPresence
    void* presenceQueryInterface(const StringId& name, s32 index) override { return getInterface(name, index); }
    u64 presenceDoid() override { return doid_; }
    u64 presenceCurrentStep() override;
    u64 presenceStep() override { return presenceCurrentStep(); }
    int presencePositionAt(u64 step, Triple* position, double* radius) override;
    int presenceOrientationAt(u64 step, FastOri* orientation) override;
    Triple presencePosition() override { return position_; }

private:
    bool takeDasp(PoTbuf* buffer, u32 offset, u32 length) override;
    bool doTbuf(PoTbuf* tbuf) override;
    void setTbufSinkListener(PiTbufSinkListener*) override {}

    class StoreUser final : public DataWarehousePylonDaspStoreUser
    {
    public:
        explicit StoreUser(DataWarehousePylon* owner) : owner_(owner) {}
        void dStaticChanged() override {}
        bool maySendDStatic() override { return true; }
        void globalChanged() override { owner_->digestGlobal(); }
        bool maySendGlobal() override { return true; }
        void localChanged() override { owner_->digestLocal(); }
        bool maySendLocal() override { return true; }
        void retrieveChanged() override {}
        bool maySendRetrieve() override { return true; }
        void fieldsInUseBitsChanged() override {}
        bool maySendFieldsInUseBits() override { return true; }
        void secondsBetweenPollsChanged() override {}
        bool maySendSecondsBetweenPolls() override { return true; }
        void shapeChanged() override { owner_->rebuildVolume(); }
        bool maySendShape() override { return true; }
        void sphereChanged() override { owner_->rebuildVolume(); }
        bool maySendSphere() override { return true; }
        void boxChanged() override { owner_->rebuildVolume(); }
        bool maySendBox() override { return true; }
        void coneChanged() override { owner_->rebuildVolume(); }
        bool maySendCone() override { return true; }
        u32 runMode() override { return static_cast<u32>(owner_->runMode_); }
        void updateHostEntry() override;

    private:
        DataWarehousePylon* owner_;
    };

    void digestGlobal();
    void digestLocal();
    void rebuildVolume();
    void clearConfiguredState();
    void stopTracking();
    void registerPresence();
    void unregisterPresence();
    void makeBuffers(PixRenVbufFactory* factory);
    void releaseBuffers();
    void sendFact(PiWobAvatar* avatar, const Triple& position, bool entered, double t);

    ContentVp1* contentVp_ = nullptr;
    PixEnvironment* environment_ = nullptr;
    PiTimeClock* clock_ = nullptr;
    DataWarehousePylonDaspStore store_{};
    StoreUser storeUser_{this};
    DobRefFrame refFrame_;
    Triple position_{0, 0, 0};
    FastOri orientation_ = FastOri::identity();
    FastOri inverseOrientation_ = FastOri::identity();
    PylonVolume volume_;
    DataWarehousePylonEditable editable_{this};
    PoxViewableHelper1* helper_ = nullptr;
    PixRenUpdatableVbuf* vbuf_ = nullptr;
    PixRenUpdatableIbuf* ibuf_ = nullptr;
    PixRenMutableBbuf* bbuf_ = nullptr;
    PylonEntityNode* tracked_ = nullptr;
    double lastPoll_ = 0.0;
    u64 doid_ = 0;
    u32 diraType_ = 0;
    int runMode_ = RunModeFrozen;
    WobPresenceNode* presenceNode_ = nullptr;
    bool presenceStale_ = false;
};
