// The 3-D painter on Qt: the graphics platform draws into a QWindow of OpenGL surface type placed in
// the painted window's widget with QWidget::createWindowContainer.
#pragma once

#include "AppApi/PixClientScreenGrabber.h"
#include "Fid/Fid.h"
#include "UiWin32/PiRenUiWindowPainter.h"

#include <QPointer>
#include <QWidget>

class PixOutZamtaTransitionManager;
class PixRenderSystemControl;
class PoxCompatibilitySysInfoGatherer;
class QImage;
class QWindow;

// One graphics platform as the painter configures it.
class PixRenUiPlatformSlot
{
public:
    // 0 on success; otherwise a reason (at most size - 1 characters) in problem.
    virtual int configure(QWindow* surface, int width, int height, bool chosenExplicitly, char* problem, int size,
                          u32 flags) = 0;
    virtual PixRenPlatform* platform() = 0;
    // Releases what the platform made (the render core the render system took from it) and the
    // platform, then frees the slot.
    virtual void release(RunModeMixIn* core) = 0;

protected:
    ~PixRenUiPlatformSlot() = default;
};

// Where the painter gets its platforms and render system; tests replace them.
struct RenUiPainterMakers
{
    PixRenUiPlatformSlot* (*openGl)(PixEnvironment* environment);
    PixRenUiPlatformSlot* (*directX)();
    PixRenderSystemControl* (*renderSystem)();
};
// Null restores the renderer's own.
void UiQtSetRenUiPainterMakers(const RenUiPainterMakers* makers);

// The compatibility script's object name below the installation root.
constexpr const WChar* RenUiCompatibilityScript = u"resources/compat/clientcompatibility3.zs";

class UiQtRenUiWindowPainter final : public RunModeMixIn,
                                     public PiRenUiWindowPainter,
                                     private PiUiEventSink,
                                     private PiUiPaintContext,
                                     private FidTerminationWatch::Context
{
public:
    UiQtRenUiWindowPainter();

    PiUiEventSink* uiEventSink() override { return this; }
    void deleteMe() override;
    PixRenderSystem* renderer() override { return renderer_; }
    PixRenPlatform* renPlatform() override { return platform_; }
    void setScenePainter(PixRenScenePainter* painter) override;
    PixRenScenePainter* scenePainter() override { return scenePainter_; }
    void setEnvironment(PixEnvironment* environment) override { environment_ = environment; }
    void setRunMode(RunMode mode) override { RunModeMixIn::setRunMode(mode); }
    RunMode runMode() const override { return RunModeMixIn::runMode(); }
    void setUiWindow(PiUiWindow* window) override { window_ = window; }
    PiUiWindow* uiWindow() override { return window_; }
    // A QWidget* painted directly.
    void setWindowHandle(void* handle) override { handle_ = handle; }
    void* windowHandle() override { return handle_; }
    void updateViewport() override;
    void repaintRect(int x, int y, int width, int height) override;
    void repaintAll() override;
    PixCompatibilitySysInfo* compatibilityInfo() override;
    void freezeRenderSystem() override;
    void resumeRenderSystem() override;
    void setGraphicsPlatform(u32 setting) override { setting_ = setting; }
    void setPlatformFlags(u32 flags) override { flags_ = flags; }
    u32 platformFlags() override { return flags_; }

    // The surface the platform draws into (null while not Operating).
    QWindow* surface() const { return surface_; }
    // Draws one frame through the scene painter.
    void repaintWholeScene();

    void startOperating() override;
    void stopOperating() override;
    // Destroys the system-information gatherer.
    void releaseResources() override;

private:
    ~UiQtRenUiWindowPainter() override;
    void onUiEvent(UiEvent&) override {}
    // The painted frame handed to the screen grabber between the frame's end and the swap: the
    // client area's size, its picture read back and a mark drawn into it.
    int width() override;
    int height() override;
    bool readPicture(u32* pixels, int stride) override;
    void fillEllipse(int left, int top, int right, int bottom, u32 rgb) override;
    // True inside a drawn frame with the platform's context current.
    bool frameCurrent();
    void onWatchedFidTerminated() override;
    QWidget* hostWidget();
    void clientSize(int* width, int* height);
    void checkCompatibility();
    void force16BitDisplay();
    bool configure(PixRenUiPlatformSlot* slot, bool chosenExplicitly, char* problem, int size,
                   PixRenUiPlatformSlot** kept, const WChar* name);
    bool configureOpenGl(bool chosenExplicitly);
    bool configureDirectX();

    bool painting_ = false;
    PiUiWindow* window_ = nullptr;
    void* handle_ = nullptr;
    PixRenScenePainter* scenePainter_ = nullptr;
    FidTerminationWatch sceneWatch_;
    PixOutZamtaTransitionManager* transition_ = nullptr;
    u32 setting_ = RenUiGraphicsPlatformAuto;
    u32 flags_ = 0;
    bool openGlUnusable_ = false;
    bool directXUnusable_ = false;
    char openGlProblem_[64] = {};
    char directXProblem_[64] = {};
    PixRenUiPlatformSlot* openGl_ = nullptr;
    PixRenUiPlatformSlot* directX_ = nullptr;
    PixRenPlatform* platform_ = nullptr;
    PixRenderSystemControl* control_ = nullptr;
    PixRenderSystem* renderer_ = nullptr;
    PixEnvironment* environment_ = nullptr;
    PoxCompatibilitySysInfoGatherer* gatherer_ = nullptr;
    QWindow* surface_ = nullptr;
    PixClientScreenGrabber* frameGrabber_ = nullptr;
    bool inFrame_ = false;
    // Held weakly: the painted window deletes it with itself.
    QPointer<QWidget> container_;
};

UiQtRenUiWindowPainter* NewRenUiWindowPainter();

// Blends a picture (its top-left corner at the viewport's) over the frame being drawn in the
// current OpenGL context, and leaves the context's state as it found it. Nothing without a
// current context.
void UiQtBlendOverFrame(const QImage& picture);
