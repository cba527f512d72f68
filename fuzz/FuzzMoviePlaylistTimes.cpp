// Playlist time and duration texts: any text is read or refused without leaving its bounds, a
// refused time gives 0, and a duration never exceeds what seven digit places can hold.
#include "Movie/MoviePlaylist.h"

#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    // Bytes as units (digits, colons, slashes and blanks are easy to reach), terminated.
    std::vector<WChar> text(data, data + size);
    text.push_back(0);
    bool ok = true;
    const double time = MovieParseTimeText(text.data(), nullptr, &ok);
    if (!ok && time != 0)
        std::abort();
    const double duration = MovieParseDuration(text.data());
    if (duration < 0 || duration > 9.0 * (1 + 10 + 60 + 600 + 3600 + 36000 + 360000))
        std::abort();
    return 0;
}
