/*
 * Creates, places, draws and tracks the mouse on two-dimensional buttons, kept in a linked list
 * with the newest first. Adding a button makes a texture for each look, computes its rectangle in
 * layOut, and has finish register a hot spot and link it in. Mouse events come back through the
 * hot spot interface, where find maps the hot spot to its button and the handler changes the look
 * or reports a click. renderTwodButtons then draws whichever look is current. The overlay, hot
 * spot manager and texture factory are consulted while a button is being added, so they have to be
 * set beforehand.
 */
#include "Twodui/TwoduiButtonManager.h"

#include "Fid/Fid.h"
#include "Font/FontFunctions.h"
#include "Gra/GraColor.h"
#include "Gra/GraPixels.h"
#include "Gra/Graster.h"
#include "Ren/PixRenderCore.h"
#include "Ren/TwodRenderer.h"
#include "Tex/PixTexTextureFactory.h"
#include "Twodui/TwoduiManager.h"
#include "Ui/PiUiWindow.h"
#include "ZamtaCore/Heap.h"
#include "ZamtaCore/RunMode.h"

namespace {

// Layout is done in units of 1/640 of the width. layOut also uses the literals 640 and 635 (this
// width less a margin of 5), so they have to change together with it.
constexpr int VirtualWidth = 640;
constexpr u32 White = 0xFFFFFF;
constexpr u32 Black = 0x000000;

}  // namespace

// Height divided by width: virtualHeight multiplies the virtual width by it to get the height.
float TwodRendererButtonOverlay::aspect()
{
    return renderer_->aspect();
}

void TwodRendererButtonOverlay::setColorRgb(u8 red, u8 green, u8 blue)
{
    renderer_->setColorRgb(red, green, blue);
}

void TwodRendererButtonOverlay::drawTexturedRect(PixRenTexture* texture, float left, float top, float right,
                                                 float bottom, float depth)
{
    renderer_->drawTexturedRect(texture, left, top, right, bottom, depth);
}

namespace {

// The manager borrows the overlay, hot spot manager and factory, but owns the button descriptions:
// they are created in the two add methods and deleted in removeTwodButton.
class ButtonManager final : public PixTwoduiButtonManager, public PixTwodHotSpotUser
{
public:
    void setTwodRenderer(PixTwodButtonOverlay* overlay) override { overlay_ = overlay; }
    void setTwoduiManager(PixTwoduiManager* manager) override { twodui_ = manager; }
    void setButtonHostValue(void* value) override { host1_ = value; }
    void setTextureFactory(PixTexTextureFactory* factory) override { textures_ = factory; }
    PixTexTextureFactory* textureFactory() override { return textures_; }
    void setButtonHostValue2(void* value) override { host2_ = value; }

