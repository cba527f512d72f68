// The script-driven container: the configuration globals and their limits, the background's
// colour and transparency, the texture's format, one build per configuration, renders only when
// something changed, the pixels in the texture, and a reset that releases everything.
#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "Gra/GraPixels.h"
#include "Gui/GridFontModule.h"
#include "Gui/ImageCompare.h"
#include "MemScriptAssets.h"
#include "GuiElement/GuiElementScriptDrivenContainer.h"
#include "RecordingTextureFactory.h"
#include "Script/test/ScriptEngineTestSupport.h"
#include "Tex/PixTexAsset.h"
#include "Tex/TexAssetManager.h"
#include "TestLogCapture.h"
#include "VirtualQueue.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The owner's configuration strings: 1 "sign", 2 "north", none past them; the numbers asked are kept.
struct ConfigUser final : PixGuiElementScriptDrivenContainerUser
{
    const WChar* nthConfigurationString(int n) override
    {
        asked.push_back(n);
        return n == 1 ? u"sign" : n == 2 ? u"north" : nullptr;
    }
    std::vector<int> asked;
};

// The script's painter counts builds and puts a text "A" at (2, 2) each time.
const char* const Painter = "BUILDS = 0\n"
                            "PAINTER = DeriveFromPixGuiElementContainerPainter({\n"
                            "  notifyContainerNeedsUpdate = function(self)\n"
                            "    BUILDS = BUILDS + 1\n"
                            "    local t = containerConstructor:createNewTextElement()\n"
                            "    t:setTextValue('A'); TEXT = t\n"
                            "    t:guiElementBasicAttributes():setPosition(2, 2)\n"
                            "  end,\n"
                            "  notifyElementNeedsUpdate = function(self, e) TOLD = 1 end })\n"
                            "containerPainter = PAINTER.PixGuiElementContainerPainter\n";

class ScriptContainer : public ScriptEngineFixture
{
protected:
    void SetUp() override
    {
        ScriptEngineFixture::SetUp();
        engine = start(u"Sign")->myScriptEngine();
        textures = NewTexAssetManager();
        textures->setEventQueue(vq.queue());
        textures->setTextureFactory(&factory);
        textures->setRunMode(RunModeOperating);
        env->setVariable(GetStringId(u"contentTexAssetManager"), textures->manager(), true);
        env->setVariable(EventQueueEnvName, vq.queue(), true);
        container = NewGuiElementScriptDrivenContainer();
        container->setEnvironment(env);
        container->setScriptEngine(engine);
        container->setGuiElementScriptDrivenContainerUser(&user);
        container->setRunMode(RunModeOperating);
        RunOk(engine, Painter);
    }
    void TearDown() override
    {
        container->setRunMode(RunModeReboot);
        container->deleteMe();
        RunOk(engine, "DeleteTrampPixGuiElementContainerPainter(PAINTER.OrigLuaTrampForPixGuiElementContainerPainter)");
        textures->checkPurge();
        textures->deleteMe();
        ScriptEngineFixture::TearDown();
    }
    void configure(const std::string& globals)
    {
        RunOk(engine, "containerWidth = 20; containerHeight = 10; containerBackgroundColor = 1193046\n"
                      "containerTransparentColor = nil; containerBitsPerPixel = nil\n"
                      "containerPainter = PAINTER.PixGuiElementContainerPainter\n" +
                          globals);
        container->reloadContainerConfiguration();
    }
    int uploads()
    {
        int n = 0;
        for (const std::string& line : factory.of(1))
            n += line.rfind("upload", 0) == 0;
        return n;
    }
    // The texture's pixel as 0xAABBGGRR.
    u32 pixel(int x, int y)
    {
        const u8* p = container->containerGraster()->pixel(x, y);
        return u32(p[0]) | u32(p[1]) << 8 | u32(p[2]) << 16 | u32(p[3]) << 24;
    }

    GridFontModule grid;
    VirtualQueue vq;
    RecordingTextureFactory factory;
    ConfigUser user;
    PixScriptEngine* engine = nullptr;
    PoxTexAssetManager* textures = nullptr;
    PoGuiElementScriptDrivenContainer* container = nullptr;
};

