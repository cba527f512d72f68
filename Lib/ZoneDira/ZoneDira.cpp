/*
 * Keeps a carried zone in step with the records of the world object that owns it. Incoming records
 * pass through takeDasp to receive, which splits them between the store and the zone; digestGlobal
 * and digestLocal turn the stored position records into position_ and orientation_ and hand these
 * to the zone. Edits run the other way: setPosition, setHeading and setObjectName change the store
 * and post the record. step notifies, steps the zone, matches the presence to the zone's display
 * and sends pending records. The zone exists only once setEnvironment has found a zone manager, so
 * zone_ is tested before use.
 */
#include "ZoneDira/ZoneDira.h"

#include "ContentVp/ContentVp1.h"
#include "Dira/DiraFactoryRegistrant.h"
#include "Dira/PixDiraAdmin.h"
#include "Dira/PoxSubthobMan.h"
#include "Editor/PixEditableObject.h"
#include "Fid/Fid.h"
#include "LogApi/Log.h"
#include "Roviv/RovivSingleBall.h"
#include "Tbuf/PoTbuf.h"
#include "World/PixWobPresenceDirectory.h"
#include "Zone/Zone.h"
#include "ZoneDira/WobPlacement.h"
#include "ZoneApi/PixZoneMan.h"

#include <cmath>

static LogFacilityHandle sLog(u"Zone");

namespace {

class ZoneFactory final : public PiDiraFactory
{
public:
    StringId typeName() override
    {
        static const StringId name = GetStringId(ZoneDiraTypeName);
        return name;
    }
    unsigned diraHeapSize() override { return ZoneDiraHeapSize; }
    unsigned diraLowWaterFids() override { return ZoneDiraLowWaterFids; }
    PiDira* createDira() override { return new ZoneDira(); }
};

PiDiraFactory* MakeZoneFactory()
{
    // Built on the first call, so it is ready however early during static initialisation the
    // registrant below asks for it.
    static ZoneFactory factory;
    return &factory;
}

const DiraFactoryRegistrant sRegistrant(MakeZoneFactory);

}  // namespace

ZoneDira::ZoneDira() : contentVp_(NewContentVp1())
{
    store_.clear();
    refFrame_.setFromPos(Triple(0, 0, 0));
}

ZoneDira::~ZoneDira()
{
    // Must come first: withdrawing the presence still uses both zone_ and contentVp_, which are
    // released below.
    unregisterPresence();
    delete zone_;
    if (contentVp_ != nullptr)
        contentVp_->deleteMe();
}

// --- The host's face -------------------------------------------------------------------------

void ZoneDira::setRunMode(int mode)
{
    FidInnerScope inside(this);
    // A repeated mode does nothing, so startOperating and stopOperating run once per change.
    if (mode == runMode_)
        return;
    const int old = runMode_;
    runMode_ = mode;
    if (mode == RunModeOperating)
        startOperating();
    else if (old == RunModeOperating)
        stopOperating();
    // The zone hears of the mode last, after startOperating has marked it properly configured.
    if (zone_ != nullptr)
        zone_->setRunMode(mode);
}

void* ZoneDira::getInterface(const StringId& name, int index)
{
    FidInnerScope inside(this);
    // Presence is answered for index 0 exactly, while the faces below also accept a negative
    // index. The zone's own face ignores the index and is null until a zone has been made.
    if (name == InterfaceStringId<PiWobPresence>())
        return index == 0 ? static_cast<PiWobPresence*>(this) : nullptr;
    if (index <= 0 && name == InterfaceStringId<PixViewable>())
        return static_cast<PixViewable*>(this);
    if (index <= 0 && name == InterfaceStringId<PixWobClickable>())
        return static_cast<PixWobClickable*>(this);
    if (index <= 0 && name == InterfaceStringId<PixEditableObject>())
        return static_cast<PixEditableObject*>(&editable_);
    if (index <= 0 && name == InterfaceStringId<PiDira>())
        return static_cast<PiDira*>(this);
    static const StringId zoneFace = GetStringId(u"PixZone");
    if (name == zoneFace || name == InterfaceStringId<PixZone>())
        return zone_ != nullptr ? static_cast<PixZone*>(zone_) : nullptr;
    return nullptr;
}

void ZoneDira::setDoid(u64 doid)
{
    FidInnerScope inside(this);
    doid_ = doid;
    contentVp_->setDoid(doid);
    if (zone_ != nullptr)
        zone_->setDoid(doid);
}

