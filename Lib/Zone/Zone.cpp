/*
 * Models a zone as an outline on one cube face plus a lowest and highest distance from the origin,
 * and answers containment, drawing, attribute and interface queries about it. Records received go
 * into store_; the methods ending in Changed copy them into members and mark the shape dirty. For
 * an active zone, step then rebuilds the polygon, its box and bounding sphere, and with them the
 * directory entry. Setters work the other way: they write into store_ and post the change, which
 * step flushes through the content provider's sender when diraType_ is 1. Much of the rest relies
 * on that order, because the heights need the position, and the directory and the viewer need the
 * sphere.
 */
#include "Zone/Zone.h"

#include "ContentVp/ContentVp1.h"
#include "Dira/PiDobDaspSink.h"
#include "Fid/Fid.h"
#include "GameKitApi/PixGameKitFramework.h"
#include "LogApi/Log.h"
#include "Math/Extent.h"
#include "Math/MathFunc.h"
#include "Math/MathGeometry.h"
#include "Tbuf/PiTbufSink.h"
#include "Tbuf/PoTbuf.h"
#include "UnicodeApi/StdlibU.h"
#include "World/PixWobPresenceDirectory.h"
#include "Dira/PoxSubthobMan.h"
#include "Zone/ZoneDisplay.h"
#include "Zone/ZoneEditable.h"
#include "Zone/ZoneMan.h"
#include "Math/ExtentToMat4Float.h"
#include "TerrainCoord/PixTerrainCoordSystem.h"
#include "ZoneApi/PixZoneChangeListener.h"
#include "ZoneApi/PixZoneViewer.h"
#include "ZamtaCore/HashFunctions.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

static LogFacilityHandle sLog(u"Zone");

namespace {

// Headings are kept in degrees; rebuildShape multiplies by this before taking the sine and cosine,
// so 90 becomes about 1.5708.
constexpr double DegreesToRadians = 0.0174532925199433;

// Record order of the opinions with the attribute name each answers under.
const char16_t* const OpinionNames[12] = {u"usePaintgun", u"useBuggy",      u"useJetpack",      u"useZamtaball",
                                          u"useZaruv",    u"useGameGear",   u"useClothing",     u"useForcefield",
                                          u"useLiveMap",  u"canDropAnything", u"canPickupAnything", u"usePortazone"};

// The opinion names interned once, kept for the process's life.
const std::vector<StringId>& OpinionIds()
{
    // Built on the first call and held through a pointer that is not deleted, so the returned
    // reference stays valid even while other statics are being destroyed at exit.
    static const std::vector<StringId>* ids = [] {
        auto* made = new std::vector<StringId>;
        for (const char16_t* n : OpinionNames)
            made->push_back(GetStringId(n));
        return made;
    }();
    return *ids;
}

// The scape attribute names: Name, Volume, NestLevel, VolumeThroughWalls of the sound scape, then
// of the music scape.
const std::vector<StringId>& ScapeIds()
{
    // scapeAttribute decodes a position in this list: dividing by 4 gives the scape and the
    // remainder gives the field. Position 6 is therefore scape 1, field 2, MusicScapeNestLevel.
    // Changing the order or the number of suffixes means changing that arithmetic too.
    static const std::vector<StringId>* ids = [] {
        auto* made = new std::vector<StringId>;
        for (const char16_t* p : {u"SoundScape", u"MusicScape"})
            for (const char16_t* suffix : {u"Name", u"Volume", u"NestLevel", u"VolumeThroughWalls"})
                made->push_back(GetStringId((std::u16string(p) + suffix).c_str()));
        return made;
    }();
    return *ids;
}

// The array has to follow the order of OpinionNames, because one index serves both: 4 pairs
// useZaruv with o.Dynavs. The caller keeps i between 0 and 11.
u32 Opinion(const ZoneDaspPermissionOpinions& o, int i)
{
    const u32 v[12] = {o.Paintguns, o.Buggies,      o.Jetpacks,     o.Zamtaballs,   o.Dynavs,         o.GameGear,
                       o.ChangeClothing, o.Forcefield, o.LiveMap, o.DropAnything, o.PickupAnything, o.Portazones};
    return v[i];
}

// Treats a null id and an id with no characters alike. The null test comes first because the
// second test reads through chars().
bool TextEmpty(const StringIdLeaky& s)
{
    return s.isNull() || s.chars()[0] == 0;
}

// The value travels as text for both types: type 1 carries decimal digits, which integerAttribute
// parses again, and type 2 carries the string itself.
EdpropValue NamedValue(int type, const StringId& name, const StringId& value)
{
    EdpropValue v;
    v.type = EdpropTypeNamedAttribute;
    v.namedAttribute.type = type;
    v.namedAttribute.name = StringIdToStringIdLeaky(name);
    v.namedAttribute.value = StringIdToStringIdLeaky(value);
    return v;
}

// std::to_string yields nothing but digits and perhaps a minus sign, so widening character by
// character loses nothing.
StringId DecimalText(long long n)
{
    const std::string s = std::to_string(n);
    std::u16string u(s.begin(), s.end());
    return GetStringId(u.c_str());
}

// Writes *out on success only, so a caller's preset value survives a failure. strtoll skips
// leading white space and stops at the first character that is no digit: "12abc" gives 12, while
// "abc" fails because nothing was consumed. A number too large for long long comes back as the
// nearest limit.
bool ParseDecimal(const WChar* text, long long* out)
{
    if (text == nullptr || *text == 0)
        return false;
    std::string s;
    for (const WChar* p = text; *p; ++p) {
        // One character outside ASCII refuses the whole text; narrowing it to a char would turn it
        // into some other character.
        if (*p > 127)
            return false;
        s.push_back(static_cast<char>(*p));
    }
    char* end = nullptr;
    const long long n = std::strtoll(s.c_str(), &end, 10);
    if (end == s.c_str())
        return false;
    *out = n;
    return true;
}

// The host record's sender of the carrying object as the store's sink: a refused buffer stays the
// store's, which deletes it.
class ZoneRecordSender final : public PiTbufSink
{
public:
    explicit ZoneRecordSender(PiDobDaspSink* out) : out_(out) {}
    // The sink's answer goes back unchanged, which is how the store learns whether the buffer was
    // taken.
    bool doTbuf(PoTbuf* tbuf) override { return out_->takeDasp(tbuf, 0, tbuf->length()); }
    void setTbufSinkListener(PiTbufSinkListener*) override {}
    Name name() override { return Name(u"Zone"); }

private:
    // Borrowed. step builds a sender on the stack around the provider's sink for a single flush.
    PiDobDaspSink* out_;
};

}  // namespace

// The zone owns the ZoneEditable made here and deletes it in the destructor. The manager is
// borrowed and may be null, so code that uses man_ tests it first.
Zone::Zone(ZoneMan1* man, bool directoryZone)
    : man_(man), directoryZone_(directoryZone), editable_(new ZoneEditable(this))
{
}

