/*
 * Implements a reference-counted material: property tables with presence bits, textures borrowed
 * from a factory, and the state handed to the renderer. Setters just store values and mark changed
 * maps; updateMaterial() then turns map names into texture entries, picks the draw mode and
 * creates the animation. While textures are pending or an animation type is set, the material
 * stays on the factory's step list, and step() finishes the update once the textures are built or
 * have failed. configureRenderer() and fillRenderState() read the result. Texture entries belong
 * to the factory and must be put back before their pointers are dropped.
 */
#include "Material/ImpMaterial1.h"

#include "Fid/Fid.h"
#include "LogApi/Log.h"
#include "Material/ImpMaterialAnimation.h"
#include "Material/ImpMaterialFactory1.h"
#include "Ren/PixRenderCore.h"
#include "Ren/PixRenderer.h"
#include "Tex/PixTexAsset.h"

#include <cstring>
#include <unordered_set>

namespace {

LogFacilityHandle sLog(u"Material");

// Counts characters including the terminator, so a resolved name has at most 191.
constexpr int ResolveCapacity = 192;

// The values index the counts and names tables in IndexOk(), so the order has to match there, and
// a new kind needs an entry in each table as well as room in logged.
enum IndexKind
{
    KindBool,
    KindInt,
    KindFloat,
    KindColor,
    KindMap,
};

// Indexes come from scripts too: outside the table they are ignored, logged once per kind.
bool IndexOk(int kind, int index)
{
    static const int counts[] = {MaterialBoolCount, MaterialIntCount, MaterialFloatCount, MaterialColorCount,
                                 MaterialMapCount};
    static const char16_t* const names[] = {u"bool", u"int", u"float", u"color", u"map"};
    // Shared by all materials: after one bad bool index, later ones from other materials are
    // ignored silently.
    static bool logged[5] = {};
    if (index >= 0 && index < counts[kind])
        return true;
    if (!logged[kind]) {
        logged[kind] = true;
        ZLOG(sLog, 2, u"Material: %s property index %d out of range; ignored\n", names[kind], index);
    }
    return false;
}

// Does no range check of its own; the index must be 0 to 15, which IndexOk() or a constant index
// ensures.
bool Bit(u16 mask, int index) { return (mask >> index) & 1; }

} // namespace

// Gives equal texts the same pointer, and null for null or empty text. The table is never freed
// and a set does not move its elements when it grows, so the pointer stays valid for the rest of
// the process and can be stored without a copy.
const WChar* MaterialIntern(const WChar* text)
{
    if (text == nullptr || *text == 0)
        return nullptr;
    FidSystemScope system;
    static auto* table = new std::unordered_set<std::u16string>;
    return table->emplace(text).first->c_str();
}

// Changes A to Z only, leaving accented and other letters alone; null gives an empty string.
std::u16string MaterialLower(const WChar* text)
{
    std::u16string out = text != nullptr ? text : u"";
    for (char16_t& c : out)
        if (c >= u'A' && c <= u'Z')
            c = static_cast<char16_t>(c - u'A' + u'a');
    return out;
}

ImpMaterial1::ImpMaterial1(ImpMaterialFactory1* factory, unsigned fidId, const StringId& model)
    : factory_(factory), model_(model), fidId_(fidId)
{
}

// Stores the pointer, not a copy, so the text has to outlive the material, as interned text does.
// Null becomes an empty string because the log lines print name_ directly.
void ImpMaterial1::setName(const WChar* interned)
{
    name_ = interned != nullptr ? interned : u"";
    ZLOG(sLog, 5, u"Material %08x name is %s\n", static_cast<unsigned>(reinterpret_cast<uintptr_t>(this)), name_);
}

void ImpMaterial1::holdMaterial()
{
    FidInnerScope entry(this);
    ++refCount_;
}

