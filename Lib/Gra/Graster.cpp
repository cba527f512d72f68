/*
 * Makes rasters with rows padded to 8 bytes, cuts and clips rectangular views of them, and picks
 * colours from two fixed tables. NewGraster checks the sizes before anything is allocated, then
 * Graster::init fills the descriptor and allocates the pixels. A raster made while the system fid
 * is active also joins a process-wide list, which deleteMe takes it out of and the dump, count and
 * lookup functions walk. The clipped views rest on GraRectClip and GraSubDesc, and the doid
 * colours share one hash.
 */
#include "Gra/Graster.h"

#include "Fid/Fid.h"
#include "Gra/GraPixels.h"
#include "LogApi/Log.h"
#include "ZamtaCore/Heap.h"

#include <cstring>

namespace {

LogFacilityHandle sLog(u"Graphics");

struct GrasterListNode
{
    GrasterListNode* next;
    // Address of the pointer that leads to this node: the list head or the previous node's next.
    // Unlinking writes through it, so it needs neither a walk nor a special case for the first
    // node.
    GrasterListNode** link;
    PoGraster* raster;
};

// Process-wide, main thread only.
GrasterListNode* sGrasterListHead = nullptr;

// NewGraster keeps the pixel block below this, so that it fits the int dataSize.
const s64 MaxGrasterBytes = s64(1) << 31;

class Graster final : public PoGraster
{
public:
    Graster() : fileName_(GetStringId(u"(unknown file)")) {}

    const GrasterDesc& desc() const override { return desc_; }
    GrasterDesc& desc() override { return desc_; }
    size_t memorySize() const override { return static_cast<size_t>(desc_.dataSize) + sizeof(Graster); }
    void deleteMe() override
    {
        if (node_ != nullptr) {
            *node_->link = node_->next;
            // Without this the next node would keep a link into the node deleted below, and its
            // own removal would write to freed memory.
            if (node_->next != nullptr)
                node_->next->link = node_->link;
            delete node_;
            node_ = nullptr;
        }
        fileName_ = StringIdNull;
        delete[] desc_.data;
        desc_.data = nullptr;
        tag_ = StringIdNull;
        delete this;
    }
    int kind() const override { return 3; }
    void hook(void*) override {}
    void setFileName(const WChar* name) override { fileName_ = GetStringId(name); }
    const StringId& fileName() const override { return fileName_; }

    const StringId& tag() const { return tag_; }

    // Expects sizes that NewGraster has already checked. In format 3 a width of 3 gives 9 bytes,
    // padded to a stride of 16.
    bool init(int width, int height, int format, const StringId& tag)
    {
        tag_ = tag;
        desc_.width = width;
        desc_.height = height;
        desc_.setFormat(format);
        s64 stride = s64(width) * desc_.bytesPerPixel;
        if (stride % 8 != 0)
            stride += 8 - stride % 8;
        const s64 size = stride * height;
        desc_.stride = static_cast<int>(stride);
        desc_.dataSize = static_cast<int>(size);
        desc_.data = ZAMTA_NEW_TAG("GrasterRepByte[ dataSize ]", SystemNew, false) u8[size];
        // Rasters made under another fid keep a null node_, so deleteMe leaves the list alone for
        // them.
        if (FidActiveFidId() == FidIdSystem) {
            node_ = ZAMTA_NEW_TAG("GrasterList", SystemNew, false) GrasterListNode;
            node_->raster = this;
            node_->next = sGrasterListHead;
            node_->link = &sGrasterListHead;
            if (sGrasterListHead != nullptr)
                sGrasterListHead->link = &node_->next;
            sGrasterListHead = node_;
        }
        return true;
    }

private:
    ~Graster() = default;

