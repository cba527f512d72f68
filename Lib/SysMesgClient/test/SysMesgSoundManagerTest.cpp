// Sounds asked for on the channel's control id 5, over two channel connections joined in memory.
#include "SysMesgClient/SysMesgSoundManager1.h"

#include "AccCommon/WireText.h"
#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "EtpConnection/PoxEtpConnection1.h"
#include "Fid/Fid.h"
#include "LocalServices.h"
#include "MemoryChannelEnd.h"
#include "NarrowText.h"
#include "Sound/PixSoundAssetManager2.h"
#include "TestLogCapture.h"
#include "WireRecordBytes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Sound instances that record what happens to them.
struct RecordingSoundAssets final : PixSoundAssetManager2
{
    // Writes its calls into the list of the asset manager that made it, so events of different
    // instances keep their common order.
    struct Instance final : PixSoundInstance
    {
        Instance(RecordingSoundAssets* a, const StringId& n) : assets(a), name(n) {}
        void releaseSound() override
        {
            // Recorded before the deletion, since both the name and the pointer to the list are
            // members of this object.
            assets->events.push_back(NarrowText(name.chars()) + " released");
            delete this;
        }
        void setSoundMode(SoundMode) override {}
        SoundMode soundMode() override { return SoundMode{}; }
        SoundState soundState() override { return SoundStateNull; }
        StringId soundName() override { return name; }
        void set3dPosition(const Triple&, const Triple&) override {}
        void setVolume(double v) override
        {
            // std::to_string prints six decimals, which is why a volume of 0.3 is expected as
            // "0.300000".
            assets->events.push_back(NarrowText(name.chars()) + " volume " + std::to_string(v));
        }
        double volume() override { return 0; }
        void setPitchBend(double) override {}
        double pitchBend() override { return 0; }
        void notifyToPlay(double) override { assets->events.push_back(NarrowText(name.chars()) + " play"); }
        void notifyToPlayLooping(double) override {}
        void notifyToStop() override {}
        void setSensoryImportance(s32) override {}
        s32 sensoryImportance() override { return 0; }
        void setAudibleRange(double) override {}
        double audibleRange() override { return 0; }
        RecordingSoundAssets* assets;
        StringId name;
    };
    PixSoundInstance* makeSoundInstance(const StringId& n) override
    {
        events.push_back(NarrowText(n.chars()) + " made");
        return new Instance(this, n);
    }
    // Both ways of making an instance leave the same event, so the tests do not depend on which
    // one the manager uses.
    PixSoundInstance* makeSoundInstance2(const StringId& n) override { return makeSoundInstance(n); }
    SoundMicId addMic() override { return SoundMicIdNull; }
    void setPreferredMicHint(SoundMicId) override {}
    void removeMic(SoundMicId) override {}
    void setMicVolume(SoundMicId, double) override {}
    void setMic3dPosition(SoundMicId, const Triple&, const Triple&, const FastOri&) override {}
    PixSoundMic* mic() override { return nullptr; }
    PiStreamingSoundPlayer* makeStreamingSoundPlayer(u32, SoundMode, double) override { return nullptr; }
    PiStreamingSoundRecorder* makeStreamingSoundRecorder(u32, float) override { return nullptr; }
    void set3dSoundsSuppressed(bool) override {}
    // Making, volume, playing and releasing in the order they happened. The order matters as much
    // as the content in the comparisons below.
    std::vector<std::string> events;
};

// A running sound manager on the client side of a memory channel, and the server's end for control
// id 5 to send requests from.
struct SoundRig
{
    SoundRig()
    {
        FidEnableFidsInThread();
        // The services and the sound assets must be in the environment before the manager is given
        // it, because it takes both from there.
        SetEtpServiceManager(env->environment(), &services);
        PutSoundAssetManager2(&assets, env->environment());
        sounds->setEnvironment(env->environment());
        sounds->setRunMode(RunModeOperating);
        client = NewMemoryChannelEnd(local, pair->end(0));
        server = NewMemoryChannelEnd(local, pair->end(1));
        // The server's endpoint is made before the client's connection is announced, so it is in
        // place when the channel settles.
        far = server->castToPixEtpConnection()->newEtpEndpoint(5, &quiet);
        services.open(client->castToPixEtpConnection());
        local.settle();
    }
    ~SoundRig()
    {
        // The manager is stopped and deleted before the channel and the environment go. Deleting
        // it can release a kept sound, which still writes to the assets; as a member, they live
        // until this body is done.
        sounds->setRunMode(RunModeFrozen);
        sounds->deleteMe();
        ReleaseMemoryChannel(far, client, server, pair);
        env->deleteMe();
    }
    // The request as the server sends it: an XML document in the channel's wide text.
    void request(const std::u16string& xml)
    {
        u8* data;
        // The length is in bytes, two for each UTF-16 unit and no terminator: "not xml at all" has
        // 14 units and takes 28 bytes. An empty request is a buffer of 0 bytes.
        PoTbufChain* chain = MakeTbufChain(NewWireTbuf(static_cast<u32>(xml.size() * 2), &data, TBUF_HERE));
        // The chain already holds the buffer, so the text has to be copied in before the chain is
        // sent.
        std::memcpy(data, xml.data(), xml.size() * 2);
        far->sendTbufChain(chain);
        // The request has been fully handled when this returns, so the events can be checked
        // directly.
        local.settle();
    }

