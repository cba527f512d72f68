// File and folder requests through the recording desktop's scripted dialogs: what the dialog is
// asked, the answers' slashes, cancelling, a request released while its dialog is open, no queue,
// and the completion's 0.1 s on the event queue's clock.
#include "ControlFixture.h"
#include "EventApi/PoEventScheduler.h"
#include "UiWin32/Win32UiDirNameRequest.h"
#include "VirtualClock.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// File and folder answers share one log, so a test can compare their order across both kinds. A
// null file path is written as "file none". A folder answer is read without a null check and set
// in quotes, so that an empty path shows as "folder ''".
class Answers final : public PixUiFileNameRequestUser, public PixUiDirNameRequestUser
{
public:
    std::vector<std::string> log;
    VirtualClock* clock = nullptr;
    void onFileNameRequestCompleted(const WChar* path) override
    {
        log.push_back(path == nullptr ? std::string("file none") : "file " + Narrow(path));
        // The time is kept for file answers only; without a clock it stays 0.0.
        at = clock != nullptr ? clock->now : 0.0;
    }
    void onDirNameRequestCompleted(const WChar* path) override { log.push_back("folder '" + Narrow(path) + "'"); }
    // Keeps the low byte of each character, so it suits the ASCII paths used here.
    static std::string Narrow(const WChar* t)
    {
        std::string out;
        for (; *t != 0; ++t)
            out.push_back(static_cast<char>(*t));
        return out;
    }
    double at = 0.0;
};

class FileNameRequestTest : public ControlFixture
{
protected:
    VirtualClock clock{500.0};
    PoEventScheduler* scheduler = nullptr;
    Answers answers;
    // The base fixture is set up first and torn down last, so the scheduler lives entirely within
    // it.
    void SetUp() override
    {
        ControlFixture::SetUp();
        scheduler = NewEventScheduler();
        scheduler->setTimeClock(&clock);
        answers.clock = &clock;
    }
    void TearDown() override
    {
        scheduler->deleteMe();
        ControlFixture::TearDown();
    }
    // Returns a request wired to the user and the queue but not started, so that a test can set
    // more on it first. A null filter means setFilter is not called at all.
    PixUiFileNameRequest* fileRequest(UiFileNameRequestFilePurpose purpose, const WChar* filter = nullptr)
    {
        PixUiFileNameRequest* r = window->newUiFileNameRequest();
        r->setUiFileNameRequestUser(&answers);
        r->setEventQueue(scheduler->eventQueue());
        r->setFilePurpose(purpose);
        if (filter != nullptr)
            r->setFilter(StringId(filter));
        return r;
    }
};

TEST_F(FileNameRequestTest, TheDialogIsAskedWithFiltersSlashesAndPurpose)
{
    struct Case
    {
        UiFileNameRequestFilePurpose purpose;
        std::u16string filter;
        // Expected for any purpose other than Read: both Write and Null ask for a save dialog.
        bool save;
        // Either the request's own filter plus "All Files", or none at all.
        size_t filters;
    };
    // The two lengths sit on either side of the limit: 127 characters are kept whole, while 128
    // drop the filter list entirely instead of being cut.
    const std::u16string long127(127, u'x');
    const std::u16string long128(128, u'x');
    const Case cases[] = {
        {UiFileNameRequestFilePurposeRead, u"*.txt", false, 2},
        {UiFileNameRequestFilePurposeWrite, u"*.txt", true, 2},
        {UiFileNameRequestFilePurposeNull, u"", true, 0},
        {UiFileNameRequestFilePurposeRead, long127, false, 2},
        {UiFileNameRequestFilePurposeRead, long128, false, 0},
    };
    for (const Case& c : cases) {
        PixUiFileNameRequest* r = fileRequest(c.purpose, c.filter.empty() ? nullptr : c.filter.c_str());
        r->setInitialDirectory(StringId(u"d:\\games\\maps"));
        r->setDialogTitle(StringId(u"Open"));
        r->setDefaultExtension(StringId(u"txt"));
        r->request()->startRequest();
        ASSERT_EQ(desktop.dialogs.size(), 1u);
        const UiNativeFileDialog& d = desktop.dialogs[0].dialog;
        EXPECT_FALSE(d.folder);
        EXPECT_EQ(d.save, c.save);
        EXPECT_EQ(d.directory, u"d:/games/maps");
        EXPECT_EQ(d.title, u"Open");
        EXPECT_EQ(d.defaultSuffix, u"txt");
        // An assertion, because the entries are indexed below. The filter's length in the message
        // tells the cases apart.
        ASSERT_EQ(d.filters.size(), c.filters) << c.filter.size();
        if (c.filters == 2) {
            // The label is the pattern in parentheses: "*.txt" is shown as "(*.txt)".
            EXPECT_EQ(d.filters[0].first, u"(" + c.filter + u")");
            EXPECT_EQ(d.filters[0].second, c.filter);
            EXPECT_EQ(d.filters[1].first, u"All Files");
            EXPECT_EQ(d.filters[1].second, u"*");
        }
        // Each round closes its dialog and runs the queue past the 0.1 s delay, so that the next
        // round again finds exactly one dialog at index 0.
        desktop.closeDialog(nullptr);
        scheduler->runUntil(clock.now + 1.0);
    }
    EXPECT_EQ(answers.log.size(), 5u);
}

