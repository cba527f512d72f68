// The Direct3D 8 platform's source of Direct3D: the library is not there on Linux; the render core
// it would make is this module's.
#include "Ren/PoDx8Platform.h"
#include "RenDx8/Dx8RenderCore.h"

namespace {

bool NoLibrary()
{
    return false;
}

const RenDx8Source kSource{&NoLibrary, nullptr, nullptr, nullptr, &Dx8MakeRenderCore};

struct InstallSource
{
    InstallSource() { RenSetDx8Source(&kSource); }
} gInstallSource;

}  // namespace
