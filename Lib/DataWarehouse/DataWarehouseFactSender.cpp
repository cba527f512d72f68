/*
 * Turns data-warehouse facts and events into a text "code,doid,x,y,z" plus an optional query and
 * hands both to a PixFactSender. Plain facts, events and registered facts meet in send(), which
 * picks the doid's home host or the fixed host, or drops the fact. The rest is the process-wide
 * table of fact types: RegisterFactType() fills it, two entries come from static initializers at
 * the end, and a static-data service lists it. The fact sender must be set before facts are sent,
 * and set again after a return to RunModeReboot.
 */
#include "DataWarehouse/DataWarehouseFactSender.h"

#include "Fact/PoxFactSender.h"
#include "Fid/Fid.h"
#include "Http/HttpText.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "TxmlSources/PoXmlElement.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// The columns of a listed fact type. With BindSkipRead on every one, a row that is read leaves the
// members alone, while listRows() still writes them out.
const BindStructToXml<RegisteredFactData>& Binding()
{
    static const BindStructToXml<RegisteredFactData>* binding = new BindStructToXml<RegisteredFactData>{
        {u"ShortDesc", BindKind::String, BindSkipRead, [](RegisteredFactData& e) -> void* { return &e.shortDescription; }},
        {u"FactCode", BindKind::Int, BindSkipRead, [](RegisteredFactData& e) -> void* { return &e.factCode; }},
        {u"SampleQuery", BindKind::String, BindSkipRead, [](RegisteredFactData& e) -> void* { return &e.sampleQuery; }},
        {u"SendFactToDobHome", BindKind::Bool, BindSkipRead, [](RegisteredFactData& e) -> void* { return &e.sendFactToDobHome; }},
        {u"OriginType", BindKind::Int, BindSkipRead, [](RegisteredFactData& e) -> void* { return &e.originType; }},
    };
    return *binding;
}

class DataWarehouseService final : public StaticDataHelperServiceFactory
{
public:
    // onlyRegisteredRows makes readRow() refuse a row whose code is not in the table instead of
    // adding it.
    DataWarehouseService() : StaticDataHelperServiceFactory(u"DataWarehouse", u"FactType") { onlyRegisteredRows = true; }

protected:
    void readRow(const PoXmlElement* row) override
    {
        // The FactCode column is skipped like the others, so the lookup runs with the default code
        // 0, even for a row that names code 238.
        StaticDataReadRow(RegisteredFactTableInstance(), Binding(), row, onlyRegisteredRows,
                          [](RegisteredFactData&, const PoXmlElement*) {});
    }
    void listRows(PoXmlElement* parent) override
    {
        RegisteredFactTableInstance().forEach([&](RegisteredFactData& e) {
            PoXmlElement* child = NewXmlElement();
            child->setTag(listedTag());
            Binding().write(e, child);
            parent->appendChild(child);
        });
    }
};

std::u16string Widen(const char* text)
{
    return HttpFromLatin1(text, std::strlen(text));
}

// "key1=v1&key2=v2&key3=v3" from a template with three "%s" and the keys.
std::u16string SampleQuery(const char* pattern, const char* k1, const char* k2, const char* k3)
{
    // The pattern must hold exactly three "%s", as snprintf gets three keys. A result over 255
    // characters would be cut.
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, pattern, k1, k2, k3);
    return Widen(buffer);
}

// Without a position the coordinates are plain zeros, not "0.000000": code 7 with doid 0 gives
// "7,0,0,0,0".
std::u16string HandlerText(u32 code, u64 doid, const float* position)
{
    // "%f" prints a finite float in at most 47 characters (sign, 39 digits, point, six decimals),
    // so three of them fit easily beside the code and the doid.
    char buffer[2048];
    if (position != nullptr)
        std::snprintf(buffer, sizeof buffer, "%ld,%llu,%f,%f,%f", static_cast<long>(code), static_cast<unsigned long long>(doid),
                      static_cast<double>(position[0]), static_cast<double>(position[1]), static_cast<double>(position[2]));
    else
        std::snprintf(buffer, sizeof buffer, "%ld,%llu,0,0,0", static_cast<long>(code), static_cast<unsigned long long>(doid));
    return Widen(buffer);
}

