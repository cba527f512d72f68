// The component index of a logic: which ready pieces play which role.
#include "GameKit/GameComponentIndexHelper.h"

#include "GameKitTestHost.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace {

// A kit face whose pieces' classes have the properties the test gives them (any non-nil value).
class PropertyKit final : public GameKitFramework1
{
public:
    void* pieceProperty(u8 blockId, const StringId& name) override
    {
        return properties[blockId].count(std::u16string(name.chars())) ? &properties : nullptr;
    }
    std::map<u8, std::set<std::u16string>> properties;

protected:
    ~PropertyKit() override = default;
};

TEST(GameComponentIndex, ReadyPiecesAreIndexedByTheirRolesInOrder)
{
    TestWobClock clock;
    GameKitTestHost host(&clock);
    auto* kit = new PropertyKit;
    host.makeKit(GameKitSob, kit);
    kit->properties[20] = {u"raceStart"};
    kit->properties[30] = {u"raceStart", u"raceGoal"};
    kit->properties[40] = {u"raceGoal"};
    GameComponentIndexHelper* index = NewGameComponentIndexHelper();
    const StringId names[] = {GetStringId(u"raceStart"), GetStringId(u"raceGoal")};
    index->registerComponentNames(names, 2);
    index->setGameKitFramework(kit);
    for (u8 c : {30, 20, 40, 20, 50})
        index->onComponentReady(c);
    EXPECT_EQ(index->componentWithName(names[0], 0), 30);
    EXPECT_EQ(index->componentWithName(names[0], 1), 20);
    EXPECT_EQ(index->componentWithName(names[0], 2), 20);  // ready twice, held twice
    EXPECT_EQ(index->componentWithName(names[0], 3), 255);
    EXPECT_EQ(index->componentWithName(names[1], 1), 40);
    EXPECT_EQ(index->componentWithName(GetStringId(u"raceLeaderBoard"), 0), 255);
    // One destruction removes one occurrence.
    index->onComponentDestroyed(20);
    EXPECT_EQ(index->componentWithName(names[0], 1), 20);
    EXPECT_EQ(index->componentWithName(names[0], 2), 255);
    // A class that lost the property keeps its id indexed.
    kit->properties[40].clear();
    index->onComponentDestroyed(40);
    EXPECT_EQ(index->componentWithName(names[1], 1), 40);
    delete index;
}

}  // namespace