void ZoneDira::setDiraType(u32 type)
{
    FidInnerScope inside(this);
    diraType_ = type;
    if (zone_ != nullptr)
        zone_->setDiraType(static_cast<int>(type));
}

void ZoneDira::setEnvironment(PixEnvironment* environment)
{
    FidInnerScope inside(this);
    environment_ = environment;
    contentVp_->setEnvironment(environment);
    // A zone, once made, is kept: a later environment reaches contentVp_ alone. With no
    // environment or no manager nothing is made, and the next call tries again.
    if (zone_ != nullptr || environment == nullptr)
        return;
    PixZoneMan* man = GetZoneMan(environment);
    if (man == nullptr)
        return;
    zone_ = man->newZone();
    zone_->setZoneChangeListener(this);
    zone_->setDaspCodeBase(128);
    zone_->setDirectoryZone(false);
    zone_->setEnvironment(environment);
    // Doid, type and run mode may have been set before the zone existed, so the values kept so far
    // are handed over here.
    zone_->setDoid(doid_);
    zone_->setDiraType(static_cast<int>(diraType_));
    zone_->setRunMode(runMode_);
}

unsigned ZoneDira::daspPrettyPrint(char* buffer, int size, PoTbuf* state)
{
    FidInnerScope inside(this);
    if (buffer == nullptr || size <= 0)
        return 0;
    const int n = ZoneDiraDaspPrettyPrintTbuf(buffer, static_cast<unsigned>(size), state);
    return n > 0 ? static_cast<unsigned>(n) : 0u;
}

unsigned ZoneDira::daspPrettyParse(PoTbuf*& state, const char* text, int length)
{
    FidInnerScope inside(this);
    if (text == nullptr || length <= 0)
        return 0;
    PoTbuf* out = nullptr;
    const unsigned used = ZoneDiraDasp::daspPrettyParse(&out, text, static_cast<unsigned>(length));
    // The caller's state is replaced only when some text was used; otherwise it keeps its old
    // buffer.
    if (used != 0)
        state = out;
    return used;
}

// Needs both position records, because a local position has no meaning without the global record's
// frame. A missing zone does not hold the object back.
bool ZoneDira::readyToGoOperating()
{
    FidInnerScope inside(this);
    return store_.globalPresent != 0 && store_.localPresent != 0 &&
           (zone_ == nullptr || zone_->readyToGoOperating());
}

Name ZoneDira::name()
{
    FidInnerScope inside(this);
    if (store_.namePresent == 0)
        return Name();
    const StringId n(store_.name.name);
    return Name(n.chars() != nullptr ? n.chars() : u"");
}

int ZoneDira::step()
{
    FidInnerScope inside(this);
    store_.notify(&storeUser_);
    if (zone_ != nullptr) {
        zone_->step();
        // The presence follows the zone's display: it is added in the first step that finds the
        // zone shown and removed in the first that finds it hidden.
        const bool shown = zone_->isDisplayed();
        if (shown && presenceNode_ == nullptr)
            registerPresence();
        else if (!shown && presenceNode_ != nullptr)
            unregisterPresence();
    }
    // Runs after the registration above, so a presence added in this step gets its position and
    // radius in the same step. The flag limits updates to steps after a change.
    if (presenceStale_ && presenceNode_ != nullptr) {
        presenceStale_ = false;
        Triple p;
        double radius = 0.0;
        if (zone_ != nullptr)
            zone_->presencePositionAt(presenceCurrentStep(), &p, &radius);
        if (PixWobPresenceDirectory* dir = contentVp_->wobPresenceDirectory())
            dir->updatePresence(presenceNode_, position_, radius);
    }
    if (diraType_ == 1)
        sendPending();
    return 1;
}

// --- Records ---------------------------------------------------------------------------------

bool ZoneDira::takeDasp(PoTbuf* buffer, u32 offset, u32 length)
{
    FidInnerScope inside(this);
    ZoneDiraDasp record{};
    unsigned used = 0;
    // On failure the buffer is not deleted and stays with the caller; on success it is deleted
    // here once the record has been received.
    if (ZoneDiraDaspDemarshal(buffer, offset, length, &record, &used) != Ok)
        return false;
    receive(record);
    buffer->deleteMe(TBUF_HERE);
    return true;
}

