// The blocked-users and about windows on the offscreen platform.
#include "ImQt/ImAboutWindow.h"
#include "ImQt/ImBlockedWindow.h"

#include "ImGolden.h"
#include "ImWindowTestSupport.h"
#include "ZamtaProcessApi/ZamtaVersion.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMetaMethod>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The buddy window's list, with its connection count in view.
struct BlockedList final : QListWidget
{
    using QListWidget::QListWidget;
    int selectionReceivers() const { return receivers(SIGNAL(itemSelectionChanged())); }
};

struct BlockUser final : PiImBlockUser
{
    void blockName(const char* n) override { told.push_back(std::string("block ") + n); }
    void unblockName(const char* n) override { told.push_back(std::string("unblock ") + n); }
    void blockedWindowClosed() override { told.push_back("closed"); }
    std::vector<std::string> told;
};

class ImBlockedWindowTest : public ::testing::Test
{
protected:
    ImBlockedWindowTest()
    {
        list = new BlockedList(&buddyWindow);
        list->setSelectionMode(QAbstractItemView::MultiSelection);
        for (const char* n : {"Ann", "Bo <b>", "Cy", "Dee"})
            list->addItem(QString::fromUtf8(n));
        window = new ImBlockedWindow(list);
        window->setBlockUser(&user);
        window->setStatusText("ignored");
    }
    ~ImBlockedWindowTest() override
    {
        if (window != nullptr)
            window->destroy();
    }

    bool appMade = (ImTestApp(), true);
    QWidget buddyWindow;
    BlockedList* list;
    BlockUser user;
    QPointer<ImBlockedWindow> window;
};

TEST_F(ImBlockedWindowTest, ANameTypedAndReturnedIsBlockedAndTheFieldEmptied)
{
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Blocked Users"));
    EXPECT_EQ(window->objectName(), QStringLiteral("imBlockedWindow"));
    EXPECT_EQ(window->blockButton()->text(), QStringLiteral("&Block"));
    EXPECT_EQ(window->unblockButton()->text(), QStringLiteral("&Unblock"));
    EXPECT_FALSE(window->blockButton()->isEnabled());
    EXPECT_FALSE(window->unblockButton()->isEnabled());
    window->show();
    QTest::keyClicks(window->nameField(), QStringLiteral("Zo"));
    window->nameField()->insert(QStringLiteral("ë"));
    EXPECT_TRUE(window->blockButton()->isEnabled());
    QTest::keyClick(window->nameField(), Qt::Key_Return);
    EXPECT_EQ(user.told, (std::vector<std::string>{"block Zoë"}));
    EXPECT_TRUE(window->nameField()->text().isEmpty());
    EXPECT_FALSE(window->blockButton()->isEnabled());
    window->blockInputName();
    EXPECT_EQ(user.told.size(), 1u);
}

TEST_F(ImBlockedWindowTest, SelectedNamesAreUnblockedInListOrder)
{
    EXPECT_EQ(list->selectionReceivers(), 1);
    list->item(3)->setSelected(true);
    list->item(0)->setSelected(true);
    list->item(1)->setSelected(true);
    EXPECT_TRUE(window->unblockButton()->isEnabled());
    window->unblockButton()->click();
    EXPECT_EQ(user.told, (std::vector<std::string>{"unblock Ann", "unblock Bo <b>", "unblock Dee"}));
    list->clearSelection();
    EXPECT_FALSE(window->unblockButton()->isEnabled());
}

TEST_F(ImBlockedWindowTest, ClosingGivesTheListBackUnconnectedAndTellsTheUserOnce)
{
    window->show();
    window->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.isNull());
    EXPECT_EQ(user.told, (std::vector<std::string>{"closed"}));
    ASSERT_EQ(list->count(), 4);
    EXPECT_EQ(list->parent(), nullptr);
    EXPECT_EQ(list->selectionReceivers(), 0);
    delete list;
}

TEST_F(ImBlockedWindowTest, DestroyDoesNotTellTheUser)
{
    window->destroy();
    window = nullptr;
    EXPECT_TRUE(user.told.empty());
    EXPECT_EQ(list->count(), 4);
    delete list;
}

struct AboutOwner final : PiImAboutOwner
{
    void aboutWindowClosed() override { ++closed; }
    int closed = 0;
};

TEST(ImAboutWindow, ShowsTheHeadingTheVersionAndTheBuildTimeAndTellsTheOwnerOnce)
{
    ImTestApp();
    AboutOwner owner;
    QPointer<ImAboutWindow> about = new ImAboutWindow(&owner);
    EXPECT_EQ(about->windowTitle(), QStringLiteral("About ZamtaIM"));
    EXPECT_TRUE(about->property("shadowborder").toBool());
    const QList<QLabel*> labels = about->findChildren<QLabel*>();
    ASSERT_EQ(labels.size(), 3);
    EXPECT_EQ(labels[0]->text(), QStringLiteral("About ZamtaIM"));
    EXPECT_EQ(labels[0]->alignment() & Qt::AlignHCenter, Qt::AlignHCenter);
    EXPECT_EQ(labels[1]->text(), QString::fromLatin1(ZamtaBuildModeName()) + QStringLiteral(": ") +
                                     QString::fromUtf16(ZamtaVersionString()));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[A-Z][a-z]{2} \\d{2} \\d{4} \\d{2}:\\d{2}:\\d{2}$"))
                    .match(labels[2]->text())
                    .hasMatch())
        << labels[2]->text().toStdString();
    about->show();
    about->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(about.isNull());
    EXPECT_EQ(owner.closed, 1);

    AboutOwner other;
    NewImAboutWindow(&other)->destroy();
    EXPECT_EQ(other.closed, 0);
}

}  // namespace

namespace {

TEST_F(ImBlockedWindowTest, TheWindowLooksAsTheGoldenShows)
{
    ImAppStyleSheetScope styled;
    window->setFont(GoldenFont());
    list->setFont(GoldenFont());
    window->nameField()->setText(QStringLiteral("Eve"));
    list->item(1)->setSelected(true);
    window->resize(220, 260);
    EXPECT_EQ(CompareWithGolden(window->grab().toImage(), "blocked_window"), "");
}

TEST(ImAboutWindow, LooksAsTheGoldenShows)
{
    ImTestApp();
    ImAppStyleSheetScope styled;
    AboutOwner owner;
    ImAboutWindow about(&owner);
    about.setFont(GoldenFont());
    // The version and the build time change from build to build: fixed stand-ins.
    const QList<QLabel*> labels = about.findChildren<QLabel*>();
    ASSERT_EQ(labels.size(), 3);
    labels[1]->setText(QStringLiteral("Debug: 1.0.0"));
    labels[2]->setText(QStringLiteral("Jan 01 2026 00:00:00"));
    about.resize(220, 110);
    EXPECT_EQ(CompareWithGolden(about.grab().toImage(), "about_window"), "");
}

}  // namespace