// Dropping the last reference gives back both texture entries, cancels a pending description,
// leaves the step list and ends in the factory's destroyMaterial(). That call stays last because
// the steps before it still use the members.
void ImpMaterial1::releaseMaterial()
{
    FidInnerScope entry(this);
    const unsigned handle = static_cast<unsigned>(reinterpret_cast<uintptr_t>(this));
    ZLOG(sLog, 5, u"releasing material %08x (%s)\n", handle, name_);
    if (--refCount_ > 0)
        return;
    ZLOG(sLog, 5, u"material %08x (%s) has no references; freed\n", handle, name_);
    factory_->putDetail(detail_);
    detail_ = nullptr;
    factory_->putDiffuseAlpha(diffuseAlpha_);
    diffuseAlpha_ = nullptr;
    factory_->cancelDescription(this);
    loadingFromFile_ = false;
    animated_ = false;
    textureUpdatePending_ = false;
    // With both flags now false this takes the remove branch; left set, they would put a dying
    // material back on the step list.
    reregister();
    dropAnimation();
    factory_->destroyMaterial(this);
}

// Frees the material however many references are held: a count of 5 is set to 1 and the release
// takes it to 0. Other holders are not told, so their pointers must not be used afterwards.
void ImpMaterial1::forceRelease()
{
    provider_ = nullptr;
    refCount_ = 1;
    releaseMaterial();
}

void ImpMaterial1::finalDestroy()
{
    for (PixMaterialReferenceResolver*& r : resolvers_) {
        if (r != nullptr) {
            // The resolver is told to forget this material before its reference is released, since
            // the release may be its last. The slot is emptied whether or not the guarded call
            // completes.
            PixMaterialReferenceResolver* held = r;
            FidGuardedCall(held, [held, this] {
                held->forgetMaterial(this);
                held->release();
            });
        }
        r = nullptr;
    }
    // Needs an object made with new, and no member may be touched after it.
    delete this;
}

// --- Properties -------------------------------------------------------------------------------

bool ImpMaterial1::boolProp(int index)
{
    return IndexOk(KindBool, index) && Bit(boolPresent_, index) && Bit(boolValues_, index);
}

// Returns 1 for a property that is absent or out of range and leaves *out alone, which lets a
// caller tell an absent value from a stored false. A null out just asks whether it is present. The
// other kinds' getters work the same way.
int ImpMaterial1::getBoolProp(int index, bool* out)
{
    if (!IndexOk(KindBool, index) || !Bit(boolPresent_, index))
        return 1;
    if (out != nullptr)
        *out = Bit(boolValues_, index);
    return 0;
}

void ImpMaterial1::setBoolProp(int index, bool value)
{
    if (!IndexOk(KindBool, index))
        return;
    // Presence is recorded for false too. That matters for properties such as MaterialZWrite,
    // where absent means on and only a stored false turns it off.
    boolPresent_ = static_cast<u16>(boolPresent_ | (1u << index));
    boolValues_ = static_cast<u16>(value ? boolValues_ | (1u << index) : boolValues_ & ~(1u << index));
}

// Absent reads as 0, which updateMaterial() takes as "no draw mode chosen" and "no animation".
int ImpMaterial1::intProp(int index)
{
    return IndexOk(KindInt, index) && Bit(intPresent_, index) ? intValues_[index] : 0;
}

int ImpMaterial1::getIntProp(int index, int* out)
{
    if (!IndexOk(KindInt, index) || !Bit(intPresent_, index))
        return 1;
    if (out != nullptr)
        *out = intValues_[index];
    return 0;
}

void ImpMaterial1::setIntProp(int index, int value)
{
    if (!IndexOk(KindInt, index))
        return;
    intValues_[index] = value;
    intPresent_ = static_cast<u16>(intPresent_ | (1u << index));
}

// Absent reads as 0.0, which as an alpha would be fully transparent; the drawing code therefore
// tests the presence bit of MaterialAlpha instead of calling this.
float ImpMaterial1::floatProp(int index)
{
    return IndexOk(KindFloat, index) && Bit(floatPresent_, index) ? floatValues_[index] : 0.0f;
}

int ImpMaterial1::getFloatProp(int index, float* out)
{
    if (!IndexOk(KindFloat, index) || !Bit(floatPresent_, index))
        return 1;
    if (out != nullptr)
        *out = floatValues_[index];
    return 0;
}