    StringId fileName_;
    StringId tag_;
    GrasterDesc desc_;
    GrasterListNode* node_ = nullptr;
};

// GraDoidColorIndex selects by position, so reordering the entries changes the colour and name of
// existing objects.
const struct NamedColor
{
    const WChar* name;
    u8 r, g, b;
} sNamedColors[16] = {
    {u"blue", 174, 191, 244},  {u"brown", 150, 136, 122}, {u"green", 47, 196, 129},   {u"grey", 187, 187, 187},
    {u"ltblue", 95, 213, 251}, {u"ltgreen", 196, 234, 31}, {u"mauve", 221, 166, 166}, {u"olive", 184, 184, 64},
    {u"orange", 235, 148, 29}, {u"peach", 255, 153, 102}, {u"pink", 255, 150, 203},   {u"purple", 224, 161, 255},
    {u"red", 255, 102, 102},   {u"tan", 206, 193, 127},   {u"teal", 114, 189, 159},   {u"yellow", 255, 255, 102},
};

const u8 sMutedColors[16][3] = {
    {133, 174, 182}, {217, 161, 161}, {110, 155, 117}, {135, 160, 196}, {171, 189, 157}, {223, 196, 155},
    {151, 172, 116}, {206, 149, 82},  {190, 184, 203}, {168, 136, 136}, {199, 183, 90},  {109, 135, 158},
    {175, 170, 154}, {148, 148, 172}, {179, 164, 114}, {186, 183, 168},
};

u32 Rgb(u8 r, u8 g, u8 b) { return (u32(r) << 16) | (u32(g) << 8) | b; }

} // namespace

int GraFormatBytesPerPixel(int format)
{
    switch (format) {
    case 1: return 1;
    case 2: case 7: case 8: return 2;
    case 3: return 3;
    case 4: case 5: case 6: return 4;
    default: return 0;
    }
}

int GraFormatChannelBytes(int format) { return format >= 1 && format <= 4 ? format : 0; }

int GraFormatAlphaBits(int format) { return format == 5 ? 8 : format == 7 ? 1 : 0; }

PoGraster* NewGraster(int width, int height, int format, const StringId& tag)
{
    const s64 bpp = GraFormatBytesPerPixel(format);
    s64 stride = s64(width) * bpp;
    if (stride % 8 != 0)
        stride += 8 - stride % 8;
    // Dividing avoids the product stride * height, which could overflow even 64 bits; the tests
    // before it keep the divisor above zero. A stride of 80000 allows 26843 rows, and one more is
    // refused.
    if (width < 0 || height < 0 || (height > 0 && stride > (MaxGrasterBytes - 1) / height)) {
        ZLOG(sLog, 2, u"Graster of %dx%d in format %d refused\n", width, height, format);
        return nullptr;
    }
    Graster* raster = ZAMTA_NEW(Graster)();
    raster->init(width, height, format, tag);
    return raster;
}

// The copy has its own padded stride, so the view may be a part of a wider raster. Null when
// NewGraster refuses the size.
PoGraster* NewGrasterCopy(const GrasterDesc& view, const StringId& tag)
{
    PoGraster* raster = NewGraster(view.width, view.height, view.format, tag);
    if (raster != nullptr)
        GraBlit(view, raster->desc(), 0, 0);
    return raster;
}

void GraSubDesc(const GrasterDesc& source, GrasterDesc& out, int x, int y, int width, int height)
{
    // The fields of source are read before out is written, since both may be one object and
    // pixel() depends on the old stride.
    u8* data = source.pixel(x, y);
    const int format = source.format;
    const int stride = source.stride;
    out.setFormat(format);
    out.stride = stride;
    out.data = data;
    out.width = width;
    out.height = height;
    out.dataSize = stride * height;
}

void GraRectOffset(const GraPointRect& rect, int dx, int dy, GraPointRect& out)
{
    out = {rect.x + dx, rect.y + dy, rect.width, rect.height};
}

// Works on a copy, so rect and out may be the same object, and adds in 64 bits because x + width
// can exceed an int. Clipping {-3, 2, 10, 5} to 6 by 4 first gives x 0 and width 7, then {0, 2, 6,
// 2}.
void GraRectClip(const GraPointRect& rect, int width, int height, GraPointRect& out)
{
    GraPointRect r = rect;
    if (r.x >= width || r.y >= height || s64(r.x) + r.width <= 0 || s64(r.y) + r.height <= 0 || r.width == 0 ||
        r.height == 0) {
        out = {};
        return;
    }
    if (r.x < 0) {
        r.width += r.x;
        r.x = 0;
    }
    if (r.y < 0) {
        r.height += r.y;
        r.y = 0;
    }
    if (s64(r.x) + r.width > width)
        r.width = width - r.x;
    if (s64(r.y) + r.height > height)
        r.height = height - r.y;
    out = r;
}

