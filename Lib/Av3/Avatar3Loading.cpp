// The avatar's skeleton and skin loading: the skeleton asset through the model loader, the
// aggregate skin configuration, the skin helper that makes the skin, and what the skin and helper
// hand over when they are released.
#include "Av3/Avatar3.h"
#include "Av3/Avatar3LooksFace.h"
#include "Av3/Avatar3Looks.h"

#include "Av3/Av3Brain.h"
#include "Av3/Av3Skeleton.h"
#include "ContentVp/ContentVp1.h"
#include "Dira/PixDiraAdmin.h"
#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "Emotion/EmotionInstance.h"
#include "GuiConstants/GuiConstantsCommonWord.h"
#include "LogApi/Log.h"
#include "Skute/AggregateSkinConfigAssetManager.h"
#include "Skute/ImpSkuteAggregateSkin.h"
#include "Som/PixSkeletonAssetQuery.h"
#include "Som/Som1.h"
#include "Som/SomAssetManager.h"
#include "Tex/PurgibleTexAssetHelper.h"

#include <algorithm>
#include <iterator>

static LogFacilityHandle sLog(u"Avatar3");

namespace {

// The joints of the skeleton asset, as the avatar's skeleton reads them.
class AssetJoints final : public PixAv3SkeletonJointSource
{
public:
    explicit AssetJoints(PixSkeletonAssetQuery* query) : query_(query) {}
    int jointCount() override { return static_cast<int>(query_->jointCount()); }
    void joint(int index, Triple* offset, s32* parent, const WChar** name) override
    {
        // The local int matches the query's parameter type, and -1 remains as the parent if the
        // query writes none.
        int p = -1;
        query_->joint(index, offset, &p, name);
        *parent = p;
        // The skeleton reads an unnamed joint as an empty text, never as null.
        if (*name == nullptr)
            *name = u"";
    }

private:
    PixSkeletonAssetQuery* query_;
};

const WChar* Text(const Avatar3DaspFile& file)
{
    return file.filename.chars() != nullptr ? file.filename.chars() : u"";
}

// Only the file name is carried over; the other fields keep their zero values.
SkuteSkinFileDasp File(const Avatar3DaspFile& file)
{
    SkuteSkinFileDasp out{};
    out.filename = file.filename;
    return out;
}

SkuteSkinHeaderDasp HelperHeader(const Avatar3DaspSkinHeader& h)
{
    SkuteSkinHeaderDasp out{};
    out.step = h.step;
    out.version = h.version;
    out.skeletonName = File(h.skeletonName);
    // Counts are cut to the room in the helper's arrays before copying, so a count of 6 for an
    // array of 4 would copy 4 and also report 4.
    out.numSiblingWeights = std::min<u32>(h.numSiblingWeights, std::size(out.siblingWeights));
    std::copy_n(h.siblingWeights, out.numSiblingWeights, out.siblingWeights);
    out.numFeatureColors = std::min<u32>(h.numFeatureColors, std::size(out.featureColors));
    for (u32 i = 0; i < out.numFeatureColors; ++i)
        out.featureColors[i].color = h.featureColors[i].color;
    out.numSkins = h.numSkins;
    return out;
}

SkuteSkinComponentDasp HelperSkin(const Avatar3DaspSkin& s)
{
    SkuteSkinComponentDasp out{};
    out.step = s.step;
    out.skuteName = File(s.skuteName);
    out.numTextureNames = std::min<u32>(s.numTextureNames, std::size(out.textureNames));
    for (u32 j = 0; j < out.numTextureNames; ++j)
        out.textureNames[j] = File(s.textureNames[j]);
    out.numPhenomorphWeights = std::min<u32>(s.numPhenomorphWeights, std::size(out.phenomorphWeights));
    std::copy_n(s.phenomorphWeights, out.numPhenomorphWeights, out.phenomorphWeights);
    return out;
}

}  // namespace

