/*
 * Turns store records into a placed, turned volume and polls it for avatars whose comings and
 * goings are sent as facts. Setters write store fields and post them, and the store reports
 * changes through StoreUser to the digest methods and rebuildVolume(), which derive the position,
 * orientation and volume. step() has the store notify first, so the presence upkeep and polling
 * after it work on current geometry. The avatars inside form a linked list that poll() maintains,
 * and that termination watches and run mode changes also shorten. Drawing depends on a viewer and
 * a buffer factory, and polling works without either.
 */
#include "DataWarehousePylon/DataWarehousePylon.h"

#include "Av3/PixHumanoid.h"
#include "ContentVp/ContentVp1.h"
#include "DataWarehouse/DataWarehouseFactSender.h"
#include "Dira/DiraFactoryRegistrant.h"
#include "Din/PixAnimatableSkeleton.h"
#include "Dira/PoxSubthobMan.h"
#include "Editor/PixEditableObject.h"
#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "HostApi/PiWobAvatar.h"
#include "Fid/Fid.h"
#include "LogApi/Log.h"
#include "Math/Extent.h"
#include "Math/ExtentToMat4Float.h"
#include "Math/MathGeometry.h"
#include "Roviv/RovivSingleBall.h"
#include "Tbuf/PoTbuf.h"
#include "TimeApi/PiTimeClock.h"
#include "TimeApi/TimeClock.h"
#include "Ren/PixRenderer.h"
#include "Ren/RenBundleRelease.h"
#include "Ren/RenVbuf.h"
#include "Ren/RenVbufFactory.h"
#include "Viewer/ViewableHelper1.h"
#include "World/PixWobPresenceDirectory.h"

#include <algorithm>
#include <vector>

static LogFacilityHandle sLog(u"DataWarehousePylon");

namespace {

class PylonFactory final : public PiDiraFactory
{
public:
    StringId typeName() override
    {
        static const StringId name = GetStringId(DataWarehousePylonTypeName);
        return name;
    }
    unsigned diraHeapSize() override { return 0x20000; }
    unsigned diraLowWaterFids() override { return 100; }
    PiDira* createDira() override { return new DataWarehousePylon(); }
};

PiDiraFactory* MakePylonFactory()
{
    // Built on the first call, so it exists whenever a registrant asks for it, whatever the order
    // in which static objects of other source files are constructed. It must be static because the
    // returned pointer outlives the call.
    static PylonFactory factory;
    return &factory;
}

const DiraFactoryRegistrant sRegistrant(MakePylonFactory);

// Both ends are included. A NaN fails both comparisons, so the setters that use this refuse it
// along with values out of range.
bool InRange(double v, double lo, double hi)
{
    return v >= lo && v <= hi;
}

bool LengthOk(double v)
{
    return InRange(v, 0.2, 1001.0);
}

}  // namespace

// Runs inside the node's own watch callback. dropNode() deletes this node, so nothing here may
// touch a member after that call.
void PylonEntityNode::onWatchedFidTerminated()
{
    if (pylon != nullptr)
        pylon->dropNode(this);
}

DataWarehousePylon::DataWarehousePylon() : contentVp_(NewContentVp1())
{
    store_.clear();
    clearConfiguredState();
}

// contentVp_ goes last because unregisterPresence() still asks it for the presence directory. The
// helper must also outlive that call, which switches off its subviewable.
DataWarehousePylon::~DataWarehousePylon()
{
    stopTracking();
    unregisterPresence();
    releaseBuffers();
    if (helper_ != nullptr)
        helper_->subthob()->releaseSubthob();
    contentVp_->deleteMe();
}

// Shared by the constructor and the reboot path. It leaves store_ alone, which only the
// constructor clears, so a reboot keeps the last record's values. The buffers dropped here are
// made again at the next change to Operating, which finds vbuf_ null.
void DataWarehousePylon::clearConfiguredState()
{
    stopTracking();
    unregisterPresence();
    releaseBuffers();
    lastPoll_ = 0.0;
    refFrame_.setFromPos(Triple(0, 0, 0));
}

