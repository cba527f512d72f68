/*
 * Decides which tags are shown, where they sit and in what order they overlap. Lengths and
 * positions are fractions of the screen width on both axes, with y growing downwards from the top.
 * Each step updates every tag from the tracker or its position callback, admits avatars to a
 * score-ordered array of limited size, and then spreads overlapping tags over rows. The rows and
 * the highest row found are used by the next step's update. The layout owns its tags; the array
 * only points at them, and each tag's slot must match its place there.
 */
#include "Label/LabelTagLayout.h"

#include "AppApi/PixAccAvatarTracker.h"
#include "Edprop/EdpropValue.h"
#include "Math/MathGeometry.h"
#include "ZamtaCore/StringId.h"
#include "ZoneApi/PixZone.h"
#include "ZoneApi/PixZoneMan.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>

namespace {

// The second value is the number of array places; 0 means no array and so no limit on the count.
// The third is the range beyond which tags are normally hidden.
const LabelVisibilityMode kModes[LabelVisibilityCount] = {
    {u"Show 10 nearest", 10, 50.0, false},
    {u"Show all near", 0, 50.0, false},
    {u"Show all visible", 0, 1500.0, false},
    {u"Show none", 0, 50.0, true},
};

float FloatBits(u32 bits)
{
    return std::bit_cast<float>(bits);
}

int PowerOfTwo(int n)
{
    return n <= 1 ? 1 : static_cast<int>(std::bit_ceil(static_cast<unsigned>(n)));
}

// An unsigned decimal number at the start of the text; empty or missing reads as 0.
u32 ParseZoneValue(const EdpropValue& value)
{
    if (value.type != EdpropTypeNamedAttribute || value.namedAttribute.value.chars() == nullptr)
        return 0;
    u32 n = 0;
    for (const WChar* c = value.namedAttribute.value.chars(); *c >= u'0' && *c <= u'9'; ++c)
        n = n * 10 + static_cast<u32>(*c - u'0');
    return n;
}

// The value is written in either case: 0 when no zone with the attribute covers the position.
PixZone* LabelZoneAt(PixZoneMan* zones, const Triple& position, u32* value)
{
    EdpropValue found;
    PixZone* zone = zones->zoneWithAttributeAt(GetStringId(u"LabelVisibility"), &found, position);
    *value = zone != nullptr ? ParseZoneValue(found) : 0;
    return zone;
}

}  // namespace

const LabelVisibilityMode& LabelVisibility(int index)
{
    return kModes[index];
}

std::u16string LabelTagText(const WChar* name, u64 doid)
{
    std::u16string text;
    if (name == nullptr)
        text = u"???";
    else if (*name != 0)
        text = name;
    else {
        char digits[16];
        // An empty name falls back to the low 32 bits of the doid, printed as a signed number:
        // 0xFFFFFFFF gives "-1".
        std::snprintf(digits, sizeof digits, "%d", static_cast<int>(static_cast<u32>(doid)));
        for (const char* c = digits; *c != 0; ++c)
            text.push_back(static_cast<WChar>(*c));
    }
    if (text.size() > LabelTagTextUnits - 1)
        text.resize(LabelTagTextUnits - 1);
    return text;
}

// The share runs from 1 at the camera to 0 at the range, so nearer avatars score higher. At 25 of
// a range of 50 half of the bonus is added to 0.7. Callers keep the distance within the range, or
// the share would turn negative.
float LabelAvatarScore(double distance, double range)
{
    const float share = 1.0f - static_cast<float>(distance / range);
    return share * FloatBits(0x3B449B9A) + 0.7f;
}

// Priority 0 gets the whole bonus above 0.706, priority 1 half of it and priority 3 a quarter. A
// priority of -1 would divide by zero.
float LabelObjectScore(int priority)
{
    return FloatBits(0x3B831267) / static_cast<float>(priority + 1) + 0.706f;
}

LabelTagLayout::LabelTagLayout(PixAccAvatarTracker* tracker, PixZoneMan* zoneMan) : tracker_(tracker), zoneMan_(zoneMan)
{
    // Sizes the array through the usual path. This works only while mode_ starts as something
    // other than 0, because the current index is refused.
    setVisibility(0);
}

LabelTagLayout::~LabelTagLayout()
{
    for (LabelTag* t : tags_)
        delete t;
}

