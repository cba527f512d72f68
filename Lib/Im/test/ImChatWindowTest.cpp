// The chat window and its view widget on the offscreen platform: the key filter, the input flush,
// resize listeners, the routing of the view's events, text typed in any script and its record,
// the menus, the end of a conversation and how the window looks.
#include "ImQt/ImChatWindow.h"
#include "Ui/PiUiFocusDistributor.h"
#include "Ui/PiUiWindow.h"

#include "CallMessage/CallMessage.h"
#include "Env/PoxHashingEnvironment.h"
#include "ImGolden.h"
#include "RegisteringViewer.h"
#include "VirtualQueue.h"
#include "ImQt/ChatHistoryWidget.h"
#include "ImQt/ImFunctions.h"
#include "ImQt/ImInputDialog.h"
#include "ImTransport/ChatMessageZamta.h"
#include "ImQt/WindowShadeSplitter.h"
#include "ImTransport/ImTextChatSource.h"
#include "ImTransport/PluginToAccTransportAdapter.h"
#include "ImWindowTestSupport.h"
#include "RecordingViewPainter.h"
#include "Tbuf/PoTbuf.h"
#include "Ui/UiKeyCode.h"
#include "UiQt/UiQtGlWindow.h"
#include "ZamtaText/Utf8Strings.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using Strings = std::vector<std::string>;

std::string Describe(const UiEvent& e)
{
    // Key events carry the key code in value0, character events the character in value1.
    const s32 value = e.type == UiEventTypeCharacter ? e.value1 : e.value0;
    return std::to_string(e.type) + ":" + std::to_string(value) + (e.modifierFlags & 0x20 ? "+f" : "");
}

struct Sink final : PiUiEventSink
{
    void onUiEvent(UiEvent& e) override { events.push_back(Describe(e)); }
    Strings take()
    {
        Strings out;
        out.swap(events);
        return out;
    }
    Strings events;
};

struct Listener final : PiRenResizeListener
{
    void onResize(s32 w, s32 h) override { sizes.push_back(std::to_string(w) + "x" + std::to_string(h)); }
    Strings sizes;
};

class RenWidgetTest : public ::testing::Test
{
protected:
    bool appMade = (ImTestApp(), true);
};

TEST_F(RenWidgetTest, TheFilterTakesTypingAndLeavesChordsAndScrollingKeys)
{
    RenWidget view;
    Sink sink;
    view.setUiEventSink(&sink);
    QLineEdit watched;
    watched.installEventFilter(&view);
    struct Case
    {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool taken;
    } cases[] = {
        {Qt::Key_A, Qt::NoModifier, true},       {Qt::Key_A, Qt::ShiftModifier, true},
        {Qt::Key_V, Qt::ControlModifier, true},  {Qt::Key_C, Qt::ControlModifier, false},
        {Qt::Key_F, Qt::AltModifier, false},     {Qt::Key_F, Qt::MetaModifier, false},
        {Qt::Key_Left, Qt::NoModifier, false},   {Qt::Key_Up, Qt::NoModifier, false},
        {Qt::Key_Right, Qt::NoModifier, false},  {Qt::Key_Down, Qt::NoModifier, false},
        {Qt::Key_PageUp, Qt::NoModifier, false}, {Qt::Key_PageDown, Qt::NoModifier, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.key));
        QKeyEvent press(QEvent::KeyPress, c.key, c.modifiers, c.key == Qt::Key_A ? QStringLiteral("a") : QString());
        QKeyEvent release(QEvent::KeyRelease, c.key, c.modifiers);
        EXPECT_EQ(view.eventFilter(&watched, &press), c.taken);
        EXPECT_EQ(view.eventFilter(&watched, &release), c.taken);
        if (c.taken)
            EXPECT_GE(sink.take().size(), 2u);
        else
            EXPECT_TRUE(sink.take().empty());
    }
    // Typed into the watched field: the view gets the key and the character; the field nothing.
    QTest::keyClick(&watched, Qt::Key_A);
    EXPECT_EQ(sink.take(), (Strings{"1:65", "3:97", "2:65"}));
    EXPECT_TRUE(watched.text().isEmpty());
    // Keys caught by the filter do not arm the flush; a click does, once.
    view.flushPendingInput();
    EXPECT_TRUE(sink.take().empty());
    view.resize(100, 100);
    QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(5, 5));
    sink.take();
    view.flushPendingInput();
    view.flushPendingInput();
    EXPECT_EQ(sink.take(), (Strings{"19:0"}));
}

