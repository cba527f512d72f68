/*
 * Decodes raw, PNG, DDS and JPEG data into rasters of a chosen target format. NewGrasterCreator
 * picks the creator by extension; the caller then sets data, size, format and requester and runs
 * the task. The raw, PNG and DDS creators decode in one go and pass their result through deliver,
 * while the JPEG creator writes rows directly in the target format and can spread the work over
 * events of a queue. A creator owns its data block and releases itself once it has delivered or
 * failed, so it must not be used after that.
 */
#include "Gra/GrasterCreator.h"

#include "EventApi/PiEventQueue.h"
#include "Fid/Fid.h"
#include "Gra/GraDds.h"
#include "Gra/GraImageFile.h"
#include "Gra/GraJpeg.h"
#include "Gra/GraPixels.h"
#include "Gra/GraTimer.h"
#include "LogApi/Log.h"
#include "TimeApi/PiTimeClock.h"
#include "TimeApi/TimeClock.h"
#include "UnicodeApi/StdlibU.h"
#include "ZamtaCore/Heap.h"
#include "ZamtaCore/RunMode.h"

namespace {

LogFacilityHandle sLog(u"Graphics");

// The state every creator keeps.
class CreatorBase : public GrasterCreator, public PiGrasterCreatorTask
{
public:
    void setDataSize(size_t size) override { size_ = size; }
    void setData(u8* data) override
    {
        // A second call frees the block of the first, so one block at most is held.
        freeData();
        data_ = data;
    }
    void setTargetFormat(int format) override { format_ = format; }
    void setRequester(PiGrasterRequester* requester) override { requester_ = requester; }
    void setAlphaThreshold(u8 threshold) override { threshold_ = threshold; }
    PiGrasterCreatorTask* task() override { return this; }

protected:
    virtual ~CreatorBase() { freeData(); }

    void freeData()
    {
        if (data_ != nullptr)
            zamta_free(data_);
        data_ = nullptr;
    }

    // Converts a format-5 raster to the target format and hands it over.
    void deliver(PoGraster* raster)
    {
        // A format-5 target takes the raster as it is. Otherwise a converted one replaces it, and
        // if NewGraster refuses that one, the requester gets null.
        if (raster != nullptr && format_ != 5) {
            const GrasterDesc& d = raster->desc();
            PoGraster* converted = NewGraster(d.width, d.height, format_, StringIdNull);
            if (converted != nullptr)
                GraConvert(d, converted->desc(), 0, threshold_, -1);
            // Only now can the source go, because d refers to the descriptor inside it.
            raster->deleteMe();
            raster = converted;
        }
        // With no requester there is nobody to own the raster, so it is deleted here.
        if (requester_ != nullptr)
            requester_->onGrasterReady(this, raster);
        else if (raster != nullptr)
            raster->deleteMe();
    }

    // Tells the requester that no raster comes.
    void fail()
    {
        if (requester_ != nullptr)
            requester_->onGrasterReady(this, nullptr);
    }

    size_t size_ = 0;
    u8* data_ = nullptr;
    int format_ = 5;
    PiGrasterRequester* requester_ = nullptr;
    u8 threshold_ = 0;
};

// Creators with a run mode and a name.
class NamedCreator : public CreatorBase, public RunModeMixIn
{
public:
    explicit NamedCreator(const WChar* name) { SnprintfU(name_, 193, u"%s", name); }
    void release() override { RunModeMixIn::deleteMe(); }

protected:
    WChar name_[193];
};

class GrasterCreatorRaw final : public NamedCreator
{
public:
    using NamedCreator::NamedCreator;
    void run() override
    {
        PoGraster* raster = GraDecodeRaw(name_, data_, size_, StringIdNull);
        deliver(raster);
        release();
    }
};

class GrasterCreatorPng final : public NamedCreator
{
public:
    using NamedCreator::NamedCreator;
    void run() override
    {
        PoGraster* raster = GraDecodePng(data_, size_, StringIdNull);
        deliver(raster);
        release();
    }
};

class GrasterCreatorDds final : public CreatorBase
{
public:
    void run() override
    {
        PoGraster* raster = GraDecodeDds(data_, size_);
        deliver(raster);
        release();
    }
    // This creator has no run mode, so it deletes itself directly instead of going through
    // RunModeMixIn.
    void release() override { delete this; }
};

// The decoder state, scanline buffer and raster are members because they must outlive a single
// slice. While decoding is unfinished they belong to the creator, and finish frees whichever of
// them exist.
class GrasterCreatorJpg final : public NamedCreator, public PiEventHandler
{
public:
    explicit GrasterCreatorJpg(const WChar* name) : NamedCreator(name) {}

    // Must be called before run, which reads the clock at once. A null queue makes the JPEG decode
    // in a single slice.
    void setQueue(PiEventQueue* queue, PiTimeClock* clock)
    {
        queue_ = queue;
        clock_ = clock;
    }

    void run() override
    {
        if (!setUp()) {
            fail();
            release();
            return;
        }
        // The first slice runs right here, not through the queue. It may release the creator, so
        // no member is touched afterwards.
        onEvent(EventIdNull);
    }

    void onEvent(unsigned) override
    {
        // The event has fired; clearing its id keeps stopOperating from removing it again.
        event_ = EventIdNull;
        if (slice())
            return; // continues in a later slice, or has released itself
    }

    Name name() override { return Name(u"GrasterCreatorJpg"); }

    // Cancels the waiting slice before freeing the state that slice would use. The requester is
    // not told.
    void stopOperating() override
    {
        if (event_ != EventIdNull && queue_ != nullptr)
            queue_->removeEvent(event_);
        event_ = EventIdNull;
        finish();
    }

private:
    ~GrasterCreatorJpg() override { finish(); }

