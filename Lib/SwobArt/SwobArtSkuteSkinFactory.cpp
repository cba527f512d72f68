/*
 * Builds skins in two steps: a configuration asset is looked up by name and kept, then a
 * self-deleting build object drives an aggregate skin helper until it reports ready or failed. The
 * helper may report while it is still being started, so the build records that outcome and passes
 * it on only once the start call has returned. On success the aggregate skin moves from the helper
 * into a new drawable skin before the helper is deleted. Either result reaches the user as a
 * callback, which can come before buildSkin returns.
 */
#include "SwobArt/SwobArtSkuteSkinFactory.h"

#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "LogApi/Log.h"
#include "Ren/PixRenderer.h"
#include "Skel/Skeleton.h"
#include "Skute/AggregateSkinConfigAssetManager.h"
#include "Skute/ImpSkuteAggregateSkin.h"
#include "Skute/SkuteAggregateSkinHelper1.h"
#include "Skute/SkuteSkinning.h"

#include <algorithm>
#include <vector>

namespace {

LogFacilityHandle sLog(u"Graphics");

constexpr int ArtRasterFormat = 7;

// Counts are cut to the array sizes while the arrays are copied whole: a count of 40 colours
// becomes 31, and entries past the count still travel.
SkuteSkinHeaderDasp HeaderOf(const SwobArtHelperSkinHeader& in)
{
    SkuteSkinHeaderDasp out{};
    out.step = in.step;
    out.version = in.version;
    out.skeletonName.filename = in.skeletonName.filename;
    out.numSiblingWeights = std::min<u32>(in.numSiblingWeights, 15);
    std::copy_n(in.siblingWeights, 15, out.siblingWeights);
    out.numFeatureColors = std::min<u32>(in.numFeatureColors, 31);
    for (u32 i = 0; i < 31; ++i)
        out.featureColors[i].color = in.featureColors[i];
    out.numSkins = in.numSkins;
    return out;
}

// The same clamping as in HeaderOf, here with 7 texture names and 31 weights, so a count of 9
// textures becomes 7.
SkuteSkinComponentDasp ComponentOf(const SwobArtHelperSkinComponent& in)
{
    SkuteSkinComponentDasp out{};
    out.step = in.step;
    out.skuteName.filename = in.skuteName.filename;
    out.numTextureNames = std::min<u32>(in.numTextureNames, 7);
    for (u32 i = 0; i < 7; ++i)
        out.textureNames[i].filename = in.textureNames[i].filename;
    out.numPhenomorphWeights = std::min<u32>(in.numPhenomorphWeights, 31);
    std::copy_n(in.phenomorphWeights, 31, out.phenomorphWeights);
    return out;
}

}  // namespace

// A built skin: the aggregate skin, drawn in the instance's pose (its bind pose without one).
class SwobArtSkuteSkinFactory::Skin final : public PixSwobArtSkin
{
public:
    explicit Skin(ImpSkuteAggregateSkin* skin) : skin_(skin) {}

    // Ends both objects; the pointer is dead once this returns.
    void releaseSkin() override
    {
        skin_->deleteMe();
        delete this;
    }
    // False means nothing was drawn: no renderer, a hidden instance, or an aggregate skin that is
    // not operating.
    bool drawSkin(PixRenderer* renderer, const SwobArtInstance& instance) override
    {
        if (renderer == nullptr || !instance.visible || skin_->runMode() != RunModeOperating)
            return false;
        // Neither draw call below is given a placement, so the transform has to be set first.
        renderer->setTransform(instance.position, instance.orientation, instance.scale.x(), instance.scale.y(),
                               instance.scale.z());
        const SkeletonPoseResult* posed = instance.pose;
        if (posed == nullptr || posed->count == 0) {
            skin_->draw(renderer, instance.distance);
            return true;
        }
        // Sized before data() is taken, since a resize can move the storage. As a member, the
        // vector keeps its capacity from one draw to the next.
        joints_.resize(posed->count);
        SkuteSkinningPose pose;
        SkuteSkinningPoseFromSkeleton(*posed, joints_.data(), &pose);
        // The 64-bit frame goes in as its low and high halves: 0x100000002 is passed as 2 and 1.
        skin_->drawPosed(static_cast<u32>(instance.frame), static_cast<u32>(instance.frame >> 32), renderer, &pose,
                         nullptr, instance.distance, nullptr);
        return true;
    }

private:
    ~Skin() = default;

    ImpSkuteAggregateSkin* skin_;
    std::vector<SkuteSkinningJoint> joints_;
};

