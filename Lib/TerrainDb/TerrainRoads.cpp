/*
 * Loads road definitions from text, keeps them as textured segments on the planet's sphere and
 * paints them into areas of terrain texels. reload drops the cached textures and passes the text
 * to parse, which fills the profiles and, road by road, the segments and the octree. paintArea
 * asks that octree for segments near a texel area and paintStrip draws them. Profiles borrow their
 * textures from the loader and segments refer to profiles by index, so clearing the loader must be
 * followed by a new parse.
 */
#include "TerrainDb/TerrainRoads.h"

#include "Env/PixEnvironment.h"
#include "Gra/GraImageFile.h"
#include "LogApi/Log.h"
#include "ZamtaProcessApi/LocalFile.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

static LogFacilityHandle sLog(u"Roads");

namespace {

constexpr double PlanetRadius = 6000000.0;
bool IsSpace(char16_t c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f';
}

// Any run of white space separates tokens, so a road point has to be written without blanks, as in
// (0,3,4).
std::vector<std::u16string> Tokens(const std::u16string& line)
{
    std::vector<std::u16string> out;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && IsSpace(line[i]))
            ++i;
        const size_t start = i;
        while (i < line.size() && !IsSpace(line[i]))
            ++i;
        if (i > start)
            out.push_back(line.substr(start, i - start));
    }
    return out;
}

std::u16string Lower(const std::u16string& s)
{
    std::u16string out = s;
    for (char16_t& c : out)
        if (c >= u'A' && c <= u'Z')
            c = char16_t(c - u'A' + u'a');
    return out;
}

// A decimal number at text[i]; advances i. False when none starts there.
bool ReadNumber(const std::u16string& text, size_t* i, double* out)
{
    std::string narrow;
    size_t j = *i;
    if (j < text.size() && (text[j] == u'+' || text[j] == u'-'))
        narrow.push_back(char(text[j++]));
    bool digits = false;
    while (j < text.size() && text[j] >= u'0' && text[j] <= u'9') {
        narrow.push_back(char(text[j++]));
        digits = true;
    }
    if (j < text.size() && text[j] == u'.') {
        narrow.push_back('.');
        ++j;
        while (j < text.size() && text[j] >= u'0' && text[j] <= u'9') {
            narrow.push_back(char(text[j++]));
            digits = true;
        }
    }
    if (!digits)
        return false;
    if (j < text.size() && (text[j] == u'e' || text[j] == u'E')) {
        size_t k = j + 1;
        std::string exponent = "e";
        if (k < text.size() && (text[k] == u'+' || text[k] == u'-'))
            exponent.push_back(char(text[k++]));
        bool any = false;
        while (k < text.size() && text[k] >= u'0' && text[k] <= u'9') {
            exponent.push_back(char(text[k++]));
            any = true;
        }
        // An e without digits is not part of the number: 4e reads as 4 and leaves i on the e.
        if (any) {
            narrow += exponent;
            j = k;
        }
    }
    const char* begin = narrow.c_str();
    // std::from_chars accepts a minus sign but no plus sign.
    if (*begin == '+')
        ++begin;
    double value = 0;
    const auto result = std::from_chars(begin, narrow.c_str() + narrow.size(), value);
    // A value out of range, such as 1e999, fails here before out or i is touched.
    if (result.ec != std::errc() || !std::isfinite(value))
        return false;
    *out = value;
    *i = j;
    return true;
}

// Copying avoids an unaligned read. On a little-endian machine the first byte lands in the low
// bits, where the colour unpacking expects red.
uint32_t Load32(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

}  // namespace

// --- GrasterLoader -------------------------------------------------------------------------

GrasterLoader::~GrasterLoader()
{
    clear();
}

// Failures are cached as null too, so a missing texture is not tried again until clear. The loader
// keeps ownership of the raster it returns.
PoGraster* GrasterLoader::grasterForName(const std::u16string& name)
{
    ZLOG(sLog, 4, u"GrasterAssetPtr::setAssetName(%s)\n", name.c_str());
    for (const auto& [cached, raster] : cache_)
        if (cached == name)
            return raster;
    const std::u16string file = u"resources/" + name;
    PoGraster* raster = nullptr;
    u64 length = 0;
    std::unique_ptr<u8[]> data(LocalFileBloadAsObjectName(file.c_str(), &length));
    if (data) {
        GraLoadRequest request;
        request.fileName = file.c_str();
        request.data = data.get();
        request.dataSize = size_t(length);
        raster = LoadGraster(request);
        if (raster && (raster->desc().width > 1024 || raster->desc().height > 1024)) {
            raster->deleteMe();
            raster = nullptr;
        }
    }
    if (!raster)
        ZLOG(sLog, 2, u"GrasterLoader::grasterForName(%s) cannot load asset\n", name.c_str());
    cache_.emplace_back(name, raster);
    return raster;
}