Zone::~Zone()
{
    // Goes first, while man_ and directoryNode are still usable; otherwise the directory would
    // keep an entry for a zone that no longer exists.
    removeFromDirectory();
    delete editable_;
    if (ownViewer_ != nullptr) {
        // viewer_ may have been pointed at another viewer since adoptViewer. It is cleared only
        // when it is the one about to be released.
        if (viewer_ == ownViewer_)
            viewer_ = nullptr;
        ownViewer_->releaseViewer();
    }
    if (contentVp_ != nullptr)
        contentVp_->deleteMe();
}

// The zone takes over the viewer and releases it in the destructor. viewer_ is the one used for
// drawing, while ownViewer_ records what has to be released. Null is accepted and leaves the zone
// without a viewer.
void Zone::adoptViewer(PixZoneViewer* viewer)
{
    ownViewer_ = viewer;
    viewer_ = viewer;
    if (viewer != nullptr)
        viewer->setViewable(static_cast<PixViewable*>(this));
}

PixEditableObject* Zone::editableObject()
{
    return editable_;
}

void Zone::setRunMode(int mode)
{
    if (mode == runMode_)
        return;
    const int old = runMode_;
    runMode_ = mode;
    // The directory lists a zone only while it operates, so leaving that mode withdraws the entry
    // before the provider is told of the new mode.
    if (old == RunModeOperating && mode != RunModeOperating)
        removeFromDirectory();
    if (contentVp_ != nullptr) {
        // Other run modes clear the provider's environment and doid: given again on starting.
        if (mode == RunModeOperating) {
            contentVp_->setEnvironment(environment_);
            contentVp_->setDoid(doid_);
        }
        // Comes after the environment and doid are handed over, so the provider already has both
        // when it starts operating.
        contentVp_->setRunMode(mode);
    }
    // The viewer is given the provider last, once the provider has been put into the operating
    // mode.
    if (mode == RunModeOperating && viewer_ != nullptr && contentVp_ != nullptr)
        viewer_->setContentViewProvider(contentVp_);
}

void Zone::setEnvironment(PixEnvironment* environment)
{
    // Kept as well as passed on, because setRunMode hands the stored value over again on entering
    // the operating mode. setDoid does the same, and both may be called before a provider exists.
    environment_ = environment;
    if (contentVp_ != nullptr)
        contentVp_->setEnvironment(environment);
}

void Zone::setDoid(u64 doid)
{
    doid_ = doid;
    if (contentVp_ != nullptr)
        contentVp_->setDoid(doid);
}

// Returns what came from records, and the links to user, client, listener and checker, to their
// starting values. The run mode, environment, doid, orientation, viewer and content provider are
// left as they are, so the zone can take a new configuration without being set up again.
void Zone::clearConfiguredState()
{
    removeFromDirectory();
    store_.clear();
    poly_.removeAllPoints();
    position_ = Triple(0, 0, 0);
    positionKnown_ = false;
    width_ = length_ = heading_ = 0;
    priority_ = zoneType_ = 0;
    // Heights are distances from the origin, not altitudes above ground, so this starting range
    // runs from the origin out to 6500000.
    maxHeight_ = 6500000.0;
    minHeight_ = 0.0;
    centre_ = Triple(0, 0, 0);
    radius_ = 0.0;
    shapeFace_ = 0;
    // An inverted box, with its minimum above its maximum, marks a zone without shape. No x is
    // both at least 1 and at most 0, so containsFacePoint refuses every point.
    boxMin_ = {1, 1};
    boxMax_ = {0, 0};
    for (Attribute& a : attributes_)
        a = Attribute();
    attributeSlots_ = 0;
    lastClubId_ = 0;
    active_ = dirty_ = false;
    user_ = nullptr;
    client_ = nullptr;
    changeListener_ = nullptr;
    checker_ = nullptr;
    // Each watch is cleared together with the pointer it guards, so a former user, client,
    // listener or checker cannot trigger a clean-up on a zone that has been reset.
    userWatch_.watch(nullptr);
    clientWatch_.watch(nullptr);
    listenerWatch_.watch(nullptr);
    checkerWatch_.watch(nullptr);
}

// --- Records -------------------------------------------------------------------------------

void Zone::receiveMember(const ZoneDasp& member)
{
    ZoneDasp m = member;
    // Incoming codes are offset by codeBase_, while the store works with codes counted from zero:
    // with a base of 100, code 103 is stored as 3. step passes the same base to flush for the way
    // out.
    m.code -= codeBase_;
    store_.store(m);
    // Until the common record has arrived, records are just collected. Notifying earlier would
    // build a zone from default position and size.
    if (readyToGoOperating())
        store_.notify(this);
}

// A record that cannot be demarshalled leaves the store untouched, and its result code goes back
// to the caller.
Result Zone::receiveBytes(const void* data, unsigned length)
{
    ZoneDasp m{};
    unsigned used = 0;
    const Result r = ZoneDaspDemarshal(data, length, &m, &used);
    if (r != Ok)
        return r;
    receiveMember(m);
    return Ok;
}

bool Zone::readyToGoOperating() const
{
    // A read-only zone counts as ready at once; any other zone waits for its common record.
    return readOnly_ || store_.commonPresent != 0;
}

void Zone::step()
{
    if (readOnly_)
        return;
    // Notifying comes before the work below, so that records still waiting reach the members and
    // can set dirty_ in time for this step's rebuild.
    store_.notify(this);
    if (active_) {
        if (diraType_ == 2)
            setViewerVisible(isDisplayed() && active_);
        // However many setters ran since the last step, the shape is rebuilt once. An inactive
        // zone stays dirty and is rebuilt in its first active step.
        if (dirty_)
            rebuildShape();
        // Follows the rebuild because it uses the centre_ and radius_ computed there.
        if (viewer_ != nullptr && isDisplayed())
            placeViewer();
    }
    // Changes are flushed just for this type, and just when the provider exists and offers a
    // sender; otherwise flush is not called in this step.
    if (diraType_ == 1 && contentVp_ != nullptr)
        if (PiDobDaspSink* out = contentVp_->daspSender()) {
            ZoneRecordSender sender(out);
            store_.flush(&sender, this, codeBase_);
        }
}

