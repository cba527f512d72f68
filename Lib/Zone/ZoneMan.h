// The client's single directory of zones: a spatial directory of its own in which every placed
// zone stands with its bounding sphere, position queries in priority order, the attribute the
// zone at a position answers, the zones found in the object host's traffic, and the script view
// of a position.
#pragma once

#include "EventApi/PiEventQueue.h"
#include "HostApi/PixDobDupSink.h"
#include "Math/Triple.h"
#include "ZoneApi/PixZoneMan.h"
#include "ZoneApi/PixZsZone.h"
#include "ZamtaBase/ZamtaBase.h"

#include <map>
#include <memory>
#include <vector>

class PixEnvironment;
class PixTerrainCoordSystem;
class PixWobPresenceDirectory;
class PoxWorldPresenceDatabase;
class Zone;
class ZoneCvpFactory;
class PixZoneViewerCreator;
class ZoneLinkWatch;

class ZoneMan1 final : public PixZoneMan, private PixDobDupSink, private PiEventHandler
{
public:
    ZoneMan1();
    ~ZoneMan1();
    ZoneMan1(const ZoneMan1&) = delete;
    ZoneMan1& operator=(const ZoneMan1&) = delete;

    PixZoneMan* zoneMan() { return this; }
    void setCoordSystem(PixTerrainCoordSystem* coords) { coords_ = coords; }
    void setEnvironment(PixEnvironment* environment) { environment_ = environment; }
    // Zones made by newZone get a content view provider and a viewer from these (when set).
    void setContentViewProviderFactory(ZoneCvpFactory* factory) { cvpFactory_ = factory; }
    void setZoneViewerFactory(PixZoneViewerCreator* factory) { viewerFactory_ = factory; }
    // Cancels a pending display poll and schedules the next one second ahead; each poll reads the
    // display switches from the environment and schedules the next.
    void setEventQueue(PiEventQueue* queue);
    PixWobPresenceDirectory* directory() { return directory_; }

    // --- Directory zones from the object host's traffic ---
    // The sink placed in front of the host's next sink of incoming items: it looks at every state
    // record part and always forwards the call unchanged.
    PixDobDupSink* visItemSink() { return this; }
    // The next sink gets the source this sink was given.
    void setNextVisItemSink(PixDobDupSink* next);
    // One item of the object host's incoming traffic: a state-record part (code and bytes
    // after the code) of a doid.
    void onRecordPart(u64 doid, u32 code, const u8* data, unsigned length);
    // The zones made for a doid from its traffic (empty when none).
    std::vector<Zone*> directoryZonesOf(u64 doid) const;

    // --- Called by zones ---
    void zoneChanged();
    // Deletes a zone made by newZone or from traffic.
    void deleteZone(Zone* zone);

    // --- PixZoneMan ---
    PixZone* zoneWithAttributeAt(const StringId& name, EdpropValue* out, const Triple& position) override;
    void* interfaceAt(const Triple& position, const char* interfaceName) override;
    bool sameInteriorOrOwner(const Triple& a, const Triple& b, u64 doid) override;
    bool interiorZoneAt(const Triple& position, PixZone** zone) override;
    bool onewayZoneAt(const Triple& position, PixZone** zone) override;
    PixZoneIterator* zonesAt(const Triple& position) override;
    PixZoneIterator* allZones() override;
    PixZone* zoneNamed(const WChar* name) override;
    Zone* newZone() override;
    PixZsZone* zoneInfoAt(const Triple& position) override;
    void addZoneManListener(PixZoneManListener* listener) override;
    void removeZoneManListener(PixZoneManListener* listener) override;
    void setLogAttributeLookups(bool on) override { logLookups_ = on; }
    bool logAttributeLookups() override { return logLookups_; }
    PixTerrainCoordSystem* coordSystem() override { return coords_; }

    PixEnvironment* environment() { return environment_; }

private:
    struct Entry
    {
        std::vector<u32> codeBases;
        std::vector<Zone*> zones;
    };

    void dropEntry(u64 doid);

    // PiEventHandler: the display poll.
    void onEvent(unsigned id) override;
    Name name() override { return Name(u"ZoneMan"); }

    // PixDobDupSink
    void receiveDup(DobDup dup) override;
    void noteDaspDigest(u64 doid, u32 code, u32 digest, u64 step) override;
    void setDupSource(PixDobDupSource* source) override;
    void resendDasps(u64 doid, bool flag) override;

    PoxWorldPresenceDatabase* database_;
    PixWobPresenceDirectory* directory_;
    PixTerrainCoordSystem* coords_ = nullptr;
    PixEnvironment* environment_ = nullptr;
    ZoneCvpFactory* cvpFactory_ = nullptr;
    PixZoneViewerCreator* viewerFactory_ = nullptr;
    std::map<u64, Entry> table_;
    std::vector<PixZoneManListener*> listeners_;
    // The listeners' domains, watched; a listener whose domain ends is removed.
    std::map<PixZoneManListener*, std::unique_ptr<ZoneLinkWatch>> listenerWatches_;
    std::vector<std::unique_ptr<ZoneLinkWatch>> endedWatches_;
    PiEventQueue* queue_ = nullptr;
    unsigned pollEvent_ = EventIdNull;
    PixDobDupSink* nextSink_ = nullptr;
    PixDobDupSource* dupSource_ = nullptr;
    bool logLookups_ = false;
};

// The script view of the zones at one position.
class ZoneInfo final : public PixZsZone
{
public:
    ZoneInfo(ZoneMan1* man, const Triple& position) : man_(man), position_(position) {}
    PixZsAvInfo* owner() override;
    ScriptValue attr(const WChar* name) override;
    void release() override { delete this; }

private:
    ZoneMan1* man_;
    Triple position_;
};
