// Ten GUI windows, each with a text, an edit box with a blinking caret and a button:
// - per frame, the caret's dirty rectangle repainted and uploaded, beside the same ten windows
//   repainting and uploading their whole pages; into a texture factory that copies the pixels
//   (no GPU) and into GL textures on Mesa's llvmpipe;
// - on llvmpipe, a whole frame of the ten windows drawn through the renderer's 2-D overlay, beside
//   Dear ImGui building and drawing ten windows of the same widgets with its OpenGL 3 back end on
//   the same context.
#include "GuiElement/GuiElementButton1.h"
#include "GuiElement/GuiElementContainerHelper1.h"
#include "GuiElement/GuiElementEditBox1.h"
#include "GuiElement/GuiElementText1.h"
#include "GuiWindow/GuiWindowTwodRenderer.h"
#include "RenReferenceRig.h"
#include "Wig/GraContainerWidgit.h"
#include "WindowScene.h"

#include <benchmark/benchmark.h>
#include <imgui.h>
#include <backends/imgui_impl_opengl3.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr int ViewW = 800;
constexpr int ViewH = 600;
constexpr int Windows = 10;
constexpr int PageW = 240;
constexpr int PageH = 150;
// The caret inside the edit box, in page pixels.
constexpr WidgitRect Caret{60, 64, 2, 16};

// Textures held in memory: an upload copies the rectangle's rows, as a driver's staging copy does.
class CopyingTextureFactory final : public PixRenTextureFactory
{
public:
    class Texture final : public PixRenTexture
    {
    public:
        Texture(int w, int h) : width_(w), pixels_(static_cast<size_t>(w) * h * 4) {}
        void releaseRenTexture() override { delete this; }
        void setFilterMode(u8) override {}
        void upload(const GrasterDesc* source, int srcX, int srcY, int width, int height, int dstX, int dstY) override
        {
            for (int y = 0; y < height; ++y)
                std::memcpy(&pixels_[(static_cast<size_t>(dstY + y) * width_ + dstX) * 4], source->pixel(srcX, srcY + y),
                            static_cast<size_t>(width) * 4);
        }
        void setUserFlag(bool flag) override { flag_ = flag; }
        bool userFlag() override { return flag_; }
        int levelCount() override { return 1; }
        void setMaxLevel(int) override {}
        void uploadLevel(const GrasterDesc* source, int level, int srcX, int srcY, int width, int height, int dstX,
                         int dstY) override
        {
            if (level == 0)
                upload(source, srcX, srcY, width, height, dstX, dstY);
        }
        void uploadCompressed(const void*, int, int, int, int, int) override {}
        int bitsPerPixel() override { return 32; }
        int byteSize() override { return static_cast<int>(pixels_.size()); }
        void prepare(int) override {}
        void bind(u8) override {}
        bool isCompressed() override { return false; }

    private:
        int width_;
        std::vector<u8> pixels_;
        bool flag_ = false;
    };

    PixRenTexture* createTexture(int width, int height, int, u8, bool) override { return new Texture(width, height); }
    PixRenTexture* createCompressedTexture(int, int, int, u8, bool) override { return nullptr; }
    int textureBytes(int width, int height, int, bool) override { return width * height * 4; }
};

class NullRenderer final : public PiGuiWindow2dRenderer
{
public:
    void setColor(u32 rgb) override { rgb_ = rgb; }
    u32 color() override { return rgb_; }
    void setAlpha(u8 a) override { alpha_ = a; }
    u8 alpha() override { return alpha_; }
    void setDrawingMode(int) override {}
    int drawingMode() override { return 0; }
    void drawLine(float, float, float, float) override {}
    void drawTexturedQuad(PixTexAsset*, const float*, float, float, float, bool) override {}
    void drawOverlayQuad(PixTexAsset*, const float*, float, float, float) override {}

private:
    u32 rgb_ = 0;
    u8 alpha_ = 255;
};

// Ten opened windows of a window scene over a texture factory and a 2-D drawing face.
class Desk
{
public:
    Desk(PixRenTextureFactory* factory, PiGuiWindow2dRenderer* renderer) : scene_(ViewW, ViewH, factory, renderer)
    {
        for (int i = 0; i < Windows; ++i)
            open(20 + (i % 3) * 250, 20 + (i / 3) * 140);
        scene_.manager()->render();
    }

    // One frame: every caret blinks, or every page is repainted whole.
    void frame(bool wholePages)
    {
        for (PiGuiWindowStandard* s : windows_) {
            PiGuiWindowUiRenderController* c = s->myGuiWindow()->guiWindowUiRenderController();
            if (wholePages) {
                c->redrawGuiWindow();
            } else {
                PiWidgit* frame = c->graContainerWidgit()->widgit();
                WidgitRect caret = Caret;
                frame->container()->invalidateRect(frame, &caret);
            }
        }
        scene_.manager()->render();
    }

private:
    void open(int x, int y)
    {
        PiGuiWindowStandard* s = scene_.window(x, y, PageW, PageH, 0xD0D0D0, true);
        PiGuiElementConstructor* make = s->myGuiWindow()->guiElementConstructor();
        PiGuiElementText* text = make->createNewTextElement();
        text->guiElementBasicAttributes()->setPosition(10, 30);
        text->guiElementBasicAttributes()->setWidth(200);
        text->guiElementBasicAttributes()->setHeight(16);
        text->setTextValue(u"Name of the new place");
        text->setRunMode(3);
        PiGuiElementEditBox* edit = make->createNewEditBoxElement();
        edit->guiElementBasicAttributes()->setPosition(10, 60);
        edit->guiElementBasicAttributes()->setWidth(200);
        edit->guiElementBasicAttributes()->setHeight(24);
        edit->setTextValue(u"Harbour");
        edit->setEditBoxRunMode(3);
        PiGuiElementButton* button = make->createNewButtonElement();
        button->guiElementBasicAttributes()->setPosition(10, 100);
        button->guiElementBasicAttributes()->setWidth(80);
        button->guiElementBasicAttributes()->setHeight(24);
        button->setButtonText(u"OK");
        button->setRunMode(3);
        windows_.push_back(s);
    }