void ImpMaterial1::setFloatProp(int index, float value)
{
    if (!IndexOk(KindFloat, index))
        return;
    floatValues_[index] = value;
    floatPresent_ = static_cast<u16>(floatPresent_ | (1u << index));
}

// An absent colour reads as white in the low 24 bits with a zero top byte.
u32 ImpMaterial1::colorProp(int index)
{
    return IndexOk(KindColor, index) && Bit(colorPresent_, index) ? colorValues_[index] : 0x00FFFFFF;
}

int ImpMaterial1::getColorProp(int index, u32* out)
{
    if (!IndexOk(KindColor, index) || !Bit(colorPresent_, index))
        return 1;
    if (out != nullptr)
        *out = colorValues_[index];
    return 0;
}

void ImpMaterial1::setColorProp(int index, u32 value)
{
    if (!IndexOk(KindColor, index))
        return;
    colorValues_[index] = value;
    colorPresent_ = static_cast<u16>(colorPresent_ | (1u << index));
}

// Never returns null, so callers can look at the first character without a check.
const WChar* ImpMaterial1::mapProp(int index)
{
    return IndexOk(KindMap, index) && Bit(mapPresent_, index) && mapValues_[index] != nullptr ? mapValues_[index]
                                                                                             : u"";
}

int ImpMaterial1::getMapProp(int index, const WChar** out)
{
    if (!IndexOk(KindMap, index) || !Bit(mapPresent_, index))
        return 1;
    if (out != nullptr)
        *out = mapValues_[index];
    return 0;
}

// A null or empty name removes the map; the setters of the other kinds have no such way to clear a
// value. The change bit is set in either case, even when the same name is stored again, and
// textures follow only at the next updateMaterial().
void ImpMaterial1::setMapProp(int index, const WChar* name)
{
    if (!IndexOk(KindMap, index))
        return;
    const WChar* interned = MaterialIntern(name);
    mapValues_[index] = interned;
    mapPresent_ = static_cast<u16>(interned != nullptr ? mapPresent_ | (1u << index) : mapPresent_ & ~(1u << index));
    mapsChanged_ = static_cast<u16>(mapsChanged_ | (1u << index));
}

int ImpMaterial1::getMapSize(int index, int* width, int* height)
{
    // Maps 0 to 2 share one texture entry and so report the same size; map 3 is the detail entry.
    // Until the entry is built the call fails and leaves both outputs alone.
    const MaterialTextureEntry* entry = index >= 0 && index <= 2 ? diffuseAlpha_ : index == 3 ? detail_ : nullptr;
    if (entry == nullptr || !entry->built())
        return 1;
    if (width != nullptr)
        *width = entry->width;
    if (height != nullptr)
        *height = entry->height;
    return 0;
}

// Looks at presence, not values, so a bool stored as false counts.
bool ImpMaterial1::anyPropSet()
{
    return (boolPresent_ | floatPresent_ | colorPresent_ | mapPresent_ | intPresent_) != 0;
}

// Merges rather than replaces: properties that are absent in the other material keep their value
// here. Going through the setters marks the copied maps as changed, so updateMaterial() will load
// them.
void ImpMaterial1::copyValues(PixMaterial* other)
{
    if (other == nullptr)
        return;
    for (int i = 0; i < MaterialBoolCount; ++i) {
        bool v = false;
        if (other->getBoolProp(i, &v) == 0)
            setBoolProp(i, v);
    }
    for (int i = 0; i < MaterialIntCount; ++i) {
        int v = 0;
        if (other->getIntProp(i, &v) == 0)
            setIntProp(i, v);
    }
    for (int i = 0; i < MaterialFloatCount; ++i) {
        float v = 0;
        if (other->getFloatProp(i, &v) == 0)
            setFloatProp(i, v);
    }
    for (int i = 0; i < MaterialColorCount; ++i) {
        u32 v = 0;
        if (other->getColorProp(i, &v) == 0)
            setColorProp(i, v);
    }
    for (int i = 0; i < MaterialMapCount; ++i) {
        const WChar* v = nullptr;
        if (other->getMapProp(i, &v) == 0)
            setMapProp(i, v);
    }
}

