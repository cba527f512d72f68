#include "Vis/VisDirectory1.h"

#include "Env/PoxHashingEnvironment.h"
#include "Tbuf/PoPrintableTbufChain.h"
#include "TestLogCapture.h"
#include "ZamtaCore/StringId.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace {

struct Placement
{
    u64 doid;
    s32 x, y;
};

struct RejectOne final : PixVisDirectoryFilter
{
    u64 doid = 0;
    bool rejectDoid(u64 d) override { return d == doid; }
};

struct Case
{
    const char* what;
    int visClass;
    std::vector<Placement> placements;
    s32 pilotX, pilotY, cameraX, cameraY;
    u64 rejected;
    std::set<u64> expectedPassing;
    int expectedOut;
};

// Rows of objects east of a pilot at (1000, 1000), 10 units apart: doid i at 1000 + 10 i.
std::vector<Placement> Row(int n, u64 first = 1)
{
    std::vector<Placement> out;
    for (int i = 0; i < n; ++i)
        out.push_back({first + static_cast<u64>(i), 1000 + 10 * (i + 1), 1000});
    return out;
}

std::set<u64> Range(u64 first, u64 last)
{
    std::set<u64> s;
    for (u64 d = first; d <= last; ++d)
        s.insert(d);
    return s;
}

TEST(VisDirectory1, NearestObjectsPerClassWithinTheirLimits)
{
    const Case cases[] = {
        // Buildings: capacity 6, no dummies: the six nearest pass.
        {"buildings", 7, Row(10), 1000, 1000, 1000, 1000, 0, Range(1, 6), 6},
        // The filter leaves one out: the seventh nearest moves up.
        {"buildings, one vetoed", 7, Row(10), 1000, 1000, 1000, 1000, 3, {1, 2, 4, 5, 6, 7}, 6},
        // Fewer than the capacity: all pass.
        {"few buildings", 7, Row(3), 1000, 1000, 1000, 1000, 0, Range(1, 3), 3},
        // Internal invisible objects have capacity 0: none passes.
        {"invisible", 9, Row(5), 1000, 1000, 1000, 1000, 0, {}, 0},
        // Avatars: capacity 18 with dummy capacity 80: 18 pass. Level 0 (cells of 80 units) finds
        // 11, fewer than the level's minimum of 98, so the query widens to level 1, whose 3 x 3
        // cells reach x = 1279: 27 are found and appended.
        {"avatars", 1, Row(30), 1000, 1000, 1000, 1000, 0, Range(1, 18), 27},
        // Weenies: capacity 1.
        {"weenie", 8, Row(4), 1000, 1000, 1000, 1000, 0, {1}, 1},
        // The camera east of the pilot looks west; without directivity the nearest still win.
        {"looking west", 7, Row(10), 1000, 1000, 1400, 1000, 0, Range(1, 6), 6},
    };
    for (const Case& c : cases) {
        PoxVisDirectory1* dir = NewVisDirectory1();
        for (const Placement& p : c.placements)
            ASSERT_NE(dir->addPresence(c.visClass, p.x, p.y, p.doid), nullptr) << c.what;
        VDirState* state = dir->newState();
        RejectOne filter;
        filter.doid = c.rejected;
        std::vector<VisNearbyEntry> array(256);
        int out = -1;
        const int passing = dir->nearbyPresences(&filter, state, c.visClass, c.pilotX, c.pilotY, c.cameraX, c.cameraY,
                                                 1.0, array.data(), 0, 0, 256, &out);
        std::set<u64> got;
        for (int i = 0; i < out; ++i)
            if (array[static_cast<size_t>(i)].confirmed)
                got.insert(array[static_cast<size_t>(i)].doid);
        EXPECT_EQ(passing, static_cast<int>(c.expectedPassing.size())) << c.what;
        EXPECT_EQ(got, c.expectedPassing) << c.what;
        EXPECT_EQ(out, c.expectedOut) << c.what;
        dir->deleteState(state);
        dir->deleteMe();
    }
}

