/*
 * Builds and draws an avatar skin assembled from several component skins with levels of detail.
 * Setters mark components in dirtyMask_; rebuild then copies the source vertices, bakes the morph
 * weights into them, welds the borders of adjacent components and records the highest joint used.
 * makeRenderBuffers and allocateRenderingInstances size their buffers from those levels, so they
 * have to follow a rebuild. Per frame, updateVertices picks a level for each component by distance
 * and writes its vertices, and drawPosed submits them. Feature colours live in an 8 by 8 palette
 * texture that the merged batches sample.
 */
#include "Skute/ImpSkuteAggregateSkin.h"

#include "Env/PixEnvironment.h"
#include "Fid/Fid.h"
#include "Gra/Graster.h"
#include "LogApi/Log.h"
#include "Perf/PerfKnobManager.h"
#include "Ren/PixMaterial.h"
#include "Ren/PixRenderer.h"
#include "Ren/RenVbufFactory.h"
#include "Skel/Skeleton.h"
#include "Skute/SkuteSkinning.h"
#include "Tex/PurgibleTexAssetHelper.h"
#include "UnicodeApi/StdlibU.h"
#include "ZamtaCore/HashFunctions.h"
#include "ZamtaCore/Heap.h"

#include <algorithm>
#include <limits>
#include <cmath>
#include <cstring>
#include <new>

namespace {

LogFacilityHandle sLog(u"Skute");

const WChar* Text(const StringId& name)
{
    return name.isNull() ? u"" : name.chars();
}

const StringId& PhenoScaleName()
{
    static const StringId name(u"phenoScale");
    return name;
}

const StringId& NoAbsPhenoMultName()
{
    static const StringId name(u"noAbsPhenoMult");
    return name;
}

const StringId& VertexWeldDistName()
{
    static const StringId name(u"vertexWeldDist");
    return name;
}

// "#" followed by n in two and the colour in six lower-case hexadecimal digits.
void ColorMapName(u32 n, u32 color, WChar out[10])
{
    static const char digits[] = "0123456789abcdef";
    out[0] = u'#';
    out[1] = static_cast<WChar>(digits[(n >> 4) & 15]);
    out[2] = static_cast<WChar>(digits[n & 15]);
    // Takes the colour's digits from the top down, with shifts of 20, 16, 12, 8, 4 and 0. For n =
    // 19 and colour 0xff8000 the result is "#13ff8000"; with the terminator that fills the ten
    // characters exactly.
    for (int i = 0; i < 6; ++i)
        out[3 + i] = static_cast<WChar>(digits[(color >> (20 - 4 * i)) & 15]);
    out[9] = 0;
}

// One distinct joint and the weight gathered for it while influences are merged.
struct Joint
{
    s32 joint;
    float weight;
};

// Folds incoming influences (weights times their count) into the aggregate's, keeps the two
// heaviest and normalises them.
void MergeInfluences(WeldingAggregateInformation& into, float w0, s32 j0, float w1, s32 j1, u32 count)
{
    // Two influences from each side give at most four distinct joints, so the array cannot
    // overflow.
    Joint entries[4];
    int n = 0;
    // Adds to the entry of a joint already present, so a joint that both sides use competes with
    // its combined weight when the two heaviest are chosen.
    const auto add = [&](s32 joint, float weight) {
        for (int i = 0; i < n; ++i)
            if (entries[i].joint == joint) {
                entries[i].weight += weight;
                return;
            }
        entries[n++] = {joint, weight};
    };
    // The stored weights are normalised, so they are multiplied by the count again before they are
    // compared with the incoming ones. Otherwise an aggregate made of many references would weigh
    // no more than a single new one.
    const float own = static_cast<float>(into.count);
    entries[n++] = {into.joint0, into.weight0 * own};
    add(into.joint1, into.weight1 * own);
    add(j0, w0 * static_cast<float>(count));
    add(j1, w1 * static_cast<float>(count));
    int first = 0;
    for (int i = 1; i < n; ++i)
        if (entries[i].weight > entries[first].weight)
            first = i;
    int second = -1;
    for (int i = 0; i < n; ++i)
        if (i != first && (second < 0 || entries[i].weight > entries[second].weight))
            second = i;
    Joint a = entries[first];
    Joint b = second >= 0 ? entries[second] : Joint{-1, 0.0f};
    // A tie keeps the earlier entry first.
    if (second >= 0 && second < first && b.weight == a.weight)
        std::swap(a, b);
    // Worked example: the aggregate has count 2 with joint 3 at 0.75 and joint 5 at 0.25, and
    // joints 5 and 7 come in at 0.5 each with count 1. The entries are 1.5, 1.0 and 0.5; joints 3
    // and 5 stay, the sum is 2.5 and the weights become 0.6 and 0.4. The caller updates the count,
    // not this function.
    const float sum = a.weight + b.weight;
    into.joint0 = a.joint;
    into.joint1 = b.joint;
    into.weight0 = sum != 0.0f ? a.weight / sum : 0.0f;
    into.weight1 = sum != 0.0f ? b.weight / sum : 0.0f;
}

}  // namespace

void ImpAlignedBlock::reserve(size_t bytes)
{
    // A block that is large enough is kept, so repeated rebuilds of the same size do not allocate.
    // Growing does not carry the old contents over, so the caller has to fill the block again. A
    // request for 0 bytes frees it.
    if (bytes != 0 && bytes <= capacity_)
        return;
    if (data_)
        ::operator delete(data_, std::align_val_t(64));
    data_ = nullptr;
    capacity_ = 0;
    if (bytes == 0)
        return;
    // Rounds up to whole 64-byte units with at least 64 spare bytes after the data. A request for
    // 100 bytes gives 192, and one for 64 gives 128.
    capacity_ = (bytes + 64 + 63) & ~static_cast<size_t>(63);
    data_ = ::operator new(capacity_, std::align_val_t(64));
}

PixTexAsset* ImpSkuteAggregateSkin::TextureProvider::materialTexAsset()
{
    // Asks for the texture at the time of the call, so the material follows a texture that was
    // exchanged or whose asset appears later.
    return skin->texture_ ? skin->texture_->texAsset() : nullptr;
}

ImpSkuteAggregateSkin::ImpSkuteAggregateSkin()
{
    provider_.skin = this;
    overrides_.reserve(32);
}

ImpSkuteAggregateSkin::~ImpSkuteAggregateSkin()
{
    // Instances go first because freeInstances reads the number of batches from the levels, and
    // releaseRenderBuffers sets that number to 0. In the other order the instances' bundles would
    // not be released.
    freeInstances();
    releaseRenderBuffers();
    if (knobs_)
        knobs_->removePerfKnobListener(this);
    releaseOverrides();
    releaseSkins();
    if (featureColorMaterial_)
        featureColorMaterial_->releaseMaterial();
    if (texture_ && ownsTexture_)
        texture_->deleteMe();
}

void SkuteFeatureColorUploadRect(const u32 dirty[4], u32 upload[4])
{
    // An origin beyond 8 is moved to 0 so that the unsigned subtraction below cannot wrap. The
    // size is then cut at the edge of the 8 by 8 texture: the rectangle {6, 2, 4, 1} becomes {6,
    // 2, 2, 1}.
    upload[0] = dirty[0] > 8 ? 0 : dirty[0];
    upload[1] = dirty[1] > 8 ? 0 : dirty[1];
    upload[2] = std::min(dirty[2], 8 - upload[0]);
    upload[3] = std::min(dirty[3], 8 - upload[1]);
}

ImpSkuteAggregateSkin* NewImpSkuteAggregateSkin()
{
    return ZAMTA_NEW(ImpSkuteAggregateSkin)();
}

void ImpSkuteAggregateSkin::setAggregateSkinConfig(const SkuteAggregateSkinConfig* config)
{
    if (!config)
        return;
    numComponents_ = config->numComponents;
    // The per-component arrays and the bits of the masks are laid out for SkuteMaxComponents, so
    // surplus components are dropped here and the loops elsewhere can rely on numComponents_.
    if (numComponents_ > SkuteMaxComponents) {
        ZLOG(sLog, 2, u"tag=2808c6de config.numComponents is %d; we only support %d\n",
             static_cast<int>(numComponents_), static_cast<int>(SkuteMaxComponents));
        numComponents_ = SkuteMaxComponents;
    }
    components_ = config->components;
    numFeatureColors_ = config->numFeatureColors;
    featureColors_ = config->featureColors;
    haveConfig_ = true;
    for (u32 c = 0; c < numComponents_; ++c) {
        const SkuteAggregateSkinComponentDesc& d = components_[c];
        // Surplus names are reported here; siblingNameCount and phenomorphNameCount do the
        // cutting.
        if (d.numSiblingNames > SkuteMaxSiblingWeights || d.numPhenomorphNames > SkuteMaxPhenomorphWeights)
            ZLOG(sLog, 2, u"component %d lists %d sibling and %d phenomorph names; only the first %d and %d are used\n",
                 static_cast<int>(c), static_cast<int>(d.numSiblingNames), static_cast<int>(d.numPhenomorphNames),
                 static_cast<int>(SkuteMaxSiblingWeights), static_cast<int>(SkuteMaxPhenomorphWeights));
    }
}

