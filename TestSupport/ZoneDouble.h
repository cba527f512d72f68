// A zone a test lays out (polygon, flags, priority, named attributes answered by name) and a zone
// manager over a list of them that answers the zones whose polygon holds a position's x and z.
#pragma once

#include "Poly/Poly.h"
#include "ZoneApi/PixZone.h"
#include "ZoneApi/PixZoneMan.h"

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

// A hand-built zone and a zone manager for tests, both driven by public fields that the test fills
// in and reads back. ZoneManDouble answers a position query by asking each listed ZoneDouble
// whether it contains the point, ordering the hits by priority and then trying them in turn for an
// attribute, an interface or a flag. The zones read their fields afresh on each call, so a change
// made between two queries shows in the next one. The manager holds plain pointers and deletes
// none of them, so the zones must outlive it and the iterators it hands out. Counters and history
// lists record some of the calls for later assertions.
class ZoneDouble final : public PixZone
{
public:
    // Named attributes: name -> (type 1 or 2, text).
    std::map<std::u16string, std::pair<int, std::u16string>> attributes;
    // A flat outline: its second coordinate is compared with a position's z, not its height.
    Poly poly;
    bool activeFlag = true;
    bool interiorFlag = false;
    bool onewayFlag = false;
    int priorityValue = 1;
    u64 doidValue = 0;
    std::u16string zoneName;
    std::map<std::string, void*> interfaces;
    // When set, decides containment in place of the polygon.
    std::function<bool(const Triple&)> containsFn;
    // When set, answers getInterface in place of the table.
    std::function<void*(const char*)> interfaceFn;
    // The zone types it takes inside it, and its coordinate mapper (none unless given).
    std::vector<int> takesTypes;
    PixTerrainCoordSystem* coords = nullptr;
    // Counts each call of attribute(), misses included, and so also the lookups made through
    // integerAttribute and stringIdAttribute.
    int attributeQueries = 0;
    // The registered client, told of the zone when registered and by changeClubId.
    PixZoneClient* client = nullptr;
    // Goes up on each clearZoneClient(), even with no client set; setZoneClient(nullptr) leaves it
    // alone.
    int clientClears = 0;
    u64 clubId = 0;
    int capacity = 0;
    // Where the zone's area is centred and how far it reaches.
    Triple centre{0, 0, 0};
    double radius = 0;

