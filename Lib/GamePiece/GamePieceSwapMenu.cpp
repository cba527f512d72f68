// The piece's swap menu: the other pieces it can be exchanged for, in pages whose size follows the
// length of the labels shown.
#include "Env/PixEnvironment.h"
#include "Fid/Fid.h"
#include "GameKitApi/PixGameKitFramework.h"
#include "GamePiece/GamePiece1.h"
#include "LogApi/Log.h"
#include "ObstacleApi/PixObstaclette.h"
#include "Script/ScriptValue.h"
#include "TimeApi/WobClock.h"
#include "UnicodeApi/StdlibU.h"

#include <cstring>

// Presents the swap choices as a numbered menu: entry 0 goes back, entries 1 to count are choices,
// and count + 1 goes on. The window shown is firstChoice_ and pageSize_, which interaction reads
// and executeNthInteraction moves. The page size adapts while the entries are read, so they have
// to be asked for in ascending order, from 0 through the last.
static LogFacilityHandle sLog(u"GameKit");

namespace {

constexpr s64 kChoiceCacheSteps = 15;
constexpr u32 kSmallestPage = 3;
constexpr u32 kLargestPage = 8;

u32 Length(const StringId& s)
{
    u32 n = 0;
    if (!s.isNull())
        while (s.chars()[n])
            ++n;
    return n;
}

}  // namespace

s64 GamePiece1::currentStep()
{
    PixEnvironment* env = kit_ ? kit_->environment() : nullptr;
    auto* clock = env ? static_cast<WobClock*>(env->variable(StringId(u"wobClock"))) : nullptr;
    return clock ? clock->currentStepNumber : 0;
}

// Widens the name unit by unit, which suits plain ASCII names. Needs kit_; a missing or non-string
// property gives a null StringId.
StringId GamePiece1::classProperty(const char* name)
{
    auto* value = static_cast<ScriptValue*>(kit_->pieceProperty(componentId_, StringId(std::u16string(name, name + std::strlen(name)).c_str())));
    if (!value || !value->isString())
        return StringId();
    return StringId(static_cast<const WChar*>(*value));
}

bool GamePiece1::isSwappable()
{
    if (!kit_)
        return false;
    PixEnvironment* env = kit_->environment();
    const u64 pilot = env ? env->integerVariable(StringId(u"pilotDoid"), 0) : 0;
    return pilot != 0 && kit_->playerMayDecorate(pilot);
}

u32 GamePiece1::numSwapChoices()
{
    const s64 step = currentStep();
    // A count taken at step 100 serves through step 115 and is asked for again at 116. swapFlag_
    // is refreshed by the same call, so it is as old as the count.
    if (!choiceCached_ || step > choiceStep_ + kChoiceCacheSteps) {
        choiceCached_ = true;
        choiceStep_ = step;
        choiceCount_ = kit_->pieceIsSwappable(componentId_, pieceClass_.isNull() ? u"" : pieceClass_.chars(), &swapFlag_);
    }
    return choiceCount_;
}

int GamePiece1::numInteractions(PiWobAvatar*)
{
    FidInnerScope inside(this);
    // The two extra entries are back and more: 5 choices make 7 entries, numbered 0 to 6.
    return isSwappable() ? int(numSwapChoices() + 2) : 0;
}

StringId GamePiece1::interaction(int index, PiWobAvatar*, bool* shown)
{
    FidInnerScope inside(this);
    if (!isSwappable())
        return StringId();
    const u32 count = numSwapChoices();
    const u32 k = u32(index);
    if (index == 0) {
        // A new pass over the menu begins here, so the label total restarts.
        labelBudget_ = 0;
        *shown = swapFlag_ && firstChoice_ != 0;
        return StringId(u"-BACK-");
    }
    if (index > 0 && k == count + 1) {
        *shown = count > pageSize_;
        // The total now covers the whole page. Eight labels of 20 characters count 2 each, 16 in
        // all, so the page shrinks to 7; those make 14, and the size settles. The new size applies
        // from the next pass.
        if (labelBudget_ > 14 && pageSize_ > kSmallestPage)
            --pageSize_;
        else if (labelBudget_ < 8 && pageSize_ < kLargestPage)
            ++pageSize_;
        return StringId(u"-MORE-");
    }
    if (index < 0 || k > count + 1) {
        *shown = false;
        return StringId();
    }
    // Entries count from the window's start: with firstChoice_ 6, entry 2 is choice 7. Entries
    // beyond the page are hidden, as is the one whose label equals the piece's own name.
    const u32 d = firstChoice_ + k - 1;
    GameKitPieceChoice choice;
    if (!kit_->pieceChoiceLabel(componentId_, pieceClass_.isNull() ? u"" : pieceClass_.chars(), d, &choice) ||
        Length(choice.label) == 0) {
        *shown = false;
        return StringId();
    }
    *shown = !(choice.label == classProperty("name")) && firstChoice_ <= d && d < firstChoice_ + pageSize_;
    if (*shown)
        labelBudget_ += Length(choice.label) / 16 + 1;
    return choice.label;
}

