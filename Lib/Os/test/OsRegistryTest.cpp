/*
 * Runs the registry calls against a text store kept in a temporary folder of each test's own.
 * Values go in through OsRegistrySetValue and come back through Query or a direct
 * OsRegistryQueryValue. Two tests also touch the file itself: one reads its text after the writes,
 * another plants a damaged file before the first query. The store's location is shared by the
 * whole process, so SetUp redirects it before a test's first registry call and TearDown takes that
 * back. Sizes count bytes, and a string's terminating zero is one of them.
 */
#include "Os/OsRegistry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

class OsRegistryTest : public ::testing::Test
{
protected:
    // Only names the folder, with a random number to keep parallel runs apart. The store has to
    // create it on the first write; a test that plants its own file creates it first.
    void SetUp() override
    {
        std::random_device rd;
        folder_ = std::filesystem::temp_directory_path() / ("OsRegistryTest." + std::to_string(rd()));
        OsRegistrySetLocations(folder_.c_str(), nullptr);
    }
    void TearDown() override
    {
        // Goes before the removal, so the process is not left pointing at a deleted folder.
        OsRegistrySetLocations(nullptr, nullptr);
        std::filesystem::remove_all(folder_);
    }
    // A file that cannot be opened gives an empty string, so a caller's search for text fails
    // instead of stopping the program.
    std::string storeText() const
    {
        std::ifstream in(folder_ / "HKEY_CURRENT_USER.txt");
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // The size goes in as the buffer's capacity and comes out as the value's length, so embedded
    // and final zeros survive in the returned string. Every failure reads as "<missing>",
    // including a value longer than 512 bytes; tests that need the exact code call
    // OsRegistryQueryValue themselves.
    static std::string Query(const char* key, const char* name, u32* type = nullptr)
    {
        char data[512];
        u32 size = sizeof data;
        if (OsRegistryQueryValue(OsRegistryRoot::CurrentUser, key, name, type, data, &size) != OsRegistryOk)
            return "<missing>";
        return std::string(data, size);
    }

    std::filesystem::path folder_;
};

TEST_F(OsRegistryTest, ValuesRoundTripThroughTheStoreFile)
{
    // Holds the characters that the file's own syntax uses, so the text survives only if the
    // writer escapes it and the reader undoes that.
    const char text[] = "quote \" back \\ tab\t bracket ] end";
    const u32 word = 0xDEADBEEF;
    // A raw zero or newline would break a line-based file, so binary data has to be stored in an
    // encoded form.
    const u8 blob[] = {0, 1, 0xFF, '\n'};
    ASSERT_EQ(OsRegistryOk, OsRegistrySetValue(OsRegistryRoot::CurrentUser, "Software\\ZamtaWorks\\Zamta\\LocalSettings",
                                               "Text", OsRegistryTypeString, text, sizeof text));
    ASSERT_EQ(OsRegistryOk, OsRegistrySetValue(OsRegistryRoot::CurrentUser, "Software\\ZamtaWorks\\Zamta\\LocalSettings",
                                               "Word", OsRegistryTypeDword, &word, 4));
    ASSERT_EQ(OsRegistryOk, OsRegistrySetValue(OsRegistryRoot::CurrentUser, "Software\\ZamtaWorks\\Zamta\\LocalSettings",
                                               "Blob \"x\"", OsRegistryTypeBinary, blob, sizeof blob));
    // A null name means the key's default value, which is read back below under an empty name.
    ASSERT_EQ(OsRegistryOk, OsRegistrySetValue(OsRegistryRoot::CurrentUser, "Software\\ZamtaWorks\\Zamta\\LocalSettings",
                                               nullptr, OsRegistryTypeString, "dflt", 5));

    // Every query reads the file again, so these come from the text written above.
    u32 type = 0;
    EXPECT_EQ(std::string(text, sizeof text), Query("Software\\ZamtaWorks\\Zamta\\LocalSettings", "Text", &type));
    EXPECT_EQ(OsRegistryTypeString, type);
    // Key and name are found whatever their letter case. Comparing with the variable's own bytes
    // keeps this check independent of the machine's byte order.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&word), 4),
              Query("software\\zamtaworks\\zamta\\localsettings", "WORD", &type));
    EXPECT_EQ(OsRegistryTypeDword, type);
    // Leading, doubled and trailing backslashes do not count: this path names the same key as the
    // one written.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(blob), sizeof blob),
              Query("\\Software\\ZamtaWorks\\\\Zamta\\LocalSettings\\", "blob \"x\"", &type));
    EXPECT_EQ(OsRegistryTypeBinary, type);
    EXPECT_EQ(std::string("dflt", 5), Query("Software\\ZamtaWorks\\Zamta\\LocalSettings", ""));

    const std::string file = storeText();
    // Pins the file format: the key keeps the case it was written with, a DWORD is eight
    // lower-case hex digits, and the default value is named @. The five bytes of "dflt" are stored
    // without their final zero, which the reader adds again.
    EXPECT_NE(std::string::npos, file.find("[Software\\ZamtaWorks\\Zamta\\LocalSettings]\n"));
    EXPECT_NE(std::string::npos, file.find("\"Word\"=dword:deadbeef\n"));
    EXPECT_NE(std::string::npos, file.find("@=sz:\"dflt\"\n"));
}

