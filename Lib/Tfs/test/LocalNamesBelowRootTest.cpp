// Every operation of both local file systems, and the asset reads made through them, follow the
// one rule for names below a root: the same table of names for each.
#include "Asset/PoAssetSimple.h"
#include "Asset/PoxNonPurgableAssetManager.h"
#include "Fid/Fid.h"
#include "Tfs/TfsLocalName.h"

#include "PathRuleTree.h"
#include "TfsTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

using namespace tfstest;

namespace {

// Records what an asset's loader hears.
class AssetHeard final : public PiAssetLoader
{
public:
    void assetNotFound(PiAsset*) override { events.push_back("notfound"); }
    int assetLoaded(PiAsset*, PoTbufChain* chain) override
    {
        events.push_back("loaded");
        bytes = Bytes(chain);
        TbufChainDelete(chain, TBUF_HERE);
        return 0;
    }
    void purgeAsset(PiAsset*) override {}
    int assetSize(PiAsset*) override { return 0; }
    int nonPurgableSize(PiAsset*) override { return 0; }
    std::vector<std::string> events;
    std::string bytes;
};

// Keeps a copy of what a non-purgable asset was given.
class CopyLoader final : public PiNonPurgableAssetLoader
{
public:
    int convertChain(PoTbufChain* chain, const WChar*, void** data, u32* length) override
    {
        auto* copy = new std::string(Bytes(chain));
        TbufChainDelete(chain, TBUF_HERE);
        *data = copy;
        *length = static_cast<u32>(copy->size());
        return 0;
    }
    void freeData(void* data, u32) override { delete static_cast<std::string*>(data); }
};

class LocalNamesBelowRoot : public ::testing::TestWithParam<LocalKind>
{
protected:
    // The events of one read (and the bytes read) or one write of the name.
    std::vector<std::string> read(const std::u16string& name, std::string* bytes = nullptr)
    {
        FileRecorder user;
        PiTfsFile* f = fs->newFile(__FILE__, __LINE__);
        f->setFileUser(&user);
        f->setName(name.c_str());
        f->newReadRequest(TfsReadModeAtomic)->startRequest();
        EXPECT_TRUE(Pump(vq, [&] { return !user.events.empty(); }));
        f->releaseTfsFile();
        if (bytes)
            *bytes = user.bytes;
        return user.events;
    }
    std::vector<std::string> write(const std::u16string& name, TfsWriteMode mode)
    {
        FileRecorder user;
        PiTfsFile* f = fs->newFile(__FILE__, __LINE__);
        f->setFileUser(&user);
        f->setName(name.c_str());
        f->newWriteRequest(mode, Chain("written"))->startRequest();
        EXPECT_TRUE(Pump(vq, [&] { return !user.events.empty(); }));
        f->releaseTfsFile();
        return user.events;
    }
    std::vector<std::string> stat(const std::u16string& name)
    {
        DirRecorder user;
        PixTfsStatRequest* r = fs->newTfsStatRequest(__FILE__, __LINE__);
        r->setName(name.c_str());
        r->setUser(&user);
        r->request()->startRequest();
        EXPECT_TRUE(Pump(vq, [&] { return !user.events.empty(); }));
        return user.events;
    }
    std::vector<std::string> list(const std::u16string& name)
    {
        DirRecorder user;
        PixTfsDirListRequest* r = fs->newTfsDirListRequest(__FILE__, __LINE__);
        r->setName(name.c_str());
        r->setUser(&user);
        r->setStatFiles(true);
        r->request()->startRequest();
        EXPECT_TRUE(Pump(vq, [&] { return !user.events.empty(); }));
        return user.events;
    }
    std::vector<std::string> op(TfsDirOpType type, const std::u16string& name, const std::u16string& newName = u"")
    {
        DirRecorder user;
        PixTfsDirOpRequest* r = fs->newTfsDirOpRequest(__FILE__, __LINE__);
        r->setName(name.c_str());
        r->setNewName(newName.c_str());
        r->setTimes(1000000000, 1000000001);
        r->setUser(&user);
        r->setOpType(type);
        r->request()->startRequest();
        EXPECT_TRUE(Pump(vq, [&] { return !user.events.empty(); }));
        return user.events;
    }
    std::vector<std::string> asset(const std::u16string& name, std::string* bytes = nullptr)
    {
        AssetHeard loader;
        PoAssetSimple* simple = NewAssetSimple();
        simple->setFileSystem(fs);
        simple->setEventQueue(vq.queue());
        if (simple->asset()->setName(name.c_str()) < 0) {
            simple->asset()->deleteMe();
            return {"refused"};
        }
        simple->asset()->setLoader(&loader);
        simple->asset()->start();
        Pump(vq, [&] { return !loader.events.empty(); });
        simple->asset()->deleteMe();
        if (bytes)
            *bytes = loader.bytes;
        return loader.events;
    }

