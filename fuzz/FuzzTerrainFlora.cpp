// Flora definitions files from arbitrary bytes: the parser reads only within the data, hands the
// definer only values inside the ranges its messages state, reports a failure as a "Line " text,
// and a table filled from an accepted file derives its bump bytes within their bound.
#include "TerrainDb/TerrainFloraBumps.h"
#include "TerrainDb/TerrainFloraTable.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

bool ValidFlora(int flora)
{
    return flora >= 0 && flora <= 255;
}

bool ValidRgb(uint32_t rgb)
{
    return rgb <= 0xFFFFFF;
}

size_t Length(const char16_t* text)
{
    Check(text != nullptr);
    return std::char_traits<char16_t>::length(text);
}

// Checks every value against the parser's stated ranges; art map selections must name maps
// defined before them with one width.
class CheckingDefiner final : public PixTerrainFloraDefiner
{
public:
    void applyDefinitions() override {}
    void abandonDefinitions() override {}
    void setArtMap(int artMap, int width, const char16_t* fileName) override
    {
        Check(artMap >= 0 && artMap < 64);
        Check(width == 16 || width == 32 || width == 64 || width == 128);
        Check(Length(fileName) <= 127);
        if (artMap == 0)
            widths_.clear();
        Check(size_t(artMap) == widths_.size());
        widths_.push_back(width);
    }
    void setArtMapOpacity(int flora, int opacity) override { Check(ValidFlora(flora) && opacity >= 0 && opacity <= 255); }
    void setBumpsRoughness(int flora, int roughness) override
    {
        Check(ValidFlora(flora) && roughness >= 0 && roughness <= 3);
    }
    void setBumpsDiameter(int flora, double d) override
    {
        Check(ValidFlora(flora));
        Check(d == 2.25 || d == 1.12 || d == 0.56 || d == 0.28 || d == 0.14 || d == 0.07 || d == 0.0);
    }
    void setBumpsGrade(int flora, double grade) override { Check(ValidFlora(flora) && grade >= 0.0 && grade <= 1.0); }
    void setNoiseWeight(int flora, double weight) override { Check(ValidFlora(flora) && weight >= 0.0 && weight <= 1.0); }
    void setArtMapArray(int flora, const int indexes[16], int count, bool present) override
    {
        Check(ValidFlora(flora) && count == 16 && present);
        for (int k = 0; k < 16; ++k) {
            Check(indexes[k] >= 0 && size_t(indexes[k]) < widths_.size());
            Check(widths_[size_t(indexes[k])] == widths_[size_t(indexes[0])]);
        }
    }
    void setFloraName(int flora, const char16_t* name) override { Check(ValidFlora(flora) && Length(name) <= 127); }
    void setTexelSize(int flora, int cm) override { Check(ValidFlora(flora) && (cm == 4 || cm == 8 || cm == 16)); }
    void setColorRamp(int flora, int pair) override { Check(ValidFlora(flora) && pair >= 0 && pair <= 126 && pair % 2 == 0); }
    void setColorRampHeightRange(int flora, double range) override
    {
        Check(ValidFlora(flora) && range >= 0.001 && range <= 10000.0);
    }
    void setAmbient(int flora, uint32_t rgb) override { Check(ValidFlora(flora) && ValidRgb(rgb)); }
    void setDiffuse(int flora, uint32_t rgb) override { Check(ValidFlora(flora) && ValidRgb(rgb)); }
    void setNominalColor(int flora, uint32_t rgb) override { Check(ValidFlora(flora) && ValidRgb(rgb)); }
    void setMinSlope(int flora, int slope) override { Check(ValidFlora(flora) && slope >= 0 && slope <= 255); }
    void setMaxSlope(int flora, int slope) override { Check(ValidFlora(flora) && slope >= 0 && slope <= 255); }

private:
    std::vector<int> widths_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    if (size > 100000)
        return 0;
    // An exact copy, so that the sanitizer sees any read past the input.
    const std::vector<u8> bytes(data, data + size);

    CheckingDefiner checker;
    std::string error;
    const bool ok = TerrainParseFloraText(bytes.data(), bytes.size(), &checker, &error);
    if (!ok)
        Check(error.compare(0, 5, "Line ") == 0 && error.size() > 8 && error.compare(error.size() - 3, 3, " - ") == 0);

    // The same bytes into the database's table, with art maps on; it must agree on the outcome.
    TerrainFloraTable table;
    table.setDetailEnabled(true);
    Check(TerrainParseFloraText(bytes.data(), bytes.size(), &table) == ok);
    if (!ok)
        return 0;
    table.applyDefinitions();
    for (int i = 0; i < TerrainFloraCount; ++i) {
        for (uint8_t b : table.bumps().bytes[i])
            Check(b <= 121);
        const int mip = table.mipBase(i);
        Check(mip == 22 || mip == 23 || mip == 24);
        Check(table.heightShift(i) >= 0 && table.heightShift(i) <= 24);
    }
    return 0;
}