TEST_F(RenWidgetTest, ResizeListenersAndTheirRemoval)
{
    RenWidget view;
    Listener a, b, never;
    view.addResizeListener(&a);
    view.addResizeListener(&b);
    view.addResizeListener(&a);
    EXPECT_EQ(view.removeResizeListener(&never), 3);
    EXPECT_EQ(view.removeResizeListener(&a), 0);
    view.resize(120, 90);
    view.show();
    EXPECT_EQ(b.sizes, (Strings{"120x90"}));
    EXPECT_EQ(a.sizes, (Strings{"120x90"}));
    EXPECT_EQ(view.removeResizeListener(&a), 0);
    EXPECT_EQ(view.removeResizeListener(&a), 1);
}

// The painter gets the view as its window and hears of every size the view takes after, before
// the listeners; without a painter the view paints itself and a resize still reaches them.
TEST_F(RenWidgetTest, ThePainterGetsTheViewAndHearsOfItsSize)
{
    RenWidget view;
    Listener listener;
    view.addResizeListener(&listener);
    view.resize(120, 90);
    view.show();
    EXPECT_EQ(listener.sizes, (Strings{"120x90"}));
    RecordingViewPainter painter;
    view.setPainter(&painter);
    EXPECT_EQ(view.painter(), &painter);
    EXPECT_EQ(painter.windowHandle(), static_cast<QWidget*>(&view));
    view.resize(200, 150);
    EXPECT_EQ(painter.calls, (Strings{"window", "viewport"}));
    EXPECT_EQ(listener.sizes, (Strings{"120x90", "200x150"}));
    view.setPainter(nullptr);
    view.resize(210, 150);
    EXPECT_EQ(painter.calls, (Strings{"window", "viewport"}));
    EXPECT_EQ(listener.sizes.back(), "210x150");
}

// What a painted view shows over its frames is what the flat view paints over its own colour:
// nothing without a hint or a typed line; the hint's pale border round a clear middle; the typed
// line at the foot on a band of the view's colour, the rest of the picture clear.
TEST_F(RenWidgetTest, TheOverlayIsWhatTheFlatViewPaintsOverItsColour)
{
    RenWidget view;
    view.resize(402, 300);
    RenWidgetHint shown;
    view.setHintSource([&] { return shown; });
    EXPECT_TRUE(view.overlay().isNull());
    const QRgb flat = ImColor(0).rgb();
    struct Case
    {
        int mode;
        const char16_t* typed;
        QPoint clear;
        QPoint covered;
    } cases[] = {
        {1, u"", QPoint(200, 150), QPoint(5, 150)},
        {2, u"", QPoint(200, 150), QPoint(396, 280)},
        {0, u"hi there", QPoint(200, 150), QPoint(2, 290)},
        {0, u"Gr\u00fc\u00dfe \U0001F44B", QPoint(200, 200), QPoint(398, 270)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        shown = {c.mode, QString::fromUtf16(c.typed)};
        const QImage over = view.overlay();
        ASSERT_FALSE(over.isNull());
        EXPECT_EQ(over.size(), view.size());
        EXPECT_EQ(qAlpha(over.pixel(c.clear)), 0);
        EXPECT_GE(qAlpha(over.pixel(c.covered)), 192);
        // Over the view's colour the overlay gives the flat view's picture, pixel for pixel.
        QImage composed(view.size(), QImage::Format_RGB32);
        composed.fill(flat);
        QPainter(&composed).drawImage(0, 0, over);
        const QImage painted = view.grab().toImage().convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(painted.size(), composed.size());
        long long differing = 0;
        for (int y = 0; y < painted.height(); ++y)
            for (int x = 0; x < painted.width(); ++x) {
                const QRgb a = painted.pixel(x, y), b = composed.pixel(x, y);
                if (std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))}) > 2)
                    ++differing;
            }
        EXPECT_EQ(differing, 0);
        if (*c.typed != 0) {
            // The line's glyphs are light, and the band under them is the view's colour.
            int light = 0;
            for (int x = 24; x < 200; ++x)
                for (int y = 255; y < 275; ++y)
                    light += qRed(over.pixel(x, y)) > 150 ? 1 : 0;
            EXPECT_GT(light, 20);
            EXPECT_EQ(over.pixel(390, 290) | 0xFF000000u, flat | 0xFF000000u);
        }
    }
    // A painter's surface covers the whole view as a child of its own: the hint stays where it
    // was, clear in the middle with its text in the top band.
    shown = {1, QString()};
    const QImage without = view.overlay();
    QWidget surface(&view);
    surface.setGeometry(view.rect());
    surface.show();
    const QImage with = view.overlay();
    EXPECT_EQ(qAlpha(with.pixel(200, 150)), 0);
    EXPECT_TRUE(with == without);
}