void Zone::commonChanged()
{
    const ZoneDaspCommon& c = store_.common;
    // Both flags are needed: a zone whose record says active still counts as inactive until it is
    // properly configured.
    active_ = store_.properlyConfigured != 0 && c.active != 0;
    const Triple pos(c.pos.xPos, c.pos.yPos, c.pos.zPos);
    // Zone positions lie around 6000000 from the origin, so a length below 1000000 suggests a
    // position that was not filled in. The log line comes before position_ is overwritten so that
    // it can show old and new.
    if (pos.length() < 1000000.0) {
        ZLOG(sLog, 4,
             u"bug 35601 - Zone[%08x] %s for doid %llu, got warehouseDigestCommon, new pos = ( %f, %f, %f ), old = ( %f, "
             u"%f, %f )",
             static_cast<u32>(reinterpret_cast<uintptr_t>(this)), diraType_ == 1 ? u"SOB" : u"CLOB",
             static_cast<unsigned long long>(doid_), pos.x(), pos.y(), pos.z(), position_.x(), position_.y(),
             position_.z());
    }
    width_ = c.width;
    length_ = c.length;
    priority_ = static_cast<int>(c.priority);
    heading_ = c.heading;
    zoneType_ = static_cast<int>(c.zoneType);
    position_ = pos;
    positionKnown_ = true;
    // Must follow the assignment of position_, from whose length the heights may be derived.
    computeHeights();
    dirty_ = true;
    // An inactive zone leaves the directory at once. A directory zone is rebuilt here without
    // waiting for step; another active zone stays dirty until step reaches it.
    if (!active_)
        removeFromDirectory();
    else if (directoryZone_)
        rebuildShape();
    if (c.dispersionExempt != 0 && c.maxCapacity == 0)
        ZLOG(sLog, 1, u"Zone (doid %llu) is dispersion exempt but has no max capacity!\n",
             static_cast<unsigned long long>(doid_));
    if (!dirty_)
        reportChange();
}

void Zone::properlyConfiguredChanged()
{
    // The configured flag is half of active_, so the whole common pass is run again: it may add
    // the zone to the directory or take it out.
    commonChanged();
}

void Zone::zoneClubIdChanged()
{
    // The client hears of an id only when it differs from the last one. lastClubId_ is updated
    // before the call, so a notification with the same id arriving during the call does not repeat
    // it.
    if (store_.zoneClubId != lastClubId_) {
        lastClubId_ = store_.zoneClubId;
        if (PixZoneClient* client = client_)
            FidGuardedCall(client, [&] { client->onZone(this); });
    }
}

void Zone::namedAttributeChanged(u32 index)
{
    if (index >= ZoneNamedAttributeCount)
        return;
    ZLOG(sLog, 5, u"Got Digest for Zone Attribute %d\n", static_cast<int>(index));
    const ZoneDaspNamedAttribute& a = store_.namedAttribute[index];
    Attribute& d = attributes_[index];
    d.type = static_cast<int>(a.attributeType);
    if (a.attributeType == 1) {
        d.name = StringId(a.attributeName);
        // The record holds the integer unsigned; the cast to s32 brings negative numbers back, so
        // 4294967295 becomes the text -1.
        d.value = DecimalText(static_cast<s32>(a.integer));
    } else if (a.attributeType == 2) {
        d.name = StringId(a.attributeName);
        d.value = StringId(a.string);
    } else {
        // Any other type empties the slot, which is how a removed attribute disappears from
        // attributes_.
        d.type = 0;
        d.name = GetStringId(u"");
        d.value = GetStringId(u"");
    }
    // One bit per slot lets attribute() visit just the slots in use; slot 3 is bit value 8. The
    // mask is a u32, so ZoneNamedAttributeCount must not exceed 32.
    const u32 bit = 1u << index;
    attributeSlots_ = d.type != 0 && !d.name.isNull() ? attributeSlots_ | bit : attributeSlots_ & ~bit;
    // While the shape is dirty the report is left to rebuildShape, which ends with one.
    if (!dirty_)
        reportChange();
}

// The change listener decides whether the common part may go out, and without a listener the
// answer is no. The flag keeps the log to one line however often the question is asked.
bool Zone::maySendCommon()
{
    if (changeListener_ == nullptr) {
        if (!loggedNoListener_) {
            loggedNoListener_ = true;
            ZLOG(sLog, 5, u"Zone %llu has no change listener: its common part is not sent\n",
                 static_cast<unsigned long long>(doid_));
        }
        return false;
    }
    return changeListener_->canSendCommon();
}

// Nothing is reported outside the operating mode. The manager hears of every change reported here,
// the listener only of those made while the zone is active.
void Zone::reportChange()
{
    if (runMode_ != RunModeOperating)
        return;
    if (man_ != nullptr)
        man_->zoneChanged();
    if (PixZoneChangeListener* listener = active_ ? changeListener_ : nullptr)
        FidGuardedCall(listener, [&] { listener->onZoneHelperModified(this); });
}

void Zone::computeHeights()
{
    const ZoneDaspCommon& c = store_.common;
    // A maximum height in the record selects the explicit pair. Without one, the range is centred
    // on the position's distance from the origin: a length of 6000100 with a zoneHeight of 50
    // gives 6000075 to 6000125.
    if (c.maxHeight > 1e-12) {
        minHeight_ = c.minHeight;
        maxHeight_ = c.maxHeight;
    } else {
        const double r = position_.length();
        minHeight_ = r - c.zoneHeight / 2.0;
        maxHeight_ = r + c.zoneHeight / 2.0;
    }
}

// --- Shape ---------------------------------------------------------------------------------

CubeFacePoint Zone::toFacePoint(const Triple& position)
{
    // Without a coordinate system, or for the zero vector, which has no direction to project, the
    // default point is returned.
    CubeFacePoint fp;
    PixTerrainCoordSystem* coords = coordSystem();
    if (coords != nullptr && position.lengthSquared() > 0.0)
        coords->worldToCubeFace(position, &fp);
    return fp;
}

