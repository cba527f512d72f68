// Two animations played together while an avatar uses part of an animob: one on the object
// ("objectAnim") and one on the avatar ("userAnim"), as the two members of one animation instance.
// The avatar's file follows its skeleton, so the pair is resolved again for each avatar.
#pragma once

#include "Animation/AnimationInstance.h"
#include "Script/ScriptValue.h"
#include "ZamtaBase/ZamtaBase.h"
#include "ZamtaCore/StringId.h"

#include <string>

class PixAnimationAssetManager;
class PixSkuteAssetNameInfo;
class PixRovivOrientedPointSource;

// Units of an animation name buffer, the terminator included.
constexpr int AnimobAnimationNameUnits = 64;

class AnimobAnimationPair
{
public:
    AnimobAnimationPair() = default;
    ~AnimobAnimationPair();
    AnimobAnimationPair(const AnimobAnimationPair&) = delete;
    AnimobAnimationPair& operator=(const AnimobAnimationPair&) = delete;

    // Makes the instance with its two members (object first) and its user.
    void prepare(PiAnimationInstanceUser* user);
    // Takes "objectAnim" and "userAnim" of the table (nil: none).
    void read(const ScriptValue& value);
    // The same from names already read (empty: none).
    void setNames(const std::u16string& objectAnim, const std::u16string& userAnim);
    void setAssetManager(PixAnimationAssetManager* manager) { assetManager_ = manager; }
    // Sets the object member to "<library>/<objectAnim>.animation" and the user member to the
    // skeleton-specific name of (library, userAnim); none where a name is missing.
    void resolve(PixSkuteAssetNameInfo* skeletonNames, const StringId& library);

    PixAnimationInstance* instance() const { return instance_; }
    u16 objectMember() const { return objectMember_; }
    u16 userMember() const { return userMember_; }
    StringId objectAnim() const { return objectAnim_; }
    StringId userAnim() const { return userAnim_; }
    // The frames the pair plays: the shortest member's count, 0 while none is known.
    u32 length() const;
    // The root motion of a member when its animation is loaded, else null.
    PixRovivOrientedPointSource* memberSource(u16 member) const
    {
        return instance_ != nullptr ? instance_->memberPosOriSource(member) : nullptr;
    }

private:
    PixAnimationAssetManager* assetManager_ = nullptr;
    PixAnimationInstance* instance_ = nullptr;
    u16 objectMember_ = 0;
    u16 userMember_ = 0;
    StringId objectAnim_;
    StringId userAnim_;
};

// Copies text into a name buffer of AnimobAnimationNameUnits units, cut to fit without splitting
// a surrogate pair.
void AnimobCopyAnimationName(WChar* out, const std::u16string& text);