    WindowScene scene_;
    std::vector<PiGuiWindowStandard*> windows_;
};

void BM_Uploads_Memory(benchmark::State& state)
{
    CopyingTextureFactory factory;
    NullRenderer renderer;
    Desk desk(&factory, &renderer);
    const bool whole = state.range(0) != 0;
    for (auto _ : state)
        desk.frame(whole);
    state.SetLabel(whole ? "whole pages" : "caret rectangles");
}
BENCHMARK(BM_Uploads_Memory)->Arg(0)->Arg(1);

// One llvmpipe context for the GL benchmarks.
RenReferenceRig* Rig(benchmark::State& state)
{
    static std::unique_ptr<RenReferenceRig> rig;
    static std::string why;
    if (rig == nullptr) {
        rig = std::make_unique<RenReferenceRig>();
        why = rig->open(ViewW, ViewH);
    }
    if (!why.empty()) {
        state.SkipWithError(why.c_str());
        return nullptr;
    }
    return rig.get();
}

// Pixels not black in the last frame: shows that a frame drew its windows.
double LitPixels(RenReferenceRig* rig)
{
    const std::vector<u8> rgba = rig->readWindow();
    int lit = 0;
    for (size_t i = 0; i < rgba.size(); i += 4)
        lit += (rgba[i] | rgba[i + 1] | rgba[i + 2]) != 0 ? 1 : 0;
    return lit;
}

void GlFrame(RenReferenceRig* rig, Desk& desk, bool whole)
{
    rig->system()->beginFrame();
    rig->system()->clearColorAndDepth(0x000000);
    desk.frame(whole);
    rig->system()->endFrame();
    RenGl.glFinish();
}

void BM_Uploads_Gl(benchmark::State& state)
{
    RenReferenceRig* rig = Rig(state);
    if (rig == nullptr)
        return;
    NullRenderer renderer;
    Desk desk(rig->control()->renderCore()->textureFactory(), &renderer);
    const bool whole = state.range(0) != 0;
    // llvmpipe copies a texture update when it is made; a finish per frame would add its threads'
    // wake-up (the same for both cases), which the frame benchmarks below include.
    for (auto _ : state)
        desk.frame(whole);
    RenGl.glFinish();
    state.SetLabel(whole ? "whole pages" : "caret rectangles");
}
BENCHMARK(BM_Uploads_Gl)->Arg(0)->Arg(1);

// A whole frame: caret uploads and the ten quads through the overlay.
void BM_Frame_Ours(benchmark::State& state)
{
    RenReferenceRig* rig = Rig(state);
    if (rig == nullptr)
        return;
    PoGuiWindowTwodRenderer* overlay = NewGuiWindowTwodRenderer(rig->system()->twodRenderer());
    {
        Desk desk(rig->control()->renderCore()->textureFactory(), overlay);
        for (auto _ : state)
            GlFrame(rig, desk, false);
        state.counters["lit"] = LitPixels(rig);
    }
    overlay->deleteMe();
}
BENCHMARK(BM_Frame_Ours);

// The same ten windows in Dear ImGui: a title bar, a text, an edit box and a button each.
void BM_Frame_ImGui(benchmark::State& state)
{
    RenReferenceRig* rig = Rig(state);
    if (rig == nullptr)
        return;
    rig->platform()->makeCurrent();
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(ViewW, ViewH);
    io.IniFilename = nullptr;
    if (!ImGui_ImplOpenGL3_Init("#version 130")) {
        ImGui::DestroyContext();
        state.SkipWithError("Dear ImGui's OpenGL 3 back end did not start");
        return;
    }
    char names[Windows][16];
    char texts[Windows][32];
    for (int i = 0; i < Windows; ++i) {
        std::snprintf(names[i], sizeof names[i], "Window##%d", i);
        std::snprintf(texts[i], sizeof texts[i], "Harbour");
    }
    for (auto _ : state) {
        io.DeltaTime = 1.0f / 60.0f;
        ImGui_ImplOpenGL3_NewFrame();
        ImGui::NewFrame();
        for (int i = 0; i < Windows; ++i) {
            ImGui::SetNextWindowPos(ImVec2(20.0f + (i % 3) * 250, 20.0f + (i / 3) * 140), ImGuiCond_Always);
            ImGui::SetNextWindowSize(ImVec2(PageW, PageH), ImGuiCond_Always);
            ImGui::Begin(names[i]);
            ImGui::TextUnformatted("Name of the new place");
            ImGui::InputText("##edit", texts[i], sizeof texts[i]);
            ImGui::Button("OK", ImVec2(80, 24));
            ImGui::End();
        }
        ImGui::Render();
        RenGl.glViewport(0, 0, ViewW, ViewH);
        RenGl.glClearColor(0, 0, 0, 1);
        RenGl.glClear(GL_COLOR_BUFFER_BIT);
        ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
        RenGl.glFinish();
    }
    state.counters["lit"] = LitPixels(rig);
    ImGui_ImplOpenGL3_Shutdown();
    ImGui::DestroyContext();
}
BENCHMARK(BM_Frame_ImGui);

}  // namespace

BENCHMARK_MAIN();
