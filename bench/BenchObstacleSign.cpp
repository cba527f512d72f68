// A sign's text painted into its texture: the obstacle's sign script, run in its domain's engine,
// builds two text elements from the text slots on the script-driven container, which renders them
// with the font module into the texture (after a slot change, as on every change). Beside cairo
// drawing the same two texts, in the same face and size, into an image surface of the same size.
#include "Env/EnvAccessors.h"
#include "Font/FontFunctions.h"
#include "Font/FontWidgitFace.h"
#include "Obstacle/Obstacle.h"
#include "Obstacle/ObstacleSignText.h"
#include "Os/OsEnvironment.h"
#include "Script/FidSafeScriptFactory.h"
#include "Som/SomAssetManager.h"
#include "Tex/TexAssetManager.h"

#include "MemScriptAssets.h"
#include "ObstacleQuadScene.h"
#include "ObstacleRig.h"
#include "PlainGlPicture.h"
#include "RenReferenceRig.h"
#include "SavePng.h"
#include "SomLoadRig.h"

#include <benchmark/benchmark.h>
#include <cairo-ft.h>
#include <cairo.h>
#include <freetype/tttables.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int SignWidth = 256;
constexpr int SignHeight = 64;
constexpr int PointSize = 16;
constexpr int Rows[2] = {4, 34};
const char16_t* const Texts[2] = {u"NORTH SHORE CAMP", u"Lake view, 2 km"};
const char* const NarrowTexts[2] = {"NORTH SHORE CAMP", "Lake view, 2 km"};

// 256 x 64 texels, red, with slot 1's text at (4, 4) and slot 2's at (4, 34), white on red, 16
// points (the text elements' face, Tahoma).
const char* const PaintingSign =
    "signWidth = 4\nsignHeight = 1\n"
    "PAINTER = DeriveFromPixGuiElementContainerPainter({\n"
    "  notifyContainerNeedsUpdate = function(self)\n"
    "    local rows = { 4, 34 }\n"
    "    for slot = 1, 2 do\n"
    "      local t = containerConstructor:createNewTextElement()\n"
    "      t:guiElementFontAttributes():setFontPointSize(16)\n"
    "      t:guiElementFontAttributes():setFontColor(16777215)\n"
    "      t:guiElementFontAttributes():setFontBackgroundColor(16711680)\n"
    "      t:setTextValue(containerUser:nthConfigurationString(slot))\n"
    "      t:guiElementBasicAttributes():setPosition(4, rows[slot])\n"
    "    end\n"
    "  end,\n"
    "  notifyElementNeedsUpdate = function(self, e) end })\n"
    "containerWidth = 256; containerHeight = 64; containerBackgroundColor = 16711680\n"
    "containerPainter = PAINTER.PixGuiElementContainerPainter\n";

ObstacleDasp Slot(u32 slot, const char16_t* text)
{
    ObstacleDasp r = Arm(50 + slot);
    r.textSlot.text = Leaky(text);
    return r;
}