// Rasters handed out earlier are gone after this, so holders must fetch theirs again.
void GrasterLoader::clear()
{
    for (auto& [name, raster] : cache_)
        if (raster)
            raster->deleteMe();
    cache_.clear();
}

// Shares one loader per environment under a fixed name, and created is true only when this call
// made it. With a null env the new loader is registered nowhere, and the caller holds the only
// pointer to it.
GrasterLoader* GrasterLoader::forEnvironment(PixEnvironment* env, bool* created)
{
    *created = false;
    const StringId name = GetStringId(u"GrasterLoader");
    if (env)
        if (auto* loader = static_cast<GrasterLoader*>(env->variable(name)))
            return loader;
    auto* loader = new GrasterLoader;
    *created = true;
    if (env)
        env->setVariable(name, loader, true);
    return loader;
}

// --- Parsing -------------------------------------------------------------------------------

bool TerrainParseRoadPoint(const std::u16string& token, Triple* out)
{
    // (0,3,4) has length 5 and is scaled by 1,200,000 to (0, 3600000, 4800000). The bracket and
    // commas are optional, and whatever follows the third number is ignored.
    size_t i = 0;
    if (i < token.size() && token[i] == u'(')
        ++i;
    double v[3];
    for (int k = 0; k < 3; ++k) {
        if (k > 0 && i < token.size() && token[i] == u',')
            ++i;
        if (!ReadNumber(token, &i, &v[k]))
            return false;
    }
    Triple p(v[0], v[1], v[2]);
    const double length = p.length();
    // The origin has no direction to project, and huge coordinates can overflow the length to
    // infinity.
    if (!(length > 0.0) || !std::isfinite(length))
        return false;
    p.scale(PlanetRadius / length);
    *out = p;
    return true;
}

// A file that cannot be found yields empty text, and parsing that removes the roads of the
// previous load.
void TerrainRoadDefs::reload()
{
    loader_->clear();
    const char16_t* name = u"resources/terrain/roads/roadpoints.txt";
    ZLOG(sLog, 3, u"RoadDefs::reload() loading road text: %s\n", name);
    ZLOG(sLog, 4, u"TextFile::setAssetName(%s)\n", name);
    u64 length = 0;
    std::unique_ptr<u8[]> data(LocalFileBloadAsObjectName(name, &length));
    std::u16string text;
    if (data) {
        text.resize(size_t(length));
        for (size_t i = 0; i < size_t(length); ++i)
            text[i] = char16_t(data[i]);
    } else {
        ZLOG(sLog, 2, u"TextFile::setAssetName(%s) failed to find file\n", name);
    }
    parse(text);
}

void TerrainRoadDefs::parse(const std::u16string& text)
{
    octree_.clear();
    profiles_.clear();
    segments_.clear();
    ready_ = false;
    loggedFull_ = false;
    size_t i = 0;
    while (i < text.size()) {
        // Skipping white space here also swallows blank lines, indents and the line end left by
        // the previous round.
        while (i < text.size() && IsSpace(text[i]))
            ++i;
        size_t end = i;
        while (end < text.size() && text[end] != u'\r' && text[end] != u'\n')
            ++end;
        if (end > i && text[i] != u'#')
            parseLine(text.substr(i, end - i));
        i = end;
    }
    // Profiles whose texture is missing are left out of painting.
    loggedWaiting_.assign(profiles_.size(), false);
    ready_ = true;
}

