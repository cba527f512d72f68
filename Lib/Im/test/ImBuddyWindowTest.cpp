// The buddy window on the offscreen platform with a recording controller and command face.
#include "ImQt/ImBuddyWindow.h"

#include "ImQt/CustomDecorWindow.h"

#include "ImGolden.h"
#include "FakeOrganizerNode.h"
#include "ImWindowTestSupport.h"
#include "TestLogCapture.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QPointer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using Node = FakeOrganizerNode;

// One object plays both faces the window talks to, so controller calls and commands land in a
// single list in the order they were made. An entry is a short word followed by its arguments with
// spaces between, which lets a test compare a whole sequence at once.
class Recorder final : public ImBuddyWindowController, public ImBuddyCommands
{
public:
    void showWindow() override { calls.push_back("show"); }
    void hideWindow() override { calls.push_back("hide"); }
    void end() override { calls.push_back("end"); }
    void openCallInitiation(const QString& name) override { calls.push_back("call " + name.toStdString()); }
    void openAddBuddy() override { calls.push_back("addBuddy"); }
    void openSetStatusMessage() override { calls.push_back("statusMessage"); }
    void setHideOfflinePreference(bool hide) override { calls.push_back(hide ? "hideOffline 1" : "hideOffline 0"); }
    // Each lookup is logged before it is answered, so calls also shows which doid went with which
    // key. The redirector key answers with the redirector field; another key, such as CatalogUrl,
    // answers "target/CatalogUrl", which makes the key visible in the address finally opened.
    QString urlOf(const char* key, quint64 doid) override
    {
        calls.push_back("urlOf " + std::string(key) + " " + std::to_string(doid));
        if (std::string(key) == "ZamtaIMMetarefeshUrl")
            return redirector;
        return QStringLiteral("target/") + QString::fromLatin1(key);
    }
    // Addresses go to a list of their own, not to calls, and are recorded even when openSucceeds
    // makes the open fail.
    bool openUrl(const QString& url) override
    {
        opened.push_back(url.toStdString());
        return openSucceeds;
    }
    void shutdown() override { calls.push_back("shutdown"); }
    void openBlockedUsers() override { calls.push_back("blocked"); }
    void openCustomize() override { calls.push_back("customize"); }
    void openAbout() override { calls.push_back("about"); }
    void openGear() override { calls.push_back("gear"); }
    void setPresence(int status) override { calls.push_back("presence " + std::to_string(status)); }
    void inviteByName(const QString& name, Cpid cpid) override { calls.push_back("invite " + name.toStdString() + " " + std::to_string(cpid)); }
    void renameFolder(const QString& name, quint64 id) override { calls.push_back("rename " + name.toStdString() + " " + std::to_string(id)); }
    void removeItem(quint64 id) override { calls.push_back("remove " + std::to_string(id)); }
    void moveNode(quint64 n, quint64 p, int i) override { calls.push_back("move " + std::to_string(n) + " " + std::to_string(p) + " " + std::to_string(i)); }
    void addFolder(const QString& name, quint64 parent) override { calls.push_back("addFolder " + name.toStdString() + " " + std::to_string(parent)); }

    QString redirector;  // null: not configured
    bool openSucceeds = true;
    std::vector<std::string> calls;
    std::vector<std::string> opened;
};

// A submenu appears under its title, and a separator as "-", so the expected lists also fix where
// the separators stand.
std::vector<std::string> Texts(QMenu* menu)
{
    std::vector<std::string> out;
    for (QAction* a : menu->actions())
        out.push_back(a->isSeparator() ? "-" : a->text().toStdString());
    return out;
}