// Entries the caller gives are matched by doid: the first entry holding a found presence is
// confirmed when it passes, later copies and other doids stay as given, and only presences not
// given are appended, nearest first.
TEST(VisDirectory1, GivenEntriesAreMatchedAtTheirFirstOccurrence)
{
    PoxVisDirectory1* dir = NewVisDirectory1();
    for (const Placement& p : Row(10))
        ASSERT_NE(dir->addPresence(7, p.x, p.y, p.doid), nullptr);
    std::vector<VisNearbyEntry> array(256);
    std::vector<VisNearbyEntry> given = {{99, false}, {3, false}, {8, false}, {3, false}, {5, false}, {77, true}};
    // Many doids of other objects, so the matching works on more than a handful.
    for (u64 d = 1000; d < 1040; ++d)
        given.push_back({d, d % 2 == 0});
    std::copy(given.begin(), given.end(), array.begin());
    const int count = static_cast<int>(given.size());
    int out = -1;
    // Buildings keep the 6 nearest: doids 1 to 6.
    EXPECT_EQ(dir->nearbyPresences(nullptr, nullptr, 7, 1000, 1000, 1000, 1000, 1.0, array.data(), count, 0, 256, &out),
              6);
    EXPECT_EQ(out, 6);
    std::vector<VisNearbyEntry> expected = given;
    expected[1].confirmed = true;  // 3, first copy
    expected[4].confirmed = true;  // 5
    for (size_t i = 0; i < given.size(); ++i) {
        EXPECT_EQ(array[i].doid, expected[i].doid) << i;
        EXPECT_EQ(array[i].confirmed, expected[i].confirmed) << i;
    }
    // Appended: the passing ones not given, nearest first, then the others found (never 8).
    const u64 passing[] = {1, 2, 4, 6};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(array[given.size() + i].doid, passing[i]) << i;
        EXPECT_TRUE(array[given.size() + i].confirmed) << i;
    }
    std::set<u64> rest;
    for (size_t i = given.size() + 4; i < array.size() && array[i].doid != 0; ++i) {
        EXPECT_FALSE(array[i].confirmed) << i;
        EXPECT_TRUE(rest.insert(array[i].doid).second) << "appended twice: " << array[i].doid;
    }
    for (u64 d : rest)
        EXPECT_TRUE(d == 7 || d == 9 || d == 10) << d;

    // A second, smaller query after the large one: nothing of the first one's entries is left over.
    std::vector<VisNearbyEntry> second(16);
    second[0] = {6, false};
    EXPECT_EQ(dir->nearbyPresences(nullptr, nullptr, 7, 1000, 1000, 1000, 1000, 1.0, second.data(), 1, 0, 16, &out), 6);
    EXPECT_EQ(second[0].doid, 6u);
    EXPECT_TRUE(second[0].confirmed);
    for (size_t i = 1; i < 6; ++i) {
        EXPECT_EQ(second[i].doid, static_cast<u64>(i)) << i;
        EXPECT_TRUE(second[i].confirmed) << i;
    }
    dir->deleteMe();
}

