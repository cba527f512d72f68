/*
 * Fills a table of six vehicle kinds by six classes from an XML file and answers questions about
 * races from it. start() issues one asynchronous read, and its callback passes the bytes through
 * readDocument() and readVehicles() into entries_, as readBytes() does without a file. Until then
 * the texts are unset and lookups find nothing. A driver is qualified by going from vehicle to
 * class id, to table position, to the setting for that kind in the race configuration. The free
 * functions turn the same settings into display texts and time how long a racer is out of its
 * vehicle.
 */
#include "RaceGameLogic/RaceVehicleClassHelper.h"

#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "Fid/Fid.h"
#include "GameKitApi/PixGameKitVehicleControls.h"
#include "LogApi/Log.h"
#include "Tbuf/PoPrintableTbufChain.h"
#include "Tbuf/PoTbufChain.h"
#include "TxmlSources/PoXmlElement.h"
#include "TxmlSources/XmlDocument.h"
#include "UnicodeTextFilters/Utf8ToUcs2Filter.h"

#include <string_view>

static LogFacilityHandle sLog(u"GameKit");

namespace {

// The accessors return references, so an index out of range needs an unset text that outlives the
// call.
const RaceText NoText;

bool Tagged(const PoXmlElement* element, const char16_t* tag)
{
    const WChar* t = element->tag();
    return t != nullptr && std::u16string_view(t) == tag;
}

const PoXmlElement* Child(const PoXmlElement* parent, const char16_t* tag)
{
    for (const PoXmlElement* c = parent->firstChild(); c != nullptr; c = c->nextSibling()) {
        if (Tagged(c, tag))
            return c;
    }
    return nullptr;
}

// An absent element gives an unset text, but a present element without a value gives an empty one.
// The difference matters because lookup() and readVehicles() test whether a text is set, not
// whether it has characters.
RaceText Text(const PoXmlElement* element)
{
    if (element == nullptr)
        return std::nullopt;
    const PiXmlValue* value = element->value();
    const WChar* text = value != nullptr ? value->stringValue() : nullptr;
    return std::u16string(text != nullptr ? text : u"");
}

// The Index child as a table index; -1 when absent, -2 when outside 0..5.
int IndexOf(const PoXmlElement* parent)
{
    const PoXmlElement* index = Child(parent, u"Index");
    if (index == nullptr)
        return -1;
    // An Index element without a value counts as 0, so it addresses the first entry rather than
    // being skipped.
    const int i = index->value() != nullptr ? index->value()->intValue() : 0;
    return i >= 0 && i < static_cast<int>(RaceVehicleClassHelper::Entries) ? i : -2;
}

}  // namespace

RaceVehicleClassHelper::~RaceVehicleClassHelper()
{
    releaseFile();
}

// Clears the pointer after the release, so the destructor may follow a finished read without
// releasing twice. A null file_ also tells start() that no read is pending.
void RaceVehicleClassHelper::releaseFile()
{
    if (file_ != nullptr)
        file_->releaseTfsFile();
    file_ = nullptr;
}

void RaceVehicleClassHelper::start(PixEnvironment* environment)
{
    if (environment == nullptr || file_ != nullptr)
        return;
    auto* fs = static_cast<PiTfsFileSystem*>(environment->variable(FileSystemResourcesEnvName));
    if (fs == nullptr)
        return;
    file_ = fs->newFile(__FILE__, __LINE__);
    // The user is set before the request starts, since the result comes back through this object's
    // callbacks.
    file_->setFileUser(this);
    file_->setName(FileName);
    file_->setCacheTimeout(-1.0);
    file_->useDownloadManager();
    file_->newReadRequest(TfsReadModeAtomic, 0, TfsReadLengthInfinity)->startRequest();
}

// Takes data as the complete document, as the request ran from offset 0 without a length limit.
void RaceVehicleClassHelper::onReadComplete(PiTfsFile*, u32, PoTbufChain* data)
{
    if (readDocument(data))
        loaded_ = true;
    else
        ZLOG(sLog, 2, u"RaceVehicleClassHelper: could not parse config file %s\n", FileName);
    releaseFile();
}

// loaded() turns true here as well, so it does not promise a filled table. With nothing read,
// lookup() finds no class.
void RaceVehicleClassHelper::onReadError(PiTfsFile*, u32, TfsResult, const WChar* details)
{
    ZLOG(sLog, 2, u"RaceVehicleClassHelper: read error on config file %s: %s\n", FileName,
         details != nullptr ? details : u"");
    releaseFile();
    loaded_ = true;
}