// The order of the calls is the order of the keys in the query. A kind without a case leaves the
// query empty, and the event is sent all the same.
void BuildEventQuery(const DataWarehouseEvent& e, PoxHttpQuery* q)
{
    switch (e.kind) {
    case 1:
    case 2:
        q->setValue(u"PylonNameKey", e.pylonName, false);
        q->setNumericValue(u"PylonDoidKey", e.firstDoid, false);
        q->setNumericValue(u"PylonCarriableDoidKey", e.secondDoid, false);
        q->setNumericValue(u"PylonVehicleDoidKey", e.thirdDoid, false);
        break;
    case 3:
    case 4:
    case 5:
        q->setNumericValue(u"VehicleDoidKey", e.firstDoid, false);
        break;
    case 6:
    case 7:
    case 8:
    case 9:
        q->setNumericValue(u"CarriableDoidKey", e.firstDoid, false);
        break;
    case 10:
        q->setNumericValue(u"ProjectileDoidKey", e.firstDoid, false);
        break;
    case 11:
        // The victim is the second doid but is written first: doids 11 and 22 give
        // "projectilevictimdoidkey=22&projectiledoidkey=11".
        q->setNumericValue(u"ProjectileVictimDoidKey", e.secondDoid, false);
        q->setNumericValue(u"ProjectileDoidKey", e.firstDoid, false);
        break;
    case 12:
        q->setNumericValue(u"TeleporterDoidKey", e.firstDoid, false);
        q->setDoubleNumericValue(u"TeleporterDestinationKeyX", e.x, false);
        q->setDoubleNumericValue(u"TeleporterDestinationKeyY", e.y, false);
        q->setDoubleNumericValue(u"TeleporterDestinationKeyZ", e.z, false);
        break;
    case 19:
        q->setNumericValue(u"AccSubjectDoidKey", e.firstDoid, false);
        break;
    default:
        break;
    }
}

// The sending interface is a private base, so callers reach it through dataWarehouseFactSender().
class DataWarehouseFactSender final : public PoxDataWarehouseFactSender, private PixDataWarehouseFactSender
{
public:
    void setFactSender(PixFactSender* sender) override
    {
        FidObjectScope domain(this);
        factSender_ = sender;
    }
    void setFixedHostAddr(u64 hostAddr) override
    {
        FidObjectScope domain(this);
        fixedHost_ = hostAddr;
    }
    void setSendAllFactsToDobHome(bool all) override
    {
        FidObjectScope domain(this);
        allToDobHome_ = all;
    }
    PixDataWarehouseFactSender* dataWarehouseFactSender() override
    {
        FidObjectScope domain(this);
        return this;
    }
    void clearConfiguredState() override
    {
        // With no fact sender, send() drops facts until setFactSender() is called again, even if
        // the run mode is operating by then.
        factSender_ = nullptr;
        fixedHost_ = 0;
        allToDobHome_ = false;
    }

private:
    void sendDataWarehouseFact(u32 code, u64 doid, const float* position, double, PoxHttpQuery* query) override
    {
        // Plain facts and events ask for the home host, so the fixed host address has no effect on
        // them.
        send(code, doid, position, query, true);
    }
    void sendDataWarehouseEvent(const DataWarehouseEvent& event, u64 doid, const float* position, double) override
    {
        // Lives on the stack until send() returns.
        PoxHttpQuery query;
        BuildEventQuery(event, &query);
        send(event.kind, doid, position, &query, true);
    }
    void sendRegisteredFact(const RegisteredFactData* type, u64 doid, const float* position, double,
                            PoxHttpQuery* query) override
    {
        if (type == nullptr)
            return;
        send(type->factCode, doid, position, query, type->sendFactToDobHome);
    }