TEST_F(OsRegistryTest, KeysExistThroughTheirSubkeys)
{
    // The only write; Software and Software\A exist merely because this path runs through them.
    ASSERT_EQ(OsRegistryOk,
              OsRegistrySetValue(OsRegistryRoot::CurrentUser, "Software\\A\\B", "v", OsRegistryTypeString, "1", 2));
    EXPECT_EQ(OsRegistryOk, OsRegistryOpenKey(OsRegistryRoot::CurrentUser, "Software"));
    EXPECT_EQ(OsRegistryOk, OsRegistryOpenKey(OsRegistryRoot::CurrentUser, "software\\a"));
    EXPECT_EQ(OsRegistryOk, OsRegistryOpenKey(OsRegistryRoot::CurrentUser, "Software\\A\\B"));
    EXPECT_EQ(OsRegistryNotFound, OsRegistryOpenKey(OsRegistryRoot::CurrentUser, "Software\\A\\B\\C"));
    // A path matches by whole components, so a mere text prefix of Software is no key.
    EXPECT_EQ(OsRegistryNotFound, OsRegistryOpenKey(OsRegistryRoot::CurrentUser, "Soft"));
    EXPECT_EQ(OsRegistryNotFound, OsRegistryOpenKey(OsRegistryRoot::Users, "Software"));
}

TEST_F(OsRegistryTest, SizesAndMissingValues)
{
    ASSERT_EQ(OsRegistryOk,
              OsRegistrySetValue(OsRegistryRoot::CurrentUser, "K", "v", OsRegistryTypeString, "abcdef", 7));
    // The filler shows that a buffer too small for the value is left alone: 7 bytes are needed, 4
    // are offered, and the size comes back as 7.
    char small[4] = {'x', 'x', 'x', 'x'};
    u32 size = sizeof small;
    EXPECT_EQ(OsRegistryMoreData, OsRegistryQueryValue(OsRegistryRoot::CurrentUser, "K", "v", nullptr, small, &size));
    EXPECT_EQ(7u, size);
    EXPECT_EQ('x', small[0]);
    // With no buffer the call only asks for the size, and succeeds even though the size passed in
    // is 0.
    size = 0;
    EXPECT_EQ(OsRegistryOk, OsRegistryQueryValue(OsRegistryRoot::CurrentUser, "K", "v", nullptr, nullptr, &size));
    EXPECT_EQ(7u, size);
    EXPECT_EQ(OsRegistryNotFound, OsRegistryQueryValue(OsRegistryRoot::CurrentUser, "K", "w", nullptr, small, &size));
    EXPECT_EQ(OsRegistryInvalidParameter,
              OsRegistryQueryValue(OsRegistryRoot::CurrentUser, "K", "v", nullptr, small, nullptr));

    // The value was stored as "v", so deleting ignores case too.
    EXPECT_EQ(OsRegistryOk, OsRegistryDeleteValue(OsRegistryRoot::CurrentUser, "K", "V"));
    EXPECT_EQ(OsRegistryNotFound, OsRegistryDeleteValue(OsRegistryRoot::CurrentUser, "K", "v"));
    EXPECT_EQ("<missing>", Query("K", "v"));
}

