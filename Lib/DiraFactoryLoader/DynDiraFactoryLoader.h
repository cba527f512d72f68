// Loads the plug-in libraries of the installation ("<root>/resources/dlls/*.so") and registers the
// dira factory each exports, so that the World takes it with the built-in ones when it goes
// operating. Only trusted files are loaded: regular files ending ".so" in a folder that, like each
// file, is owned by the user or root and writable by nobody else, reached below the root without
// leaving it; names in sorted order, at most 128. Refusals are logged; normal loads log nothing.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

#include <string>
#include <vector>

class DiraFactoryRegistrant;
class PiDiraFactory;

// One plug-in library found in the folder.
class DiraDll
{
public:
    explicit DiraDll(std::string name) : name_(std::move(name)) {}
    DiraDll(const DiraDll&) = delete;
    DiraDll& operator=(const DiraDll&) = delete;

    // The file's name in the loader's folder.
    const std::string& path() const { return name_; }
    // Loads the library below root (the folder relative to it) and hands it the two creators it
    // exports setters for. False when refused or not loadable (logged).
    bool load(const char* root, const char* folder);
    bool unload();
    bool isLoaded() const { return library_ != nullptr; }
    // The export "MakeDiraFactory" called, or null when absent.
    PiDiraFactory* makeDiraFactory();
    void* makeDiraFactoryFunction();

private:
    std::string name_;
    void* library_ = nullptr;
};

class DynDiraFactoryLoader
{
public:
    static constexpr int MaxLibraries = 128;

    DynDiraFactoryLoader() = default;
    ~DynDiraFactoryLoader();
    DynDiraFactoryLoader(const DynDiraFactoryLoader&) = delete;
    DynDiraFactoryLoader& operator=(const DynDiraFactoryLoader&) = delete;

    // The installation root (8-bit path); the folder is "resources/dlls" below it.
    void setFolder(const char* root);
    // Finds the libraries; true when the folder could be listed (or had been before).
    bool scanFolder();
    int count() const { return static_cast<int>(dlls_.size()); }
    DiraDll* dll(int index) { return index >= 0 && index < count() ? dlls_[index] : nullptr; }
    // Loads each library found and registers the factory of each that exports one; the number
    // registered.
    int loadAll();
    // Frees the records (the libraries stay loaded).
    void stopOperating();

private:
    std::string root_;
    bool scanned_ = false;
    std::vector<DiraDll*> dlls_;
};

// Scans and loads the installation's plug-ins once (later calls do nothing); main calls it before
// the application starts. The number of factories registered.
int LoadPluginDiraFactories();

// Refers to the creator of every built-in dira factory, so that a link keeps their registrations.
void ReferenceBuiltInDiraFactories();
