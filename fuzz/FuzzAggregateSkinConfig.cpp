// Aggregate skin configurations from arbitrary bytes: an accepted document has at least one
// component, zero-terminated names, adjacent skins that name other components, feature colour
// names that begin with "fc_", and the size its counts give.
#include "Skute/SkuteAggregateSkinConfig.h"

#include "UnicodeApi/StdlibU.h"

#include <cstdlib>
#include <vector>

namespace {

void CheckName(const WChar (&name)[32])
{
    if (name[31] != 0)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    if (size > 100000)
        return 0;
    // An exact copy, so that the sanitizer sees any read past the input.
    const std::vector<u8> bytes(data, data + size);
    u32 reported = 0;
    SkuteAggregateSkinConfig* config =
        SkuteAggregateSkinConfigLoad(bytes.data(), static_cast<u32>(bytes.size()), &reported);
    if (!config)
        return 0;
    if (config->numComponents == 0 || reported != SkuteAggregateSkinConfigSize(*config))
        std::abort();
    for (u32 i = 0; i < config->numComponents; ++i) {
        const SkuteAggregateSkinComponentDesc& c = config->components[i];
        CheckName(c.jointName);
        CheckName(c.skinName);
        for (u32 n = 0; n < c.numSiblingNames; ++n)
            CheckName(c.siblingNames[n].name);
        for (u32 n = 0; n < c.numPhenomorphNames; ++n)
            CheckName(c.phenomorphNames[n].name);
        for (u32 n = 0; n < c.numAdjacentSkins; ++n) {
            const s32 other = c.adjacentSkins[n];
            if (other < 0 || static_cast<u32>(other) >= config->numComponents || static_cast<u32>(other) == i)
                std::abort();
        }
        if (c.renderMode > SkuteAggregateSkinRenderModeSkinnedAndMorphed)
            std::abort();
        if (c.numSiblingNames != 0)
            (void)AggregateSkinConfigSiblingIndex(config, c.siblingNames[0].name);
        if (c.numPhenomorphNames != 0 &&
            AggregateSkinConfigPhenomorphIndex(config, i, c.phenomorphNames[0].name) != 0)
            std::abort();
    }
    for (u32 n = 0; n < config->numFeatureColors; ++n)
        if (config->featureColors[n].name.isNull() || WcsnicmpU(config->featureColors[n].name.chars(), u"fc_", 3) != 0 ||
            config->featureColors[n].index == -1)
            std::abort();
    SkuteAggregateSkinConfigFree(config);
    return 0;
}
