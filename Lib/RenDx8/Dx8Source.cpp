// The Direct3D 8 platform's source of Direct3D: the library is not there on Linux.
#include "Ren/PoDx8Platform.h"

namespace {

bool NoLibrary()
{
    return false;
}

const RenDx8Source kSource{&NoLibrary, nullptr, nullptr, nullptr, nullptr};

struct InstallSource
{
    InstallSource() { RenSetDx8Source(&kSource); }
} gInstallSource;

}  // namespace
