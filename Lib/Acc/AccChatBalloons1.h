// Speech balloons over the speakers: each tracked avatar owns a ring of four balloons; received
// words are measured in "ZamtaChat2" at 15 pixels, wrap into 100-pixel lines of at most four per
// balloon, and a newline closes the balloon so that it rises, ages and goes. The user and up to six
// members of the user's chat group are shown in columns of a flat overlay (the close set);
// everybody else's balloons hang over their heads in the world.
//
//     PoxAccChatBalloons1* b = NewAccChatBalloons1();
//     b->driver()->setAvatarTracker(tracker);
//     b->driver()->setMaxAvatars(200);
//     b->driver()->setEventTimeClock(clock);
//     b->driver()->setRunMode(RunModeOperating);
//     b->driver()->receiveText(doid, u"hello world.", AccMessageTriggerTyped);
#pragma once

#include "Acc/AccBalloonDrawSet.h"
#include "Acc/PixAccChatBalloons.h"
#include "Gra/Graster.h"
#include "Math/FastOri.h"
#include "Math/Triple.h"
#include "ZamtaBase/ZamtaBase.h"

#include <string>
#include <vector>

// Pixels of a balloon's text area, its margins and one line of text.
constexpr int AccBalloonWidth = 100;
constexpr int AccBalloonHeight = 60;
constexpr int AccBalloonMargin = 5;
constexpr int AccBalloonTextHeight = 15;
constexpr int AccBalloonsPerAvatar = 4;
constexpr int AccCloseSetSize = 7;
constexpr int AccBalloonMaxWordUnits = 1023;
constexpr int AccBalloonMaxMessageUnits = 4098;
constexpr const char* AccBalloonFontName = "ZamtaChat2";

// Display tiers: in the world, in the close set without balloons, with balloons without text, with
// text (or the user's own avatar).
enum AccBalloonTier : int
{
    AccBalloonTierWorld = 0,
    AccBalloonTierNoBalloons = 1,
    AccBalloonTierNoText = 2,
    AccBalloonTierText = 3,
};

struct AccChatWord
{
    std::u16string text;
    // The filtered copy when the profanity filter gave one, else the text.
    std::u16string display;
    int fontSize = AccBalloonTextHeight;
    // Bit 1 bold, 2 italic, 4 underline, 8 shadow, 16 strikeout; the two fields are combined.
    int style = 0;
    int style2 = 0;
    u32 colour = 0;
    bool rendered = false;
    int sheetX = 0, sheetY = 0;
    bool countsAsText = true;
    int width = 0, height = 0;
};

struct AccChatBalloon
{
    bool inUse = false;
    bool noText = true;
    int id = 255;
    bool referenced = false;
    int referenceGrowth = 0;
    u64 referencedDoid = 0;
    int referencedBalloonId = 0;
    // Metres above the head; never decreases while the balloon lives.
    double height = 0.0;
    // In the world relative to the user's position, or on the overlay (fractions of the width).
    Triple worldPos{0, 0, 0};
    Triple worldTarget{0, 0, 0};
    float overlayX = 0.0f, overlayY = 0.0f;
    float targetX = 0.0f, targetY = 0.0f;
    float velocityX = 0.0f, velocityY = 0.0f;
    float accelerationX = 0.0f, accelerationY = 0.0f;
    float sizeFactor = 0.0f;
    bool shown = true;
    // -1 while open, then 0 to 5 as it ages.
    int ageRank = -1;
    int runIndex = 0;
    float tilt = 0.0f;
    bool showTail = true;
    bool showName = true;
    Triple tailPoints[6];
    float tailX[6] = {}, tailY[6] = {};
    std::vector<AccChatWord> words;
    int cell = 0;
    float fill = 0.0f;
    int renderedWidth = 0, renderedHeight = 0;
    bool needsLayout = false, needsRender = false, cellCleared = false;
    // Width of the current line and height of the completed lines, in pixels.
    int lineWidth = 0, completedHeight = 0;
    bool handedOn = false;
    bool closed = false;
    double closeTime = 0.0;
};

struct AccBalloonAvatarInfo
{
    u64 doid = 0;
    int currentBalloon = 0;
    int balloonId = 0;
    double freeHeight = 13.0;
    Triple anchor{0, 0, 0};
    double scale = 1.0;
    bool onRecord = false;
    float columnTargetX = 0.0f, columnTargetY = 0.0f, columnX = 0.0f, previousColumnX = 0.0f;
    double cameraDistance = 0.0;
    float headScreenX = 0.0f, headScreenY = 0.0f;
    int rankCount[6] = {};
    u32 textColour = 0;
    u32 tint = 0;
    AccChatBalloon balloons[AccBalloonsPerAvatar];
    std::vector<AccChatWord> pendingText;
    int visibility = AccChatBalloonVisibilityDefault;
    int styleFlags = 0;
    int nameSlot = -1;
    // The name tag as drawn: "name:" (or "na...:") and its font size.
    std::u16string nameTag;
    int nameTagSize = 0;
    bool lastNewline = false;
    int tier = AccBalloonTierWorld;
    bool groupRequest = false;
    bool onScreen = false;
    double baseHeight = 0.0;
    float overlayOffset = 0.0f;
};