// Moves loading on as far as the assets at hand allow. Progress is kept in members, so a later
// call resumes where this one stopped: skeleton, skin configuration, name checks, skin helper,
// then the ready state.
void Avatar3::loadingWork()
{
    const WChar* skeleton = assetSkeletonName();
    const bool named = skeleton != nullptr && skeleton[0] != 0;
    skeletonOnly_ = table_.skinPresent[2] && std::u16string_view(Text(table_.skin[2].skuteName)) == u"skeleton";
    if (skeletonOnly_ && named)
        assetNamesChanged();
    // A helper or skin that already exists blocks another one, so repeated calls start at most one
    // skin at a time.
    bool mayMakeSkin = !skeletonOnly_ && loadedCountdown_ == 0 && skinHelper_ == nullptr && skin_ == nullptr &&
                       viewableMade();

    if (!named) {
        ZLOG(sLog, 4, u"Doid %lld Not yet loading Avatar skeleton (not inited)\n", static_cast<long long>(doid_));
        mayMakeSkin = false;
    } else if (skeletonAsset_ == nullptr) {
        if (auto* models = static_cast<PixSomFactory*>(contentVp_->somAssetManager())) {
            skeletonLoaded_ = false;
            WChar name[256] = {};
            if (assetNames_.skeletonFileName(nullptr, name) != 0)
                ZLOG(sLog, 5, u"Doid %lld Got failure from AssetNameInfo for skeleton\n", static_cast<long long>(doid_));
            else {
                // The model loader names its models below its own folder.
                const WChar* relative = name;
                // Every leading slash is skipped: "//a/b" becomes "a/b".
                while (*relative == u'/')
                    ++relative;
                skeletonAsset_ = models->makeSom(GetStringId(relative));
            }
        }
    }
    // Tested separately from the creation above, so an asset that is ready at once is used in the
    // same call, and one that is not is tried again in each later call.
    if (skeletonAsset_ != nullptr && !skeletonLoaded_)
        skeletonAssetArrived();

    if (mayMakeSkin) {
        if (skinConfig_ == nullptr) {
            // The asset is requested once and kept; its configuration is then asked for in each
            // call until it is there.
            if (skinConfigAsset_ == nullptr && environment_ != nullptr) {
                auto* configs = static_cast<PixAggregateSkinConfigAssetManager*>(
                    environment_->variable(AggregateSkinConfigAssetManagerEnvName));
                WChar name[256] = {};
                if (configs != nullptr && assetNames_.aggregateSkinConfigName(name) == 0)
                    skinConfigAsset_ = configs->getAggregateSkinConfigAsset(GetStringId(name));
            }
            if (skinConfigAsset_ != nullptr)
                skinConfig_ = skinConfigAsset_->aggregateSkinConfig();
            // Leaves before the ready test below, so everythingLoaded_ keeps its earlier value
            // during this wait.
            if (skinConfig_ == nullptr)
                return;
        }
        const u32 skins = table_.skinHeader.numSkins;
        // With equal counts, components[s] exists for each s the loop below visits.
        if (skins != skinConfig_->numComponents) {
            ZLOG(sLog, 3, u"Avatar %lld missing numSkins (%d)\n", static_cast<long long>(doid_), static_cast<int>(skins));
            mayMakeSkin = false;
        }
        for (u32 s = 0; mayMakeSkin && s < skins && s < Avatar3Skins; ++s) {
            const bool required = s < 5 || !table_.skinPresent[s];
            if (!required)
                continue;
            const Avatar3DaspSkin& skin = table_.skin[s];
            if (Avatar3NameEmpty(skin.skuteName)) {
                ZLOG(sLog, 5, u"Avatar %lld missing skuteName %d\n", static_cast<long long>(doid_), static_cast<int>(s));
                mayMakeSkin = false;
            }
            // Only textures the component has materials for must be named: with 2 materials, names
            // 0 and 1 are checked and later ones may be empty.
            const u32 textures = std::min<u32>(skinConfig_->components[s].numMaterials, std::size(skin.textureNames));
            for (u32 j = 0; j < textures; ++j)
                if (Avatar3NameEmpty(skin.textureNames[j])) {
                    ZLOG(sLog, 5, u"Avatar %lld missing textureName %d %d\n", static_cast<long long>(doid_),
                         static_cast<int>(s), static_cast<int>(j));
                    mayMakeSkin = false;
                }
        }
        // The helper is given the built skeleton, so it has to wait for it. An avatar not shown at
        // the start gets no skin here.
        if (mayMakeSkin && skeletonLoaded_ && shownAtStart_)
            makeSkinHelper();
    }

    // Having a skin object is not enough; it must have reached operating mode. Avatars not shown
    // at the start and skeleton-only ones are ready with the skeleton alone.
    const bool skinReady = skin_ != nullptr && skin_->runMode() == RunModeOperating;
    const bool ready = skeletonLoaded_ && (skinReady || !shownAtStart_ || skeletonOnly_);
    everythingLoaded_ = ready;
    // Runs in every call that finds the avatar ready, not just the first, so each step here must
    // bear repetition. everythingLoaded_ is already set when the hook is called.
    if (ready) {
        if (PixDiraAdmin* admin = contentVp_->ownDira())
            admin->setLabel(GuiConstantsCommonWordOk.stringId());
        drawState_.stopForcingCoverUp();
        hook(Avatar3Hook::EverythingLoaded);
        looks_->applyPendingBodyFocus();
        withdrawChatEmotions(true);
        registerChatEmotions();
    }
}