// A width of zero or less is ignored, since all lengths are divided by it. At 1280 by 720 the
// aspect is 0.5625, which is also the y of the bottom edge. Extents depend on the width, so all
// tags are measured again.
void LabelTagLayout::setScreenSize(int width, int height)
{
    if (width <= 0)
        return;
    width_ = width;
    aspect_ = static_cast<float>(height) / static_cast<float>(width);
    onePixel_ = 1.0f / static_cast<float>(width);
    for (LabelTag* t : tags_)
        computeExtents(*t);
}

void LabelTagLayout::startOperating()
{
    // Rows are 13 pixels apart, as a fraction of the width. Without a screen size the height is 0
    // and the rows coincide.
    rowHeight_ = width_ > 0 ? 13.0f / static_cast<float>(width_) : 0.0f;
}

void LabelTagLayout::setCamera(const Triple& position, const FastOri& orientation, double fovDegrees)
{
    cameraPosition_ = position;
    cameraOrientation_ = orientation;
    fov_ = fovDegrees;
}

bool LabelTagLayout::setVisibility(int index)
{
    if (index < 0 || index >= LabelVisibilityCount || index == mode_)
        return false;
    const LabelVisibilityMode& m = kModes[index];
    range_ = m.range;
    showNone_ = m.showNone;
    if (m.capacity != nearest_.size()) {
        // Tags that no longer fit lose their slot; a kept slot number would later index past the
        // end of the smaller array. Going from 10 places to none releases up to ten tags this way.
        std::vector<LabelTag*> resized(m.capacity, nullptr);
        for (size_t i = 0; i < nearest_.size(); ++i) {
            if (nearest_[i] == nullptr)
                continue;
            if (i < resized.size())
                resized[i] = nearest_[i];
            else
                nearest_[i]->slot = -1;
        }
        nearest_ = std::move(resized);
    }
    mode_ = index;
    return true;
}

void LabelTagLayout::addAvatarTag(u64 doid)
{
    if (tag(doid) != nullptr)
        return;
    auto* t = new LabelTag;
    t->doid = doid;
    t->kind = LabelTag::Avatar;
    tags_.insert(tags_.begin(), t);
    // Picks up modifications that were added for this doid before the tag existed.
    applyModifications(doid);
}

void LabelTagLayout::addObjectTag(u64 doid, int priority, std::function<bool(Triple*)> position)
{
    auto* t = new LabelTag;
    t->doid = doid;
    t->kind = LabelTag::Object;
    // Set once from the priority; update recomputes the scores of avatars only.
    t->score = LabelObjectScore(priority);
    t->objectPosition = std::move(position);
    tags_.insert(tags_.begin(), t);
    applyModifications(doid);
}

// Leaves a hole in the array instead of moving the others; compact_ asks the next step to close
// it.
void LabelTagLayout::leaveArray(LabelTag& t)
{
    if (t.slot < 0)
        return;
    nearest_[static_cast<size_t>(t.slot)] = nullptr;
    t.slot = -1;
    compact_ = true;
}

void LabelTagLayout::removeTag(u64 doid)
{
    auto found = std::find_if(tags_.begin(), tags_.end(), [doid](LabelTag* t) { return t->doid == doid; });
    if (found == tags_.end())
        return;
    LabelTag* t = *found;
    // The array has to forget the tag before it is deleted, or nearest_ would keep a dangling
    // pointer.
    leaveArray(*t);
    tags_.erase(found);
    delete t;
}

void LabelTagLayout::removeObjectTags()
{
    for (size_t i = 0; i < tags_.size();) {
        LabelTag* t = tags_[i];
        if (t->kind != LabelTag::Object) {
            ++i;
            continue;
        }
        leaveArray(*t);
        // The next tag moves into position i, so the index advances only past tags that are kept.
        tags_.erase(tags_.begin() + static_cast<std::ptrdiff_t>(i));
        delete t;
    }
}

LabelTag* LabelTagLayout::tag(u64 doid)
{
    for (LabelTag* t : tags_)
        if (t->doid == doid)
            return t;
    return nullptr;
}