// runMode_ only ever holds Operating or Frozen. A reboot request is carried out and then recorded
// as Frozen, so a second reboot request is not stopped by the equality test and clears the state
// again.
void DataWarehousePylon::setRunMode(int mode)
{
    FidInnerScope inside(this);
    if (mode == runMode_)
        return;
    if (mode == RunModeOperating) {
        // Switched before the viewer is asked for below, so that the question goes to a contentVp_
        // that is already operating.
        contentVp_->setRunMode(RunModeOperating);
        runMode_ = RunModeOperating;
        // Drawn only where there is a viewer.
        if (PixViewer* viewer = contentVp_->viewer()) {
            if (helper_ == nullptr) {
                helper_ = NewPoxViewableHelper1();
                helper_->setName(DataWarehousePylonTypeName);
                helper_->setNumSubviewables(1);
                helper_->setViewable(this);
            }
            helper_->setViewer(viewer);
            helper_->subthob()->setRunMode(RunModeOperating);
            // Subviewable 0's two state values; shown only while the presence is registered.
            if (ViewerSubviewableDescNode* node = helper_->subviewable(0)) {
                node->wordPair[0] = 4;
                node->wordPair[1] = 1;
            }
            helper_->setSubviewableEnabled(0, 0);
            // Skipped when the buffers survived a freeze, since only a reboot or destruction
            // releases them.
            if (vbuf_ == nullptr) {
                RenderSettingsBlock block;
                helper_->renderSettings(&block);
                makeBuffers(block.vertexBufferFactory);
            }
        }
        return;
    }
    if (runMode_ == RunModeOperating) {
        // Forgets the avatars inside without sending departures. After a return to Operating, the
        // next poll takes those still inside for new ones and reports them as entering again.
        stopTracking();
        if (helper_ != nullptr)
            helper_->subthob()->setRunMode(RunModeFrozen);
    }
    if (mode == RunModeReboot) {
        clearConfiguredState();
        contentVp_->setRunMode(RunModeReboot);
    }
    runMode_ = RunModeFrozen;
}

// The result is a bare void*, and with several base classes each base can sit at a different
// address in the object. Each branch therefore casts to exactly the interface asked for, and the
// caller must cast back to that same type.
void* DataWarehousePylon::getInterface(const StringId& name, int index)
{
    FidInnerScope inside(this);
    // Stricter than the branches below: the presence interface answers to index 0 alone, while the
    // others also accept negative indexes such as -1.
    if (name == InterfaceStringId<PiWobPresence>())
        return index == 0 ? static_cast<PiWobPresence*>(this) : nullptr;
    if (index <= 0 && name == InterfaceStringId<PiDira>())
        return static_cast<PiDira*>(this);
    if (index <= 0 && name == InterfaceStringId<PixEditableObject>())
        return static_cast<PixEditableObject*>(&editable_);
    if (index <= 0 && name == InterfaceStringId<PixWobClickable>())
        return static_cast<PixWobClickable*>(this);
    if (index <= 0 && name == InterfaceStringId<PixViewable>())
        return static_cast<PixViewable*>(this);
    return nullptr;
}

void DataWarehousePylon::setDoid(u64 doid)
{
    FidInnerScope inside(this);
    doid_ = doid;
    contentVp_->setDoid(doid);
}

void DataWarehousePylon::setEnvironment(PixEnvironment* environment)
{
    FidInnerScope inside(this);
    environment_ = environment;
    contentVp_->setEnvironment(environment);
}

unsigned DataWarehousePylon::daspPrettyPrint(char* buffer, int size, PoTbuf* state)
{
    FidInnerScope inside(this);
    if (buffer == nullptr || size <= 0)
        return 0;
    const int n = DataWarehousePylonDaspPrettyPrintTbuf(buffer, static_cast<unsigned>(size), state);
    return n > 0 ? static_cast<unsigned>(n) : 0u;
}

unsigned DataWarehousePylon::daspPrettyParse(PoTbuf*& state, const char* text, int length)
{
    FidInnerScope inside(this);
    if (text == nullptr || length <= 0)
        return 0;
    // Parsed into a local so that the caller's state is replaced only when some text was consumed.
    // On a zero return it still holds what it held before.
    PoTbuf* out = nullptr;
    const unsigned used = DataWarehousePylonDasp::daspPrettyParse(&out, text, static_cast<unsigned>(length));
    if (used != 0)
        state = out;
    return used;
}

