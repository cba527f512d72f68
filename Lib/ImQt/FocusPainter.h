// The typing hint of a chat's 3-D view: which hint the view needs ("click here and start typing
// to chat" while it lacks the focus, "start typing to chat" until the first key), and the hint's
// picture, drawn again at the start of every 150 frames or when the hint changed. As a viewable of
// the chat's viewer it loads the picture into a texture of the view's size and draws it over the
// whole view at opacity 0.8; it hears of the view's size changes as one of its resize listeners.
#pragma once

#include "ImQt/RenWidget.h"
#include "Viewer/PixViewer.h"
#include "ZamtaBase/ZamtaBase.h"

#include <QImage>

#include <functional>

class PixTexAssetManager;
class PoxPurgibleTexAssetHelper;

// What the hint depends on, read each frame.
struct FocusPainterView
{
    bool exists = false;
    int width = 0;
    int height = 0;
    bool windowActive = false;
    // The 3-D view or the history has the keyboard focus.
    bool hasFocus = false;
};

class FocusPainter final : public PixViewable, public PiRenResizeListener
{
public:
    enum Mode
    {
        ModeNone = 0,
        ModeClickToChat = 1,
        ModeTypeToChat = 2,
    };
    // The quad's opacity over the view.
    static constexpr float Opacity = 0.8f;
    // Raster format of the hint's texture (8-bit red, green, blue and alpha).
    static constexpr int TextureFormat = 5;

    FocusPainter() = default;
    ~FocusPainter();
    FocusPainter(const FocusPainter&) = delete;
    FocusPainter& operator=(const FocusPainter&) = delete;

    static int modeFor(const FocusPainterView& view, bool forced);
    // The hint's text, empty for none.
    static const char16_t* text(int mode);
    // The hint over a view of that size: transparent but for the text, in blue-green-red order.
    static QImage hintImage(int mode, int width, int height);

    // Where the viewable reads the view each frame (the chat window).
    void setViewSource(std::function<FocusPainterView()> source) { source_ = std::move(source); }
    // The texture manager the hint's texture comes from; null: no texture, nothing drawn.
    void setHintTexture(PixTexAssetManager* manager) { hintTexture_ = manager; }
    // The viewer's render settings for the viewable (the 2-D renderer among them).
    void setRenderSettings(const RenderSettingsBlock& settings) { settings_ = settings; }
    // Lets go of the texture; it is made again on the next frame that needs it.
    void releaseRenderObjects();

    // The view took its first key press.
    void onKeyDown() { forced_ = false; }
    bool forced() const { return forced_; }
    // Set when the view starts showing: the hint shows until the first key.
    void setForced() { forced_ = true; }
    // The view's size changed.
    void onResize() { sizeChanged_ = true; }
    void incrementFrame() { ++frames_; }

    // Logs and, when a hint is needed and the picture is due, draws it into image; true when drawn.
    // A size change makes a new texture of the view's size first.
    bool preRender(const FocusPainterView& view, QImage* image);
    // Logs; true when there is a hint picture to draw over the view.
    bool render(const FocusPainterView& view);

    int lastMode() const { return lastMode_; }
    int width() const { return width_; }
    int height() const { return height_; }
    PoxPurgibleTexAssetHelper* texture() const { return texture_; }

    // PixViewable
    void* getInterface(const StringId&, int) override { return nullptr; }
    void prerender(const Triple& viewPosition) override;
    void render(u8* visible) override;
    void onShownNotified() override { incrementFrame(); }
    // PiRenResizeListener
    void onResize(s32, s32) override { onResize(); }

private:
    FocusPainterView readView() const { return source_ ? source_() : FocusPainterView{}; }
    void makeTexture();
    void load(const QImage& image);

    std::function<FocusPainterView()> source_;
    u32 frames_ = 0;
    bool forced_ = true;
    int lastMode_ = ModeNone;
    bool imageCurrent_ = false;
    bool sizeChanged_ = true;
    int width_ = 0;
    int height_ = 0;
    PoxPurgibleTexAssetHelper* texture_ = nullptr;
    RenderSettingsBlock settings_;
    PixTexAssetManager* hintTexture_ = nullptr;
};