TEST_F(ScriptContainer, IncompleteOrOutOfRangeConfigurationsBuildNothing)
{
    const char* cases[] = {
        "containerWidth = nil",       "containerHeight = nil",          "containerBackgroundColor = nil",
        "containerPainter = nil",     "containerWidth = 0",             "containerWidth = 2049",
        "containerHeight = -1",       "containerHeight = 100000000",    "containerBitsPerPixel = 24",
        "containerBitsPerPixel = 8",  "containerWidth = 'wide'",
    };
    for (const char* c : cases) {
        configure(c);
        container->updateContainer();
        EXPECT_EQ(container->containerWidth(), 0) << c;
        EXPECT_EQ(container->containerTexAsset(), nullptr) << c;
        EXPECT_EQ(container->containerGraster(), nullptr) << c;
    }
    container->setGuiElementScriptDrivenContainerUser(nullptr);
    configure("");
    container->updateContainer();
    EXPECT_EQ(container->containerWidth(), 0);
    container->setGuiElementScriptDrivenContainerUser(&user);
    configure("containerWidth = 2048; containerHeight = 1");
    container->updateContainer();
    EXPECT_EQ(container->containerWidth(), 2048);
    EXPECT_EQ(container->containerHeight(), 1);
    EXPECT_EQ(Eval(engine, "containerUser ~= nil"), "1");
}

// Only a painter is taken as the painter: any other object of the script (its container user, the
// painter's own trampoline object, the container's faces) leaves the configuration incomplete with
// a log line, and nothing of it is called.
TEST_F(ScriptContainer, AnObjectOfAnotherTypeIsNoPainter)
{
    configure("");
    container->updateContainer();  // publishes "container" and "containerConstructor"
    ASSERT_EQ(Eval(engine, "BUILDS"), "1");
    const char* cases[] = {
        "containerPainter = containerUser",
        "containerPainter = PAINTER.OrigLuaTrampForPixGuiElementContainerPainter",
        "containerPainter = container",
        "containerPainter = containerConstructor",
        "containerPainter = PAINTER",
        "containerPainter = 'PixGuiElementContainerPainter'",
    };
    for (const char* c : cases) {
        TestLogCapture log{u"Gui"};
        user.asked.clear();
        configure(c);
        container->updateContainer();
        EXPECT_EQ(container->containerWidth(), 0) << c;
        EXPECT_EQ(container->containerTexAsset(), nullptr) << c;
        EXPECT_TRUE(user.asked.empty()) << c;
        EXPECT_EQ(log.count(u"GuiElementScriptDrivenContainer: configuration incomplete (containerPainter)", 3), 1) << c;
        EXPECT_EQ(Eval(engine, "BUILDS"), "1") << c;
    }
    configure("");
    container->updateContainer();
    EXPECT_EQ(container->containerWidth(), 20);
    EXPECT_EQ(Eval(engine, "BUILDS"), "2");
}

TEST_F(ScriptContainer, BackgroundColourTransparencyAndFormat)
{
    configure("");
    container->updateContainer();
    EXPECT_EQ(container->containerBackgroundColor(), 0x123456);
    ASSERT_NE(container->containerTexAsset(), nullptr);
    EXPECT_EQ(container->containerTexAsset()->settings()->format, 5);
    EXPECT_EQ(pixel(15, 8), 0xFF563412u);  // red 0x12, green 0x34, blue 0x56, opaque
    configure("containerTransparentColor = 1193046; containerBitsPerPixel = 16");
    container->updateContainer();
    EXPECT_EQ(container->containerTexAsset()->settings()->format, 7);
    configure("containerTransparentColor = 1193046");  // an absent depth stays as it was
    container->updateContainer();
    EXPECT_EQ(container->containerTexAsset()->settings()->format, 7);
    configure("containerTransparentColor = 1193046; containerBitsPerPixel = 32");
    container->updateContainer();
    EXPECT_EQ(container->containerTexAsset()->settings()->format, 5);
    // equal to the background: alpha 0, and the surface's own background is 0
    EXPECT_EQ(container->containerBackgroundColor(), 0x123456);
    EXPECT_EQ(pixel(15, 8) >> 24, 0u);
    configure("containerTransparentColor = 0; containerBitsPerPixel = 32");
    container->updateContainer();
    EXPECT_EQ(pixel(15, 8), 0xFF563412u);
}