// --- Resolvers --------------------------------------------------------------------------------

int ImpMaterial1::addReferenceResolver(PixMaterialReferenceResolver* resolver)
{
    // There are two slots. No reference is taken here although removal and destruction release
    // one, so a successful add passes the caller's reference to the material. A resolver stored
    // twice would be released twice, hence the duplicate test.
    if (resolver == nullptr || resolvers_[0] == resolver || resolvers_[1] == resolver)
        return 1;
    for (PixMaterialReferenceResolver*& slot : resolvers_)
        if (slot == nullptr) {
            slot = resolver;
            return 0;
        }
    return 1;
}

int ImpMaterial1::removeReferenceResolver(PixMaterialReferenceResolver* resolver)
{
    for (PixMaterialReferenceResolver*& slot : resolvers_)
        if (resolver != nullptr && slot == resolver) {
            // Cleared before the calls out, so a resolver that calls back into this material no
            // longer finds itself registered.
            slot = nullptr;
            FidGuardedCall(resolver, [resolver, this] {
                resolver->forgetMaterial(this);
                resolver->release();
            });
            return 0;
        }
    return 1;
}

// Asks the resolvers in slot order and takes the first success. Callers strip the leading colon
// from the name. On failure out is left unchanged.
bool ImpMaterial1::resolve(int mapIndex, const WChar* name, std::u16string& out)
{
    for (PixMaterialReferenceResolver* resolver : resolvers_) {
        if (resolver == nullptr)
            continue;
        // Declared inside the loop so that text left by one resolver cannot be seen as the answer
        // of the next.
        WChar buffer[ResolveCapacity] = {};
        int result = 1;
        const bool completed = FidGuardedCall(resolver, [&] {
            result = resolver->resolveMaterialMapReference(this, mapIndex, name, buffer, ResolveCapacity);
        });
        if (completed && result == 0) {
            // A resolver may fill all 192 characters, so the terminator is forced before the copy.
            buffer[ResolveCapacity - 1] = 0;
            out = buffer;
            return true;
        }
    }
    return false;
}

// --- Update and step --------------------------------------------------------------------------

void ImpMaterial1::reregister()
{
    // Has to run after each change to either flag, or the material would miss its steps or go on
    // being stepped for nothing.
    if (animated_ || textureUpdatePending_)
        factory_->addSteppable(this);
    else
        factory_->removeSteppable(this);
}

