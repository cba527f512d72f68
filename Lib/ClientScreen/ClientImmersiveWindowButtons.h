// The restore button drawn into the top right corner of the viewport while the client runs in full
// screen, with the helper tag that explains it. A press asks the client screen to go back to a
// window.
#pragma once

#include "Layout/LayoutManager.h"
#include "Ui/UiEvent.h"
#include "ZamtaBase/ZamtaBase.h"

class PixRenTexture;
class PixTwodButtonOverlay;
// A texture of the button as its texture service hands it out.
class ClientButtonTexture;

// Told the presses of the buttons.
class PixClientImmersiveWindowButtonsUser
{
public:
    virtual void onCloseButton() = 0;
    virtual void onRestoreButton() = 0;

protected:
    ~PixClientImmersiveWindowButtonsUser() = default;
};

// The interface texture asset manager as the button uses it.
class PixClientButtonTextures
{
public:
    virtual ClientButtonTexture* loadTexture(const char* name, int width, int height) = 0;
    virtual bool textureLoaded(ClientButtonTexture* texture) = 0;
    // What a loaded texture is drawn with.
    virtual PixRenTexture* renTexture(ClientButtonTexture* texture) = 0;
    virtual void textureUsed(ClientButtonTexture* texture, float amount) = 0;
    virtual void releaseTexture(ClientButtonTexture* texture) = 0;

protected:
    ~PixClientButtonTextures() = default;
};

// Receives what the 2-D-UI button manager reports about a registered button.
class PixClientButtonListener
{
public:
    virtual void onButtonEvent(const UiEvent& event, u32 buttonId) = 0;
    virtual void onPointerEnter(u32 buttonId) = 0;
    virtual void onPointerLeave(u32 buttonId) = 0;
    virtual const WChar* tooltipText(u32 buttonId) = 0;

protected:
    ~PixClientButtonListener() = default;
};

// The 2-D-UI button manager: rectangles in viewport pixels at a depth.
class PixClientButtonRegistry
{
public:
    // The new button's id (never 0).
    virtual u32 addButton(PixClientButtonListener* listener, int left, int top, int right, int bottom,
                          float depth) = 0;
    virtual void moveButton(u32 id, int left, int top, int right, int bottom, float depth) = 0;
    virtual void removeButton(u32 id) = 0;

protected:
    ~PixClientButtonRegistry() = default;
};

// Shows short explanations beside the things they explain.
class PixClientHelperTags
{
public:
    // The shown tag's id, -1 when none could be shown.
    virtual s32 showHelperTag(const WChar* text) = 0;
    virtual void placeHelperTag(s32 id, int x, int y) = 0;
    // userNotice: the user dismissed it (false when its owner removes it).
    virtual void removeHelperTag(s32 id, bool userNotice) = 0;

protected:
    ~PixClientHelperTags() = default;
};

constexpr const char* ClientRestoreUpTexture = "Ui/restore-up.png";
constexpr const char* ClientRestoreDownTexture = "Ui/restore-down.png";
constexpr const char* ClientRestoreOverTexture = "Ui/restore-over.png";
constexpr int ClientRestoreTextureSize = 32;
constexpr int ClientRestoreButtonWidth = 19;
constexpr int ClientRestoreButtonHeight = 17;
constexpr float ClientRestoreButtonDepth = 0.99f;
// The button's key among the layout's fixed elements.
constexpr int ClientRestoreLayoutKey = 0x52535442;

class ClientImmersiveWindowButtons final : private PixClientButtonListener, private PixLayoutSizeListener
{
public:
    ClientImmersiveWindowButtons() = default;
    ~ClientImmersiveWindowButtons();
    ClientImmersiveWindowButtons(const ClientImmersiveWindowButtons&) = delete;
    ClientImmersiveWindowButtons& operator=(const ClientImmersiveWindowButtons&) = delete;

    void setTextureAssetManager(PixClientButtonTextures* textures) { textures_ = textures; }
    void setButtonManager(PixClientButtonRegistry* buttons) { buttons_ = buttons; }
    void setUser(PixClientImmersiveWindowButtonsUser* user) { user_ = user; }
    void setViewportWidth(int width) { viewportWidth_ = width; }
    void setLayoutRoot(PixLayoutManager* layout) { layout_ = layout; }
    // When already operating, the button is set up at once.
    void setHelperTagManager(PixClientHelperTags* tags);

    void startOperating();
    void stopOperating();
    bool operating() const { return operating_; }

    // Draws the button's current look (each frame while it exists).
    void draw(PixTwodButtonOverlay* overlay);

    PixClientButtonListener* buttonListener() { return this; }
    PixLayoutSizeListener* layoutListener() { return this; }

    u32 buttonId() const { return buttonId_; }
    bool hover() const { return hover_; }
    bool pressed() const { return pressed_; }
    s32 helperTagId() const { return helperTagId_; }
    int viewportWidth() const { return viewportWidth_; }
    float drawLeft() const { return drawLeft_; }
    float drawTop() const { return drawTop_; }
    float drawRight() const { return drawRight_; }
    float drawBottom() const { return drawBottom_; }

private:
    void setUp();
    void computeDrawRect();
    void removeHelperTag();

    void onButtonEvent(const UiEvent& event, u32 buttonId) override;
    void onPointerEnter(u32 buttonId) override;
    void onPointerLeave(u32 buttonId) override;
    const WChar* tooltipText(u32 buttonId) override;
    void layoutScreenSize(int width, int height) override;

    PixClientButtonTextures* textures_ = nullptr;
    PixClientButtonRegistry* buttons_ = nullptr;
    PixLayoutManager* layout_ = nullptr;
    PixClientImmersiveWindowButtonsUser* user_ = nullptr;
    int viewportWidth_ = 0;
    ClientButtonTexture* upTexture_ = nullptr;
    ClientButtonTexture* pressedTexture_ = nullptr;
    ClientButtonTexture* hoverTexture_ = nullptr;
    u32 buttonId_ = 0;
    bool hover_ = false;
    bool pressed_ = false;
    float drawLeft_ = 0.0f;
    float drawTop_ = 0.0f;
    float drawRight_ = 0.0f;
    float drawBottom_ = 0.0f;
    PixClientHelperTags* helperTags_ = nullptr;
    s32 helperTagId_ = -1;
    bool operating_ = false;
    bool inLayout_ = false;
};
