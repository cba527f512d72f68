// The avatar's skeleton-specific asset names: skutes, skeleton, skin configuration, morphs,
// animations, emotions, chat emotions, expressions, body-part textures and item scripts, named
// after the skeleton of the avatar's skin header.
#pragma once

#include "SkuteNames/ImpSkuteAssetNameInfoUserHelper1.h"
#include "SkuteNames/PixSkuteAssetNameInfo.h"

#include <string>

// What the names are made of: the skeleton name and skin 0's skute name (null when unknown).
class PixAv3AssetNameSource
{
public:
    virtual const WChar* assetSkeletonName() = 0;
    virtual const WChar* assetHeadSkuteName() = 0;

protected:
    ~PixAv3AssetNameSource() = default;
};

class Avatar3AssetNames final : public PixSkuteAssetNameInfo
{
public:
    explicit Avatar3AssetNames(PixAv3AssetNameSource* source);
    ~Avatar3AssetNames();
    Avatar3AssetNames(const Avatar3AssetNames&) = delete;
    Avatar3AssetNames& operator=(const Avatar3AssetNames&) = delete;

    // The body-part folders of skins 0 to 7.
    static const WChar* SkinFolder(int skin);
    // Skin 7 (face) is shared by every skeleton.
    static bool IsSkinShared(int skin) { return skin == 7; }
    // Tells every registered user that the names changed.
    void namesChanged() { users_.notifyUsers(); }

    int composeAssetName(const WChar* library, const WChar* animation, WChar* name, int variant) override;
    void addSkuteAssetNameInfoUser(PixSkuteAssetNameInfoUser* user, u32 key) override { users_.addUser(user, key); }
    void removeSkuteAssetNameInfoUser(PixSkuteAssetNameInfoUser* user) override { users_.removeUser(user); }
    void removeSkuteAssetNameInfoUser(PixSkuteAssetNameInfoUser* user, u32 key) override
    {
        users_.removeUser(user, key);
    }
    int skuteFileName(const WChar* library, int skin, const WChar* skinName, WChar* name) override;
    int skeletonFileName(const WChar* library, WChar* name) override;
    int aggregateSkinConfigName(WChar* name) override;
    int morphFileName(const WChar* library, int skin, WChar* name) override;
    int animationFileName(const WChar* library, const WChar* format, WChar* name, bool shortName) override;
    int emotionFileName(const WChar* library, const WChar* emotion, WChar* name) override;
    int emotionFileName(const WChar* library, const WChar* emotion, const SkuteVariantPair* variant,
                        WChar* name) override;
    int emoticonFileName(const WChar* library, const WChar* format, WChar* name) override;
    int expressionFileName(const WChar* library, const WChar* expression, WChar* name) override;
    int textureFileName(const WChar* library, int skin, int unused, const WChar* texture, WChar* name) override;
    int libraryFileName(const WChar* library, const WChar* file, WChar* name) override;
    int scriptFileName(const WChar* library, u64 number, WChar* name) override;

private:
    bool skeletonName(std::u16string* out);

    PixAv3AssetNameSource* source_;
    ImpSkuteAssetNameInfoUserHelper1 users_;
};