int ImpMaterial1::updateMaterial()
{
    // The change bits are kept in this case, so the maps are still marked if a later call gets
    // past this test.
    if (!factory_->rendersTextures())
        return 0;
    FidInnerScope entry(this);
    fileNotFound_ = false;
    // The marker may stand anywhere in the name and in any case: "Clip.MOV.JPG" counts.
    isMovie_ = MaterialLower(mapProp(MaterialColorMap)).find(u".mov.jpg") != std::u16string::npos;
    u16 symbolic = 0;
    for (int i = 0; i < MaterialMapCount; ++i) {
        const WChar* map = mapProp(i);
        if (map[0] == u':') {
            ZLOG(sLog, 4, u"Material %s uses symbolic reference %s for map %d\n", name_, map, i);
            symbolic = static_cast<u16>(symbolic | (1u << i));
        }
    }
    // Symbolic maps count as changed on every update, because a resolver may answer differently
    // this time even though the stored reference is the same.
    mapsChanged_ = static_cast<u16>(mapsChanged_ | symbolic);
    bool ran = false;
    // Bits 0 to 2 are the colour, cutout and opacity maps. They are combined in one texture entry,
    // so a change to any of them fetches the entry anew.
    if (mapsChanged_ & 0x7) {
        ran = true;
        mapsChanged_ = static_cast<u16>(mapsChanged_ & ~0x7);
        factory_->putDiffuseAlpha(diffuseAlpha_);
        diffuseAlpha_ = nullptr;
        const int indexes[3] = {MaterialColorMap, MaterialCutoutMap, MaterialOpacityMap};
        std::u16string names[3];
        bool have[3] = {};
        bool colorDropped = false;
        for (int j = 0; j < 3; ++j) {
            const int i = indexes[j];
            if (!Bit(mapPresent_, i))
                continue;
            if (!Bit(symbolic, i)) {
                names[j] = mapProp(i);
                have[j] = true;
            } else if (resolve(i, mapProp(i) + 1, names[j])) {
                have[j] = true;
            } else {
                // A failed reference drops the colour name too.
                ZLOG(sLog, 2, u"Material %s map %d reference %s could not be resolved.\n", name_, i, mapProp(i));
                colorDropped = true;
            }
        }
        // Without a colour name there is no entry at all. A colour map that resolved is also given
        // up when the cutout or opacity reference failed; fileNotFound_ then makes
        // currentTexture() use the default texture.
        if (have[0] && !colorDropped)
            diffuseAlpha_ = factory_->getDiffuseAlpha(names[0].c_str(), have[1] ? names[1].c_str() : nullptr,
                                                      have[2] ? names[2].c_str() : nullptr);
        else
            fileNotFound_ = true;
    }
    if (mapsChanged_ & 0x8) {
        ran = true;
        mapsChanged_ = static_cast<u16>(mapsChanged_ & ~0x8);
        factory_->putDetail(detail_);
        detail_ = nullptr;
        std::u16string detailName;
        if (Bit(mapPresent_, MaterialDetailMap)) {
            if (Bit(symbolic, MaterialDetailMap)) {
                if (!resolve(MaterialDetailMap, mapProp(MaterialDetailMap) + 1, detailName))
                    ZLOG(sLog, 2, u"Material %s map %d reference %s could not be resolved.\n", name_,
                         static_cast<int>(MaterialDetailMap), mapProp(MaterialDetailMap));
            } else {
                detailName = mapProp(MaterialDetailMap);
            }
        }
        if (!detailName.empty())
            detail_ = factory_->getDetail(detailName.c_str());
        else
            fileNotFound_ = true;
    }
    if (ran) {
        // Set even when no entry was obtained; the next step() then finds nothing to wait for and
        // completes the update.
        textureUpdatePending_ = true;
        reregister();
    }
    // An explicit mode wins. Otherwise the maps decide, cutout before opacity: a material with
    // both becomes chromakey.
    const int mode = intProp(MaterialDrawModeProp);
    if (mode != 0)
        effectiveDrawMode_ = mode;
    else if (Bit(mapPresent_, MaterialCutoutMap))
        effectiveDrawMode_ = RenDrawModeChromakey;
    else if (Bit(mapPresent_, MaterialOpacityMap))
        effectiveDrawMode_ = RenDrawModeBlended;
    else
        effectiveDrawMode_ = RenDrawModeOpaque;
    // Covers an entry that is already built. For one still loading the rule runs again when the
    // textures are complete.
    applyAlphaRule();
    const int type = intProp(MaterialAnimType);
    animated_ = type != 0;
    reregister();
    // Every update replaces the animation object, even if the type is the same as before.
    dropAnimation();
    if (type != 0) {
        animationObject_ = ImpMaterialAnimation::make(type, this);
        if (animationObject_ == nullptr)
            ZLOG(sLog, 2, u"tag=c0a0342a Warning: Material '%s' Animation %d is not known\n", name_, type);
    }
    return 0;
}

void ImpMaterial1::dropAnimation()
{
    if (animationObject_ != nullptr)
        animationObject_->release();
    animationObject_ = nullptr;
}

// Turns a draw mode derived as opaque into blended when the colour texture itself has alpha. It
// needs a built entry, and an explicit mode or a cutout or opacity map rules it out.
void ImpMaterial1::applyAlphaRule()
{
    if (diffuseAlpha_ != nullptr && intProp(MaterialDrawModeProp) == 0 && !Bit(mapPresent_, MaterialOpacityMap) &&
        !Bit(mapPresent_, MaterialCutoutMap) && diffuseAlpha_->built() && diffuseAlpha_->hasAlpha)
        effectiveDrawMode_ = RenDrawModeBlended;
}

