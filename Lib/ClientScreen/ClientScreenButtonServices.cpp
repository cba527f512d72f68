/*
 * Gives the restore button its label, its textures and its clickable rectangle. A hit test in
 * hotSpotAt notes the button's id in the single picked_ object and returns that object; mouse
 * events sent to it later look the id up again and go to the button's listener. The same hit test
 * moves the hover, which is told to listeners as leave and enter. Id 0 means "no button"
 * throughout.
 */
#include "ClientScreen/ClientScreenButtonServices.h"

#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "Fid/Fid.h"
#include "Label/PixLabelHelperTagManager.h"
#include "Tex/PixTexAsset.h"
#include "ZamtaCore/StringId.h"

#include <algorithm>
#include <string>

// A texture handed out: the asset it was loaded as.
class ClientButtonTexture
{
public:
    // Never null in a handle made by loadTexture, so the methods below test the handle alone. The
    // handle holds one reference, given back in releaseTexture.
    PixTexAsset* asset = nullptr;
};

namespace {

PixTexAssetManager* InterfaceTextures(PixEnvironment* environment)
{
    // The cast is unchecked: whatever is stored under this name must be a PixTexAssetManager.
    return environment != nullptr
               ? static_cast<PixTexAssetManager*>(environment->variable(StringId(u"interfaceTexAssetManager")))
               : nullptr;
}

bool IsMouseButton(s32 type)
{
    return type == UiEventTypeLeftMouseButton || type == UiEventTypeRightMouseButton;
}

}  // namespace

ClientScreenButtonServices::ClientScreenButtonServices(PixEnvironment* environment) : environment_(environment)
{
    // Picked finds buttons through this pointer, so it must be set before the first hit test.
    picked_.owner = this;
}

ClientScreenButtonServices::~ClientScreenButtonServices() = default;

s32 ClientScreenButtonServices::showHelperTag(const WChar* text)
{
    PixLabelHelperTagManager* tags = environment_ != nullptr ? GetLabelHelperTagManager(environment_) : nullptr;
    // -1 stands for "no tag", here when there is no manager to add one.
    return tags != nullptr ? tags->addHelperTag(text) : -1;
}

void ClientScreenButtonServices::placeHelperTag(s32 id, int x, int y)
{
    if (PixLabelHelperTagManager* tags = environment_ != nullptr ? GetLabelHelperTagManager(environment_) : nullptr)
        tags->placeHelperTag(id, static_cast<float>(x), static_cast<float>(y));
}

void ClientScreenButtonServices::removeHelperTag(s32 id, bool userNotice)
{
    // The flag is inverted on the way: userNotice true reaches the manager as false.
    if (PixLabelHelperTagManager* tags = environment_ != nullptr ? GetLabelHelperTagManager(environment_) : nullptr)
        tags->removeHelperTag(id, !userNotice);
}

// The button may be made inside a caller's domain (a dialog's answer, a movie's command): what is
// kept here, the handles, the assets' references and the buttons, belongs to the system domain.
ClientButtonTexture* ClientScreenButtonServices::loadTexture(const char* name, int width, int height)
{
    FidSystemScope system;
    PixTexAssetManager* textures = InterfaceTextures(environment_);
    if (textures == nullptr || name == nullptr || textures->presetSettings0() == nullptr)
        return nullptr;
    // A copy, so that the size and flags set below do not change the preset shared with other
    // users.
    TexSettings settings = *textures->presetSettings0();
    settings.width = width;
    settings.height = height;
    settings.flags = 0;
    // Widens char by char, one UTF-16 unit each, which is right for plain ASCII names.
    const std::u16string wide(name, name + std::char_traits<char>::length(name));
    PixTexAsset* asset = textures->getOrMakeTexAsset(wide.c_str(), &settings);
    if (asset == nullptr)
        return nullptr;
    auto* texture = new ClientButtonTexture;
    texture->asset = asset;
    return texture;
}

bool ClientScreenButtonServices::textureLoaded(ClientButtonTexture* texture)
{
    return texture != nullptr && texture->asset->isLoaded();
}

PixRenTexture* ClientScreenButtonServices::renTexture(ClientButtonTexture* texture)
{
    return texture != nullptr ? texture->asset->renTexture() : nullptr;
}

void ClientScreenButtonServices::textureUsed(ClientButtonTexture* texture, float)
{
    if (texture != nullptr)
        texture->asset->touch();
}

