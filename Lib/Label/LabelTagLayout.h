// Where the name tags over avatars and labelled objects go and which of them are shown: scores,
// the nearest-tags array of the visibility mode, zone rules, rows that keep tags from covering each
// other, the arrow toward avatars above or below the screen, and blinking. Positions are in
// normalised screen units: x in 0 ... 1 across the width, y in 0 ... aspect, rows counted from y = 0.
//
//     LabelTagLayout layout(tracker, zoneMan);
//     layout.setScreenSize(1024, 768);
//     layout.startOperating();                       // takes the row height
//     layout.addAvatarTag(doid);
//     layout.setTagText(doid, LabelTagText(name, doid), measuredTextWidth);
//     layout.setCamera(position, orientation, fov);  // every frame
//     layout.step();                                 // every world step
#pragma once

#include "Math/FastOri.h"
#include "Math/Triple.h"
#include "ZamtaBase/ZamtaBase.h"

#include <functional>
#include <string>
#include <vector>

class PixAccAvatarTracker;
class PixZone;
class PixZoneMan;

// Units of a tag's text, the terminator included.
constexpr int LabelTagTextUnits = 32;
constexpr int LabelVisibilityCount = 4;
// Pixel sizes of a tag picture beyond its text, and of the arrow picture.
constexpr int LabelTagExtraWidth = 60;
constexpr int LabelTagHeight = 29;
constexpr int LabelArrowWidth = 16;
constexpr int LabelArrowHeight = 14;
// Pixels the voice and annotation flags take at the right of a tag.
constexpr int LabelVoiceFlagWidth = 16;
constexpr int LabelAnnotationFlagWidth = 20;

struct LabelVisibilityMode
{
    const WChar* name;
    unsigned capacity;  // 0: no limit
    double range;       // metres
    bool showNone;
};

const LabelVisibilityMode& LabelVisibility(int index);

// The text a tag shows: "???" without a name, else the name, else the doid's low 32 bits as a
// signed decimal number; cut to the tag's text field.
std::u16string LabelTagText(const WChar* name, u64 doid);

// The score of an avatar tag at a distance, and of an object tag of a label priority (0 to 10).
float LabelAvatarScore(double distance, double range);
float LabelObjectScore(int priority);

struct LabelTag
{
    enum Kind
    {
        Avatar = 1,
        Object = 2,
    };

    u64 doid = 0;
    int kind = Avatar;
    std::u16string text;
    bool built = false;  // the tag picture exists
    int textWidth = 0;   // pixels
    bool voice = false, annotation = false, glow = false;
    u32 glowColour = 0xFF9900;
    double scale = 1.0;
    float score = 0.0f;
    unsigned row = 0;
    int slot = -1;  // index in the nearest array, -1 outside it
    bool hidden = true;

    float anchorX = 0, left = 0, y = 0, targetY = 0;
    float contentWidth = 0, contentHeight = 0, textureWidth = 0, textureHeight = 0;
    float arrowX0 = 0, arrowX1 = 0, arrowBase = 0, arrowTip = 0, arrowQuadRight = 0, arrowQuadEdge = 0;
    float arrowWidth = 0, arrowHeight = 0, arrowTextureWidth = 0, arrowTextureHeight = 0;
    bool arrowShown = false;
    float blinkStep = 0, blinkLevel = 1.0f;
    float depth = 0;

    // Object tags: the object's world position; false while it has none.
    std::function<bool(Triple*)> objectPosition;
};

class LabelTagLayout
{
public:
    LabelTagLayout(PixAccAvatarTracker* tracker, PixZoneMan* zoneMan);

    void setScreenSize(int width, int height);
    // Takes the row height from the screen width reported so far.
    void startOperating();
    void setCamera(const Triple& position, const FastOri& orientation, double fovDegrees);
    void setPilotDoid(u64 doid) { pilotDoid_ = doid; }
    void setAvatarTracker(PixAccAvatarTracker* tracker) { tracker_ = tracker; }

    // Selects a visibility mode; false (and nothing changed) when it is the current one.
    bool setVisibility(int index);
    int visibility() const { return mode_; }
    unsigned capacity() const { return static_cast<unsigned>(nearest_.size()); }

    void setFrozen(bool on) { frozen_ = on; }
    void setStacked(bool on) { stacked_ = on; }
    void setShowObjectLabels(bool on) { showObjectLabels_ = on; }
    bool showObjectLabels() const { return showObjectLabels_; }

    // A new avatar tag; nothing when the doid has one.
    void addAvatarTag(u64 doid);
    void addObjectTag(u64 doid, int priority, std::function<bool(Triple*)> position);
    void removeTag(u64 doid);
    void removeObjectTags();
    // Builds the tag with its text and the text's measured width in pixels.
    void setTagText(u64 doid, const std::u16string& text, int textWidth);
    // Flags that change a tag's picture; true when the tag exists and changed.
    bool setVoiceFlag(u64 doid, bool on);
    bool setAnnotationFlag(u64 doid, bool on);
    bool setGlow(u64 doid, bool on, u32 colour);
    // A period of 0 stops blinking.
    void blink(u64 doid, u32 period);

    // Scale modifications by handle (never 0); the largest enabled scale of a doid applies.
    u32 addModification(u64 doid, bool disabled, double scale);
    void removeModification(u32 handle);
    bool hasModifications() const { return !modifications_.empty(); }

    // The per-step update of every tag.
    void step();

    LabelTag* tag(u64 doid);
    const std::vector<LabelTag*>& tags() const { return tags_; }
    // The tags drawn this frame, in list order.
    std::vector<const LabelTag*> tagsToDraw() const;
    unsigned highestRow() const { return highestRow_; }
    float rowHeight() const { return rowHeight_; }
    float aspect() const { return aspect_; }
    float onePixel() const { return onePixel_; }
    int screenWidth() const { return width_; }

    ~LabelTagLayout();

private:
    struct Modification
    {
        u32 handle;
        u64 doid;
        bool disabled;
        double scale;
    };

    void computeExtents(LabelTag& t);
    void applyModifications(u64 doid);
    void update(LabelTag& t, bool full, u32 pilotZoneValue, PixZone* pilotZone);
    void leaveArray(LabelTag& t);
    void insertIntoArray(LabelTag& t);
    void assignRowsPushUp();
    void assignRowsSettle();

    PixAccAvatarTracker* tracker_;
    PixZoneMan* zoneMan_;
    std::vector<LabelTag*> tags_;  // newest first
    std::vector<LabelTag*> nearest_;
    bool compact_ = false;
    float threshold_ = 0;
    int mode_ = LabelVisibilityCount;
    double range_ = 0;
    bool showNone_ = false;
    bool frozen_ = false, stacked_ = true, showObjectLabels_ = false, parity_ = true;
    int width_ = 0;
    float aspect_ = 0, onePixel_ = 1.0f, rowHeight_ = 0;
    unsigned highestRow_ = 0;
    Triple cameraPosition_{0, 0, 0};
    FastOri cameraOrientation_{0, 0, 0, 1};
    double fov_ = 45.0;
    u64 pilotDoid_ = 0;
    std::vector<Modification> modifications_;
    u32 nextHandle_ = 1;
};
