// A call's voice in the full client: its voice source goes over a vis session of its own, which
// the user host's connections make for the call's group, beside the pilot's sector connection.
#include "UhostLoopbackFixture.h"

#include "CallClient/PixVoiceCall.h"
#include "Client/ClientVoice.h"
#include "DomainRun.h"
#include "VoiceTestSupport.h"

namespace {

using namespace vistest;
using namespace uhosttest;

struct RecordingStatus final : PixVoiceStatus
{
    void talkSwitchChanged(bool) override {}
    void userStartedSpeaking() override {}
    void userStoppedSpeaking() override {}
    void speakerStarted(u64 doid) override { speakers.push_back(doid); }
    void speakerStopped(u64) override {}
    std::vector<u64> speakers;
};

class ClientCallVoiceTest : public UhostLoopback
{
protected:
    // The pilot logged in on the host; the full client's voice over its connections.
    PoxClientVoice* startVoice()
    {
        host->setPilotDoid(kPilot);
        local.settle();
        ClientVoiceServices services;
        services.environment = env;
        services.queue = local.vq.queue();
        services.sound = &sound;
        services.directory = &directory;
        services.connector = connector.get();
        services.registrar = threadedFactory->realtimeRegistrar();
        return NewClientVoice(services);
    }
    // A call's voice for group 77 once its session has been asked for (null when it never is).
    PixVoiceSource* openCall(PoxClientVoice* voice, RecordingStatus* status)
    {
        const size_t asked = visMan.calls.size();
        PixVoiceSource* source = voice->voiceCallFactory()->newVoiceSource(local.address, 77, status);
        if (source == nullptr)
            return nullptr;
        local.settle();
        if (!pump([&] { return visMan.calls.size() > asked; })) {
            source->release();
            return nullptr;
        }
        return source;
    }

    VoiceSoundSystem sound;
    VoiceDirectory directory;
};

TEST_P(ClientCallVoiceTest, ACallsVoiceSourceAsksForTheGroupsSessionForThePilot)
{
    PoxClientVoice* voice = startVoice();
    ASSERT_NE(voice, nullptr);

    RecordingStatus status;
    PixVoiceSource* source = openCall(voice, &status);
    ASSERT_NE(source, nullptr);
    const FakeServiceCall& request = visMan.calls.back();
    EXPECT_EQ(request.command, u"newSession");
    EXPECT_EQ(request.authDoid, kPilot);
    const std::string query = NarrowText(request.query.c_str());
    EXPECT_NE(query.find("group=77"), std::string::npos) << query;
    // The call's session is no sector connection of the host.
    EXPECT_EQ(connector->connectionCount(), 1u);

    // The call ends: its sender goes on the real-time thread's next pass, and its session (still
    // waiting for its answer) with it, on the main thread.
    const int cancels = visMan.cancels;
    source->release();
    EXPECT_TRUE(pump([&] { return visMan.cancels > cancels; }));
    voice->deleteMe();
}

// The call manager asks for a call's voice from its own code: what the voice keeps for the call
// is not on that code's domain heap, and outlives a fault that ends the domain.
TEST_P(ClientCallVoiceTest, ACallsVoiceOutlivesTheDomainThatAskedForIt)
{
    PoxClientVoice* voice = startVoice();
    ASSERT_NE(voice, nullptr);
    const size_t asked = visMan.calls.size();

    RecordingStatus status;
    PixVoiceSource* source = nullptr;
    DomainRun calls;
    calls([&] { source = voice->voiceCallFactory()->newVoiceSource(local.address, 77, &status); });
    calls.end();
    ASSERT_NE(source, nullptr);
    local.settle();
    ASSERT_TRUE(pump([&] { return visMan.calls.size() > asked; }));
    source->setGains(0.5, 1.0);
    source->start();
    source->stop();
    const int cancels = visMan.cancels;
    source->release();
    EXPECT_TRUE(pump([&] { return visMan.cancels > cancels; }));
    voice->deleteMe();
}

// The client's voice goes while a call still has its voice (shutdown: the voice before the call
// manager): the call's session ends with it, and the source the call still holds stays safe to
// drive and to release afterwards.
TEST_P(ClientCallVoiceTest, ACallStillActiveWhenTheVoiceGoesEndsItsSessionAndKeepsItsSourceSafe)
{
    PoxClientVoice* voice = startVoice();
    ASSERT_NE(voice, nullptr);

    RecordingStatus status;
    PixVoiceSource* source = openCall(voice, &status);
    ASSERT_NE(source, nullptr);
    source->start();

    const int cancels = visMan.cancels;
    voice->deleteMe();
    EXPECT_TRUE(pump([&] { return visMan.cancels > cancels; }));
    local.settle();

    // The call manager ends its calls later.
    source->setGains(0.5, 1.0);
    source->stop();
    source->release();
    local.settle();
}

// The voice runs on the threaded router's real-time thread.
INSTANTIATE_TEST_SUITE_P(Threaded, ClientCallVoiceTest, ::testing::Values(RouterKind::Threaded),
                         [](const ::testing::TestParamInfo<RouterKind>& info) { return RouterKindName(info.param); });

}  // namespace
