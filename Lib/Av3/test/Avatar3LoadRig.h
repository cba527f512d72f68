// An avatar with what its skeleton and skin are made of: a model loader, the aggregate skin
// configuration manager, the skute factory and texture manager over one memory file system on a
// virtual clock, a recording material factory and (when shown) a viewer. The files are written
// here by the model writer, the skute writer and as configuration text: a 32-joint "ft0" skeleton,
// an eight-component configuration and a small skute for each default garment of "ft0".
#pragma once

#include "Av3/Avatar3.h"
#include "Av3/Avatar3Looks.h"

#include "Dira/DiraFactoryRegistrant.h"
#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "Fid/Fid.h"
#include "Script/FidSafeScriptFactory.h"
#include "Skute/AggregateSkinConfigAssetManager.h"
#include "Skute/ImpSkuteAggregateSkinFactory.h"
#include "Som/SomAssetWriter1.h"
#include "Tbuf/PoTbuf.h"
#include "Tex/TexAssetManager.h"
#include "ZamtaProcessApi/LocalFile.h"

#include "Av3TestJoints.h"
#include "RecordingTextureFactory.h"
#include "RecordingViewer.h"
#include "ScratchFolder.h"
#include "SkuteTestWriter.h"
#include "SomLoadRig.h"
#include "StubDiraAdmin.h"
#include "StubDiraMan.h"
#include "TestWobClock.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// The skeleton as a model file of the model writer: joint positions in the model's space, the
// parents and names with the file's master root in front, and one small triangle.
inline std::string Avatar3TestSkeletonModel(const std::vector<Av3TestJoint>& joints)
{
    const u32 n = static_cast<u32>(joints.size());
    std::vector<Triple> positions(n);
    for (u32 i = 0; i < n; ++i) {
        positions[i] = joints[i].offset;
        if (joints[i].parent >= 0)
            positions[i].add(positions[static_cast<u32>(joints[i].parent)]);
    }
    std::vector<std::u16string> names = {u"master"};
    std::vector<u32> parents = {0};
    for (u32 i = 0; i < n; ++i) {
        // The top of the spine is the head.
        const std::string name = i == 12 ? "Head" : "joint" + std::to_string(i);
        names.emplace_back(name.begin(), name.end());
        parents.push_back(static_cast<u32>(joints[i].parent + 1));
    }
    std::vector<const WChar*> namePointers;
    for (const std::u16string& name : names)
        namePointers.push_back(name.c_str());
    std::vector<FastOri> orientations(n + 1);
    for (FastOri& o : orientations)
        o.setIdentity();

    ScratchFolder folder;
    const std::string path = (folder.path / "skeleton.model").string();
    const std::u16string widePath(path.begin(), path.end());
    PixSomWriter* w = GetSomAssetWriter();
    w->setPathName(GetStringId(widePath.c_str()));
    w->beginFile();
    w->setSkeleton(n, positions.data());
    w->setJointArrays(n + 1, namePointers.data(), parents.data(), orientations.data());
    PixSomComponentWriter* c = w->beginComponent();
    c->beginTriangleList();
    c->setFileVertexFormat(41);
    c->setRenVertexFormat(41);
    c->addVertexPnt(Triple(0, 0, 0), Triple(0, 1, 0), 0, 0);
    c->addVertexPnt(Triple(0.1, 0, 0), Triple(0, 1, 0), 1, 0);
    c->addVertexPnt(Triple(0, 0, 0.1), Triple(0, 1, 0), 0, 1);
    for (u32 i = 0; i < 3; ++i)
        c->addIndex(i);
    EXPECT_EQ(c->endTriangleList(), 0);
    w->endComponent();
    w->beginLod(100.0);
    w->addGeometry(0);
    w->endLod();
    EXPECT_EQ(w->endFile(), Ok) << std::u16string(w->errorText()).size();
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// An aggregate skin configuration of eight skinned components on the root joint, each with one
// phenomorph and one texture slot.
inline std::string Avatar3TestSkinConfig(int components = 8)
{
    std::string xml = "<SkuteAggregateSkinConfig><ComponentArray>";
    for (int c = 0; c < components; ++c)
        xml += "<SkuteAggregateSkinComponentDesc><RenderMode>SkuteAggregateSkinRenderModeSkinned</RenderMode>"
               "<SkinName>part" + std::to_string(c) + "</SkinName><JointName>joint0</JointName>"
               "<PhenomorphNameArray><MorphTargetName>p</MorphTargetName></PhenomorphNameArray>"
               "<MaterialArray><Name>m" + std::to_string(c) + "</Name></MaterialArray>"
               "</SkuteAggregateSkinComponentDesc>";
    return xml + "</ComponentArray></SkuteAggregateSkinConfig>";
}

// Eight components of the render mode ("Null": rigid on their joints, "Skinned"), each on the
// joint `joints` names (the root past its end) and in the feature colour its table names: head in
// the skin tone (0), hair (10), upper body (5), lower body (3), shoes (13), then 1, 2 and 6; the
// material of component c is "fc_part<c>".
inline std::string Avatar3FeatureColourSkinConfig(const char* renderMode, const std::vector<int>& joints = {})
{
    const int colors[8] = {0, 10, 5, 3, 13, 1, 2, 6};
    std::string xml = "<SkuteAggregateSkinConfig><ComponentArray>";
    for (int c = 0; c < 8; ++c)
        xml += std::string("<SkuteAggregateSkinComponentDesc><RenderMode>SkuteAggregateSkinRenderMode") + renderMode +
               "</RenderMode><SkinName>part" + std::to_string(c) + "</SkinName><JointName>joint" +
               std::to_string(c < static_cast<int>(joints.size()) ? joints[c] : 0) + "</JointName>"
               "</SkuteAggregateSkinComponentDesc>";
    xml += "</ComponentArray><FeatureColorMaterialArray>";
    for (int c = 0; c < 8; ++c)
        xml += "<FeatureColorMaterial><Name>fc_part" + std::to_string(c) + "</Name><Index>" +
               std::to_string(colors[c]) + "</Index></FeatureColorMaterial>";
    return xml + "</FeatureColorMaterialArray></SkuteAggregateSkinConfig>";
}

// A skute of one triangle with the material "m<skin>".
inline std::string Avatar3TestSkute(int skin)
{
    SkuteTestFile f;
    const std::string material = "m" + std::to_string(skin);
    f.materials = {std::u16string(material.begin(), material.end())};
    SkuteTestLod lod;
    lod.vertexBuffer.numVertices = 3;
    lod.vertexBuffer.positions = {{0, 0, 0}, {0.25, 0, 0}, {0, 0.25, 0}};
    lod.vertexBuffer.indexBuffers = {{0, {0, 1, 2}}};
    f.lods.push_back(lod);
    const std::vector<u8> bytes = SkuteTestWriter::write(f);
    return std::string(bytes.begin(), bytes.end());
}

// Hands the avatar a state record as its host would.
inline bool Avatar3LoadRigFeed(Avatar3* avatar, const Avatar3Dasp& record)
{
    PoTbuf* tbuf = Avatar3DaspMarshal(record);
    if (tbuf == nullptr)
        return false;
    const bool taken = avatar->daspSink()->takeDasp(tbuf, 0, tbuf->length());
    if (!taken)
        tbuf->deleteMe(TBUF_HERE);
    return taken;
}

class Avatar3LoadRig
{
public:
    static constexpr u64 Doid = 0x1234;

    Avatar3LoadRig()
    {
        env = models.env;
        host.admins[Doid] = &admin;
        env->setVariable(DiraManEnvName, static_cast<PixDiraMan*>(&host));
        env->setVariable(WobClockEnvName, static_cast<WobClock*>(&clock));
        env->setVariable(EventQueueEnvName, models.vq.queue());
        env->setVariable(FileSystemResourcesEnvName, &models.files);
        env->setVariable(MaterialFactoryEnvName, static_cast<PixMaterialFactory*>(&models.materials));
        clock.currentStepNumber = 1000;
        models.files.putFile(u"/Resources/av/ft0.skeleton", Avatar3TestSkeletonModel(Av3TestJoints()));
        models.files.putFile(u"/Resources/av/ft0.agsc", Avatar3TestSkinConfig());
        const Avatar3DefaultClothing& ft0 = Avatar3DefaultClothingFor(u"ft0", 0);
        for (int s = 0; s < 5; ++s)
            models.files.putFile(u"/Resources/av/ft0/" + std::u16string(Avatar3AssetNames::SkinFolder(s)) + u"/" +
                                     ft0.skute[0][s] + u".skute",
                                 Avatar3TestSkute(s));
        configs = NewAggregateSkinConfigAssetManager();
        configs->setEnvironment(env);
        configs->setMemoryBudget(1000000);
        configs->setRunMode(RunModeOperating);
        env->setVariable(AggregateSkinConfigAssetManagerEnvName, configs->aggregateSkinConfigAssetManager(), true);
        textures = NewTexAssetManager();
        textures->setEventQueue(models.vq.queue());
        textures->setTextureFactory(&textureFactory);
        textures->setRunMode(RunModeOperating);
        env->setVariable(GetStringId(u"contentTexAssetManager"), textures->manager());
        skutes = NewImpSkuteAggregateSkinFactory(&models.files, nullptr, env);
    }
    ~Avatar3LoadRig()
    {
        delete avatar;
        if (MyFidScriptEngineIfExists(env) != nullptr)
            DeleteMyFidScriptEngine(env);
        DeleteDefaultScriptFactory(env);
        SetViewer(env, nullptr);
        skutes->deleteMe();
        textures->deleteMe();
        env->setVariable(AggregateSkinConfigAssetManagerEnvName, nullptr, true);
        configs->setRunMode(RunModeReboot);
        configs->deleteMe();
    }
    Avatar3LoadRig(const Avatar3LoadRig&) = delete;
    Avatar3LoadRig& operator=(const Avatar3LoadRig&) = delete;

    // An avatar of the doid, operating as a clone; shown in a process with a viewer or not.
    Avatar3* makeAvatar(bool shown)
    {
        if (shown)
            SetViewer(env, &viewer);
        avatar = static_cast<Avatar3*>(Avatar3Factory()->createDira());
        avatar->setEnvironment(env);
        avatar->setDoid(Doid);
        avatar->setRunMode(RunModeOperating);
        avatar->setDiraType(2);
        return avatar;
    }
    // One world step of the avatar with the loaders given their time.
    void step()
    {
        models.settle();
        avatar->step();
    }

    SomLoadRig models;
    PixEnvironment* env = nullptr;
    StubDiraMan host;
    struct Admin final : StubDiraAdmin
    {
        void setLabel(const StringId& text) override { labels.push_back(text); }
        std::vector<StringId> labels;
    } admin;
    TestWobClock clock;
    AggregateSkinConfigAssetManager* configs = nullptr;
    RecordingTextureFactory textureFactory;
    PoxTexAssetManager* textures = nullptr;
    ImpSkuteAggregateSkinFactory* skutes = nullptr;
    RecordingViewer viewer;
    Avatar3* avatar = nullptr;
};
