/*
 * Drives the voice UI with made-up key, focus and clip-check events and checks what reaches the
 * sender: the talk switch, the messages sent and the voice headers. A key event goes in through
 * the UI's key face, the sender's switch changes, and the next fixture pass turns a block into a
 * header. Notifications back to the UI wait in the queue until it is advanced. Each fixture test
 * must call make() first, since it builds the sender and the UI.
 */
#include "Voice/VoiceUi.h"
#include "VoiceKeyEvents.h"
#include "VoiceSenderFixture.h"

#include <gtest/gtest.h>

namespace {

UiEvent KeyEvent(u32 keysym, u32 xKeyCode, bool down)
{
    return VoiceKeyEvent(keysym, xKeyCode, down);
}

constexpr u32 ControlL = VoiceControlL, ControlR = VoiceControlR, ShiftL = VoiceShiftL;
constexpr u32 ControlLCode = VoiceControlLCode, ControlRCode = VoiceControlRCode, ShiftLCode = VoiceShiftLCode;

// The expected state is 1 for a press of the talk key, 2 for its release and 0 for an event that
// is not about it.
TEST(VoiceTalkKeyTest, OnlyLeftControlIsTheTalkKey)
{
    struct Case
    {
        u32 keysym;
        u32 code;
        bool down;
        int state;
    };
    const Case cases[] = {
        {ControlL, ControlLCode, true, 1},  {ControlL, ControlLCode, false, 2}, {ControlR, ControlRCode, true, 0},
        {ControlR, ControlRCode, false, 0}, {ShiftL, ShiftLCode, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keysym);
        EXPECT_EQ(VoiceTalkKeyState(KeyEvent(c.keysym, c.code, c.down)), c.state);
    }
    // Same key and same direction as the first case; only the event type differs, and that alone
    // must give 0.
    UiEvent character = KeyEvent(ControlL, ControlLCode, true);
    character.type = UiEventTypeCharacter;
    EXPECT_EQ(VoiceTalkKeyState(character), 0);
}

class VoiceUiTest : public ::testing::Test
{
protected:
    // The order matters: the pilot's voice object is in the directory before any key can look for
    // it, and the sender is initialised last because it needs the listener face of the finished
    // UI.
    void make(u32 stage)
    {
        f = std::make_unique<VoiceSenderFixture>(stage);
        f->login();
        directory.put<PixVoiceWob>(VoiceSenderFixture::Pilot, &pilotWob);
        ui = NewVoiceUi(f->sender, &directory, &f->pilots, &ducking, f->env);
        f->sender->init(&f->world, ui->listenerFace());
    }
    // The UI holds the sender and the ducking, so it is destroyed before the members they live in.
    void TearDown() override
    {
        if (ui != nullptr)
            ui->destroy();
    }
    void key(u32 keysym, u32 code, bool down)
    {
        UiEvent e = KeyEvent(keysym, code, down);
        ui->keyFace()->onUiEvent(e);
    }

    std::unique_ptr<VoiceSenderFixture> f;
    VoiceDirectory directory;
    TestVoiceWob pilotWob;
    RecordingDucking ducking;
    PoxVoiceUi* ui = nullptr;
};

TEST_F(VoiceUiTest, LeftControlWithAnUntrainedDeviceKeepsTheSwitchReleased)
{
    make(2);
    key(ControlL, ControlLCode, true);
    EXPECT_TRUE(f->sender->talkReleased());
    EXPECT_EQ(f->messages.sent, std::vector<std::string>{"VoiceNoTrainer@42/1"});
}

TEST_F(VoiceUiTest, AVoiceObjectRefusingVoiceKeepsTheSwitchReleased)
{
    make(3);
    pilotWob.allowed = false;
    key(ControlL, ControlLCode, true);
    EXPECT_TRUE(f->sender->talkReleased());
    // One key press asks the voice object once.
    EXPECT_EQ(pilotWob.asked, std::vector<bool>{false});
    // Without the pilot's voice object the key does nothing either.
    directory.faces.clear();
    // Permission is given again, so the missing directory entry is the only reason left for the
    // switch to stay released.
    pilotWob.allowed = true;
    key(ControlL, ControlLCode, true);
    EXPECT_TRUE(f->sender->talkReleased());
}

TEST_F(VoiceUiTest, LeftControlHoldsTheSwitchWhileRightControlDoesNot)
{
    make(3);
    key(ControlR, ControlRCode, true);
    EXPECT_TRUE(f->sender->talkReleased());
    key(ControlL, ControlLCode, true);
    EXPECT_FALSE(f->sender->talkReleased());
    key(ControlL, ControlLCode, false);
    EXPECT_TRUE(f->sender->talkReleased());
    // Without SSE the key keeps the switch released.
    SetVoiceCpuHasSseForTest(0);
    // The UI is rebuilt while the override is in force, and the sender is initialised again
    // because its old listener face went with the old UI.
    ui->destroy();
    ui = NewVoiceUi(f->sender, &directory, &f->pilots, &ducking, f->env);
    f->sender->init(&f->world, ui->listenerFace());
    key(ControlL, ControlLCode, true);
    // Put back before the check, so the forced value does not carry over into later tests.
    SetVoiceCpuHasSseForTest(-1);
    EXPECT_TRUE(f->sender->talkReleased());
}

TEST_F(VoiceUiTest, SpeakingDucksOtherSoundToHalfAndFollowsThePilotsVoiceObject)
{
    make(3);
    key(ControlL, ControlLCode, true);
    f->pass({VoicedBlock()});
    f->vq.advance(0.001);  // the started notification
    // An assert, not an expectation, because the next lines index the first handle.
    ASSERT_EQ(ducking.handles.size(), 1u);
    EXPECT_DOUBLE_EQ(ducking.handles[0]->level, 0.5);
    EXPECT_TRUE(ducking.handles[0]->active());
    ASSERT_NE(pilotWob.listener, nullptr);
    // The voice object's clip check reaches the voice control.
    for (int k = 0; k < 76; ++k)
        f->pass({ClippedBlock()});
    // 76 clipped blocks followed by one check must give exactly one warning.
    pilotWob.listener->onVoiceClipCheck();
    EXPECT_EQ(f->messages.sent, std::vector<std::string>{"VoiceBadClipping@42/1"});
    key(ControlL, ControlLCode, false);
    // Releasing the key is not enough by itself: the stream ends with the next block, whose header
    // carries isterm, and the stop notification then needs the queue to run.
    f->pass({VoicedBlock()});
    f->vq.advance(0.001);
    EXPECT_FALSE(ducking.handles[0]->active());
    // The UI must take its listener off the voice object when speech stops.
    EXPECT_EQ(pilotWob.listener, nullptr);
    ASSERT_FALSE(f->world.headers.empty());
    EXPECT_EQ(f->world.headers.back().isterm, 1u);
}

TEST_F(VoiceUiTest, FocusGoesToTheVoiceControl)
{
    make(3);
    key(ControlL, ControlLCode, true);
    f->pass({VoicedBlock()});
    ui->focusFace()->onVoiceFocus(false);
    f->pass({VoicedBlock()});
    ASSERT_EQ(f->world.headers.size(), 2u);
    // The key is still down here, so it is the loss of focus that makes the second block the last
    // one.
    EXPECT_EQ(f->world.headers[1].isterm, 1u);
}

}  // namespace