void ClientScreenButtonServices::releaseTexture(ClientButtonTexture* texture)
{
    if (texture == nullptr)
        return;
    // The handle was allocated in the system domain, so it is freed there too, whichever domain
    // the caller is in.
    FidSystemScope system;
    texture->asset->release();
    delete texture;
}

// The pointer points into the vector, so it holds only until a button is added or removed. Ids are
// kept between calls instead of pointers for this reason.
ClientScreenButtonServices::Button* ClientScreenButtonServices::find(u32 id)
{
    auto it = std::find_if(buttons_.begin(), buttons_.end(), [id](const Button& b) { return b.id == id; });
    return it != buttons_.end() ? &*it : nullptr;
}

u32 ClientScreenButtonServices::addButton(PixClientButtonListener* listener, int left, int top, int right, int bottom,
                                          float depth)
{
    if (listener == nullptr)
        return 0;
    FidSystemScope system;
    Button button;
    // Ids count up from 1. When the counter wraps past 4294967295 to 0 it is moved on to 1,
    // because 0 is the answer for a refused button and the mark for "nothing hovered".
    button.id = nextId_++;
    if (nextId_ == 0)
        nextId_ = 1;
    button.listener = listener;
    button.left = left;
    button.top = top;
    button.right = right;
    button.bottom = bottom;
    button.depth = depth;
    buttons_.push_back(button);
    return button.id;
}

void ClientScreenButtonServices::moveButton(u32 id, int left, int top, int right, int bottom, float depth)
{
    if (Button* b = find(id)) {
        b->left = left;
        b->top = top;
        b->right = right;
        b->bottom = bottom;
        b->depth = depth;
    }
}

void ClientScreenButtonServices::removeButton(u32 id)
{
    // Forgetting the id here means the listener of a removed button gets no onPointerLeave, and
    // later events on picked_ find no button.
    if (hovered_ == id)
        hovered_ = 0;
    if (picked_.id == id)
        picked_.id = 0;
    buttons_.erase(std::remove_if(buttons_.begin(), buttons_.end(), [id](const Button& b) { return b.id == id; }),
                   buttons_.end());
}

void ClientScreenButtonServices::setHovered(u32 id)
{
    // Staying on the same button tells nobody, so a listener hears one enter however often the
    // pointer moves inside.
    if (hovered_ == id)
        return;
    const u32 left = hovered_;
    // Stored before the listeners are called, so a listener that calls back in sees the new state.
    // The entered button is looked up after the leave call, which may have changed the list. Going
    // from 3 to 0 tells button 3 to leave and finds nothing to enter.
    hovered_ = id;
    if (Button* b = find(left))
        b->listener->onPointerLeave(left);
    if (Button* b = find(id))
        b->listener->onPointerEnter(id);
}

// Depth is compared with a strict "greater", so among equals the button added first wins: depths
// 1, 2, 2 pick the second. A miss leaves the hover alone; clearHotSpotUnderMouse is what ends it.
PixClientScreenPickable* ClientScreenButtonServices::hotSpotAt(int x, int y, float* distance)
{
    const Button* hit = nullptr;
    for (const Button& b : buttons_)
        if (x >= b.left && x < b.right && y >= b.top && y < b.bottom && (hit == nullptr || b.depth > hit->depth))
            hit = &b;
    if (hit == nullptr)
        return nullptr;
    if (distance != nullptr)
        *distance = 0.0f;
    // Set before the enter call, so that if the listener removes its button there, removeButton
    // resets this id. The returned object is shared: the next hit redirects it for whoever still
    // holds it.
    picked_.id = hit->id;
    setHovered(hit->id);
    return &picked_;
}

void ClientScreenButtonServices::clearHotSpotUnderMouse()
{
    // No button has id 0, so the hovered one is told to leave and none to enter.
    setHovered(0);
}

float ClientScreenButtonServices::Picked::twodPriority()
{
    const Button* b = owner->find(id);
    return b != nullptr ? b->depth : 0.0f;
}

void ClientScreenButtonServices::Picked::onUiEvent(UiEvent& event)
{
    // Events other than left and right mouse buttons are dropped here and do not reach the
    // listener.
    if (!IsMouseButton(event.type))
        return;
    if (Button* b = owner->find(id))
        b->listener->onButtonEvent(event, id);
}