// Either early return leaves skeletonLoaded_ false, which makes loadingWork() try again in its
// next call.
void Avatar3::skeletonAssetArrived()
{
    drawnPose_ = SkeletonPoseResult{};
    PixSkeletonAssetQuery* query = skeletonAsset_->skeleton(0);
    if (query == nullptr)
        return;
    AssetJoints joints(query);
    if (!skeleton_->build(&joints))
        return;
    skeletonLoaded_ = true;
    description_ = skeleton_->description();
    // Both values replace those of the built skeleton and must be set before Avatar3BodyLength()
    // reads the description.
    description_.value6 = 70.0;
    description_.bodyRadius = 0.3;
    bodyLength_ = Avatar3BodyLength(description_);
    brain_->updateLimbLengths();
    if (scriptEngine_ != nullptr)
        requestScriptConfiguration(assetSkeletonName());
}

// Expects a loaded skeleton, a skin configuration and no existing helper, as loadingWork() has
// checked. The helper is configured completely before it is set to operating.
void Avatar3::makeSkinHelper()
{
    ZLOG(sLog, 5, u"Doid %lld creates a new SkuteAggregateSkin.\n", static_cast<long long>(doid_));
    skinHelper_ = NewSkuteAggregateSkinHelper1();
    skinHelper_->setAssetNameInfo(&assetNames_);
    skinHelper_->setUserDoid(doid_);
    // A texture saved by releaseSkinObjects() goes to the new helper. Clearing the member gives up
    // ownership, so releaseLoading() will not delete it as well.
    if (handOver_ != nullptr) {
        skinHelper_->setFeatureColorTexture(handOver_);
        handOver_ = nullptr;
    } else {
        skinHelper_->setRasterFormat(6);
    }
    skinHelper_->setEnvironment(environment_);
    skinHelper_->setReadyUser(this);
    skinHelper_->setAggregateSkinConfig(skinConfig_);
    skinHelper_->setSkeleton(skeleton_->skeleton());
    for (u32 s = 2; s <= 4; ++s)
        skinHelper_->setTextureFeatureColor(s, 0, 0);
    ZLOG(sLog, 5, u"Doid %lld skeleton name %s\n", static_cast<long long>(doid_), assetSkeletonName());
    // The table's entries are completed in place before HelperHeader() and HelperSkin() copy them;
    // values filled in afterwards would not reach the helper.
    Avatar3CompleteSkinHeader(table_.skinHeader, doid_);
    completeColorScheme();
    Avatar3CompleteIntrinsic(table_.intrinsicHair);
    Avatar3CompleteIntrinsic(table_.intrinsicHead);
    for (int s = 0; s < Avatar3Skins; ++s)
        Avatar3CompleteSkin(table_.skin[s], s);
    skinHelper_->setSkinHeader(HelperHeader(table_.skinHeader));
    skinHelper_->setSkinHint(4);
    for (u32 s = 0; s < table_.skinHeader.numSkins && s < Avatar3Skins; ++s) {
        const Avatar3DaspSkin& skin = table_.skin[s];
        ZLOG(sLog, 5, u"Doid %lld skin %d SKUTe %s\n", static_cast<long long>(doid_), static_cast<int>(s),
             Text(skin.skuteName));
        ZLOG(sLog, 5, u"Doid %lld skin %d textures %s/%s\n", static_cast<long long>(doid_), static_cast<int>(s),
             Text(skin.textureNames[0]), Text(skin.textureNames[1]));
        skinHelper_->setSkinComponent(s, HelperSkin(skin));
    }
    // If the helper finishes inside setRunMode(), onSkinReady() clears skinHelper_ and deletes the
    // helper. The local pointer serves the log line below, which prints the address and must not
    // dereference it.
    SkuteAggregateSkinHelper1* helper = skinHelper_;
    helper->setRunMode(RunModeOperating);
    if (emotion_ != nullptr)
        emotion_->setSkinSet(skinConfig_);
    assetNamesChanged();
    ZLOG(sLog, 5, u"Avatar %lld skinHelper 0x%lx\n", static_cast<long long>(doid_),
         static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(helper)));
}

