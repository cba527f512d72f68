// The drawn side of the name tags: each built tag's picture and arrow textures, composed from the
// nametag images once they have loaded, its rectangle and arrow hot spots in the 2-D UI manager,
// and the two quads a visible tag costs per frame.
//
//     LabelTagDrawing drawing(layout);
//     drawing.setServices(graAssets, interfaceTextures, twodui);
//     drawing.build(doid);          // after the layout built the tag
//     layout.step(); drawing.placeHotSpots();
//     drawing.render(twod);         // every frame
#pragma once

#include "Gra/GraAssetManager.h"
#include "Label/LabelTagLayout.h"
#include "Label/LabelTagPicture.h"
#include "Twodui/TwoduiManager.h"

#include <map>
#include <memory>

class PixTexAssetManager;
class PoxPurgibleTexAssetHelper;
class TwodRenderer;

// Told what the pointer does over a tag's hot spots: entering and leaving, and the UI events
// (captured: the tag holds the pointer since a press; over: the pointer is on the tag).
class LabelTagPointerListener
{
public:
    virtual void onTagPointer(u64 doid, bool entered) = 0;
    virtual void onTagUiEvent(u64 doid, const UiEvent& event, bool captured, bool over) = 0;

protected:
    ~LabelTagPointerListener() = default;
};

class LabelTagDrawing
{
public:
    explicit LabelTagDrawing(LabelTagLayout& layout);
    ~LabelTagDrawing();
    LabelTagDrawing(const LabelTagDrawing&) = delete;
    LabelTagDrawing& operator=(const LabelTagDrawing&) = delete;

    // Any of them may be null: no images, no textures or no hot spots.
    void setServices(PiGraAssetManager* images, PixTexAssetManager* textures, PixTwoduiManager* hotSpots);

    void setPointerListener(LabelTagPointerListener* listener) { pointer_ = listener; }

    // Makes the textures of the doid's built tag and asks for its images (a rebuild lets go of
    // what the tag held first).
    void build(u64 doid);
    // Composes the tag picture again (text, flags or glow changed).
    void recompose(u64 doid);
    // Composes every tag and arrow picture again (the screen size changed).
    void recomposeAll();
    // Lets go of the doid's textures, images and hot spots.
    void drop(u64 doid);
    // Drops the drawings of tags the layout no longer has.
    void dropVanished();

    // Adds, moves or removes each tag's rectangle and arrow hot spots as the layout placed it.
    void placeHotSpots();
    // Queues the arrow and tag quads of every tag the layout shows.
    void render(TwodRenderer* twod);

    // Whether the doid's tag picture is composed, and whether the pointer is over the tag.
    bool composed(u64 doid) const;
    bool hovered(u64 doid) const;

private:
    struct Tag;
    void dropAll();

    LabelTagLayout& layout_;
    PiGraAssetManager* images_ = nullptr;
    PixTexAssetManager* textures_ = nullptr;
    PixTwoduiManager* hotSpots_ = nullptr;
    LabelTagPointerListener* pointer_ = nullptr;
    std::map<u64, std::unique_ptr<Tag>> tags_;
};