    TwodButtonDesc* addTwodTextButton(const WChar* text, u32 colour, int placement, PixTwodButtonUser* user) override
    {
        FidInnerScope domain(this);
        if (text == nullptr)
            text = u"";
        int tw = 0, th = 0;
        FontStringWidthHeight(text, false, TwodButtonFontName, 0, TwodButtonFontSize, FontAlignmentTopLeft, &tw, &th);
        auto* b = ZAMTA_NEW(TwodButtonDesc)();
        // Leaves room for the label, drawn at 5, 3, with the same margin on the far sides: a 40 by
        // 12 text gives a 50 by 18 button.
        b->width = tw + 10;
        b->height = th + 6;
        // Needs the width and height just set, and has to run before finish links the button in,
        // or the button would be counted as its own neighbour.
        layOut(b, placement);
        const int w = b->width, h = b->height;
        // One raster serves all three looks in turn, so each makeTexture call has to come after
        // the drawing of its own look and before the next one starts.
        PoGraster* raster = NewGraster(w, h, GraFormat1555, StringId(u"TwoduiButtonManager"));
        GrasterDesc& r = raster->desc();
        const u32 shadow = GraBlendRgb(colour, Black, 128);
        auto label = [&](int x, int y, int boxWidth, int boxHeight, u32 ink) {
            FontDrawUnAntialiasedString(&r, text, x, y, boxWidth, boxHeight, static_cast<int>(ink), 0,
                                        TwodButtonFontName, 0, TwodButtonFontSize, FontAlignmentTopLeft);
        };
        // Normal: raised.
        GraFill(r, colour);
        GraDrawLine(r, 0, 0, w - 1, 0, White);
        GraDrawLine(r, 0, 0, 0, h - 1, White);
        GraDrawLine(r, 1, h - 1, w - 1, h - 1, Black);
        GraDrawLine(r, w - 1, 1, w - 1, h - 1, Black);
        GraDrawLine(r, 1, h - 2, w - 2, h - 2, shadow);
        GraDrawLine(r, w - 2, 1, w - 2, h - 2, shadow);
        label(5, 3, w - 5, h - 3, Black);
        b->normalTexture = makeTexture(r);
        // Highlighted: the label again in the shadow colour.
        label(5, 3, w - 5, h - 3, shadow);
        // The face and edges of the normal look are still in the raster, so only the label had to
        // be drawn again, at the same position.
        b->highlightedTexture = makeTexture(r);
        // Pressed: sunken, the label one unit lower and to the right.
        GraFill(r, colour);
        // Dark lines now run along the top and left and light ones along the bottom and right, the
        // reverse of the raised look.
        GraDrawLine(r, 0, 0, w - 1, 0, Black);
        GraDrawLine(r, 0, 0, 0, h - 1, Black);
        GraDrawLine(r, 1, 1, w - 1, 1, shadow);
        GraDrawLine(r, 1, 1, 1, h - 1, shadow);
        GraDrawLine(r, 2, h - 1, w - 1, h - 1, White);
        GraDrawLine(r, w - 1, 2, w - 1, h - 1, White);
        label(6, 4, w - 4, h - 2, Black);
        b->pressedTexture = makeTexture(r);
        // r refers into this raster and must not be used from here on.
        raster->deleteMe();
        finish(b, user, placement);
        return b;
    }

    // The size is in the 640-wide layout units, whatever the size of the images. Without a factory
    // no textures are made, but the button still takes its place in the layout and can get a hot
    // spot.
    TwodButtonDesc* addTwodImageButton(int width, int height, const GrasterDesc* normal, const GrasterDesc* pressed,
                                       const GrasterDesc* highlighted, int textureArgument, int tag, int placement,
                                       PixTwodButtonUser* user) override
    {
        FidInnerScope domain(this);
        auto* b = ZAMTA_NEW(TwodButtonDesc)();
        b->width = width;
        b->height = height;
        layOut(b, placement);
        if (textures_ != nullptr) {
            b->normalTexture = textures_->makeTextureFromImage(normal, textureArgument);
            b->pressedTexture = textures_->makeTextureFromImage(pressed, textureArgument);
            b->highlightedTexture = textures_->makeTextureFromImage(highlighted, textureArgument);
        }
        b->tag = tag;
        finish(b, user, placement);
        return b;
    }

    // Unlinks the button, then gives up its textures and hot spot before freeing it; the caller's
    // pointer is dead afterwards. The other buttons keep their places, since layOut runs only when
    // a button is added.
    void removeTwodButton(TwodButtonDesc* button) override
    {
        FidInnerScope domain(this);
        if (button == nullptr)
            return;
        // p points at the link that leads to the button, so the head of the list needs no case of
        // its own.
        for (TwodButtonDesc** p = &buttons_; *p != nullptr; p = &(*p)->next)
            if (*p == button) {
                *p = button->next;
                break;
            }
        for (PixRenTexture* t : {button->normalTexture, button->pressedTexture, button->highlightedTexture})
            if (t != nullptr)
                t->releaseRenTexture();
        if (button->hotSpot != nullptr && twodui_ != nullptr)
            twodui_->removeHotSpot(button->hotSpot);
        delete button;
    }

    // The state decides whether mouse events count, the look decides what is drawn. Only an
    // enabled button reacts to the mouse, so a highlighted one is drawn but cannot be clicked. A
    // state not listed here is stored and leaves the look as it was.
    void setTwodButtonState(TwodButtonDesc* button, int state) override
    {
        if (button == nullptr || button->state == state)
            return;
        button->state = state;
        if (state == TwodButtonStateEnabled)
            button->look = TwodButtonLookNormal;
        else if (state == TwodButtonStateHighlighted)
            button->look = TwodButtonLookHighlighted;
        else if (state == TwodButtonStateHidden)
            button->look = TwodButtonLookHidden;
    }

    PixTwodHotSpotUser* twodHotSpotUser() override { return this; }