// Needs every listed field to have arrived, including the sizes of the shapes not selected. The
// object name is not among them, and name() copes with its absence by returning an empty Name.
bool DataWarehousePylon::readyToGoOperating()
{
    FidInnerScope inside(this);
    const DataWarehousePylonDaspStore& s = store_;
    return s.globalPresent && s.localPresent && s.fieldsInUseBitsPresent && s.secondsBetweenPollsPresent &&
           s.shapePresent && s.spherePresent && s.boxPresent && s.conePresent;
}

Name DataWarehousePylon::name()
{
    FidInnerScope inside(this);
    if (store_.namePresent == 0)
        return Name();
    const StringId n(store_.name.name);
    return Name(n.chars() != nullptr ? n.chars() : u"");
}

int DataWarehousePylon::step()
{
    FidInnerScope inside(this);
    // Must come before the rest of the step. The callbacks it leads to refresh position_,
    // orientation_ and volume_, and set presenceStale_ for the update further down.
    store_.notify(&storeUser_);
    // Read on each step, so switching the variable adds or removes the presence while the pylon
    // runs. With no environment it counts as off.
    const bool show = environment_ != nullptr && environment_->integerVariable(DataWarehousePylonDisplayEnvName, 0) != 0;
    if (show && presenceNode_ == nullptr)
        registerPresence();
    else if (!show && presenceNode_ != nullptr)
        unregisterPresence();
    if (helper_ != nullptr && contentVp_->viewer() != nullptr)
        if (ViewerSubviewableDescNode* node = helper_->subviewable(0)) {
            node->centre = position_;
            node->radius = volume_.boundingRadius();
        }
    // Covers both a moved or resized volume and a presence added earlier in this same step,
    // because registerPresence() raises the flag too. Without a node the flag stays up until there
    // is one.
    if (presenceStale_ && presenceNode_ != nullptr) {
        presenceStale_ = false;
        if (PixWobPresenceDirectory* dir = contentVp_->wobPresenceDirectory())
            dir->updatePresence(presenceNode_, position_, volume_.boundingRadius());
    }
    if (diraType_ == 1) {
        const double now = (clock_ != nullptr ? clock_ : PlatformDefaultTimeClock())->time();
        // The comparison is strict: with a last poll at 10.0 and an interval of 2.0, a step at
        // 12.0 does nothing and one at 12.1 polls.
        if (lastPoll_ + store_.secondsBetweenPolls < now) {
            // Moves on from the current time rather than by adding the interval, so a long gap
            // between steps gives one poll and not a burst of them. It also advances while
            // recording is off, when poll() returns at once.
            lastPoll_ = now;
            poll(now);
        }
        store_.flush(this, &storeUser_, 0);
    }
    return (store_.fieldsInUseBits & PylonRecordingOn) != 0 ? 1 : 0;
}

// --- Records -----------------------------------------------------------------------------------

bool DataWarehousePylon::takeDasp(PoTbuf* buffer, u32 offset, u32 length)
{
    FidInnerScope inside(this);
    DataWarehousePylonDasp record{};
    unsigned used = 0;
    if (DataWarehousePylonDaspDemarshal(buffer, offset, length, &record, &used) != Ok)
        return false;
    receive(record);
    buffer->deleteMe(TBUF_HERE);
    return true;
}

void DataWarehousePylon::receive(const DataWarehousePylonDasp& record)
{
    store_.store(record);
}

bool DataWarehousePylon::doTbuf(PoTbuf* tbuf)
{
    PiDobDaspSink* out = contentVp_->daspSender();
    return out != nullptr && out->takeDasp(tbuf, 0, tbuf->length());
}

void DataWarehousePylon::StoreUser::updateHostEntry()
{
    owner_->contentVp_->ownDiraOperation(true, true);
}

// The local part is measured in the frame that the global part sets up, so a new global means the
// position has to be worked out again even if the local part did not change.
void DataWarehousePylon::digestGlobal()
{
    WobSetFrame(&refFrame_, store_.global);
    digestLocal();
}

