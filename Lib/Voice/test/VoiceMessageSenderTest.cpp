/*
 * Feeds captured blocks to the voice sender through a fixture and checks the packets, messages and
 * listener events that result. Blocks go in with pass, and a change of talk switch, focus or
 * target takes effect on the stream at a later pass, so the tests pass another block before they
 * look for the terminal packet. Listener events arrive through the virtual queue and can be read
 * only after it has been advanced.
 */
#include "VoiceSenderFixture.h"

#include <gtest/gtest.h>

namespace {

// Lays blocks end to end, the way a packet with several blocks carries them.
std::vector<s16> Joined(std::initializer_list<std::vector<s16>> blocks)
{
    std::vector<s16> out;
    for (const auto& b : blocks)
        out.insert(out.end(), b.begin(), b.end());
    return out;
}

// Hands-free on, with the trainer at stage 3. The packet that starts the monologue holds two
// blocks and each later one a single block, so eight packets cover nine sequences.
TEST(VoiceMessageSenderTest, HandsFreeStartsOnTwoVoicedBlocksWithPreRollAndStopsAfterSixUnvoiced)
{
    VoiceSenderFixture f(3, "1");
    f.login();
    const auto quiet = QuietBlock();
    const auto a = VoicedBlock(9000), b = VoicedBlock(8000), c = VoicedBlock(7000);
    f.pass({quiet});
    f.pass({a});  // kept as pre-roll, nothing sent
    EXPECT_TRUE(f.world.headers.empty());
    f.pass({b});  // the second voiced block in a row starts: pre-roll and this block go out
    ASSERT_EQ(f.world.headers.size(), 1u);
    // One size for two blocks; the second block's length follows from the payload.
    EXPECT_EQ(f.world.headers[0].partialdatacount, 1u);
    EXPECT_EQ(f.world.headers[0].partialsizes[0], VoiceBlockBytes);
    EXPECT_EQ(f.world.payloads[0], Joined({a, b}));
    EXPECT_EQ(f.world.doids[0], VoiceSenderFixture::Pilot);
    EXPECT_EQ(f.world.headers[0].hasformat, 1u);
    EXPECT_EQ(f.world.headers[0].format[0].soundFormat, static_cast<u32>(SoundFormatPcmUWB));
    EXPECT_EQ(f.world.headers[0].format[0].baseVolume, 200u / 8);
    f.pass({c});
    for (int k = 0; k < 5; ++k)
        f.pass({quiet});  // five unvoiced blocks still go out
    // One packet for the start, one for c and five for the unvoiced blocks.
    EXPECT_EQ(f.world.headers.size(), 7u);
    EXPECT_EQ(f.world.headers.back().isterm, 0u);
    f.pass({quiet});  // the sixth stops with a terminal packet
    ASSERT_EQ(f.world.headers.size(), 8u);
    EXPECT_EQ(f.world.headers.back().isterm, 1u);
    // The sixth unvoiced block is not discarded but travels in the terminal packet.
    EXPECT_EQ(f.world.payloads.back(), quiet);
    // Sequences run on: 0 (two blocks), then 2, 3, ...
    EXPECT_EQ(f.world.headers[1].position, 2u);
    // The first packet used 0 and 1, so packet k stands at k + 1; the eighth comes to 8, which
    // wraps to 0.
    EXPECT_EQ(f.world.headers[7].position, (2u + 6u) % 8u);
    // The recorder stays open for detection; later quiet blocks send nothing.
    EXPECT_EQ(f.sound.recordersAlive, 1);
    f.pass({quiet});
    EXPECT_EQ(f.world.headers.size(), 8u);
    f.vq.advance(0.001);
    // No "pressed" or "released" here: voice detection starts and stops the monologue without the
    // talk switch.
    EXPECT_EQ(f.ui.events, (std::vector<std::string>{"started", "stopped"}));
}

// While the switch is held the level of a block does not matter, so quiet ones are sent as well
// and there is no pre-roll.
TEST(VoiceMessageSenderTest, PushToTalkSendsEveryBlockAndReleaseEndsWithATerminalPacket)
{
    VoiceSenderFixture f;
    f.login();
    const auto quiet = QuietBlock(), loud = VoicedBlock();
    f.sender->setTalkReleased(false);
    f.pass({quiet});
    f.pass({loud});
    f.pass({quiet});
    f.vq.advance(0.001);
    ASSERT_EQ(f.world.headers.size(), 3u);
    for (size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(f.world.headers[k].position, k);
        EXPECT_EQ(f.world.headers[k].isterm, 0u);
    }
    EXPECT_EQ(f.world.payloads[1], loud);
    f.sender->setTalkReleased(true);
    // Releasing the switch sends nothing by itself. The next block goes out as the terminal one,
    // and then the recorder is closed, as nothing needs to be detected.
    f.pass({quiet});
    ASSERT_EQ(f.world.headers.size(), 4u);
    EXPECT_EQ(f.world.headers[3].isterm, 1u);
    EXPECT_EQ(f.sound.recordersAlive, 0);
    f.pass({quiet});
    EXPECT_EQ(f.world.headers.size(), 4u);
    f.vq.advance(0.001);
    EXPECT_EQ(f.ui.events, (std::vector<std::string>{"pressed", "started", "released", "stopped"}));
    // One recorder serves the whole press; it is not opened again for each block.
    ASSERT_EQ(f.sound.recorderRequests.size(), 1u);
    EXPECT_EQ(f.sound.recorderRequests[0].first, static_cast<u32>(SoundFormatPcmUWB));
}

TEST(VoiceMessageSenderTest, LosingFocusWhileTalkingEndsTheMonologue)
{
    VoiceSenderFixture f;
    f.login();
    f.sender->setTalkReleased(false);
    f.pass({VoicedBlock()});
    f.pass({VoicedBlock()});
    // The talk switch stays pressed. Losing focus alone must end the monologue, with the next
    // block as the terminal one, and keep later blocks from starting another.
    f.sender->setVoiceFocus(false);
    f.pass({VoicedBlock()});
    ASSERT_EQ(f.world.headers.size(), 3u);
    EXPECT_EQ(f.world.headers[2].isterm, 1u);
    f.pass({VoicedBlock()});
    EXPECT_EQ(f.world.headers.size(), 3u);
    EXPECT_EQ(f.sound.recordersAlive, 0);
}

TEST(VoiceMessageSenderTest, ClippedBlocksMakeTheNextClipCheckAskForTheTrainer)
{
    struct Case
    {
        int clippedBefore;
        int quiet;
        int clippedAfter;
        bool message;
    };
    // A clipped block adds 2 to the counter, and the message needs more than 150. 76 blocks make
    // 152 and 75 make exactly 150, which is not enough. 75 and a quieter one make 149, and one
    // more clipped block makes 151.
    const Case cases[] = {
        {76, 0, 0, true},
        {75, 0, 0, false},
        {75, 1, 0, false},  // a quieter voiced block lowers the counter by one
        {75, 1, 1, true},
        {40, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.clippedBefore) + "/" + std::to_string(c.quiet) + "/" + std::to_string(c.clippedAfter));
        VoiceSenderFixture f;
        f.login();
        f.sender->setTalkReleased(false);
        for (int k = 0; k < c.clippedBefore; ++k)
            f.pass({ClippedBlock()});
        for (int k = 0; k < c.quiet; ++k)
            f.pass({VoicedBlock(5000)});
        for (int k = 0; k < c.clippedAfter; ++k)
            f.pass({ClippedBlock()});
        // The displayed level is that of the last block, so 5000 is expected only where the
        // quieter block came last.
        EXPECT_EQ(f.sender->displayedLevel(), c.quiet > 0 && c.clippedAfter == 0 ? 5000u : 22000u);
        f.sender->clipCheck();
        EXPECT_EQ(f.messages.sent, c.message ? std::vector<std::string>{"VoiceBadClipping@42/1"}
                                             : std::vector<std::string>{});
        // Asking for the trainer starts the count again at 0. The formula leaves out clippedAfter
        // because the one case that uses it ends with a message.
        EXPECT_EQ(f.sender->clipCounter(), c.message ? 0u : static_cast<u32>(2 * c.clippedBefore - c.quiet));
    }
}