u32 ImpSkuteAggregateSkin::siblingNameCount(u32 c) const
{
    // Clamped because the result bounds loops that index siblingWeights_, which has room for
    // SkuteMaxSiblingWeights values. The description's own number may be larger.
    return std::min(components_[c].numSiblingNames, SkuteMaxSiblingWeights);
}

u32 ImpSkuteAggregateSkin::phenomorphNameCount(u32 c) const
{
    // Clamped for the same reason as the sibling names, here for a component's row of
    // phenomorphWeights_.
    return std::min(components_[c].numPhenomorphNames, SkuteMaxPhenomorphWeights);
}

bool ImpSkuteAggregateSkin::skinned(u32 c) const
{
    // The answer decides how a component follows the pose. Skinned components have influences and
    // are posed per vertex in updateVertices; the others keep their shape and are moved as a whole
    // by one joint matrix in drawPosed.
    const SkuteAggregateSkinRenderMode mode = components_[c].renderMode;
    return mode == SkuteAggregateSkinRenderModeSkinned || mode == SkuteAggregateSkinRenderModeSkinnedAndMorphed;
}

void ImpSkuteAggregateSkin::resolveJoints(PixSkeleton* skeleton)
{
    // The table covers SkuteMaxComponents and starts at -1, so components beyond the configured
    // ones also read as having no joint.
    joints_.reset(new s32[SkuteMaxComponents]);
    for (u32 c = 0; c < SkuteMaxComponents; ++c)
        joints_[c] = -1;
    for (u32 c = 0; c < numComponents_; ++c) {
        const SkuteAggregateSkinComponentDesc& d = components_[c];
        joints_[c] = skeleton ? skeleton->jointIndexByName(d.jointName) : -1;
        if (joints_[c] >= 0)
            continue;
        // A joint that is not found is handled by mode. A morphed component falls back to joint 0
        // and is still drawn. A Null-mode component keeps -1, which makes drawPosed leave it out.
        // Skinned components do not use this joint when drawn, so nothing is logged for them.
        if (d.renderMode == SkuteAggregateSkinRenderModeMorphed) {
            ZLOG(sLog, 2, u"tag=7b6e84f1 Morphed Joint %s Lookup failed in Skeleton!", d.jointName);
            joints_[c] = 0;
        } else if (d.renderMode == SkuteAggregateSkinRenderModeNull) {
            ZLOG(sLog, 2, u"rigid component %d: joint %s is not in the skeleton; it is not drawn\n",
                 static_cast<int>(c), d.jointName);
        }
    }
}

double ImpSkuteAggregateSkin::phenoScale() const
{
    // The scale multiplies phenomorph and sibling weights at the time they are set. A later change
    // of the variable therefore has no effect until the weights are set again.
    return env_ ? env_->doubleVariable(PhenoScaleName(), 1.0) : 1.0;
}

void ImpSkuteAggregateSkin::setComponentSkin(u32 component, SkuteStaticSkin1* skin)
{
    if (component >= numComponents_)
        return;
    // The new skin is held before the old one is released, so setting the same skin again cannot
    // drop its last reference in between.
    if (skin)
        skin->holdSkin();
    if (skins_[component])
        skins_[component]->releaseSkin();
    skins_[component] = skin;
    // Nothing is built here; the dirty bit leaves that to the next rebuild, so several skins can
    // be exchanged for the cost of one pass.
    dirtyMask_ |= 1u << component;
    setMask_ |= 1u << component;
}

bool ImpSkuteAggregateSkin::findPhenomorph(const WChar* name, u32* component, u32* position) const
{
    // The first match in component order wins, without regard to case. If components 0 and 2 both
    // list a name, morphs of that name use the weight set for component 0, even when they deform
    // component 2.
    for (u32 d = 0; d < numComponents_; ++d) {
        const u32 n = phenomorphNameCount(d);
        for (u32 p = 0; p < n; ++p)
            if (CaseInsensitiveStringMatch(components_[d].phenomorphNames[p].name, name)) {
                *component = d;
                *position = p;
                return true;
            }
    }
    return false;
}

void ImpSkuteAggregateSkin::setPhenomorphWeights(u32 c, const float* weights)
{
    if (c >= numComponents_ || !weights)
        return;
    // The caller's array has to hold as many weights as this count; the method is given no length
    // to check.
    const u32 n = phenomorphNameCount(c);
    const double scale = phenoScale();
    for (u32 i = 0; i < n; ++i)
        phenomorphWeights_[c][i] = scale == 1.0 ? weights[i] : static_cast<float>(weights[i] * scale);
    // With every component already waiting for a rebuild, the search below could not add anything.
    if (dirtyMask_ == allComponentsMask())
        return;
    for (u32 i = 0; i < n; ++i) {
        const WChar* name = components_[c].phenomorphNames[i].name;
        for (u32 d = 0; d < numComponents_; ++d) {
            // Names are looked up across components by findPhenomorph, so a weight set for
            // component c can deform others as well. Components that are already dirty or have no
            // skin need no search.
            if ((dirtyMask_ & (1u << d)) || !skins_[d])
                continue;
            const SkuteStaticSkin1* s = skins_[d];
            for (u32 l = 0; l < s->numLods(); ++l) {
                const ImpSkuteLod& lod = s->lod(l);
                // A morph can hang on the archetype itself or below one of the siblings. Both
                // places are searched at each level, and one hit is enough to mark the component.
                bool uses = lod.archetype && lod.archetype->phenomorphs &&
                            lod.archetype->phenomorphs->indexOfMorph(name) >= 0;
                if (!uses && lod.siblings)
                    for (u32 k = 0; k < lod.siblings->numMorphs() && !uses; ++k) {
                        const SkuteMorphSet* sub = lod.siblings->morph(k).subMorphs;
                        uses = sub && sub->indexOfMorph(name) >= 0;
                    }
                if (uses) {
                    dirtyMask_ |= 1u << d;
                    break;
                }
            }
        }
    }
}

void ImpSkuteAggregateSkin::setSiblingWeights(const float* weights, u32 count)
{
    // Sibling weights are shared by the components, so a change concerns all of them.
    dirtyMask_ |= allComponentsMask();
    if (count > SkuteMaxSiblingWeights) {
        ZLOG(sLog, 2, u"tag=4575c872 SkuteAggregateSkin sees an ill-configured SkuteSkinHeaderDasp\n");
        return;
    }
    const double scale = phenoScale();
    // Weights beyond count keep their earlier values.
    for (u32 i = 0; i < count; ++i)
        siblingWeights_[i] = scale == 1.0 ? weights[i] : static_cast<float>(weights[i] * scale);
}

void ImpSkuteAggregateSkin::rebuild()
{
    if (dirtyMask_ == 0)
        return;
    // buildComponent clears the bits as it goes, so the set is saved first; welding and
    // findMaxJoints still need to know what was rebuilt.
    const u32 wasDirty = dirtyMask_;
    for (u32 c = 0; c < numComponents_; ++c)
        if (dirtyMask_ & (1u << c))
            buildComponent(c);
    dirtyMask_ = 0;
    // A double variable in the environment replaces the distances of all pairs, even when its
    // value is 0, which turns welding off. Without it a pair uses the smaller of its two
    // configured distances.
    const bool globalDistance = env_ && env_->variablePresence(VertexWeldDistName()) == EnvVarDouble;
    const double global = globalDistance ? env_->doubleVariable(VertexWeldDistName()) : 0.0;
    for (u32 i = 0; i < numComponents_; ++i)
        for (u32 j = i + 1; j < numComponents_; ++j) {
            // A pair is welded again when either side was rebuilt, since the rebuilt side has lost
            // its welded border.
            if (!(wasDirty & ((1u << i) | (1u << j))))
                continue;
            const double d = globalDistance ? global
                                            : std::min(components_[i].maxVertWeldingDistance,
                                                       components_[j].maxVertWeldingDistance);
            // Squared once here so that weld can compare squared lengths without a root: a
            // distance of 0.5 is passed on as 0.25.
            const float squared = static_cast<float>(d * d);
            if (squared == 0.0f)
                continue;
            const SkuteAggregateSkinComponentDesc& ci = components_[i];
            // Only the list of the lower-numbered component is read. Components 1 and 4 are welded
            // when 1 lists 4; an entry for 1 in the list of 4 is not looked at.
            for (u32 k = 0; k < ci.numAdjacentSkins; ++k)
                if (ci.adjacentSkins[k] == static_cast<s32>(j)) {
                    weld(i, j, squared);
                    break;
                }
        }
    // Comes after welding, because a merged border can bring in joints of the neighbouring
    // component.
    for (u32 c = 0; c < numComponents_; ++c)
        if (wasDirty & (1u << c))
            findMaxJoints(c);
}

