// The editor over a temporary installation: session files found by name, a failed load's rescan
// 3 seconds later, periodic rescans on a virtual clock, own sessions never reloaded, changed files
// reloaded, new sessions' ids, and the sessions listed in a region.
#include "TerrainEditor/TerrainEditor2.h"
#include "TerrainEditor/TerrainEditSession2Dasp.h"

#include "VirtualClock.h"
#include "TestLogCapture.h"

#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "EventApi/PoEventScheduler.h"
#include "TerrainDb/BwTerrainDb.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace {

namespace fs = std::filesystem;

// A session file: the header and one block with two edited samples.
std::vector<u8> SessionFile(const TerrainBlockAddr& a, u64 id, u32 firstHeight)
{
    // Room for both records: 28 bytes of header and 1588 of block.
    std::vector<u8> out(4000);
    auto r = std::make_unique<Tes2Dasp>();
    r->code = 20;
    r->header = Tes2Header{1, 1, a.face, a.level, u64(int64_t(a.x)), u64(int64_t(a.y)), id};
    unsigned n = Tes2DaspMarshal(*r, out.data(), 4000);
    // The same object is packed a second time; the code selects which part of it is written, 20
    // the header and 21 the block.
    r->code = 21;
    // The empty sample list sets all samples to zero and not edited, so just samples 0 and 9 set
    // below count as edits.
    r->block = Tes2Block{a.face, a.level, u64(int64_t(a.x)), u64(int64_t(a.y)), 256, {}};
    r->block.samples[0] = Tes2Sample{firstHeight, 1, 1};
    r->block.samples[9] = Tes2Sample{firstHeight + 9, 1, 1};
    // The block goes right behind the header, and the room passed shrinks by what the header took.
    n += Tes2DaspMarshal(*r, out.data() + n, 4000 - n);
    out.resize(n);
    return out;
}

// Import functions return null for success and a text for failure. Turning both into strings lets
// a test compare the words instead of pointers, and a success shows up readable in a failed check.
std::u16string Message(const char16_t* m)
{
    return m == nullptr ? u"(applied)" : m;
}

