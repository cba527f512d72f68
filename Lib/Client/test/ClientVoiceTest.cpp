// The full client's voice chain as the client window drives it: the talk key arrives as the
// window's key events.
#include "AppApi/PixUiEventManager.h"
#include "Client/ClientVoice.h"
#include "Voice/PixVoiceWob.h"
#include "VoiceKeyEvents.h"
#include "VoiceRealtimeThread.h"
#include "TestLogCapture.h"
#include "VoiceSenderFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

// The client window's spies: each event goes to every spy.
struct WindowKeys final : PixUiEventManager
{
    void addUiEventSpy(PiUiEventSink* spy) override { spies.push_back(spy); }
    void removeUiEventSpy(PiUiEventSink* spy) override { std::erase(spies, spy); }
    void press(u32 keysym, u32 code, bool down)
    {
        UiEvent e = VoiceKeyEvent(keysym, code, down);
        for (PiUiEventSink* s : spies)
            s->onUiEvent(e);
    }
    std::vector<PiUiEventSink*> spies;
};

TEST(ClientVoiceTest, LeftControlOfTheClientWindowReachesTheVoiceControl)
{
    constexpr u64 Pilot = 42;
    PoxHashingEnvironment* store = NewHashingEnvironment();
    PixEnvironment* env = store->environment();
    RecordingSysMesgSender messages;
    SetSysMesgSender(env, &messages);
    VirtualQueue vq;
    VoiceSoundSystem sound;
    VoiceDirectory directory;
    TestVoiceWob pilotWob;
    directory.put<PixVoiceWob>(Pilot, &pilotWob);
    VoiceRealtimeThread thread;
    WindowKeys keys;

    ClientVoiceServices services;
    services.environment = env;
    services.queue = vq.queue();
    services.sound = &sound;
    services.directory = &directory;
    services.registrar = &thread;
    services.keys = &keys;
    PoxClientVoice* voice = NewClientVoice(services);
    ASSERT_NE(voice, nullptr);
    ASSERT_EQ(keys.spies.size(), 1u);
    voice->setPilotDoid(Pilot);

    // Right Control and Shift are not the talk key: the voice control is not asked.
    keys.press(VoiceControlR, VoiceControlRCode, true);
    keys.press(VoiceShiftL, VoiceShiftLCode, true);
    EXPECT_TRUE(messages.sent.empty());
    // Left Control asks whether the user may talk; without a trained device the switch stays
    // released and the user is told.
    keys.press(VoiceControlL, VoiceControlLCode, true);
    EXPECT_EQ(messages.sent, std::vector<std::string>{"VoiceNoTrainer@42/1"});
    EXPECT_TRUE(voice->voiceControl()->talkReleased());
    keys.press(VoiceControlL, VoiceControlLCode, false);
    EXPECT_TRUE(voice->voiceControl()->talkReleased());

    // Going away takes the key watch back (its port waits for a pass of the real-time thread).
    thread.start(2000);
    voice->deleteMe();
    EXPECT_TRUE(keys.spies.empty());
    thread.stop();
    store->deleteMe();
}

// The client window's focus, as the screen reports it, is the voice control's focus: a loss before
// the voice is made is handed over when it is, and later changes follow until it goes.
TEST(ClientVoiceTest, TheClientWindowsFocusIsTheVoiceControlsFocus)
{
    PoxHashingEnvironment* store = NewHashingEnvironment();
    PixEnvironment* env = store->environment();
    VirtualQueue vq;
    VoiceSoundSystem sound;
    VoiceDirectory directory;
    VoiceRealtimeThread thread;
    ClientVoiceServices services;
    services.environment = env;
    services.queue = vq.queue();
    services.sound = &sound;
    services.directory = &directory;
    services.registrar = &thread;

    TestLogCapture log(u"Voice");
    const auto focusLines = [&log] {
        std::vector<std::string> lines;
        for (const std::string& l : log.narrowLines())
            if (l.find("VoiceMessageSender::setVoiceFocus") != std::string::npos)
                lines.push_back(l);
        return lines;
    };
    ClientVoiceFocus focus;
    EXPECT_TRUE(focus.focus());
    focus.onClientWindowFocus(false);
    PoxClientVoice* voice = NewClientVoice(services);
    ASSERT_NE(voice, nullptr);
    EXPECT_TRUE(focusLines().empty()) << "a voice starts with the focus";
    focus.setVoice(voice);
    EXPECT_EQ(focusLines(), std::vector<std::string>{"4 VoiceMessageSender::setVoiceFocus (0).\n"});
    focus.onClientWindowFocus(true);
    focus.onClientWindowFocus(false);
    EXPECT_EQ(focusLines(), (std::vector<std::string>{"4 VoiceMessageSender::setVoiceFocus (0).\n",
                                                      "4 VoiceMessageSender::setVoiceFocus (1).\n",
                                                      "4 VoiceMessageSender::setVoiceFocus (0).\n"}));
    // Detached, the voice hears nothing more; the window's state is still kept.
    focus.setVoice(nullptr);
    focus.onClientWindowFocus(true);
    EXPECT_EQ(focusLines().size(), 3u);
    EXPECT_TRUE(focus.focus());

    thread.start(2000);
    voice->deleteMe();
    thread.stop();
    store->deleteMe();
}

}  // namespace