void ImpSkuteAggregateSkin::buildComponent(u32 c)
{
    dirtyMask_ &= ~(1u << c);
    const SkuteStaticSkin1* s = skins_[c];
    if (!s)
        return;
    u32 lods = s->numLods();
    if (lods > SkuteMaxLods) {
        ZLOG(sLog, 3, u"tag=aedd1936 nLods is %d, we only support %d\n", static_cast<int>(lods),
             static_cast<int>(SkuteMaxLods));
        lods = SkuteMaxLods;
    }
    const bool withInfluences = skinned(c);
    for (u32 l = 0; l < lods; ++l) {
        const ImpSkuteLod& lod = s->lod(l);
        Level& lv = level(l, c);
        // Set before the check for an archetype, so the distance is known even for a level without
        // geometry.
        lv.distance = lod.maxVisDistance;
        if (!lod.archetype)
            continue;
        const SkuteVertexData& data = lod.archetype->vertexData_;
        const u32 n = data.numVertices;
        lv.numVertices = n;
        lv.base.reserve(static_cast<size_t>(n) * sizeof(SkuteBaseVertex));
        if (withInfluences)
            lv.influences.reserve(static_cast<size_t>(n) * sizeof(SkuteInfluence));
        // Index lists and texture coordinates are set up on the first build only.
        // makeRenderBuffers later overwrites coordinates with palette positions, and copying the
        // source values again on each rebuild would undo that. clearConfiguredState drops the
        // lists so that the next build sets them up anew.
        if (!lv.indexLists) {
            lv.numIndexLists = data.numIndexBuffers;
            lv.indexLists.reset(new ImpSkuteFileIndexBuf[lv.numIndexLists]);
            for (u32 i = 0; i < lv.numIndexLists; ++i) {
                lv.indexLists[i].numIndices = data.indexBuffers[i].numIndices;
                lv.indexLists[i].indices.reset(new u16[lv.indexLists[i].numIndices]);
            }
            lv.texCoords.reserve(static_cast<size_t>(n) * sizeof(SkuteTexCoord));
            SkuteTexCoord* uv = lv.texCoords.as<SkuteTexCoord>();
            for (u32 v = 0; v < n; ++v)
                uv[v] = {data.vertices[v].u, data.vertices[v].v};
        }
        // The lists keep the sizes of the first build, so both their number and the indices copied
        // are limited to the smaller side.
        for (u32 i = 0; i < std::min(lv.numIndexLists, data.numIndexBuffers); ++i) {
            const SkuteStaticSkinIndexBufferData& from = data.indexBuffers[i];
            ImpSkuteFileIndexBuf& to = lv.indexLists[i];
            std::memcpy(to.indices.get(), from.indices.get(), std::min(to.numIndices, from.numIndices) * sizeof(u16));
            // A material index outside the skin's table gives a null name, which makeRenderBuffers
            // then treats like any other name it cannot find.
            to.materialName = from.materialIndex < s->numMaterials() ? s->materialName(from.materialIndex) : StringId();
        }
        SkuteBaseVertex* base = lv.base.as<SkuteBaseVertex>();
        SkuteInfluence* influences = lv.influences.as<SkuteInfluence>();
        for (u32 v = 0; v < n; ++v) {
            const RenFlexibleVertexPwiwint& from = data.vertices[v];
            // Positions get a fourth component of 1 and normals one of 0, the usual homogeneous
            // form in which a translation moves points but not directions.
            base[v] = {from.x, from.y, from.z, 1.0f, from.nx, from.ny, from.nz, 0.0f};
            if (withInfluences)
                influences[v] = {from.weight0, static_cast<s32>(from.joint0), from.weight1,
                                 static_cast<s32>(from.joint1)};
        }
        // Morphs are added to the copy just made, so they start from the unmorphed shape each time
        // and do not pile up over rebuilds.
        bakeMorphs(l, c);
    }
}

void ImpSkuteAggregateSkin::applyMorph(u32 l, u32 c, const SkuteMorph* morph, float w)
{
    if (w == 0.0f || !morph || morph->deltaData_.numVertices == 0)
        return;
    Level& lv = level(l, c);
    SkuteBaseVertex* base = lv.base.as<SkuteBaseVertex>();
    const SkuteDeltaData& d = morph->deltaData_;
    // The deltas are sparse: entry i belongs to vertex vertexIndices[i], and vertices without an
    // entry keep their place. With w = 0.5 a delta of 2 in x moves the vertex by 1. Normals are
    // added up in the same way and not normalised here.
    for (u32 i = 0; i < d.numVertices; ++i) {
        const u32 v = d.vertexIndices[i];
        // Indices beyond the level's vertices are skipped, since they would write outside the
        // block.
        if (v >= lv.numVertices)
            continue;
        const RenFlexibleVertexPn4& delta = d.deltas[i];
        base[v].px += w * delta.x;
        base[v].py += w * delta.y;
        base[v].pz += w * delta.z;
        base[v].nx += w * delta.nx;
        base[v].ny += w * delta.ny;
        base[v].nz += w * delta.nz;
    }
}

void ImpSkuteAggregateSkin::bakeMorphs(u32 l, u32 c)
{
    const SkuteStaticSkin1* s = skins_[c];
    const ImpSkuteLod& lod = s->lod(l);
    const SkuteAggregateSkinComponentDesc& desc = components_[c];
    const bool noAbs = env_ && env_->integerVariable(NoAbsPhenoMultName(), 0) != 0;
    // By default a sibling's share counts by its size and not its sign; a nonzero "noAbsPhenoMult"
    // keeps the sign.
    const auto T = [noAbs](float x) { return noAbs ? x : std::fabs(x); };
    const WChar* skinName = Text(s->name());
    const u32 numSiblings = siblingNameCount(c);
    // B is the share of the shape left to the archetype after the siblings have taken theirs. With
    // sibling weights 0.25 and -0.5 it falls to 0.25, so an archetype phenomorph of weight 0.8 is
    // applied at 0.2. With signs kept it would be 1.25.
    float B = 1.0f;
    if (lod.siblings) {
        for (u32 k = 0; k < numSiblings; ++k) {
            const float w = siblingWeights_[k];
            // A weight outside the range is reported but still applied as it is.
            if (w < -1.0f || w > 1.0f)
                ZLOG(sLog, 2, u"tag=8c73f3e7 skin %d, sibling %d: a sibling weight of %f is illegal\n",
                     static_cast<int>(c), static_cast<int>(k), static_cast<double>(w));
            // Subtracted before the sibling is looked up, so a sibling missing from the skin still
            // takes its share from the archetype.
            B -= T(w);
            const WChar* name = desc.siblingNames[k].name;
            const SkuteMorph* sibling = lod.siblings->morphByName(name);
            if (!sibling) {
                ZLOG(sLog, 3, u"sibling %s not found for skin %d lod %u (%s)\n", name, static_cast<int>(c), l,
                     skinName);
                continue;
            }
            applyMorph(l, c, sibling, w);
            const SkuteMorphSet* sub = sibling->subMorphs;
            if (phenomorphNameCount(c) != 0 && (!sub || sub->numMorphs() == 0))
                ZLOG(sLog, 3, u"there are no sibling phenomorphs for skin %d lod %u; there should be %d (%s)\n",
                     static_cast<int>(c), l, static_cast<int>(desc.numPhenomorphNames), skinName);
            for (u32 m = 0; sub && m < sub->numMorphs(); ++m) {
                u32 d = 0, p = 0;
                // The sibling's own shape uses the signed weight, but its phenomorphs use T(w). At
                // w = -0.5 and a phenomorph weight of 0.8, the sibling's deltas are applied at
                // -0.5 and those of its phenomorph at 0.4.
                if (findPhenomorph(sub->morph(m).name, &d, &p))
                    applyMorph(l, c, &sub->morph(m), T(w) * phenomorphWeights_[d][p]);
                else
                    ZLOG(sLog, 3, u"phenomorph %s not found for sibling %s for skin %d lod %u (%s)\n",
                         sub->morph(m).name, name, static_cast<int>(c), l, skinName);
            }
        }
        // The siblings have used up the whole shape, so the archetype's phenomorphs would be
        // applied with weight 0.
        if (B == 0.0f)
            return;
    } else if (numSiblings != 0) {
        ZLOG(sLog, 3, u"skin %d lod %u has no siblings at all! (should be %d) (%s)\n", static_cast<int>(c), l,
             static_cast<int>(desc.numSiblingNames), skinName);
        B = 1.0f;
    }
    const SkuteMorphSet* phenomorphs = lod.archetype->phenomorphs;
    if (!phenomorphs || phenomorphs->numMorphs() == 0) {
        if (phenomorphNameCount(c) != 0)
            ZLOG(sLog, 3, u"skin %d lod %u has no phenomorphs (should be %d) (%s)\n", static_cast<int>(c), l,
                 static_cast<int>(desc.numPhenomorphNames), skinName);
        return;
    }
    for (u32 m = 0; m < phenomorphs->numMorphs(); ++m) {
        u32 d = 0, p = 0;
        if (findPhenomorph(phenomorphs->morph(m).name, &d, &p))
            applyMorph(l, c, &phenomorphs->morph(m), B * phenomorphWeights_[d][p]);
        else
            ZLOG(sLog, 3, u"phenomorph %s not found for skin %d lod %u (%s)\n", phenomorphs->morph(m).name,
                 static_cast<int>(c), l, skinName);
    }
}

