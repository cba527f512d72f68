/*
 * Assembles one aggregate skin from a configuration, a header and per-component data, and reports
 * when it is complete. The setters store the inputs; startOperating then creates the skin,
 * requests a skute file for each component that names one and builds the materials. Each delivered
 * skute goes into its component's slot and triggers a readiness check, which switches the skin to
 * Operating once no slot is missing and then tells the ready user. The check is put off while a
 * run mode change or a user callback is in progress. The helper owns the skin until
 * takeAggregateSkin hands it over; otherwise the skin is deleted on stopping.
 */
#include "Skute/SkuteAggregateSkinHelper1.h"

#include "Env/PixEnvironment.h"
#include "Fid/Fid.h"
#include "Gra/Graster.h"
#include "LogApi/Log.h"
#include "Material/ImpMaterialSimpleReferenceResolver1.h"
#include "Material/PixMaterialFactory.h"
#include "Ren/PixMaterial.h"
#include "Skute/ImpSkuteAggregateSkin.h"
#include "Skute/SkuteAssetLoader1.h"
#include "SkuteNames/PixSkuteAssetNameInfo.h"
#include "Tex/PurgibleTexAssetHelper.h"
#include "UnicodeApi/StdlibU.h"
#include "ZamtaCore/Heap.h"

#include <algorithm>

namespace {

LogFacilityHandle sLog(u"Skute");

// Held through a pointer that is not deleted, so the name stays valid for code that still runs
// during static destruction.
const StringId& ContentTexAssetManagerName()
{
    static const StringId* name = ZAMTA_NEW_LEAKY(StringId)(u"contentTexAssetManager");
    return *name;
}

unsigned long long Address(const void* p)
{
    return static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(p));
}

// Material descriptions are named by these extensions, compared exactly.
bool IsMaterialDescription(const WChar* fileName)
{
    // A separator forgets the dot seen so far, so only the last path part counts: "a.mat/face" has
    // no extension, while "a/face.v2.mat" has ".mat".
    const WChar* dot = nullptr;
    for (const WChar* p = fileName; *p; ++p) {
        if (*p == u'/' || *p == u'\\')
            dot = nullptr;
        else if (*p == u'.')
            dot = p;
    }
    if (!dot)
        return false;
    const std::u16string_view ext(dot);
    return ext == u".mat" || ext == u".xml" || ext == u".txt";
}

int FormatMaterialMode(int format)
{
    return format == GraFormatRgba || format == GraFormat5551 ? 4 : 1;
}

}  // namespace

SkuteAggregateSkinHelper1::SkuteAggregateSkinHelper1()
{
    resetTables();
}

SkuteAggregateSkinHelper1::~SkuteAggregateSkinHelper1() = default;

SkuteAggregateSkinHelper1* NewSkuteAggregateSkinHelper1()
{
    return ZAMTA_NEW(SkuteAggregateSkinHelper1)();
}

// Overwrites the material pointers without releasing them, so releaseMaterials has to run first
// when the table is in use. A feature colour of -1 means the slot has none.
void SkuteAggregateSkinHelper1::resetTables()
{
    for (auto& row : materials_)
        std::fill(std::begin(row), std::end(row), nullptr);
    for (auto& row : featureColorIndex_)
        std::fill(std::begin(row), std::end(row), -1);
}

// Runs a user callback with the helper locked and readiness checks held back; a check asked for
// meanwhile is only noted in checkPending_. The count is lowered before unlocking, and no member
// is touched after it.
template <class F>
bool SkuteAggregateSkinHelper1::whileLocked(F&& fn)
{
    lockMe();
    ++locks_;
    fn();
    --locks_;
    return !unlockMe();
}

// The transition runs with checks held back, so a skute delivered while startOperating is still
// going through the components cannot make a half-built skin Operating. The noted check is made
// once the transition is over.
void SkuteAggregateSkinHelper1::setRunMode(RunMode mode)
{
    lockMe();
    ++locks_;
    RunModeMixIn::setRunMode(mode);
    --locks_;
    if (checkPending_ && !deleted())
        readinessCheck();
    unlockMe();
}

// Looks the services up once and caches them; later changes to the environment's variables are not
// noticed.
void SkuteAggregateSkinHelper1::setEnvironment(PixEnvironment* env)
{
    env_ = env;
    contentTextures_ = env ? static_cast<PixTexAssetManager*>(env->variable(ContentTexAssetManagerName())) : nullptr;
    skinFactory_ = GetSkuteAggregateSkinFactory(env);
    materialFactory_ = env ? GetMaterialFactory(env) : nullptr;
}

