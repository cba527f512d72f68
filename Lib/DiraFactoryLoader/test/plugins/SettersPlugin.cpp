// A plug-in that exports only the two creator setters; it calls each creator it is given once.
#include "ZamtaBase/ZamtaBase.h"

extern "C" {

typedef void* (*AnimalRootCreator)();
typedef void* (*MarshallerCreator)(const char16_t* format);

namespace {
int sCalls = 0;
void* sAnimalRoot = reinterpret_cast<void*>(1);
void* sMarshaller = reinterpret_cast<void*>(1);
}  // namespace

__attribute__((visibility("default"))) void SetAnimalRootCreator(AnimalRootCreator creator)
{
    ++sCalls;
    sAnimalRoot = creator();
}

__attribute__((visibility("default"))) void SetMarshallerFormatStringCreator(MarshallerCreator creator)
{
    sCalls += 10;
    sMarshaller = creator(u"%d");
}

// 11 once both setters ran, the animal-root setter first; the creators' answers.
__attribute__((visibility("default"))) int PluginSetterCalls()
{
    return sCalls;
}
__attribute__((visibility("default"))) void* PluginCreatorAnswers(int which)
{
    return which == 0 ? sAnimalRoot : sMarshaller;
}
}
