#include "TerrainDb/TerrainFloraBumps.h"

void TerrainComputeBumpBytes(int roughnessType, double diameter, double grade, double weight, uint8_t out[10])
{
    static const double Bases[4] = {0.5, 0.65, 0.8, 0.9};
    int e = 18;
    double s = 2.0223377466201784;
    while (diameter < s && e < 26) {
        s *= 0.5;
        ++e;
    }
    const double base = Bases[roughnessType & 3];
    for (int k = 17; k <= 26; ++k) {
        double f = 1.0;
        if (k < e) {
            for (int n = 0; n < e - k; ++n)
                f *= 0.75;
            if (k == 17)
                f *= 2.0;
        } else if (k > e) {
            for (int n = 0; n < k - e; ++n)
                f *= base;
        }
        const double v = grade * (weight * f) * 127.0;
        const int byte = int(v);
        out[k - 17] = uint8_t(byte > 121 ? 121 : (byte < 0 ? 0 : byte));
    }
}

void TerrainDefaultFloraBumps(TerrainFloraBumps* out)
{
    uint8_t bytes[10];
    TerrainComputeBumpBytes(3, 1.12, 0.2, 1.0, bytes);
    for (auto& flora : out->bytes)
        for (int k = 0; k < 10; ++k)
            flora[k] = bytes[k];
}