// As many given entries as a session's array holds, nearly all of other objects: the presences
// among them are still matched at their first occurrence and only the others are appended.
TEST(VisDirectory1, ManyGivenEntriesAreMatchedAsAFew)
{
    PoxVisDirectory1* dir = NewVisDirectory1();
    for (const Placement& p : Row(10))
        ASSERT_NE(dir->addPresence(7, p.x, p.y, p.doid), nullptr);
    std::vector<VisNearbyEntry> given;
    for (u64 d = 5000; d < 6500; ++d)
        given.push_back({d, false});
    // 2 passes, 9 does not; each given twice.
    given[700] = {2, false};
    given[1200] = {2, false};
    given[100] = {9, true};
    given[1300] = {9, false};
    const size_t count = given.size();
    std::vector<VisNearbyEntry> array(count + 16);
    std::copy(given.begin(), given.end(), array.begin());
    int out = -1;
    EXPECT_EQ(dir->nearbyPresences(nullptr, nullptr, 7, 1000, 1000, 1000, 1000, 1.0, array.data(),
                                   static_cast<int>(count), 0, static_cast<int>(array.size()), &out),
              6);
    EXPECT_EQ(out, 6);
    for (size_t i = 0; i < count; ++i) {
        EXPECT_EQ(array[i].doid, given[i].doid) << i;
        EXPECT_EQ(array[i].confirmed, given[i].confirmed || i == 700) << i;
    }
    const u64 passing[] = {1, 3, 4, 5, 6};
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(array[count + i].doid, passing[i]) << i;
        EXPECT_TRUE(array[count + i].confirmed) << i;
    }
    std::set<u64> rest;
    for (size_t i = count + 5; i < count + 8; ++i) {
        EXPECT_FALSE(array[i].confirmed) << i;
        rest.insert(array[i].doid);
    }
    EXPECT_EQ(rest, (std::set<u64>{7, 8, 10}));
    EXPECT_EQ(array[count + 8].doid, 0u);
    dir->deleteMe();
}

// A query after presences were added, moved and removed in cells an earlier query read sees the
// cells as they are now: the nearest six, nearest first.
// The nearest six buildings seen from (1000, 1000) come first, confirmed and in order; the rest
// are unconfirmed and none of them is a removed presence.
void ExpectNearestBuildings(PoxVisDirectory1* dir, const std::vector<u64>& expected, const std::set<u64>& removed)
{
    std::vector<VisNearbyEntry> array(32);
    int out = -1;
    EXPECT_EQ(dir->nearbyPresences(nullptr, nullptr, 7, 1000, 1000, 1000, 1000, 1.0, array.data(), 0, 0, 32, &out), 6);
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(array[i].doid, expected[i]) << i;
        EXPECT_TRUE(array[i].confirmed) << i;
    }
    for (size_t i = expected.size(); i < array.size(); ++i) {
        EXPECT_FALSE(array[i].confirmed) << i;
        EXPECT_EQ(removed.count(array[i].doid), 0u) << "removed presence found: " << array[i].doid;
    }
}

TEST(VisDirectory1, QueriesSeeChangesToCellsAlreadyRead)
{
    PoxVisDirectory1* dir = NewVisDirectory1();
    std::vector<VDirPres*> at(13, nullptr);
    for (const Placement& p : Row(10)) {
        at[p.doid] = dir->addPresence(7, p.x, p.y, p.doid);
        ASSERT_NE(at[p.doid], nullptr);
    }
    std::set<u64> removed;
    auto nearest = [&](const std::vector<u64>& expected) { ExpectNearestBuildings(dir, expected, removed); };
    nearest({1, 2, 3, 4, 5, 6});
    // 11 arrives at 15 units, 2 leaves, 5 comes to 5 units.
    at[11] = dir->addPresence(7, 1015, 1000, 11);
    dir->removePresence(7, at[2]);
    removed.insert(2);
    dir->updatePresence(7, at[5], 1005, 1000);
    nearest({5, 1, 11, 3, 4, 6});
    // 5 goes far away, 12 arrives at 20 units, 1 leaves.
    dir->updatePresence(7, at[5], 90000, 90000);
    at[12] = dir->addPresence(7, 1020, 1000, 12);
    dir->removePresence(7, at[1]);
    removed.insert(1);
    nearest({11, 12, 3, 4, 6, 7});
    dir->deleteMe();
}

