// The chat scene's resources: the four- and seven-seat chat props the build writes, loaded by a
// conversation world's model manager with the seat layouts a chat prop reads, and the prop script
// of the content, loaded as an experience script in the world's script engine.
#include "Experience/ExperienceScriptLoader.h"
#include "ImLocalWorld/ImChatScene.h"
#include "Math/FastOri.h"
#include "Math/Triple.h"
#include "Script/FidSafeScriptFactory.h"
#include "Som/PixSkeletonAssetQuery.h"
#include "Som/Som1.h"
#include "Som/SomAssetManager.h"
#include "ZamtaCore/StringId.h"

#include "MemScriptAssets.h"
#include "NarrowText.h"
#include "RealLocalWorldRig.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

namespace fs = std::filesystem;

std::string FileBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in.good()) << path;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::u16string Wide(const std::string& text)
{
    return std::u16string(text.begin(), text.end());
}

// A conversation world whose resources hold the generated props, and whose scripts read the
// content's prop script.
struct ChatPropResources : ::testing::Test
{
    ChatPropResources()
    {
        for (const char* model : {"m000ch_auto4p.model", "m000ch_auto7p.model"})
            rig.resources.putFile(u"/Resources/chatprop/" + Wide(model),
                                  FileBytes(fs::path(ZAMTA_GENERATED_RESOURCES_DIR) / "chatprop" / model));
        scripts.put(ImChatPropScript, FileBytes(fs::path(ZAMTA_CONTENT_RESOURCES_DIR) / "experience" / "imautoprop.zs"));
        rig.start();
    }
    ~ChatPropResources() override
    {
        // The engines go before the assets they read.
        DeleteDefaultScriptFactory(rig.env);
        rig.env->setVariable(ScriptAssetManagerEnvName, nullptr);
    }
    // The named prop as the world's models load it (null when it does not load).
    PixSom* load(const WChar* name)
    {
        PixSomFactory* models = GetSomAssetManager(rig.env);
        PixSom* som = models != nullptr ? models->makeSom(GetStringId(name)) : nullptr;
        for (int i = 0; som != nullptr && !som->isLoaded() && i < 100; ++i)
            rig.vq.advance(0.1);
        return som;
    }

    RealLocalWorldRig rig;
    MemScriptAssets scripts{rig.env, rig.vq.queue()};
};

struct Place
{
    const char* node;
    Triple position;
};

// The places, hand-worked: place j of n turned by a = 360 j / n about the up axis, at radius r
// times its turned back axis (r sin a, 0, r cos a); the areas' nodes.
const Place FourSeats[] = {
    {"slot2p00", {0, 0, 1}},
    {"slot2p01", {0, 0, -1}},
    {"slot3p00", {0, 0, 1}},
    {"slot3p01", {0.8660254, 0, -0.5}},
    {"slot3p02", {-0.8660254, 0, -0.5}},
    {"slot4p01", {1, 0, 0}},
    {"slot4p02", {0, 0, -1}},
    {"slot4p03", {-1, 0, 0}},
    {"NOSTANDCENTER", {0, 0, 0}},
    {"NOSTANDRADIUS", {0.5, 0, 0}},
    {"NOPROPCENTER", {0, 0, 0}},
    {"NOPROPRADIUS", {1.5, 0, 0}},
};
const Place SevenSeats[] = {
    {"slot2p00", {0, 0, 1.5}},
    {"slot2p01", {0, 0, -1.5}},
    {"slot4p01", {1.5, 0, 0}},
    {"slot5p01", {1.4265848, 0, 0.4635255}},
    {"slot7p00", {0, 0, 1.5}},
    {"slot7p06", {-1.1727472, 0, 0.9352347}},
    {"NOPROPRADIUS", {2.0, 0, 0}},
};

struct PropCase
{
    const WChar* model;
    const Place* places;
    size_t count;
    int seats;
};

// Each prop holds its places and areas; its seats are the nodes "slot<i+1>p<ii>" a chat prop
// makes slots of (slot 0 always), so four and seven; each place's front (its turned -z) points at
// the table's centre.
TEST_F(ChatPropResources, ThePropsLoadWithTheirSeatLayouts)
{
    const PropCase cases[] = {
        {ImChatScene::propModel(4), FourSeats, std::size(FourSeats), 4},
        {ImChatScene::propModel(5), SevenSeats, std::size(SevenSeats), 7},
    };
    for (const PropCase& c : cases) {
        SCOPED_TRACE(NarrowText(c.model));
        PixSom* som = load(c.model);
        ASSERT_NE(som, nullptr);
        ASSERT_TRUE(som->isLoaded());
        PixSkeletonAssetQuery* skeleton = som->skeleton(0);
        ASSERT_NE(skeleton, nullptr);
        for (size_t i = 0; i < c.count; ++i) {
            const Place& p = c.places[i];
            SCOPED_TRACE(p.node);
            const int index = skeleton->jointIndex(Wide(p.node).c_str());
            ASSERT_GE(index, 0);
            Triple at;
            skeleton->modelPosition(index, &at);
            // The model file keeps its skeleton's positions to within a thousandth.
            EXPECT_NEAR(at.x(), p.position.x(), 1e-3);
            EXPECT_NEAR(at.y(), p.position.y(), 1e-3);
            EXPECT_NEAR(at.z(), p.position.z(), 1e-3);
            if (p.node[0] != 's')
                continue;
            FastOri turn;
            skeleton->orientation(&turn, index, false);
            const Triple front = turn.front();
            const double r = p.position.length();
            EXPECT_NEAR(front.x(), -p.position.x() / r, 1e-4);
            EXPECT_NEAR(front.y(), 0.0, 1e-4);
            EXPECT_NEAR(front.z(), -p.position.z() / r, 1e-4);
        }
        int seats = 1;
        for (; seats < 20; ++seats) {
            char name[16];
            std::snprintf(name, sizeof(name), "slot%dp%02d", seats + 1, seats);
            if (skeleton->jointIndex(Wide(name).c_str()) < 0)
                break;
        }
        EXPECT_EQ(seats, c.seats);
        som->releaseSom();
    }
}

struct ScriptUser final : PixExperienceScriptLoadUser
{
    void onScriptLoaded() override { ++loaded; }
    void onScriptLoadFailed() override { ++failed; }
    void onScriptReloaded() override {}
    int loaded = 0;
    int failed = 0;
};

// The prop script loads as an experience script: joiners take their nearest place, and the seated
// heads turn within the limits it sets.
TEST_F(ChatPropResources, ThePropScriptLoadsAsAnExperienceScript)
{
    PixScriptEngine* engine = MyFidScriptEngine(rig.env, StringId(u"ExperienceFramework1"));
    ASSERT_NE(engine, nullptr);
    ExperienceScriptLoader loader(engine);
    ScriptUser user;
    loader.load(ImChatPropScript, &user);
    for (int i = 0; i < 50 && user.loaded + user.failed == 0; ++i)
        rig.vq.advance(0.1);
    ASSERT_EQ(user.loaded, 1);
    EXPECT_EQ(user.failed, 0);
    struct Global
    {
        const char* name;
        double value;
    } globals[] = {{"SlotMappingIgnoresPos", 0},
                   {"MinHeadPitch", -30},
                   {"MaxHeadPitch", 30},
                   {"MinHeadHeading", -90},
                   {"MaxHeadHeading", 90}};
    for (const Global& g : globals) {
        double v = 99;
        EXPECT_EQ(loader.numberGlobal(g.name, &v, 1), 1) << g.name;
        EXPECT_EQ(v, g.value) << g.name;
    }
    loader.release();
}

}  // namespace