void ImpMaterial1::step()
{
    if (animationObject_ != nullptr)
        animationObject_->step();
    if (!textureUpdatePending_)
        return;
    bool waiting = false, failed = false;
    for (MaterialTextureEntry* entry : {diffuseAlpha_, detail_}) {
        // An entry that is neither built nor has requests outstanding can no longer arrive, so it
        // counts as failed.
        if (entry == nullptr || entry->built())
            continue;
        if (factory_->requestsOutstanding(entry))
            waiting = true;
        else
            failed = true;
    }
    // Failure goes before waiting: if the colour texture fails while the detail is still loading,
    // the update ends now instead of waiting for the detail.
    if (failed) {
        fileNotFound_ = true;
        effectiveDrawMode_ = RenDrawModeOpaque;
    } else if (waiting) {
        return;
    }
    onRenTextureUpdateComplete();
}

void ImpMaterial1::onRenTextureUpdateComplete()
{
    // Cleared before reregister(), which then takes the material off the step list unless it is
    // animated.
    textureUpdatePending_ = false;
    reregister();
    ZLOG(sLog, 5, u"Material::onRenTextureUpdateComplete for %s\n", name_);
    applyAlphaRule();
}

int ImpMaterial1::drawMode()
{
    // With neither a colour entry nor an explicit mode the answer is opaque, whatever mode
    // updateMaterial() derived from the maps.
    return diffuseAlpha_ != nullptr || Bit(intPresent_, MaterialDrawModeProp) ? effectiveDrawMode_
                                                                                : RenDrawModeOpaque;
}

bool ImpMaterial1::isLoaded()
{
    // A missing texture counts as loaded, so that a caller waiting for the material does not wait
    // for something that will not come.
    if (fileNotFound_)
        return true;
    if (loadingFromFile_)
        return false;
    return diffuseAlpha_ != nullptr && diffuseAlpha_->built() && (detail_ == nullptr || detail_->built());
}

// --- Drawing ----------------------------------------------------------------------------------

PixRenTexture* ImpMaterial1::currentTexture()
{
    // A provider overrides everything else, even if it has no asset at the moment: the result is
    // then null, not the material's own texture.
    if (provider_ != nullptr) {
        PixTexAsset* asset = provider_->materialTexAsset();
        return asset != nullptr ? asset->renTexture() : nullptr;
    }
    if (fileNotFound_)
        return factory_->defaultTexture();
    if (isMovie_) {
        const std::u16string lower = MaterialLower(mapProp(MaterialColorMap));
        // Without a movie texture the still image below is used.
        if (PixRenTexture* movie = factory_->movieTexture(lower.c_str()))
            return movie;
    }
    return diffuseAlpha_ != nullptr ? diffuseAlpha_->texture : nullptr;
}

void ImpMaterial1::configureRenderer(PixRenderer* renderer)
{
    PixRenTexture* texture = currentTexture();
    renderer->setTexture(texture);
    renderer->setDrawMode(texture == nullptr && !Bit(intPresent_, MaterialDrawModeProp) ? RenDrawModeOpaque
                                                                                         : effectiveDrawMode_);
    // When the property is absent and the textures were found, the renderer's lighting mode is
    // left as it was.
    if (Bit(boolPresent_, MaterialLit))
        renderer->setLightingMode(Bit(boolValues_, MaterialLit) && !fileNotFound_ ? 1 : 0);
    else if (fileNotFound_)
        renderer->setLightingMode(0);
    if (Bit(floatPresent_, MaterialAlpha))
        renderer->setAlpha(static_cast<u8>(static_cast<int>(floatValues_[MaterialAlpha] * 255.0f)));
    if (Bit(boolPresent_, MaterialTwoSided))
        renderer->setCullBackFaces(!Bit(boolValues_, MaterialTwoSided));
    if (animationObject_ != nullptr)
        animationObject_->configureRenderer(renderer);
    else
        renderer->setTextureTransform(nullptr);
}

