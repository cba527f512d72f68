/*
 * Fills a process-wide table with the built-in avatar privileges before main runs, and exposes
 * that table as static data that can be read from and listed as XML. A static initialiser walks
 * the definition array and sends each entry through RegisterAvPriv, the same entry point other
 * code uses. The service reads and lists rows through one shared binding, so both directions use
 * the same attribute names. Table and binding are built on first use, so neither depends on the
 * order in which static initialisers run.
 */
#include "AvPrivData/AvPrivData.h"

#include "AvPrivCommon/AvPrivCommon.h"
#include "TxmlSources/PoXmlElement.h"
#include "TxmlSources/XmlFunctions.h"

namespace {

const BindStructToXml<RegisteredAvPrivData>& Binding()
{
    // Each lambda returns an untyped address, so the BindKind beside it must match the field's
    // real type: Int for the s32 id, String for the two StringId members. A mismatch would still
    // compile.
    static const BindStructToXml<RegisteredAvPrivData>* binding = new BindStructToXml<RegisteredAvPrivData>{
        {u"AvPrivId", BindKind::Int, 0, [](RegisteredAvPrivData& e) -> void* { return &e.id; }},
        {u"Name", BindKind::String, 0, [](RegisteredAvPrivData& e) -> void* { return &e.name; }},
        {u"Description", BindKind::String, 0, [](RegisteredAvPrivData& e) -> void* { return &e.description; }},
    };
    return *binding;
}

class AvPrivDataService final : public StaticDataHelperServiceFactory
{
public:
    AvPrivDataService() : StaticDataHelperServiceFactory(u"AvPrivData", u"AvPriv") {}

protected:
    void readRow(const PoXmlElement* row) override
    {
        // The binding does all the copying from XML to row, so the callback for further work on a
        // row is empty.
        StaticDataReadRow(AvPrivDataTableInstance(), Binding(), row, onlyRegisteredRows,
                          [](RegisteredAvPrivData&, const PoXmlElement*) {});
    }
    void listRows(PoXmlElement* parent) override
    {
        AvPrivDataTableInstance().forEach([&](RegisteredAvPrivData& e) {
            PoXmlElement* child = NewXmlElement();
            child->setTag(listedTag());
            // Writing into the child through the binding that readRow uses keeps listed rows
            // readable under the same names.
            Binding().write(e, child);
            parent->appendChild(child);
        });
    }
};

struct Definition
{
    const WChar* name;
    const WChar* description;
};

// The privileges with registered texts, by id.
const Definition kDefinitions[NumDefinedAvPrivIds] = {
    {u"Moderator", u"Punish users and temporarily suspend privileges"},
    {u"Manager", u"Bossman"},
    {u"Move", u"Walking around, riding buggy, etc."},
    {u"Chat", u"Bubble chat with other avatars"},
    {u"Call", u"Initiate IM conversations"},
    {u"Call for help", u"Request help from Zamta representative"},
    {u"Grab and drop", u"Pick up and drop objects"},
    {u"Login", u"Logging into Zamta"},
    {u"Send mail", u"Send Rizurizev to another avatar"},
    {u"Painter", u"Allowed to submit new textures through the developer program"},
    {u"Builder", u"Allowed to submit new models through the developer program"},
    {u"Commerce", u"Buying and selling using Zamtabucks"},
    {u"Commerce representative", u"Represent commerce"},
    {u"Voice", u"Voice communication with other avatars"},
    {u"No newbie areas", u"Can't enter newbie areas"},
    {u"Host events", u"Allowed to host events"},
    {u"Broadband user", u"User has a higher bandwidth connection and can use services like voice and music"},
    {u"Mentor", u"Allowed to claim and mentor newbies"},
    {u"Music", u"Access to streaming music services"},
    {u"Unlimited Claims", u"Allowed to claim an unlimited number of newbies per day (if a mentor)"},
    {u"Can Pickup Anything", u"User can pickup anything carriable, anywhere and anytime"},
    {u"Can Set Favorite Places", u"User can set favorite places"},
    {u"Can Summon", u"User can summon people"},
    {u"Can Use Compass", u"User can use the compass"},
    {u"Can Goto Avatar", u"User can go to another avatar's position"},
    {u"ClusterAccess", u"Allowed to access the cluster while it is restricted."},
    {u"Can Lead Clubs", u"User can lead clubs"},
    {u"Can Rent", u"User can rent things (vending machines or otherwise"},
    {u"Can use vending machines", u"Can use, but not necessarily own, vending machines"},
    {u"Permanent Member Program", u"User is not in a trial program"},
    {u"Customer Support", u"User is a Customer Support representative."},
    {u"Unlisted Avatar", u"User has an unlisted avatar name."},
};

// Returns a value only so that the initialiser of a namespace-scope constant can call it.
bool RegisterDefinedPrivileges()
{
    for (u32 id = 0; id < NumDefinedAvPrivIds; ++id)
        RegisterAvPriv(id, kDefinitions[id].name, kDefinitions[id].description);
    return true;
}

[[maybe_unused]] const bool sRegistered = RegisterDefinedPrivileges();

}  // namespace

AvPrivDataTable& AvPrivDataTableInstance()
{
    // Never destroyed: rows are registered by static initialisers.
    static AvPrivDataTable* table = new AvPrivDataTable;
    return *table;
}

RegisteredAvPrivData* RegisterAvPriv(u32 id, const WChar* name, const WChar* description)
{
    RegisteredAvPrivData row;
    // The id is stored signed, and AvPrivDataTraits::key casts it back, so the full u32 range
    // survives: 0xFFFFFFFF is held as -1 and gives the key 4294967295.
    row.id = static_cast<s32>(id);
    row.name = StringId(name != nullptr ? name : u"");
    row.description = StringId(description != nullptr ? description : u"");
    // The pointer returned is the one add gives, not the address of the local row. For an id
    // already present, the earlier row and its texts stay.
    return AvPrivDataTableInstance().add(row);
}

PixStaticDataServiceFactory* NewAvPrivDataServiceFactory()
{
    // Each call makes a new service object, but they all work on the one table.
    return new AvPrivDataService;
}