bool GamePiece1::executeNthInteraction(int index, PiWobAvatar*)
{
    FidInnerScope inside(this);
    if (!isSwappable())
        return false;
    const u32 count = numSwapChoices();
    // With 10 choices and pages of 4, going on moves the start from 0 to 4 to 8 and then round to
    // 0. Going back stops at 0, and the comparison keeps the unsigned subtraction from wrapping.
    if (index == 0)
        firstChoice_ = firstChoice_ > pageSize_ ? firstChoice_ - pageSize_ : 0;
    else if (index > 0 && u32(index) == count + 1)
        firstChoice_ = firstChoice_ + pageSize_ < count ? firstChoice_ + pageSize_ : 0;
    else if (index > 0)
        kit_->notifySwapRequest(componentId_, firstChoice_ + u32(index) - 1);
    return true;
}

bool GamePiece1::executeNamedInteraction(const StringId& name, PiWobAvatar*)
{
    FidInnerScope inside(this);
    ZLOG(sLog, 3, u"GamePiece1::executeNamedInteraction does not take interaction %s\n",
         name.isNull() ? u"" : name.chars());
    return false;
}

int GamePiece1::interactionState(PiWobAvatar*)
{
    FidInnerScope inside(this);
    if (kit_->pieceNoDefault(componentId_))
        return -1;
    const u32 count = numSwapChoices();
    // Picks the "-MORE-" entry when the choices exceed a page, otherwise the first choice: 10
    // choices with pages of 4 give 11.
    return count > pageSize_ ? int(count + 1) : 1;
}

char* GamePiece1::interactableName(char* buffer, u32 length)
{
    if (length > 0) {
        const char name[] = "GamePiece";
        // Cuts the name to fit with its terminator: length 5 yields "Game". With length 0 the
        // buffer is not touched.
        const u32 n = length - 1 < sizeof name - 1 ? length - 1 : u32(sizeof name - 1);
        std::memcpy(buffer, name, n);
        buffer[n] = 0;
    }
    return buffer;
}

StringId GamePiece1::interactionText(int kind)
{
    FidInnerScope inside(this);
    if (!isSwappable())
        return StringId();
    if (kind == 0)
        return classProperty("name");
    if (kind == 1) {
        // The "Select" text appears only when there is more than one choice, swapFlag_ is set and
        // the class names a layout.
        if (numSwapChoices() <= 1 || !swapFlag_)
            return StringId();
        const StringId layout = classProperty("layoutClass");
        if (Length(layout) == 0)
            return StringId();
        const StringId name = kit_->className(layout.chars(), false);
        WChar text[1000];
        SnprintfU(text, 1000, u"Select %s", name.isNull() ? u"" : name.chars());
        return StringId(text);
    }
    if (kind == 2)
        return StringId(u"exchange");
    return StringId();
}

bool GamePiece1::highlightAnchor(int mode, PixWobHighlightContext*, Triple* point)
{
    FidInnerScope inside(this);
    // An override position wins over the motion source, which in turn wins over the stored
    // position.
    Triple start = hasOverride_ ? overridePosition_ : position_;
    if (!hasOverride_ && motionSource_) {
        const s64 step = currentStep();
        start = motionSource_->positionAt(u64(step));
    }
    // The model's ready callback is what marks the model loaded.
    if (!modelLoaded_)
        return false;
    if (isSwappable() && numSwapChoices() < 1)
        return false;
    if (mode == 0 && obstaclette_ && kit_->rovivCompass()) {
        if (hasHighPoint_) {
            Triple turned, at;
            FastOri::apply(highPoint_, orientation_, &turned);
            at.setToSum(turned, position_);
            // The override moves the high point along: a point 2 above position_ ends up 2 above
            // the override position.
            if (hasOverride_) {
                Triple offset;
                offset.setToDifference(at, position_);
                start.add(offset);
                *point = start;
            } else {
                *point = at;
            }
            return true;
        }
        // Without a high point: half a metre above the start along the up direction there (the
        // world's up is away from its centre).
        Triple up = start;
        // A start at the world's centre has no direction to normalize, so Y serves as up.
        if (up.lengthSquared() > 0)
            up.normalize();
        else
            up = Triple(0, 1, 0);
        start.addScaled(up, 0.5);
    }
    *point = start;
    return true;
}