// Splits chat text into balloon words: each word runs up to and including the first of space ! ,
// . ? or up to a line feed (which is dropped; a lone line feed gives an empty word); a word
// 100 pixels or wider is cut into hyphenated pieces narrower than that. Longer text than 4098
// units becomes "<TOO LONG>".
std::vector<AccChatWord> AccSplitBalloonWords(const std::u16string& text);
// The speaker's name tag fitted into 100 pixels: "name:" in bold at 15 pixels, down to 13, then
// shortened to "nam...:" a character at a time; the size is stored in *size.
std::u16string AccFitBalloonNameTag(const std::u16string& name, int* size);
// The word's extent in the balloon font at its size and style.
void AccMeasureBalloonWord(AccChatWord* word, int styleFlags);
// Draws a measured word into the sheet with its line's bottom at y + 15 (x, y: the word's place).
void AccDrawBalloonWord(GrasterDesc* sheet, const AccChatWord& word, int x, int y);

// Metres a closed world balloon has risen after the given seconds.
double AccWorldBalloonRise(double ageSeconds);
// The alpha factor of a world balloon closed this many seconds ago (1 while open): it fades from 32
// to 36 seconds, and 0 means it is not drawn.
double AccWorldBalloonAlpha(bool closed, double ageSeconds);
// The distance scale of a world balloon: d metres from the camera at a vertical field of view.
double AccWorldBalloonScale(double distance, double fovDegrees, double sizeFactor, bool nearCase);

// The overlay point (x in screen widths from the left, y in screen widths from the top) where the
// camera sees a world point, for a vertical field of view and a screen of height / width = ratio.
// Points behind the camera project as if mirrored in front of it.
void AccProjectToOverlay(const Triple& point, const Triple& camera, const FastOri& orientation, double fovDegrees,
                         double ratio, float* x, float* y);
// The unit direction from the camera through an overlay point (the reverse of the projection).
Triple AccOverlayRay(float x, float y, const FastOri& orientation, double fovDegrees, double ratio);

// One overlay column: where the tracker puts its avatar, where it was and where it is.
struct AccBalloonColumn
{
    float targetX = 0.0f;
    float previousX = 0.0f;
    float x = 0.0f;
};
// Moves the columns (sorted by target x) 0.3 of the way to their targets and spreads them at
// least a seventh of the width apart, inside [1/14, 13/14] where they fit.
void AccArrangeBalloonColumns(std::vector<AccBalloonColumn>* columns);

// The manager's own face, beyond what the chat manager drives.
class PoxAccChatBalloons1
{
public:
    virtual PixAccChatBalloonsDriver* driver() = 0;
    virtual void setPilotDoid(u64 doid) = 0;
    virtual void setScreenSize(int width, int height) = 0;
    virtual void setCamera(const Triple& position, const Triple& up, double fovDegrees) = 0;
    // The avatar's record, or null when the doid is not tracked.
    virtual AccBalloonAvatarInfo* avatar(u64 doid) = 0;
    virtual int numAvatars() = 0;
    // Doids of the close set in its order.
    virtual std::vector<u64> closeSet() = 0;
    // The alpha factor the world drawing gives the balloon at this ring position: 0 when it is not
    // drawn (not in use, faded, above the free height, within 2 metres of the camera, off screen).
    virtual double worldBalloonAlpha(u64 doid, int ringPosition) = 0;
    // What a backspace record put back for the user to edit.
    virtual std::u16string editText() = 0;
    // The 512 x 512 sheet the words are rasterised into (null before the balloons operate).
    virtual const GrasterDesc* sheet() = 0;
    // Which avatar owns each of the 40 sheet cells (-1 free; cells 0 to 4 are never given out).
    virtual int cellOwner(int cell) = 0;
    // The quads of the last drawn frame: 0 overlay balloons of SuperHighPriority avatars, 1 other
    // overlay balloons, 2 overlay links, reference connectors and speech lines, 3 world balloons.
    virtual const std::vector<AccBalloonVertex>& drawSet(int set) = 0;

protected:
    ~PoxAccChatBalloons1() = default;
};

PoxAccChatBalloons1* NewAccChatBalloons1();
// The factory the chat manager makes its balloons with.
PixAccChatBalloonsFactory* AccChatBalloonsFactory();