class ImBuddyWindowTest : public ::testing::Test
{
protected:
    // The application object has to exist before a widget is made, and the organization name is
    // set before the window could read a setting. The recorder is handed over twice, as controller
    // in the constructor and as command face afterwards.
    void SetUp() override
    {
        ImTestApp();
        settings.emplace();
        window = std::make_unique<ImBuddyWindow>(&rec, nullptr, 1);
        window->setCommands(&rec);
    }
    // The window drops its controller before it is destroyed, so its destruction reports nothing
    // to the recorder. The pointer is used without a check: a test that resets the window must put
    // another in its place.
    void TearDown() override
    {
        window->forgetController();
        window.reset();
    }
    struct Settings
    {
        // QSettings objects made without arguments take their place from this name, which keeps
        // the tests' values apart from a user's. The name belongs to the whole process and stays
        // set after the test.
        Settings() { QCoreApplication::setOrganizationName(QStringLiteral("ZamtaTest")); }
    };
    std::optional<Settings> settings;
    // Declared before the window, and so destroyed after it, because the window holds a plain
    // pointer to it.
    Recorder rec;
    std::unique_ptr<ImBuddyWindow> window;
};

TEST_F(ImBuddyWindowTest, TheStatusComboSendsPresenceAndColoursItsText)
{
    ASSERT_EQ(window->statusBox()->count(), 4);
    // The status value each entry carries, by index: entry 0 carries 4, entry 1 carries 3, entry 2
    // carries 5 and entry 3 carries 6. Index and status differ, so sending the index by mistake
    // would show in the checks below.
    const int statuses[] = {4, 3, 5, 6};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(window->statusBox()->itemData(i).toInt(), statuses[i]);
    EXPECT_EQ(window->statusBox()->styleSheet(), QStringLiteral("QComboBox { color: rgb( 85, 210, 21 ); }"));
    // The signal is emitted by hand, which does not itself move the combo's current entry. The
    // handler gets index 1, sends that entry's data, 3, and recolours the text.
    emit window->statusBox()->activated(1);
    EXPECT_EQ(rec.calls, (std::vector<std::string>{"presence 3"}));
    EXPECT_EQ(window->statusBox()->styleSheet(), QStringLiteral("QComboBox { color: rgb( 239, 57, 116 ); }"));
    // The tray's "Change Status" menu: "Buddies Only" sets index 3 and sends 6.
    rec.calls.clear();
    window->changeStatusMenu()->actions().at(3)->trigger();
    EXPECT_EQ(window->statusBox()->currentIndex(), 3);
    EXPECT_EQ(rec.calls, (std::vector<std::string>{"presence 6"}));
    // A property that was never set reads as 0 here, so this fails as well when the menu does not
    // carry it.
    EXPECT_EQ(window->changeStatusMenu()->property("boxChecked").toInt(), 1);
    // The server's status selects its entry; one not in the combo changes nothing.
    window->selectStatus(StatusDoNotDisturb);
    // StatusDoNotDisturb is 5, the data of entry 2.
    EXPECT_EQ(window->statusBox()->currentIndex(), 2);
    window->selectStatus(StatusOffline);
    EXPECT_EQ(window->statusBox()->currentIndex(), 2);
}

TEST(ImBuddyWindowBalance, DigitsGroupedWithTheCurrencyLetter)
{
    // Groups of three are counted from the right: 1234567 splits into 1, 234 and 567. The other
    // rows are the edges: 999 is the last amount without a comma and 1000 the first with one, 0
    // still prints a digit, and the largest 64-bit value shows that the amount is never treated as
    // signed.
    const std::pair<quint64, const char*> rows[] = {
        {1234567, "Z1,234,567"}, {999, "Z999"}, {0, "Z0"}, {1000, "Z1,000"}, {100000, "Z100,000"},
        {18446744073709551615ull, "Z18,446,744,073,709,551,615"}};
    for (auto [amount, text] : rows)
        EXPECT_EQ(ImBuddyWindow::formatBalance(amount).toStdString(), text);
}