void LabelTagLayout::setTagText(u64 doid, const std::u16string& text, int textWidth)
{
    LabelTag* t = tag(doid);
    if (t == nullptr)
        return;
    t->text = text.substr(0, LabelTagTextUnits - 1);
    t->textWidth = std::max(textWidth, 0);
    // Set before the extents are computed, because computeExtents ignores a tag that is not built.
    // From here on update places the tag too.
    t->built = true;
    computeExtents(*t);
    t->left = 0;
    t->y = 0;
    t->targetY = 0;
    // Matches the left edge of 0, from which the first update starts its smoothing.
    t->anchorX = t->contentWidth * 0.5f;
    t->arrowX0 = t->arrowBase = t->arrowX1 = t->arrowTip = 0;
}

// True only on a real change, which tells the caller that the picture is outdated. The flag
// changes the visible width and so the extents.
bool LabelTagLayout::setVoiceFlag(u64 doid, bool on)
{
    LabelTag* t = tag(doid);
    if (t == nullptr || t->voice == on)
        return false;
    t->voice = on;
    computeExtents(*t);
    return true;
}

bool LabelTagLayout::setAnnotationFlag(u64 doid, bool on)
{
    LabelTag* t = tag(doid);
    if (t == nullptr || t->annotation == on)
        return false;
    t->annotation = on;
    computeExtents(*t);
    return true;
}

bool LabelTagLayout::setGlow(u64 doid, bool on, u32 colour)
{
    LabelTag* t = tag(doid);
    if (t == nullptr)
        return false;
    t->glow = on;
    t->glowColour = colour;
    return true;
}

void LabelTagLayout::blink(u64 doid, u32 period)
{
    LabelTag* t = tag(doid);
    if (t == nullptr)
        return;
    t->blinkLevel = 1.0f;
    // The level moves by this step in each update and turns round at 0 and 1. Period 4 gives 0.5:
    // the first update overshoots to 1.5, is held at 1 and reverses the step, and the next ones
    // give 0.5 and 0. Period 0 stops the blinking at full level.
    t->blinkStep = period == 0 ? 0.0f : 2.0f / static_cast<float>(period);
}

u32 LabelTagLayout::addModification(u64 doid, bool disabled, double scale)
{
    const u32 handle = nextHandle_++;
    modifications_.insert(modifications_.begin(), Modification{handle, doid, disabled, scale});
    applyModifications(doid);
    return handle;
}

void LabelTagLayout::removeModification(u32 handle)
{
    auto found = std::find_if(modifications_.begin(), modifications_.end(),
                              [handle](const Modification& m) { return m.handle == handle; });
    if (found == modifications_.end())
        return;
    // Copied before the erase, which invalidates the iterator.
    const u64 doid = found->doid;
    modifications_.erase(found);
    applyModifications(doid);
}

void LabelTagLayout::applyModifications(u64 doid)
{
    LabelTag* t = tag(doid);
    if (t == nullptr)
        return;
    bool any = false;
    double scale = 0;
    for (const Modification& m : modifications_)
        if (m.doid == doid && !m.disabled) {
            scale = any ? std::max(scale, m.scale) : m.scale;
            any = true;
        }
    t->scale = any ? scale : 1.0;
    computeExtents(*t);
    // Not a full update: it refreshes the placement but leaves zones and the nearest array to the
    // next step.
    update(*t, false, 0, nullptr);
}

void LabelTagLayout::computeExtents(LabelTag& t)
{
    if (!t.built || width_ <= 0)
        return;
    const float w = static_cast<float>(width_);
    const float s = static_cast<float>(t.scale);
    // The requested width has room for both flags, and the visible content gives back the room of
    // each flag that is off. The texture keeps its size when a flag changes, so only the picture
    // has to be composed again.
    const int requestedWidth = t.textWidth + LabelTagExtraWidth;
    const int content = requestedWidth - (t.voice ? 0 : LabelVoiceFlagWidth) - (t.annotation ? 0 : LabelAnnotationFlagWidth);
    t.contentWidth = static_cast<float>(content) * s / w;
    t.contentHeight = static_cast<float>(LabelTagHeight) * s / w;
    // The quad covers the whole texture, whose sides are rounded up to powers of two: a request of
    // 100 pixels becomes 128, which is 0.1 of a 1280 wide screen at scale 1.
    t.textureWidth = static_cast<float>(PowerOfTwo(requestedWidth)) * s / w;
    t.textureHeight = static_cast<float>(PowerOfTwo(LabelTagHeight)) * s / w;
    t.arrowWidth = static_cast<float>(LabelArrowWidth) / w;
    t.arrowHeight = static_cast<float>(LabelArrowHeight) / w;
    t.arrowTextureWidth = static_cast<float>(PowerOfTwo(LabelArrowWidth)) / w;
    t.arrowTextureHeight = static_cast<float>(PowerOfTwo(LabelArrowHeight)) / w;
}

