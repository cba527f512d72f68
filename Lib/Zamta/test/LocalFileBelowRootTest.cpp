// Local files named below a root follow the one rule for names below a root: the same table of
// names for every form.
#include "ZamtaProcessApi/LocalFile.h"
#include "ZamtaProcessApi/LocalPath.h"
#include "ZamtaProcessApi/ZamtaRootPath.h"

#include "PathRuleTree.h"
#include "TestLogCapture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

// Makes a name printable for the failure messages. A NUL becomes the character 0 and anything
// outside ASCII becomes ?, so u"a\0é" prints as a0? and every UTF-16 unit gives exactly one
// character.
std::string Narrow(const std::u16string& s)
{
    std::string out;
    for (char16_t c : s)
        out += c == 0 ? '0' : c < 128 ? static_cast<char>(c) : '?';
    return out;
}

class LocalFileBelowRoot : public ::testing::Test
{
protected:
    // The tree is a member, so it is already built when SetUp runs. The ASSERT ends the test
    // before its body if the root can't be set, since object names would then be resolved against
    // the wrong place.
    void SetUp() override { ASSERT_TRUE(SetZamtaRootPath(tree.rootWide().c_str())); }
    std::u16string full(const std::u16string& name) const { return tree.rootWide() + u"/" + name; }

    PathRuleTree tree;
};

struct Reader
{
    // Labels the form in failure messages and also picks the expected result: a label holding
    // "Exists" or "Length" is compared differently from the others, so a new reader must be named
    // to match what it returns.
    const char* what;
    // The bytes read, or "" when the form refused or failed.
    std::function<std::string(const std::u16string&)> read;
};

// The whole-file read into a new buffer, as text ("" when refused or failed).
std::string Read(const std::function<u8*(u64*)>& bload)
{
    // Starts at 0 and is filled in by the call. A null buffer gives "", the same as an empty file
    // would, so files expected to be read must have contents. The buffer belongs to the caller and
    // is freed here with delete[].
    u64 length = 0;
    u8* data = bload(&length);
    std::string bytes = data ? std::string(reinterpret_cast<char*>(data), length) : "";
    delete[] data;
    return bytes;
}

// The buffer is only looked at when the read succeeded. The length comes from a separate length
// call made beforehand, because the read itself reports only success or failure.
std::string ReadInto(bool ok, const char* buffer, u64 length)
{
    return ok ? std::string(buffer, length) : "";
}

