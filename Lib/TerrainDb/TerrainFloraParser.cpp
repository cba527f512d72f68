#include "TerrainDb/TerrainFloraParser.h"

#include "LogApi/Log.h"

#include <charconv>
#include <cstring>
#include <vector>

static LogFacilityHandle sLog(u"Terrain");

namespace {

// Longest name the 128-character fields hold with their terminator.
constexpr size_t MaxNameLength = 127;

bool IsSpace(u8 c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

struct Failure
{
    const char* message;
};

class Parser
{
public:
    Parser(const u8* data, size_t length, PixTerrainFloraDefiner* definer)
        : p_(data), end_(data + length), begin_(data), definer_(definer)
    {
    }

    // Throws Failure at the first error.
    void run()
    {
        for (;;) {
            skipSpace();
            if (p_ == end_)
                return;
            const std::string word = keyword();
            if (state_ == Top) {
                if (word == "BeginArtMaps") {
                    lineEnd("Unexpected characters after BeginArtMaps.\n");
                    state_ = ArtMaps;
                    artMapCount_ = 0;
                    widthSquares_ = 0;
                    artMapWidths_.clear();
                } else if (word == "BeginFlora") {
                    uint32_t n;
                    if (!readUnsigned(&n))
                        throw Failure{"Missing flora index.  Example: BeginFlora 0.\n"};
                    if (int64_t(n) != floraBlocks_ || n > 255)
                        throw Failure{"Flora indexes must be sequential, up to 63 (possibly more now).\n"};
                    lineEnd("Unexpected characters after flora index.\n");
                    flora_ = int(n);
                    ++floraBlocks_;
                    state_ = Flora;
                } else {
                    throw Failure{"Unexpected string.\n"};
                }
            } else if (state_ == ArtMaps) {
                if (word == "EndArtMaps") {
                    lineEnd("Unexpected characters after EndArtMaps.\n");
                    state_ = Top;
                } else {
                    artMapLine(word);
                }
            } else {
                floraLine(word);
            }
        }
    }

    int line() const
    {
        int n = 0;
        for (const u8* q = begin_; q < p_ && q < end_; ++q)
            n += *q == '\n';
        return n;
    }

private:
    enum State { Top, ArtMaps, Flora };

    void skipSpace()
    {
        while (p_ < end_) {
            if (IsSpace(*p_)) {
                ++p_;
            } else if (*p_ == ';') {
                while (p_ < end_ && *p_ != '\n')
                    ++p_;
            } else {
                break;
            }
        }
    }

    // Spaces and tabs only: stays on the line.
    void skipBlanks()
    {
        while (p_ < end_ && (*p_ == ' ' || *p_ == '\t' || *p_ == '\r' || *p_ == '\v' || *p_ == '\f'))
            ++p_;
    }

    std::string keyword()
    {
        const u8* start = p_;
        while (p_ < end_ && !IsSpace(*p_) && *p_ != ';')
            ++p_;
        return std::string(reinterpret_cast<const char*>(start), size_t(p_ - start));
    }

    // The rest of the line holds nothing but a comment.
    void lineEnd(const char* message)
    {
        skipBlanks();
        if (p_ < end_ && *p_ == ';')
            while (p_ < end_ && *p_ != '\n')
                ++p_;
        if (p_ < end_ && *p_ != '\n')
            throw Failure{message};
    }

    bool readUnsigned(uint32_t* out)
    {
        skipBlanks();
        uint64_t v = 0;
        const u8* start = p_;
        while (p_ < end_ && *p_ >= '0' && *p_ <= '9') {
            v = v * 10 + (*p_ - '0');
            if (v > 0xFFFFFFFFull)
                v = 0xFFFFFFFFull + 1;
            ++p_;
        }
        if (p_ == start)
            return false;
        *out = v > 0xFFFFFFFFull ? 0xFFFFFFFFu : uint32_t(v);
        return true;
    }

    bool readDouble(double* out)
    {
        skipBlanks();
        const char* start = reinterpret_cast<const char*>(p_);
        const auto result = std::from_chars(start, reinterpret_cast<const char*>(end_), *out);
        if (result.ec != std::errc() || result.ptr == start)
            return false;
        p_ = reinterpret_cast<const u8*>(result.ptr);
        return true;
    }

    // A double-quoted UTF-8 text of at most MaxNameLength characters.
    bool readQuoted(std::u16string* out)
    {
        skipBlanks();
        if (p_ >= end_ || *p_ != '"')
            return false;
        const u8* q = p_ + 1;
        while (q < end_ && *q != '"' && *q != '\n')
            ++q;
        if (q >= end_ || *q != '"')
            return false;
        std::u16string text;
        for (const u8* c = p_ + 1; c < q;) {
            uint32_t cp = *c++;
            int extra = cp >= 0xF0 ? 3 : cp >= 0xE0 ? 2 : cp >= 0xC0 ? 1 : 0;
            if (extra)
                cp &= 0x3F >> extra;
            for (; extra > 0 && c < q && (*c & 0xC0) == 0x80; --extra)
                cp = (cp << 6) | (*c++ & 0x3F);
            if (cp >= 0x10000) {
                cp -= 0x10000;
                text += char16_t(0xD800 + (cp >> 10));
                text += char16_t(0xDC00 + (cp & 0x3FF));
            } else {
                text += char16_t(cp);
            }
        }
        if (text.size() > MaxNameLength)
            return false;
        p_ = q + 1;
        *out = text;
        return true;
    }

    void artMapLine(const std::string& word)
    {
        // The word read is the index.
        uint32_t index = 0;
        const auto r = std::from_chars(word.data(), word.data() + word.size(), index);
        if (r.ec != std::errc() || r.ptr != word.data() + word.size())
            throw Failure{"Unexpected string.\n"};
        if (index == 64 && artMapCount_ == 64)
            throw Failure{"Too many art maps.\n"};
        if (int64_t(index) != artMapCount_)
            throw Failure{"Wrong art map index.  They must be sequential, starting with 0, up to 63 (or more now).\n"};
        std::u16string name;
        if (!readQuoted(&name))
            throw Failure{"Bad string for filename. Example: \"Terrain/grass256.png\".\n"};
        uint32_t width;
        if (!readUnsigned(&width))
            throw Failure{"Missing art map width.  Example: 128.\n"};
        if (width != 16 && width != 32 && width != 64 && width != 128)
            throw Failure{"Bad art map width.  Must be 128, 64, 32, or 16.\n"};
        definer_->setArtMap(int(index), int(width), name.c_str());
        lineEnd("Unexpected characters after art map width.\n");
        artMapWidths_.push_back(int(width));
        ++artMapCount_;
        widthSquares_ += uint64_t(width) * width;
        if (widthSquares_ > 1048576)
            throw Failure{"Altogether, the art maps are taking too much memory.\n"};
        definedArtMaps_ = artMapWidths_;
    }

    struct UnsignedKey
    {
        const char* word;
        uint32_t limit;  // inclusive
        const char* missing;
        const char* range;
        const char* trailing;
        void (PixTerrainFloraDefiner::*set)(int, int);
    };

    struct DoubleKey
    {
        const char* word;
        double low, high;
        const char* missing;
        const char* range;
        const char* trailing;
        void (PixTerrainFloraDefiner::*set)(int, double);
    };

    void floraLine(const std::string& word)
    {
        static const UnsignedKey unsignedKeys[] = {
            {"BumpsRoughness", 3, "Missing roughness.  Example: BumpsRoughness 0.\n",
             "Flora bumps roughness is an int starting from 0.\n", "Unexpected characters after flora bumps roughness.\n",
             &PixTerrainFloraDefiner::setBumpsRoughness},
            {"MinSlope", 255, "Missing slope.  Example: MinSlope 4.\n", "MinSlope is from 0.255, typically a small number.\n",
             "Unexpected characters after MinSlope.\n", &PixTerrainFloraDefiner::setMinSlope},
            {"MaxSlope", 255, "Missing slope.  Example: MaxSlope 75.\n",
             "MaxSlope is from 0.255, typically a medium number like 75.\n", "Unexpected characters after MaxSlope.\n",
             &PixTerrainFloraDefiner::setMaxSlope},
            {"ArtMapOpacity", 255, "Missing opacity.  Example: ArtMapOpacity 128.\n",
             "ArtMapOpacity is from 0.255, typically 128.\n", "Unexpected characters after ArtMapOpacity.\n",
             &PixTerrainFloraDefiner::setArtMapOpacity},
        };
        static const DoubleKey doubleKeys[] = {
            {"BumpsGrade", 0.0, 1.0, "Missing bumps grade.  Example: BumpsGrade 0.2.\n",
             "Bumps grade is either is from 0.0 to 1.0.\n", "Unexpected characters after bumps grade.\n",
             &PixTerrainFloraDefiner::setBumpsGrade},
            {"NoiseWeight", 0.0, 1.0, "Missing noise weight.  Example: NoiseWeight 1.0.\n",
             "Noise Weight should be from 0.0 to 1.0.\n", "Unexpected characters after noise weight.\n",
             &PixTerrainFloraDefiner::setNoiseWeight},
            {"ColorRampHeightRange", 0.001, 10000.0, "Missing height range.  Example: ColorRampHeightRange 1000.0.\n",
             "ColorRampHeightRange is from 0.001 to 10000.0.\n", "Unexpected characters after ColorRampHeightRange.\n",
             &PixTerrainFloraDefiner::setColorRampHeightRange},
        };
        if (word == "EndFlora") {
            lineEnd("Unexpected characters after EndFlora.\n");
            state_ = Top;
            return;
        }
        for (const UnsignedKey& k : unsignedKeys)
            if (word == k.word) {
                uint32_t v;
                if (!readUnsigned(&v))
                    throw Failure{k.missing};
                if (v > k.limit)
                    throw Failure{k.range};
                lineEnd(k.trailing);
                (definer_->*k.set)(flora_, int(v));
                return;
            }
        for (const DoubleKey& k : doubleKeys)
            if (word == k.word) {
                double v;
                if (!readDouble(&v))
                    throw Failure{k.missing};
                if (!(v >= k.low && v <= k.high))
                    throw Failure{k.range};
                lineEnd(k.trailing);
                (definer_->*k.set)(flora_, v);
                return;
            }
        if (word == "BumpsDiameter") {
            double v;
            if (!readDouble(&v))
                throw Failure{"Missing diameter.  Example: BumpsDiameter 2.25.\n"};
            if (v != 2.25 && v != 1.12 && v != 0.56 && v != 0.28 && v != 0.14 && v != 0.07 && v != 0.0)
                throw Failure{"Flora diameter is either 2.25, 1.12, 0.56, 0.28, 0.14, 0.07, or 0.0.\n"};
            lineEnd("Unexpected characters after diameter.\n");
            definer_->setBumpsDiameter(flora_, v);
        } else if (word == "TexelSize") {
            uint32_t v;
            if (!readUnsigned(&v))
                throw Failure{"Missing texel size.  Example: TexelSize 4.\n"};
            if (v != 4 && v != 8 && v != 16)
                throw Failure{"Flora texel size (in integer centimeters) is 4, 8, or 16.\n"};
            lineEnd("Unexpected characters after flora texel size.\n");
            definer_->setTexelSize(flora_, int(v));
        } else if (word == "ColorRamp") {
            uint32_t v;
            if (!readUnsigned(&v))
                throw Failure{"Missing color ramp number.  Example: ColorRamp 0.\n"};
            if ((v & 1) || v > 126)
                throw Failure{"Flora color ramp pair must be an even number from 0..126.\n"};
            lineEnd("Unexpected characters after color ramp pair number.\n");
            definer_->setColorRamp(flora_, int(v));
        } else if (word == "Ambient" || word == "NominalColor") {
            const bool ambient = word == "Ambient";
            uint32_t c[3];
            for (uint32_t& v : c) {
                if (!readUnsigned(&v))
                    throw Failure{ambient ? "Missing color value.  Example: Ambient 20 20 20.\n"
                                          : "Missing color value.  Example: NominalColor 235 235 235.\n"};
                if (v > 255)
                    throw Failure{"Color value should be from 0..255.\n"};
            }
            lineEnd("Unexpected characters after color value.\n");
            const uint32_t rgb = c[0] << 16 | c[1] << 8 | c[2];
            if (ambient) {
                definer_->setAmbient(flora_, rgb);
                definer_->setDiffuse(flora_, (255 - c[0]) << 16 | (255 - c[1]) << 8 | (255 - c[2]));
            } else {
                definer_->setNominalColor(flora_, rgb);
            }
        } else if (word == "Name") {
            std::u16string name;
            if (!readQuoted(&name))
                throw Failure{"Bad name. Example: Name \"Dirt\".\n"};
            definer_->setFloraName(flora_, name.c_str());
            lineEnd("Unexpected characters after name.\n");
        } else if (word == "ArtMapArray") {
            std::vector<uint32_t> indexes;
            uint32_t v;
            while (readUnsigned(&v)) {
                if (indexes.size() == 16)
                    throw Failure{"Only 16 selections allowed.\n"};
                indexes.push_back(v);
            }
            lineEnd("Unexpected characters after art map selection array.\n");
            if (indexes.empty())
                throw Failure{"Must have 1..16 indexes.  You can make them all the same if you want.\n"};
            for (uint32_t index : indexes)
                if (index >= definedArtMaps_.size())
                    throw Failure{"Art map selection out of range of defined art maps.\n"};
            for (uint32_t index : indexes)
                if (definedArtMaps_[index] != definedArtMaps_[indexes[0]])
                    throw Failure{"Art map selections for a particular flora must all have the same width.\n"};
            int all[16];
            for (int k = 0; k < 16; ++k)
                all[k] = int(indexes[std::min<size_t>(size_t(k), indexes.size() - 1)]);
            definer_->setArtMapArray(flora_, all, 16, true);
        } else {
            throw Failure{"Unexpected string.\n"};
        }
    }

    const u8* p_;
    const u8* end_;
    const u8* begin_;
    PixTerrainFloraDefiner* definer_;
    State state_ = Top;
    int flora_ = 0;
    int64_t floraBlocks_ = 0;
    int64_t artMapCount_ = 0;
    uint64_t widthSquares_ = 0;
    std::vector<int> artMapWidths_;
    std::vector<int> definedArtMaps_;  // widths of the last art map section
};

}  // namespace

bool TerrainParseFloraText(const u8* data, size_t length, PixTerrainFloraDefiner* definer, std::string* error)
{
    Parser parser(data, length, definer);
    try {
        parser.run();
        return true;
    } catch (const Failure& failure) {
        const int line = parser.line();
        // Priority 0 would end the process; a bad file must not stop the client.
        ZLOG(sLog, 1, u"Line %d: %a - %a", line, failure.message, "");
        if (error)
            *error = "Line " + std::to_string(line) + ": " + failure.message + " - ";
        return false;
    }
}