    // The id is stored before the client is told, so a client that reads zoneClubId() inside
    // onZone sees the new one. Writing clubId directly changes the answer without telling anyone.
    void changeClubId(u64 id)
    {
        clubId = id;
        if (client != nullptr)
            client->onZone(this);
    }
    // Replaces a former client without telling it. The new one is stored first and then called at
    // once, before this returns, so it must be ready to take the zone.
    void setZoneClient(PixZoneClient* c) override
    {
        client = c;
        if (c != nullptr)
            c->onZone(this);
    }
    void clearZoneClient() override
    {
        client = nullptr;
        ++clientClears;
    }
    PixEditableObject* editableObject() override { return nullptr; }
    void* context() override { return nullptr; }
    PiZoneEnvironmentProvider* environmentProviderFace() override { return nullptr; }
    PiZoneWeatherProvider* weatherProviderFace() override { return nullptr; }
    StringId name() override { return GetStringId(zoneName.c_str()); }
    StringId comment() override { return GetStringId(u"Zone Comment"); }
    int priority() override { return priorityValue; }
    double maxHeight() override { return 1e9; }
    double minHeight() override { return 0; }
    // Goes straight to the polygon; containsFn has no say here.
    bool containsFacePoint(const CubeFacePoint& p) override { return poly.inside(p.x, p.y); }
    bool containsBox(const Extent&, const Triple&, const FastOri&, double) override { return false; }
    bool contains(const Triple& p) override
    {
        if (containsFn)
            return containsFn(p);
        // The casts cut toward zero: (3.9, 50, 7.2) is tested as the point 3, 7, and an x of -0.5
        // as 0. Height plays no part, so minHeight and maxHeight do not limit the zone.
        return poly.inside(static_cast<int>(p.x()), static_cast<int>(p.z()));
    }
    int maxCapacity() override { return capacity; }
    int faceBoundingBox(Point* min, Point* max) override
    {
        // An empty polygon has no box: both corners become 0, 0 and the result is 1. With points
        // present the box is written and the result is 0.
        if (poly.numPoints() == 0) {
            *min = *max = {0, 0};
            return 1;
        }
        poly.boundingBox(&min->x, &min->y, &max->x, &max->y);
        return 0;
    }
    void copyPoly(Poly* out) override { *out = poly; }
    bool attribute(const StringId& name, EdpropValue* out) override
    {
        ++attributeQueries;
        // A StringId may have null chars, from which a std::u16string key cannot be built; such a
        // name is looked up as the empty one. On a miss, out stays as the caller left it.
        auto found = attributes.find(name.chars() != nullptr ? name.chars() : u"");
        if (found == attributes.end())
            return false;
        out->type = EdpropTypeNamedAttribute;
        out->namedAttribute.type = found->second.first;
        out->namedAttribute.name = StringIdToStringIdLeaky(name);
        out->namedAttribute.value = StringIdToStringIdLeaky(GetStringId(found->second.second.c_str()));
        return true;
    }
    // Reads the attribute's text as a decimal number: type 1 with text "12" gives 12. The
    // characters are narrowed one by one and handed to std::stoi, which throws on text that does
    // not start with a number or does not fit an int.
    bool integerAttribute(const StringId& name, int* out) override
    {
        EdpropValue v;
        // An attribute that exists with type 2 is refused too, leaving the caller's out unwritten,
        // though the query has been counted.
        if (!attribute(name, &v) || v.namedAttribute.type != 1)
            return false;
        *out = std::stoi(std::string(found(name).begin(), found(name).end()));
        return true;
    }
    bool stringAttribute(const StringId&, WChar*, u32) override { return false; }
    bool stringIdAttribute(const StringId& name, StringId* out) override
    {
        EdpropValue v;
        if (!attribute(name, &v) || v.namedAttribute.type != 2)
            return false;
        *out = StringId(v.namedAttribute.value);
        return true;
    }
    StringId envControlScriptName() override { return StringId(); }
    StringId weatherName() override { return StringId(); }
    int diraType() override { return 2; }
    bool interior() override { return interiorFlag; }
    bool oneway() override { return onewayFlag; }
    bool atomic() override { return false; }
    bool dispersionExempt() override { return false; }
    u64 zoneClubId() override { return clubId; }
    int zoneType() override { return 0; }
    // Decided by takesTypes alone, not by zoneType(); with the list empty, no type matches.
    bool matchesZoneType(int type) override
    {
        return std::find(takesTypes.begin(), takesTypes.end(), type) != takesTypes.end();
    }
    void setProperlyConfigured(bool) override {}
    bool properlyConfigured() override { return true; }
    bool active() override { return activeFlag; }
    void setName(const StringId&) override {}
    void reserved() override {}
    // This setter and those for interior and oneway write the same fields the test sets, so they
    // change what the manager's next search finds. The height setters do nothing: the range stays
    // 0 to 1e9.
    void setPriority(int p) override { priorityValue = p; }
    void setMaxHeight(double) override {}
    void setMinHeight(double) override {}
    double maxHeightAgain() override { return maxHeight(); }
    double minHeightAgain() override { return minHeight(); }
    void setInterior(bool on) override { interiorFlag = on; }
    void setOneway(bool on) override { onewayFlag = on; }
    bool addZonePolyPoint(const CubeFacePoint& p) override
    {
        poly.addPoint({p.x, p.y});
        return true;
    }
    // Only the face-point overload extends the polygon; this one adds nothing and says so with
    // false.
    bool addZonePolyPoint(const Triple&) override { return false; }
    void clearZonePoly() override { poly.removeAllPoints(); }
    EdpropSetResult setNamedAttribute(const EdpropNamedAttribute&) override { return EdpropSetResultOk; }
    u64 doid() override { return doidValue; }
    void* getInterface(const char* name, int) override
    {
        // Whatever interfaceFn returns is final: a null from it does not fall back to the table.
        if (interfaceFn)
            return interfaceFn(name);
        auto found = interfaces.find(name);
        return found == interfaces.end() ? nullptr : found->second;
    }
    void position(Triple* out) override { *out = centre; }
    double boundingRadius() override { return radius; }
    PixTerrainCoordSystem* coordSystem() override { return coords; }
    // The handed checker answers "PixPermChecker" from the table.
    void setPermissionChecker(PixPermChecker* checker) override
    {
        // The table holds void*, so whoever fetches the checker must cast it back to exactly
        // PixPermChecker*. Passing null removes the entry, and the table then answers nullptr for
        // that name.
        if (checker != nullptr)
            interfaces["PixPermChecker"] = checker;
        else
            interfaces.erase("PixPermChecker");
    }

private:
    // Throws when the name is missing, so it is called only after attribute() has found it.
    const std::u16string& found(const StringId& name) { return attributes.at(name.chars()).second; }
};