// Derives everything geometric from the record: first the polygon, then its box, its sphere and
// the directory entry. With usesPoly set the outline is the listed points; otherwise it is a
// rectangle turned by the heading around the position.
void Zone::rebuildShape()
{
    poly_.removeAllPoints();
    const ZoneDaspCommon& c = store_.common;
    if (c.usesPoly != 0) {
        // The count comes from a record, so it is capped before it is used as an index into
        // zonePolyPoint.
        const int n = static_cast<int>(std::min<u32>(c.zonePoly.numPoints, ZoneMaxPolyPoints));
        ZLOG(sLog, 5, u"Zone: building zone poly from list of %d points\n", n);
        shapeFace_ = static_cast<u16>(c.zonePoly.cubeFace);
        // Coordinates are stored unsigned; the cast back to int restores negative ones, so
        // 4294967286 becomes -10.
        for (int i = 0; i < n; ++i)
            poly_.addPoint({static_cast<int>(c.zonePoly.zonePolyPoint[i].x), static_cast<int>(c.zonePoly.zonePolyPoint[i].y)});
        if (viewer_ != nullptr)
            fillWallIndices();
    } else {
        const CubeFacePoint centre = toFacePoint(position_);
        shapeFace_ = centre.face;
        // The factor turns a full width or length into the half extent used around the centre on
        // the cube face.
        const double hw = width_ * ZoneHalfExtentFactor;
        const double hl = length_ * ZoneHalfExtentFactor;
        ZLOG(sLog, 5, u"Zone: on cube face zoneHalfWidth=%d, zoneHalfLength=%d\n", static_cast<int>(hw),
             static_cast<int>(hl));
        const double h = heading_ * DegreesToRadians;
        const double cs = MathCos(h), sn = MathSin(h);
        // Turns an offset by the heading. With heading 90, hw 10 and hl 20, the corner (10, 20)
        // becomes (20, -10) and (10, -20) becomes (-20, -10), so the sides have changed places.
        auto turn = [&](double a, double b, double* oa, double* ob) {
            *oa = a * cs + b * sn;
            *ob = b * cs - a * sn;
        };
        double ax, ay, bx, by;
        turn(hw, hl, &ax, &ay);
        turn(hw, -hl, &bx, &by);
        const double cx = centre.x, cy = centre.y;
        // The two remaining corners are the first two negated. Going a, b, minus a, minus b walks
        // round the rectangle; another order could make its edges cross.
        poly_.addPoint({static_cast<int>(cx + ax), static_cast<int>(cy + ay)});
        poly_.addPoint({static_cast<int>(cx + bx), static_cast<int>(cy + by)});
        poly_.addPoint({static_cast<int>(cx - ax), static_cast<int>(cy - ay)});
        poly_.addPoint({static_cast<int>(cx - bx), static_cast<int>(cy - by)});
    }
    // Reset first, so an outline of fewer than two points keeps the inverted box and contains
    // nothing.
    boxMin_ = {1, 1};
    boxMax_ = {0, 0};
    if (poly_.numPoints() >= 2)
        poly_.boundingBox(&boxMin_.x, &boxMin_.y, &boxMax_.x, &boxMax_.y);
    // The sphere has to be computed before the directory is updated, because centre_ and radius_
    // are what the directory is given.
    computeBoundingSphere();
    updateDirectory();
    // Cleared before the report, so a setter called from the listener can mark the shape dirty
    // again without the mark being lost.
    dirty_ = false;
    reportChange();
}

// The centre is the average of the corners and the radius reaches the farthest one, with half as
// much again for margin. For the square (0,0), (10,0), (10,10), (0,10) the average is (5,5), the
// largest squared distance 50, and the radius about 10.6 face units converted to metres. With
// fewer than two points the previous sphere stays.
void Zone::computeBoundingSphere()
{
    const int n = poly_.numPoints();
    if (n < 2)
        return;
    // Summed in 64 bits, since adding several 32-bit coordinates could overflow an int. nthPoint
    // counts from 1, as do the loops here.
    s64 sx = 0, sy = 0;
    for (int i = 1; i <= n; ++i) {
        sx += poly_.nthPoint(i).x;
        sy += poly_.nthPoint(i).y;
    }
    const s64 mx = sx / n, my = sy / n;
    u64 largest = 0;
    for (int i = 1; i <= n; ++i) {
        const s64 dx = poly_.nthPoint(i).x - mx, dy = poly_.nthPoint(i).y - my;
        const u64 d = static_cast<u64>(dx * dx) + static_cast<u64>(dy * dy);
        if (d > largest)
            largest = d;
    }
    CubeFacePoint fp;
    fp.face = shapeFace_;
    fp.x = static_cast<int32_t>(mx);
    fp.y = static_cast<int32_t>(my);
    Triple direction(0, 0, 0);
    if (PixTerrainCoordSystem* coords = coordSystem())
        coords->cubeFaceToWorld(fp, 0.0, &direction);
    // Without a coordinate system the direction is still zero; dividing by its length is avoided
    // and centre_ ends up at the origin.
    if (direction.lengthSquared() > 0.0)
        direction.normalize();
    // The centre is put at 6000000 from the origin whatever the zone's heights are; placeViewer
    // moves it to the right height for display.
    direction.scale(6000000.0);
    centre_ = direction;
    radius_ = 1.5 * ZoneMetresPerFaceUnit * MathSqrt(static_cast<double>(largest));
}

void Zone::updateDirectory()
{
    if (man_ == nullptr || man_->directory() == nullptr)
        return;
    // A position of exactly zero is taken as not yet given, so such a zone is not entered.
    if (!active_ || (position_.x() == 0 && position_.y() == 0 && position_.z() == 0))
        return;
    PixWobPresenceDirectory* dir = man_->directory();
    if (directoryNode == nullptr) {
        dir->addPresence(this);
        ZLOG(sLog, 5,
             directoryZone_ ? u"Zone: added zone %lld to Vis zoneMan_ directory\n" : u"Zone: added zone %lld to zoneMan_ directory\n",
             static_cast<long long>(doid_));
    } else {
        ZLOG(sLog, 5, u"Zone: updated position for %lld in zoneMan_ directory\n", static_cast<long long>(doid_));
    }
    // The node is tested again because addPresence may just have set it. A new entry gets its
    // centre and radius here, exactly as an existing one does.
    if (directoryNode != nullptr)
        dir->updatePresence(directoryNode, centre_, radius_);
}

void Zone::removeFromDirectory()
{
    // Calling this for a zone that is not listed does nothing, so the several paths that withdraw
    // a zone need not check first.
    if (directoryNode == nullptr || man_ == nullptr || man_->directory() == nullptr)
        return;
    man_->directory()->removePresence(directoryNode);
    directoryNode = nullptr;
    ZLOG(sLog, 5, u"Zone: removed zone %lld from zoneMan_ directory\n", static_cast<long long>(doid_));
}

// --- Containment ---------------------------------------------------------------------------

bool Zone::contains(const Triple& position)
{
    // The heights are distances from the origin, so one length settles them, before the costlier
    // projection onto the cube face.
    const double r = position.length();
    if (r < minHeight_ || r > maxHeight_)
        return false;
    return containsFacePoint(toFacePoint(position));
}

// The polygon's coordinates are those of its own face: the same numbers on another face name
// another place.
bool Zone::containsFacePoint(const CubeFacePoint& point)
{
    // The face and the box reject most points before the polygon test runs. The box edges count as
    // inside, which leaves the decision there to poly_.
    return point.face == shapeFace_ && point.x >= boxMin_.x && point.x <= boxMax_.x && point.y >= boxMin_.y &&
           point.y <= boxMax_.y && poly_.inside(point.x, point.y);
}

