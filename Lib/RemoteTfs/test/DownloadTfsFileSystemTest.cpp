/*
 * Checks the download queue by standing between two sets of fakes: file users that record events,
 * and a remote file system whose files wait to be answered. A test issues reads through the
 * fixture, the queue starts as many as its limit allows, and the test completes, fails or releases
 * remote files by hand to see what starts next. Environment settings and the on-screen status are
 * tested on a virtual clock, so they change only when a test advances it. Rate messages, view
 * positions and status lines go to small recorders declared first.
 */
#include "RemoteTfs/PoxDownloadTfsFileSystem.h"

#include "Env/PixEnvironment.h"
#include "Env/PoxHashingEnvironment.h"
#include "FakeRemoteFs.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "TestLogCapture.h"
#include "Tfs/test/TfsTestSupport.h"
#include "ZamtaCore/StringId.h"

#include <gtest/gtest.h>

#include <map>

using namespace tfstest;
using remotetest::FakeRemoteFile;
using remotetest::FakeRemoteFs;

namespace {

// Keeps two views of the same messages: sent holds each one in order as a flat string, while rates
// holds only the latest rate for a request id, since later messages overwrite earlier ones.
struct RecordingRateControl final : public PixTfsRateControl
{
    void sendOneWayRequest(u64 doid, const WChar* service, const WChar* command, PoxHttpQuery* query) override
    {
        u64 rate = 0, id = 0, auth = 0;
        query->numericValue(u"downloadrate", &rate);
        query->numericValue(u"requestid", &id);
        query->numericValue(u"authDoid", &auth);
        sent.push_back(Narrow(service) + " " + Narrow(command) + " " + std::to_string(doid) + " id " +
                       std::to_string(id) + " rate " + std::to_string(rate) + " auth " + std::to_string(auth));
        rates[id] = rate;
    }
    std::vector<std::string> sent;
    std::map<u64, u64> rates;
};

struct FixedView final : public PixTfsViewPosition
{
    bool viewPosition(double p[3]) override
    {
        // Returning false leaves p untouched, so the caller must not read it then.
        if (!present)
            return false;
        for (int i = 0; i < 3; ++i)
            p[i] = at[i];
        return true;
    }
    bool present = true;
    double at[3] = {0, 0, 0};
};

struct FakeHud final : public PixTfsDownloadHud
{
    void showHud(int n, const WChar* h) override
    {
        shown = true;
        // Sizes the vector to the announced line count and blanks old text, so a line not written
        // since shows as an empty string.
        lines.assign(n, "");
        hint = Narrow(h);
    }
    void setHudLine(int line, const WChar* text) override
    {
        // at() throws when the line is outside the count given to showHud, which fails the test
        // instead of growing the vector.
        lines.at(line) = Narrow(text);
        ++writes;
    }
    void hideHud() override { shown = false; }
    bool shown = false;
    std::vector<std::string> lines;
    std::string hint;
    int writes = 0;
};

class DownloadQTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dq = NewDownloadTfsFileSystem();
        dq->setRemoteFileSystem(&remote);
        fs = dq->tfsFileSystem();
        envOwner = NewHashingEnvironment();
        env = envOwner->environment();
        // The environment carries the virtual queue from the start, but the download queue sees it
        // only in tests that call setEnvironment.
        env->setVariable(StringId(u"eventQueue"), vq.queue());
    }
    void TearDown() override
    {
        // Files go first because they were made by the file system that dq provides; the
        // environment it may have been given is deleted after it.
        for (PiTfsFile* f : files)
            f->releaseTfsFile();
        dq->deleteMe();
        envOwner->deleteMe();
    }
    // Starts the read before returning, so a free slot shows up in remote.files at once. The file
    // is also kept in files for TearDown to release; a test that releases one itself must take it
    // out of that list.
    PiTfsFile* read(const char16_t* name, FileRecorder* user, bool anticipatory = false,
                    TfsReadMode mode = TfsReadModeAtomic)
    {
        PiTfsFile* f = fs->newFile(__FILE__, __LINE__);
        f->setFileUser(user);
        f->setName(name);
        f->setAuthDoid(5);
        if (anticipatory)
            f->setAnticipatoryFlag();
        f->newReadRequest(mode, 0, TfsReadLengthInfinity)->startRequest();
        files.push_back(f);
        return f;
    }
    std::vector<std::string> remoteNames() const
    {
        std::vector<std::string> out;
        for (const auto& f : remote.files)
            out.push_back(f->name);
        return out;
    }

    VirtualQueue vq;
    FakeRemoteFs remote;
    PoxDownloadTfsFileSystem* dq = nullptr;
    PiTfsFileSystem* fs = nullptr;
    PoxHashingEnvironment* envOwner = nullptr;
    PixEnvironment* env = nullptr;
    std::vector<PiTfsFile*> files;
    FileRecorder users[8];
    RecordingRateControl rc;
    FakeHud hud;
};