TEST_F(LocalFileBelowRoot, EveryFormRefusesNamesThatLeaveTheRootAndTakesNamesBelowIt)
{
    const std::u16string root = tree.rootWide();
    char buffer[64];
    auto fullOf = [&](const std::u16string& n) { return full(n); };
    // Brings every form down to one string so that a single loop can check them all, with ""
    // meaning refused. Lengths are written as that many dots: 0 gives "" and 5 gives ".....".
    const Reader readers[] = {
        {"BloadAsObjectName", [&](const std::u16string& n) { return Read([&](u64* l) { return LocalFileBloadAsObjectName(n.c_str(), l); }); }},
        {"BloadAsObjectName into", [&](const std::u16string& n) {
             const u64 l = LocalFileLengthAsObjectName(n.c_str());
             return ReadInto(LocalFileBloadAsObjectName(n.c_str(), buffer, sizeof buffer), buffer, l);
         }},
        {"ExistsAsObjectName", [&](const std::u16string& n) { return LocalFileExistsAsObjectName(n.c_str()) ? "exists" : ""; }},
        {"LengthAsObjectName", [&](const std::u16string& n) { return std::string(LocalFileLengthAsObjectName(n.c_str()), '.'); }},
        {"BloadAsPathName into the root", [&](const std::u16string& n) { return Read([&](u64* l) { return LocalFileBloadAsPathName(fullOf(n).c_str(), l); }); }},
        {"ExistsAsPathName into the root", [&](const std::u16string& n) { return LocalFileExistsAsPathName(fullOf(n).c_str()) ? "exists" : ""; }},
        {"LengthAsPathName into the root", [&](const std::u16string& n) { return std::string(LocalFileLengthAsPathName(fullOf(n).c_str()), '.'); }},
        {"OrDirectoryExists into the root", [&](const std::u16string& n) { return LocalFileOrDirectoryExists(fullOf(n).c_str()) ? "exists" : ""; }},
        {"BloadBelow", [&](const std::u16string& n) {
             const u64 l = LocalFileLengthBelow(root.c_str(), n.c_str());
             return ReadInto(LocalFileBloadBelow(root.c_str(), n.c_str(), buffer, sizeof buffer), buffer, l);
         }},
        {"ExistsBelow", [&](const std::u16string& n) { return LocalFileExistsBelow(root.c_str(), n.c_str()) ? "exists" : ""; }},
        {"LengthBelow", [&](const std::u16string& n) { return std::string(LocalFileLengthBelow(root.c_str(), n.c_str()), '.'); }},
    };
    for (const PathRuleTree::Name& name : tree.refused(false)) {
        for (const Reader& reader : readers) {
            TestLogCapture log;
            EXPECT_EQ(reader.read(name.name), "") << reader.what << ": " << name.what;
        }
    }
    for (const PathRuleTree::Name& name : tree.refusedNew()) {
        TestLogCapture log;
        EXPECT_FALSE(LocalFileBsaveAsObjectName(name.name.c_str(), "x", 1)) << name.what;
        EXPECT_FALSE(LocalFileBsaveAsPathName(full(name.name).c_str(), "x", 1)) << name.what;
    }
    // A false return alone would not show that nothing was written, so the files outside the root
    // are checked after all the refused writes.
    EXPECT_TRUE(tree.outsideUntouched());

    // A NUL never cuts a name short: the rule refuses the whole name.
    const std::u16string nul = tree.refused(true).back().name;
    // The first 15 characters are a good name by themselves. The two calls below differ only in
    // length, which shows that the refusal comes from the NUL and what follows it. The length has
    // to be passed, since a C string would end at the NUL.
    ASSERT_EQ(nul.find(u'\0'), 15u);
    EXPECT_FALSE(LocalPathNameStaysBelow(nul.data(), nul.size()));
    EXPECT_TRUE(LocalPathNameStaysBelow(nul.data(), 15));

    for (const PathRuleTree::Taken& taken : PathRuleTree::taken()) {
        for (const Reader& reader : readers) {
            const std::string got = reader.read(taken.name);
            // "OrDirectoryExists" matches here too. For the length forms the number of dots is
            // compared with the file's size, and the remaining forms must return the bytes
            // themselves.
            if (std::string(reader.what).find("Exists") != std::string::npos)
                EXPECT_EQ(got, "exists") << reader.what << ": " << Narrow(taken.name);
            else if (std::string(reader.what).find("Length") != std::string::npos)
                EXPECT_EQ(got.size(), taken.bytes.size()) << reader.what << ": " << Narrow(taken.name);
            else
                EXPECT_EQ(got, taken.bytes) << reader.what << ": " << Narrow(taken.name);
        }
    }
    // Writing through a link that stays below the root writes its target.
    EXPECT_TRUE(LocalFileBsaveAsObjectName(u"near.txt", "again", 5));
    // Reads the link's target by its own name, so replacing the link with a new file would fail
    // here. The write changes that file's contents, which is why it comes after the loop comparing
    // contents.
    EXPECT_EQ(Read([](u64* l) { return LocalFileBloadAsObjectName(u"inside/file.txt", l); }), "again");
    // The folder is spelled in another case than on disk. The check below uses the exact spelling
    // Mixed, so on a case-sensitive file system a second folder named MIXED would not pass.
    EXPECT_TRUE(LocalFileBsaveAsPathName(full(u"MIXED/new.txt").c_str(), "new", 3));
    EXPECT_TRUE(std::filesystem::exists(tree.root() / "Mixed" / "new.txt"));
}

}  // namespace