TEST_F(ImBuddyWindowTest, MenusAndTheGearVariable)
{
    EXPECT_EQ(Texts(window->mainMenu()),
              (std::vector<std::string>{"New Chat...", "New Buddy...", "Add New Folder", "Change Me", "Blocked Users",
                                        "Show System Messages", "Show Current Chats", "Customize", "About ZamtaIM",
                                        "Sign Out"}));
    EXPECT_EQ(Texts(window->shopMenu()), (std::vector<std::string>{"Catalog", "Auctions"}));
    EXPECT_EQ(Texts(window->shownTrayMenu()), (std::vector<std::string>{"Change Status", "Sign Out", "-", "Exit"}));
    EXPECT_EQ(Texts(window->hiddenTrayMenu()),
              (std::vector<std::string>{"Change Status", "Show Buddy Window", "Sign Out", "-", "Exit"}));
    // The variable is set only around the construction of a second window. The menu is read after
    // it is unset and still has the gear entry, so the window must look at the variable while it
    // is being built.
    setenv("ZAMTAIM_ENABLEGEAR", "", 1);
    Recorder other;
    ImBuddyWindow withGear(&other, nullptr, 0);
    withGear.forgetController();
    unsetenv("ZAMTAIM_ENABLEGEAR");
    const std::vector<std::string> texts = Texts(withGear.mainMenu());
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Organize Gear"), texts.end());
}

// A frame's menu face that records what the window hands it.
class RecordingMenuManager final : public PiImMenuManager
{
public:
    // Returns the menu's own action, and records the title with its ampersand, the mark of the
    // keyboard shortcut.
    QAction* addMenu(QMenu* menu) override
    {
        items.push_back("menu " + menu->title().toStdString());
        return menu->menuAction();
    }
    // The action itself is kept besides its text, so that a test can trigger it as a click in the
    // strip would.
    void addAction(QAction* action) override
    {
        items.push_back("action " + action->text().toStdString());
        actions.push_back(action);
    }
    void setBalanceText(const QString& text) override { balances.push_back(text.toStdString()); }
    std::vector<std::string> items;
    std::vector<QAction*> actions;
    std::vector<std::string> balances;
};

TEST_F(ImBuddyWindowTest, TheFramesMenuStripGetsBothMenusThenTheThreeLinks)
{
    // Without a frame the balance is only kept.
    window->setBalance(1234567);
    EXPECT_EQ(window->balanceText(), QStringLiteral("Z1,234,567"));

    RecordingMenuManager strip;
    window->menuManager(&strip);
    EXPECT_EQ(strip.items, (std::vector<std::string>{"menu &ZamtaIM", "menu &Shop", "action Profile", "action Clubs",
                                                     "action Events"}));
    // Attaching the strip does not pass on the balance set earlier. Only the next setBalance
    // reaches it, which is why Z1,000 is the sole entry afterwards and Z1,234,567 is missing.
    EXPECT_TRUE(strip.balances.empty());
    window->setBalance(1000);
    EXPECT_EQ(strip.balances, (std::vector<std::string>{"Z1,000"}));

    // The three links open their web pages, the profile with the user's own doid.
    window->setOwnDoid(77);
    ASSERT_EQ(strip.actions.size(), 3u);
    for (QAction* a : strip.actions)
        a->trigger();
    // The recorder's redirector is null here, so each address is the built-in base followed by
    // what urlOf answered for that link's key.
    EXPECT_EQ(rec.opened, (std::vector<std::string>{
                              "https://web.zamta.com/cgi-bin/metarefresh-unix.cgi/target/ProfilesViewUrl",
                              "https://web.zamta.com/cgi-bin/metarefresh-unix.cgi/target/ClubDirectory",
                              "https://web.zamta.com/cgi-bin/metarefresh-unix.cgi/target/MyScheduleUrl"}));
    EXPECT_NE(std::find(rec.calls.begin(), rec.calls.end(), "urlOf ProfilesViewUrl 77"), rec.calls.end());
}

