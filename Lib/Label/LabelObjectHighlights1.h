// The object-highlight manager: objects registered with it get a ring on the screen and, while
// active, a menu panel of their title and enabled interactions; every ring and menu entry is a hot
// spot of the 2-D UI manager, and a click on an entry runs its interaction for the pilot. Near
// objects show a "Hold Ctrl to ..." hint while the main menu is not expanded. The settings
// "OneMenu", "CtrlOnly" and "HelperHighlight" are kept in the pilot's "ObjectHighlightManager.conf".
// The face's calls and setPilot run in the system domain, so that what they make outlives the
// caller's domain; the objects' own code is called inside theirs.
//
//     LabelObjectHighlights1 highlights;
//     highlights.setEnvironment(env);          // publishes "labelObjectHighlights"
//     highlights.start();
//     highlights.setPilot(avatar, doid);
//     highlights.step();                       // every world step
//     highlights.render(twod, vbufFactory);    // every frame
#pragma once

#include "AvCustResourceApi/AvCustManagerFaces.h"
#include "Label/LabelHighlightAtlas.h"
#include "Label/LabelHighlightBatch.h"
#include "Label/LabelPilotStore.h"
#include "HostApi/PiWobInteractable.h"
#include "Label/PixLabelObjectHighlights.h"
#include "Ui/UiEvent.h"
#include "Layout/LayoutManager.h"
#include "Math/FastOri.h"
#include "Math/Triple.h"
#include "ZamtaCore/StringId.h"

#include <map>
#include <memory>
#include <vector>

class PiDira;
class PiGraAsset;
class PiWobAvatar;
class PiWobInteractable;
class PixDoidDiraMap;
class PixEnvironment;
class PixLabelHelperTagManager;
class PiEventQueue;
class PixUISoundPlayer;
class PixTwoduiManager;
class PixRenVbufFactory;
class PoxPurgibleTexAssetHelper;
class TwodRenderer;
class PixWobPresenceDirectory;
struct UiEvent;

