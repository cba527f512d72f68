// The vehicle classes a race may admit, read once from the vehicle class file of the resource file
// system: six vehicle kinds, each with its avatar and club league and six classes; the lookup of a
// vehicle's kind and class, the qualification of a driver, the race type the admitted kinds give,
// and the grace a racer out of its vehicle gets before it is taken out of the race.
#pragma once

#include "RaceGameLogic/RaceKitBlocks.h"
#include "TfsApi/PiTfsFileSystem.h"
#include "ZamtaBase/ZamtaBase.h"

#include <optional>
#include <string>

class PixEnvironment;
class PixGameKitVehicleControls;
class PoXmlElement;

using RaceText = std::optional<std::u16string>;

struct RaceVehicleKind
{
    u32 entry = 0;
    u32 cls = 0;
};

class RaceVehicleClassHelper final : public PiTfsFileUser
{
public:
    static constexpr u32 Entries = 6;
    static constexpr u32 Classes = 6;
    static constexpr const char16_t* FileName = u"/resources/gamekit/racekit/vehicles.xml";

    RaceVehicleClassHelper() = default;
    ~RaceVehicleClassHelper();
    RaceVehicleClassHelper(const RaceVehicleClassHelper&) = delete;
    RaceVehicleClassHelper& operator=(const RaceVehicleClassHelper&) = delete;

    // Starts reading the vehicle class file of the environment's resource file system.
    void start(PixEnvironment* environment);
    // Set when the file was read and parsed, or when reading it failed.
    bool loaded() const { return loaded_; }
    // Parses the file's UTF-8 bytes into the table; false (and nothing loaded) when they do not parse.
    bool readBytes(const std::string& utf8);

    const RaceText& league(u32 entry) const;
    const RaceText& clubLeague(u32 entry) const;
    const RaceText& vehicleDescription(u32 entry) const;
    const RaceText& classId(u32 entry, u32 cls) const;
    const RaceText& classDescription(u32 entry, u32 cls) const;

    // The kind and class of a class id: entries from 0 while they have a league, classes from 0
    // while they have an id.
    std::optional<RaceVehicleKind> lookup(const std::u16string& classId) const;
    // The same for a vehicle, whose class id is asked inside a fault guard.
    std::optional<RaceVehicleKind> lookupVehicle(PixGameKitVehicleControls* vehicle) const;
    // Whether the avatar drives the vehicle at the step in a class the configuration admits.
    bool qualifies(PixGameKitVehicleControls* vehicle, u64 avatar, u64 step, const RaceKitConfig& config) const;

    void onReadComplete(PiTfsFile* file, u32 offset, PoTbufChain* data) override;
    void onReadError(PiTfsFile* file, u32 offset, TfsResult result, const WChar* details) override;
    void onEndOfFile(PiTfsFile*) override {}
    void onWriteComplete(PiTfsFile*) override {}
    void onWriteError(PiTfsFile*, u32, TfsResult, const WChar*) override {}
    void onCacheInvalidateComplete(PiTfsFile*) override {}
    void onCacheInvalidateError(PiTfsFile*, const WChar*) override {}

private:
    struct ClassEntry
    {
        RaceText id;
        RaceText description;
    };
    struct VehicleEntry
    {
        RaceText league;
        RaceText clubLeague;
        RaceText description;
        ClassEntry classes[Classes];
    };
    bool readDocument(PoTbufChain* utf8);
    void readVehicles(const PoXmlElement* root);
    void releaseFile();

    VehicleEntry entries_[Entries];
    PiTfsFile* file_ = nullptr;
    bool loaded_ = false;
};

// Whether a kind and class are admitted: the entry's setting is 6 (every class) or the class.
bool RaceClassAdmitted(const RaceKitConfig& config, const RaceVehicleKind& kind);

// The race type of the admitted kinds: a type name and vehicle description when one kind is
// admitted, and the league names when every admitted kind shares its league.
struct RaceType
{
    RaceText name;
    RaceText vehicleDescription;
    RaceText league;
    RaceText clubLeague;
};
RaceType RaceTypeOf(const RaceVehicleClassHelper& classes, const RaceKitConfig& config);
// The type name, or "Open".
std::u16string RaceTypeNameOrOpen(const RaceType& type);
// The type with its vehicle ("Open" without a type).
std::u16string RaceTypeText(const RaceType& type);
// The vehicle the qualification messages name ("vehicle" without a type).
std::u16string RaceVehicleText(const RaceType& type);

// Steps a racer may stay out of its vehicle: 90 when its vehicle does not qualify, else 3600.
constexpr u64 RaceOutOfVehicleGrace = 3600;
constexpr u64 RaceNotQualifyingGrace = 90;
// Follows a racer's out-of-vehicle time at a check; answers whether it is to be taken out.
bool RaceOutOfVehicleCheck(u64* outSince, bool out, bool notQualifying, u64 now);