void DataWarehousePylon::digestLocal()
{
    // When the two parts do not belong together, the method stops here: the orientation stays as
    // it was and the presence is not marked for an update.
    if (!WobLocalPosition(refFrame_, store_.global, store_.local, &position_)) {
        ZLOG(sLog, 4, u"DataWarehousePylon %lld: global parity mismatch\n", static_cast<long long>(doid_));
        return;
    }
    // The compass gives the orientation at this place, and the heading is a turn applied before
    // it. The inverse is kept because poll() and clickTest() use it to bring world points into the
    // volume's own axes. With no compass, the previous orientation and inverse stay in force.
    if (PixRovivCompass* compass = contentVp_->rovivCompass()) {
        FastOri o;
        compass->orientationAt(position_, &o);
        FastOri turn;
        turn.setHpr(store_.local.heading, 0.0, 0.0);
        o.preApply(turn);
        orientation_ = o;
        FastOri::invert(o, &inverseOrientation_);
    }
    presenceStale_ = true;
}

void DataWarehousePylon::rebuildVolume()
{
    // Starts from a fresh volume so that sizes of the former shape do not linger. A box changed to
    // a sphere would otherwise keep its old b and c.
    volume_ = PylonVolume();
    volume_.shape = store_.shape;
    switch (store_.shape) {
    case PylonShapeSphere:
        volume_.a = store_.sphere.radius;
        break;
    case PylonShapeBox:
        volume_.a = store_.box.width;
        volume_.b = store_.box.height;
        volume_.c = store_.box.length;
        break;
    case PylonShapeCone:
        // For a cone, a is the radius and b the height, while the store's cone is filled with the
        // height first. clickTest() relies on this assignment.
        volume_.a = store_.cone.radius;
        volume_.b = store_.cone.height;
        break;
    default:
        break;
    }
    presenceStale_ = true;
}

// --- Settings ----------------------------------------------------------------------------------

WobPlaceResult DataWarehousePylon::setPosition(const Triple& position, u32 layer, bool remove)
{
    // Another layer: the move that follows makes a new frame.
    if (store_.globalPresent && (layer & 0xFFu) != store_.global.globalLayer)
        refFrame_.setFromPos(Triple(0, 0, 0));
    bool newFrame = false;
    const WobPlaceResult r = WobPlace(&refFrame_, &store_.global, &store_.local, position, layer, remove, &newFrame);
    if (r != WobPlaceResult::Ok)
        return r;
    // The global part is posted only when the move needed a new frame. A move within the present
    // frame changes the local part alone.
    if (newFrame)
        store_.postGlobal(&storeUser_, 1);
    store_.postLocal(&storeUser_, 1);
    return WobPlaceResult::Ok;
}

void DataWarehousePylon::setFieldsInUse(u32 bits)
{
    // Bits outside the three known ones are dropped, so 0xF is stored as 0x7.
    store_.fieldsInUseBits = bits & (PylonRecordingOn | PylonRecordVehicles | PylonRecordTools);
    store_.postFieldsInUseBits(&storeUser_, 1);
}

bool DataWarehousePylon::setPollTime(double seconds)
{
    if (!InRange(seconds, 0.5, 3600.0))
        return false;
    // Rounds to the nearest half second, counted from the minimum of 0.5. For 1.3: 0.8 * 2 + 0.5
    // is 2.1, cut to 2, then 2 / 2 + 0.5 gives 1.5.
    store_.secondsBetweenPolls = std::trunc((seconds - 0.5) * 2.0 + 0.5) / 2.0 + 0.5;
    store_.postSecondsBetweenPolls(&storeUser_, 1);
    return true;
}

bool DataWarehousePylon::setShape(u32 shape)
{
    // The shape is unsigned, so this single test also refuses a negative number converted to u32.
    if (shape >= 3)
        return false;
    store_.shape = shape;
    store_.postShape(&storeUser_, 1);
    return true;
}

namespace {

// Rounds to the nearest 0.2, counted from the minimum of 0.2. For 1.33: 1.13 * 5 + 0.5 is 6.15,
// cut to 6, then 6 / 5 + 0.2 gives 1.4. Cutting with trunc rounds properly only for values of at
// least 0.2, so callers check LengthOk() first.
double RoundLength(double v)
{
    return std::trunc((v - 0.2) * 5.0 + 0.5) / 5.0 + 0.2;
}

}  // namespace

