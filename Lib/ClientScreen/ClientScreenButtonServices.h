// What the restore button is made with in the full client: the helper tags of the environment's
// helper-tag manager, textures of the interface texture asset manager ("interfaceTexAssetManager"),
// and button rectangles in viewport pixels that the screen's event distribution picks as 2-D hot
// spots. Services of the environment are looked up at each use, so ones started later are reached
// and missing ones are skipped.
#pragma once

#include "ClientScreen/ClientImmersiveWindowButtons.h"
#include "ClientScreen/ClientScreenEventDistributor.h"
#include "Twodui/TwoduiManager.h"

#include <memory>
#include <vector>

class PixEnvironment;
class PixTexAsset;

class ClientScreenButtonServices final : public PixClientHelperTags,
                                         public PixClientButtonTextures,
                                         public PixClientButtonRegistry,
                                         public PixClientScreenHotSpotSource
{
public:
    explicit ClientScreenButtonServices(PixEnvironment* environment);
    ~ClientScreenButtonServices();
    ClientScreenButtonServices(const ClientScreenButtonServices&) = delete;
    ClientScreenButtonServices& operator=(const ClientScreenButtonServices&) = delete;

    // PixClientHelperTags
    s32 showHelperTag(const WChar* text) override;
    void placeHelperTag(s32 id, int x, int y) override;
    void removeHelperTag(s32 id, bool userNotice) override;

    // PixClientButtonTextures
    ClientButtonTexture* loadTexture(const char* name, int width, int height) override;
    bool textureLoaded(ClientButtonTexture* texture) override;
    PixRenTexture* renTexture(ClientButtonTexture* texture) override;
    void textureUsed(ClientButtonTexture* texture, float amount) override;
    void releaseTexture(ClientButtonTexture* texture) override;

    // PixClientButtonRegistry: a button covers [left, right) x [top, bottom).
    u32 addButton(PixClientButtonListener* listener, int left, int top, int right, int bottom, float depth) override;
    void moveButton(u32 id, int left, int top, int right, int bottom, float depth) override;
    void removeButton(u32 id) override;

    // PixClientScreenHotSpotSource: the button under (x, y), the frontmost (highest depth) where
    // they overlap; the pointer entering and leaving is told to the buttons' listeners.
    PixClientScreenPickable* hotSpotAt(int x, int y, float* distance) override;
    void clearHotSpotUnderMouse() override;

    size_t buttonCount() const { return buttons_.size(); }

private:
    struct Button
    {
        u32 id = 0;
        PixClientButtonListener* listener = nullptr;
        int left = 0, top = 0, right = 0, bottom = 0;
        float depth = 0.0f;
    };
    // The picked button's face: its mouse button events go to its listener.
    struct Picked final : PixClientScreenPickable, PiUiEventSink, PixRenTwodPrioritizedElement
    {
        PiUiEventSink* pickedUiEventSink() override { return this; }
        PixRenTwodPrioritizedElement* prioritizedElement() override { return this; }
        float twodPriority() override;
        void deleteMe() override {}
        void onUiEvent(UiEvent& event) override;
        ClientScreenButtonServices* owner = nullptr;
        u32 id = 0;
    };
    Button* find(u32 id);
    void setHovered(u32 id);

    PixEnvironment* environment_;
    std::vector<Button> buttons_;
    u32 nextId_ = 1;
    u32 hovered_ = 0;
    Picked picked_;
};