void SkuteAggregateSkinHelper1::setUserDoid(u64 doid)
{
    ZLOG(sLog, 5, u"SkuteAggregateSkinHelper1::setUserDoid( %lld ) this = 0x%lx\n", static_cast<long long>(doid),
         Address(this));
    doid_ = doid;
}

void SkuteAggregateSkinHelper1::setRasterFormat(int format)
{
    format_ = format;
    materialMode_ = FormatMaterialMode(format);
}

// Takes the raster format from the texture when it has a raster; otherwise the format set earlier
// stays.
void SkuteAggregateSkinHelper1::setFeatureColorTexture(PoxPurgibleTexAssetHelper* texture)
{
    texture_ = texture;
    if (texture && texture->raster())
        setRasterFormat(texture->raster()->desc().format);
}

// Turning materials off also resets the format and material mode. Turning them on again does not
// bring the old values back, so set the format afterwards.
void SkuteAggregateSkinHelper1::setUseMaterials(bool useMaterials)
{
    useMaterials_ = useMaterials;
    if (!useMaterials) {
        format_ = 0;
        materialMode_ = 1;
    }
}

// Keeps the pointer only: the configuration must outlive its use here, as makeMaterials reads the
// material names from it.
void SkuteAggregateSkinHelper1::setAggregateSkinConfig(const SkuteAggregateSkinConfig* config)
{
    config_ = config;
    haveConfig_ = config != nullptr;
}

void SkuteAggregateSkinHelper1::setSkinHeader(const SkuteSkinHeaderDasp& header)
{
    header_ = header;
    // The per-skin tables are used only for indices below SkuteHelperMaxSkins, so a larger count
    // in the header is cut before anything loops over it.
    header_.numSkins = std::min<u32>(header_.numSkins, SkuteHelperMaxSkins);
    haveHeader_ = true;
    // Starts a fresh component array, so the header has to be set before the components; those set
    // earlier are lost.
    components_.reset(ZAMTA_NEW_TAG("SkuteSkinComponentDasp[header_.numSkins]", SystemNew, false)
                          SkuteSkinComponentDasp[header_.numSkins]());
}

void SkuteAggregateSkinHelper1::setSkinComponent(u32 i, const SkuteSkinComponentDasp& component)
{
    if (i < numSkins())
        components_[i] = component;
}

void SkuteAggregateSkinHelper1::setTextureFeatureColor(u32 skin, u32 slot, s32 featureColor)
{
    if (skin < SkuteHelperMaxSkins && slot < SkuteHelperMaxTextures)
        featureColorIndex_[skin][slot] = featureColor;
}

void SkuteAggregateSkinHelper1::setSkinHint(s32 hint)
{
    hint_ = hint;
    haveHint_ = true;
}

// Not a plain query: the check it makes may itself switch the skin to Operating and call the ready
// user.
bool SkuteAggregateSkinHelper1::isSkinReady()
{
    readinessCheck();
    return skin_ && skin_->runMode() == RunModeOperating;
}

// Passes ownership to the caller, or gives null when there is no skin. The member must be cleared
// before the run mode changes, because the teardown deletes whatever skin_ still points to.
ImpSkuteAggregateSkin* SkuteAggregateSkinHelper1::takeAggregateSkin()
{
    ImpSkuteAggregateSkin* skin = skin_;
    skin_ = nullptr;
    setRunMode(RunModeReboot);
    return skin;
}