    void renderTwodButtons() override
    {
        if (overlay_ == nullptr)
            return;
        overlay_->setColorRgb(255, 255, 255);
        for (TwodButtonDesc* b = buttons_; b != nullptr; b = b->next) {
            PixRenTexture* texture = nullptr;
            switch (b->look) {
            case TwodButtonLookNormal: texture = b->normalTexture; break;
            case TwodButtonLookPressed: texture = b->pressedTexture; break;
            case TwodButtonLookHighlighted: texture = b->highlightedTexture; break;
            // A hidden look ends up here with no texture and is skipped.
            default: break;
            }
            if (texture != nullptr)
                overlay_->drawTexturedRect(texture, b->left, b->top, b->right, b->bottom, TwodButtonPriority);
        }
    }

    void deleteMe() override
    {
        setRunMode(RunModeReboot);
        delete this;
    }

    // There are only two modes to be in, and asking for the current one does nothing. From reboot,
    // any other value leads to operating; from operating, any other value leads back to reboot and
    // drops the borrowed pointers, which then have to be set again before further use.
    void setRunMode(int mode) override
    {
        if (mode == runMode_)
            return;
        if (runMode_ != RunModeOperating) {
            runMode_ = RunModeOperating;
            return;
        }
        twodui_ = nullptr;
        overlay_ = nullptr;
        host1_ = host2_ = nullptr;
        textures_ = nullptr;
        runMode_ = RunModeReboot;
    }
    int runMode() override { return runMode_; }

    // PixTwodHotSpotUser
    void onTwodHotSpotUiEvent(UiEvent& event, TwodHotSpot* hotSpot, bool captured, TwodHotSpotHit& hit) override
    {
        // Hot spots that belong to no listed button, events other than the left mouse button and
        // buttons that are not enabled are ignored.
        TwodButtonDesc* b = find(hotSpot);
        if (b == nullptr || event.type != UiEventTypeLeftMouseButton || b->state != TwodButtonStateEnabled)
            return;
        // Pressing only changes the look; the click is reported on release.
        if (event.value0 == UiButtonStateDown) {
            b->look = TwodButtonLookPressed;
            return;
        }
        if (event.value0 != UiButtonStateUp)
            return;
        // Restored before the user is called, so a state the user sets from within the click keeps
        // its own look.
        b->look = TwodButtonLookNormal;
        // A release captured away from the button comes with an empty hit: the pointer left it.
        const bool onButton = b->armed && !(captured && hit.kind == TwodHotSpotKindNone);
        // Dragging off the button clears armed through the leave event, so releasing there
        // restores the look without a click. This method does not touch b again after the call
        // below.
        PixTwodButtonUser* user = b->user;
        if (onButton && user != nullptr)
            FidGuardedCall(user, [user, b] { user->onTwodButtonClicked(b); });
    }
    void onTwodHotSpotEnter(TwodHotSpot* hotSpot) override
    {
        if (TwodButtonDesc* b = find(hotSpot))
            b->armed = true;
    }
    void onTwodHotSpotLeave(TwodHotSpot* hotSpot) override
    {
        if (TwodButtonDesc* b = find(hotSpot))
            b->armed = false;
    }
    const WChar* twodHotSpotTooltipText(TwodHotSpot*, void*, int*, int) override { return nullptr; }

private:
    // A hot spot event carries no button, so the list is searched for the owner; null when there
    // is none.
    TwodButtonDesc* find(TwodHotSpot* hotSpot)
    {
        for (TwodButtonDesc* b = buttons_; b != nullptr; b = b->next)
            if (b->hotSpot == hotSpot)
                return b;
        return nullptr;
    }

    // In the same units as the virtual width: 640 * 0.75 gives 480, which is also the value used
    // while no overlay is set.
    int virtualHeight()
    {
        const float aspect = overlay_ != nullptr ? overlay_->aspect() : 0.75f;
        return static_cast<int>(static_cast<float>(VirtualWidth) * aspect);
    }

