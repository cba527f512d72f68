// What a plug-in library that adds world-object kinds may export, each optional, all with C names:
//   "MakeDiraFactory"                  -> PiDiraFactory* (), called when the factory is first used
//   "SetAnimalRootCreator"             (ZamtaAnimalRootCreator), called right after loading
//   "SetMarshallerFormatStringCreator" (ZamtaFormatStringMarshallerCreator), called after that
#pragma once

#include "ZamtaBase/ZamtaBase.h"

class PiDiraFactory;

extern "C" {
// Makes the root of a new animated object; its world-object face, or null.
typedef void* (*ZamtaAnimalRootCreator)();
// Makes a marshaller for the format string; null when none can be made.
typedef void* (*ZamtaFormatStringMarshallerCreator)(const char16_t* format);

typedef PiDiraFactory* (*ZamtaMakeDiraFactoryExport)();
typedef void (*ZamtaSetAnimalRootCreatorExport)(ZamtaAnimalRootCreator creator);
typedef void (*ZamtaSetMarshallerFormatStringCreatorExport)(ZamtaFormatStringMarshallerCreator creator);
}

// The creators handed to plug-ins call these; the subsystems that make animated-object roots and
// format-string marshallers set them. Until then each creator answers null and logs one line.
void SetPluginAnimalRootCreator(ZamtaAnimalRootCreator creator);
void SetPluginFormatStringMarshallerCreator(ZamtaFormatStringMarshallerCreator creator);
// The creators as plug-ins receive them.
void* PluginAnimalRootCreator();
void* PluginFormatStringMarshallerCreator(const char16_t* format);
