/*
 * Keeps the dummies of one body type in a fixed table, answers the asset file names for that type
 * and draws the dummies as camera-facing quads. A doid gets an entry from allocateRenderIndex and
 * keeps its index until release; that index is also its row in the colour texture. Colours go from
 * the visual through uploadColors into an array in memory, and bindColorTexture copies that array
 * to the texture. A frame needs openDrawing to have succeeded, then beginBillboards,
 * appendBillboard per dummy, bindColorTexture and drawBillboards in that order, because the later
 * steps use the camera, vertices and texture set by the earlier ones.
 */
#include "DummyDira/DummyDiraTypeRenderData.h"

#include "DummyDira/AveAssetManager.h"

#include "Gra/Graster.h"
#include "LogApi/Log.h"
#include "Ren/PixRenderCore.h"
#include "Ren/PixRenderer.h"
#include "Ren/RenVbuf.h"
#include "Ren/RenVbufFactory.h"
#include "Ren/RenVertexFormat.h"
#include "ScriptService/PixDoidDiraMap.h"
#include "SkuteNames/ImpSkuteAssetNameInfoUserHelper1.h"
#include "UnicodeApi/StdlibU.h"
#include "ZamtaRequestApi/Request.h"

#include <cstring>
#include <string>

namespace {

LogFacilityHandle sLog(u"DummyDira");

constexpr u32 BillboardVertexFormat = RenVertexPosition | RenVertexNormal | RenVertexTexCoord0;
// Four vertices make a quad of two triangles, so six indexes: half as many again as there are
// vertices.
constexpr int BillboardIndexes = DummyDiraBillboardVertices * 3 / 2;

const DummyDiraTypeInfo TypeInfo[DummyDiraTypeIndexNumIndices] = {
    {0.566f, 1.1325f, 90000.0, u"t001dummythob_mt0.jpg", u"t001dummythobyy_mt0.png", u"m000dummythob_mt0",
     u"k000dummythob_mt0", u"a000dummythob_mt0", u"k000dummythob_mt0"},
    {0.55f, 1.1f, 90000.0, u"t001dummythob_ft0.jpg", u"t001dummythobyy_ft0.png", u"m001dummythob_ft0",
     u"k001dummythob_ft0", u"a001dummythob_ft0", u"k001dummythob_ft0"},
};

// A missing or empty folder is the dummies' own.
const WChar* Folder(const WChar* library)
{
    // Null and empty are treated alike, so the name functions below can pass on whatever library
    // they were given.
    return library != nullptr && library[0] != 0 ? library : DummyDiraAssetFolder;
}

// Formats into name (SkuteAssetNameUnits units): 0, or 3 when the text does not fit.
template <class... A>
int AssetName(WChar* name, const WChar* format, const A&... args)
{
    // The text is formed in a larger local buffer first, so name is written only when the whole
    // result fits and stays untouched on failure.
    WChar wide[4 * SkuteAssetNameUnits];
    const int n = SnprintfU(wide, 4 * SkuteAssetNameUnits, format, args...);
    // n does not count the terminator, so a text of exactly SkuteAssetNameUnits units is refused
    // too: its terminator would have no room.
    if (n < 0 || n >= SkuteAssetNameUnits)
        return 3;
    std::memcpy(name, wide, static_cast<size_t>(n + 1) * sizeof(WChar));
    return 0;
}

}  // namespace

// Eight floats of 4 bytes. drawBillboards copies the vertices as raw bytes into a buffer of
// BillboardVertexFormat, so the struct's order and size must stay in step with that format.
static_assert(sizeof(DummyDiraBillboardVertex) == 32, "position, normal and one coordinate pair");

const WChar* const DummyDiraMorphNames[DummyDiraMorphCount] = {u"morph_left", u"morph_right", u"morph_walk01",
                                                                u"morph_walk02", u"morph_seated"};

const DummyDiraTypeInfo& DummyDiraTypeInfoOf(int typeIndex)
{
    // Any index other than 1 gets the first row, so a bad type never reads outside the table.
    return TypeInfo[typeIndex == 1 ? 1 : 0];
}