// Hands-free is on and the talk switch pressed, yet without a login no recorder is opened. The use
// check fails without a message, unlike a failure over the trainer.
TEST(VoiceMessageSenderTest, WithoutAPilotTheServiceDoesNothing)
{
    VoiceSenderFixture f(3, "1");
    f.sender->setTalkReleased(false);
    f.pass({VoicedBlock()});
    f.pass({VoicedBlock()});
    EXPECT_TRUE(f.sound.recorderRequests.empty());
    EXPECT_TRUE(f.world.headers.empty());
    EXPECT_FALSE(f.sender->checkVoiceUse());
    EXPECT_TRUE(f.messages.sent.empty());
}

TEST(VoiceMessageSenderTest, VoiceUseNeedsTheTrainerCompletedAndHandsFreeFollowsIt)
{
    struct Case
    {
        u32 stage;
        bool passes;
    };
    // Only stage 3 counts as completed; stage 2 is refused just as 0 is.
    for (const Case c : {Case{0, false}, Case{2, false}, Case{3, true}}) {
        SCOPED_TRACE(c.stage);
        VoiceSenderFixture f(c.stage);
        f.login();
        EXPECT_EQ(f.sender->checkVoiceUse(), c.passes);
        EXPECT_EQ(f.messages.sent, c.passes ? std::vector<std::string>{}
                                            : std::vector<std::string>{"VoiceNoTrainer@42/1"});
        // Drops earlier writes so that only those of setHandsFree are compared. When it is
        // refused, the preference is written back to 0 so that it agrees with the sender.
        f.prefs.writes.clear();
        f.sender->setHandsFree(true);
        EXPECT_EQ(f.prefs.writes, c.passes ? std::vector<std::string>{} : std::vector<std::string>{"VoiceHandsFree=0"});
        // Hands-free on detects voice by itself; off, nothing is captured.
        f.pass({VoicedBlock()});
        EXPECT_EQ(f.sound.recorderRequests.size(), c.passes ? 1u : 0u);
    }
    // The preference turns it on when the user changes it.
    VoiceSenderFixture f(3);
    f.login();
    f.prefs.change("VoiceHandsFree", "1");
    f.pass({VoicedBlock()});
    EXPECT_EQ(f.sound.recorderRequests.size(), 1u);
    // The change takes effect on the next pass, which closes the recorder that was open for
    // detection.
    f.prefs.change("VoiceHandsFree", "0");
    f.pass({VoicedBlock()});
    EXPECT_EQ(f.sound.recordersAlive, 0);
}