TEST_F(ScriptContainer, OneBuildAndOneRenderPerConfigurationAndRendersOnChanges)
{
    configure("");
    EXPECT_EQ(Eval(engine, "BUILDS"), "0");  // built at the next update only
    container->updateContainer();
    container->updateContainer();
    EXPECT_EQ(Eval(engine, "BUILDS"), "1");
    const int afterBuild = uploads();
    EXPECT_GE(afterBuild, 1);
    container->updateContainer();
    EXPECT_EQ(uploads(), afterBuild);
    RunOk(engine, "container:redrawGuiContainer()");  // a child invalidation
    container->updateContainer();
    EXPECT_EQ(uploads(), afterBuild + 1);
    EXPECT_EQ(Eval(engine, "BUILDS"), "1");
    // The text the painter put at (2, 2) is in the texture: the grid font draws a solid cell.
    if (const char* dir = std::getenv("ZAMTA_SHOT_DIR"))
        ImageCompare::WritePng(std::string(dir) + "/container.png", 20, 10, ImageCompare::ToRgb(*container->containerGraster()));
    EXPECT_EQ(pixel(3, 3) & 0x00FFFFFFu, 0u);
    EXPECT_EQ(pixel(12, 8), 0xFF563412u);
    EXPECT_EQ(container->notifyElementNeedsUpdate(nullptr, 7), 7);
    EXPECT_EQ(Eval(engine, "TOLD"), "1");
}

// A reload that leaves the size, background and depth as they were paints into the texture it has:
// the script's elements of the last build are gone and the painter's new ones are drawn. Another
// size or depth makes a new texture.
TEST_F(ScriptContainer, AnUnchangedConfigurationRepaintsIntoItsTexture)
{
    RunOk(engine, "X = 2\n"
                  "MOVING = DeriveFromPixGuiElementContainerPainter({\n"
                  "  notifyContainerNeedsUpdate = function(self)\n"
                  "    local t = containerConstructor:createNewTextElement()\n"
                  "    t:setTextValue('A')\n"
                  "    t:guiElementBasicAttributes():setPosition(X, 2)\n"
                  "  end,\n"
                  "  notifyElementNeedsUpdate = function(self, e) end })\n");
    const std::string moving = "containerPainter = MOVING.PixGuiElementContainerPainter\n";
    const char* const countElements = "N = 0; container:resetForwardScan()\n"
                                      "while container:getNext() ~= nil do N = N + 1 end\n";
    configure(moving);
    container->updateContainer();
    PixTexAsset* first = container->containerTexAsset();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(pixel(3, 3) & 0x00FFFFFFu, 0u);
    EXPECT_EQ(pixel(13, 3), 0xFF563412u);
    const int uploadsBefore = uploads();

    RunOk(engine, "X = 12");
    configure(moving);
    container->updateContainer();
    EXPECT_EQ(container->containerTexAsset(), first);
    EXPECT_EQ(factory.count("createTexture"), 1);
    EXPECT_EQ(uploads(), uploadsBefore + 1);
    // The old text is painted over, the new one is there, and it is the only element.
    EXPECT_EQ(pixel(3, 3), 0xFF563412u);
    EXPECT_EQ(pixel(13, 3) & 0x00FFFFFFu, 0u);
    RunOk(engine, countElements);
    EXPECT_EQ(Eval(engine, "N"), "1");

    struct Case
    {
        const char* what;
        std::string globals;
        int width;
    };
    // The depth alone, then the width alone (an absent depth stays 16).
    for (const Case& c :
         {Case{"16 bits", "containerBitsPerPixel = 16", 20}, Case{"wider", "containerWidth = 24", 24}}) {
        const int made = factory.count("createTexture");
        configure(moving + c.globals);
        container->updateContainer();
        EXPECT_EQ(factory.count("createTexture"), made + 1) << c.what;
        ASSERT_NE(container->containerGraster(), nullptr) << c.what;
        EXPECT_EQ(container->containerGraster()->width, c.width) << c.what;
        EXPECT_EQ(container->containerWidth(), c.width) << c.what;
        RunOk(engine, countElements);
        EXPECT_EQ(Eval(engine, "N"), "1") << c.what;
    }
    RunOk(engine, "DeleteTrampPixGuiElementContainerPainter(MOVING.OrigLuaTrampForPixGuiElementContainerPainter)");
}

