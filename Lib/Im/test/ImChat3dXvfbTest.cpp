// A chat between this client in 3-D and a text-only peer, under Xvfb on Mesa's llvmpipe: the real
// chat window, whose view the renderer's window painter draws, and the conversation's real local
// world drawing through it, with both participants seated at the chat prop, the typing hint over
// them and the line being typed in the user's chat balloon; lines typed on either side reach the
// other.
#include "Im/ImChat.h"

#include "AvPrivCommon/AvPrivCommon.h"
#include "Env/PoxHashingEnvironment.h"
#include "Fid/Fid.h"
#include "Host/HostDobState.h"
#include "ImLocalWorld/ImChatLocalWorld.h"
#include "ImLocalWorld/ImChatScene.h"
#include "ImLocalWorld/SimInABox.h"
#include "ImQt/ChatHistoryWidget.h"
#include "ImQt/FocusPainter.h"
#include "ImQt/ImChatWindow.h"
#include "ImQt/ZamtaQtApp.h"
#include "ImTransport/ImTextChatSource.h"
#include "Os/OsEnvironment.h"
#include "PhysEnv/PhysEnv1.h"
#include "Ren/RenGlEntryPoints.h"
#include "Viewer/PixViewer.h"
#include "ZamtaCore/Heap.h"
#include "ZamtaCore/StringId.h"
#include "ZamtaProcessApi/ZamtaRootPath.h"

#include "ChatSceneLooks.h"
#include "LoopbackConversationEnd.h"
#include "MemFileSystem.h"
#include "MemScriptAssets.h"
#include "NarrowText.h"
#include "PhysEnvDouble.h"
#include "RecordingAvatarDirectory.h"
#include "RecordingChatHistory.h"
#include "RunInChild.h"
#include "TwoMemberConversation.h"
#include "VirtualQueue.h"
#include "XvfbServer.h"

#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QScreen>
#include <QTest>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

// The user and the peer, seated at the places worked out for them in the chat scene's own tests:
// the prop's root at (0, 6000000, -7.57), the user at z -8.57, the peer at z -6.57.
constexpr u64 Me = 4343;
constexpr u64 Peer = 4545;

std::string FileBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

PixImChatLocalWorld* gWorld = nullptr;

PixImChatLocalWorld* WorldFactory()
{
    gWorld = NewImChatLocalWorld();
    return gWorld;
}

using Conversation = TwoMemberConversation;

using History = RecordingChatHistory;

// Pixels whose channels differ from the golden's by more than the tolerance; -1 without a golden
// of that size. ZAMTA_UPDATE_GOLDENS=1 writes the golden instead.
long long Differing(const QImage& image, const char* name, int tolerance)
{
    const QString golden = QString::fromUtf8(ZAMTA_TEST_DATA_DIR) + QStringLiteral("/golden/") + QString::fromLatin1(name) +
                           QStringLiteral(".png");
    const QImage actual = image.convertToFormat(QImage::Format_RGB32);
    if (const char* update = std::getenv("ZAMTA_UPDATE_GOLDENS"); update != nullptr && std::string(update) == "1") {
        actual.save(golden);
        return 0;
    }
    const QImage expected = QImage(golden).convertToFormat(QImage::Format_RGB32);
    if (expected.isNull() || expected.size() != actual.size())
        return -1;
    long long differing = 0;
    for (int y = 0; y < actual.height(); ++y)
        for (int x = 0; x < actual.width(); ++x) {
            const QRgb a = actual.pixel(x, y), e = expected.pixel(x, y);
            if (std::max({std::abs(qRed(a) - qRed(e)), std::abs(qGreen(a) - qGreen(e)), std::abs(qBlue(a) - qBlue(e))}) >
                tolerance)
                ++differing;
        }
    return differing;
}

// "" when the frame's crop matches the golden within the tolerance, else what differs.
std::string CropAgainstGolden(const QImage& frame, const QRect& crop, const char* golden, int tolerance,
                              long long allowed, const char* what)
{
    const long long differs = Differing(frame.copy(crop).convertToFormat(QImage::Format_RGB32), golden, tolerance);
    if (differs < 0 || differs > allowed)
        return std::string(what) + " differs from its golden in " + std::to_string(differs) + " pixels";
    return "";
}

