// The race kit's vehicle class file from fuzzed bytes: the first six bytes are the admitted
// classes of the six kinds, the rest is the file. What was read is looked up and typed.
#include "RaceGameLogic/RaceVehicleClassHelper.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    if (size < 6 || size > 16384)
        return 0;
    RaceKitConfig config;
    for (u32 i = 0; i < 6; ++i)
        config.vehiclesAllowed[i] = data[i] % 8;
    RaceVehicleClassHelper classes;
    if (!classes.readBytes(std::string(reinterpret_cast<const char*>(data + 6), size - 6)))
        return 0;
    for (u32 e = 0; e < RaceVehicleClassHelper::Entries; ++e) {
        for (u32 c = 0; c < RaceVehicleClassHelper::Classes; ++c) {
            if (const auto& id = classes.classId(e, c))
                (void)classes.lookup(*id);
        }
    }
    const RaceType type = RaceTypeOf(classes, config);
    (void)RaceTypeText(type);
    (void)RaceVehicleText(type);
    return 0;
}