// No limit is set here, so this pins the default of five. queueLength counts running and waiting
// downloads together: 5 + 1 = 6.
TEST_F(DownloadQTest, FiveRunAndTheSixthWaitsForAFreeSlot)
{
    dq->setRateControl(&rc);
    dq->setRateControlDoid(42);
    for (int i = 0; i < 6; ++i)
        read((u"/f" + std::u16string(1, char16_t(u'0' + i)) + u".txt").c_str(), &users[i]);
    ASSERT_EQ(remote.files.size(), 5u);
    EXPECT_EQ(dq->downloadStatus()->activeDownloads(), 5);
    EXPECT_EQ(dq->downloadStatus()->queueLength(), 6);
    // The fifth started with the bandwidth over five; every running one was told that share.
    EXPECT_EQ(remote.file(4)->name, "/f4.txt?requestid=5&downloadrate=2000&authdoid=5");
    // A name is fixed when its download starts. File 0 started alone and keeps 10000 in its name,
    // although messages have since lowered its share to 10000 / 5 = 2000.
    EXPECT_EQ(remote.file(0)->name, "/f0.txt?requestid=1&downloadrate=10000&authdoid=5");
    for (u64 id = 1; id <= 5; ++id)
        EXPECT_EQ(rc.rates[id], 2000u) << id;
    EXPECT_EQ(rc.sent.back(), "downloadrate downloadrate 42 id 5 rate 2000 auth 5");

    // Completing one download starts the sixth within the same call. Five are running again, so
    // the new one also gets 2000, and the queue length drops from 6 to 5.
    remote.file(2)->complete("abc");
    EXPECT_EQ(users[2].events, (std::vector<std::string>{"read 0 3"}));
    ASSERT_EQ(remote.files.size(), 6u);
    EXPECT_EQ(remote.file(5)->name.rfind("/f5.txt?requestid=6&downloadrate=2000", 0), 0u);
    EXPECT_EQ(dq->downloadStatus()->bytesDownloaded(), 3u);
    EXPECT_EQ(dq->downloadStatus()->queueLength(), 5);
}

TEST_F(DownloadQTest, WithoutRateControlNamesAreLeftAlone)
{
    read(u"/a/x.dds?v=1", &users[0]);
    EXPECT_EQ(remote.last()->name, "/a/x.dds?v=1");
}

TEST_F(DownloadQTest, RequestIdsAreAppendedWithAnAmpersandAfterAQuery)
{
    dq->setRateControl(&rc);
    read(u"/a/x.dds?v=1", &users[0]);
    EXPECT_EQ(remote.last()->name, "/a/x.dds?v=1&requestid=1&downloadrate=10000&authdoid=5");
}

// Each read keeps the view position of the moment it was made, and distance is measured from the
// viewer when a slot frees. With the viewer back at 0 the distances are 100, 5 and 1000; the model
// still goes first because type outranks distance.
TEST_F(DownloadQTest, ModelsGoBeforeTexturesThenTheNearerFirst)
{
    FixedView view;
    dq->setViewPosition(&view);
    // A limit of one lets /busy.bin hold the only slot, so the later reads pile up and have to be
    // ranked.
    dq->setMaxActiveDownloads(1);
    read(u"/busy.bin", &users[0]);
    view.at[0] = 100;
    read(u"/far.dds", &users[1]);
    view.at[0] = 5;
    read(u"/near.dds", &users[2]);
    view.at[0] = 1000;
    read(u"/far.MODEL", &users[3]);
    read(u"/other.unknown", &users[4]);
    view.at[0] = 0;
    ASSERT_EQ(remote.files.size(), 1u);
    remote.file(0)->complete("x");
    EXPECT_EQ(remote.last()->name, "/far.MODEL");
    remote.last()->complete("x");
    EXPECT_EQ(remote.last()->name, "/near.dds");
    remote.last()->complete("x");
    EXPECT_EQ(remote.last()->name, "/far.dds");
    remote.last()->complete("x");
    EXPECT_EQ(remote.last()->name, "/other.unknown");
}