// A participant's whole look on the bare skeleton, with the user's right to chat among its
// privileges as the server sends them.
std::u16string ChattingLook()
{
    const EdpropTypeDesc& privileges = Avatar3EdpropDescriptors()[Avatar3EdpropPrivileges];
    std::u16string bits;
    for (char c : std::to_string(1u << AvPrivIdCanChat))
        bits.push_back(static_cast<char16_t>(c));
    std::u16string look = ChatSceneWholeLook(77, ChatSceneBareSkeletonName);
    look.insert(look.rfind(u"</edprops>"), u"<WAVP><WA>/" + std::u16string(privileges.editableId) + u"</WA><WAT>" +
                                              std::u16string(EdpropTypeNames[privileges.type]) + u"</WAT><WV>" + bits +
                                              u"</WV></WAVP>");
    return look;
}

// Counts the mouse and key presses a widget receives.
struct PressCounter final : QObject
{
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonPress)
            ++mouse;
        else if (event->type() == QEvent::KeyPress)
            ++keys;
        return false;
    }
    int mouse = 0;
    int keys = 0;
};

void Type(PiUiEventSink* sink, const std::u16string& keys)
{
    for (char16_t c : keys) {
        UiEvent e;
        e.type = UiEventTypeCharacter;
        e.value1 = c;
        sink->onUiEvent(e);
    }
}

