/*
 * Picks a pixel format in two stages: Query filters the offered records by colour type, bit depths
 * and drawing target, then RenChoosePixelFormat takes the first fully accelerated match. A
 * stricter 24-bit query may come before the 16-bit one. If nothing qualifies the result is -1, and
 * matches that were turned down are written to the log.
 */
#include "Ren/RenPixelFormat.h"

#include "LogApi/Log.h"
#include "Ren/PixRenPlatform.h"

namespace {

LogFacilityHandle sLog(u"Graphics");

const char* YesNo(bool value)
{
    return value ? "yes" : "no";
}

const char* AccelerationName(RenAcceleration acceleration)
{
    switch (acceleration) {
    case RenAcceleration::None: return "none";
    case RenAcceleration::Generic: return "generic";
    default: return "full";
    }
}

const char* SwapName(RenSwapMethod method)
{
    switch (method) {
    case RenSwapMethod::Exchange: return "exchange";
    case RenSwapMethod::Copy: return "copy";
    default: return "undefined";
    }
}

// The formats a window system would answer for the attribute list: at most 32.
std::vector<const RenPixelFormatRecord*> Query(const std::vector<RenPixelFormatRecord>& formats, bool forPbuffer,
                                               int colorBits, int depthBits)
{
    // The pointers refer into formats, so they hold only while that vector is unchanged.
    std::vector<const RenPixelFormatRecord*> out;
    for (const RenPixelFormatRecord& f : formats) {
        // Accepted formats count toward the limit; rejected records do not.
        if (static_cast<int>(out.size()) == RenMaxPixelFormats) break;
        if (!f.rgba || f.colorBits < colorBits || f.depthBits < depthBits) continue;
        // A pbuffer needs only its own capability, while a window format must also be
        // double-buffered.
        if (forPbuffer ? !f.drawToPbuffer : (!f.drawToWindow || !f.doubleBuffer)) continue;
        out.push_back(&f);
    }
    return out;
}

}  // namespace

int RenChoosePixelFormat(const std::vector<RenPixelFormatRecord>& formats, u32 flags, bool forPbuffer)
{
    if (flags & RenPlatformSwapByCopy)
        ZLOG(sLog, 3, u"Swap by copy is not available here; the format's own swap is used\n");
    int colorBits = 16, depthBits = 16;
    std::vector<const RenPixelFormatRecord*> found;
    // Either flag raises both minimums: asking for 24-bit depth alone also asks for 24 colour
    // bits.
    if (flags & (RenPlatformColor32 | RenPlatformDepth24)) {
        colorBits = depthBits = 24;
        found = Query(formats, forPbuffer, 24, 24);
    }
    // The list is empty here either because no flag asked for 24 bits or because nothing matched
    // them; the minimums drop together with the query.
    if (found.empty()) {
        colorBits = depthBits = 16;
        found = Query(formats, forPbuffer, 16, 16);
    }
    if (found.empty()) {
        // Finding no pbuffer format is reported by the return value alone.
        if (!forPbuffer)
            ZLOG(sLog, 1, u"There appears to be a OpenGL problem (fetching pixel formats failed, no matching formats)");
        return -1;
    }
    // The offered order decides between equals: with id 5 generic, id 7 full and id 9 full, the
    // answer is 7.
    for (const RenPixelFormatRecord* f : found) {
        if (f->acceleration == RenAcceleration::Full && f->colorBits >= colorBits && f->depthBits >= depthBits) {
            if (forPbuffer)
                ZLOG(sLog, 3, u"chose pbuffer format id: %d\n", f->id);
            else
                ZLOG(sLog, 3, u"chose display format id: %d\n", f->id);
            return f->id;
        }
    }
    ZLOG(sLog, 1, u"%d display formats:\n", static_cast<int>(found.size()));
    for (const RenPixelFormatRecord* f : found) {
        ZLOG(sLog, 1, u"Format id: %d\n", f->id);
        ZLOG(sLog, 1, u"  Draw to Window: %a\n", YesNo(f->drawToWindow));
        ZLOG(sLog, 1, u"  HW Acceleration: %a\n", AccelerationName(f->acceleration));
        ZLOG(sLog, 1, u"  Swap Method: %a\n", SwapName(f->swapMethod));
        // The records carry no field for OpenGL support, so this line is constant.
        ZLOG(sLog, 1, u"  Support OpenGL: %a\n", YesNo(true));
        ZLOG(sLog, 1, u"  Double-buffer: %a\n", YesNo(f->doubleBuffer));
        ZLOG(sLog, 1, u"  Pixel Type: %a\n", f->rgba ? "RGBA" : "color index");
        ZLOG(sLog, 1, u"  Color Bits: %d\n", f->colorBits);
        ZLOG(sLog, 1, u"  Depth Bits: %d\n", f->depthBits);
    }
    if (!forPbuffer) ZLOG(sLog, 1, u"There appears to be a graphics card problem (chosing pixel format failed).");
    return -1;
}