TEST_F(ImBuddyWindowTest, ClosingHidesWithATrayAndSignsOutWithout)
{
    // This window was built with 1 as its last argument and has a tray to go to. The one further
    // down is built with 0, and there the same call does not keep closing from signing out.
    window->setTrayShown(true);
    window->show();
    window->close();
    EXPECT_EQ(rec.calls, (std::vector<std::string>{"hide"}));
    // The tray menu has changed to the one that offers "Show Buddy Window".
    EXPECT_EQ(window->trayMenu(), window->hiddenTrayMenu());
    // A double click shows it again; a single click does nothing.
    rec.calls.clear();
    // The recorder only notes "hide" and hides nothing, so the test brings the window into that
    // state itself before it uses the icon.
    window->hide();
    emit window->trayIcon()->activated(QSystemTrayIcon::Trigger);
    EXPECT_TRUE(rec.calls.empty());
    emit window->trayIcon()->activated(QSystemTrayIcon::DoubleClick);
    EXPECT_EQ(rec.calls, (std::vector<std::string>{"show"}));
    EXPECT_EQ(window->trayMenu(), window->shownTrayMenu());

    // No tray: closing signs out, once.
    Recorder noTray;
    {
        ImBuddyWindow w(&noTray, nullptr, 0);
        w.setTrayShown(true);  // the desktop has none
        w.show();
        w.close();
        EXPECT_EQ(noTray.calls, (std::vector<std::string>{"end"}));
    }
    // Checked again after the scope, because the window's destructor must not send a second "end"
    // after the one from closing.
    EXPECT_EQ(noTray.calls, (std::vector<std::string>{"end"}));
}

// Every menu, the status submenu shared by both tray menus included, goes with the window.
TEST_F(ImBuddyWindowTest, ItsMenusGoWithTheWindow)
{
    // A QPointer turns null when its object is destroyed, so these can be asked about after the
    // window is gone, where plain pointers could not.
    const std::vector<QPointer<QMenu>> menus = {window->mainMenu(), window->shopMenu(), window->changeStatusMenu(),
                                                window->shownTrayMenu(), window->hiddenTrayMenu()};
    window->forgetController();
    window.reset();
    for (const QPointer<QMenu>& menu : menus)
        EXPECT_TRUE(menu.isNull());
    // TearDown calls into the window without a check, so it needs one to work on.
    window = std::make_unique<ImBuddyWindow>(&rec, nullptr, 1);
}

TEST_F(ImBuddyWindowTest, TheEmptyListLabelFollowsTheTree)
{
    EXPECT_EQ(window->emptyLabel()->text(), QStringLiteral("Loading Buddies..."));
    EXPECT_FALSE(window->emptyLabel()->isHidden());
    // The view has no model until a tree is set. That separates "still loading" from "loaded but
    // empty", and the label's text differs between the two.
    EXPECT_EQ(window->treeView()->model(), nullptr);
    Node root(ImOrganizerNodeFolder, 0, "", 0, nullptr);
    window->setBuddyTree(&root);
    EXPECT_EQ(window->emptyLabel()->text(), QStringLiteral("No Buddies or Folders."));
    EXPECT_FALSE(window->emptyLabel()->isHidden());
    EXPECT_EQ(window->treeView()->model(), window->model());
    // Ann is made only after the tree was set, so it is addBuddy that hides the label and not the
    // first load.
    Node ann(ImOrganizerNodeBuddy, 6, "Ann", StatusActive, &root);
    window->addBuddy(&ann);
    EXPECT_TRUE(window->emptyLabel()->isHidden());
    window->removeBuddy(&ann);
    EXPECT_FALSE(window->emptyLabel()->isHidden());
}

