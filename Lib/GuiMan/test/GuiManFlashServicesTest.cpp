// The environment's side of a Flash movie's commands: the Flash fact types registered at start-up
// and sent for the pilot, and the system message text.
#include "GuiMan/GuiManFlashServices.h"

#include "DataDriven/DataDrivenSprintf.h"
#include "DataWarehouse/DataWarehouseFactSender.h"
#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "World/PixWorld.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Gives a pilot but no avatar: locatar() is null and pilotDoid() is the fixed 4242 that the fact
// test expects as the recorded doid.
struct Locatars final : PixWobLocatarDirectory
{
    void addLocatarUser(PixWobLocatarUser*) override {}
    void removeLocatarUser(PixWobLocatarUser*) override {}
    PiWobAvatar* locatar() override { return nullptr; }
    u64 pilotDoid() override { return 4242; }
};

// Holds copies of the position and query text, so a test can read them after the send call has
// returned.
struct SentFact
{
    u32 code;
    u64 doid;
    float position[3];
    std::u16string query;
};

// Only sendRegisteredFact records. The other two overrides drop their input, so a fact sent by
// either of those routes would show up as a missing entry.
class RecordingFacts final : public PixDataWarehouseFactSender
{
public:
    void sendDataWarehouseFact(u32, u64, const float*, double, PoxHttpQuery*) override {}
    void sendDataWarehouseEvent(const DataWarehouseEvent&, u64, const float*, double) override {}
    void sendRegisteredFact(const RegisteredFactData* type, u64 doid, const float* position, double,
                            PoxHttpQuery* query) override
    {
        // The type and position must not be null here. A null query and a query with a null string
        // are both recorded as an empty string, so a test cannot tell them apart.
        facts.push_back({type->factCode, doid, {position[0], position[1], position[2]},
                         query != nullptr && query->queryString() != nullptr ? query->queryString() : u""});
    }
    std::vector<SentFact> facts;
};

TEST(GuiManFlashServicesTest, TheThreeFlashFactTypesAreRegisteredAtStartUp)
{
    struct Row
    {
        u32 code;
        const char16_t* name;
    };
    for (const Row& row : {Row{306, u"Flash:QuickstartGuideOpened"}, Row{307, u"Flash:QuickstartButtonPressed"},
                           Row{308, u"Flash:QuickstartGuideClosed"}}) {
        SCOPED_TRACE(row.code);
        const RegisteredFactData* type = RegisteredFactTableInstance().findKey(row.code);
        // Stops the whole test on a missing type, because the checks below dereference it; the
        // remaining rows are then not tried.
        ASSERT_NE(type, nullptr);
        EXPECT_EQ(type->shortDescription, StringId(row.name));
        EXPECT_EQ(type->sampleQuery, StringId(u"pilotDoid=20100010&eventStr=301000030&timeElapsed=301000030"));
        EXPECT_EQ(type->originType, DataWarehouseFactOriginFixedHost);
        // Compares addresses: the lookup has to return the table's own entry, not an equal copy.
        EXPECT_EQ(GuiManFlashServices::flashFactType(static_cast<int>(row.code)), type);
    }
    // 305 is the code just below the first of the three, so this pins the lower edge of the
    // accepted range.
    EXPECT_EQ(GuiManFlashServices::flashFactType(305), nullptr);
    EXPECT_EQ(GuiManFlashServices::flashFactType(241), nullptr);
}

TEST(GuiManFlashServicesTest, AFactGoesToTheSenderForThePilotAtTheOrigin)
{
    PoxHashingEnvironment* henv = NewHashingEnvironment();
    GuiManFlashServices services(henv->environment());
    // Without the sender and the locatar directory nothing is sent (and nothing breaks).
    services.sendFact(306, u"eventStr=open");
    RecordingFacts facts;
    Locatars locatars;
    SetDataWarehouseFactSender(henv->environment(), &facts);
    services.sendFact(306, u"eventStr=open");
    // A sender alone is not enough. The fact is also not kept for later: the count of 1 below
    // would be 2 if it went out once the directory is set.
    EXPECT_TRUE(facts.facts.empty());
    SetWobLocatarDirectory(henv->environment(), &locatars);

    services.sendFact(307, u"eventStr=next&timeElapsed=12");
    // An unregistered code adds no entry, so of these two calls only 307 is recorded.
    services.sendFact(999, u"eventStr=x");
    ASSERT_EQ(facts.facts.size(), 1u);
    EXPECT_EQ(facts.facts[0].code, 307u);
    EXPECT_EQ(facts.facts[0].doid, 4242u);
    EXPECT_EQ(facts.facts[0].position[0], 0.0f);
    EXPECT_EQ(facts.facts[0].position[1], 0.0f);
    EXPECT_EQ(facts.facts[0].position[2], 0.0f);
    // The expected text passes through a PoxHttpQuery as well, so the check holds whatever form
    // queryString() gives the pairs.
    PoxHttpQuery expected;
    expected.setQueryString(u"eventStr=next&timeElapsed=12");
    EXPECT_EQ(facts.facts[0].query, std::u16string(expected.queryString()));
    henv->deleteMe();
}

TEST(GuiManFlashServicesTest, TheSystemMessageTextIsItsDataDrivenFormatCutTo512Characters)
{
    const std::u16string description = u"Flash Message: New Game will reset the game";
    // Registered at start-up; without a row the text says so.
    EXPECT_EQ(GuiManFlashServices::sysMesgText(description, {}), u"*NO DATA*: " + description);

    // Registering the same description again must yield the handle sysMesgText reads, or the
    // wordings set below would not appear in its result.
    _dataDrivenSprintfHandle* handle = RegisterDataDrivenSprintfHandle(description.c_str(), u"");
    // The handle outlives this test, so its format is put back at the end. The checks in between
    // are EXPECTs, which let a failing run still reach that line.
    const StringId before = handle->formatString;
    // A row's wording is the text; a longer one is cut.
    handle->formatString = StringId(u"Start a new game? Your progress is reset.");
    // The wording has no placeholder, so the "who" argument leaves it unchanged.
    EXPECT_EQ(GuiManFlashServices::sysMesgText(description, {{u"who", u"Ann"}}),
              u"Start a new game? Your progress is reset.");
    handle->formatString = StringId(std::u16string(600, u'x').c_str());
    EXPECT_EQ(GuiManFlashServices::sysMesgText(description, {}), std::u16string(GuiManFlashServices::SysMesgTextMax, u'x'));
    handle->formatString = before;
}

}  // namespace