// Which pixels of a raster (rows of stride bytes, bytes per pixel) differ from its top left
// corner's, the background's.
std::vector<u8> Painted(const u8* data, int stride, int bytesPerPixel, int width, int height)
{
    std::vector<u8> out(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            out[static_cast<size_t>(y) * width + x] =
                std::memcmp(data + static_cast<size_t>(y) * stride + x * bytesPerPixel, data, bytesPerPixel) != 0;
    return out;
}

int Count(const std::vector<u8>& mask)
{
    return static_cast<int>(std::count(mask.begin(), mask.end(), 1));
}

// The obstacle showing a sign with the painting script, on llvmpipe so that the texture exists.
struct SignScene
{
    explicit SignScene(RenReferenceRig& gl) : system(gl.system())
    {
        scene = system->newImmediateRenderer();
        models.manager->setVbufFactory(system->vbufFactory());
        models.manager->setGraphicsEnabled(true);
        models.files.putFile(u"/Resources/quad.model", PlainGlQuadModel(1.0));
        env = rig.env->environment();
        env->setVariable(EventQueueEnvName, models.vq.queue(), true);
        DefaultScriptFactory(env)->eventQueue = models.vq.queue();
        scripts = std::make_unique<MemScriptAssets>(env, models.vq.queue());
        scripts->put(u"signs/painted.zs", PaintingSign);
        textures = NewTexAssetManager();
        textures->setEventQueue(models.vq.queue());
        textures->setTextureFactory(system->textureFactory());
        textures->setRunMode(RunModeOperating);
        env->setVariable(GetStringId(u"contentTexAssetManager"), textures->manager(), true);
        viewer.scene = scene;
        SetSomAssetManager(models.manager->somFactory(), env);
        SetViewer(env, &viewer);
        env->setVariable(GetStringId(u"renVbufFactory"), system->vbufFactory());
        rig.connect();
        host.setSob([this](s64) { rig.obstacle->step(); });
        rig.obstacle->setRunMode(RunModeOperating);
        ObstacleDasp sign = Arm(46);
        sign.signScript.filename = Leaky(u"signs/painted.zs");
        for (const ObstacleDasp& r : {ObstacleQuadGroup(1), ObstacleQuadArt(), sign, Slot(1, Texts[0]), Slot(2, Texts[1])})
            rig.receive(r);
        rig.obstacle->setPositionAndCarrier(ObstacleQuadPlace, 0);
        host.step();
        for (int i = 0; i < 6; ++i) {
            ObstacleSceneFrame(system, scene, viewer, ObstacleQuadEye);
            models.settle();
            for (int k = 0; k < 4; ++k)
                models.vq.advance(0.01);
            host.step();
        }
    }
    ~SignScene()
    {
        rig.obstacle->setRunMode(RunModeReboot);
        rig.obstacle->deleteMe();
        rig.obstacle = nullptr;
        textures->checkPurge();
        textures->deleteMe();
        env->setVariable(GetStringId(u"contentTexAssetManager"), nullptr, true);
        if (MyFidScriptEngineIfExists(env) != nullptr)
            DeleteMyFidScriptEngine(env);
        scripts.reset();
        DeleteDefaultScriptFactory(env);
        env->setVariable(EventQueueEnvName, nullptr, true);
        scene->deleteMe();
    }

    bool ready() { return rig.obstacle->signTextShown(); }
    // A slot changed: the container reads the script's configuration and, at the step, builds its
    // elements again and paints them into the texture.
    void paint()
    {
        ObstacleSignText* text = rig.obstacle->signText();
        text->slotChanged();
        text->step();
    }
    GrasterDesc* raster() { return rig.obstacle->signText()->container()->containerGraster(); }

    RenderSystem* system;
    PixRenSceneContext* scene = nullptr;
    SomLoadRig models;
    SceneViewer viewer;
    TwoCopyHost host;
    ObstacleRig rig{&host, 77, ObstacleSob};
    PixEnvironment* env = nullptr;
    std::unique_ptr<MemScriptAssets> scripts;
    PoxTexAssetManager* textures = nullptr;
};

// The face and size the font module draws the text elements with: its family and the em in pixels.
struct FaceMetrics
{
    std::string family;
    double emPixels = 0;
};

FaceMetrics ElementFace()
{
    FaceMetrics m;
    PlatformSpecificFontHandle h = FontPlatformSpecificFontHandle("Tahoma", FontAttributesDefault, PointSize);
    FontHandleFace(h, &m.family, nullptr, nullptr, &m.emPixels);
    FontReleasePlatformSpecificFontHandle(h);
    return m;
}

// Cairo: a new image surface of the sign's size filled red, the two texts in white, flushed.
std::vector<u8> CairoSign(const FaceMetrics& face, double ascent, bool mask)
{
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, SignWidth, SignHeight);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 0, 0);
    cairo_paint(cr);
    cairo_select_font_face(cr, face.family.c_str(), CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, face.emPixels);
    cairo_set_source_rgb(cr, 1, 1, 1);
    for (int i = 0; i < 2; ++i) {
        cairo_move_to(cr, 4, Rows[i] + ascent);
        cairo_show_text(cr, NarrowTexts[i]);
    }
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    std::vector<u8> painted;
    if (mask)
        painted = Painted(cairo_image_surface_get_data(surface), cairo_image_surface_get_stride(surface), 4,
                          SignWidth, SignHeight);
    if (mask && std::getenv("ZAMTA_SAVE_SCREENSHOTS"))
        cairo_surface_write_to_png(surface, "/tmp/bench-sign-cairo.png");
    benchmark::DoNotOptimize(cairo_image_surface_get_data(surface));
    cairo_surface_destroy(surface);
    return painted;
}