// Handles one profile or road definition; an unusable one is logged and dropped without stopping
// the parse. A profile must come before the roads that use it, since the lookup happens at once.
void TerrainRoadDefs::parseLine(const std::u16string& line)
{
    std::vector<std::u16string> tokens = Tokens(line);
    if (tokens.empty())
        return;
    const std::u16string keyword = Lower(tokens[0]);
    if (keyword != tokens[0])
        ZLOG(sLog, 2, u"Roads file definition contains upper-case characters: %s\n", tokens[0].c_str());
    if (keyword == u"profile") {
        if (tokens.size() < 5) {
            ZLOG(sLog, 1, u"Bad format in roads file profile line: %s\n",
                 tokens.size() > 1 ? tokens[1].c_str() : u"");
            return;
        }
        TerrainRoadProfile profile;
        profile.name = Lower(tokens[1]);
        profile.textureName = tokens[2];
        double width = 0, length = 0;
        size_t at = 0;
        if (!ReadNumber(tokens[3], &at, &width))
            width = 0;
        at = 0;
        if (!ReadNumber(tokens[4], &at, &length))
            length = 0;
        // Unreadable numbers arrive here as 0 and take the default too. The lower bound also keeps
        // later divisions by width and length away from zero.
        if (!(width >= 0.1)) {
            ZLOG(sLog, 2, u"Road profile %s has bad width %s; changed to 4.0\n", profile.name.c_str(),
                 tokens[3].c_str());
            width = 4.0;
        }
        if (!(length >= 0.1)) {
            ZLOG(sLog, 2, u"Road profile %s has bad length %s; changed to 4.0\n", profile.name.c_str(),
                 tokens[4].c_str());
            length = 4.0;
        }
        profile.width = width;
        profile.length = length;
        profile.texture = loader_->grasterForName(profile.textureName);
        profiles_.push_back(profile);
        ready_ = false;
        return;
    }
    if (keyword == u"road") {
        if (tokens.size() < 4) {
            ZLOG(sLog, 1, u"Road file contains a badly formed road definition.\n");
            return;
        }
        const std::u16string name = Lower(tokens[1]);
        int profile = -1;
        // There is no break on a match: when a name is defined twice, the later profile serves the
        // roads that follow, while earlier segments keep their index.
        for (size_t k = 0; k < profiles_.size(); ++k)
            if (profiles_[k].name == name)
                profile = int(k);
        if (profile < 0) {
            ZLOG(sLog, 1, u"Road segment calls for profile named %s which isn't defined. Typo?\n", name.c_str());
            return;
        }
        Triple previous;
        if (!TerrainParseRoadPoint(tokens[2], &previous)) {
            ZLOG(sLog, 1, u"Road file contains a road definition with a bad initial point: %s\n", tokens[2].c_str());
            return;
        }
        std::vector<TerrainRoadSegment> road;
        for (size_t k = 3; k < tokens.size(); ++k) {
            Triple point;
            if (!TerrainParseRoadPoint(tokens[k], &point)) {
                ZLOG(sLog, 1, u"Road file contains a road definition with a bad follow-on point: %s\n",
                     tokens[k].c_str());
                // previous stays where it was, so the road runs straight from the last good point
                // to the next good one.
                continue;
            }
            TerrainRoadSegment segment;
            segment.start = previous;
            segment.end = point;
            segment.profile = profile;
            road.push_back(segment);
            previous = point;
        }
        // A road is taken whole or not at all.
        if (segments_.size() + road.size() > MaxSegments) {
            if (!loggedFull_)
                ZLOG(sLog, 1, u"Road file holds more than %d segments; further roads are dropped\n",
                     int(MaxSegments));
            loggedFull_ = true;
            return;
        }
        finishRoad(road);
        return;
    }
    ZLOG(sLog, 1, u"Roads file definition contains unknown token '%s'\n", tokens[0].c_str());
}