bool DataWarehousePylon::setSphere(double radius)
{
    if (!LengthOk(radius))
        return false;
    store_.sphere.radius = RoundLength(radius);
    store_.postSphere(&storeUser_, 1);
    return true;
}

bool DataWarehousePylon::setBox(double width, double height, double length)
{
    // All three are checked before anything is written, so one bad size leaves the whole box as it
    // was.
    if (!LengthOk(width) || !LengthOk(height) || !LengthOk(length))
        return false;
    store_.box = {RoundLength(width), RoundLength(height), RoundLength(length)};
    store_.postBox(&storeUser_, 1);
    return true;
}

bool DataWarehousePylon::setCone(double height, double radius)
{
    if (!LengthOk(height) || !LengthOk(radius))
        return false;
    // Both members are doubles, so swapping them would still compile. The order here is height,
    // then radius.
    store_.cone = {RoundLength(height), RoundLength(radius)};
    store_.postCone(&storeUser_, 1);
    return true;
}

bool DataWarehousePylon::setLength(PylonLength which, double value)
{
    if (!LengthOk(value))
        return false;
    const double v = RoundLength(value);
    switch (which) {
    case PylonLength::SphereRadius:
        store_.sphere.radius = v;
        store_.postSphere(&storeUser_, 1);
        break;
    case PylonLength::BoxWidth:
    case PylonLength::BoxHeight:
    case PylonLength::BoxLength:
        (which == PylonLength::BoxWidth ? store_.box.width
         : which == PylonLength::BoxHeight ? store_.box.height
                                           : store_.box.length) = v;
        // The three box sizes travel together: changing one posts the whole box, with the other
        // two at their stored values.
        store_.postBox(&storeUser_, 1);
        break;
    case PylonLength::ConeHeight:
    case PylonLength::ConeRadius:
        (which == PylonLength::ConeHeight ? store_.cone.height : store_.cone.radius) = v;
        store_.postCone(&storeUser_, 1);
        break;
    }
    return true;
}

double DataWarehousePylon::length(PylonLength which) const
{
    switch (which) {
    case PylonLength::SphereRadius: return store_.sphere.radius;
    case PylonLength::BoxWidth: return store_.box.width;
    case PylonLength::BoxHeight: return store_.box.height;
    case PylonLength::BoxLength: return store_.box.length;
    case PylonLength::ConeHeight: return store_.cone.height;
    case PylonLength::ConeRadius: return store_.cone.radius;
    }
    return 0.0;
}

bool DataWarehousePylon::setHeading(double heading)
{
    if (!InRange(heading, -181.0, 180.0))
        return false;
    store_.local.heading = WobRoundHeading(heading);
    store_.postLocal(&storeUser_, 1);
    return true;
}

bool DataWarehousePylon::setObjectName(const StringId& name)
{
    const WChar* text = name.chars() != nullptr ? name.chars() : u"";
    // Counts UTF-16 units, not visible characters: 127 are accepted and 128 refused. A character
    // outside the basic plane takes two.
    if (std::char_traits<WChar>::length(text) >= 128)
        return false;
    store_.name.name = StringIdToStringIdLeaky(name);
    store_.postName(&storeUser_, 1);
    return true;
}

// --- Picking and editing -----------------------------------------------------------------------

bool DataWarehousePylon::clickTest(const Triple& a, const Triple& b, Triple* point)
{
    FidInnerScope inside(this);
    Triple la = a, lb = b;
    // The offset has to be removed before the rotation, because the inverse turns about the origin
    // and would otherwise swing the pylon's world position around as well.
    la.subtract(position_);
    lb.subtract(position_);
    FastOri::apply(la, inverseOrientation_, &la);
    FastOri::apply(lb, inverseOrientation_, &lb);
    Triple hit(0, 0, 0), normal(0, 0, 0);
    bool ok = false;
    switch (volume_.shape) {
    case PylonShapeSphere:
        ok = MathLineIntersectsOrContainedBySphere(la, lb, Triple(0, 0, 0), volume_.a, &hit);
        break;
    case PylonShapeBox:
        // The volume holds full sizes and the test takes half sizes, so a box 4 wide reaches 2 to
        // either side of the pylon.
        ok = MathLineIntersectsOrContainedByAxisAlignedBox(la, lb, Triple(0, 0, 0), volume_.a / 2, volume_.b / 2,
                                                           volume_.c / 2, &hit);
        break;
    case PylonShapeCone:
        // A cone is tested as a cylinder placed half its height up the local y axis, unlike the
        // sphere and the box, which are placed at the origin.
        ok = MathLineIntersectsCylinder(Triple(0, volume_.b / 2, 0), volume_.b, volume_.a, FastOri::identity(), la,
                                        lb, &hit, &normal);
        break;
    default:
        break;
    }
    if (!ok)
        return false;
    // The way back to world coordinates undoes the two steps in reverse: rotate first, then add
    // the position.
    FastOri::apply(hit, orientation_, &hit);
    hit.add(position_);
    *point = hit;
    return true;
}