TEST(VisDirectory1, QueriesSeeMovesWithinACellAlreadyRead)
{
    // Buildings (cells of 40 by 40 units of 8) at 10, 20, ... 100 units from the point; every move
    // below stays in the first one's cell, so no presence is linked or unlinked between queries.
    PoxVisDirectory1* dir = NewVisDirectory1();
    std::vector<VDirPres*> at(11, nullptr);
    for (const Placement& p : Row(10))
        at[p.doid] = dir->addPresence(7, p.x, p.y, p.doid);
    auto nearest = [&](const std::vector<u64>& expected) { ExpectNearestBuildings(dir, expected, {}); };
    nearest({1, 2, 3, 4, 5, 6});
    dir->updatePresence(7, at[9], 1001, 1000);
    nearest({9, 1, 2, 3, 4, 5});
    dir->updatePresence(7, at[1], 1100, 1000);
    dir->updatePresence(7, at[7], 1000, 1002);
    nearest({9, 7, 2, 3, 4, 5});
    dir->deleteMe();
}

TEST(VisDirectory1, PresencesMoveBetweenCellsAndAreRemoved)
{
    PoxVisDirectory1* dir = NewVisDirectory1();
    VDirPres* near = dir->addPresence(7, 1010, 1000, 1);
    VDirPres* far = dir->addPresence(7, 90000, 90000, 2);
    VDirState* state = dir->newState();
    std::vector<VisNearbyEntry> array(16);
    int out = 0;
    EXPECT_EQ(dir->nearbyPresences(nullptr, state, 7, 1000, 1000, 1000, 1000, 1.0, array.data(), 0, 0, 16, &out), 1);
    EXPECT_EQ(array[0].doid, 1u);
    // The far one comes near; the near one goes far.
    dir->updatePresence(7, far, 1020, 1000);
    dir->updatePresence(7, near, 90000, 90000);
    EXPECT_EQ(dir->nearbyPresences(nullptr, state, 7, 1000, 1000, 1000, 1000, 1.0, array.data(), 0, 0, 16, &out), 1);
    EXPECT_EQ(array[0].doid, 2u);
    dir->removePresence(7, far);
    dir->removePresence(7, near);
    // An empty class answers the count it was given.
    EXPECT_EQ(dir->nearbyPresences(nullptr, state, 7, 1000, 1000, 1000, 1000, 1.0, array.data(), 3, 0, 16, &out), 3);
    EXPECT_EQ(dir->statistics().classResets[7], 1);
    dir->deleteState(state);
    dir->deleteMe();
}

std::string Report(PoxVisDirectory1* dir, const VisDirectoryStatsStyle& style)
{
    PoPrintableTbufChain out(__FILE__, __LINE__);
    dir->printStatistics(&out, style);
    std::string text(out.length() * 3 + 1, '\0');
    text.resize(out.extractUtf8(text.data(), static_cast<u32>(text.size())));
    return text;
}

// A counter's line: the name right-aligned in 25 columns, then the value.
std::string Counter(const std::string& name, int value)
{
    return std::string(25 - name.size(), ' ') + name + " " + std::to_string(value) + "\n";
}

// The statistics report, plain for the log and as HTML rows for a status page.
TEST(VisDirectory1, TheStatisticsReportCountsWhatHappened)
{
    TestLogCapture log(u"Vis");
    PoxVisDirectory1* dir = NewVisDirectory1();
    VDirPres* a = dir->addPresence(7, 1010, 1000, 1);
    VDirPres* b = dir->addPresence(7, 1020, 1000, 2);
    dir->updatePresence(7, a, 1030, 1000);
    dir->updatePresence(7, b, 1040, 1000);
    dir->removePresence(7, a);
    dir->removePresence(7, b);

    const std::string plain = Report(dir, VisDirectoryStatsPlain);
    EXPECT_EQ(plain.rfind("Vis Directory Stats\n", 0), 0u) << plain;
    for (const std::string& line : {Counter("numInsertions_", 2), Counter("numUpdates_", 2),
                                    Counter("numRemovals_", 2), Counter("numFailedInsertions_", 0)})
        EXPECT_NE(plain.find(line), std::string::npos) << line;
    EXPECT_NE(plain.find("VisClass / Current / History / NumResets\n"), std::string::npos);
    // Buildings: none now, two in all, emptied once.
    EXPECT_NE(plain.find("         VisClassBuilding 0 2 1\n"), std::string::npos) << plain;
    EXPECT_NE(plain.find("VisClass / Level / Queries\n"), std::string::npos);
    EXPECT_NE(plain.find("         VisClassBuilding 0 0 0 0 0 0\n"), std::string::npos);

    const std::string html = Report(dir, VisDirectoryStatsHtml);
    EXPECT_EQ(html.rfind("<tr><th colspan=\"7\">Vis Directory Stats</th></tr>\n", 0), 0u) << html;
    EXPECT_NE(html.find("<tr><td>           numInsertions_</td> <td>2</td></tr>\n"), std::string::npos) << html;

    // The log gets the plain report a line at a time.
    dir->logStatistics();
    EXPECT_EQ(log.count(u"Vis Directory Stats\n"), 1);
    EXPECT_EQ(log.count(u"         VisClassBuilding 0 2 1\n"), 1);
    dir->deleteMe();
}

