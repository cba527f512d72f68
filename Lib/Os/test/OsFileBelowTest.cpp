/*
 * Checks file calls that take a root folder and a name, and must refuse a name that leads out of
 * that root. The fixture builds a root and a separate outside folder, joined by links, and each
 * test runs the calls against that tree and then looks at the disk to see that nothing outside was
 * read, made or changed. Parameterised tests repeat the check and the open with the openat2 choice
 * on and off. Later tests cover listing, bulk removal, copying and creating beside a target.
 */
#include "Os/OsFile.h"
#include "Os/OsFileIo.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>

#include <filesystem>
#include <functional>
#include <unistd.h>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

namespace {

namespace fs = std::filesystem;

// A root folder with links inside it that stay below it and links that leave it.
class BelowRoot : public ::testing::Test
{
protected:
    // Both folders share one parent, the temporary folder, so that a relative link can climb out
    // of the root and reach the outside one.
    void SetUp() override
    {
        // A random tag keeps runs at the same time out of each other's folders.
        const std::string tag = std::to_string(std::random_device{}());
        root_ = fs::temp_directory_path() / ("below-root-" + tag);
        outside_ = fs::temp_directory_path() / ("below-outside-" + tag);
        fs::create_directories(root_ / "sub");
        fs::create_directories(outside_);
        std::ofstream(root_ / "sub" / "file") << "x";
        std::ofstream(outside_ / "secret") << "x";
        fs::create_symlink("sub/file", root_ / "near");
        // Resolved from sub, the dot-dot climbs to the root and no higher, so this link stays
        // below although it contains a dot-dot.
        fs::create_symlink("../sub/file", root_ / "sub" / "up");
        fs::create_symlink(outside_ / "secret", root_ / "far");
        // Climbs from the root to the shared parent and down into the outside folder, so it leaves
        // without being an absolute link.
        fs::create_symlink("../" + outside_.filename().string() + "/secret", root_ / "relfar");
        fs::create_directory_symlink(outside_, root_ / "outdir");
        // Points outside at a file that does not exist: opening it for writing through the link
        // would create that file.
        fs::create_symlink(outside_ / "missing", root_ / "dangling");
        // Points at itself, so following it never ends in a file.
        fs::create_symlink("loop", root_ / "loop");
    }
    void TearDown() override
    {
        // remove_all deletes links without following them, so the outside folder needs its own
        // call.
        fs::remove_all(root_);
        fs::remove_all(outside_);
    }

