#include "UnicodeTextFilters/Ucs2ToUtf8Filter.h"

#include "Fid/Fid.h"
#include "UnicodeTextFilters/PoTbufTextFilter.h"
#include "UnicodeApi/UnicodeFunctions.h"
#include "ZamtaCore/Heap.h"

namespace {

class PoUcs2ToUtf8Filter final : public PoTbufTextFilter
{
public:
    using PoTbufTextFilter::PoTbufTextFilter;

    void setTbufSink(PiTbufSink* sink) override
    {
        PoTbufTextFilter::setTbufSink(sink);
        state_ = ExpectLow;
    }
    void reset() override
    {
        PoTbufTextFilter::reset();
        state_ = ExpectLow;
    }
    bool hasFailed() override { return state_ == Failed; }
    bool doTbuf(PoTbuf* tbuf) override
    {
        if (state_ == Failed)
            return false;
        return PoTbufTextFilter::doTbuf(tbuf);
    }
    void setTbufSinkListener(PiTbufSinkListener* listener) override
    {
        if (sink_)
            sink_->setTbufSinkListener(listener);
    }
    Name name() override
    {
        static const Name sName(u"Ucs2ToUtf8Filter");
        return sName;
    }

private:
    enum State { ExpectLow = 1, ExpectHigh = 2, Failed = 5 };

    bool put(WChar c)
    {
        if (!room(3))
            return false;
        if (c < 0x80)
            *pos_++ = static_cast<u8>(c);
        else
            pos_ += convertWCharToUtf8(reinterpret_cast<char*>(pos_), c);
        return true;
    }

    bool convert(const u8* data, u32 n) override
    {
        const u8* p = data;
        const u8* end = data + n;
        if (p < end && state_ == ExpectHigh) {
            state_ = ExpectLow;
            if (!put(static_cast<WChar>(low_ | *p++ << 8)))
                return false;
        }
        for (; end - p >= 2; p += 2) {
            // ASCII runs go straight into the block while it has room for them.
            if (p[1] == 0 && p[0] < 0x80 && end_ - pos_ >= 3) {
                *pos_++ = p[0];
                continue;
            }
            if (!put(static_cast<WChar>(p[0] | p[1] << 8)))
                return false;
        }
        if (p < end) {
            low_ = *p;
            state_ = ExpectHigh;
        }
        return true;
    }
    void resetInput() override { state_ = ExpectLow; }
    void saveInput() override
    {
        savedState_ = state_;
        savedLow_ = low_;
    }
    void restoreInput() override
    {
        state_ = savedState_;
        low_ = savedLow_;
    }
    void onFailure() override { state_ = Failed; }

    State state_ = ExpectLow;
    State savedState_ = ExpectLow;
    u8 low_ = 0;
    u8 savedLow_ = 0;
};

class PoIsoToUcs2Filter final : public PoTbufTextFilter
{
public:
    using PoTbufTextFilter::PoTbufTextFilter;

    Name name() override
    {
        static const Name sName(u"IsoToUcs2Filter");
        return sName;
    }

private:
    bool convert(const u8* data, u32 n) override
    {
        const u8* p = data;
        const u8* end = data + n;
        while (p < end) {
            if (!room(2))
                return false;
            u32 units = static_cast<u32>(end_ - pos_) / 2;
            if (units > static_cast<u32>(end - p))
                units = static_cast<u32>(end - p);
            for (u32 i = 0; i < units; ++i) {
                pos_[0] = p[i];
                pos_[1] = 0;
                pos_ += 2;
            }
            p += units;
        }
        return true;
    }
    void resetInput() override {}
};

}  // namespace

PiTbufFilter* RealNewUcs2ToUtf8Filter(const char* file, int line)
{
    return new (AllocTag{file, line, "Ucs2ToUtf8Filter", SystemNew, false}) PoUcs2ToUtf8Filter(file, line);
}

PiTbufFilter* RealNewIsoToUcs2Filter(const char* file, int line)
{
    return new (AllocTag{file, line, "IsoToUcs2Filter", SystemNew, false}) PoIsoToUcs2Filter(file, line);
}

PoTbufChain* RealConvertUcs2ToUtf8(PoTbufChain* chain, const char* file, int line)
{
    FidSystemScope system;
    return TbufTextFilterConvert(RealNewUcs2ToUtf8Filter(file, line), chain);
}

PoTbufChain* RealConvertIsoToUcs2(PoTbufChain* chain, const char* file, int line)
{
    FidSystemScope system;
    return TbufTextFilterConvert(RealNewIsoToUcs2Filter(file, line), chain);
}