// With no distances to compare, the two textures tie on type and keep their request order. The
// anticipatory read of an unlisted type comes after both.
TEST_F(DownloadQTest, WithoutAViewerTheFirstQueuedWins)
{
    dq->setMaxActiveDownloads(1);
    read(u"/busy.bin", &users[0]);
    read(u"/a.dds", &users[1]);
    read(u"/b.dds", &users[2]);
    read(u"/c.x", &users[3], true);
    remote.file(0)->complete("x");
    EXPECT_EQ(remote.last()->name, "/a.dds");
    remote.last()->complete("x");
    EXPECT_EQ(remote.last()->name, "/b.dds");
    remote.last()->complete("x");
    EXPECT_EQ(remote.last()->name, "/c.x");
}

// Lower numbers are served earlier, and 99999 is the rank of names with an unlisted extension or
// none. Case is ignored, and the query is cut off before the extension is looked up:
// x.glob?q=1.dds ranks as glob (3), not dds (14).
TEST_F(DownloadQTest, TypesOfNames)
{
    const std::pair<const char16_t*, int> cases[] = {
        {u"a.model", 1},       {u"a/b.Bubl", 2}, {u"x.glob?q=1.dds", 3}, {u"s.skeleton", 4},
        {u"s.skute", 5},       {u"m.morph", 6},  {u"z.zs", 7},           {u"a.aconf", 8},
        {u"a.agsc", 9},        {u"a.smi", 10},   {u"e.emotion", 11},     {u"a.animation", 12},
        {u"e.expression", 13}, {u"t.DDS", 14},   {u"t.png", 99999},      {u"noextension", 99999}};
    for (const auto& c : cases)
        EXPECT_EQ(DownloadTfsTypeOfName(c.first), c.second) << Narrow(c.first);
}

// Each folder followed by .. is removed with it: a/b/../c/../d becomes a/c/../d and then a/d. A ..
// with no folder before it stays, so /a/../../x ends as /../x, and single dots are left alone.
TEST_F(DownloadQTest, NamesCollapseFolderUps)
{
    const std::pair<const char16_t*, const char16_t*> cases[] = {
        {u"a/b/../c/../d", u"a/d"}, {u"a/b/../c", u"a/c"},
        {u"/../x", u"/../x"},       {u"http://h/r/a/../b.dds", u"http://h/r/b.dds"},
        {u"./a/./b", u"./a/./b"},   {u"/a/../../x", u"/../x"}};
    for (const auto& c : cases)
        EXPECT_EQ(DownloadTfsCollapseName(c.first), std::u16string(c.second)) << Narrow(c.first);
    // setName applies the same collapse, so fileName returns the shortened form.
    PiTfsFile* f = fs->newFile(__FILE__, __LINE__);
    f->setName(u"a/b/../c/../d");
    EXPECT_EQ(std::u16string(f->fileName()), u"a/d");
    f->releaseTfsFile();
}

// The limit is picked up by a timed check, not at the moment it is written: 0.1 after the change
// nothing has started, 0.2 after it /a.dds has. That check must itself start waiting downloads, as
// no new read or completion happens here to trigger them.
TEST_F(DownloadQTest, EnvironmentLimitZeroStopsStartsUntilRaised)
{
    dq->setEnvironment(env);
    vq.advance(1.0);
    env->setIntegerVariable(StringId(u"maxActiveDownloads"), 0);
    vq.advance(0.2);
    read(u"/a.dds", &users[0]);
    read(u"/b.dds", &users[1]);
    EXPECT_TRUE(remote.files.empty());
    env->setIntegerVariable(StringId(u"maxActiveDownloads"), 1);
    vq.advance(0.1);
    EXPECT_TRUE(remote.files.empty());
    vq.advance(0.1);
    EXPECT_EQ(remoteNames(), (std::vector<std::string>{"/a.dds"}));
}

// A missing limit must not be read as zero, which would hold back all three reads. They also share
// one name, which shows that equal names are not merged into one download.
TEST_F(DownloadQTest, AbsentSettingsKeepTheCurrentValues)
{
    dq->setEnvironment(env);
    vq.advance(1.0);
    vq.advance(0.2);
    for (int i = 0; i < 3; ++i)
        read(u"/x.dds", &users[i]);
    EXPECT_EQ(remote.files.size(), 3u);
}