SignScene* Ours = nullptr;
FaceMetrics Face;
double Ascent = 0;

void BM_SignTextPainted(benchmark::State& state)
{
    for (auto _ : state)
        Ours->paint();
}
BENCHMARK(BM_SignTextPainted)->Unit(benchmark::kMicrosecond);

void BM_CairoSignText(benchmark::State& state)
{
    for (auto _ : state)
        CairoSign(Face, Ascent, false);
}
BENCHMARK(BM_CairoSignText)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    // The project's fonts for the font module and for cairo (fontconfig reads the file once).
    const std::string conf = std::string(ZAMTA_SOURCE_DIR) + "/resources/fonts/fonts.conf";
    OsSetenv("FONTCONFIG_FILE", conf.c_str());
    FontSetConfigFile(conf);
    PiWidgitFont* previousFont = FontInstallWidgitFont();
    {
        RenReferenceRig gl;
        const std::string why = gl.open(160, 120);
        if (!why.empty()) {
            std::fprintf(stderr, "%s\n", why.c_str());
            return 1;
        }
        auto ours = std::make_unique<SignScene>(gl);
        if (!ours->ready() || ours->raster() == nullptr) {
            std::fprintf(stderr, "the sign was not painted\n");
            return 1;
        }
        Face = ElementFace();
        // The font module's line is the point size in pixels, split between ascent and descent as
        // the face's Windows metrics split it: the baseline stands that ascent below the element's top.
        cairo_surface_t* probe = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1);
        cairo_t* cr = cairo_create(probe);
        cairo_select_font_face(cr, Face.family.c_str(), CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
        cairo_set_font_size(cr, Face.emPixels);
        cairo_scaled_font_t* scaled = cairo_get_scaled_font(cr);
        if (FT_Face ft = cairo_ft_scaled_font_lock_face(scaled)) {
            const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(ft, FT_SFNT_OS2));
            if (os2 != nullptr && os2->usWinAscent + os2->usWinDescent > 0)
                Ascent = std::round(double(PointSize) * os2->usWinAscent / (os2->usWinAscent + os2->usWinDescent));
            cairo_ft_scaled_font_unlock_face(scaled);
        }
        cairo_destroy(cr);
        cairo_surface_destroy(probe);
        // Both sides paint the same texts: the pixels off the red background agree but for a tenth
        // (both rasterise with FreeType, each through its own glyph loading).
        ours->paint();
        const GrasterDesc* r = ours->raster();
        const std::vector<u8> ourMask = Painted(r->data, r->stride, r->bytesPerPixel, r->width, r->height);
        const std::vector<u8> cairoMask = CairoSign(Face, Ascent, true);
        const int ourPainted = Count(ourMask);
        const int cairoPainted = Count(cairoMask);
        int differing = 0;
        for (size_t i = 0; i < ourMask.size() && i < cairoMask.size(); ++i)
            differing += ourMask[i] != cairoMask[i];
        if (std::getenv("ZAMTA_SAVE_SCREENSHOTS")) {
            std::vector<u8> rgba(static_cast<size_t>(r->width) * r->height * 4, 255);
            for (int y = 0; y < r->height; ++y)
                for (int x = 0; x < r->width; ++x)
                    for (int c = 0; c < 3 && c < r->bytesPerPixel; ++c)
                        rgba[(static_cast<size_t>(y) * r->width + x) * 4 + c] = r->pixel(x, y)[c];
            SavePng(rgba, r->width, r->height, "/tmp/bench-sign-ours.png");
        }
        std::printf("sign %dx%d, face %s at %.2f px: painted pixels ours %d, cairo %d, differing %d\n", r->width,
                    r->height, Face.family.c_str(), Face.emPixels, ourPainted, cairoPainted, differing);
        if (r->width != SignWidth || r->height != SignHeight || cairoPainted < 300 ||
            differing > cairoPainted / 10) {
            std::fprintf(stderr, "the two sides painted different texts\n");
            return 1;
        }
        Ours = ours.get();
        benchmark::RunSpecifiedBenchmarks();
        Ours = nullptr;
        ours.reset();
    }
    WidgitSetFont(previousFont);
    benchmark::Shutdown();
    return 0;
}