TEST_F(OsRegistryTest, OnlyTheCurrentUserIsWritable)
{
    // The root is checked before the value is looked up: deleting a value that was never written
    // gives access denied, not not found.
    for (OsRegistryRoot root : {OsRegistryRoot::LocalMachine, OsRegistryRoot::Users}) {
        EXPECT_EQ(OsRegistryAccessDenied, OsRegistrySetValue(root, "Software\\X", "v", OsRegistryTypeString, "1", 2));
        EXPECT_EQ(OsRegistryAccessDenied, OsRegistryDeleteValue(root, "Software\\X", "v"));
    }
    // A lone backslash leaves an empty path, and a value cannot be set on the root itself.
    EXPECT_EQ(OsRegistryInvalidParameter,
              OsRegistrySetValue(OsRegistryRoot::CurrentUser, "\\", "v", OsRegistryTypeString, "1", 2));
}

TEST_F(OsRegistryTest, ClassesRootIsTheCurrentUsersSoftwareClasses)
{
    const char text[] = "zamtaLoginData";
    // Lands in the current user's Software\Classes\.zlg, which is why this root can be written
    // although the machine's cannot.
    EXPECT_EQ(OsRegistryOk, OsRegistrySetValue(OsRegistryRoot::ClassesRoot, ".ZLG", "", OsRegistryTypeString, text,
                                               sizeof text));
    char out[32] = {};
    u32 size = sizeof out;
    EXPECT_EQ(OsRegistryOk,
              OsRegistryQueryValue(OsRegistryRoot::CurrentUser, "Software\\Classes\\.zlg", "", nullptr, out, &size));
    EXPECT_STREQ(text, out);
    // The previous query replaced the capacity with the value's length, 15, so it is set again.
    size = sizeof out;
    EXPECT_EQ(OsRegistryOk, OsRegistryQueryValue(OsRegistryRoot::ClassesRoot, ".ZLG", nullptr, nullptr, out, &size));
    EXPECT_EQ(OsRegistryOk, OsRegistryOpenKey(OsRegistryRoot::ClassesRoot, ".zlg"));
    EXPECT_EQ(OsRegistryOk, OsRegistryDeleteValue(OsRegistryRoot::ClassesRoot, ".ZLG", ""));
    // The key held nothing but its default value, so it went away with it.
    EXPECT_EQ(OsRegistryNotFound, OsRegistryOpenKey(OsRegistryRoot::ClassesRoot, ".ZLG"));
}

TEST_F(OsRegistryTest, SubkeysAreEnumeratedAndKeysDeletedLeafFirst)
{
    const u32 one = 1;
    // C arises as the parent of d before it gets a value of its own, yet must be listed once. Cx
    // and Ab begin like C and A, to catch matching by text instead of by component.
    for (const char* key : {"A\\b", "A\\C\\d", "A\\C", "A\\Cx", "Ab"})
        ASSERT_EQ(OsRegistryOk, OsRegistrySetValue(OsRegistryRoot::CurrentUser, key, "v", OsRegistryTypeDword, &one, 4));
    std::vector<std::string> names;
    char name[8];
    u32 index = 0;
    int result;
    // Indexes 0 to 2 give a name each and index 3 ends the loop.
    while ((result = OsRegistryEnumKey(OsRegistryRoot::CurrentUser, "a", index++, name, sizeof name)) == OsRegistryOk)
        names.push_back(name);
    EXPECT_EQ(OsRegistryNoMoreItems, result);
    // Not byte order, which would put the capital C before b.
    EXPECT_EQ((std::vector<std::string>{"b", "C", "Cx"}), names);
    char tiny[2];
    // Index 2 is Cx, which needs three bytes with its final zero.
    EXPECT_EQ(OsRegistryMoreData, OsRegistryEnumKey(OsRegistryRoot::CurrentUser, "A", 2, tiny, sizeof tiny));
    EXPECT_EQ(OsRegistryNotFound, OsRegistryEnumKey(OsRegistryRoot::CurrentUser, "Missing", 0, name, sizeof name));

    // A key with subkeys stays until they are gone.
    EXPECT_EQ(OsRegistryAccessDenied, OsRegistryDeleteKey(OsRegistryRoot::CurrentUser, "A\\C"));
    EXPECT_EQ(OsRegistryOk, OsRegistryDeleteKey(OsRegistryRoot::CurrentUser, "a\\c\\D"));
    // Still there after its subkey went, because it has a value of its own; that value does not
    // prevent the deletion.
    EXPECT_EQ(OsRegistryOk, OsRegistryDeleteKey(OsRegistryRoot::CurrentUser, "A\\C"));
    EXPECT_EQ(OsRegistryNotFound, OsRegistryOpenKey(OsRegistryRoot::CurrentUser, "A\\C"));
    EXPECT_EQ(OsRegistryOk, OsRegistryOpenKey(OsRegistryRoot::CurrentUser, "A\\Cx"));
    EXPECT_EQ(OsRegistryNotFound, OsRegistryDeleteKey(OsRegistryRoot::CurrentUser, "A\\C"));
    EXPECT_EQ(OsRegistryAccessDenied, OsRegistryDeleteKey(OsRegistryRoot::LocalMachine, "Hardware"));
}