    // Finds the place by starting in the corner for the placement and stepping past each listed
    // button with the same placement, starting a new row when the next position does not fit. With
    // six 100 by 20 buttons at the bottom left and a height of 480, a seventh of that size would
    // start at x 635, so it goes to x 5 and from y 455 up to 431.
    void layOut(TwodButtonDesc* b, int placement)
    {
        const int w = b->width, h = b->height;
        const int H = virtualHeight();
        int x = 0, y = 0;
        switch (placement) {
        case TwodButtonPlacementBottomLeft: x = 5; y = H - h - 5; break;
        case TwodButtonPlacementTopLeft: x = 5; y = 25; break;
        case TwodButtonPlacementTopRight: x = 635 - w; y = 25; break;
        case TwodButtonPlacementCentre: x = (640 - w) / 2; y = (H - h) / 2; break;
        default: break;
        }
        // Centred buttons do not make way for one another.
        if (placement != TwodButtonPlacementCentre)
            for (TwodButtonDesc* mate = buttons_; mate != nullptr; mate = mate->next) {
                if (mate->placement != placement)
                    continue;
                switch (placement) {
                case TwodButtonPlacementBottomLeft:
                    x += mate->width + 5;
                    if (x + w > 635) {
                        x = 5;
                        y -= mate->height + 4;
                    }
                    break;
                case TwodButtonPlacementTopLeft:
                    x += mate->width + 5;
                    if (x + w > 635) {
                        x = 5;
                        y += mate->height + 4;
                    }
                    break;
                // This row grows to the left, so it wraps at the left margin of 5 instead of at
                // 635.
                case TwodButtonPlacementTopRight:
                    x -= mate->width + 5;
                    if (x < 5) {
                        x = 635 - w;
                        y += mate->height + 4;
                    }
                    break;
                default: break;
                }
            }
        // Vertical positions are divided by the width as well, so one unit is equally long both
        // ways and the bottom edge of the screen lies at the aspect, not at 1.
        b->left = static_cast<float>(x) / VirtualWidth;
        b->top = static_cast<float>(y) / VirtualWidth;
        b->right = static_cast<float>(x + w) / VirtualWidth;
        b->bottom = static_cast<float>(y + h) / VirtualWidth;
    }

    // A look's texture: the factory's default parameters with the first two set to 128 and 32.
    PixRenTexture* makeTexture(const GrasterDesc& raster)
    {
        // Without default parameters there is nothing to start from, and the button is left
        // without a texture for this look, which renderTwodButtons skips.
        if (textures_ == nullptr || textures_->defaultTextureParameters() == nullptr)
            return nullptr;
        // A copy, so that the factory's own defaults stay unchanged.
        TexSettings parameters = *textures_->defaultTextureParameters();
        parameters.width = 128;
        parameters.height = 32;
        return textures_->makeTextureFromRaster(&raster, &parameters);
    }

    // Shared end of both add methods. It expects layOut to have filled in the rectangle, from
    // which the hot spot is made. Without a hot spot manager the button can be drawn but gets no
    // mouse events.
    void finish(TwodButtonDesc* b, PixTwodButtonUser* user, int placement)
    {
        b->user = user;
        b->placement = placement;
        b->look = TwodButtonLookNormal;
        b->state = TwodButtonStateEnabled;
        b->armed = false;
        if (twodui_ != nullptr) {
            PiUiWindow* window = twodui_->uiWindow();
            // All four edges are scaled by the client width, because layOut divided them all by
            // the virtual width: at 1280 pixels, a left of 5 / 640 becomes 10 and a top of 25 /
            // 640 becomes 50. With no window the rectangle collapses to zero size.
            const float W = window != nullptr ? static_cast<float>(window->clientWidth()) : 0.0f;
            b->hotSpot = twodui_->addTwodRectangleHotSpot(this, static_cast<int>(b->left * W), static_cast<int>(b->top * W),
                                                          static_cast<int>(b->right * W),
                                                          static_cast<int>(b->bottom * W), TwodButtonPriority);
        }
        // Linked in last, once the button is complete, since drawing and event handling walk this
        // list.
        b->next = buttons_;
        buttons_ = b;
    }

    PixTwodButtonOverlay* overlay_ = nullptr;
    PixTwoduiManager* twodui_ = nullptr;
    void* host1_ = nullptr;
    void* host2_ = nullptr;
    PixTexTextureFactory* textures_ = nullptr;
    TwodButtonDesc* buttons_ = nullptr;
    // Starts in reboot, so the first request for another mode makes the manager operating.
    int runMode_ = RunModeReboot;
};

}  // namespace

PixTwoduiButtonManager* NewTwoduiButtonManager()
{
    return ZAMTA_NEW(ButtonManager)();
}
