// The skeleton-specific names of a skinned thing's files (skins, skeleton, skin configuration,
// morphs, animations, emotions, emoticons, expressions, textures, libraries, scripts), and the
// users told when those names change. Avatars and skinned world objects implement it.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

// Units of a name buffer given to the name operations, the terminator included.
constexpr int AnimationAssetNameUnits = 64;
constexpr int SkuteAssetNameUnits = 64;

// A variant of an emotion: a suffix of its name and a sub-directory (either may be null).
struct SkuteVariantPair
{
    const WChar* suffix;
    const WChar* subDirectory;
};

class PixSkuteAssetNameInfo;

class PixSkuteAssetNameInfoUser
{
public:
    // The names have changed; the user asks for its files again.
    virtual void onSkuteAssetNameInfoChanged(PixSkuteAssetNameInfo* info, u32 key) = 0;

protected:
    ~PixSkuteAssetNameInfoUser() = default;
};

// Each name operation writes at most SkuteAssetNameUnits units (terminator included) into name
// and answers 0, or 3 when it cannot make the name. A null or empty library selects the default.
class PixSkuteAssetNameInfo
{
public:
    // Writes the skeleton-specific name of (library, animation, variant) into name (room for
    // AnimationAssetNameUnits units); 0 when it composed a name.
    virtual int composeAssetName(const WChar* library, const WChar* animation, WChar* name, int variant) = 0;

    virtual void addSkuteAssetNameInfoUser(PixSkuteAssetNameInfoUser* user, u32 key) = 0;
    virtual void removeSkuteAssetNameInfoUser(PixSkuteAssetNameInfoUser* user) = 0;
    virtual void removeSkuteAssetNameInfoUser(PixSkuteAssetNameInfoUser* user, u32 key) = 0;
    // An empty skinName gives a placeholder name.
    virtual int skuteFileName(const WChar* library, int skin, const WChar* skinName, WChar* name) = 0;
    virtual int skeletonFileName(const WChar* library, WChar* name) = 0;
    virtual int aggregateSkinConfigName(WChar* name) = 0;
    virtual int morphFileName(const WChar* library, int skin, WChar* name) = 0;
    // format is filled with the skeleton name; shortName: the name may leave out its directories.
    virtual int animationFileName(const WChar* library, const WChar* format, WChar* name, bool shortName) = 0;
    virtual int emotionFileName(const WChar* library, const WChar* emotion, WChar* name) = 0;
    virtual int emotionFileName(const WChar* library, const WChar* emotion, const SkuteVariantPair* variant,
                                WChar* name) = 0;
    virtual int emoticonFileName(const WChar* library, const WChar* format, WChar* name) = 0;
    virtual int expressionFileName(const WChar* library, const WChar* expression, WChar* name) = 0;
    virtual int textureFileName(const WChar* library, int skin, int unused, const WChar* texture, WChar* name) = 0;
    virtual int libraryFileName(const WChar* library, const WChar* file, WChar* name) = 0;
    virtual int scriptFileName(const WChar* library, u64 number, WChar* name) = 0;

protected:
    ~PixSkuteAssetNameInfo() = default;
};
