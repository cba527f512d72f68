// Date texts: parsing must accept or refuse cleanly, and an accepted text's seconds must print and
// parse back to the same seconds.
#include "ZamtaText/GreenwichTime.h"

#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    // Bytes as units (so that plain digits are easy to reach), terminated.
    std::vector<WChar> text(data, data + size);
    text.push_back(0);
    struct tm t;
    const Result r1 = TStringToTime(text.data(), &t);
    double seconds = 1;
    const Result r2 = TStringToSeconds(text.data(), &seconds);
    if (r1 != r2 || (r2 == Error && seconds != 0))
        std::abort();
    if (r2 == Ok) {
        WChar out[64];
        // Years before 0 print with a sign, which the date form does not read.
        if (seconds >= -62167219200.0 && TSecondsToString(seconds, out, 64) == Ok) {
            double back = 0;
            if (TStringToSeconds(out, &back) != Ok || back != seconds)
                std::abort();
        }
        TTimeToString(&t, out, 64);
        TTimeToJavaScriptString(&t, out, 64);
    }
    return 0;
}
