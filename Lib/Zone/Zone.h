// One zone: the latest members of its state record, its polygon on one cube face between two
// heights, containment and attribute questions, its entry in the manager's spatial directory, and
// (as the source of truth) the members it sends.
#pragma once

#include "Dira/PoxSubthobMan.h"
#include "HostApi/PiWobPresence.h"
#include "Math/FastOri.h"
#include "Math/Triple.h"
#include "Poly/Poly.h"
#include "Som/SomViewable.h"
#include "Math/Mat4Float.h"
#include "Viewer/PixViewer.h"
#include "Vis/PixVisZoneMan.h"
#include "Zone/ZoneDasp.h"
#include "Zone/ZoneLinkWatch.h"
#include "ZoneApi/PiZoneEnvironmentProvider.h"
#include "ZoneApi/PiZoneWeatherProvider.h"
#include "ZoneApi/PixZone.h"
#include "ZamtaBase/ZamtaBase.h"

class ContentVp1;
class PiTbufSink;
class PixZoneViewer;
class PixZoneChangeListener;
class ZoneEditable;
class ZoneMan1;

// Cube-face units per metre of full width or length, halved; and metres per face unit.
constexpr double ZoneHalfExtentFactor = 56.96377877163566;
constexpr double ZoneMetresPerFaceUnit = 0.008777508;
constexpr int ZoneMaxPolyPoints = 16;
constexpr int ZoneNamedAttributeCount = 30;

// Asks the carrying object for a face by name (forwarded queries of a zone).
class PixZoneUser
{
public:
    virtual void* getInterface(const char* name, int version) = 0;

protected:
    ~PixZoneUser() = default;
};