class LabelObjectHighlights1 final : public PixLabelObjectHighlights,
                                     public PixLayoutSizeListener,
                                     public PixAvCustResource1User
{
public:
    LabelObjectHighlights1();
    ~LabelObjectHighlights1();
    LabelObjectHighlights1(const LabelObjectHighlights1&) = delete;
    LabelObjectHighlights1& operator=(const LabelObjectHighlights1&) = delete;

    // Takes the services and publishes the face under LabelObjectHighlightsEnvName.
    void setEnvironment(PixEnvironment* environment);
    void start();
    void stop();
    // Opens the pilot's settings store when doid is not 0; a null avatar forgets the pilot.
    void setPilot(PiWobAvatar* avatar, u64 doid);
    void step();
    // The view the world anchors are projected from (field of view in degrees).
    void setCamera(const Triple& position, const FastOri& orientation, double fovDegrees);
    // The main menu's flag: menus are expanded while it is set.
    void onMenuNotify(bool expanded);
    // The main menu's bar covers barHeight pixels at the bottom: the grid rows under it stay free.
    void onMenuLayout(int barHeight);
    // Where the pointer is, in pixels: near-pointer highlights are drawn only close to it.
    void onPointerMoved(int x, int y);
    PiUiEventSink* pointerSink() override { return &pointer_; }
    int pointerX() const { return pointerX_; }
    int pointerY() const { return pointerY_; }

    // Gathers every drawn highlight into one batch of quads from the atlas and queues it as one
    // mesh (the buffers are made from the factory on first need).
    void render(TwodRenderer* twod, PixRenVbufFactory* factory);
    // Whether the last frame drew an automatic highlight.
    bool drawnAutomatic() const { return drawnAutomatic_; }
    const LabelHighlightBatch& batch() const { return batch_; }
    const LabelHighlightAtlas& atlas() const { return atlas_; }

    void setOneMenu(bool on) override;
    void setMenusWithoutCtrl(bool on) override;
    void setHelperHighlight(s32 value) override;
    s32 helperHighlight() override { return helperHighlight_; }
    void addHighlight(PiWobInteractable* object, bool isLabel, bool isHelper) override;
    void removeHighlight(PiWobInteractable* object) override;
    void setHovered(PiWobInteractable* object) override;
    void clearHovered(PiWobInteractable* object) override;
    void setChoiceOpen(PiWobInteractable* object, bool open) override;

    void layoutScreenSize(int width, int height) override;

    void onAvCustResourceReady(PixAvCustResource1* resource) override;
    void onAvCustResourceSaveSuccess(PixRequest* save, PixAvCustResource1* resource) override;
    void onAvCustResourceSaveFailure(PixRequest* save, PixAvCustResource1* resource) override;

    bool oneMenu() const { return oneMenu_; }
    bool ctrlOnly() const { return ctrlOnly_; }

    // What a test or the drawing reads of a registered highlight.
    struct MenuEntry
    {
        StringId text;
        int interaction = -1;
        bool shaded = false;
        int top = 0, height = 0;
    };
    struct View
    {
        // Found around the pilot rather than registered.
        bool automatic = false;
        bool visible = false, active = false, marked = false, choiceOpen = false, showsHint = false;
        float x = -1.0f, y = -1.0f;
        int pixelX = 0, pixelY = 0, left = 0, width = 0;
        // The panel hangs toward larger y (below the highlight) or toward smaller y.
        bool panelBelow = true;
        // Toward the point the highlight refers to; -pi/2 without one.
        double arrowAngle = 0.0;
        // The panel's alpha (0 to 255) as drawn now; -1 when a faded hint is not drawn.
        double panelAlpha = 0.0;
        // The icon's run of atlas slots (LabelAtlasNoSlot: none) and whether it flashes.
        int iconSlot = LabelAtlasNoSlot;
        bool flashing = false;
        int defaultEntry = -1, selected = -1;
        // The screen grid's cell, -1 when none.
        int column = -1, row = -1;
        float targetX = -1.0f, targetY = -1.0f;
        std::vector<MenuEntry> entries;
    };
    // Nothing (visible false, no entries) when the object has no highlight.
    View view(PiWobInteractable* object) const;

private:
    struct Node;

    Node* node(PiWobInteractable* object) const;
    Node* automaticNode(PiWobInteractable* object) const;
    // The registered nodes, then the automatic ones.
    std::vector<Node*> nodes() const;
    // Every 16th step: highlights the interactable objects around the pilot; the others validate
    // the automatic nodes.
    void discover();
    void validate();
    // The doid-to-object map, found on first need, and the object it gives for a doid.
    PixDoidDiraMap* doidMap();
    PiDira* worldObject(u64 doid);
    void removeStale();
    void removeNode(Node* n);
    void activate(Node* n);
    void deactivate(Node* n);
    void mark(Node* n);
    void unmark();
    void fade(Node* n);
    void leaveFadeSlots(Node* n);
    void leaveHelperTitles(Node* n);
    void buildMenu(Node* n);
    void releaseTexts(Node* n);
    bool placeLine(Node* n, const StringId& text, int interaction, bool shaded, bool leftAlign);
    void updatePosition(Node* n);
    // Where an anchor of the node stands in normalised screen units, and its distance from the
    // pilot; false when it is not given or too far for an automatic node.
    bool anchorPoint(Node* n, int anchor, float* x, float* y, double* distance);
    bool pilotPosition(Triple* position, double* radius, FastOri* orientation);
    // The help tips, found on first need.
    PixLabelHelperTagManager* tips();
    double now() const;
    // Puts the arrow tip up once automatic highlights have been shown for two seconds.
    void showArrowTip();
    void clearTips();
    void armHint(Node* n, double distance);
    double panelAlpha(const Node* n) const;
    // Asks the node's icon and keeps the atlas slot of the one it shows.
    void updateIcon(Node* n);
    void placeInGrid();
    bool cellAvailable(int column, int row) const;
    void claimCell(int column, int row, Node* n);
    void pullIntoCell(Node* n);
    void layout(Node* n);
    void placeHotSpots(Node* n);
    void removeHotSpots(Node* n);
    void onEnter(Node* n, int entry);
    void onLeave(Node* n);
    void onEvent(Node* n, int entry, const UiEvent& event, bool captured, bool over);
    // Takes the face out of the environment when it is still there.
    void withdraw();
    // The atlas texture and the sprite images: made at start, let go at stop.
    void openDrawing();
    void closeDrawing();
    void copySprites();
    void gather();
    bool drawn(const Node* n) const;
    void drawNode(Node* n, bool markedPass);
    bool alternate(Node* n);

    PixEnvironment* environment_ = nullptr;
    PixTwoduiManager* hotSpots_ = nullptr;
    PixLayoutManager* screen_ = nullptr;
    PixAvCustManager* avCust_ = nullptr;
    PixWobPresenceDirectory* presences_ = nullptr;
    PixDoidDiraMap* doidMap_ = nullptr;
    LabelPilotStore store_{u"ObjectHighlightManager.conf"};
    bool started_ = false;

    PiWobAvatar* pilot_ = nullptr;
    u64 pilotDoid_ = 0;

    int width_ = 1024, height_ = 768;

    bool expanded_ = false;
    bool ctrlOnly_ = true;
    bool oneMenu_ = true;
    s32 helperHighlight_ = 0;

    std::map<PiWobInteractable*, std::unique_ptr<Node>> registered_;
    std::vector<Node*> order_;
    std::map<PiWobInteractable*, std::unique_ptr<Node>> automatic_;
    std::vector<Node*> automaticOrder_;
    Node* marked_ = nullptr;
    Node* centre_ = nullptr;
    bool unmarkPending_ = false;
    Node* fadeSlots_[3] = {};
    std::map<const WChar*, Node*> helperTitles_;
    int rebuildCount_ = 0;
    static constexpr int kColumns = 20, kRows = 15;
    Node* grid_[kRows][kColumns] = {};
    int rowsLost_ = 0;
    int barHeight_ = 0;
    int edgeMarkers_ = 0;
    PixLabelHelperTagManager* tips_ = nullptr;
    PiEventQueue* queue_ = nullptr;
    PixUISoundPlayer* sounds_ = nullptr;
    void playSound(int number);
    int busyTip_ = -1, arrowTip_ = -1;
    // The tips' texts, formatted when first needed.
    StringId busyTipText_, arrowTipText_;
    // Since when the frames have drawn an automatic highlight (0: the last did not).
    double shownAutomaticSince_ = 0.0;
    Triple cameraPosition_{0, 0, 0};
    FastOri cameraOrientation_ = FastOri::identity();
    double fov_ = 45.0;
    // What an object asking where its highlight stands is given: the camera's viewing direction.
    struct AnchorContext final : PixWobHighlightContext, PixWobHighlightDirection
    {
        explicit AnchorContext(const FastOri& camera) : camera(camera) {}
        PixWobHighlightDirection* direction() override { return this; }
        Triple highlightDirection() override { return camera.front(); }
        const FastOri& camera;
    };
    AnchorContext anchorContext_{cameraOrientation_};

    LabelHighlightAtlas atlas_;
    LabelHighlightBatch batch_;
    PoxPurgibleTexAssetHelper* atlasTexture_ = nullptr;
    PiGraAsset* sprites_[LabelAtlasSpriteCount] = {};
    bool drawnAutomatic_ = false;
    int pointerX_ = -1, pointerY_ = -1;
    // Position changes (kind 4) set the pointer; deltas (kind 9) move it.
    class PointerSink final : public PiUiEventSink
    {
    public:
        explicit PointerSink(LabelObjectHighlights1* owner) : owner_(owner) {}
        void onUiEvent(UiEvent& event) override;

    private:
        LabelObjectHighlights1* owner_;
    };
    PointerSink pointer_{this};
    // Counts steps; a flashing icon changes colour every four.
    int flashCount_ = 0;
};