DummyDiraTypeRenderData::DummyDiraTypeRenderData(int typeIndex)
    : typeIndex_(typeIndex), entries_(DummyDiraRenderCapacity),
      colors_(static_cast<size_t>(DummyDiraColorColumns) * DummyDiraRenderCapacity, 0)
{
    // An entry's renderIndex equals its place in the table for good; neither allocation nor
    // release changes it. The owner pointers refer to this object, so it must stay at one address.
    for (int i = 0; i < DummyDiraRenderCapacity; ++i) {
        entries_[static_cast<size_t>(i)].renderIndex = i;
        entries_[static_cast<size_t>(i)].owner = this;
    }
    byDoid_.reserve(DummyDiraRenderCapacity);
    vertices_.reserve(DummyDiraBillboardVertices);
    nameUsers_ = NewImpSkuteAssetNameInfoUserHelper1();
    nameUsers_->setAssetNameInfo(this);
    nameUsers_->setRunMode(RunModeOperating);
}

DummyDiraTypeRenderData::~DummyDiraTypeRenderData()
{
    // Entries still in use go through release so that their object-map registrations are cancelled
    // before the table disappears.
    for (int i = 0; i < DummyDiraRenderCapacity; ++i)
        if (entries_[static_cast<size_t>(i)].inUse)
            release(i);
    closeDrawing();
    nameUsers_->setRunMode(RunModeFrozen);
    nameUsers_->deleteMe();
}

void DummyDiraTypeRenderData::notifyAssetNameUsers()
{
    nameUsers_->notifyUsers();
}

int DummyDiraTypeRenderData::composeAssetName(const WChar*, const WChar*, WChar*, int)
{
    // The dummies' files are named by the operations below.
    return 3;
}

void DummyDiraTypeRenderData::addSkuteAssetNameInfoUser(PixSkuteAssetNameInfoUser* user, u32 key)
{
    nameUsers_->addUser(user, key);
}

void DummyDiraTypeRenderData::removeSkuteAssetNameInfoUser(PixSkuteAssetNameInfoUser* user)
{
    nameUsers_->removeUser(user);
}

void DummyDiraTypeRenderData::removeSkuteAssetNameInfoUser(PixSkuteAssetNameInfoUser* user, u32 key)
{
    nameUsers_->removeUser(user, key);
}

int DummyDiraTypeRenderData::skuteFileName(const WChar* library, int, const WChar* skinName, WChar* name)
{
    // A null library and the skin name "x" give "/Resources/", the dummies' folder, then
    // "/x.skute".
    return AssetName(name, u"/Resources/%s/%s.skute", Folder(library), skinName != nullptr ? skinName : u"");
}

int DummyDiraTypeRenderData::skeletonFileName(const WChar* library, WChar* name)
{
    // Whatever model is asked, the type's own.
    return AssetName(name, u"/%s/%s.model", Folder(library), DummyDiraTypeInfoOf(typeIndex_).modelName);
}

int DummyDiraTypeRenderData::aggregateSkinConfigName(WChar* name)
{
    // Takes no library: the folder is fixed, unlike in the other name functions.
    return AssetName(name, u"/%s/%s.agsc", DummyDiraAssetFolder, DummyDiraTypeInfoOf(typeIndex_).aggregateSkinConfigName);
}

int DummyDiraTypeRenderData::morphFileName(const WChar* library, int, WChar* name)
{
    return AssetName(name, u"%s/%s.morph", Folder(library), DummyDiraTypeInfoOf(typeIndex_).morphAssetName);
}

int DummyDiraTypeRenderData::animationFileName(const WChar* library, const WChar* format, WChar* name, bool)
{
    return AssetName(name, u"%s/%s.animation", Folder(library), format != nullptr ? format : u"");
}

int DummyDiraTypeRenderData::emotionFileName(const WChar* library, const WChar* emotion, WChar* name)
{
    return AssetName(name, u"%s/%s.emotion", Folder(library), emotion != nullptr ? emotion : u"");
}

int DummyDiraTypeRenderData::emotionFileName(const WChar* library, const WChar* emotion, const SkuteVariantPair*,
                                             WChar* name)
{
    // The variant pair is ignored; every variant shares the plain emotion file.
    return emotionFileName(library, emotion, name);
}

int DummyDiraTypeRenderData::emoticonFileName(const WChar* library, const WChar* format, WChar* name)
{
    return AssetName(name, u"%s/%s.smi", Folder(library), format != nullptr ? format : u"");
}