TEST(VoiceMessageSenderTest, WithoutSseVoiceUseReportsIt)
{
    VoiceSenderFixture f;
    f.login();
    SetVoiceCpuHasSseForTest(0);
    EXPECT_FALSE(f.sender->checkVoiceUse());
    // The setting is not part of the fixture, so it is put back at once; later tests would
    // otherwise run as if without SSE.
    SetVoiceCpuHasSseForTest(-1);
    EXPECT_EQ(f.messages.sent, std::vector<std::string>{"VoiceNoSse@42/1"});
}

TEST(VoiceMessageSenderTest, CallTargetTakesTheNextMonologueAndIsReleasedAfterRemoval)
{
    VoiceSenderFixture f;
    f.login();
    int destroyed = 0;
    auto* call = new RecordingTarget(&destroyed);
    RecordingVoiceListener callListener;
    // Adding a target does not select it. The listener serves as its key for selecting and
    // removing.
    f.sender->addTarget(call, &callListener);
    EXPECT_FALSE(f.sender->hasOtherTarget());
    f.sender->selectTarget(&callListener);
    EXPECT_TRUE(f.sender->hasOtherTarget());
    f.pass({});  // an idle pass takes the requested target into use
    f.sender->setTalkReleased(false);
    f.pass({VoicedBlock()});
    f.pass({VoicedBlock()});
    EXPECT_EQ(call->headers.size(), 2u);
    EXPECT_TRUE(f.world.headers.empty());
    // Switching back ends the call's monologue with a terminal packet to the call.
    f.sender->selectDefaultTarget();
    f.pass({VoicedBlock()});
    // The block after the switch still goes to the call, as the terminal one; only the block after
    // that opens a monologue to the world.
    ASSERT_EQ(call->headers.size(), 3u);
    EXPECT_EQ(call->headers[2].isterm, 1u);
    f.pass({VoicedBlock()});
    EXPECT_EQ(f.world.headers.size(), 1u);
    f.vq.advance(0.001);
    // There is no "released": the monologue to the call ended because the target changed, while
    // the talk switch stayed pressed.
    EXPECT_EQ(callListener.events, (std::vector<std::string>{"pressed", "started", "stopped"}));
    // The listener and the counter are locals that die before the fixture, so the target has to be
    // removed, and a pass has to let go of it, before the test ends.
    f.sender->removeTarget(&callListener);
    f.pass({VoicedBlock()});
    EXPECT_EQ(destroyed, 1);
    f.vq.advance(0.001);
    // The sender's release of the target is only counted; the object itself still belongs to the
    // test.
    delete call;
}

TEST(VoiceMessageSenderTest, ARefusedStartReleasesTheTalkSwitch)
{
    VoiceSenderFixture f;
    f.login();
    f.ui.allowStart = false;
    f.sender->setTalkReleased(false);
    f.pass({VoicedBlock()});
    // The start is put to the listener through the queue, after the first block has already gone
    // out. Its refusal releases the switch here, and the next block then closes the monologue,
    // which makes two packets.
    f.vq.advance(0.001);
    EXPECT_TRUE(f.sender->talkReleased());
    f.pass({VoicedBlock()});
    ASSERT_EQ(f.world.headers.size(), 2u);
    EXPECT_EQ(f.world.headers[1].isterm, 1u);
}

}  // namespace