void ImpSkuteAggregateSkin::buildWeldAggregates(u32 l, u32 c, const SkuteWeldingInfo& info,
                                                WeldingAggregateInformation* out, u32* used) const
{
    const u32 n = info.numWeldableVerts;
    // The caller supplies one slot per weldable vertex, which is enough even when no two vertices
    // share an aggregate. A match of -1 means that the aggregate has no partner yet.
    for (u32 i = 0; i < n; ++i)
        out[i] = {{0, 0, 0}, 0.0f, -1, 0.0f, -1, {0, 0, 0}, 0, -1};
    const Level& lv = level(l, c);
    const SkuteBaseVertex* base = lv.base.as<SkuteBaseVertex>();
    const SkuteInfluence* influences = lv.influences.as<SkuteInfluence>();
    const bool withInfluences = skinned(c);
    u32 largest = 0;
    for (u32 i = 0; i < n; ++i) {
        const u32 v = info.weldableVertices[i];
        const u32 g = info.weldAggregateIndices[i];
        const u32 r = info.numReferencingIndices[i];
        // A vertex or aggregate index out of range is left out here, and writeBackWeld skips the
        // same entries.
        if (v >= lv.numVertices || g >= n)
            continue;
        // Only the slots up to the highest index in use are reported back, which shortens the
        // pairwise search in weld.
        largest = std::max(largest, g + 1);
        WeldingAggregateInformation& a = out[g];
        // Vertices that share an aggregate are taken to lie at one point, so the first one
        // supplies the position.
        if (a.count == 0) {
            a.position[0] = base[v].px;
            a.position[1] = base[v].py;
            a.position[2] = base[v].pz;
        }
        if (withInfluences) {
            const SkuteInfluence& in = influences[v];
            if (a.count == 0) {
                a.weight0 = in.weight0;
                a.joint0 = in.joint0;
                a.weight1 = in.weight1;
                a.joint1 = in.joint1;
            } else {
                MergeInfluences(a, in.weight0, in.joint0, in.weight1, in.joint1, r);
            }
        } else {
            // A rigid component has no influences, so its border counts as fully bound to its own
            // joint. A skinned neighbour can then take over part of that joint when the two are
            // merged.
            a.weight0 = 1.0f;
            a.joint0 = a.joint1 = jointIndex(c);
            a.weight1 = 0.0f;
        }
        // Normals are summed by the number of indices that refer to the vertex. Two vertices with
        // 4 and 2 references give 4 times the first normal plus 2 times the second, and a count of
        // 6. The sum is normalised in weld, after the partner's has been added.
        a.normal[0] += static_cast<float>(r) * base[v].nx;
        a.normal[1] += static_cast<float>(r) * base[v].ny;
        a.normal[2] += static_cast<float>(r) * base[v].nz;
        a.count += r;
    }
    *used = largest;
}

void ImpSkuteAggregateSkin::writeBackWeld(u32 l, u32 c, const SkuteWeldingInfo& info,
                                          const WeldingAggregateInformation* aggregates) const
{
    const Level& lv = level(l, c);
    SkuteBaseVertex* base = lv.base.as<SkuteBaseVertex>();
    SkuteInfluence* influences = lv.influences.as<SkuteInfluence>();
    const bool withInfluences = skinned(c);
    for (u32 i = 0; i < info.numWeldableVerts; ++i) {
        const u32 v = info.weldableVertices[i];
        const u32 g = info.weldAggregateIndices[i];
        // Aggregates without a partner are skipped, so their vertices keep their own normals and
        // influences. Only borders that were really joined are made uniform.
        if (v >= lv.numVertices || g >= info.numWeldableVerts || aggregates[g].match == -1)
            continue;
        const WeldingAggregateInformation& a = aggregates[g];
        // Each vertex of a matched aggregate gets identical values on both components, which
        // closes the gap and evens out the shading across the border.
        base[v].px = a.position[0];
        base[v].py = a.position[1];
        base[v].pz = a.position[2];
        base[v].nx = a.normal[0];
        base[v].ny = a.normal[1];
        base[v].nz = a.normal[2];
        if (withInfluences)
            influences[v] = {a.weight0, a.joint0, a.weight1, a.joint1};
    }
}

void ImpSkuteAggregateSkin::weld(u32 a, u32 b, float D)
{
    const SkuteStaticSkin1* sa = skins_[a];
    const SkuteStaticSkin1* sb = skins_[b];
    if (!sa || !sb)
        return;
    // Components are joined level by level, so a level that only one of them has is not welded.
    const u32 lods = std::min({sa->numLods(), sb->numLods(), SkuteMaxLods});
    for (u32 l = 0; l < lods; ++l) {
        const SkuteArchetype* aa = sa->lod(l).archetype;
        const SkuteArchetype* ab = sb->lod(l).archetype;
        if (!aa || !ab || aa->weldingInfo_.numWeldableVerts == 0 || ab->weldingInfo_.numWeldableVerts == 0)
            continue;
        const SkuteWeldingInfo& ia = aa->weldingInfo_;
        const SkuteWeldingInfo& ib = ab->weldingInfo_;
        // The only blocks a rebuild of assembled components makes; tagged so that tests can tell.
        std::unique_ptr<WeldingAggregateInformation[]> xa(
            ZAMTA_NEW_ARRAY(WeldingAggregateInformation, ia.numWeldableVerts));
        std::unique_ptr<WeldingAggregateInformation[]> xb(
            ZAMTA_NEW_ARRAY(WeldingAggregateInformation, ib.numWeldableVerts));
        u32 na = 0, nb = 0;
        buildWeldAggregates(l, a, ia, xa.get(), &na);
        buildWeldAggregates(l, b, ib, xb.get(), &nb);
        // The pairing is greedy: aggregates of the first component choose in index order, and a
        // partner once taken is not available to later ones. The result therefore depends on the
        // order of the aggregates.
        for (u32 i = 0; i < na; ++i) {
            WeldingAggregateInformation& x = xa[i];
            s32 best = -1;
            // Starts at the squared limit and is compared strictly, so a point exactly at the
            // limit is not joined.
            float bestDistance = D;
            for (u32 j = 0; j < nb; ++j) {
                if (xb[j].match != -1)
                    continue;
                const float dx = xb[j].position[0] - x.position[0];
                const float dy = xb[j].position[1] - x.position[1];
                const float dz = xb[j].position[2] - x.position[2];
                const float d = dx * dx + dy * dy + dz * dz;
                if (d < bestDistance) {
                    bestDistance = d;
                    best = static_cast<s32>(j);
                }
            }
            if (best < 0)
                continue;
            WeldingAggregateInformation& y = xb[best];
            const float cx = static_cast<float>(x.count), cy = static_cast<float>(y.count);
            // The meeting point is weighted by the counts. With counts 3 and 1 and x positions 0
            // and 0.04, both sides move to 0.01.
            if (cx + cy > 0.0f)
                for (int k = 0; k < 3; ++k)
                    x.position[k] = (cx * x.position[k] + cy * y.position[k]) / (cx + cy);
            float sum[3] = {x.normal[0] + y.normal[0], x.normal[1] + y.normal[1], x.normal[2] + y.normal[2]};
            const float length2 = sum[0] * sum[0] + sum[1] * sum[1] + sum[2] * sum[2];
            // Opposite normals can cancel to nearly nothing, and dividing by that length would
            // give useless values. The fixed direction (0, 0, 1) is used in that case.
            if (length2 > 0.000001f) {
                const float length = std::sqrt(length2);
                for (int k = 0; k < 3; ++k)
                    x.normal[k] = sum[k] / length;
            } else {
                x.normal[0] = 0.0f;
                x.normal[1] = 0.0f;
                x.normal[2] = 1.0f;
            }
            // Has to come before the copy below, which overwrites the partner's influences and
            // count. After the copy both sides hold the same position, normal and influences, and
            // just the match indices differ.
            MergeInfluences(x, y.weight0, y.joint0, y.weight1, y.joint1, y.count);
            y = x;
            x.match = best;
            y.match = static_cast<s32>(i);
        }
        writeBackWeld(l, a, ia, xa.get());
        writeBackWeld(l, b, ib, xb.get());
    }
}