// The early returns below leave skin_ null but the loader in place; stopOperating deletes it.
// Later deliveries and checks test skin_ for that reason.
void SkuteAggregateSkinHelper1::startOperating()
{
    loader_ = NewSkuteAssetLoader1();
    loader_->setEnvironment(env_);
    loader_->setSkuteFactory(skinFactory_ ? skinFactory_->skinCache() : nullptr);
    loader_->setRunMode(RunModeOperating);

    if (!skinFactory_) {
        ZLOG(sLog, 2, u"SkuteAggregateSkinHelper1: no skute factory in the environment; Doid %lld has no skin\n",
             static_cast<long long>(doid_));
        return;
    }
    if (!haveConfig_ || !haveHeader_) {
        ZLOG(sLog, 2, u"SkuteAggregateSkinHelper1: started without a configuration or header; Doid %lld has no skin\n",
             static_cast<long long>(doid_));
        return;
    }
    skin_ = skinFactory_->newAggregateSkin();
    skin_->setAggregateSkinConfig(config_);
    skin_->resolveJoints(skeleton_);
    if (useMaterials_) {
        // A texture supplied from outside is handed to the skin once and then forgotten here;
        // without one the skin creates its own in the current format.
        if (texture_) {
            skin_->setFeatureColorTexture(texture_);
            texture_ = nullptr;
        } else {
            skin_->createFeatureColorTexture(format_, contentTextures_);
        }
        for (u32 i = 0; i < header_.numFeatureColors && i < 31; ++i)
            skin_->setFeatureColor(i, header_.featureColors[i].color);
    } else {
        skin_->setUseMaterials(false);
    }
    skin_->setFeatureColorMaterialMode(materialMode_);
    skin_->setSiblingWeights(header_.siblingWeights, header_.numSiblingWeights);

    // resolver_ is only a shortcut to the object; resolverRef_ is the reference that holds it. The
    // two are cleared together.
    resolver_ = NewImpMaterialSimpleReferenceResolver1(env_);
    resolverRef_ = resolver_->hold();

    for (u32 i = 0; i < numSkins(); ++i) {
        const SkuteSkinComponentDasp& c = components_[i];
        const WChar* skuteName = c.skuteName.filename.chars();
        // A component without a skute name has nothing to wait for, so its slot is settled at once
        // with a null skin.
        if (!skuteName || !*skuteName) {
            skin_->setPhenomorphWeights(i, c.phenomorphWeights);
            skin_->setComponentSkin(i, nullptr);
        } else if (nameInfo_) {
            WChar fileName[SkuteAssetNameUnits] = {};
            // The component index serves as the request's key and comes back as the first argument
            // of onSkuteLoaded or onSkuteLoadError.
            if (nameInfo_->skuteFileName(nullptr, static_cast<int>(i), skuteName, fileName) == 0)
                loader_->requestSkute(fileName, i, this);
            else
                ZLOG(sLog, 2, u"SkuteAggregateSkinHelper1: no file name for skute %s of skin %d; Doid %lld\n",
                     skuteName, static_cast<int>(i), static_cast<long long>(doid_));
        }
        if (useMaterials_)
            makeMaterials(i);
    }
}

// Pairs texture slot j of component i with the j-th material name in the configuration. Slots
// without a texture, without a file name or past the configured names get no material; a component
// missing from the configuration gets none at all.
void SkuteAggregateSkinHelper1::makeMaterials(u32 i)
{
    const SkuteSkinComponentDasp& c = components_[i];
    const StringId skuteName(c.skuteName.filename);
    const u32 numMaterials = config_ && i < config_->numComponents ? config_->components[i].numMaterials : 0;
    const u32 slots = std::min<u32>(c.numTextureNames, SkuteHelperMaxTextures);
    for (u32 j = 0; j < slots; ++j) {
        const WChar* texture = c.textureNames[j].filename.chars();
        if (!texture || !*texture || !nameInfo_)
            continue;
        WChar fileName[SkuteAssetNameUnits] = {};
        if (nameInfo_->textureFileName(nullptr, static_cast<int>(i), static_cast<int>(j), texture, fileName) != 0)
            continue;
        if (j >= numMaterials || !materialFactory_)
            continue;
        const StringId& m = config_->components[i].materials[j];
        PixMaterial* material = nullptr;
        if (IsMaterialDescription(fileName)) {
            // The material keeps the reference it is handed.
            material = materialFactory_->newMaterialFromDescription(fileName, u"material", skuteName,
                                                                    resolver_->hold());
        } else {
            material = materialFactory_->newMaterial(m.chars(), skuteName);
            const s32 k = featureColorIndex_[i][j];
            if (k >= 0 && k < SkuteHelperNoFeatureColor) {
                // A feature colour slot takes its colour as map 0 and moves the texture file to
                // map 3. The string is the index in two hex digits and the colour in at least six:
                // index 2 with colour 0xff8040 gives "#02ff8040".
                WChar colorMap[16] = {};
                SnprintfU(colorMap, 16, u"#%02lx%06lx", static_cast<unsigned long long>(k),
                          static_cast<unsigned long long>(header_.featureColors[k].color));
                material->setMapProp(0, colorMap);
                material->setMapProp(3, fileName);
            } else {
                material->setMapProp(0, fileName);
            }
            material->setBoolProp(0, true);
            material->setBoolProp(1, false);
            material->updateMaterial();
        }
        if (!material)
            continue;
        // The table holds one reference per filled slot, so a material being replaced is released
        // first.
        if (materials_[i][j])
            materials_[i][j]->releaseMaterial();
        materials_[i][j] = material;
        resolver_->addMaterial(material, m.chars());
        skin_->setMaterialOverride(i, j, material, m);
    }
}

