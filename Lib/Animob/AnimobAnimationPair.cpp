/*
 * Stores two animation names and turns them into asset names on the two members of one animation
 * instance. The instance comes from prepare and the manager from setAssetManager; read or setNames
 * only stores names, and resolve hands them to the members. Without an instance or a manager
 * resolve does nothing, so it has to run after both are set and again after the names change.
 */
#include "Animob/AnimobAnimationPair.h"

#include "SkuteNames/PixSkuteAssetNameInfo.h"

#include <algorithm>
#include <string>

void AnimobCopyAnimationName(WChar* out, const std::u16string& text)
{
    // One unit is kept for the terminator: a text of 70 units gives n = 63. If text[62] is a high
    // surrogate, n drops to 62 and the terminator lands there.
    size_t n = std::min<size_t>(text.size(), AnimobAnimationNameUnits - 1);
    // A high surrogate whose low half does not fit goes too.
    if (n > 0 && n < text.size() && text[n - 1] >= 0xD800 && text[n - 1] <= 0xDBFF)
        --n;
    std::copy_n(text.data(), n, out);
    out[n] = 0;
}

AnimobAnimationPair::~AnimobAnimationPair()
{
    if (instance_ != nullptr)
        instance_->deleteMe();
}

void AnimobAnimationPair::prepare(PiAnimationInstanceUser* user)
{
    instance_ = NewAnimationInstance();
    objectMember_ = static_cast<u16>(instance_->addMember());
    userMember_ = static_cast<u16>(instance_->addMember());
    instance_->setUser(user);
}

void AnimobAnimationPair::read(const ScriptValue& value)
{
    // Cleared first, so a nil value, a non-table or a missing key leaves no name instead of the
    // one read before.
    objectAnim_ = StringId();
    userAnim_ = StringId();
    if (value.isNil() || !value.isTable())
        return;
    const ScriptValue object = value["objectAnim"];
    const ScriptValue user = value["userAnim"];
    if (object.isString())
        objectAnim_ = GetStringId(static_cast<const WChar*>(object));
    if (user.isString())
        userAnim_ = GetStringId(static_cast<const WChar*>(user));
}

void AnimobAnimationPair::setNames(const std::u16string& objectAnim, const std::u16string& userAnim)
{
    objectAnim_ = objectAnim.empty() ? StringId() : GetStringId(objectAnim.c_str());
    userAnim_ = userAnim.empty() ? StringId() : GetStringId(userAnim.c_str());
}

u32 AnimobAnimationPair::length() const
{
    if (instance_ == nullptr)
        return 0;
    // The instance answers a marker value when it has no frame count; it becomes 0 so that callers
    // don't take it for a length.
    const u32 frames = instance_->minNumFrames();
    return frames == AnimationInstanceNoFrames ? 0 : frames;
}

void AnimobAnimationPair::resolve(PixSkuteAssetNameInfo* skeletonNames, const StringId& library)
{
    if (assetManager_ == nullptr || instance_ == nullptr)
        return;
    const std::u16string lib = library.isNull() ? u"" : library.chars();
    WChar name[AnimobAnimationNameUnits];
    if (objectAnim_.isNull()) {
        instance_->setMemberAnimation(objectMember_, assetManager_, nullptr);
    } else {
        AnimobCopyAnimationName(name, lib + u"/" + objectAnim_.chars() + u".animation");
        instance_->setMemberAnimation(objectMember_, assetManager_, name);
    }
    // Stays false without a user name, without skeleton names or when the composing answers
    // nonzero. Each of these ends in a null name below, which replaces what an earlier avatar's
    // resolve had set.
    bool resolved = false;
    if (!userAnim_.isNull() && skeletonNames != nullptr) {
        WChar composed[AnimationAssetNameUnits] = {};
        if (skeletonNames->composeAssetName(lib.c_str(), userAnim_.chars(), composed, 0) == 0) {
            AnimobCopyAnimationName(name, composed);
            instance_->setMemberAnimation(userMember_, assetManager_, name);
            resolved = true;
        }
    }
    if (!resolved)
        instance_->setMemberAnimation(userMember_, assetManager_, nullptr);
}