void ImpSkuteAggregateSkin::createFeatureColorTexture(int format, PixTexAssetManager* manager)
{
    // A texture passed in through setFeatureColorTexture belongs to its giver and is left alone;
    // one made here is replaced.
    if (texture_ && ownsTexture_)
        texture_->deleteMe();
    texture_ = NewPurgibleTexAssetHelper(__FILE__, __LINE__);
    ownsTexture_ = true;
    texture_->setTexAssetManager(manager);
    texture_->setWidth(8);
    texture_->setHeight(8);
    texture_->setFormat(format);
    // Size, format and manager are set before the helper starts operating.
    texture_->setRunMode(RunModeOperating);
    prepareFeatureColors();
}

void ImpSkuteAggregateSkin::setFeatureColorTexture(PoxPurgibleTexAssetHelper* texture)
{
    if (texture_ && ownsTexture_)
        texture_->deleteMe();
    texture_ = texture;
    // A texture from outside is borrowed, so neither the destructor nor a later exchange deletes
    // it.
    ownsTexture_ = false;
    prepareFeatureColors();
}

void ImpSkuteAggregateSkin::prepareFeatureColors()
{
    if (!texture_)
        return;
    // The palette starts white, with every byte at 255, and the whole 8 by 8 area is marked so
    // that the next updateVertices uploads it. Colours set before this call have to be set again.
    if (PoGraster* raster = texture_->raster())
        std::memset(raster->desc().data, 255, static_cast<size_t>(raster->desc().dataSize));
    dirtyRect_[0] = 0;
    dirtyRect_[1] = 0;
    dirtyRect_[2] = 8;
    dirtyRect_[3] = 8;
    textureDirty_ = true;
    PixMaterialFactory* factory = env_ ? GetMaterialFactory(env_) : nullptr;
    if (!factory)
        return;
    // Reached only with a material factory; without one an existing material stays in place.
    if (featureColorMaterial_)
        featureColorMaterial_->releaseMaterial();
    featureColorMaterial_ = factory->newMaterialWithTextureProvider(u"SkuteFeatureColors", &provider_, StringId());
    if (!featureColorMaterial_)
        return;
    // The mode may have been set before there was a material, so the remembered value is applied
    // to the new one.
    featureColorMaterial_->setIntProp(0, materialMode_);
    featureColorMaterial_->setBoolProp(5, true);
    featureColorMaterial_->setIntProp(5, 0);
}

void ImpSkuteAggregateSkin::setFeatureColorMaterialMode(int mode)
{
    materialMode_ = mode;
    if (featureColorMaterial_)
        featureColorMaterial_->setIntProp(0, mode);
}

void ImpSkuteAggregateSkin::writeTexel(u32 n, u32 color)
{
    const GrasterDesc* view = texture_ ? texture_->view() : nullptr;
    if (!view || !view->data)
        return;
    // The colours fill the texture row by row with 8 to a row: colour 19 is at x = 3, y = 2.
    const int x = static_cast<int>(n % 8), y = static_cast<int>(n / 8);
    if (x >= view->width || y >= view->height)
        return;
    // The colour is read as 0xRRGGBB; its top byte is ignored, and formats with alpha are written
    // opaque.
    const u8 r = static_cast<u8>(color >> 16), g = static_cast<u8>(color >> 8), b = static_cast<u8>(color);
    u8* p = view->pixel(x, y);
    switch (view->format) {
    case GraFormatRgba:
        p[0] = r, p[1] = g, p[2] = b, p[3] = 255;
        break;
    case GraFormatBgrx:
        p[0] = b, p[1] = g, p[2] = r, p[3] = 255;
        break;
    case GraFormat3:
    case GraFormat4:
        p[0] = r, p[1] = g, p[2] = b;
        // The shared code writes three bytes, and the fourth is written only for the format that
        // has one.
        if (view->format == GraFormat4)
            p[3] = 255;
        break;
    case GraFormat5551:
    case GraFormat1555: {
        // The lower three bits of each channel are dropped. Colour 0xFF8000 gives 31, 16 and 0,
        // which packs to 0xFC01 with the alpha bit at the bottom and to 0xFE00 with it at the top.
        const u16 r5 = r >> 3, g5 = g >> 3, b5 = b >> 3;
        const u16 word = view->format == GraFormat5551 ? static_cast<u16>((r5 << 11) | (g5 << 6) | (b5 << 1) | 1)
                                                       : static_cast<u16>(0x8000 | (r5 << 10) | (g5 << 5) | b5);
        // Copied as bytes because p is a byte pointer with no promise of alignment for a 16-bit
        // write.
        std::memcpy(p, &word, 2);
        break;
    }
    default:
        break;
    }
}

void ImpSkuteAggregateSkin::setFeatureColor(u32 n, u32 color)
{
    if (n >= SkuteNumFeatureColors)
        return;
    writeTexel(n, color);
    const u32 x = n % 8, y = n / 8;
    // The rectangle is stored as x, y, width and height. With no width or height nothing is
    // pending, so it starts afresh at this texel and does not grow from a stale origin.
    if (dirtyRect_[2] == 0 || dirtyRect_[3] == 0) {
        dirtyRect_[0] = x, dirtyRect_[1] = y, dirtyRect_[2] = 1, dirtyRect_[3] = 1;
    } else {
        // Grows the rectangle to cover the new texel. From {2, 1, 1, 1}, colour 29 at x = 5, y = 3
        // gives {2, 1, 4, 3}; untouched texels in between are uploaded as well.
        const u32 x0 = std::min(dirtyRect_[0], x), y0 = std::min(dirtyRect_[1], y);
        const u32 x1 = std::max(dirtyRect_[0] + dirtyRect_[2], x + 1);
        const u32 y1 = std::max(dirtyRect_[1] + dirtyRect_[3], y + 1);
        dirtyRect_[0] = x0, dirtyRect_[1] = y0, dirtyRect_[2] = x1 - x0, dirtyRect_[3] = y1 - y0;
    }
    textureDirty_ = true;
    // Override materials can take a feature colour through a map name made by ColorMapName, whose
    // first two digits are the colour's number. A name starting with "#13" belongs to colour 19,
    // and it is renamed and the material updated when that colour changes.
    for (auto& [key, entry] : overrides_) {
        PixMaterial* m = entry.material;
        const WChar* map = m ? m->mapProp(0) : nullptr;
        // The tests stop at the first terminator, so a short name is not read past its end.
        if (!map || map[0] != u'#' || map[1] == 0 || map[2] == 0)
            continue;
        const int hi = HexDigitValueU(map[1]), lo = HexDigitValueU(map[2]);
        if (hi < 0 || lo < 0 || static_cast<u32>(hi * 16 + lo) != n)
            continue;
        WChar name[10];
        ColorMapName(n, color, name);
        m->setMapProp(0, name);
        m->updateMaterial();
    }
}

void ImpSkuteAggregateSkin::featureColorDirtyRect(u32 rect[4], bool* dirty) const
{
    std::memcpy(rect, dirtyRect_, sizeof(dirtyRect_));
    *dirty = textureDirty_;
}

PoxPurgibleTexAssetHelper* ImpSkuteAggregateSkin::takeFeatureColorTexture()
{
    PoxPurgibleTexAssetHelper* texture = texture_;
    // Ownership passes to the caller, but texture_ keeps pointing at the texture and is still
    // drawn and updated here. The caller must not delete it while this skin uses it.
    ownsTexture_ = false;
    return texture;
}

void ImpSkuteAggregateSkin::setMaterialOverride(u32, u32, PixMaterial* material, const StringId& name)
{
    // The first two parameters are ignored: an override applies to its material name in each
    // component and level. makeRenderBuffers reads the overrides when it groups the index lists,
    // so one added after that does not regroup the batches.
    OverrideEntry& entry = overrides_[name.chars()];
    if (entry.material)
        entry.material->releaseMaterial();
    entry.name = name;
    entry.material = material;
    if (material) {
        material->holdMaterial();
        material->setBoolProp(5, true);
    }
    // A new material may still be loading, so the cached answer of materialsReady is dropped.
    materialsReadyCached_ = false;
}

PixMaterial* ImpSkuteAggregateSkin::overrideMaterial(const StringId& name) const
{
    const auto it = overrides_.find(name.chars());
    return it == overrides_.end() ? nullptr : it->second.material;
}

bool ImpSkuteAggregateSkin::materialsReady()
{
    // Once the materials have been seen loaded, the answer is kept and they are not asked again
    // until the overrides change. A skin that draws without materials has nothing to wait for.
    if (!useMaterials_ || materialsReadyCached_)
        return true;
    for (auto& [key, entry] : overrides_)
        if (entry.material && !entry.material->isLoaded())
            return false;
    materialsReadyCached_ = true;
    return true;
}

