/*
 * Keeps raw flora and art map settings and turns them into the data that painting and refinement
 * read. The setters only change the raw definitions; applyDefinitions then loads the art maps and
 * fills the bump bytes, names and derived records from them. A setter called afterwards therefore
 * shows in those results only after the next apply. The loader has to be set before applying, and
 * the detail switch before the art map arrays are handed in.
 */
#include "TerrainDb/TerrainFloraTable.h"

#include "TerrainDb/TerrainFloraBumps.h"
#include "ZamtaProcessApi/LocalFile.h"

#include <algorithm>
#include <memory>

TerrainFloraTable::TerrainFloraTable()
{
    reset();
    TerrainDefaultFloraBumps(&bumps_);
}

void TerrainFloraTable::reset()
{
    for (TerrainFloraDefinition& d : defs_) {
        d.name = u"Dirt";
        d.roughness = 3;
        d.diameter = 1.12;
        d.grade = 0.2;
        d.noiseWeight = 1.0;
        std::fill(std::begin(d.artMaps), std::end(d.artMaps), 0);
        d.artMapsPresent = true;
        d.heightRange = 1000.0;
        d.colorRamp = 0;
        d.ambient = 0x141414;
        d.diffuse = 0xEBEBEB;
        d.minSlope = 4;
        d.maxSlope = 225;
        d.opacity = 128;
        d.nominalColor = 0xEBEB28;
        d.texelSize = 4;
    }
    // Definitions default to art map 0, so this entry backs every flora that names no art maps;
    // width 0 in the others keeps applyDefinitions from loading them.
    artMaps_[0] = {u"Resources/Som/White16x16.jpg", 16};
    for (int i = 1; i < ArtMapCount; ++i)
        artMaps_[i] = {u"Not loaded", 0};
}

void TerrainFloraTable::setArtMap(int artMap, int width, const char16_t* fileName)
{
    if (artMap >= 0 && artMap < ArtMapCount)
        artMaps_[artMap] = {fileName, width};
}

void TerrainFloraTable::setArtMapArray(int flora, const int indexes[16], int, bool present)
{
    TerrainFloraDefinition& d = defs_[flora & 255];
    // Without detail each slot gets 0xFFFF, which the mask of 63 in applyDefinitions turns into
    // record 63; the cleared present flag keeps painting from sampling it.
    for (int k = 0; k < 16; ++k)
        d.artMaps[k] = detail_ ? indexes[k] : 0xFFFF;
    d.artMapsPresent = detail_ && present;
}

void TerrainFloraTable::setFloraName(int flora, const char16_t* name)
{
    std::u16string text(name);
    if (text.size() > 127)
        text.resize(127);
    defs_[flora & 255].name = text;
}

void TerrainFloraTable::applyDefinitions()
{
    // Cleared first, so an entry that is not loaded this time keeps nothing from an earlier apply.
    for (TerrainArtMapRecord& r : artRecords_)
        r.clear();
    if (loader_)
        for (int i = 0; i < ArtMapCount; ++i)
            if (artMaps_[i].width > 0)
                loader_(artMaps_[i].fileName, artMaps_[i].width, &artRecords_[i]);
    for (int i = 0; i < TerrainFloraCount; ++i) {
        const TerrainFloraDefinition& d = defs_[i];
        TerrainComputeBumpBytes(d.roughness, d.diameter, d.grade, d.noiseWeight, bumps_.bytes[i]);
    }
    auto split = [](uint32_t rgb, int out[3]) {
        out[0] = int((rgb >> 16) & 0xFF);
        out[1] = int((rgb >> 8) & 0xFF);
        out[2] = int(rgb & 0xFF);
    };
    for (int i = 0; i < DefinitionCount; ++i) {
        const TerrainFloraDefinition& d = defs_[i];
        TerrainFloraDerived& r = derived_[i];
        names_[i] = d.name;
        r.colorRamp = d.colorRamp;
        r.heightShift = heightShift(i);
        r.artMapsPresent = d.artMapsPresent;
        for (int k = 0; k < 16; ++k)
            r.artMaps[k] = &artRecords_[d.artMaps[k] & 63];
        r.opacity = d.opacity;
        r.mipBase = mipBase(i);
        // Log2 of the first art map's width, rounded down: 16 gives 4, while 0 or 1 gives 0.
        r.artMapShift = 0;
        for (int w = r.artMaps[0]->width; w > 1; w >>= 1)
            ++r.artMapShift;
        split(d.ambient, r.ambient);
        split(d.diffuse, r.diffuse);
        split(d.nominalColor, r.nominal);
        r.minSlope = d.minSlope;
        r.maxSlope = d.maxSlope;
    }
    applied_ = true;
}

int TerrainFloraTable::mipBase(int index) const
{
    int log2 = 0;
    for (int t = defs_[index & 255].texelSize; t > 1; t >>= 1)
        ++log2;
    // The default texel size 4 has log2 2 and gives 24; sizes between powers of two round down, so
    // 5 gives 24 too.
    return 26 - log2;
}

int TerrainFloraTable::heightShift(int index) const
{
    // The default range 1000.0 becomes 1,000,000, and 13 halvings bring it to 122, the first value
    // not above 128.
    uint64_t v = uint64_t(defs_[index & 255].heightRange * 1000.0);
    int shift = 0;
    while (v > 128) {
        v >>= 1;
        ++shift;
    }
    return shift;
}

bool TerrainParseFloraFile(PixTerrainFloraDefiner* definer)
{
    const char16_t* name = u"Resources/Terrain/FloraDefinitions.txt";
    if (!LocalFileExistsAsObjectName(name))
        return true;
    u64 length = 0;
    std::unique_ptr<u8[]> data(LocalFileBloadAsObjectName(name, &length));
    if (!data)
        return true;
    return TerrainParseFloraText(data.get(), size_t(length), definer);
}