// Judges the box by its eight corners: each must lie within the heights and inside the outline.
// The margin widens the height range alone, not the outline.
bool Zone::containsBox(const Extent& extent, const Triple& position, const FastOri& orientation, double margin)
{
    const Triple lo = extent.minExtent(), hi = extent.maxExtent();
    for (int i = 0; i < 8; ++i) {
        // The three bits of i choose low or high per axis: i = 5 takes high x, low y and high z.
        Triple corner((i & 1) ? hi.x() : lo.x(), (i & 2) ? hi.y() : lo.y(), (i & 4) ? hi.z() : lo.z());
        Triple turned;
        // The extent is in the object's own coordinates, so a corner is turned first and moved to
        // the position afterwards; the other order would turn the position as well.
        FastOri::apply(corner, orientation, &turned);
        turned.add(position);
        const double r = turned.length();
        if (r < minHeight_ - margin || r > maxHeight_ + margin)
            return false;
        if (!containsFacePoint(toFacePoint(turned)))
            return false;
    }
    return true;
}

// Returns 1 with a zero box when there are no points, otherwise 0. It reads the polygon directly,
// so a single point already gives a box, unlike boxMin_ and boxMax_, which need two.
int Zone::faceBoundingBox(Point* min, Point* max)
{
    const int n = poly_.numPoints();
    if (n == 0) {
        *min = {0, 0};
        *max = {0, 0};
        return 1;
    }
    *min = *max = poly_.nthPoint(1);
    for (int i = 2; i <= n; ++i) {
        const Point p = poly_.nthPoint(i);
        min->x = std::min(min->x, p.x);
        min->y = std::min(min->y, p.y);
        max->x = std::max(max->x, p.x);
        max->y = std::max(max->y, p.y);
    }
    return 0;
}

bool Zone::matchesZoneType(int type)
{
    // The match runs one way and excludes equality: a zone of type 10 matches 11, but not 10, and
    // a zone of type 11 matches nothing.
    return (zoneType_ == 10 && type == 11) || (zoneType_ == 12 && type == 13);
}

// --- Display -------------------------------------------------------------------------------

bool Zone::permissionAttribute() const
{
    // Searches the values of string attributes, where scapeAttribute() searches the names. Both
    // searches are case-sensitive.
    for (const Attribute& a : attributes_)
        if (a.type == 2 && !a.value.isNull() && std::u16string_view(a.value.chars()).find(u"perm") != std::u16string_view::npos)
            return true;
    return false;
}

bool Zone::scapeAttribute() const
{
    for (const Attribute& a : attributes_)
        if (a.type != 0 && !a.name.isNull() && std::u16string_view(a.name.chars()).find(u"Scape") != std::u16string_view::npos)
            return true;
    return !TextEmpty(store_.soundScapeName.filename) || !TextEmpty(store_.musicScapeName.filename);
}

bool Zone::isDisplayed()
{
    // Worked out afresh on each call, so a change of ZoneDisplay() shows at the next step or draw
    // without the zone being told.
    return ZoneShown(ZoneDisplay(), ZoneTypeClassOf(zoneType_), permissionAttribute(), scapeAttribute());
}

void Zone::setViewerVisible(bool visible)
{
    if (viewer_ != nullptr)
        viewer_->setVisible(visible);
}

// The caller makes sure viewer_ is not null. The indices depend on the number of points alone, so
// they are refilled when the polygon is rebuilt, not on each draw.
void Zone::fillWallIndices()
{
    const int n = static_cast<int>(std::min<u32>(store_.common.zonePoly.numPoints, ZoneMaxPolyPoints));
    PixZoneWallIndexList* list = viewer_->indexList();
    if (list == nullptr)
        return;
    const u32 count = static_cast<u32>(2 * ZoneWallRings * n);
    u16* out = list->lockIndices(count);
    if (out != nullptr)
        ZoneWallIndices(n, out);
    // Called even when lockIndices gave null, so that each lock is paired with an unlock.
    list->unlockIndices();
}

void Zone::drawWall(u8* visible)
{
    if (viewer_ == nullptr || !active_ || !isDisplayed())
        return;
    PixTerrainCoordSystem* coords = coordSystem();
    ZoneWallVertex* out = viewer_->vertexList();
    const int n = poly_.numPoints();
    const u32 needed = static_cast<u32>(ZoneWallRings * n);
    // Setting the count to zero keeps vertices of an earlier wall from being drawn when a new one
    // cannot be built or does not fit.
    if (coords == nullptr || out == nullptr || needed > ZoneWallVertexCapacity) {
        viewer_->setVertexCount(0);
        return;
    }
    const ZoneTypeClass type = ZoneTypeClassOf(zoneType_);
    const bool permission = permissionAttribute(), scape = scapeAttribute();
    const double span = maxHeight_ - minHeight_;
    const u16 face = shapeFace_;
    for (int i = 0; i < ZoneWallRings; ++i) {
        // Ring i stands i/31 of the way from minHeight_ to maxHeight_, so ring 0 is the foot and
        // ring 31 the top.
        const double t = i / 31.0;
        const u32 colour = ZoneWallRingColour(i, type, permission, scape);
        for (int j = 1; j <= n; ++j) {
            const Point& q = poly_.nthPoint(j);
            Triple p;
            // minHeight_ counts from the origin, while the height passed here counts from a radius
            // of 6000000: 6000050 is passed as 50.
            coords->cubeFaceToWorld({face, q.x, q.y}, minHeight_ - 6000000.0, &p);
            Triple u = p;
            u.normalize();
            // Vertices are relative to position_, where placeViewer puts the viewer. The
            // subtraction is done in double before the cast, because a float near 6000000 has
            // steps of half a unit and the wall would visibly jump.
            const Triple v(p.x() + u.x() * span * t - position_.x(), p.y() + u.y() * span * t - position_.y(),
                           p.z() + u.z() * span * t - position_.z());
            *out++ = {static_cast<float>(v.x()), static_cast<float>(v.y()), static_cast<float>(v.z()), colour};
        }
    }
    viewer_->setVertexCount(needed);
    viewer_->draw(visible);
}

void Zone::placeViewer()
{
    if (viewer_ == nullptr)
        return;
    viewer_->setPosition(position_);
    Triple centre = centre_;
    // The minimum height serves as the sphere's distance when it lies beyond 6000000; otherwise
    // the position's own distance does.
    const double r = minHeight_ > 6000000.0 ? minHeight_ : position_.length();
    // Scaling keeps the direction and changes the distance: a centre at 6000000 brought to 6000300
    // is multiplied by 1.00005. A zero centre has no direction and is left alone.
    if (centre.length() > 0.0)
        centre.scale(r / centre.length());
    viewer_->setSphere(centre, radius_);
}

// Gives a box relative to the position, with height along y. It reaches 0.65 of the width and
// length to each side, so a width of 100 spans -65 to 65, somewhat more than the zone itself.
void Zone::wallMatrix(Mat4Float* out)
{
    const double r = position_.length();
    Extent box;
    box.set(Triple(-0.65 * width_, minHeight_ - r, -0.65 * length_), Triple(0.65 * width_, maxHeight_ - r, 0.65 * length_));
    *out = ExtentToMat4Float(box);
}

