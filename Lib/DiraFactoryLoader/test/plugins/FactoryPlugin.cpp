// A plug-in that exports only its dira factory.
#include "Dira/DiraFactoryRegistrant.h"

namespace {

class PluginFactory final : public PiDiraFactory
{
public:
    StringId typeName() override { return GetStringId(u"PluginTestThing"); }
    unsigned diraHeapSize() override { return 0x20000; }
    unsigned diraLowWaterFids() override { return 0; }
    PiDira* createDira() override { return nullptr; }
};

}  // namespace

extern "C" __attribute__((visibility("default"))) PiDiraFactory* MakeDiraFactory()
{
    static PluginFactory factory;
    return &factory;
}