class Zone final : public PixZone,
                   public PiZoneEnvironmentProvider,
                   public PiZoneWeatherProvider,
                   public PiWobPresence,
                   public PixVisZone,
                   public PixViewable,
                   public PixWobClickable,
                   private ZoneDaspStoreUser
{
public:
    Zone(ZoneMan1* man, bool directoryZone);
    ~Zone();
    Zone(const Zone&) = delete;
    Zone& operator=(const Zone&) = delete;

    // --- Life cycle and configuration by the carrying object or the manager ---
    void setRunMode(int mode);
    int runModeValue() const { return runMode_; }
    void clearConfiguredState();
    // The zone forgets the listener, user or client whose domain ends (the notice is logged).
    void setZoneChangeListener(PixZoneChangeListener* listener);
    // Stores offset x 256.
    void setDaspCodeBase(u32 offset) { codeBase_ = offset << 8; }
    u32 daspCodeBase() const { return codeBase_; }
    void setDirectoryZone(bool on) { directoryZone_ = on; }
    bool directoryZone() const { return directoryZone_; }
    void setContext(void* context) { context_ = context; }
    void setUser(PixZoneUser* user);
    PixZoneUser* user() const { return user_; }
    PixZoneClient* zoneClient() const { return client_; }
    PixZoneChangeListener* zoneChangeListener() const { return changeListener_; }
    // The carrying object's environment and doid, passed on to the content view provider.
    void setEnvironment(PixEnvironment* environment);
    PixEnvironment* environment() const { return environment_; }
    void setDoid(u64 doid);
    void setDiraType(int type) { diraType_ = type; }
    void setReadOnly(bool on) { readOnly_ = on; }

    // The face a subthob manager configures, steps and releases the zone through (also answered
    // to "PixSubthob"); its user is asked what the zone forwards. Releasing it deletes the zone.
    PixSubthob* subthob() { return &subthobFace_; }

    // --- Setters of the source of truth ---
    // Stores the flag and marks it for sending; a game kit that the user carries is then told to
    // look its activity zone up again.
    void setActive(bool active);
    void setPos(const Triple& position);
    void setOri(const FastOri& orientation);
    void setHeading(double heading);
    void setWidthAndLength(double width, double length);
    // Whether the carrying object answers an activity zone.
    bool hasActivityZone();

    // --- Records ---
    void receiveMember(const ZoneDasp& member);
    // Received bytes of one member (owner's code included).
    Result receiveBytes(const void* data, unsigned length);
    bool readyToGoOperating() const;
    // Delivers pending digests, rebuilds a dirty shape, and sends what the source of truth marked
    // through its content view provider's record sender (kept marked while there is none).
    void step();
    const ZoneDaspStore& store() const { return store_; }

    // --- The shape ---
    bool dirty() const { return dirty_; }
    void rebuildShape();
    const Poly& poly() const { return poly_; }
    Triple boundingCentre() const { return centre_; }
    bool registered() const { return directoryNode != nullptr; }

    // --- PixZone ---
    void setZoneClient(PixZoneClient* client) override;
    void clearZoneClient() override { setZoneClient(nullptr); }
    PixEditableObject* editableObject() override;
    void* context() override { return context_; }
    PiZoneEnvironmentProvider* environmentProviderFace() override { return this; }
    PiZoneWeatherProvider* weatherProviderFace() override { return this; }
    StringId name() override;
    StringId comment() override;
    int priority() override { return priority_; }
    double maxHeight() override { return maxHeight_; }
    double minHeight() override { return minHeight_; }
    bool containsFacePoint(const CubeFacePoint& point) override;
    bool containsBox(const Extent& extent, const Triple& position, const FastOri& orientation, double margin) override;
    bool contains(const Triple& position) override;
    int maxCapacity() override { return static_cast<int>(store_.common.maxCapacity); }
    int faceBoundingBox(Point* min, Point* max) override;
    void copyPoly(Poly* out) override { *out = poly_; }
    bool attribute(const StringId& name, EdpropValue* out) override;
    bool integerAttribute(const StringId& name, int* out) override;
    bool stringAttribute(const StringId& name, WChar* buffer, u32 size) override;
    bool stringIdAttribute(const StringId& name, StringId* out) override;
    StringId envControlScriptName() override { return StringId(store_.common.zoneEnvControlScript); }
    StringId weatherName() override { return StringId(store_.common.zoneWeatherName); }
    int diraType() override { return diraType_; }
    bool interior() override { return store_.common.interior != 0; }
    bool oneway() override { return store_.common.oneway != 0; }
    bool atomic() override { return store_.common.atomic != 0; }
    bool dispersionExempt() override { return store_.common.dispersionExempt != 0; }
    u64 zoneClubId() override { return store_.zoneClubId; }
    int zoneType() override { return zoneType_; }
    bool matchesZoneType(int type) override;
    void setProperlyConfigured(bool configured) override;
    bool properlyConfigured() override { return store_.properlyConfigured != 0; }
    bool active() override { return active_; }
    void setName(const StringId& name) override;
    void reserved() override {}
    void setPriority(int priority) override;
    void setMaxHeight(double height) override;
    void setMinHeight(double height) override;
    double maxHeightAgain() override { return maxHeight_; }
    double minHeightAgain() override { return minHeight_; }
    void setInterior(bool interior) override;
    void setOneway(bool oneway) override;
    bool addZonePolyPoint(const CubeFacePoint& point) override;
    bool addZonePolyPoint(const Triple& position) override;
    void clearZonePoly() override;
    EdpropSetResult setNamedAttribute(const EdpropNamedAttribute& attribute) override;
    u64 doid() override { return doid_; }
    void* getInterface(const char* name, int version) override;
    void position(Triple* out) override { *out = position_; }
    double boundingRadius() override { return radius_; }
    PixTerrainCoordSystem* coordSystem() override;
    // Answers "PixPermChecker" before the zone's user is asked; forgotten when its domain ends.
    void setPermissionChecker(PixPermChecker* checker) override;
    PixPermChecker* permissionChecker() const { return checker_; }

    // --- Display ---
    // Shown under the process's display switches.
    bool isDisplayed();
    void setViewer(PixZoneViewer* viewer) { viewer_ = viewer; }
    // The manager's viewer and content view provider for a zone that a world object carries: the
    // zone hands the provider to the viewer when it starts operating and releases both.
    void adoptViewer(PixZoneViewer* viewer);
    void adoptContentVp(ContentVp1* provider) { contentVp_ = provider; }
    ContentVp1* contentVp() const { return contentVp_; }
    PixZoneViewer* viewer() const { return viewer_; }
    void setViewerVisible(bool visible);
    // The editing box around the wall in the zone's frame, as a matrix of the unit cube.
    void wallMatrix(Mat4Float* out);
    // Writes the wall's vertices into the viewer and draws them.
    void drawWall(u8* visible);
    // Hands the viewer the zone's position and the sphere around its wall.
    void placeViewer();

    // --- PixViewable ---
    void* getInterface(const StringId& name, int index) override;
    void prerender(const Triple&) override {}
    void render(u8* visible) override { drawWall(visible); }
    void onShownNotified() override {}

    // --- PixWobClickable ---
    // A segment hits the zone within half a metre of its position.
    bool clickTest(const Triple& a, const Triple& b, Triple* point) override;
    PixWobClickable* clickable() { return this; }

    // --- PixVisZone ---
    u64 zoneDoid() override { return doid_; }

    // --- PiWobPresence ---
    void* presenceQueryInterface(const StringId& name, s32 index) override;
    u64 presenceDoid() override { return doid_; }
    int presencePositionAt(u64 step, Triple* position, double* radius) override;
    int presenceOrientationAt(u64 step, FastOri* orientation) override;
    u64 presenceCurrentStep() override { return static_cast<u64>(currentStepNumber()); }
    u64 presenceStep() override { return presenceCurrentStep(); }
    Triple presencePosition() override { return position_; }
    // The world-object clock's step through the content view provider; 0 without one (a directory
    // zone has none).
    s64 currentStepNumber() const;

private:
    friend class ZoneEditable;

    struct Attribute
    {
        int type = 0;
        StringId name;
        StringId value;
    };

    // ZoneDaspStoreUser
    void zoneClubIdChanged() override;
    bool maySendZoneClubId() override { return true; }
    void properlyConfiguredChanged() override;
    bool maySendProperlyConfigured() override { return true; }
    void commonChanged() override;
    bool maySendCommon() override;
    void permissionOpinionsChanged() override {}
    bool maySendPermissionOpinions() override { return true; }
    void soundScapeNameChanged() override {}
    bool maySendSoundScapeName() override { return true; }
    void soundScapeVolumeChanged() override {}
    bool maySendSoundScapeVolume() override { return true; }
    void soundScapeNestLevelChanged() override {}
    bool maySendSoundScapeNestLevel() override { return true; }
    void soundScapeVolumeThroughWallsChanged() override {}
    bool maySendSoundScapeVolumeThroughWalls() override { return true; }
    void musicScapeNameChanged() override {}
    bool maySendMusicScapeName() override { return true; }
    void musicScapeVolumeChanged() override {}
    bool maySendMusicScapeVolume() override { return true; }
    void musicScapeNestLevelChanged() override {}
    bool maySendMusicScapeNestLevel() override { return true; }
    void musicScapeVolumeThroughWallsChanged() override {}
    bool maySendMusicScapeVolumeThroughWalls() override { return true; }
    void namedAttributeChanged(u32 index) override;
    bool maySendNamedAttribute(u32) override { return true; }
    u32 runMode() override { return static_cast<u32>(runMode_); }
    void updateHostEntry() override {}

    void markCommon();
    // Stores an attribute into its slot as setNamedAttribute does; true when the slot changed.
    bool storeNamedAttribute(int slot, const EdpropNamedAttribute& attribute);
    void computeHeights();
    void computeBoundingSphere();
    void updateDirectory();
    void removeFromDirectory();
    void reportChange();
    bool permissionAttribute() const;
    bool scapeAttribute() const;
    void fillWallIndices();
    bool opinionAttribute(const StringId& name, EdpropValue* out);
    bool scapeAttribute(const StringId& name, EdpropValue* out);
    CubeFacePoint toFacePoint(const Triple& position);

    // What a position query reads comes first, side by side.
    ZoneMan1* man_;
    double minHeight_ = 0.0;
    double maxHeight_ = 6500000.0;
    int priority_ = 0;
    // The cube face the polygon's points lie on: the record's for a polygon zone, the position's
    // for a rectangle zone (whose record leaves its polygon part unset).
    u16 shapeFace_ = 0;
    // The polygon's bounding box, empty (min above max) below two points: a point outside it is
    // outside the polygon.
    Point boxMin_{1, 1};
    Point boxMax_{0, 0};
    // The slots of attributes_ that hold a named attribute, by bit.
    u32 attributeSlots_ = 0;
    static_assert(ZoneNamedAttributeCount <= 32);
    Poly poly_;
    ZoneDaspStore store_{};
    Triple position_{0, 0, 0};
    bool positionKnown_ = false;
    FastOri ori_ = FastOri::identity();
    FastOri oriInverse_ = FastOri::identity();
    double width_ = 0, length_ = 0, heading_ = 0;
    int zoneType_ = 0;
    Triple centre_{0, 0, 0};
    double radius_ = 0.0;
    Attribute attributes_[ZoneNamedAttributeCount];
    u64 lastClubId_ = 0;
    u64 doid_ = 0;
    int diraType_ = 0;
    u32 codeBase_ = 0;
    int runMode_ = 2;
    bool readOnly_ = false;
    bool active_ = false;
    bool dirty_ = false;
    bool directoryZone_;
    bool loggedNoListener_ = false;
    PixZoneUser* user_ = nullptr;
    PixZoneClient* client_ = nullptr;
    PixZoneChangeListener* changeListener_ = nullptr;
    PixZoneViewer* ownViewer_ = nullptr;
    ContentVp1* contentVp_ = nullptr;
    ZoneLinkWatch userWatch_{[this] { user_ = nullptr; }};
    ZoneLinkWatch clientWatch_{[this] { client_ = nullptr; }};
    ZoneLinkWatch listenerWatch_{[this] { changeListener_ = nullptr; }};
    PixPermChecker* checker_ = nullptr;
    ZoneLinkWatch checkerWatch_{[this] { checker_ = nullptr; }};
    PixEnvironment* environment_ = nullptr;
    PixZoneViewer* viewer_ = nullptr;
    void* context_ = nullptr;
    ZoneEditable* editable_;

    class SubthobFace final : public PixSubthob, public PixZoneUser
    {
    public:
        explicit SubthobFace(Zone* zone) : zone_(zone) {}
        void setRunMode(int mode) override { zone_->setRunMode(mode); }
        int runMode() override { return zone_->runMode_; }
        void releaseSubthob() override;
        void* queryInterface(const StringId& name, s32 index) override { return zone_->getInterface(name, index); }
        void setUser(PixSubthobUser* user) override;
        void setEnvironment(PixEnvironment* environment) override { zone_->setEnvironment(environment); }
        void setDoid(u64 doid) override { zone_->setDoid(doid); }
        void setDiraType(u32 type) override { zone_->setDiraType(static_cast<int>(type)); }
        bool readyToGoOperating() override { return zone_->readyToGoOperating(); }
        // The provider's step result: 0 (a content view provider has none).
        int step() override
        {
            zone_->step();
            return 0;
        }
        // PixZoneUser: the subthob user's face of that name, asked inside its domain.
        void* getInterface(const char* name, int version) override;

    private:
        Zone* zone_;
        PixSubthobUser* user_ = nullptr;
    };
    SubthobFace subthobFace_{this};
};

// Moves the position along up into the zone's heights.
void ClampWithinZoneHeights(Triple* position, PixZone* zone, const Triple& up);