TEST_F(OsRegistryTest, DamagedLinesAreSkipped)
{
    std::filesystem::create_directories(folder_);
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // first query.
    std::ofstream(folder_ / "HKEY_CURRENT_USER.txt") << "; comment\n"
                                                        "\"orphan\"=sz:\"before any key\"\n"
                                                        "[Software\\Good]\r\n"
                                                        "\"a\"=sz:\"one\"\r\n"
                                                        "\"b\"=dword:zz\n"
                                                        "\"c\"=sz:\"unterminated\n"
                                                        "\"d\"=hex(3):01,0g\n"
                                                        "\"e\"=dword:0000000a\n"
                                                        "[Software\\Broken\n"
                                                        "\"f\"=sz:\"lost\"\n";
    u32 type = 0;
    // This heading and value end in CR LF, which the reader accepts.
    EXPECT_EQ(std::string("one", 4), Query("Software\\Good", "a"));
    EXPECT_EQ("<missing>", Query("Software\\Good", "b"));
    EXPECT_EQ("<missing>", Query("Software\\Good", "c"));
    // One bad byte drops the whole value; it is not cut down to the valid 01.
    EXPECT_EQ("<missing>", Query("Software\\Good", "d"));
    // 0x0000000a is returned as its four bytes in memory, lowest first.
    EXPECT_EQ(std::string("\x0a\0\0\0", 4), Query("Software\\Good", "e", &type));
    EXPECT_EQ(OsRegistryTypeDword, type);
    // A heading without its closing bracket opens no key, so the line below it is not found there.
    EXPECT_EQ("<missing>", Query("Software\\Broken", "f"));
    EXPECT_EQ("<missing>", Query("", "orphan"));

    // A write keeps what was readable.
    ASSERT_EQ(OsRegistryOk,
              OsRegistrySetValue(OsRegistryRoot::CurrentUser, "Software\\Good", "g", OsRegistryTypeString, "7", 2));
    EXPECT_EQ(std::string("one", 4), Query("Software\\Good", "a"));
    EXPECT_EQ(std::string("7", 2), Query("Software\\Good", "g"));
}

TEST_F(OsRegistryTest, MachineKeysComeFromTheProcessorDescription)
{
    OsRegistrySetLocations(folder_.c_str(), nullptr);
    u32 mhz = 0, size = 4, type = 0;
    const int result = OsRegistryQueryValue(OsRegistryRoot::LocalMachine,
                                            "Hardware\\Description\\System\\CentralProcessor\\0", "~MHz", &type, &mhz,
                                            &size);
    // Some virtual machines report no clock rate; when one is reported it is a DWORD.
    if (result == OsRegistryOk) {
        EXPECT_EQ(OsRegistryTypeDword, type);
        EXPECT_EQ(4u, size);
    }
    else EXPECT_EQ(OsRegistryNotFound, result);
    char id[128];
    size = sizeof id;
    ASSERT_EQ(OsRegistryOk, OsRegistryQueryValue(OsRegistryRoot::LocalMachine,
                                                 "HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0", "Identifier",
                                                 nullptr, id, &size));
    // Compares just the 11 leading characters, as the rest depends on the processor.
    EXPECT_EQ(0, std::strncmp(id, "x86 Family ", 11));
}

}  // namespace