void LabelTagLayout::insertIntoArray(LabelTag& t)
{
    const int cap = static_cast<int>(nearest_.size());
    int i = cap - 1;
    while (i >= 0 && (nearest_[static_cast<size_t>(i)] == nullptr || nearest_[static_cast<size_t>(i)]->score < t.score))
        --i;
    int at = i + 1;
    if (at >= cap) {
        t.hidden = true;
        return;
    }
    LabelTag* carried = &t;
    for (; at < cap && carried != nullptr; ++at) {
        LabelTag* next = nearest_[static_cast<size_t>(at)];
        nearest_[static_cast<size_t>(at)] = carried;
        carried->slot = at;
        carried = next;
    }
    // The array was full, so the lowest entry drops out. It is hidden at once, as its own update
    // may already have run in this step.
    if (carried != nullptr) {
        carried->slot = -1;
        carried->hidden = true;
    }
}

// Moves one tag towards its place and decides whether it is hidden. A tag that is not built or has
// no position source returns early and keeps its earlier state.
void LabelTagLayout::update(LabelTag& t, bool full, u32 pilotZoneValue, PixZone* pilotZone)
{
    if (!t.built)
        return;
    bool hidden = false;
    Triple position{0, 0, 0};
    float sx = 0, sy = 0;
    if (t.kind == LabelTag::Avatar) {
        if (tracker_ == nullptr)
            return;
        const AccAvatarInfo& info = tracker_->avatarInfo(t.doid);
        position = info.pos;
        sx = info.screenX;
        sy = info.screenY;
        hidden = info.valid == 0;
        if (t.blinkStep != 0) {
            t.blinkLevel += t.blinkStep;
            if (t.blinkLevel < 0) {
                t.blinkLevel = 0;
                t.blinkStep = -t.blinkStep;
            } else if (t.blinkLevel > 1) {
                t.blinkLevel = 1;
                t.blinkStep = -t.blinkStep;
            }
        }
    } else {
        if (!t.objectPosition || !t.objectPosition(&position))
            return;
        MathProjectToScreenUnbounded(cameraPosition_, cameraOrientation_, fov_, position, aspect_, &sx, &sy);
    }

    double distance = Triple::distance(position, cameraPosition_);
    if (distance > range_) {
        // Held at the range so that the score does not fall below 0.7. Showing object labels lifts
        // the range limit.
        distance = range_;
        if (!showObjectLabels_)
            hidden = true;
    }
    if (t.kind == LabelTag::Avatar)
        t.score = LabelAvatarScore(distance, range_);

    // A tag practically at the camera, or with a distance that is not a number, keeps its last
    // placement.
    if (distance > 1e-12 && distance <= 1e12) {
        float x = sx;
        bool isShort = false, isLong = false;
        if ((x <= 0 || x >= 1) && !showObjectLabels_)
            x = x >= 0 ? 1.1f : -0.1f;
        if (x > 0 && x < 1) {
            isShort = sy < 0;
            isLong = sy > aspect_;
        }
        if (std::fabs(t.anchorX - x) <= 0.5f)
            t.anchorX = 0.75f * x + 0.25f * t.anchorX;
        else
            t.anchorX = x;
        if (!showObjectLabels_ && (t.anchorX < -0.05f || t.anchorX > 1.05f))
            hidden = true;
        t.left = t.anchorX - t.contentWidth * 0.5f;
        // The inner maximum keeps the upper bound from falling below the lower one when the tag is
        // wider than the screen, which std::clamp does not allow. The clamps below do the same.
        if (showObjectLabels_)
            t.left = std::clamp(t.left, 0.0f, std::max(0.0f, 1.0f - t.contentWidth));

        const float half = t.contentHeight * 0.5f;
        const float centre = std::clamp(t.anchorX, half, std::max(half, 1.0f - half));
        t.arrowX0 = centre - t.arrowWidth * 0.5f;
        t.arrowX1 = centre + t.arrowWidth * 0.5f;
        t.arrowQuadRight = t.arrowX0 + t.arrowTextureWidth;

        if (stacked_) {
            const float row = static_cast<float>(t.row);
            // Up to row 8 each row has its full height; beyond that all rows are squeezed into the
            // height of eight. With a highest row of 16, row 4 sits at two row heights.
            t.targetY = highestRow_ <= 8 ? row * rowHeight_ : row * rowHeight_ * 8.0f / static_cast<float>(highestRow_);
            if (isShort && t.row == 0)
                t.targetY += t.arrowHeight;
        } else
            t.targetY = std::clamp(sy, 0.0f, std::max(0.0f, aspect_ - t.contentHeight));
        // Half of the remaining way per update, so a change of row glides instead of jumping.
        t.y += (t.targetY - t.y) * 0.5f;

        if (stacked_ && isShort) {
            // The arrow overlaps the tag by one pixel, so no gap shows between them.
            t.arrowBase = t.y + onePixel_;
            t.arrowTip = t.arrowBase - t.arrowHeight;
            t.arrowQuadEdge = t.arrowBase - t.arrowTextureHeight;
            t.arrowShown = true;
        } else if (stacked_ && isLong) {
            t.arrowBase = t.y + t.contentHeight - onePixel_;
            t.arrowTip = t.arrowBase + t.arrowHeight;
            t.arrowQuadEdge = t.arrowBase + t.arrowTextureHeight;
            t.arrowShown = true;
        } else
            t.arrowShown = false;
    }

    // Zones are looked up last and only for tags still visible. A pilot in a zone of value 1 or 2
    // sees no tags from outside it; otherwise a tag standing in a different zone of value 2 is
    // hidden. The pilot's own tag is exempt.
    if (full && !hidden && !showObjectLabels_ && t.doid != pilotDoid_ && zoneMan_ != nullptr) {
        if ((pilotZoneValue == 1 || pilotZoneValue == 2) && pilotZone != nullptr && !pilotZone->contains(position))
            hidden = true;
        else {
            u32 value = 0;
            PixZone* zone = LabelZoneAt(zoneMan_, position, &value);
            if (zone != nullptr && zone != pilotZone && value == 2)
                hidden = true;
        }
    }

    if (full && t.kind != LabelTag::Object && !nearest_.empty()) {
        if (!hidden && t.slot < 0) {
            // The threshold is the last place's score from the start of the step, or 0 while that
            // place is free, so a tag that cannot get in skips the search.
            if (t.score <= threshold_)
                hidden = true;
            else {
                t.hidden = false;
                insertIntoArray(t);
                // insertIntoArray hides the tag when it finds no place, so the result is read
                // back; otherwise the assignment at the end would show it.
                hidden = t.hidden;
            }
        } else if (hidden && t.slot >= 0)
            leaveArray(t);
    }

    t.hidden = hidden;
    // The score sets the depth, and the row adds a small offset that separates tags with nearly
    // equal scores.
    t.depth = static_cast<float>(t.row) * 0.0001f + t.score;
}