bool RaceVehicleClassHelper::readBytes(const std::string& utf8)
{
    PoPrintableTbufChain chain(__FILE__, __LINE__);
    if (!utf8.empty())
        chain.appendData(utf8.data(), static_cast<u32>(utf8.size()));
    if (!readDocument(chain.getTbufChain()))
        return false;
    loaded_ = true;
    return true;
}

// The XML reader is given UCS-2 text, hence the conversion first. A document that parses but has
// no root element still counts as parsed and changes no entry.
bool RaceVehicleClassHelper::readDocument(PoTbufChain* utf8)
{
    PoTbufChain* text = utf8 != nullptr ? ConvertUtf8ToUcs2(utf8) : nullptr;
    if (text == nullptr)
        return false;
    PoXmlDocument* document = NewXmlDocument(__FILE__, __LINE__);
    const bool parsed = document->readFromTbufChain(text);
    if (parsed && document->rootElement() != nullptr)
        readVehicles(document->rootElement());
    // The document can go now because Text() copied each string into the table.
    document->release();
    return parsed;
}

void RaceVehicleClassHelper::readVehicles(const PoXmlElement* root)
{
    for (const PoXmlElement* vehicle = root->firstChild(); vehicle != nullptr; vehicle = vehicle->nextSibling()) {
        if (!Tagged(vehicle, u"Vehicle"))
            continue;
        const int i = IndexOf(vehicle);
        if (i == -2) {
            ZLOG(sLog, 3, u"RaceVehicleClassHelper: vehicle Index outside 0..5 ignored\n");
            continue;
        }
        const RaceText description = Text(Child(vehicle, u"Desc"));
        // Checked before the entry is touched, so a vehicle without an Index or a Desc leaves
        // earlier content as it was.
        if (i < 0 || !description)
            continue;
        // When an Index occurs twice, the later vehicle replaces the three texts, while classes it
        // does not mention keep their earlier id and description.
        VehicleEntry& entry = entries_[i];
        entry.league = Text(Child(vehicle, u"League"));
        entry.clubLeague = Text(Child(vehicle, u"ClubLeague"));
        entry.description = description;
        for (const PoXmlElement* cls = vehicle->firstChild(); cls != nullptr; cls = cls->nextSibling()) {
            if (!Tagged(cls, u"Class"))
                continue;
            const int j = IndexOf(cls);
            if (j == -2) {
                ZLOG(sLog, 3, u"RaceVehicleClassHelper: class Index outside 0..5 ignored\n");
                continue;
            }
            if (j < 0)
                continue;
            if (RaceText id = Text(Child(cls, u"Id")))
                entry.classes[j].id = id;
            if (RaceText desc = Text(Child(cls, u"Desc")))
                entry.classes[j].description = desc;
        }
    }
}

const RaceText& RaceVehicleClassHelper::league(u32 entry) const
{
    return entry < Entries ? entries_[entry].league : NoText;
}

const RaceText& RaceVehicleClassHelper::clubLeague(u32 entry) const
{
    return entry < Entries ? entries_[entry].clubLeague : NoText;
}

const RaceText& RaceVehicleClassHelper::vehicleDescription(u32 entry) const
{
    return entry < Entries ? entries_[entry].description : NoText;
}

const RaceText& RaceVehicleClassHelper::classId(u32 entry, u32 cls) const
{
    return entry < Entries && cls < Classes ? entries_[entry].classes[cls].id : NoText;
}

const RaceText& RaceVehicleClassHelper::classDescription(u32 entry, u32 cls) const
{
    return entry < Entries && cls < Classes ? entries_[entry].classes[cls].description : NoText;
}

std::optional<RaceVehicleKind> RaceVehicleClassHelper::lookup(const std::u16string& id) const
{
    // The first gap ends the search: with leagues at entries 0, 1 and 3, the classes of entry 3
    // are not found. The same holds for class ids within an entry.
    for (u32 e = 0; e < Entries && entries_[e].league; ++e) {
        for (u32 c = 0; c < Classes && entries_[e].classes[c].id; ++c) {
            if (*entries_[e].classes[c].id == id)
                return RaceVehicleKind{e, c};
        }
    }
    return std::nullopt;
}

