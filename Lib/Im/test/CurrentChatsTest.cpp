// The current-chats panel on the offscreen platform.
#include "ImQt/CurrentChats.h"

#include "ImGolden.h"
#include "ImQt/CustomButton.h"
#include "ImQt/ImFunctions.h"
#include "ImWindowTestSupport.h"

#include <QAction>
#include <QLabel>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <string>

namespace {

// The fixture reads the panel back through its model as short strings, so that a test can compare
// the order and the colours of all rows at once.
class CurrentChatsTest : public ::testing::Test
{
protected:
    std::string rows()
    {
        // Rows come out as "id:name" with a space between them, for example "2:Ann 3:Cy".
        std::string out;
        for (int r = 0; r < panel.model()->rowCount(); ++r) {
            const QStandardItem* item = panel.model()->item(r);
            out += (r ? " " : "") + std::to_string(item->data(ConversationIdRole).toULongLong()) + ":" +
                   item->text().toStdString();
        }
        return out;
    }
    // The colour index (1, 2 or 4) of each row's background.
    std::string colours()
    {
        std::string out;
        for (int r = 0; r < panel.model()->rowCount(); ++r) {
            const QColor c = panel.model()->item(r)->background().color();
            // A background outside the three known colours becomes "?", which fails the comparison
            // and still shows which row was wrong.
            out += c == ImColor(1) ? "1" : c == ImColor(2) ? "2" : c == ImColor(4) ? "4" : "?";
        }
        return out;
    }

