// Installs the module's hooks into the kernel when the library loads: the reader of buffer and
// chain bytes for the formatting engine's %ts, %ta, %Ts and %Ta, and the buffer and block figures
// of the heap's statistics report.
#include "Tbuf/PoTbufChain.h"
#include "Tbuf/PoxTbufChainWalker.h"
#include "UnicodeApi/StdlibU.h"
#include "Zamta/PlatformStore.h"

PoTbufMan* TbufCurrentTbufManIfAny();
PiTbufBlockMan* TbufCurrentBlockManIfAny();

namespace {

class TbufPrintfByteSource final : public PixPrintfByteSource
{
public:
    void forEachPiece(const void* object, bool chain, bool (*visit)(const u8* data, size_t length, void* context),
                      void* context) override
    {
        const PoTbuf* tbuf = static_cast<const PoTbuf*>(object);
        if (chain) {
            PoxTbufChainWalker walker(PoTbufChain::fromTbuf(tbuf));
            while (const u8* piece = walker.nextChunk())
                if (!visit(piece, walker.chunkLength(), context))
                    return;
            return;
        }
        u32 skip = tbuf->bytesAtFrontToSkip();
        for (int i = 0; i < tbuf->blocks(); ++i) {
            const PiTbufBlock* b = tbuf->block(i);
            if (b->length() <= skip) {
                skip -= b->length();
                continue;
            }
            if (!visit(b->roData() + skip, b->length() - skip, context))
                return;
            skip = 0;
        }
    }
};

TbufPrintfByteSource sByteSource;

void ReportBuffers(unsigned* inUse, unsigned* highestInUse, unsigned* percentOfAvailable)
{
    PoTbufMan* man = TbufCurrentTbufManIfAny();
    *inUse = man ? man->tbufsInUse() : 0;
    *highestInUse = man ? man->maxTbufsInUse() : 0;
    *percentOfAvailable = man ? man->percentInUse() : 0;
}

void ReportBlocks(int* inUse, int* maximum)
{
    PiTbufBlockMan* man = TbufCurrentBlockManIfAny();
    *inUse = man ? man->blocksInUse() : 0;
    *maximum = man ? man->maxBlocksInUse() : 0;
}

struct Installer
{
    Installer()
    {
        SetPrintfByteSource(&sByteSource);
        SetDebuggingNewBufferReports(ReportBuffers, ReportBlocks);
    }
} sInstaller;

}  // namespace