// An error must free the slot just as a completion does, or /b.dds would wait forever behind the
// limit of one.
TEST_F(DownloadQTest, FailedDownloadFreesItsSlot)
{
    dq->setMaxActiveDownloads(1);
    read(u"/a.dds", &users[0]);
    read(u"/b.dds", &users[1]);
    remote.file(0)->readError(TfsResultHardError, u"gone");
    EXPECT_EQ(users[0].events, (std::vector<std::string>{"readerror 0 2"}));
    EXPECT_EQ(users[0].text, u"gone");
    EXPECT_EQ(remote.last()->name, "/b.dds");
}

TEST_F(DownloadQTest, CancelledDownloadLeavesTheQueue)
{
    dq->setMaxActiveDownloads(1);
    PiTfsFile* a = read(u"/a.dds", &users[0]);
    read(u"/b.dds", &users[1]);
    // Taken out of the list before the release below, otherwise TearDown would release the same
    // file twice.
    files.erase(files.begin());
    a->releaseTfsFile();
    EXPECT_TRUE(remote.file(0)->released);
    EXPECT_EQ(remote.last()->name, "/b.dds");
    EXPECT_EQ(dq->downloadStatus()->queueLength(), 1);
}

// A dribble read can deliver many pieces, each passed on with its own offset, so a piece does not
// end the download; the end of file does, and only then is the queue empty.
TEST_F(DownloadQTest, DribbleDataGoesStraightThroughAndEndsWithEndOfFile)
{
    read(u"/a.dds", &users[0], false, TfsReadModeDribble);
    remote.last()->complete("ab");
    remote.last()->complete("cd", 2);
    remote.last()->eof();
    EXPECT_EQ(users[0].events, (std::vector<std::string>{"read 0 2", "read 2 2", "eof"}));
    EXPECT_EQ(dq->downloadStatus()->queueLength(), 0);
}

// A limit of zero would hold any queued read, so the start seen here proves that a continuous read
// neither waits for a slot nor counts in the queue length.
TEST_F(DownloadQTest, ContinuousReadsBypassTheQueue)
{
    dq->setMaxActiveDownloads(0);
    read(u"/a.dds", &users[0], false, TfsReadModeContinuous);
    EXPECT_EQ(remote.files.size(), 1u);
    EXPECT_EQ(dq->downloadStatus()->queueLength(), 0);
}

TEST_F(DownloadQTest, WritesGoToTheRemoteFileSystem)
{
    PiTfsFile* f = fs->newFile(__FILE__, __LINE__);
    files.push_back(f);
    f->setFileUser(&users[0]);
    f->setName(u"/up.txt");
    f->newWriteRequest(TfsWriteModeAppend, Chain("data"))->startRequest();
    EXPECT_EQ(remote.last()->written, "data");
    EXPECT_EQ(remote.last()->writeMode, TfsWriteModeAppend);
    remote.last()->writeDone();
    EXPECT_EQ(users[0].events, (std::vector<std::string>{"write"}));
}

TEST_F(DownloadQTest, HeadsUpDisplayShowsTheQueue)
{
    dq->setDownloadHud(&hud);
    dq->setRateControl(&rc);
    // The environment holds no limit, so this value survives the timed settings check and leaves
    // one download running and one waiting.
    dq->setMaxActiveDownloads(1);
    dq->setEnvironment(env);
    read(u"/folder/a.dds", &users[0]);
    read(u"/b.dds", &users[1]);
    vq.advance(1.0);
    EXPECT_FALSE(hud.shown);
    env->setIntegerVariable(StringId(u"downloadHud"), 1);
    vq.advance(0.2);
    ASSERT_TRUE(hud.shown);
    EXPECT_EQ(hud.hint, "Remove this by setting the downloadHud variable to 0");
    EXPECT_EQ(hud.lines[0], "Downloads 1 Q'd 1 BW 10000");
    // The elapsed time varies, so only the text around it is compared. Index 1 means exactly one
    // character precedes the amount.
    EXPECT_EQ(hud.lines[1].find("0.0 K, "), 1u);
    EXPECT_NE(hud.lines[1].find("sec, /folder/a.dds"), std::string::npos);
    EXPECT_EQ(hud.lines[2], "");
    env->setIntegerVariable(StringId(u"downloadHud"), 0);
    vq.advance(0.2);
    EXPECT_FALSE(hud.shown);
}

}  // namespace
