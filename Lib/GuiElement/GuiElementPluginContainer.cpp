#include "GuiElement/GuiElementPluginContainer.h"

#include "Env/PixEnvironment.h"
#include "Fid/Fid.h"
#include "Gra/Graster.h"
#include "GuiElement/GuiElementTitleBar1.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "LogApi/Log.h"
#include "Tex/PixTexAsset.h"
#include "Tex/PurgibleTexAssetHelper.h"
#include "Ui/PiUiFocusDistributor.h"
#include "Ui/PiUiWindow.h"
#include "UiWin32/Win32UiElementConstructor.h"
#include "UiWin32/Win32UiFlashMovieControl.h"

#include <algorithm>
#include <string>

namespace {

LogFacilityHandle sLog(u"Gui");

// The texture holds the movie's 32-bit frames.
constexpr int TextureFormat = GraFormatRgba;

const WChar* Text(const StringId& id)
{
    return id.isNull() ? u"" : id.chars();
}

// The smallest rectangle holding both; an empty one adds nothing.
GraPointRect Merge(const GraPointRect& a, const GraPointRect& b)
{
    if (b.width <= 0 || b.height <= 0)
        return a;
    if (a.width <= 0 || a.height <= 0)
        return b;
    const int left = std::min(a.x, b.x);
    const int top = std::min(a.y, b.y);
    const int right = std::max(a.x + a.width, b.x + b.width);
    const int bottom = std::max(a.y + a.height, b.y + b.height);
    return {left, top, right - left, bottom - top};
}

class GuiElementPluginContainer final : public PoxGuiElementPluginContainer,
                                        public PixGuiElementPluginMovie,
                                        public PiGuiElementUiWidgitAttributes,
                                        public PiGuiElementBasicAttributes,
                                        public PiUiEventSink,
                                        public PixUiFlashMovieUser,
                                        public PiUiPresence,
                                        public PiUiFocusHolder
{
public:
    GuiElementPluginContainer() = default;
    ~GuiElementPluginContainer() override { releaseMovie(); }

    // --- Configuration ---------------------------------------------------------------------
    void setEnvironment(PixEnvironment* env) override
    {
        env_ = env;
        textures_ = env != nullptr
                        ? static_cast<PixTexAssetManager*>(env->variable(StringId(u"interfaceTexAssetManager")))
                        : nullptr;
        makeMovie();
    }
    void setHostUiWindow(PiUiWindow* window) override
    {
        host_ = window;
        makeMovie();
    }
    void setUiFocusDistributor(PiUiFocusDistributor* focus) override
    {
        focus_ = focus;
        makeMovie();
    }
    void setPluginUser(PixGuiElementPluginUser* user) override
    {
        user_ = user;
        makeMovie();
    }
    void setPluginName(const StringId& name) override
    {
        name_ = name;
        makeMovie();
    }
    PiGuiElementUiWidgitAttributes* guiElement() override { return this; }
    PixGuiElementPluginMovie* pluginMovie() override { return this; }

    void startOperating() override {}
    void stopOperating() override
    {
        GuiElementReleaseTexAssetHelper(texture_);
        uploaded_ = false;
        needsTexture_ = true;
        releaseMovie();
    }
    void clearConfiguredState() override
    {
        x_ = y_ = width_ = height_ = 0;
        dirty_ = GraPointRect{};
        frames_ = 0;
        needsTexture_ = true;
        uploaded_ = false;
        // No movie is loaded until a name is set again.
        name_ = StringId();
        logName_ = StringId(u"invalid");
    }

    // --- PixGuiElementPluginMovie ----------------------------------------------------------
    void setFlashVariable(const StringId& name, const StringId& value) override
    {
        if (movie_ != nullptr && !name.isNull()) {
            FidSystemScope system;
            movie_->setFlashVariable(name.chars(), Text(value));
        }
    }
    void setFlashVariables(PoxHttpQuery* query) override
    {
        if (query == nullptr)
            return;
        for (u32 i = 0; i < query->numKeys(); ++i) {
            const WChar* key = query->nthKey(i);
            setFlashVariable(StringId(key), StringId(query->value(key)));
        }
    }
    int textureWidth() override { return texture_ != nullptr ? texture_->rasterWidth() : 0; }
    int textureHeight() override { return texture_ != nullptr ? texture_->rasterHeight() : 0; }
    void textureCoordinates(int* x, int* y, float* u, float* v) override
    {
        *x = *y = 0;
        const int tw = textureWidth();
        const int th = textureHeight();
        *u = tw > 0 ? static_cast<float>(width_) / static_cast<float>(tw) : 0.0f;
        *v = th > 0 ? static_cast<float>(height_) / static_cast<float>(th) : 0.0f;
    }
    void updateTexture() override
    {
        FidInnerScope entry(this);
        makeTexture();
        ++frames_;
        GraPointRect clip;
        GraRectClip(dirty_, width_, height_, clip);
        if (clip.width <= 0 || clip.height <= 0 || movie_ == nullptr || texture_ == nullptr)
            return;
        GrasterDesc* view = texture_->view();
        if (view == nullptr)
            return;
        bool failed;
        {
            FidSystemScope system;
            failed = movie_->repaint(*view, clip);
        }
        // A frame the movie could not draw keeps its region for a later one.
        if (failed)
            return;
        if (texture_->texAsset() == nullptr) {
            ZLOG(sLog, 2, u"tag=8c78ec7c Unable to upload flash texture\n");
        } else {
            texture_->update(clip.x, clip.y, clip.width, clip.height);
            uploaded_ = true;
        }
        dirty_ = GraPointRect{};
        if (user_ != nullptr)
            user_->onPluginRegionChanged(clip.x, clip.y, clip.width, clip.height);
    }
    PixTexAsset* frameTexture() override
    {
        return uploaded_ && texture_ != nullptr ? texture_->texAsset() : nullptr;
    }

    const GrasterDesc* textureRaster() override
    {
        return texture_ != nullptr && texture_->raster() != nullptr ? &texture_->raster()->desc() : nullptr;
    }

    // --- PiGuiElementUiWidgitAttributes ----------------------------------------------------
    PiGuiElementBasicAttributes* guiElementBasicAttributes() override { return this; }
    PiWidgit* myWidgit() override { return nullptr; }
    void setGuiElementUser(PiGuiElementUser*) override {}
    void setWidgitIndex(int index) override { widgitIndex_ = index; }
    int widgitIndex() override { return widgitIndex_; }
    // Viewport pixels, as the movie is placed.
    PiUiPresence* nearestUiPresence(int x, int y) override
    {
        if (movie_ == nullptr || !visible_)
            return nullptr;
        FidSystemScope system;
        return movie_->hitTest(x, y) ? static_cast<PiUiPresence*>(this) : nullptr;
    }
    bool acceptsKeyboardFocus() override { return true; }
    void setResizable(bool) override {}
    void setInteractable(bool) override {}
    bool interactable() override { return true; }
    void deleteGuiElement() override { setRunMode(RunModeReboot); }

    // --- PiGuiElementBasicAttributes -------------------------------------------------------
    void setPosition(int x, int y) override
    {
        x_ = x;
        y_ = y;
        if (movie_ != nullptr) {
            FidSystemScope system;
            movie_->setPosition(x, y);
        }
    }
    void setHeight(int height) override { resize(width_, height); }
    int height() override { return height_; }
    void setWidth(int width) override { resize(width, height_); }
    int width() override { return width_; }
    void setRotateAngle(double) override {}
    void setTransparentColor(int) override {}
    void setElementId(const WChar* id) override { GuiElementCopyId(id_, id); }
    const WChar* elementId() override { return id_; }
    void setTooltipText(const WChar*) override {}
    void setUiFocus(bool focus) override
    {
        if (movie_ == nullptr)
            return;
        if (focus_ != nullptr) {
            if (focus)
                focus_->setKeyboardFocus(this);
            else if (focus_->keyboardFocus() == this)
                focus_->setKeyboardFocus(nullptr);
        }
        FidSystemScope system;
        movie_->setKeyboardFocus(focus);
    }
    bool visible() override { return visible_; }
    void setVisible(bool visible) override { visible_ = visible; }
    void redraw() override {}
    void setAppData(void*) override {}
    void* appData() override { return nullptr; }
    PixGuiElementBorderConstructor* guiElementBorderConstructor() override { return nullptr; }
    void* getInterface(StringId name, int version) override
    {
        return GuiElementPresenceInterface(name, version, this, nullptr);
    }

    // --- PiUiEventSink ---------------------------------------------------------------------
    void onUiEvent(UiEvent& event) override
    {
        if (movie_ == nullptr)
            return;
        FidSystemScope system;
        movie_->onUiEvent(event);
    }

    // --- PiUiFocusHolder -------------------------------------------------------------------
    void onUiFocusLost() override
    {
        if (movie_ != nullptr) {
            FidSystemScope system;
            movie_->setKeyboardFocus(false);
        }
    }
    PiUiEventSink* uiEventSink() override { return this; }

    // --- PixUiFlashMovieUser ---------------------------------------------------------------
    void activate() override
    {
        if (user_ != nullptr)
            user_->bringPluginToFront();
    }
    void closeWindow(const std::u16string& args) override
    {
        FidInnerScope entry(this);
        if (user_ == nullptr)
            return;
        if (!args.empty()) {
            PoxHttpQuery query;
            query.setCaseSensitive(true);
            query.setValue(u"returnValue", args.c_str(), true);
            user_->onPluginCommand(StringId(u"setReturnValue"), &query);
        }
        if (user_ != nullptr)
            if (PixGuiWindowTitleBarUser* window = user_->pluginTitleBarUser())
                window->requestClose();
    }
    void moveWindowBy(int dx, int dy) override
    {
        if (user_ != nullptr)
            if (PixGuiWindowTitleBarUser* window = user_->pluginTitleBarUser())
                window->moveBy(dx, dy);
    }
    void invalidate(const GraPointRect& rect) override { dirty_ = Merge(dirty_, rect); }
    void onFlashMessage(const std::u16string& command, const std::u16string& args) override
    {
        FidInnerScope entry(this);
        ZLOG(sLog, 5, u"GuiElementPluginContainer(%s)::onFlashMessage command = '%s', args = '%s'\n", Text(logName_),
             command.c_str(), args.c_str());
        if (user_ == nullptr)
            return;
        PoxHttpQuery query;
        query.setCaseSensitive(true);
        query.setQueryString(args.c_str());
        if (command == u"setWidthHeight") {
            int width = 0;
            int height = 0;
            if (!GuiElementPluginSizeArgs(query, Text(logName_), command.c_str(), args.c_str(), &width, &height))
                return;
            if (PixGuiWindowTitleBarUser* window = user_->pluginTitleBarUser())
                window->setSize(width, height);
            return;
        }
        user_->onPluginCommand(StringId(command.c_str()), &query);
    }

private:
    void resize(int width, int height)
    {
        if (width != width_ || height != height_)
            needsTexture_ = true;
        width_ = width;
        height_ = height;
        passSize();
    }
    void passSize()
    {
        if (movie_ == nullptr)
            return;
        FidSystemScope system;
        movie_->setWidth(width_);
        movie_->setHeight(height_);
    }

    void makeMovie()
    {
        if (focus_ == nullptr || name_.isNull())
            return;
        if (movie_ == nullptr) {
            PixUiElementConstructor* factory = host_ != nullptr ? host_->uiElementConstructor() : nullptr;
            if (factory == nullptr)
                return;
            FidSystemScope system;
            movie_ = factory->newUiFlashMovie();
            if (movie_ == nullptr)
                return;
            logName_ = name_;
            movie_->setEnvironment(env_);
            movie_->setUiFlashMovieUser(this);
            movie_->setPosition(x_, y_);
            movie_->setWidth(width_);
            movie_->setHeight(height_);
            movie_->loadMovie(name_.chars());
        }
        passSize();
    }
    void releaseMovie()
    {
        if (movie_ == nullptr)
            return;
        if (focus_ != nullptr && focus_->keyboardFocus() == this)
            focus_->setKeyboardFocus(nullptr);
        FidSystemScope system;
        PixUiFlashMovie* movie = movie_;
        movie_ = nullptr;
        movie->setUiFlashMovieUser(nullptr);
        movie->releaseFlashMovie();
    }

    void makeTexture()
    {
        if (runMode() != RunModeOperating || !needsTexture_ || width_ == 0 || height_ == 0)
            return;
        GuiElementReleaseTexAssetHelper(texture_);
        uploaded_ = false;
        texture_ = NewPurgibleTexAssetHelper(__FILE__, __LINE__);
        texture_->setTexAssetManager(textures_);
        texture_->setHeight(height_);
        texture_->setWidth(width_);
        texture_->setFormat(TextureFormat);
        texture_->setFlagByte(0);
        texture_->setMipmaps(false);
        texture_->setRunMode(RunModeOperating);
        dirty_ = {0, 0, width_, height_};
        needsTexture_ = false;
    }

    PiUiWindow* host_ = nullptr;
    PixGuiElementPluginUser* user_ = nullptr;
    PixEnvironment* env_ = nullptr;
    PiUiFocusDistributor* focus_ = nullptr;
    PixTexAssetManager* textures_ = nullptr;
    PoxPurgibleTexAssetHelper* texture_ = nullptr;
    PixUiFlashMovie* movie_ = nullptr;
    StringId name_;
    StringId logName_{u"invalid"};
    WChar id_[GuiElementIdCapacity] = {};
    int widgitIndex_ = 0;
    int x_ = 0;
    int y_ = 0;
    int width_ = 0;
    int height_ = 0;
    GraPointRect dirty_;
    int frames_ = 0;
    bool needsTexture_ = true;
    // A frame reached the current texture.
    bool uploaded_ = false;
    bool visible_ = true;
};

}  // namespace

bool GuiElementPluginSizeArgs(const PoxHttpQuery& query, const WChar* movie, const WChar* command, const WChar* args,
                              int* width, int* height)
{
    if (query.signedNumericValue(u"width", width) && query.signedNumericValue(u"height", height) && *width >= 1 &&
        *height >= 1 && *width <= GuiElementPluginMaxSide && *height <= GuiElementPluginMaxSide)
        return true;
    ZLOG(sLog, 2, u"tag=e9e14122 Plugin %s issued command %s with invalid args %s", movie, command, args);
    return false;
}

PoxGuiElementPluginContainer* NewGuiElementPluginContainer()
{
    return new GuiElementPluginContainer();
}
