/*
 * Turns a session tree into a byte image of marshalled records and back. The writer puts the
 * header at offset 0 and follows it with the blocks that have data and pass the save region. The
 * reader depends on that order: the header gives the tree its block address, against which
 * findBlock() checks later blocks, and the step number that createData() stamps on new data. While
 * reading, the edited bits are counted again, so the tree's totals come from the samples
 * themselves.
 */
#include "TerrainEditor/TerrainEditFile.h"

#include "TerrainEditor/TerrainEditSession2Dasp.h"

#include "LogApi/Log.h"
#include "ZamtaCore/Heap.h"

#include <memory>

namespace {

LogFacilityHandle sLog(u"TerrainEditor");

constexpr u32 HeaderCode = 20;
constexpr u32 BlockCode = 21;
// Edited samples in blocks of this level or finer also go into the tree's fine sample count.
constexpr int FineLevel = 17;
constexpr int FinestLevel = 25;

// Records are large (256 samples): one on the heap per call.
std::unique_ptr<Tes2Dasp> NewRecord()
{
    return std::unique_ptr<Tes2Dasp>(ZAMTA_NEW(Tes2Dasp)());
}

// Leaves out untouched and returns false when marshalling yields no bytes.
bool Append(const Tes2Dasp& r, std::vector<u8>* out)
{
    u8 bytes[1600];
    const unsigned n = Tes2DaspMarshal(r, bytes, sizeof bytes);
    if (n == 0)
        return false;
    out->insert(out->end(), bytes, bytes + n);
    return true;
}

// Keeps negative coordinates intact in the 64-bit fields: -1 is stored as 0xFFFFFFFFFFFFFFFF, and
// the reader's cut to 32 bits gives -1 again.
u64 SignExtended(int32_t v)
{
    return static_cast<u64>(static_cast<int64_t>(v));
}

}  // namespace

bool TerrainBlockInSaveRegion(const TerrainBlockAddr& block, const TerrainSaveRegion& region)
{
    if (region.xmax <= 0)
        return true;
    // Past level 30 the block size below would shift down to 0.
    if (block.level > 30)
        return false;
    // 32-bit face units, as the file's users compute them.
    const int64_t s = int64_t(1 << 30) >> block.level;
    // At level 17 a block is 8192 units wide, so x = 3 spans 24576 to 32768. The test below
    // includes the edges: a region with xmin 32768 still takes this block.
    const int64_t x = int64_t(block.x) * s, y = int64_t(block.y) * s;
    return !(x > region.xmax || x + s < region.xmin || y > region.ymax || y + s < region.ymin);
}

bool WriteTerrainEditSession(const TerrainEditTree& tree, uint32_t status, const TerrainSaveRegion& region,
                             std::vector<u8>* out)
{
    const TerrainBlockAddr& a = tree.blockAddr();
    // Refused before out is touched, so the caller's bytes survive this failure; a record that
    // fails later empties out instead.
    if (status > 15 || a.face > 7 || a.level > 63) {
        ZLOG(sLog, 2, u"TerrainEditor2: session %llu not written: status %u, face %u or level %u does not fit\n",
             static_cast<unsigned long long>(tree.stepNumber()), status, unsigned(a.face), unsigned(a.level));
        return false;
    }
    out->clear();
    auto r = NewRecord();
    r->code = HeaderCode;
    r->header = Tes2Header{1, status, a.face, a.level, SignExtended(a.x), SignExtended(a.y), tree.stepNumber()};
    bool ok = Append(*r, out);
    tree.walk([&](TerrainEditBlock* b) {
        if (b->data == nullptr || !TerrainBlockInSaveRegion(b->addr, region))
            return;
        r->code = BlockCode;
        Tes2Block& k = r->block;
        k.cubeFace = b->addr.face;
        k.fractalLevel = b->addr.level;
        k.xblock = SignExtended(b->addr.x);
        k.yblock = SignExtended(b->addr.y);
        k.numSamples = 256;
        for (int i = 0; i < 256; ++i)
            k.samples[i] = Tes2Sample{b->data->heights[i], b->data->attributes[i], b->data->isEdited(i) ? 1u : 0u};
        // After a failure the walk still visits the other blocks but appends nothing more, and the
        // partial image is dropped below.
        ok = ok && Append(*r, out);
    });
    if (!ok)
        out->clear();
    return ok;
}

bool ReadTerrainEditSession(const u8* data, size_t length, TerrainEditTree* tree, uint32_t* status)
{
    auto r = NewRecord();
    size_t at = 0;
    while (at < length) {
        unsigned used = 0;
        const unsigned left = length - at > 0xFFFFFFFFu ? 0xFFFFFFFFu : unsigned(length - at);
        // A record of zero bytes counts as a failure too, because the loop would not advance past
        // it.
        if (Tes2DaspDemarshal(data + at, left, r.get(), &used) != Ok || used == 0) {
            ZLOG(sLog, 4, u"TerrainEditor2: session file: no record at offset %llu\n", static_cast<unsigned long long>(at));
            return false;
        }
        const bool first = at == 0;
        at += used;
        if (r->code == HeaderCode) {
            // The session's block is named once, before its blocks: a later header would move the
            // session under the blocks already read.
            if (!first) {
                ZLOG(sLog, 4, u"TerrainEditor2: session file: a second header at offset %llu\n",
                     static_cast<unsigned long long>(at - used));
                return false;
            }
            const Tes2Header& h = r->header;
            *status = h.status;
            tree->setBlockAddr(TerrainBlockAddr{int32_t(u32(h.xblock)), int32_t(u32(h.yblock)), u16(h.fractalLevel),
                                                u16(h.cubeFace)});
            tree->setStepNumber(h.stepNumber);
            continue;
        }
        const Tes2Block& k = r->block;
        const TerrainBlockAddr addr{int32_t(u32(k.xblock)), int32_t(u32(k.yblock)), u16(k.fractalLevel),
                                    u16(k.cubeFace)};
        TerrainEditBlock* block = nullptr;
        // Tests the record's own fields, since addr is already cut to 16 bits: a level of 65553
        // would look like 17 there.
        if (k.cubeFace <= 5 && k.fractalLevel >= tree->blockAddr().level && k.fractalLevel <= FinestLevel)
            block = tree->findBlock(addr, TerrainFindMode::Create);
        if (block == nullptr) {
            ZLOG(sLog, 4, u"TerrainEditor2: session file: block %d %d level %u face %u lies outside the session\n",
                 int(addr.x), int(addr.y), unsigned(k.fractalLevel), unsigned(k.cubeFace));
            return false;
        }
        // A second record for a block replaces its data.
        if (block->data != nullptr && addr.level >= FineLevel)
            tree->addFineSamples(-block->data->editedCount());
        TerrainEditData* d = tree->replaceData(block);
        int edited = 0;
        // A record may hold fewer than 256 samples. With numSamples 100, samples 100 to 255 get
        // default values, so nothing is read beyond the count given.
        for (u32 i = 0; i < 256; ++i) {
            const Tes2Sample s = i < k.numSamples ? k.samples[i] : Tes2Sample{};
            d->heights[i] = s.height;
            d->attributes[i] = TerrainAttrId(s.type);
            d->setEdited(int(i), s.edited != 0);
            edited += s.edited != 0;
        }
        if (addr.level >= FineLevel)
            tree->addFineSamples(edited);
        // Needs the edited bits in place, as it counts them anew and carries the result up to the
        // root.
        tree->recount(block);
    }
    return true;
}
