// The places manager's naming dialog on the landed dialog pages: one dialog at a time, its box
// refusing blank names, OK sending the name's save request, and cancel.
#include "AdaPages/DialogWithEditBox.h"
#include "AdaPages/test/DialogScene.h"
#include "GuiElement/GuiElementEditBox1.h"
#include "MapAvCustStore.h"
#include "NarrowText.h"
#include "Organizer/PixOutZamtaTransitionManager.h"
#include "Places/PlacesManager.h"
#include "RecordingAvManClient.h"
#include "RecordingAvManClientFactory.h"
#include "TextSysMesgSender.h"

#include <gtest/gtest.h>

namespace {

// Keeps only the text; the target and type are not checked in these tests.
struct Messages final : TextSysMesgSender
{
    void sendSysMesg(u64, int, const WChar* text) override { sent.push_back(NarrowText(text)); }
    void sendSysMesgWithDelay(u64 t, int type, const WChar* text, double) override { sendSysMesg(t, type, text); }
    std::vector<std::string> sent;
};

// Records the requested states, and also the last window that was given the focus. The reported
// current state stays 0 whatever is requested.
struct Transitions final : PixOutZamtaTransitionManager
{
    u32 outZamtaClientState() override { return 0; }
    void requestSetOutZamtaClientState(u32 s) override { states.push_back(s); }
    bool clientIdle() override { return false; }
    void setOutZamtaFocus(PiGuiWindow* w) override { focused = w; }
    std::vector<u32> states;
    PiGuiWindow* focused = nullptr;
};

PiGuiElementEditBox* Box(PiGuiWindow* w) { return w->guiElementContainer()->getEditBoxElement(u"Editbox0"); }
// The tests read 0 as an OK button that can be pressed and 1 as one that is held back.
int OkUsability(PiGuiWindow* w) { return w->guiElementContainer()->getButtonElement(u"Ok")->buttonUsability(); }

// Runs the manager on real dialog pages but with clients that only record, so a request is checked
// by its command and service names and is never answered.
class NamingDialog : public ::testing::Test
{
protected:
    void SetUp() override
    {
        PixEnvironment* e = scene.env();
        SetAvManClientFactory(e, &clients);
        SetSysMesgSender(e, &messages);
        e->setVariable(OutZamtaTransitionManagerEnvName, static_cast<PixOutZamtaTransitionManager*>(&transitions));
        e->setVariable(StringId(u"avCustManager"), static_cast<PixAvCustManager*>(&store));
        manager = NewPlacesManager();
        manager->setEnvironment(e);
        manager->setRunMode(RunModeOperating);
        // The pilot is set for every test, and this may already create clients; a test should
        // count new ones from a starting value, not from zero.
        manager->setPilotDoid(7);
        places = manager->placesManager();
    }
    void TearDown() override { manager->deleteMe(); }
    // Types the text into the open dialog's box as the box reports it.
    void type(PiGuiWindow* w, const WChar* text)
    {
        // Setting the value is followed by an explicit change report, as that is what makes the
        // dialog check the name and update its OK button.
        Box(w)->setTextValue(text);
        dynamic_cast<PiGuiElementUser*>(DialogScene::user(w))->onElementTextChanged(u"Editbox0");
    }

    DialogScene scene;
    RecordingAvManClientFactory<RecordingClient> clients;
    Messages messages;
    Transitions transitions;
    MapAvCustStore store;
    PoxPlacesManager* manager = nullptr;
    PixPlacesManager* places = nullptr;
};

TEST_F(NamingDialog, OneDialogRefusesBlankNamesAndOkAsksToSaveThePlace)
{
    places->newFavoritePlace();
    PiGuiWindow* w = scene.last();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(transitions.focused, w);
    EXPECT_EQ(transitions.states, std::vector<u32>{OutZamtaClientStateOutZamta});
    // A second request while the dialog is open creates no window: the last one is still w.
    places->newFavoritePlace();
    EXPECT_EQ(scene.last(), w);
    // The box starts empty, so OK is held back from the beginning.
    EXPECT_EQ(OkUsability(w), 1);
    const size_t before = clients.clients.size();
    // Pressing Enter on an empty box must not get round the disabled button: no client is made and
    // the dialog stays open.
    DialogScene::user(w)->onStringEntered(u"Editbox0", u"", w);
    EXPECT_EQ(clients.clients.size(), before);
    EXPECT_TRUE(scene.open(w));
    // A name beginning blank is refused; a name is taken.
    type(w, u"  Home");
    EXPECT_EQ(OkUsability(w), 1);
    type(w, u"Home");
    EXPECT_EQ(OkUsability(w), 0);
    // Enter with an accepted name works like OK: the dialog closes and exactly one new client is
    // started.
    DialogScene::user(w)->onStringEntered(u"Editbox0", u"Home", w);
    EXPECT_FALSE(scene.open(w));
    ASSERT_EQ(clients.clients.size(), before + 1);
    EXPECT_EQ(NarrowText(clients.last()->command.c_str()), "saveFavorite");
    EXPECT_EQ(NarrowText(clients.last()->service.c_str()), "teleport");
    EXPECT_TRUE(clients.last()->started);
}

TEST_F(NamingDialog, CancelSaysSoAndReturnsToTheWorld)
{
    places->newFavoritePlace();
    PiGuiWindow* w = scene.last();
    ASSERT_NE(w, nullptr);
    DialogScene::user(w)->onLeftClick(u"Cancel", w);
    EXPECT_FALSE(scene.open(w));
    EXPECT_EQ(messages.sent, std::vector<std::string>{"*NO DATA*: System Message: The favorite place change was canceled."});
    // Opening asked for the first state and cancelling for the second, so the two requests come as
    // a pair.
    EXPECT_EQ(transitions.states, (std::vector<u32>{OutZamtaClientStateOutZamta, OutZamtaClientStateInZamta}));
    // A new dialog may open again.
    places->newFavoritePlace();
    // The closed dialog no longer counts as open, so this call creates a window instead of keeping
    // the old one.
    EXPECT_NE(scene.last(), w);
}

}  // namespace
