#include "UnicodeTextFilters/Utf8ToUcs2Filter.h"

#include "Fid/Fid.h"
#include "UnicodeTextFilters/PoTbufTextFilter.h"
#include "UnicodeApi/UnicodeFunctions.h"
#include "ZamtaCore/Heap.h"
#include "ZamtaText/Utf8Lead.h"

namespace {

// Character given for sequences of 4 bytes and more, and for 0xFE and 0xFF.
constexpr WChar BadSequenceChar = 0x00FE;

class PoUtf8ToUcs2Filter final : public PoTbufTextFilter
{
public:
    using PoTbufTextFilter::PoTbufTextFilter;

    Name name() override
    {
        static const Name sName(u"Utf8ToUcs2Filter");
        return sName;
    }

private:
    enum State { AtFirst = 1, InSequence = 2 };

    struct Pending
    {
        u8 bytes[8];
        int count;
        int expected;
        State state;
    };

    bool put(WChar c)
    {
        if (!room(2))
            return false;
        pos_[0] = static_cast<u8>(c);
        pos_[1] = static_cast<u8>(c >> 8);
        pos_ += 2;
        return true;
    }

    bool convert(const u8* data, u32 n) override
    {
        const u8* p = data;
        const u8* end = data + n;
        while (p < end) {
            if (in_.state == AtFirst) {
                // ASCII runs go straight into the block while it has room for them.
                while (p < end && *p < 0x80 && end_ - pos_ >= 2) {
                    pos_[0] = *p++;
                    pos_[1] = 0;
                    pos_ += 2;
                }
                if (p == end)
                    break;
                const u8 b = *p++;
                const int length = Utf8FilterSequenceLength(b);
                if (length == 1) {
                    if (!put(b))
                        return false;
                } else if (length == 0) {
                    if (!put(BadSequenceChar))
                        return false;
                } else {
                    in_.bytes[0] = b;
                    in_.count = 1;
                    in_.expected = length;
                    in_.state = InSequence;
                }
                continue;
            }
            in_.bytes[in_.count++] = *p++;
            if (in_.count < in_.expected)
                continue;
            WChar c = BadSequenceChar;
            if (in_.expected <= 3)
                convertUtf8ToWChar(&c, reinterpret_cast<const char*>(in_.bytes));
            in_.state = AtFirst;
            if (!put(c))
                return false;
        }
        return true;
    }
    void resetInput() override { in_.state = AtFirst; }
    void saveInput() override { saved_ = in_; }
    void restoreInput() override { in_ = saved_; }

    Pending in_{{}, 0, 0, AtFirst};
    Pending saved_{{}, 0, 0, AtFirst};
};

}  // namespace

PiTbufFilter* RealNewUtf8ToUcs2Filter(const char* file, int line)
{
    return new (AllocTag{file, line, "Utf8ToUcs2Filter", SystemNew, false}) PoUtf8ToUcs2Filter(file, line);
}

PoTbufChain* RealConvertUtf8ToUcs2(PoTbufChain* chain, const char* file, int line)
{
    FidSystemScope system;
    return TbufTextFilterConvert(RealNewUtf8ToUcs2Filter(file, line), chain);
}