// Differs from GraRectClip on empty rectangles: one of zero width at x = 5 inside a view 10 wide
// is not outside.
bool GraRectOutside(const GrasterDesc& view, const GraPointRect& rect)
{
    return s64(rect.x) + rect.width <= 0 || s64(rect.y) + rect.height <= 0 || rect.x >= view.width ||
           rect.y >= view.height;
}

void GraClipSubDesc(const GrasterDesc& view, const GraPointRect& rect, GrasterDesc& out, int& outX, int& outY)
{
    GraPointRect clipped;
    GraRectClip(rect, view.width, view.height, clipped);
    if (clipped.width > 0 && clipped.height > 0) {
        GraSubDesc(view, out, clipped.x, clipped.y, clipped.width, clipped.height);
        outX = clipped.x;
        outY = clipped.y;
        return;
    }
    // With no overlap, out keeps the view's data, format and stride but has no size.
    out = view;
    out.width = 0;
    out.height = 0;
    out.dataSize = 0;
    outX = 0;
    outY = 0;
}

void GraClippedSubDesc(const GrasterDesc& view, GrasterDesc& out, int x, int y, int width, int height)
{
    GraPointRect clipped;
    GraRectClip({x, y, width, height}, view.width, view.height, clipped);
    GraSubDesc(view, out, clipped.x, clipped.y, clipped.width, clipped.height);
}

// Hashes the eight bytes from the lowest up, each sign-extended, in wrapping 32-bit arithmetic.
// Changing any step recolours objects. Doid 0 ends at index 8, "orange", which GraColorForDoid
// returns as 0xEB941D.
int GraDoidColorIndex(u64 doid)
{
    u32 h = 0;
    for (int i = 0; i < 8; ++i) {
        const s8 byte = static_cast<s8>((doid >> (8 * i)) & 0xFF);
        h = h * 1673936089u + static_cast<u32>(static_cast<s32>(byte)) - 1673936067u;
    }
    return static_cast<int>(h % 16);
}

u32 GraColorForDoid(u64 doid)
{
    const NamedColor& c = sNamedColors[GraDoidColorIndex(doid)];
    return Rgb(c.r, c.g, c.b);
}

const WChar* GraColorNameForDoid(u64 doid) { return sNamedColors[GraDoidColorIndex(doid)].name; }

// The same entry as GraColorForDoid, but opaque and with red in the low byte, as in a format-5
// word: doid 0 gives 0xFF1D94EB.
u32 GraColorRgbaForDoid(u64 doid)
{
    const NamedColor& c = sNamedColors[GraDoidColorIndex(doid)];
    return 0xFF000000u | (u32(c.b) << 16) | (u32(c.g) << 8) | c.r;
}

u32 GraColorForIndex(int index)
{
    // The mask also maps negative indexes into the table: -1 selects entry 15.
    const u8* c = sMutedColors[index & 15];
    return Rgb(c[0], c[1], c[2]);
}

void GraDumpGrasterList()
{
    ZLOG(sLog, 4, u"GrasterList: %d elements\n", GraGrasterListCount());
    long long total = 0;
    for (GrasterListNode* n = sGrasterListHead; n != nullptr; n = n->next) {
        // The cast holds because Graster::init is the one place that adds nodes; tag() is not part
        // of PoGraster.
        const Graster* g = static_cast<const Graster*>(n->raster);
        const GrasterDesc& d = g->desc();
        const WChar* file = g->fileName().isNull() ? u"(none)" : g->fileName().chars();
        const WChar* tag = g->tag().isNull() ? u"(not reported)" : g->tag().chars();
        ZLOG(sLog, 4, u"%dx%dx%d, format %d, dataSize %d, filename %s, allocated %s\n", d.width, d.height,
             d.bytesPerPixel, d.format, d.dataSize, file, tag);
        total += d.dataSize;
    }
    ZLOG(sLog, 4, u"total size: %lld\n", total);
}

int GraGrasterListCount()
{
    int count = 0;
    for (GrasterListNode* n = sGrasterListHead; n != nullptr; n = n->next)
        ++count;
    return count;
}

// Compares addresses only and does not read through raster.
bool GraGrasterListed(const PoGraster* raster)
{
    for (GrasterListNode* n = sGrasterListHead; n != nullptr; n = n->next)
        if (n->raster == raster)
            return true;
    return false;
}