    bool setUp()
    {
        WChar label[300];
        SnprintfU(label, 300, u"Setup jpg time for %s (%d)", name_, static_cast<int>(size_));
        GraTimer timer(clock_, label);
        cinfo_.err = GraJpegErrorManager(error_);
        jpeg_create_decompress(&cinfo_);
        created_ = true;
        // A jump to error_.jump arrives here with a non-zero value. The false return makes run
        // report the failure, and finish later frees what was made so far.
        if (setjmp(error_.jump) != 0)
            return false;
        GraJpegMemorySource(&cinfo_, data_, size_);
        if (!GraJpegStart(&cinfo_))
            return false;
        width_ = static_cast<int>(cinfo_.output_width);
        height_ = static_cast<int>(cinfo_.output_height);
        components_ = cinfo_.output_components;
        raster_ = NewGraster(width_, height_, format_, StringIdNull);
        if (raster_ == nullptr)
            return false;
        // Room for one decoded row before conversion: 3 components at width 100 take 300 bytes.
        scanline_ = static_cast<u8*>(zamta_malloc(static_cast<size_t>(components_) * width_, __FILE__, __LINE__,
                                                   "Byte [ components_ * width_ ]", 0));
        return true;
    }

    // Reads scanlines for one slice; true while more slices follow.
    bool slice()
    {
        const double begin = clock_->time();
        // The jump target set in setUp died when that function returned, so each slice must set
        // its own before it calls libjpeg.
        if (setjmp(error_.jump) != 0) {
            fail();
            release();
            return false;
        }
        while (cinfo_.output_scanline < cinfo_.output_height) {
            const double now = clock_->time();
            // The time is checked between rows, so a slice can overrun its 0.003 seconds by the
            // row in progress. The next one is due 0.04 seconds from now and resumes at
            // output_scanline.
            if (queue_ != nullptr && now - begin > GraJpegSliceSeconds) {
                ++chunks_;
                total_ += now - begin;
                event_ = queue_->addEvent(this, now + GraJpegSliceInterval);
                return true;
            }
            // Taken before the read, because jpeg_read_scanlines advances output_scanline.
            const int y = static_cast<int>(cinfo_.output_scanline);
            JSAMPROW row = scanline_;
            if (jpeg_read_scanlines(&cinfo_, &row, 1) != 1) {
                fail();
                release();
                return false;
            }
            GraJpegStoreRow(scanline_, components_, width_, format_, raster_->desc().row(y));
        }
        zamta_free(scanline_);
        scanline_ = nullptr;
        // An image finished in its first slice has no chunks and logs nothing here.
        if (chunks_ > 0)
            ZLOG(sLog, 4, u"Processing of %s (%d bytes) took %0.5f seconds done over %d chunks.\n", name_,
                 static_cast<int>(size_), total_, chunks_);
        jpeg_finish_decompress(&cinfo_);
        jpeg_destroy_decompress(&cinfo_);
        created_ = false;
        PoGraster* raster = raster_;
        // The raster now goes to the requester; a pointer left here would make finish delete it
        // during the release.
        raster_ = nullptr;
        {
            // The inner scope ends the timer, so the logged time covers the call-back but not the
            // release.
            WChar label[64];
            SnprintfU(label, 64, u"User call-back : jpg time : (%d)", static_cast<int>(size_));
            GraTimer timer(clock_, label);
            if (requester_ != nullptr)
                requester_->onGrasterReady(this, raster);
            else
                raster->deleteMe();
        }
        release();
        return false;
    }

    // Runs from stopOperating and again from the destructor. Each member is reset once freed, so
    // the second run finds nothing to do.
    void finish()
    {
        if (scanline_ != nullptr)
            zamta_free(scanline_);
        scanline_ = nullptr;
        if (raster_ != nullptr)
            raster_->deleteMe();
        raster_ = nullptr;
        if (created_)
            jpeg_destroy_decompress(&cinfo_);
        created_ = false;
    }

    PiEventQueue* queue_ = nullptr;
    PiTimeClock* clock_ = nullptr;
    unsigned event_ = EventIdNull;
    jpeg_decompress_struct cinfo_{};
    GraJpegError error_{};
    bool created_ = false;
    int width_ = 0, height_ = 0, components_ = 0;
    PoGraster* raster_ = nullptr;
    u8* scanline_ = nullptr;
    int chunks_ = 0;
    double total_ = 0.0;
};

} // namespace

GrasterCreator* NewGrasterCreator(const WChar* fileName)
{
    NamedCreator* named = nullptr;
    if (GraHasExtension(fileName, u"raw")) {
        named = ZAMTA_NEW(GrasterCreatorRaw)(fileName);
    } else if (GraHasExtension(fileName, u"png")) {
        named = ZAMTA_NEW(GrasterCreatorPng)(fileName);
    } else if (GraHasExtension(fileName, u"jpg")) {
        GrasterCreatorJpg* jpg = ZAMTA_NEW(GrasterCreatorJpg)(fileName);
        jpg->setQueue(DefaultEventQueue(), PlatformDefaultTimeClock());
        named = jpg;
    } else if (GraHasExtension(fileName, u"dds")) {
        // Returned early because this creator is not a NamedCreator and has no run mode to set.
        return ZAMTA_NEW(GrasterCreatorDds)();
    } else {
        return nullptr;
    }
    named->setRunMode(RunModeOperating);
    return named;
}

bool GrasterCreatorSetEventQueue(GrasterCreator* creator, PiEventQueue* queue, PiTimeClock* clock)
{
    // The cast yields null for the other creators and for a null pointer, which gives false.
    GrasterCreatorJpg* jpg = dynamic_cast<GrasterCreatorJpg*>(creator);
    if (jpg == nullptr)
        return false;
    jpg->setQueue(queue, clock);
    return true;
}