void ZoneDira::receive(const ZoneDiraDasp& record)
{
    // These codes belong to the carried zone and bypass the store. The low byte is moved onto the
    // zone's own code base; for instance 0x103 gives 3 plus that base. Without a zone the record
    // is dropped.
    if ((record.code & 0xFFu) == 128 || record.code >= 0x100) {
        if (zone_ != nullptr) {
            ZoneDasp member = record.zone;
            member.code = (member.code & 0xFFu) + zone_->daspCodeBase();
            zone_->receiveMember(member);
        }
    } else {
        store_.store(record);
    }
    if (readyToGoOperating())
        store_.notify(&storeUser_);
}

bool ZoneDira::doTbuf(PoTbuf* tbuf)
{
    PiDobDaspSink* out = contentVp_->daspSender();
    return out != nullptr && out->takeDasp(tbuf, 0, tbuf->length());
}

void ZoneDira::sendPending()
{
    store_.flush(this, &storeUser_, 0);
}

void ZoneDira::wakeHost()
{
    contentVp_->ownDiraOperation(true, true);
}

// --- Position ----------------------------------------------------------------------------------

void ZoneDira::digestGlobal()
{
    // The frame must be set before digestLocal, which converts the local offsets through it.
    WobSetFrame(&refFrame_, store_.global);
    digestLocal();
    if (readyToGoOperating() && zone_ != nullptr)
        zone_->setPos(position_);
}

void ZoneDira::digestLocal()
{
    // Unequal parity means that the local record was written for another frame than the global one
    // held. Converting it would put the object in the wrong place, so the old position and
    // orientation stay.
    if (!WobLocalPosition(refFrame_, store_.global, store_.local, &position_)) {
        ZLOG(sLog, 4, u"Zone %lld: global parity mismatch\n", static_cast<long long>(doid_));
        return;
    }
    if (zone_ != nullptr)
        zone_->setPos(position_);
    if (PixRovivCompass* compass = contentVp_->rovivCompass()) {
        // The compass gives the orientation at this place on the world, and the heading is applied
        // to it as a turn. Without a compass the last orientation is kept, though the zone still
        // gets the heading below.
        FastOri o;
        compass->orientationAt(position_, &o);
        FastOri turn;
        turn.setHpr(store_.local.heading, 0.0, 0.0);
        o.preApply(turn);
        orientation_ = o;
        FastOri::invert(o, &inverseOrientation_);
        if (zone_ != nullptr)
            zone_->setOri(orientation_);
    }
    if (zone_ != nullptr)
        zone_->setHeading(store_.local.heading);
    presenceStale_ = true;
}

// Changes and posts the records but leaves position_ alone; digestLocal derives that from the
// store. A refused position or a delete posts nothing, although a delete still stores the layer.
WobPlaceResult ZoneDira::setPosition(const Triple& position, u32 layer, bool remove)
{
    bool newFrame = false;
    const WobPlaceResult r =
        WobPlace(&refFrame_, &store_.global, &store_.local, position, layer, remove, &newFrame);
    if (r != WobPlaceResult::Ok)
        return r;
    // The global record is posted only when the frame moved. With offsets of 200 on each axis the
    // local record is enough; 1,500 on one axis centres a new frame and flips the parity, so both
    // go out, global first.
    if (newFrame)
        store_.postGlobal(&storeUser_, 1);
    store_.postLocal(&storeUser_, 1);
    return WobPlaceResult::Ok;
}

bool ZoneDira::setHeading(double heading)
{
    // Written as a negated range test so that NaN is refused too.
    if (!(heading >= -181.0 && heading <= 180.0))
        return false;
    double h = WobRoundHeading(heading);
    // Tested after rounding, since rounding can reach the limit: 178.95 becomes 179.0 and wraps to
    // -181, and 179.5 becomes 179.6 and wraps to -180.4. The second rounding puts the result back
    // on the grid after the subtraction.
    if (h >= 179.0)
        h -= 360.0;
    h = WobRoundHeading(h);
    store_.local.heading = h;
    if (zone_ != nullptr)
        zone_->setHeading(h);
    store_.postLocal(&storeUser_, 1);
    return true;
}

bool ZoneDira::setObjectName(const StringId& name)
{
    const WChar* text = name.chars() != nullptr ? name.chars() : u"";
    size_t n = 0;
    while (text[n] != 0)
        ++n;
    // The same limit as WobNameFits; a refused name leaves the store unchanged. A null text is
    // taken as the empty name.
    if (n >= 128)
        return false;
    store_.name.name = StringIdToStringIdLeaky(name);
    store_.postName(&storeUser_, 1);
    return true;
}