    // The server's session expects nothing back, but it still has to delete a chain it receives.
    struct Quiet final : PixEtpSession
    {
        void receiveTbufChain(PoTbufChain* c) override { TbufChainDelete(c, TBUF_HERE); }
        void onEtpConnectionClosed() override {}
    } quiet;
    LocalServices local;
    MemoryChannelServices services;
    RecordingSoundAssets assets;
    PoxHashingEnvironment* env = NewHashingEnvironment();
    PoxSysMesgSoundManager1* sounds = NewSysMesgSoundManager1();
    PoxEtpMemoryTransportPair* pair = NewEtpMemoryTransportPair();
    PoxEtpConnection1* client = nullptr;
    PoxEtpConnection1* server = nullptr;
    PixEtpEndpoint* far = nullptr;
};

// Three requests, the first two for the same sound. The second sets a new volume and plays without
// a new "made" event.
TEST(SysMesgSoundManager1, SameSoundReusesOneInstanceAndAnotherReplacesIt)
{
    SoundRig rig;
    // Starting the manager registered exactly one service.
    ASSERT_EQ(rig.services.services.size(), 1u);
    rig.request(u"<SysMesgSound><Sound>sounds/ding.wav</Sound></SysMesgSound>");
    rig.request(u"<SysMesgSound><Sound>sounds/ding.wav</Sound><Volume>0.3</Volume></SysMesgSound>");
    rig.request(u"<SysMesgSound><Sound>sounds/bell.wav</Sound><Volume>0.25</Volume></SysMesgSound>");
    // The first volume is 1.000000 because that request names none. For the bell, the old instance
    // is released before the new one is made, so two are not held at once.
    EXPECT_EQ(rig.assets.events,
              (std::vector<std::string>{"sounds/ding.wav made", "sounds/ding.wav volume 1.000000", "sounds/ding.wav play",
                                        "sounds/ding.wav volume 0.300000", "sounds/ding.wav play",
                                        "sounds/ding.wav released", "sounds/bell.wav made",
                                        "sounds/bell.wav volume 0.250000", "sounds/bell.wav play"}));
}

// The volume lies one level deeper than the sound and comes before it, and the root has another
// name; neither position nor root name matters.
TEST(SysMesgSoundManager1, ValuesAreFoundAnywhereInTheTree)
{
    SoundRig rig;
    rig.request(u"<Outer><Inner><Deeper><Volume>0.5</Volume></Deeper><Sound>chime</Sound></Inner></Outer>");
    EXPECT_EQ(rig.assets.events, (std::vector<std::string>{"chime made", "chime volume 0.500000", "chime play"}));
}

// A volume alone, text that does not parse and an empty buffer. Even making an instance would
// leave an event, so an empty list shows that the requests stopped before that.
TEST(SysMesgSoundManager1, RequestsWithoutASoundOrNotXmlPlayNothing)
{
    SoundRig rig;
    rig.request(u"<SysMesgSound><Volume>0.5</Volume></SysMesgSound>");
    rig.request(u"not xml at all");
    rig.request(u"");
    EXPECT_TRUE(rig.assets.events.empty());
}

TEST(SysMesgSoundManager1, NamesLeavingTheResourcesAreRefused)
{
    TestLogCapture log(u"SysMesgSoundClient");
    SoundRig rig;
    // Four ways out of the resource folder: a leading "..", one that climbs out midway, an
    // absolute path and a backslash form. In "sounds/../../x.wav" the first ".." only undoes
    // "sounds"; the second leaves the root.
    const std::u16string names[] = {u"../secret.wav", u"sounds/../../x.wav", u"/etc/passwd", u"..\\up.wav"};
    for (const std::u16string& name : names)
        rig.request(u"<SysMesgSound><Sound>" + name + u"</Sound></SysMesgSound>");
    EXPECT_TRUE(rig.assets.events.empty());
    // One log line for each of the four names.
    EXPECT_EQ(log.count(u"refused the sound name"), 4);
}

// The environment holds no sound assets here. The manager still registers its service when started
// and takes it back when stopped.
TEST(SysMesgSoundManager1, WithoutSoundAssetsNothingPlaysAndStoppingLeavesTheService)
{
    FidEnableFidsInThread();
    MemoryChannelServices services;
    PoxHashingEnvironment* env = NewHashingEnvironment();
    SetEtpServiceManager(env->environment(), &services);
    PoxSysMesgSoundManager1* sounds = NewSysMesgSoundManager1();
    sounds->setEnvironment(env->environment());
    sounds->setRunMode(RunModeOperating);
    EXPECT_EQ(services.services.size(), 1u);
    sounds->setRunMode(RunModeFrozen);
    EXPECT_TRUE(services.services.empty());
    sounds->deleteMe();
    env->deleteMe();
}

// Stopping and deleting are told apart: the instance survives the stop and is released only by the
// deletion.
TEST(SysMesgSoundManager1, TheKeptInstanceIsReleasedWithTheManager)
{
    SoundRig rig;
    rig.request(u"<S><Sound>ding</Sound></S>");
    rig.sounds->setRunMode(RunModeFrozen);
    // The last event is still the playing, so nothing was released when the manager was frozen.
    EXPECT_EQ(rig.assets.events.back(), "ding play");
    rig.sounds->deleteMe();
    EXPECT_EQ(rig.assets.events.back(), "ding released");
    // The rig's destructor stops and deletes its manager, so the deleted one is replaced to keep
    // that from touching freed memory.
    rig.sounds = NewSysMesgSoundManager1();
}

} // namespace