// Starts from a reset record. Pass 0 sets textures, combine stages, blending, lighting, toon and
// stencil; other passes get only the settings below that block, such as alpha, culling, depth and
// fog.
RenRenderState* ImpMaterial1::fillRenderState(RenRenderState* record, int pass)
{
    *record = RenRenderState{};
    u32 flags = 0;
    bool blending = false;
    if (pass == 0) {
        PixRenTexture* texture = currentTexture();
        record->texture[0] = texture;
        if (detail_ != nullptr && detail_->built()) {
            static const u8 lightStage0[4] = {1, 2, 0, 0}, lightStage1[4] = {4, 0, 3, 0};
            static const u8 alphaStage0[4] = {3, 2, 3, 3}, alphaStage1[4] = {4, 0, 1, 0};
            // The light map bytes win when both conditions hold.
            if (boolProp(MaterialLightMap) || detail_->isDxt5) {
                const bool light = boolProp(MaterialLightMap);
                record->texture[1] = detail_->texture;
                std::memcpy(record->combine[0], light ? lightStage0 : alphaStage0, 4);
                std::memcpy(record->combine[1], light ? lightStage1 : alphaStage1, 4);
                // A plain assignment loses nothing here because flags is still 0; any flag added
                // earlier would need |= instead.
                flags = RenStateUseCombine;
            } else {
                record->texture[0] = detail_->texture;
            }
        }
        if (texture != nullptr || Bit(intPresent_, MaterialDrawModeProp)) {
            switch (effectiveDrawMode_) {
            case RenDrawModeBlended: flags |= RenStateAlphaBlend; blending = true; break;
            case RenDrawModeFilter: flags |= RenStateMultiplyBlend; blending = true; break;
            case RenDrawModeAdditive: flags |= RenStateAdditiveBlend; blending = true; break;
            case RenDrawModeChromakey: flags |= RenStateAlphaTest; break;
            default: break;
            }
        }
        // Lighting is on unless it is stored as false; in configureRenderer() an absent value
        // leaves the renderer alone instead.
        const bool lit = !Bit(boolPresent_, MaterialLit) || Bit(boolValues_, MaterialLit);
        if (lit && !fileNotFound_)
            flags |= RenStateLighting;
        if (boolProp(MaterialToon))
            flags |= 0x800;
        if (boolProp(MaterialBool7))
            flags |= RenStateStencil;
    }
    if (Bit(floatPresent_, MaterialAlpha)) {
        const u32 alpha = static_cast<u32>(static_cast<int>(floatValues_[MaterialAlpha] * 255.0f)) & 0xFF;
        // Replaces only the top byte: an alpha of 0.5 becomes 127, or 0x7F000000.
        record->color = (record->color & 0x00FFFFFF) | (alpha << 24);
    }
    // For settings that are on by default. boolProp() reads absent as false and suits those that
    // are off by default, such as MaterialTwoSided.
    auto absentOrTrue = [this](int index) { return !Bit(boolPresent_, index) || Bit(boolValues_, index); };
    if (!boolProp(MaterialTwoSided))
        flags |= RenStateCullBackFaces;
    // Blended, filter and additive modes never write depth, whatever MaterialZWrite says.
    // Chromakey does not count as blending and keeps its depth writes.
    if (!blending && absentOrTrue(MaterialZWrite))
        flags |= RenStateDepthWrite;
    if (absentOrTrue(MaterialZTest))
        flags |= RenStateDepthCompare;
    if (absentOrTrue(MaterialFog))
        flags |= RenStateLinearFog;
    if (animationObject_ != nullptr) {
        animationObject_->fillRenderState(record);
        flags |= RenStateTextureTransform;
    }
    if (Bit(intPresent_, MaterialFilterMode))
        record->samplerOverride[0] = static_cast<u8>(intValues_[MaterialFilterMode] | 0xF0);
    // Assigned last, so flags that an animation put in the record are replaced by the ones
    // gathered here.
    record->flags = flags;
    return record;
}