// One skin in the making: its aggregate skin helper until the helper reports.
class SwobArtSkuteSkinFactory::Build final : public PixSwobArtSkinBuild, public PixSkuteAggregateSkinReadyUser
{
public:
    // Configures the helper completely but does not start it. The request's header and component
    // are dereferenced here, so buildSkin rejects null ones first.
    Build(const SwobArtSkinRequest& request, const SkuteAggregateSkinConfig* config, PixSwobArtSkinUser* user)
        : user_(user)
    {
        helper_ = NewSkuteAggregateSkinHelper1();
        helper_->setAssetNameInfo(request.names);
        helper_->setUserDoid(request.doid);
        // The feature colours in 5-5-5-1 texels.
        helper_->setRasterFormat(ArtRasterFormat);
        helper_->setEnvironment(request.env);
        helper_->setReadyUser(this);
        helper_->setAggregateSkinConfig(config);
        helper_->setSkeleton(request.skeleton);
        helper_->setSkinHeader(HeaderOf(*request.header));
        // Each skin index gets the same component, as the request carries one.
        for (u32 i = 0; i < request.header->numSkins; ++i)
            helper_->setSkinComponent(i, ComponentOf(*request.component));
    }

    // Sets the helper going; true when the build is still running (else it reported and is gone).
    bool start()
    {
        // While this is set, the callbacks only store the outcome. Reporting would delete the
        // helper inside its own setRunMode call and this object under start().
        starting_ = true;
        helper_->setRunMode(RunModeOperating);
        starting_ = false;
        if (outcome_ == Outcome::Running)
            return true;
        // Deletes this object, so no member may be touched afterwards.
        report();
        return false;
    }

    // The user hears nothing about a cancelled build.
    void cancelSkinBuild() override { finish(); }

    void onSkinReady() override
    {
        // The first outcome counts; later callbacks change nothing.
        if (outcome_ != Outcome::Running)
            return;
        outcome_ = Outcome::Built;
        if (!starting_)
            report();
    }
    void onSkinLoadError(int skin, const WChar* text) override
    {
        // Logged before the outcome check, so errors after the first still reach the log.
        ZLOG(sLog, 2, u"Art skin %d not built: %s\n", skin, text != nullptr ? text : u"");
        if (outcome_ != Outcome::Running)
            return;
        outcome_ = Outcome::Failed;
        if (!starting_)
            report();
    }

private:
    enum class Outcome { Running, Built, Failed };

    ~Build() = default;

    void report()
    {
        // Copied out because finish() deletes this object and user_ with it.
        PixSwobArtSkinUser* user = user_;
        if (outcome_ == Outcome::Built) {
            // Taken before finish(), which deletes the helper; the new Skin then owns it.
            ImpSkuteAggregateSkin* skin = helper_->takeAggregateSkin();
            finish();
            user->onSkinBuilt(new Skin(skin));
        } else {
            finish();
            user->onSkinFailed();
        }
    }
    // Lets go of the helper and deletes the build.
    void finish()
    {
        // Detached first, so that deleting the helper cannot call back into this object.
        helper_->setReadyUser(nullptr);
        helper_->deleteMe();
        delete this;
    }

    SkuteAggregateSkinHelper1* helper_ = nullptr;
    PixSwobArtSkinUser* user_;
    Outcome outcome_ = Outcome::Running;
    bool starting_ = false;
};

SwobArtSkuteSkinFactory::~SwobArtSkuteSkinFactory()
{
    for (auto& [name, asset] : configs_)
        asset->releaseAsset();
}

// The first successful lookup of a name stores its asset, and later calls just poll it. A failed
// lookup stores nothing, so the next call asks the manager again.
bool SwobArtSkuteSkinFactory::skinConfigLoaded(const WChar* configName)
{
    if (configName == nullptr || *configName == 0)
        return false;
    auto at = configs_.find(configName);
    if (at == configs_.end()) {
        auto* manager = env_ != nullptr ? static_cast<PixAggregateSkinConfigAssetManager*>(
                                              env_->variable(AggregateSkinConfigAssetManagerEnvName))
                                        : nullptr;
        PixAggregateSkinConfigAsset* asset = manager != nullptr ? manager->getAggregateSkinConfigAsset(GetStringId(configName))
                                                             : nullptr;
        if (asset == nullptr)
            return false;
        at = configs_.emplace(configName, asset).first;
    }
    // An asset that finished loading without a configuration also counts as not loaded.
    return at->second->isLoaded() && at->second->aggregateSkinConfig() != nullptr;
}

PixSwobArtSkinBuild* SwobArtSkuteSkinFactory::buildSkin(const SwobArtSkinRequest& request, PixSwobArtSkinUser* user)
{
    const SkuteAggregateSkinConfig* config = nullptr;
    WChar configName[SkuteAssetNameUnits] = {};
    // The order matters: the name is used only after its lookup returned 0, and skinConfigLoaded
    // has stored the entry by the time operator[] reads it.
    if (request.names != nullptr && request.names->aggregateSkinConfigName(configName) == 0 &&
        skinConfigLoaded(configName))
        config = configs_[configName]->aggregateSkinConfig();
    if (config == nullptr || request.header == nullptr || request.component == nullptr) {
        user->onSkinFailed();
        return nullptr;
    }
    auto* build = new Build(request, config, user);
    // When start() returns false the build has already deleted itself, hence null.
    return build->start() ? build : nullptr;
}
