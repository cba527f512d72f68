/*
 * Turns chat text into word balloons beside avatars. Received text is split into measured words
 * and added to a ring of balloons per avatar; typed text goes to the message sender and is shown
 * when it returns through receiveText(). A small close set of avatars is laid out in screen
 * columns, the others float in the world, and closeSetMembership() moves them between the two.
 * Each step() handles typing, moves balloons and draws new words into one shared sheet within a
 * time budget; draw() uploads changed rectangles and builds quads. setMaxAvatars() has to come
 * before startOperating(), which sizes the avatar table.
 */
#include "Acc/AccChatBalloons1.h"

#include "Acc/AccBalloonDrawSet.h"
#include "Acc/PixAccBalloonHandle.h"
#include "Acc/PixAccChatMates.h"
#include "Acc/AccConstants.h"
#include "Acc/PixAccGaze.h"
#include "AccCommon/PoxAccEmotionParser.h"
#include "Acc/PixAccManager.h"
#include "AvPrivCommon/AvPrivCommon.h"
#include "Env/EnvAccessors.h"
#include "HostApi/PiWobAvatar.h"
#include "HostApi/PixAvatarViewControls.h"
#include "Ui/UiEvent.h"
#include "Ui/UiKeyCode.h"
#include "UiWin32/Win32UiFunctions.h"
#include "AppApi/PixAccAvatarTracker.h"
#include "Camera/PixAnimoCam.h"
#include "Ren/PixRenderer.h"
#include "DataWarehouse/DataWarehouseFactSender.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "ScriptService/PixDoidDiraMap.h"
#include "Zamta/InterfaceStringId.h"
#include "Roviv/RovivContact.h"
#include "DataDriven/DataDrivenSprintf.h"
#include "Label/PixLabelHelperTagManager.h"
#include "SoundDriver/PixSoundManager3.h"
#include "Ren/TwodRenderer.h"
#include "Tex/PixTexAsset.h"
#include "Viewer/PixViewer.h"
#include "Env/PixEnvironment.h"
#include "Fid/Fid.h"
#include "InZamta/InZamtaFocusRing.h"
#include "Wig/WidgitEditBox.h"
#include "Font/FontFunctions.h"
#include "LogApi/Log.h"
#include "TimeApi/PiTimeClock.h"
#include "ZamtaCore/RunMode.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <random>
#include <typeinfo>

namespace {

LogFacilityHandle sLog(u"Acc");

_dataDrivenSprintfHandle* const sTypingHint =
    RegisterDataDrivenSprintfHandle(u"Helper Tag: Start typing for chat balloons.", u"");

const RegisteredFactData* TriggerEmotionFact()
{
    static const RegisteredFactData* fact = RegisterFactType(15, u"Acc:Trigger Emotion", u"%s=69101&%s=2&%s='smile",
                                                             DataWarehouseFactOriginClient);
    return fact;
}
const RegisteredFactData* UnrecognizedSmileyFact()
{
    static const RegisteredFactData* fact =
        RegisterFactType(261, u"Acc:Unrecognized Smiley", u"%s=unknown", DataWarehouseFactOriginClient);
    return fact;
}

// The sheet is 512 x 512 pixels. Forty cells in 5 columns and 8 rows, 100 x 60 pixels apart, end
// at row 480 and so fit in it.
constexpr int SheetSize = 512;
constexpr int SheetCells = 40;
// Cells 0 to 4, the top row, hold the frame and tail images, the edit strip and the name tags, so
// balloon text starts at cell 5. That also leaves cell number 0 free to mean that a balloon has no
// cell.
constexpr int FirstBalloonCell = 5;
constexpr int NameSlots = 12;
// Clock time one step may spend on drawing words. rasterise() carries an overrun to later steps as
// renderDebt_.
constexpr double RenderBudget = 0.001;
constexpr int MaxHandedOnUnits = 1024;
// Seven columns of this spacing, with half a spacing kept at either edge, fill the overlay's width
// of 1 exactly, so up to seven columns can be fitted side by side.
constexpr float ColumnSpacing = 1.0f / 7.0f;
constexpr int AccBalloonPasteUnits = 1024;

// The values index sounds_ and the table in makeSounds(), so a new sound needs its table row at
// the same position, before SoundCount.
enum BalloonSound
{
    SoundStart,
    SoundRelease,
    SoundSelect,
    SoundPop,
    SoundNewWord,
    SoundBackspace,
    SoundCount,
};

bool IsWordTerminator(WChar c) { return c == u' ' || c == u'!' || c == u',' || c == u'.' || c == u'?'; }

unsigned long long Ull(u64 v) { return static_cast<unsigned long long>(v); }
long long Ll(u64 v) { return static_cast<long long>(v); }

Triple Sum(const Triple& a, const Triple& b) { return Triple(a.x() + b.x(), a.y() + b.y(), a.z() + b.z()); }
Triple Diff(const Triple& a, const Triple& b) { return Triple(a.x() - b.x(), a.y() - b.y(), a.z() - b.z()); }
Triple Scaled(const Triple& v, double s) { return Triple(v.x() * s, v.y() * s, v.z() * s); }
double Dot(const Triple& a, const Triple& b) { return a.x() * b.x() + a.y() * b.y() + a.z() * b.z(); }

// renderedWidth and renderedHeight are the drawing cursor in the cell. It stands at 0, 0 until a
// word of some width is drawn; after a line wrap the height alone is enough to count as content.
bool HasRenderedContent(const AccChatBalloon& b) { return b.renderedWidth != 0 || b.renderedHeight != 0; }
// Drawn into the sheet: a balloon of smileys shown as nothing counts once its words are rendered.
bool HasRenderedWords(const AccChatBalloon& b)
{
    return HasRenderedContent(b) || std::any_of(b.words.begin(), b.words.end(), [](const AccChatWord& w) { return w.rendered; });
}

// The share of the balloon's height its text takes up, counting the line the cursor is on. A
// cursor on the first line gives one text height over the balloon height, a cursor one line down
// gives two.
float FillFor(int renderedWidth, int renderedHeight)
{
    if (renderedWidth == 0 && renderedHeight == 0)
        return 0.0f;
    return static_cast<float>(renderedHeight + AccBalloonTextHeight) / AccBalloonHeight;
}

// Mixes each channel with white: the colour keeps (1 - x) x 255 / 256 of itself.
u32 Lighten(u32 rgb, double x)
{
    // The result has its top byte clear, so callers add their own alpha. With x = 0.3, keep is
    // about 0.697: a channel of 0 becomes 77 and a channel of 255 stays 255.
    const double keep = (1.0 - x) * 255.0 / 256.0;
    u32 out = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        const double c = static_cast<double>((rgb >> shift) & 0xFF);
        out |= static_cast<u32>(c * keep + 255.0 * (1.0 - keep)) << shift;
    }
    return out;
}

const WChar* VisibilityWord(int visibility)
{
    switch (visibility) {
    case AccChatBalloonVisibilitySuperHighPriority:
        return u"SUPER";
    case AccChatBalloonVisibilityHighPriority:
        return u"HIGH";
    case AccChatBalloonVisibilityLowPriority:
        return u"LOW";
    case AccChatBalloonVisibilityHidden:
        return u"HIDDEN";
    default:
        return u"DEFAULT";
    }
}

} // namespace

// Stores the word's width and height for layout and drawing. The height is the font size and not
// the measured height, and an empty word gets 0 x 0, so it takes no room on its line. Call it
// again after a change to display, fontSize or a style, because layout relies on the stored width.
void AccMeasureBalloonWord(AccChatWord* word, int styleFlags)
{
    int width = 0, height = 0;
    if (!word->display.empty())
        FontStringWidthHeight(word->display.c_str(), true, AccBalloonFontName, word->style | word->style2 | styleFlags,
                              word->fontSize, 0, &width, &height);
    word->width = width;
    word->height = word->display.empty() ? 0 : word->fontSize;
}

void AccDrawBalloonWord(GrasterDesc* sheet, const AccChatWord& w, int x, int y)
{
    // Text lines are AccBalloonTextHeight high; adding the difference to the word's own height
    // puts smaller words on the bottom of the line. Words without text or width are skipped.
    if (!w.display.empty() && w.width > 0)
        FontDrawString(sheet, w.display.c_str(), x, y + AccBalloonTextHeight - w.height, w.width, std::max(w.height, 1),
                       static_cast<int>(w.colour), AccBalloonFontName, w.style | w.style2, w.fontSize,
                       FontAlignmentTopLeft);
}

// Cuts a message into words that fit one balloon line, terminators included. A newline becomes an
// empty word, except that one directly following a whole word is swallowed with it: "Hi, you\nok"
// gives "Hi,", " ", "you" and "ok", while "you\n\nok" gives "you", an empty word and "ok".
std::vector<AccChatWord> AccSplitBalloonWords(const std::u16string& input)
{
    // An oversized message is replaced as a whole, not cut, so the loop below works on a bounded
    // text.
    const std::u16string text = input.size() > static_cast<size_t>(AccBalloonMaxMessageUnits) ? u"<TOO LONG>" : input;
    ZLOG(sLog, 5, u"ACB: subdivideStringIntoWordList - msg '%s'\n", text.c_str());
    std::vector<AccChatWord> words;
    size_t at = 0;
    while (at < text.size()) {
        AccChatWord word;
        if (text[at] == u'\n') {
            ++at;
        } else {
            // A terminator ends its word and belongs to it. One standing at the start makes a word
            // by itself, so end is past at in either case and the outer loop moves on.
            size_t end = at;
            while (end < text.size() && text[end] != u'\n' && !IsWordTerminator(text[end]))
                ++end;
            if (end < text.size() && IsWordTerminator(text[end]))
                ++end;
            std::u16string piece = text.substr(at, std::min<size_t>(end - at, AccBalloonMaxWordUnits));
            word.text = piece;
            word.display = piece;
            AccMeasureBalloonWord(&word, 0);
            size_t consumed = piece.size();
            // Pieces of one or two characters are left alone even when wide, which keeps at least
            // one character to consume below.
            if (word.width >= AccBalloonWidth && piece.size() > 2) {
                // Keep fewer characters, hyphenated, until the piece is narrower than the balloon.
                size_t keep = piece.size() - 2;
                for (;;) {
                    // The hyphen is part of the word but not of the input. Starting two characters
                    // short makes the first try one unit shorter than the piece, and the loop
                    // stops at one kept character even if that is still too wide.
                    word.text = piece.substr(0, keep) + u"-";
                    word.display = word.text;
                    AccMeasureBalloonWord(&word, 0);
                    if (word.width < AccBalloonWidth || keep <= 1)
                        break;
                    --keep;
                }
                // Only the kept characters count as read; the rest of the piece starts the next
                // word.
                consumed = keep;
            }
            at += consumed;
            // The test end == at leaves out pieces cut at AccBalloonMaxWordUnits or by
            // hyphenation, whose remainder still lies before the newline.
            if (consumed == piece.size() && at < text.size() && text[at] == u'\n' && end == at)
                ++at;
        }
        ZLOG(sLog, 5, u"ACB: subdivideStringIntoWordList - adding word (%p) '%s'\n", static_cast<const void*>(&word),
             word.text.c_str());
        words.push_back(std::move(word));
    }
    return words;
}

// Fits a name and its colon into one tag line, first by lowering the bold font size down to 13,
// then by dropping characters from the end and adding dots. The chosen size goes to *size, which
// must not be null, and has to be used for drawing too, because the width was measured with it.
std::u16string AccFitBalloonNameTag(const std::u16string& fullName, int* size)
{
    const std::u16string name = fullName.substr(0, 33);
    auto width = [](const std::u16string& text, int points) {
        int w = 0, h = 0;
        FontStringWidthHeight(text.c_str(), true, AccBalloonFontName, FontAttributesBold, points, 0, &w, &h);
        return w;
    };
    int points = AccBalloonTextHeight;
    std::u16string tag = name + u":";
    while (width(tag, points) > AccBalloonWidth && points > 13)
        --points;
    // Runs only if size 13 was still too wide. It ends at the latest with no characters of the
    // name kept, which leaves "...:".
    for (size_t keep = name.size(); width(tag, points) > AccBalloonWidth && keep > 0;) {
        --keep;
        tag = name.substr(0, keep) + u"...:";
    }
    *size = points;
    return tag;
}

// Height a closed balloon has gained at a given age. It climbs 1.5 over the first 32 units of time
// and then speeds up with the square of the extra time: age 32 gives 1.5, age 40 gives 1.875 + 5 =
// 6.875.
double AccWorldBalloonRise(double age)
{
    double rise = age * 1.5 / 32.0;
    if (age > 32.0)
        rise += ((age - 32.0) / 8.0) * ((age - 32.0) / 8.0) * 5.0;
    return rise;
}

// Opacity of a world balloon from 0 to 1. An open one stays at 1, a closed one does so up to age
// 32 and then fades over four more units: age 34 gives 0.5 and age 36 gives 0. The small threshold
// also turns negative values and rounding leftovers into a plain 0.
double AccWorldBalloonAlpha(bool closed, double age)
{
    if (!closed || age <= 32.0)
        return 1.0;
    const double alpha = 1.0 - (age - 32.0) / 4.0;
    return alpha < 1e-12 ? 0.0 : alpha;
}

// Grows the balloon with its distance, so that it keeps roughly its size on screen, up to distance
// 10. With a field of view of 60 and sizeFactor 1, k is about 0.197, so distance 5 gives about
// 0.99. nearCase treats distances up to 2 as 2; placement and tails ask for that, drawing doesn't.
double AccWorldBalloonScale(double distance, double fovDegrees, double sizeFactor, bool nearCase)
{
    const double k = std::min(1.0, fovDegrees * 0.23 / 70.0);
    if (distance > 2.0 || !nearCase)
        return k * sizeFactor * std::min(distance, 10.0);
    return k * sizeFactor * 2.0;
}

void AccProjectToOverlay(const Triple& point, const Triple& camera, const FastOri& orientation, double fovDegrees,
                         double ratio, float* x, float* y)
{
    // Overlay coordinates run from 0 to 1 across and from 0 at the top to ratio at the bottom,
    // both in units of the screen width. A point straight ahead lands at (0.5, ratio / 2), which
    // is (0.5, 0.375) for a ratio of 0.75.
    const Triple v = Diff(point, camera);
    const Triple right = orientation.right(), up = orientation.up(), front = orientation.front();
    // The absolute value projects a point behind the camera as if it lay in front, and the lower
    // bound keeps the divisions finite for a point in the camera's own plane.
    double depth = std::fabs(Dot(v, front));
    if (depth < 1e-9)
        depth = 1e-9;
    // Half the vertical field of view in radians: degrees x pi / 180 / 2. The horizontal extent
    // follows from dividing by ratio.
    const double t = std::tan(fovDegrees * M_PI / 360.0);
    const double ndcX = Dot(v, right) / (depth * t / ratio);
    const double ndcY = Dot(v, up) / (depth * t);
    *x = static_cast<float>(0.5 + 0.5 * ndcX);
    *y = static_cast<float>((0.5 - 0.5 * ndcY) * ratio);
}

// The inverse of AccProjectToOverlay() as far as a flat point allows: a unit vector from the
// camera through the overlay point. The overlay's centre gives the front direction. Callers
// multiply it by a distance to get a position.
Triple AccOverlayRay(float x, float y, const FastOri& orientation, double fovDegrees, double ratio)
{
    const double t = std::tan(fovDegrees * M_PI / 360.0);
    const double ndcX = 2.0 * x - 1.0;
    const double ndcY = 1.0 - 2.0 * y / ratio;
    Triple d = Sum(orientation.front(),
                   Sum(Scaled(orientation.right(), ndcX * t / ratio), Scaled(orientation.up(), ndcY * t)));
    return Scaled(d, 1.0 / d.length());
}

// Moves the columns toward their targets while keeping them a spacing apart and inside the screen.
// They have to come sorted from left to right, since only neighbours are compared. A lone column
// with previousX 0.4 and targetX 0.5 is blended to 0.43, then moved by 0.1 / 2 to 0.48.
void AccArrangeBalloonColumns(std::vector<AccBalloonColumn>* columns)
{
    std::vector<AccBalloonColumn>& c = *columns;
    const size_t n = c.size();
    for (AccBalloonColumn& column : c)
        column.x = 0.7f * column.previousX + 0.3f * column.targetX;
    // Runs of columns closer than the spacing move together by their mean pull.
    size_t start = 0;
    while (start < n) {
        size_t end = start + 1;
        while (end < n && c[end].x - c[end - 1].x < ColumnSpacing)
            ++end;
        float pull = 0.0f;
        for (size_t i = start; i < end; ++i)
            pull += c[i].previousX - c[i].targetX;
        // Dividing by the run's size plus one makes the shared move smaller than the mean distance
        // to the targets. The minus sign turns previous minus target into a move toward the
        // target.
        const float move = -pull / static_cast<float>(end - start + 1);
        for (size_t i = start; i < end; ++i)
            c[i].x += move;
        start = end;
    }
    if (n == 0)
        return;
    // Two sweeps settle the spacing: from the left edge rightward, then, after holding the last
    // column inside the right edge, back leftward. Columns at 0.5 and 0.55 come out at 0.5 and
    // about 0.643.
    if (c[0].x < ColumnSpacing / 2.0f)
        c[0].x = ColumnSpacing / 2.0f;
    for (size_t i = 1; i < n; ++i)
        if (c[i].x - c[i - 1].x < ColumnSpacing)
            c[i].x = c[i - 1].x + ColumnSpacing;
    if (c[n - 1].x > 1.0f - ColumnSpacing / 2.0f)
        c[n - 1].x = 1.0f - ColumnSpacing / 2.0f;
    for (size_t i = n - 1; i > 0; --i)
        if (c[i].x - c[i - 1].x < ColumnSpacing)
            c[i - 1].x = c[i].x - ColumnSpacing;
}