// Sets the slanted cut at each joint so that two strips meet along the line halving the turn, then
// stores and indexes the segments. The first start and the last end are cut square, with skew 0.
void TerrainRoadDefs::finishRoad(std::vector<TerrainRoadSegment>& road)
{
    double previousBank = 0;
    for (size_t k = 0; k < road.size(); ++k) {
        TerrainRoadSegment& s = road[k];
        const TerrainRoadProfile& profile = profiles_[size_t(s.profile)];
        s.startSkew = float(previousBank);
        double bank = 0;
        if (k + 1 < road.size()) {
            const TerrainRoadSegment& next = road[k + 1];
            Triple d1, d2;
            // d1 points back along this segment and d2 forward along the next, so a straight road
            // gives an angle of 0 and no skew.
            d1.setToDifference(s.start, s.end);
            d2.setToDifference(next.end, next.start);
            if (d1.lengthSquared() > 0.0001 && d2.lengthSquared() > 0.0001) {
                d1.normalize();
                d2.normalize();
                Triple up, side;
                up.setToNormalized(s.end);
                side.setToCrossProduct(up, d1);
                double angle = std::atan2(Triple::dotProduct(d2, side), -Triple::dotProduct(d2, d1)) / 2;
                // A road that doubles back has a half angle near 90 degrees, where the tangent
                // grows without bound; 1.4 radians limits it to about 5.8.
                angle = std::clamp(angle, -1.4, 1.4);
                // Widths are finite but unbounded: the ratio is limited so that the bank stays
                // a finite float (tan(1.4) is the largest factor).
                const double ratio =
                    std::min(profile.width / profile.length, double(std::numeric_limits<float>::max()) / std::tan(1.4));
                // Skew is measured in texture lengths per road width, hence the ratio. A
                // right-angle turn with width 8 and length 4 has tan(45 degrees) = 1 and a skew of
                // size 2.
                bank = -std::tan(angle) * ratio;
            }
        }
        // The next segment starts with the opposite sign, because the slant is mirrored across the
        // joint.
        s.endSkew = float(-bank);
        previousBank = bank;
        Triple centre, span;
        centre.setToAverage(s.start, s.end);
        span.setToDifference(s.end, s.start);
        segments_.push_back(s);
        // A segment 20 long and 4 wide gets radius 27, while its ends lie 10 from the centre. The
        // index is that of the segment just pushed.
        octree_.insert(int(segments_.size() - 1), centre, span.length() + profile.width / 2 + 5);
    }
}

// --- Painting ------------------------------------------------------------------------------

bool TerrainRoadDefs::paintArea(const TerrainPointOf& pointOf, const TerrainRoadArea& area)
{
    // Positions are counted at 2^30 units per face edge. At level 20 the shift is 6, so block 3,
    // column 2 starts at (48 + 2) << 6 = 3200. The level may not exceed 26, or the shift would be
    // negative.
    const int s = 26 - area.first.level;
    const int64_t x0 = (16 * int64_t(area.first.x) + area.column) << s;
    const int64_t y0 = (16 * int64_t(area.first.y) + area.row) << s;
    const int64_t x1 = x0 + (int64_t(area.width) << s), y2 = y0 + (int64_t(area.height) << s);
    Triple corners[4];
    pointOf({area.first.face, int32_t(x0), int32_t(y0)}, &corners[0]);
    pointOf({area.first.face, int32_t(x1), int32_t(y0)}, &corners[1]);
    pointOf({area.first.face, int32_t(x1), int32_t(y2)}, &corners[2]);
    Triple e1, e2;
    e1.setToDifference(corners[1], corners[0]);
    e2.setToDifference(corners[2], corners[1]);
    // The area is treated as a flat parallelogram, so the fourth corner follows from the other
    // three.
    corners[3].setToSum(corners[0], e2);
    Triple centre = corners[0];
    centre.addScaled(e1, 0.5);
    centre.addScaled(e2, 0.5);
    std::vector<int> found;
    octree_.query(centre, std::sqrt(2.0) * e1.length(), &found);
    bool all = true;
    for (int index : found)
        if (!paintStrip(segments_[size_t(index)], corners, area))
            all = false;
    return all;
}