TEST_F(ImBuddyWindowTest, WebLinksGoThroughTheRedirectorAndFailuresAreLogged)
{
    TestLogCapture log(u"ImBuddyWindow");
    window->setOwnDoid(42);
    window->openProfile();  // no redirector configured: the built-in base
    ASSERT_EQ(rec.opened.size(), 1u);
    EXPECT_EQ(rec.opened[0], "https://web.zamta.com/cgi-bin/metarefresh-unix.cgi/target/ProfilesViewUrl");
    EXPECT_NE(std::find(rec.calls.begin(), rec.calls.end(), "urlOf ProfilesViewUrl 42"), rec.calls.end());
    rec.redirector = QStringLiteral("https://r.example/x/");
    rec.openSucceeds = false;
    window->openCatalog();
    ASSERT_EQ(rec.opened.size(), 2u);
    EXPECT_EQ(rec.opened[1], "https://r.example/x/target/CatalogUrl");
    EXPECT_TRUE(log.has(u"::openUrl - Failed to open: https://r.example/x/target/CatalogUrl\n", 3));
}

TEST_F(ImBuddyWindowTest, ServerTextsShowAsPlainTextAndTheWindowLooksAsTheGoldenShows)
{
    // Stays in scope until the image is taken, since the style sheet affects how the widgets are
    // drawn.
    ImAppStyleSheetScope styled;
    window->setUserName("<b>Me</b>");
    window->setStatusMessage(QStringLiteral("<i>out</i>"));
    // The format is what matters: text() returns the string as it was set in either case, while a
    // label left to detect its format would take the tags for markup and draw "Me" in bold.
    EXPECT_EQ(window->userNameLabel()->textFormat(), Qt::PlainText);
    EXPECT_EQ(window->statusMessageLabel()->textFormat(), Qt::PlainText);
    EXPECT_EQ(window->userNameLabel()->text(), QStringLiteral("<b>Me</b>"));

    Node root(ImOrganizerNodeFolder, 0, "", 0, nullptr);
    Node friends(ImOrganizerNodeFolder, 5, "Friends", 0, &root);
    Node ann(ImOrganizerNodeBuddy, 6, "Ann", StatusActive, &friends);
    Node bob(ImOrganizerNodeBuddy, 7, "Bob", StatusAway, &friends);
    window->setBuddyTree(&root);
    window->currentChats()->addChatParticipant(3, QStringLiteral("Cy"));
    // Font and size are fixed before the grab because both change the pixels that are compared.
    window->setFont(GoldenFont());
    window->resize(220, 320);
    const QImage image = window->grab().toImage();
    EXPECT_EQ(CompareWithGolden(image, "buddy_window"), "");
}

TEST_F(ImBuddyWindowTest, RowActionsReachTheCommandsAndTheController)
{
    Node root(ImOrganizerNodeFolder, 0, "", 0, nullptr);
    Node friends(ImOrganizerNodeFolder, 5, "Friends", 0, &root);
    Node ann(ImOrganizerNodeBuddy, 6, "Ann", StatusActive, &friends);
    window->setBuddyTree(&root);
    // Rows are found by node id, 6 for Ann and 5 for the folder, so the test does not depend on
    // how the model orders them.
    const QModelIndex a = window->model()->indexOfItem(window->model()->findByNodeId(6, window->model()->root()));
    const QModelIndex f = window->model()->indexOfItem(window->model()->findByNodeId(5, window->model()->root()));
    emit window->treeView()->userCalled(a);
    emit window->treeView()->userCalled(f);  // a folder: nothing
    emit window->treeView()->userInvited(a, 77);
    emit window->treeView()->userRemovedItem(f);
    // The signal carries no name or parent; the window fills in "New Folder" and 0.
    emit window->treeView()->userFolderAdded();
    emit window->treeView()->userBuddyAdded();
    emit window->model()->userMovedItem(6, 5, 0);
    // Editing the row's text in the model is what starts a rename, as it is when the user types
    // into the row.
    window->model()->setData(f, QStringLiteral("Pals"), Qt::EditRole);
    // The order is that of the signals above. "call Ann" is followed directly by the invitation,
    // so calling the folder sent nothing, and loading the tree sent nothing either.
    EXPECT_EQ(rec.calls, (std::vector<std::string>{"call Ann", "invite Ann 77", "remove 5", "addFolder New Folder 0",
                                                   "addBuddy", "move 6 5 0", "rename Pals 5"}));
}

}  // namespace
