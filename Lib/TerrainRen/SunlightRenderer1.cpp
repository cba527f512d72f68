/*
 * Draws the sun and its lens flare as textured squares placed by the sunlight tracker. Entering
 * the operating mode starts a read of the sunlight file, and the parse callback then creates the
 * material and builds one group of buffers for the sun and one for the flare. Until that has
 * happened the draw calls return without drawing. update must run before drawing in a frame, since
 * draw uses the eye, orientation and screen position it stored. Leaving the operating mode
 * releases what was built.
 */
#include "TerrainRen/SunlightRenderer1.h"

#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "Fid/Fid.h"
#include "LogApi/Log.h"
#include "Material/MaterialFunctions.h"
#include "Material/PixMaterialFactory.h"
#include "Ren/PixMaterial.h"
#include "Ren/PixRenderer.h"
#include "Ren/RenVbuf.h"
#include "Ren/RenVbufFactory.h"
#include "Ren/RenVertexFormat.h"
#include "Roviv/RovivContact.h"
#include "HostApi/PiWobPresence.h"
#include "World/PixWobPresenceDirectory.h"
#include "Zamta/InterfaceStringId.h"
#include "ZamtaRequestApi/Request.h"

#include <cstring>
#include <typeinfo>

namespace {

LogFacilityHandle sLog(u"TerrainRen");

constexpr u32 VertexFormat = RenVertexPosition | RenVertexColor | RenVertexTexCoord0;

struct Vertex
{
    float x, y, z;
    u32 colour;
    float u, v;
};
// Three position floats, a packed colour and two texture floats make 12 + 4 + 8 = 24 bytes. draw
// writes this struct straight into the vertex buffer, so padding would shift the vertices that
// follow.
static_assert(sizeof(Vertex) == 24);

} // namespace

// Leaving the operating mode here releases the buffers, material, document and request; if the
// object is not operating there is nothing to release.
SunlightRenderer1::~SunlightRenderer1() { setRunMode(RunModeFrozen); }

// The old mode is stopped before the new one starts, so leaving the operating mode and coming back
// reads the file again. Repeating the current mode changes nothing.
void SunlightRenderer1::setRunMode(int mode)
{
    if (mode == runMode_)
        return;
    if (runMode_ == RunModeOperating)
        stopOperating();
    runMode_ = mode;
    if (mode == RunModeOperating)
        startOperating();
}

void SunlightRenderer1::startOperating()
{
    // The directory and the buffer factory are looked up even when there is no file to read.
    // Either may be null, which turns off the occlusion test or the building of buffers.
    presences_ = env_ != nullptr ? GetWobPresenceDirectory(env_) : nullptr;
    ZLOG(sLog, 4, u"SunlightRenderer1::startOperating() fileName_ %s\n", fileName_.chars() != nullptr ? fileName_.chars() : u"");
    factory_ = env_ != nullptr ? static_cast<PixRenVbufFactory*>(env_->variable(GetStringId(u"renVbufFactory"))) : nullptr;
    if (fs_ == nullptr || fileName_.chars() == nullptr)
        return;
    document_ = NewXmlDocument(__FILE__, __LINE__);
    // The callbacks are connected before the request starts, or its result would have nowhere to
    // go.
    document_->setXmlDocumentUser(this);
    request_ = document_->newFileReadRequest(fs_, fileName_.chars());
    if (request_ != nullptr)
        request_->startRequest();
}

// The callbacks clear request_ when a read ends, so the cancel reaches only a request still
// pending.
void SunlightRenderer1::dropRequest()
{
    if (request_ != nullptr)
        request_->cancelRequest();
    request_ = nullptr;
}

// Cancels the request before releasing the document it came from. The material and bindings go
// back to null because the draw calls take null to mean there is nothing to draw.
void SunlightRenderer1::stopOperating()
{
    release(&sun_);
    release(&flare_);
    dropRequest();
    if (document_ != nullptr)
        document_->release();
    document_ = nullptr;
    if (material_ != nullptr)
        material_->releaseMaterial();
    material_ = nullptr;
    presences_ = nullptr;
}

void SunlightRenderer1::onXmlDocumentReadError(const WChar* text)
{
    request_ = nullptr;
    ZLOG(sLog, 2, u"tag=bb55dc12 SunlightRenderer file '%s' error: %s\n", fileName_.chars(), text);
}

void SunlightRenderer1::onParseError(const WChar* text, u32 line)
{
    request_ = nullptr;
    ZLOG(sLog, 2, u"tag=91d8ad7b SunlightRenderer file '%s' error: %s (line %d)\n", fileName_.chars(), text, int(line));
}