namespace {

bool Overlaps(const LabelTag& u, const LabelTag& t)
{
    const float uRight = u.left + u.contentWidth;
    const float tRight = t.left + t.contentWidth;
    // Compares horizontal extents only, and touching edges count. The last test catches u
    // enclosing t: with u from 0.1 to 0.9 and t from 0.4 to 0.5, neither edge of u lies inside t.
    return (u.left >= t.left && u.left <= tRight) || (uRight >= t.left && uRight <= tRight) ||
           (u.left < t.left && tRight < uRight);
}

}  // namespace

// Parts overlapping tags that share a row: of each such pair the one with the higher score moves
// one row on, which is further down the screen. A tag handles only its first conflict with a later
// tag per pass; the rest wait for later steps. Equal scores leave both where they are.
void LabelTagLayout::assignRowsPushUp()
{
    for (size_t i = 0; i < tags_.size(); ++i) {
        LabelTag& t = *tags_[i];
        if (t.hidden)
            continue;
        for (size_t j = i + 1; j < tags_.size(); ++j) {
            LabelTag& u = *tags_[j];
            if (u.hidden || u.row != t.row || !Overlaps(u, t))
                continue;
            if (t.score > u.score)
                ++t.row;
            else if (u.score > t.score)
                ++u.row;
            break;
        }
    }
}