void ImpSkuteAggregateSkin::releaseOverrides()
{
    for (auto& [key, entry] : overrides_)
        if (entry.material)
            entry.material->releaseMaterial();
    overrides_.clear();
    materialsReadyCached_ = false;
}

void ImpSkuteAggregateSkin::releaseSkins()
{
    for (SkuteStaticSkin1*& skin : skins_) {
        if (skin)
            skin->releaseSkin();
        skin = nullptr;
    }
}

void ImpSkuteAggregateSkin::startOperating()
{
    // The rebuild comes first because makeRenderBuffers skips levels without vertices and takes
    // its buffer sizes from the rebuilt ones.
    rebuild();
    makeRenderBuffers();
    knobs_ = env_ ? GetPerfKnobManager(env_) : nullptr;
    if (knobs_)
        knobs_->addPerfKnobListener(this);
}

void ImpSkuteAggregateSkin::stopOperating()
{
    if (knobs_)
        knobs_->removePerfKnobListener(this);
    knobs_ = nullptr;
    // Instances refer to the levels' batches, so they are freed before the render buffers, as in
    // the destructor.
    freeInstances();
    releaseRenderBuffers();
    // The joint table, the skins, the weights and the overrides end with the run and have to be
    // supplied again. The levels' vertex blocks stay until clearConfiguredState.
    joints_.reset();
    releaseSkins();
    std::memset(phenomorphWeights_, 0, sizeof(phenomorphWeights_));
    std::memset(siblingWeights_, 0, sizeof(siblingWeights_));
    releaseOverrides();
}

void ImpSkuteAggregateSkin::clearConfiguredState()
{
    // The material goes before the texture, because it reaches the texture through provider_,
    // which reads texture_.
    if (featureColorMaterial_)
        featureColorMaterial_->releaseMaterial();
    featureColorMaterial_ = nullptr;
    if (texture_ && ownsTexture_)
        texture_->deleteMe();
    texture_ = nullptr;
    ownsTexture_ = false;
    haveConfig_ = false;
    materialMode_ = 0;
    std::memset(dirtyRect_, 0, sizeof(dirtyRect_));
    textureDirty_ = false;
    haveFrame_ = false;
    lastFrame_[0] = lastFrame_[1] = 0;
    dirtyMask_ = 0;
    setMask_ = 0;
    joints_.reset();
    for (Level& lv : levels_) {
        lv.base.reserve(0);
        lv.texCoords.reserve(0);
        lv.influences.reserve(0);
        // A missing list array is what tells buildComponent to set up the lists and texture
        // coordinates for the next configuration.
        lv.indexLists.reset();
        lv.numIndexLists = 0;
        lv.numVertices = 0;
        lv.distance = 0.0;
    }
}

void ImpSkuteAggregateSkin::findMaxJoints(u32 c)
{
    for (u32 l = 0; l < SkuteMaxLods; ++l) {
        Level& lv = level(l, c);
        // Finds the highest joint that a level uses, so that updateVertices can check a whole
        // level against the pose with one comparison instead of testing each vertex.
        lv.maxJoint = -1;
        if (!skinned(c) || !lv.influences.data())
            continue;
        const SkuteInfluence* in = lv.influences.as<SkuteInfluence>();
        for (u32 v = 0; v < lv.numVertices; ++v)
            lv.maxJoint = std::max({lv.maxJoint, in[v].joint0, in[v].joint1});
        // A negative joint would read before the start of the matrices. The largest s32 value is
        // not below a pose's joint count, so such a level is copied in bind pose.
        for (u32 v = 0; v < lv.numVertices; ++v)
            if (in[v].joint0 < 0 || in[v].joint1 < 0)
                lv.maxJoint = std::numeric_limits<s32>::max();  // never skinned
    }
}

void ImpSkuteAggregateSkin::onPerfKnobChanged(PixPerfKnobManager* manager)
{
    // The first value shifts the choice of skinning routine and the second is taken off the
    // viewing distance, so a positive distance delta favours earlier levels.
    skinLodDelta_ = manager->skuteSkinLodDelta();
    lodDistDelta_ = manager->skuteLodDistDelta();
}

void ImpSkuteAggregateSkin::makeRenderBuffers()
{
    if (!vbufFactory_)
        return;
    for (u32 l = 0; l < SkuteMaxLods; ++l)
        for (u32 c = 0; c < numComponents_; ++c) {
            Level& lv = level(l, c);
            const u32 n = lv.numVertices;
            // Levels that already have a buffer are kept, which makes a repeated call harmless;
            // releaseRenderBuffers clears the pointer so that they are made again.
            if (n == 0 || lv.vbuf)
                continue;
            lv.vbuf = vbufFactory_->newVbuf(static_cast<int>(n), RenFlexibleVertexPn4Format, __FILE__, __LINE__);
            lv.vbuf->setNumVertices(static_cast<int>(n));
            // Separate batches first (lists with an override of their own), then the merged one.
            std::unique_ptr<bool[]> separate(new bool[lv.numIndexLists]);
            u32 numSeparate = 0, mergedIndices = 0;
            for (u32 i = 0; i < lv.numIndexLists; ++i) {
                // Without materials each list becomes a batch of its own. With materials only
                // lists that have an override do, and the rest share one batch coloured by the
                // palette: five lists with two overrides make three batches.
                separate[i] = !useMaterials_ || overrideMaterial(lv.indexLists[i].materialName) != nullptr;
                if (separate[i])
                    ++numSeparate;
                else
                    mergedIndices += lv.indexLists[i].numIndices;
            }
            const bool merged = numSeparate < lv.numIndexLists;
            lv.numBatches = numSeparate + (merged ? 1 : 0);
            lv.batches.reset(new Batch[lv.numBatches]);
            u32 b = 0;
            for (u32 i = 0; i < lv.numIndexLists; ++i) {
                if (!separate[i])
                    continue;
                const ImpSkuteFileIndexBuf& list = lv.indexLists[i];
                Batch& batch = lv.batches[b++];
                // A batch without a material of its own falls back to the feature colour material
                // in drawBatches.
                batch.material = useMaterials_ ? overrideMaterial(list.materialName) : nullptr;
                batch.ibuf = vbufFactory_->newIbuf(static_cast<int>(list.numIndices), __FILE__, __LINE__);
                batch.ibuf->setPrimitiveType(RenPrimitiveTriangleList);
                batch.ibuf->setNumIndexes(static_cast<int>(list.numIndices));
                std::memcpy(batch.ibuf->beginUpdate(), list.indices.get(), list.numIndices * sizeof(u16));
                batch.ibuf->endUpdate();
                batch.bbuf = vbufFactory_->newBbuf();
                batch.bbuf->addVbuf(lv.vbuf->asVbuf());
                batch.bbuf->addIbuf(batch.ibuf->asIbuf());
            }
            if (merged) {
                Batch& batch = lv.batches[b];
                batch.ibuf = vbufFactory_->newIbuf(static_cast<int>(mergedIndices), __FILE__, __LINE__);
                batch.ibuf->setPrimitiveType(RenPrimitiveTriangleList);
                batch.ibuf->setNumIndexes(static_cast<int>(mergedIndices));
                u16* out = batch.ibuf->beginUpdate();
                SkuteTexCoord* uv = lv.texCoords.as<SkuteTexCoord>();
                for (u32 i = 0; i < lv.numIndexLists; ++i) {
                    if (separate[i])
                        continue;
                    const ImpSkuteFileIndexBuf& list = lv.indexLists[i];
                    std::memcpy(out, list.indices.get(), list.numIndices * sizeof(u16));
                    out += list.numIndices;
                    s32 index = -1;
                    // The search runs to the end, so if a name is listed twice the last entry
                    // decides.
                    for (u32 f = 0; f < numFeatureColors_; ++f)
                        if (featureColors_[f].name == list.materialName)
                            index = featureColors_[f].index;
                    if (index < 0 || index >= static_cast<s32>(SkuteNumFeatureColors)) {
                        ZLOG(sLog, 2, u"tag=eb5aedf5 Material Name: %s not found in .agsc for skute: %s.",
                             Text(list.materialName), skins_[c] ? Text(skins_[c]->name()) : u"Empty Skute Name");
                        // An unknown material uses the last texel of the palette instead of
                        // reading outside it.
                        index = 63;
                    }
                    // The texel's centre, so that filtering does not mix in neighbouring colours.
                    // Index 19 is at column 3, row 2 and gives (0.4375, 0.3125).
                    const SkuteTexCoord centre = {static_cast<float>(index % 8) * 0.125f + 0.0625f,
                                                  static_cast<float>(index / 8) * 0.125f + 0.0625f};
                    // The coordinates are written per vertex, so a vertex shared by two merged
                    // lists takes the colour of the later one.
                    for (u32 k = 0; k < list.numIndices; ++k)
                        if (list.indices[k] < n)
                            uv[list.indices[k]] = centre;
                }
                batch.ibuf->endUpdate();
                batch.bbuf = vbufFactory_->newBbuf();
                batch.bbuf->addVbuf(lv.vbuf->asVbuf());
                batch.bbuf->addIbuf(batch.ibuf->asIbuf());
            }
            // The id carries the level in bits 16 to 23 and the component in the low bits, which
            // is how onVbufContentsLost finds its way back. Level 2 of component 5 is 0x80020005.
            const u32 id = 0x80000000u + l * 65536u + c;
            lv.uvBuf = vbufFactory_->newRewritableVbuf(this, id, static_cast<int>(n), 32, __FILE__, __LINE__);
            lv.uvBuf->setNumVertices(static_cast<int>(n));
            // The handler for lost contents also does the first fill. It has to run after the
            // merged batch has put the palette positions into texCoords.
            onVbufContentsLost(id);
            // The texture coordinates are the second vertex buffer of a bundle, after the
            // positions; the instances' bundles use the same order.
            for (u32 k = 0; k < lv.numBatches; ++k)
                lv.batches[k].bbuf->addVbuf(lv.uvBuf->asVbuf());
            ZLOG(sLog, 5, u" nVerts %d %d: %d (distance %.1f)\n", static_cast<int>(c), static_cast<int>(l),
                 static_cast<int>(n), lv.distance);
        }
}