// Each early return comes before the buffers are built, so a file or material that fails leaves
// the bindings null and nothing is drawn.
void SunlightRenderer1::onParseComplete(PoXmlDocument*, PoXmlElement* root)
{
    request_ = nullptr;
    if (root == nullptr)
        return;
    SunlightFile file;
    if (!ReadSunlightFile(root, fileName_.chars(), &file))
        return;
    PixMaterialFactory* materials = env_ != nullptr ? GetMaterialFactory(env_) : nullptr;
    if (materials == nullptr)
        return;
    material_ = materials->newMaterial(u"SunlightRenderer1", GetStringId(u"SunlightRenderer"));
    if (material_ == nullptr)
        return;
    WChar error[256] = {};
    if (ConfigureMaterialFromXml(file.material, material_, error, 256, GetStringId(u"SunlightRenderer")) != 0) {
        ZLOG(sLog, 2, u"tag=38ddd66e SunlightRenderer file '%s' error: incorrect material: %s\n", fileName_.chars(), error);
        material_->releaseMaterial();
        material_ = nullptr;
        return;
    }
    material_->updateMaterial();
    opacity_ = file.opacity;
    std::vector<SunlightElement> sun, flare;
    // Splits the elements by their sun flag and keeps the file's order within each group, which is
    // also the order of the squares in the index list.
    for (const SunlightElement& e : file.elements)
        (e.sun ? sun : flare).push_back(e);
    build(&sun_, sun, file.xslices, file.yslices);
    build(&flare_, flare, file.xslices, file.yslices);
}

// Lays out four vertices and six indices per element. Indices and texture coordinates are computed
// once here, while draw rewrites the vertices on each call. With no elements or no factory the
// binding stays null.
void SunlightRenderer1::build(Geometry* g, const std::vector<SunlightElement>& elements, int xslices, int yslices)
{
    if (elements.empty() || factory_ == nullptr)
        return;
    const int n = static_cast<int>(elements.size());
    g->elements = elements;
    // Eight floats are the (u, v) pairs of four corners, so element 2 starts at index 16.
    g->texCoords.resize(static_cast<size_t>(8 * n));
    for (int k = 0; k < n; ++k)
        SunlightSliceTexCoords(elements[static_cast<size_t>(k)].slice, xslices, yslices,
                               reinterpret_cast<float(*)[2]>(&g->texCoords[static_cast<size_t>(8 * k)]));
    g->vertices = factory_->newVbuf(4 * n, VertexFormat, __FILE__, __LINE__);
    g->indexes = factory_->newIbuf(6 * n, __FILE__, __LINE__);
    g->indexes->setPrimitiveType(RenPrimitiveTriangleList);
    RenVertexIndex* out = g->indexes->beginUpdate();
    for (int k = 0; k < n; ++k) {
        const RenVertexIndex b = static_cast<RenVertexIndex>(4 * k);
        // Two triangles share the diagonal from corner 0 to corner 2: for element 1, b is 4 and
        // the indices are 4, 5, 6 and 4, 6, 7.
        const RenVertexIndex quad[6] = {b, RenVertexIndex(b + 1), RenVertexIndex(b + 2), b, RenVertexIndex(b + 2),
                                        RenVertexIndex(b + 3)};
        std::memcpy(out + 6 * k, quad, sizeof quad);
    }
    g->indexes->setNumIndexes(6 * n);
    g->indexes->endUpdate();
    g->binding = factory_->newBbuf();
    g->binding->addVbuf(g->vertices->asVbuf());
    g->binding->addIbuf(g->indexes->asIbuf());
}

// Detaches and releases the binding before the buffers it refers to, then resets the whole group,
// so a second call finds only null pointers.
void SunlightRenderer1::release(Geometry* g)
{
    if (g->binding != nullptr) {
        g->binding->clearVbufs();
        g->binding->release();
    }
    if (g->vertices != nullptr)
        g->vertices->release();
    if (g->indexes != nullptr)
        g->indexes->release();
    *g = Geometry();
}

void SunlightRenderer1::update(const SunlightViewInput& view)
{
    // hidesSegment uses presences_ without a check, so the tracker gets no occlusion tester while
    // there is no directory, and the sun then counts as unobstructed.
    tracker_.update(view, presences_ != nullptr ? this : nullptr);
    eye_ = view.eye;
    orientation_ = view.orientation;
}