// Moves tags back towards row 0 where there is room and puts higher scores beyond lower ones. Rows
// change while the loop runs, so later tags see the new rows of earlier ones.
void LabelTagLayout::assignRowsSettle()
{
    for (LabelTag* tp : tags_) {
        LabelTag& t = *tp;
        if (t.hidden)
            continue;
        const unsigned r = t.row;
        bool mayDrop = true;
        bool pushed = false;
        unsigned pushedRow = 0;
        for (LabelTag* up : tags_) {
            const LabelTag& u = *up;
            if (up == tp || u.hidden || !Overlaps(u, t))
                continue;
            // Only an overlapping tag directly before this row, with a score not above this one's,
            // blocks the way back.
            if (r > 0 && u.row == r - 1 && !(u.score > t.score))
                mayDrop = false;
            // A tag with a lower score sits further on: with t in row 0 at 0.703 and u in row 1 at
            // 0.701, t goes to row 2. Moving back takes precedence over this.
            if (u.row > r && t.score > u.score) {
                pushed = true;
                pushedRow = u.row + 1;
            }
        }
        if (mayDrop && r > 0)
            t.row = r - 1;
        else if (pushed)
            t.row = pushedRow;
    }
}

void LabelTagLayout::step()
{
    if (frozen_)
        return;

    // Found once per step, because every tag is compared with the same pilot zone.
    u32 pilotZoneValue = 0;
    PixZone* pilotZone = nullptr;
    if (pilotDoid_ != 0 && zoneMan_ != nullptr && tracker_ != nullptr) {
        const AccAvatarInfo& pilot = tracker_->avatarInfo(pilotDoid_);
        if (pilot.valid != 0)
            pilotZone = LabelZoneAt(zoneMan_, pilot.pos, &pilotZoneValue);
    }

    const bool limited = !nearest_.empty();
    threshold_ = 0;
    if (stacked_ && limited) {
        // Holes are closed before the threshold is read. With A, a hole and C the last score would
        // make the array look full; after closing, the last place is empty and the threshold 0.
        if (compact_) {
            size_t to = 0;
            for (size_t from = 0; from < nearest_.size(); ++from) {
                LabelTag* entry = nearest_[from];
                if (entry == nullptr)
                    continue;
                // Cleared before the write below, because both indices may name the same place.
                nearest_[from] = nullptr;
                nearest_[to] = entry;
                entry->slot = static_cast<int>(to);
                ++to;
            }
            compact_ = false;
        }
        threshold_ = nearest_.back() != nullptr ? nearest_.back()->score : 0.0f;
    }

    for (size_t i = 0; i < tags_.size(); ++i)
        update(*tags_[i], true, pilotZoneValue, pilotZone);

    if (stacked_ && limited) {
        // Scores have changed in the updates, so one pass swaps neighbours that are out of order:
        // 0.701, 0.703, 0.702 becomes 0.703, 0.702, 0.701. A larger disorder takes several steps.
        // Each swap has to carry the slots along.
        for (size_t i = 0; i + 1 < nearest_.size(); ++i) {
            LabelTag* a = nearest_[i];
            LabelTag* b = nearest_[i + 1];
            if (b != nullptr && (a == nullptr || a->score < b->score)) {
                nearest_[i] = b;
                nearest_[i + 1] = a;
                b->slot = static_cast<int>(i);
                if (a != nullptr)
                    a->slot = static_cast<int>(i + 1);
            }
        }
        if (nearest_.back() != nullptr)
            threshold_ = nearest_.back()->score;
    }

    // The two row passes alternate from step to step, one parting tags that collide and the other
    // closing gaps.
    if (parity_)
        assignRowsPushUp();
    else
        assignRowsSettle();
    highestRow_ = 0;
    for (const LabelTag* t : tags_)
        if (!t->hidden)
            highestRow_ = std::max(highestRow_, t->row);
    parity_ = !parity_;
}

// The pointers belong to the layout and last only until their tag is removed. In the mode that
// shows none the list is empty, though step still keeps the tags up to date.
std::vector<const LabelTag*> LabelTagLayout::tagsToDraw() const
{
    std::vector<const LabelTag*> out;
    if (showNone_)
        return out;
    for (const LabelTag* t : tags_)
        if (!t->hidden && t->built)
            out.push_back(t);
    return out;
}