void ImpSkuteAggregateSkin::onVbufContentsLost(u32 id)
{
    // This can be called from outside through the buffer factory, so it enters the skin's own
    // domain first.
    FidObjectScope domain(this);
    const u32 l = (id >> 16) & 0xFF, c = id & 0x7FFF;
    if (l >= SkuteMaxLods || c >= SkuteMaxComponents)
        return;
    Level& lv = level(l, c);
    // The coordinates are kept in memory for the life of the buffer, because this is where they
    // are copied from when the contents are lost.
    if (!lv.uvBuf || !lv.texCoords.data())
        return;
    void* out = lv.uvBuf->beginRewrite();
    if (out)
        std::memcpy(out, lv.texCoords.data(), lv.numVertices * sizeof(SkuteTexCoord));
    lv.uvBuf->endRewrite();
}

void ImpSkuteAggregateSkin::releaseRenderBuffers()
{
    for (Level& lv : levels_) {
        // Bundles are released before the index and vertex buffers they refer to.
        for (u32 k = 0; k < lv.numBatches; ++k) {
            if (lv.batches[k].bbuf)
                lv.batches[k].bbuf->release();
            if (lv.batches[k].ibuf)
                lv.batches[k].ibuf->release();
        }
        lv.batches.reset();
        lv.numBatches = 0;
        if (lv.uvBuf)
            lv.uvBuf->release();
        lv.uvBuf = nullptr;
        if (lv.vbuf)
            lv.vbuf->release();
        lv.vbuf = nullptr;
    }
}

void ImpSkuteAggregateSkin::freeInstances()
{
    // Runs over the allocated instances and not the active ones, since a smaller request leaves
    // the surplus allocated.
    for (u32 i = 0; i < allocatedInstances_; ++i) {
        Instance& in = instances_[i];
        for (u32 c = 0; c < SkuteMaxComponents; ++c) {
            for (u32 l = 0; l < SkuteMaxLods; ++l) {
                if (!in.bundles[l][c])
                    continue;
                // The number of bundles is not stored with the instance; it equals the level's
                // number of batches, so that number must not have changed since the allocation.
                for (u32 k = 0; k < level(l, c).numBatches; ++k)
                    in.bundles[l][c][k]->release();
                in.bundles[l][c].reset();
            }
            if (in.vbuf[c])
                in.vbuf[c]->release();
            in.vbuf[c] = nullptr;
        }
    }
    instances_.reset();
    numInstances_ = allocatedInstances_ = 0;
    currentInstance_ = -1;
}

void ImpSkuteAggregateSkin::allocateRenderingInstances(u32 count)
{
    if (count == 0) {
        freeInstances();
        return;
    }
    // Shrinking only lowers the active number. After 4 instances a request for 2 and then one for
    // 3 reuse the same buffers, while a request for 5 frees them and starts over.
    if (count <= allocatedInstances_) {
        numInstances_ = count;
        return;
    }
    // After this, a missing factory leaves the skin with no instances, and drawing goes back to
    // the levels' own vertex buffers.
    freeInstances();
    if (!vbufFactory_)
        return;
    instances_.reset(new Instance[count]);
    allocatedInstances_ = numInstances_ = count;
    for (u32 i = 0; i < count; ++i)
        for (u32 c = 0; c < numComponents_; ++c) {
            // An instance has one vertex buffer per component, large enough for its biggest level,
            // so changing the level needs no new buffer. At least one vertex is requested even for
            // an empty component.
            u32 largest = 0;
            for (u32 l = 0; l < SkuteMaxLods; ++l)
                largest = std::max(largest, level(l, c).numVertices);
            Instance& in = instances_[i];
            in.vbuf[c] = vbufFactory_->newVbuf(static_cast<int>(std::max(largest, 1u)), RenFlexibleVertexPn4Format,
                                               __FILE__, __LINE__);
            for (u32 l = 0; l < SkuteMaxLods; ++l) {
                const Level& lv = level(l, c);
                if (lv.numBatches == 0)
                    continue;
                in.bundles[l][c].reset(new PixRenMutableBbuf*[lv.numBatches]);
                for (u32 k = 0; k < lv.numBatches; ++k) {
                    PixRenMutableBbuf* b = vbufFactory_->newBbuf();
                    // An instance has positions of its own but shares the texture coordinates and
                    // indices of the level. The render buffers therefore have to exist before
                    // instances are allocated.
                    b->addVbuf(in.vbuf[c]->asVbuf());
                    b->addVbuf(lv.uvBuf->asVbuf());
                    b->addIbuf(lv.batches[k].ibuf->asIbuf());
                    in.bundles[l][c][k] = b;
                }
            }
        }
}

PixRenUpdatableVbuf* ImpSkuteAggregateSkin::instanceVertexBuffer(u32 instance, u32 component) const
{
    return instance < allocatedInstances_ && component < SkuteMaxComponents ? instances_[instance].vbuf[component]
                                                                              : nullptr;
}

void ImpSkuteAggregateSkin::chooseLevels(double distance)
{
    // With a distance of 12 and a delta of 4 the levels are judged at 8; a delta larger than the
    // distance counts as 0.
    const double e = std::max(0.0, distance - static_cast<double>(lodDistDelta_));
    for (u32 c = 0; c < SkuteMaxComponents; ++c) {
        chosen_[c] = SkuteLodNotDrawn;
        if (c >= numComponents_)
            continue;
        // Takes the first level that reaches far enough. With level distances 10, 25 and 60, a
        // distance of 30 picks level 2, and 70 picks none, so the component is not drawn.
        for (u32 l = 0; l < SkuteMaxLods; ++l)
            if (level(l, c).distance >= e) {
                chosen_[c] = l;
                break;
            }
    }
}

u32 ImpSkuteAggregateSkin::numVerticesAtDistance(double distance)
{
    // This also replaces the levels chosen for drawing; updateVertices chooses again when it next
    // processes a frame.
    chooseLevels(distance);
    u32 total = 0;
    for (u32 c = 0; c < numComponents_; ++c)
        if (chosen_[c] != SkuteLodNotDrawn)
            total += level(chosen_[c], c).numVertices;
    return total;
}

void ImpSkuteAggregateSkin::describeRenderable(SkuteRenderableDescription* out) const
{
    *out = SkuteRenderableDescription{};
    out->kind = SkuteRenderableKind;
    for (u32 l = 0; l < SkuteMaxLods; ++l)
        for (u32 c = 0; c < numComponents_; ++c)
            if (level(l, c).numVertices > 0)
                out->deepestLevel = l;
    // The radius is measured from the origin over the baked vertices of level 0, so the pose does
    // not enter into it. Squares are compared and the root is taken once at the end.
    float largest = 0.0f;
    for (u32 c = 0; c < numComponents_; ++c) {
        const Level& lv = level(0, c);
        const SkuteBaseVertex* v = lv.base.as<SkuteBaseVertex>();
        for (u32 i = 0; v && i < lv.numVertices; ++i)
            largest = std::max(largest, v[i].px * v[i].px + v[i].py * v[i].py + v[i].pz * v[i].pz);
        out->numVertices += lv.numVertices;
    }
    out->radius = std::sqrt(largest);
}

double ImpSkuteAggregateSkin::lodDistance(u32 l) const
{
    // A level past the last one is answered as the last. The result is the farthest distance at
    // which some component still shows that level.
    l = std::min(l, SkuteMaxLods - 1);
    double largest = 0.0;
    for (u32 c = 0; c < numComponents_; ++c)
        largest = std::max(largest, level(l, c).distance);
    return largest;
}