TEST(ImChatHintMode, FollowsTheWindowFocusAndTheFirstKey)
{
    struct Case
    {
        bool view, size, active, focused, forced;
        int mode;
    } cases[] = {
        {false, true, true, true, true, 0},  {true, false, true, true, true, 0},  {true, true, false, true, true, 1},
        {true, true, false, true, false, 0}, {true, true, true, false, false, 1}, {true, true, true, true, true, 2},
        {true, true, true, true, false, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ImChatHintMode(c.view, c.size, c.active, c.focused, c.forced), c.mode);
}

struct Controller final : PiImChatWindowController
{
    void leaveChat() override { calls.push_back("leave"); }
    void invite(const WChar* name) override { calls.push_back("invite " + QString::fromUtf16(name).toStdString()); }
    void addBuddy(const WChar* name) override { calls.push_back("buddy " + QString::fromUtf16(name).toStdString()); }
    std::vector<ImChatParticipantEntry> chatParticipants() override { return participants; }
    void chatWindowGone() override { calls.push_back("gone"); }
    std::vector<ImChatParticipantEntry> participants;
    Strings calls;
};

struct Source final : PiImChatSource
{
    void setHistorySink(PiChatHistorySink* s) override { history = s; }
    PiUiEventSink* inputEventSink() override { return input; }
    PiChatNameDirectory* nameDirectory() override { return nullptr; }
    PiChatHistorySink* history = nullptr;
    PiUiEventSink* input = nullptr;
};

class ChatWindowTest : public ::testing::Test
{
protected:
    ChatWindowTest()
    {
        chat = NewImChatWindow();
        chat->setController(&controller);
        chat->setSelfDoid(10);
        chat->setChatSource(&source);
        chat->setFallbackEventSink(&fallback);
        window = static_cast<ImChatWindow*>(chat->windowWidget());
    }
    ~ChatWindowTest() override
    {
        if (chat != nullptr)
            chat->deleteMe();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    void event(s32 type, s32 value)
    {
        UiEvent e;
        e.type = type;
        (type == UiEventTypeCharacter ? e.value1 : e.value0) = value;
        window->view()->uiEventSink()->onUiEvent(e);
    }

    bool appMade = (ImTestApp(), true);
    Controller controller;
    Source source;
    Sink input, fallback;
    PiImChatWindow* chat = nullptr;
    ImChatWindow* window = nullptr;
};

TEST_F(ChatWindowTest, EventsGoToTheSourceElseToTheFallbackWithItsFlag)
{
    // Frozen: nothing is routed.
    event(UiEventTypeKeyDown, 65);
    EXPECT_TRUE(input.take().empty());
    EXPECT_TRUE(fallback.take().empty());
    chat->setRunMode(RunModeOperating);
    source.input = &input;
    event(UiEventTypeKeyDown, 65);
    EXPECT_EQ(input.take(), (Strings{"1:65"}));
    EXPECT_TRUE(fallback.take().empty());
    source.input = nullptr;
    event(UiEventTypeKeyDown, 65);
    event(UiEventTypeKeyDown, UiKeyCodeDelete);
    event(UiEventTypeKeyUp, UiKeyCodeDelete);
    EXPECT_EQ(fallback.take(), (Strings{"1:65+f", "2:174+f"}));
    EXPECT_EQ(source.history, window->history()->historySink());
}

// The messenger's side of a conversation: the chat messages the chat system's transport sends,
// and the whole line written as the conversation's record, as the call transport makes it.
struct Outgoing final : PixImOutgoingChatMessageSinkSource, PixImChatMessageSink
{
    PixImChatMessageSink* outgoingChatMessageSink(ImCpid) override { return this; }
    PixImChatMessage* newChatMessage() override { return NewChatMessageZamta(); }
    bool deliverChatMessage(PixImChatMessage* m) override
    {
        if (m->kind() == ImChatMessageWhole) {
            const std::u16string line = Utf8ToU16String(reinterpret_cast<const char*>(m->data()));
            CallMessage* record = NewCallMessageTypeMessage(7, m->authorDoid(), line.c_str(), true);
            PoTbuf* wire = MakeTbufForCallMessage(record);
            std::string bytes(wire->length(), '\0');
            wire->copyData(0, bytes.data(), wire->length());
            wire->deleteMe(TBUF_HERE);
            delete record;
            // Type, group id, author, forward flag and the text's 32-bit length come first.
            texts.push_back(bytes.size() >= 22 ? bytes.substr(22) : "short record");
        }
        m->release();
        return true;
    }
    Strings texts;
};

TEST_F(ChatWindowTest, TextTypedInAnyScriptReachesTheLineAndLeavesInTheRecordsWireForm)
{
    PoxPluginToAccTransportAdapter* adapter = NewPluginToAccTransportAdapter();
    Outgoing outgoing;
    adapter->setOutgoingChatMessageSinkSource(&outgoing);
    adapter->setRunMode(RunModeOperating);
    ImTextChatSource text(10, nullptr);
    text.setTransport(adapter->addAccTransport(7, 10));
    chat->setChatSource(&text);
    chat->setRunMode(RunModeOperating);
    window->resize(400, 400);
    window->show();
    RenWidget* view = window->view();
    EXPECT_TRUE(view->testAttribute(Qt::WA_InputMethodEnabled));
    const auto key = [&](Qt::Key k, const QString& t) {
        QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier, t);
        QKeyEvent release(QEvent::KeyRelease, k, Qt::NoModifier, t);
        QCoreApplication::sendEvent(view, &press);
        QCoreApplication::sendEvent(view, &release);
    };
    const auto typeKeys = [&](const char16_t* keys) {
        for (const QChar c : QString::fromUtf16(keys))
            key(c == u' ' ? Qt::Key_Space : Qt::Key_unknown, QString(c));
    };
    // Keys with their text: plain letters, characters a keyboard layout or a dead key composes.
    typeKeys(u"Gr\u00fc\u00dfe, \u00bd \u20ac ");
    // An input method composes (shown in the view, not yet typed), then commits.
    QInputMethodEvent composing(QStringLiteral("nihao"), {});
    QCoreApplication::sendEvent(view, &composing);
    EXPECT_EQ(view->preeditText().toStdString(), "nihao");
    EXPECT_EQ(QString::fromStdU16String(text.typedLine()).toStdString(), "Grüße, ½ € ");
    QInputMethodEvent committed;
    committed.setCommitString(QString::fromUtf16(u"\u4f60\u597d"));
    QCoreApplication::sendEvent(view, &committed);
    EXPECT_TRUE(view->preeditText().isEmpty());
    key(Qt::Key_Space, QStringLiteral(" "));
    // One key whose text is two UTF-16 units.
    key(Qt::Key_unknown, QString::fromUtf16(u"\U0001F44B"));
    EXPECT_EQ(QString::fromStdU16String(text.typedLine()).toStdString(), "Grüße, ½ € 你好 👋");
    key(Qt::Key_Return, QStringLiteral("\r"));
    // The sender's history shows the line as typed; the record carries one bar per unit outside
    // 32 to 126 (the emoji's two units give two).
    EXPECT_TRUE(window->history()->toPlainText().contains(QString::fromUtf16(u"Gr\u00fc\u00dfe, \u00bd \u20ac \u4f60\u597d \U0001F44B")))
        << window->history()->toPlainText().toStdString();
    EXPECT_EQ(outgoing.texts, (Strings{"Gr||e, | | || ||"}));
    chat->setChatSource(nullptr);
    text.setTransport(nullptr);
    adapter->deleteMe();
}

TEST_F(ChatWindowTest, TheParticipantsMenuListsThePresentThenThoseWhoLeft)
{
    controller.participants = {{0, u"Zero", true},  {1, u"System", true}, {10, u"Me", true},     {30, u"Bob", true},
                               {20, u"Ann", true},  {50, u"Zed", false},  {40, u"Al", false}};
    window->prepareParticipantsMenu();
    Strings titles;
    for (QAction* a : window->participantsMenu()->actions())
        titles.push_back(a->text().toStdString());
    EXPECT_EQ(titles, (Strings{"Ann", "Bob", "Al (left chat)", "Zed (left chat)"}));
    QMenu* al = window->participantsMenu()->actions()[2]->menu();
    ASSERT_NE(al, nullptr);
    ASSERT_EQ(al->actions().size(), 1);
    EXPECT_EQ(al->actions()[0]->text().toStdString(), "Add as buddy");
    al->actions()[0]->trigger();
    window->leaveAction()->trigger();
    EXPECT_EQ(controller.calls, (Strings{"buddy Al (left chat)", "leave"}));
}

TEST_F(ChatWindowTest, InviteTextsAndTheEndOfTheConversation)
{
    EXPECT_EQ(window->chatMenu()->title().toStdString(), "&Chat");
    EXPECT_EQ(window->groupChatMenu()->title().toStdString(), "Group Chat");
    EXPECT_EQ(window->inviteAction()->text().toStdString(), "Invite by type in. (Only chat initiator can invite)");
    chat->setCanInvite(false);
    chat->setInitiatorName("Ann");
    chat->setRunMode(RunModeOperating);
    EXPECT_EQ(window->inviteAction()->text().toStdString(), "Invite by type in. (Only Ann can invite)");
    EXPECT_FALSE(window->inviteAction()->isEnabled());
    chat->setCanInvite(true);
    EXPECT_EQ(window->inviteAction()->text().toStdString(), "Invite by type in.");
    EXPECT_TRUE(window->inviteAction()->isEnabled());

    // Inviting through the dialog; a second request while it is open is ignored.
    window->inviteAction()->trigger();
    ImInputDialog* dialog = window->inviteDialog();
    ASSERT_NE(dialog, nullptr);
    window->groupChatTypeIn();
    EXPECT_EQ(window->inviteDialog(), dialog);
    dialog->edit()->setText(QStringLiteral("Cy"));
    QTest::mouseClick(dialog->okButton(), Qt::LeftButton);
    EXPECT_EQ(controller.calls, (Strings{"invite Cy"}));
    EXPECT_EQ(window->inviteDialog(), nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    chat->conversationEnded(false);
    EXPECT_EQ(window->inviteAction()->text().toStdString(), "Invite by type in. (Conversation has ended)");
    EXPECT_FALSE(window->inviteAction()->isEnabled());
    EXPECT_EQ(window->view(), nullptr);
    EXPECT_TRUE(window->history()->toPlainText().contains(QStringLiteral("All other participants have left the conversation.")));
    chat->conversationEnded(true);
    EXPECT_TRUE(window->history()->toPlainText().contains(
        QStringLiteral("The owner of the conversation has left causing the conversation to end.")));
}

TEST_F(ChatWindowTest, LooksAsTheGoldensShowWithTheHintAndWhileTyping)
{
    ImTextChatSource text(10, nullptr);
    chat->setChatSource(&text);
    window->setFont(GoldenFont());
    for (QWidget* w : window->findChildren<QWidget*>())
        w->setFont(GoldenFont());
    chat->setRunMode(RunModeOperating);
    window->resize(400, 400);
    window->show();
    EXPECT_EQ(window->view()->size(), QSize(400, 300));
    EXPECT_EQ(CompareWithGolden(window->grab().toImage(), "chat_window_hint"), "");
    for (char16_t c : std::u16string(u"hello there"))
        event(UiEventTypeCharacter, c);
    text.setHistorySink(window->history()->historySink());
    event(UiEventTypeKeyDown, 72);
    EXPECT_EQ(text.typedLine(), u"hello there");
    EXPECT_EQ(CompareWithGolden(window->grab().toImage(), "chat_window_typing"), "");
    chat->setChatSource(nullptr);
}

// At the window's default size the hint's lines lie whole on the view and clear of the shade
// handle that hangs from the view's top edge, in both of its texts.
TEST_F(ChatWindowTest, TheHintIsWholeOnTheViewAndClearOfTheShadeHandle)
{
    window->setFont(GoldenFont());
    for (QWidget* w : window->findChildren<QWidget*>())
        w->setFont(GoldenFont());
    chat->setRunMode(RunModeOperating);
    window->resize(window->minimumSize());
    window->show();
    QCoreApplication::processEvents();
    RenWidget* view = window->view();
    ASSERT_NE(view, nullptr);
    const auto* handle = view->findChild<WindowShadeHandle*>();
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(handle->geometry(), QRect(183, 0, 34, 13));
    for (int mode : {1, 2}) {
        const QString text = RenWidget::HintText(mode);
        const QRect r = view->hintTextRect(text, view->hintFont());
        EXPECT_TRUE(view->rect().contains(r)) << mode;
        EXPECT_FALSE(r.intersects(handle->geometry())) << mode;
        EXPECT_GE(r.height(), QFontMetrics(view->hintFont()).height()) << mode;
    }
}

} // namespace

namespace {

TEST_F(ChatWindowTest, TheVeilStandsInForTheViewUntilItIsHidden)
{
    QWidget* viewPage = window->currentPage();
    EXPECT_FALSE(window->veil()->pixmap().isNull() && window->veil()->text().isEmpty());
    chat->showVeil();
    EXPECT_EQ(window->currentPage(), window->veil());
    EXPECT_FALSE(window->veil()->pixmap().isNull());
    chat->veilTick();
    chat->veilTick();
    EXPECT_EQ(window->veil()->ticks(), 2);
    chat->hideVeil();
    EXPECT_EQ(window->currentPage(), viewPage);
    EXPECT_TRUE(window->veil()->pixmap().isNull());
    // After the conversation ended only the history stays.
    chat->showVeil();
    chat->conversationEnded(false);
    chat->hideVeil();
    EXPECT_EQ(window->currentPage(), static_cast<QWidget*>(window->history()));
}

TEST(ChatVeil, TheGradientsRingsMoveWithTheTick)
{
    using Stops = std::vector<std::pair<double, int>>;
    // Stops at t and t + 30 in grey 71, at 0, t - 5 (when not below 0) and t + 35 in grey 100,
    // each position taken modulo 120 over 120.
    EXPECT_EQ(ChatVeil::stops(0), (Stops{{0.0, 71}, {30.0 / 120, 71}, {0.0, 100}, {35.0 / 120, 100}}));
    EXPECT_EQ(ChatVeil::stops(10),
              (Stops{{10.0 / 120, 71}, {40.0 / 120, 71}, {0.0, 100}, {5.0 / 120, 100}, {45.0 / 120, 100}}));
    EXPECT_EQ(ChatVeil::stops(100),
              (Stops{{100.0 / 120, 71}, {10.0 / 120, 71}, {0.0, 100}, {95.0 / 120, 100}, {15.0 / 120, 100}}));
}

TEST_F(ChatWindowTest, TheQtUiWindowDrivesTheViewAndOutlivesIt)
{
    PiUiWindow* ui = chat->qtUiWindow();
    ASSERT_NE(ui, nullptr);
    EXPECT_EQ(chat->qtUiWindow(), ui);
    window->resize(500, 700);
    window->show();
    QCoreApplication::processEvents();
    EXPECT_EQ(ui->clientWidth(), window->view()->width());
    EXPECT_EQ(ui->clientHeight(), window->view()->height());
    chat->conversationEnded(true);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The view is gone: the window answers from what it keeps.
    EXPECT_EQ(ui->clientWidth(), 0);
    window->hide();
}

}  // namespace

namespace {

struct Holder final : PiUiFocusHolder
{
    void onUiFocusLost() override { ++lost; }
    PiUiEventSink* uiEventSink() override { return nullptr; }
    int lost = 0;
};

TEST_F(ChatWindowTest, TheFocusDistributorKeepsTheHoldersAndTellsTheOneThatLostIt)
{
    PiUiFocusDistributor* focus = chat->uiFocusDistributor();
    ASSERT_NE(focus, nullptr);
    EXPECT_EQ(focus->passOnUiEventSink(), window->view()->uiEventSink());
    Holder a, b;
    struct Case
    {
        const char* name;
        void (PiUiFocusDistributor::*set)(PiUiFocusHolder*);
        PiUiFocusHolder* (PiUiFocusDistributor::*get)();
        int lostOnChange;
    };
    const Case cases[] = {
        {"mouse", &PiUiFocusDistributor::setMouseFocus, &PiUiFocusDistributor::mouseFocus, 1},
        {"modal", &PiUiFocusDistributor::setModalFocus, &PiUiFocusDistributor::modalFocus, 1},
        {"keyboard", &PiUiFocusDistributor::setKeyboardFocus, &PiUiFocusDistributor::keyboardFocus, 1},
        {"priority", &PiUiFocusDistributor::setPriorityFocus, &PiUiFocusDistributor::priorityFocus, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        a.lost = b.lost = 0;
        (focus->*c.set)(&a);
        (focus->*c.set)(&a);
        EXPECT_EQ(a.lost, 0);
        (focus->*c.set)(&b);
        EXPECT_EQ(a.lost, c.lostOnChange);
        EXPECT_EQ((focus->*c.get)(), &b);
        (focus->*c.set)(nullptr);
        EXPECT_EQ(b.lost, c.lostOnChange);
        EXPECT_EQ((focus->*c.get)(), nullptr);
    }
}

}  // namespace

namespace {

// The veil's grey at a point of a 200 x 150 veil at a tick, the rings placed by the tick: the
// radius is the Manhattan length from the centre to the corner (175).
int VeilGreyAt(int tick, int dx, int dy)
{
    ChatVeil veil;
    veil.resize(200, 150);
    for (int i = 0; i < tick; ++i)
        veil.tick();
    const QImage image = veil.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    const QRgb p = image.pixel(100 + dx, 75 + dy);
    EXPECT_EQ(qRed(p), qGreen(p));
    EXPECT_EQ(qGreen(p), qBlue(p));
    return qGreen(p);
}

TEST(ChatVeil, PaintsTheRingsWhereTheTickPutsThem)
{
    ImTestApp();
    // Tick 10: grey 71 from 10/120 to 40/120 of the radius, grey 100 from 45/120 outwards.
    EXPECT_NEAR(VeilGreyAt(10, 40, 0), 71, 1);   // 40 / 175 = 0.23
    EXPECT_NEAR(VeilGreyAt(10, 0, 68), 100, 1);  // 68 / 175 = 0.39
    EXPECT_NEAR(VeilGreyAt(10, 99, 74), 100, 1); // the corner
    // Tick 60: the dark ring moved out to 60/120 .. 90/120; near the centre it is light.
    EXPECT_NEAR(VeilGreyAt(60, 40, 0), 100, 1);
    EXPECT_NEAR(VeilGreyAt(60, 0, 74), 100, 1);  // 74 / 175 = 0.42, before 55/120
    EXPECT_NEAR(VeilGreyAt(60, 99, 0), 71, 1);   // 99 / 175 = 0.57
}

}  // namespace

namespace {

struct Scene final : PixRenScenePainter
{
    bool paintScene(PixRenderSystem*, double) override { return true; }
};

class ChatWindowPainterTest : public ChatWindowTest
{
protected:
    // The painter's render target; never drawn into.
    PixRenderSystemControl* targetControl = NewRenderSystem();
    PixRenderSystem* target = targetControl->renderSystem();
    RecordingViewPainters painters{target};
    PoxHashingEnvironment* henv = NewHashingEnvironment();
    Scene scene;
    ~ChatWindowPainterTest() override
    {
        chat->deleteMe();
        chat = nullptr;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        targetControl->deleteMe();
        henv->deleteMe();
    }
};

} // namespace

// At the start the window makes its view's painter and gives it the environment, platform setting
// 2, the view as its window and the subject set before, then sets it operating; its render target
// is the window's paint target. A repaint of the view is a whole repaint; a later subject goes to
// the painter. At the stop the view lets go of the painter, which stops (run mode 1) while the
// view is still there and is deleted.
TEST_F(ChatWindowPainterTest, ThePainterDrawsTheViewFromTheStartToTheStop)
{
    chat->setEnvironment(henv->environment());
    chat->setPainterSubject(&scene);
    EXPECT_EQ(painters.last(), nullptr);
    EXPECT_EQ(chat->paintTarget(), nullptr);
    chat->setRunMode(RunModeOperating);
    RecordingViewPainter* painter = painters.last();
    ASSERT_NE(painter, nullptr);
    EXPECT_EQ(painter->calls, (Strings{"environment", "platform 2", "window", "subject", "run 3"}));
    EXPECT_EQ(painter->environment, henv->environment());
    EXPECT_EQ(painter->handle, static_cast<QWidget*>(window->view()));
    EXPECT_EQ(window->view()->painter(), painter);
    EXPECT_EQ(chat->paintTarget(), target);
    chat->repaintView();
    chat->repaintView();
    EXPECT_EQ(painter->repaints, 2);
    chat->setPainterSubject(nullptr);
    EXPECT_EQ(painter->subject, nullptr);
    painter->calls.clear();
    QPointer<RenWidget> view = window->view();
    chat->setRunMode(RunModeFrozen);
    EXPECT_EQ(painter->calls, (Strings{"run 1", "deleted"}));
    EXPECT_TRUE(painter->handleAliveAtStop);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->painter(), nullptr);
    EXPECT_EQ(chat->paintTarget(), nullptr);
    chat->repaintView();
    EXPECT_EQ(painter->repaints, 2);
}

// Once the conversation ended the view is gone from the window: nothing repaints it, and the
// painter still stops on the surface the view held, after the splitter went.
TEST_F(ChatWindowPainterTest, AfterTheConversationEndedNothingRepaintsAndThePainterStopsOnItsView)
{
    chat->setRunMode(RunModeOperating);
    RecordingViewPainter* painter = painters.last();
    ASSERT_NE(painter, nullptr);
    chat->conversationEnded(false);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(window->view(), nullptr);
    EXPECT_EQ(window->currentPage(), static_cast<QWidget*>(window->history()));
    chat->repaintView();
    EXPECT_EQ(painter->repaints, 0);
    ASSERT_NE(painter->handle, nullptr);
    EXPECT_FALSE(painter->handle->isVisible());
    chat->setRunMode(RunModeFrozen);
    EXPECT_TRUE(painter->handleAliveAtStop);
    EXPECT_EQ(painter->calls.back(), "deleted");
}

// On the offscreen platform without an X display there are no OpenGL windows: the window makes no
// painter, the view paints itself and the paint target is none.
TEST_F(ChatWindowTest, WithoutOpenGlWindowsTheViewHasNoPainter)
{
    EXPECT_FALSE(UiQtGlWindowsAvailable());
    chat->setRunMode(RunModeOperating);
    EXPECT_EQ(chat->paintTarget(), nullptr);
    EXPECT_EQ(window->view()->painter(), nullptr);
    chat->repaintView();
    // A maker that answers none leaves the window the same.
    chat->setRunMode(RunModeFrozen);
    ImSetViewPainterMaker([]() -> PiRenUiWindowPainter* { return nullptr; });
    chat->setRunMode(RunModeOperating);
    EXPECT_EQ(chat->paintTarget(), nullptr);
    ImSetViewPainterMaker(nullptr);
}

namespace {

// The typing hint of a painted view is the focus painter's, a viewable that the window's helper
// registers with the scene's viewer once the viewer and the queue are given while the window
// operates (named "ImChatWindow"); the frame's overlay then leaves the hint out. A null viewer
// takes the viewable away, and the overlay shows the hint again.
TEST_F(ChatWindowPainterTest, TheHintIsDrawnByTheScenesViewerOnceItAndTheQueueAreGiven)
{
    RegisteringViewer viewer;
    VirtualQueue vq{0.0};
    chat->setEnvironment(henv->environment());
    chat->setViewTarget(&viewer);
    chat->setRunMode(RunModeOperating);
    window->view()->resize(402, 300);
    // Without the queue nothing is registered, and the overlay carries the hint.
    EXPECT_EQ(viewer.registrations, 0);
    EXPECT_FALSE(window->view()->overlay().isNull());
    chat->setViewSettings(vq.queue());
    chat->setViewTarget(&viewer);
    EXPECT_EQ(viewer.registrations, 1);
    ASSERT_NE(viewer.viewable, nullptr);
    ASSERT_NE(viewer.desc, nullptr);
    EXPECT_EQ(std::u16string(viewer.desc->name), u"ImChatWindow");
    EXPECT_TRUE(window->view()->overlay().isNull());
    // Given again while drawn: registered once.
    chat->setViewTarget(&viewer);
    EXPECT_EQ(viewer.registrations, 1);
    chat->setViewTarget(nullptr);
    EXPECT_EQ(viewer.viewable, nullptr);
    EXPECT_FALSE(window->view()->overlay().isNull());
    // Back, and gone with the stop.
    chat->setViewTarget(&viewer);
    EXPECT_EQ(viewer.registrations, 2);
    chat->setRunMode(RunModeFrozen);
    EXPECT_EQ(viewer.viewable, nullptr);
}

}  // namespace
