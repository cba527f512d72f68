/*
 * Answers the highlight manager for one tag by forwarding to the avatar's interactable and reading
 * the tag from the layout. The tag is looked up by doid on each call, so a removed tag gives empty
 * answers instead of a dangling pointer.
 */
#include "Label/LabelTagInteractable.h"

#include "Fid/Fid.h"
#include "Label/LabelTagLayout.h"
#include "LogApi/Log.h"

#include <algorithm>
#include <cstring>

static LogFacilityHandle sLog(u"Label");

LabelTagInteractable::LabelTagInteractable(LabelTagLayout& layout, u64 doid, PiWobInteractable* avatar)
    : layout_(layout), doid_(doid), avatar_(avatar)
{
}

// A tag the layout no longer has counts as hidden.
bool LabelTagInteractable::hidden() const
{
    const LabelTag* t = layout_.tag(doid_);
    return t == nullptr || t->hidden;
}

int LabelTagInteractable::numInteractions(PiWobAvatar* user)
{
    if (hidden() || avatar_ == nullptr)
        return 0;
    // The result starts at 0, so a guarded call that does not finish reports no interactions.
    int n = 0;
    FidGuardedCall(avatar_, [&] { n = avatar_->numInteractions(user); });
    return n;
}

StringId LabelTagInteractable::interaction(int index, PiWobAvatar* user, bool* shown)
{
    *shown = false;
    StringId name;
    if (avatar_ != nullptr)
        FidGuardedCall(avatar_, [&] { name = avatar_->interaction(index, user, shown); });
    return name;
}

bool LabelTagInteractable::executeNthInteraction(int index, PiWobAvatar* user)
{
    bool done = false;
    if (avatar_ != nullptr)
        FidGuardedCall(avatar_, [&] { done = avatar_->executeNthInteraction(index, user); });
    return done;
}

bool LabelTagInteractable::executeNamedInteraction(const StringId& name, PiWobAvatar*)
{
    LogWrite(sLog, 3, u"LabelManager1LabelInfo::executeNamedInteraction does not take interaction %s\n",
             name.chars() != nullptr ? name.chars() : u"");
    return false;
}

// The length includes the terminating zero: with length 4, "Nametag" becomes "Nam". With length 0
// nothing is written.
char* LabelInteractableName(char* buffer, u32 length, const char* name)
{
    if (length > 0) {
        const size_t n = std::min<size_t>(length - 1, std::strlen(name));
        std::memcpy(buffer, name, n);
        buffer[n] = 0;
    }
    return buffer;
}

char* LabelTagInteractable::interactableName(char* buffer, u32 length)
{
    return LabelInteractableName(buffer, length, "Nametag");
}

StringId LabelTagInteractable::title(int index) const
{
    const LabelTag* t = layout_.tag(doid_);
    return index == 0 && t != nullptr ? GetStringId(t->text.c_str()) : StringId();
}

// Both coordinates are scaled by the width, the layout's unit: at width 1000, left 0.25 and
// content width 0.5 give x 500. With an existing tag, x and y are written for any mode.
bool LabelTagInteractable::screenAnchor(int mode, int* x, int* y) const
{
    const LabelTag* t = layout_.tag(doid_);
    if (t == nullptr)
        return false;
    const float w = static_cast<float>(layout_.screenWidth());
    *x = static_cast<int>(w * (t->left + t->contentWidth * 0.5f));
    *y = static_cast<int>(w * (t->y + t->contentHeight));
    return mode == 0;
}