void ImpSkuteAggregateSkin::updateVertices(u32 frameLow, u32 frameHigh, const SkuteSkinningPose* pose,
                                           PixSkuteMorphDataProvider* morphs, double distance)
{
    // Further draws in the same frame reuse the vertices and levels already computed, even if
    // their distance differs. Frame 0, 0 means no frame number and is processed each time.
    if (haveFrame_ && frameLow == lastFrame_[0] && frameHigh == lastFrame_[1] && (frameLow | frameHigh) != 0)
        return;
    haveFrame_ = true;
    lastFrame_[0] = frameLow;
    lastFrame_[1] = frameHigh;
    rebuild();
    if (texture_ && textureDirty_) {
        u32 r[4];
        SkuteFeatureColorUploadRect(dirtyRect_, r);
        // Without a texture asset the rectangle stays pending, so the colours are uploaded in a
        // later frame and not lost.
        if (texture_->texAsset()) {
            texture_->update(static_cast<int>(r[0]), static_cast<int>(r[1]), static_cast<int>(r[2]),
                             static_cast<int>(r[3]));
            textureDirty_ = false;
            std::memset(dirtyRect_, 0, sizeof(dirtyRect_));
        }
    }
    chooseLevels(distance);
    const double e = std::max(0.0, distance - static_cast<double>(lodDistDelta_));
    Mat4Float* matrices = SkuteJointMatrices();
    bool posed = pose != nullptr;
    // Refused before the joint matrices are filled, because a larger pose would exceed the number
    // the skin supports. The message is logged once, not for each frame.
    if (pose && pose->numJoints > SkuteMaxSkinJoints) {
        if (!poseRefusalLogged_)
            ZLOG(sLog, 2, u"a pose of %d joints is more than the %d the skin can use; drawn in bind pose\n",
                 static_cast<int>(pose->numJoints), static_cast<int>(SkuteMaxSkinJoints));
        poseRefusalLogged_ = true;
        posed = false;
    }
    if (posed)
        for (u32 i = 0; i < pose->numJoints; ++i)
            SkuteJointMatrix(pose->joints[i], &matrices[i]);
    const SkuteSkinRoutineTable& routines = SkuteSkinRoutines();
    for (u32 c = 0; c < numComponents_; ++c) {
        const u32 l = chosen_[c];
        if (l == SkuteLodNotDrawn)
            continue;
        Level& lv = level(l, c);
        if (lv.numVertices == 0)
            continue;
        // The active instance's buffer is written, or instance 0 when the current index is out of
        // range. drawBatches follows the same rule; if the two differed, it would draw vertices
        // that were not updated.
        PixRenUpdatableVbuf* target =
            numInstances_ != 0 ? instances_[currentInstance_ >= 0 && static_cast<u32>(currentInstance_) < numInstances_
                                                ? currentInstance_
                                                : 0]
                                     .vbuf[c]
                               : lv.vbuf;
        if (!target)
            continue;
        SkuteBaseVertex* out = static_cast<SkuteBaseVertex*>(target->beginUpdate());
        target->setNumVertices(static_cast<int>(lv.numVertices));
        const SkuteBaseVertex* base = lv.base.as<SkuteBaseVertex>();
        const SkuteAggregateSkinRenderMode mode = components_[c].renderMode;
        ++skinningRuns_;
        if (skinned(c)) {
            u32 unused = 0;
            if (morphs && mode == SkuteAggregateSkinRenderModeSkinnedAndMorphed)
                morphs->runtimeMorphs(frameLow, frameHigh, c, l, e, &unused);
            // The pose must contain the highest joint the level uses: joint 40 needs at least 41
            // joints. Otherwise the baked vertices are copied and the component appears in bind
            // pose.
            if (posed && lv.maxJoint < static_cast<s32>(pose->numJoints)) {
                // Of the three routines the one for the level is used, shifted by the performance
                // setting and kept within 0 to 2. Level 1 with a shift of 2 gives routine 2.
                const int r = std::clamp(static_cast<int>(l) + skinLodDelta_, 0, 2);
                routines.skin[r](out, base, lv.influences.as<SkuteInfluence>(), matrices, lv.numVertices);
            } else {
                std::memcpy(out, base, lv.numVertices * sizeof(SkuteBaseVertex));
            }
        } else {
            // Components that are not skinned stay in their own space here; drawPosed moves them
            // with a joint matrix.
            u32 count = 0;
            const SkuteAggregateSkinMorphInfo* given =
                morphs && mode == SkuteAggregateSkinRenderModeMorphed
                    ? morphs->runtimeMorphs(frameLow, frameHigh, c, l, e, &count)
                    : nullptr;
            // With no provider, another mode or an empty list, the baked shape is copied
            // unchanged.
            if (given && count != 0)
                routines.morph(out, base, lv.numVertices, given, count);
            else
                std::memcpy(out, base, lv.numVertices * sizeof(SkuteBaseVertex));
        }
        target->endUpdate();
    }
}

void ImpSkuteAggregateSkin::drawBatches(PixRenderer* renderer, u32 l, u32 c, PixMaterial* material)
{
    const Level& lv = level(l, c);
    const bool instanced = numInstances_ != 0;
    const u32 instance = currentInstance_ >= 0 && static_cast<u32>(currentInstance_) < numInstances_
                             ? static_cast<u32>(currentInstance_)
                             : 0;
    for (u32 k = 0; k < lv.numBatches; ++k) {
        // Instances have their own bundles, but the material still comes from the level's batch
        // with the same index.
        PixRenMutableBbuf* bundle = instanced ? instances_[instance].bundles[l][c][k] : lv.batches[k].bbuf;
        // The caller's material wins over a batch's override, and the feature colour material is
        // used last. A skin set to draw without materials ignores all three and leaves the look to
        // the renderer's state.
        if (!useMaterials_)
            renderer->drawBbuf(bundle->asBbuf());
        else if (material)
            renderer->drawBbuf(bundle->asBbuf(), material);
        else if (lv.batches[k].material)
            renderer->drawBbuf(bundle->asBbuf(), lv.batches[k].material);
        else
            renderer->drawBbuf(bundle->asBbuf(), featureColorMaterial_);
    }
}

void ImpSkuteAggregateSkin::draw(PixRenderer* renderer, double distance)
{
    // Draws in bind pose. Frame 0, 0 keeps updateVertices from taking this for a repeat of an
    // earlier frame.
    drawPosed(0, 0, renderer, nullptr, nullptr, distance, nullptr);
}

void ImpSkuteAggregateSkin::drawPosed(u32 frameLow, u32 frameHigh, PixRenderer* renderer,
                                      const SkuteSkinningPose* pose, PixSkuteMorphDataProvider* morphs,
                                      double distance, PixMaterial* material)
{
    FidObjectScope domain(this);
    if (runMode() != RunModeOperating)
        return;
    // Comes before the renderer check, so a call without a renderer still brings the vertices up
    // to date.
    updateVertices(frameLow, frameHigh, pose, morphs, distance);
    if (!renderer)
        return;
    if (!useMaterials_ && !material) {
        renderer->setAlpha(255);
        renderer->setColorRgb(255, 255, 255);
        renderer->setLightingMode(1);
    }
    // Applies the same limit as updateVertices, so a pose refused for skinning does not move the
    // rigid components either.
    const bool posed = pose && pose->numJoints <= SkuteMaxSkinJoints;
    Mat4Float jointMatrix;
    s32 matrixJoint = -1;
    for (u32 c = 0; c < numComponents_; ++c) {
        const u32 l = chosen_[c];
        if (l == SkuteLodNotDrawn || level(l, c).numVertices == 0)
            continue;
        // The pose is already in the vertices of a skinned component, so a joint matrix on top
        // would apply it twice.
        if (skinned(c)) {
            drawBatches(renderer, l, c, material);
            continue;
        }
        const s32 joint = jointIndex(c);
        if (joint < 0)
            continue;  // a rigid component without its joint
        if (!posed) {
            drawBatches(renderer, l, c, material);
            continue;
        }
        // The pose does not reach this component's joint, so there is no transform to place it
        // with and it is left out.
        if (static_cast<u32>(joint) >= pose->numJoints)
            continue;
        // Neighbouring components often hang on the same joint, so its matrix is computed again
        // only when the joint changes.
        if (joint != matrixJoint) {
            SkuteJointTransform(pose->joints[joint], &jointMatrix);
            matrixJoint = joint;
        }
        RenMatrixHolder saved;
        // The renderer's matrix is saved and put back around each component, so that one joint's
        // transform does not carry over to the next component or to the caller.
        renderer->getMatrix(&saved);
        renderer->multiplyMatrix(jointMatrix);
        drawBatches(renderer, l, c, material);
        renderer->setMatrix(&saved);
    }
}