bool DataWarehousePylon::editingFrame(Mat4Float* matrix, Triple* position, FastOri* orientation)
{
    // False unless Operating, in which case none of the three outputs is written.
    FidInnerScope inside(this);
    if (runMode_ != RunModeOperating)
        return false;
    Triple low, high;
    volume_.extent(&low, &high);
    Extent e;
    e.set(low, high);
    *matrix = ExtentToMat4Float(e);
    *position = position_;
    *orientation = orientation_;
    return true;
}

void DataWarehousePylon::render(u8*)
{
    FidInnerScope inside(this);
    // Without a registered presence nothing is drawn, even if the viewer calls this.
    if (presenceNode_ == nullptr || helper_ == nullptr)
        return;
    RenderSettingsBlock block;
    helper_->renderSettings(&block);
    if (block.rendererHandle != nullptr)
        drawVolume(block.rendererHandle, position_);
}

void DataWarehousePylon::drawVolume(PixRenderer* r, const Triple& at)
{
    r->resetState();
    r->setColorRgb(255, 255, 255);
    r->setLightingMode(0);
    r->setCullBackFaces(false);
    r->setLineWidth(3.0f);
    r->setTransform(at, orientation_, 1.0);
    if (vbuf_ == nullptr)
        return;
    auto* out = static_cast<PylonLineVertex*>(vbuf_->beginUpdate());
    // The capacity passed in limits what may be written to the mapped buffer, and n is the number
    // of vertices actually used.
    const int n = volume_.lines(out, static_cast<int>(PylonDrawVertexCapacity));
    // The level colours (0xAARRGGBB) go to the core as red, green, blue, alpha in memory.
    for (int i = 0; i < n; ++i) {
        const u32 c = out[i].colour;
        // Swaps red and blue and keeps alpha and green in place: 0xFF112233 becomes 0xFF332211,
        // which a little-endian machine stores as the bytes 11 22 33 FF.
        out[i].colour = (c & 0xFF00FF00u) | (c & 0xFFu) << 16 | (c >> 16 & 0xFFu);
    }
    vbuf_->setNumVertices(n);
    // Ends the update before the test for zero vertices, so that the early return cannot leave the
    // buffer open.
    vbuf_->endUpdate();
    if (n == 0)
        return;
    // Each pair of consecutive vertices is one line: as many indices as vertices.
    ibuf_->beginUpdate();
    // Only the count changes. The index values written once by makeBuffers() still fit, since
    // vertex i is always index i and at most 3,072 of the 6,144 are needed.
    ibuf_->setNumIndexes(n);
    ibuf_->endUpdate();
    r->drawBbuf(bbuf_->asBbuf());
}

void DataWarehousePylon::makeBuffers(PixRenVbufFactory* factory)
{
    if (factory == nullptr)
        return;
    vbuf_ = factory->newVbuf(static_cast<int>(PylonDrawVertexCapacity), PylonDrawVertexFormat, __FILE__, __LINE__);
    ibuf_ = factory->newIbuf(static_cast<int>(PylonDrawIndexCapacity), __FILE__, __LINE__);
    bbuf_ = factory->newBbuf();
    // All three or none: a partial set is released again. drawVolume() tests only vbuf_ before it
    // uses the other two, so it depends on this.
    if (vbuf_ == nullptr || ibuf_ == nullptr || bbuf_ == nullptr) {
        releaseBuffers();
        return;
    }
    RenVertexIndex* indices = ibuf_->beginUpdate();
    for (u32 i = 0; i < PylonDrawIndexCapacity; ++i)
        indices[i] = static_cast<RenVertexIndex>(i);
    ibuf_->endUpdate();
    ibuf_->setPrimitiveType(RenPrimitiveLines);
    bbuf_->addIbuf(ibuf_->asIbuf());
    bbuf_->addVbuf(vbuf_->asVbuf());
}

