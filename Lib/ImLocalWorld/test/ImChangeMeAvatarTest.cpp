#include "ImLocalWorld/ImChangeMeAvatar.h"

#include "TestLogCapture.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

struct World final : PixImChangeMeWorld
{
    bool hasObject(u64 doid) override { return objects.count(doid) != 0; }
    bool addObject(const WChar* objectClass, u64 doid, const Triple& position, const std::u16string& edprops) override
    {
        calls.push_back("add");
        if (objects.count(doid) != 0)
            duplicates++;
        objects[doid] = edprops;
        objectClasses[doid] = objectClass;
        positions[doid] = position;
        return true;
    }
    bool applyEdprops(u64 doid, const std::u16string& edprops) override
    {
        calls.push_back("apply");
        objects[doid] = edprops;
        return true;
    }
    void setView(int code) override { calls.push_back("view " + std::to_string(code)); }
    void repaint() override { calls.push_back("repaint"); }
    std::map<u64, std::u16string> objects;
    std::map<u64, std::u16string> objectClasses;
    std::map<u64, Triple> positions;
    std::vector<std::string> calls;
    int duplicates = 0;
};

TEST(ImChangeMeAvatar, TheFirstLookMakesTheAvatarAtTheCentre)
{
    World world;
    ImChangeMeAvatar avatar(&world, 99);
    TestLogCapture log(u"ImChangeMeWindow");
    avatar.onEdprops(99, u"<edprops/>");
    EXPECT_EQ(world.calls, (std::vector<std::string>{"repaint", "add", "view 0"}));
    EXPECT_EQ(world.objectClasses.at(99), u"Avatar3");
    EXPECT_EQ(world.positions.at(99).x(), 0.0);
    EXPECT_EQ(world.positions.at(99).y(), 6000000.0);
    EXPECT_EQ(world.positions.at(99).z(), 0.0);
    EXPECT_TRUE(log.has(u"::onAvMapClientXmlUserResult: edprops fetched for avatar 99\n"));
}

TEST(ImChangeMeAvatar, ALaterLookIsPutOnTheAvatarThatIsThere)
{
    World world;
    ImChangeMeAvatar avatar(&world, 99);
    avatar.onEdprops(99, u"<edprops>first</edprops>");
    avatar.setViewReady();
    world.calls.clear();
    avatar.onEdprops(99, u"<edprops>second</edprops>");
    EXPECT_EQ(world.calls, (std::vector<std::string>{"apply", "view 0"}));
    EXPECT_EQ(world.duplicates, 0);
    EXPECT_EQ(world.objects.at(99), u"<edprops>second</edprops>");
}

TEST(ImChangeMeAvatar, LooksOfOtherAvatarsAreIgnored)
{
    World world;
    ImChangeMeAvatar avatar(&world, 99);
    avatar.onEdprops(98, u"<edprops/>");
    EXPECT_TRUE(world.calls.empty());
}

}  // namespace
