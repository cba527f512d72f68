// Road files from arbitrary bytes: the parser keeps at most its bound of segments, puts every
// point on the planet's sphere, corrects profile sizes, keeps skews finite, and the octree finds
// every segment it holds.
#include "TerrainDb/TerrainRoads.h"

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::u16string text(size, u'\0');
    for (size_t i = 0; i < size; ++i)
        text[i] = char16_t(data[i]);
    GrasterLoader loader;
    TerrainRoadDefs roads(&loader);
    roads.parse(text);
    Check(roads.ready());
    Check(roads.segments().size() <= TerrainRoadDefs::MaxSegments);
    for (const TerrainRoadProfile& p : roads.profiles())
        Check(p.width >= 0.1 && p.length >= 0.1 && std::isfinite(p.width) && std::isfinite(p.length));
    for (size_t i = 0; i < roads.segments().size(); ++i) {
        const TerrainRoadSegment& s = roads.segments()[i];
        Check(std::fabs(s.start.length() - 6000000.0) < 1.0 && std::fabs(s.end.length() - 6000000.0) < 1.0);
        Check(std::isfinite(s.startSkew) && std::isfinite(s.endSkew));
        Check(s.profile >= 0 && size_t(s.profile) < roads.profiles().size());
        Triple centre;
        centre.setToAverage(s.start, s.end);
        std::vector<int> found;
        roads.octree().query(centre, 1.0, &found);
        bool seen = false;
        for (int f : found)
            seen = seen || f == int(i);
        Check(seen);
    }
    return 0;
}