int DummyDiraTypeRenderData::expressionFileName(const WChar* library, const WChar* expression, WChar* name)
{
    return AssetName(name, u"%s/%s.expression", Folder(library), expression != nullptr ? expression : u"");
}

int DummyDiraTypeRenderData::textureFileName(const WChar* library, int, int, const WChar* texture, WChar* name)
{
    return AssetName(name, u"%s/%s", Folder(library), texture != nullptr ? texture : u"");
}

int DummyDiraTypeRenderData::libraryFileName(const WChar* library, const WChar* file, WChar* name)
{
    return AssetName(name, u"%s/%s", Folder(library), file != nullptr ? file : u"");
}

int DummyDiraTypeRenderData::scriptFileName(const WChar* library, u64 number, WChar* name)
{
    // The cast makes the argument match %llu whatever type u64 is; number 42 ends in "/42.zs".
    return AssetName(name, u"%s/%llu.zs", Folder(library), static_cast<unsigned long long>(number));
}

DummyDiraData* DummyDiraTypeRenderData::find(u64 doid)
{
    const auto it = byDoid_.find(doid);
    // The pointer leads into the table itself. After a release the same entry can be handed to
    // another doid, so look it up again rather than keep it.
    return it != byDoid_.end() ? &entries_[static_cast<size_t>(it->second)] : nullptr;
}

int DummyDiraTypeRenderData::allocateRenderIndex(u64 doid, const DummyDiraVisual& visual, bool visReference,
                                                 double now, PixDummyDiraRandom* random)
{
    // A doid has at most one entry: a second request refreshes the existing one and returns its
    // index, leaving its motion and registration alone.
    if (DummyDiraData* e = find(doid)) {
        // Must run before the visual is overwritten, since it compares old colours with new. The
        // colours count as uploaded only if they were so already and both the number and the whole
        // array are unchanged.
        e->colorsUploaded = e->colorsUploaded && e->visual.numColors == visual.numColors &&
                            std::memcmp(e->visual.colors, visual.colors, sizeof visual.colors) == 0;
        e->visual = visual;
        e->inUse = true;
        // Each call with visReference adds one reference, so the count can exceed 1 when several
        // sessions see the same person.
        if (visReference)
            ++e->visReferences;
        return e->renderIndex;
    }
    // Takes the first free entry. The scan is linear, but only runs for a doid that is new to this
    // table.
    for (DummyDiraData& e : entries_) {
        if (e.inUse)
            continue;
        e.resetMotion(now, random);
        e.visReferences = visReference ? 1 : 0;
        e.inUse = true;
        e.visual = visual;
        // The row may still hold the colours of the entry's former dummy, so they have to be
        // written again.
        e.colorsUploaded = false;
        e.doid = doid;
        e.registration = nullptr;
        byDoid_[doid] = e.renderIndex;
        return e.renderIndex;
    }
    // The table is full; nothing was changed.
    return -1;
}

void DummyDiraTypeRenderData::release(int index)
{
    DummyDiraData& e = entries_[static_cast<size_t>(index)];
    // Must come before doid is set to 0 below, or the map would keep a stale key pointing at an
    // entry that may soon belong to someone else.
    byDoid_.erase(e.doid);
    if (e.registration != nullptr) {
        PixRequest* r = e.registration;
        // The field is cleared before the cancel, so anything that runs during cancelRequest no
        // longer finds the request here.
        e.registration = nullptr;
        r->cancelRequest();
    }
    e.inUse = false;
    e.hasPosition = false;
    e.visReferences = 0;
    e.colorsUploaded = false;
    e.doid = 0;
}

void DummyDiraTypeRenderData::uploadColors(int index, PixAveAssetManager* aves)
{
    DummyDiraData& e = entries_[static_cast<size_t>(index)];
    u32 n = e.visual.numColors;
    // An excessive count is logged and cut rather than refused, so the dummy still gets its first
    // colours and the write stays within its own row.
    if (n > static_cast<u32>(DummyDiraColorColumns)) {
        ZLOG(sLog, 3, u"tag=7009f2b6 Dummythob of type %u requested %u colors but we only support %u!\n",
             static_cast<unsigned>(typeIndex_), n, static_cast<unsigned>(DummyDiraColorColumns));
        n = DummyDiraColorColumns;
    }
    // The visual carries at most seven colours.
    n = std::min<u32>(n, 7);
    for (u32 i = 0; i < n; ++i) {
        const u32 argb = aves != nullptr ? aves->paletteColor(static_cast<int>(e.visual.colors[i])) : 0;
        // RGBA bytes in memory.
        const u32 rgba = ((argb >> 16) & 0xFF) | (argb & 0xFF00) | ((argb & 0xFF) << 16) | 0xFF000000u;
        colors_[static_cast<size_t>(index) * DummyDiraColorColumns + i] = rgba;
    }
    // Only the array in memory is filled here; the texture follows at the next bindColorTexture,
    // so many dummies can change at the cost of one upload.
    colorsChanged_ = true;
    e.colorsUploaded = true;
}