// Answers position queries from the zones list and keeps a record of some calls. Its listeners are
// only stored; nothing here calls them, so a test that wants an event must send it through the
// list itself.
class ZoneManDouble : public PixZoneMan
{
public:
    // Searched in priority order (highest first, ties in list order).
    std::vector<ZoneDouble*> zones;
    std::vector<PixZoneManListener*> listeners;
    bool logging = false;
    // Every value given to setLogAttributeLookups.
    std::vector<bool> loggingHistory;
    // Every position given to zonesAt.
    std::vector<Triple> asked;

    // Collects the zones holding p, best first. Priorities 1, 5, 5 in list order come out as the
    // first 5, the second 5, then 1: the strict comparison treats equals as ties and the stable
    // sort keeps their order. activeFlag is not looked at, so inactive zones take part.
    std::vector<PixZone*> at(const Triple& p)
    {
        std::vector<PixZone*> out;
        for (ZoneDouble* z : zones)
            if (z->contains(p))
                out.push_back(z);
        std::stable_sort(out.begin(), out.end(), [](PixZone* a, PixZone* b) { return a->priority() > b->priority(); });
        return out;
    }

    PixZone* zoneWithAttributeAt(const StringId& name, EdpropValue* out, const Triple& p) override
    {
        // A zone lacking the attribute does not hide those below it. If a priority 5 zone lacks
        // the name and a priority 1 zone has it, the second is returned and both query counters go
        // up by one.
        for (PixZone* z : at(p))
            if (z->attribute(name, out))
                return z;
        return nullptr;
    }
    void* interfaceAt(const Triple& p, const char* name) override
    {
        for (PixZone* z : at(p))
            if (void* face = z->getInterface(name, 0))
                return face;
        return nullptr;
    }
    bool sameInteriorOrOwner(const Triple&, const Triple&, u64) override { return true; }
    bool interiorZoneAt(const Triple& p, PixZone** zone) override
    {
        // Finds the best interior zone, not whether the best zone is interior: a higher zone with
        // the flag off is passed over. The out pointer is written either way, null on failure.
        for (PixZone* z : at(p))
            if (z->interior()) {
                *zone = z;
                return true;
            }
        *zone = nullptr;
        return false;
    }
    bool onewayZoneAt(const Triple& p, PixZone** zone) override
    {
        for (PixZone* z : at(p))
            if (z->oneway()) {
                *zone = z;
                return true;
            }
        *zone = nullptr;
        return false;
    }
    PixZoneIterator* zonesAt(const Triple& p) override
    {
        // Only this query is recorded; the other position queries and allZones() leave the list
        // alone.
        asked.push_back(p);
        return new Iterator(at(p));
    }
    // Gives the zones in list order, without sorting by priority.
    PixZoneIterator* allZones() override { return new Iterator(std::vector<PixZone*>(zones.begin(), zones.end())); }
    PixZone* zoneNamed(const WChar*) override { return nullptr; }
    Zone* newZone() override { return nullptr; }
    PixZsZone* zoneInfoAt(const Triple&) override { return nullptr; }
    void addZoneManListener(PixZoneManListener* l) override { listeners.push_back(l); }
    void removeZoneManListener(PixZoneManListener* l) override
    {
        // Drops every entry of l, so a listener added twice is gone after one removal.
        listeners.erase(std::remove(listeners.begin(), listeners.end(), l), listeners.end());
    }
    void setLogAttributeLookups(bool on) override
    {
        logging = on;
        loggingHistory.push_back(on);
    }
    bool logAttributeLookups() override { return logging; }
    PixTerrainCoordSystem* coordSystem() override { return nullptr; }

private:
    // Walks its own copy of the pointers, so later edits to the manager's list do not disturb it.
    // It deletes itself in release(), so it must come from new and be released once by whoever
    // received it.
    class Iterator final : public PixZoneIterator
    {
    public:
        explicit Iterator(std::vector<PixZone*> z) : zones_(std::move(z)) {}
        PixZone* next() override { return i_ < zones_.size() ? zones_[i_++] : nullptr; }
        void release() override { delete this; }

    private:
        std::vector<PixZone*> zones_;
        size_t i_ = 0;
    };
};