namespace {

// One object serves the driver, the public balloon interface, the key sink and the tracker and
// chat group listeners. Avatars are kept by doid in slots_, and much of the other state refers to
// them by slot index, so a slot may be emptied only after its index has been taken out of the
// close set, the cell owners, the name owners and the speech lines.
class AccChatBalloons1 final : public RunModeMixIn,
                               public PoxAccChatBalloons1,
                               public PixAccChatBalloonsDriver,
                               public PixAccChatBalloons,
                               public PixAccChatBalloonVisibility,
                               public PixAccAvatarTrackerUser,
                               public PixAccChatGroupStatusListener,
                               public PiUiEventSink
{
public:
    AccChatBalloons1() { clearConfiguredState(); }
    ~AccChatBalloons1() override { freeAll(); }

    // RunModeMixIn
    void clearConfiguredState() override
    {
        // The id 255 stands for no balloon selected. The constructor calls this too, after the
        // members' own initial values are set.
        frozen_ = false;
        selectedDoid_ = 0;
        selectedId_ = 255;
        fov_ = 60.0;
        stepCount_ = 0;
        lastAgeStep_ = 0;
        renderDebt_ = 0.0;
    }
    // Joins the tracker, chat mates and focus ring, sizes the avatar table and makes the sheet,
    // sounds and edit line. The objects it uses have to be set beforehand; missing ones are
    // skipped by the null tests.
    void startOperating() override
    {
        TriggerEmotionFact();
        UnrecognizedSmileyFact();
        if (tracker_ != nullptr)
            tracker_->addAvatarTrackerUser(this);
        if (chatMates_ != nullptr)
            chatMates_->addChatGroupStatusListener(this);
        slots_.clear();
        // The table has its final size from here on. find() and freeSlot() derive a doid's home
        // from that size, so resizing it with avatars inside would change their homes, and the
        // slot indexes held elsewhere rely on it as well.
        slots_.resize(static_cast<size_t>(std::max(0, maxAvs_)));
        count_ = 0;
        if (environment_ != nullptr)
            environment_->setDoubleVariable(StringId(u"textHeight"), 0.14, true);
        sheet_ = NewGraster(SheetSize, SheetSize, GraFormatBgrx, StringId(u"AccChatBalloons"));
        const GrasterDesc& d = sheet_->desc();
        for (int y = 0; y < d.height; ++y)
            std::fill_n(reinterpret_cast<u32*>(d.row(y)), d.width, 0xFFFFFFu);
        // The owner arrays hold slot indexes, where 0 is a valid avatar. They need -1 for free
        // before the first word is drawn.
        std::fill(std::begin(cellOwners_), std::end(cellOwners_), -1);
        std::fill(std::begin(nameOwners_), std::end(nameOwners_), -1);
        paintImages();
        makeSounds();
        makeEditLine();
        // The balloons are the ring's home: the focus comes back to them.
        if (focusRing_ != nullptr) {
            focusRing_->addFocusUser(&focusUser_);
            focusRing_->setHomeFocusUser(&focusUser_);
        }
    }
    void stopOperating() override
    {
        // The helper tag goes and the listeners are removed before freeAll() empties the table
        // they report about.
        removeHelperTag();
        if (tracker_ != nullptr)
            tracker_->removeAvatarTrackerUser(this);
        if (chatMates_ != nullptr)
            chatMates_->removeChatGroupStatusListener(this);
        if (focusRing_ != nullptr)
            focusRing_->removeFocusUser(&focusUser_);
        freeAll();
    }

    // PoxAccChatBalloons1
    PixAccChatBalloonsDriver* driver() override { return this; }
    void setPilotDoid(u64 doid) override { pilot_ = doid; }
    void setScreenSize(int width, int height) override
    {
        // Sizes of zero or less are ignored: ratio_ and the pixel-to-overlay conversions divide by
        // the width, and the projection divides by ratio_.
        if (width <= 0 || height <= 0)
            return;
        width_ = width;
        height_ = height;
        ratio_ = static_cast<double>(height) / width;
    }
    void setCamera(const Triple& position, const Triple& up, double fovDegrees) override
    {
        // These values hold until draw() finds a view provider in the render settings;
        // readCamera() then replaces them.
        cameraPos_ = position;
        up_ = up;
        fov_ = fovDegrees;
    }
    AccBalloonAvatarInfo* avatar(u64 doid) override
    {
        // The pointer refers to the record in slots_ and ends with the avatar, so callers look it
        // up afresh instead of keeping it.
        const int i = find(doid);
        return i < 0 ? nullptr : slots_[static_cast<size_t>(i)].get();
    }
    int numAvatars() override { return count_; }
    std::vector<u64> closeSet() override
    {
        std::vector<u64> out;
        for (int i : closeSet_)
            out.push_back(slots_[static_cast<size_t>(i)]->doid);
        return out;
    }
    // The fade factor for one balloon, or 0 where it isn't to be seen: avatar outside the screen
    // margin, too little room above the head, or balloon within 2 of the camera. ringPosition is
    // an index into the ring, not an age, and the tint's own alpha isn't included.
    double worldBalloonAlpha(u64 doid, int ringPosition) override
    {
        const AccBalloonAvatarInfo* av = avatar(doid);
        if (av == nullptr || ringPosition < 0 || ringPosition >= AccBalloonsPerAvatar || av->tier != AccBalloonTierWorld ||
            av->visibility == AccChatBalloonVisibilityHidden)
            return 0.0;
        const AccAvatarInfo& record = trackerRecord(doid);
        if (record.headScreenX < -0.1f || record.headScreenX > 1.1f || record.headScreenY < -0.1f ||
            record.headScreenY > ratio_ + 0.1)
            return 0.0;
        const AccChatBalloon& b = av->balloons[ringPosition];
        if (!b.inUse || b.height >= av->freeHeight)
            return 0.0;
        // worldPos is kept relative to the pilot, so the camera is brought into the same frame
        // before the distance is taken.
        const Triple camera = Diff(cameraPos_, trackerRecord(pilot_).pos);
        if (Diff(b.worldPos, camera).length() <= 2.0)
            return 0.0;
        return AccWorldBalloonAlpha(b.closed, now() - b.closeTime);
    }
    std::u16string editText() override { return editLine(); }
    const GrasterDesc* sheet() override { return sheet_ != nullptr ? &sheet_->desc() : nullptr; }
    int cellOwner(int cell) override { return cell >= 0 && cell < SheetCells ? cellOwners_[cell] : -1; }
    const std::vector<AccBalloonVertex>& drawSet(int set) override { return sets_[std::clamp(set, 0, 3)].vertices(); }

    // PixAccChatBalloonsDriver
    void setBalloonUser(PixAccBalloonUser* user) override { user_ = user; }
    void setAvatarTracker(PixAccAvatarTracker* tracker) override { tracker_ = tracker; }
    void setChatMates(PixAccChatMates* chatMates) override { chatMates_ = chatMates; }
    // Takes effect at the next startOperating(), which makes the table with this many slots.
    void setMaxAvatars(int n) override { maxAvs_ = std::max(0, n); }
    void setEnvironment(PixEnvironment* environment) override
    {
        // The message sender and the focus ring are looked up once here and kept, as are the
        // anchor settings, so the environment needs them before this call. A null environment
        // clears both pointers.
        environment_ = environment;
        readAnchorSettings();
        sender_ = environment != nullptr ? static_cast<PixAccMessageSender*>(environment->variable(AccMessageSenderEnvName))
                                         : nullptr;
        focusRing_ = environment != nullptr
                         ? static_cast<PixInZamtaFocusRing*>(environment->variable(InZamtaFocusRingEnvName()))
                         : nullptr;
    }
    void setFileSystem(void*) override {}
    void setClientScreen(void*) override {}
    void setTextureManager(void* textures) override { textureManager_ = textures; }
    void setSoundManager(PixSoundManager3* sounds) override { soundManager_ = sounds; }
    void setFocusDistributor(void*) override {}
    void setEventTimeClock(PiTimeClock* clock) override { clock_ = clock; }
    void setEventQueue(PiEventQueue* queue) override { queue_ = queue; }
    void setRenderSettings(const RenderSettingsBlock& settings) override { settings_ = settings; }
    void setSubviewable(ViewerSubviewableDescNode* record) override { subviewable_ = record; }
    void positionForView() override
    {
        if (subviewable_ != nullptr && pilot_ != 0) {
            subviewable_->centre = trackerRecord(pilot_).pos;
            subviewable_->radius = 10.0;
        }
    }
    void draw() override
    {
        if (runMode() != RunModeOperating || sheet_ == nullptr)
            return;
        // The order matters: the camera and viewport feed the projections and sizes, openDrawing()
        // brings the words drawn by step() to the texture, and then the two kinds of balloons use
        // both.
        readCamera();
        openDrawing();
        drawOverlay();
        drawWorld();
    }
    void setChatSource(void* pilotAvatar) override
    {
        pilotAvatar_ = static_cast<PiWobAvatar*>(pilotAvatar);
        // An avatar tracked before it became the chat source (the client maps its pilot after the
        // avatar came up) becomes the pilot now, as one added as the pilot does.
        PiWobAvatar* source = pilotAvatar_;
        u64 doid = 0;
        if (source == nullptr || !FidGuardedCall(source, [&] { doid = source->doid(); }))
            return;
        // Acts only for an avatar already in the table that the tracker marks as the pilot. For
        // one still to come, onAvatarNewlyAvailable() makes the same choice.
        if (doid != 0 && doid != pilot_ && find(doid) >= 0 && trackerRecord(doid).isPilot) {
            pilot_ = doid;
            closeSetMembership(doid, true, false);
        }
    }
    void setProfanityFilter(void* filter) override { filter_ = static_cast<PixAccProfanityFilter*>(filter); }
    using RunModeMixIn::setRunMode;
    void setRunMode(int mode) override { RunModeMixIn::setRunMode(static_cast<RunMode>(mode)); }
    void deleteMe() override { RunModeMixIn::deleteMe(); }

    void step() override
    {
        if (runMode() != RunModeOperating)
            return;
        // The counter spreads the slower jobs over steps: the helper tag on multiples of 16, the
        // tail check 12 steps after those, the head-room probe on multiples of 10.
        ++stepCount_;
        if (stepCount_ % 16 == 0)
            showHelperTag();
        if (stepCount_ % 16 == 12)
            tailForView();
        for (auto& slot : slots_)
            if (slot != nullptr)
                for (AccChatBalloon& b : slot->balloons)
                    b.referenceGrowth = std::min(10, b.referenceGrowth + 1);
        // Typing comes first and may open a balloon, frame() then places and reclaims balloons,
        // and rasterise() draws the words of those that are left.
        typingTimeouts();
        frame();
        if (stepCount_ % 10 == 0)
            probeNextFreeHeight();
        rasterise();
    }

    // The user's open balloon has no tail while the camera looks through the avatar's eyes; an
    // avatar that reports no view leaves the tail as it is.
    void tailForView()
    {
        const int i = find(pilot_);
        PiWobAvatar* pilot = pilotAvatar_;
        if (i < 0 || pilot == nullptr)
            return;
        AccBalloonAvatarInfo& av = *slots_[static_cast<size_t>(i)];
        AccChatBalloon& b = av.balloons[av.currentBalloon];
        if (!b.inUse)
            return;
        u32 view = 0;
        const bool asked = FidGuardedCall(pilot, [&] {
            auto* controls = static_cast<PixAvatarViewControls*>(
                pilot->getInterface(InterfaceStringIdFromTypeInfo(typeid(PixAvatarViewControls)), 0));
            if (controls != nullptr)
                view = controls->avatarView();
        });
        if (asked && view != 0)
            b.showTail = view != AvatarViewFirstPerson;
    }

    // One world avatar in turn learns how much room there is above its head.
    void probeNextFreeHeight()
    {
        PixWobPresenceDirectory* directory = environment_ != nullptr ? GetWobPresenceDirectory(environment_) : nullptr;
        const int n = static_cast<int>(slots_.size());
        if (directory == nullptr || n == 0)
            return;
        // The search starts after the avatar probed last and ends with that one, so the single ray
        // per call goes round. With four slots and lastProbed_ at 2 the order is 3, 0, 1, 2; the
        // initial -1 starts at slot 0.
        for (int k = 1; k <= n; ++k) {
            const int i = (lastProbed_ + k) % n;
            if (slots_[static_cast<size_t>(i)] == nullptr)
                continue;
            AccBalloonAvatarInfo& av = *slots_[static_cast<size_t>(i)];
            if (trackerRecord(av.doid).valid == 0 || av.tier != AccBalloonTierWorld || !av.onScreen ||
                av.visibility == AccChatBalloonVisibilityHidden)
                continue;
            lastProbed_ = i;
            RovivHitRecord hit;
            bool found = false;
            RovivRayCast(directory, nullptr, av.anchor, up_, &hit, &found, 0.0, 0.0, 6.5, 0.0);
            // Without a hit the room is taken as 13.0. drawWorld() leaves out balloons whose
            // height reaches freeHeight.
            av.freeHeight = found ? hit.distance : 13.0;
            return;
        }
    }

    void notifyMessageSentFromPilot() override
    {
        // Clearing hitEnterLast_ says that something was sent since the last Enter, so another
        // Enter or the long idle timeout may end the message.
        lastSend_ = now();
        lastActivity_ = lastSend_;
        hitEnterLast_ = false;
        ZLOG(sLog, 5, u"notifyMessageSentFromPilot, setting hitEnterLast_ == false \n");
    }

    // Adds a received message to the speaker's balloons word by word: mask it, give an empty word
    // to addNewline(), offer the rest to the emotion parser and append what should be shown.
    // Returns false, without change, for null or empty text and for an avatar that isn't in the
    // table.
    bool receiveText(u64 doid, const WChar* text, AccMessageTrigger trigger) override
    {
        const int i = find(doid);
        if (text == nullptr || text[0] == 0 || i < 0)
            return false;
        AccBalloonAvatarInfo& av = *slots_[static_cast<size_t>(i)];
        ZLOG(sLog, 5, u"Acc Received message %s, doid: %lld, currballoon: %d\n", text, Ll(doid), av.currentBalloon);
        for (AccChatWord& word : AccSplitBalloonWords(text)) {
            // The filter changes only what is displayed; text keeps the received word for the
            // emotion lookup and for handOn(). A changed display has another width and must be
            // measured again.
            if (std::u16string masked = filtered(word.text); masked != word.display) {
                word.display = masked;
                AccMeasureBalloonWord(&word, 0);
            }
            // Moves on to a fresh balloon if the current one is closed, so that smiley() counts
            // the words of the balloon this word will join.
            currentOpenBalloon(av);
            if (word.text.empty()) {
                addNewline(doid, av.balloonId, true);
                continue;
            }
            word.colour = av.textColour;
            const AccEmoticonNode* e = smiley(av, word, trigger);
            bool showsText = true;
            if (e != nullptr) {
                // Kind 2 has done its work in smiley() and leaves no word behind. Kind 0 is shown
                // in square brackets, and an entry with flagB at 0 is shown in a lighter colour
                // and doesn't count as text.
                if (e->kind == 2)
                    continue;
                showsText = e->flagB != 0;
                if (e->kind == 0)
                    word.display = u"[" + word.display + u"]";
                word.style = e->kind == 0 && !showsText ? 2 : 0;
                if (!showsText)
                    word.colour = Lighten(av.textColour, smileyLightenFactor());
                AccMeasureBalloonWord(&word, av.styleFlags);
                if (e->kind == 0 && doid != pilot_) {
                    // Another avatar's emotion shows nothing but keeps its balloon open.
                    const AccChatBalloon& b = av.balloons[av.currentBalloon];
                    if (b.inUse && !b.closed) {
                        AccChatWord empty;
                        empty.style = av.styleFlags;
                        empty.colour = word.colour;
                        addWord(av, std::move(empty), false);
                    }
                    continue;
                }
            }
            if (doid == pilot_)
                playSound(SoundNewWord, pilot_);
            // The line starts at the head, so it is made just for avatars in the overlay whose
            // balloon is already open; the first word of a new balloon gets none.
            if (inCloseSet(i) && av.balloons[av.currentBalloon].inUse)
                startSpeechLine(i);
            addWord(av, std::move(word), showsText);
        }
        // The new words may have changed the avatar's tier, so its place in the close set is
        // worked out again with the request it already had.
        closeSetMembership(doid, av.groupRequest, false);
        return true;
    }

    // Offers a received word to the speaker's avatar: a smiley plays its emotion (the entry comes
    // back), and the user's own smileys are recorded as facts. A word naming another avatar first
    // turns that avatar's gaze to the speaker.
    const AccEmoticonNode* smiley(const AccBalloonAvatarInfo& av, const AccChatWord& word, AccMessageTrigger trigger)
    {
        PixAccInterestedChatAuthor* author = authorOf(av.doid);
        if (author == nullptr)
            return nullptr;
        // A spoken name is handled before the emoticon lookup, so it works for words that are no
        // smileys too.
        nameSpoken(av.doid, word.text);
        const int count = static_cast<int>(av.balloons[av.currentBalloon].words.size());
        const AccEmoticonNode* found = nullptr;
        const bool ran = FidGuardedCall(author, [&] {
            PixAccEmotionParser* parser = author->accEmotionParser();
            const AccEmoticonNode* e = parser != nullptr ? parser->findEmoticon(word.text.c_str(), 0, true) : nullptr;
            if (e == nullptr) {
                if (av.doid == pilot_ && !word.text.empty() && word.text[0] == u'`')
                    sendFact(UnrecognizedSmileyFact(), [&](PoxHttpQuery& q) {
                        q.setValue(u"smiley", word.text.substr(0, 64).c_str(), true);
                    });
                return;
            }
            // A non-zero priority limits how far into a balloon the smiley still works. With a
            // limit of 3 it is accepted while the balloon holds up to three words; with four it
            // stays ordinary text.
            const int priority = e->flagF != 0 ? 5 : e->digit;
            if (priority != 0 && count > priority)
                return;
            const u64 target = user_ != nullptr ? user_->emotionTargetFor(av.doid) : 0;
            author->accTriggerEmotion(*e, e->flagG == 0, e->flagB == 0, target, word.text.c_str());
            found = e;
            if (av.doid == pilot_)
                sendFact(TriggerEmotionFact(), [&](PoxHttpQuery& q) {
                    q.setNumericValue(u"emotionTarget", target, true);
                    q.setSignedNumericValue(u"trigger", static_cast<int>(trigger), true);
                    q.setValue(u"text", word.text.c_str(), true);
                });
        });
        // Null stands both for no matching entry and for a guarded call that didn't succeed.
        // receiveText() then shows the word as plain text.
        return ran ? found : nullptr;
    }
    // The speaker's name-recognition: the word without its terminators (at most 32 units) looked
    // up among the tracked avatars' names; another avatar than the speaker looks at the speaker.
    void nameSpoken(u64 speaker, const std::u16string& word)
    {
        // The name is cut before the terminators are stripped, so "Bob!" is looked up as "Bob". A
        // word of terminators alone leaves nothing and is ignored.
        std::u16string name = word.substr(0, AccAvatarNameUnits);
        while (!name.empty() && AccWordTerminator(name.back()))
            name.pop_back();
        if (name.empty() || tracker_ == nullptr)
            return;
        const AccAvatarInfo& heard = tracker_->avatarInfoByName(name.c_str());
        if (heard.valid == 0 || heard.doid == 0 || heard.doid == speaker)
            return;
        auto* gaze = faceOf<PixAccGaze>(heard.doid);
        if (gaze == nullptr)
            return;
        FidGuardedCall(gaze, [&] { gaze->accLookAt(speaker, AccAvatarGazePriorityNameSpoken); });
        ZLOG(sLog, 2, u"Avatar %lld heard avatar %lld speak its name (%s), and is now looking at them.\n",
             Ll(heard.doid), Ll(speaker), name.c_str());
    }
    // The face of that interface type of the doid's object, through the doid-to-object map.
    template <typename Face>
    Face* faceOf(u64 doid)
    {
        auto* map = environment_ != nullptr ? static_cast<PixDoidDiraMap*>(environment_->variable(DoidDiraMapEnvName))
                                            : nullptr;
        if (map == nullptr)
            return nullptr;
        // The static belongs to the template instance, so the identifier is worked out once per
        // interface type.
        static const StringId name(InterfaceStringIdFromTypeInfo(typeid(Face)));
        return static_cast<Face*>(map->interfaceOfDoid(doid, name, -1));
    }
    PixAccInterestedChatAuthor* authorOf(u64 doid) { return faceOf<PixAccInterestedChatAuthor>(doid); }
    template <typename Fill>
    void sendFact(const RegisteredFactData* type, Fill&& fill)
    {
        PixDataWarehouseFactSender* facts =
            environment_ != nullptr ? GetDataWarehouseFactSender(environment_) : nullptr;
        // Facts are sent in the pilot's name, so without a pilot there is nothing to send. fill()
        // puts the values into a query that lives until the send returns.
        if (facts == nullptr || pilot_ == 0)
            return;
        PoxHttpQuery query;
        fill(query);
        const Triple p = trackerRecord(pilot_).pos;
        const float position[3] = {static_cast<float>(p.x()), static_cast<float>(p.y()), static_cast<float>(p.z())};
        facts->sendRegisteredFact(type, pilot_, position, now(), &query);
    }
    // The profanity filter's masked copy when the user has it on, else the text.
    std::u16string filtered(const std::u16string& text)
    {
        std::u16string masked;
        if (filter_ != nullptr && filter_->filterText(text, &masked))
            return masked;
        return text;
    }
    double smileyLightenFactor()
    {
        return environment_ != nullptr ? environment_->doubleVariable(StringId(u"smileyLightenFactor"), 0.5) : 0.5;
    }

    // Ends the avatar's current balloon, or, if there is none open, pushes the closed ones one
    // rank older. With nextMessage the text is handed to the balloon user first; without it the
    // balloon is merely full and the message goes on in the next one.
    void addNewline(u64 doid, int balloonId, bool nextMessage) override
    {
        const int i = find(doid);
        if (i < 0)
            return;
        AccBalloonAvatarInfo& av = *slots_[static_cast<size_t>(i)];
        ZLOG(sLog, 5, u"Acc Received newline, doid: %lld, currballoon: %d, balloonid: %d\n", Ll(doid),
             av.currentBalloon, balloonId);
        if (nextMessage)
            handOn(av);
        av.lastNewline = nextMessage;
        // Brings the id into 0 to 15, also for negative input: 18 becomes 2, and -1 becomes 15.
        av.balloonId = ((balloonId % 16) + 16) % 16;
        AccChatBalloon& b = av.balloons[av.currentBalloon];
        if (!b.inUse || b.closed) {
            age(av, true);
        } else if (HasRenderedWords(b)) {
            // A freshly closed balloon starts at rank 0 and must be counted there, because
            // placeInOverlay() uses rankCount to decide how many balloons are stacked as one
            // group.
            b.ageRank = 0;
            ++av.rankCount[0];
            // Adding 3 modulo 4 is one step back in the ring. If that balloon also closed at rank
            // 0, this one continues its run: the first gets runIndex 0, the next 1.
            const AccChatBalloon& before = av.balloons[(av.currentBalloon + 3) % 4];
            b.runIndex = before.inUse && before.closed && before.ageRank == 0 ? before.runIndex + 1 : 0;
            ZLOG(sLog, 5, u"ACB: addNewline (%lld): closing balloon %d, %s message.\n", Ll(doid), av.currentBalloon,
                 nextMessage ? u"closing" : u"holding");
            b.closed = true;
            b.closeTime = now();
            if (doid == pilot_)
                playSound(SoundRelease, pilot_);
        } else {
            b.needsLayout = false;
        }
    }

    // Removes the avatar's last word. For the pilot a word counting as text returns to the edit
    // line without its last character, so "cat " can be edited on as "cat".
    void addBackSpace(u64 doid) override
    {
        ZLOG(sLog, 5, u"ACB: addBackSpace( %llu )\n", Ull(doid));
        const int i = doid != 0 ? find(doid) : -1;
        if (i < 0)
            return;
        AccBalloonAvatarInfo& av = *slots_[static_cast<size_t>(i)];
        AccChatBalloon& b = currentOpenBalloon(av);
        if (b.words.empty())
            return;
        // The reference points into b.words, so the text is copied to the edit line before
        // eraseLastWord() removes the word.
        const AccChatWord& last = b.words.back();
        if (last.countsAsText && doid == pilot_) {
            setEditLine(last.text.substr(0, last.text.size() - 1));
            lastSend_ = now();
            lastActivity_ = lastSend_;
            if (last.text.size() > 1) {
                editing_ = true;
                playSound(SoundBackspace, pilot_);
            }
        }
        eraseLastWord(b);
        if (!HasRenderedContent(b) && !editing_)
            b.needsLayout = false;
    }

    void setBalloonReference(u64 doid, u64 referencedDoid, int balloonId) override
    {
        const int i = find(doid);
        if (i < 0)
            return;
        AccBalloonAvatarInfo& av = *slots_[static_cast<size_t>(i)];
        // Naming the avatar itself as the target withdraws the reference.
        if (referencedDoid == doid) {
            av.balloons[av.currentBalloon].referenced = false;
            return;
        }
        // Opens a balloon if there is none in use, and can move on from a closed one, which is why
        // the current balloon is fetched after this call.
        beingEdited(av);
        AccChatBalloon& b = av.balloons[av.currentBalloon];
        b.referenced = true;
        b.referenceGrowth = 0;
        b.referencedDoid = referencedDoid;
        b.referencedBalloonId = balloonId;
        editing_ = true;
    }

    void applyDisplayAttribute(u64 doid, const AccChatDisplayAttribute& attribute) override
    {
        const int i = find(doid);
        if (i < 0)
            return;
        AccBalloonAvatarInfo& av = *slots_[static_cast<size_t>(i)];
        if (attribute.flags & AccChatDisplayFlagFontAttributes)
            setStyleFlags(av, attribute.fontAttributes);
        if (attribute.flags & AccChatDisplayFlagFontColor)
            setAvatarTextColor(doid, ColourOf(attribute));
    }

    void enqueueText(const WChar* text) override
    {
        if (text == nullptr)
            return;
        // The words wait in paced_ and typingTimeouts() sends them one at a time. The empty word
        // added at the end marks the end of the message and is sent as a newline.
        for (AccChatWord& w : AccSplitBalloonWords(text))
            paced_.push_back(std::move(w));
        paced_.emplace_back();
    }

    PixAccChatBalloons* publicFace() override { return this; }
    PiUiEventSink* keySink() override { return this; }

    // PiUiEventSink: the user types straight into the open balloon.
    void onUiEvent(UiEvent& event) override
    {
        // Characters go to onCharacter(), Tab hands the focus on, and Control with V pastes once
        // the pilot has a record in the table.
        FidEntryScope entry(this);
        if (event.type == UiEventTypeCharacter)
            onCharacter(event);
        else if (event.type == UiEventTypeKeyDown && event.value0 == UiKeyCodeTab && focusRing_ != nullptr)
            focusRing_->passFocus(&focusUser_);
        else if (event.type == UiEventTypeKeyDown && event.value0 == UiKeyCodeV &&
                 (event.modifierFlags & UiModifierFlagsControl) && find(pilot_) >= 0)
            paste();
    }

    // Pasted text comes from other programs: of its first 1,024 units only the printable
    // characters are typed out (control characters never reach the balloon); spaces still send
    // their words.
    void paste()
    {
        // One unit more than the limit leaves room for the closing zero; the zero-filled array
        // also ends the loop when the text is shorter.
        WChar clip[AccBalloonPasteUnits + 1] = {};
        if (!PlatformGetTextFromClipboard(clip, AccBalloonPasteUnits + 1))
            return;
        pasting_ = true;
        for (const WChar* at = clip; *at != 0; ++at) {
            const WChar c = *at;
            if (c < 32 || c > 126)
                continue;
            // While pasting_ is true editLineKey() leaves commas and full stops in the edit line.
            // Clearing it for a space lets that space send the word, so "a,b c" is sent as "a,b "
            // and then "c".
            pasting_ = c != u' ';
            feedCharacter(c);
            pasting_ = true;
        }
        pasting_ = false;
        // Acts as the Enter key: it sends what is left in the edit line and ends the message.
        feedCharacter(13);
    }

    // PixAccChatBalloons
    bool selectedBalloon(u64* doid, float* y) override
    {
        // A selection counts only while its avatar is in the close set and a balloon with that id
        // is in use. Otherwise it is dropped here, and the outputs are set to 0.
        const int i = find(selectedDoid_);
        if (i >= 0 && inCloseSet(i) && selectedId_ != 255) {
            AccBalloonAvatarInfo& av = *slots_[static_cast<size_t>(i)];
            for (const AccChatBalloon& b : av.balloons)
                if (b.inUse && b.id == selectedId_) {
                    *doid = selectedDoid_;
                    *y = b.overlayY;
                    return true;
                }
        }
        clearSelection();
        *doid = 0;
        *y = 0.0f;
        return false;
    }
    // Overlay y grows downward: positive steps move up the screen, negative steps down toward the
    // head, where the selection ends.
    void selectNextBalloon(int steps) override
    {
        const int i = find(selectedDoid_);
        if (i < 0 || steps == 0)
            return;
        AccBalloonAvatarInfo& av = *slots_[static_cast<size_t>(i)];
        const float headY = trackerRecord(av.doid).screenY;
        float reference = headY;
        for (const AccChatBalloon& b : av.balloons)
            if (b.inUse && b.id == selectedId_)
                reference = b.overlayY;
        float limit = 1.0f;
        const int count = steps > 0 ? steps : -steps;
        for (int n = 0; n < count; ++n) {
            const AccChatBalloon* next = nullptr;
            for (const AccChatBalloon& b : av.balloons) {
                if (!b.inUse || b.id == selectedId_)
                    continue;
                // The gap is positive for balloons in the direction of travel. Stepping up from
                // 0.30, a balloon at 0.24 has a gap of 0.06 and one at 0.35 is passed over.
                const float gap = steps > 0 ? reference - b.overlayY : b.overlayY - reference;
                if (gap > 0.0f && gap < limit) {
                    limit = gap;
                    next = &b;
                }
            }
            if (next == nullptr)
                break;
            selectedId_ = next->id;
            reference = next->overlayY;
            if (steps < 0 && limit > headY - reference) {
                selectedId_ = 255;
                break;
            }
        }
        if (selectedId_ != 255)
            playSound(SoundSelect, av.doid);
    }
    // Picks the avatar's balloon nearest to y within the tolerance. A doid of 0 clears the
    // selection, and world avatars are ignored because their balloons aren't placed by overlay y.
    // If no balloon is near enough, the avatar stays selected with id 255.
    void selectBalloonAt(u64 doid, float y, float tolerance) override
    {
        if (doid == 0) {
            clearSelection();
            return;
        }
        const int i = find(doid);
        if (i < 0)
            return;
        AccBalloonAvatarInfo& av = *slots_[static_cast<size_t>(i)];
        if (av.tier == AccBalloonTierWorld)
            return;
        selectedDoid_ = doid;
        selectedId_ = 255;
        // best shrinks with every closer balloon, so the last one accepted is the nearest; a
        // distance equal to the tolerance doesn't count.
        float best = tolerance;
        for (const AccChatBalloon& b : av.balloons)
            if (b.inUse && std::fabs(b.overlayY - y) < best) {
                best = std::fabs(b.overlayY - y);
                selectedId_ = b.id;
            }
        if (selectedId_ != 255 && doid == pilot_)
            playSound(SoundSelect, pilot_);
    }
    void clearSelection() override
    {
        selectedDoid_ = 0;
        selectedId_ = 255;
    }
    void referenceSelectedBalloon() override
    {
        // Sends the reference only, for another avatar's balloon; the pilot's own balloon gets its
        // connector through setBalloonReference().
        if (selectedDoid_ != 0 && selectedId_ != 255 && pilot_ != 0 && selectedDoid_ != pilot_ && sender_ != nullptr)
            sender_->sendBalloonReference(selectedDoid_, static_cast<u8>(selectedId_));
    }
    void setFrozen(bool frozen) override { frozen_ = frozen; }
    // Applies the colour in four places: the value for later edit text, the edit box, the pilot's
    // existing balloons and the message to the others. The bytes go out as red, green, blue, so
    // 0xFF8000 is sent as 255, 128, 0.
    void setPilotTextColor(u32 rgb) override
    {
        ZLOG(sLog, 5, u"AccChatBalloons1::setPilotTextColor - user %llu requested chat color %x\n", Ull(pilot_), rgb);
        pilotColour_ = rgb;
        if (editBox_ != nullptr)
            editBox_->setTextColor(static_cast<int>(rgb));
        setAvatarTextColor(pilot_, rgb);
        if (sender_ != nullptr) {
            AccChatDisplayAttribute colour{};
            colour.flags = AccChatDisplayFlagFontColor;
            colour.fontColor[0] = static_cast<u8>(rgb >> 16);
            colour.fontColor[1] = static_cast<u8>(rgb >> 8);
            colour.fontColor[2] = static_cast<u8>(rgb);
            sender_->sendChatDisplay(colour);
        }
    }
    u32 pilotTextColor() override { return pilotColour_; }
    void setVisibilitySource(PixAccChatBalloonVisibility* source) override
    {
        visibilitySource_ = source;
        refreshVisibility();
    }
    // Asks for every avatar's visibility again. On a change the tint is renewed, and an avatar
    // that became low or hidden loses its place in the close set.
    void refreshVisibility() override
    {
        for (auto& slot : slots_) {
            if (slot == nullptr)
                continue;
            const int v = balloonVisibility(slot->doid);
            if (v != slot->visibility) {
                slot->visibility = v;
                slot->tint = tintFor(*slot);
                closeSetMembership(slot->doid, slot->groupRequest, false);
            }
        }
    }
    PixAccChatBalloonVisibility* visibility() override { return this; }
    void takeFocus() override
    {
        if (focusRing_ != nullptr)
            focusRing_->claimFocus(&focusUser_);
        focusGained();
    }
    bool canType() override { return pilot_ != 0; }
    const AccBalloonAvatarInfo* avatarInfo(u64 doid) override { return avatar(doid); }
    void setTypingSuppressed(bool suppressed) override { typingSuppressed_ = suppressed; }
    PixAccBalloonHandle* balloonHandle(u64 doid) override
    {
        if (doid == 0)
            return nullptr;
        // Handles are made on first request and owned by the map, which keeps them when the avatar
        // leaves. A pointer given out therefore lasts as long as this object, and the same doid
        // gets the same handle.
        std::unique_ptr<Handle>& h = handles_[doid];
        if (h == nullptr)
            h = std::make_unique<Handle>(this, doid);
        return h.get();
    }

    // The edit line's user: the line asks it before it takes a character.
    class EditUser final : public PiWidgitEditBoxUser
    {
    public:
        explicit EditUser(AccChatBalloons1* owner) : owner_(owner) {}
        void onEditBoxEnter(PiWidgitEditBox*) override {}
        void onEditBoxTab(PiWidgitEditBox*) override {}
        // The answer true tells the edit box that the balloons took the character; false leaves it
        // to the edit box.
        bool passesKeyOn(PiWidgitEditBox*, UiEvent& event) override { return owner_->editLineKey(event.character()); }
        void onEditBoxOther(PiWidgitEditBox*) override {}
        void onEditBoxUiEvent(PiWidgitEditBox*, UiEvent&) override {}
        void onEditBoxFull(UiEvent&) override {}

    private:
        AccChatBalloons1* owner_;
    };

    // The balloons as a member of the focus ring.
    class FocusUser final : public PixInZamtaFocusUser
    {
    public:
        explicit FocusUser(AccChatBalloons1* owner) : owner_(owner) {}
        void focusUserName(WChar* buffer) override
        {
            // Writes 13 units and a closing zero, so the caller's buffer needs room for at least
            // 14.
            const std::u16string name = u"Chat Balloons";
            std::copy(name.begin(), name.end(), buffer);
            buffer[name.size()] = 0;
        }
        void onFocusGained() override { owner_->focusGained(); }
        void onFocusLost() override { owner_->focusLost(); }

    private:
        AccChatBalloons1* owner_;
    };

    // An avatar's balloons as the voice visualizer sees them, looked up by doid on every call so
    // that it stays safe after the avatar goes.
    class Handle final : public PixAccBalloonHandle
    {
    public:
        Handle(AccChatBalloons1* owner, u64 doid) : owner_(owner), doid_(doid) {}
        // The room above the head in the world and above the column in the overlay.
        void setExtraSpace(double extra3d, double extra2d) override
        {
            if (AccBalloonAvatarInfo* av = owner_->avatar(doid_)) {
                av->baseHeight = extra3d;
                av->overlayOffset = static_cast<float>(extra2d);
                // The chat offset and size are read from the environment again here, so a changed
                // setting takes effect together with the new space.
                owner_->readAnchorSettings();
            }
        }
        void mouthPoint(AccBalloonMouthRecord* out) override
        {
            const AccBalloonAvatarInfo* av = owner_->avatar(doid_);
            // The output is left as it was when the avatar is gone.
            if (av == nullptr || out == nullptr)
                return;
            out->position = av->anchor;
            out->scale = av->scale;
            // The tint is 0xAARRGGBB; the record takes red, green, blue and then alpha.
            out->colour[0] = static_cast<u8>(av->tint >> 16);
            out->colour[1] = static_cast<u8>(av->tint >> 8);
            out->colour[2] = static_cast<u8>(av->tint);
            out->colour[3] = static_cast<u8>(av->tint >> 24);
        }

    private:
        AccChatBalloons1* owner_;
        u64 doid_;
    };

    // PixAccChatBalloonVisibility
    int balloonVisibility(u64 doid) override
    {
        // visibility() hands out this very object, so it can come back as its own source.
        // Answering with the default in that case keeps the call from recursing without end.
        if (visibilitySource_ == nullptr || visibilitySource_ == this)
            return AccChatBalloonVisibilityDefault;
        int v = AccChatBalloonVisibilityDefault;
        PixAccChatBalloonVisibility* source = visibilitySource_;
        if (!FidGuardedCall(source, [&] { v = source->balloonVisibility(doid); }))
            return AccChatBalloonVisibilityDefault;
        return v;
    }

    // PixAccAvatarTrackerUser
    void onAvatarNewlyAvailable(u64 doid) override
    {
        // An avatar has one slot at most. Without this test a second report would put a duplicate
        // in the table, because freeSlot() doesn't look for the doid.
        if (doid == 0 || find(doid) >= 0)
            return;
        const int slot = freeSlot(doid);
        if (slot < 0) {
            ZLOG(sLog, 2, u"AccChatBalloons1: all %d avatar slots taken, no balloons for avatar %llu\n", maxAvs_,
                 Ull(doid));
            return;
        }
        auto av = std::make_unique<AccBalloonAvatarInfo>();
        av->doid = doid;
        for (AccChatBalloon& b : av->balloons)
            resetBalloon(b);
        const AccAvatarInfo& record = trackerRecord(doid);
        if (record.isPilot)
            pilot_ = doid;
        if (user_ != nullptr) {
            AccChatDisplayAttribute attribute{};
            user_->attrFor(doid, &attribute);
            if (attribute.flags & AccChatDisplayFlagFontColor)
                av->textColour = ColourOf(attribute);
        }
        if (visibilitySource_ != nullptr)
            av->visibility = balloonVisibility(doid);
        // The record isn't in the table yet, so tintFor() treats it as no member of the close set
        // and gives it the world alpha of 100.
        av->tint = tintFor(*av);
        av->headScreenX = std::clamp(record.headScreenX, -0.05f, 1.05f);
        av->headScreenY = record.headScreenY;
        // closeSetMembership() finds the avatar through the table, so the record has to be in its
        // slot first. The local av is empty after the move.
        slots_[static_cast<size_t>(slot)] = std::move(av);
        ++count_;
        closeSetMembership(doid, doid == pilot_, false);
    }
    void onAvatarNoLongerAvailable(u64 doid) override
    {
        const int i = find(doid);
        if (i < 0)
            return;
        // The close set holds slot indexes that are followed without a null test, so the avatar
        // leaves it while its record still exists.
        closeSetMembership(doid, false, true);
        AccBalloonAvatarInfo& av = *slots_[static_cast<size_t>(i)];
        // Clearing gives the sheet cells back. takeCell() follows a cell's owner into slots_, so
        // no cell may still name this slot once it is empty.
        for (AccChatBalloon& b : av.balloons)
            clearBalloon(av, b);
        // A line stores the slot index, which a later avatar may reuse; stopping it here keeps it
        // from being drawn to the newcomer's balloon.
        for (SpeechLine& line : speechLines_)
            if (line.avatar == i)
                line.countdown = 0;
        if (av.nameSlot >= 0)
            nameOwners_[av.nameSlot] = -1;
        slots_[static_cast<size_t>(i)].reset();
        --count_;
    }

    // PixAccChatGroupStatusListener
    void notifyChatGroupStatusChange(u64 doid, bool, bool inGroup) override
    {
        const AccBalloonAvatarInfo* av = avatar(doid);
        // The pilot's own membership isn't decided by group status.
        if (doid == pilot_ || av == nullptr)
            return;
        if (inGroup != av->groupRequest)
            closeSetMembership(doid, inGroup, false);
    }

private:
    // A short-lived line from a head to a balloon. avatar is a slot index and balloon an index
    // into its ring; the head end moves toward the balloon while countdown runs to 0, which also
    // marks a free entry.
    struct SpeechLine
    {
        int avatar = -1;
        int balloon = 0;
        float headX = 0.0f, headY = 0.0f;
        int countdown = 0;
    };

    static u32 ColourOf(const AccChatDisplayAttribute& a)
    {
        return (static_cast<u32>(a.fontColor[0]) << 16) | (static_cast<u32>(a.fontColor[1]) << 8) | a.fontColor[2];
    }

    // Without a clock the time stays 0, so timeouts don't run and the drawing deadline isn't
    // reached.
    double now() { return clock_ != nullptr ? clock_->time() : 0.0; }

    const AccAvatarInfo& trackerRecord(u64 doid)
    {
        // An empty record stands in when there is no tracker, so callers can read positions and
        // the valid flag without a null test.
        static const AccAvatarInfo none{};
        return tracker_ != nullptr ? tracker_->avatarInfo(doid) : none;
    }

    // The registry: open addressing from doid modulo the table size.
    int find(u64 doid)
    {
        // A doid of 0 means no avatar, and the empty table is ruled out before the modulo.
        if (doid == 0 || slots_.empty())
            return -1;
        const size_t n = slots_.size();
        const size_t home = static_cast<size_t>(doid % n);
        // The search doesn't stop at an empty slot, because avatars that leave make holes in a
        // chain. In a table of 8, doid 19 starts at slot 3 and is looked for in 3 to 7 and then 0
        // to 2.
        for (size_t k = 0; k < n; ++k) {
            const size_t i = (home + k) % n;
            if (slots_[i] != nullptr && slots_[i]->doid == doid)
                return static_cast<int>(i);
        }
        return -1;
    }
    // Returns the first empty slot from the doid's home onward, or -1 when the table is full. The
    // caller has to rule out a duplicate with find() first.
    int freeSlot(u64 doid)
    {
        if (slots_.empty())
            return -1;
        const size_t n = slots_.size();
        const size_t home = static_cast<size_t>(doid % n);
        for (size_t k = 0; k < n; ++k) {
            const size_t i = (home + k) % n;
            if (slots_[i] == nullptr)
                return static_cast<int>(i);
        }
        return -1;
    }
    int indexOf(const AccBalloonAvatarInfo& av) { return find(av.doid); }
    bool inCloseSet(int i) { return std::find(closeSet_.begin(), closeSet_.end(), i) != closeSet_.end(); }

    void resetBalloon(AccChatBalloon& b)
    {
        b = AccChatBalloon{};
        // A small random tilt of up to 0.01 either way, since 0.8 x 0.0125 = 0.01.
        b.tilt = 0.8f * std::uniform_real_distribution<float>(-0.0125f, 0.0125f)(random_);
    }

    void freeCell(AccChatBalloon& b)
    {
        // Cell 0 means none, so a balloon that holds no cell can be passed as well.
        if (b.cell > 0 && b.cell < SheetCells)
            cellOwners_[b.cell] = -1;
        b.cell = 0;
    }

    // Empties one balloon and returns its cell to the sheet. b must be an element of av.balloons,
    // since its index is taken from its address. A caller that keeps rank counts has to lower them
    // beforehand, because the rank is lost here.
    void clearBalloon(AccBalloonAvatarInfo& av, AccChatBalloon& b)
    {
        const int index = static_cast<int>(&b - av.balloons);
        ZLOG(sLog, 5, u"ACB: clearBalloonInfo (%lld): clearing balloon %d\n", Ll(av.doid), index);
        if (selectedDoid_ == av.doid && b.inUse && selectedId_ == b.id) {
            // If the cleared balloon was selected, the selection moves to the nearest other
            // balloon of the same avatar in overlay height, or stays cleared if there is none.
            clearSelection();
            const int i = indexOf(av);
            if (i >= 0 && inCloseSet(i)) {
                float best = 1e30f;
                for (const AccChatBalloon& other : av.balloons)
                    if (&other != &b && other.inUse && std::fabs(other.overlayY - b.overlayY) < best) {
                        best = std::fabs(other.overlayY - b.overlayY);
                        selectedDoid_ = av.doid;
                        selectedId_ = other.id;
                    }
            }
        }
        ZLOG(sLog, 5, u"ACB: clearBalloonInfo (%lld): calling clear %d\n", Ll(av.doid), index);
        // Words not yet handed to the balloon user are saved in pendingText, so handOn() can still
        // deliver them after the balloon is gone.
        if (!b.handedOn)
            for (AccChatWord& w : b.words)
                av.pendingText.push_back(std::move(w));
        // The cell has to be freed before the reset, which sets the balloon's cell number back.
        freeCell(b);
        resetBalloon(b);
        const int i = indexOf(av);
        // With one balloon less the avatar's tier may have dropped, so it is worked out again.
        if (i >= 0 && inCloseSet(i))
            closeSetMembership(av.doid, av.groupRequest, false);
    }

    // Returns the balloon that takes new words. If the current one is closed it steps to the next
    // in the ring, which is the oldest, and clears that one when it is still occupied. The current
    // index may change, so references to the earlier current balloon no longer mean the current
    // one.
    AccChatBalloon& currentOpenBalloon(AccBalloonAvatarInfo& av)
    {
        if (!av.balloons[av.currentBalloon].closed)
            return av.balloons[av.currentBalloon];
        ZLOG(sLog, 5, u"ACB: getCurrentOpenBalloon (%llu) - prior currentBalloon=%d\n", Ull(av.doid),
             av.currentBalloon);
        av.currentBalloon = (av.currentBalloon + 1) % AccBalloonsPerAvatar;
        ZLOG(sLog, 5, u"ACB: getCurrentOpenBalloon (%lld): new currBalloon = %d\n", Ll(av.doid), av.currentBalloon);
        AccChatBalloon& b = av.balloons[av.currentBalloon];
        if (b.closed) {
            // The count is corrected before clearBalloon() wipes the rank it depends on.
            if (b.ageRank >= 0 && b.ageRank <= 5)
                --av.rankCount[b.ageRank];
            clearBalloon(av, b);
        }
        b.renderedWidth = b.renderedHeight = 0;
        b.lineWidth = b.completedHeight = 0;
        b.cellCleared = false;
        return b;
    }

    // Turns the current balloon into one in use: gives it an id, a tail and a starting point at
    // the head. A balloon already in use is left unchanged, so it can be called for each word or
    // key.
    void beingEdited(AccBalloonAvatarInfo& av)
    {
        AccChatBalloon& b = currentOpenBalloon(av);
        ZLOG(sLog, 5, u"ACB: addBeingEditedChatBalloon (%lld): currBalloon=%d\n", Ll(av.doid), av.currentBalloon);
        if (b.inUse)
            return;
        if (av.doid == pilot_)
            playSound(SoundStart, pilot_);
        b.id = av.balloonId;
        av.balloonId = (av.balloonId + 1) & 0xFF;
        b.inUse = true;
        b.showTail = true;
        b.needsRender = true;
        // Rank -1 marks an open balloon; placeInOverlay() puts it lower than the closed ones,
        // nearest the head.
        b.ageRank = -1;
        const AccAvatarInfo& record = trackerRecord(av.doid);
        if (av.tier == AccBalloonTierWorld) {
            // World positions are stored relative to the pilot. The tail points start in the same
            // spot and are spread out by placeTail().
            b.worldPos = Diff(record.headPos, trackerRecord(pilot_).pos);
            for (Triple& p : b.tailPoints)
                p = b.worldPos;
        } else {
            b.overlayX = record.headScreenX;
            b.overlayY = record.headScreenY;
            // For a head outside the screen's height the balloon starts where an open one belongs,
            // as rank -1 gives 1 + 0.2 = 1.2 in placeInOverlay(). With a ratio of 0.75 that is
            // 0.279.
            if (b.overlayY < 0.0f || b.overlayY > ratio_)
                b.overlayY = static_cast<float>(1.2 * ratio_ * 0.31);
        }
        // An avatar that asked for the close set may have been waiting for a balloon to show, so
        // its request is tried again now.
        if (av.groupRequest && av.tier == AccBalloonTierWorld)
            closeSetMembership(av.doid, true, false);
    }

    // Appends a measured word to the current balloon and keeps the line cursor. When the word fits
    // neither on this line nor on another one, the balloon is closed without ending the message
    // and the word starts the next balloon.
    void addWord(AccBalloonAvatarInfo& av, AccChatWord word, bool showsText)
    {
        av.lastNewline = false;
        if (av.styleFlags != 0) {
            word.style2 = av.styleFlags;
            AccMeasureBalloonWord(&word, 0);
        }
        AccChatBalloon* b = &av.balloons[av.currentBalloon];
        if (b->lineWidth + word.width >= AccBalloonWidth && b->completedHeight + AccBalloonTextHeight >= AccBalloonHeight) {
            addNewline(av.doid, av.balloonId, false);
            b = &currentOpenBalloon(av);
        }
        // noText must be updated before beingEdited(), whose close set check admits a newcomer
        // that isn't the pilot only if one of its balloons shows text.
        if (showsText)
            b->noText = false;
        b->lineWidth += word.width;
        if (b->lineWidth >= AccBalloonWidth) {
            // A word that reaches the edge counts as the first word of a new line.
            b->lineWidth = word.width;
            b->completedHeight += AccBalloonTextHeight;
        }
        b->words.push_back(std::move(word));
        beingEdited(av);
        b->inUse = true;
        b->needsRender = true;
        b->needsLayout = true;
    }

    // Lays the words out again: the fill rule of adding words, and the cursor of rasterising.
    static void Relayout(AccChatBalloon& b)
    {
        // Two cursors are rebuilt: lineWidth and completedHeight cover all words and decide where
        // the next word fits, while renderedWidth and renderedHeight cover only words already
        // drawn and say where drawing goes on.
        b.lineWidth = b.completedHeight = 0;
        int x = 0, y = 0;
        bool any = false;
        for (const AccChatWord& w : b.words) {
            b.lineWidth += w.width;
            if (b.lineWidth >= AccBalloonWidth) {
                b.lineWidth = w.width;
                b.completedHeight += AccBalloonTextHeight;
                if (b.completedHeight >= AccBalloonHeight)
                    ZLOG(sLog, 2, u"Erasing word caused balloon text to overfill balloon!");
            }
            if (!w.rendered)
                continue;
            // The first drawn word doesn't wrap, however wide it is, so a line isn't left empty
            // above it.
            if (any && x + w.width > AccBalloonWidth - 1) {
                x = 0;
                y += AccBalloonTextHeight;
            }
            x += w.width;
            any = true;
        }
        b.renderedWidth = x;
        b.renderedHeight = y;
        b.fill = FillFor(x, y);
    }

    void eraseLastWord(AccChatBalloon& b)
    {
        AccChatWord& w = b.words.back();
        if (w.rendered && sheet_ != nullptr) {
            const double start = now();
            // Erased pixels are whitened at once instead of waiting for rasterise(), so the time
            // is added to the debt that rasterise() pays off.
            fillWhite(w.sheetX, w.sheetY, w.width, AccBalloonTextHeight);
            renderDebt_ += now() - start;
        }
        b.renderedWidth -= w.width;
        // A width below 1 means the cursor has come back to the start of its line and has to find
        // the end of the line above, which takes a full new layout.
        const bool relayout = b.renderedWidth < 1;
        b.words.pop_back();
        if (relayout) {
            Relayout(b);
        } else {
            // The remaining words keep their pixels, so the cursor just moved back is kept.
            // Relayout() still runs to correct the line cursor for the next word.
            const int rw = b.renderedWidth, rh = b.renderedHeight;
            Relayout(b);
            b.renderedWidth = rw;
            b.renderedHeight = rh;
            b.fill = FillFor(rw, rh);
        }
    }

    // Joins the words not yet delivered and gives them to the balloon user as one text of at most
    // 1,024 units. The received words are used, not the masked ones.
    void handOn(AccBalloonAvatarInfo& av)
    {
        std::u16string text;
        auto append = [&](const AccChatWord& w) {
            const size_t room = MaxHandedOnUnits - std::min<size_t>(MaxHandedOnUnits, text.size());
            text += w.text.substr(0, room);
        };
        for (const AccChatWord& w : av.pendingText)
            append(w);
        // The step after the current balloon is the oldest in the ring and the last step is the
        // current one, so the text comes out in the order spoken. handedOn keeps a balloon from
        // being delivered twice.
        for (int k = 1; k <= AccBalloonsPerAvatar; ++k) {
            AccChatBalloon& b = av.balloons[(av.currentBalloon + k) % AccBalloonsPerAvatar];
            if (!b.inUse || b.handedOn)
                continue;
            for (const AccChatWord& w : b.words)
                append(w);
            b.handedOn = true;
        }
        if (!text.empty() && user_ != nullptr)
            user_->onBalloonText(av.doid, text.c_str());
        av.pendingText.clear();
    }

    // Moves the closed balloons one rank older and counts the ranks anew. A balloon passing rank 5
    // is cleared. With push, a balloon outside the close set is also treated as closed 8 units
    // earlier, so one of age 10 becomes 18 and nears its fade at 32.
    void age(AccBalloonAvatarInfo& av, bool push)
    {
        std::fill(std::begin(av.rankCount), std::end(av.rankCount), 0);
        const int i = indexOf(av);
        for (AccChatBalloon& b : av.balloons) {
            if (!b.closed)
                continue;
            ++b.ageRank;
            if (b.ageRank > 5) {
                clearBalloon(av, b);
                continue;
            }
            ++av.rankCount[b.ageRank];
            if (push && !(i >= 0 && inCloseSet(i)))
                b.closeTime -= 8.0;
        }
    }

    void setStyleFlags(AccBalloonAvatarInfo& av, int flags)
    {
        const int previous = av.styleFlags;
        av.styleFlags = flags;
        // Measures the words of the open and closed balloons again with the flags and reports
        // whether one of them overflows. The drawing cursor is put back after Relayout(), because
        // the pixels already drawn haven't moved.
        auto remeasure = [&](int f) {
            bool overfull = false;
            for (AccChatBalloon& b : av.balloons) {
                if (!b.inUse)
                    continue;
                for (AccChatWord& w : b.words) {
                    w.style2 = f;
                    AccMeasureBalloonWord(&w, 0);
                }
                const int rw = b.renderedWidth, rh = b.renderedHeight;
                Relayout(b);
                b.renderedWidth = rw;
                b.renderedHeight = rh;
                b.fill = FillFor(rw, rh);
                overfull = overfull || b.completedHeight >= AccBalloonHeight;
            }
            return overfull;
        };
        if (remeasure(flags)) {
            ZLOG(sLog, 2, u"Changing font attributes caused balloon text to overfill balloon!");
            // When the new style doesn't fit, the words already there go back to the previous
            // flags.
            remeasure(previous);
        }
    }

    void setAvatarTextColor(u64 doid, u32 colour)
    {
        ZLOG(sLog, 5, u"AccChatBalloons1::setAvatarTextColor - received chat color %x for av %llu\n", colour, Ull(doid));
        const int i = find(doid);
        if (i < 0) {
            ZLOG(sLog, 5, u"AccChatBalloons1::setAvatarTextColor - could not find av %llu, discarding color\n",
                 Ull(doid));
            return;
        }
        AccBalloonAvatarInfo& av = *slots_[static_cast<size_t>(i)];
        if (av.textColour == colour)
            return;
        av.textColour = colour;
        // Giving up the name slot makes rasterise() draw the tag again in the new colour.
        if (av.nameSlot >= 0) {
            nameOwners_[av.nameSlot] = -1;
            av.nameSlot = -1;
        }
        for (AccChatBalloon& b : av.balloons) {
            if (!b.inUse)
                continue;
            for (AccChatWord& w : b.words) {
                w.colour = colour;
                // Pixels carry the old colour, so the words are marked as not drawn, the cursor
                // returns to the start and the cell is whitened before they are drawn again.
                w.rendered = false;
            }
            b.renderedWidth = b.renderedHeight = 0;
            b.cellCleared = false;
            b.needsRender = true;
        }
    }

    // The close set (at most seven avatars shown in the overlay).
    int wantedTier(const AccBalloonAvatarInfo& av)
    {
        // The tier says how much the avatar has to show. A balloon without text ranks below one
        // with text, except for the pilot, for whom any balloon in use counts as text.
        bool any = false, text = false;
        for (const AccChatBalloon& b : av.balloons)
            if (b.inUse) {
                any = true;
                text = text || !b.noText;
            }
        if (!any)
            return AccBalloonTierNoBalloons;
        return text || av.doid == pilot_ ? AccBalloonTierText : AccBalloonTierNoText;
    }
    double distanceToPilot(u64 doid)
    {
        return Diff(trackerRecord(doid).pos, trackerRecord(pilot_).pos).length();
    }
    // True when a is less important than b.
    bool lessImportant(int tierA, int visA, double distA, int tierB, int visB, double distB)
    {
        // Tier decides first, then visibility, then distance: the lower value loses, and on a tie
        // the avatar farther from the pilot does.
        if (tierA != tierB)
            return tierA < tierB;
        if (visA != visB)
            return visA < visB;
        return distA > distB;
    }

    // The one place where avatars enter, leave or change tier in the close set. An avatar of low
    // or hidden visibility has its request turned down, unless it is the pilot or the call is
    // forced. The request is remembered in groupRequest, so it can be tried again when balloons or
    // visibility change.
    void closeSetMembership(u64 doid, bool request, bool forced)
    {
        const int i = find(doid);
        if (i < 0)
            return;
        AccBalloonAvatarInfo& av = *slots_[static_cast<size_t>(i)];
        if (!forced && doid != pilot_ &&
            (av.visibility == AccChatBalloonVisibilityLowPriority || av.visibility == AccChatBalloonVisibilityHidden))
            request = false;
        av.groupRequest = request;
        const bool member = inCloseSet(i);
        if (!request) {
            if (member)
                leave(i);
            return;
        }
        const int tier = wantedTier(av);
        // A member may change to another tier, but a newcomer is let in only with text to show.
        if (tier == av.tier || (tier != AccBalloonTierText && !member))
            return;
        ZLOG(sLog, 5, u"AccBalloons: Changing Av priority to %d, default is %s, visibility is %s.\n", tier, u"HIGH",
             VisibilityWord(av.visibility));
        if (member) {
            av.tier = tier;
            return;
        }
        if (static_cast<int>(closeSet_.size()) >= AccCloseSetSize) {
            int worst = -1;
            // The newcomer's own standing is the mark to beat, so a member is put out only if it
            // is less important. The pilot's balloons aren't candidates, and a pilot coming in
            // accepts the first other member as a start and then looks for a worse one.
            int worstTier = AccBalloonTierText, worstVis = av.visibility;
            double worstDist = distanceToPilot(doid);
            const bool newcomerIsPilot = doid == pilot_;
            for (int m : closeSet_) {
                const AccBalloonAvatarInfo& o = *slots_[static_cast<size_t>(m)];
                if (o.doid == pilot_)
                    continue;
                const double d = distanceToPilot(o.doid);
                if ((newcomerIsPilot && worst < 0) || lessImportant(o.tier, o.visibility, d, worstTier, worstVis, worstDist)) {
                    worst = m;
                    worstTier = o.tier;
                    worstVis = o.visibility;
                    worstDist = d;
                }
            }
            if (worst < 0)
                return;
            leave(worst);
        }
        closeSet_.push_back(i);
        av.tier = AccBalloonTierText;
        av.columnX = av.previousColumnX = av.columnTargetX = trackerRecord(doid).screenX;
        // The next arrangeColumns() raises the counter to 16 and sorts at once, so the new column
        // doesn't wait at the end of the order.
        arrangeCounter_ = 15;
        worldToOverlay(av);
        av.styleFlags = 0;
        // The alpha depends on membership, so the tint is computed after the index has joined the
        // set.
        av.tint = tintFor(av);
    }

    // Takes a member out and puts its balloons back into the world. The index must be in the set,
    // as the erase uses the search result directly; the tint comes after the erase so that it gets
    // the world alpha.
    void leave(int i)
    {
        closeSet_.erase(std::find(closeSet_.begin(), closeSet_.end(), i));
        AccBalloonAvatarInfo& av = *slots_[static_cast<size_t>(i)];
        av.tier = AccBalloonTierWorld;
        overlayToWorld(av);
        av.styleFlags = 0;
        av.tint = tintFor(av);
    }

    u32 tintFor(const AccBalloonAvatarInfo& av)
    {
        // Super high priority is plain opaque white. Others get the doid's colour mixed with
        // white, at alpha 235 in the close set and 100 in the world.
        if (av.visibility == AccChatBalloonVisibilitySuperHighPriority)
            return 0xFFFFFFFFu;
        const int i = find(av.doid);
        const bool member = i >= 0 ? inCloseSet(i) : false;
        const u32 alpha = member ? 235u : 100u;
        return (alpha << 24) | Lighten(GraColorForDoid(av.doid), 0.3);
    }

    // Balloons keep their place on screen when the avatar moves between the world and the overlay.
    void worldToOverlay(AccBalloonAvatarInfo& av)
    {
        const Triple pilotPos = trackerRecord(pilot_).pos;
        auto project = [&](const Triple& relative, float* x, float* y) {
            AccProjectToOverlay(Sum(relative, pilotPos), cameraPos_, cameraOri_, fov_, ratio_, x, y);
        };
        for (AccChatBalloon& b : av.balloons) {
            if (!b.inUse)
                continue;
            project(b.worldPos, &b.overlayX, &b.overlayY);
            for (int i = 0; i < 6; ++i)
                project(b.tailPoints[i], &b.tailX[i], &b.tailY[i]);
            // A balloon that would land in the lowest quarter of the screen starts just above the
            // top edge instead: with a ratio of 0.75, one below 0.5625 is put at -0.093.
            if (b.overlayY > 0.75 * ratio_)
                b.overlayY = static_cast<float>(-0.124 * ratio_);
            b.velocityX = b.velocityY = 0.0f;
        }
    }
    void overlayToWorld(AccBalloonAvatarInfo& av)
    {
        // The eye is relative to the pilot, like the stored positions. An overlay point has no
        // depth, so the avatar's distance from the camera is used.
        const Triple eye = Diff(cameraPos_, trackerRecord(pilot_).pos);
        auto cast = [&](float x, float y) {
            return Sum(eye, Scaled(AccOverlayRay(x, y, cameraOri_, fov_, ratio_), av.cameraDistance));
        };
        for (AccChatBalloon& b : av.balloons) {
            if (!b.inUse)
                continue;
            b.worldPos = b.worldTarget = cast(b.overlayX, b.overlayY);
            if (b.showTail)
                for (int i = 0; i < 6; ++i)
                    b.tailPoints[i] = cast(b.tailX[i], b.tailY[i]);
        }
    }

    void startSpeechLine(int i)
    {
        AccBalloonAvatarInfo& av = *slots_[static_cast<size_t>(i)];
        // Twenty lines are kept in a ring, so a new one overwrites the oldest. The countdown of 10
        // is used up one per drawing.
        SpeechLine& line = speechLines_[nextSpeechLine_];
        nextSpeechLine_ = (nextSpeechLine_ + 1) % 20;
        line.avatar = i;
        line.balloon = av.currentBalloon;
        line.headX = av.headScreenX;
        line.headY = av.headScreenY;
        line.countdown = 10;
    }

    // Placement and motion, once per step.
    void frame()
    {
        // Frozen balloons keep their columns, head positions and ranks; their motion toward the
        // last targets goes on.
        if (!frozen_)
            arrangeColumns();
        // Closed balloons grow one rank older after more than 240 steps even when nobody speaks.
        if (!frozen_ && stepCount_ - lastAgeStep_ > 240) {
            lastAgeStep_ = stepCount_;
            for (auto& slot : slots_)
                if (slot != nullptr)
                    age(*slot, false);
        }
        for (auto& slot : slots_) {
            if (slot == nullptr)
                continue;
            AccBalloonAvatarInfo& av = *slot;
            // Runs before placement, since it can shift balloons within the ring.
            reclaim(av);
            const AccAvatarInfo& record = trackerRecord(av.doid);
            av.onRecord = record.valid != 0;
            if (!av.onRecord)
                continue;
            if (!frozen_) {
                av.headScreenX = std::clamp(record.headScreenX, -0.05f, 1.05f);
                av.headScreenY = record.headScreenY;
                av.cameraDistance = Diff(record.headPos, cameraPos_).length();
            }
            if (av.tier == AccBalloonTierWorld) {
                placeInWorld(av, record);
                // The anchor is what a balloon handle reports and where the head-room ray starts:
                // above the head in the world, at a fixed distance along the column's ray in the
                // overlay.
                av.anchor = Sum(record.headPos, Scaled(up_, chatOffset() + 0.6));
                av.scale = 1.0;
            } else {
                placeInOverlay(av);
                const Triple ray = AccOverlayRay(av.columnX, static_cast<float>(ratio_ * 0.4), cameraOri_, fov_, ratio_);
                av.anchor = Sum(cameraPos_, Scaled(ray, chat2dSize_));
                // The scale is relative to a field of view of 40 degrees, where it is 1. At 60
                // degrees it is 0.577 / 0.364, about 1.59.
                av.scale = std::tan(fov_ * M_PI / 360.0) / std::tan(20.0 * M_PI / 180.0);
            }
        }
        // Three separate passes: placement sets targets, move() brings balloons nearer to them,
        // and the tails are hung from the positions just reached.
        for (auto& slot : slots_)
            if (slot != nullptr)
                move(*slot);
        for (auto& slot : slots_)
            if (slot != nullptr && slot->onRecord)
                placeTail(*slot, trackerRecord(slot->doid));
    }

    double chatOffset() { return chatOffset_; }
    void readAnchorSettings()
    {
        chatOffset_ = environment_ != nullptr ? environment_->doubleVariable(StringId(u"ChatOffset"), -0.3) : -0.3;
        chat2dSize_ = environment_ != nullptr ? environment_->doubleVariable(StringId(u"Chat2dSize"), 4.5) : 4.5;
    }

    void arrangeColumns()
    {
        if (closeSet_.empty())
            return;
        for (int i : closeSet_) {
            AccBalloonAvatarInfo& av = *slots_[static_cast<size_t>(i)];
            const AccAvatarInfo& record = trackerRecord(av.doid);
            // Shifts of up to 0.01 are ignored, so a column doesn't tremble with small movements
            // of its avatar.
            if (std::fabs(record.screenX - av.columnTargetX) > 0.01f)
                av.columnTargetX = record.screenX;
            av.columnTargetY = record.screenY;
            av.previousColumnX = av.columnX;
        }
        // Sorting on one call in 16 keeps columns from changing places constantly. The set's order
        // is the left-to-right order AccArrangeBalloonColumns() works with, and the stable sort
        // leaves equal targets as they were.
        if (++arrangeCounter_ >= 16) {
            arrangeCounter_ = 0;
            std::stable_sort(closeSet_.begin(), closeSet_.end(), [&](int a, int b) {
                return slots_[static_cast<size_t>(a)]->columnTargetX < slots_[static_cast<size_t>(b)]->columnTargetX;
            });
        }
        std::vector<AccBalloonColumn> columns;
        for (int i : closeSet_) {
            const AccBalloonAvatarInfo& av = *slots_[static_cast<size_t>(i)];
            columns.push_back({av.columnTargetX, av.previousColumnX, av.columnX});
        }
        AccArrangeBalloonColumns(&columns);
        // columns was filled in the order of closeSet_, so the same index leads back to the
        // avatar.
        for (size_t k = 0; k < closeSet_.size(); ++k)
            slots_[static_cast<size_t>(closeSet_[k])]->columnX = columns[k].x;
    }

    // Sets the target height above the head. An open balloon sits at the base; closed ones add
    // their rise and a step for each place back in the ring. With baseHeight 0, s = 1, the second
    // balloon closed 16 ago wants 0.75 + 0.6 + 0.8 = 2.15.
    void placeInWorld(AccBalloonAvatarInfo& av, const AccAvatarInfo& record)
    {
        const double base = av.baseHeight + 0.6;
        const double s = AccWorldBalloonScale(av.cameraDistance, fov_, av.balloons[av.currentBalloon].sizeFactor, true);
        const double t = now();
        const Triple pilotPos = trackerRecord(pilot_).pos;
        for (int k = 1; k <= AccBalloonsPerAvatar; ++k) {
            AccChatBalloon& b = av.balloons[(av.currentBalloon - (k - 1) + AccBalloonsPerAvatar) % AccBalloonsPerAvatar];
            if (!b.inUse)
                continue;
            double wanted = base;
            if (b.closed)
                wanted = AccWorldBalloonRise(t - b.closeTime) + base + k * s * 0.4;
            // The height only grows, so a balloon doesn't sink back when the scale or the base
            // gets smaller.
            if (wanted > b.height)
                b.height = wanted;
            b.worldTarget = Diff(Sum(record.headPos, Scaled(up_, b.height)), pilotPos);
        }
    }

    void placeInOverlay(AccBalloonAvatarInfo& av)
    {
        const double a = ratio_;
        const float w = static_cast<float>(width_);
        for (AccChatBalloon& b : av.balloons) {
            if (!b.inUse)
                continue;
            b.targetX = av.columnX;
            // Older ranks sit higher. With a ratio of 0.75 an open balloon, rank -1, aims at
            // 0.279, rank 0 at 0.2325 and rank 4 at 0.0465.
            b.targetY = static_cast<float>((1.0 - 0.2 * b.ageRank) * a * 0.31);
        }
        // Stack groups from the newest balloon back; a group never reaches below the limit.
        float limit = static_cast<float>(a * 0.4) - av.overlayOffset;
        int k = 0;
        while (k < AccBalloonsPerAvatar) {
            // Balloons of the same closed rank form a group and are stacked as one message. Open
            // balloons and those of rank 5 stand alone. The lead itself passes the test in the
            // loop, so a group has at least one member and k moves on.
            const int first = (av.currentBalloon - k + AccBalloonsPerAvatar) % AccBalloonsPerAvatar;
            AccChatBalloon& lead = av.balloons[first];
            if (!lead.inUse) {
                ++k;
                continue;
            }
            int size = 1;
            if (lead.ageRank >= 0 && lead.ageRank < 5)
                size = std::max(1, av.rankCount[lead.ageRank]);
            std::vector<AccChatBalloon*> group;
            for (int m = 0; m < size && k + m < AccBalloonsPerAvatar; ++m) {
                AccChatBalloon& b = av.balloons[(first - m + AccBalloonsPerAvatar) % AccBalloonsPerAvatar];
                if (!b.inUse || b.ageRank != lead.ageRank)
                    break;
                group.push_back(&b);
            }
            float y = lead.targetY;
            float top = y;
            for (size_t m = 0; m < group.size(); ++m) {
                AccChatBalloon& b = *group[m];
                b.targetY = y;
                // Pixel sizes divided by the screen width are overlay units. The balloon being
                // edited and the balloons above a named one need one line more.
                float h = (2.0f * AccBalloonMargin / w + b.fill * AccBalloonHeight / w) * b.sizeFactor;
                if (av.doid == pilot_ && !b.closed && editing_)
                    h += AccBalloonTextHeight / w;
                if (av.nameSlot >= 0 && m > 0)
                    h += AccBalloonTextHeight / w;
                top = y - h;
                y = top;
            }
            // A group reaching below the limit is lifted as a whole, which keeps its inner
            // spacing; its top then becomes the limit for the next older group.
            if (lead.targetY > limit) {
                const float excess = lead.targetY - limit;
                for (AccChatBalloon* b : group)
                    b->targetY -= excess;
                top -= excess;
            }
            limit = top;
            if (av.nameSlot >= 0 && lead.showName)
                limit -= AccBalloonTextHeight / w;
            k += static_cast<int>(group.size());
        }
    }

    // In the world a balloon covers 30 percent of the remaining way per step. In the overlay it
    // follows a damped spring: half of the old velocity plus a twentieth of the gap.
    void move(AccBalloonAvatarInfo& av)
    {
        for (AccChatBalloon& b : av.balloons) {
            if (!b.inUse)
                continue;
            if (av.tier == AccBalloonTierWorld) {
                b.worldPos = Sum(b.worldPos, Scaled(Diff(b.worldTarget, b.worldPos), 0.3));
            } else {
                b.accelerationX = 0.05f * (b.targetX - b.overlayX);
                b.accelerationY = 0.05f * (b.targetY - b.overlayY);
                b.velocityX = b.velocityX * 0.5f + b.accelerationX;
                b.velocityY = b.velocityY * 0.5f + b.accelerationY;
                b.overlayX += b.velocityX;
                // Once aged past rank 0 a balloon may rise but not sink, while open and freshly
                // closed ones go both ways.
                if (b.velocityY < 0.0f || b.ageRank < 1)
                    b.overlayY += b.velocityY;
            }
            // A shown balloon grows toward full size by 15 percent of what is missing, so 0 would
            // become 0.15 and then 0.2775. One that isn't shown shrinks to 70 percent per step.
            if (b.shown)
                b.sizeFactor += 0.15f * (1.0f - b.sizeFactor);
            else
                b.sizeFactor *= 0.7f;
        }
    }

    // Gives back one closed balloon without text a moment after it closed, and closes the gap in
    // the ring. One balloon per call is enough, as it runs on every frame().
    void reclaim(AccBalloonAvatarInfo& av)
    {
        const double t = now();
        for (int idx = 0; idx < AccBalloonsPerAvatar; ++idx) {
            AccChatBalloon& b = av.balloons[idx];
            if (!(b.inUse && b.closed && b.noText && t - b.closeTime > 1.0))
                continue;
            ZLOG(sLog, 5, u"Reclaiming balloon %d for doid(%llu)\n", idx, Ull(av.doid));
            if (b.ageRank >= 0 && b.ageRank <= 5)
                --av.rankCount[b.ageRank];
            clearBalloon(av, b);
            int j = idx;
            // Newer balloons move back one place each. With the current one at 3 and a gap at 1,
            // balloon 2 goes to 1, 3 goes to 2, and 2 becomes current. Cells travel along
            // unchanged, because cellOwners_ names the avatar and not the ring index.
            while (j != av.currentBalloon) {
                const int next = (j + 1) % AccBalloonsPerAvatar;
                ZLOG(sLog, 5, u"Copying balloon for av(%llu), nextIdx:%d to balloonIdx:%d\n", Ull(av.doid), next, j);
                av.balloons[j] = std::move(av.balloons[next]);
                j = next;
            }
            // The vacated place is reset, or its cell number would be held by two balloons.
            resetBalloon(av.balloons[av.currentBalloon]);
            av.currentBalloon = (av.currentBalloon + AccBalloonsPerAvatar - 1) % AccBalloonsPerAvatar;
            return;
        }
    }

    // Typing. Completed words are sent at once; the balloon shows them when they come back.
    bool mayChat()
    {
        if (pilotAvatar_ == nullptr)
            return false;
        u32 words[2] = {0, 0};
        PiWobAvatar* pilot = pilotAvatar_;
        if (!FidGuardedCall(pilot, [&] { pilot->privileges(words); }))
            return false;
        // The privileges are bits in two 32-bit words: an id of 37, for instance, would be bit 5
        // of the second word. Without a pilot avatar or an answer the result is false.
        return (words[AvPrivIdCanChat / 32] >> (AvPrivIdCanChat % 32)) & 1u;
    }

    std::u16string balloonText(const AccChatBalloon& b)
    {
        std::u16string t;
        for (const AccChatWord& w : b.words)
            t += w.text;
        return t;
    }
    int balloonIdOf(const AccBalloonAvatarInfo& av)
    {
        // An id of 255 means that none has been given to the balloon yet, so the id the next one
        // will get is used.
        const AccChatBalloon& b = av.balloons[av.currentBalloon];
        return b.id != 255 ? b.id : av.balloonId;
    }

    void sendNewline(const std::u16string& text, int id)
    {
        if (sender_ != nullptr)
            sender_->sendNewline(text.c_str(), static_cast<u8>(id), true);
    }

    // Sends one typed word. It is measured against the open balloon but not added to it, since the
    // balloon fills when the word comes back; if it wouldn't fit, the newline goes out first. The
    // word is sent as the filter returns it.
    void sendTyped(const std::u16string& text)
    {
        const int i = find(pilot_);
        if (text.empty() || i < 0)
            return;
        AccBalloonAvatarInfo& av = *slots_[static_cast<size_t>(i)];
        AccChatBalloon& b = currentOpenBalloon(av);
        AccChatWord word;
        word.text = word.display = text;
        word.style = 1;
        AccMeasureBalloonWord(&word, av.styleFlags);
        if (b.lineWidth + word.width > AccBalloonWidth - 1 &&
            b.completedHeight + AccBalloonTextHeight > AccBalloonHeight - 1 && sender_ != nullptr) {
            const bool byBalloon =
                environment_ != nullptr && environment_->integerVariable(StringId(u"chatMessageByBalloon"), 0) != 0;
            sender_->sendNewline(balloonText(b).c_str(), static_cast<u8>(balloonIdOf(av)), byBalloon);
        }
        if (sender_ != nullptr)
            sender_->sendText(filtered(text).c_str(), AccMessageTriggerTyped);
    }

    void clearEdit() { setEditLine(u""); }

    // The edit line's text (empty while the balloons do not operate).
    std::u16string editLine()
    {
        // Without an edit box, or with null text, this is an empty string, so callers test only
        // for empty.
        const WChar* text = editBox_ != nullptr ? editBox_->text() : nullptr;
        return text != nullptr ? std::u16string(text) : std::u16string();
    }
    void setEditLine(const std::u16string& text)
    {
        if (editBox_ != nullptr)
            editBox_->setText(text.c_str());
        redrawEditLine();
    }
    // Hands a key to the edit line, which asks the edit-box user first.
    void toEditLine(WChar c)
    {
        if (editBox_ == nullptr)
            return;
        UiEvent e;
        e.type = UiEventTypeCharacter;
        e.value1 = c;
        editBox_->widgit()->uiEventSink()->onUiEvent(e);
        redrawEditLine();
    }

    void feedCharacter(WChar c)
    {
        UiEvent e;
        e.type = UiEventTypeCharacter;
        e.value1 = c;
        onCharacter(e);
    }

    // Handles one typed character. Without the chat privilege the event is marked as handled and
    // dropped. Enter and backspace have their own methods; other characters must be printable and
    // typing mustn't be suppressed.
    void onCharacter(UiEvent& event)
    {
        const int i = find(pilot_);
        if (!mayChat()) {
            event.result = 1;
            return;
        }
        if (i < 0)
            return;
        AccBalloonAvatarInfo& av = *slots_[static_cast<size_t>(i)];
        // The first accepted key ends the typing hint for good, as showHelperTag() tests typed_.
        typed_ = true;
        removeHelperTag();
        const WChar c = event.character();
        if (c == 13) {
            enter(av);
        } else if (c == 8) {
            backspace(av);
        } else if (c < 32 || c > 126 || typingSuppressed_) {
            return;
        } else {
            editing_ = true;
            // shown is set twice because beingEdited() may step from a closed balloon to a fresh
            // one; both the old and the new current balloon are then shown.
            av.balloons[av.currentBalloon].shown = true;
            beingEdited(av);
            av.balloons[av.currentBalloon].shown = true;
            toEditLine(c);
            // A word about to pass the balloon's edge is sent (pasted words are sent at their spaces).
            AccChatWord word;
            word.text = word.display = pasting_ ? std::u16string() : editLine();
            AccMeasureBalloonWord(&word, 0);
            // Feeds a space through the same path, which sends the word and empties the edit line.
            // The nested call therefore finds nothing to measure and stops there.
            if (!word.text.empty() && spaceWidth() + word.width + AccBalloonTextHeight > AccBalloonWidth - 1)
                feedCharacter(u' ');
        }
        event.result = 1;
    }

    int spaceWidth()
    {
        // Measured on first use and kept; -1 means not measured yet.
        if (spaceWidth_ < 0) {
            AccChatWord space;
            space.text = space.display = u" ";
            space.style = 1;
            AccMeasureBalloonWord(&space, 0);
            spaceWidth_ = space.width;
        }
        return spaceWidth_;
    }

    // Ends the message. A closed balloon sends just an empty newline, text in the edit line is
    // sent as a last word before the newline, and a balloon with words but an empty edit line
    // sends the newline once.
    void enter(AccBalloonAvatarInfo& av)
    {
        AccChatBalloon& b = av.balloons[av.currentBalloon];
        const std::u16string edit = editLine();
        if (b.closed) {
            sendNewline(u"", balloonIdOf(av));
            hitEnterLast_ = true;
            clearEdit();
            return;
        }
        // The full message is put together before sendTyped() and clearEdit(), because afterwards
        // the edit line is empty and the current balloon may have changed.
        const std::u16string t = balloonText(b) + edit;
        if (!edit.empty()) {
            ZLOG(sLog, 5, u"Enter with edit box string, sending nextMsg == true, hitEnterLast_ == true\n");
            sendTyped(edit);
            sendNewline(t, balloonIdOf(av));
            hitEnterLast_ = true;
            clearEdit();
        } else if (t.empty()) {
            // Nothing was said: the balloon is given up here and the others are told it ended.
            b.inUse = false;
            av.balloonId = av.currentBalloon;
            av.currentBalloon = (av.currentBalloon + AccBalloonsPerAvatar - 1) % AccBalloonsPerAvatar;
            sendNewline(u"", av.balloonId);
            hitEnterLast_ = true;
        } else if (!hitEnterLast_) {
            ZLOG(sLog, 5, u"Enter with balloonText, sending nextMsg == true, hitEnterLast_ == true\n");
            sendNewline(t, balloonIdOf(av));
            hitEnterLast_ = true;
        }
        editing_ = false;
    }

    void backspace(AccBalloonAvatarInfo& av)
    {
        // Goes from the inside out: characters in the edit line first, then the last word sent,
        // which disappears when the backspace comes back, and at last the empty balloon itself,
        // which shrinks away in move().
        if (!editLine().empty()) {
            toEditLine(8);
            return;
        }
        AccChatBalloon& b = av.balloons[av.currentBalloon];
        if (b.closed)
            return;
        if (!b.words.empty()) {
            ZLOG(sLog, 5, u"Backspace with balloon.closed == false, setting hitEnterLast_ == false \n");
            if (sender_ != nullptr)
                sender_->sendBackspace();
            hitEnterLast_ = false;
            return;
        }
        if (editing_) {
            editing_ = false;
            playSound(SoundPop, pilot_);
        }
        b.shown = false;
    }

    // The edit-box user: true when the balloons consumed the character.
    bool editLineKey(WChar c)
    {
        // Called by the edit box for a character before it is inserted, which also restarts the
        // idle time. Escape, 27, is swallowed. A terminator sends the line with the terminator
        // added, except while pasting.
        lastActivity_ = now();
        if (c == 27)
            return true;
        if (IsWordTerminator(c) && !pasting_) {
            ZLOG(sLog, 5, u"Hit word terminator, sending word, hitEnterLast_ == false \n");
            sendTyped(editLine() + c);
            hitEnterLast_ = false;
            clearEdit();
            return true;
        }
        if (PixUISoundPlayer* ui = soundManager_ != nullptr ? soundManager_->uiSoundPlayer() : nullptr)
            ui->playTyping(c, 1.0);
        return false;
    }

    void focusGained() { hasFocus_ = true; }
    void focusLost()
    {
        // The balloon user is told, so it can react to the loss; the text in the edit line stays.
        hasFocus_ = false;
        if (user_ != nullptr)
            user_->onBalloonFocusLost();
    }

    // The hidden edit line the user types into; its text is drawn into the sheet's edit strip.
    void makeEditLine()
    {
        editBox_ = NewWidgitEditBox();
        editBox_->setFontName("ZamtaChat2");
        editBox_->setFontPointSize(AccBalloonTextHeight);
        editBox_->setWidth(AccBalloonWidth);
        editBox_->setHeight(AccBalloonHeight);
        editBox_->setTextColor(static_cast<int>(pilotColour_));
        editBox_->setText(u"");
        editBox_->setEventQueue(queue_);
        editBox_->setUser(&editUser_);
        editBox_->setEditState(EditBoxStateIdle);
        editBox_->setRunMode(RunModeOperating);
    }
    void releaseEditLine()
    {
        if (editBox_ == nullptr)
            return;
        // The pointer is cleared after deletion, and editLine() then returns an empty text.
        editBox_->widgit()->setVisible(false);
        editBox_->deleteMe();
        editBox_ = nullptr;
    }

    void typingTimeouts()
    {
        const double t = now();
        const int i = find(pilot_);
        // After 3 units without a key an unfinished word is sent as it stands. After 60 with an
        // empty edit line the open balloon is ended by a newline, unless Enter already did that.
        if (t - lastActivity_ > 3.0) {
            if (const std::u16string edit = editLine(); !edit.empty()) {
                ZLOG(sLog, 5, u"Send Message timeout, setting hitEnterLast_ == false \n");
                sendTyped(edit);
                hitEnterLast_ = false;
                clearEdit();
                lastActivity_ = t;
            } else if (t - lastActivity_ > 60.0 && !hitEnterLast_ && i >= 0) {
                AccBalloonAvatarInfo& av = *slots_[static_cast<size_t>(i)];
                const AccChatBalloon& b = av.balloons[av.currentBalloon];
                if (b.inUse && !b.closed) {
                    sendNewline(u"", balloonIdOf(av));
                    hitEnterLast_ = true;
                }
            }
        }
        const u64 pace = environment_ != nullptr ? environment_->integerVariable(StringId(u"chatBalloonPace"), 8) : 8;
        // One queued word per pace steps, every eighth by default; a pace of 0 holds the queue.
        // Setting lastActivity_ keeps the timeouts above from cutting in while the queue is being
        // sent.
        if (!paced_.empty() && pace > 0 && static_cast<u64>(stepCount_) % pace == 0) {
            AccChatWord w = std::move(paced_.front());
            paced_.erase(paced_.begin());
            lastActivity_ = t;
            if (!w.text.empty()) {
                sendTyped(w.text);
            } else if (i >= 0) {
                sendNewline(u"", slots_[static_cast<size_t>(i)]->balloonId);
                hitEnterLast_ = true;
            }
        }
    }

    // The sheet: words are drawn once into their balloon's cell within the time budget.
    void fillWhite(int x, int y, int width, int height)
    {
        // Drawing is clipped to the sheet, so a rectangle partly outside can be passed. The same
        // rectangle is noted for upload, which is why text drawn into it afterwards needs no mark
        // of its own.
        const GrasterDesc& d = sheet_->desc();
        for (int row = std::max(0, y); row < std::min(d.height, y + height); ++row)
            for (int col = std::max(0, x); col < std::min(d.width, x + width); ++col)
                *reinterpret_cast<u32*>(d.pixel(col, row)) = 0xFFFFFFu;
        markDirty(x, y, width, height);
    }
    // Cells are counted along the rows: cell 7 lies in column 2, row 1, at x = 201, y = 60.
    static int CellX(int cell) { return (cell % 5) * 100 + 1; }
    static int CellY(int cell) { return (cell / 5) * 60; }
    // Name tags are stacked four to a column in the top row, starting at column 2: slots 0 to 3 at
    // x = 201, 4 to 7 at 301 and 8 to 11 at 401. That keeps them clear of the frame images and the
    // balloon cells.
    static int NameX(int slot) { return ((slot / 4 + 2) % 5) * 100 + 1; }
    static int NameY(int slot) { return (slot % 4 + 4 * ((slot / 4 + 2) / 5)) * AccBalloonTextHeight; }

    // Finds a sheet cell for a balloon of the requester. If none is free, the least important
    // avatar below the requester gives up the cell of its highest-ranked balloon. Returns false
    // when nobody ranks lower; the balloon then stays without text for now.
    bool takeCell(int requester, AccChatBalloon& b)
    {
        for (int c = FirstBalloonCell; c < SheetCells; ++c)
            if (cellOwners_[c] < 0) {
                cellOwners_[c] = requester;
                b.cell = c;
                return true;
            }
        const AccBalloonAvatarInfo& me = *slots_[static_cast<size_t>(requester)];
        int loser = -1;
        for (int c = FirstBalloonCell; c < SheetCells; ++c) {
            // At this point no cell is free, so each owner is a valid slot index, provided that
            // leaving avatars have released their cells.
            const int o = cellOwners_[c];
            const AccBalloonAvatarInfo& other = *slots_[static_cast<size_t>(o)];
            if (LessImportant(other, me) && (loser < 0 || LessImportant(other, *slots_[static_cast<size_t>(loser)])))
                loser = o;
        }
        if (loser < 0)
            return false;
        AccBalloonAvatarInfo& l = *slots_[static_cast<size_t>(loser)];
        AccChatBalloon* giver = nullptr;
        for (AccChatBalloon& x : l.balloons)
            if (x.cell > 0 && (giver == nullptr || x.ageRank > giver->ageRank))
                giver = &x;
        const int cell = giver->cell;
        // The giver's words are marked as not drawn and its cursor is reset, so it can be drawn
        // again in full once it gets another cell.
        for (AccChatWord& w : giver->words)
            w.rendered = false;
        giver->fill = 0.0f;
        giver->renderedWidth = giver->renderedHeight = 0;
        giver->cell = 0;
        giver->cellCleared = false;
        giver->needsRender = true;
        cellOwners_[cell] = requester;
        b.cell = cell;
        return true;
    }

    void renderBalloon(int i, AccChatBalloon& b)
    {
        // needsRender stays set when no cell was found, so the next step tries again.
        if (b.cell == 0 && !takeCell(i, b))
            return;
        const int cx = CellX(b.cell), cy = CellY(b.cell);
        // A cell may hold another balloon's words, so it is whitened once before the first word
        // goes in.
        if (!b.cellCleared) {
            fillWhite(cx, cy, AccBalloonWidth, AccBalloonHeight);
            b.cellCleared = true;
        }
        int x = b.renderedWidth, y = b.renderedHeight;
        bool any = HasRenderedContent(b);
        // Words already in the cell are skipped and drawing goes on at the stored cursor. A word's
        // place on the sheet is remembered, so that eraseLastWord() can whiten exactly that spot.
        for (AccChatWord& w : b.words) {
            if (w.rendered)
                continue;
            if (any && x + w.width > AccBalloonWidth - 1) {
                x = 0;
                y += AccBalloonTextHeight;
                if (y + AccBalloonTextHeight > AccBalloonHeight) {
                    ZLOG(sLog, 2, u"ACB: pending (x, y) calculation is flawed, y = %d\n", y);
                    y -= AccBalloonTextHeight;
                }
            }
            w.sheetX = cx + x;
            w.sheetY = cy + y;
            AccDrawBalloonWord(&sheet_->desc(), w, w.sheetX, w.sheetY);
            markDirty(w.sheetX, w.sheetY, w.width, AccBalloonTextHeight);
            w.rendered = true;
            x += w.width;
            any = true;
        }
        b.renderedWidth = x;
        b.renderedHeight = y;
        b.fill = FillFor(x, y);
        b.needsRender = false;
    }

    static bool LessImportant(const AccBalloonAvatarInfo& a, const AccBalloonAvatarInfo& b)
    {
        // For cells and name slots tier decides first, then distance from the camera; visibility
        // doesn't count here.
        return a.tier < b.tier || (a.tier == b.tier && a.cameraDistance > b.cameraDistance);
    }

    void renderNameTag(int i)
    {
        // Draws the avatar's name into a free name slot, or into one taken from a less important
        // owner, who goes back to nameSlot -1 and can ask again. The caller has to make sure that
        // accName isn't null, as a string is built from it.
        AccBalloonAvatarInfo& av = *slots_[static_cast<size_t>(i)];
        int slot = -1;
        for (int v = 0; v < NameSlots && slot < 0; ++v)
            if (nameOwners_[v] < 0)
                slot = v;
        if (slot < 0) {
            for (int v = 0; v < NameSlots; ++v) {
                const AccBalloonAvatarInfo& owner = *slots_[static_cast<size_t>(nameOwners_[v])];
                if (LessImportant(owner, av) &&
                    (slot < 0 || LessImportant(owner, *slots_[static_cast<size_t>(nameOwners_[slot])])))
                    slot = v;
            }
            if (slot < 0)
                return;
            slots_[static_cast<size_t>(nameOwners_[slot])]->nameSlot = -1;
        }
        nameOwners_[slot] = i;
        av.nameSlot = slot;
        const int x = NameX(slot), y = NameY(slot);
        fillWhite(x, y, AccBalloonWidth, AccBalloonTextHeight);
        av.nameTag = AccFitBalloonNameTag(trackerRecord(av.doid).accName, &av.nameTagSize);
        int w = 0, h = 0;
        // The tag is measured at the size AccFitBalloonNameTag() chose, and half of the spare
        // width on the left centres it.
        FontStringWidthHeight(av.nameTag.c_str(), true, AccBalloonFontName, FontAttributesBold, av.nameTagSize, 0, &w,
                              &h);
        FontDrawString(&sheet_->desc(), av.nameTag.c_str(), x + (AccBalloonWidth - w) / 2, y, w,
                       AccBalloonTextHeight, static_cast<int>(av.textColour), AccBalloonFontName,
                       FontAttributesBold, av.nameTagSize, FontAlignmentTopLeft);
    }

    void rasterise()
    {
        if (sheet_ == nullptr)
            return;
        // Debt is paid off a step at a time. A run of 0.0035 leaves 0.0025; the next two steps
        // skip drawing and bring it to 0.0005, and the third draws with half the budget.
        if (renderDebt_ > RenderBudget) {
            renderDebt_ -= RenderBudget;
            return;
        }
        const double start = now();
        const double deadline = start + (RenderBudget - renderDebt_);
        // Avatars with text in the overlay are served first, then those without text, then the
        // world, so a tight budget delays the distant balloons.
        for (int tier : {AccBalloonTierText, AccBalloonTierNoText, AccBalloonTierWorld}) {
            for (size_t i = 0; i < slots_.size(); ++i) {
                if (slots_[i] == nullptr || slots_[i]->tier != tier)
                    continue;
                for (AccChatBalloon& b : slots_[i]->balloons) {
                    if (!b.inUse || !b.needsRender)
                        continue;
                    // Time is checked between balloons, so one that has been started is finished
                    // even past the deadline; finishBudget() books the overrun.
                    if (now() >= deadline)
                        return finishBudget(start, deadline);
                    renderBalloon(static_cast<int>(i), b);
                }
                AccBalloonAvatarInfo& av = *slots_[i];
                const AccChatBalloon& cur = av.balloons[av.currentBalloon];
                // A name is drawn once the current balloon has a cell, and only while the avatar
                // has no name slot.
                if (av.nameSlot >= 0 || !cur.inUse || cur.cell == 0 || trackerRecord(av.doid).accName == nullptr)
                    continue;
                if (now() >= deadline)
                    return finishBudget(start, deadline);
                renderNameTag(static_cast<int>(i));
            }
        }
        finishBudget(start, deadline);
    }
    void finishBudget(double start, double deadline)
    {
        renderDebt_ = std::max(0.0, (now() - start) - (deadline - start));
    }

    // The hint for new users, shown until the user first types.
    void showHelperTag()
    {
        PixLabelHelperTagManager* tags = environment_ != nullptr ? GetLabelHelperTagManager(environment_) : nullptr;
        // helperTag_ holds the tag's id or -1, which keeps a second one from being added by the
        // repeated calls in step().
        if (tags == nullptr || pilot_ == 0 || helperTag_ >= 0 || typed_)
            return;
        DataDrivenFormatter formatter(sTypingHint);
        WChar text[256];
        formatter.format(text, 256);
        helperTag_ = tags->addHelperTag(text);
    }
    void removeHelperTag()
    {
        PixLabelHelperTagManager* tags = environment_ != nullptr ? GetLabelHelperTagManager(environment_) : nullptr;
        if (helperTag_ >= 0 && tags != nullptr)
            tags->removeHelperTag(helperTag_, false);
        helperTag_ = -1;
    }

    // Sounds are placed at the avatar's head with an audible range of 5 and played.
    void makeSounds()
    {
        // The rows follow the order of BalloonSound, as k indexes both the table and sounds_.
        static const struct
        {
            const WChar* sample;
            double volume;
        } table[SoundCount] = {
            {u"Acc/BalloonSounds/balloon_start.ogg", 0.3},   {u"Acc/BalloonSounds/balloon_release.ogg", 0.3},
            {u"Acc/BalloonSounds/balloon_select.ogg", 0.3},  {u"Acc/BalloonSounds/balloon_pop.ogg", 0.3},
            {u"Acc/BalloonSounds/new_word.ogg", 0.07},       {u"Acc/BalloonSounds/backspace_up.ogg", 0.4},
        };
        // Sources from an earlier start are released before their pointers are overwritten.
        releaseSounds();
        for (int k = 0; k < SoundCount; ++k)
            sounds_[k] = MakeSoundSampleSource3d(soundManager_, StringId(table[k].sample), table[k].volume);
    }
    void releaseSounds()
    {
        for (PixSoundSampleSource*& s : sounds_) {
            if (s != nullptr)
                s->releaseSource();
            s = nullptr;
        }
    }
    void playSound(int which, u64 doid)
    {
        PixSoundSampleSource* s = sounds_[which];
        // A sound that couldn't be made is skipped silently.
        if (s == nullptr)
            return;
        s->set3dPositionAndRange(trackerRecord(doid).headPos, Triple(0, 0, 0), 5.0);
        s->play();
    }

    // Drawing. The sheet's changed rectangles go to its texture before a frame uses them.
    void markDirty(int x, int y, int width, int height)
    {
        if (width > 0 && height > 0)
            dirty_.push_back({x, y, width, height});
    }
    void flushUploads()
    {
        if (sheetTexture_ != nullptr && sheet_ != nullptr)
            for (const Rect& r : dirty_)
                sheetTexture_->updateFromGraster(nullptr, &sheet_->desc(), r.x, r.y, r.width, r.height);
        // The list is emptied even without a texture: openDrawing() makes the texture from the
        // whole sheet, so earlier changes are included in it.
        dirty_.clear();
    }

    // The frame and tail images: a white balloon with a grey outline on its top row and first
    // column (the frame's bands are mirrored from them), and a solid white tail.
    void paintImages()
    {
        const GrasterDesc& d = sheet_->desc();
        constexpr u32 Outline = 0x505050u;
        for (int y = 0; y < AccBalloonHeight; ++y)
            for (int x = 0; x < 2 * AccBalloonWidth; ++x) {
                const bool edge = x < AccBalloonWidth && (y == 0 || x == 0);
                *reinterpret_cast<u32*>(d.pixel(x, y)) = edge ? Outline : 0xFFFFFFu;
            }
        // Whitens the strip for the edit line, rows 20 to 37, which also removes the outline's
        // first column there. The edit text is drawn from row 21 on.
        fillWhite(0, 20, AccBalloonWidth, 18);
        markDirty(0, 0, SheetSize, SheetSize);
    }
    void redrawEditLine()
    {
        if (sheet_ == nullptr)
            return;
        // The old text is whitened first, and that also marks the strip for upload. With an empty
        // edit line the strip just stays white.
        fillWhite(0, 21, AccBalloonWidth, AccBalloonTextHeight);
        if (const std::u16string edit = editLine(); !edit.empty())
            FontDrawString(&sheet_->desc(), edit.c_str(), 0, 21, AccBalloonWidth, AccBalloonTextHeight,
                           static_cast<int>(pilotColour_), AccBalloonFontName, FontAttributesBold | styleOf(pilot_),
                           AccBalloonTextHeight, FontAlignmentTopLeft);
    }
    int styleOf(u64 doid)
    {
        const AccBalloonAvatarInfo* a = avatar(doid);
        return a != nullptr ? a->styleFlags : 0;
    }

    void readCamera()
    {
        // A view provider overrides what setCamera() gave. The field of view is taken only if
        // positive, and a changed viewport goes through setScreenSize() so that ratio_ follows.
        if (settings_.currentViewProvider != nullptr) {
            CameraView view{};
            FidGuardedCall(nullptr, [&] { settings_.currentViewProvider->cameraView(view); });
            cameraPos_ = view.position;
            cameraOri_ = view.orientation;
            up_ = cameraOri_.up();
            if (view.fieldOfView > 0.0)
                fov_ = view.fieldOfView;
        }
        if (PixRenderer* r = settings_.rendererHandle)
            if (r->viewportWidth() > 0 && r->viewportHeight() > 0 &&
                (r->viewportWidth() != width_ || r->viewportHeight() != height_))
                setScreenSize(r->viewportWidth(), r->viewportHeight());
    }
    void openDrawing()
    {
        // The buffers and the texture are made at the first drawing, because the factory and the
        // texture service come with the render settings. setsOpen_ goes back to false in
        // releaseDrawing(), so a restart makes them again.
        if (!setsOpen_) {
            for (AccBalloonDrawSet& set : sets_)
                set.open(settings_.vertexBufferFactory);
            setsOpen_ = true;
        }
        auto* textures =
            static_cast<PixTexAssetManager*>(textureManager_ != nullptr ? textureManager_ : settings_.textureService);
        // A texture manager set directly takes precedence over the one in the settings. The new
        // texture already contains the whole sheet, so the pending rectangles are dropped.
        if (sheetTexture_ == nullptr && textures != nullptr) {
            TexSettings made = *textures->presetSettings0();
            made.width = SheetSize;
            made.height = SheetSize;
            made.format = sheet_->desc().format;
            sheetTexture_ = textures->provideTexAsset(&sheet_->desc(), &made);
            dirty_.clear();
            if (sheetTexture_ != nullptr && sheetTexture_->renTexture() != nullptr)
                sheetTexture_->renTexture()->setFilterMode(0);
        }
        flushUploads();
    }
    PixRenTexture* sheetTexture() { return sheetTexture_ != nullptr ? sheetTexture_->renTexture() : nullptr; }

    // The balloon's outline in overlay units: centre x, text top and bottom, half-width, frame.
    struct OverlayBox
    {
        float x, top, bottom, halfWidth, margin, line;
    };
    OverlayBox overlayBox(const AccBalloonAvatarInfo& av, const AccChatBalloon& b)
    {
        const float w = static_cast<float>(width_);
        const float size = b.sizeFactor;
        OverlayBox box{};
        box.x = b.overlayX;
        box.halfWidth = AccBalloonWidth / w * size / 2.0f;
        // overlayY is the middle of a balloon at full height, and the text hangs from the top.
        // With fill 0.5 the bottom lies exactly at overlayY.
        box.top = b.overlayY - AccBalloonHeight / w * size / 2.0f;
        box.bottom = box.top + AccBalloonHeight / w * size * b.fill;
        box.margin = AccBalloonMargin / w * size;
        box.line = AccBalloonTextHeight / w * size;
        if (editingBalloon(av, b))
            box.bottom += box.line;
        return box;
    }
    bool editingBalloon(const AccBalloonAvatarInfo& av, const AccChatBalloon& b)
    {
        // The comparison is by address, so b must be the element in av.balloons and not a copy.
        return av.doid == pilot_ && editing_ && &b == &av.balloons[av.currentBalloon] && !b.closed;
    }
    static void Band(AccBalloonDrawSet& set, const Triple& from, const Triple& to, const Triple& across, double h0,
                     double h1, u32 colour, float u0, float v0, float u1, float v1)
    {
        // The corners run along one side and back along the other, offset by h0 at the start and
        // h1 at the end, so different widths give a tapering band.
        set.addQuad(Sum(from, Scaled(across, h0)), Sum(to, Scaled(across, h1)), Diff(to, Scaled(across, h1)),
                    Diff(from, Scaled(across, h0)), colour, u0, v0, u1, v1);
    }
    // A band in the overlay plane from one point to another, h0 and h1 half as wide as it is.
    static void FlatBand(AccBalloonDrawSet& set, float x0, float y0, float x1, float y1, double h0, double h1,
                         u32 colour, float u0, float v0, float u1, float v1)
    {
        const double dx = x1 - x0, dy = y1 - y0, len = std::sqrt(dx * dx + dy * dy);
        // Two equal points have no direction; without this test the division by len would fail.
        if (len <= 0.0)
            return;
        Band(set, Triple(x0, y0, 0), Triple(x1, y1, 0), Triple(-dy / len, dx / len, 0), h0, h1, colour, u0, v0, u1, v1);
    }
    // The tail narrows with the cube of the distance along it: point 0 has 0.125 of a, point 1 has
    // 0.064 and point 5 comes to 0, which makes the tip.
    static double TailHalfWidth(int i, double a) { return std::pow(1.0 - 0.2 * i, 3.0) * a * 0.125; }

    void overlayBalloon(AccBalloonDrawSet& set, const AccBalloonAvatarInfo& av, const AccChatBalloon& b)
    {
        // Builds one balloon from quads: text, edit line, four frame bands, five tail pieces and
        // the name tag. The lower and right bands sample the outline images with swapped
        // coordinates, so one top and one left edge serve for all four sides.
        const OverlayBox o = overlayBox(av, b);
        const u32 c = av.tint;
        const float textBottom = editingBalloon(av, b) ? o.bottom - o.line : o.bottom;
        if (b.cell > 0) {
            const float cx = static_cast<float>(CellX(b.cell)), cy = static_cast<float>(CellY(b.cell));
            // Only the filled part of the cell is sampled, in step with the rectangle's height, so
            // the text isn't stretched as the balloon grows.
            set.addRect(o.x - o.halfWidth, o.top, o.x + o.halfWidth, textBottom, 0, c, cx, cy, cx + AccBalloonWidth,
                        cy + AccBalloonHeight * b.fill);
        }
        if (editingBalloon(av, b))
            set.addRect(o.x - o.halfWidth, textBottom, o.x + o.halfWidth, o.bottom, 0, c, 0, 21, AccBalloonWidth, 36);
        const float l = o.x - o.halfWidth - o.margin, r = o.x + o.halfWidth + o.margin;
        set.addRect(l, o.top - o.margin, r, o.top, 0, c, 0, 0, 99, 5);
        set.addRect(l, o.bottom, r, o.bottom + o.margin, 0, c, 0, 5, 99, 0);
        set.addRect(l, o.top, o.x - o.halfWidth, o.bottom, 0, c, 0, 9, 5, 12);
        set.addRect(o.x + o.halfWidth, o.top, r, o.bottom, 0, c, 5, 9, 0, 12);
        if (b.showTail)
            for (int i = 1; i < 6; ++i)
                FlatBand(set, b.tailX[i - 1], b.tailY[i - 1], b.tailX[i], b.tailY[i], TailHalfWidth(i - 1, o.halfWidth),
                         TailHalfWidth(i, o.halfWidth), c, 45, 9, 50, 12);
        if (b.showName && av.nameSlot >= 0) {
            const float nx = static_cast<float>(NameX(av.nameSlot)), ny = static_cast<float>(NameY(av.nameSlot));
            set.addRect(o.x - o.halfWidth, o.top - o.margin - o.line, o.x + o.halfWidth, o.top - o.margin, 0, c, nx, ny,
                        nx + AccBalloonWidth, ny + AccBalloonTextHeight);
        }
    }
    bool linked(const AccBalloonAvatarInfo& av, const AccChatBalloon& older, const AccChatBalloon& newer)
    {
        // A link joins two neighbours in the ring when both have something to show and the older
        // one isn't younger in rank. The newer may also be the balloon being typed in, which has
        // no drawn words yet.
        return older.inUse && newer.inUse && older.ageRank < 5 && older.ageRank >= newer.ageRank &&
               HasRenderedContent(older) && (HasRenderedContent(newer) || editingBalloon(av, newer));
    }

    void drawOverlay()
    {
        for (AccBalloonDrawSet& set : sets_)
            set.clear();
        const float w = static_cast<float>(width_);
        // Goes through the ring positions outside and the avatars inside, starting with the
        // current balloons. If a set runs short of vertices, the older balloons are the ones left
        // out.
        for (int p = 0; p < AccBalloonsPerAvatar; ++p)
            for (int i : closeSet_) {
                AccBalloonAvatarInfo& av = *slots_[static_cast<size_t>(i)];
                AccBalloonDrawSet& set = sets_[av.visibility == AccChatBalloonVisibilitySuperHighPriority ? 0 : 1];
                if (set.freeVertices() < AccBalloonVerticesNeeded)
                    continue;
                const int idx = (av.currentBalloon - p + AccBalloonsPerAvatar) % AccBalloonsPerAvatar;
                AccChatBalloon& b = av.balloons[idx];
                if (!b.inUse)
                    continue;
                // The highlight is added before the balloon itself. It reaches a tenth of the
                // balloon's width beyond either side and a tenth of its height above and below the
                // filled part.
                if (av.doid == selectedDoid_ && b.id == selectedId_) {
                    const float half = 0.6f * AccBalloonWidth / w * b.sizeFactor;
                    const float y0 = b.overlayY - 0.6f * AccBalloonHeight / w * b.sizeFactor;
                    set.addRect(b.overlayX - half, y0, b.overlayX + half,
                                y0 + (b.fill + 0.2f) * AccBalloonHeight / w * b.sizeFactor, 0, 0x99FFFF00u, 150, 15,
                                151, 16);
                }
                overlayBalloon(set, av, b);
                const AccChatBalloon& newer = av.balloons[(idx + 1) % AccBalloonsPerAvatar];
                if (p > 0 && linked(av, b, newer)) {
                    const OverlayBox ob = overlayBox(av, b), nb = overlayBox(av, newer);
                    float top = nb.top - nb.margin;
                    if (av.nameSlot >= 0 && newer.showName)
                        top -= nb.line;
                    FlatBand(set, ob.x, ob.bottom + ob.margin, nb.x, top, ob.halfWidth * 0.125, nb.halfWidth * 0.125,
                             av.tint, 150, 15, 151, 16);
                }
            }
        drawConnectors();
        drawSpeechLines();
        TwodRenderer* twod = settings_.twodRenderer;
        if (twod == nullptr)
            return;
        // Set 0 holds the super high priority balloons, set 1 the other overlay balloons and set 2
        // the connectors and speech lines. Alpha goes back to 255 afterwards for whatever is drawn
        // next.
        const u8 alphas[3] = {255, 235, 129};
        for (int k = 0; k < 3; ++k)
            if (PixRenBbuf* bundle = sets_[k].bundle()) {
                twod->setAlpha(alphas[k]);
                twod->drawTexturedMesh(sheetTexture(), bundle, 10.0f + static_cast<float>(k), TwodBlended);
            }
        twod->setAlpha(255);
    }

    void drawConnectors()
    {
        for (int i : closeSet_) {
            AccBalloonAvatarInfo& av = *slots_[static_cast<size_t>(i)];
            for (AccChatBalloon& b : av.balloons) {
                if (!b.inUse || !b.referenced)
                    continue;
                // A connector needs both avatars in the close set and a target balloon up to rank
                // 4. The reference stays stored, so the connector shows again when these
                // conditions return.
                const int j = find(b.referencedDoid);
                if (j < 0 || !inCloseSet(j))
                    continue;
                AccBalloonAvatarInfo& other = *slots_[static_cast<size_t>(j)];
                const AccChatBalloon* target = nullptr;
                for (const AccChatBalloon& t : other.balloons)
                    if (t.inUse && t.id == b.referencedBalloonId && t.ageRank <= 4)
                        target = &t;
                if (target == nullptr)
                    continue;
                const OverlayBox from = overlayBox(av, b), to = overlayBox(other, *target);
                // The line leaves from the side facing the target and ends at the target's near
                // side, at mid-height of the text.
                const float side = to.x >= from.x ? 1.0f : -1.0f;
                const float x0 = from.x + side * (from.halfWidth + from.margin);
                const float y0 = (from.top + from.bottom) / 2.0f;
                const float x1 = to.x - side * (to.halfWidth + to.margin);
                const float y1 = (to.top + to.bottom) / 2.0f;
                // At a referenceGrowth of 4 the line covers 40 percent of the way.
                const float g = static_cast<float>(b.referenceGrowth) * 0.1f;
                FlatBand(sets_[2], x0, y0, x0 + (x1 - x0) * g, y0 + (y1 - y0) * g, from.halfWidth * 0.125,
                         from.halfWidth * 0.125, ThirdSetColour(av.tint), 150, 15, 151, 16);
            }
        }
    }

    // Links, connectors and speech lines are drawn at alpha 129 in the avatar's tint.
    static u32 ThirdSetColour(u32 tint) { return 129u << 24 | (tint & 0xFFFFFFu); }

    // Each line shrinks into its balloon over the frames it has left.
    void drawSpeechLines()
    {
        for (SpeechLine& line : speechLines_) {
            // The balloon is looked up afresh on each drawing, so the line follows it while it
            // moves.
            if (line.countdown <= 0 || line.avatar < 0 || slots_[static_cast<size_t>(line.avatar)] == nullptr)
                continue;
            AccBalloonAvatarInfo& av = *slots_[static_cast<size_t>(line.avatar)];
            const AccChatBalloon& b = av.balloons[line.balloon];
            const OverlayBox o = overlayBox(av, b);
            const float ex = o.x, ey = o.bottom + o.margin;
            FlatBand(sets_[2], line.headX, line.headY, ex, ey, 0.0015, 0.005, ThirdSetColour(av.tint), 150, 15, 151,
                     16);
            // Dividing by the frames left moves the head end by a tenth of the gap, then a ninth
            // of the rest and so on, which brings it to the balloon on the last frame.
            line.headX += (ex - line.headX) / static_cast<float>(line.countdown);
            line.headY += (ey - line.headY) / static_cast<float>(line.countdown);
            --line.countdown;
        }
    }

    void drawWorld()
    {
        // Builds the world balloons in coordinates relative to the pilot and draws them with a
        // transform at the pilot's position. That keeps the numbers in the vertices small even far
        // from the origin.
        AccBalloonDrawSet& set = sets_[3];
        set.clear();
        const Triple pilotPos = trackerRecord(pilot_).pos;
        const Triple camera = Diff(cameraPos_, pilotPos);
        const Triple right = cameraOri_.right();
        const double t = now();
        // onScreen is worked out anew here and read later by probeNextFreeHeight(), which spends
        // its ray just on visible avatars.
        for (auto& slot : slots_)
            if (slot != nullptr)
                slot->onScreen = false;
        for (int p = 0; p < AccBalloonsPerAvatar; ++p)
            for (auto& slot : slots_) {
                if (slot == nullptr || set.freeVertices() < AccBalloonVerticesNeeded)
                    continue;
                AccBalloonAvatarInfo& av = *slot;
                if (av.tier != AccBalloonTierWorld || av.visibility == AccChatBalloonVisibilityHidden)
                    continue;
                const AccAvatarInfo& record = trackerRecord(av.doid);
                av.onScreen = record.valid != 0 && record.headScreenX >= -0.1f && record.headScreenX <= 1.1f &&
                              record.headScreenY >= -0.1f && record.headScreenY <= ratio_ + 0.1;
                if (!av.onScreen)
                    continue;
                const int idx = (av.currentBalloon - p + AccBalloonsPerAvatar) % AccBalloonsPerAvatar;
                AccChatBalloon& b = av.balloons[idx];
                if (!b.inUse || b.height >= av.freeHeight)
                    continue;
                const double fade = AccWorldBalloonAlpha(b.closed, t - b.closeTime);
                // Faded balloons and those within 2 of the camera are skipped, so none fills the
                // view. worldBalloonAlpha() applies the same two rules.
                if (fade <= 0.0 || Diff(b.worldPos, camera).length() <= 2.0)
                    continue;
                const double s = AccWorldBalloonScale(av.cameraDistance, fov_, b.sizeFactor, false);
                // The fade scales the tint's own alpha, rounded to the nearest whole number: alpha
                // 100 at a fade of 0.5 gives 50.
                const u32 alpha = static_cast<u32>((av.tint >> 24) * fade + 0.5);
                const u32 c = alpha << 24 | (av.tint & 0xFFFFFFu);
                worldBalloon(set, av, b, s, right, c);
                const AccChatBalloon& newer = av.balloons[(idx + 1) % AccBalloonsPerAvatar];
                // The link is drawn until age 32, the point at which the older balloon starts to
                // fade.
                if (p > 0 && linked(av, b, newer) && t - b.closeTime < 32.0 && b.height < av.freeHeight) {
                    const double sn = AccWorldBalloonScale(av.cameraDistance, fov_, newer.sizeFactor, false);
                    const Triple from = Diff(b.worldPos, Scaled(up_, (0.2 * b.fill + 0.05) * s));
                    const Triple to = Sum(newer.worldPos, Scaled(up_, (0.2 * newer.fill + 0.05) * sn));
                    Band(set, from, to, right, s / 3.0 * 0.125, sn / 3.0 * 0.125, c, 150, 15, 151, 16);
                }
            }
        PixRenderer* r = settings_.rendererHandle;
        PixRenBbuf* bundle = set.bundle();
        if (r == nullptr || bundle == nullptr)
            return;
        // The state changes below are enclosed by this push and the pop at the end, which is left
        // out when no state was returned.
        RenStateSlot* saved = r->pushState(0);
        r->setTransform(pilotPos, FastOri::identity(), 1.0);
        r->setLightingMode(0);
        r->setCullBackFaces(false);
        r->setDrawMode(RenDrawModeBlended);
        r->setColor(0xFFFFFF);
        r->setAlpha(100);
        r->setTexture(sheetTexture());
        r->drawBbuf(bundle);
        if (saved != nullptr)
            r->popState(saved);
    }

    void worldBalloon(AccBalloonDrawSet& set, const AccBalloonAvatarInfo& av, const AccChatBalloon& b, double s,
                      const Triple& right, u32 c)
    {
        const Triple centre = b.worldPos;
        // r and u reach from the centre to the text's edges, fr and fu to the frame's outer edges.
        // With s = 1.5 and fill 1 the text is 1.0 wide and 0.6 high, with a border of 0.075 around
        // it.
        const Triple r = Scaled(right, s / 3.0);
        const Triple u = Scaled(up_, 0.2 * b.fill * s);
        const Triple fr = Scaled(right, s / 3.0 + 0.05 * s);
        const Triple fu = Scaled(up_, 0.2 * b.fill * s + 0.05 * s);
        // Picks a corner by signs: sx moves along the given x vector and sy along the y vector, so
        // -1, 1 is the upper left.
        auto corner = [&](const Triple& x, const Triple& y, double sx, double sy) {
            return Sum(centre, Sum(Scaled(x, sx), Scaled(y, sy)));
        };
        if (b.cell > 0) {
            const float cx = static_cast<float>(CellX(b.cell)), cy = static_cast<float>(CellY(b.cell));
            set.addQuad(corner(r, u, -1, 1), corner(r, u, 1, 1), corner(r, u, 1, -1), corner(r, u, -1, -1), c, cx, cy,
                        cx + AccBalloonWidth, cy + AccBalloonHeight * b.fill);
        }
        // The frame: top, bottom, left and right bands between the text and the outer edge.
        set.addQuad(corner(fr, fu, -1, 1), corner(fr, fu, 1, 1), corner(fr, u, 1, 1), corner(fr, u, -1, 1), c, 0, 0, 99,
                    5);
        set.addQuad(corner(fr, u, -1, -1), corner(fr, u, 1, -1), corner(fr, fu, 1, -1), corner(fr, fu, -1, -1), c, 0,
                    5, 99, 0);
        set.addQuad(corner(fr, u, -1, 1), corner(r, u, -1, 1), corner(r, u, -1, -1), corner(fr, u, -1, -1), c, 0, 9, 5,
                    12);
        set.addQuad(corner(r, u, 1, 1), corner(fr, u, 1, 1), corner(fr, u, 1, -1), corner(r, u, 1, -1), c, 5, 9, 0,
                    12);
        if (b.showTail)
            for (int i = 1; i < 6; ++i)
                Band(set, b.tailPoints[i - 1], b.tailPoints[i], right, TailHalfWidth(i - 1, s / 3.0),
                     TailHalfWidth(i, s / 3.0), c, 45, 9, 50, 12);
        if (b.showName && av.nameSlot >= 0) {
            const float nx = static_cast<float>(NameX(av.nameSlot)), ny = static_cast<float>(NameY(av.nameSlot));
            const Triple top = Sum(centre, fu);
            const Triple h = Scaled(up_, 0.1 * s);
            set.addQuad(Sum(Sum(top, h), Scaled(r, -1)), Sum(Sum(top, h), r), Sum(top, r), Diff(top, r), c, nx, ny,
                        nx + AccBalloonWidth, ny + AccBalloonTextHeight);
        }
    }

    // The six tail points hang from the open balloon's lower edge to the head.
    void placeTail(AccBalloonAvatarInfo& av, const AccAvatarInfo& record)
    {
        // Only the current balloon carries a tail and a name; the flags are cleared on the others,
        // and older balloons don't get them back here.
        for (int k = 0; k < AccBalloonsPerAvatar; ++k)
            if (k != av.currentBalloon)
                av.balloons[k].showTail = av.balloons[k].showName = false;
        AccChatBalloon& b = av.balloons[av.currentBalloon];
        if (!b.inUse || !b.showTail)
            return;
        if (av.tier == AccBalloonTierWorld) {
            const double s = AccWorldBalloonScale(av.cameraDistance, fov_, b.sizeFactor, true);
            const Triple head = Diff(record.headPos, trackerRecord(pilot_).pos);
            b.tailPoints[0] = Sum(b.worldPos, Scaled(up_, -s * b.fill * 0.4 * 0.5 - s * 0.05));
            // Each point goes halfway to the one before it and then 8 percent toward the head,
            // which lets the tail trail softly behind a moving balloon. Point 0 was fixed to the
            // lower edge first, because the others follow from it in order.
            for (int i = 1; i < 6; ++i) {
                Triple q = Sum(b.tailPoints[i], Scaled(Diff(b.tailPoints[i - 1], b.tailPoints[i]), 0.5));
                b.tailPoints[i] = Sum(q, Scaled(Diff(head, q), 0.08));
            }
            return;
        }
        const float w = static_cast<float>(width_);
        const float maxPull = static_cast<float>(
            environment_ != nullptr ? environment_->doubleVariable(StringId(u"maxPull"), 0.05) : 0.05);
        // The root leans toward the head by a tenth of the sideways distance, at most 0.01 either
        // way.
        b.tailX[0] = b.overlayX + std::clamp((av.headScreenX - av.columnX) * 0.1f, -0.01f, 0.01f);
        // The lower edge of the filled part plus the margin, the same place overlayBox() gives as
        // bottom plus margin.
        b.tailY[0] = b.overlayY + ((b.fill - 0.5f) * AccBalloonHeight / w + AccBalloonMargin / w) * b.sizeFactor;
        if (editingBalloon(av, b))
            b.tailY[0] += AccBalloonTextHeight / w;
        for (int i = 1; i < 6; ++i) {
            b.tailX[i] += 0.5f * (b.tailX[i - 1] - b.tailX[i]);
            b.tailY[i] += 0.5f * (b.tailY[i - 1] - b.tailY[i]);
            // The pull toward the head is limited before it is scaled: with the default of 0.05 a
            // point moves at most 0.004 per step, however far away the head is.
            b.tailX[i] -= 0.08f * std::clamp(b.tailX[i] - av.headScreenX, -maxPull, maxPull);
            b.tailY[i] -= 0.08f * std::clamp(b.tailY[i] - av.headScreenY, -maxPull, maxPull);
        }
    }

    void releaseDrawing()
    {
        for (AccBalloonDrawSet& set : sets_)
            set.release();
        setsOpen_ = false;
        if (sheetTexture_ != nullptr)
            sheetTexture_->release();
        sheetTexture_ = nullptr;
        dirty_.clear();
    }

    // Shared by stopOperating() and the destructor, so it may run twice. The pointers are cleared
    // as their objects are released, which makes the second run do nothing. The handles stay,
    // since others may still hold them.
    void freeAll()
    {
        slots_.clear();
        closeSet_.clear();
        count_ = 0;
        paced_.clear();
        releaseDrawing();
        releaseSounds();
        releaseEditLine();
        if (sheet_ != nullptr) {
            sheet_->deleteMe();
            sheet_ = nullptr;
        }
    }

    PixAccBalloonUser* user_ = nullptr;
    // The objects set from outside are used but not released here.
    PixAccAvatarTracker* tracker_ = nullptr;
    PixAccChatMates* chatMates_ = nullptr;
    PixEnvironment* environment_ = nullptr;
    PiTimeClock* clock_ = nullptr;
    PixAccChatBalloonVisibility* visibilitySource_ = nullptr;
    int maxAvs_ = 0;
    // Open addressing by doid; an empty pointer is a free slot. The vector isn't resized while
    // avatars are in it.
    std::vector<std::unique_ptr<AccBalloonAvatarInfo>> slots_;
    int count_ = 0;
    // Slot indexes of the avatars in the overlay, ordered from left to right at each sort.
    std::vector<int> closeSet_;
    int arrangeCounter_ = 0;
    u64 pilot_ = 0;
    u32 pilotColour_ = 0;
    bool frozen_ = false;
    bool typingSuppressed_ = false;
    bool editing_ = false;
    PiWidgitEditBox* editBox_ = nullptr;
    EditUser editUser_{this};
    FocusUser focusUser_{this};
    PixInZamtaFocusRing* focusRing_ = nullptr;
    bool hasFocus_ = false;
    PiEventQueue* queue_ = nullptr;
    PixAccMessageSender* sender_ = nullptr;
    PiWobAvatar* pilotAvatar_ = nullptr;
    // True when the last thing sent was an end of message. It starts as true, so an idle start
    // doesn't send a newline.
    bool hitEnterLast_ = true;
    bool pasting_ = false;
    // Time of the last key, sent message or paced word, from which typingTimeouts() counts its 3
    // and 60 units.
    double lastActivity_ = 0.0;
    int spaceWidth_ = -1;
    double lastSend_ = 0.0;
    u64 selectedDoid_ = 0;
    int selectedId_ = 255;
    int width_ = 800, height_ = 600;
    // Height over width. Overlay x runs from 0 to 1 and y from 0 to this value.
    double ratio_ = 0.75;
    Triple cameraPos_{0, 0, 0};
    Triple up_{0, 1, 0};
    double fov_ = 60.0;
    long long stepCount_ = 0;
    long long lastAgeStep_ = 0;
    // Drawing time spent beyond the budget that rasterise() still has to make up for.
    double renderDebt_ = 0.0;
    PoGraster* sheet_ = nullptr;
    struct Rect
    {
        int x, y, width, height;
    };
    // Changed sheet rectangles since the last upload, in pixels.
    std::vector<Rect> dirty_;
    PixTexAsset* sheetTexture_ = nullptr;
    // 0 for super high priority, 1 for the other overlay balloons, 2 for connectors and speech
    // lines, 3 for the world.
    AccBalloonDrawSet sets_[4];
    bool setsOpen_ = false;
    RenderSettingsBlock settings_;
    void* textureManager_ = nullptr;
    PixAccProfanityFilter* filter_ = nullptr;
    PixSoundManager3* soundManager_ = nullptr;
    PixSoundSampleSource* sounds_[SoundCount] = {};
    ViewerSubviewableDescNode* subviewable_ = nullptr;
    FastOri cameraOri_ = FastOri::identity();
    // Slot index of the avatar using each cell, or -1. It has to agree with the cell numbers in
    // that avatar's balloons: takeCell() expects a named owner to have a balloon with a cell.
    int cellOwners_[SheetCells] = {};
    int nameOwners_[NameSlots] = {};
    SpeechLine speechLines_[20];
    int nextSpeechLine_ = 0;
    // Words waiting to be sent in turn; an empty word stands for the end of a message.
    std::vector<AccChatWord> paced_;
    // The fixed seed gives the same sequence of tilts in every run.
    std::mt19937 random_{12345u};
    int lastProbed_ = -1;
    int helperTag_ = -1;
    bool typed_ = false;
    double chatOffset_ = -0.3;
    double chat2dSize_ = 4.5;
    std::map<u64, std::unique_ptr<Handle>> handles_;
};

class Factory final : public PixAccChatBalloonsFactory
{
public:
    // Callers get the driver side of a newly made object each time.
    PixAccChatBalloonsDriver* newAccChatBalloons() override { return NewAccChatBalloons1()->driver(); }
};

} // namespace

// The object is made with new and not recorded here, so its lifetime is up to the caller, through
// deleteMe().
PoxAccChatBalloons1* NewAccChatBalloons1() { return new AccChatBalloons1(); }

PixAccChatBalloonsFactory* AccChatBalloonsFactory()
{
    // One factory for the whole program, made at the first call; the returned pointer isn't to be
    // deleted.
    static Factory factory;
    return &factory;
}
