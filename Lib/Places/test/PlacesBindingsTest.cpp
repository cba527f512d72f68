// The places manager's script package on the real script engine, over a recording manager.
#include "Script/test/ScriptEngineTestSupport.h"
#include "NarrowText.h"
#include "ZoneApi/PixPlacesManager.h"

#include <string>
#include <vector>

namespace {

// Stands in for the real manager while scripts run on the engine: commands are logged as short
// strings in order of arrival, and queries give fixed answers. The fixture hands the object to the
// engine as the global P. The tests then compare the whole log, so a missing, doubled or misrouted
// call shows, or compare the text an expression evaluates to.
struct Places final : PixPlacesManager
{
    void gotoSafePlace() override { calls.push_back("safe"); }
    void gotoFavoritePlace(u64 id) override { calls.push_back("favorite " + std::to_string(id)); }
    void deleteFavoritePlace(u64 id) override { calls.push_back("delete " + std::to_string(id)); }
    int numFavoritePlaces() override { return 2; }
    // Only index 1 gives a non-zero id, so a script's result shows which index actually arrived.
    u64 nthFavoritePlace(int index) override { return index == 1 ? 77 : 0; }
    const WChar* favoritePlaceName(u64 id) override { return id == 77 ? u"Beach" : nullptr; }
    void setFavoritePlaceName(u64 id, const WChar* name) override
    {
        calls.push_back("name " + std::to_string(id) + " " + NarrowText(name));
    }
    // A negative answer shows that the sign survives the way to the script.
    int favoritePlaceCreator(u64) override { return -2; }
    bool favoritePlacesReady() override { return true; }
    void addFavoritePlaceUser(PixPlacesFavoritePlacesUser*) override {}
    void removeFavoritePlaceUser(PixPlacesFavoritePlacesUser*) override {}
    void gotoDoid(u64 doid) override { calls.push_back("doid " + std::to_string(doid)); }
    void gotoAvatar(u64 doid) override { calls.push_back("avatar " + std::to_string(doid)); }
    void summon(u64 doid, const StringId& details) override
    {
        calls.push_back("summon " + std::to_string(doid) + " " + NarrowText(details.chars()));
    }
    void newFavoritePlace() override { calls.push_back("new"); }
    void undoLastTeleport() override { calls.push_back("undo"); }
    u32 numHousesOwnedByPilot() override { return 1; }
    u32 numFunZonesOwnedByPilot() override { return 0; }
    u32 numNeighborhoodREOwnedByPilot() override { return 0; }
    const PlaceInformation* nthHousePlaceInformation(u32 i) override { return i == 0 ? &house : nullptr; }
    const PlaceInformation* nthFunZonePlaceInformation(u32) override { return nullptr; }
    // Handed out by address, so it has to live as long as the object does.
    PlaceInformation house;
    std::vector<std::string> calls;
};

// Works by package name alone and so needs neither the fixture nor the recording manager.
TEST(PlacesBindingPackage, IsFiledAtItsLevelAndItsCloseRemovesItsNames)
{
    ExpectPackageFiled("PiPlacesManager", 1);
    ExpectCloseRemoves("PiPlacesManager", {"PixPlacesManager", "castToPixPlacesManager"});
}

class PlacesBindingsTest : public ScriptEngineFixture
{
protected:
    void SetUp() override
    {
        ScriptEngineFixture::SetUp();
        engine = start(u"System")->myScriptEngine();
        // The engine learns the type only from the name passed as text, so the pointer is cast to
        // exactly that interface.
        engine->setGlobalUserType("P", static_cast<PixPlacesManager*>(&places), "PixPlacesManager");
    }
    PixScriptEngine* engine = nullptr;
    Places places;
};

TEST_F(PlacesBindingsTest, ScriptsReachEveryOperation)
{
    // The 12.7 is deliberate: the id must reach the manager as the whole number 12.
    RunOk(engine, "P:gotoSafePlace(); P:gotoFavoritePlace(12.7); P:deleteFavoritePlace(13); P:newFavoritePlace()\n"
                  "P:setFavoritePlaceName(77, 'Dunes'); P:summon(5, 'hi'); P:gotoAvatar(6); P:gotoDoid(7)\n"
                  "P:undoLastTeleport()");
    // Compared before the next summon, which would add another entry to the log.
    EXPECT_EQ(places.calls, (std::vector<std::string>{"safe", "favorite 12", "delete 13", "new", "name 77 Dunes",
                                                      "summon 5 hi", "avatar 6", "doid 7", "undo"}));
    // The C++ method returns nothing, yet in a script the call yields the details text.
    EXPECT_EQ(Eval(engine, "P:summon(8, 'hello')"), "hello");
    EXPECT_EQ(Eval(engine, "P:numFavoritePlaces()"), "2");
    // The fractional index 1.9 is cut to 1, the one index with an id; rounding up to 2 would give
    // 0.
    EXPECT_EQ(Eval(engine, "P:nthFavoritePlace(1.9)"), "77");
    EXPECT_EQ(Eval(engine, "P:favoritePlaceName(77)"), "Beach");
    // The manager returns a null name for 78, which a script sees as nil.
    EXPECT_EQ(Eval(engine, "P:favoritePlaceName(78)"), "nil");
    EXPECT_EQ(Eval(engine, "P:favoritePlaceCreator(77)"), "-2");
    EXPECT_EQ(Eval(engine, "P:favoritePlacesReady()"), "1");
    // The two counts are joined as text: 1 and 0 give "10".
    EXPECT_EQ(Eval(engine, "P:numHousesOwnedByPilot() .. P:numFunZonesOwnedByPilot()"), "10");
    EXPECT_EQ(Eval(engine, "tolua.type(P:nthHousePlaceInformation(0))"), "PlaceInformation");
    // A null pointer becomes nil, whereas the house above arrives as an object of its own type.
    EXPECT_EQ(Eval(engine, "P:nthFunZonePlaceInformation(0)"), "nil");
    EXPECT_EQ(Eval(engine, "P:nthNeighborhoodPlaceInformation(0)"), "nil");
}

}  // namespace