void* Zone::getInterface(const StringId& name, int index)
{
    if (name.isNull())
        return nullptr;
    std::string narrow;
    // A character outside ASCII becomes a question mark, which occurs in none of the names the
    // narrow overload compares, so such a name can be answered by the user alone.
    for (const WChar* p = name.chars(); *p != 0; ++p)
        narrow.push_back(*p < 128 ? static_cast<char>(*p) : '?');
    return getInterface(narrow.c_str(), index);
}

PixTerrainCoordSystem* Zone::coordSystem()
{
    // Null without a manager; callers test the result before using it.
    return man_ != nullptr ? man_->coordSystem() : nullptr;
}

// --- Attributes ----------------------------------------------------------------------------

bool Zone::attribute(const StringId& name, EdpropValue* out)
{
    // Named slots are asked first, then the permission opinions, then the scapes, so a slot named
    // useBuggy hides the opinion of that name.
    if (name.isNull())
        return false;
    // Only the slots in use are read; the same name needs no comparison of its text.
    for (u32 slots = attributeSlots_; slots != 0; slots &= slots - 1) {
        // The lowest set bit names the slot and the loop then clears it: a mask of binary 1010
        // visits slots 1 and 3.
        const Attribute& a = attributes_[__builtin_ctz(slots)];
        if (a.name == name || CaseInsensitiveStringMatch(a.name.chars(), name.chars())) {
            *out = NamedValue(a.type, a.name, a.value);
            return true;
        }
    }
    if (opinionAttribute(name, out))
        return true;
    return scapeAttribute(name, out);
}

bool Zone::opinionAttribute(const StringId& name, EdpropValue* out)
{
    for (int i = 0; i < 12; ++i) {
        if (name != OpinionIds()[static_cast<size_t>(i)])
            continue;
        const u32 o = Opinion(store_.permissionOpinions, i);
        // Only 1 and 2 are stated opinions, answered as 0 and 1. Any other value means the zone
        // has none, and the attribute is reported as absent rather than as 0.
        if (o != 1 && o != 2)
            return false;
        *out = NamedValue(1, name, GetStringId(o == 1 ? u"0" : u"1"));
        return true;
    }
    return false;
}

bool Zone::scapeAttribute(const StringId& name, EdpropValue* out)
{
    // The name first: most names asked are no scape's, and then the record is not read.
    const std::vector<StringId>& ids = ScapeIds();
    const auto at = std::find(ids.begin(), ids.end(), name);
    if (at == ids.end())
        return false;
    const size_t k = static_cast<size_t>(at - ids.begin()) / 4, j = static_cast<size_t>(at - ids.begin()) % 4;
    const ZoneDaspScapeName& file = k == 0 ? store_.soundScapeName : store_.musicScapeName;
    // Without a file name the scape does not exist, so its volume and the other numbers are not
    // answered either.
    if (TextEmpty(file.filename))
        return false;
    if (j == 0) {
        *out = NamedValue(2, name, StringId(file.filename));
        return true;
    }
    // Field 0, the name, was handled above, hence j - 1 for the column. Fractions are cut off: a
    // volume of 7.9 answers 7.
    const double numbers[2][3] = {
        {store_.soundScapeVolume, store_.soundScapeNestLevel, store_.soundScapeVolumeThroughWalls},
        {store_.musicScapeVolume, store_.musicScapeNestLevel, store_.musicScapeVolumeThroughWalls},
    };
    *out = NamedValue(1, name, DecimalText(static_cast<long long>(static_cast<int>(numbers[k][j - 1]))));
    return true;
}

// Succeeds for type 1 alone; a string attribute made of digits is refused. *out is left unchanged
// on failure.
bool Zone::integerAttribute(const StringId& name, int* out)
{
    EdpropValue v;
    if (!attribute(name, &v) || v.namedAttribute.type != 1)
        return false;
    long long n = 0;
    if (!ParseDecimal(v.namedAttribute.value.chars(), &n))
        return false;
    *out = static_cast<int>(n);
    return true;
}

// size counts characters including the terminator, so 0 is refused. Longer text is cut and still
// reported as success: with size 4, abcdef yields abc.
bool Zone::stringAttribute(const StringId& name, WChar* buffer, u32 size)
{
    EdpropValue v;
    if (size == 0 || !attribute(name, &v) || v.namedAttribute.type != 2)
        return false;
    const WChar* text = v.namedAttribute.value.chars();
    u32 i = 0;
    for (; text != nullptr && text[i] != 0 && i + 1 < size; ++i)
        buffer[i] = text[i];
    buffer[i] = 0;
    return true;
}

bool Zone::stringIdAttribute(const StringId& name, StringId* out)
{
    EdpropValue v;
    if (!attribute(name, &v) || v.namedAttribute.type != 2)
        return false;
    *out = StringId(v.namedAttribute.value);
    return true;
}

EdpropSetResult Zone::setNamedAttribute(const EdpropNamedAttribute& a)
{
    const WChar* name = a.name.chars() != nullptr ? a.name.chars() : u"";
    ZLOG(sLog, 5, u"trying to Set edprop value is zone for %s\n", name);
    int slot = -1;
    // A slot already holding the name, in any letter case, is looked for before a free one, so
    // setting an attribute again replaces it instead of taking a second slot. The search reads
    // store_, since attributes_ changes only when a record is notified.
    for (int i = 0; i < ZoneNamedAttributeCount && slot < 0; ++i) {
        const ZoneDaspNamedAttribute& s = store_.namedAttribute[i];
        if (s.attributeType != 0 && !s.attributeName.isNull() && CaseInsensitiveStringMatch(s.attributeName.chars(), name))
            slot = i;
    }
    if (slot < 0) {
        ZLOG(sLog, 5, u"couldn't find edprop for %s\n", name);
        ZLOG(sLog, 5, u"looking for unused edprop to use for %s\n", name);
        for (int i = 0; i < ZoneNamedAttributeCount && slot < 0; ++i)
            if (store_.namedAttribute[i].attributeType == 0)
                slot = i;
        // Reached when the name is new and no slot is free.
        if (slot < 0)
            return EdpropSetResultUnidentifiableEdprop;
    }
    storeNamedAttribute(slot, a);
    ZLOG(sLog, 5, u"set edprop for %s\n", name);
    return EdpropSetResultOk;
}