void Avatar3::onSkinReady()
{
    FidInnerScope inside(this);
    // A notice that comes after the helper was released is ignored.
    if (skinHelper_ == nullptr)
        return;
    ZLOG(sLog, 5, u"skuteAggregateSkin_ gets set from skin helper doid %llu\n", static_cast<unsigned long long>(doid_));
    SkuteAggregateSkinHelper1* helper = skinHelper_;
    // The member is cleared first, so code reached from the calls below finds no helper. The skin
    // must be taken before the helper is deleted; from then on skin_ owns it.
    skinHelper_ = nullptr;
    skin_ = helper->takeAggregateSkin();
    helper->deleteMe();
}

void Avatar3::onSkinLoadError(int skin, const WChar*)
{
    clothingNotFound(skin);
}

// Drops helper and skin but saves one feature colour texture for the next helper. A texture
// already saved is kept, then the helper's is preferred, then the skin's.
void Avatar3::releaseSkinObjects()
{
    if (skinHelper_ != nullptr) {
        SkuteAggregateSkinHelper1* helper = skinHelper_;
        skinHelper_ = nullptr;
        // A helper that has not made its skin yet has nothing to hand over.
        if (ImpSkuteAggregateSkin* made = helper->aggregateSkin(); made != nullptr && handOver_ == nullptr)
            handOver_ = made->takeFeatureColorTexture();
        // Detaching the avatar before the deletion keeps the helper from reporting to it
        // afterwards.
        helper->setReadyUser(nullptr);
        helper->deleteMe();
    }
    if (skin_ != nullptr) {
        // The texture has to be taken while the skin still exists.
        if (handOver_ == nullptr)
            handOver_ = skin_->takeFeatureColorTexture();
        skin_->deleteMe();
        skin_ = nullptr;
    }
}

// Clearing both members makes the next loadingWork() request and build the skeleton afresh.
void Avatar3::releaseSkeletonAsset()
{
    if (skeletonAsset_ != nullptr) {
        skeletonAsset_->releaseSom();
        skeletonAsset_ = nullptr;
    }
    skeletonLoaded_ = false;
}

void Avatar3::releaseSkinConfig()
{
    // The configuration was obtained from the asset, so the pointer is dropped before the asset is
    // released.
    skinConfig_ = nullptr;
    if (skinConfigAsset_ != nullptr) {
        skinConfigAsset_->releaseAsset();
        skinConfigAsset_ = nullptr;
    }
}

void Avatar3::assetNamesChanged()
{
    assetNames_.namesChanged();
}

void Avatar3::releaseLoading()
{
    drawnPose_ = SkeletonPoseResult{};
    // Skin objects go first because the helper was given the skeleton and the configuration. This
    // call may also fill handOver_, so the texture is deleted only after it.
    releaseSkinObjects();
    releaseSkeletonAsset();
    releaseSkinConfig();
    if (handOver_ != nullptr) {
        handOver_->deleteMe();
        handOver_ = nullptr;
    }
    skeletonOnly_ = false;
}
