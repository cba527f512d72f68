// A reference resolver that keeps named materials and answers their map names once they are
// loaded; requests for materials not yet loaded wait, re-checked every 0.1 s on the event queue,
// and their materials are updated (last request first) when the named material has loaded.
#pragma once

#include "Ren/PixMaterial.h"

class PixEnvironment;

class PoxMaterialSimpleReferenceResolver
{
public:
    virtual void addMaterial(PixMaterial* material, const WChar* name) = 0;
    virtual void removeMaterial(PixMaterial* material) = 0;
    // One more reference; the resolver destroys itself when its count goes from 1 to 0.
    virtual PixMaterialReferenceResolver* hold() = 0;
    // Names still pending.
    virtual int pendingCount() = 0;

protected:
    ~PoxMaterialSimpleReferenceResolver() = default;
};

// Made with count 0, on the environment's event queue.
PoxMaterialSimpleReferenceResolver* NewImpMaterialSimpleReferenceResolver1(PixEnvironment* env);
