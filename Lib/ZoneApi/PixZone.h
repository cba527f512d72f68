// A zone as the rest of the client sees it: an area of one cube face between two heights with
// permission opinions, scapes and named attributes; and the client a carrying object registers to
// hear of the zone and of changes of its club id.
#pragma once

#include "Edprop/EdpropValue.h"
#include "Editor/EdpropFunctions.h"
#include "Math/Triple.h"
#include "Poly/Poly.h"
#include "TerrainCoord/PixTerrainCoordSystem.h"
#include "ZamtaCore/StringId.h"
#include "ZamtaBase/ZamtaBase.h"

class Extent;
class FastOri;
class Poly;
class PixEditableObject;
class PixPermChecker;
class PixZone;
class PiZoneEnvironmentProvider;
class PiZoneWeatherProvider;

class PixZoneClient
{
public:
    // Told of the zone when registered and again whenever the zone's club id changes.
    virtual void onZone(PixZone* zone) = 0;

protected:
    ~PixZoneClient() = default;
};

class PixZone
{
public:
    virtual void setZoneClient(PixZoneClient* client) = 0;
    virtual void clearZoneClient() = 0;
    virtual PixEditableObject* editableObject() = 0;
    virtual void* context() = 0;
    virtual PiZoneEnvironmentProvider* environmentProviderFace() = 0;
    virtual PiZoneWeatherProvider* weatherProviderFace() = 0;
    // The common part's name; empty when none.
    virtual StringId name() = 0;
    virtual StringId comment() = 0;
    virtual int priority() = 0;
    // The effective heights (distances from the planet's centre).
    virtual double maxHeight() = 0;
    virtual double minHeight() = 0;
    // The polygon test alone, no height test.
    virtual bool containsFacePoint(const CubeFacePoint& point) = 0;
    // Every corner of the extent, turned and moved, within the heights widened by margin and
    // inside the polygon.
    virtual bool containsBox(const Extent& extent, const Triple& position, const FastOri& orientation,
                             double margin) = 0;
    virtual bool contains(const Triple& position) = 0;
    virtual int maxCapacity() = 0;
    // Smallest and largest face x and y of the polygon: 0; 1 with both corners zero when empty.
    virtual int faceBoundingBox(Point* min, Point* max) = 0;
    virtual void copyPoly(Poly* out) = 0;
    // Named attributes first, then the permission opinions, then the scapes.
    virtual bool attribute(const StringId& name, EdpropValue* out) = 0;
    virtual bool integerAttribute(const StringId& name, int* out) = 0;
    virtual bool stringAttribute(const StringId& name, WChar* buffer, u32 size) = 0;
    virtual bool stringIdAttribute(const StringId& name, StringId* out) = 0;
    virtual StringId envControlScriptName() = 0;
    virtual StringId weatherName() = 0;
    // 1 for the source of truth, 2 for a clone.
    virtual int diraType() = 0;
    virtual bool interior() = 0;
    virtual bool oneway() = 0;
    virtual bool atomic() = 0;
    virtual bool dispersionExempt() = 0;
    virtual u64 zoneClubId() = 0;
    virtual int zoneType() = 0;
    virtual bool matchesZoneType(int type) = 0;
    virtual void setProperlyConfigured(bool configured) = 0;
    virtual bool properlyConfigured() = 0;
    // Properly configured and the common part's active flag.
    virtual bool active() = 0;
    virtual void setName(const StringId& name) = 0;
    virtual void reserved() = 0;
    virtual void setPriority(int priority) = 0;
    virtual void setMaxHeight(double height) = 0;
    virtual void setMinHeight(double height) = 0;
    virtual double maxHeightAgain() = 0;
    virtual double minHeightAgain() = 0;
    virtual void setInterior(bool interior) = 0;
    virtual void setOneway(bool oneway) = 0;
    // A 17th point is refused (false); the record holds 16.
    virtual bool addZonePolyPoint(const CubeFacePoint& point) = 0;
    virtual bool addZonePolyPoint(const Triple& position) = 0;
    virtual void clearZonePoly() = 0;
    virtual EdpropSetResult setNamedAttribute(const EdpropNamedAttribute& attribute) = 0;
    virtual u64 doid() = 0;
    // "PixZone", "PixViewable" and "PixSubthob" (version 0 or less) and the two providers when they
    // have a name; other names are asked of the zone's user.
    virtual void* getInterface(const char* name, int version) = 0;
    virtual void position(Triple* out) = 0;
    virtual double boundingRadius() = 0;
    virtual PixTerrainCoordSystem* coordSystem() = 0;
    // The checker the permission manager asks first for this zone ("PixPermChecker"), handed by
    // the object that carries the zone; null takes it back. A zone without one ignores it.
    virtual void setPermissionChecker(PixPermChecker*) {}

protected:
    ~PixZone() = default;
};
