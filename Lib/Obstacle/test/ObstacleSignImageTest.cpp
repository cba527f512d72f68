// A sign painted on Mesa's llvmpipe: the sign script reports a 4 x 2 m sign and paints the texts
// of slots 1 and 2 onto a red surface, which the sign's default face shows above the obstacle; the
// face covers what plain OpenGL draws of a 4 x 2 quad there, and the golden keeps the painted
// texts.
#include "Obstacle/Obstacle.h"
#include "Obstacle/ObstacleSignText.h"

#include "Env/EnvAccessors.h"
#include "Script/FidSafeScriptFactory.h"
#include "Tex/TexAssetManager.h"

#include "Gui/GridFontModule.h"
#include "MemScriptAssets.h"
#include "ObstacleGlPicture.h"
#include "ObstacleRecordFixtures.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// 64 x 32 texels, red, with slot 1's text at (4, 4) and slot 2's at (4, 18), white, 10 points.
const char* const kPaintingSign =
    "signWidth = 4\nsignHeight = 2\n"
    "PAINTER = DeriveFromPixGuiElementContainerPainter({\n"
    "  notifyContainerNeedsUpdate = function(self)\n"
    "    local rows = { 4, 18 }\n"
    "    for slot = 1, 2 do\n"
    "      local t = containerConstructor:createNewTextElement()\n"
    "      t:guiElementFontAttributes():setFontPointSize(10)\n"
    "      t:guiElementFontAttributes():setFontColor(16777215)\n"
    "      t:setTextValue(containerUser:nthConfigurationString(slot))\n"
    "      t:guiElementBasicAttributes():setPosition(4, rows[slot])\n"
    "    end\n"
    "  end,\n"
    "  notifyElementNeedsUpdate = function(self, e) end })\n"
    "containerWidth = 64; containerHeight = 32; containerBackgroundColor = 16711680\n"
    "containerPainter = PAINTER.PixGuiElementContainerPainter\n";

ObstacleDasp Slot(u32 slot, const char16_t* text)
{
    ObstacleDasp r = Arm(50 + slot);
    r.textSlot.text = Leaky(text);
    return r;
}

class ObstacleSignImage : public ObstacleQuadPicture
{
};

TEST_F(ObstacleSignImage, TheSignShowsItsPaintedSlotsOnItsFace)
{
    GridFontModule grid;
    SomLoadRig models;
    putQuadModel(models, 1.0);
    SceneViewer viewer;
    std::vector<u8> ours;
    // The default face stands 6 m above the obstacle (the width before the script spoke): put it
    // at the camera's height.
    const Triple place(ObstacleQuadEye.x(), ObstacleQuadEye.y() - 6.0, 0.0);
    const Triple signCentre(place.x(), place.y() + 6.0, place.z());
    {
        TwoCopyHost host;
        ObstacleRig rig(&host, 77, ObstacleSob);
        PixEnvironment* env = rig.env->environment();
        env->setVariable(EventQueueEnvName, models.vq.queue(), true);
        DefaultScriptFactory(env)->eventQueue = models.vq.queue();
        MemScriptAssets scripts(env, models.vq.queue());
        scripts.put(u"signs/painted.zs", kPaintingSign);
        PoxTexAssetManager* textures = NewTexAssetManager();
        textures->setEventQueue(models.vq.queue());
        textures->setTextureFactory(system->textureFactory());
        textures->setRunMode(RunModeOperating);
        env->setVariable(GetStringId(u"contentTexAssetManager"), textures->manager(), true);
        start(host, rig, models, viewer);
        ObstacleDasp config = ConfigEmpty();
        config.config.groupStatus = 1;
        config.config.singleCustom.scale = 1.0;
        ObstacleDasp art{};
        art.code = ObstacleArtHelperCode;
        art.artHelper.code = 32;
        art.artHelper.header.model.filename = Leaky(u"quad.model");
        ObstacleDasp sign = Arm(46);
        sign.signScript.filename = Leaky(u"signs/painted.zs");
        for (const ObstacleDasp& r : {config, art, sign, Slot(1, u"NORTH"), Slot(2, u"LAKE")})
            EXPECT_TRUE(rig.receive(r));
        rig.obstacle->setPositionAndCarrier(place, 0);
        host.step();
        for (int i = 0; i < 6; ++i) {
            EXPECT_TRUE(drawFromEye(viewer, ObstacleQuadEye));  // the draws ask for the detail
            models.settle();
            for (int k = 0; k < 4; ++k)
                models.vq.advance(0.01);
            host.step();
        }
        ObstacleSignText* text = rig.obstacle->signText();
        ASSERT_NE(text, nullptr);
        ASSERT_TRUE(rig.obstacle->signTextShown());
        EXPECT_TRUE(Triple::distance(text->centre(), signCentre) < 1e-6);
        EXPECT_TRUE(drawFromEye(viewer, ObstacleQuadEye));
        ours = gl.readWindow();
        rig.obstacle->setRunMode(RunModeReboot);
        rig.obstacle->deleteMe();
        rig.obstacle = nullptr;
        textures->checkPurge();
        textures->deleteMe();
        env->setVariable(GetStringId(u"contentTexAssetManager"), nullptr, true);
        if (MyFidScriptEngineIfExists(env) != nullptr)
            DeleteMyFidScriptEngine(env);
        DeleteDefaultScriptFactory(env);
        env->setVariable(EventQueueEnvName, nullptr, true);
    }
    scene->deleteMe();
    scene = nullptr;
    // Plain OpenGL of the 4 x 2 face: two 2 m squares side by side from its bottom left corner.
    const Triple bottomLeft(signCentre.x() - 2.0, signCentre.y() - 1.0, signCentre.z());
    const std::vector<std::pair<Triple, FastOri>> halves{
        {bottomLeft, FastOri::identity()},
        {Triple(bottomLeft.x() + 2.0, bottomLeft.y(), bottomLeft.z()), FastOri::identity()}};
    const std::vector<u8> face = plainGl(halves, Triple(0, 0, 0), ObstacleQuadEye, 2.0);
    const std::vector<u8> aside = plainGl(halves, Triple(2, 0, 0), ObstacleQuadEye, 2.0);
    if (std::getenv("ZAMTA_SAVE_SCREENSHOTS")) {
        SavePng(ours, W, H, "/tmp/obstacle-sign.png");
        SavePng(face, W, H, "/tmp/obstacle-sign-gl.png");
    }
    // The painted texts: white cells on the red face.
    int white = 0;
    int red = 0;
    for (size_t i = 0; i + 3 < ours.size(); i += 4) {
        white += ours[i] > 200 && ours[i + 1] > 200 && ours[i + 2] > 200;
        red += ours[i] > 200 && ours[i + 1] < 60 && ours[i + 2] < 60;
    }
    EXPECT_GT(white, 20);
    EXPECT_GT(red, white);
    expectPicture(ours, face, aside, "obstacle-sign");
}

}  // namespace
