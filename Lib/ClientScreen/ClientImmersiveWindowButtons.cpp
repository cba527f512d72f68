#include "ClientScreen/ClientImmersiveWindowButtons.h"

#include "DataDriven/DataDrivenSprintf.h"
#include "Twodui/TwoduiButtonManager.h"

namespace {

_dataDrivenSprintfHandle* const sRestoreHelperTag =
    RegisterDataDrivenSprintfHandle(u"Helper Tag: Click this button to make the view window smaller.", u"");

constexpr size_t HelperTagTextSize = 256;

}  // namespace

ClientImmersiveWindowButtons::~ClientImmersiveWindowButtons()
{
    if (operating_)
        stopOperating();
}

void ClientImmersiveWindowButtons::setHelperTagManager(PixClientHelperTags* tags)
{
    helperTags_ = tags;
    if (operating_ && helperTags_ != nullptr && buttonId_ == 0)
        setUp();
}

void ClientImmersiveWindowButtons::startOperating()
{
    if (operating_)
        return;
    operating_ = true;
    if (helperTags_ != nullptr)
        setUp();
}

void ClientImmersiveWindowButtons::computeDrawRect()
{
    const float w = static_cast<float>(viewportWidth_);
    if (w <= 0.0f) {
        drawLeft_ = drawTop_ = drawRight_ = drawBottom_ = 0.0f;
        return;
    }
    drawLeft_ = (w - ClientRestoreButtonWidth) / w;
    drawTop_ = 0.0f;
    drawRight_ = (w - ClientRestoreButtonWidth + ClientRestoreTextureSize) / w;
    drawBottom_ = ClientRestoreTextureSize / w;
}

void ClientImmersiveWindowButtons::setUp()
{
    const int w = viewportWidth_;
    if (textures_ != nullptr) {
        upTexture_ = textures_->loadTexture(ClientRestoreUpTexture, ClientRestoreTextureSize, ClientRestoreTextureSize);
        pressedTexture_ =
            textures_->loadTexture(ClientRestoreDownTexture, ClientRestoreTextureSize, ClientRestoreTextureSize);
        hoverTexture_ =
            textures_->loadTexture(ClientRestoreOverTexture, ClientRestoreTextureSize, ClientRestoreTextureSize);
    }
    if (buttons_ != nullptr)
        buttonId_ = buttons_->addButton(this, w - ClientRestoreButtonWidth, 0, w, ClientRestoreButtonHeight,
                                        ClientRestoreButtonDepth);
    computeDrawRect();
    if (layout_ != nullptr) {
        layout_->addFixedElement(ClientRestoreLayoutKey, w - ClientRestoreButtonWidth, 0, ClientRestoreButtonWidth,
                                 ClientRestoreButtonHeight, this);
        inLayout_ = true;
    }
    WChar text[HelperTagTextSize];
    DataDrivenFormatter(sRestoreHelperTag).format(text, HelperTagTextSize);
    helperTagId_ = helperTags_->showHelperTag(text);
    if (helperTagId_ != -1)
        helperTags_->placeHelperTag(helperTagId_, w - 100, 20);
}

void ClientImmersiveWindowButtons::removeHelperTag()
{
    if (helperTagId_ != -1 && helperTags_ != nullptr)
        helperTags_->removeHelperTag(helperTagId_, false);
    helperTagId_ = -1;
}

void ClientImmersiveWindowButtons::stopOperating()
{
    removeHelperTag();
    for (ClientButtonTexture** texture : {&upTexture_, &pressedTexture_, &hoverTexture_}) {
        if (*texture != nullptr && textures_ != nullptr)
            textures_->releaseTexture(*texture);
        *texture = nullptr;
    }
    if (buttonId_ != 0 && buttons_ != nullptr)
        buttons_->removeButton(buttonId_);
    buttonId_ = 0;
    if (inLayout_ && layout_ != nullptr)
        layout_->removeFixedElement(ClientRestoreLayoutKey);
    inLayout_ = false;
    hover_ = pressed_ = false;
    operating_ = false;
}

void ClientImmersiveWindowButtons::draw(PixTwodButtonOverlay* overlay)
{
    if (buttonId_ == 0 || textures_ == nullptr || overlay == nullptr)
        return;
    if (upTexture_ == nullptr || pressedTexture_ == nullptr || hoverTexture_ == nullptr)
        return;
    if (!textures_->textureLoaded(upTexture_) || !textures_->textureLoaded(pressedTexture_) ||
        !textures_->textureLoaded(hoverTexture_))
        return;
    overlay->setColorRgb(255, 255, 255);
    ClientButtonTexture* texture = pressed_ ? pressedTexture_ : hover_ ? hoverTexture_ : upTexture_;
    overlay->drawTexturedRect(textures_->renTexture(texture), drawLeft_, drawTop_, drawRight_, drawBottom_, ClientRestoreButtonDepth);
    textures_->textureUsed(texture, 1.0f);
}

void ClientImmersiveWindowButtons::onButtonEvent(const UiEvent& event, u32 buttonId)
{
    if (buttonId != buttonId_ || buttonId_ == 0 || event.type != UiEventTypeLeftMouseButton)
        return;
    if (event.value0 == UiButtonStateUp) {
        if (!pressed_)
            return;
        pressed_ = false;
        removeHelperTag();
        if (user_ != nullptr)
            user_->onRestoreButton();
        return;
    }
    pressed_ = true;
}

void ClientImmersiveWindowButtons::onPointerEnter(u32 buttonId)
{
    if (buttonId == buttonId_)
        hover_ = true;
}

void ClientImmersiveWindowButtons::onPointerLeave(u32 buttonId)
{
    if (buttonId != buttonId_)
        return;
    hover_ = false;
    pressed_ = false;
}

const WChar* ClientImmersiveWindowButtons::tooltipText(u32)
{
    return u"Restore Window";
}

void ClientImmersiveWindowButtons::layoutScreenSize(int width, int)
{
    // A layout whose screen size is not known yet reports 0; the first report repeats the width.
    if (width <= 0 || width == viewportWidth_)
        return;
    viewportWidth_ = width;
    if (buttonId_ != 0 && buttons_ != nullptr)
        buttons_->moveButton(buttonId_, width - ClientRestoreButtonWidth, 0, width, ClientRestoreButtonHeight,
                             ClientRestoreButtonDepth);
    computeDrawRect();
    if (inLayout_ && layout_ != nullptr)
        layout_->updateFixedElement(ClientRestoreLayoutKey, width - ClientRestoreButtonWidth, 0,
                                    ClientRestoreButtonWidth, ClientRestoreButtonHeight);
}