// The delay counts from the closing, not from the start. The dialog opens at 500.0 and closes at
// 505.0. At 505.097 the answer is still 3 ms away, outside the threshold; at 505.1 it is due.
TEST_F(FileNameRequestTest, TheAnswerArrivesOnTheQueueATenthOfASecondAfterTheDialogClosed)
{
    PixUiFileNameRequest* r = fileRequest(UiFileNameRequestFilePurposeRead, u"*.txt");
    r->request()->startRequest();
    clock.step(5.0);  // the user takes a while
    const double closed = clock.now;
    desktop.closeDialog(u"D:\\dir\\a.txt");
    EXPECT_TRUE(answers.log.empty());
    scheduler->runDueEvents();
    EXPECT_TRUE(answers.log.empty());
    // (The queue runs what is due within its 2 ms threshold.)
    clock.step(0.097);
    scheduler->runDueEvents();
    EXPECT_TRUE(answers.log.empty());
    clock.step(0.003);
    scheduler->runDueEvents();
    EXPECT_EQ(answers.log, (std::vector<std::string>{"file D:/dir/a.txt"}));
    EXPECT_DOUBLE_EQ(answers.at, closed + 0.1);
    // Nothing may be left queued once the answer is delivered.
    EXPECT_TRUE(scheduler->eventQueue()->isEmpty());

    // Cancelled: none.
    answers.log.clear();
    fileRequest(UiFileNameRequestFilePurposeWrite)->request()->startRequest();
    desktop.closeDialog(nullptr);
    scheduler->runUntil(clock.now + 0.2);
    EXPECT_EQ(answers.log, (std::vector<std::string>{"file none"}));
}

// With no queue set, no dialog opens and the user is called before startRequest returns, so the
// log is checked without running the scheduler. "None" is a null path for a file but an empty
// string for a folder.
TEST_F(FileNameRequestTest, WithoutAQueueTheAnswerIsNoneAtOnce)
{
    PixUiFileNameRequest* r = window->newUiFileNameRequest();
    r->setUiFileNameRequestUser(&answers);
    r->request()->startRequest();
    EXPECT_EQ(answers.log, (std::vector<std::string>{"file none"}));
    EXPECT_TRUE(desktop.dialogs.empty());
    PixUiDirNameRequest* d = window->newUiDirNameRequest();
    d->setUiDirNameRequestUser(&answers);
    d->request()->startRequest();
    EXPECT_EQ(answers.log, (std::vector<std::string>{"file none", "folder ''"}));
    // A desktop without dialogs answers none, on the queue.
    desktop.showsDialogs = false;
    answers.log.clear();
    fileRequest(UiFileNameRequestFilePurposeRead)->request()->startRequest();
    scheduler->runUntil(clock.now + 0.2);
    EXPECT_EQ(answers.log, (std::vector<std::string>{"file none"}));
}

// Cancelling the request does not close the dialog, so a path can still come back after the
// request has been given up. That late answer must neither reach the user nor leave an event on
// the queue.
TEST_F(FileNameRequestTest, ARequestReleasedWhileItsDialogIsOpenReportsNothing)
{
    PixUiFileNameRequest* r = fileRequest(UiFileNameRequestFilePurposeRead);
    r->request()->startRequest();
    r->request()->cancelRequest();
    ASSERT_EQ(desktop.dialogs.size(), 1u);  // the dialog stays until the user closes it
    desktop.closeDialog(u"/tmp/a.txt");
    scheduler->runUntil(clock.now + 0.2);
    EXPECT_TRUE(answers.log.empty());
    EXPECT_TRUE(scheduler->eventQueue()->isEmpty());
}

// The start folder and the answer both have their backslashes turned into slashes. The second
// request sets no start folder or title and is cancelled, which must give an empty path.
TEST_F(FileNameRequestTest, FoldersAreAskedForAndAnsweredWithSlashes)
{
    const std::u16string start = u"c:\\data";
    PixUiDirNameRequest* d = window->newUiDirNameRequest();
    d->setUiDirNameRequestUser(&answers);
    d->setEventQueue(scheduler->eventQueue());
    d->setInitialFolder(start.c_str());
    d->setDialogTitle(u"Pick");
    d->request()->startRequest();
    ASSERT_EQ(desktop.dialogs.size(), 1u);
    EXPECT_TRUE(desktop.dialogs[0].dialog.folder);
    EXPECT_EQ(desktop.dialogs[0].dialog.directory, u"c:/data");
    EXPECT_EQ(desktop.dialogs[0].dialog.title, u"Pick");
    desktop.closeDialog(u"c:\\data\\maps");
    scheduler->runUntil(clock.now + 0.2);
    d = window->newUiDirNameRequest();
    d->setUiDirNameRequestUser(&answers);
    d->setEventQueue(scheduler->eventQueue());
    d->request()->startRequest();
    desktop.closeDialog(nullptr);
    scheduler->runUntil(clock.now + 0.2);
    EXPECT_EQ(answers.log, (std::vector<std::string>{"folder 'c:/data/maps'", "folder ''"}));
}

}  // namespace
