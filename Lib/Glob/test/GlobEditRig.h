// A glob over recording models and materials, opened for layout editing with an operation log,
// and small description makers for the editor, reader and writer tests.
#pragma once

#include "Env/PixEnvironment.h"
#include "Env/PoxHashingEnvironment.h"
#include "Glob/Glob.h"
#include "GlobTestOwner.h"
#include "RecordingMaterialFactory.h"
#include "RecordingSom.h"
#include "Som/SomAssetManager.h"

#include <string>
#include <vector>

// Builds block and material descriptions and keeps one glob wired to recording factories for the
// tests to edit. The description makers set a few fields over the defaults, and add() puts such a
// description into the glob through the layout edit opened in the constructor. That edit stays
// open until the destructor ends it, so a test that ends it early must store a newly begun one in
// the layout field.
inline GlobCustomMaterialDesc GlobTestMaterial(const std::u16string& colours, const WChar* opacity = u"", u32 mode = 0,
                                               u32 flags = 0)
{
    GlobCustomMaterialDesc d;
    d.colorsLibAndFilename = GetStringId(colours.c_str());
    d.opacityLibAndFilename = GetStringId(opacity);
    d.combinerMode = mode;
    d.flags = flags;
    // The key is computed from the description itself, so the other fields must be filled in
    // first.
    d.name = Glob::customMaterialKey(d);
    return d;
}

inline GlobBlockDesc GlobTestPlaceholder()
{
    GlobBlockDesc d = GlobDefaultBlockDesc();
    d.flags = GlobBlockFlagPlaceholder;
    d.blockFamilyIndex = 0xFFFFFFFFu;
    return d;
}

inline GlobBlockDesc GlobTestBlock(const WChar* bubl, u32 family = 0)
{
    GlobBlockDesc d = GlobDefaultBlockDesc();
    d.bublName = GetStringId(bubl);
    d.blockFamilyIndex = family;
    return d;
}

class GlobEditRig
{
public:
    GlobEditRig()
    {
        henv = NewHashingEnvironment();
        env = henv->environment();
        SetSomAssetManager(&models, env);
        glob = NewGlob();
        glob->setUser(&owner);
        glob->setEnvironment(env);
        glob->setMaterialFactory(&materials);
        log.resize(glob->layoutLogLength());
        layout = glob->beginLayoutEdit(log.data(), 0, false);
    }
    ~GlobEditRig()
    {
        // The edit ends while its glob still exists, and the glob goes before the environment it
        // was given. The factories and owner are members, so they outlive this body.
        layout->endLayoutEdit(false);
        delete glob;
        henv->deleteMe();
    }
    // Adds in one committed operation; answers the block.
    GlobBlock* add(const GlobBlockDesc& desc, u32 count = 0, const GlobCustomMaterialDesc* descs = nullptr)
    {
        GlobBlock* block = nullptr;
        PixGlobLayoutOperation* op = layout->beginOperation();
        const u32 r = op->addBlock(desc, count, descs, &block);
        // Commits even when addBlock answers nonzero; the caller then gets null.
        op->commit();
        return r == 0 ? block : nullptr;
    }
    // The number of custom material table entries in use.
    u32 materialsInUse() const
    {
        u32 n = 0;
        // Adds 0 or 1 per slot: an entry with three references counts once.
        for (u32 i = 0; i < GlobCustomMaterialSlots; ++i)
            n += glob->customMaterial(i).references != 0;
        return n;
    }

    RecordingSomFactory models;
    RecordingMaterialFactory materials;
    PoxHashingEnvironment* henv;
    PixEnvironment* env;
    GlobTestOwner owner;
    Glob* glob;
    std::vector<GlobLogEntry> log;
    PixGlobLayout* layout;
};
