// The screen's dialog boxes shown by a real GUI window manager: the two-choice box with OK and
// Cancel, the OK notice placed and sized as asked, the countdown running out on the virtual clock,
// each closed by its listener inside the answer as the screen does; nothing without a window
// manager.
#include "ClientScreen/ClientScreenDialogs.h"

#include "DataDriven/DataDrivenSprintf.h"
#include "Env/PoxHashingEnvironment.h"

#include "../../AdaPages/test/DialogScene.h"
#include "NarrowText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

_dataDrivenSprintfHandle* Countdown()
{
    static _dataDrivenSprintfHandle* handle =
        RegisterDataDrivenSprintfHandle(u"Dialog Text: Reverting in $numSecs seconds.", u"numSecs=%d");
    return handle;
}

// Records what it hears and closes the box, as the screen does with its boxes.
struct ClosingListener final : PixClientDialogListener
{
    void onDialogAnswer(PixClientDialog* dialog, int answer) override
    {
        heard.push_back(answer == ClientDialogAnswerOk ? "ok" : answer == ClientDialogAnswerCancel ? "cancel" : "?");
        if (dialog == box)
            closeBox();
    }
    void onDialogTimeout(PixClientDialog* dialog) override
    {
        heard.push_back("timeout");
        if (dialog == box)
            closeBox();
    }
    void closeBox()
    {
        PixClientDialog* open = box;
        box = nullptr;
        if (open != nullptr)
            open->close();
    }
    PixClientDialog* box = nullptr;
    std::vector<std::string> heard;
};

// The message's end: the words after the text's description (the scene loads no texts).
std::string MessageOf(PiGuiWindow* w)
{
    PiGuiElementText* message = DialogScene::textAt(w, 0);
    const std::string text = message != nullptr ? NarrowText(message->textValue()) : "";
    const size_t from = text.find("Reverting");
    return from != std::string::npos ? text.substr(from) : text;
}

// The virtual clock moved a second at a time, as the boxes count.
void Advance(DialogScene& scene, int seconds)
{
    for (int i = 0; i < seconds; ++i)
        scene.vq.advance(1.0);
}

TEST(ClientScreenDialogs, TheTwoChoiceBoxAnswersOkForTheFirstButtonAndCancelOtherwise)
{
    const struct
    {
        const WChar* element;  // null: the window's close request
        const char* heard;
    } cases[] = {{u"Button1", "ok"}, {u"Button2", "cancel"}, {nullptr, "cancel"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.heard);
        DialogScene scene;
        ClientScreenDialogs dialogs(scene.env());
        ClosingListener listener;
        listener.box = dialogs.openTwoChoice(u"Full Screen Mode", u"Going to full screen.", u"OK", u"Cancel", -1, -1,
                                             &listener);
        ASSERT_NE(listener.box, nullptr);
        PiGuiWindow* w = scene.last();
        EXPECT_EQ(std::u16string(u"Full Screen Mode"), DialogScene::basic(w)->titleBarText());
        EXPECT_NE(w->guiElementContainer()->getButtonElement(u"Button1"), nullptr);
        EXPECT_NE(w->guiElementContainer()->getButtonElement(u"Button2"), nullptr);
        // Another element is no answer.
        DialogScene::user(w)->onLeftClick(u"Message", w);
        EXPECT_TRUE(listener.heard.empty());
        if (c.element != nullptr)
            DialogScene::user(w)->onLeftClick(c.element, w);
        else
            DialogScene::user(w)->onGuiWindowRequestDestroy(w);
        EXPECT_EQ(listener.heard, std::vector<std::string>{c.heard});
        EXPECT_EQ(listener.box, nullptr);
        EXPECT_FALSE(scene.open(w));
    }
}

TEST(ClientScreenDialogs, TheOkNoticeIsPlacedAndSizedAsAskedAndGoesAfterOk)
{
    DialogScene scene;
    ClientScreenDialogs dialogs(scene.env());
    ClosingListener listener;
    listener.box = dialogs.openOk(u"No Windowed Mode", u"Sorry.", 314, 254, 172, 92, &listener);
    ASSERT_NE(listener.box, nullptr);
    PiGuiWindow* w = scene.last();
    EXPECT_EQ(std::u16string(u"No Windowed Mode"), DialogScene::basic(w)->titleBarText());
    EXPECT_EQ((std::vector<int>{314, 254}), DialogScene::position(w));
    EXPECT_EQ(172, DialogScene::basic(w)->width());
    EXPECT_EQ("Sorry.", MessageOf(w));
    listener.box->bringForward();
    DialogScene::user(w)->onLeftClick(u"OkButtonId", w);
    EXPECT_EQ(listener.heard, std::vector<std::string>{"ok"});
    EXPECT_FALSE(scene.open(w));

    // Closed by its owner before any answer: the notice goes and nobody is told.
    listener.heard.clear();
    listener.box = dialogs.openOk(u"Error", u"Failed.", 0, 0, 200, 100, &listener);
    w = scene.last();
    listener.closeBox();
    EXPECT_FALSE(scene.open(w));
    EXPECT_TRUE(listener.heard.empty());
}

TEST(ClientScreenDialogs, TheCountdownShowsTheSecondsLeftAndRunsOut)
{
    DialogScene scene;
    ClientScreenDialogs dialogs(scene.env());
    ClosingListener listener;
    listener.box = dialogs.openCountdown(u"Full Screen Mode", 15.0, Countdown(), 314, 254, 172, 92, &listener);
    ASSERT_NE(listener.box, nullptr);
    PiGuiWindow* w = scene.last();
    EXPECT_EQ((std::vector<int>{314, 254}), DialogScene::position(w));
    EXPECT_EQ("Reverting in 15 seconds.", MessageOf(w));
    Advance(scene, 14);
    EXPECT_EQ("Reverting in 1 seconds.", MessageOf(w));
    Advance(scene, 1);
    EXPECT_EQ("Reverting in 0 seconds.", MessageOf(w));
    EXPECT_TRUE(listener.heard.empty());
    Advance(scene, 1);
    EXPECT_EQ(listener.heard, std::vector<std::string>{"timeout"});
    EXPECT_FALSE(scene.open(w));

    // OK before the end is the answer; the box closed then counts no more.
    listener.heard.clear();
    listener.box = dialogs.openCountdown(u"Full Screen Mode", 15.0, Countdown(), 0, 0, 172, 92, &listener);
    w = scene.last();
    Advance(scene, 3);
    DialogScene::user(w)->onLeftClick(u"OkButtonId", w);
    EXPECT_EQ(listener.heard, std::vector<std::string>{"ok"});
    EXPECT_FALSE(scene.open(w));
    Advance(scene, 20);
    EXPECT_EQ(listener.heard, std::vector<std::string>{"ok"});
}

TEST(ClientScreenDialogs, WithoutAWindowManagerNoBoxOpens)
{
    PoxHashingEnvironment* store = NewHashingEnvironment();
    ClientScreenDialogs dialogs(store->environment());
    ClosingListener listener;
    EXPECT_EQ(dialogs.openTwoChoice(u"T", u"X", u"OK", u"Cancel", -1, -1, &listener), nullptr);
    EXPECT_EQ(dialogs.openOk(u"T", u"X", 0, 0, 172, 92, &listener), nullptr);
    EXPECT_EQ(dialogs.openCountdown(u"T", 15.0, Countdown(), 0, 0, 172, 92, &listener), nullptr);
    store->deleteMe();
}

}  // namespace