class TerrainEditor2Test : public ::testing::Test
{
protected:
    void SetUp() override
    {
        top = fs::temp_directory_path() / ("k136editor" + std::to_string(reinterpret_cast<uintptr_t>(this)));
        folder = top / "Resources" / "Terrain" / "editsessions";
        fs::create_directories(folder);
        db = NewTerrainDb(6000000.0);
        db->setRunMode(RunModeOperating);
        env = NewHashingEnvironment();
        scheduler = NewEventScheduler();
        scheduler->setTimeClock(&clock);
        // The editor gets its event queue through the environment, so the variable is set before
        // the editor is given that environment.
        env->environment()->setVariable(EventQueueEnvName, scheduler->eventQueue(), true);
        // The ids of new sessions come from this time: 1000 seconds x 30 = 30000. Rescan times in
        // the tests count from it as well.
        clock.setTime(1000.0);
        editor = std::make_unique<TerrainEditor2>(db);
        editor->setEnvironment(env->environment());
        editor->setTimeClock(&clock);
    }
    void TearDown() override
    {
        // The editor goes first, since it was given the database, the environment and the clock,
        // and its rescans run on the scheduler's queue. The clock is a member and outlives them
        // all.
        editor.reset();
        scheduler->deleteMe();
        env->deleteMe();
        db->terrainDb()->deleteMe();
        fs::remove_all(top);
    }
    void write(const std::string& name, const std::vector<u8>& bytes)
    {
        // The temporary stream closes at the end of the statement, so the whole file is on disk
        // before the editor scans.
        std::ofstream(folder / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    std::u16string root() const
    {
        const std::string s = top.string();
        // Widens byte by byte, which is right only for a path in plain ASCII.
        return std::u16string(s.begin(), s.end());
    }

    fs::path top, folder;
    PoxTerrainDb* db = nullptr;
    PoxHashingEnvironment* env = nullptr;
    PoEventScheduler* scheduler = nullptr;
    VirtualClock clock;
    std::unique_ptr<TerrainEditor2> editor;
};

TEST_F(TerrainEditor2Test, ScansFilesByName)
{
    const TerrainBlockAddr a{3, 5, 12, 2};
    write("builder_1234.tes2-1", SessionFile(a, 1234, 10500000));
    write("1235.tes2-10", SessionFile(a, 1235, 1));
    write("1236.txt", SessionFile(a, 1236, 1));
    write("77.tes2-1", SessionFile({1, 1, 9, 0}, 77, 10600000));
    // A link to nothing has a valid session name but can't be opened, so it is found by each scan
    // and fails to load each time until it is removed.
    fs::create_symlink(top / "nowhere", folder / "999.tes2-1");
    // The capture starts before the editor does, because the first scan runs inside
    // startOperating.
    TestLogCapture log;
    editor->startOperating(root());
    TerrainEditSession2* s = editor->editSession(1234);
    ASSERT_NE(s, nullptr);
    EXPECT_NE(editor->editSession(77), nullptr);
    EXPECT_EQ(editor->editSession(1235), nullptr);
    EXPECT_EQ(editor->editSession(1236), nullptr);
    EXPECT_EQ(s->status(), EditSessionLocal);
    EXPECT_EQ(s->blockAddr().level, 12);
    // Loaded Local: its edits are in the terrain.
    EXPECT_TRUE(s->tree().registered());
    // One block with data from each of the two loaded sessions, 1234 and 77.
    EXPECT_EQ(db->threedModCount(), 2);
    EXPECT_EQ(s->tree().root()->data->heights[9], 10500009u);
    EXPECT_TRUE(log.contains(u"Found edit session builder_1234.tes2-1"));
    // The unreadable one: logged, and one rescan 3 seconds later.
    EXPECT_EQ(log.count(u"TerrainEditor2::loadSession: error loading session", 3), 1);
    // The failed load happened at 1000, so its rescan is due at 1003: nothing new may be found at
    // 1002.9, and one more find is expected by 1003.1. The rescan fails as well and sets up the
    // next one for 1006.
    scheduler->runUntil(1002.9);
    EXPECT_EQ(log.count(u"Found edit session 999.tes2-1"), 1);
    scheduler->runUntil(1003.1);
    EXPECT_EQ(log.count(u"Found edit session 999.tes2-1"), 2);
    // Each failure schedules one rescan; once the file is gone, and without
    // "terrainEditorScanForChanges", the scans end.
    scheduler->runUntil(1006.1);
    EXPECT_EQ(log.count(u"Found edit session 999.tes2-1"), 3);
    fs::remove(folder / "999.tes2-1");
    // Running without a time limit returns only when no event is left, so reaching the next line
    // shows that no further scan was scheduled.
    scheduler->run();
    EXPECT_EQ(log.count(u"Found edit session 999.tes2-1"), 3);
    // The same object as at the start: the rescans left the unchanged, loaded session alone.
    EXPECT_EQ(editor->editSession(1234), s);
}

TEST_F(TerrainEditor2Test, OwnSessionsAreNeverReloadedAndChangedFilesAre)
{
    const TerrainBlockAddr a{3, 5, 12, 2};
    write("1234.tes2-1", SessionFile(a, 1234, 10500000));
    // Turns the periodic rescans on. Because they go on without end, this test moves the scheduler
    // with runUntil and never with run.
    EnvSetInteger(env->environment(), GetStringId(u"terrainEditorScanForChanges"), 1);
    editor->startOperating(root());
    TerrainEditSession2* loaded = editor->editSession(1234);
    ASSERT_NE(loaded, nullptr);

    // A new session's id is the clock's seconds x 30; an id in use takes the next.
    TerrainEditSession2* mine = editor->newEditSession({6, 10, 13, 2});
    EXPECT_EQ(mine->id(), 30000u);
    EXPECT_EQ(mine->status(), EditSessionLocal);
    TerrainEditSession2* second = editor->newEditSession({6, 11, 13, 2});
    // The clock hasn't moved since the first session, so 30000 comes out again and is taken.
    EXPECT_EQ(second->id(), 30001u);
    EXPECT_EQ(editor->editSession(30000), mine);
    // The arguments are width, height and bytes per pixel: one block of flags, heights and
    // attributes.
    TerrainWorkRaster flags(16, 16, 1), heights(16, 16, 4), attrs(16, 16, 2);
    // One flagged sample is enough to give the block data.
    flags.pixels[0] = 1;
    mine->tree().applyEdits({6, 10, 13, 2}, 1, 1, flags.desc, heights.desc, attrs.desc);
    editor->saveEditSession(mine);
    // The header and one full block record, although just one of its 256 samples is edited.
    EXPECT_EQ(fs::file_size(folder / "30000.tes2-1"), 28u + 1588u);

    // Ten seconds after the scan: the own file is found and not reloaded; the loaded file,
    // unchanged, neither.
    scheduler->runUntil(1010.5);
    EXPECT_EQ(editor->editSession(30000), mine);
    EXPECT_EQ(editor->editSession(1234), loaded);
    // A newer modification time reloads it.
    fs::last_write_time(folder / "1234.tes2-1", fs::last_write_time(folder / "1234.tes2-1") + std::chrono::seconds(5));
    scheduler->runUntil(1020.5);
    TerrainEditSession2* reloaded = editor->editSession(1234);
    ASSERT_NE(reloaded, nullptr);
    // The old pointer is used for its address only; after the reload it must not be followed.
    EXPECT_NE(reloaded, loaded);
    EXPECT_EQ(editor->editSession(30000), mine);
    // The reloaded file's block and the one edited in the new session. The second new session has
    // no edits and adds nothing.
    EXPECT_EQ(db->threedModCount(), 2);  // the replaced session's data left the terrain
}

TEST_F(TerrainEditor2Test, SessionsInRegion)
{
    editor->startOperating(root());
    editor->newEditSession({3, 5, 10, 2});  // samples 48..64 x 80..96 at level 10
    // Moving the clock gives each session an id of its own from the time: 30000, 30030 and 30060.
    clock.step(1.0);
    editor->newEditSession({0, 0, 12, 2});  // finer than the limit below
    clock.step(1.0);
    // Covers the same area as the first session, so only the face keeps it out of the results.
    editor->newEditSession({3, 5, 10, 1});  // another face
    struct Case
    {
        int level;
        int32_t x0, y0, width, height;
        int capacity;
        int count;
    };
    // Areas that merely touch count, and a width of 0 stands for a single position. The session's
    // 48..64 x 80..96 is scaled to the level asked for: its far corner is 128, 192 at level 11 and
    // its near corner 24, 40 at level 9. In the third case 40 + 8 = 48 just reaches it, while a
    // width of 7 stops at 47.
    const Case cases[] = {
        {10, 64, 96, 5, 5, 8, 1},    // touching the far corner
        {10, 65, 96, 5, 5, 8, 0},    // one sample beyond
        {10, 40, 70, 8, 10, 8, 1},   // touching the near corner
        {10, 40, 70, 7, 10, 8, 0},
        {10, 48, 80, 1, 1, 0, 0},    // capacity 0
        {11, 128, 192, 0, 0, 8, 1},  // the far corner at a finer level
        {9, 24, 40, 0, 0, 8, 1},     // the near corner at a coarser level
    };
    for (const Case& c : cases) {
        TerrainEditSessionSummary out[8];
        // Starts at a value no result can have, so the call has to write the count even when it
        // finds nothing.
        int count = -1;
        editor->editSessionsInRegion(c.level, c.x0, c.y0, c.width, c.height, 11, 2, out, c.capacity, &count);
        EXPECT_EQ(count, c.count) << c.level << " " << c.x0 << " " << c.y0;
        if (count == 1) {
            EXPECT_EQ(out[0].id, 30000u);
            EXPECT_EQ(out[0].columns, 1);
            EXPECT_EQ(out[0].status, u32(EditSessionLocal));
        }
    }
}

TEST_F(TerrainEditor2Test, SamplesComeFromTheDatabaseForImports)
{
    editor->startOperating(root());
    const TerrainBlockAddr first{40, 60, 9, 3};
    // Two blocks side by side, 16 samples each way per block.
    TerrainWorkRaster heights(32, 16, 4), attrs(32, 16, 2);
    editor->copyTerrainSamples(first, 2, 1, &heights.desc, &attrs.desc);
    for (int c = 0; c < 2; ++c) {
        TerrainBlockView view;
        ASSERT_TRUE(db->findBlock({first.x + c, first.y, first.level, first.face}, &view));
        for (int j : {0, 7, 15})
            for (int i : {0, 9, 15}) {
                // The database's block is a grid of 19 x 19 with a border, so sample (i, j) is at
                // (j + 1) * 19 + i + 1: sample (9, 7) is entry 162. The raster has no border.
                EXPECT_EQ(*reinterpret_cast<TerrainHeight*>(heights.desc.pixel(c * 16 + i, j)), view.heights[(j + 1) * 19 + i + 1]);
                EXPECT_EQ(*reinterpret_cast<TerrainAttrId*>(attrs.desc.pixel(c * 16 + i, j)), view.attributes[(j + 1) * 19 + i + 1]);
            }
    }
    // A session's import raises the terrain it reads: red 200 at one metre per step, low 0.
    TerrainEditSession2* s = editor->newEditSession(first);
    const std::string image = std::string(ZAMTA_TEST_DATA_DIR) + "/pixels16.png";
    // The range 0 to 255000 is spread over the 255 steps of red, 1000 per step, so red 200 adds
    // 200000.
    EXPECT_EQ(s->importHeightmap(std::u16string(image.begin(), image.end()).c_str(), 0, 255000, first, 1, 1), nullptr);
    ASSERT_NE(s->tree().root(), nullptr);
    // The raster still holds the height copied before the import, so the sum shows that the image
    // was added to the terrain and did not replace it.
    EXPECT_EQ(s->tree().root()->data->heights[0], *reinterpret_cast<TerrainHeight*>(heights.desc.pixel(0, 0)) + 200000u);
    // The path doesn't exist, so the text for a missing file must come back and not null.
    EXPECT_EQ(Message(s->importFloraMap(u"/nowhere/flora.png", first, 1, 1)), Message(TerrainImportNotFound));
}

}  // namespace

namespace {

// Keeps the session and the text of each call in order. The text is copied into a string, so it
// stays valid after the callback has returned.
struct ImportRecorder final : PixTerrainImportListener
{
    void onImportComplete(PixTerrainEditSession* s) override { events.push_back({s, u"complete"}); }
    void onImportError(PixTerrainEditSession* s, const WChar* message) override { events.push_back({s, message}); }
    std::vector<std::pair<PixTerrainEditSession*, std::u16string>> events;
};

// The editor's and a session's faces: sessions made, found, edited, undone, imported into,
// saved and released through them.
TEST_F(TerrainEditor2Test, TheFacesReachTheEditorAndItsSessions)
{
    editor->startOperating(root());
    PixTerrainEditor* e = editor->face();
    EXPECT_EQ(editor->service()->terrainEditor(), e);
    EXPECT_EQ(e->terrainDb(), db->terrainDb());
    const TerrainBlockAddr a{6, 10, 13, 2};
    PixTerrainEditSession* s = e->newEditSession(a);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(e->editSession(s->id()), s);
    EXPECT_EQ(e->editSession(s->id() + 1), nullptr);
    // The id leads from the face to the editor's own object behind it, the same one the editor
    // finds itself.
    EXPECT_EQ(e->editSessionObject(s->id()), editor->editSession(s->id()));
    EXPECT_EQ(s->status(), u32(EditSessionLocal));
    EXPECT_EQ(s->blockAddr().x, 6);
    EXPECT_EQ(s->blockAddr().level, 13);

    TerrainWorkRaster flags(16, 16, 1), heights(16, 16, 4), attrs(16, 16, 2);
    flags.pixels[0] = 1;
    flags.pixels[1] = 1;
    // The point is set before the first edit, so undo goes back to a tree without samples.
    s->newUndoPoint();
    s->applyEdits(a, 1, 1, flags.desc, heights.desc, attrs.desc);
    u32 blocks = 0, fine = 0;
    s->editCounts(&blocks, &fine);
    EXPECT_EQ(blocks, 1u);
    EXPECT_TRUE(s->canUndo());
    EXPECT_FALSE(s->canRedo());
    TerrainEditTree& tree = editor->editSession(s->id())->tree();
    ASSERT_NE(tree.root(), nullptr);
    EXPECT_NE(tree.root()->data, nullptr);
    s->undo();
    // An emptied tree may have lost its root or kept one without data; both count as undone.
    EXPECT_TRUE(tree.root() == nullptr || tree.root()->data == nullptr);
    EXPECT_TRUE(s->canRedo());
    s->redo();
    ASSERT_NE(tree.root(), nullptr);
    ASSERT_NE(tree.root()->data, nullptr);
    // Sample 1 was the second one flagged, so redo has brought back more than the first.
    EXPECT_TRUE(tree.root()->data->isEdited(1));

    ImportRecorder listener;
    s->importHeightmap(GetStringId(u"/no/such/image.png"), 0, 1000, a, 1, 1, &listener);
    // Checked right after the call: the listener is told before importHeightmap returns. Each
    // import adds exactly one event, an error or a completion.
    ASSERT_EQ(listener.events.size(), 1u);
    EXPECT_EQ(listener.events[0].first, s);
    EXPECT_EQ(listener.events[0].second, u"The file was not found.");
    const std::string image = std::string(ZAMTA_TEST_DATA_DIR) + "/pixels16.png";
    s->importHeightmap(GetStringId(std::u16string(image.begin(), image.end()).c_str()), 0, 1000, a, 1, 1, &listener);
    ASSERT_EQ(listener.events.size(), 2u);
    EXPECT_EQ(listener.events[1].second, u"complete");

    // At level 13 a block is 2^17 face units wide, so this one starts at x 786432, far from a
    // region of a few units near 0. The check below asks only that the file exists, not that it
    // holds a block.
    s->setSaveRegion(1, 2, 3, 4);
    e->saveEditSession(s);
    EXPECT_TRUE(fs::exists(folder / (std::to_string(s->id()) + ".tes2-1")));
    // Read before the release, since the session must not be used afterwards.
    const u64 id = s->id();
    EXPECT_GT(db->threedModCount(), 0);
    s->release();
    EXPECT_EQ(e->editSession(id), nullptr);
    // Releasing the session takes its edits out of the terrain, not just its entry out of the
    // editor.
    EXPECT_EQ(db->threedModCount(), 0);
}

}  // namespace

namespace {

// A session file that cannot be written is logged at priority 2; the session stays as it was.
TEST_F(TerrainEditor2Test, AFailedSaveIsLogged)
{
    editor->startOperating(root());
    TerrainEditSession2* s = editor->newEditSession({6, 10, 13, 2});
    // A folder with the session's file name stands in the way, so the file can't be opened for
    // writing. The session is made first because its id gives the name.
    fs::create_directories(folder / (std::to_string(s->id()) + ".tes2-1"));
    TestLogCapture log;
    editor->saveEditSession(s);
    EXPECT_TRUE(log.contains(u"TerrainEditor2: could not write", 2));
    // The failed save neither removes the session nor changes its status, so its edits are still
    // there to be saved again.
    EXPECT_EQ(editor->editSession(s->id()), s);
    EXPECT_EQ(s->status(), EditSessionLocal);
}

}  // namespace

namespace {

// Over an area with no edited block the session's edit information holds no counts and no levels,
// and the terrain's own heights and attributes as the database has them.
TEST_F(TerrainEditor2Test, EditInfoWithoutEditsStillCopiesTheTerrain)
{
    editor->startOperating(root());
    const TerrainBlockAddr first{40, 60, 9, 3};
    TerrainEditSession2* s = editor->newEditSession(first);
    // Two blocks wide, so that the second block's offset in the rasters is covered too.
    TerrainWorkRaster levels(32, 16, 2), counts(32, 16, 4), heights(32, 16, 4), attrs(32, 16, 2);
    // Counts and heights start with wrong values. A call that skipped an area without edits would
    // leave 7 and 1 behind and fail below.
    for (int j = 0; j < 16; ++j)
        for (int i = 0; i < 32; ++i) {
            *reinterpret_cast<u32*>(counts.desc.pixel(i, j)) = 7;
            *reinterpret_cast<TerrainHeight*>(heights.desc.pixel(i, j)) = 1;
        }
    s->face()->editInfo(first, 2, 1, &levels.desc, &counts.desc, &heights.desc, &attrs.desc);
    for (int c = 0; c < 2; ++c) {
        TerrainBlockView view;
        ASSERT_TRUE(db->findBlock({first.x + c, first.y, first.level, first.face}, &view));
        for (int j : {0, 8, 15})
            for (int i : {0, 5, 15}) {
                // The column across both blocks: sample 5 of the second block is column 21.
                const int x = c * 16 + i;
                EXPECT_EQ(*reinterpret_cast<u32*>(counts.desc.pixel(x, j)), 0u);
                // 0xFFFF means no edit at any level; 0 would be a level number.
                EXPECT_EQ(*reinterpret_cast<u16*>(levels.desc.pixel(x, j)), 0xFFFFu);
                EXPECT_EQ(*reinterpret_cast<TerrainHeight*>(heights.desc.pixel(x, j)), view.heights[(j + 1) * 19 + i + 1]);
                EXPECT_EQ(*reinterpret_cast<TerrainAttrId*>(attrs.desc.pixel(x, j)), view.attributes[(j + 1) * 19 + i + 1]);
            }
    }
}

}  // namespace