TEST(VisDirectory1, TheEightThousandOneHundredAndNinetyThirdPresenceIsRefused)
{
    TestLogCapture log(u"Vis");
    PoxVisDirectory1* dir = NewVisDirectory1();
    for (int i = 0; i < VisMaxPresenceChunks * VisChunkPresenceCount; ++i)
        ASSERT_NE(dir->addPresence(4, 1000 + (i % 100) * 8, 1000 + (i / 100) * 8, static_cast<u64>(i + 1)), nullptr) << i;
    EXPECT_EQ(dir->addPresence(4, 1000, 1000, 99999), nullptr);
    EXPECT_EQ(dir->statistics().numFailedInsertions, 1);
    bool hard = false;
    for (const auto& l : log.lines)
        hard = hard || l.message.find(u"Vis Directory cannot add presence doid 99999 class VisClassProp (out of VDirPres)") == 0;
    EXPECT_TRUE(hard);
    dir->deleteMe();
}

TEST(VisDirectory1, SettingsSetCapacitiesAndLimits)
{
    PoxHashingEnvironment* store = NewHashingEnvironment();
    PixEnvironment* env = store->environment();
    env->setIntegerVariable(GetStringId(u"VisClassAvatarCap"), 30, true);
    env->setIntegerVariable(GetStringId(u"VisClassPropCap"), 300, true);
    env->setDoubleVariable(GetStringId(u"VisClassMoverScale"), 2.0, true);
    PoxVisDirectory1* dir = NewVisDirectory1();
    int min = 0, max = 0;
    // Defaults: building a = b = 6, no dummies: min 6 at every level, max 6 + 18 = 24, at least a + 20.
    dir->limits(7, 0, &min, &max);
    EXPECT_EQ(min, 6);
    EXPECT_EQ(max, 26);
    dir->dumpVisClassData(env);
    const WChar* name = nullptr;
    EXPECT_EQ(dir->capacity(1, &name), 30);
    EXPECT_EQ(std::u16string(name), u"VisClassAvatar");
    EXPECT_EQ(dir->dummyCapacity(1, nullptr), 80);
    // Both capacities 30: min = 30 + 80 at every level; max capped at 256.
    for (int l = 0; l < VisMaxGridLevels; ++l) {
        dir->limits(1, l, &min, &max);
        EXPECT_EQ(min, 110) << l;
        EXPECT_EQ(max, 256) << l;
    }
    EXPECT_EQ(dir->capacity(4, nullptr), 256);
    // Mover: a = 15, b = 5: min_l = (5 l + 15 (5 - l)) / 5.
    dir->limits(2, 0, &min, &max);
    EXPECT_EQ(min, 15);
    dir->limits(2, 5, &min, &max);
    EXPECT_EQ(min, 5);
    // max = min + 3 dummy + 3 a = 5 + 45.
    EXPECT_EQ(max, 50);
    dir->deleteMe();
    store->deleteMe();
}

}  // namespace