bool DummyDiraTypeRenderData::openDrawing(PixRenVbufFactory* vbufs, PixRenTextureFactory* textures)
{
    // The vertex buffer stands for the whole set: either everything was made or closeDrawing
    // cleared it all, so a failed attempt can be repeated later.
    if (vbuf_ != nullptr)
        return true;
    if (vbufs == nullptr || textures == nullptr)
        return false;
    vbuf_ = vbufs->newVbuf(DummyDiraBillboardVertices, BillboardVertexFormat, __FILE__, __LINE__);
    ibuf_ = vbufs->newIbuf(BillboardIndexes, __FILE__, __LINE__);
    // One row per table entry and one column per colour, the same layout as colors_.
    colorTexture_ = textures->createTexture(DummyDiraColorColumns, DummyDiraRenderCapacity, GraFormatRgba, 0, false);
    if (vbuf_ == nullptr || ibuf_ == nullptr || colorTexture_ == nullptr) {
        closeDrawing();
        return false;
    }
    colorTexture_->setFilterMode(0);
    ibuf_->setPrimitiveType(RenPrimitiveTriangleList);
    RenVertexIndex* out = ibuf_->beginUpdate();
    // The indexes are written once for the largest number of quads; frames change only how many
    // are used. Quad 1 gets 4, 5, 6 and 4, 6, 7.
    for (int q = 0; q < DummyDiraBillboardVertices / 4; ++q) {
        const auto a = static_cast<RenVertexIndex>(4 * q);
        const RenVertexIndex quad[6] = {a, RenVertexIndex(a + 1), RenVertexIndex(a + 2),
                                        a, RenVertexIndex(a + 2), RenVertexIndex(a + 3)};
        std::memcpy(out + 6 * q, quad, sizeof quad);
    }
    ibuf_->setNumIndexes(BillboardIndexes);
    ibuf_->endUpdate();
    bbuf_ = vbufs->newBbuf();
    bbuf_->addVbuf(vbuf_->asVbuf());
    bbuf_->addIbuf(ibuf_->asIbuf());
    // A new texture has none of the colours yet, while colors_ may hold them from earlier, so the
    // whole table is due for upload.
    colorsChanged_ = true;
    return true;
}

void DummyDiraTypeRenderData::closeDrawing()
{
    // Also used after a partly failed openDrawing, hence a test for each resource. The bundle lets
    // go of its buffers before they are released.
    if (bbuf_ != nullptr) {
        bbuf_->clearVbufs();
        bbuf_->clearIbufs();
        bbuf_->release();
    }
    if (vbuf_ != nullptr)
        vbuf_->release();
    if (ibuf_ != nullptr)
        ibuf_->release();
    if (colorTexture_ != nullptr)
        colorTexture_->releaseRenTexture();
    // With the pointers null, a second call does nothing and openDrawing can build the set anew.
    bbuf_ = nullptr;
    vbuf_ = nullptr;
    ibuf_ = nullptr;
    colorTexture_ = nullptr;
}

bool DummyDiraTypeRenderData::bindColorTexture()
{
    if (colorTexture_ == nullptr)
        return false;
    // One changed dummy sends the whole table. The texture is only brought up to date here;
    // drawBillboards sets it on the renderer.
    if (colorsChanged_) {
        GrasterDesc source;
        source.width = DummyDiraColorColumns;
        source.height = DummyDiraRenderCapacity;
        source.setFormat(GraFormatRgba);
        source.stride = DummyDiraColorColumns * 4;
        source.data = reinterpret_cast<u8*>(colors_.data());
        colorTexture_->upload(&source, 0, 0, DummyDiraColorColumns, DummyDiraRenderCapacity, 0, 0);
        colorsChanged_ = false;
    }
    return true;
}