// Maps texels to strip coordinates: u runs from 0 to 1 across the width, and v runs along the
// road, in texture lengths when the area is square. Both are linear over the area, so their corner
// values are enough for the steps per texel and for early rejection.
bool TerrainRoadDefs::paintStrip(const TerrainRoadSegment& segment, const Triple corners[4],
                                 const TerrainRoadArea& area)
{
    const TerrainRoadProfile& profile = profiles_[size_t(segment.profile)];
    const double W = area.width, H = area.height;
    if (W <= 0 || H <= 0)
        return true;
    Triple up, along, across;
    up.setToNormalized(segment.end);
    along.setToDifference(segment.end, segment.start);
    const double segmentLength = along.length();
    // A segment this short gives no usable direction, so any tangent stands in and a near-zero
    // vector is not normalized.
    if (segmentLength < 0.01)
        along.setToAnyVectorNormalTo(up);
    else
        along.normalize();
    across.setToCrossProduct(up, along);
    const double vEnd = segmentLength / profile.length;
    const double K = (W / profile.length) / H;
    double u[4], v[4];
    for (int c = 0; c < 4; ++c) {
        Triple q;
        q.setToDifference(corners[c], segment.start);
        u[c] = Triple::dotProduct(across, q) / profile.width + 0.5;
        v[c] = Triple::dotProduct(along, q) * K;
    }
    const double dudx = (u[1] - u[0]) / W, dudy = (u[3] - u[0]) / H;
    const double dvdx = (v[1] - v[0]) / W, dvdy = (v[3] - v[0]) / H;
    const double k0 = segment.startSkew, k1 = segment.endSkew;
    // Skips strips on which u or v changes by about 0.94 or more per texel, such as a road hardly
    // wider than one texel.
    if (dudx * dudx + dudy * dudy >= 0.875 || dvdx * dvdx + dvdy * dvdy >= 0.875)
        return true;
    if (*std::max_element(u, u + 4) < 0 || *std::min_element(u, u + 4) > 1)
        return true;
    // Slanted ends reach at most half the skew beyond the strip, since u - 0.5 stays within a
    // half; this test allows the full skew.
    if (*std::max_element(v, v + 4) < -std::fabs(k0) || *std::min_element(v, v + 4) > std::fabs(k1) + vEnd)
        return true;
    const PoGraster* texture = profile.texture;
    if (!texture) {
        const size_t index = size_t(segment.profile);
        if (index < loggedWaiting_.size() && !loggedWaiting_[index]) {
            ZLOG(sLog, 2, u"Roads are still waiting on texture %s for profile %s. Is it there?\n",
                 profile.textureName.c_str(), profile.name.c_str());
            loggedWaiting_[index] = true;
        }
        // Left out of painting until a reload finds the texture.
        return true;
    }
    const GrasterDesc& t = texture->desc();
    if (t.width <= 0 || t.height <= 0 || t.bytesPerPixel != 4)
        return true;
    const float fk0 = float(k0), fk1 = float(k1), fEnd = float(vEnd);
    const int bpp = area.sixteenBit ? 2 : 4;
    for (int j = 0; j < area.height; ++j) {
        // Each row restarts from the double values, so float rounding in the steps does not build
        // up from row to row.
        float fu = float(u[0] + j * dudy), fv = float(v[0] + j * dvdy);
        uint8_t* out = area.texel + size_t(j) * size_t(area.strideTexels) * size_t(bpp);
        for (int i = 0; i < area.width; ++i, fu += float(dudx), fv += float(dvdx), out += bpp) {
            if (!(fu >= 0 && fu < 1) || fv + 2 < 0)
                continue;
            // Keeps texels between the two slanted cuts. With fk1 = 2 and fEnd = 5 the strip ends
            // at 4 where u is 0 and at 5.5 where u is 0.75.
            if (!(fk0 * (fu - 0.5f) <= fv && fv <= fk1 * (fu - 0.5f) + fEnd))
                continue;
            // Taking the fraction repeats the texture along the road: -0.25 gives 0.75 and 2.5
            // gives 0.5.
            const float wrapped = (fv + 2) - std::floor(fv + 2);
            // The product can round up to the full width when fu is just under 1, so the index is
            // capped.
            const int tx = std::min(int(fu * float(t.width)), t.width - 1);
            const int ty = std::min(int(wrapped * float(t.height)), t.height - 1);
            const uint32_t pixel = Load32(t.pixel(tx, ty));  // RGBA bytes
            const uint32_t alpha = pixel >> 24;
            if (area.sixteenBit) {
                if (alpha == 0)
                    continue;
                const uint32_t r = pixel & 0xFF, g = (pixel >> 8) & 0xFF, b = (pixel >> 16) & 0xFF;
                // Packs 5 bits each of red, green and blue and 1 of alpha: (255, 128, 0, 255)
                // becomes 0xFC01.
                const uint16_t p16 = uint16_t((r & 0xF8) << 8 | (g & 0xF8) << 3 | (b & 0xF8) >> 2 | (alpha >> 7));
                std::memcpy(out, &p16, 2);
            } else if (alpha >= 128) {
                // With four bytes per texel a pixel is either copied whole, alpha included, or
                // left out; nothing is blended.
                std::memcpy(out, &pixel, 4);
            }
        }
    }
    return true;
}