void SkuteAggregateSkinHelper1::onSkuteLoaded(u32 i, SkuteStaticSkin1* loaded)
{
    ZLOG(sLog, 5, u"SkuteAggregateSkinHelper1::onSkuteLoaded( %d ) Doid %lld\n", static_cast<int>(i),
         static_cast<long long>(doid_));
    // A delivery may find no skin, for instance after takeAggregateSkin, and is then ignored.
    if (!skin_ || i >= numSkins())
        return;
    skin_->setPhenomorphWeights(i, components_[i].phenomorphWeights);
    skin_->setComponentSkin(i, loaded);
    readinessCheck();
}

// Leaves the component's slot as it is and does not check readiness; the user decides how to go
// on.
void SkuteAggregateSkinHelper1::onSkuteLoadError(u32 i, const WChar* text)
{
    ZLOG(sLog, 2, u"tag=25a45589 Doid %lld Skute %d could not be loaded: %s.\n", static_cast<long long>(doid_),
         static_cast<int>(i), text ? text : u"");
    if (readyUser_) {
        PixSkuteAggregateSkinReadyUser* user = readyUser_;
        whileLocked([&] { user->onSkinLoadError(static_cast<int>(i), text); });
    }
}

// Makes the skin Operating when every component has its skin. The user is told only on that
// change: a check on a skin that is already Operating logs and returns.
void SkuteAggregateSkinHelper1::readinessCheck()
{
    if (locks_ > 0) {
        checkPending_ = true;
        return;
    }
    checkPending_ = false;
    if (!skin_)
        return;
    const bool operating = skin_->runMode() == RunModeOperating;
    if (!operating)
        for (u32 i = 0; i < numSkins(); ++i)
            if (!skin_->hasComponentSkin(i))
                return;
    ZLOG(sLog, 5, u"Skin Is Ready! user = 0x%lx (0x%lx) Doid %lld\n", Address(readyUser_), Address(this),
         static_cast<long long>(doid_));
    if (operating)
        return;
    // Comes before the callback, so the user finds the skin already Operating and may take it from
    // inside onSkinReady.
    skin_->setRunMode(RunModeOperating);
    if (readyUser_) {
        PixSkuteAggregateSkinReadyUser* user = readyUser_;
        whileLocked([&] { user->onSkinReady(); });
    }
}

// Takes each material out of the resolver before giving up its reference. Cleared slots are
// skipped, so both teardown methods can call this.
void SkuteAggregateSkinHelper1::releaseMaterials()
{
    for (auto& row : materials_)
        for (PixMaterial*& material : row) {
            if (!material)
                continue;
            if (resolver_)
                resolver_->removeMaterial(material);
            material->releaseMaterial();
            material = nullptr;
        }
}

// The loader goes first, ahead of the skin its deliveries would fill. The materials go before the
// resolver reference, because releasing them still uses the resolver.
void SkuteAggregateSkinHelper1::stopOperating()
{
    if (loader_) {
        loader_->deleteMe();
        loader_ = nullptr;
    }
    releaseMaterials();
    if (resolverRef_) {
        resolverRef_->release();
        resolverRef_ = nullptr;
        resolver_ = nullptr;
    }
    components_.reset();
    if (skin_) {
        skin_->deleteMe();
        skin_ = nullptr;
    }
}

// Returns the inputs to their defaults and deletes a loader or skin that is still there. doid_ is
// kept; releaseResources clears it.
void SkuteAggregateSkinHelper1::clearConfiguredState()
{
    hint_ = -1;
    haveHint_ = false;
    haveHeader_ = false;
    header_ = SkuteSkinHeaderDasp{};
    haveConfig_ = false;
    config_ = nullptr;
    skeleton_ = nullptr;
    if (loader_) {
        loader_->deleteMe();
        loader_ = nullptr;
    }
    skinFactory_ = nullptr;
    materialFactory_ = nullptr;
    env_ = nullptr;
    nameInfo_ = nullptr;
    contentTextures_ = nullptr;
    format_ = 0;
    materialMode_ = 1;
    if (skin_) {
        skin_->deleteMe();
        skin_ = nullptr;
    }
    readyUser_ = nullptr;
    components_.reset();
    texture_ = nullptr;
    useMaterials_ = true;
    // Must come before resetTables, which would otherwise overwrite pointers whose references are
    // still held.
    releaseMaterials();
    resetTables();
}

void SkuteAggregateSkinHelper1::releaseResources()
{
    doid_ = 0;
}