// Both outputs are written even when the answer is false; a sun behind the camera gives (-10, 0).
bool SunlightRenderer1::screenPosition(float* x, float* y) const
{
    *x = tracker_.x();
    *y = tracker_.y();
    return tracker_.onScreen();
}

// Called back by the tracker during update. Walks the presences on the segment and stops at the
// first whose target tester reports a hit; a presence without that interface hides nothing.
bool SunlightRenderer1::hidesSegment(const Triple& from, const Triple& to)
{
    PixWobPresenceIterator* it = nullptr;
    FidGuardedCall(nullptr, [&] { it = presences_->presencesOnLine(from, to); });
    // An iterator left null by the guarded query counts as an open view.
    if (it == nullptr)
        return false;
    bool hidden = false;
    while (!hidden) {
        PiWobPresence* presence = it->nextPresence();
        if (presence == nullptr)
            break;
        // Each object answers inside its own fault guard.
        FidGuardedCall(presence, [&] {
            auto* tester = static_cast<PixRovivTargetTester*>(
                presence->presenceQueryInterface(InterfaceStringIdFromTypeInfo(typeid(PixRovivTargetTester)), 0));
            RovivHitRecord hit;
            if (tester != nullptr && tester->segmentHit(from, to, 0.01, 0, 0, &hit, 0))
                hidden = true;
        });
    }
    it->releaseIterator();
    return hidden;
}

// Writes the squares in camera space. A screen position times tangent and k, at a depth of about
// k, projects back to the same screen position whatever the scale: with t 0.5, k 100 and a corner
// at 0.4, x is 20 at z -100.01.
void SunlightRenderer1::draw(Geometry* g, PixRenderer* r, u32 alpha, double scale)
{
    RenStateSlot* saved = r->pushState(0);
    r->setTransform(eye_, orientation_, 1.0);
    const double t = tracker_.tangent();
    const double k = scale;
    auto* v = static_cast<Vertex*>(g->vertices->beginUpdate());
    for (size_t e = 0; e < g->elements.size(); ++e) {
        const SunlightElement& el = g->elements[e];
        // position slides the element along the line from the screen centre (0) through the sun
        // (1). With the sun at x 0.8, a position of -0.5 puts the square at -0.4, on the opposite
        // side.
        const double cx = el.position * tracker_.x();
        const double cy = el.position * tracker_.y();
        const double s = el.size;
        const double corners[4][2] = {{cx - s, cy - s}, {cx - s, cy + s}, {cx + s, cy + s}, {cx + s, cy - s}};
        // Swaps the lowest and third bytes, so 0xFF8000 becomes 0x0080FF. The top byte is dropped,
        // as alpha takes its place.
        const u32 bgr = (el.color & 0xFF) << 16 | (el.color & 0xFF00) | (el.color >> 16 & 0xFF);
        for (int c = 0; c < 4; ++c) {
            Vertex& out = v[4 * e + static_cast<size_t>(c)];
            out.x = static_cast<float>(corners[c][0] * t * k);
            out.y = static_cast<float>(corners[c][1] * t * k);
            // Lies just beyond distance k. For the flare k is the near distance, so the squares do
            // not fall in front of the near plane.
            out.z = static_cast<float>(-1.0001 * k);
            out.colour = alpha << 24 | bgr;
            out.u = g->texCoords[8 * e + 2 * static_cast<size_t>(c)];
            out.v = g->texCoords[8 * e + 2 * static_cast<size_t>(c) + 1];
        }
    }
    g->vertices->setNumVertices(static_cast<int>(4 * g->elements.size()));
    g->vertices->endUpdate();
    material_->configureRenderer(r);
    r->setDepthMode(0);
    r->drawBbuf(g->binding->asBbuf());
    if (saved != nullptr)
        r->popState(saved);
}

void SunlightRenderer1::drawSunElements(PixRenderer* r)
{
    // Near the screen is enough here, so a square whose centre is just past the edge still shows
    // the part that reaches in.
    if (r == nullptr || !tracker_.nearScreen() || material_ == nullptr || !material_->isLoaded() || sun_.binding == nullptr)
        return;
    draw(&sun_, r, 255, 100);
}

void SunlightRenderer1::drawFlareElements(PixRenderer* r)
{
    if (r == nullptr || !tracker_.onScreen() || material_ == nullptr || !material_->isLoaded() ||
        tracker_.visibility() < 0.03f || flare_.binding == nullptr)
        return;
    // An opacity of 0.4 and a visibility of 0.5 give an alpha of 51.
    draw(&flare_, r, static_cast<u32>(opacity_ * tracker_.visibility() * 255), tracker_.flareScale());
}