// The script reads its owner's configuration strings by number through "containerUser", in its
// painter too.
TEST_F(ScriptContainer, TheScriptReadsItsOwnersConfigurationStrings)
{
    configure("");
    RunOk(engine, "FIRST = containerUser:nthConfigurationString(1)\n"
                  "SECOND = containerUser:nthConfigurationString(2)\n"
                  "THIRD = containerUser:nthConfigurationString(3)\n"
                  "PAINTER2 = DeriveFromPixGuiElementContainerPainter({\n"
                  "  notifyContainerNeedsUpdate = function(self)\n"
                  "    local t = containerConstructor:createNewTextElement()\n"
                  "    t:setTextValue(containerUser:nthConfigurationString(2))\n"
                  "    SHOWN = t:textValue()\n"
                  "  end,\n"
                  "  notifyElementNeedsUpdate = function(self, e) end })\n"
                  "containerPainter = PAINTER2.PixGuiElementContainerPainter\n");
    EXPECT_EQ(Eval(engine, "FIRST"), "sign");
    EXPECT_EQ(Eval(engine, "SECOND"), "north");
    EXPECT_EQ(Eval(engine, "THIRD"), "nil");
    container->reloadContainerConfiguration();
    container->updateContainer();
    EXPECT_EQ(Eval(engine, "SHOWN"), "north");
    EXPECT_EQ(user.asked, (std::vector<int>{1, 2, 3, 2}));
    // A number is required.
    EXPECT_FALSE(ErrorOf(engine, "containerUser:nthConfigurationString('x')").empty());
    RunOk(engine, "DeleteTrampPixGuiElementContainerPainter(PAINTER2.OrigLuaTrampForPixGuiElementContainerPainter)");
}

// The owner names the script; it is fetched through the script assets, run, and its globals read.
// A script that cannot be had leaves nothing built.
TEST_F(ScriptContainer, ANamedScriptIsFetchedRunAndConfiguresTheContainer)
{
    // An engine started where the script assets are published finds them.
    MemScriptAssets scripts(env, vq.queue());
    PixScriptEngine* signEngine = start(u"Sign2")->myScriptEngine();
    scripts.put(u"script/sign.zs", std::string(Painter) +
                                        "containerWidth = 24; containerHeight = 12; containerBackgroundColor = 1193046\n");
    PoGuiElementScriptDrivenContainer* sign = NewGuiElementScriptDrivenContainer();
    sign->setEnvironment(env);
    sign->setScriptEngine(signEngine);
    sign->setGuiElementScriptDrivenContainerUser(&user);
    sign->setRunMode(RunModeOperating);
    sign->loadContainerScript(GetStringId(u"script/sign.zs"));
    for (int i = 0; i < 8; ++i)
        vq.advance(0.01);
    sign->updateContainer();
    EXPECT_EQ(sign->containerWidth(), 24);
    EXPECT_EQ(sign->containerHeight(), 12);
    EXPECT_EQ(Eval(signEngine, "BUILDS"), "1");
    ASSERT_NE(sign->containerGraster(), nullptr);
    EXPECT_EQ(sign->containerGraster()->width, 24);

    sign->loadContainerScript(GetStringId(u"script/missing.zs"));
    for (int i = 0; i < 8; ++i)
        vq.advance(0.01);
    sign->updateContainer();
    EXPECT_EQ(sign->containerWidth(), 0);
    EXPECT_EQ(sign->containerTexAsset(), nullptr);
    sign->setRunMode(RunModeReboot);
    sign->deleteMe();
    RunOk(signEngine, "DeleteTrampPixGuiElementContainerPainter(PAINTER.OrigLuaTrampForPixGuiElementContainerPainter)");
}

TEST_F(ScriptContainer, WithoutAPainterElementNewsOnlyReturnsTheValue)
{
    EXPECT_EQ(container->notifyElementNeedsUpdate(nullptr, 42), 42);
    EXPECT_EQ(Eval(engine, "TOLD"), "nil");
}

TEST_F(ScriptContainer, AResetReleasesTheHelperAndTheTexture)
{
    configure("");
    container->updateContainer();
    EXPECT_EQ(textures->providedCount(), 1);
    container->setRunMode(RunModeReboot);
    EXPECT_EQ(container->containerTexAsset(), nullptr);
    EXPECT_EQ(container->containerWidth(), 0);
    EXPECT_EQ(textures->providedCount(), 0);
    textures->checkPurge();
    EXPECT_EQ(factory.released, 1);
}

}  // namespace