std::optional<RaceVehicleKind> RaceVehicleClassHelper::lookupVehicle(PixGameKitVehicleControls* vehicle) const
{
    if (vehicle == nullptr)
        return std::nullopt;
    RaceText id;
    // The id is copied inside the guard, so reading the characters is covered as well as the call.
    // A fault gives the same answer as an unknown class.
    if (!FidGuardedCall(vehicle, [&] {
            const StringId cls = vehicle->getVehicleClassIndex();
            if (cls.chars() != nullptr)
                id = std::u16string(cls.chars());
        })) {
        ZLOG(sLog, 2, u"getVehicleClassIndex() faulted\n");
        return std::nullopt;
    }
    return id ? lookup(*id) : std::nullopt;
}

bool RaceVehicleClassHelper::qualifies(PixGameKitVehicleControls* vehicle, u64 avatar, u64 step,
                                       const RaceKitConfig& config) const
{
    if (vehicle == nullptr)
        return false;
    u64 driver = 0;
    if (!FidGuardedCall(vehicle, [&] { driver = vehicle->vehicleDriver(step); }))
        return false;
    // Being aboard is not enough: the avatar must be the driver at this step.
    if (driver != avatar)
        return false;
    const auto kind = lookupVehicle(vehicle);
    return kind && RaceClassAdmitted(config, *kind);
}

bool RaceClassAdmitted(const RaceKitConfig& config, const RaceVehicleKind& kind)
{
    if (kind.entry >= RaceVehicleClassHelper::Entries)
        return false;
    const u32 allowed = config.vehiclesAllowed[kind.entry];
    // Kinds from lookup() have a class of 0 to 5, so a setting of 7 admits none of them.
    return allowed == 6 || allowed == kind.cls;
}

RaceType RaceTypeOf(const RaceVehicleClassHelper& classes, const RaceKitConfig& config)
{
    RaceType type;
    bool leagueGone = false, typeGone = false;
    // Both flags remember that a value was dropped, which an unset text alone cannot show. With
    // leagues A, B, A the first kind sets A, the second clears it, and leagueGone keeps the third
    // from setting A again. typeGone does the same for the name once a second kind is admitted.
    for (u32 e = 0; e < RaceVehicleClassHelper::Entries; ++e) {
        const u32 allowed = config.vehiclesAllowed[e];
        if (allowed == 7)
            continue;
        if (classes.league(e) != type.league) {
            if (type.league) {
                type.league.reset();
                type.clubLeague.reset();
                leagueGone = true;
            } else if (!leagueGone) {
                type.league = classes.league(e);
                type.clubLeague = classes.clubLeague(e);
            }
        }
        if (type.name) {
            type.name.reset();
            type.vehicleDescription.reset();
            typeGone = true;
        } else if (!typeGone) {
            type.vehicleDescription = classes.vehicleDescription(e);
            // Setting 6 admits every class, so the type takes the vehicle's name; 0 to 5 takes the
            // name of that one class.
            type.name = allowed == 6 ? classes.vehicleDescription(e) : classes.classDescription(e, allowed);
        }
    }
    return type;
}

std::u16string RaceTypeNameOrOpen(const RaceType& type)
{
    return type.name ? *type.name : u"Open";
}

namespace {

std::u16string WithVehicle(const RaceType& type, const char16_t* none)
{
    if (!type.name)
        return none;
    // When every class is admitted the name is the vehicle description itself, and joining the two
    // would say it twice.
    if (type.name == type.vehicleDescription || !type.vehicleDescription)
        return *type.name;
    return *type.name + u" " + *type.vehicleDescription;
}

}  // namespace

std::u16string RaceTypeText(const RaceType& type)
{
    return WithVehicle(type, u"Open");
}

std::u16string RaceVehicleText(const RaceType& type)
{
    return WithVehicle(type, u"vehicle");
}

// *outSince holds the step of the first check that found the racer out, and 0 while it is in.
// First seen out at step 1000, a racer whose vehicle does not qualify is reported from step 1090,
// any other from 4600. The grace is chosen anew at each check, so a change of notQualifying
// applies to the time already spent out.
bool RaceOutOfVehicleCheck(u64* outSince, bool out, bool notQualifying, u64 now)
{
    if (!out) {
        *outSince = 0;
        return false;
    }
    if (*outSince == 0) {
        *outSince = now;
        return false;
    }
    return now >= *outSince + (notQualifying ? RaceNotQualifyingGrace : RaceOutOfVehicleGrace);
}