    // What the non-purgable manager (the script files' cache) makes of the name.
    std::vector<std::string> nonPurgable(const std::u16string& name, std::string* bytes = nullptr)
    {
        CopyLoader loader;
        PoxNonPurgableAssetManager* m = NewNonPurgableAssetManager();
        m->setEventQueue(vq.queue());
        m->setFileSystem(fs);
        m->setRoot(u"", false);
        m->setCheckExtensions(false);
        m->setAssetLoader(&loader);
        m->setRunMode(RunModeOperating);
        const unsigned fid = FidActiveFidId();
        NonPurgableAsset* a = m->getAsset(name.c_str(), fid);
        std::vector<std::string> events;
        if (a == nullptr) {
            events.push_back("refused");
        } else {
            Pump(vq, [&] { return a->state() != NonPurgableAssetLoading; });
            events.push_back(a->state() == NonPurgableAssetLoaded ? "loaded" : "failed");
            u32 length = 0;
            if (bytes && a->state() == NonPurgableAssetLoaded)
                *bytes = *static_cast<const std::string*>(a->data(&length));
            a->releaseAsset(fid);
        }
        m->deleteMe();
        return events;
    }

    PathRuleTree tree;
    VirtualQueue vq;
    EitherLocalFs local{GetParam(), vq, tree.rootWide()};
    PiTfsFileSystem* fs = local.fs;
};

using Events = std::vector<std::string>;

TEST_P(LocalNamesBelowRoot, EveryOperationRefusesNamesThatLeaveTheRoot)
{
    const auto outsideTime = std::filesystem::last_write_time(tree.outside() / "secret.txt");
    for (const PathRuleTree::Name& name : tree.refused(false)) {
        std::string bytes;
        const Events readEvents = read(name.name, &bytes);
        ASSERT_EQ(readEvents.size(), 1u) << name.what;
        EXPECT_EQ(readEvents[0].rfind("readerror", 0), 0u) << name.what;
        EXPECT_EQ(bytes, "") << name.what;
        EXPECT_EQ(stat(name.name)[0].rfind("staterror", 0), 0u) << name.what;
        EXPECT_EQ(op(TfsDirOpTypeUtime, name.name), Events{"operror"}) << name.what;
        // The asset refuses a name by its text at once, and one that leads outside when it is read.
        const Events assetEvents = asset(name.name, &bytes);
        EXPECT_TRUE(assetEvents == Events{"refused"} || assetEvents == Events{"notfound"}) << name.what;
        EXPECT_EQ(bytes, "") << name.what;
        const Events cached = nonPurgable(name.name, &bytes);
        EXPECT_TRUE(cached == Events{"refused"} || cached == Events{"failed"}) << name.what;
        EXPECT_EQ(bytes, "") << name.what;
        // Folders named through the name: listed, made, made into, removed, renamed from and to.
        const std::u16string folder = name.name.substr(0, name.name.rfind(u'/') + 1);
        if (!folder.empty() && folder != u"inside/") {
            EXPECT_EQ(list(folder), Events{"listerror"}) << name.what;
            EXPECT_EQ(op(TfsDirOpTypeMkdir, folder + u"made"), Events{"operror"}) << name.what;
            EXPECT_EQ(fs->mkdir((folder + u"made").c_str()), TfsResultHardError) << name.what;
            EXPECT_EQ(op(TfsDirOpTypeTmpfile, folder + u"tmpXXXXXX"), Events{"operror"}) << name.what;
            EXPECT_EQ(op(TfsDirOpTypeUnlink, name.name), Events{"operror"}) << name.what;
            EXPECT_FALSE(fs->removeFile(name.name.c_str())) << name.what;
            EXPECT_EQ(op(TfsDirOpTypeRename, name.name, u"inside/stolen.txt"), Events{"operror"}) << name.what;
            EXPECT_EQ(op(TfsDirOpTypeRename, u"inside/file.txt", folder + u"moved.txt"), Events{"operror"})
                << name.what;
            EXPECT_EQ(op(TfsDirOpTypeRmdir, folder.substr(0, folder.size() - 1)), Events{"operror"}) << name.what;
        }
    }
    for (const PathRuleTree::Name& name : tree.refusedNew()) {
        for (TfsWriteMode mode : {TfsWriteModeTruncateAndReplace, TfsWriteModeAppend}) {
            const Events events = write(name.name, mode);
            ASSERT_EQ(events.size(), 1u) << name.what;
            // Names of these file systems are root-relative: an absolute name lands below the root.
            if (name.name[0] == u'/') {
                EXPECT_EQ(events, Events{"write"}) << name.what;
            } else {
                EXPECT_EQ(events[0].rfind("writeerror", 0), 0u) << name.what;
            }
        }
        if (name.name[0] == u'/') {
            EXPECT_TRUE(std::filesystem::exists(tree.root() / std::filesystem::path(name.name).relative_path()));
        }
    }
    EXPECT_TRUE(tree.outsideUntouched());
    EXPECT_EQ(std::filesystem::last_write_time(tree.outside() / "secret.txt"), outsideTime);
    EXPECT_TRUE(std::filesystem::exists(tree.root() / "inside" / "file.txt"));
    EXPECT_FALSE(std::filesystem::exists(tree.root() / "inside" / "stolen.txt"));
    // A NUL never cuts a name short: the name is refused as a whole.
    const std::u16string nul = tree.refused(true).back().name;
    char out[TfsPathMax];
    const std::string root = tree.root().string();
    EXPECT_FALSE(TfsResolveLocalName(root.c_str(), nul.data(), nul.size(), out, sizeof out));
    EXPECT_TRUE(TfsResolveLocalName(root.c_str(), nul.data(), nul.find(u'\0'), out, sizeof out));
}

TEST_P(LocalNamesBelowRoot, NamesBelowTheRootWorkLinksThatStayIncluded)
{
    for (const PathRuleTree::Taken& taken : PathRuleTree::taken()) {
        std::string bytes;
        const Events events = read(taken.name, &bytes);
        EXPECT_EQ(events, Events{"read 0 " + std::to_string(taken.bytes.size())}) << Narrow(taken.name);
        EXPECT_EQ(bytes, taken.bytes) << Narrow(taken.name);
        EXPECT_EQ(stat(taken.name), Events{"stat"}) << Narrow(taken.name);
        EXPECT_EQ(asset(taken.name, &bytes), Events{"loaded"}) << Narrow(taken.name);
        EXPECT_EQ(bytes, taken.bytes) << Narrow(taken.name);
        EXPECT_EQ(nonPurgable(taken.name, &bytes), Events{"loaded"}) << Narrow(taken.name);
        EXPECT_EQ(bytes, taken.bytes) << Narrow(taken.name);
    }
    EXPECT_EQ(write(u"near.txt", TfsWriteModeAppend), Events{"write"});
    std::string bytes;
    read(u"inside/file.txt", &bytes);
    EXPECT_EQ(bytes, std::string(PathRuleTree::Inside) + "written") << "appended through the link that stays below";
    EXPECT_EQ(write(u"MIXED/new/deeper.txt", TfsWriteModeTruncateAndReplace), Events{"write"});
    EXPECT_TRUE(std::filesystem::exists(tree.root() / "Mixed" / "new" / "deeper.txt"));
    EXPECT_EQ(op(TfsDirOpTypeMkdir, u"inside/made"), Events{"op"});
    EXPECT_EQ(op(TfsDirOpTypeRename, u"Inside/Made", u"inside/renamed"), Events{"op"});
    EXPECT_EQ(op(TfsDirOpTypeRmdir, u"inside/renamed"), Events{"op"});
    EXPECT_EQ(op(TfsDirOpTypeTmpfile, u"inside/tmpXXXXXX"), Events{"op"});
    EXPECT_EQ(op(TfsDirOpTypeUtime, u"near.txt"), Events{"op"});
    EXPECT_EQ(list(u"inside"), Events{"listed"});
    // Removing a link removes the link only, also one that leads outside.
    EXPECT_TRUE(fs->removeFile(u"far.txt"));
    EXPECT_EQ(op(TfsDirOpTypeUnlink, u"out"), Events{"op"});
    EXPECT_FALSE(std::filesystem::is_symlink(tree.root() / "out"));
    EXPECT_TRUE(tree.outsideUntouched());
}

INSTANTIATE_TEST_SUITE_P(Both, LocalNamesBelowRoot, ::testing::Values(LocalKind::Stdio, LocalKind::Async),
                         LocalKindName);

} // namespace
