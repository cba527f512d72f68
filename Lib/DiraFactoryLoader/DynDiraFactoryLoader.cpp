#include "DiraFactoryLoader/DiraPlugin.h"
#include "DiraFactoryLoader/DynDiraFactoryLoader.h"

#include "Dira/DiraFactoryRegistrant.h"
#include "LogApi/Log.h"
#include "Os/OsFile.h"
#include "Os/OsLibrary.h"
#include "ZamtaCore/Heap.h"
#include "ZamtaProcessApi/LocalPath.h"
#include "ZamtaProcessApi/ZamtaRootPath.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>

namespace {

LogFacilityHandle sLog(u"DiraFactoryLoader");

constexpr const char* kFolder = "resources/dlls";

std::atomic<ZamtaAnimalRootCreator> sAnimalRoots{nullptr};
std::atomic<ZamtaFormatStringMarshallerCreator> sMarshallers{nullptr};

bool EndsWithSo(const char* name)
{
    const size_t n = std::strlen(name);
    return n > 3 && std::strcmp(name + n - 3, ".so") == 0;
}

}  // namespace

void SetPluginAnimalRootCreator(ZamtaAnimalRootCreator creator)
{
    sAnimalRoots = creator;
}

void SetPluginFormatStringMarshallerCreator(ZamtaFormatStringMarshallerCreator creator)
{
    sMarshallers = creator;
}

void* PluginAnimalRootCreator()
{
    if (ZamtaAnimalRootCreator c = sAnimalRoots)
        return c();
    ZLOG(sLog, 3, u"DynDiraFactoryLoader: a plug-in asked for an animal root; none can be made yet\n");
    return nullptr;
}

void* PluginFormatStringMarshallerCreator(const char16_t* format)
{
    if (ZamtaFormatStringMarshallerCreator c = sMarshallers)
        return c(format);
    ZLOG(sLog, 3, u"DynDiraFactoryLoader: a plug-in asked for a format-string marshaller; none can be made yet\n");
    return nullptr;
}

bool DiraDll::load(const char* root, const char* folder)
{
    if (library_ != nullptr)
        return true;
    const std::string relative = std::string(folder) + "/" + name_;
    OsTrust trust;
    char error[256];
    library_ = OsLibraryOpenBelow(root, relative.c_str(), &trust, error, sizeof error);
    if (library_ == nullptr) {
        if (trust != OsTrust::Trusted)
            ZLOG(sLog, 3, u"DynDiraFactoryLoader: refusing plug-in %a: %a\n", name_.c_str(), OsTrustText(trust, false));
        else
            ZLOG(sLog, 3, u"DynDiraFactoryLoader: cannot load plug-in %a: %a\n", name_.c_str(), error);
        return false;
    }
    if (auto set = reinterpret_cast<ZamtaSetAnimalRootCreatorExport>(OsLibrarySymbol(library_, "SetAnimalRootCreator")))
        set(PluginAnimalRootCreator);
    if (auto set = reinterpret_cast<ZamtaSetMarshallerFormatStringCreatorExport>(
            OsLibrarySymbol(library_, "SetMarshallerFormatStringCreator")))
        set(PluginFormatStringMarshallerCreator);
    return true;
}

bool DiraDll::unload()
{
    const bool ok = OsLibraryClose(library_);
    if (ok)
        library_ = nullptr;
    return ok;
}

void* DiraDll::makeDiraFactoryFunction()
{
    return OsLibrarySymbol(library_, "MakeDiraFactory");
}

PiDiraFactory* DiraDll::makeDiraFactory()
{
    auto make = reinterpret_cast<ZamtaMakeDiraFactoryExport>(makeDiraFactoryFunction());
    return make != nullptr ? make() : nullptr;
}

DynDiraFactoryLoader::~DynDiraFactoryLoader()
{
    stopOperating();
}

void DynDiraFactoryLoader::setFolder(const char* root)
{
    root_ = root != nullptr ? root : "";
    scanned_ = false;
    stopOperating();
}

void DynDiraFactoryLoader::stopOperating()
{
    for (DiraDll* d : dlls_)
        delete d;
    dlls_.clear();
}

bool DynDiraFactoryLoader::scanFolder()
{
    if (scanned_)
        return true;
    if (root_.empty())
        return false;
    const OsTrust trust = OsFileTrustBelow(root_.c_str(), kFolder, true);
    if (trust != OsTrust::Trusted) {
        // A missing folder is the normal case of an installation without plug-ins.
        if (trust != OsTrust::Missing)
            ZLOG(sLog, 3, u"DynDiraFactoryLoader: refusing the plug-in folder %a/%a: %a\n", root_.c_str(), kFolder,
                 OsTrustText(trust, true));
        return false;
    }
    OsDirectory* dir = OsDirectoryOpenBelow(root_.c_str(), kFolder);
    if (dir == nullptr)
        return false;
    std::vector<std::string> names;
    while (const char* name = OsDirectoryRead(dir, nullptr))
        if (EndsWithSo(name))
            names.emplace_back(name);
    OsDirectoryClose(dir);
    std::sort(names.begin(), names.end());
    if (names.size() > static_cast<size_t>(MaxLibraries)) {
        ZLOG(sLog, 3, u"DynDiraFactoryLoader: %d plug-ins found; only the first %d are loaded\n",
             static_cast<int>(names.size()), MaxLibraries);
        names.resize(MaxLibraries);
    }
    for (const std::string& n : names)
        dlls_.push_back(ZAMTA_NEW_TAG("PDiraDll[ dllNum_ ]", SystemNew, false) DiraDll(n));
    scanned_ = true;
    return true;
}

int DynDiraFactoryLoader::loadAll()
{
    int registered = 0;
    for (DiraDll* d : dlls_) {
        if (!d->load(root_.c_str(), kFolder))
            continue;
        if (auto make = reinterpret_cast<ZamtaMakeDiraFactoryExport>(d->makeDiraFactoryFunction())) {
            // Registrants live as long as the process, like the libraries.
            ZAMTA_NEW_TAG("DiraFactoryRegistrant", SystemNew, true) DiraFactoryRegistrant(make);
            ++registered;
        }
    }
    return registered;
}

namespace {
// The loader lives as long as the process, like its libraries.
DynDiraFactoryLoader* sLoader = nullptr;
}  // namespace

int LoadPluginDiraFactories()
{
    static const int registered = [] {
        const WChar* wide = ZamtaRootPath();
        char root[OsFileNameMax];
        if (wide == nullptr || !LocalPathToUtf8(wide, std::char_traits<WChar>::length(wide), root, sizeof root))
            return 0;
        sLoader = ZAMTA_NEW_TAG("DynDiraFactoryLoader", SystemNew, true) DynDiraFactoryLoader();
        sLoader->setFolder(root);
        if (!sLoader->scanFolder())
            return 0;
        return sLoader->loadAll();
    }();
    return registered;
}

namespace {
// Written once; nothing reads it: the references are what matter.
s64 sBuiltInFactoryReferences = 0;
}  // namespace

void ReferenceBuiltInDiraFactories()
{
    // The built-in kinds that exist so far: the plug-in loader's.
    const void* creators[] = {reinterpret_cast<const void*>(&LoadPluginDiraFactories)};
    s64 sum = 0;
    for (const void* c : creators)
        sum += static_cast<s64>(reinterpret_cast<uintptr_t>(c));
    sBuiltInFactoryReferences = sum;
}
