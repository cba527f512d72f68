// The simple reference resolver: named materials answer their maps once loaded; requests wait and
// are re-checked every 0.1 s of the virtual clock, served last to first.
#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "Env/PoxHashingEnvironment.h"
#include "Fid/Fid.h"
#include "Material/ImpMaterialSimpleReferenceResolver1.h"
#include "Material/PixMaterialFactory.h"

#include "MemFileSystem.h"
#include "RecordingTextureFactory.h"
#include "TestLogCapture.h"
#include "VirtualQueue.h"

#include <gtest/gtest.h>

namespace {

class ResolverTest : public ::testing::Test
{
protected:
    ResolverTest()
    {
        FidEnableFidsInThread();
        henv = NewHashingEnvironment();
        env = henv->environment();
        env->setVariable(EventQueueEnvName, vq.queue());
        pox = NewImpMaterialFactory1();
        pox->setRenTextureFactory(&textures);
        pox->setEventQueue(vq.queue());
        pox->setFileSystem(&fs);
        pox->setRootPath(u"Resources/");
        pox->start();
        f = pox->factory();
        control = NewImpMaterialSimpleReferenceResolver1(env);
        resolver = control->hold();
    }
    ~ResolverTest() override
    {
        f->destroy();
        resolver->release();
        henv->deleteMe();
    }
    // A requester whose map index refers to ":target".
    PixMaterial* requester(int mapIndex)
    {
        PixMaterial* m = f->newMaterial(u"requester", StringId());
        EXPECT_EQ(m->addReferenceResolver(control->hold()), 0);
        m->setMapProp(MaterialColorMap, mapIndex == MaterialColorMap ? u":Target" : u"#ff000000");
        if (mapIndex != MaterialColorMap)
            m->setMapProp(mapIndex, u":Target");
        m->updateMaterial();
        return m;
    }
    std::vector<int> resolvedIndexes() const
    {
        std::vector<int> out;
        const std::u16string prefix = u"ImpMaterialSimpleReferenceResolver1::resolveMaterialMapReference( target ) "
                                      u"attempts to resolve mapProp ";
        for (const auto& l : log.lines)
            if (l.message.rfind(prefix, 0) == 0)
                out.push_back(l.message[prefix.size()] - u'0');
        return out;
    }

    PoxHashingEnvironment* henv;
    PixEnvironment* env;
    VirtualQueue vq;
    MemFileSystem fs;
    RecordingTextureFactory textures;
    TestLogCapture log{u"Material"};
    PoxMaterialFactory* pox;
    PixMaterialFactory* f;
    PoxMaterialSimpleReferenceResolver* control;
    PixMaterialReferenceResolver* resolver;
};

TEST_F(ResolverTest, RequestsWaitAndAreServedLastToFirst)
{
    PixMaterial* target = f->newMaterial(u"target", StringId());
    control->addMaterial(target, u"TARGET");
    PixMaterial* a = requester(MaterialColorMap);
    PixMaterial* b = requester(MaterialDetailMap);
    EXPECT_EQ(control->pendingCount(), 1);
    int before = 0;
    EXPECT_EQ(a->getMapSize(MaterialColorMap, &before, nullptr), 1);
    // Re-checked every 0.1 s while the target has not loaded.
    log.lines.clear();
    vq.advance(0.1);
    EXPECT_TRUE(log.has(u"ImpMaterialReferenceResolver1::onEvent()\n"));
    EXPECT_TRUE(log.has(u"ImpMaterialSimpleReferenceResolver1::checkMaterial( target ) isn't loaded\n"));
    // The target loads; the next re-check serves b, then a.
    target->setMapProp(MaterialColorMap, u"#ff00ff00");
    target->setMapProp(MaterialDetailMap, u"#ff0000ff");
    target->updateMaterial();
    pox->step();  // the detail file is missing: loaded as not found
    EXPECT_TRUE(target->isLoaded());
    log.lines.clear();
    vq.advance(0.1);
    EXPECT_EQ(resolvedIndexes(), (std::vector<int>{3, 0}));
    EXPECT_EQ(control->pendingCount(), 0);
    int w = 0;
    EXPECT_EQ(a->getMapSize(MaterialColorMap, &w, nullptr), 0);
    EXPECT_EQ(w, 4);
    EXPECT_EQ(b->getMapSize(MaterialDetailMap, &w, nullptr), 1);  // '#' details have no file: not built
    // No more events once nothing waits.
    log.lines.clear();
    vq.advance(0.5);
    EXPECT_FALSE(log.has(u"ImpMaterialReferenceResolver1::onEvent()\n"));
    a->releaseMaterial();
    b->releaseMaterial();
    target->releaseMaterial();
    pox->step();
    pox->step();
}

TEST_F(ResolverTest, AnswersAndRefusals)
{
    PixMaterial* target = f->newMaterial(u"target", StringId());
    target->setMapProp(MaterialColorMap, u"#ff112233");
    target->updateMaterial();
    control->addMaterial(target, u"target");
    WChar out[8];
    EXPECT_EQ(resolver->resolveMaterialMapReference(nullptr, MaterialColorMap, u"Target", out, 8), 0);
    EXPECT_EQ(std::u16string(out), u"#ff1122");  // cut to the capacity
    EXPECT_EQ(resolver->resolveMaterialMapReference(nullptr, MaterialOpacityMap, u"target", out, 8), 1);
    EXPECT_TRUE(log.has(u"Resolve failed - prop not defined.\n"));
    EXPECT_EQ(resolver->resolveMaterialMapReference(nullptr, MaterialColorMap, u"nobody", out, 8), 1);
    EXPECT_TRUE(log.has(u"ImpMaterialSimpleReferenceResolver1::checkMaterial( nobody ) has no material\n"));
    // A requester that goes away leaves no request behind.
    PixMaterial* r = f->newMaterial(u"r", StringId());
    EXPECT_EQ(r->addReferenceResolver(control->hold()), 0);
    r->setMapProp(MaterialColorMap, u":late");
    r->updateMaterial();
    EXPECT_EQ(control->pendingCount(), 0);  // no material named late yet: nothing to check
    r->releaseMaterial();
    pox->step();
    pox->step();
    PixMaterial* late = f->newMaterial(u"late", StringId());
    late->setMapProp(MaterialColorMap, u"#ff000000");
    late->updateMaterial();
    control->addMaterial(late, u"late");  // would update the destroyed requester if it were kept
    late->releaseMaterial();
    target->releaseMaterial();
}

} // namespace