void DataWarehousePylon::releaseBuffers()
{
    RenReleaseBundle(bbuf_, vbuf_, ibuf_);
}

// --- Watching ----------------------------------------------------------------------------------

int DataWarehousePylon::trackedCount() const
{
    int n = 0;
    for (const PylonEntityNode* p = tracked_; p != nullptr; p = p->next)
        ++n;
    return n;
}

// Compares who is inside now with the tracked list. If A and B were tracked and B and C are
// inside, C is sent as entered, A as left, and the list ends up as B, C.
void DataWarehousePylon::poll(double t)
{
    FidInnerScope inside(this);
    if ((store_.fieldsInUseBits & PylonRecordingOn) == 0)
        return;
    PixWobPresenceDirectory* dir = contentVp_->wobPresenceDirectory();
    if (dir == nullptr)
        return;
    // Clears the marks first. A node still unmarked after the search belongs to an avatar that was
    // not found inside.
    for (PylonEntityNode* p = tracked_; p != nullptr; p = p->next)
        p->seen = false;
    static const StringId avatarFace = InterfaceStringId<PiWobAvatar>();
    std::vector<PylonEntityNode*> fresh;
    // A coarse search by bounding sphere. It can return presences near the volume but outside it,
    // which the contains() test below sorts out in local axes.
    PixWobPresenceIterator* it = dir->presencesInSphere(position_, volume_.boundingRadius());
    while (PiWobPresence* presence = it->nextPresence()) {
        auto* avatar = static_cast<PiWobAvatar*>(presence->presenceQueryInterface(avatarFace, -1));
        if (avatar == nullptr)
            continue;
        const u64 step = presence->presenceCurrentStep();
        // An avatar skipped here counts as not found, so one already tracked is reported as having
        // left.
        if (step == 0)
            continue;
        Triple where;
        double radius = 0.0;
        presence->presencePositionAt(step, &where, &radius);
        Triple local = where;
        local.subtract(position_);
        FastOri::apply(local, inverseOrientation_, &local);
        // Skips before lastPosition is updated, so a departure carries the last polled position
        // inside the volume and not the one outside it.
        if (!volume_.contains(local))
            continue;
        PylonEntityNode* node = tracked_;
        while (node != nullptr && node->avatar != avatar)
            node = node->next;
        // Newcomers are not in tracked_ yet. Looking through them as well keeps an avatar that
        // turns up twice in one search from getting two nodes and two entry facts.
        if (node == nullptr)
            for (PylonEntityNode* n : fresh)
                if (n->avatar == avatar)
                    node = n;
        if (node != nullptr) {
            node->seen = true;
            node->lastPosition = where;
            continue;
        }
        node = new PylonEntityNode();
        node->pylon = this;
        node->avatar = avatar;
        node->seen = true;
        node->lastPosition = where;
        // The context is set before the watch begins, so a termination already has a node to
        // report to.
        node->watch.setContext(node);
        node->watch.watch(avatar);
        fresh.push_back(node);
    }
    it->releaseIterator();
    for (PylonEntityNode* n : fresh)
        sendFact(n->avatar, n->lastPosition, true, t);
    // link points at the pointer that leads to the current node, so the first node is removed in
    // the same way as a later one, without a special case.
    PylonEntityNode** link = &tracked_;
    while (*link != nullptr) {
        PylonEntityNode* n = *link;
        if (n->seen) {
            link = &n->next;
            continue;
        }
        *link = n->next;
        // Sent before the node is freed, as the avatar pointer and last position come from it. The
        // avatar is still there to ask, because a terminated one has its node dropped through the
        // watch.
        sendFact(n->avatar, n->lastPosition, false, t);
        n->watch.watch(nullptr);
        delete n;
    }
    // After the sweep, link rests on the null at the end of the list, so newcomers are appended in
    // the order in which they were found.
    for (PylonEntityNode* n : fresh) {
        n->next = nullptr;
        *link = n;
        link = &n->next;
    }
}