std::string TwoAvatarChat()
{
    OsSetenv("GALLIUM_DRIVER", "llvmpipe");
    OsSetenv("LIBGL_ALWAYS_SOFTWARE", "1");
    OsSetenv("MESA_SHADER_CACHE_DISABLE", "true");
    FidEnableFidsInThread();
    // The application object on the X display.
    ZamtaQtApp::instance();
    if (QGuiApplication::platformName() != QStringLiteral("xcb"))
        return "not on xcb";
    // The painter reads the compatibility script below the installation root.
    const std::filesystem::path root = std::filesystem::path(ZAMTA_TEST_DATA_DIR) / ".." / ".." / ".." / "..";
    const std::string rootText = std::filesystem::canonical(root).string();
    SetZamtaRootPath(std::u16string(rootText.begin(), rootText.end()).c_str());
    // Domain heaps, as in the application.
    SetDefaultStore(PlatformDefaultStore());

    VirtualQueue vq{1000.0};
    PhysEnvDouble physEnv;
    MemFileSystem resources;
    MemFileSystem local;
    PoxHashingEnvironment* henv = NewHashingEnvironment();
    PixEnvironment* env = henv->environment();
    env->setVariable(GetStringId(PhysEnvEnvName), static_cast<PixPhysEnv*>(&physEnv));
    resources.putFile(u"/resources/filter/system.txt", "darn\n");
    const std::filesystem::path props = std::filesystem::path(ZAMTA_GENERATED_RESOURCES_DIR) / "chatprop";
    resources.putFile(u"/Resources/chatprop/m000ch_auto4p.model", FileBytes(props / "m000ch_auto4p.model"));
    resources.putFile(u"/Resources/chatprop/m000ch_auto7p.model", FileBytes(props / "m000ch_auto7p.model"));
    // No skins in this world: the avatars' skeleton is the bare one, drawn as lines.
    resources.putFile(ChatSceneBareSkeletonPath, ChatSceneBareSkeleton());
    MemScriptAssets scripts(env, vq.queue());
    scripts.put(ImChatPropScript,
                FileBytes(std::filesystem::path(ZAMTA_CONTENT_RESOURCES_DIR) / "experience" / "imautoprop.zs"));

    RecordingAvatarDirectory directory;
    directory.doids = {{u"Me", Me}, {u"Bob", Peer}};
    Conversation conversation;
    LoopbackConversationEnd mine{Me};
    LoopbackConversationEnd theirs{Peer};
    mine.peer = &theirs;
    theirs.peer = &mine;
    ImTextChatSource peer{Peer, vq.queue()};
    History peerHistory;
    peer.setTransport(&theirs);
    peer.setHistorySink(&peerHistory);

    PoxHashingEnvironment* child = henv->clone();
    if (child->runMode() != RunModeOperating)
        child->setRunMode(RunModeOperating);
    ImChatServices services;
    services.eventQueue = vq.queue();
    services.resourcesFileSystem = &resources;
    services.localFileSystem = &local;
    services.localWorldFactory = &WorldFactory;
    services.avatarDirectory = &directory;
    PixImChat* chat = NewImChat();
    chat->setEnvironment(child);
    chat->setServices(services);
    chat->setPluginConversation(&conversation);
    chat->setPilotDoid(Me);
    chat->setOperating();
    chat->setCpid(3);
    chat->setTransport(&mine);
    chat->conversation()->begin(Me);

    ImChatWindow* window = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* c = qobject_cast<ImChatWindow*>(w))
            window = c;
    if (window == nullptr || gWorld == nullptr)
        return "no chat window or world";
    if (window->view()->painter() == nullptr)
        return "the view has no painter";
    window->setGeometry(20, 20, 420, 620);
    window->show();
    if (!QTest::qWaitForWindowExposed(window, 5000))
        return "the window was not shown";
    const auto pump = [&](double seconds) {
        for (double t = 0; t < seconds; t += 0.05) {
            vq.advance(0.05);
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
    };

    // Both participants join and their looks arrive; the camera looks at the scene's prop from
    // (1, 6000001.5, 5) (the viewer's override: no camera follows the user's avatar here).
    chat->participantNames()->memberAdded("Me");
    chat->participantNames()->memberAdded("Bob");
    directory.answerAll();
    for (u64 doid : {Peer, Me}) {
        const std::u16string look = ChattingLook();
        chat->conversation()->participantEdprops(
            doid, HostChainOfBytes(reinterpret_cast<const u8*>(look.data()), look.size() * sizeof(char16_t)));
    }
    if (!gWorld->hasAvatar(Me) || !gWorld->hasAvatar(Peer))
        return "the avatars were not placed";
    auto* viewer = static_cast<PixViewer*>(gWorld->simulation()->services()->viewer());
    viewer->setViewOverride(true);
    viewer->setOverridePosition(Triple(1, 6000001.5, 5));
    pump(0.2);
    const auto shown = [&] {
        RenGl.glFinish();
        RenWidget* view = window->view();
        const QPoint origin = view->mapToGlobal(QPoint(0, 0));
        return view->screen()->grabWindow(0, origin.x(), origin.y(), view->width(), view->height()).toImage();
    };
    const QImage standing = shown();
    for (int i = 0; i < 100 && !gWorld->scene()->seated(); ++i)
        pump(0.1);
    if (!gWorld->scene()->seated())
        return "the participants were not seated";
    pump(2.0);
    const QImage seated = shown();
    // The splitter's handle shows above the painted view, as it draws itself.
    QWidget* handle = window->shadeHandle();
    if (handle == nullptr || !handle->isVisible())
        return "no shade handle";
    const QImage handleDrawn = handle->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QPoint handleMiddle(handle->width() / 2, handle->height() / 2);
    const QPoint handleAt = handle->geometry().topLeft() + handleMiddle;
    const QRgb handleShown = seated.pixel(handleAt) & 0xFFFFFF;
    if (handleShown != (handleDrawn.pixel(handleMiddle) & 0xFFFFFF) || handleShown == (seated.pixel(2, 2) & 0xFFFFFF))
        return "the shade handle does not show over the view";
    if (const char* dir = std::getenv("ZAMTA_SCREENSHOT_DIR")) {
        seated.save(QString::fromUtf8(dir) + QStringLiteral("/im-chat-3d-seated.png"));
        standing.save(QString::fromUtf8(dir) + QStringLiteral("/im-chat-3d-standing.png"));
    }
    // The typing hint lies over the frames, drawn by the chat's viewer: the grey text "click here
    // and start typing to chat" at opacity 0.8 over the sky in the view's top band. The crop holds
    // the words left of the shade handle. Composed by Qt from the hint's picture over the sky, at
    // 0.8 the picture matches the golden and at full opacity it differs in most of the strokes.
    const QRect hintCrop(8, 8, 176, 32);
    constexpr int HintTolerance = 3;
    constexpr long long HintAllowed = 5;
    if (std::string e = CropAgainstGolden(seated, hintCrop, "im-chat-3d-hint", HintTolerance, HintAllowed, "the hint");
        !e.empty())
        return e;
    const auto composed = [&](double opacity) {
        QImage over(seated.size(), QImage::Format_RGB32);
        over.fill(seated.pixel(2, seated.height() / 2));
        QPainter p(&over);
        p.setOpacity(opacity);
        p.drawImage(0, 0,
                    FocusPainter::hintImage(FocusPainter::ModeClickToChat, seated.width(), seated.height()).rgbSwapped());
        p.end();
        return over.copy(hintCrop);
    };
    const char* updating = std::getenv("ZAMTA_UPDATE_GOLDENS");
    if (updating == nullptr || std::string(updating) != "1") {
        const long long composedDiffers = Differing(composed(FocusPainter::Opacity), "im-chat-3d-hint", HintTolerance);
        if (composedDiffers < 0 || composedDiffers > HintAllowed)
            return "the hint composed at 0.8 differs from the golden in " + std::to_string(composedDiffers) + " pixels";
        const long long opaque = Differing(composed(1.0), "im-chat-3d-hint", HintTolerance);
        if (opaque <= 100)
            return "the hint at full opacity passes its golden (" + std::to_string(opaque) + " pixels differ)";
    }

    // Lines typed on either side reach the other: the user clicks into the view and types on the
    // X server's keyboard; the peer types into its text source. The click and the keys pass the
    // painter's surface and reach the view.
    PressCounter presses;
    window->view()->installEventFilter(&presses);
    std::string toolError;
    const QPoint middle = window->view()->mapToGlobal(QPoint(window->view()->width() / 2, window->view()->height() / 2));
    if (RunTool({"xdotool", "windowfocus", "--sync", std::to_string(window->winId())}, &toolError) != 0 ||
        RunTool({"xdotool", "mousemove", "--sync", std::to_string(middle.x()), std::to_string(middle.y())}, &toolError) != 0 ||
        RunTool({"xdotool", "click", "1"}, &toolError) != 0)
        return "xdotool: " + toolError;
    pump(0.2);
    if (presses.mouse != 1)
        return "the view took " + std::to_string(presses.mouse) + " clicks";
    if (RunTool({"xdotool", "type", "--delay", "10", "hi bob"}, &toolError) != 0)
        return "xdotool: " + toolError;
    // While the user's avatar is in the world, the line being typed shows in its chat balloon
    // over its head: "hi" went out as a word and came back into the balloon, "bob" is still in the
    // balloon's edit line, drawn on the line below. The window lays no typed line of its own over
    // the view: its foot stays sky.
    pump(0.5);
    const QImage typing = shown();
    if (const char* dir = std::getenv("ZAMTA_SCREENSHOT_DIR"))
        typing.save(QString::fromUtf8(dir) + QStringLiteral("/im-chat-3d-typing.png"));
    const QRgb sky = seated.pixel(2, seated.height() / 2);
    const auto inked = [](QRgb c) { return qRed(c) < 100 && qGreen(c) < 100 && qBlue(c) < 100; };
    // Above the avatars: the pixels other than sky, and the box round the dark ones (the balloon's
    // outline).
    const auto aboveAvatars = [&](const QImage& frame, QRect* outline) {
        int notSky = 0;
        *outline = QRect();
        for (int y = 50; y < 200; ++y)
            for (int x = 0; x < frame.width(); ++x) {
                const QRgb c = frame.pixel(x, y);
                if (std::max({std::abs(qRed(c) - qRed(sky)), std::abs(qGreen(c) - qGreen(sky)),
                              std::abs(qBlue(c) - qBlue(sky))}) > 40)
                    ++notSky;
                if (inked(c))
                    *outline |= QRect(x, y, 1, 1);
            }
        return notSky;
    };
    QRect outline;
    if (aboveAvatars(seated, &outline) != 0 || !outline.isNull())
        return "something above the avatars before typing";
    const int balloon = aboveAvatars(typing, &outline);
    if (balloon < 2000 || outline.width() < 60 || outline.height() < 20)
        return "no balloon over the view while typing: " + std::to_string(balloon) + " pixels";
    // The rows of the words inside the outline.
    int textTop = typing.height(), textBottom = -1;
    for (int y = outline.top() + 2; y <= outline.bottom() - 2; ++y)
        for (int x = outline.left() + 2; x <= outline.right() - 2; ++x)
            if (inked(typing.pixel(x, y))) {
                textTop = std::min(textTop, y);
                textBottom = std::max(textBottom, y);
            }
    if (textBottom < 0 || textBottom - textTop < 20)
        return "the word being typed is not on the balloon's line below the sent word: text rows " +
               std::to_string(textTop) + " to " + std::to_string(textBottom);
    if ((typing.pixel(typing.width() / 2, typing.height() - 3) & 0xFFFFFF) != (sky & 0xFFFFFF))
        return "the window laid a typed line over the view";
    if (RunTool({"xdotool", "key", "Return"}, &toolError) != 0)
        return "xdotool: " + toolError;
    Type(peer.inputEventSink(), u"hello\r");
    pump(0.5);
    window->view()->removeEventFilter(&presses);
    if (presses.keys != 7)
        return "the view took " + std::to_string(presses.keys) + " key presses";
    // The user's avatar is in the world: the world's chat system speaks for it.
    const bool pilotInWorld = gWorld->simulation()->services()->pilotAvatar() != nullptr;
    const std::string history = window->history()->toPlainText().toStdString();
    std::string lines;
    for (const std::string& l : peerHistory.lines)
        lines += l + "|";

    chat->setTransport(nullptr);
    peer.setTransport(nullptr);
    chat->deleteMe();
    gWorld = nullptr;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    if (!pilotInWorld)
        return "the user's avatar is not in the world";
    if (lines.find(std::to_string(Me) + ": hi bob|") == std::string::npos)
        return "the peer did not get the line: " + lines + " window: " + history;
    if (history.find("hello") == std::string::npos)
        return "the window did not get the peer's line: " + history;

    // The crop holds the seated group as the camera sees it, 12.57 ahead and 1 to the left of the
    // view's middle: the prop's white table top and, in front of it, the two skeletons one behind
    // the other, dark lines with the legs below the table. Standing before they were seated, the
    // two skeletons stood apart and no table top showed there. The tolerance is wider than the
    // other goldens' (per channel 16, at most 40 of the crop's 1656 pixels): the picture comes
    // through the X server and the seated poses from the avatars' own physics; the standing
    // picture differs in more than 200 pixels.
    if (seated.size() != standing.size() || seated.width() < 210 || seated.height() < 250)
        return "the view has another size";
    const QRect crop(168, 200, 36, 46);
    constexpr int Tolerance = 16;
    constexpr long long Allowed = 40;
    if (std::string e = CropAgainstGolden(seated, crop, "im-chat-3d-seated", Tolerance, Allowed, "the seated scene");
        !e.empty())
        return e;
    const QImage placed = seated.copy(crop).convertToFormat(QImage::Format_RGB32);
    const auto dark = [](QRgb c) { return qRed(c) < 60 && qGreen(c) < 60 && qBlue(c) < 60; };
    if ((placed.pixel(25, 15) & 0xFFFFFF) != 0xFFFFFFu)
        return "no table top";
    if (dark(placed.pixel(1, 1)) || (placed.pixel(1, 1) & 0xFFFFFF) == 0xFFFFFFu)
        return "no sky";
    if (!dark(placed.pixel(14, 40)))
        return "no legs below the table";
    const char* update = std::getenv("ZAMTA_UPDATE_GOLDENS");
    if (update == nullptr || std::string(update) != "1") {
        const long long wrong = Differing(standing.copy(crop), "im-chat-3d-seated", Tolerance);
        if (wrong <= Allowed)
            return "the standing scene passes the seated golden (" + std::to_string(wrong) + " pixels differ)";
    }
    return "";
}

TEST(ImChat3dXvfbTest, TwoSeatedAvatarsAreDrawnAndLinesReachEitherSide)
{
    XvfbDisplay xvfb("1024x768x24");
    ZAMTA_RUN_IN_CHILD(TwoAvatarChat);
}

}  // namespace