    fs::path root_;
    fs::path outside_;
};

// The parameter is passed on as the last argument of the calls under test, true for openat2.
class ResolvesBelow : public BelowRoot, public ::testing::WithParamInterface<bool>
{
};

TEST_P(ResolvesBelow, LinksMayNotLeaveTheRoot)
{
    const bool openat2 = GetParam();
    const std::string root = root_.string();
    // Names that do not exist count as below, even with missing folders in between, because a
    // caller may be about to create them. A dangling link does not, since its target lies outside,
    // and neither does a loop, which cannot be resolved.
    struct Case
    {
        const char* name;
        bool below;
    } cases[] = {
        {"sub/file", true},    {"near", true},       {"sub/up", true},     {"sub", true},
        {"missing", true},     {"sub/missing/x", true}, {"far", false},    {"relfar", false},
        {"outdir/secret", false}, {"outdir", false}, {"dangling", false}, {"loop", false},
        {"/etc/hostname", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(OsFileResolvesBelow(root.c_str(), c.name, openat2), c.below) << c.name << (openat2 ? " openat2" : " paths");
}

// Opening checks and opens in one step: the same names are refused, and nothing outside is read,
// created or truncated through a link.
TEST_P(ResolvesBelow, OpenBelowRefusesWhatTheCheckRefuses)
{
    const bool openat2 = GetParam();
    const std::string root = root_.string();
    for (const char* name : {"sub/file", "near", "sub/up"}) {
        FILE* f = OsFileOpenBelow(root.c_str(), name, "rb", openat2);
        ASSERT_NE(f, nullptr) << name;
        // Reading the byte shows that the stream reached the real file through the link, not just
        // that something opened.
        EXPECT_EQ(std::fgetc(f), 'x') << name;
        std::fclose(f);
    }
    // The last name is refused for another reason than the rest: it lies below the root but is not
    // there to read.
    for (const char* name : {"far", "relfar", "outdir/secret", "dangling", "loop", "/etc/hostname", "missing"}) {
        // Cleared first, so that a nonzero value afterwards was set by this call and is not left
        // over.
        errno = 0;
        EXPECT_EQ(OsFileOpenBelow(root.c_str(), name, "rb", openat2), nullptr) << name;
        EXPECT_NE(errno, 0) << name;
    }
    // Writing would do different harm through each: truncate the secret, make a new file in the
    // outside folder, or create the dangling link's target.
    for (const char* name : {"far", "outdir/made", "dangling"})
        EXPECT_EQ(OsFileOpenBelow(root.c_str(), name, "wb", openat2), nullptr) << name;
    // The secret still has its one byte, so no refused open truncated it before failing.
    EXPECT_EQ(fs::file_size(outside_ / "secret"), 1u);
    EXPECT_FALSE(fs::exists(outside_ / "made"));
    EXPECT_FALSE(fs::exists(outside_ / "missing"));

    // The same mode creates a file when the name stays below, so the refusals above are not due to
    // writing as such.
    FILE* made = OsFileOpenBelow(root.c_str(), "sub/made", "wb", openat2);
    ASSERT_NE(made, nullptr);
    EXPECT_GE(std::fputs("yz", made), 0);
    EXPECT_EQ(std::fclose(made), 0);
    EXPECT_EQ(fs::file_size(root_ / "sub" / "made"), 2u);
}

// Every form that opens, makes, changes or lists a name below a root refuses a name that leaves it
// (by "..", absolutely, or through a link to a file or a folder outside), and touches nothing there.
TEST_F(BelowRoot, EveryFormRefusesNamesThatLeaveTheRoot)
{
    const std::string root = root_.string();
    const char* r = root.c_str();
    const std::string absolute = (outside_ / "secret").string();
    struct Name
    {
        std::string name;
        const char* what;
    };
    // The names leave by text or by link. The inner dot-dot first enters sub, so a check of the
    // first component alone would miss it, and OUTDIR reaches the link only because components are
    // matched without regard to case.
    const Name names[] = {
        {"../" + outside_.filename().string() + "/secret", "dot-dot"},
        {"sub/../../" + outside_.filename().string() + "/secret", "inner dot-dot"},
        {absolute, "absolute"},
        {"\\" + absolute.substr(1), "absolute with a backslash"},
        {"C:/secret", "drive"},
        {"far", "link to a file outside"},
        {"relfar", "relative link to a file outside"},
        {"outdir/secret", "link to a folder outside"},
        {"OUTDIR/secret", "link to a folder outside, other case"},
    };
    struct Form
    {
        const char* what;
        std::function<bool(const char*)> refused;  // true when the form fails with EXDEV or ELOOP
    };
    // Only EXDEV and ELOOP count as a refusal; a plain ENOENT would mean that the name was looked
    // up and not found. Calls that return a descriptor are mapped to -1 or 0 first, because a good
    // descriptor is nonzero too.
    auto failedOutside = [](int result) { return result != 0 && (errno == EXDEV || errno == ELOOP); };
    const Form forms[] = {
        {"OsFileOpenBelow r", [&](const char* n) { return OsFileOpenBelow(r, n, "rb") == nullptr && (errno == EXDEV || errno == ELOOP); }},
        {"OsFileOpenBelow a", [&](const char* n) { return OsFileOpenBelow(r, n, "ab") == nullptr && (errno == EXDEV || errno == ELOOP); }},
        {"OsFdOpenBelow Read", [&](const char* n) { return failedOutside(OsFdOpenBelow(r, n, OsFileBelowOpen::Read) < 0 ? -1 : 0); }},
        {"OsFdOpenBelow WriteInPlace", [&](const char* n) { return failedOutside(OsFdOpenBelow(r, n, OsFileBelowOpen::WriteInPlace) < 0 ? -1 : 0); }},
        {"OsFdOpenBelow Append", [&](const char* n) { return failedOutside(OsFdOpenBelow(r, n, OsFileBelowOpen::Append) < 0 ? -1 : 0); }},
        {"OsFdOpenBelow Replace", [&](const char* n) { return failedOutside(OsFdOpenBelow(r, n, OsFileBelowOpen::Replace) < 0 ? -1 : 0); }},
        {"OsFdCreateUniqueBelow", [&](const char* n) {
             // A string of its own, because the call writes the chosen name over the X characters.
             std::string t = std::string(n) + "/XXXXXX";
             return failedOutside(OsFdCreateUniqueBelow(r, t.data()) < 0 ? -1 : 0);
         }},
        {"OsFileStatBelow", [&](const char* n) { OsFileStatus st; return failedOutside(OsFileStatBelow(r, n, &st)); }},
        {"OsFileStatBelow with link", [&](const char* n) { OsFileStatus st; bool link; return failedOutside(OsFileStatBelow(r, n, &st, &link)); }},
        {"OsFilePermissionsBelow", [&](const char* n) { unsigned m; return failedOutside(OsFilePermissionsBelow(r, n, &m)); }},
        {"OsFileSetTimesBelow", [&](const char* n) { return failedOutside(OsFileSetTimesBelow(r, n, 1, 1)); }},
        {"OsDirectoryOpenBelow", [&](const char* n) {
             OsDirectory* d = OsDirectoryOpenBelow(r, n);
             // Closes a folder that should not have opened, so that a failing case leaks no
             // descriptor into the next.
             if (d)
                 OsDirectoryClose(d);
             return d == nullptr && (errno == EXDEV || errno == ELOOP);
         }},
        {"OsFileResolvesBelow", [&](const char* n) { return !OsFileResolvesBelow(r, n); }},
    };
    // Forms on the name itself: a link in the root is the name, so only the names that reach
    // outside through their folders or text are refused.
    const Form itself[] = {
        {"OsFileMakeDirectoryBelow", [&](const char* n) { return failedOutside(OsFileMakeDirectoryBelow(r, (std::string(n) + "/made").c_str(), 0700)); }},
        {"OsFileMakeParentsBelow", [&](const char* n) { return failedOutside(OsFileMakeParentsBelow(r, (std::string(n) + "/made/x").c_str(), 0700)); }},
        {"OsFileUnlinkBelow", [&](const char* n) { return failedOutside(OsFileUnlinkBelow(r, (std::string(n) + "/secret").c_str())); }},
        {"OsFileRemoveDirectoryBelow", [&](const char* n) { return failedOutside(OsFileRemoveDirectoryBelow(r, (std::string(n) + "/x").c_str())); }},
        {"OsFileRenameBelow from", [&](const char* n) { return failedOutside(OsFileRenameBelow(r, (std::string(n) + "/secret").c_str(), "sub/taken")); }},
        {"OsFileRenameBelow to", [&](const char* n) { return failedOutside(OsFileRenameBelow(r, "sub/file", (std::string(n) + "/stolen").c_str())); }},
        {"OsFileSyncDirectoryBelow", [&](const char* n) { return failedOutside(OsFileSyncDirectoryBelow(r, n)); }},
    };
    for (const Name& name : names) {
        // These forms follow a link in the last component, so all nine names have to be refused.
        for (const Form& form : forms)
            EXPECT_TRUE(form.refused(name.name.c_str())) << form.what << ": " << name.what;
        // "far" and "relfar" are links to files: below them nothing exists, inside or out.
        if (name.name == "far" || name.name == "relfar")
            continue;
        for (const Form& form : itself)
            EXPECT_TRUE(form.refused(name.name.c_str())) << form.what << ": " << name.what;
    }
    EXPECT_EQ(fs::file_size(outside_ / "secret"), 1u);
    // The secret is the one entry the outside folder began with.
    EXPECT_EQ(std::distance(fs::directory_iterator(outside_), fs::directory_iterator()), 1) << "nothing made outside";
    EXPECT_TRUE(fs::exists(root_ / "sub" / "file"));
    // NUL is refused by the rule's text check (the C-string forms cannot carry one).
    EXPECT_FALSE(OsFileNameStaysBelow("sub\0../x", 8));
    // A length of 9 takes in the trailing NUL, while the same text with length 8 passes below.
    EXPECT_FALSE(OsFileNameStaysBelow("sub/file\0", 9));
    EXPECT_TRUE(OsFileNameStaysBelow("sub/file", 8));
    // Dots are refused only as a component that is exactly a dot-dot; longer runs and dots within
    // a name are ordinary.
    EXPECT_TRUE(OsFileNameStaysBelow("a..b/.../..c", 12));
}

// Names below the root work with every form, links that stay below it included, and a component
// that does not exist is found without regard to case.
TEST_F(BelowRoot, EveryFormWorksBelowTheRoot)
{
    const std::string root = root_.string();
    const char* r = root.c_str();
    char out[OsFileNameMax];
    // The backslash counts as a separator, and each component takes the spelling found on disk.
    ASSERT_TRUE(OsFileResolveBelow(r, "SUB\\FILE", out, sizeof out));
    EXPECT_STREQ(out, "sub/file");
    // The single dot and the empty component drop out, Sub becomes the existing sub, and New keeps
    // its case because nothing matches it.
    ASSERT_TRUE(OsFileResolveBelow(r, "./Sub//New", out, sizeof out));
    EXPECT_STREQ(out, "sub/New");
    // The empty name stands for the root itself.
    ASSERT_TRUE(OsFileResolveBelow(r, "", out, sizeof out));
    EXPECT_STREQ(out, "");

    OsFileStatus st;
    bool link = false;
    ASSERT_EQ(OsFileStatBelow(r, "Sub/File", &st), 0);
    EXPECT_TRUE(st.isRegularFile);
    EXPECT_EQ(st.size, 1u);
    ASSERT_EQ(OsFileStatBelow(r, "near", &st, &link), 0);
    EXPECT_TRUE(link);
    EXPECT_TRUE(st.isRegularFile) << "a link below the root is described by its target";
    // Unlike the fixture's dangling link, this one's missing target would lie below the root, so
    // it is described and not refused.
    fs::create_symlink("sub/none", root_ / "inner-dangling");
    ASSERT_EQ(OsFileStatBelow(r, "inner-dangling", &st, &link), 0) << "a dangling link is described itself";
    EXPECT_TRUE(link);
    EXPECT_EQ(OsFileStatBelow(r, "dangling", &st, &link), -1) << "a link whose target is outside, even missing";
    EXPECT_EQ(errno, EXDEV);

    const int fd = OsFdOpenBelow(r, "sub/up", OsFileBelowOpen::Read);
    ASSERT_GE(fd, 0);
    close(fd);
    // Makes the folders before the last slash only, deep and er, and goes into the existing sub
    // instead of making a second one called Sub.
    ASSERT_EQ(OsFileMakeParentsBelow(r, "Sub/deep/er/file", 0700), 0);
    EXPECT_TRUE(fs::is_directory(root_ / "sub" / "deep" / "er"));
    ASSERT_EQ(OsFileMakeDirectoryBelow(r, "made", 0700), 0);
    EXPECT_EQ(OsFileMakeDirectoryBelow(r, "MADE", 0700), -1) << "the existing folder is found without regard to case";
    EXPECT_EQ(errno, EEXIST);
    const int created = OsFdOpenBelow(r, "made/new", OsFileBelowOpen::CreateNew, 0600);
    ASSERT_GE(created, 0);
    ASSERT_EQ(write(created, "abc", 3), 3);
    close(created);
    // CreateNew is exclusive: it fails on an existing file and does not open it.
    EXPECT_LT(OsFdOpenBelow(r, "made/new", OsFileBelowOpen::CreateNew), 0);
    EXPECT_EQ(errno, EEXIST);
    unsigned mode = 0;
    ASSERT_EQ(OsFilePermissionsBelow(r, "made/new", &mode), 0);
    EXPECT_EQ(mode, 0600u);
    // An array and not a pointer to a literal, because the call rewrites the X characters in
    // place; later lines use the result as the name.
    char temp[] = "made/tmpXXXXXX";
    const int unique = OsFdCreateUniqueBelow(r, temp);
    ASSERT_GE(unique, 0);
    close(unique);
    EXPECT_NE(std::string(temp), "made/tmpXXXXXX");
    EXPECT_TRUE(fs::exists(root_ / temp));
    ASSERT_EQ(OsFileRenameBelow(r, "made/new", "sub/renamed"), 0);
    EXPECT_EQ(fs::file_size(root_ / "sub" / "renamed"), 3u);
    // The last argument is the modification time, which is read back as 2000 from the link's
    // target.
    ASSERT_EQ(OsFileSetTimesBelow(r, "near", 1000, 2000), 0);
    ASSERT_EQ(OsFileStatBelow(r, "sub/file", &st), 0);
    EXPECT_EQ(st.modificationTime, 2000) << "the times of a link's target below the root";
    EXPECT_EQ(OsFileSyncDirectoryBelow(r, "sub"), 0);
    // Removing a link removes the link, never its target, even one outside the root.
    ASSERT_EQ(OsFileUnlinkBelow(r, "far"), 0);
    EXPECT_FALSE(fs::is_symlink(root_ / "far"));
    EXPECT_TRUE(fs::exists(outside_ / "secret"));
    // The folder must be empty before it can be removed: one file was renamed away above, and this
    // removes the other.
    ASSERT_EQ(OsFileUnlinkBelow(r, temp), 0);
    ASSERT_EQ(OsFileRemoveDirectoryBelow(r, "Made"), 0);
    EXPECT_FALSE(fs::exists(root_ / "made"));
    OsDirectory* dir = OsDirectoryOpenBelow(r, "SUB");
    ASSERT_NE(dir, nullptr);
    int entries = 0;
    while (OsDirectoryRead(dir, nullptr))
        ++entries;
    OsDirectoryClose(dir);
    EXPECT_EQ(entries, 6) << ". .. file up renamed deep";
}

// Below a root that is not there nothing opens, and the failure is the root's own.
TEST_F(BelowRoot, AMissingRootFailsWithItsOwnError)
{
    const std::string missing = (root_ / "nothing").string();
    char out[OsFileNameMax];
    // Resolving needs no root on disk: separators are still converted, and the case stays as given
    // since there is nothing to match.
    ASSERT_TRUE(OsFileResolveBelow(missing.c_str(), "A\\b", out, sizeof out));
    EXPECT_STREQ(out, "A/b");
    // Replace would create a file, but it must not create the root for it.
    EXPECT_EQ(OsFdOpenBelow(missing.c_str(), "a", OsFileBelowOpen::Replace), -1);
    EXPECT_EQ(errno, ENOENT);
    OsFileStatus st;
    EXPECT_EQ(OsFileStatBelow(missing.c_str(), "a", &st), -1);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(OsFileMakeDirectoryBelow(missing.c_str(), "a", 0700), -1);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_FALSE(OsFileResolveBelow(missing.c_str(), "../a", out, sizeof out)) << "the rule holds all the same";
    // The name is judged before the root is looked for, so the error is EXDEV and not ENOENT.
    EXPECT_EQ(errno, EXDEV);
    EXPECT_FALSE(fs::exists(root_ / "nothing"));
}

// Runs each parameterised test twice and names the runs by the method, so that a failure shows
// which one broke.
INSTANTIATE_TEST_SUITE_P(BothChecks, ResolvesBelow, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Openat2" : "ResolvedPaths"; });

}  // namespace

// A listing with status gives for every entry what a stat of the entry below the root gives:
// files, folders, "." and "..", links that stay below, leave, dangle or loop.
TEST_F(BelowRoot, ListingStatusIsTheStatOfEachEntry)
{
    const std::string root = root_.string();
    for (const char* folder : {"", "sub"}) {
        OsDirectory* dir = OsDirectoryOpenBelow(root.c_str(), folder);
        ASSERT_NE(dir, nullptr) << folder;
        int entries = 0;
        OsFileStatus listed{};
        bool listedLink = false;
        bool ok = false;
        // A null name ends the listing. An entry whose status cannot be had still comes with its
        // name, with ok false, so one bad link does not cut the listing short.
        while (const char* name = OsDirectoryReadBelow(dir, root.c_str(), folder, &listed, &listedLink, &ok)) {
            ++entries;
            // The root's entries get no prefix, as a leading slash would make the name absolute.
            const std::string below = *folder ? std::string(folder) + "/" + name : std::string(name);
            OsFileStatus direct{};
            bool directLink = false;
            const bool directOk = OsFileStatBelow(root.c_str(), below.c_str(), &direct, &directLink) == 0;
            // Both ways must also agree on failure; the fields are compared only when both
            // succeeded.
            ASSERT_EQ(ok, directOk) << below;
            if (!ok)
                continue;
            EXPECT_EQ(listedLink, directLink) << below;
            EXPECT_EQ(listed.size, direct.size) << below;
            EXPECT_EQ(listed.isDirectory, direct.isDirectory) << below;
            EXPECT_EQ(listed.isRegularFile, direct.isRegularFile) << below;
            EXPECT_EQ(listed.modificationTime, direct.modificationTime) << below;
        }
        OsDirectoryClose(dir);
        // In sub: the two dot entries, file and up. In the root: the two dot entries, sub and the
        // six links.
        EXPECT_EQ(entries, *folder ? 4 : 9) << folder;  // "." and ".." included
    }
}

// Removal of many entries of one folder: in order, links themselves (never their targets), and a
// stop at the first name that is not there as given, or is not a single entry.
TEST_F(BelowRoot, UnlinkEachStopsAtTheFirstFailure)
{
    const std::string root = root_.string();
    std::ofstream(root_ / "sub" / "a") << "a";
    std::ofstream(root_ / "sub" / "b") << "b";
    // Here names must match exactly: a and up go, then B is not found although b exists, so the
    // count is 2 and b, which comes after the failure, stays.
    const char* names[] = {"a", "up", "B", "b"};
    EXPECT_EQ(OsFileUnlinkEachBelow(root.c_str(), "sub", names, 4), 2u);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_FALSE(fs::exists(root_ / "sub" / "a"));
    EXPECT_FALSE(fs::is_symlink(root_ / "sub" / "up"));
    EXPECT_TRUE(fs::exists(root_ / "sub" / "b"));
    EXPECT_TRUE(fs::exists(root_ / "sub" / "file"));
    // The dot-dot stops the call at once with a count of 0, so the valid name behind it is not
    // reached.
    const char* bad[] = {"..", "file"};
    EXPECT_EQ(OsFileUnlinkEachBelow(root.c_str(), "sub", bad, 2), 0u);
    EXPECT_TRUE(fs::exists(root_ / "sub" / "file"));
    // The entry name is harmless by itself; the refusal comes from the folder, a link that leaves
    // the root.
    const char* outside[] = {"secret"};
    EXPECT_EQ(OsFileUnlinkEachBelow(root.c_str(), "outdir", outside, 1), 0u);
    EXPECT_EQ(errno, EXDEV);
    EXPECT_TRUE(fs::exists(outside_ / "secret"));
}

// A whole copy between descriptors, in the kernel and (for a target that appends, where the kernel
// refuses) through a buffer: the same bytes either way.
TEST_F(BelowRoot, CopyAllCopiesEveryByte)
{
    std::string bytes(200000, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>((i * 7) & 255);
    std::ofstream(root_ / "source", std::ios::binary) << bytes;
    const std::string root = root_.string();
    for (OsFileBelowOpen how : {OsFileBelowOpen::CreateNew, OsFileBelowOpen::Append}) {
        // Each round starts without a target; otherwise CreateNew could find a file, and Append
        // would add a second 200000 bytes to the first copy.
        fs::remove(root_ / "copy");
        const int from = OsFdOpenBelow(root.c_str(), "source", OsFileBelowOpen::Read);
        const int to = OsFdOpenBelow(root.c_str(), "copy", how, 0600);
        ASSERT_GE(from, 0);
        ASSERT_GE(to, 0);
        u64 copied = 0;
        EXPECT_EQ(OsFdCopyAll(from, to, &copied), 0);
        EXPECT_EQ(copied, bytes.size());
        OsFdClose(from);
        OsFdClose(to);
        std::ifstream in(root_ / "copy", std::ios::binary);
        const std::string back((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(back, bytes);
    }
}

// A new file beside a replace's target: the target's mode when it exists, through links below the
// root only; the name beside it made exclusively.
TEST_F(BelowRoot, CreateBesideGivesTheTargetsModeAndRefusesLinksOutside)
{
    const std::string root = root_.string();
    // A mode other than the 0600 passed in below shows whether the result came from the target.
    fs::permissions(root_ / "sub" / "file", fs::perms(0640));
    struct Case
    {
        const char* name;
        int error;  // 0: made
        unsigned mode;
    } cases[] = {
        {"sub/file", 0, 0640}, {"near", 0, 0640}, {"missing", 0, 0600},
        {"far", EXDEV, 0},     {"loop", ELOOP, 0},
    };
    for (const Case& c : cases) {
        // Goes in as the mode to use for a missing target and comes out as the target's mode when
        // there is one.
        unsigned mode = 0600;
        const int fd = OsFdCreateBesideBelow(root.c_str(), c.name, ".new", &mode);
        if (c.error != 0) {
            EXPECT_EQ(fd, -1) << c.name;
            EXPECT_EQ(errno, c.error) << c.name;
            // symlink_status does not follow links, so even a dangling link left under the new
            // name would be noticed.
            EXPECT_FALSE(fs::exists(fs::symlink_status(root_ / (std::string(c.name) + ".new")))) << c.name;
            continue;
        }
        ASSERT_GE(fd, 0) << c.name;
        OsFdClose(fd);
        EXPECT_EQ(mode, c.mode) << c.name;
        // The new file itself is made with 0600, even when the reported mode is 0640. For near it
        // lies beside the link, as near.new in the root, and not beside the link's target.
        EXPECT_EQ(static_cast<unsigned>(fs::status(root_ / (std::string(c.name) + ".new")).permissions()) & 0777u,
                  0600u) << c.name;
        unsigned again = 0600;
        // The first file is still there, so a second call must fail instead of reusing it.
        EXPECT_EQ(OsFdCreateBesideBelow(root.c_str(), c.name, ".new", &again), -1) << c.name;
        EXPECT_EQ(errno, EEXIST) << c.name;
    }
}