    // The home host wins if the fact asks for it or the setting forces it. Otherwise the fixed
    // host gets the fact, and with address 0 it is dropped without notice.
    void send(u32 code, u64 doid, const float* position, PoxHttpQuery* query, bool toDobHome)
    {
        FidObjectScope domain(this);
        if (factSender_ == nullptr)
            return;
        const std::u16string handler = HandlerText(code, doid, position);
        const WChar* service = DataWarehouseFactSenderIdentifierStr().chars();
        // The default doid replaces 0 for the routing alone: a fact with code 7 and doid 0 goes to
        // the home of 100001, while its text still says "7,0,0,0,0".
        if (toDobHome || allToDobHome_)
            factSender_->sendFactToDobHome(doid == 0 ? DataWarehouseDefaultDoid : doid, service, handler.c_str(), query);
        else if (fixedHost_ != 0)
            factSender_->sendFact(fixedHost_, service, handler.c_str(), query);
    }

    // Not owned: nothing here deletes it, so it must outlive its use by send().
    PixFactSender* factSender_ = nullptr;
    u64 fixedHost_ = 0;
    bool allToDobHome_ = false;
};

} // namespace

RegisteredFactTable& RegisteredFactTableInstance()
{
    // Created on first use, because static initializers register types before main() runs, and not
    // destroyed, so entry pointers do not dangle at exit.
    static RegisteredFactTable* table = new RegisteredFactTable;
    return *table;
}

RegisteredFactData* RegisterFactType(u32 code, const WChar* shortDescription, const WChar* sampleQuery,
                                     DataWarehouseFactOriginType originType)
{
    RegisteredFactData entry;
    entry.factCode = code;
    entry.sampleQuery = StringId(sampleQuery != nullptr ? sampleQuery : u"");
    entry.shortDescription = StringId(shortDescription != nullptr ? shortDescription : u"");
    entry.originType = originType;
    // send() is steered by this flag and not by originType, so a later change of originType alone
    // would not reroute the type.
    entry.sendFactToDobHome = originType != DataWarehouseFactOriginFixedHost;
    return RegisteredFactTableInstance().add(entry);
}

PixStaticDataServiceFactory* NewDataWarehouseServiceFactory()
{
    return new DataWarehouseService;
}

const StringId& DataWarehouseFactSenderIdentifierStr()
{
    static const StringId* name = new StringId(u"dataWarehouseFactSender");
    return *name;
}

const WChar* DataWarehouseRelationHelper(PixDataWarehouseRelationSource* source, u64 doid)
{
    return source != nullptr ? source->dataWarehouseRelation(doid) : u"unknown";
}

PoxDataWarehouseFactSender* NewDataWarehouseFactSender()
{
    return new DataWarehouseFactSender;
}

namespace {
// Registering is the purpose of this variable; the entry is found again by its code. The sample
// text is a temporary that ends with this statement, which is enough because RegisterFactType()
// makes a StringId of it first.
[[maybe_unused]] RegisteredFactData* const ClubMailFactHandle =
    RegisterFactType(238, u"Club:SentClubMail",
                     SampleQuery("%s=20100010&%s=301000030&%s=40100010", "clubid", "sentBy", "clubLeader").c_str(),
                     DataWarehouseFactOriginClient);
} // namespace

// The header declares this one extern, which gives the const pointer external linkage, so other
// code can pass it to sendRegisteredFact().
RegisteredFactData* const ClubHouseDurationFactHandle =
    RegisterFactType(241, u"Club:SpentTimeInClubHouse",
                     SampleQuery("%s=69101&%s=301000030&%s=12.5", "avatarId", "clubLeader", "durationInMinutes").c_str(),
                     DataWarehouseFactOriginClient);