void DummyDiraTypeRenderData::beginBillboards(const Triple& cameraPosition, const FastOri& cameraOrientation)
{
    const DummyDiraTypeInfo& info = DummyDiraTypeInfoOf(typeIndex_);
    cameraPosition_ = cameraPosition;
    // The camera's right and up axes are scaled once per frame, so every quad faces the viewer and
    // its corners need only additions.
    halfWidth_.setToScaled(cameraOrientation.right(), info.billboardHalfWidth);
    halfHeight_.setToScaled(cameraOrientation.up(), info.billboardHalfHeight);
    normal_ = cameraOrientation.back();
    vertices_.clear();
}

int DummyDiraTypeRenderData::appendBillboard(const DummyDiraData& dummy, const RenViewVolume& volume)
{
    // Returns 0 both when the vertex buffer is full and when the dummy is out of view; a dummy
    // beyond the limit is simply not drawn this frame.
    if (verticesLeft() < 4 || !ViewFrustumTouchesSphere(dummy.currentPosition, DummyDiraCullRadius, volume))
        return 0;
    Triple c;
    // Corners are stored relative to the camera, which keeps the float values small and precise
    // far from the world's origin; drawBillboards puts the camera position back through the
    // transform.
    c.setToDifference(dummy.currentPosition, cameraPosition_);
    // The texture's row of this dummy, across its colours.
    const u32 columns = std::max<u32>(1, std::min<u32>(dummy.visual.numColors, 7));
    // The quad's width spans just this dummy's colour columns, so three colours show as three
    // columns and the unused rest of the row stays out. At least one column is taken, even for a
    // dummy without colours.
    const float u1 = static_cast<float>(columns) / DummyDiraColorColumns;
    // The half aims at the middle of the row, away from the neighbouring dummies' colours: in a
    // table of 128, index 3 gives 3.5 / 128, about 0.027.
    const float v = (static_cast<float>(dummy.renderIndex) + 0.5f) / DummyDiraRenderCapacity;
    auto put = [&](double sw, double sh, float u) {
        Triple p = c;
        p.addScaled(halfWidth_, sw);
        p.addScaled(halfHeight_, sh);
        vertices_.push_back({static_cast<float>(p.x()), static_cast<float>(p.y()), static_cast<float>(p.z()),
                             static_cast<float>(normal_.x()), static_cast<float>(normal_.y()),
                             static_cast<float>(normal_.z()), u, v});
    };
    // Top left, bottom left, bottom right, top right: the order the index pattern in openDrawing
    // expects.
    put(-1, 1, 0.0f);
    put(-1, -1, 0.0f);
    put(1, -1, u1);
    put(1, 1, u1);
    return 4;
}

void DummyDiraTypeRenderData::drawBillboards(PixRenderer* renderer)
{
    if (vertices_.empty() || vbuf_ == nullptr || renderer == nullptr)
        return;
    const int n = static_cast<int>(vertices_.size());
    void* out = vbuf_->beginUpdate();
    std::memcpy(out, vertices_.data(), vertices_.size() * sizeof(DummyDiraBillboardVertex));
    vbuf_->setNumVertices(n);
    vbuf_->endUpdate();
    ibuf_->beginUpdate();
    // The indexes themselves remain from openDrawing; only the count is set. Five dummies have 20
    // vertices and need 30 indexes.
    ibuf_->setNumIndexes(n * 6 / 4);
    ibuf_->endUpdate();
    RenStateSlot* saved = renderer->pushState(0);
    // Undoes the camera-relative storage, so this must be the same position that beginBillboards
    // received.
    renderer->setTransform(cameraPosition_, FastOri::identity(), 1.0);
    renderer->setAlpha(255);
    renderer->setColorRgb(255, 255, 255);
    renderer->setDrawMode(RenDrawModeOpaque);
    renderer->setLightingMode(0);
    renderer->setCullBackFaces(false);
    renderer->setTexture(colorTexture_);
    renderer->drawBbuf(bbuf_->asBbuf());
    // The state is restored only if pushState gave a slot. The vertices stay in the list until the
    // next beginBillboards clears them.
    if (saved != nullptr)
        renderer->popState(saved);
}