    // Members are initialised in the order they are declared, and a QWidget cannot be built before
    // the application object, so this has to stay above the widgets. Destruction runs backwards:
    // the panel goes before the window and the delegate it was given.
    bool appMade = (ImTestApp(), true);
    BuddyDelegate delegate;
    QWidget window;
    CurrentChatsPanel panel{&delegate, &window};
};

TEST_F(CurrentChatsTest, ThePanelShowsWithItsFirstRowAndHidesWithItsLast)
{
    EXPECT_EQ(panel.title()->text(), QStringLiteral("Current Chats"));
    EXPECT_EQ(panel.title()->objectName(), QStringLiteral("currentChatsTitle"));
    EXPECT_TRUE(panel.header()->isHidden());
    EXPECT_FALSE(panel.showAction()->isChecked());
    panel.addChatParticipant(7, QStringLiteral("Ann"));
    EXPECT_FALSE(panel.header()->isHidden());
    EXPECT_FALSE(panel.list()->isHidden());
    EXPECT_FALSE(panel.spacer()->isHidden());
    EXPECT_TRUE(panel.showAction()->isChecked());
    // The user closes it; a removal that leaves rows shows it again, the last removal hides it.
    panel.addChatParticipant(7, QStringLiteral("Bob"));
    panel.closeButton()->click();
    EXPECT_TRUE(panel.header()->isHidden());
    // No row has this name, so both rows stay; the call still brings back the header that the user
    // closed.
    panel.removeChatParticipant(7, QStringLiteral("Nobody"));
    EXPECT_FALSE(panel.header()->isHidden());
    panel.removeChat(7);
    EXPECT_TRUE(panel.header()->isHidden());
    EXPECT_EQ(panel.model()->rowCount(), 0);
    EXPECT_EQ(panel.list()->sizeHint(), QSize(0, 0));
}

TEST_F(CurrentChatsTest, RowsGroupByConversationAndTakeTheirColours)
{
    // Shown counts belong to the conversation and are kept before it has any row: two shows and
    // one hide leave 1, which the rows added later pick up.
    panel.setChatShown(2);
    panel.setChatShown(2);
    panel.setChatHidden(2);  // still shown once
    panel.addChatParticipant(3, QStringLiteral("Cy"));
    panel.addChatParticipant(2, QStringLiteral("Ann"));
    panel.addChatParticipant(3, QStringLiteral("Dee"));
    panel.addChatParticipant(2, QStringLiteral("Bob"));
    const std::string grouped = rows();
    // Conversations are ordered by id although 3 was added first. The order of names inside one
    // conversation is left open, hence the four accepted results.
    EXPECT_TRUE(grouped == "2:Ann 2:Bob 3:Cy 3:Dee" || grouped == "2:Bob 2:Ann 3:Cy 3:Dee" ||
                grouped == "2:Ann 2:Bob 3:Dee 3:Cy" || grouped == "2:Bob 2:Ann 3:Dee 3:Cy")
        << grouped;
    EXPECT_EQ(colours(), "1122");
    EXPECT_EQ(panel.model()->item(0)->data(ConversationShownRole).toUInt(), 1u);
    EXPECT_EQ(panel.model()->item(0)->flags(), Qt::ItemIsEnabled);
    // Colour 1 marks a shown chat, 2 one that is not shown and 4 a highlighted one. Showing chat 3
    // ends its highlight, and the second hide of chat 2 takes its count to 0.
    panel.highlightChat(3);
    EXPECT_EQ(colours(), "1144");
    panel.setChatShown(3);
    EXPECT_EQ(colours(), "1111");
    panel.setChatHidden(2);
    EXPECT_EQ(colours(), "2211");
    // The list is never taller than its rows.
    EXPECT_EQ(panel.list()->maximumHeight(), panel.list()->sizeHint().height());
    EXPECT_EQ(panel.list()->sizeHint().height(), (panel.list()->sizeHintForRow(0) + 1) * 4);
}

TEST_F(CurrentChatsTest, HoveringEmitsTheConversationAndLeavingEmitsZero)
{
    window.resize(200, 200);
    window.show();
    panel.resize(200, 200);
    panel.addChatParticipant(5, QStringLiteral("Ann"));
    panel.addChatParticipant(6, QStringLiteral("Bob"));
    QSignalSpy hover(panel.list(), &CurrentChatView::hoverCpid);
    const QRect second = panel.list()->visualRect(panel.model()->index(1, 0));
    QMouseEvent move(QEvent::MouseMove, second.center(), panel.list()->viewport()->mapToGlobal(second.center()),
                     Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    // An item view receives mouse moves through its viewport, whereas the leave event further down
    // goes to the list itself. The row's rectangle is only meaningful because the window is shown
    // and the panel has a size.
    QCoreApplication::sendEvent(panel.list()->viewport(), &move);
    ASSERT_EQ(hover.count(), 1);
    EXPECT_EQ(hover.at(0).at(0).value<Cpid>(), 6u);
    EXPECT_EQ(colours(), "24");
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(panel.list(), &leave);
    ASSERT_EQ(hover.count(), 2);
    EXPECT_EQ(hover.at(1).at(0).value<Cpid>(), 0u);
    EXPECT_EQ(colours(), "22");
    // Clicking a row asks for its chat.
    QSignalSpy chosen(&panel, &CurrentChatsPanel::chatChosen);
    panel.chatSelected(panel.model()->index(0, 0));
    ASSERT_EQ(chosen.count(), 1);
    EXPECT_EQ(chosen.at(0).at(0).value<Cpid>(), 5u);
    // The arrow folds the list away and back.
    panel.arrow()->click();
    EXPECT_TRUE(panel.list()->isHidden());
    panel.arrow()->click();
    EXPECT_FALSE(panel.list()->isHidden());
}

TEST_F(CurrentChatsTest, BlocksLookAsTheGoldenShows)
{
    panel.setFont(GoldenFont());
    // One chat shown, one not shown and one highlighted with two rows, so the image holds all
    // three background colours.
    panel.setChatShown(1);
    panel.addChatParticipant(1, QStringLiteral("Ann"));
    panel.addChatParticipant(2, QStringLiteral("Bob"));
    panel.addChatParticipant(4, QStringLiteral("Cy"));
    panel.addChatParticipant(4, QStringLiteral("Dee"));
    panel.highlightChat(4);
    panel.resize(180, 120);
    const QImage image = panel.grab().toImage();
    EXPECT_EQ(CompareWithGolden(image, "current_chats"), "");
}

}  // namespace