// Writes one slot and posts it if anything changed, returning whether it did. An attribute with
// another type, or without name or value, is turned into a record of type 0, which frees the slot.
bool Zone::storeNamedAttribute(int slot, const EdpropNamedAttribute& a)
{
    ZoneDaspNamedAttribute next{};
    const bool storable = (a.type == 1 || a.type == 2) && !TextEmpty(a.name) && !TextEmpty(a.value);
    if (storable) {
        next.attributeType = static_cast<u32>(a.type);
        next.attributeName = a.name;
        if (a.type == 1) {
            long long n = 0;
            // n stays 0 when the text is no number, and 0 is then stored.
            ParseDecimal(a.value.chars(), &n);
            next.integer = static_cast<u32>(static_cast<s32>(n));
        } else {
            next.string = a.value;
        }
    } else {
        next.attributeName = StringIdToStringIdLeaky(GetStringId(u""));
    }
    ZoneDaspNamedAttribute& cur = store_.namedAttribute[slot];
    const bool never = store_.namedAttributePresent[slot] == 0;
    // Clearing a slot that has not been present is skipped, so no record goes out for an attribute
    // nobody has seen.
    if (!(storable == false && never)) {
        const bool differs = cur.attributeType != next.attributeType || !(cur.attributeName == StringId(next.attributeName)) ||
                             cur.integer != next.integer || !(cur.string == StringId(next.string));
        if (differs) {
            cur = next;
            store_.postNamedAttribute(this, static_cast<u32>(slot), 1);
            return true;
        }
    }
    return false;
}

// --- Setters -------------------------------------------------------------------------------

void Zone::markCommon()
{
    // Setters call this after writing store_.common. dirty_ brings a rebuild in the next active
    // step and postCommon queues the record; the members themselves change in commonChanged.
    dirty_ = true;
    store_.postCommon(this, 1);
}

StringId Zone::name()
{
    return TextEmpty(store_.common.name) ? GetStringId(u"") : StringId(store_.common.name);
}

StringId Zone::comment()
{
    return GetStringId(u"Zone Comment");
}

void Zone::setName(const StringId& name)
{
    store_.common.name = StringIdToStringIdLeaky(name);
    markCommon();
}

void Zone::setPriority(int priority)
{
    ZLOG(sLog, 5, u"zone priority set to %d\n", priority);
    // Kept within 0 to 15: 20 is stored as 15 and -3 as 0. The log line above shows the value as
    // given.
    store_.common.priority = static_cast<u32>(std::clamp(priority, 0, 15));
    markCommon();
}

void Zone::setMaxHeight(double height)
{
    ZLOG(sLog, 5, u"zone maxHeight set to %f\n", height);
    // Any value above 1e-12 makes computeHeights use the explicit pair, so the minimum height
    // matters only once this is set. Zero goes back to the range derived from zoneHeight.
    store_.common.maxHeight = height;
    markCommon();
}

void Zone::setMinHeight(double height)
{
    ZLOG(sLog, 5, u"zone minHeight set to %f\n", height);
    store_.common.minHeight = height;
    markCommon();
}

void Zone::setInterior(bool interior)
{
    store_.common.interior = interior ? 1 : 0;
    markCommon();
}

void Zone::setOneway(bool oneway)
{
    store_.common.oneway = oneway ? 1 : 0;
    markCommon();
}

bool Zone::addZonePolyPoint(const CubeFacePoint& point)
{
    ZoneDaspPoly& p = store_.common.zonePoly;
    if (p.numPoints >= ZoneMaxPolyPoints) {
        ZLOG(sLog, 4, u"addZonePolyPoint: the zone already holds %d points; point x=%d y=%d refused\n",
             static_cast<int>(p.numPoints), point.x, point.y);
        return false;
    }
    // The first point fixes the face of the whole polygon; the coordinates of later points are
    // read on that face.
    if (p.numPoints == 0)
        p.cubeFace = point.face;
    // Negative coordinates wrap to large unsigned values here, and rebuildShape casts them back.
    p.zonePolyPoint[p.numPoints] = {static_cast<u32>(point.x), static_cast<u32>(point.y)};
    ZLOG(sLog, 5, u"addZonePolyPoint Set point %d in zone poly, x=%d y=%d\n", static_cast<int>(p.numPoints), point.x,
         point.y);
    ++p.numPoints;
    store_.common.usesPoly = 1;
    markCommon();
    return true;
}

bool Zone::addZonePolyPoint(const Triple& position)
{
    ZLOG(sLog, 5, u"addZonePolyPoint point passed in is x=%f, y=%f, z=%f\n", position.x(), position.y(), position.z());
    // Projecting keeps only where the position falls on the cube face; its height plays no part in
    // the polygon.
    return addZonePolyPoint(toFacePoint(position));
}

void Zone::clearZonePoly()
{
    ZLOG(sLog, 5, u"clearing zone poly\n");
    // usesPoly keeps its value, so a polygon zone does not turn back into a rectangle: it has no
    // outline until points are added.
    store_.common.zonePoly.numPoints = 0;
    markCommon();
}

void Zone::setProperlyConfigured(bool configured)
{
    // Unlike the common setters, this posts nothing when the flag already has the wanted value.
    if ((store_.properlyConfigured != 0) == configured)
        return;
    store_.properlyConfigured = configured ? 1 : 0;
    store_.postProperlyConfigured(this, 1);
}

void Zone::setActive(bool active)
{
    store_.common.active = active ? 1 : 0;
    markCommon();
    PixZoneUser* user = user_;
    if (user == nullptr)
        return;
    // PixZoneUser takes a narrow name, so the wide interface name is converted once and kept for
    // later calls.
    static const std::string* kitName = new std::string([] {
        std::string narrow;
        for (const WChar* p = InterfaceStringId<PixGameKitFramework>().chars(); *p != 0; ++p)
            narrow.push_back(*p < 128 ? static_cast<char>(*p) : '?');
        return narrow;
    }());
    void* face = nullptr;
    FidGuardedCall(user, [&] { face = user->getInterface(kitName->c_str(), 0); });
    // Asked after the new state is in the store. A user that does not offer this interface is
    // simply not told.
    if (auto* kit = static_cast<PixGameKitFramework*>(face))
        FidGuardedCall(kit, [&] { kit->requestActivityZoneRefresh(); });
}

bool Zone::hasActivityZone()
{
    PixZoneUser* user = user_;
    void* face = nullptr;
    if (user != nullptr)
        FidGuardedCall(user, [&] { face = user->getInterface("PixActivityZone", 0); });
    return face != nullptr;
}

void Zone::setPos(const Triple& position)
{
    if (readOnly_)
        return;
    if (position.length() < 1000000.0) {
        const ZoneDaspPos& w = store_.common.pos;
        ZLOG(sLog, 4,
             u"bug 35601 - Zone[%08x] %s for doid %llu, got setPos( %f, %f, %f ), warehouse = ( %f, %f, %f )",
             static_cast<u32>(reinterpret_cast<uintptr_t>(this)), diraType_ == 1 ? u"SOB" : u"CLOB",
             static_cast<unsigned long long>(doid_), position.x(), position.y(), position.z(), w.xPos, w.yPos, w.zPos);
    }
    // Only the record changes here; position_ and the heights follow when commonChanged reads it.
    store_.common.pos = {position.x(), position.y(), position.z()};
    markCommon();
}