// Does nothing if the node is not in the list. Its next pointer is read for relinking before the
// delete.
void DataWarehousePylon::dropNode(PylonEntityNode* node)
{
    for (PylonEntityNode** link = &tracked_; *link != nullptr; link = &(*link)->next) {
        if (*link == node) {
            *link = node->next;
            node->watch.watch(nullptr);
            delete node;
            return;
        }
    }
}

// Empties the list silently, and is harmless on an empty one, as in the constructor.
void DataWarehousePylon::stopTracking()
{
    while (tracked_ != nullptr) {
        PylonEntityNode* n = tracked_;
        tracked_ = n->next;
        n->watch.watch(nullptr);
        delete n;
    }
}

void DataWarehousePylon::sendFact(PiWobAvatar* avatar, const Triple& position, bool entered, double t)
{
    PixDataWarehouseFactSender* sender = contentVp_->dataWarehouseFactSender();
    if (sender == nullptr)
        return;
    DataWarehouseEvent e;
    e.kind = entered ? PylonFactEntered : PylonFactLeft;
    e.firstDoid = doid_;
    // The carried tool and the vehicle, only from an avatar with a humanoid skeleton.
    auto* skeleton = static_cast<PixAnimatableSkeleton*>(
        avatar->getInterface(InterfaceStringId<PixAnimatableSkeleton>(), -1));
    // Both interfaces are required. When either is missing or the recording bit is off, the event
    // keeps its default ids.
    if (skeleton != nullptr && avatar->getInterface(InterfaceStringId<PixHumanoid>(), -1) != nullptr) {
        if ((store_.fieldsInUseBits & PylonRecordTools) != 0)
            e.secondDoid = skeleton->heldObjectDoid(2);
        if ((store_.fieldsInUseBits & PylonRecordVehicles) != 0)
            e.thirdDoid = skeleton->vehicleDoid();
    }
    // Kept in a local until the event has been sent, because the text assigned to pylonName comes
    // from it. A pylon without a name sends an empty one.
    const StringId name(store_.namePresent ? StringId(store_.name.name) : GetStringId(u""));
    e.pylonName = name.chars() != nullptr ? name.chars() : u"";
    // Narrows to 32-bit floats, which are 0.5 apart between about 4.2 and 8.4 million, so finer
    // detail is lost at coordinates that large.
    const float where[3] = {static_cast<float>(position.x()), static_cast<float>(position.y()),
                            static_cast<float>(position.z())};
    sender->sendDataWarehouseEvent(e, avatar->doid(), where, t);
}

// --- Presence ----------------------------------------------------------------------------------

void DataWarehousePylon::registerPresence()
{
    PixWobPresenceDirectory* dir = contentVp_->wobPresenceDirectory();
    // With no directory the node stays null, so step() tries again each time while the display
    // variable is on.
    if (dir == nullptr)
        return;
    presenceNode_ = dir->addPresence(this);
    presenceStale_ = true;
    if (helper_ != nullptr && contentVp_->viewer() != nullptr)
        helper_->setSubviewableEnabled(0, 1);
}

// May be called repeatedly, since a null node ends it at once. The node is forgotten even when the
// directory is no longer available to remove it from.
void DataWarehousePylon::unregisterPresence()
{
    if (presenceNode_ == nullptr)
        return;
    if (PixWobPresenceDirectory* dir = contentVp_->wobPresenceDirectory())
        dir->removePresence(presenceNode_);
    presenceNode_ = nullptr;
    presenceStale_ = false;
    if (helper_ != nullptr)
        helper_->setSubviewableEnabled(0, 0);
}

u64 DataWarehousePylon::presenceCurrentStep()
{
    return static_cast<u64>(contentVp_->currentStepNumber());
}

// The step asked for is ignored: the answer is the current position with the volume's bounding
// radius, the same pair that step() gives the directory.
int DataWarehousePylon::presencePositionAt(u64, Triple* position, double* radius)
{
    FidInnerScope inside(this);
    *position = position_;
    *radius = volume_.boundingRadius();
    return 0;
}

int DataWarehousePylon::presenceOrientationAt(u64, FastOri* orientation)
{
    *orientation = orientation_;
    return 0;
}