// --- The zone ----------------------------------------------------------------------------------

void ZoneDira::onZoneHelperModified(Zone* zone)
{
    FidInnerScope inside(this);
    Triple p;
    zone->position(&p);
    const double radius = zone->boundingRadius();
    ZLOG(sLog, 5, u"ZoneDira::onZoneHelperModified: %llu, zoneHelper 0x%x, pos (%.1lf,%.1lf,%.1lf), radius %lf\n",
         static_cast<unsigned long long>(doid_), static_cast<u32>(reinterpret_cast<uintptr_t>(zone)), p.x(), p.y(),
         p.z(), radius);
    bool changed = false;
    if (radius != zoneRadius_) {
        zoneRadius_ = radius;
        changed = true;
    }
    Triple d = p;
    d.subtract(zonePosition_);
    // Moves of up to 1.0 from the last noted position are ignored, so small shifts do not reach
    // the admin. The comparison is with the noted position, so slow drift still adds up until it
    // counts.
    if (d.length() > 1.0) {
        zonePosition_ = p;
        changed = true;
    }
    if (!changed)
        return;
    Triple toZone = zonePosition_;
    toZone.subtract(position_);
    // The radii are measured from the object, not from the zone's centre, so they must span the
    // offset as well: a zone 30 away with radius 50 gives 80.
    const double reach = toZone.length() + zoneRadius_;
    if (PixDiraAdmin* admin = contentVp_->ownDira()) {
        admin->setPhysicsRadius(reach);
        admin->setViewRadius(reach);
    }
}

void ZoneDira::startOperating()
{
    contentVp_->setRunMode(RunModeOperating);
    if (PixDiraAdmin* admin = contentVp_->ownDira()) {
        admin->addInterestingSubthob(1, 128);
        admin->setIsUuDob(true);
    }
    if (zone_ != nullptr)
        zone_->setProperlyConfigured(true);
}

void ZoneDira::stopOperating()
{
    unregisterPresence();
    contentVp_->setRunMode(RunModeFrozen);
}

// --- Presence and view -------------------------------------------------------------------------

void ZoneDira::registerPresence()
{
    // Without a directory presenceNode_ stays null, so step tries again while the zone is
    // displayed.
    PixWobPresenceDirectory* dir = contentVp_->wobPresenceDirectory();
    if (dir == nullptr)
        return;
    presenceNode_ = dir->addPresence(this);
    if (zone_ != nullptr)
        zone_->setViewerVisible(true);
    presenceStale_ = true;
}

void ZoneDira::unregisterPresence()
{
    // Makes a second call harmless; step, stopOperating and the destructor can each get here.
    if (presenceNode_ == nullptr)
        return;
    if (PixWobPresenceDirectory* dir = contentVp_->wobPresenceDirectory())
        dir->removePresence(presenceNode_);
    presenceNode_ = nullptr;
    presenceStale_ = false;
    if (zone_ != nullptr)
        zone_->setViewerVisible(false);
}

u64 ZoneDira::presenceCurrentStep()
{
    return static_cast<u64>(contentVp_->currentStepNumber());
}

int ZoneDira::presencePositionAt(u64 step, Triple* position, double* radius)
{
    FidInnerScope inside(this);
    // Before a zone exists the base class answers; afterwards the zone supplies both position and
    // radius.
    if (zone_ == nullptr)
        return PiWobPresence::presencePositionAt(step, position, radius);
    return zone_->presencePositionAt(step, position, radius);
}

int ZoneDira::presenceOrientationAt(u64, FastOri* orientation)
{
    *orientation = orientation_;
    return 0;
}

bool ZoneDira::clickTest(const Triple& a, const Triple& b, Triple* point)
{
    FidInnerScope inside(this);
    return zone_ != nullptr && zone_->clickTest(a, b, point);
}

bool ZoneDira::editingFrame(Mat4Float* matrix, Triple* position, FastOri* orientation)
{
    FidInnerScope inside(this);
    if (runMode_ != RunModeOperating || zone_ == nullptr)
        return false;
    zone_->wallMatrix(matrix);
    *position = position_;
    *orientation = orientation_;
    return true;
}

void ZoneDira::render(u8* visible)
{
    FidInnerScope inside(this);
    // Draws nothing unless the presence is registered, which ties drawing to the zone being
    // displayed.
    if (presenceNode_ != nullptr && zone_ != nullptr)
        zone_->render(visible);
}