void Zone::setOri(const FastOri& orientation)
{
    if (readOnly_)
        return;
    ori_ = orientation;
    // The inverse is computed together with the orientation, so the two always belong together.
    // Nothing is posted; dirty_ alone brings a rebuild and a report.
    FastOri::invert(orientation, &oriInverse_);
    dirty_ = true;
}

void Zone::setHeading(double heading)
{
    if (readOnly_)
        return;
    store_.common.heading = heading;
    markCommon();
}

void Zone::setWidthAndLength(double width, double length)
{
    store_.common.width = width;
    store_.common.length = length;
    markCommon();
}

void Zone::setZoneChangeListener(PixZoneChangeListener* listener)
{
    // Pointer and watch are set together, so the watch always follows the listener in use; the
    // user, client and checker setters keep the same rule.
    changeListener_ = listener;
    listenerWatch_.watch(listener);
}

void Zone::setUser(PixZoneUser* user)
{
    user_ = user;
    userWatch_.watch(user);
}

void Zone::SubthobFace::setUser(PixSubthobUser* user)
{
    user_ = user;
    // This face stands in as the zone's user and passes queries on. The call also points
    // userWatch_ at the face, so watching the real user has to come after it.
    zone_->setUser(user != nullptr ? this : nullptr);
    // The user's own domain is watched, not this face's.
    zone_->userWatch_.watch(user);
}

void* Zone::SubthobFace::getInterface(const char* name, int version)
{
    PixSubthobUser* user = user_;
    if (user == nullptr || name == nullptr)
        return nullptr;
    std::u16string wide;
    // Going through unsigned char keeps bytes above 127 from being sign-extended: 0xE9 becomes
    // U+00E9, not U+FFE9.
    for (const char* p = name; *p != 0; ++p)
        wide.push_back(static_cast<char16_t>(static_cast<unsigned char>(*p)));
    const StringId id = GetStringId(wide.c_str());
    void* face = nullptr;
    FidGuardedCall(user, [&] { face = user->queryInterface(id, version); });
    return face;
}

void Zone::SubthobFace::releaseSubthob()
{
    // Copied to a local because the zone is destroyed below and nothing may be read through this
    // face afterwards. Leaving the operating mode first withdraws the zone from the directory and
    // stops its provider.
    Zone* zone = zone_;
    zone->setRunMode(RunModeReboot);
    if (zone->man_ != nullptr)
        zone->man_->deleteZone(zone);
    else
        delete zone;
}

void Zone::setZoneClient(PixZoneClient* client)
{
    client_ = client;
    clientWatch_.watch(client);
    // A new client is called at once, so it learns the present state without waiting for the next
    // change of club id.
    if (client != nullptr)
        FidGuardedCall(client, [&] { client->onZone(this); });
}

void Zone::setPermissionChecker(PixPermChecker* checker)
{
    checker_ = checker;
    checkerWatch_.watch(checker);
}

// --- Faces ---------------------------------------------------------------------------------

void* Zone::getInterface(const char* name, int version)
{
    // The zone's own faces come first, then the permission checker, then the user, so a user
    // cannot replace a face the zone provides itself.
    if (name == nullptr)
        return nullptr;
    // The cast to the exact base matters: with several bases each may lie at a different address,
    // and the caller turns the void pointer back into the type it named.
    if (version <= 0 && std::strcmp(name, "PixZone") == 0)
        return static_cast<PixZone*>(this);
    if (version <= 0 && std::strcmp(name, "PixViewable") == 0)
        return static_cast<PixViewable*>(this);
    if (version <= 0 && std::strcmp(name, "PixEditableObject") == 0)
        return editableObject();
    if (version <= 0 && std::strcmp(name, "PixWobClickable") == 0)
        return static_cast<PixWobClickable*>(this);
    if (version <= 0 && std::strcmp(name, "PixVisZone") == 0)
        return static_cast<PixVisZone*>(this);
    if (version <= 0 && std::strcmp(name, "PixSubthob") == 0)
        return subthob();
    // This face and the weather face are offered only while the record names a script or a
    // weather, so null tells the caller that the zone has none.
    if (std::strcmp(name, "PiZoneEnvironmentProvider") == 0)
        return TextEmpty(store_.common.zoneEnvControlScript) ? nullptr : static_cast<PiZoneEnvironmentProvider*>(this);
    if (std::strcmp(name, "PiZoneWeatherProvider") == 0)
        return TextEmpty(store_.common.zoneWeatherName) ? nullptr : static_cast<PiZoneWeatherProvider*>(this);
    if (checker_ != nullptr && version <= 0 && std::strcmp(name, "PixPermChecker") == 0)
        return checker_;
    void* face = nullptr;
    if (PixZoneUser* user = user_)
        FidGuardedCall(user, [&] { face = user->getInterface(name, version); });
    return face;
}

void* Zone::presenceQueryInterface(const StringId& name, s32 index)
{
    static const StringId* pixZone = new StringId(GetStringId(u"PixZone"));
    if (name == *pixZone)
        return static_cast<PixZone*>(this);
    (void)index;
    return nullptr;
}

// Gives the same centre and radius as updateDirectory does. The step is ignored, since a zone's
// sphere changes through a rebuild and not with time.
int Zone::presencePositionAt(u64 step, Triple* position, double* radius)
{
    (void)step;
    *position = centre_;
    *radius = radius_;
    return 0;
}

int Zone::presenceOrientationAt(u64 step, FastOri* orientation)
{
    (void)step;
    *orientation = ori_;
    return 0;
}

s64 Zone::currentStepNumber() const
{
    return contentVp_ != nullptr ? contentVp_->currentStepNumber() : 0;
}

bool Zone::clickTest(const Triple& a, const Triple& b, Triple* point)
{
    FidInnerScope inside(this);
    // A click hits a sphere of radius 0.5 around the position, not the wall or the outline.
    return MathLineIntersectsOrContainedBySphere(a, b, position_, 0.5, point);
}

void ZoneLinkWatch::onWatchedFidTerminated()
{
    ZLOG(sLog, 5, u"Zone: got Fid Termination for zone, cleaning up\n");
    onEnded_();
}

// Moves the position along up just far enough to reach the nearer limit: with a minimum of 6000000
// and a height of 5999990 it is raised by 10. up must have unit length, or both the measured
// height and the shift would be scaled wrongly.
void ClampWithinZoneHeights(Triple* position, PixZone* zone, const Triple& up)
{
    const double h = Triple::dotProduct(*position, up);
    if (h < zone->minHeight())
        position->addScaled(up, zone->minHeight() - h);
    else if (h > zone->maxHeight())
        position->subtractScaled(up, h - zone->maxHeight());
}
